// TDataSet: construction and teardown, opening and closing, the state machine, the
// fields and their binding, calculated fields, data-event dispatch, and the small
// defaults of the virtual contract. Navigation and the buffer window are in
// DataSetNavigation.cpp, editing in DataSetEditing.cpp.
#include "vcl/DataSet.h"

#include <cstring>

#include "vcl/DataSource.h"
#include "vcl/Forms.h"

namespace vcl {

namespace {

// Field types that persistent fields may bind to, reduced to a common kind, so
// that a TIntegerField binds to an autoincrement column and a TFloatField to a
// money column.
TFieldType BaseFieldType(TFieldType t) {
    // BindFields reduces both sides before comparing them, so the mapping works in either
    // direction. All blob types fall together, which lets a memo field bind to a graphic column;
    // any other type has to match exactly.
    switch (t) {
        case ftFixedChar:
            return ftString;
        case ftAutoInc:
            return ftInteger;
        case ftCurrency:
            return ftFloat;
        default:
            return IsBlobFieldType(t) ? ftBlob : t;
    }
}

// Types whose size is part of the record layout: a field bound with another size
// would read or write past its buffer.
bool SizeMustMatch(TFieldType t) {
    return t == ftString || t == ftFixedChar || t == ftWideString || t == ftBytes || t == ftVarBytes ||
           t == ftBCD || t == ftReference;
}

// The definition of that name among the definitions and, for object columns, their
// children ("ADDR.CITY"), as CreateFields names the fields it makes.
TFieldDef* FindFlatDef(TFieldDefs* defs, const std::string& name, const std::string& prefix) {
    // The comparison ignores case, and the first match in definition order wins. For "ADDR.CITY"
    // the top level tries "ADDR", fails, then searches its children with the prefix "ADDR", where
    // "CITY" gives the full name. Null means that no definition matches at any depth.
    for (int i = 0; i < defs->Count(); ++i) {
        TFieldDef* def = defs->Items(i);
        std::string full = prefix.empty() ? def->Name() : prefix + "." + def->Name();
        if (AnsiCompareText(full, name) == 0)
            return def;
        if (def->HasChildDefs()) {
            if (TFieldDef* child = FindFlatDef(def->ChildDefs(), name, full))
                return child;
        }
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Constraints

void TCheckConstraint::SetCustomConstraint(const std::string& value) {
    customConstraint_ = value;
    Changed(false);
}
void TCheckConstraint::SetErrorMessage(const std::string& value) {
    errorMessage_ = value;
    Changed(false);
}
void TCheckConstraint::SetImportedConstraint(const std::string& value) {
    importedConstraint_ = value;
    Changed(false);
}
std::string TCheckConstraint::DisplayName() const {
    // The imported constraint takes precedence over the custom one; with both empty the collection
    // item's own name is shown.
    std::string result = importedConstraint_.empty() ? customConstraint_ : importedConstraint_;
    return result.empty() ? TCollectionItem::DisplayName() : result;
}
void TCheckConstraint::Assign(TPersistent* source) {
    // The members are copied directly rather than through the setters, so the collection hears of
    // one change instead of several. A source of another class is left to the base class.
    if (auto* other = dynamic_cast<TCheckConstraint*>(source)) {
        customConstraint_ = other->customConstraint_;
        errorMessage_ = other->errorMessage_;
        importedConstraint_ = other->importedConstraint_;
        fromDictionary_ = other->fromDictionary_;
        Changed(false);
        return;
    }
    TCollectionItem::Assign(source);
}

// The item class passed here is what the collection creates when an item is added.
TCheckConstraints::TCheckConstraints(TPersistent* owner)
    : TCollection(ItemClass<TCheckConstraint>(), owner) {}

// ---------------------------------------------------------------------------------------
// Life

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner),
      fields_(std::make_unique<TFields>(this)),
      fieldDefs_(std::make_unique<TFieldDefs>(this)),
      constraints_(std::make_unique<TCheckConstraints>(this)) {}

// A fallback for an object whose BeforeDestruction did not close it. Sources are detached before
// the fields are cleared, so that no control is told about fields that are going away.
TDataSet::~TDataSet() {
    Destroying();
    if (Active()) {
        // Only the base part is left here, so the descendant's cursor cannot be
        // closed any more; forget the state so nothing below touches it.
        state_ = dsInactive;
    }
    DetachDataSources();
    fields_->Clear();
}

// Closing happens here, while the descendant is still whole and its virtual methods can release
// the cursor. Destroying comes first because SetActive then leaves out the BeforeClose and
// AfterClose events. A standard exception from closing is reported rather than thrown, so
// destruction goes on.
void TDataSet::BeforeDestruction() {
    Destroying();
    try {
        Close();
    } catch (const std::exception& e) {
        Application().HandleException(this, e);
    }
    DetachDataSources();
    TComponent::BeforeDestruction();
}

// The loop ends because RemoveDataSource erases the source from this same list.
void TDataSet::DetachDataSources() {
    while (!dataSources_.empty())
        RemoveDataSource(dataSources_.back());
}

// Opens the dataset if the form had Active set, now that all its properties are read. In the
// designer a failure is only reported, so the form can still be loaded and corrected; in a running
// program it reaches the caller.
void TDataSet::Loaded() {
    TComponent::Loaded();
    try {
        if (streamedActive_)
            SetActive(true);
    } catch (...) {
        if (ComponentState().Contains(csDesigning)) {
            InternalHandleException();
        } else {
            throw;
        }
    }
}

void TDataSet::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
}

// ---------------------------------------------------------------------------------------
// Opening and closing

void TDataSet::SetActive(bool value) {
    // While the form is being read the request is only noted, since properties that follow in the
    // stream may still affect the opening. Loaded carries it out.
    if (ComponentState().Contains(csReading)) {
        streamedActive_ = value;
        return;
    }
    if (Active() == value)
        return;
    if (value) {
        DoBeforeOpen();
        // Cleared first, so that after OpenCursor it tells whether this attempt really finished.
        internalOpenComplete_ = false;
        try {
            OpenCursor(false);
        } catch (...) {
            // The state goes back to inactive before the cleanup, so that CloseCursor and whatever
            // it notifies see a closed dataset.
            SetState(dsInactive);
            try {
                CloseCursor();
            } catch (...) {
                // The failure to open is the one worth reporting.
            }
            throw;
        }
        // OpenCursor can return without an error and without having opened, for instance when the
        // state is dsOpening. Only a finished open enters browse state and fires the events;
        // AfterScroll is added when there is a record to stand on.
        if (internalOpenComplete_) {
            SetState(dsBrowse);
            DoAfterOpen();
            if (!IsEmpty())
                DoAfterScroll();
        } else {
            SetState(dsInactive);
            CloseCursor();
        }
    } else {
        const bool destroying = ComponentState().Contains(csDestroying);
        if (!destroying)
            DoBeforeClose();
        // The state must change before CloseCursor runs. If it were still dsBlockRead, ending the
        // block read there would switch the dataset back to browse state in the middle of closing.
        SetState(dsInactive);
        CloseCursor();
        if (!destroying)
            DoAfterClose();
    }
}

// With infoQuery only the field definitions are read and no records are made available. In
// dsOpening the call does nothing, because the opening is then completed elsewhere.
void TDataSet::OpenCursor(bool infoQuery) {
    if (infoQuery) {
        InternalInitFieldDefs();
    } else if (state_ != dsOpening) {
        DoInternalOpen();
    }
}

void TDataSet::DoInternalOpen() {
    // Must be determined before InternalOpen, which may create fields itself; afterwards
    // persistent and automatic fields could not be told apart by the count.
    defaultFields_ = fields_->Count() == 0;
    InternalOpen();
    // Reached only if InternalOpen did not throw, which is what SetActive relies on.
    internalOpenComplete_ = true;
    UpdateBufferCount();
    bof_ = true;
}

// Also used to clean up after a failed open, so descendants must expect InternalClose on a cursor
// that was only partly opened. The record buffers are released before InternalClose.
void TDataSet::CloseCursor() {
    if (blockReadSize_ != 0)
        SetBlockReadSize(0);
    internalOpenComplete_ = false;
    FreeFieldBuffers();
    ClearBuffers();
    SetBufListSize(0);
    InternalClose();
    bufferCount_ = 0;
}

void TDataSet::InitFieldDefs() {
    // An open cursor can supply the definitions directly and stays open. Otherwise one is opened
    // just for this and closed again, also on failure, in which case the first error is the one
    // passed on.
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
        return;
    }
    try {
        OpenCursor(true);
    } catch (...) {
        try {
            CloseCursor();
        } catch (...) {
        }
        throw;
    }
    CloseCursor();
}

// ---------------------------------------------------------------------------------------
// State

void TDataSet::SetState(TDataSetState value) {
    // Setting the same state again does nothing and so keeps modified_. The new state is stored
    // before the event goes out, because receivers look at the dataset's state.
    if (state_ != value) {
        state_ = value;
        modified_ = false;
        DataEvent(deUpdateState, 0);
    }
}

// Switches state without sending events; the raised disableCount_ keeps data sources quiet until
// RestoreState. Each call needs a matching RestoreState with the returned value, on the error path
// too. The pair clears modified_ and does not bring it back.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
    TDataSetState result = state_;
    state_ = value;
    ++disableCount_;
    modified_ = false;
    return result;
}

