// Shared setup of the dataset core's tests: a test dataset with numbered rows, a
// data link that asks for a window of buffers, and readers of what the link sees.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestDataSet.h"
#include "vcl/DB.h"

namespace dbtest {

// Rows ID = 1 .. rows, NAME = "N1" .. ; open, with a link of `window` buffers.
struct NumberedRows {
    explicit NumberedRows(int rows, int window = 1) {
        dataSet.reset(new TTestDataSet(nullptr));
        dataSet->SetName("Orders");
        dataSet->SetColumns({{"ID", vcl::ftInteger}, {"NAME", vcl::ftString, 20}});
        for (int i = 1; i <= rows; ++i)
            dataSet->AddRow({i, "N" + std::to_string(i)});
        source.reset(new vcl::TDataSource(nullptr));
        source->SetDataSet(dataSet.get());
        link.SetBufferCount(window);
        link.SetDataSource(source.get());
        dataSet->Open();
    }
    ~NumberedRows() { link.SetDataSource(nullptr); }

    // The IDs of the link's part of the window, and the link's active record in it.
    std::vector<int> Window() {
        std::vector<int> ids;
        const int active = link.ActiveRecord();
        for (int i = 0; i < link.RecordCount(); ++i) {
            link.SetActiveRecord(i);
            ids.push_back(dataSet->FieldByName("ID")->AsInteger());
        }
        link.SetActiveRecord(active);
        return ids;
    }
    int Current() { return dataSet->FieldByName("ID")->AsInteger(); }

    vcl::ComponentPtr<TTestDataSet> dataSet;
    vcl::ComponentPtr<vcl::TDataSource> source;
    TTestDataLink link;
};

}  // namespace dbtest
