// TASADataSet's record searches: Locate and Lookup through a temporary engine
// filter built from the key fields and values (the class library's locate
// tree: field = value joined with AND, the last one a prefix for
// loPartialKey, texts without regard to case for loCaseInsensitive), and
// FindFirst/FindNext/FindPrior/FindLast through the dataset's own filters.
#include <vector>

#include "ASADataSet.h"
#include "vcl/DBFilter.h"

namespace dorvane {

// Searches a dataset by letting the engine filter its cursor and taking the first record that
// comes through. Locate and Lookup both go through LocateRecord, which rewinds the cursor, adds a
// temporary filter and fetches into the shared temp buffer; Locate then resyncs the dataset to
// that cursor position, while Lookup only reads fields out of the buffer. FindRecord works with
// the dataset's own filters instead and starts from the current record unless told to restart. On
// both paths the filter state is put back before the result is used, also when the fetch throws.
hDBIFilter TASADataSet::CreateLookupFilter(const std::vector<vcl::TField*>& fields,
                                           const vcl::Variant& values, vcl::TLocateOptions options,
                                           uint16_t priority) {
    const vcl::TExprData data = vcl::CreateLocateFilter(this, fields, values, options);
    hDBIFilter filter = nullptr;
    Check(OpenEngine()->AddFilter(Handle(), 0, priority, false,
                                  reinterpret_cast<const vcl::CANExpr*>(data.data()), nullptr, filter));
    return filter;
}

bool TASADataSet::LocateRecord(const std::string& keyFields, const vcl::Variant& keyValues,
                               vcl::TLocateOptions options, bool /*syncCursor*/) {
    CheckBrowseMode();
    CursorPosChanged();
    char* buffer = TempBuffer();
    std::vector<vcl::TField*> fields;
    GetFieldList(fields, keyFields);
    TSQLAnywhere* engine = OpenEngine();
    // Starts at the top whatever the current record is, so a match above it is found too.
    Check(engine->SetToBegin(Handle()));
    hDBIFilter filter = CreateLookupFilter(fields, keyValues, options, 2);
    DBIResult result = 0;
    engine->ActivateFilter(Handle(), filter);
    try {
        result = engine->GetNextRecord(Handle(), vcl::dbiNOLOCK, buffer, nullptr);
    } catch (...) {
        engine->DropFilter(Handle(), filter);
        throw;
    }
    // The filter must go before the cursor moves again, or the dataset would keep showing matching
    // records only.
    engine->DropFilter(Handle(), filter);
    return result == 0;
}

bool TASADataSet::Locate(const std::string& keyFields, const vcl::Variant& keyValues,
                         vcl::TLocateOptions options) {
    DoBeforeScroll();
    const bool found = LocateRecord(keyFields, keyValues, options, true);
    if (found) {
        Resync({vcl::rmExact, vcl::rmCenter});
        DoAfterScroll();
    }
    return found;
}

vcl::Variant TASADataSet::Lookup(const std::string& keyFields, const vcl::Variant& keyValues,
                                 const std::string& resultFields) {
    vcl::Variant result = vcl::Null();
    if (!LocateRecord(keyFields, keyValues, {}, false))
        return result;
    // In dsCalcFields the field reads below are served from the buffer handed to CalculateFields,
    // not from the active record.
    const vcl::TDataSetState saved = SetTempState(vcl::dsCalcFields);
    try {
        CalculateFields(TempBuffer());
        result = GetFieldValue(resultFields);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return result;
}

bool TASADataSet::FindRecord(bool restart, bool goForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    bool found = false;
    // Without a restart the search is relative, so the engine cursor must first stand on the
    // active record.
    UpdateCursorPos();
    CursorPosChanged();
    const bool filtered = Filtered();
    if (!filtered)
        ActivateFilters();
    TSQLAnywhere* engine = OpenEngine();
    DBIResult result = 0;
    try {
        if (goForward) {
            if (restart)
                Check(engine->SetToBegin(Handle()));
            // No buffer is passed: the call just moves the cursor, and Resync below loads the
            // records around it.
            result = engine->GetNextRecord(Handle(), vcl::dbiNOLOCK, nullptr, nullptr);
        } else {
            if (restart)
                Check(engine->SetToEnd(Handle()));
            result = engine->GetPriorRecord(Handle(), vcl::dbiNOLOCK, nullptr, nullptr);
        }
    } catch (...) {
        if (!filtered)
            DeactivateFilters();
        throw;
    }
    if (!filtered)
        DeactivateFilters();
    if (result == 0) {
        Resync({vcl::rmExact, vcl::rmCenter});
        found = true;
    }
    SetFound(found);
    if (found)
        DoAfterScroll();
    return found;
}

}  // namespace dorvane