void TDataSet::RestoreState(TDataSetState value) {
    state_ = value;
    --disableCount_;
    modified_ = false;
}

void TDataSet::CheckActive() const {
    if (state_ == dsInactive)
        DatabaseError(SDataSetClosed, const_cast<TDataSet*>(this));
}

void TDataSet::CheckInactive() {
    if (Active()) {
        // While designing or updating, a change that needs a closed dataset simply closes it; in
        // other cases an open dataset is an error.
        TComponentState cs = ComponentState();
        if (cs.Contains(csUpdating) || cs.Contains(csDesigning)) {
            Close();
        } else {
            DatabaseError(SDataSetOpen, this);
        }
    }
}

void TDataSet::CheckCanModify() {
    if (!CanModify())
        DatabaseError(SDataSetReadOnly, this);
}

void TDataSet::DisableControls() {
    // Only the outermost call records the state to compare with later; nested calls just count.
    if (disableCount_ == 0) {
        disableState_ = state_;
        enableEvent_ = deDataSetChange;
    }
    ++disableCount_;
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0)
        return;
    // Only the call that brings the count to zero notifies. Suppose the dataset is closed and
    // reopened in between: both states are dsBrowse, so no state event is sent, but the close
    // turned enableEvent_ into deLayoutChange, and controls still rebuild. If the dataset was
    // inactive at either end, the state event alone is sent.
    if (--disableCount_ == 0) {
        if (disableState_ != state_)
            DataEvent(deUpdateState, 0);
        if (disableState_ != dsInactive && state_ != dsInactive)
            DataEvent(enableEvent_, 0);
    }
}

