// Text helpers of the system utilities: trimming, case mapping (ASCII and UTF-8),
// comparison, quoting, searching, integer and Boolean text, zero-terminated copies and
// file-name parts.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "Utf8Text.h"
#include "vcl/SysUtils.h"

namespace vcl {

namespace {

// Decodes one UTF-8 character at s[i]; an invalid byte decodes as itself with length 1
// and `valid` false, so malformed text passes through unchanged.
uint32_t DecodeUtf8(const std::string& s, size_t i, size_t& length, bool& valid) {
    // For the bytes C3 A9 the lead byte gives 3 and asks for one more byte; shifting by 6 and
    // adding 0x29 gives 0xE9. The length stays 1 until the whole sequence has been accepted, so a
    // caller that meets a bad one resumes at the very next byte.
    unsigned char c = static_cast<unsigned char>(s[i]);
    valid = true;
    length = 1;
    if (c < 0x80) {
        return c;
    }
    size_t need = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        need = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        need = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        need = 3;
        cp = c & 0x07;
    } else {
        valid = false;
        return c;
    }
    // The index i + need is that of the last byte required, so equality with the size already
    // means the sequence is cut off.
    if (i + need >= s.size()) {
        valid = false;
        return c;
    }
    for (size_t k = 1; k <= need; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        // Continuation bytes have the form 10xxxxxx; another pattern means the sequence broke off
        // early.
        if ((cc & 0xC0) != 0x80) {
            valid = false;
            return c;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    length = need + 1;
    return cp;
}

// Case pairs of the Latin, Greek and Cyrillic letters.
uint32_t ToUpperCodePoint(uint32_t cp) {
    // The ranges are tested from low to high, and a code point that none of them covers is
    // returned unchanged.
    if (cp >= 'a' && cp <= 'z') {
        return cp - 32;
    }
    if (cp < 0x80) {
        return cp;
    }
    // In this block the lower-case letters lie 32 above the upper-case ones. 0xF7 is the division
    // sign, which has no case.
    if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)) {
        return cp - 32;
    }
    // The upper case of this letter lies outside its own block, so the subtraction above does not
    // apply.
    if (cp == 0xFF) {
        return 0x178;
    }
    if (cp >= 0x100 && cp <= 0x17F) {
        // Latin Extended-A: pairs (even upper, odd lower), except 0x130..0x138 and
        // 0x139..0x148 / 0x179..0x17E where the upper letter is odd.
        if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
            // Here the odd code is the upper-case letter: 0x13A becomes 0x139, while 0x139 stays.
            return (cp % 2 == 0) ? cp - 1 : cp;
        }
        // These have no partner next to them, so the parity rule below would turn the odd ones
        // into unrelated letters.
        if (cp == 0x131 || cp == 0x138 || cp == 0x149 || cp == 0x17F) {
            return cp;
        }
        // Elsewhere in the block the even code is the upper-case letter: 0x101 becomes 0x100.
        return (cp % 2 == 1) ? cp - 1 : cp;
    }
    if (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2) {
        return cp - 32;
    }
    // The final sigma shares its capital with the ordinary sigma. Subtracting 32 would give 0x3A2,
    // which is not a letter.
    if (cp == 0x3C2) {
        return 0x3A3;
    }
    if (cp >= 0x430 && cp <= 0x44F) {
        return cp - 32;
    }
    // This Cyrillic row lies 80 above its capitals: 0x451 becomes 0x401.
    if (cp >= 0x450 && cp <= 0x45F) {
        return cp - 80;
    }
    return cp;
}

