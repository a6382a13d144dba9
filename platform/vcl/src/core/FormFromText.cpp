// The text form read into the binary form: a lexer over the whole text held in memory,
// and a recursive parser that writes the binary as it goes into a buffer of its own. The
// buffer reaches the output stream only when the whole form has been read, so a bad form
// leaves the output untouched. See FormFormat.h for the dialect.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "FormInternal.h"
#include "vcl/FormFormat.h"

namespace vcl {

namespace {

using namespace formdetail;

// Keywords such as object, end or true have no kind of their own: they arrive as Ident and the
// parser decides by context. Decimal and $ hexadecimal numbers both arrive as Integer.
enum class Tok { Eof, Ident, Integer, Float, String, Binary, Symbol };

// The value fields are meaningful just for the kind named beside them; the rest keep their
// defaults. text is a view into the source, so a token must not outlive the text given to the
// lexer.
struct Token {
    Tok kind = Tok::Eof;
    std::string_view text;  // the source text of the token (for strings: all its pieces)
    int line = 1;
    int column = 1;
    char symbol = 0;       // Tok::Symbol
    int64_t integer = 0;   // Tok::Integer
    char floatSuffix = 0;  // Tok::Float: 0, 's', 'c' or 'd'
    std::u16string units;  // Tok::String
    std::string bytes;     // Tok::Binary
};

// Plain ASCII comparisons keep the result independent of the locale and well defined for bytes
// above 127, where char may be negative.
bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Returns -1 for a character that is no hex digit, so callers test the sign before they use the
// value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// Folds case in the first argument alone; the second must already be in lower case or the words
// cannot match.
bool SameWord(std::string_view a, std::string_view lowerWord) {
    if (a.size() != lowerWord.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != lowerWord[i]) {
            return false;
        }
    }
    return true;
}

// Splits the text into tokens, one ahead. Blanks are space, tab, CR and LF; every other
// control character and any byte above 127 outside quotes is an error.
class Lexer {
  public:
    // Skipping a UTF-8 byte order mark also moves the line start, so the first character after it
    // is still column 1. The closing Next() loads the first token, which means that construction
    // itself can throw on bad text.
    explicit Lexer(std::string_view text) : text_(text) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
            pos_ = 3;
            lineStart_ = 3;
        }
        Next();
    }

    const Token& Current() const { return token_; }

    // Reports the start of the current token. Parser checks therefore run before Next() where the
    // error should point at the offending token.
    [[noreturn]] void Fail(const std::string& what) const {
        throw EParserError(what, token_.line, token_.column);
    }
    // Reports an exact byte offset, which must lie on the line being scanned because the column is
    // counted from lineStart_. Columns count bytes: a tab is one column, and a two-byte UTF-8
    // character is two.
    [[noreturn]] void FailAt(const std::string& what, size_t at) const {
        throw EParserError(what, line_, static_cast<int>(at - lineStart_) + 1);
    }

    // Replaces the current token, so references from Current() see the new one afterwards. A
    // lexical error in the following token surfaces here, while the parser is still finishing the
    // one before it.
    void Next() {
        SkipBlanks();
        // A fresh token clears the suffix, string units and bytes left by the previous one; the
        // string and binary scanners append to these and rely on them being empty.
        token_ = Token{};
        // The position is taken before scanning because binary data may run over several lines and
        // move line_ on.
        token_.line = line_;
        token_.column = static_cast<int>(pos_ - lineStart_) + 1;
        const size_t start = pos_;
        if (pos_ >= text_.size()) {
            token_.kind = Tok::Eof;
            return;
        }
        const char c = text_[pos_];
        if (IsIdentStart(c)) {
            while (pos_ < text_.size() && IsIdentChar(text_[pos_])) {
                ++pos_;
            }
            token_.kind = Tok::Ident;
        } else if (IsDigit(c) || c == '-') {
            LexNumber();
        } else if (c == '$') {
            LexHex();
        } else if (c == '\'' || c == '#') {
            LexString();
        } else if (c == '{') {
            LexBinary();
        } else if (std::strchr("=:.[](),<>+", c) != nullptr) {
            ++pos_;
            token_.kind = Tok::Symbol;
            token_.symbol = c;
        } else {
            FailAt("Invalid character", pos_);
        }
        // Covers the full source span, including a float suffix: for 1.5s it is 1.5s, while
        // FloatText() gives 1.5.
        token_.text = text_.substr(start, pos_ - start);
    }

    // Blanks only until the end of the text.
    bool AtEnd() const { return token_.kind == Tok::Eof; }

  private:
    void SkipBlanks() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            // Lines are counted at LF alone, so a CR LF pair is one line break.
            if (c == '\n') {
                ++pos_;
                ++line_;
                lineStart_ = pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else {
                break;
            }
        }
    }

    // [-]digits, then for a float [.digits][(e|E)[+|-]digits], then an optional suffix
    // s, c or d. Nothing of an identifier may follow directly.
    void LexNumber() {
        const size_t start = pos_;
        // The minus belongs to the number token and needs a decimal digit right behind it: "- 5"
        // and "-$10" are both rejected.
        if (text_[pos_] == '-') {
            ++pos_;
        }
        if (pos_ >= text_.size() || !IsDigit(text_[pos_])) {
            FailAt("Number expected", pos_);
        }
        while (pos_ < text_.size() && IsDigit(text_[pos_])) {
            ++pos_;
        }
        bool isFloat = false;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (pos_ >= text_.size() || !IsDigit(text_[pos_])) {
                FailAt("Digit expected", pos_);
            }
            while (pos_ < text_.size() && IsDigit(text_[pos_])) {
                ++pos_;
            }
            isFloat = true;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
                ++pos_;
            }
            if (pos_ >= text_.size() || !IsDigit(text_[pos_])) {
                FailAt("Digit expected", pos_);
            }
            while (pos_ < text_.size() && IsDigit(text_[pos_])) {
                ++pos_;
            }
            isFloat = true;
        }
        // Marks the end of the part that can be parsed as a number, before a suffix is consumed.
        const size_t numberEnd = pos_;
        if (pos_ < text_.size()) {
            const char s = Lower(text_[pos_]);
            if (s == 's' || s == 'c' || s == 'd') {
                token_.floatSuffix = s;
                // A suffix makes even plain digits a Float token, so 15000c skips the integer
                // range check below and is converted by the parser's Float().
                isFloat = true;
                ++pos_;
            }
        }
        // Catches input such as 12abc, which would otherwise split into a number and an
        // identifier.
        if (pos_ < text_.size() && IsIdentChar(text_[pos_])) {
            FailAt("Invalid number", start);
        }
        token_.text = text_.substr(start, numberEnd - start);
        if (!isFloat) {
            // Magnitude digits into an unsigned value, then the sign: -2^63 fits as well.
            uint64_t magnitude = 0;
            for (size_t i = start + (text_[start] == '-' ? 1 : 0); i < numberEnd; ++i) {
                const auto digit = static_cast<uint64_t>(text_[i] - '0');
                // Tests before multiplying so that magnitude * 10 + digit cannot wrap. With
                // magnitude 1844674407370955161, a next digit of 5 gives exactly the 64-bit
                // maximum and passes, while 6 lowers the bound to 1844674407370955160 and fails.
                if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
                    FailAt("Integer out of range", start);
                }
                magnitude = magnitude * 10 + digit;
            }
            const bool negative = text_[start] == '-';
            const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
            if (magnitude > limit) {
                FailAt("Integer out of range", start);
            }
            // The subtraction is unsigned, where wrapping is well defined. For
            // -9223372036854775808 the magnitude is 2^63, 0 - 2^63 is again 2^63, and the cast
            // reads those bits as the smallest int64_t; negating a signed value would overflow.
            token_.integer = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
            token_.kind = Tok::Integer;
        } else {
            token_.kind = Tok::Float;
        }
        // Kept apart from the token because Next() sets token_.text to the span with the suffix.
        // It is set for integers too and stays until the next decimal number is scanned.
        floatText_ = text_.substr(start, numberEnd - start);
    }

    // $ and up to 16 hex digits, taken as the bits of a 64-bit integer.
    void LexHex() {
        const size_t start = pos_++;
        uint64_t value = 0;
        int count = 0;
        while (pos_ < text_.size() && HexValue(text_[pos_]) >= 0) {
            // The limit counts digits, leading zeros included, so the shift below cannot push bits
            // out. Sixteen F digits give -1, and $FF gives 255.
            if (++count > 16) {
                FailAt("Integer out of range", start);
            }
            value = (value << 4) | static_cast<uint64_t>(HexValue(text_[pos_]));
            ++pos_;
        }
        if (count == 0 || (pos_ < text_.size() && IsIdentChar(text_[pos_]))) {
            FailAt("Invalid hexadecimal number", start);
        }
        token_.kind = Tok::Integer;
        token_.integer = static_cast<int64_t>(value);
    }

    // Quoted pieces and #n characters written next to one another make one string.
    void LexString() {
        token_.kind = Tok::String;
        // The loop goes on while the next character directly opens another piece, so 'a'#13'b' is
        // one token of three units. A blank ends the token: 'a' 'b' is two strings, which are two
        // items in a list and need a '+' elsewhere.
        while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
            if (text_[pos_] == '#') {
                const size_t start = pos_++;
                uint32_t unit = 0;
                int count = 0;
                const bool hex = pos_ < text_.size() && text_[pos_] == '$';
                if (hex) {
                    ++pos_;
                }
                while (pos_ < text_.size() && (hex ? HexValue(text_[pos_]) >= 0 : IsDigit(text_[pos_]))) {
                    // The value is at most 0xFFFF before each step, so multiplying by 10 or 16
                    // stays far inside 32 bits. A character beyond 0xFFFF is written as two codes:
                    // #$D83D#$DE00 leaves a surrogate pair in units.
                    unit = unit * (hex ? 16 : 10) +
                           static_cast<uint32_t>(hex ? HexValue(text_[pos_]) : text_[pos_] - '0');
                    if (unit > 0xFFFF) {
                        FailAt("Character code out of range", start);
                    }
                    ++pos_;
                    ++count;
                }
                if (count == 0) {
                    FailAt("Character code expected", start);
                }
                token_.units += static_cast<char16_t>(unit);
                continue;
            }
            const size_t start = pos_++;
            size_t pieceStart = pos_;
            // Plain runs are converted in one go when a quote ends them, from pieceStart up to the
            // quote. A string must close on its own line; a longer one is continued with '+'.
            for (;;) {
                if (pos_ >= text_.size() || text_[pos_] == '\r' || text_[pos_] == '\n') {
                    FailAt("Unterminated string", start);
                }
                const char c = text_[pos_];
                if (c == '\'') {
                    Append(pieceStart, pos_);
                    ++pos_;
                    // A doubled quote stands for one quote and starts a new run behind it. For
                    // 'it''s' the runs "it" and "s" are appended with a quote unit between them;
                    // four quotes in a row give a string of one quote.
                    if (pos_ < text_.size() && text_[pos_] == '\'') {
                        token_.units += u'\'';
                        pieceStart = ++pos_;
                        continue;
                    }
                    break;
                }
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                    FailAt("Invalid character in string", pos_);
                }
                ++pos_;
            }
        }
    }

    // Converts source bytes from..to from UTF-8 and appends them to the token's units. An empty
    // range is normal, as for an empty string.
    void Append(size_t from, size_t to) {
        if (!formdetail::AppendUtf16(text_.substr(from, to - from), token_.units, true)) {
            FailAt("Invalid UTF-8 in string", from);
        }
    }

    // { hex digits and blanks }: pairs of digits may not be split by blanks.
    void LexBinary() {
        ++pos_;
        for (;;) {
            SkipBlanks();
            if (pos_ >= text_.size()) {
                // Uses the token's position, the opening brace, since the scan may have ended many
                // lines further down.
                Fail("Unterminated binary data");
            }
            if (text_[pos_] == '}') {
                ++pos_;
                break;
            }
            const int high = HexValue(text_[pos_]);
            // Looks one character ahead only if there is one. A blank in second place yields -1,
            // so "A B" fails while "AB CD" gives two bytes.
            const int low = pos_ + 1 < text_.size() ? HexValue(text_[pos_ + 1]) : -1;
            if (high < 0 || low < 0) {
                FailAt("Invalid binary data", pos_);
            }
            token_.bytes += static_cast<char>((high << 4) | low);
            pos_ += 2;
        }
        token_.kind = Tok::Binary;
    }

  public:
    // The number part of the last float token, without its suffix.
    std::string_view FloatText() const { return floatText_; }

  private:
    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
    size_t lineStart_ = 0;
    Token token_;
    std::string_view floatText_;
};

