// TDataSet: the record-buffer dataset that every data-access class derives from.
//
// The base class owns the state machine (inactive, browse, edit, insert, the
// temporary states), the window of record buffers that data links see, the fields,
// the events and the data-event dispatch to data sources and links. A descendant
// supplies the cursor through a small set of virtual operations:
//   opening      InternalOpen, InternalClose, IsCursorOpen, InternalInitFieldDefs
//   buffers      AllocRecordBuffer, FreeRecordBuffer, InternalInitRecord, GetRecordSize
//   records      GetRecord(buffer, gmCurrent/gmNext/gmPrior, doCheck), InternalFirst,
//                InternalLast, InternalSetToRecord
//   bookmarks    Get/SetBookmarkFlag, Get/SetBookmarkData, InternalGotoBookmark
//   values       GetFieldData, SetFieldData (and CreateBlobStream for blobs)
//   changes      InternalPost, InternalDelete, InternalAddRecord (InternalEdit,
//                InternalInsert, InternalCancel as needed)
//
// The buffer window. Buffers(0 .. RecordCount()-1 of the window) hold the records that
// links display; one more buffer, at index "record count" of the window, is the spare
// that GetRecord reads into before the window moves (TempBuffer). The cursor of the
// descendant is "on" buffer CurrentRecord(); CursorPosChanged forgets that, so the
// next UpdateCursorPos re-seeks with InternalSetToRecord (or InternalFirst /
// InternalLast for a buffer flagged bfBOF / bfEOF). GetRecord's gmNext and gmPrior
// move from that position.
//
// Teardown. Closing needs the descendant's overrides, so a dataset closes in
// BeforeDestruction (Free, ComponentPtr, its owner). A descendant that may also be
// ended by a plain delete calls Destroying() and Close() in its own destructor;
// ~TDataSet can no longer reach the descendant's buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/DBConsts.h"
#include "vcl/DBErrors.h"
#include "vcl/DBTypes.h"
#include "vcl/FieldDefs.h"
#include "vcl/Fields.h"
#include "vcl/Variants.h"

namespace vcl {

class TDataSet;
class TDataSource;
class TDataLink;
class TParams;

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* dataSet, EDatabaseError& e, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;
using TBlobByteData = std::vector<uint8_t>;
// The class of a dataset, as a factory that creates one with the given owner.
using TDataSetClass = TDataSet* (*)(TComponent* owner);

// A record-level check of a dataset (its Constraints collection).
class TCheckConstraint : public TCollectionItem {
  public:
    using TCollectionItem::TCollectionItem;
    const std::string& CustomConstraint() const { return customConstraint_; }
    void SetCustomConstraint(const std::string& value);
    const std::string& ErrorMessage() const { return errorMessage_; }
    void SetErrorMessage(const std::string& value);
    bool FromDictionary() const { return fromDictionary_; }
    void SetFromDictionary(bool value) { fromDictionary_ = value; }
    const std::string& ImportedConstraint() const { return importedConstraint_; }
    void SetImportedConstraint(const std::string& value);
    std::string DisplayName() const override;
    void Assign(TPersistent* source) override;

  private:
    std::string customConstraint_;
    std::string errorMessage_;
    std::string importedConstraint_;
    bool fromDictionary_ = true;
};

class TCheckConstraints : public TCollection {
  public:
    explicit TCheckConstraints(TPersistent* owner);
    TCheckConstraint* Items(int index) const {
        return static_cast<TCheckConstraint*>(TCollection::Items(index));
    }
    TCheckConstraint* Add() { return static_cast<TCheckConstraint*>(TCollection::Add()); }
};

class TDataSet : public TComponent {
  public:
    explicit TDataSet(TComponent* owner);
    ~TDataSet() override;
    // Closes through the descendant's overrides and detaches the data sources while
    // the object is whole (see TComponent's teardown notes).
    void BeforeDestruction() override;

    // ----- opening and state
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
    virtual void SetActive(bool value);
    TDataSetState State() const { return state_; }
    bool Modified() const { return modified_; }
    bool DefaultFields() const { return defaultFields_; }

