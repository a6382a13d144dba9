// SQL Anywhere's key join: "A JOIN B" without ON (and "A KEY JOIN B") joins on
// the foreign key between the two tables. PostgreSQL requires the ON, so the
// rewrite finds every such join, asks for the foreign key, and inserts the ON
// condition right after the joined table (dropping the word KEY); the text
// around it stays as written.
//
// Which tables: the table joined on the right must be a plain table name (with
// an optional alias); the left partner is the nearest plain table of the same
// join chain that has a foreign key with it, as SQL Anywhere searches the
// tables to the left. Between the catalog views the join is fixed, so the
// engine's own catalog queries need no lookup.
#include <algorithm>
#include <array>

#include "SqlTokens.h"
#include "dblib/catalog/SqlRewrite.h"

namespace dblib::catalog {
namespace {

struct TableRef {
    QualifiedName name;
    std::string reference;  // how conditions name it: the alias, else the name as written
    bool plain = false;     // a table name, not a subquery or function
};

struct Edit {
    std::size_t begin;
    std::size_t end;  // text [begin, end) is replaced by text
    std::string text;
};

// Words that end a table reference: they cannot be its alias.
constexpr std::string_view kNotAlias[] = {
    "on",    "using",     "where",  "join",   "left",   "right",     "full",        "inner",
    "cross", "natural",   "group",  "order",  "having", "limit",     "offset",      "fetch",
    "union", "intersect", "except", "window", "for",    "returning", "outer",       "into",
    "set",   "then",      "when",   "else",   "end",    "lateral",   "tablesample", "select"};

// The catalog views by their canonical name, when name is one of them.
std::string CatalogView(const QualifiedName& name) {
    static constexpr std::array<std::string_view, 6> kViews = {"systable", "syscolumn",    "sysindex",
                                                               "sysixcol", "sysprocedure", "sysprocparm"};
    const std::string schema = name.FoldedSchema();
    std::string table = name.FoldedName();
    if (schema == "SYS" && (table == "SYSPROCEDURE" || table == "SYSPROCPARM"))
        table = FoldCase(table);
    else if (!schema.empty() && schema != "sys")
        return {};
    for (std::string_view v : kViews) {
        if (table == v)
            return table;
    }
    return {};
}

// The fixed joins between catalog views: the columns they share.
std::vector<std::string> CatalogJoinColumns(const std::string& a, const std::string& b) {
    struct Pair {
        std::string_view x, y;
        std::vector<std::string> columns;
    };
    static const std::vector<Pair> kPairs = {
        {"sysixcol", "syscolumn", {"table_id", "column_id"}},
        {"systable", "sysindex", {"table_id"}},
        {"systable", "syscolumn", {"table_id"}},
        {"sysindex", "sysixcol", {"table_id", "index_id"}},
        {"systable", "sysixcol", {"table_id"}},
        {"sysprocedure", "sysprocparm", {"proc_id"}},
    };
    for (const Pair& p : kPairs) {
        if ((a == p.x && b == p.y) || (a == p.y && b == p.x))
            return p.columns;
    }
    return {};
}

class KeyJoinRewriter {
  public:
    KeyJoinRewriter(std::string_view sql, const ForeignKeyLookup& lookup)
        : sql_(sql), lookup_(lookup), tokens_(Tokenize(sql)) {}

