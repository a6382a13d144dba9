// Checking, quoting and folding names and words written into SQL (see SqlNames.h).
#include "SqlNames.h"

#include <algorithm>
#include <cctype>

namespace dorvane {

namespace {

// Object names are checked by a small scanner: IsSafeObjectName runs ReadPart over one part, or
// two joined by a dot, and ReadPart moves the shared position forward with the help of the two
// character tests. The remaining functions classify a byte or return a new text. The quoting ones
// double the delimiter, so that a quote inside the text cannot end it early.
bool IsIdentifierStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsIdentifierChar(unsigned char c) {
    return IsIdentifierStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#' || c == '@';
}

// Reads one name part at Pos; on success Pos stands after it.
bool ReadPart(std::string_view name, size_t& pos) {
    // Refuses the empty name, and also a dot with nothing after it, as in `owner.`.
    if (pos >= name.size()) {
        return false;
    }
    if (name[pos] == '"') {
        size_t i = pos + 1;
        size_t length = 0;
        while (i < name.size()) {
            if (name[i] == '"') {
                // A doubled quote counts as one character of the name: `"a""b"` gives length 3 and
                // leaves pos at 6, while `""` ends with length 0 and is refused.
                if (i + 1 < name.size() && name[i + 1] == '"') {
                    i += 2;
                    ++length;
                    continue;
                }
                pos = i + 1;
                return length > 0;
            }
            if (name[i] == '\0') {
                return false;
            }
            ++i;
            ++length;
        }
        return false;  // no closing quote
    }
    if (!IsIdentifierStart(static_cast<unsigned char>(name[pos]))) {
        return false;
    }
    ++pos;
    while (pos < name.size() && IsIdentifierChar(static_cast<unsigned char>(name[pos]))) {
        ++pos;
    }
    return true;
}

}  // namespace

bool IsSafeObjectName(std::string_view name) {
    size_t pos = 0;
    if (!ReadPart(name, pos)) {
        return false;
    }
    if (pos < name.size() && name[pos] == '.') {
        ++pos;
        if (!ReadPart(name, pos)) {
            return false;
        }
    }
    // Leftover text refuses the name: `a.b.c` stops at position 3 of 5.
    return pos == name.size();
}

std::string AsciiLower(std::string_view text) {
    std::string folded(text);
    // The unsigned char parameter matters: tolower is undefined for the negative values a signed
    // char would give for bytes from 0x80 up.
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

bool IsWordByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += '"';
    for (char c : name) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

std::string DoubleSingleQuotes(std::string_view text) {
    std::string doubled;
    doubled.reserve(text.size() + 8);
    for (char c : text) {
        doubled += c;
        if (c == '\'') {
            doubled += '\'';
        }
    }
    return doubled;
}

}  // namespace dorvane