    // ----- navigation
    void First();
    void Last();
    void Next();
    void Prior();
    // Moves by up to distance records; returns the distance moved.
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return activeRecord_ >= recordCount_; }
    int RecNo() const { return const_cast<TDataSet*>(this)->GetRecNo(); }
    virtual void SetRecNo(int value);
    int RecordCount() const { return const_cast<TDataSet*>(this)->GetRecordCount(); }
    int RecordSize() const { return const_cast<TDataSet*>(this)->GetRecordSize(); }
    virtual bool IsSequenced();
    bool IsUniDirectional() const { return false; }

    // ----- editing
    void Edit();
    void Insert();
    void Append();
    virtual void Post();
    virtual void Cancel();
    void Delete();
    // Insert or append a record with these values (in field order) in one step; the
    // record reaches the descendant through InternalAddRecord.
    void InsertRecord(const std::vector<Variant>& values);
    void AppendRecord(const std::vector<Variant>& values);
    // Assigns the values to the fields in order (the dataset must be editing).
    void SetFields(const std::vector<Variant>& values);
    void ClearFields();
    void Refresh();
    // Ends an edit: posts when modified, else cancels; posts a key edit.
    void CheckBrowseMode();
    // Asks the links to write their pending values into the record.
    void UpdateRecord();
    bool CanModify() { return GetCanModify(); }
    virtual TUpdateStatus UpdateStatus();

    // ----- cursor position
    void UpdateCursorPos();
    void CursorPosChanged() { currentRecord_ = -1; }
    virtual void Resync(TResyncMode mode);
    virtual bool GetCurrentRecord(char* buffer);

    // ----- controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ != 0; }

    // ----- bookmarks
    virtual TBookmark GetBookmark();
    void GotoBookmark(TBookmark bookmark);
    virtual void FreeBookmark(TBookmark bookmark);
    virtual bool BookmarkValid(TBookmark bookmark);
    virtual int CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2);
    TBookmarkStr Bookmark();
    void SetBookmark(const TBookmarkStr& value);
    bool BookmarkAvailable();

    // ----- fields and values
    TFields* Fields() const { return fields_.get(); }
    int FieldCount() const { return fields_->Count(); }
    TFieldDefs* FieldDefs() const { return fieldDefs_.get(); }
    void SetFieldDefs(TFieldDefs* value);
    TField* FieldByName(const std::string& fieldName) const;
    TField* FindField(const std::string& fieldName) const;
    TField* FieldByNumber(int fieldNo) const;
    // The fields named in a semicolon-separated list (SFieldNotFound for a missing one).
    void GetFieldList(TList* list, const std::string& fieldNames) const;
    void GetFieldList(std::vector<TField*>& list, const std::string& fieldNames) const;
    void GetFieldNames(TStrings* list);
    // The value of one field, or a variant array for a semicolon-separated list.
    Variant FieldValues(const std::string& fieldName) const { return GetFieldValue(fieldName); }
    void SetFieldValues(const std::string& fieldName, const Variant& value) {
        SetFieldValue(fieldName, value);
    }
    // SFieldNameMissing / SDuplicateFieldName for a new name; SFieldNotFound for a list
    // naming a field that does not exist.
    void CheckFieldName(const std::string& fieldName) const { fields_->CheckFieldName(fieldName); }
    void CheckFieldNames(const std::string& fieldNames) const { fields_->CheckFieldNames(fieldNames); }
    // The descendant's field value access. Buffer null asks only whether there is a
    // value. A descendant that overrides one GetFieldData adds
    // "using TDataSet::GetFieldData;" to keep the other visible.
    virtual bool GetFieldData(int fieldNo, void* buffer);
    virtual bool GetFieldData(TField* field, void* buffer);
    virtual void SetFieldData(TField* field, void* buffer);
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
    virtual int GetBlobFieldData(int fieldNo, TBlobByteData& buffer);
    // Character conversion of field texts (toOem: application to server); returns
    // the length of the text.
    virtual int Translate(const char* src, char* dest, bool toOem);
    bool AutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }
    bool ObjectView() const { return objectView_; }
    void SetObjectView(bool value);
    TCheckConstraints* Constraints() const { return constraints_.get(); }
    void SetConstraints(TCheckConstraints* value);
    // The class of the datasets that dataset fields open (none here opens one).
    TDataSetClass NestedDataSetClass() const { return nestedDataSetClass_; }
    void SetNestedDataSetClass(TDataSetClass value) { nestedDataSetClass_ = value; }