// The reverse of ToUpperCodePoint, except where two letters share a capital: the final sigma 0x3C2
// goes up to 0x3A3 and comes back as 0x3C3.
uint32_t ToLowerCodePoint(uint32_t cp) {
    if (cp >= 'A' && cp <= 'Z') {
        return cp + 32;
    }
    if (cp < 0x80) {
        return cp;
    }
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) {
        return cp + 32;
    }
    // Has to come before the block test below, where the even code 0x178 would be raised to 0x179.
    if (cp == 0x178) {
        return 0xFF;
    }
    if (cp >= 0x100 && cp <= 0x17F) {
        if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
            return (cp % 2 == 1) ? cp + 1 : cp;
        }
        // 0x130 is listed here because, being even, it would otherwise become 0x131, a different
        // letter.
        if (cp == 0x130 || cp == 0x131 || cp == 0x138 || cp == 0x149 || cp == 0x17F) {
            return cp;
        }
        return (cp % 2 == 0) ? cp + 1 : cp;
    }
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) {
        return cp + 32;
    }
    if (cp >= 0x410 && cp <= 0x42F) {
        return cp + 32;
    }
    if (cp >= 0x400 && cp <= 0x40F) {
        return cp + 80;
    }
    return cp;
}

// Applies map to one code point at a time and encodes the result again. Bytes that do not decode
// are copied as they are, so malformed text keeps them.
template <class Map>
std::string MapUtf8(const std::string& s, Map map) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t length = 0;
        bool valid = false;
        uint32_t cp = DecodeUtf8(s, i, length, valid);
        if (!valid) {
            out += s[i];
        } else {
            detail::AppendUtf8CodePoint(out, map(cp));
        }
        i += length;
    }
    return out;
}

// Reduces a comparison result to -1, 0 or 1, since the library functions promise just the sign.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

// Accepts leading blanks, one sign and a "$" or "0x" prefix, then needs digits up to the very end:
// " 42" and "-$10" parse, "42 " does not. A number outside low..high may already be stored in
// value when the result is false, so the result must be checked first.
bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Catches empty text, a lone sign and a bare prefix such as "0x".
    if (i >= text.size()) {
        return false;
    }
    uint64_t magnitude = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    // The magnitude is parsed unsigned, so a second sign is refused here and the limits can be
    // tested without signed overflow. Stopping before the end means stray characters.
    auto result = std::from_chars(first, last, magnitude, base);
    if (result.ec != std::errc() || result.ptr != last) {
        return false;
    }
    if (negative) {
        // The negative range reaches one further than the positive one, so 9223372036854775808 is
        // allowed after a minus sign. Subtracting from 0 in unsigned arithmetic then gives the
        // lowest int64_t without overflow.
        if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) {
            return false;
        }
        value = static_cast<int64_t>(0 - magnitude);
    } else {
        // For the 64-bit range, "$FFFFFFFFFFFFFFFF" is taken as a bit pattern and gives -1; the
        // same magnitude in decimal is refused.
        if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            // Hexadecimal may give the full 64-bit pattern.
            if (base != 16 || high != std::numeric_limits<int64_t>::max()) {
                return false;
            }
            value = static_cast<int64_t>(magnitude);
            return true;
        }
        value = static_cast<int64_t>(magnitude);
    }
    // The 32-bit counterpart: "$FFFFFFFF" gives -1 although 4294967295 is above high. With a minus
    // sign, or with more than 32 bits, the ordinary range test below decides.
    if (base == 16 && high == std::numeric_limits<int32_t>::max() && !negative && magnitude <= 0xFFFFFFFFu) {
        value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
        return true;
    }
    return value >= low && value <= high;
}

}  // namespace

std::string Trim(const std::string& s) {
    return TrimLeft(TrimRight(s));
}

std::string TrimLeft(const std::string& s) {
    size_t i = 0;
    // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
    // negative and count as blanks. Control characters are trimmed along with spaces.
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') {
        ++i;
    }
    return s.substr(i);
}

std::string TrimRight(const std::string& s) {
    size_t n = s.size();
    while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ') {
        --n;
    }
    return s.substr(0, n);
}

// Changes ASCII letters and nothing else. Multi-byte UTF-8 characters consist of bytes from 0x80
// up, so they pass through intact; AnsiUpperCase maps those too.
std::string UpperCase(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return out;
}

std::string LowerCase(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return out;
}

// Also maps the non-ASCII letters known to ToUpperCodePoint. The case-insensitive forms of
// AnsiCompareText and StringReplace build on it.
std::string AnsiUpperCase(const std::string& s) {
    return MapUtf8(s, ToUpperCodePoint);
}

std::string AnsiLowerCase(const std::string& s) {
    return MapUtf8(s, ToLowerCodePoint);
}

