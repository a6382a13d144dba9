// The key search of a table cursor (SetToKey): the cursor is put on the crack
// before the first row at or after a key (or after it), in the order of the
// current index and within the current range.
//
// The rows are never read client-side to find the place: the server counts
// the rows of the cursor's statement that come before the key, through the
// current index, and the cursor moves to that position of its snapshot, so a
// search costs one keyed count and one block fetch whatever the table's size.
// The count reads the committed rows: a row put through this cursor and not
// yet shown (a put shows after a reopen) or another connection's change since
// the snapshot can shift the place by those rows.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EngineErrors.h"
#include "IndexSupport.h"
#include "NativeConnect.h"
#include "NativeCursor.h"
#include "RecordLayout.h"
#include "SqlNames.h"

namespace dorvane {

namespace {

std::string Joined(const vcl::TStringList& list) {
    std::string text;
    for (int i = 0; i < list.Count(); ++i) {
        text += list.Strings(i);
        text += ' ';
    }
    return text;
}

}  // namespace

std::string TNativeDataSet::ScalarText(const std::string& query) {
    auto cursor = std::make_unique<TNativeDataSet>(connection_, nullptr, GetTableName().c_str(), "", 0,
                                                   OpenMode, ShareMode);
    cursor->SelectList->Add(query);
    cursor->StringResults = true;
    cursor->SetTableName("");
    cursor->CatalogQuery = true;
    cursor->OpenTable();
    cursor->InternalFirstRecord();
    return VariableText(*cursor->GetFieldInfo(0));
}

bool TNativeDataSet::RowBeforeKey(int32_t position, size_t keyFields, const std::string& op,
                                  const std::string& keyRow) {
    std::vector<uint8_t> scratch(GetWorkBufferSize(), 0);
    SetInternalBuffer(scratch.data());
    SetRecordNumber(position);
    SetInternalBuffer(nullptr);
    std::string row;
    for (size_t j = 0; j < keyFields; ++j) {
        TASAField* field = Fields.GetField(CurrentIndex.aiKeyFld[j]);
        std::vector<uint8_t> area(std::max<size_t>(256, 2u + field->DataSize() + field->NativeSize()), 0);
        int32_t blank = 0;
        NativeToLogical(field, scratch.data(), area.data(), blank);
        std::optional<std::string> literal;
        if (blank == 0) {
            literal =
                KeyValueLiteral(TKeyValue{field->FieldType(), field->NativeType(), area.data(), area.size()});
        }
        row += (j > 0 ? "," : "") + literal.value_or("NULL");
    }
    // The server compares, so texts follow its collation as the order does.
    return ScalarText("select case when (" + row + ")" + op + "(" + keyRow + ") then 1 else 0 end") == "1";
}

int32_t TNativeDataSet::FirstPositionNotBefore(int32_t guess, size_t keyFields, const std::string& op,
                                               const std::string& keyRow) {
    // The count names the place in the table as the server has it now; the
    // snapshot may differ from it by rows put through this cursor and not
    // yet shown, or rows others changed since. The rows around the guess
    // settle it, searching outwards and then halving, so a small difference
    // costs a few comparisons.
    const auto before = [&](int32_t position) { return RowBeforeKey(position, keyFields, op, keyRow); };
    int32_t low = 0;              // a position before the key (0: none)
    int32_t high = RowCount + 1;  // a position at or after it (past the end: none)
    if (guess <= RowCount && before(guess)) {
        low = guess;
        for (int32_t step = 1; low + step <= RowCount; step *= 2) {
            if (!before(low + step)) {
                high = low + step;
                break;
            }
            low += step;
        }
    } else {
        high = guess;
        for (int32_t step = 1; high - step >= 1; step *= 2) {
            if (before(high - step)) {
                low = high - step;
                break;
            }
            high -= step;
        }
    }
    while (high - low > 1) {
        const int32_t middle = low + (high - low) / 2;
        if (before(middle)) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return high;
}

void TNativeDataSet::SetToKey(vcl::DBISearchCond searchCond, bool directly, uint16_t fieldCount,
                              const void* keyBuffer) {
    CheckParam(keyBuffer == nullptr, DBIERR_INVALIDPARAM);
    if (CurrentIndex.iFldsInKey == 0 || SelectList->Count() == 0) {
        throw EASAException(vcl::DBIERR_NOASSOCINDEX);
    }
    RecordLocked = false;
    const uint16_t keyFields = CurrentIndex.iFldsInKey;  // a packed record's field
    const uint16_t count = fieldCount == 0 ? keyFields : std::min(fieldCount, keyFields);
    std::vector<std::string> columns;
    std::vector<std::string> literals;
    size_t offset = 0;
    for (uint16_t j = 0; j < count; ++j) {
        TASAField* field = Fields.GetField(CurrentIndex.aiKeyFld[j]);
        std::vector<uint8_t> area(std::max<size_t>(256, 2u + field->DataSize() + field->NativeSize()), 0);
        int32_t blank = 0;
        if (directly) {
            AdjustNativeField(field, static_cast<const uint8_t*>(keyBuffer) + offset, area.data(), blank);
            offset += KeySlotSize(field);
        } else {
            NativeToLogical(field, const_cast<void*>(keyBuffer), area.data(), blank);
        }
        if (blank != 0) {
            break;  // the key ends at its first blank field
        }
        const auto literal =
            KeyValueLiteral(TKeyValue{field->FieldType(), field->NativeType(), area.data(), area.size()});
        if (!literal) {
            throw EASAException(kEngineTextError, "A key search on field " + field->FieldName() +
                                                      " cannot be built for this value.");
        }
        columns.push_back(QuoteIdentifier(field->FieldName()));
        literals.push_back(*literal);
    }
    if (RecordState == tsClosed) {
        throw EASAException(DBIERR_EOF);
    }
    // The rows before the key: below it for "at or after", up to it for
    // "after".
    const std::string op = searchCond == vcl::keySEARCHGT ? "<=" : "<";
    std::string keyRow;
    std::string columnRow;
    for (size_t j = 0; j < columns.size(); ++j) {
        columnRow += (j > 0 ? "," : "") + columns[j];
        keyRow += (j > 0 ? "," : "") + literals[j];
    }
    // First snapshot position (1 .. RowCount + 1) at or after the key.
    int32_t first = 1;
    if (!columns.empty()) {
        const std::string counted =
            ScalarText("select count(*) from (" + Joined(*SelectList) + Joined(*RangeList) +
                       ") as k where (" + columnRow + ")" + op + "(" + keyRow + ")");
        const int32_t guess = std::clamp<int32_t>(
            static_cast<int32_t>(std::strtol(counted.c_str(), nullptr, 10)) + 1, 1, RowCount + 1);
        first = FirstPositionNotBefore(guess, columns.size(), op, keyRow);
    }
    // The fetch below lands in no component buffer.
    SetInternalBuffer(nullptr);
    if (first > RowCount) {
        SetToEnd();
        throw EASAException(DBIERR_EOF);
    }
    if (first <= 1) {
        SetToBegin();
    } else {
        SettoSeqNo(first - 1);
        RecordState = tsPos;
    }
    LastDirection = tdNext;
}

// ---- table locks ---------------------------------------------------------------

void TNativeDataSet::LockTable(bool exclusive) {
    const std::string table = GetTableName();
    if (!IsSafeObjectName(table)) {
        throw EASAException(kEngineTextError, "Invalid table name: " + table);
    }
    // The server keeps a table lock until its transaction ends: outside one
    // it would end with the statement that took it.
    if (connection_ == nullptr || connection_->TranState() != vcl::xsACTIVE) {
        throw EASAException(kEngineTextError,
                            "A table lock needs a transaction: start one on the database before LockTable.");
    }
    InternalExecuteImmediate("LOCK TABLE " + table +
                             (exclusive ? " IN ACCESS EXCLUSIVE MODE" : " IN SHARE MODE"));
}

// ---- index maintenance -------------------------------------------------------

void TNativeDataSet::RefreshIndexes() {
    IDXDesc current{};
    const bool ordered = KeyNumber != kNoIndex && GetIndexInfo(KeyNumber) != nullptr;
    if (ordered) {
        current = *GetIndexInfo(KeyNumber);
    }
    if (connection_ != nullptr) {
        connection_->KnownTables().Forget(GetTableName());
    }
    IndexDescs.clear();
    IndexCountCache = kIndexCountUnknown;
    IndexNumber = kNoIndex;
    const uint16_t count = GetIndexCount();
    uint16_t keyNumber = kNoIndex;
    for (uint16_t i = 0; ordered && i < count; ++i) {
        const IDXDesc& d = IndexDescs[i];
        if (std::strcmp(d.szName, current.szName) == 0 && d.iFldsInKey == current.iFldsInKey &&
            std::equal(d.aiKeyFld, d.aiKeyFld + d.iFldsInKey, current.aiKeyFld)) {
            keyNumber = i;
            break;
        }
    }
    // The statement keeps its order; only the number that names it moves.
    KeyNumber = keyNumber;
    if (keyNumber != kNoIndex) {
        CurrentIndex.iIndexId = keyNumber;
    }
}

void TNativeDataSet::AddIndex(IDXDesc& idxDesc, const char* /*keyViolName*/) {
    const std::string table = GetTableName();
    if (!IsSafeObjectName(table)) {
        throw EASAException(kEngineTextError, "Invalid table name: " + table);
    }
    if (idxDesc.bExpIdx != 0) {
        throw EASAException(kEngineTextError, "Expression indexes cannot be created here.");
    }
    const std::string name(idxDesc.szName, strnlen(idxDesc.szName, sizeof idxDesc.szName));
    if (name.empty() && idxDesc.bPrimary == 0) {
        throw EASAException(kEngineTextError, "An index needs a name.");
    }
    if (idxDesc.iFldsInKey == 0 || idxDesc.iFldsInKey > kMaxKeyFields) {
        throw EASAException(DBIERR_INVALIDPARAM);
    }
    if (Fields.Count() == 0) {
        InitFieldDescs();
    }
    std::string columns;
    for (uint16_t j = 0; j < idxDesc.iFldsInKey; ++j) {
        const uint16_t number = idxDesc.aiKeyFld[j];
        if (number == 0 || number > Fields.Count()) {
            throw EASAException(DBIERR_INVALIDPARAM);
        }
        columns += (j > 0 ? ", " : "") + QuoteIdentifier(Fields.GetField(number)->FieldName());
        if (idxDesc.abDescending[j] != 0 || (idxDesc.bDescending != 0 && idxDesc.abDescending[0] == 0)) {
            columns += " DESC";
        }
    }
    std::string sql;
    if (idxDesc.bPrimary != 0) {
        sql = "ALTER TABLE " + table + " ADD " +
              (name.empty() ? "" : "CONSTRAINT " + QuoteIdentifier(name) + " ") + "PRIMARY KEY (" + columns +
              ")";
    } else {
        sql = std::string("CREATE ") + (idxDesc.bUnique != 0 ? "UNIQUE " : "") + "INDEX " +
              QuoteIdentifier(name) + " ON " + table + " (" + columns + ")";
    }
    InternalExecuteImmediate(sql);
    if (GetAutoCommit()) {
        InternalCommit();
    }
    RefreshIndexes();
}

void TNativeDataSet::DeleteIndex(const char* indexName, const char* /*indexTagName*/, uint16_t /*indexId*/) {
    CheckParam(indexName == nullptr || indexName[0] == '\0', DBIERR_INVALIDPARAM);
    const std::string table = GetTableName();
    if (!IsSafeObjectName(table)) {
        throw EASAException(kEngineTextError, "Invalid table name: " + table);
    }
    std::string owner;
    std::string object;
    // The index lives in its table's schema.
    const std::string prefix = SplitOwnerName(table, owner, object) ? owner + "." : "";
    InternalExecuteImmediate("DROP INDEX " + prefix + QuoteIdentifier(indexName));
    if (GetAutoCommit()) {
        InternalCommit();
    }
    RefreshIndexes();
}

}  // namespace dorvane