#ifdef DORVANE_VCL4
    // The BCD field's conversions go through the dataset in this class library.
    virtual bool BCDToCurr(const void* bcd, Currency& value);
    virtual bool CurrToBCD(const Currency& value, void* bcd, int precision, int decimals);
#endif

    // ----- searching and filtering
    virtual bool Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options);
    virtual Variant Lookup(const std::string& keyFields, const Variant& keyValues,
                           const std::string& resultFields);
    virtual bool FindRecord(bool restart, bool goForward);
    bool FindFirst() {
        return FindRecord(true, true);
    }
    bool FindLast() {
        return FindRecord(true, false);
    }
    bool FindNext() {
        return FindRecord(false, true);
    }
    bool FindPrior() {
        return FindRecord(false, false);
    }
    bool Found() const {
        return found_;
    }
    const std::string& Filter() const {
        return filterText_;
    }
    virtual void SetFilterText(const std::string& value);
    bool Filtered() const {
        return filtered_;
    }
    virtual void SetFiltered(bool value);
    TFilterOptions FilterOptions() const {
        return filterOptions_;
    }
    virtual void SetFilterOptions(TFilterOptions value);
    const TFilterRecordEvent& OnFilterRecord() const {
        return onFilterRecord_;
    }
    virtual void SetOnFilterRecord(const TFilterRecordEvent& value);

    // ----- block reading
    int BlockReadSize() const {
        return blockReadSize_;
    }
    virtual void SetBlockReadSize(int value);

    // ----- links
    TDataSource* DataSource() {
        return GetDataSource();
    }
    // True when the data source leads back to this dataset.
    bool IsLinkedTo(TDataSource* dataSource);
    virtual void GetDetailDataSets(TList* list);
    virtual void GetDetailLinkFields(TList* masterFields, TList* detailFields);
    // Sends a data event to the fields, the data sources and their links.
    virtual void DataEvent(TDataEvent event, intptr_t info);

    // ----- events
#define DORVANE_DATASET_EVENT(Name)             \
    const TDataSetNotifyEvent& Name() const {   \
        return Name##_;                         \
    }                                           \
    void Set##Name(TDataSetNotifyEvent value) { \
        Name##_ = std::move(value);             \
    }
    DORVANE_DATASET_EVENT(BeforeOpen)
    DORVANE_DATASET_EVENT(AfterOpen)
    DORVANE_DATASET_EVENT(BeforeClose)
    DORVANE_DATASET_EVENT(AfterClose)
    DORVANE_DATASET_EVENT(BeforeInsert)
    DORVANE_DATASET_EVENT(AfterInsert)
    DORVANE_DATASET_EVENT(BeforeEdit)
    DORVANE_DATASET_EVENT(AfterEdit)
    DORVANE_DATASET_EVENT(BeforePost)
    DORVANE_DATASET_EVENT(AfterPost)
    DORVANE_DATASET_EVENT(BeforeCancel)
    DORVANE_DATASET_EVENT(AfterCancel)
    DORVANE_DATASET_EVENT(BeforeDelete)
    DORVANE_DATASET_EVENT(AfterDelete)
    DORVANE_DATASET_EVENT(BeforeScroll)
    DORVANE_DATASET_EVENT(AfterScroll)
    DORVANE_DATASET_EVENT(BeforeRefresh)
    DORVANE_DATASET_EVENT(AfterRefresh)
    DORVANE_DATASET_EVENT(OnCalcFields)
    DORVANE_DATASET_EVENT(OnNewRecord)