// Compares bytes as unsigned values, so upper case sorts before lower case: "B" comes before "a".
int CompareStr(const std::string& a, const std::string& b) {
    return Sign(a.compare(b));
}

// Folding to upper case affects the order of the characters between the two alphabets: "_" sorts
// after the letters, so "a_" comes after "AB".
int CompareText(const std::string& a, const std::string& b) {
    return Sign(UpperCase(a).compare(UpperCase(b)));
}

bool SameText(const std::string& a, const std::string& b) {
    return CompareText(a, b) == 0;
}

// UTF-8 byte order is code point order.
int AnsiCompareStr(const std::string& a, const std::string& b) {
    return CompareStr(a, b);
}

int AnsiCompareText(const std::string& a, const std::string& b) {
    // Plain ASCII (field and parameter names, nearly always) compares in
    // place; the first byte of a multi-byte character sends both texts
    // through the full case mapping.
    const size_t n = std::min(a.size(), b.size());
    // The first difference can decide at once, since everything before it was plain ASCII and
    // equal after folding. The result is the same as comparing the two upper-case texts, without
    // building them.
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca >= 0x80 || cb >= 0x80)
            return Sign(AnsiUpperCase(a).compare(AnsiUpperCase(b)));
        const int ua = ca >= 'a' && ca <= 'z' ? ca - 32 : ca;
        const int ub = cb >= 'a' && cb <= 'z' ? cb - 32 : cb;
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
    // The common part is equal here, so what remains to be examined lies in the longer text alone.
    const std::string& longer = a.size() > b.size() ? a : b;
    for (size_t i = n; i < longer.size(); ++i) {
        // The rest of the longer text may hold characters whose upper case
        // is longer or shorter: only ASCII leaves the order to the lengths.
        if (static_cast<unsigned char>(longer[i]) >= 0x80)
            return Sign(AnsiUpperCase(a).compare(AnsiUpperCase(b)));
    }
    // With equal beginnings the shorter text comes first: "ab" against "ABC" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool AnsiSameStr(const std::string& a, const std::string& b) {
    return a == b;
}

bool AnsiSameText(const std::string& a, const std::string& b) {
    return AnsiCompareText(a, b) == 0;
}

std::string QuotedStr(const std::string& s) {
    return AnsiQuotedStr(s, '\'');
}

// Quote characters inside the text are doubled, so it's becomes 'it''s' with the single quote.
// AnsiExtractQuotedStr undoes this.
std::string AnsiQuotedStr(const std::string& s, char quote) {
    std::string out(1, quote);
    for (char c : s) {
        out += c;
        if (c == quote) {
            out += c;
        }
    }
    out += quote;
    return out;
}

// Reads a quoted section and moves p just past its closing quote. When p does not stand on a quote
// it is left alone and the result is empty, so a caller tells that from an empty quoted text by
// whether p moved.
std::string AnsiExtractQuotedStr(const char*& p, char quote) {
    std::string out;
    if (p == nullptr || *p != quote) {
        return out;
    }
    ++p;
    while (*p != '\0') {
        if (*p == quote) {
            // Looking one character ahead stays inside the text, since *p is not the terminator. A
            // doubled quote stands for one character and the section goes on.
            if (p[1] == quote) {
                out += quote;
                p += 2;
                continue;
            }
            ++p;
            return out;
        }
        out += *p++;
    }
    // Reached when the closing quote is absent: the text so far is returned and p stands on the
    // terminator.
    return out;
}

std::string AnsiDequotedStr(const std::string& s, char quote) {
    const char* p = s.c_str();
    std::string out = AnsiExtractQuotedStr(p, quote);
    // Text that does not start with the quote, or that goes on after the closing one, is returned
    // unchanged: 'a'b stays as it is.
    if (s.empty() || s[0] != quote || *p != '\0') {
        return s;
    }
    return out;
}

// Positions count from 1 so that 0 can mean not found. The empty text needs its own test, because
// find would report it at offset 0 and the result would be 1.
size_t Pos(const std::string& sub, const std::string& s) {
    if (sub.empty()) {
        return 0;
    }
    size_t found = s.find(sub);
    return found == std::string::npos ? 0 : found + 1;
}

