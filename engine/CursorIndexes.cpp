// A table cursor's indexes, keys, ranges and record count (the declarations
// are in NativeCursor.h, the SQL texts in IndexSupport.h).
//
// The indexes of a table named owner.table are read from the catalog through
// a second cursor, once per connection while the table's columns stay as
// they were (KnownTables.h); choosing one orders the statement by its columns,
// a range adds WHERE conditions on them, and either change reopens the
// cursor. Key buffers hold, per key field, a flag byte and the value as the
// work record holds it, so a key is exactly as long as the index descriptor
// says (iKeyLen).
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CatalogCursors.h"
#include "EngineErrors.h"
#include "IndexSupport.h"
#include "NativeConnect.h"
#include "NativeCursor.h"
#include "RecordLayout.h"
#include "StatementParams.h"
#include "vcl/Forms.h"

namespace dorvane {

namespace {

// Sets a flag for a scope and clears it at its end, also on an exception.
class TScopedFlag {
  public:
    explicit TScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~TScopedFlag() { flag_ = false; }
    TScopedFlag(const TScopedFlag&) = delete;
    TScopedFlag& operator=(const TScopedFlag&) = delete;

  private:
    bool& flag_;
};

std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}

// The row whose name is exactly this stands for the primary key.
constexpr const char* kPrimaryKeyRow = "KEY";

// The text PrepareStatement builds from the three lists: every line followed
// by one blank.
std::string JoinedStatementText(const TNativeDataSet& cursor) {
    std::string text;
    for (const vcl::TStringList* list : {&cursor.SelectLines(), &cursor.RangeLines(), &cursor.OrderLines()}) {
        for (int i = 0; i < list->Count(); ++i) {
            text += list->Strings(i);
            text += ' ';
        }
    }
    return text;
}

// The ORDER BY lines of an index of the cursor's table.
std::vector<std::string> OrderLinesOf(TNativeDataSet& cursor, const IDXDesc& index) {
    std::vector<std::string> columns;
    for (uint16_t j = 0; j < index.iFldsInKey; ++j) {
        columns.push_back(cursor.GetFields().GetField(index.aiKeyFld[j])->FieldName());
    }
    return OrderByLines(columns);
}

}  // namespace

// ---- discovery -------------------------------------------------------------

uint16_t TNativeDataSet::GetIndexCount() {
    if (IndexCountCache != kIndexCountUnknown) {
        return IndexCountCache;
    }
    IndexDescs.clear();
    std::string owner;
    std::string table;
    if (!SplitOwnerName(GetTableName(), owner, table) || GetNativeFieldCount() == 0) {
        IndexCountCache = 0;
        return 0;
    }
    // Taken before the fields are made, which retype some variables.
    std::vector<TKnownColumn> columns = DescribedColumns(ResultSqlda.get());
    TKnownTables* knownTables = connection_ != nullptr ? &connection_->KnownTables() : nullptr;
    if (knownTables != nullptr) {
        if (const TKnownTable* known = knownTables->Find(GetTableName())) {
            if (known->Columns == columns) {
                IndexDescs = known->Indexes;
                if (known->PrimaryIndex != kNoIndex) {
                    IndexNumber = known->PrimaryIndex;
                }
                IndexCountCache = static_cast<uint16_t>(IndexDescs.size());
                return IndexCountCache;
            }
            // The table changed since: what was learnt of it no longer holds,
            // and the order that was prepared from it goes too, so the
            // statement is the unordered one the catalog's answer starts from.
            knownTables->Forget(GetTableName());
            if (!CursorOpen && KeyNumber == kNoIndex && OrderList->Count() > 0) {
                OrderList->Clear();
                PrepareStatement();
            }
        }
    }
    if (Fields.Count() == 0) {
        InitFieldDescs();
    }
    std::vector<IDXDesc> found;
    uint16_t primary = kNoIndex;
    // Set when the catalog's rows were read to their end: only such an
    // answer is remembered for the next open.
    bool complete = false;
    // Runs one catalog query and reads its rows; false when the query could
    // not be opened. A catalog that stops answering leaves the table with
    // the indexes read so far.
    const auto ask = [&](const std::string& query) {
        auto catalog = std::make_unique<TNativeDataSet>(connection_, nullptr, GetTableName().c_str(), "", 0,
                                                        OpenMode, ShareMode);
        catalog->SelectList->Add(query);
        catalog->StringResults = true;
        catalog->SetTableName("");
        catalog->CatalogQuery = true;
        try {
            catalog->OpenTable();
        } catch (const EASAException&) {
            return false;
        }
        try {
            catalog->InternalFirstRecord();
            for (;;) {
                if (catalog->GetNativeFieldCount() < 2) {
                    break;
                }
                const std::string name = TrimRight(VariableText(*catalog->GetFieldInfo(0)));
                const std::vector<uint16_t> columns =
                    ParseKeyColumns(VariableText(*catalog->GetFieldInfo(1)));
                const bool known = std::all_of(columns.begin(), columns.end(),
                                               [&](uint16_t c) { return c >= 1 && c <= Fields.Count(); });
                if (!columns.empty() && known && found.size() < 0xFFFE) {
                    IDXDesc desc{};
                    if (name == kPrimaryKeyRow) {
                        IndexNumber = static_cast<uint16_t>(found.size());
                        primary = IndexNumber;
                    } else {
                        std::strncpy(desc.szName, name.c_str(), sizeof desc.szName - 1);
                    }
                    desc.iFldsInKey = static_cast<uint16_t>(columns.size());
                    uint32_t blockSize = 0;
                    for (size_t j = 0; j < columns.size(); ++j) {
                        desc.aiKeyFld[j] = columns[j];
                        blockSize += Fields.GetField(columns[j])->DataSize();
                    }
                    desc.iBlockSize =
                        static_cast<uint16_t>(std::min<uint32_t>(blockSize, 0xFFFF - kMaxKeyFields));
                    found.push_back(desc);
                }
                catalog->InternalNextRecord();
            }
        } catch (const EASAException& e) {
            complete = e.ErrorCode() == DBIERR_EOF;
        }
        return true;
    };
    if (!ask(IndexDiscoveryQuery(owner, table))) {
        ask(IndexDiscoveryFallbackQuery(owner, table));
    }
    IndexDescs = std::move(found);
    IndexCountCache = static_cast<uint16_t>(IndexDescs.size());
    if (complete && knownTables != nullptr) {
        TKnownTable known;
        known.Columns = std::move(columns);
        for (int i = 1; i <= Fields.Count(); ++i) {
            known.FieldNames.push_back(Fields.GetField(i)->FieldName());
        }
        known.Indexes = IndexDescs;
        for (const IDXDesc& desc : IndexDescs) {
            known.OrderLines.push_back(OrderLinesOf(*this, desc));
        }
        known.PrimaryIndex = primary;
        knownTables->Remember(GetTableName(), std::move(known));
    }
    return IndexCountCache;
}

