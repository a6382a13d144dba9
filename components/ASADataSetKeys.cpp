// TASADataSet's keys, indexes and ranges: the index the cursor follows, the
// six key buffers that key searches and ranges are entered into (each a small
// header and a record image), and the ranges made from them on the cursor.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "ASADataSet.h"
#include "vcl/DBConsts.h"

namespace dorvane {

namespace {

// Also the test for whether the buffers exist: GetKeyBuffer and ResetCursorRange treat a different
// size as a closed dataset.
constexpr int kKeyBufferCount = 6;

// Runs its action when the scope ends, also on errors (a temporary state's
// restore).
class TScopeExit {
  public:
    explicit TScopeExit(std::function<void()> action) : action_(std::move(action)) {}
    // Destructors are noexcept by default, so an action that throws ends the process.
    ~TScopeExit() { action_(); }
    // Not copyable, since a copy would run the action a second time.
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

  private:
    std::function<void()> action_;
};

}  // namespace

// ---- index information --------------------------------------------------------

void TASADataSet::GetIndexInfo() {
    // On failure the index fields keep their values; after SwitchToIndex those are the zeros it
    // has just written.
    IDXDesc desc{};
    if (OpenEngine()->GetIndexDesc(Handle(), 0, desc) != 0)
        return;
    expIndex_ = desc.bExpIdx != 0;
    caseInsIndex_ = desc.bCaseInsensitive != 0;
    // An expression index brings no field map, so the count and map are left alone and
    // SetKeyFields refuses such an index.
    if (!expIndex_) {
        indexFieldCount_ = desc.iFldsInKey;
        std::memcpy(indexFieldMap_, desc.aiKeyFld, sizeof indexFieldMap_);
    }
    keySize_ = desc.iKeyLen;
}

// Moves the cursor to another index. The range goes first because it was made of the old index's
// keys, and UpdateCursorPos comes before the switch so that the engine starts from the dataset's
// current record.
void TASADataSet::SwitchToIndex(const std::string& indexName, const std::string& tagName) {
    ResetCursorRange();
    UpdateCursorPos();
    TSQLAnywhere* engine = OpenEngine();
    DBIResult r = engine->SwitchToIndex(Handle(), indexName.c_str(), tagName.c_str(), 0, true);
    // A cursor that stands on no record cannot carry its position over, so the switch is repeated
    // without asking for that.
    if (r == vcl::DBIERR_NOCURRREC)
        r = engine->SwitchToIndex(Handle(), indexName.c_str(), tagName.c_str(), 0, false);
    Check(r);
    // The old index's description is cleared before anything below can fail, so it can't be taken
    // for the new one's.
    keySize_ = 0;
    expIndex_ = false;
    caseInsIndex_ = false;
    indexFieldCount_ = 0;
    std::memset(indexFieldMap_, 0, sizeof indexFieldMap_);
    SetBufListSize(0);
    try {
        InitBufferPointers(true);
        SetBufListSize(BufferCount() + 1);
    } catch (...) {
        // The cursor already follows the new index while the record buffers are not rebuilt, so
        // the dataset is closed rather than left half switched.
        SetState(vcl::dsInactive);
        CloseCursor();
        throw;
    }
    GetIndexInfo();
}

// The index is zero-based and counts the fields of the current index, while the numbers in
// indexFieldMap_ start at 1.
vcl::TField* TASADataSet::GetIndexField(int index) {
    if (index < 0 || index >= indexFieldCount_)
        vcl::DatabaseError(vcl::SFieldIndexError, this);
    const int fieldNo = indexFieldMap_[index];
    vcl::TField* field = FieldByNumber(fieldNo);
    if (field == nullptr) {
        // The field may exist in the table without a field object in the dataset. Its name then
        // comes from the definitions: field number 3 is Items(2). A number outside the definitions
        // gives an empty name.
        const std::string name =
            fieldNo >= 1 && fieldNo <= FieldDefs()->Count() ? FieldDefs()->Items(fieldNo - 1)->Name() : "";
        vcl::DatabaseErrorFmt(vcl::SIndexFieldMissing, {name}, this);
    }
    return field;
}

void TASADataSet::SetIndexField(int index, vcl::TField* value) {
    GetIndexField(index)->Assign(value);
}

bool TASADataSet::GetIsIndexField(vcl::TField* field) {
    const int fieldNo = field->FieldNo();
    if (fieldNo <= 0)
        return false;
    for (int i = 0; i < indexFieldCount_; ++i)
        if (indexFieldMap_[i] == fieldNo)
            return true;
    return false;
}

// True when the fields are the leading fields of the index in the same order. With an index on
// fields 3 and 5, the lists {3} and {3, 5} match, {5} and {5, 3} do not. Case sensitivity has to
// agree with the index just for string fields; an empty list matches.
bool TASADataSet::MapsToIndex(const std::vector<vcl::TField*>& fields, bool caseInsensitive) const {
    for (vcl::TField* f : fields) {
        const vcl::TFieldType t = f->DataType();
        if ((t == vcl::ftString || t == vcl::ftFixedChar || t == vcl::ftWideString) &&
            caseInsensitive != caseInsIndex_)
            return false;
    }
    if (static_cast<int>(fields.size()) > indexFieldCount_)
        return false;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i]->FieldNo() != indexFieldMap_[i])
            return false;
    return true;
}