// The binary under construction.
class BinaryBuilder {
  public:
    void Byte(uint8_t b) { out_ += static_cast<char>(b); }
    void Bytes(const void* data, size_t size) { out_.append(static_cast<const char*>(data), size); }
    template <class T>
    void LittleEndian(T value) {
        using U = std::make_unsigned_t<T>;
        auto u = static_cast<U>(value);
        for (size_t i = 0; i < sizeof(T); ++i) {
            Byte(static_cast<uint8_t>(u >> (8 * i)));
        }
    }
    // The length takes one byte, so a string over 255 bytes would get a truncated length. Callers
    // check this limit first.
    void ShortString(std::string_view s) {
        Byte(static_cast<uint8_t>(s.size()));
        Bytes(s.data(), s.size());
    }
    // The smallest tag that holds the value.
    void Integer(int64_t v) {
        if (v >= INT8_MIN && v <= INT8_MAX) {
            Byte(vaInt8);
            LittleEndian(static_cast<int8_t>(v));
        } else if (v >= INT16_MIN && v <= INT16_MAX) {
            Byte(vaInt16);
            LittleEndian(static_cast<int16_t>(v));
        } else if (v >= INT32_MIN && v <= INT32_MAX) {
            Byte(vaInt32);
            LittleEndian(static_cast<int32_t>(v));
        } else {
            Byte(vaInt64);
            LittleEndian(v);
        }
    }
    size_t Size() const { return out_.size(); }
    const std::string& Data() const { return out_; }

