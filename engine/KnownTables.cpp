// A connection's knowledge of the tables it opened (see KnownTables.h).
#include "KnownTables.h"

#include <algorithm>
#include <cctype>

#include "EngineErrors.h"
#include "IndexSupport.h"
#include "NativeCursor.h"
#include "SqlNames.h"
#include "vcl/SysUtils.h"

namespace dorvane {

namespace {

// Enough for every table a program works with; a connection that opens more
// starts over rather than growing without bound.
constexpr size_t kMaxKnownTables = 512;

}  // namespace

// Copies name, type and length out of the descriptor, so the result stays valid after the SQLDA is
// freed and can be compared with a later describe.
std::vector<TKnownColumn> DescribedColumns(const SQLDA* sqlda) {
    std::vector<TKnownColumn> columns;
    if (sqlda == nullptr) {
        return columns;
    }
    // sqld counts the columns of the result, sqln the entries the descriptor has room for. With
    // sqld 40 and sqln 10 only 10 entries may be read; a negative count gives none.
    const int count = std::max<int>(0, std::min<int>(sqlda->sqld, sqlda->sqln));
    columns.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const SQLVAR& var = sqlda->sqlvar[i];
        // The name is a counted text without a guaranteed end byte, so its length is held between
        // 0 and the size of its buffer.
        const size_t length = std::min<size_t>(
            var.sqlname.length > 0 ? static_cast<size_t>(var.sqlname.length) : 0, sizeof var.sqlname.data);
        columns.push_back(TKnownColumn{std::string(var.sqlname.data, length), var.sqltype, var.sqllen});
    }
    return columns;
}

// The result is a position in Indexes, which OpenTable also uses as the subscript into OrderLines;
// both vectors must keep the same order.
std::optional<uint16_t> ChooseKnownIndex(const TKnownTable& table, std::string_view indexName) {
    if (table.Indexes.empty()) {
        return std::nullopt;
    }
    if (indexName.empty()) {
        return table.PrimaryIndex != kNoIndex ? table.PrimaryIndex : 0;
    }
    const std::string name = CutText(std::string(indexName), kTableNameCapacity);
    std::vector<uint16_t> wanted;
    const bool fieldList = IsFieldList(name);
    if (fieldList) {
        for (const std::string& field : SplitFieldList(name)) {
            // A field that is not found stays 0, since real numbers start at 1. Pushing it anyway
            // keeps the list's length: dropping it would let "@A@X@B" match an index on A and B
            // alone.
            uint16_t number = 0;
            for (size_t i = 0; i < table.FieldNames.size(); ++i) {
                if (vcl::SameText(table.FieldNames[i], field)) {
                    number = static_cast<uint16_t>(i + 1);
                    break;
                }
            }
            wanted.push_back(number);
        }
    }
    for (size_t position = 0; position < table.Indexes.size(); ++position) {
        const IDXDesc& desc = table.Indexes[position];
        // Order counts: fields 3 and 1 give {3, 1}, which does not match a key of {1, 3}. The
        // count is compared first, so that std::equal reads only as many key entries as the index
        // has.
        const bool match = fieldList ? desc.iFldsInKey == wanted.size() &&
                                           std::equal(wanted.begin(), wanted.end(), desc.aiKeyFld)
                                     : name == desc.szName;
        if (match) {
            return static_cast<uint16_t>(position);
        }
    }
    return std::nullopt;
}

bool IsPlainQuery(std::string_view sql) {
    size_t i = 0;
    // A leading SQL comment is not skipped, so such a query counts as no query; that only costs
    // the caller its remembered tables.
    while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) != 0 || sql[i] == '(')) {
        ++i;
    }
    constexpr std::string_view kSelect = "select";
    if (sql.size() - i < kSelect.size()) {
        return false;
    }
    if (AsciiLower(sql.substr(i, kSelect.size())) != kSelect) {
        return false;
    }
    // SELECT ... INTO makes a table.
    const size_t end = i + kSelect.size();
    // Rejects a longer word such as "selection".
    if (end < sql.size() && IsWordByte(sql[end])) {
        return false;
    }
    const std::string folded = AsciiLower(sql.substr(end));
    // Looks for "into" as a whole word, so "pinto" passes. Quoted texts are searched too: a
    // literal 'go into' also gives false, the cautious answer.
    for (size_t at = folded.find("into"); at != std::string::npos; at = folded.find("into", at + 1)) {
        const bool before = at == 0 || !IsWordByte(folded[at - 1]);
        const size_t after = at + 4;
        const bool behind = after >= folded.size() || !IsWordByte(folded[after]);
        if (before && behind) {
            return false;
        }
    }
    return true;
}

// The key is compared byte for byte, so "Orders" and "orders" have separate entries.
const TKnownTable* TKnownTables::Find(const std::string& table) const {
    const auto it = tables_.find(table);
    return it == tables_.end() ? nullptr : &it->second;
}

void TKnownTables::Remember(const std::string& table, TKnownTable known) {
    // A new name at the limit drops all entries, and with them every pointer Find returned;
    // replacing a remembered name drops nothing else.
    if (tables_.size() >= kMaxKnownTables && tables_.count(table) == 0) {
        tables_.clear();
    }
    tables_[table] = std::move(known);
}

// OpenTable looks names up after cutting them to kTableNameCapacity, so callers must cut them
// alike; an unknown name is ignored.
void TKnownTables::Forget(const std::string& table) {
    tables_.erase(table);
}

}  // namespace dorvane
