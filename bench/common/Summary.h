// The median and range of a benchmark's rounds: every benchmark runs its
// paths several times on a machine that may be busy, and prints these
// rather than one run.
#pragma once

#include <algorithm>
#include <vector>

namespace dorvane::bench {

struct Summary {
    double median = 0, low = 0, high = 0;
};

inline Summary Summarize(std::vector<double> v) {
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return Summary{median, v.front(), v.back()};
}

}  // namespace dorvane::bench