// ---- key buffers ------------------------------------------------------------------

void TASADataSet::AllocKeyBuffers() {
    // This also zeroes the index description, so GetIndexInfo has to run after the buffers are
    // allocated, not before.
    FreeKeyBuffers();
    try {
        for (int i = 0; i < kKeyBufferCount; ++i) {
            keyBuffers_.emplace_back(new char[kKeyHeaderSize + static_cast<size_t>(EngineRecordSize())]());
            InitKeyBuffer(keyBuffers_.back().get());
        }
    } catch (...) {
        // Either all buffers exist or none, which is what the size test in GetKeyBuffer relies on.
        FreeKeyBuffers();
        throw;
    }
}

void TASADataSet::FreeKeyBuffers() {
    // keyBuffer_ points into one of the buffers freed on the next line.
    keyBuffer_ = nullptr;
    keyBuffers_.clear();
    indexFieldCount_ = 0;
    keySize_ = 0;
    expIndex_ = false;
    caseInsIndex_ = false;
}

// Leaves a header of not modified, not exclusive and field count 0, followed by the engine's blank
// record. Clearing the whole block first matters because KeyBuffersEqual compares raw bytes.
// Returns its argument so that callers can assign keyBuffer_ in one step.
char* TASADataSet::InitKeyBuffer(char* buffer) {
    std::memset(buffer, 0, kKeyHeaderSize + static_cast<size_t>(EngineRecordSize()));
    OpenEngine()->InitRecord(Handle(), KeyData(buffer));
    return buffer;
}

// Byte 0 holds Modified, byte 1 Exclusive, and the field count starts at byte 2. That offset is
// not aligned for an integer, hence memcpy. The result is a copy: changes have to go back through
// SetKeyHeader.
TASADataSet::TKeyBuffer TASADataSet::KeyHeader(const char* buffer) const {
    TKeyBuffer h{};
    h.Modified = buffer[0] != 0;
    h.Exclusive = buffer[1] != 0;
    std::memcpy(&h.FieldCount, buffer + 2, sizeof h.FieldCount);
    return h;
}

void TASADataSet::SetKeyHeader(char* buffer, const TKeyBuffer& header) {
    buffer[0] = header.Modified ? 1 : 0;
    buffer[1] = header.Exclusive ? 1 : 0;
    std::memcpy(buffer + 2, &header.FieldCount, sizeof header.FieldCount);
}

char* TASADataSet::GetKeyBuffer(vcl::TKeyIndex keyIndex) {
    if (keyBuffers_.size() != kKeyBufferCount)
        vcl::DatabaseError(vcl::SDataSetClosed, this);
    return keyBuffers_[keyIndex].get();
}

void TASADataSet::CheckSetKeyMode() {
    if (State() != vcl::dsSetKey)
        vcl::DatabaseError(vcl::SNotEditing, this);
}

// Starts key entry in one buffer. Its old contents go to kiSave before any clearing, so that
// PostKeyBuffer(false) can bring them back; without clear, the earlier key values are edited
// further.
void TASADataSet::SetKeyBuffer(vcl::TKeyIndex keyIndex, bool clear) {
    CheckBrowseMode();
    keyBuffer_ = GetKeyBuffer(keyIndex);
    std::memcpy(GetKeyBuffer(vcl::kiSave), keyBuffer_,
                kKeyHeaderSize + static_cast<size_t>(EngineRecordSize()));
    if (clear)
        InitKeyBuffer(keyBuffer_);
    SetState(vcl::dsSetKey);
    // The dataset's modified flag now stands for the key buffer, and PostKeyBuffer writes it back
    // to the header.
    SetModified(KeyHeader(keyBuffer_).Modified);
    DataEvent(vcl::deDataSetChange, 0);
}

