// TASADataSet's record filters: the Filter text parsed by the class
// library's expression parser into a CANExpr tree that the engine evaluates
// per row (priority 0), and OnFilterRecord called back by the engine through
// RecordFilter (priority 1). Both are made when the cursor opens and are
// active while Filtered is set (or for one FindRecord).
#include <memory>

#include "ASADataSet.h"
#include "vcl/DBFilter.h"
#include "vcl/Forms.h"

namespace dorvane {

// The expression tree belongs to the local parser, so the parser has to stay in scope until
// AddFilter has returned. Client data is 0 and the callback null here, the reverse of
// CreateFuncFilter.
hDBIFilter TASADataSet::CreateExprFilter(const std::string& text, vcl::TFilterOptions options,
                                         uint16_t priority) {
    vcl::TExprParser parser(this, text, options, {}, {}, vcl::FldTypeMap);
    hDBIFilter filter = nullptr;
    Check(OpenEngine()->AddFilter(Handle(), 0, priority, false,
                                  reinterpret_cast<const vcl::CANExpr*>(parser.FilterData().data()), nullptr,
                                  filter));
    return filter;
}

// Hands over this as the client data that RecordFilter casts back, so the object has to outlive
// the engine's filter.
hDBIFilter TASADataSet::CreateFuncFilter(uint16_t priority) {
    hDBIFilter filter = nullptr;
    Check(OpenEngine()->AddFilter(Handle(), reinterpret_cast<uintptr_t>(this), priority, false, nullptr,
                                  &TASADataSet::RecordFilter, filter));
    return filter;
}

// Runs inside an engine call. State and filterBuffer_ are switched together so that the handler
// sees the row under test, and both old values are put back afterwards, which keeps a nested call
// from disturbing the outer one.
int16_t TASADataSet::RecordFilter(uintptr_t clientData, void* recBuf, int32_t /*recNo*/) {
    auto* self = reinterpret_cast<TASADataSet*>(clientData);
    const vcl::TDataSetState saved = self->SetTempState(vcl::dsFilter);
    char* const savedBuffer = self->filterBuffer_;
    self->filterBuffer_ = static_cast<char*>(recBuf);
    // A row is kept unless the handler clears this, so a missing handler, or one that throws
    // before setting it, accepts the row.
    bool accept = true;
    try {
        if (self->OnFilterRecord())
            self->OnFilterRecord()(self, accept);
    } catch (const std::exception& e) {
        // The exception is reported here because it must not travel through the engine's frames.
        vcl::Application().HandleException(self, e);
    }
    self->filterBuffer_ = savedBuffer;
    self->RestoreState(saved);
    return accept ? 1 : 0;
}

void TASADataSet::OpenFilters() {
    if (!Filter().empty())
        exprFilter_ = CreateExprFilter(Filter(), FilterOptions(), 0);
    if (OnFilterRecord())
        funcFilter_ = CreateFuncFilter(1);
    if (Filtered())
        ActivateFilters();
}

void TASADataSet::CloseFilters() {
    // The engine drops a cursor's filters with the cursor.
    exprFilter_ = nullptr;
    funcFilter_ = nullptr;
}

// A filter that the engine refuses to activate is dropped, built again from the current properties
// and tried once more; a second refusal raises.
void TASADataSet::ActivateFilters() {
    TSQLAnywhere* engine = OpenEngine();
    if (exprFilter_ != nullptr && engine->ActivateFilter(Handle(), exprFilter_) != 0) {
        engine->DropFilter(Handle(), exprFilter_);
        // Cleared before the rebuild, so that a throwing CreateExprFilter does not leave a dropped
        // handle behind.
        exprFilter_ = nullptr;
        exprFilter_ = CreateExprFilter(Filter(), FilterOptions(), 0);
        Check(engine->ActivateFilter(Handle(), exprFilter_));
    }
    if (funcFilter_ != nullptr && engine->ActivateFilter(Handle(), funcFilter_) != 0) {
        engine->DropFilter(Handle(), funcFilter_);
        funcFilter_ = nullptr;
        funcFilter_ = CreateFuncFilter(1);
        Check(engine->ActivateFilter(Handle(), funcFilter_));
    }
}

// The handles are kept, so a later ActivateFilters can switch the same filters on again.
void TASADataSet::DeactivateFilters() {
    TSQLAnywhere* engine = OpenEngine();
    if (funcFilter_ != nullptr)
        Check(engine->DeactivateFilter(Handle(), funcFilter_));
    if (exprFilter_ != nullptr)
        Check(engine->DeactivateFilter(Handle(), exprFilter_));
}

// The filter argument is the member itself, exprFilter_ or funcFilter_, and is replaced in place.
// The old filter is dropped before the new one is activated.
void TASADataSet::SetFilterHandle(hDBIFilter& filter, hDBIFilter value) {
    TSQLAnywhere* engine = OpenEngine();
    if (Filtered()) {
        CursorPosChanged();
        DestroyLookupCursor();
        engine->SetToBegin(Handle());
        if (filter != nullptr)
            engine->DropFilter(Handle(), filter);
        filter = value;
        if (filter != nullptr)
            engine->ActivateFilter(Handle(), filter);
    } else {
        if (filter != nullptr)
            engine->DropFilter(Handle(), filter);
        filter = value;
    }
}

void TASADataSet::SetFilterData(const std::string& text, vcl::TFilterOptions options) {
    if (Active()) {
        CheckBrowseMode();
        if (Filter() != text || !(FilterOptions() == options)) {
            // Built before the old filter is touched: text that fails to parse raises here and
            // leaves the filter and both properties as they were. Empty text gives a null handle,
            // which just removes the old filter.
            hDBIFilter filter = text.empty() ? nullptr : CreateExprFilter(text, options, 0);
            SetFilterHandle(exprFilter_, filter);
        }
    }
    vcl::TDataSet::SetFilterText(text);
    vcl::TDataSet::SetFilterOptions(options);
    if (Active() && Filtered())
        First();
}

void TASADataSet::SetFilterText(const std::string& value) {
    SetFilterData(value, FilterOptions());
}

void TASADataSet::SetFilterOptions(vcl::TFilterOptions value) {
    SetFilterData(Filter(), value);
}

void TASADataSet::SetFiltered(bool value) {
    if (!Active()) {
        vcl::TDataSet::SetFiltered(value);
        return;
    }
    CheckBrowseMode();
    if (Filtered() != value) {
        DestroyLookupCursor();
        OpenEngine()->SetToBegin(Handle());
        if (value)
            ActivateFilters();
        else
            DeactivateFilters();
        // Stored after the engine calls, so if switching the filters raises, the property keeps
        // its old value.
        vcl::TDataSet::SetFiltered(value);
    }
    First();
}

void TASADataSet::SetOnFilterRecord(const vcl::TFilterRecordEvent& value) {
    if (!Active()) {
        vcl::TDataSet::SetOnFilterRecord(value);
        return;
    }
    CheckBrowseMode();
    // Just the presence of a handler matters to the engine. Replacing one handler by another needs
    // no new filter, because RecordFilter looks up OnFilterRecord at each row.
    if (static_cast<bool>(OnFilterRecord()) != static_cast<bool>(value)) {
        hDBIFilter filter = value ? CreateFuncFilter(1) : nullptr;
        SetFilterHandle(funcFilter_, filter);
    }
    vcl::TDataSet::SetOnFilterRecord(value);
    if (Filtered())
        First();
}

}  // namespace dorvane
