// The in-memory test dataset: the descendant's side of the record-buffer contract
// over a vector of record images, with a trace of every call.
#include "TestDataSet.h"

#include <algorithm>
#include <cstring>

#include "vcl/Forms.h"

namespace dbtest {

using namespace vcl;

namespace {

// Number of data bytes a column takes in the record image, not counting the null flag byte before
// them. A string of size 10 takes 11 with its terminator, and a wide string of size 10 takes (10 +
// 1) * 2 = 22. A blob column takes 4, because the record holds an int32 index into blobs_ and not
// the contents. InternalOpen adds these sizes up to place the columns.
int LogicalSize(const Column& c) {
    switch (c.type) {
        case ftString:
        case ftFixedChar:
            return c.size + 1;
        case ftWideString:
            return (c.size + 1) * 2;
        case ftSmallint:
        case ftWord:
        case ftBoolean:
            return 2;
        case ftInteger:
        case ftAutoInc:
        case ftDate:
        case ftTime:
            return 4;
        case ftLargeint:
        case ftFloat:
        case ftCurrency:
        case ftDateTime:
            return 8;
        case ftBCD:
            return static_cast<int>(sizeof(TBcd));
        case ftBytes:
            return c.size;
        case ftVarBytes:
            return c.size + 2;
        default:
            return IsBlobFieldType(c.type) ? 4 : 0;
    }
}

// The tests compare trace entries as whole strings, so changing a spelling here or in ResultName
// breaks their expectations.
const char* ModeName(TGetMode mode) {
    switch (mode) {
        case gmCurrent:
            return "gmCurrent";
        case gmNext:
            return "gmNext";
        default:
            return "gmPrior";
    }
}

const char* ResultName(TGetResult result) {
    switch (result) {
        case grOK:
            return "grOK";
        case grBOF:
            return "grBOF";
        case grEOF:
            return "grEOF";
        default:
            return "grError";
    }
}

}  // namespace

// A stream over one blob value of the record being read or edited.
class TTestBlobStream : public TStream {
  public:
    // The stream works on a private copy of the blob and keeps the record pointer found at
    // construction. That record buffer must therefore outlive the stream, since the destructor
    // writes the result back into it.
    TTestBlobStream(TTestDataSet* dataSet, TField* field, TBlobStreamMode mode)
        : dataSet_(dataSet), field_(field), record_(dataSet->ActiveRecBuf()) {
        offset_ = dataSet->ColumnOffset(field->FieldNo());
        // Writing needs an edit state. dsFilter is let through as well because AddRow fills its
        // scratch record in that state.
        if (mode != bmRead) {
            const TDataSetState state = dataSet->State();
            if (state != dsEdit && state != dsInsert && state != dsFilter)
                DatabaseError(SNotEditing, dataSet);
        }
        // A zero flag byte means null, and then the four bytes after it are not used as an index.
        if (record_ != nullptr && record_[offset_] != 0) {
            int32_t id = 0;
            std::memcpy(&id, record_ + offset_ + 1, sizeof id);
            data_ = dataSet->blobs_[static_cast<size_t>(id)];
        }
        // bmWrite starts from nothing and counts as a change at once, so closing the stream
        // without a Write stores a null blob.
        if (mode == bmWrite) {
            data_.clear();
            modified_ = true;
        }
    }
    // Changes reach the dataset here and not in Write, so a reader sees the new value only after
    // the stream is destroyed.
    ~TTestBlobStream() override {
        if (!modified_ || record_ == nullptr)
            return;
        // The contents go into a new entry and the old one is left alone. The stored row and
        // oldRecord_ still hold the earlier index, so they keep showing the earlier value while
        // the edit is open or after it is cancelled.
        auto id = static_cast<int32_t>(dataSet_->blobs_.size());
        dataSet_->blobs_.push_back(data_);
        record_[offset_] = data_.empty() ? 0 : 1;
        std::memcpy(record_ + offset_ + 1, &id, sizeof id);
        if (auto* blob = dynamic_cast<TBlobField*>(field_))
            blob->SetModified(true);
        // Rows filled through AddRow run in dsFilter and so raise no change event here.
        if (dataSet_->State() == dsEdit || dataSet_->State() == dsInsert) {
            // An exception leaving a destructor would end the program, so errors raised by event
            // handlers are passed to the application's handler instead.
            try {
                dataSet_->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field_));
            } catch (const std::exception& e) {
                Application().HandleException(this, e);
            }
        }
    }
    int64_t Read(void* buffer, int64_t count) override {
        // The count is cut to what is left: with 10 bytes stored, position 8 and a request for 5,
        // n is 2. A position past the end gives a negative rest, which becomes 0.
        int64_t n =
            std::max<int64_t>(0, std::min<int64_t>(count, static_cast<int64_t>(data_.size()) - position_));
        if (n > 0)
            std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
        position_ += n;
        return n;
    }
    int64_t Write(const void* buffer, int64_t count) override {
        // The data grows only when the write runs past its end: 3 bytes written at position 4 of a
        // 5-byte value make it 7 long. If a Seek went beyond the end, the gap is filled with zero
        // bytes.
        if (static_cast<int64_t>(data_.size()) < position_ + count)
            data_.resize(static_cast<size_t>(position_ + count));
        std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
        position_ += count;
        modified_ = true;
        return count;
    }
    // The position is not limited to the data. From the end, the offset is added, so -2 means two
    // bytes before the end.
    int64_t Seek(int64_t offset, uint16_t origin) override {
        if (origin == soFromBeginning)
            position_ = offset;
        if (origin == soFromCurrent)
            position_ += offset;
        if (origin == soFromEnd)
            position_ = static_cast<int64_t>(data_.size()) + offset;
        return position_;
    }

  private:
    TTestDataSet* dataSet_;
    TField* field_;
    // Not owned; null when the dataset had no record in its current state, in which case nothing
    // is read or stored.
    char* record_;
    // Place of the column's null flag in the record; the blob index follows one byte later.
    int offset_ = 0;
    std::string data_;
    int64_t position_ = 0;
    bool modified_ = false;
};

