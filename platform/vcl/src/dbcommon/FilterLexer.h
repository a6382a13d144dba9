// The tokens of a filter expression text: names (plain, [bracketed] or
// "double-quoted"), '...' text constants, numbers, operators and punctuation,
// each with its 1-based character position so that an error can point at it.
// The lexer knows nothing of fields or types; the parser (FilterParser.cpp) and
// the tree maker (FilterExpr.cpp) give the tokens their meaning.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vcl::detail {

enum class TFilterTokenKind {
    End,
    Name,        // plain word: a field, a function or a keyword
    QuotedName,  // [name] or "name": always a field
    Text,        // 'text'
    Number,      // 12, 1.5, 2e3
    LParen,
    RParen,
    Comma,
    EQ,
    NE,
    LT,
    GT,
    LE,
    GE,
    Plus,
    Minus,
    Star,
    Slash,
};

struct TFilterToken {
    TFilterTokenKind Kind = TFilterTokenKind::End;
    std::string Text;  // the name or constant without its quotes; the operator as written
    int Position = 0;  // 1-based character (not byte) position of its first character
};

// Thrown by the lexer and the parser; turned into the framework's database error
// at the public entry points.
class FilterSyntaxError : public std::runtime_error {
  public:
    FilterSyntaxError(const std::string& message, int Position)
        : std::runtime_error(message), position_(Position) {}
    int Position() const { return position_; }

  private:
    int position_;
};

// Splits text into tokens, ending with one End token. Throws FilterSyntaxError
// for an unterminated constant or name and for a character that no token takes.
std::vector<TFilterToken> TokenizeFilter(std::string_view text);

// How a token is named in "... expected but %s found" messages.
std::string DescribeToken(const TFilterToken& token);

}  // namespace vcl::detail