const IDXDesc* TNativeDataSet::GetIndexInfo(int index) {
    if (index < 0 || index >= GetIndexCount()) {
        return nullptr;
    }
    return &IndexDescs[static_cast<size_t>(index)];
}

void TNativeDataSet::GetIndexDesc(uint16_t indexSeqNo, IDXDesc& desc) {
    if (GetIndexCount() == 0) {
        throw EASAException(vcl::DBIERR_NOASSOCINDEX);
    }
    std::memset(&desc, 0, sizeof desc);
    const uint16_t position = indexSeqNo == 0 && !ListingIndexes ? KeyNumber : indexSeqNo;
    const IDXDesc* found = GetIndexInfo(position);
    if (found == nullptr) {
        throw EASAException(vcl::DBIERR_NOSUCHINDEX);
    }
    std::memcpy(desc.szName, found->szName, sizeof desc.szName);
    desc.szName[sizeof desc.szName - 1] = '\0';
    desc.iIndexId = position;
    desc.bPrimary = desc.szName[0] == '\0' ? BOOL16_TRUE : 0;
    desc.bMaintained = BOOL16_TRUE;
    desc.iBlockSize = found->iBlockSize;
    desc.iFldsInKey = found->iFldsInKey;
    std::copy(found->aiKeyFld, found->aiKeyFld + found->iFldsInKey, desc.aiKeyFld);
    desc.iKeyLen = static_cast<uint16_t>(found->iBlockSize + found->iFldsInKey);
}

void TNativeDataSet::GetIndexDescs(IDXDesc* descs) {
    CheckParam(descs == nullptr, DBIERR_INVALIDPARAM);
    CURProps props{};
    GetCursorProps(props);
    if (props.iIndexes == 0) {
        return;
    }
    TScopedFlag listing(ListingIndexes);
    for (uint16_t i = 0; i < props.iIndexes; ++i) {
        GetIndexDesc(i, descs[i]);
    }
}

void TNativeDataSet::ClearIndexInfo() {
    IndexDescs.clear();
    IndexCountCache = kIndexCountUnknown;
    KeyNumber = kNoIndex;
    IndexNumber = kNoIndex;
}

// AddIndex and DeleteIndex are in CursorKeySearch.cpp.

// ---- choosing and ordering --------------------------------------------------