// ---------------------------------------------------------------------------------------
// Data events

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
    // Decided before the switch, so a field handler that disables or enables controls does not
    // change whether this event is delivered.
    const bool notifyDataSources = !(ControlsDisabled() || state_ == dsBlockRead);
    switch (event) {
        case deFieldChange: {
            auto* field = reinterpret_cast<TField*>(info);
            // An event without a field skips the field work but is still passed on to the data
            // sources.
            if (field == nullptr)
                break;
            if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)
                SetModified(true);
            // Values typed as search keys are not record data, so neither the calculated fields
            // nor the field's change handler run for them.
            if (state_ != dsSetKey) {
                // Only a change to a data field recalculates; a change made to a calculated field
                // does not, which keeps calculation from triggering itself. Recalculation comes
                // before Change, so the handler sees fresh values.
                if (internalCalcFields_ && field->FieldKind() == fkData) {
                    RefreshInternalCalcFields(ActiveBuffer());
                } else if (calcFieldsSize_ != 0 && autoCalcFields_ && field->FieldKind() == fkData) {
                    CalculateFields(ActiveBuffer());
                }
                field->Change();
            }
            break;
        }
        case dePropertyChange:
            // Marks the definitions as stale, so that the next Update reads them again.
            fieldDefs_->SetUpdated(false);
            break;
        default:
            break;
    }
    if (notifyDataSources) {
        // A handler may detach a source while it runs; walk a copy.
        std::vector<TDataSource*> sources = dataSources_;
        for (TDataSource* source : sources)
            source->DataEvent(event, info);
    } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
        // A close or layout change that could not be delivered is remembered, so EnableControls
        // sends the stronger deLayoutChange instead of deDataSetChange.
        enableEvent_ = deLayoutChange;
    }
}

