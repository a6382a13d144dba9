// The statement path's rewrite entry and the quoting helpers that every
// rewrite writes names and values through.
#include "dblib/catalog/SqlRewrite.h"

#include "SqlTokens.h"

namespace dblib::catalog {

std::string QualifiedName::FoldedSchema() const {
    return schema_quoted ? schema : FoldCase(schema);
}

std::string QualifiedName::FoldedName() const {
    return name_quoted ? name : FoldCase(name);
}

std::string QuoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string QuoteLiteral(std::string_view value) {
    std::string out = "E'";
    for (char c : value) {
        if (c == '\'' || c == '\\')
            out += c;
        out += c;
    }
    out += '\'';
    return out;
}

namespace {

// True when sql holds the word JOIN anywhere (in any case): statements
// without it need no key-join pass.
bool MentionsJoin(std::string_view sql) {
    for (std::size_t i = 0; i + 4 <= sql.size(); ++i) {
        if ((sql[i] | 0x20) == 'j' && (sql[i + 1] | 0x20) == 'o' && (sql[i + 2] | 0x20) == 'i' &&
            (sql[i + 3] | 0x20) == 'n') {
            return true;
        }
    }
    return false;
}

}  // namespace

RewriteResult RewriteStatement(std::string_view sql, const ForeignKeyLookup& lookup) {
    if (std::optional<std::string> index_query = RewriteIndexQuery(sql)) {
        return {std::move(*index_query), true, true, {}};
    }
    if (!MentionsJoin(sql))
        return {std::string(sql), false, false, {}};
    return RewriteKeyJoins(sql, lookup);
}

}  // namespace dblib::catalog
