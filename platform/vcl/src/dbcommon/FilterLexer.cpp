// Tokenizer for filter expression texts (see FilterLexer.h). Numbers always use
// '.' as decimal point, whatever the locale, so a filter means the same thing on
// every machine.
#include "FilterLexer.h"

namespace vcl::detail {
namespace {

// Cuts a filter text into tokens in one left-to-right pass. The character tests choose the branch
// for the next token, and a branch moves the shared index past what it consumed before it adds the
// token. PositionCounter turns byte offsets into the character positions that tokens and errors
// carry, and Shown makes an offending character printable. Bytes from 0x80 up count as name
// characters, so UTF-8 words pass through whole without being decoded. The closing End token gives
// the parser something to stop on.
bool IsNameStart(char c) {
    // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and miss
    // the 0x80 test.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || IsDigit(c);
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// positions count characters, not bytes: the continuation bytes of a multibyte
// UTF-8 character do not count. Tokens come in text order, so the count runs on.
class PositionCounter {
  public:
    explicit PositionCounter(std::string_view text) : text_(text) {}
    // Resumes from the byte the previous call reached, so a whole text costs one scan; only an
    // earlier byteIndex starts over. For "é=1" (bytes C3 A9 3D 31), At(2) counts C3, passes over
    // A9 and returns 2, the position of '='.
    int At(std::size_t byteIndex) {
        if (byteIndex < byte_) {
            byte_ = 0;
            chars_ = 0;
        }
        for (; byte_ < byteIndex && byte_ < text_.size(); ++byte_) {
            // Continuation bytes have the bit form 10xxxxxx, so the top two bits equal 0x80 for
            // them alone.
            if ((static_cast<unsigned char>(text_[byte_]) & 0xC0) != 0x80) {
                ++chars_;
            }
        }
        return chars_ + 1;
    }

  private:
    std::string_view text_;
    std::size_t byte_ = 0;
    int chars_ = 0;
};

// A character as an error message shows it: control characters by their code.
std::string Shown(char c) {
    const auto u = static_cast<unsigned char>(c);
    // The code is printed in decimal: DEL becomes "#127".
    return u < 0x20 || u == 0x7F ? "#" + std::to_string(u) : std::string(1, c);
}

}  // namespace

std::vector<TFilterToken> TokenizeFilter(std::string_view text) {
    std::vector<TFilterToken> tokens;
    PositionCounter positions(text);
    std::size_t i = 0;
    // Takes the token's start, because i is already past the token when this runs.
    const auto add = [&](TFilterTokenKind kind, std::size_t start, std::string value) {
        tokens.push_back({kind, std::move(value), positions.At(start)});
    };
    while (i < text.size()) {
        const char c = text[i];
        const std::size_t start = i;
        if (IsSpace(c)) {
            ++i;
        } else if (IsNameStart(c)) {
            while (i < text.size() && IsNameChar(text[i])) {
                ++i;
            }
            // Keywords come out as Name too; the parser tells them apart by their text.
            add(TFilterTokenKind::Name, start, std::string(text.substr(start, i - start)));
        } else if (IsDigit(c) || (c == '.' && i + 1 < text.size() && IsDigit(text[i + 1]))) {
            // Takes no digits when the number begins with a dot, as in ".5"; the next step then
            // consumes the dot.
            while (i < text.size() && IsDigit(text[i])) {
                ++i;
            }
            // Digits after the dot are optional, so "5." is one number. A second dot is not taken:
            // "1.2.3" gives "1.2" and ".3".
            if (i < text.size() && text[i] == '.') {
                ++i;
                while (i < text.size() && IsDigit(text[i])) {
                    ++i;
                }
            }
            if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
                // j looks ahead so that i moves only when the exponent has a digit. "2e+3" is
                // taken whole; for "2e+" i stays on the 'e', which the check below then rejects.
                std::size_t j = i + 1;
                if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
                    ++j;
                }
                if (j < text.size() && IsDigit(text[j])) {
                    i = j;
                    while (i < text.size() && IsDigit(text[i])) {
                        ++i;
                    }
                }
            }
            // A number may not run into a word: "12abc" fails at position 3 instead of giving the
            // number 12 and the name abc.
            if (i < text.size() && IsNameStart(text[i])) {
                throw FilterSyntaxError("Invalid filter expression character: '" + Shown(text[i]) + "'",
                                        positions.At(i));
            }
            add(TFilterTokenKind::Number, start, std::string(text.substr(start, i - start)));
        } else if (c == '\'' || c == '"' || c == '[') {
            // Texts and quoted names: a doubled closing quote stands for itself.
            const char close = c == '[' ? ']' : c;
            std::string value;
            ++i;
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == close) {
                    // Doubling works for ' and " only: 'it''s' gives it's. In brackets the first ]
                    // ends the name, so a name containing ] has to be written in double quotes.
                    if (close != ']' && i + 1 < text.size() && text[i + 1] == close) {
                        value += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            // The error points at the opening quote, since by now i stands at the end of the text.
            if (!closed) {
                throw FilterSyntaxError(
                    c == '\'' ? "Unterminated string constant" : "Unterminated field name",
                    positions.At(start));
            }
            // An empty text constant '' is a valid value, but an empty name cannot refer to a
            // field.
            if (c != '\'' && value.empty()) {
                throw FilterSyntaxError("Field name expected", positions.At(start));
            }
            add(c == '\'' ? TFilterTokenKind::Text : TFilterTokenKind::QuotedName, start, std::move(value));
        } else {
            TFilterTokenKind kind = TFilterTokenKind::End;
            std::size_t length = 1;
            const char next = i + 1 < text.size() ? text[i + 1] : '\0';
            switch (c) {
                case '(':
                    kind = TFilterTokenKind::LParen;
                    break;
                case ')':
                    kind = TFilterTokenKind::RParen;
                    break;
                case ',':
                    kind = TFilterTokenKind::Comma;
                    break;
                case '=':
                    kind = TFilterTokenKind::EQ;
                    break;
                case '+':
                    kind = TFilterTokenKind::Plus;
                    break;
                case '-':
                    kind = TFilterTokenKind::Minus;
                    break;
                case '*':
                    kind = TFilterTokenKind::Star;
                    break;
                case '/':
                    kind = TFilterTokenKind::Slash;
                    break;
                case '<':
                    // The longer operator is tried first; otherwise "<=" would split into '<' and
                    // '='. With a space between them they do stay two tokens.
                    if (next == '>') {
                        kind = TFilterTokenKind::NE;
                        length = 2;
                    } else if (next == '=') {
                        kind = TFilterTokenKind::LE;
                        length = 2;
                    } else {
                        kind = TFilterTokenKind::LT;
                    }
                    break;
                case '>':
                    if (next == '=') {
                        kind = TFilterTokenKind::GE;
                        length = 2;
                    } else {
                        kind = TFilterTokenKind::GT;
                    }
                    break;
                default:
                    // Only ASCII reaches here: bytes of multibyte characters start names.
                    throw FilterSyntaxError("Invalid filter expression character: '" + Shown(c) + "'",
                                            positions.At(start));
            }
            i += length;
            add(kind, start, std::string(text.substr(start, length)));
        }
    }
    // Its position is one past the last character, so "unexpected end" errors point there. An
    // empty text yields just this token, at position 1.
    add(TFilterTokenKind::End, text.size(), "");
    return tokens;
}

// Quoted names are shown in brackets even if they were written in double quotes, because the token
// no longer knows which form was used.
std::string DescribeToken(const TFilterToken& Token) {
    switch (Token.Kind) {
        case TFilterTokenKind::End:
            return "end of expression";
        case TFilterTokenKind::Text:
            return "'" + Token.Text + "'";
        case TFilterTokenKind::QuotedName:
            return "[" + Token.Text + "]";
        default:
            return "'" + Token.Text + "'";
    }
}

}  // namespace vcl::detail