void TDataSet::AddDataSource(TDataSource* dataSource) {
    // The source is fully linked and the buffer count adjusted before it is told of the state,
    // since it may query the dataset at once.
    dataSources_.push_back(dataSource);
    dataSource->dataSet_ = this;
    UpdateBufferCount();
    dataSource->DataEvent(deUpdateState, 0);
}

void TDataSet::RemoveDataSource(TDataSource* dataSource) {
    dataSource->dataSet_ = nullptr;
    std::erase(dataSources_, dataSource);
    // The source is no longer in the list, so it is told directly. Its dataset pointer is already
    // null, and its links therefore see that they have lost their data.
    dataSource->DataEvent(deUpdateState, 0);
    UpdateBufferCount();
}

// Follows the chain from source to dataset to that dataset's own master source. It answers whether
// linking this dataset to the given source would form a circle. A null source, or a chain that
// ends, gives false.
bool TDataSet::IsLinkedTo(TDataSource* dataSource) {
    while (dataSource != nullptr) {
        TDataSet* dataSet = dataSource->DataSet();
        if (dataSet == nullptr)
            break;
        if (dataSet == this)
            return true;
        dataSource = dataSet->DataSource();
    }
    return false;
}

// The list is emptied first, unlike in GetFieldList. Links that have no detail dataset at the
// moment are left out.
void TDataSet::GetDetailDataSets(TList* list) {
    list->Clear();
    for (TDataSource* source : dataSources_) {
        for (TDataLink* link : source->dataLinks_) {
            if (auto* detail = dynamic_cast<TDetailDataLink*>(link)) {
                if (TDataSet* dataSet = detail->DetailDataSet())
                    list->Add(dataSet);
            }
        }
    }
}

void TDataSet::GetDetailLinkFields(TList* /*masterFields*/, TList* /*detailFields*/) {}

// ---------------------------------------------------------------------------------------
// Fields

TFieldClass TDataSet::GetFieldClass(TFieldType fieldType) {
    return DefaultFieldClass(fieldType);
}

// With the object view, each top-level column gets one field, object columns included. Without it
// the columns are flattened. Hidden columns are skipped unless the definitions ask for them, and
// unknown types are skipped either way.
void TDataSet::CreateFields() {
    if (objectView_) {
        for (int i = 0; i < fieldDefs_->Count(); ++i) {
            TFieldDef* def = fieldDefs_->Items(i);
            if (def->DataType() == ftUnknown)
                continue;
            if (def->Attributes().Contains(faHiddenCol) && !fieldDefs_->HiddenFields())
                continue;
            def->CreateField(this);
        }
    } else {
        CreateFieldsFrom(fieldDefs_.get(), "");
    }
}

void TDataSet::CreateFieldsFrom(TFieldDefs* defs, const std::string& prefix) {
    for (int i = 0; i < defs->Count(); ++i) {
        TFieldDef* def = defs->Items(i);
        if (def->Attributes().Contains(faHiddenCol) && !fieldDefs_->HiddenFields())
            continue;
        // Children carry the path of their parents: "CITY" inside "ADDR" becomes "ADDR.CITY", the
        // form FindFlatDef looks up when binding. Object columns other than ftADT get no field
        // here.
        std::string name = prefix.empty() ? def->Name() : prefix + "." + def->Name();
        if (IsObjectFieldType(def->DataType())) {
            // Without the object view an object column shows as its member fields.
            if (def->DataType() == ftADT && def->HasChildDefs())
                CreateFieldsFrom(def->ChildDefs(), name);
            continue;
        }
        if (def->DataType() == ftUnknown)
            continue;
        def->CreateField(this, nullptr, name);
    }
}

void TDataSet::DestroyFields() {
    fields_->Clear();
}