TTestDataSet::TTestDataSet(TComponent* owner) : TDataSet(owner) {}

TTestDataSet::~TTestDataSet() {
    // A plain delete reaches here with the dataset whole only in this destructor.
    Destroying();
    // Closing calls virtual methods such as InternalClose and FreeRecordBuffer, which would no
    // longer reach this class once the base destructor runs.
    Close();
}

// The shared log is optional and receives the same entries in the same order, so dataset calls can
// be read interleaved with whatever else is written to that vector.
void TTestDataSet::Log(const std::string& entry) {
    trace_.push_back(entry);
    if (sharedLog_ != nullptr)
        sharedLog_->push_back(entry);
}

// Matches by prefix, so "GetRecord" finds the entries of every mode and result, while
// "InternalInit" would mix InternalInitFieldDefs with InternalInitRecord.
std::vector<std::string> TTestDataSet::TraceOf(const std::string& prefix) const {
    std::vector<std::string> result;
    for (const std::string& entry : trace_) {
        if (entry.compare(0, prefix.size(), prefix) == 0)
            result.push_back(entry);
    }
    return result;
}

// Values are matched to columns by position: values[0] goes to field number 1. Columns beyond the
// end of the list stay null. Before the first open there are no fields or sizes to convert with,
// so the row waits in pendingRows_ until InternalOpen.
void TTestDataSet::AddRow(const std::vector<Variant>& values) {
    if (!open_) {
        pendingRows_.push_back(values);
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(bufferSize_), '\0');
    // In dsFilter, ActiveRecBuf returns filterBuffer_, so the normal field setters write into this
    // scratch record and leave the window buffers untouched.
    TDataSetState saved = SetTempState(dsFilter);
    filterBuffer_ = buffer.data();
    try {
        for (size_t i = 0; i < values.size(); ++i) {
            if (TField* field = FieldByNumber(static_cast<int>(i) + 1))
                field->SetValue(values[i]);
        }
    } catch (...) {
        // The state must be put back on the error path too, or later field access would keep going
        // to a scratch buffer that no longer exists.
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    // A stored row holds the columns alone; calculated fields, id and flag belong to window
    // buffers.
    buffer.resize(static_cast<size_t>(recordSize_));
    rows_.push_back({nextId_++, std::move(buffer)});
}

// The index must be valid. Neither cursor_ nor the loaded buffers are adjusted, which lets a test
// imitate a row removed by someone else; the dataset notices at its next re-seek or Resync.
void TTestDataSet::EraseRow(int index) {
    rows_.erase(rows_.begin() + index);
}

// Ids stay with their row while indexes shift: after the first of rows 1, 2, 3 is erased, id 2 is
// found at index 0 instead of 1. That is why bookmarks and buffers carry ids. Returns -1 for a row
// that is gone.
int TTestDataSet::RowIndexOf(int32_t id) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

// The id lies behind the columns and the calculated fields. It is copied out because that offset
// need not be aligned for an int32.
int32_t TTestDataSet::BufferId(const char* buffer) const {
    int32_t id = 0;
    std::memcpy(&id, buffer + recordSize_ + CalcFieldsSize(), sizeof id);
    return id;
}

// ----- opening

void TTestDataSet::InternalInitFieldDefs() {
    Log("InternalInitFieldDefs");
    FieldDefs()->Clear();
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        // Field numbers start at 1, and the column lookups elsewhere subtract 1 again. A number
        // above 0 also marks a stored column in GetFieldData and SetFieldData.
        auto* def = new TFieldDef(FieldDefs(), c.name, c.type, c.size, c.required, static_cast<int>(i) + 1);
        if (!c.attributes.Empty())
            def->SetAttributes(def->Attributes() + c.attributes);
    }
}