#undef DORVANE_DATASET_EVENT
    const TDataSetErrorEvent& OnEditError() const {
        return onEditError_;
    }
    void SetOnEditError(TDataSetErrorEvent value) {
        onEditError_ = std::move(value);
    }
    const TDataSetErrorEvent& OnPostError() const {
        return onPostError_;
    }
    void SetOnPostError(TDataSetErrorEvent value) {
        onPostError_ = std::move(value);
    }
    const TDataSetErrorEvent& OnDeleteError() const {
        return onDeleteError_;
    }
    void SetOnDeleteError(TDataSetErrorEvent value) {
        onDeleteError_ = std::move(value);
    }

#ifndef DORVANE_VCL4
    // ----- the provider interface (how a provider reads and resolves through a dataset)
    virtual void PSEndTransaction(bool commit);
    virtual void PSExecute();
    // Rows affected; with resultSet, a new dataset over the statement's result (owned
    // by the caller) or null.
    virtual int PSExecuteStatement(const std::string& sql, TParams* params, TDataSet** resultSet = nullptr);
    virtual void PSGetAttributes(TList* list);
    virtual std::string PSGetCommandText();
    virtual TPSCommandType PSGetCommandType();
    virtual std::unique_ptr<TIndexDef> PSGetDefaultOrder();
    virtual std::unique_ptr<TIndexDefs> PSGetIndexDefs(TIndexOptions indexTypes);
    virtual std::string PSGetKeyFields();
    virtual TParams* PSGetParams();
    virtual std::string PSGetQuoteChar();
    virtual std::string PSGetTableName();
    // The update error to report for e (prev: the error before it), or null.
    virtual std::unique_ptr<EUpdateError> PSGetUpdateException(const std::exception& e, EUpdateError* prev);
    virtual bool PSInTransaction();
    virtual bool PSIsSQLBased();
    virtual bool PSIsSQLSupported();
    virtual void PSReset();
    virtual void PSSetCommandText(const std::string& commandText);
    virtual void PSSetParams(TParams* params);
    virtual void PSStartTransaction();
    virtual bool PSUpdateRecord(TUpdateKind updateKind, TDataSet* delta);