  private:
    std::string out_;
};

// Recursive descent with one token of lookahead. Grammar methods are entered on their first token
// and leave the lexer just behind their last one, with Float() as the exception. The depth
// argument is shared by objects, lists and collections.
class TextParser {
  public:
    TextParser(std::string_view text, int64_t outputStart, TFormLineMap* lineMap)
        : lex_(text), outputStart_(outputStart), lineMap_(lineMap) {}

    // The signature goes first, so offsets taken later by Mark() include it. Exactly one top-level
    // object is accepted; text after its 'end' is an error. The returned reference is valid as
    // long as the parser lives.
    const std::string& Convert() {
        out_.Bytes(kFormSignature, sizeof kFormSignature);
        Object(1);
        if (!lex_.AtEnd()) {
            lex_.Fail("End of text expected");
        }
        return out_.Data();
    }

  private:
    const Token& Cur() const { return lex_.Current(); }
    bool IsSymbol(char c) const { return Cur().kind == Tok::Symbol && Cur().symbol == c; }
    bool IsWord(std::string_view lowerWord) const {
        return Cur().kind == Tok::Ident && SameWord(Cur().text, lowerWord);
    }
    bool AtObjectKeyword() const { return IsWord("object") || IsWord("inherited") || IsWord("inline"); }

