// The database flags of the datasets that hold a prepared statement (the query and the
// stored procedure): preparing under a flag, running under one, and the statement going
// when the last flag goes.
#pragma once

#include <utility>

#include "ASADataSet.h"

namespace dorvane {

// True when flag is the only one of the dataset's database flags that is set.
inline bool OnlyDBFlag(const TASADataSet& dataSet, int flag) {
    bool onlyThis = dataSet.DBFlag(flag);
    for (int f = 0; f < 16 && onlyThis; ++f) {
        if (f != flag && dataSet.DBFlag(f))
            onlyThis = false;
    }
    return onlyThis;
}

// Sets flag and prepares; a failed prepare holds nothing: the flag goes back as it was.
template <class Prepare>
void PrepareUnderDBFlag(TASADataSet& dataSet, int flag, Prepare&& prepare) {
    const bool wasSet = dataSet.SetDBFlag(flag, true);
    try {
        std::forward<Prepare>(prepare)();
    } catch (...) {
        if (!wasSet)
            dataSet.SetDBFlag(flag, false);
        throw;
    }
}

// Runs with flag set, and clears it after, also when the run fails.
template <class Run>
void RunUnderDBFlag(TASADataSet& dataSet, int flag, Run&& run) {
    dataSet.SetDBFlag(flag, true);
    try {
        std::forward<Run>(run)();
    } catch (...) {
        dataSet.SetDBFlag(flag, false);
        throw;
    }
    dataSet.SetDBFlag(flag, false);
}

}  // namespace dorvane