#endif

    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;
    // The persistent fields that the root owns are written inside the dataset.
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

  protected:
    friend class TField;
    friend class TFields;
    friend class TDataSource;
    friend class TDataLink;
    friend class TFieldDefs;
    friend class TIndexDefs;
    friend class TDefCollection;
    friend class TFieldDef;
    friend class TBlobField;

    // ----- the record-buffer contract (the descendant's side)
    virtual char* AllocRecordBuffer() {
        return nullptr;
    }
    virtual void FreeRecordBuffer(char*& buffer) {
        buffer = nullptr;
    }
    virtual void InternalInitRecord(char* /*buffer*/) {}
    virtual void InitRecord(char* buffer);
    virtual void ClearCalcFields(char* /*buffer*/) {}
    virtual int GetRecordSize() {
        return 0;
    }
    virtual TGetResult GetRecord(char* /*buffer*/, TGetMode /*getMode*/, bool /*doCheck*/) {
        return grError;
    }
    virtual int GetRecordCount() {
        return -1;
    }
    virtual int GetRecNo() {
        return -1;
    }
    virtual bool GetCanModify() {
        return true;
    }
    virtual void InternalOpen() {}
    virtual void InternalClose() {}
    virtual bool IsCursorOpen() {
        return false;
    }
    virtual void InternalInitFieldDefs() {}
    virtual void InternalFirst() {}
    virtual void InternalLast() {}
    virtual void InternalRefresh() {}
    virtual void InternalGotoBookmark(void* /*bookmark*/) {}
    virtual void InternalSetToRecord(char* /*buffer*/) {}
    virtual TBookmarkFlag GetBookmarkFlag(char* /*buffer*/) {
        return bfCurrent;
    }
    virtual void SetBookmarkFlag(char* /*buffer*/, TBookmarkFlag /*value*/) {}
    virtual void GetBookmarkData(char* /*buffer*/, void* /*data*/) {}
    virtual void SetBookmarkData(char* /*buffer*/, void* /*data*/) {}
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    // The base checks the required fields.
    virtual void InternalPost();
    virtual void InternalDelete() {}
    virtual void InternalCancel() {}
    virtual void InternalAddRecord(void* /*buffer*/, bool /*append*/) {}
    virtual void InternalHandleException();
    virtual void CloseBlob(TField* /*field*/) {}
    virtual bool GetIsIndexField(TField* /*field*/) {
        return false;
    }
    virtual std::string GetFieldFullName(TField* field);
    virtual Variant GetStateFieldValue(TDataSetState state, TField* field);
    virtual void SetStateFieldValue(TDataSetState state, TField* field, const Variant& value);
    virtual TDataSource* GetDataSource() {
        return nullptr;
    }
    virtual void BlockReadNext();
    virtual void DoOnNewRecord();

    // ----- opening and closing
    // InfoQuery: only the field definitions are wanted (InternalInitFieldDefs).
    virtual void OpenCursor(bool infoQuery = false);
    virtual void CloseCursor();
    // Field definitions: from the open cursor, else by opening it just for them.
    virtual void InitFieldDefs();
    virtual void UpdateIndexDefs() {}
    virtual void DefChanged(TObject* /*sender*/) {}
    virtual TFieldClass GetFieldClass(TFieldType fieldType);
    virtual void CreateFields();
    virtual void DestroyFields();
    void BindFields(bool binding);
    void FreeFieldBuffers();
    void CheckRequiredFields();

    // ----- calculated fields
    virtual void GetCalcFields(char* buffer);
    virtual void CalculateFields(char* buffer);
    virtual void RefreshInternalCalcFields(char* buffer) {
        CalculateFields(buffer);
    }

    // ----- events
    virtual void DoBeforeOpen() {
        Fire(BeforeOpen_);
    }
    virtual void DoAfterOpen() {
        Fire(AfterOpen_);
    }
    virtual void DoBeforeClose() {
        Fire(BeforeClose_);
    }
    virtual void DoAfterClose() {
        Fire(AfterClose_);
    }
    virtual void DoBeforeInsert() {
        Fire(BeforeInsert_);
    }
    virtual void DoAfterInsert() {
        Fire(AfterInsert_);
    }
    virtual void DoBeforeEdit() {
        Fire(BeforeEdit_);
    }
    virtual void DoAfterEdit() {
        Fire(AfterEdit_);
    }
    virtual void DoBeforePost() {
        Fire(BeforePost_);
    }
    virtual void DoAfterPost() {
        Fire(AfterPost_);
    }
    virtual void DoBeforeCancel() {
        Fire(BeforeCancel_);
    }
    virtual void DoAfterCancel() {
        Fire(AfterCancel_);
    }
    virtual void DoBeforeDelete() {
        Fire(BeforeDelete_);
    }
    virtual void DoAfterDelete() {
        Fire(AfterDelete_);
    }
    virtual void DoBeforeScroll() {
        Fire(BeforeScroll_);
    }
    virtual void DoAfterScroll() {
        Fire(AfterScroll_);
    }
    virtual void DoBeforeRefresh() {
        Fire(BeforeRefresh_);
    }
    virtual void DoAfterRefresh() {
        Fire(AfterRefresh_);
    }
    virtual void DoOnCalcFields() {
        Fire(OnCalcFields_);
    }

    // ----- checks
    void CheckActive() const;
    void CheckInactive();
    void CheckCanModify();
    void CheckBiDirectional() const {}
    // Runs an operation, asking the error event on an EDatabaseError: daFail raises
    // it again, daAbort ends silently (EAbort), daRetry runs the operation again.
    void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent);

    // ----- state
    void SetState(TDataSetState value);
    // Temporary states send no events (they count as disabled controls).
    TDataSetState SetTempState(TDataSetState value);
    void RestoreState(TDataSetState value);
    virtual void SetModified(bool value) {
        modified_ = value;
    }

    // ----- the buffer window
    void ClearBuffers();
    void SetBufListSize(int value);
    void SetBufferCount(int value);
    void UpdateBufferCount();
    int BufferCount() const {
        return bufferCount_;
    }
    char* Buffers(int index) const {
        return buffers_[static_cast<size_t>(index)];
    }
    char* ActiveBuffer() const {
        return buffers_[static_cast<size_t>(activeRecord_)];
    }
    // The spare buffer behind the window.
    char* TempBuffer() const {
        return buffers_[static_cast<size_t>(recordCount_)];
    }
    char* CalcBuffer() const {
        return calcBuffer_;
    }
    int ActiveRecord() const {
        return activeRecord_;
    }
    int CurrentRecord() const {
        return currentRecord_;
    }
    // The number of records in the window (not RecordCount()).
    int WindowRecordCount() const {
        return recordCount_;
    }
    void SetCurrentRecord(int index);
    bool GetNextRecord();
    bool GetPriorRecord();
    int GetNextRecords();
    int GetPriorRecords();
    void ActivateBuffers();
    void MoveBuffer(int curIndex, int newIndex);

    // ----- sizes of the buffer layout
    int BookmarkSize() const {
        return bookmarkSize_;
    }
    void SetBookmarkSize(int value) {
        bookmarkSize_ = value;
    }
    int CalcFieldsSize() const {
        return calcFieldsSize_;
    }
    int BlobFieldCount() const {
        return blobFieldCount_;
    }
    bool InternalCalcFields() const {
        return internalCalcFields_;
    }

    Variant GetFieldValue(const std::string& fieldName) const;
    void SetFieldValue(const std::string& fieldName, const Variant& value);
    void SetFound(bool value) {
        found_ = value;
    }
