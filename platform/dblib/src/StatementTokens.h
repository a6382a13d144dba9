// A small tokenizer for the statements the library answers or reshapes
// itself (connection variables, Call, TRUNCATE TABLE, the identity columns of
// a cursor's select): words, quoted identifiers, string literals, numbers,
// host-variable markers and punctuation, each with its place in the text and
// its parenthesis depth. Comments and blanks are dropped. Any input is
// accepted: an unterminated literal runs to the end of the text.
#pragma once

#include <cctype>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::dblib {

struct SqlToken {
    enum Kind { kWord, kQuotedIdent, kString, kNumber, kMarker, kPunct } kind = kPunct;
    std::string text;   // as written (a word in its own case, a literal with its quotes)
    std::string value;  // a word in upper case, a quoted identifier or literal undoubled
    size_t begin = 0;   // byte offsets in the statement
    size_t end = 0;
    int depth = 0;  // parentheses open before the token
};

std::vector<SqlToken> TokenizeSql(std::string_view sql);

// Reads the quoted text that opens at s[i] with the quote q: a doubled quote
// stands for one, and with backslashes (E'...') a backslash escapes the next
// byte. Appends the text to *value; returns the end after the closing quote,
// or nothing when the text is not closed.
std::optional<size_t> ReadQuoted(std::string_view s, size_t i, char q, bool backslashes, std::string* value);

// The bytes of an unquoted identifier (PostgreSQL's: any byte of a multibyte
// character counts as a letter).
inline bool IsIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80) != 0;
}
inline bool IsIdentChar(char c) {
    return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$';
}

// True when t is the word w (w given in upper case).
inline bool IsWord(const SqlToken& t, std::string_view w) {
    return t.kind == SqlToken::kWord && t.value == w;
}
inline bool IsPunct(const SqlToken& t, std::string_view p) {
    return t.kind == SqlToken::kPunct && t.text == p;
}

// An identifier token as a name: a word as written, a quoted identifier
// undoubled; "" for any other token.
std::string TokenName(const SqlToken& t);

}  // namespace dorvane::dblib