size_t AnsiPos(const std::string& sub, const std::string& s) {
    return Pos(sub, s);
}

// The index counts from 1, and 0 is treated as 1. Copy("abcdef", 3, 2) gives "cd"; a count beyond
// the end is cut to what is there.
std::string Copy(const std::string& s, size_t index, size_t count) {
    if (index < 1) {
        index = 1;
    }
    if (index > s.size()) {
        return {};
    }
    return s.substr(index - 1, count);
}

std::string StringReplace(const std::string& s, const std::string& oldPattern, const std::string& newPattern,
                          TReplaceFlags flags) {
    // An empty pattern would match at the same place again and again, and with rfReplaceAll the
    // loop would not end.
    if (oldPattern.empty()) {
        return s;
    }
    const bool ignoreCase = flags.Contains(rfIgnoreCase);
    const std::string haystack = ignoreCase ? AnsiUpperCase(s) : s;
    const std::string needle = ignoreCase ? AnsiUpperCase(oldPattern) : oldPattern;
    // Case mapping keeps byte lengths for the letters it maps within one UTF-8 length
    // class except a few; fall back to ASCII folding when lengths differ.
    const bool aligned = haystack.size() == s.size();
    // Matches are located in h, but the text around them is cut from s so that it keeps its own
    // case. The offsets fit both strings just when their byte lengths agree.
    const std::string& h = aligned ? haystack : s;
    const std::string n = aligned ? needle : oldPattern;
    std::string out;
    size_t start = 0;
    while (true) {
        size_t found = h.find(n, start);
        if (found == std::string::npos) {
            break;
        }
        out.append(s, start, found - start);
        out += newPattern;
        // The search goes on behind the match in the source, so inserted text is not examined
        // again: replacing "a" by "aa" in "aba" gives "aabaa".
        start = found + n.size();
        if (!flags.Contains(rfReplaceAll)) {
            break;
        }
    }
    // Adds what follows the last match, or the complete text when nothing matched.
    out.append(s, start, std::string::npos);
    return out;
}