void TASADataSet::PostKeyBuffer(bool commit) {
    DataEvent(vcl::deCheckBrowseMode, 0);
    if (commit) {
        // The values are in the buffer already, so committing just records the modified flag;
        // cancelling restores header and record image from kiSave.
        TKeyBuffer h = KeyHeader(keyBuffer_);
        h.Modified = Modified();
        SetKeyHeader(keyBuffer_, h);
    } else {
        std::memcpy(keyBuffer_, GetKeyBuffer(vcl::kiSave),
                    kKeyHeaderSize + static_cast<size_t>(EngineRecordSize()));
    }
    SetState(vcl::dsBrowse);
    DataEvent(vcl::deDataSetChange, 0);
}

bool TASADataSet::KeyExclusive() {
    CheckSetKeyMode();
    return KeyHeader(keyBuffer_).Exclusive;
}

void TASADataSet::SetKeyExclusive(bool value) {
    CheckSetKeyMode();
    TKeyBuffer h = KeyHeader(keyBuffer_);
    h.Exclusive = value;
    SetKeyHeader(keyBuffer_, h);
}

int TASADataSet::KeyFieldCount() {
    CheckSetKeyMode();
    return KeyHeader(keyBuffer_).FieldCount;
}

void TASADataSet::SetKeyFieldCount(int value) {
    CheckSetKeyMode();
    TKeyBuffer h = KeyHeader(keyBuffer_);
    h.FieldCount = value;
    SetKeyHeader(keyBuffer_, h);
}

// Fills one key buffer from values given in index field order. More values than the index has
// fields raise in GetIndexField, and the scope exit restores the state on that path too.
void TASADataSet::SetKeyFields(vcl::TKeyIndex keyIndex, const std::vector<vcl::Variant>& values) {
    if (expIndex_)
        vcl::DatabaseError(vcl::SCompositeIndexError, this);
    if (indexFieldCount_ == 0)
        vcl::DatabaseError(vcl::SNoFieldIndexes, this);
    const vcl::TDataSetState saved = SetTempState(vcl::dsSetKey);
    TScopeExit restore([this, saved] { RestoreState(saved); });
    // The state and keyBuffer_ are both set before the assignments below, because they direct the
    // field writes into this key.
    keyBuffer_ = InitKeyBuffer(GetKeyBuffer(keyIndex));
    for (size_t i = 0; i < values.size(); ++i)
        GetIndexField(static_cast<int>(i))->AssignValue(values[i]);
    TKeyBuffer h = KeyHeader(keyBuffer_);
    // Two values on a three-field index store 2, and EnteredKeyFields later reports 2 for this
    // buffer.
    h.FieldCount = static_cast<int32_t>(values.size());
    h.Modified = Modified();
    SetKeyHeader(keyBuffer_, h);
}

// ---- ranges ---------------------------------------------------------------------

bool TASADataSet::KeyBuffersEqual(vcl::TKeyIndex a, vcl::TKeyIndex b) {
    // The header is part of the comparison, so changing nothing but Exclusive counts as a
    // different range.
    return std::memcmp(GetKeyBuffer(a), GetKeyBuffer(b),
                       kKeyHeaderSize + static_cast<size_t>(EngineRecordSize())) == 0;
}

// Tells how many leading index fields a key uses. An explicit count wins but is capped: 5 on a
// three-field index gives 3.
int TASADataSet::EnteredKeyFields(char* buffer) {
    const TKeyBuffer header = KeyHeader(buffer);
    if (header.FieldCount > 0)
        return std::min(header.FieldCount, indexFieldCount_);
    if (!header.Modified)
        return 0;
    const vcl::TDataSetState saved = SetTempState(vcl::dsFilter);
    char* const savedBuffer = filterBuffer_;
    TScopeExit restore([this, saved, savedBuffer] {
        filterBuffer_ = savedBuffer;
        RestoreState(saved);
    });
    // In dsFilter state the fields read from filterBuffer_, so pointing it at the key's record
    // image lets IsNull examine the key instead of the current row.
    filterBuffer_ = KeyData(buffer);
    int entered = 0;
    // Counting stops at the first blank: values A, blank, C give 1.
    while (entered < indexFieldCount_ && !GetIndexField(entered)->IsNull())
        ++entered;
    return entered;
}