// The steps depend on each other: definitions come before fields, fields are bound before the
// buffer size is taken, and pending rows come last because AddRow needs all of these.
void TTestDataSet::InternalOpen() {
    Log("InternalOpen");
    open_ = true;
    // Marks the definitions as stale so that Update builds them again from columns_.
    FieldDefs()->SetUpdated(false);
    FieldDefs()->Update();
    columnOffsets_.clear();
    recordSize_ = 0;
    for (const Column& c : columns_) {
        columnOffsets_.push_back(recordSize_);
        // One flag byte precedes each column. An integer followed by a string of size 10 gets
        // offsets 0 and 5 and a record size of 5 + 12 = 17.
        recordSize_ += 1 + LogicalSize(c);
    }
    if (DefaultFields())
        CreateFields();
    BindFields(true);
    SetBookmarkSize(4);
    // The extra five bytes are the 4-byte row id and the bookmark flag. With a record size of 17
    // and no calculated fields, the id is at 17, the flag at 21 and the buffer is 22 long.
    bufferSize_ = recordSize_ + CalcFieldsSize() + 5;
    cursor_ = -1;
    // The list is moved out first so that the loop does not walk a member that AddRow can append
    // to. With open_ already true, AddRow stores the rows directly.
    std::vector<std::vector<Variant>> pending = std::move(pendingRows_);
    pendingRows_.clear();
    for (const auto& row : pending)
        AddRow(row);
}

// Fields are unbound before the default ones are destroyed. The rows and blobs stay, so the data
// is still there after reopening.
void TTestDataSet::InternalClose() {
    Log("InternalClose");
    if (!open_)
        return;
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
    open_ = false;
}

// The parentheses zero the memory, so a new buffer starts with every field null.
char* TTestDataSet::AllocRecordBuffer() {
    Log("AllocRecordBuffer");
    return new char[static_cast<size_t>(bufferSize_)]();
}

void TTestDataSet::FreeRecordBuffer(char*& buffer) {
    Log("FreeRecordBuffer");
    delete[] buffer;
    buffer = nullptr;
}

// Clears the stored columns to null and leaves the calculated part, the id and the flag as they
// are.
void TTestDataSet::InternalInitRecord(char* buffer) {
    Log("InternalInitRecord");
    std::memset(buffer, 0, static_cast<size_t>(recordSize_));
}