// An ASCII letter or underscore must come first, and digits may follow. Dots and non-ASCII letters
// are refused.
bool IsValidIdent(const std::string& ident) {
    if (ident.empty()) {
        return false;
    }
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!alpha(ident[0])) {
        return false;
    }
    return std::all_of(ident.begin() + 1, ident.end(),
                       [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

std::string IntToStr(int64_t value) {
    return std::to_string(value);
}

std::string UIntToStr(uint64_t value) {
    return std::to_string(value);
}

// The digits argument is a minimum width and does not shorten the result: 255 with 4 digits gives
// "00FF". A negative value appears as its 64-bit pattern, so -1 gives sixteen F characters.
std::string IntToHex(int64_t value, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    uint64_t v = static_cast<uint64_t>(value);
    std::string out;
    // The loop body runs once before the test, so 0 yields "0" rather than an empty text.
    do {
        out.insert(out.begin(), hex[v & 15]);
        v >>= 4;
    } while (v != 0);
    // Comparing as int keeps a negative digits value from turning into a huge padding length.
    if (digits > static_cast<int>(out.size())) {
        out.insert(0, static_cast<size_t>(digits) - out.size(), '0');
    }
    return out;
}

// Parses into a local, so the caller's value stays as it was on failure.
bool TryStrToInt(const std::string& text, int& value) {
    int64_t v = 0;
    if (!ParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v)) {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

// With the full 64-bit range a parsed number cannot fall outside the limits, so value is written
// just when the result is true.
bool TryStrToInt64(const std::string& text, int64_t& value) {
    return ParseInteger(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                        value);
}

int StrToInt(const std::string& text) {
    int value = 0;
    if (!TryStrToInt(text, value)) {
        throw EConvertError("'" + text + "' is not a valid integer value");
    }
    return value;
}

int64_t StrToInt64(const std::string& text) {
    int64_t value = 0;
    if (!TryStrToInt64(text, value)) {
        throw EConvertError("'" + text + "' is not a valid integer value");
    }
    return value;
}

int StrToIntDef(const std::string& text, int defaultValue) {
    int value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

int64_t StrToInt64Def(const std::string& text, int64_t defaultValue) {
    int64_t value = 0;
    return TryStrToInt64(text, value) ? value : defaultValue;
}

// The numeric form of true is "-1". Both forms can be read back by TryStrToBool.
std::string BoolToStr(bool value, bool useBoolStrs) {
    if (useBoolStrs) {
        return value ? "True" : "False";
    }
    return value ? "-1" : "0";
}

// The words are tried first, without regard to case. Otherwise a number decides, with nonzero
// meaning true, so "-1" is true and "0" false. The caller's value is untouched on failure.
bool TryStrToBool(const std::string& text, bool& value) {
    std::string t = Trim(text);
    if (SameText(t, "True")) {
        value = true;
        return true;
    }
    if (SameText(t, "False")) {
        value = false;
        return true;
    }
    double d = 0;
    if (TryStrToFloat(t, d)) {
        value = d != 0;
        return true;
    }
    return false;
}

bool StrToBool(const std::string& text) {
    bool value = false;
    if (!TryStrToBool(text, value)) {
        throw EConvertError("'" + text + "' is not a valid boolean value");
    }
    return value;
}

std::string StrPas(const char* s) {
    return s ? std::string(s) : std::string();
}

size_t StrLen(const char* s) {
    return s ? std::strlen(s) : 0;
}

// The destination must have room for maxLen + 1 characters, because the terminator comes after the
// copied part.
char* StrPLCopy(char* dest, const std::string& source, size_t maxLen) {
    size_t n = std::min(source.size(), maxLen);
    std::memcpy(dest, source.data(), n);
    dest[n] = '\0';
    return dest;
}

// A null source gives an empty text. The scan stops at maxLen, so the source needs no terminator
// within that length; the destination needs maxLen + 1 characters.
char* StrLCopy(char* dest, const char* source, size_t maxLen) {
    size_t n = 0;
    if (source) {
        while (n < maxLen && source[n] != '\0') {
            ++n;
        }
        std::memcpy(dest, source, n);
    }
    dest[n] = '\0';
    return dest;
}

// A null pointer counts as an empty text and so equals "".
int StrComp(const char* a, const char* b) {
    return Sign(std::strcmp(a ? a : "", b ? b : ""));
}

int StrIComp(const char* a, const char* b) {
    return CompareText(StrPas(a), StrPas(b));
}

int StrLComp(const char* a, const char* b, size_t maxLen) {
    return Sign(std::strncmp(a ? a : "", b ? b : "", maxLen));
}

// Both texts are copied up to their terminators before being cut to maxLen, so they have to be
// zero-terminated even if longer than maxLen. Case folding covers ASCII letters.
int StrLIComp(const char* a, const char* b, size_t maxLen) {
    std::string sa = StrPas(a).substr(0, maxLen);
    std::string sb = StrPas(b).substr(0, maxLen);
    return CompareText(sa, sb);
}

namespace {
size_t LastSeparator(const std::string& path) {
    // Accepts both kinds of slash and the drive colon, so "C:file.txt" splits after the colon.
    return path.find_last_of("/\\:");
}
}  // namespace

std::string ExtractFileName(const std::string& path) {
    size_t sep = LastSeparator(path);
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// The separator stays with the path, so the path and ExtractFileName's result joined together give
// the original text again.
std::string ExtractFilePath(const std::string& path) {
    size_t sep = LastSeparator(path);
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string ExtractFileExt(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t sep = LastSeparator(path);
    // A dot before the last separator belongs to a directory name: "/a.b/c" has no extension. When
    // there is one, the result includes its dot.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) {
        return {};
    }
    return path.substr(dot);
}

// Cuts off the old extension by its length and appends the new one as given, so the caller
// supplies the dot. "/a.b/c" with ".txt" gives "/a.b/c.txt".
std::string ChangeFileExt(const std::string& path, const std::string& extension) {
    std::string ext = ExtractFileExt(path);
    return path.substr(0, path.size() - ext.size()) + extension;
}

// True just for regular files: a directory gives false, as does a path that stat cannot examine.
// Symbolic links are followed.
bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace vcl