void TDataSet::BindFields(bool binding) {
    // The totals start afresh on each call, so binding again does not add to old offsets and
    // unbinding leaves them at zero.
    calcFieldsSize_ = 0;
    blobFieldCount_ = 0;
    internalCalcFields_ = false;
    for (TField* field : *fields_) {
        if (binding) {
            if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
                field->fieldNo_ = -1;
                // Calculated and lookup fields have no column; they are laid out one after another
                // in the calculated part of the record. Each takes its data size plus one byte:
                // sizes 4 and 8 give offsets 0 and 5 and a total of 14.
                field->offset_ = calcFieldsSize_;
                calcFieldsSize_ += field->DataSize() + 1;
            } else if (field->FieldKind() != fkAggregate) {
                TFieldDef* def = FindFlatDef(fieldDefs_.get(), field->FullName(), "");
                if (def == nullptr)
                    DatabaseErrorFmt(SFieldNotFound, {field->DisplayName()}, this);
                if (BaseFieldType(field->DataType()) != BaseFieldType(def->DataType())) {
                    DatabaseErrorFmt(SFieldTypeMismatch,
                                     {field->DisplayName(), FieldTypeName(field->DataType()),
                                      FieldTypeName(def->DataType())},
                                     this);
                }
                field->fieldNo_ = def->FieldNo();
                if (def->InternalCalcField())
                    internalCalcFields_ = true;
                if (field->IsBlob()) {
                    field->size_ = def->Size();
                    // For blobs offset_ is not a byte position but the running number of the blob
                    // field, starting at 0.
                    field->offset_ = blobFieldCount_++;
                } else if (SizeMustMatch(field->DataType()) && field->Size() != def->Size()) {
                    DatabaseErrorFmt(SFieldSizeMismatch, {field->DisplayName(), field->Size(), def->Size()},
                                     this);
                }
            }
            field->Bind(true);
        } else {
            field->Bind(false);
            field->fieldNo_ = 0;
        }
    }
}

void TDataSet::FreeFieldBuffers() {
    for (TField* field : *fields_)
        field->FreeBuffers();
}

void TDataSet::CheckRequiredFields() {
    for (TField* field : *fields_) {
        // Read-only fields are exempt because the user could not fill them. The first empty field
        // receives the focus before the error is raised, so the rest are not checked.
        if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull()) {
            field->FocusControl();
            DatabaseErrorFmt(SFieldRequired, {field->DisplayName()});
        }
    }
}

TField* TDataSet::FindField(const std::string& fieldName) const {
    return fields_->FindField(fieldName);
}

// Never returns null: an unknown name raises an error. Use FindField where a missing field is
// acceptable.
TField* TDataSet::FieldByName(const std::string& fieldName) const {
    TField* field = fields_->FindField(fieldName);
    if (field == nullptr)
        DatabaseErrorFmt(SFieldNotFound, {fieldName}, const_cast<TDataSet*>(this));
    return field;
}

TField* TDataSet::FieldByNumber(int fieldNo) const {
    return fields_->FieldByNumber(fieldNo);
}

void TDataSet::GetFieldList(TList* list, const std::string& fieldNames) const {
    size_t pos = 0;
    while (pos < fieldNames.size())
        list->Add(FieldByName(ExtractFieldName(fieldNames, pos)));
}

// ExtractFieldName moves pos past each name, which ends the loop. Fields are appended in the order
// named, without clearing the list, and an empty string adds none. An unknown name raises an error
// after the earlier ones were added.
void TDataSet::GetFieldList(std::vector<TField*>& list, const std::string& fieldNames) const {
    size_t pos = 0;
    while (pos < fieldNames.size())
        list.push_back(FieldByName(ExtractFieldName(fieldNames, pos)));
}

void TDataSet::GetFieldNames(TStrings* list) {
    // Without fields, as in a dataset not yet opened, the names come from the definitions, which
    // are brought up to date first.
    if (fields_->Count() > 0) {
        fields_->GetFieldNames(list);
    } else {
        fieldDefs_->Update();
        fieldDefs_->GetItemNames(list);
    }
}

