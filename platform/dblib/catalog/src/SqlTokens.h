// A lexer for PostgreSQL's (and SQL Anywhere's) SQL text, enough for the
// rewrites: it splits a statement into words, quoted names, literals,
// operators and punctuation with their byte positions, so that a rewrite can
// insert or remove text at exact places and leave the rest untouched. It
// accepts any bytes; an unterminated quote or comment runs to the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dblib::catalog {

enum class TokenKind {
    Word,        // keyword or unquoted identifier
    QuotedName,  // "name"
    String,      // '...', E'...', N'...', B'...', X'...', U&'...', $tag$...$tag$
    Number,
    Parameter,    // $1, ?, :name
    Operator,     // + - * / < > = ~ ! @ # % ^ & | ` and ::
    Punctuation,  // ( ) [ ] , ; .
    Other,
};

struct Token {
    TokenKind kind;
    std::size_t begin;  // byte offsets into the statement
    std::size_t end;
};

// The significant tokens of sql (white space and comments dropped).
std::vector<Token> Tokenize(std::string_view sql);

inline std::string_view TokenText(std::string_view sql, const Token& t) {
    return sql.substr(t.begin, t.end - t.begin);
}

// ASCII lower case, as PostgreSQL folds unquoted identifiers.
std::string FoldCase(std::string_view text);

// True when t is the word w (w given in lower case), without regard to case.
bool IsWord(std::string_view sql, const Token& t, std::string_view w);

// The value of a quoted name token (quotes removed, doubled quotes undone).
std::string QuotedNameValue(std::string_view text);

// The value of a plain '...' string token with doubled quotes undone; false
// for other string forms (E'', dollar quotes, prefixed forms).
bool PlainStringValue(std::string_view text, std::string& value);

}  // namespace dblib::catalog