void TTestDataSet::ClearCalcFields(char* buffer) {
    std::memset(buffer + recordSize_, 0, static_cast<size_t>(CalcFieldsSize()));
}

// ----- reading

bool TTestDataSet::Accept(char* image) {
    if (!Filtered() || !OnFilterRecord())
        return true;
    std::vector<char> buffer(static_cast<size_t>(bufferSize_), '\0');
    std::memcpy(buffer.data(), image, static_cast<size_t>(recordSize_));
    TDataSetState saved = SetTempState(dsFilter);
    filterBuffer_ = buffer.data();
    bool accept = true;
    try {
        OnFilterRecord()(this, accept);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return accept;
}

// cursor_ is the index of the last row read, -1 before the first row, or the row count behind the
// last. The buffer is filled only on grOK.
TGetResult TTestDataSet::GetRecord(char* buffer, TGetMode getMode, bool doCheck) {
    const int count = static_cast<int>(rows_.size());
    TGetResult result = grOK;
    switch (getMode) {
        case gmCurrent:
            if (cursor_ < 0) {
                result = grBOF;
            } else if (cursor_ >= count) {
                result = grEOF;
            } else if (!Accept(rows_[static_cast<size_t>(cursor_)].image.data())) {
                // A rejected current row is an error and is not skipped, since this mode must not
                // move the cursor.
                result = grError;
            }
            break;
        case gmNext:
            for (;;) {
                // On an empty table the cursor goes from -1 to 0, which equals the count and so
                // already means the end. Rows refused by the filter are passed over by the loop.
                if (cursor_ >= count - 1) {
                    cursor_ = count;
                    result = grEOF;
                    break;
                }
                ++cursor_;
                if (Accept(rows_[static_cast<size_t>(cursor_)].image.data()))
                    break;
            }
            break;
        case gmPrior:
            for (;;) {
                if (cursor_ <= 0) {
                    cursor_ = -1;
                    result = grBOF;
                    break;
                }
                --cursor_;
                if (Accept(rows_[static_cast<size_t>(cursor_)].image.data()))
                    break;
            }
            break;
    }
    // The entry is written before the check below can raise, so a refused record also shows up in
    // the trace.
    Log(std::string("GetRecord(") + ModeName(getMode) + (doCheck ? ",check" : "") +
        ")=" + ResultName(result));
    if (result == grOK) {
        const Row& row = rows_[static_cast<size_t>(cursor_)];
        std::memcpy(buffer, row.image.data(), static_cast<size_t>(recordSize_));
        std::memcpy(buffer + recordSize_ + CalcFieldsSize(), &row.id, sizeof row.id);
        SetBookmarkFlag(buffer, bfCurrent);
        // Calculated fields come last because their handler reads the stored columns just copied.
        GetCalcFields(buffer);
    } else if (result == grError && doCheck) {
        DatabaseError("Record not accepted", this);
    }
    return result;
}

// Fetches the stored row behind the active buffer, without unposted edits. An inserted record has
// no stored row yet, and its flag makes the call return false. UpdateCursorPos is needed because
// the cursor normally rests on the last row read, not on the active one.
bool TTestDataSet::GetCurrentRecord(char* buffer) {
    if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent)
        return false;
    UpdateCursorPos();
    if (cursor_ < 0 || cursor_ >= static_cast<int>(rows_.size()))
        return false;
    std::memcpy(buffer, rows_[static_cast<size_t>(cursor_)].image.data(), static_cast<size_t>(recordSize_));
    return true;
}

int TTestDataSet::GetRecordCount() {
    CheckActive();
    return static_cast<int>(rows_.size());
}

// Numbers start at 1, and -1 means no record or one whose row is gone. While fields are being
// calculated, the record in question is in CalcBuffer and may not be the active one.
int TTestDataSet::GetRecNo() {
    CheckActive();
    char* buffer = State() == dsCalcFields ? CalcBuffer() : (IsEmpty() ? nullptr : ActiveBuffer());
    if (buffer == nullptr)
        return -1;
    int index = RowIndexOf(BufferId(buffer));
    return index < 0 ? -1 : index + 1;
}