void TNativeDataSet::SwitchToIndex(const char* indexName, const char* /*tagName*/, uint16_t indexId,
                                   bool /*currentRecord*/) {
    RecordLocked = false;
    CheckParam(indexName == nullptr, DBIERR_INVALIDPARAM);
    if (Fields.Count() == 0) {
        InitFieldDescs();
    }
    uint16_t position = 0;
    if (indexName[0] != '\0') {
        TScopedFlag listing(ListingIndexes);
        const std::string name = CutText(indexName, kTableNameCapacity);
        std::vector<uint16_t> wanted;
        const bool fieldList = IsFieldList(name);
        if (fieldList) {
            for (const std::string& field : SplitFieldList(name)) {
                wanted.push_back(Fields.GetFieldNumber(field));
            }
        }
        // GetIndexDesc past the last index raises "no such index", which
        // ends the search.
        for (position = 0;; ++position) {
            IDXDesc desc{};
            GetIndexDesc(position, desc);
            if (fieldList ? desc.iFldsInKey == wanted.size() &&
                                std::equal(wanted.begin(), wanted.end(), desc.aiKeyFld)
                          : name == desc.szName) {
                break;
            }
        }
    } else {
        position = IndexNumber != kNoIndex ? IndexNumber : indexId;
    }
    if (RangeActive) {
        ResetRange();
    }
    SetKeyNumber(position);
    GetIndexDesc(position, CurrentIndex);
}

void TNativeDataSet::SetKeyNumber(uint16_t keyNo) {
    if (keyNo == KeyNumber) {
        return;
    }
    OrderList->Clear();
    if (const IDXDesc* index = GetIndexInfo(keyNo)) {
        for (const std::string& line : OrderLinesOf(*this, *index)) {
            OrderList->Add(line);
        }
    }
    // A statement prepared from exactly these lines and not yet open (the
    // first prepare of a table whose order was known) is opened as it is;
    // anything else is prepared again.
    const bool preparedAsIs = StatementPrepared && !CursorOpen && ParamState != nullptr &&
                              ParamState->PreparedText == JoinedStatementText(*this);
    if (!CursorOpen && !preparedAsIs) {
        PrepareStatement();
    }
    ReOpenCursor();
    KeyNumber = keyNo;
    if (RecordState != tsClosed) {
        RecordState = tsNoPos;
    }
}

// ---- keys -------------------------------------------------------------------

namespace {

// Room for one field's logical value: never less than the 256 bytes the
// components expect, and always enough for the longest text of the field,
// so a long text key is neither cut nor written past its area.
std::vector<uint8_t> LogicalArea(const TASAField* field) {
    return std::vector<uint8_t>(std::max<size_t>(256, 2u + field->DataSize() + field->NativeSize()), 0);
}

}  // namespace

void TNativeDataSet::ExtractKey(void* record, void* keyBuf) {
    CheckParam(keyBuf == nullptr, DBIERR_INVALIDPARAM);
    if (record == nullptr) {
        record = CurrentBuffer;
    }
    CheckParam(record == nullptr, DBIERR_INVALIDPARAM);
    auto* key = static_cast<uint8_t*>(keyBuf);
    std::memset(key, 0, CurrentIndex.iKeyLen);
    size_t position = 0;
    for (uint16_t j = 0; j < CurrentIndex.iFldsInKey; ++j) {
        TASAField* field = Fields.GetField(CurrentIndex.aiKeyFld[j]);
        const uint16_t slot = KeySlotSize(field);
        if (position + slot > CurrentIndex.iKeyLen) {
            break;  // never past the key's length
        }
        std::vector<uint8_t> area = LogicalArea(field);
        int32_t blank = 0;
        NativeToLogical(field, record, area.data(), blank);
        if (blank == 0) {
            AdjustLogicalField(field, area.data(), key + position);
        } else {
            std::memset(key + position, 0, slot);
        }
        position += slot;
    }
}

// ---- ranges -----------------------------------------------------------------