    void ExpectSymbol(char c) {
        if (!IsSymbol(c)) {
            lex_.Fail(std::string("'") + c + "' expected");
        }
        lex_.Next();
    }
    // The 255-byte limit makes the result fit ShortString(). The view points into the source text,
    // not into the token, so it stays valid after Next().
    std::string_view Identifier() {
        if (Cur().kind != Tok::Ident) {
            lex_.Fail("Identifier expected");
        }
        if (Cur().text.size() > 255) {
            lex_.Fail("Identifier too long");
        }
        std::string_view s = Cur().text;
        lex_.Next();
        return s;
    }
    // Bounds the recursion, so deeply nested text ends in a parse error before it can exhaust the
    // stack. The top object has depth 1.
    void Enter(int depth) {
        if (depth > kMaxFormDepth) {
            lex_.Fail("Form nested too deeply");
        }
    }
    // Pairs the position the next byte will have in the output stream with the current source
    // line. It must be called before the element writes a byte and before its first token is
    // consumed.
    void Mark() {
        if (lineMap_ != nullptr) {
            lineMap_->emplace_back(outputStart_ + static_cast<int64_t>(out_.Size()), Cur().line);
        }
    }

    // ('object' | 'inherited' | 'inline') [Name ':'] Class ['[' position ']'],
    // properties, children, 'end'.
    void Object(int depth) {
        Enter(depth);
        uint8_t flags = 0;
        if (IsWord("inherited")) {
            // The flags combine as bits: 1 for inherited, 2 for a position, 4 for inline. An
            // inherited object with a position gets the byte 0xF3, an inline one without a
            // position 0xF4, and a plain object usually no flags byte.
            flags = 1;
        } else if (IsWord("inline")) {
            flags = 4;
        } else if (!IsWord("object")) {
            lex_.Fail("'object' expected");
        }
        Mark();
        lex_.Next();
        std::string_view name;
        // The first identifier may be a name or a class; only a following ':' settles it. Without
        // one it is the class, and the name is written as a string of length zero.
        std::string_view className = Identifier();
        if (IsSymbol(':')) {
            lex_.Next();
            name = className;
            className = Identifier();
        }
        bool hasPosition = false;
        int64_t position = 0;
        if (IsSymbol('[')) {
            lex_.Next();
            position = SmallInteger();
            hasPosition = true;
            flags |= 2;
            ExpectSymbol(']');
        }
        // A class name of 240 characters or more would read as a flags byte: a flags
        // byte without flags keeps it apart.
        if (flags != 0 || className.size() >= 0xF0) {
            out_.Byte(static_cast<uint8_t>(0xF0 | flags));
        }
        // The order here is fixed by the binary form: flags, position, class, name. In the text
        // the position comes last, so it is held back until now.
        if (hasPosition) {
            out_.Integer(position);
        }
        out_.ShortString(className);
        out_.ShortString(name);
        // Properties must all come before the first child. Words that end this loop, such as end
        // or inline, cannot start a property name here. At the end of the text, Property() fails
        // and so stops the loop.
        while (!IsWord("end") && !AtObjectKeyword()) {
            Property(depth);
        }
        // A zero length closes the property list. It cannot be mistaken for a property, because a
        // property name has at least one character.
        out_.Byte(0);
        while (!IsWord("end")) {
            if (!AtObjectKeyword()) {
                lex_.Fail("'end' expected");
            }
            Object(depth + 1);
        }
        // Closes the list of children; an object without properties and children thus ends in two
        // zero bytes.
        out_.Byte(0);
        lex_.Next();
    }

