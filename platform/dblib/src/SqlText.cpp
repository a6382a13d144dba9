// Marker rewriting and statement classification (see SqlText.h).
#include "SqlText.h"

#include <cctype>

#include "CaseFold.h"
#include "StatementTokens.h"

namespace dorvane::dblib {
namespace {

// Length of the literal, identifier, comment or dollar quote that starts at i,
// or 0 when none starts there. Unterminated ones run to the end of the text.
size_t SkipQuoted(std::string_view s, size_t i) {
    // The whole text and a position are passed, not the remaining text, because two cases look at
    // bytes before i: the E of E'...' and an identifier that runs up to a '$'. The caller must
    // pass i below s.size(), as s[i] is read at once.
    const size_t n = s.size();
    const char c = s[i];
    if (c == '\'' || c == '"') {
        // E'...' strings let a backslash escape the quote.
        const bool backslash =
            c == '\'' && i > 0 && (s[i - 1] == 'E' || s[i - 1] == 'e') && (i < 2 || !IsIdentChar(s[i - 2]));
        size_t j = i + 1;
        while (j < n) {
            // A backslash takes the next byte with it, so the middle quote of E'a\'b' does not
            // close the string. When it is the last byte, j passes n and the loop ends.
            if (backslash && s[j] == '\\') {
                j += 2;
                continue;
            }
            if (s[j] == c) {
                // A doubled quote stays inside the literal: for 'it''s' the result is 7, its full
                // length.
                if (j + 1 < n && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1 - i;
            }
            ++j;
        }
        return n - i;
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
        // The newline is not part of the length, so the caller still sees it as ordinary text.
        const size_t e = s.find('\n', i);
        return (e == std::string_view::npos ? n : e) - i;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
        int depth = 1;
        size_t j = i + 2;
        while (j < n && depth > 0) {
            if (s[j] == '/' && j + 1 < n && s[j + 1] == '*') {
                ++depth;
                j += 2;
            } else if (s[j] == '*' && j + 1 < n && s[j + 1] == '/') {
                --depth;
                j += 2;
            } else {
                ++j;
            }
        }
        return j - i;
    }
    // After an identifier byte the '$' belongs to that identifier, as in a$b$, and opens no quote.
    if (c == '$' && (i == 0 || !IsIdentChar(s[i - 1]))) {
        size_t j = i + 1;
        while (j < n && IsIdentChar(s[j]) && s[j] != '$')
            ++j;
        // The tag may be empty ($$) but may not start with a digit, so $1$ is not taken for a
        // dollar quote.
        if (j < n && s[j] == '$' && (j == i + 1 || IsIdentStart(s[i + 1]))) {
            const std::string_view tag = s.substr(i, j - i + 1);
            const size_t e = s.find(tag, j + 1);
            return (e == std::string_view::npos ? n : e + tag.size()) - i;
        }
    }
    return 0;
}

// The words of the text outside literals and comments, in upper case.
std::vector<std::string> Words(std::string_view s, size_t limit = 1u << 20) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size() && out.size() < limit) {
        if (const size_t q = SkipQuoted(s, i)) {
            i += q;
            continue;
        }
        if (IsIdentStart(s[i])) {
            size_t j = i;
            while (j < s.size() && IsIdentChar(s[j]))
                ++j;
            out.push_back(Upper(s.substr(i, j - i)));
            i = j;
            continue;
        }
        // A parenthesis counts towards the limit like a word: with a limit of 4, "(select a from
        // t" gives (, SELECT, A and FROM.
        if (s[i] == '(')
            out.emplace_back("(");
        ++i;
    }
    return out;
}

}  // namespace

