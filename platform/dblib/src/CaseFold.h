// Case folding of keys, keywords and names, byte by byte: the connection
// string's keys, SQL keywords and SQL Anywhere's names compare without
// regard to case.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace dorvane::dblib {

inline std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

inline std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace dorvane::dblib