Variant TDataSet::GetFieldValue(const std::string& fieldName) const {
    if (fieldName.find(';') != std::string::npos) {
        std::vector<TField*> list;
        GetFieldList(list, fieldName);
        // Several names give a variant array with one element per field, in the order named; two
        // fields give the bounds 0 to 1. A single name gives the plain value.
        Variant result = VarArrayCreate({0, static_cast<int>(list.size()) - 1}, varVariant);
        for (size_t i = 0; i < list.size(); ++i)
            result.PutElement(static_cast<int>(i), list[i]->Value());
        return result;
    }
    return FieldByName(fieldName)->Value();
}

void TDataSet::SetFieldValue(const std::string& fieldName, const Variant& value) {
    if (fieldName.find(';') != std::string::npos) {
        std::vector<TField*> list;
        GetFieldList(list, fieldName);
        // The value must be an array indexed from 0 with an element for each name. Fields are set
        // one by one, so an error leaves the earlier ones changed.
        for (size_t i = 0; i < list.size(); ++i)
            list[i]->SetValue(value[static_cast<int>(i)]);
    } else {
        FieldByName(fieldName)->SetValue(value);
    }
}

void TDataSet::SetFieldDefs(TFieldDefs* value) {
    fieldDefs_->Assign(value);
}

void TDataSet::SetConstraints(TCheckConstraints* value) {
    constraints_->Assign(value);
}

void TDataSet::SetObjectView(bool value) {
    // The view decides which fields are created, so it cannot change under an open dataset.
    CheckInactive();
    objectView_ = value;
}

std::string TDataSet::GetFieldFullName(TField* field) {
    std::string result = field->FieldName();
    for (TField* parent = field->ParentField(); parent != nullptr; parent = parent->ParentField()) {
        result = parent->FieldName() + "." + result;
    }
    return result;
}

// Reads a field as it looks in another state, for example its old value. state_ is assigned
// directly instead of through SetState, so no events are sent and modified_ is kept; the state is
// restored on both ways out. Calculated, lookup and aggregate fields give Null.
Variant TDataSet::GetStateFieldValue(TDataSetState state, TField* field) {
    if (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc)
        return Null();
    TDataSetState saved = state_;
    state_ = state;
    try {
        Variant result = field->AsVariant();
        state_ = saved;
        return result;
    } catch (...) {
        state_ = saved;
        throw;
    }
}

void TDataSet::SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) {
    // Stricter than the reading side: internally calculated fields are ignored here as well.
    if (field->FieldKind() != fkData)
        return;
    TDataSetState saved = state_;
    state_ = state;
    try {
        field->SetAsVariant(value);
    } catch (...) {
        state_ = saved;
        throw;
    }
    state_ = saved;
}

// ---------------------------------------------------------------------------------------
// Calculated fields

void TDataSet::GetCalcFields(char* buffer) {
    if (calcFieldsSize_ > 0 || internalCalcFields_) {
        // The temporary state keeps data sources from reacting to each value that the calculation
        // assigns.
        TDataSetState saved = SetTempState(dsCalcFields);
        try {
            CalculateFields(buffer);
        } catch (...) {
            RestoreState(saved);
            throw;
        }
        RestoreState(saved);
    }
}

void TDataSet::CalculateFields(char* buffer) {
    calcBuffer_ = buffer;
    // Lookup values are filled in before the handler runs, so OnCalcFields can use them. In
    // dsInternalCalc neither the clearing nor the lookups take place, only the handler.
    if (state_ != dsInternalCalc) {
        ClearCalcFields(calcBuffer_);
        for (TField* field : *fields_) {
            if (field->FieldKind() == fkLookup)
                field->CalcLookupValue();
        }
    }
    DoOnCalcFields();
}

// ---------------------------------------------------------------------------------------
// Defaults of the virtual contract

void TDataSet::InitRecord(char* buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    SetBookmarkFlag(buffer, bfInserted);
}

// Descendants that override this have to call it or check the required fields themselves.
void TDataSet::InternalPost() {
    CheckRequiredFields();
}

void TDataSet::InternalHandleException() {
    try {
        // Rethrows the exception being handled in order to find out its type. It may therefore be
        // called only from within a catch block; elsewhere the bare throw ends the program.
        throw;
    } catch (const std::exception& e) {
        Application().HandleException(this, e);
    } catch (...) {
        Application().HandleException(this, Exception("Unknown exception"));
    }
}