// Quoted parts are tested first, then '::', then the two marker forms. This order keeps a '?' in a
// literal and the type of a cast from becoming parameters. Entry k - 1 of names belongs to $k: "a
// = ? and b = :id" becomes "a = $1 and b = $2", and names holds "" and "id".
RewrittenSql RewriteMarkers(std::string_view s) {
    RewrittenSql out;
    out.text.reserve(s.size() + 8);
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        if (const size_t q = SkipQuoted(s, i)) {
            out.text.append(s.substr(i, q));
            i += q;
            continue;
        }
        const char c = s[i];
        // Both colons are consumed together; otherwise the second colon of x::int would be read as
        // the marker :int.
        if (c == ':' && i + 1 < n && s[i + 1] == ':') {
            out.text.append("::");
            i += 2;
            continue;
        }
        if (c == '?') {
            out.names.emplace_back();
            // The size is taken after the entry is added, so numbering starts at $1.
            out.text += '$' + std::to_string(out.names.size());
            ++i;
            continue;
        }
        // A colon directly after an identifier byte is no marker: in a[1:n] it follows the 1, so
        // the array slice stays as written.
        if (c == ':' && i + 1 < n && IsIdentStart(s[i + 1]) &&
            (i == 0 || !IsIdentChar(s[i - 1]) || s[i - 1] == ' ')) {
            size_t j = i + 1;
            while (j < n && IsIdentChar(s[j]))
                ++j;
            // A repeated name gets an entry and a number each time: ":a + :a" becomes "$1 + $2"
            // with names a and a.
            out.names.emplace_back(s.substr(i + 1, j - i - 1));
            out.text += '$' + std::to_string(out.names.size());
            i = j;
            continue;
        }
        // For E'...' this copies the E and stops at the quote; SkipQuoted then still finds the E
        // at s[i - 1] of the input.
        if (IsIdentChar(c)) {
            // Copy whole words so that a '$' inside an identifier stays there.
            size_t j = i;
            while (j < n && IsIdentChar(s[j]))
                ++j;
            out.text.append(s.substr(i, j - i));
            i = j;
            continue;
        }
        out.text += c;
        ++i;
    }
    return out;
}

std::string FirstKeyword(std::string_view sql) {
    // Four entries are enough for a keyword behind up to three parentheses, and a long statement
    // is not read to its end.
    std::vector<std::string> w = Words(sql, 4);
    for (const std::string& x : w)
        if (x != "(")
            return x;
    return {};
}

// The first word after the leading parentheses picks the rule, and further words can turn the
// answer to false. An unknown first word, or a text without words, gives false.
bool IsReadOnlyStatement(std::string_view sql) {
    const std::vector<std::string> w = Words(sql);
    size_t k = 0;
    while (k < w.size() && w[k] == "(")
        ++k;
    if (k >= w.size())
        return false;
    const std::string& first = w[k];
    // The search covers the whole statement, subqueries included. Literals and quoted identifiers
    // are not in w, so a column written "INTO" does not match.
    auto contains = [&](const char* word) {
        for (const std::string& x : w)
            if (x == word)
                return true;
        return false;
    };
    // FOR UPDATE / SHARE / NO KEY UPDATE / KEY SHARE lock rows; FOR in substring() does not.
    auto locks = [&] {
        for (size_t i = 0; i + 1 < w.size(); ++i)
            if (w[i] == "FOR" &&
                (w[i + 1] == "UPDATE" || w[i + 1] == "SHARE" || w[i + 1] == "NO" || w[i + 1] == "KEY"))
                return true;
        return false;
    };
    // SELECT ... INTO creates a table, so it is no read.
    if (first == "SELECT" || first == "VALUES" || first == "TABLE")
        return !contains("INTO") && !locks();
    if (first == "SHOW")
        return true;
    // Session settings need no transaction (SET LOCAL, SET TRANSACTION and
    // SET CONSTRAINTS belong to one, so they count as writes).
    if (first == "SET" || first == "RESET")
        return !(k + 1 < w.size() && (w[k + 1] == "LOCAL" || w[k + 1] == "TRANSACTION" ||
                                      w[k + 1] == "CONSTRAINTS" || w[k + 1] == "SESSION"));
    // With ANALYZE the server really runs the explained statement, which may write. PostgreSQL
    // accepts both spellings.
    if (first == "EXPLAIN")
        return !contains("ANALYZE") && !contains("ANALYSE");
    // A WITH part can change data although the statement ends in a select, as in "with d as
    // (delete from t returning *) select * from d".
    if (first == "WITH")
        return !contains("INSERT") && !contains("UPDATE") && !contains("DELETE") && !contains("MERGE") &&
               !contains("INTO") && !locks();
    return false;
}