// A number out of range, or that of the current record, is ignored without scroll events.
// Otherwise the cursor is placed directly, 5 becoming index 4, and Resync loads the window around
// it.
void TTestDataSet::SetRecNo(int value) {
    CheckBrowseMode();
    if (value < 1 || value > static_cast<int>(rows_.size()) || value == RecNo())
        return;
    DoBeforeScroll();
    cursor_ = value - 1;
    Resync({rmCenter});
    DoAfterScroll();
}

// Stands before the first row, so the next gmNext reads index 0. InternalLast mirrors this with
// the row count, from where gmPrior reads the last row.
void TTestDataSet::InternalFirst() {
    Log("InternalFirst");
    cursor_ = -1;
}

void TTestDataSet::InternalLast() {
    Log("InternalLast");
    cursor_ = static_cast<int>(rows_.size());
}

void TTestDataSet::InternalRefresh() {
    Log("InternalRefresh");
}

void TTestDataSet::InternalGotoBookmark(void* bookmark) {
    int32_t id = 0;
    std::memcpy(&id, bookmark, sizeof id);
    Log("InternalGotoBookmark(" + std::to_string(id) + ")");
    int index = RowIndexOf(id);
    // A vanished row leaves the cursor behind the last row: the current record is gone.
    cursor_ = index >= 0 ? index : static_cast<int>(rows_.size());
}

// Seeks by the id in the buffer, so it still finds the row after others were inserted or removed
// before it. For a missing row the cursor goes behind the last one, and a gmCurrent read then
// gives grEOF.
void TTestDataSet::InternalSetToRecord(char* buffer) {
    Log("InternalSetToRecord(" + std::to_string(BufferId(buffer)) + ")");
    int index = RowIndexOf(BufferId(buffer));
    cursor_ = index >= 0 ? index : static_cast<int>(rows_.size());
}

TBookmarkFlag TTestDataSet::GetBookmarkFlag(char* buffer) {
    return static_cast<TBookmarkFlag>(buffer[recordSize_ + CalcFieldsSize() + 4]);
}

void TTestDataSet::SetBookmarkFlag(char* buffer, TBookmarkFlag value) {
    buffer[recordSize_ + CalcFieldsSize() + 4] = static_cast<char>(value);
}

void TTestDataSet::GetBookmarkData(char* buffer, void* data) {
    std::memcpy(data, buffer + recordSize_ + CalcFieldsSize(), 4);
}

void TTestDataSet::SetBookmarkData(char* buffer, void* data) {
    std::memcpy(buffer + recordSize_ + CalcFieldsSize(), data, 4);
}