    RewriteResult Run() {
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            if (IsWordAt(i, "from"))
                ParseFromList(i + 1);
        }
        RewriteResult result;
        if (edits_.empty()) {
            result.sql = std::string(sql_);
        } else {
            std::sort(edits_.begin(), edits_.end(),
                      [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
            std::size_t pos = 0;
            for (const Edit& e : edits_) {
                if (e.begin < pos)
                    continue;  // overlapping edits cannot arise; keep the first if they did
                result.sql.append(sql_.substr(pos, e.begin - pos));
                result.sql.append(e.text);
                pos = e.end;
            }
            result.sql.append(sql_.substr(pos));
            result.changed = true;
        }
        result.error = error_;
        return result;
    }

  private:
    bool IsWordAt(std::size_t i, std::string_view w) const {
        return i < tokens_.size() && IsWord(sql_, tokens_[i], w);
    }

    bool IsPunct(std::size_t i, char c) const {
        return i < tokens_.size() && tokens_[i].kind == TokenKind::Punctuation && sql_[tokens_[i].begin] == c;
    }

    // Index of the token after the parenthesis that closes the one at open.
    std::size_t AfterClose(std::size_t open) const {
        int depth = 0;
        for (std::size_t i = open; i < tokens_.size(); ++i) {
            if (IsPunct(i, '('))
                ++depth;
            else if (IsPunct(i, ')') && --depth == 0)
                return i + 1;
        }
        return tokens_.size();
    }

    bool IsAliasWord(std::size_t i) const {
        if (i >= tokens_.size())
            return false;
        if (tokens_[i].kind == TokenKind::QuotedName)
            return true;
        if (tokens_[i].kind != TokenKind::Word)
            return false;
        for (std::string_view w : kNotAlias) {
            if (IsWord(sql_, tokens_[i], w))
                return false;
        }
        // KEY is an alias unless it introduces KEY JOIN.
        return !(IsWordAt(i, "key") && IsWordAt(i + 1, "join"));
    }

    // An optional alias ([AS] name [(columns)]) at i; returns the index after it.
    std::size_t ParseAlias(std::size_t i, TableRef* ref) const {
        if (IsWordAt(i, "as"))
            ++i;
        if (IsAliasWord(i)) {
            if (ref != nullptr)
                ref->reference = std::string(TokenText(sql_, tokens_[i]));
            ++i;
            if (IsPunct(i, '('))
                i = AfterClose(i);
        }
        return i;
    }

    // One table reference at i; appends the tables it names to chain.
    std::size_t ParsePrimary(std::size_t i, std::vector<TableRef>& chain, TableRef* last) {
        if (i >= tokens_.size())
            return i;
        if (IsWordAt(i, "lateral"))
            ++i;
        if (IsWordAt(i, "only"))
            ++i;
        if (i >= tokens_.size())
            return i;
        if (IsPunct(i, '(')) {
            const std::size_t after = AfterClose(i);
            const bool subquery = IsWordAt(i + 1, "select") || IsWordAt(i + 1, "with") ||
                                  IsWordAt(i + 1, "values") || IsWordAt(i + 1, "table") ||
                                  IsPunct(i + 1, '(');
            if (!subquery && depth_ < kMaxDepth) {
                // A parenthesised join: its key joins are rewritten and its
                // tables are partners for joins further right. Nesting deeper
                // than any real statement is left as written, so that no
                // input can exhaust the stack.
                ++depth_;
                ParseJoinChain(i + 1, chain);
                --depth_;
            }
            TableRef opaque;
            const std::size_t end = ParseAlias(after, &opaque);
            if (subquery)
                chain.push_back(opaque);
            if (last != nullptr)
                *last = opaque;
            return end;
        }
        const TokenKind kind = tokens_[i].kind;
        if (kind != TokenKind::Word && kind != TokenKind::QuotedName)
            return i;
        if (kind == TokenKind::Word && !IsAliasWord(i))
            return i;
        // A name of up to three parts; a third part (a database name) is kept
        // in the text but the lookup sees the last two.
        std::vector<std::size_t> parts{i};
        std::size_t j = i + 1;
        while (IsPunct(j, '.') && j + 1 < tokens_.size() &&
               (tokens_[j + 1].kind == TokenKind::Word || tokens_[j + 1].kind == TokenKind::QuotedName)) {
            parts.push_back(j + 1);
            j += 2;
        }
        TableRef ref;
        if (IsPunct(j, '(')) {
            j = AfterClose(j);  // a function in FROM
        } else {
            ref.plain = true;
            auto part = [&](std::size_t k, std::string& value, bool& quoted) {
                const std::string_view text = TokenText(sql_, tokens_[k]);
                quoted = tokens_[k].kind == TokenKind::QuotedName;
                value = quoted ? QuotedNameValue(text) : std::string(text);
            };
            part(parts.back(), ref.name.name, ref.name.name_quoted);
            if (parts.size() >= 2)
                part(parts[parts.size() - 2], ref.name.schema, ref.name.schema_quoted);
            for (std::size_t k = 0; k < parts.size(); ++k) {
                if (k > 0)
                    ref.name.text += '.';
                ref.name.text += TokenText(sql_, tokens_[parts[k]]);
            }
            ref.reference = ref.name.text;
        }
        j = ParseAlias(j, &ref);
        chain.push_back(ref);
        if (last != nullptr)
            *last = ref;
        return j;
    }

    // Index after the ON condition that starts at i: up to the next join,
    // comma, clause keyword or closing parenthesis at this depth.
    std::size_t SkipCondition(std::size_t i) const {
        while (i < tokens_.size()) {
            if (IsPunct(i, '(')) {
                i = AfterClose(i);
                continue;
            }
            if (IsPunct(i, ')') || IsPunct(i, ',') || IsPunct(i, ';'))
                return i;
            if (JoinOperatorAt(i) || IsWordAt(i, "where") || IsWordAt(i, "group") || IsWordAt(i, "having") ||
                IsWordAt(i, "order") || IsWordAt(i, "limit") || IsWordAt(i, "offset") ||
                IsWordAt(i, "fetch") || IsWordAt(i, "union") || IsWordAt(i, "intersect") ||
                IsWordAt(i, "except") || IsWordAt(i, "window") || IsWordAt(i, "for") ||
                IsWordAt(i, "returning")) {
                return i;
            }
            ++i;
        }
        return i;
    }

    // A join operator starts at i; a word after a dot (b.key, t.left) is a
    // column name, not a keyword.
    bool JoinOperatorAt(std::size_t i) const {
        if (i > 0 && IsPunct(i - 1, '.'))
            return false;
        std::size_t j = i;
        if (IsWordAt(j, "natural") || IsWordAt(j, "cross") || IsWordAt(j, "key"))
            ++j;
        if (IsWordAt(j, "left") || IsWordAt(j, "right") || IsWordAt(j, "full")) {
            ++j;
            if (IsWordAt(j, "outer"))
                ++j;
        } else if (IsWordAt(j, "inner")) {
            ++j;
        }
        return IsWordAt(j, "join");
    }

    // A chain of joined references at i; returns the index after it.
    std::size_t ParseJoinChain(std::size_t i, std::vector<TableRef>& chain) {
        i = ParsePrimary(i, chain, nullptr);
        while (i < tokens_.size()) {
            if (!JoinOperatorAt(i))
                return i;
            bool needs_no_condition = false;
            std::size_t key_word = tokens_.size();
            std::size_t j = i;
            if (IsWordAt(j, "natural") || IsWordAt(j, "cross"))
                needs_no_condition = true;
            if (IsWordAt(j, "key"))
                key_word = j;
            while (!IsWordAt(j, "join"))
                ++j;
            ++j;
            std::vector<TableRef> right_tables;
            TableRef right;
            const std::size_t after = ParsePrimary(j, right_tables, &right);
            if (after == j)
                return after;  // nothing joinable: leave the rest alone
            if (IsWordAt(after, "on")) {
                i = SkipCondition(after + 1);
            } else if (IsWordAt(after, "using")) {
                i = IsPunct(after + 1, '(') ? AfterClose(after + 1) : after + 1;
            } else {
                i = after;
                if (!needs_no_condition)
                    AddKeyJoin(chain, right, after, key_word);
            }
            chain.insert(chain.end(), right_tables.begin(), right_tables.end());
        }
        return i;
    }

    void ParseFromList(std::size_t i) {
        while (i < tokens_.size()) {
            std::vector<TableRef> chain;
            const std::size_t next = ParseJoinChain(i, chain);
            if (next == i || !IsPunct(next, ','))
                return;
            i = next + 1;
        }
    }

    void AddKeyJoin(const std::vector<TableRef>& chain, const TableRef& right, std::size_t after,
                    std::size_t key_word) {
        if (!right.plain) {
            SetError("a key join needs a table on its right side");
            return;
        }
        const std::string right_view = CatalogView(right.name);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (!it->plain)
                continue;
            std::vector<ColumnPair> columns;
            const std::string left_view = CatalogView(it->name);
            if (!left_view.empty() && !right_view.empty()) {
                for (const std::string& c : CatalogJoinColumns(left_view, right_view))
                    columns.push_back({c, c});
            } else if (left_view.empty() && right_view.empty() && lookup_) {
                std::vector<ForeignKey> keys = lookup_(it->name, right.name);
                if (keys.size() > 1) {
                    SetError("the key join of " + it->name.text + " and " + right.name.text +
                             " is ambiguous: more than one foreign key joins them");
                    return;
                }
                if (keys.size() == 1)
                    columns = keys.front().columns;
            }
            if (columns.empty())
                continue;
            std::string condition = " ON ";
            for (std::size_t k = 0; k < columns.size(); ++k) {
                if (k > 0)
                    condition += " AND ";
                condition += it->reference + "." + QuoteIdentifier(columns[k].left) + " = " +
                             right.reference + "." + QuoteIdentifier(columns[k].right);
            }
            const std::size_t at = tokens_[after - 1].end;
            edits_.push_back({at, at, condition});
            if (key_word < tokens_.size()) {
                // Drop "KEY" and the blank after it; PostgreSQL has no key join.
                std::size_t end = tokens_[key_word + 1].begin;
                edits_.push_back({tokens_[key_word].begin, end, ""});
            }
            return;
        }
        SetError("no foreign key joins " + right.name.text + " to the tables before it in the key join");
    }

    void SetError(std::string text) {
        if (error_.empty())
            error_ = std::move(text);
    }

    static constexpr int kMaxDepth = 32;

    std::string_view sql_;
    const ForeignKeyLookup& lookup_;
    int depth_ = 0;
    std::vector<Token> tokens_;
    std::vector<Edit> edits_;
    std::string error_;
};

}  // namespace

RewriteResult RewriteKeyJoins(std::string_view sql, const ForeignKeyLookup& lookup) {
    return KeyJoinRewriter(sql, lookup).Run();
}

}  // namespace dblib::catalog