void TNativeDataSet::SetRange(bool keyItself, uint16_t fields1, uint16_t /*len1*/, const void* key1,
                              bool incl1, uint16_t fields2, uint16_t /*len2*/, const void* key2, bool incl2) {
    // The old range goes without a reopen of its own: the cursor is opened
    // once, with the new range or, when none can be built, without any.
    const bool hadRange = RangeActive;
    RangeList->Clear();
    RangeActive = false;
    const auto reopenWithoutRange = [&] {
        if (hadRange) {
            ReOpenCursor();
            if (RecordState != tsClosed) {
                RecordState = tsNoPos;
            }
        }
    };
    std::vector<std::string> conditions;
    // Writes the conditions of one bound; a value without a literal form
    // refuses the whole range.
    const auto addBound = [&](uint16_t count, const void* key, bool inclusive, bool lower) {
        const uint16_t keyFields = CurrentIndex.iFldsInKey;
        count = std::min(count, keyFields);
        if (count == 0) {
            return;
        }
        CheckParam(key == nullptr, DBIERR_INVALIDPARAM);
        size_t offset = 0;
        std::vector<std::string> columns;
        std::vector<std::string> literals;
        for (uint16_t j = 0; j < count; ++j) {
            TASAField* field = Fields.GetField(CurrentIndex.aiKeyFld[j]);
            std::vector<uint8_t> area = LogicalArea(field);
            int32_t blank = 0;
            try {
                if (keyItself) {
                    AdjustNativeField(field, static_cast<const uint8_t*>(key) + offset, area.data(), blank);
                    offset += KeySlotSize(field);
                } else {
                    NativeToLogical(field, const_cast<void*>(key), area.data(), blank);
                }
            } catch (const vcl::EConvertError&) {
                blank = 1;
                std::fill(area.begin(), area.end(), 0);  // refused below unless zero is a value
            }
            // A blank bound is no value: no row compares with NULL, so a
            // range on a missing key (a master without one) holds no rows.
            auto literal =
                KeyValueLiteral(TKeyValue{field->FieldType(), field->NativeType(), area.data(), area.size()});
            if (literal && blank != 0) {
                literal = "NULL";
            }
            if (!literal) {
                throw EASAException(kEngineTextError, "A range on field " + field->FieldName() +
                                                          " cannot be built for this value.");
            }
            columns.push_back(field->FieldName());
            literals.push_back(*literal);
        }
        // A bound over several fields compares them as the index orders
        // them, not each field on its own.
        conditions.push_back(RowRangeCondition(conditions.empty(), columns, lower, inclusive, literals));
    };
    try {
        addBound(fields1, key1, incl1, true);
        addBound(fields2, key2, incl2, false);
    } catch (...) {
        reopenWithoutRange();
        throw;
    }
    if (conditions.empty()) {
        reopenWithoutRange();
        return;
    }
    RangeActive = true;
    for (const std::string& condition : conditions) {
        RangeList->Add(condition);
    }
    // A range that the server refuses leaves the cursor without a range.
    try {
        ReOpenCursor();
    } catch (const EASAException&) {
        ResetRange();
        return;
    }
    if (RecordState != tsClosed) {
        RecordState = tsNoPos;
    }
}

void TNativeDataSet::ResetRange() {
    RangeList->Clear();
    if (RangeActive) {
        RangeActive = false;
        ReOpenCursor();
        if (RecordState != tsClosed) {
            RecordState = tsNoPos;
        }
    }
    RangeActive = false;
}

// ---- record count -------------------------------------------------------------

void TNativeDataSet::GetRecordCount(int32_t& count) {
    if (DescribeOnOpen) {
        count = RowCount;
        return;
    }
    // An ordered table is counted row by row through the active filters.
    // Counting only asks: the cursor comes back to where it was, on the
    // server too, so that the next move goes on from the same row.
    const TRecordState state = RecordState;
    const TRecordNumber number = RecordNumber;
    const TDir direction = LastDirection;
    const bool adjusted = RecNoAdjusted;
    const bool locked = RecordLocked;
    uint8_t* const buffer = CurrentBuffer;
    count = 0;
    std::vector<uint8_t> work(GetWorkBufferSize(), 0);
    SetToBegin();
    try {
        for (;;) {
            GetNextRecord(dbiNOLOCK, work.data(), nullptr);
            ++count;
            if (count % 16 == 0) {
                vcl::Application().ProcessMessages();
            }
        }
    } catch (const EASAException&) {
    } catch (...) {
        // The count's own record dies with this call: it must never stay
        // the cursor's current buffer.
        CurrentBuffer = buffer;
        throw;
    }
    // A cursor with no row to come back to (not moved yet, before the first
    // row, closed) and a catalog list are left before the first row.
    if (IsCatalogCursor(this) || !(state == tsPos || state == tsEmpty || state == tsLast)) {
        SetToBegin();
        CurrentBuffer = buffer;
        return;
    }
    // After the last row nothing is read: the next move back reads the last
    // row afresh.
    const bool onRow = state != tsLast && number.Raw() != 0;
    if (onRow) {
        // The row under the position is read again into the count's own
        // record, never into the caller's.
        CurrentBuffer = work.data();
        try {
            InternalFetchRecord(FetchAbsolute, number.FetchOffset());
        } catch (const EASAException&) {
        } catch (...) {
            CurrentBuffer = buffer;
            throw;
        }
    }
    RecordState = state;
    RecordNumber = number;
    LastDirection = direction;
    // A row that took the number of a deleted one is now the row the
    // server is on: the mark of the delete no longer applies.
    RecNoAdjusted = adjusted && !onRow;
    RecordLocked = locked;
    CurrentBuffer = buffer;
}

}  // namespace dorvane