// Null sorts before any bookmark, and two nulls are equal. Others are ordered by the present
// position of their rows, not by id: a new row with id 11 inserted at the top comes before id 1.
int TTestDataSet::CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2) {
    if (bookmark1 == nullptr || bookmark2 == nullptr) {
        return (bookmark1 != nullptr ? 1 : 0) - (bookmark2 != nullptr ? 1 : 0);
    }
    int32_t a = 0;
    int32_t b = 0;
    std::memcpy(&a, bookmark1, 4);
    std::memcpy(&b, bookmark2, 4);
    int ia = RowIndexOf(a);
    int ib = RowIndexOf(b);
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

bool TTestDataSet::BookmarkValid(TBookmark bookmark) {
    if (bookmark == nullptr)
        return false;
    int32_t id = 0;
    std::memcpy(&id, bookmark, 4);
    return RowIndexOf(id) >= 0;
}

// ----- field values

char* TTestDataSet::ActiveRecBuf() {
    switch (State()) {
        case dsBrowse:
        case dsBlockRead:
            return IsEmpty() ? nullptr : ActiveBuffer();
        case dsEdit:
        case dsInsert:
        case dsNewValue:
        case dsCurValue:
            return ActiveBuffer();
        case dsCalcFields:
            return CalcBuffer();
        case dsFilter:
            return filterBuffer_;
        case dsOldValue:
            // The copy taken by InternalEdit serves old values during an edit; without one, the
            // active record is its own old value.
            if (!oldRecord_.empty())
                return oldRecord_.data();
            return IsEmpty() ? nullptr : ActiveBuffer();
        default:
            return nullptr;
    }
}

// Returns false for null. A caller may pass a null buffer to ask just whether there is a value.
// Fields without a positive number live in the calculated area behind the columns.
bool TTestDataSet::GetFieldData(TField* field, void* buffer) {
    char* record = ActiveRecBuf();
    if (record == nullptr)
        return false;
    if (field->FieldNo() > 0) {
        const int offset = ColumnOffset(field->FieldNo());
        if (record[offset] == 0)
            return false;
        if (buffer != nullptr) {
            const Column& c = columns_[static_cast<size_t>(field->FieldNo() - 1)];
            std::memcpy(buffer, record + offset + 1,
                        static_cast<size_t>(std::min(LogicalSize(c), field->DataSize())));
        }
        return true;
    }
    const int offset = recordSize_ + field->Offset();
    if (record[offset] == 0)
        return false;
    if (buffer != nullptr)
        std::memcpy(buffer, record + offset + 1, static_cast<size_t>(field->DataSize()));
    return true;
}

void TTestDataSet::SetFieldData(TField* field, void* buffer) {
    const TDataSetState state = State();
    if (!dsWriteModes.Contains(state))
        DatabaseError(SNotEditing, this);
    char* record = ActiveRecBuf();
    if (field->FieldNo() > 0) {
        // A calculation handler may set calculated fields but not stored columns.
        if (state == dsCalcFields)
            DatabaseError(SNotEditing, this);
        // The dsFilter exception lets AddRow fill read-only fields.
        if (field->ReadOnly() && state != dsSetKey && state != dsFilter) {
            DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()});
        }
        // Validation comes before the first write, so a value it refuses leaves the record as it
        // was.
        field->Validate(buffer);
        const int offset = ColumnOffset(field->FieldNo());
        const Column& c = columns_[static_cast<size_t>(field->FieldNo() - 1)];
        const size_t size = static_cast<size_t>(LogicalSize(c));
        record[offset] = buffer != nullptr ? 1 : 0;
        // Clears the whole column first, so that a short value leaves no bytes of a longer earlier
        // one behind.
        std::memset(record + offset + 1, 0, size);
        if (buffer != nullptr)
            std::memcpy(record + offset + 1, buffer, std::min(size, static_cast<size_t>(field->DataSize())));
    } else {
        const int offset = recordSize_ + field->Offset();
        record[offset] = buffer != nullptr ? 1 : 0;
        if (buffer != nullptr)
            std::memcpy(record + offset + 1, buffer, static_cast<size_t>(field->DataSize()));
    }
    // These states work on scratch or derived values, so no link or control is told of a change.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue) {
        DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
    }
}

std::unique_ptr<TStream> TTestDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    return std::make_unique<TTestBlobStream>(this, field, mode);
}

void TTestDataSet::CloseBlob(TField* field) {
    Log("CloseBlob(" + field->FieldName() + ")");
}

#ifdef DORVANE_VCL4
bool TTestDataSet::BCDToCurr(const void* bcd, Currency& value) {
    ++bcdToCurrCalls;
    return TDataSet::BCDToCurr(bcd, value);
}
#endif

// ----- changes

void TTestDataSet::InternalEdit() {
    // Each failure counter makes that many calls fail and then lets them through: with failEdit_
    // at 1 the first edit raises and the second works. The counter is checked before the old
    // record is copied, so a failed edit changes nothing.
    Log("InternalEdit");
    if (failEdit_ > 0) {
        --failEdit_;
        DatabaseError("Edit failed", this);
    }
    oldRecord_.assign(ActiveBuffer(), ActiveBuffer() + bufferSize_);
}

void TTestDataSet::InternalInsert() {
    Log("InternalInsert");
    // Makes the next UpdateCursorPos seek again instead of trusting the current position.
    CursorPosChanged();
}

