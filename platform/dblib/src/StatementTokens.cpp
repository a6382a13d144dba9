// The tokenizer of StatementTokens.h.
#include "StatementTokens.h"

#include <cctype>

#include "CaseFold.h"

namespace dorvane::dblib {

// The text is appended while scanning, so *value holds everything up to the end of s even when no
// closing quote is found. TokenizeSql relies on this for unterminated literals. The byte at i is
// not checked; the caller must have seen the quote there.
std::optional<size_t> ReadQuoted(std::string_view s, size_t i, char q, bool backslashes, std::string* value) {
    size_t j = i + 1;
    while (j < s.size()) {
        // This comes before the quote test, so E'a\'b' yields a'b. A backslash that is the last
        // byte has nothing to escape and is kept.
        if (backslashes && s[j] == '\\' && j + 1 < s.size()) {
            *value += s[j + 1];
            j += 2;
            continue;
        }
        if (s[j] == q) {
            if (j + 1 < s.size() && s[j + 1] == q) {
                *value += q;
                j += 2;
                continue;
            }
            return j + 1;
        }
        *value += s[j++];
    }
    return std::nullopt;
}

// A turn either drops a blank or a comment, or makes one token that is at least one byte long, so
// the loop ends on any input. The order of the branches matters, because several kinds can start
// with the same byte.
std::vector<SqlToken> TokenizeSql(std::string_view s) {
    std::vector<SqlToken> out;
    int depth = 0;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            const size_t e = s.find('\n', i);
            i = e == std::string_view::npos ? n : e;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            int level = 1;
            size_t j = i + 2;
            while (j < n && level > 0) {
                if (s[j] == '/' && j + 1 < n && s[j + 1] == '*')
                    ++level, j += 2;
                else if (s[j] == '*' && j + 1 < n && s[j + 1] == '/')
                    --level, j += 2;
                else
                    ++j;
            }
            i = j;
            continue;
        }
        SqlToken t;
        t.begin = i;
        // The E prefix is tested before the word branch, which would otherwise make E a word of
        // its own. A name that ends in e is not affected, as words are consumed whole.
        if (c == '\'' || ((c == 'E' || c == 'e') && i + 1 < n && s[i + 1] == '\'')) {
            const bool esc = c != '\'';
            t.kind = SqlToken::kString;
            // With a prefix the quote stands at i + 1, but the token begins at the E, so text
            // keeps it.
            t.end = ReadQuoted(s, esc ? i + 1 : i, '\'', esc, &t.value).value_or(s.size());
        } else if (c == '"') {
            t.kind = SqlToken::kQuotedIdent;
            t.end = ReadQuoted(s, i, '"', false, &t.value).value_or(s.size());
        } else if (c == '$' && i + 1 < n && (s[i + 1] == '$' || IsIdentStart(s[i + 1]))) {
            // A dollar quote $tag$...$tag$ (a lone $n is a parameter number).
            size_t j = i + 1;
            while (j < n && s[j] != '$' && IsIdentChar(s[j]))
                ++j;
            // $q$it's$q$ gives the value it's, with nothing undoubled, while text keeps both tags.
            if (j < n && s[j] == '$') {
                const std::string_view tag = s.substr(i, j + 1 - i);
                const size_t close = s.find(tag, j + 1);
                t.kind = SqlToken::kString;
                t.value = std::string(s.substr(j + 1, (close == std::string_view::npos ? n : close) - j - 1));
                t.end = close == std::string_view::npos ? n : close + tag.size();
            } else {
                // Without a second '$' the sign stands alone and scanning goes on at the next
                // byte.
                t.kind = SqlToken::kPunct;
                t.end = i + 1;
            }
        } else if (IsIdentStart(c)) {
            size_t j = i + 1;
            while (j < n && IsIdentChar(s[j]))
                ++j;
            t.kind = SqlToken::kWord;
            t.end = j;
            t.value = Upper(s.substr(i, j - i));
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            size_t j = i + 1;
            // Letters are taken along for exponents: 1.5e3 is one token, while 1e-3 ends at the
            // minus sign and gives three.
            while (j < n && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.'))
                ++j;
            t.kind = SqlToken::kNumber;
            t.end = j;
        } else if (c == '?') {
            t.kind = SqlToken::kMarker;
            t.end = i + 1;
        } else if (c == ':' && i + 1 < n && IsIdentStart(s[i + 1]) && (i == 0 || s[i - 1] != ':')) {
            size_t j = i + 2;
            while (j < n && IsIdentChar(s[j]))
                ++j;
            t.kind = SqlToken::kMarker;
            t.end = j;
        } else {
            // The first colon of x::int is followed by no identifier byte, so it is no marker and
            // "::" is taken here as one token.
            static const char* const kPairs[] = {"||", "::", "<=", ">=", "<>", "!="};
            t.kind = SqlToken::kPunct;
            t.end = i + 1;
            for (const char* p : kPairs)
                if (i + 1 < n && c == p[0] && s[i + 1] == p[1])
                    t.end = i + 2;
        }
        t.text = std::string(s.substr(t.begin, t.end - t.begin));
        // The depth falls before ')' is stamped and rises after '(' is, so both carry the depth
        // outside the pair: the tokens of f(a) get 0, 0, 1, 0. A surplus ')' leaves it at 0.
        if (t.kind == SqlToken::kPunct && t.text == ")")
            depth = depth > 0 ? depth - 1 : 0;
        t.depth = depth;
        if (t.kind == SqlToken::kPunct && t.text == "(")
            ++depth;
        // The other kinds have set their value in their own branches.
        if (t.kind == SqlToken::kNumber || t.kind == SqlToken::kMarker || t.kind == SqlToken::kPunct)
            t.value = t.text;
        i = t.end;
        out.push_back(std::move(t));
    }
    return out;
}

std::string TokenName(const SqlToken& t) {
    // The text is used here because the value is in upper case and the name's own spelling would
    // be lost.
    if (t.kind == SqlToken::kWord)
        return t.text;
    if (t.kind == SqlToken::kQuotedIdent)
        return t.value;
    return {};
}

}  // namespace dorvane::dblib