    // An integer that the 32-bit tags hold (child positions, order values).
    int64_t SmallInteger() {
        if (Cur().kind != Tok::Integer) {
            lex_.Fail("Integer expected");
        }
        const int64_t v = Cur().integer;
        if (v < INT32_MIN || v > INT32_MAX) {
            lex_.Fail("Integer out of range");
        }
        lex_.Next();
        return v;
    }

    // Name('.'Name)* '=' value.
    void Property(int depth) {
        Mark();
        if (Cur().kind != Tok::Ident) {
            lex_.Fail("Property name expected");
        }
        std::string name(Identifier());
        while (IsSymbol('.')) {
            lex_.Next();
            name += '.';
            name += Identifier();
        }
        // Identifier() limits the single parts; the joined path, dots included, must fit one
        // length byte as well.
        if (name.size() > 255) {
            lex_.Fail("Property name too long");
        }
        out_.ShortString(name);
        ExpectSymbol('=');
        Value(depth, false);
    }

    // Writes one tagged value and moves past it. inList tells that the value is a direct item of a
    // list; a property of a collection item passes false again.
    void Value(int depth, bool inList) {
        // This is a reference to the lexer's current token, so its fields must be used before
        // Next() is called.
        const Token& t = Cur();
        switch (t.kind) {
            case Tok::Integer:
                out_.Integer(t.integer);
                lex_.Next();
                return;
            case Tok::Float:
                Float();
                // Float() leaves its token in place because it reads the suffix and FloatText(),
                // both of which the next token may overwrite.
                lex_.Next();
                return;
            case Tok::String:
                String();
                return;
            case Tok::Binary:
                if (t.bytes.size() > static_cast<size_t>(INT32_MAX)) {
                    lex_.Fail("Binary data too long");
                }
                out_.Byte(vaBinary);
                out_.LittleEndian(static_cast<int32_t>(t.bytes.size()));
                out_.Bytes(t.bytes.data(), t.bytes.size());
                lex_.Next();
                return;
            case Tok::Ident:
                if (IsWord("true")) {
                    out_.Byte(vaTrue);
                } else if (IsWord("false")) {
                    out_.Byte(vaFalse);
                } else if (IsWord("nil")) {
                    out_.Byte(vaNil);
                } else if (IsWord("null")) {
                    // Its tag is the end mark of a list.
                    if (inList) {
                        lex_.Fail("Null cannot be an item of a list");
                    }
                    out_.Byte(vaNull);
                } else {
                    out_.Byte(vaIdent);
                    out_.ShortString(Identifier());
                    // Identifier() has already moved on; falling through to the Next() below would
                    // skip a token.
                    return;
                }
                lex_.Next();
                return;
            case Tok::Symbol:
                if (t.symbol == '[') {
                    Set();
                    return;
                }
                if (t.symbol == '(') {
                    // Lists and collections go one level deeper and are checked against the depth
                    // limit. A set cannot nest and is not counted.
                    List(depth + 1);
                    return;
                }
                if (t.symbol == '<') {
                    Collection(depth + 1);
                    return;
                }
                break;
            case Tok::Eof:
                break;
        }
        lex_.Fail("Property value expected");
    }