std::optional<std::string> PlanQueryText(std::string_view sql) {
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i])))
            ++i;
    };
    // Moves i past the word when all of it matches and leaves i alone otherwise. Since i never
    // exceeds sql.size(), the subtraction below cannot wrap.
    auto take = [&](std::string_view word, bool ignoreCase) {
        if (sql.size() - i < word.size())
            return false;
        for (size_t k = 0; k < word.size(); ++k) {
            const char a = sql[i + k];
            const char b = word[k];
            if (ignoreCase ? std::toupper(static_cast<unsigned char>(a)) !=
                                 std::toupper(static_cast<unsigned char>(b))
                           : a != b)
                return false;
        }
        i += word.size();
        return true;
    };
    skipBlanks();
    if (!take("select", true))
        return std::nullopt;
    skipBlanks();
    // The name is a quoted identifier and therefore compared with its case, while select may be
    // written in any case.
    if (!take("\"PLAN\"", false))
        return std::nullopt;
    skipBlanks();
    if (!take("(", false))
        return std::nullopt;
    skipBlanks();
    if (i >= sql.size() || sql[i] != '\'')
        return std::nullopt;
    std::string inner;
    // Backslashes are ordinary bytes here. The argument 'select ''a''' yields select 'a', and end
    // is the offset just after the closing quote.
    const std::optional<size_t> end = ReadQuoted(sql, i, '\'', false, &inner);
    if (!end)
        return std::nullopt;
    i = *end;
    skipBlanks();
    if (!take(")", false))
        return std::nullopt;
    skipBlanks();
    if (i < sql.size() && sql[i] == ';')
        ++i;
    skipBlanks();
    // The whole text must be used up, so anything after the optional semicolon, even a comment,
    // gives nothing.
    if (i != sql.size())
        return std::nullopt;
    return inner;
}

std::string QuoteLiteral(std::string_view value) {
    std::string out = "'";
    for (char c : value) {
        // The value it's becomes 'it''s'; an empty value becomes ''.
        if (c == '\'')
            out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

}  // namespace dorvane::dblib

namespace dorvane::dblib {
bool NeedsNoTransaction(std::string_view sql) {
    // In CREATE UNIQUE INDEX CONCURRENTLY the deciding word is the fourth, so four entries reach
    // it. The same word further on, such as a column name, is not seen.
    const std::vector<std::string> w = Words(sql, 4);
    if (w.empty())
        return false;
    if (w[0] == "VACUUM")
        return true;
    if (w.size() >= 2 && (w[0] == "CREATE" || w[0] == "DROP") && (w[1] == "DATABASE" || w[1] == "TABLESPACE"))
        return true;
    if (w.size() >= 2 && w[0] == "ALTER" && w[1] == "SYSTEM")
        return true;
    for (const std::string& x : w)
        if (x == "CONCURRENTLY")
            return true;
    return false;
}
}  // namespace dorvane::dblib

namespace dorvane::dblib {
bool IsSingleTableSelect(std::string_view sql) {
    const std::vector<std::string> w = Words(sql);
    // A select in parentheses or behind WITH fails here, because its first entry is not SELECT.
    if (w.empty() || w[0] != "SELECT")
        return false;
    // The words count at any depth, so a GROUP BY inside a subquery also gives false; a quoted
    // column "GROUP" does not.
    for (const std::string& x : w)
        if (x == "DISTINCT" || x == "GROUP" || x == "HAVING" || x == "UNION" || x == "INTERSECT" ||
            x == "EXCEPT" || x == "JOIN" || x == "WINDOW" || x == "OVER")
            return false;
    return true;
}
}  // namespace dorvane::dblib

namespace dorvane::dblib {
std::vector<std::string> LeadingKeywords(std::string_view sql, size_t n) {
    std::vector<std::string> out;
    // The four extra entries leave room for parentheses, which are then dropped: with n = 2,
    // "((select a" is read as (, (, SELECT, A and gives SELECT and A.
    for (std::string& w : Words(sql, n + 4))
        if (w != "(" && out.size() < n)
            out.push_back(std::move(w));
    return out;
}
}  // namespace dorvane::dblib