// Writes the image as a new row before index, or over the row at index, which then keeps its id.
// The cursor ends on the stored row. An insert at the row count appends.
void TTestDataSet::Store(const char* buffer, int index, bool insert) {
    std::vector<char> image(buffer, buffer + recordSize_);
    if (insert) {
        int32_t id = nextId_++;
        rows_.insert(rows_.begin() + index, {id, std::move(image)});
        // Gives the active buffer the new id, so a bookmark or re-seek taken from it finds the row
        // just added.
        std::memcpy(ActiveBuffer() + recordSize_ + CalcFieldsSize(), &id, sizeof id);
    } else {
        rows_[static_cast<size_t>(index)].image = std::move(image);
    }
    cursor_ = index;
}

void TTestDataSet::InternalPost() {
    Log("InternalPost");
    if (failPost_ > 0) {
        --failPost_;
        DatabaseError("Post failed", this);
    }
    // Runs before anything is stored, so an error raised there leaves the rows unchanged.
    TDataSet::InternalPost();
    char* buffer = ActiveBuffer();
    if (State() == dsEdit) {
        Store(buffer, RowIndexOf(BufferId(buffer)), false);
    } else {
        const int count = static_cast<int>(rows_.size());
        int index = count;
        // The flag says where the new record belongs: at the end, at the top, or before the row
        // whose id the buffer still carries. If that row has since gone, the record is appended.
        switch (GetBookmarkFlag(buffer)) {
            case bfEOF:
                index = count;
                break;
            case bfBOF:
                index = 0;
                break;
            default: {
                int before = RowIndexOf(BufferId(buffer));
                index = before >= 0 ? before : count;
                break;
            }
        }
        Store(buffer, index, true);
    }
    // Reached only after success; a failed post keeps the old values for the edit that is still
    // open.
    oldRecord_.clear();
}

void TTestDataSet::InternalAddRecord(void* buffer, bool append) {
    Log(append ? "InternalAddRecord(append)" : "InternalAddRecord(insert)");
    if (failPost_ > 0) {
        --failPost_;
        DatabaseError("Post failed", this);
    }
    const int count = static_cast<int>(rows_.size());
    // The clamp turns the two outer cursor positions into valid insert places: -1 becomes 0, and
    // the row count stays and appends.
    Store(static_cast<char*>(buffer), append ? count : std::clamp(cursor_, 0, count), true);
}

void TTestDataSet::InternalDelete() {
    Log("InternalDelete");
    if (failDelete_ > 0) {
        --failDelete_;
        DatabaseError("Delete failed", this);
    }
    int index = RowIndexOf(BufferId(ActiveBuffer()));
    if (index >= 0)
        rows_.erase(rows_.begin() + index);
    // The cursor keeps its index, where the following row has moved up. Deleting the last of five
    // rows leaves it at 4, now the row count and so behind the end.
    cursor_ = std::min(std::max(index, 0), static_cast<int>(rows_.size()));
}

// Edits live in the active buffer until they are posted, so no stored row has to be restored.
void TTestDataSet::InternalCancel() {
    Log("InternalCancel");
    oldRecord_.clear();
}

void TTestDataSet::InternalHandleException() {
    Log("InternalHandleException");
    TDataSet::InternalHandleException();
}

// ----- searching

bool TTestDataSet::Matches(const std::vector<TField*>& fields, const Variant& values, bool caseInsensitive,
                           bool partial) {
    for (size_t i = 0; i < fields.size(); ++i) {
        Variant wanted = fields.size() == 1 && !values.IsArray() ? values : values[static_cast<int>(i)];
        Variant actual = fields[i]->Value();
        if (wanted.IsNull() || actual.IsNull()) {
            if (wanted.IsNull() != actual.IsNull())
                return false;
            continue;
        }
        if (VarIsStr(wanted)) {
            std::string a = actual.AsString();
            std::string w = wanted.AsString();
            // A partial match applies to the last key field alone: "Smi" finds "Smith" there,
            // while earlier fields must match in full.
            if (partial && i + 1 == fields.size())
                a = a.substr(0, w.size());
            if ((caseInsensitive ? AnsiCompareText(a, w) : AnsiCompareStr(a, w)) != 0)
                return false;
        } else if (actual != wanted) {
            return false;
        }
    }
    return true;
}