void TDataSet::DoOnNewRecord() {
    Fire(OnNewRecord_);
}

bool TDataSet::GetFieldData(int /*fieldNo*/, void* /*buffer*/) {
    return false;
}
// Forwards to the overload by field number, so a descendant needs to override only one of the two.
bool TDataSet::GetFieldData(TField* field, void* buffer) {
    return GetFieldData(field->FieldNo(), buffer);
}
void TDataSet::SetFieldData(TField* /*field*/, void* /*buffer*/) {}
bool TDataSet::GetCurrentRecord(char* /*buffer*/) {
    return false;
}
std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* /*field*/, TBlobStreamMode /*mode*/) {
    return nullptr;
}

int TDataSet::GetBlobFieldData(int fieldNo, TBlobByteData& buffer) {
    std::unique_ptr<TStream> stream = CreateBlobStream(FieldByNumber(fieldNo), bmRead);
    if (!stream)
        return 0;
    int size = static_cast<int>(stream->Size());
    if (size > 0) {
        // Grows the buffer with a quarter to spare, to save resizing for slightly larger blobs: a
        // size of 100 gives 125 bytes. The buffer may thus be longer than the data, and callers
        // must use the returned size.
        if (static_cast<int>(buffer.size()) <= size)
            buffer.resize(static_cast<size_t>(size + size / 4));
        stream->Read(buffer.data(), size);
    }
    return size;
}

int TDataSet::Translate(const char* src, char* dest, bool /*toOem*/) {
    // No character conversion takes place by default. The copy includes the terminator, so "abc"
    // moves 4 bytes and returns 3, and memmove allows the two strings to overlap.
    if (src != nullptr && src != dest)
        std::memmove(dest, src, std::strlen(src) + 1);
    return static_cast<int>(std::strlen(dest));
}

#ifdef DORVANE_VCL4
// The untyped pointer must refer to a TBcd; nothing here can check it.
bool TDataSet::BCDToCurr(const void* bcd, Currency& value) {
    return vcl::BCDToCurr(*static_cast<const TBcd*>(bcd), value);
}
bool TDataSet::CurrToBCD(const Currency& value, void* bcd, int precision, int decimals) {
    return vcl::CurrToBCD(value, *static_cast<TBcd*>(bcd), precision, decimals);
}
#endif

bool TDataSet::IsSequenced() {
    return true;
}
void TDataSet::SetRecNo(int /*value*/) {}
TUpdateStatus TDataSet::UpdateStatus() {
    return usUnmodified;
}

// The searching defaults report that nothing was found rather than raising an error, so callers
// cannot tell a dataset without search support from a failed search.
bool TDataSet::Locate(const std::string& /*keyFields*/, const Variant& /*keyValues*/,
                      TLocateOptions /*options*/) {
    return false;
}
Variant TDataSet::Lookup(const std::string& /*keyFields*/, const Variant& /*keyValues*/,
                         const std::string& /*resultFields*/) {
    return Null();
}
bool TDataSet::FindRecord(bool /*restart*/, bool /*goForward*/) {
    return false;
}

// The filter setters only store their values. A descendant that filters has to apply them to its
// cursor itself.
void TDataSet::SetFilterText(const std::string& value) {
    filterText_ = value;
}
void TDataSet::SetFiltered(bool value) {
    filtered_ = value;
}
void TDataSet::SetFilterOptions(TFilterOptions value) {
    filterOptions_ = value;
}
void TDataSet::SetOnFilterRecord(const TFilterRecordEvent& value) {
    onFilterRecord_ = value;
}

void TDataSet::SetBlockReadSize(int value) {
    // A positive size needs an open dataset and enters dsBlockRead, in which DataEvent no longer
    // notifies the data sources. Zero or less returns to browse state, but only from dsBlockRead,
    // so a dataset already inactive stays so.
    if (value > 0) {
        CheckActive();
        SetState(dsBlockRead);
    } else if (state_ == dsBlockRead) {
        SetState(dsBrowse);
    }
    blockReadSize_ = value;
}

void TDataSet::BlockReadNext() {
    MoveBy(1);
}

}  // namespace vcl
