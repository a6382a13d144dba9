// An in-memory dataset for the dataset core's tests: rows held as record images in
// a vector, a cursor that is an index into them, and a trace of every call the
// framework makes into the descendant's side of the contract, so tests can check
// the framework's calls and their order on their own.
//
// Record buffer: for each column a has-a-value byte and the column's logical form,
// then the calculated-fields area, then the bookmark (the row's 32-bit id) and the
// bookmark flag. Blob columns hold a 32-bit number of a value in the dataset's blob
// table (0 for null); a blob stream writes a new value and puts its number into the
// record being edited.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vcl/DB.h"

namespace dbtest {

struct Column {
    std::string name;
    vcl::TFieldType type;
    int size = 0;
    bool required = false;
    vcl::TFieldAttributes attributes = {};
};

class TTestDataSet : public vcl::TDataSet {
  public:
    explicit TTestDataSet(vcl::TComponent* owner = nullptr);
    ~TTestDataSet() override;

    // Columns; a dataset with rows must have the same columns when it opens.
    void SetColumns(std::vector<Column> columns) { columns_ = std::move(columns); }
    // Adds a row (values in column order; Null or missing values are null). While
    // the dataset is closed the row waits until the next open (the fields decide the
    // logical forms).
    void AddRow(const std::vector<vcl::Variant>& values);
    // The master source that GetDataSource reports (for circular-link checks).
    void SetMasterSource(vcl::TDataSource* value) { masterSource_ = value; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // The id of row index (the bookmark value).
    int32_t RowId(int index) const { return rows_[static_cast<size_t>(index)].id; }

    // Every call into the descendant's side since the last ClearTrace.
    const std::vector<std::string>& Trace() const { return trace_; }
    std::vector<std::string>& TraceLog() { return trace_; }
    void ClearTrace() { trace_.clear(); }
    // Only the entries that start with prefix.
    std::vector<std::string> TraceOf(const std::string& prefix) const;
    // When set, entries are also appended here (a log shared with event handlers).
    void SetSharedLog(std::vector<std::string>* log) { sharedLog_ = log; }

    void SetReadOnly(bool value) { readOnly_ = value; }
    // Makes InternalPost (and InternalAddRecord) / InternalDelete / InternalEdit
    // raise EDatabaseError the next n times.
    void FailPost(int times) { failPost_ = times; }
    void FailDelete(int times) { failDelete_ = times; }
    void FailEdit(int times) { failEdit_ = times; }
    // Blob values stored so far (index = number in the record).
    const std::vector<std::string>& Blobs() const { return blobs_; }

    // Lookup and Locate by scanning the rows.
    bool Locate(const std::string& keyFields, const vcl::Variant& keyValues,
                vcl::TLocateOptions options) override;
    vcl::Variant Lookup(const std::string& keyFields, const vcl::Variant& keyValues,
                        const std::string& resultFields) override;
    bool GetFieldData(vcl::TField* field, void* buffer) override;
    using vcl::TDataSet::GetFieldData;
    void SetFieldData(vcl::TField* field, void* buffer) override;
    std::unique_ptr<vcl::TStream> CreateBlobStream(vcl::TField* field, vcl::TBlobStreamMode mode) override;
    int CompareBookmarks(vcl::TBookmark bookmark1, vcl::TBookmark bookmark2) override;
    bool BookmarkValid(vcl::TBookmark bookmark) override;
    bool GetCurrentRecord(char* buffer) override;
    // The character conversion of string fields; the base copies unchanged.
    std::function<int(const char* src, char* dest, bool toOem)> translate;
    int Translate(const char* src, char* dest, bool toOem) override {
        return translate ? translate(src, dest, toOem) : vcl::TDataSet::Translate(src, dest, toOem);
    }
    void SetRecNo(int value) override;
#ifdef DORVANE_VCL4
    bool BCDToCurr(const void* bcd, vcl::Currency& value) override;
    int bcdToCurrCalls = 0;
#endif

    // The protected helpers, for tests that check them directly.
    using vcl::TDataSet::ActiveBuffer;
    using vcl::TDataSet::ActiveRecord;
    using vcl::TDataSet::BlobFieldCount;
    using vcl::TDataSet::BookmarkSize;
    using vcl::TDataSet::BufferCount;
    using vcl::TDataSet::Buffers;
    using vcl::TDataSet::CalcFieldsSize;
    using vcl::TDataSet::CurrentRecord;
    using vcl::TDataSet::CursorPosChanged;
    using vcl::TDataSet::GetBookmarkFlag;
    using vcl::TDataSet::RestoreState;
    using vcl::TDataSet::Resync;
    using vcl::TDataSet::SetTempState;
    using vcl::TDataSet::UpdateCursorPos;
    using vcl::TDataSet::WindowRecordCount;
    // Row index the cursor is on (-1 before the first, RowCount() after the last).
    int Cursor() const {
        return cursor_;
    }
    void SetCursor(int value) {
        cursor_ = value;
    }
    // Deletes a row behind the framework's back (another user's delete).
    void EraseRow(int index);

  protected:
    char* AllocRecordBuffer() override;
    void FreeRecordBuffer(char*& buffer) override;
    void InternalInitRecord(char* buffer) override;
    void ClearCalcFields(char* buffer) override;
    int GetRecordSize() override {
        return recordSize_;
    }
    vcl::TGetResult GetRecord(char* buffer, vcl::TGetMode getMode, bool doCheck) override;
    int GetRecordCount() override;
    int GetRecNo() override;
    bool GetCanModify() override {
        return !readOnly_;
    }
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() override {
        return open_;
    }
    void InternalInitFieldDefs() override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalRefresh() override;
    void InternalGotoBookmark(void* bookmark) override;
    void InternalSetToRecord(char* buffer) override;
    vcl::TBookmarkFlag GetBookmarkFlag(char* buffer) override;
    void SetBookmarkFlag(char* buffer, vcl::TBookmarkFlag value) override;
    void GetBookmarkData(char* buffer, void* data) override;
    void SetBookmarkData(char* buffer, void* data) override;
    void InternalEdit() override;
    void InternalInsert() override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalCancel() override;
    void InternalAddRecord(void* buffer, bool append) override;
    void InternalHandleException() override;
    vcl::TDataSource* GetDataSource() override {
        return masterSource_;
    }
    void CloseBlob(vcl::TField* field) override;

  private:
    struct Row {
        int32_t id;
        std::vector<char> image;
    };
    void Log(const std::string& entry);
    // The buffer that field values are read from and written to in the current state.
    char* ActiveRecBuf();
    int ColumnOffset(int fieldNo) const {
        return columnOffsets_[static_cast<size_t>(fieldNo - 1)];
    }
    int RowIndexOf(int32_t id) const;
    int32_t BufferId(const char* buffer) const;
    bool Accept(char* buffer);
    void Store(const char* buffer, int index, bool insert);
    bool Matches(const std::vector<vcl::TField*>& fields, const vcl::Variant& values, bool caseInsensitive,
                 bool partial);
    int FindRow(const std::string& keyFields, const vcl::Variant& keyValues, bool caseInsensitive,
                bool partial);

    friend class TTestBlobStream;
    std::vector<Column> columns_;
    std::vector<Row> rows_;
    std::vector<std::vector<vcl::Variant>> pendingRows_;
    vcl::TDataSource* masterSource_ = nullptr;
    std::vector<int> columnOffsets_;
    std::vector<std::string> blobs_{std::string()};
    std::vector<char> oldRecord_;
    std::vector<std::string> trace_;
    std::vector<std::string>* sharedLog_ = nullptr;
    char* filterBuffer_ = nullptr;
    int recordSize_ = 0;
    int bufferSize_ = 0;
    int cursor_ = -1;
    int32_t nextId_ = 1;
    int failPost_ = 0;
    int failDelete_ = 0;
    int failEdit_ = 0;
    bool open_ = false;
    bool readOnly_ = false;
};

// A data link that records what it is told.
class TTestDataLink : public vcl::TDataLink {
  public:
    explicit TTestDataLink(std::vector<std::string>* log = nullptr) : log_(log) {}
    std::vector<std::string> calls;
    int FirstRecordOf() const { return FirstRecord(); }

  protected:
    void ActiveChanged() override { Record("ActiveChanged"); }
    void CheckBrowseMode() override { Record("CheckBrowseMode"); }
    void DataSetChanged() override { Record("DataSetChanged"); }
    void DataSetScrolled(int distance) override {
        Record("DataSetScrolled(" + std::to_string(distance) + ")");
    }
    void EditingChanged() override { Record("EditingChanged"); }
    void LayoutChanged() override { Record("LayoutChanged"); }
    void RecordChanged(vcl::TField* field) override {
        Record(field ? "RecordChanged(" + field->FieldName() + ")" : "RecordChanged(nil)");
    }
    void UpdateData() override {
        Record("UpdateData");
        if (onUpdateData)
            onUpdateData();
    }

  public:
    std::function<void()> onUpdateData;

  private:
    void Record(const std::string& call) {
        calls.push_back(call);
        if (log_)
            log_->push_back("link." + call);
    }
    std::vector<std::string>* log_;
};

// Records every Before/After event, OnNewRecord and OnCalcFields of a dataset into a log.
void TraceEvents(vcl::TDataSet* dataSet, std::vector<std::string>* log);

}  // namespace dbtest