// Puts the entered range on the cursor. Returns false when the cursor already has exactly this
// range, so the caller can tell whether anything changed.
bool TASADataSet::SetCursorRange() {
    if (KeyBuffersEqual(vcl::kiRangeStart, vcl::kiCurRangeStart) &&
        KeyBuffersEqual(vcl::kiRangeEnd, vcl::kiCurRangeEnd))
        return false;
    TSQLAnywhere* engine = OpenEngine();
    // Room for both extracted keys: with keySize_ 10 the start key begins at 0 and the end key at
    // 10, in 22 bytes.
    std::vector<char> keys(static_cast<size_t>(2 * keySize_) + 2, 0);
    char* start = GetKeyBuffer(vcl::kiRangeStart);
    char* end = GetKeyBuffer(vcl::kiRangeEnd);
    const TKeyBuffer sh = KeyHeader(start);
    const TKeyBuffer eh = KeyHeader(end);
    const void* startKey = nullptr;
    const void* endKey = nullptr;
    bool useStart = true;
    bool useEnd = true;
    if (sh.Modified) {
        startKey = KeyData(start);
        useStart = engine->ExtractKey(Handle(), KeyData(start), keys.data()) == 0;
    }
    if (eh.Modified) {
        endKey = KeyData(end);
        useEnd = engine->ExtractKey(Handle(), KeyData(end), keys.data() + keySize_) == 0;
    }
    // SetRange takes one flag for both ends, so they must have the same form. If either key can't
    // be extracted, both go over as record images. An end that was not entered stays null in
    // either form.
    const bool useKey = useStart && useEnd;
    if (useKey) {
        if (startKey != nullptr)
            startKey = keys.data();
        if (endKey != nullptr)
            endKey = keys.data() + keySize_;
    }
    const int startFields = sh.Modified ? EnteredKeyFields(start) : 0;
    const int endFields = eh.Modified ? EnteredKeyFields(end) : 0;
    Check(engine->SetRange(Handle(), useKey, static_cast<uint16_t>(startFields), 0, startKey, !sh.Exclusive,
                           static_cast<uint16_t>(endFields), 0, endKey, !eh.Exclusive));
    // Copied after SetRange has succeeded, so the kiCur buffers describe the range the cursor
    // really has. The early return above and ResetCursorRange depend on that.
    std::memcpy(GetKeyBuffer(vcl::kiCurRangeStart), start,
                kKeyHeaderSize + static_cast<size_t>(EngineRecordSize()));
    std::memcpy(GetKeyBuffer(vcl::kiCurRangeEnd), end,
                kKeyHeaderSize + static_cast<size_t>(EngineRecordSize()));
    DestroyLookupCursor();
    return true;
}

// Returns true if a range was removed. With no key buffers, or neither current end modified, the
// engine is not called.
bool TASADataSet::ResetCursorRange() {
    if (keyBuffers_.size() != kKeyBufferCount)
        return false;
    if (!KeyHeader(GetKeyBuffer(vcl::kiCurRangeStart)).Modified &&
        !KeyHeader(GetKeyBuffer(vcl::kiCurRangeEnd)).Modified)
        return false;
    Check(OpenEngine()->ResetRange(Handle()));
    InitKeyBuffer(GetKeyBuffer(vcl::kiCurRangeStart));
    InitKeyBuffer(GetKeyBuffer(vcl::kiCurRangeEnd));
    DestroyLookupCursor();
    return true;
}

// Prepares a range of the rows whose leading index fields equal the master's values, by making
// both ends the same key. The range is not applied here; that is SetCursorRange's work.
void TASADataSet::SetLinkRanges(vcl::TList* masterFields) {
    {
        const vcl::TDataSetState saved = SetTempState(vcl::dsSetKey);
        TScopeExit restore([this, saved] { RestoreState(saved); });
        keyBuffer_ = InitKeyBuffer(GetKeyBuffer(vcl::kiRangeStart));
        TKeyBuffer h = KeyHeader(keyBuffer_);
        // Set by hand, since SetCursorRange ignores an end that is not modified.
        h.Modified = true;
        for (int i = 0; i < masterFields->Count(); ++i) {
            auto* master = static_cast<vcl::TField*>(masterFields->Items(i));
            // A blank master key stays blank in the key: the range then holds
            // no rows, never the rows whose key happens to be zero.
            GetIndexField(i)->Assign(master);
        }
        // The explicit count keeps blank master values in the key; without it EnteredKeyFields
        // would stop at the first blank and widen the range.
        h.FieldCount = masterFields->Count();
        SetKeyHeader(keyBuffer_, h);
    }
    std::memcpy(GetKeyBuffer(vcl::kiRangeEnd), GetKeyBuffer(vcl::kiRangeStart),
                kKeyHeaderSize + static_cast<size_t>(EngineRecordSize()));
}

}  // namespace dorvane