// Returns the index of the first match in stored order, or -1, without moving the cursor. The rows
// are read in turn through one scratch record, so neither the window nor its links are disturbed.
int TTestDataSet::FindRow(const std::string& keyFields, const Variant& keyValues, bool caseInsensitive,
                          bool partial) {
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    std::vector<char> buffer(static_cast<size_t>(bufferSize_), '\0');
    TDataSetState saved = SetTempState(dsFilter);
    filterBuffer_ = buffer.data();
    int found = -1;
    try {
        for (size_t i = 0; i < rows_.size() && found < 0; ++i) {
            std::memcpy(buffer.data(), rows_[i].image.data(), static_cast<size_t>(recordSize_));
            if (Matches(fields, keyValues, caseInsensitive, partial))
                found = static_cast<int>(i);
        }
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return found;
}

// BeforeScroll fires before the search, so a miss leaves it without a matching AfterScroll and the
// cursor stays where it was. On a match, rmExact makes Resync raise if the record cannot be read,
// and rmCenter asks for it in the middle of the window.
bool TTestDataSet::Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckBrowseMode();
    DoBeforeScroll();
    int index =
        FindRow(keyFields, keyValues, options.Contains(loCaseInsensitive), options.Contains(loPartialKey));
    if (index < 0)
        return false;
    cursor_ = index;
    Resync({rmExact, rmCenter});
    DoAfterScroll();
    return true;
}

Variant TTestDataSet::Lookup(const std::string& keyFields, const Variant& keyValues,
                             const std::string& resultFields) {
    // Unlike Locate, this moves nothing and fires no scroll events: the found row is copied to a
    // scratch record and the result fields are read from there. Null means no match.
    Log("Lookup");
    int index = FindRow(keyFields, keyValues, false, false);
    if (index < 0)
        return Null();
    std::vector<char> buffer(static_cast<size_t>(bufferSize_), '\0');
    std::memcpy(buffer.data(), rows_[static_cast<size_t>(index)].image.data(),
                static_cast<size_t>(recordSize_));
    TDataSetState saved = SetTempState(dsFilter);
    filterBuffer_ = buffer.data();
    Variant result;
    try {
        result = FieldValues(resultFields);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return result;
}

// ----- event tracing

void TraceEvents(TDataSet* d, std::vector<std::string>* log) {
    // The handlers keep the raw log pointer, so the vector must live as long as the dataset can
    // fire events. Passing the vector that also serves as the shared log shows events and internal
    // calls in one sequence.
    auto named = [log](const char* name) { return [log, name](TDataSet*) { log->push_back(name); }; };
    d->SetBeforeOpen(named("BeforeOpen"));
    d->SetAfterOpen(named("AfterOpen"));
    d->SetBeforeClose(named("BeforeClose"));
    d->SetAfterClose(named("AfterClose"));
    d->SetBeforeInsert(named("BeforeInsert"));
    d->SetAfterInsert(named("AfterInsert"));
    d->SetBeforeEdit(named("BeforeEdit"));
    d->SetAfterEdit(named("AfterEdit"));
    d->SetBeforePost(named("BeforePost"));
    d->SetAfterPost(named("AfterPost"));
    d->SetBeforeCancel(named("BeforeCancel"));
    d->SetAfterCancel(named("AfterCancel"));
    d->SetBeforeDelete(named("BeforeDelete"));
    d->SetAfterDelete(named("AfterDelete"));
    d->SetBeforeScroll(named("BeforeScroll"));
    d->SetAfterScroll(named("AfterScroll"));
    d->SetBeforeRefresh(named("BeforeRefresh"));
    d->SetAfterRefresh(named("AfterRefresh"));
    d->SetOnNewRecord(named("OnNewRecord"));
}

}  // namespace dbtest
