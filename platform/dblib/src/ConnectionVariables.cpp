// Connection variables answered by the library (see ConnectionVariables.h).
#include "ConnectionVariables.h"

#include <cctype>
#include <cstring>

#include "CaseFold.h"
#include "DbError.h"
#include "StatementTokens.h"

namespace dorvane::dblib {
namespace {

// Recognises the few statements that create, set, append to and drop connection variables, and
// carries them out on a map in client memory. ParseVariableStatement turns the tokens of a text
// into a VariableStatement, or nothing when the shape differs. Handles then tells whether the
// statement belongs to these variables, and Run applies it, taking the appended bytes from a host
// variable through PieceBytes. Find and Named read the same map, whose keys are upper-case names,
// so every lookup must fold the name first.
bool IsName(const SqlToken& t) {
    return t.kind == SqlToken::kWord || (t.kind == SqlToken::kQuotedIdent && !t.value.empty());
}

// Tokens without a trailing ';'.
std::vector<SqlToken> Body(std::string_view sql) {
    std::vector<SqlToken> t = TokenizeSql(sql);
    while (!t.empty() && IsPunct(t.back(), ";"))
        t.pop_back();
    return t;
}

}  // namespace

// Matches by token count and position, so a longer or different statement falls through to
// nothing. The minimum sizes also keep the indexed tokens within the vector.
std::optional<VariableStatement> ParseVariableStatement(std::string_view sql) {
    const std::vector<SqlToken> t = Body(sql);
    VariableStatement st;
    if (t.size() >= 4 && IsWord(t[0], "CREATE") && IsWord(t[1], "VARIABLE") && IsName(t[2])) {
        st.kind = VariableStatement::kCreate;
        st.name = TokenName(t[2]);
        size_t i = 3;
        if (IsWord(t[i], "LONG") && i + 1 < t.size() && IsWord(t[i + 1], "VARCHAR"))
            st.type = VariableType::kLongVarchar, i += 2;
        else if (IsWord(t[i], "LONG") && i + 1 < t.size() && IsWord(t[i + 1], "BINARY"))
            st.type = VariableType::kLongBinary, i += 2;
        else if (IsWord(t[i], "BINARY"))
            st.type = VariableType::kBinary, ++i;
        else
            return std::nullopt;
        // BINARY(n): the length is the server's limit; the library keeps any length.
        if (i + 2 < t.size() && IsPunct(t[i], "(") && t[i + 1].kind == SqlToken::kNumber &&
            IsPunct(t[i + 2], ")"))
            i += 3;
        // All tokens must be used up. "CREATE VARIABLE b BINARY(10)" has seven: i is 4 after the
        // type and 7 after the length, so it matches; one more word and it would not.
        return i == t.size() ? std::optional(st) : std::nullopt;
    }
    if (t.size() == 3 && IsWord(t[0], "DROP") && IsWord(t[1], "VARIABLE") && IsName(t[2])) {
        st.kind = VariableStatement::kDrop;
        st.name = TokenName(t[2]);
        return st;
    }
    if (t.size() >= 4 && IsWord(t[0], "SET") && IsName(t[1]) && IsPunct(t[2], "=")) {
        st.name = TokenName(t[1]);
        // The raw text is compared too, so only a literal written as two single quotes clears the
        // variable.
        if (t.size() == 4 && t[3].kind == SqlToken::kString && t[3].value.empty() && t[3].text == "''") {
            st.kind = VariableStatement::kClear;
            return st;
        }
        // Both names must be the same variable, as in "SET v = v || ?"; "SET v = w || ?" is not
        // recognised. A literal piece is accepted here with hasMarker false, and Run then refuses
        // it with its own error.
        if (t.size() == 6 && IsName(t[3]) && Upper(TokenName(t[3])) == Upper(st.name) &&
            IsPunct(t[4], "||") && (t[5].kind == SqlToken::kMarker || t[5].kind == SqlToken::kString)) {
            st.kind = VariableStatement::kAppend;
            st.hasMarker = t[5].kind == SqlToken::kMarker;
            return st;
        }
    }
    return std::nullopt;
}

// The view points into the caller's buffer and copies nothing, so it must be used before that
// buffer changes or goes away.
std::string_view PieceBytes(const SQLVAR& var) {
    const char* data = static_cast<const char*>(var.sqldata);
    if (data == nullptr)
        return {};
    const size_t cap = var.sqllen > 0 ? static_cast<size_t>(var.sqllen) : 0;
    switch (var.sqltype & DT_TYPES) {
        case DT_BINARY:
        case DT_VARCHAR: {
            uint16_t n = 0;
            // Copied with memcpy because the buffer need not be aligned for a 16-bit read.
            std::memcpy(&n, data, sizeof n);
            // The count says how many bytes follow; the length bounds the buffer
            // when the caller set it below the count.
            const size_t k = cap > 0 && cap < n ? cap : n;
            return {data + sizeof n, k};
        }
        case DT_FIXCHAR:
            return {data, cap};
        case DT_STRING:
            // Stops at the terminator or at the length, whichever comes first; without a length,
            // the search ends after 32767 bytes.
            return {data, strnlen(data, cap > 0 ? cap : 32767)};
        default:
            throw DbError(kErrConversion, "The piece of a variable must be a binary or string host variable");
    }
}

// Only a clear is ambiguous, so only it depends on the name. An append or drop of an unknown
// variable is still handled here, and Run reports it.
bool ConnectionVariables::Handles(const VariableStatement& st) const {
    return st.kind != VariableStatement::kClear || Find(st.name) != nullptr;
}

// The pointer stays good while other variables come and go, since map nodes do not move; dropping
// this variable ends it.
const ConnectionVariable* ConnectionVariables::Find(std::string_view name) const {
    auto it = vars_.find(Upper(name));
    return it == vars_.end() ? nullptr : &it->second;
}

const ConnectionVariable& ConnectionVariables::Named(const SQLVAR& var) const {
    const char* data = static_cast<const char*>(var.sqldata);
    // The bounded length lets a name fill its buffer without a terminator. A null pointer is
    // looked up as an empty name.
    const std::string name =
        data == nullptr ? std::string() : std::string(data, strnlen(data, kMaxNameBytes));
    const ConnectionVariable* v = Find(name);
    if (v == nullptr)
        throw DbError(kErrVariableNotFound, "Variable '" + name + "' not found", sqlstate::kUndefinedColumn);
    return *v;
}

void ConnectionVariables::Run(const VariableStatement& st, const SQLVAR* piece) {
    const std::string key = Upper(st.name);
    auto it = vars_.find(key);
    switch (st.kind) {
        case VariableStatement::kCreate:
            if (it != vars_.end())
                throw DbError(kErrAlreadyExists, "Item '" + st.name + "' already exists",
                              sqlstate::kDuplicateObject);
            // Indexing adds the entry with an empty value, so a new variable can be appended to at
            // once.
            vars_[key].type = st.type;
            return;
        case VariableStatement::kDrop:
            if (it == vars_.end())
                throw DbError(kErrVariableNotFound, "Variable '" + st.name + "' not found",
                              sqlstate::kUndefinedColumn);
            vars_.erase(it);
            return;
        case VariableStatement::kClear:
            if (it == vars_.end())
                throw DbError(kErrVariableNotFound, "Variable '" + st.name + "' not found",
                              sqlstate::kUndefinedColumn);
            it->second.value.clear();
            return;
        case VariableStatement::kAppend: {
            if (it == vars_.end())
                throw DbError(kErrVariableNotFound, "Variable '" + st.name + "' not found",
                              sqlstate::kUndefinedColumn);
            if (!st.hasMarker)
                throw DbError(kErrNotImplemented, "Only a host variable can be appended to a variable");
            if (piece == nullptr)
                throw DbError(kErrTooFewHostVars, "Not enough values for host variables");
            // Tested before PieceBytes, so the data pointer of a NULL piece is never read.
            if (piece->sqlind != nullptr && *piece->sqlind < 0)
                return;  // appending NULL leaves the value as it is
            const std::string_view bytes = PieceBytes(*piece);
            // Appending by size keeps zero bytes inside the piece. PieceBytes throws on an
            // unsupported type before this point, leaving the value unchanged.
            it->second.value.append(bytes.data(), bytes.size());
            return;
        }
    }
}

}  // namespace dorvane::dblib