    // A float token narrowed to F (failing with `range` where it does not fit), written
    // with `tag` as the little-endian bits of F.
    template <class F, class Bits>
    void NarrowFloat(long double v, TValueType tag, const char* range) {
        static_assert(sizeof(F) == sizeof(Bits));
        F narrowed = 0;
        if (!formdetail::Narrow(v, narrowed)) {
            lex_.Fail(range);
        }
        // Copying the bytes is the well-defined way to get at the bits of a float. For 1.5s they
        // are 0x3FC00000, written as 00 00 C0 3F.
        Bits bits = 0;
        std::memcpy(&bits, &narrowed, sizeof bits);
        out_.Byte(tag);
        out_.LittleEndian(bits);
    }

    void Float() {
        long double v = 0;
        if (!formdetail::ParseLongDouble(lex_.FloatText(), v)) {
            lex_.Fail("Floating point number out of range");
        }
        switch (Cur().floatSuffix) {
            case 's':
                NarrowFloat<float, uint32_t>(v, vaSingle, "Single out of range");
                return;
            case 'd':
                NarrowFloat<double, uint64_t>(v, vaDate, "Date out of range");
                return;
            case 'c': {
                // The text holds the scaled integer (1.5 is 15000c); an integral token is
                // taken digit for digit, others round to nearest, ties to even.
                int64_t raw = 0;
                const std::string_view text = lex_.FloatText();
                // The direct route keeps all digits where long double is no wider than double and
                // would lose integers above 2^53. 15000c is stored as 15000 here; 1.5e4c reaches
                // the same value by the rounding branch, and 2.5c becomes 2.
                if (text.find_first_of(".eE") == std::string_view::npos) {
                    auto result = std::from_chars(text.data(), text.data() + text.size(), raw);
                    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
                        lex_.Fail("Currency out of range");
                    }
                } else {
                    const long double r = std::nearbyint(v);
                    // The upper bound is exclusive because 2^63 itself does not fit int64_t.
                    // Written as a negated range test, the condition also rejects NaN, so the cast
                    // below is defined.
                    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) {
                        lex_.Fail("Currency out of range");
                    }
                    raw = static_cast<int64_t>(r);
                }
                out_.Byte(vaCurrency);
                out_.LittleEndian(raw);
                return;
            }
            default: {
                // A fixed ten bytes are written, since the size of long double differs between
                // platforms.
                uint8_t bytes[10];
                ExtendedToBytes(v, bytes);
                out_.Byte(vaExtended);
                out_.Bytes(bytes, sizeof bytes);
                return;
            }
        }
    }

    // string ('+' string)*.
    void String() {
        // A copy is needed, because Next() replaces the token that holds the units.
        std::u16string units = Cur().units;
        lex_.Next();
        while (IsSymbol('+')) {
            lex_.Next();
            if (Cur().kind != Tok::String) {
                lex_.Fail("String expected");
            }
            units += Cur().units;
            lex_.Next();
        }
        if (units.size() > static_cast<size_t>(INT32_MAX)) {
            lex_.Fail("String too long");
        }
        // 8-bit strings hold the application's text, UTF-8; only a string with a lone
        // surrogate, which UTF-8 cannot carry, goes as UTF-16.
        std::string bytes;
        // The test runs on the joined units, so a surrogate pair split over two pieces still
        // counts as whole and goes out as UTF-8.
        if (formdetail::AppendUtf8(units, bytes)) {
            // UTF-8 may need up to three bytes for one unit, so the earlier check on units does
            // not cover the byte count.
            if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
                lex_.Fail("String too long");
            }
            // The choice depends on bytes, not characters: 100 euro signs are 100 units but 300
            // bytes and take the long form with a four-byte length.
            if (bytes.size() <= 255) {
                out_.Byte(vaString);
                out_.ShortString(bytes);
            } else {
                out_.Byte(vaLString);
                out_.LittleEndian(static_cast<int32_t>(bytes.size()));
                out_.Bytes(bytes.data(), bytes.size());
            }
            return;
        }
        out_.Byte(vaWString);
        // The length counts 16-bit units here, whereas the long 8-bit form counts bytes.
        out_.LittleEndian(static_cast<int32_t>(units.size()));
        for (char16_t u : units) {
            out_.LittleEndian(static_cast<uint16_t>(u));
        }
    }

    // '[' [ident (',' ident)*] ']'
    void Set() {
        lex_.Next();
        out_.Byte(vaSet);
        if (!IsSymbol(']')) {
            // A comma must be followed by another name, so [a,] is an error. [a,b] is written as
            // the tag, 1 a, 1 b and the closing zero, which no name can imitate because names are
            // not empty.
            for (;;) {
                out_.ShortString(Identifier());
                if (!IsSymbol(',')) {
                    break;
                }
                lex_.Next();
            }
        }
        out_.Byte(0);
        ExpectSymbol(']');
    }

    // '(' value* ')'
    void List(int depth) {
        Enter(depth);
        lex_.Next();
        out_.Byte(vaList);
        while (!IsSymbol(')')) {
            // Checked before Value() so that a list left open is reported as a missing ')' and not
            // as a missing value.
            if (lex_.AtEnd()) {
                lex_.Fail("')' expected");
            }
            Value(depth, true);
        }
        out_.Byte(0);
        lex_.Next();
    }

    // '<' ('item' ['[' order ']'] property* 'end')* '>'
    void Collection(int depth) {
        Enter(depth);
        lex_.Next();
        out_.Byte(vaCollection);
        while (!IsSymbol('>')) {
            if (!IsWord("item")) {
                lex_.Fail("'item' expected");
            }
            // An item counts as a level of its own: a collection in the top object has depth 2,
            // its items depth 3, and a list in such an item depth 4.
            Enter(depth + 1);
            lex_.Next();
            if (IsSymbol('[')) {
                lex_.Next();
                // The order value is written only when given, ahead of the list tag that opens the
                // item.
                out_.Integer(SmallInteger());
                ExpectSymbol(']');
            }
            out_.Byte(vaList);
            while (!IsWord("end")) {
                Property(depth + 1);
            }
            // Ends the item's properties; the zero after the loop ends the collection.
            out_.Byte(0);
            lex_.Next();
        }
        out_.Byte(0);
        lex_.Next();
    }

    Lexer lex_;
    BinaryBuilder out_;
    // Position of the output stream where the form will begin, added to buffer offsets in Mark().
    int64_t outputStart_;
    // Null when no map is wanted.
    TFormLineMap* lineMap_;
};

}  // namespace

// Reads from the input's current position to its end and writes at the output's current position.
// The caller's line map may be null; otherwise its former content is replaced on success.
void ObjectTextToBinary(TStream& input, TStream& output, TFormLineMap* lineMap) {
    const int64_t start = input.Position();
    const int64_t size = input.Size() - start;
    // A position beyond the end gives a negative size, which is treated as empty text and then
    // fails for want of an object. The string must outlive the parser, whose tokens point into it.
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    input.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
    TFormLineMap map;
    // The output position is read before anything is written, so the map holds offsets in the
    // whole stream, not offsets within the form.
    TextParser parser(text, output.Position(), lineMap != nullptr ? &map : nullptr);
    std::string binary;
    try {
        binary = parser.Convert();
    } catch (...) {
        // An exception out of Convert() puts the input back where the text began and then goes on
        // to the caller unchanged.
        input.SetPosition(start);
        throw;
    }
    output.WriteBuffer(binary.data(), static_cast<int64_t>(binary.size()));
    // The map is handed over after the write, so a failed conversion or write leaves the caller's
    // map as it was.
    if (lineMap != nullptr) {
        *lineMap = std::move(map);
    }
}

}  // namespace vcl
