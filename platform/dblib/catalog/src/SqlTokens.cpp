// The lexer behind the rewrites (see SqlTokens.h). It follows PostgreSQL's
// lexical rules where they decide token boundaries: nested block comments,
// doubled quotes inside quoted names and strings, backslash escapes in E''
// strings, dollar quoting, and operators made of several characters.
#include "SqlTokens.h"

namespace dblib::catalog {
namespace {

// The test is fixed to six ASCII bytes and ignores the locale, so a byte of a multibyte character
// is never taken for white space.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Going through unsigned char matters where char is signed: bytes from 0x80 up would compare as
// negative. They count as letters, so a UTF-8 name stays one word.
bool IsIdentStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

// Digits and '$' continue a name but can't start one, so a$1 is one word while $1 on its own
// reaches the parameter branch of Tokenize.
bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '$';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// ':' and '?' are absent because Tokenize gives them branches of their own, for casts and
// parameters.
bool IsOperatorChar(char c) {
    switch (c) {
        case '+':
        case '-':
        case '*':
        case '/':
        case '<':
        case '>':
        case '=':
        case '~':
        case '!':
        case '@':
        case '#':
        case '%':
        case '^':
        case '&':
        case '|':
        case '`':
            return true;
        default:
            return false;
    }
}

// End of a quoted run starting at the opening quote at i; a doubled quote
// stays inside. With backslashes, a backslash escapes the next byte.
std::size_t QuotedEnd(std::string_view s, std::size_t i, char quote, bool backslashes) {
    std::size_t j = i + 1;
    while (j < s.size()) {
        // In E'a\'b' this steps over the escaped quote, which would otherwise end the string after
        // the backslash. The step may pass the end of s; the loop then stops and s.size() is
        // returned, so the result never exceeds the input.
        if (backslashes && s[j] == '\\') {
            j += 2;
            continue;
        }
        if (s[j] == quote) {
            if (j + 1 < s.size() && s[j + 1] == quote) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return s.size();
}

// A dollar-quote tag at i ("$tag$" or "$$"), or 0 when there is none.
std::size_t DollarTagLength(std::string_view s, std::size_t i) {
    std::size_t j = i + 1;
    if (j < s.size() && s[j] == '$')
        return 2;
    // A digit can't start a tag, so $1 gives 0 here and the caller goes on to read it as a
    // parameter.
    if (j >= s.size() || !IsIdentStart(s[j]))
        return 0;
    // IsIdentChar accepts '$', so the closing '$' has to be excluded explicitly or the scan would
    // run past it.
    while (j < s.size() && IsIdentChar(s[j]) && s[j] != '$')
        ++j;
    // For "$tag$" at i = 0, j stops at 4 and the length is 5, both dollar signs included.
    if (j < s.size() && s[j] == '$')
        return j - i + 1;
    return 0;
}

}  // namespace

// One pass from left to right: white space and comments only move i, while anything else adds
// exactly one token and i resumes at its end. The branches are ordered, since several share a
// first byte: comments come before operators, and prefixed strings before words. Tokens are
// therefore non-empty, in rising order and never overlap.
std::vector<Token> Tokenize(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const char c = s[i];
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            // The newline itself is left for the white-space test; a comment on the last line
            // simply ends at n.
            while (i < n && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (s[i] == '/' && i + 1 < n && s[i + 1] == '*') {
                    ++depth;
                    i += 2;
                } else if (s[i] == '*' && i + 1 < n && s[i + 1] == '/') {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
            continue;
        }
        const std::size_t start = i;
        if (c == '\'') {
            out.push_back({TokenKind::String, start, QuotedEnd(s, i, '\'', false)});
        } else if (c == '"') {
            out.push_back({TokenKind::QuotedName, start, QuotedEnd(s, i, '"', false)});
        } else if ((c == 'e' || c == 'E') && i + 1 < n && s[i + 1] == '\'') {
            // The token starts at the prefix but the scan starts at the quote, one byte later.
            // Were this case tested after words, E would become a word and the backslash rule
            // would be lost.
            out.push_back({TokenKind::String, start, QuotedEnd(s, i + 1, '\'', true)});
        } else if ((c == 'n' || c == 'N' || c == 'b' || c == 'B' || c == 'x' || c == 'X') && i + 1 < n &&
                   s[i + 1] == '\'') {
            out.push_back({TokenKind::String, start, QuotedEnd(s, i + 1, '\'', false)});
        } else if ((c == 'u' || c == 'U') && i + 2 < n && s[i + 1] == '&' &&
                   (s[i + 2] == '\'' || s[i + 2] == '"')) {
            const char q = s[i + 2];
            out.push_back({q == '\'' ? TokenKind::String : TokenKind::QuotedName, start,
                           QuotedEnd(s, i + 2, q, false)});
        } else if (IsIdentStart(c)) {
            std::size_t j = i + 1;
            while (j < n && IsIdentChar(s[j]))
                ++j;
            out.push_back({TokenKind::Word, start, j});
        } else if (c == '$') {
            const std::size_t tag = DollarTagLength(s, i);
            if (tag > 0) {
                const std::string_view t = s.substr(i, tag);
                // The search begins after the opening tag so that it can't match itself. For $$a$$
                // the tag is 2 long, close is 3 and the token ends at 5. Nothing between the tags
                // is interpreted, quotes and comment marks included.
                const std::size_t close = s.find(t, i + tag);
                out.push_back({TokenKind::String, start, close == std::string_view::npos ? n : close + tag});
            } else if (i + 1 < n && IsDigit(s[i + 1])) {
                std::size_t j = i + 1;
                while (j < n && IsDigit(s[j]))
                    ++j;
                out.push_back({TokenKind::Parameter, start, j});
            } else {
                out.push_back({TokenKind::Other, start, i + 1});
            }
        } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(s[i + 1]))) {
            std::size_t j = i;
            // Dots and underscores are taken without checking their number or place, so 1_000.5 is
            // one token; this only finds the boundary and does not validate the number.
            while (j < n && (IsDigit(s[j]) || s[j] == '.' || s[j] == '_'))
                ++j;
            if (j < n && (s[j] == 'e' || s[j] == 'E')) {
                // The exponent is looked at through k and joined only if a digit follows. 1.5e-3
                // is one number, while 12e+x gives 12, the word e, the operator + and the word x.
                std::size_t k = j + 1;
                if (k < n && (s[k] == '+' || s[k] == '-'))
                    ++k;
                if (k < n && IsDigit(s[k])) {
                    j = k;
                    while (j < n && IsDigit(s[j]))
                        ++j;
                }
            }
            out.push_back({TokenKind::Number, start, j});
        } else if (c == '?') {
            out.push_back({TokenKind::Parameter, start, i + 1});
        } else if (c == ':' && i + 1 < n && s[i + 1] == ':') {
            // Tested before :name so that in a::int the second colon isn't taken for the start of
            // a parameter.
            out.push_back({TokenKind::Operator, start, i + 2});
        } else if (c == ':' && i + 1 < n && IsIdentStart(s[i + 1])) {
            std::size_t j = i + 1;
            while (j < n && IsIdentChar(s[j]))
                ++j;
            out.push_back({TokenKind::Parameter, start, j});
        } else if (IsOperatorChar(c)) {
            std::size_t j = i;
            // The run is greedy, so <= or ->> is one token, but in a+--note it stops after + and
            // the next round skips the comment.
            while (j < n && IsOperatorChar(s[j])) {
                // A comment start ends an operator.
                if ((s[j] == '-' && j + 1 < n && s[j + 1] == '-') ||
                    (s[j] == '/' && j + 1 < n && s[j + 1] == '*')) {
                    break;
                }
                ++j;
            }
            if (j == i)
                j = i + 1;
            out.push_back({TokenKind::Operator, start, j});
        } else if (c == '(' || c == ')' || c == '[' || c == ']' || c == ',' || c == ';' || c == '.') {
            out.push_back({TokenKind::Punctuation, start, i + 1});
        } else {
            out.push_back({TokenKind::Other, start, i + 1});
        }
        // Each branch above has pushed a token ending beyond start, so back() is valid and the
        // loop always advances.
        i = out.back().end;
    }
    return out;
}

// Only A to Z change; other bytes are copied, so the length stays the same and multibyte
// characters remain intact.
std::string FoldCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The kind check keeps a quoted "select" from passing as the keyword. Equal lengths make every
// index below valid in both texts, and only the token's side is folded, so a w with capitals would
// never match.
bool IsWord(std::string_view sql, const Token& t, std::string_view w) {
    if (t.kind != TokenKind::Word || t.end - t.begin != w.size())
        return false;
    for (std::size_t k = 0; k < w.size(); ++k) {
        char c = sql[t.begin + k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != w[k])
            return false;
    }
    return true;
}

std::string QuotedNameValue(std::string_view text) {
    if (text.size() >= 2 && (text[0] == 'u' || text[0] == 'U') && text[1] == '&')
        text.remove_prefix(2);
    // Text without an opening quote is returned as it is, not folded.
    if (text.empty() || text.front() != '"')
        return std::string(text);
    text.remove_prefix(1);
    // The closing quote is optional because an unterminated name token runs to the end of the
    // statement.
    if (!text.empty() && text.back() == '"')
        text.remove_suffix(1);
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        // One quote of each pair is kept and the other skipped: "a""b" yields a"b.
        out += text[k];
        if (text[k] == '"' && k + 1 < text.size() && text[k + 1] == '"')
            ++k;
    }
    return out;
}

// The first byte must be the quote itself, which is what turns away E'' and the other prefixed
// forms. 'it''s' yields it's, and '' succeeds with an empty value.
bool PlainStringValue(std::string_view text, std::string& value) {
    if (text.size() < 2 || text.front() != '\'' || text.back() != '\'')
        return false;
    text = text.substr(1, text.size() - 2);
    // value is left alone if the checks above fail, but a refusal inside the loop leaves it partly
    // filled, so callers should use it only after true.
    value.clear();
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\'') {
            if (k + 1 < text.size() && text[k + 1] == '\'') {
                value += '\'';
                ++k;
                continue;
            }
            return false;  // a lone quote inside: not one plain literal
        }
        value += text[k];
    }
    return true;
}

}  // namespace dblib::catalog
