// The binary form written out as text, the way the class library's own writer lays it
// out (see FormFormat.h). The binary is checked on the way: every length against the
// bytes that remain, every name against what the text form can carry. The text is built
// in memory and reaches the output stream only when the whole object has been read.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "FormInternal.h"
#include "vcl/FormFormat.h"

namespace vcl {

namespace {

using namespace formdetail;

constexpr const char* kLineBreak = "\r\n";
// Characters of a string per line, and bytes of binary data per line.
constexpr size_t kStringLineLength = 64;
constexpr size_t kBinaryLineBytes = 32;

bool IsIdentifier(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    auto start = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!start(s[0])) {
        return false;
    }
    for (char c : s) {
        if (!start(c) && !(c >= '0' && c <= '9')) {
            return false;
        }
    }
    return true;
}

bool SameWord(std::string_view a, std::string_view lowerWord) {
    if (a.size() != lowerWord.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lowerWord[i]) {
            return false;
        }
    }
    return true;
}

// Reads long double text as the text reader does; false when it does not come back.
bool ReadsBack(const std::string& text, long double& value) {
    return formdetail::ParseLongDouble(text, value);
}

// A float token needs a point or an exponent where no suffix follows, else it would read
// back as an integer.
std::string AsFloat(std::string text) {
    if (text.find_first_of(".E") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string FormatDigits(const detail::DecimalDigits& d, TFloatFormat format, int precision, int digits) {
    TFormatSettings settings;
    settings.DecimalSeparator = '.';
    settings.ThousandSeparator = '\0';
    return detail::FormatDecimal(d, format, precision, digits, settings);
}

// The class library writes extended floats in its fixed format, 16 significant digits and
// 18 decimals. Those stand when they bring the same value back, or, for a double carried
// as extended (the writer stores double properties so), the same double: 0.1 is
// "0.100000000000000000" as the class library writes it, and a double property reads
// 0.1 from it again. Otherwise the general format with the fewest digits that do, 21 at
// most for an extended.
std::string ExtendedText(long double value) {
    if (value == 0) {
        return std::signbit(value) ? "-0.000000000000000000" : "0.000000000000000000";
    }
    double asDouble = 0;
    const bool isDouble = formdetail::Narrow(value, asDouble) && static_cast<long double>(asDouble) == value;
    auto comesBack = [&](const std::string& text) {
        long double back = 0;
        double backDouble = 0;
        return ReadsBack(text, back) && (back == value || (isDouble && formdetail::Narrow(back, backDouble) &&
                                                           backDouble == asDouble));
    };
    std::string text = FormatDigits(formdetail::LongDoubleDigits(value, 16), ffFixed, 16, 18);
    if (comesBack(text)) {
        return text;
    }
    for (int p = 17; p <= 40; ++p) {
        text = AsFloat(FormatDigits(formdetail::LongDoubleDigits(value, p), ffGeneral, p, 0));
        if (comesBack(text)) {
            break;
        }
    }
    return text;
}

// A single, date or double in the general format with 15 digits, or more where the value
// would not come back through the text reader (which reads long double, then narrows).
template <class T>
std::string GeneralText(T value, int precision) {
    if (value == 0) {
        return std::signbit(value) ? "-0" : "0";
    }
    std::string text;
    for (int p = precision; p <= 40; ++p) {
        text = FormatDigits(formdetail::LongDoubleDigits(value, p), ffGeneral, p, 0);
        long double back = 0;
        T narrowed = 0;
        if (ReadsBack(text, back) && formdetail::Narrow(back, narrowed) && narrowed == value) {
            break;
        }
    }
    return text;
}

class BinaryReader {
  public:
    BinaryReader(const uint8_t* data, size_t size, int64_t base) : data_(data), size_(size), base_(base) {}

    [[noreturn]] void Fail(const std::string& what, size_t at) const {
        throw EReadError(what + " at offset " + std::to_string(base_ + static_cast<int64_t>(at)));
    }
    size_t Pos() const { return pos_; }
    size_t Remaining() const { return size_ - pos_; }
    void Need(size_t n, size_t at) const {
        if (n > Remaining()) {
            Fail("Unexpected end of the form", at);
        }
    }
    uint8_t Peek() const {
        Need(1, pos_);
        return data_[pos_];
    }
    uint8_t Byte() {
        Need(1, pos_);
        return data_[pos_++];
    }
    template <class T>
    T LittleEndian() {
        Need(sizeof(T), pos_);
        std::make_unsigned_t<T> u = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            u = static_cast<std::make_unsigned_t<T>>(
                u | (static_cast<std::make_unsigned_t<T>>(data_[pos_ + i]) << (8 * i)));
        }
        pos_ += sizeof(T);
        return static_cast<T>(u);
    }
    std::string_view Bytes(size_t n) {
        Need(n, pos_);
        std::string_view s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }
    std::string_view ShortString() {
        const uint8_t n = Byte();
        return Bytes(n);
    }
    // A 4-byte length, checked against what remains at `unit` bytes per element.
    size_t Length(size_t unit) {
        const size_t at = pos_;
        const auto n = LittleEndian<int32_t>();
        if (n < 0) {
            Fail("Invalid length", at);
        }
        Need(static_cast<size_t>(n) * unit, pos_);
        return static_cast<size_t>(n);
    }

  private:
    const uint8_t* data_;
    size_t size_;
    int64_t base_;
    size_t pos_ = 0;
};

class TextWriter {
  public:
    explicit TextWriter(BinaryReader& in) : in_(in) {}

    std::string Convert() {
        const std::string_view signature = in_.Bytes(sizeof kFormSignature);
        if (std::memcmp(signature.data(), kFormSignature, sizeof kFormSignature) != 0) {
            in_.Fail("Invalid stream format", 0);
        }
        Object(0);
        return std::move(out_);
    }

  private:
    void Indent(int level) { out_.append(static_cast<size_t>(level) * 2, ' '); }
    void NewLine(int level) {
        out_ += kLineBreak;
        Indent(level);
    }
    void Enter(int depth, size_t at) const {
        if (depth > kMaxFormDepth) {
            in_.Fail("Form nested too deeply", at);
        }
    }

    std::string_view Name(std::string_view s, size_t at, bool mayBeEmpty) const {
        if (!(mayBeEmpty && s.empty()) && !IsIdentifier(s)) {
            in_.Fail("Invalid name", at);
        }
        return s;
    }

    // Child positions and order values: the 32-bit tags.
    int32_t SmallInteger() {
        const size_t at = in_.Pos();
        switch (in_.Byte()) {
            case vaInt8:
                return in_.LittleEndian<int8_t>();
            case vaInt16:
                return in_.LittleEndian<int16_t>();
            case vaInt32:
                return in_.LittleEndian<int32_t>();
            default:
                in_.Fail("Integer expected", at);
        }
    }

    void Object(int level) {
        const size_t start = in_.Pos();
        Enter(level + 1, start);
        uint8_t flags = 0;
        if ((in_.Peek() & 0xF0) == 0xF0) {
            flags = in_.Byte() & 0x0F;
            if ((flags & ~7) != 0) {
                in_.Fail("Invalid object flags", start);
            }
        }
        int32_t position = 0;
        if ((flags & 2) != 0) {
            position = SmallInteger();
        }
        size_t at = in_.Pos();
        const std::string_view className = Name(in_.ShortString(), at, false);
        at = in_.Pos();
        const std::string_view name = Name(in_.ShortString(), at, true);
        Indent(level);
        out_ += (flags & 1) != 0 ? "inherited " : (flags & 4) != 0 ? "inline " : "object ";
        if (!name.empty()) {
            out_ += name;
            out_ += ": ";
        }
        out_ += className;
        if ((flags & 2) != 0) {
            out_ += " [" + std::to_string(position) + "]";
        }
        out_ += kLineBreak;
        while (in_.Peek() != 0) {
            Property(level + 1, level + 1, false);
        }
        in_.Byte();
        while (in_.Peek() != 0) {
            Object(level + 1);
        }
        in_.Byte();
        Indent(level);
        out_ += "end";
        out_ += kLineBreak;
    }

    // One `Name = value` line at `level`; `depth` counts the nesting for the limit.
    void Property(int level, int depth, bool inItem) {
        const size_t at = in_.Pos();
        const std::string_view name = in_.ShortString();
        // Dotted identifiers; the first may not be a word that ends the properties.
        size_t from = 0;
        for (;;) {
            const size_t dot = name.find('.', from);
            Name(name.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from), at,
                 false);
            if (dot == std::string_view::npos) {
                break;
            }
            from = dot + 1;
        }
        const std::string_view first = name.substr(0, name.find('.'));
        if (SameWord(first, "end") ||
            (!inItem &&
             (SameWord(first, "object") || SameWord(first, "inherited") || SameWord(first, "inline")))) {
            in_.Fail("Invalid property name", at);
        }
        Indent(level);
        out_ += name;
        out_ += " = ";
        Value(level, depth, false);
        out_ += kLineBreak;
    }

    void Value(int level, int depth, bool inList) {
        const size_t at = in_.Pos();
        const uint8_t tag = in_.Byte();
        switch (tag) {
            case vaNull:
                if (inList) {
                    in_.Fail("Invalid property value", at);  // unreachable: 0 ends the list
                }
                out_ += "Null";
                return;
            case vaList:
                Enter(depth + 1, at);
                out_ += '(';
                while (in_.Peek() != 0) {
                    NewLine(level + 1);
                    Value(level + 1, depth + 1, true);
                }
                in_.Byte();
                out_ += ')';
                return;
            case vaInt8:
                out_ += std::to_string(in_.LittleEndian<int8_t>());
                return;
            case vaInt16:
                out_ += std::to_string(in_.LittleEndian<int16_t>());
                return;
            case vaInt32:
                out_ += std::to_string(in_.LittleEndian<int32_t>());
                return;
            case vaInt64:
                out_ += std::to_string(in_.LittleEndian<int64_t>());
                return;
            case vaExtended: {
                const std::string_view bytes = in_.Bytes(10);
                long double v = 0;
                if (!ExtendedFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), v) ||
                    !std::isfinite(v)) {
                    in_.Fail("Invalid floating point value", at);
                }
                out_ += ExtendedText(v);
                return;
            }
            case vaDouble: {
                const double v = Double(at);
                // Read back as extended; what a double property gets from it is this value.
                out_ += GeneralOrFixedDouble(v);
                return;
            }
            case vaSingle: {
                const auto bits = in_.LittleEndian<uint32_t>();
                float v = 0;
                std::memcpy(&v, &bits, sizeof v);
                if (!std::isfinite(v)) {
                    in_.Fail("Invalid floating point value", at);
                }
                out_ += GeneralText(v, 15) + "s";
                return;
            }
            case vaDate:
                out_ += GeneralText(Double(at), 15) + "d";
                return;
            case vaCurrency:
                out_ += std::to_string(in_.LittleEndian<int64_t>()) + "c";
                return;
            case vaString:
                String8(in_.ShortString(), level);
                return;
            case vaLString:
            case vaUTF8String:
                String8(in_.Bytes(in_.Length(1)), level);
                return;
            case vaWString: {
                const size_t n = in_.Length(2);
                std::u16string units(n, u'\0');
                for (size_t i = 0; i < n; ++i) {
                    units[i] = static_cast<char16_t>(in_.LittleEndian<uint16_t>());
                }
                String16(units, level);
                return;
            }
            case vaIdent: {
                const std::string_view ident = Name(in_.ShortString(), at + 1, false);
                // The text reader takes Null for vaNull, which cannot be an item of a list.
                if (inList && SameWord(ident, "null")) {
                    in_.Fail("Invalid property value", at);
                }
                out_ += ident;
                return;
            }
            case vaFalse:
                out_ += "False";
                return;
            case vaTrue:
                out_ += "True";
                return;
            case vaNil:
                out_ += "nil";
                return;
            case vaBinary:
                Binary(in_.Bytes(in_.Length(1)), level);
                return;
            case vaSet: {
                out_ += '[';
                bool firstElement = true;
                for (;;) {
                    const size_t elementAt = in_.Pos();
                    const std::string_view element = in_.ShortString();
                    if (element.empty()) {
                        break;
                    }
                    if (!firstElement) {
                        out_ += ", ";
                    }
                    out_ += Name(element, elementAt, false);
                    firstElement = false;
                }
                out_ += ']';
                return;
            }
            case vaCollection:
                Collection(level, depth + 1, at);
                return;
            default:
                in_.Fail("Invalid property value", at);
        }
    }

    double Double(size_t at) {
        const auto bits = in_.LittleEndian<uint64_t>();
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) {
            in_.Fail("Invalid floating point value", at);
        }
        return v;
    }

    // A double goes out like an extended when the class library's 16 digits bring the
    // same double back, else with the digits a double needs.
    static std::string GeneralOrFixedDouble(double v) {
        if (v == 0) {
            return std::signbit(v) ? "-0.000000000000000000" : "0.000000000000000000";
        }
        const std::string text = FormatDigits(formdetail::LongDoubleDigits(v, 16), ffFixed, 16, 18);
        long double back = 0;
        double narrowed = 0;
        if (ReadsBack(text, back) && formdetail::Narrow(back, narrowed) && narrowed == v) {
            return text;
        }
        return AsFloat(GeneralText(v, 17));
    }

    void Collection(int level, int depth, size_t at) {
        Enter(depth, at);
        out_ += '<';
        while (in_.Peek() != 0) {
            const size_t itemAt = in_.Pos();
            Enter(depth + 1, itemAt);
            NewLine(level + 1);
            out_ += "item";
            const uint8_t next = in_.Peek();
            if (next == vaInt8 || next == vaInt16 || next == vaInt32) {
                out_ += " [" + std::to_string(SmallInteger()) + "]";
            }
            const size_t listAt = in_.Pos();
            if (in_.Byte() != vaList) {
                in_.Fail("Invalid collection item", listAt);
            }
            out_ += kLineBreak;
            while (in_.Peek() != 0) {
                Property(level + 2, depth + 1, true);
            }
            in_.Byte();
            Indent(level + 1);
            out_ += "end";
        }
        in_.Byte();
        out_ += '>';
    }

    void Binary(std::string_view bytes, int level) {
        static const char hex[] = "0123456789ABCDEF";
        out_ += '{';
        for (size_t i = 0; i < bytes.size(); i += kBinaryLineBytes) {
            NewLine(level + 1);
            const size_t end = std::min(bytes.size(), i + kBinaryLineBytes);
            for (size_t k = i; k < end; ++k) {
                const auto b = static_cast<unsigned char>(bytes[k]);
                out_ += hex[b >> 4];
                out_ += hex[b & 15];
            }
        }
        out_ += '}';
    }

    // 8-bit strings hold the application's text, UTF-8: each character goes out as its
    // UTF-16 units; a byte that is no part of valid UTF-8 as the unit of its value.
    void String8(std::string_view bytes, int level) {
        std::u16string units;
        formdetail::AppendUtf16(bytes, units, false);
        String16(units, level);
    }

    // Quoted runs of printable ASCII and #n for the rest, 64 characters a line.
    void String16(const std::u16string& s, int level) {
        if (s.empty()) {
            out_ += "''";
            return;
        }
        auto plain = [](char16_t u) { return u >= 0x20 && u < 0x7F && u != u'\''; };
        if (s.size() > kStringLineLength) {
            NewLine(level + 1);
        }
        size_t lineStart = 0;
        size_t i = 0;
        while (i < s.size()) {
            if (plain(s[i])) {
                out_ += '\'';
                do {
                    out_ += static_cast<char>(s[i]);
                    ++i;
                } while (i < s.size() && plain(s[i]) && i - lineStart < kStringLineLength);
                out_ += '\'';
            } else {
                out_ += '#';
                out_ += std::to_string(static_cast<unsigned>(s[i]));
                ++i;
            }
            if (i - lineStart >= kStringLineLength && i < s.size()) {
                out_ += " +";
                NewLine(level + 1);
                lineStart = i;
            }
        }
    }

    BinaryReader& in_;
    std::string out_;
};

}  // namespace

void ObjectBinaryToText(TStream& input, TStream& output) {
    const int64_t start = input.Position();
    const int64_t size = input.Size() - start;
    std::string data(static_cast<size_t>(size > 0 ? size : 0), '\0');
    input.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
    BinaryReader reader(reinterpret_cast<const uint8_t*>(data.data()), data.size(), start);
    TextWriter writer(reader);
    std::string text;
    try {
        text = writer.Convert();
    } catch (...) {
        input.SetPosition(start);
        throw;
    }
    input.SetPosition(start + static_cast<int64_t>(reader.Pos()));
    output.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

}  // namespace vcl