#ifndef DORVANE_VCL4
    // A copy of the definitions of the given kinds (all for an empty set), owned by the
    // caller; null when none qualifies.
    std::unique_ptr<TIndexDefs> GetIndexDefs(TIndexDefs* indexDefs, TIndexOptions indexTypes);
#endif

  private:
    void Fire(const TDataSetNotifyEvent& event) {
        if (event)
            event(this);
    }
    void DoInternalOpen();
    void BeginInsertAppend();
    void EndInsertAppend();
    void InsertAppendRecord(const std::vector<Variant>& values, bool append);
    void AddDataSource(TDataSource* dataSource);
    void RemoveDataSource(TDataSource* dataSource);
    void DetachDataSources();
    void CreateFieldsFrom(TFieldDefs* defs, const std::string& prefix);

    std::unique_ptr<TFields> fields_;
    std::unique_ptr<TFieldDefs> fieldDefs_;
    std::unique_ptr<TCheckConstraints> constraints_;
    std::vector<TDataSource*> dataSources_;
    TDataLink* firstDataLink_ = nullptr;
    TDataSetClass nestedDataSetClass_ = nullptr;
    std::vector<char*> buffers_;
    char* calcBuffer_ = nullptr;
    int bufferCount_ = 0;
    int recordCount_ = 0;
    int activeRecord_ = 0;
    int currentRecord_ = -1;
    int bookmarkSize_ = 0;
    int calcFieldsSize_ = 0;
    int blobFieldCount_ = 0;
    int disableCount_ = 0;
    int blockReadSize_ = 0;
    TDataSetState state_ = dsInactive;
    TDataSetState disableState_ = dsInactive;
    TDataEvent enableEvent_ = deDataSetChange;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    bool streamedActive_ = false;
    bool internalCalcFields_ = false;
    bool defaultFields_ = false;
    bool autoCalcFields_ = true;
    bool objectView_ = false;
    bool filtered_ = false;
    bool found_ = false;
    bool internalOpenComplete_ = false;
    std::string filterText_;
    TFilterOptions filterOptions_;
    TFilterRecordEvent onFilterRecord_;
    TDataSetNotifyEvent BeforeOpen_, AfterOpen_, BeforeClose_, AfterClose_, BeforeInsert_, AfterInsert_,
        BeforeEdit_, AfterEdit_, BeforePost_, AfterPost_, BeforeCancel_, AfterCancel_, BeforeDelete_,
        AfterDelete_, BeforeScroll_, AfterScroll_, BeforeRefresh_, AfterRefresh_, OnCalcFields_, OnNewRecord_;
    TDataSetErrorEvent onEditError_;
    TDataSetErrorEvent onPostError_;
    TDataSetErrorEvent onDeleteError_;
};

}  // namespace vcl
