// Marker scanning for TParams::ParseSQL (see SqlMarkers.h). One pass over the
// text: quoted and commented stretches are copied unchanged, a colon that starts
// a marker is replaced by "?" and its name collected. Unterminated quotes and
// comments simply run to the end of the text; the scanner never fails, so any
// text the server would reject reaches the server unchanged.
#include "SqlMarkers.h"

#include <cstddef>

namespace vcl::detail {
namespace {

bool IsNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above belong to multibyte UTF-8 characters, which
    // PostgreSQL accepts in identifiers too.
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u >= 0x80;
}

bool IsIdentChar(char c) {
    return IsNameChar(c) || c == '$';
}

// Position just past the closing quote of a quoted stretch that opens at pos;
// a doubled quote inside stands for the character itself. With backslash set
// (PostgreSQL's E'...' strings) a backslash escapes the next character.
// On return *closed tells whether the closing quote came before the end of s.
std::size_t SkipQuoted(std::string_view s, std::size_t pos, char quote, bool backslash,
                       bool* closed = nullptr) {
    if (closed != nullptr) {
        *closed = false;
    }
    std::size_t i = pos + 1;
    while (i < s.size()) {
        if (backslash && s[i] == '\\') {
            i += 2;
            continue;
        }
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                i += 2;
                continue;
            }
            if (closed != nullptr) {
                *closed = true;
            }
            return i + 1;
        }
        ++i;
    }
    return s.size();
}

// Block comments nest in PostgreSQL: /* a /* b */ c */ is one comment.
std::size_t SkipBlockComment(std::string_view s, std::size_t pos) {
    std::size_t depth = 0;
    std::size_t i = pos;
    while (i < s.size()) {
        if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            ++depth;
            i += 2;
        } else if (s[i] == '*' && i + 1 < s.size() && s[i + 1] == '/') {
            i += 2;
            if (--depth == 0) {
                return i;
            }
        } else {
            ++i;
        }
    }
    return s.size();
}

// A dollar quote $tag$ ... $tag$ (the tag may be empty). Returns the position
// past the closing tag, or pos when the dollar at pos does not open one.
std::size_t SkipDollarQuoted(std::string_view s, std::size_t pos) {
    std::size_t i = pos + 1;
    if (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        return pos;  // $1 is a positional parameter, not a quote
    }
    while (i < s.size() && IsNameChar(s[i])) {
        ++i;
    }
    if (i >= s.size() || s[i] != '$') {
        return pos;
    }
    const std::string_view tag = s.substr(pos, i - pos + 1);
    const std::size_t close = s.find(tag, i + 1);
    return close == std::string_view::npos ? s.size() : close + tag.size();
}

}  // namespace

std::string ReplaceSQLMarkers(std::string_view sql, std::vector<std::string>& names) {
    std::string out;
    out.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        const bool afterIdent = i > 0 && IsIdentChar(sql[i - 1]);
        std::size_t end = i;
        if (c == '\'') {
            // E'...' (not part of a longer identifier such as "name'") takes backslash escapes.
            const bool escapes =
                i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') && !(i > 1 && IsIdentChar(sql[i - 2]));
            end = SkipQuoted(sql, i, '\'', escapes);
        } else if (c == '"') {
            end = SkipQuoted(sql, i, '"', false);
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            end = sql.find('\n', i);
            end = end == std::string_view::npos ? sql.size() : end;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            end = SkipBlockComment(sql, i);
        } else if (c == '$' && !afterIdent) {
            end = SkipDollarQuoted(sql, i);
        } else if (c == ':') {
            if (i + 1 < sql.size() && sql[i + 1] == ':') {
                // PostgreSQL's cast operator: copied as it stands.
                out += "::";
                i += 2;
                continue;
            }
            if (i > 0 && IsNameChar(sql[i - 1])) {
                // After a name or number a colon is part of an array slice ("a[1:2]").
            } else if (i + 1 < sql.size() && sql[i + 1] == '"') {
                bool closed = false;
                const std::size_t close = SkipQuoted(sql, i + 1, '"', false, &closed);
                if (closed && close > i + 3) {
                    std::string name;
                    for (std::size_t j = i + 2; j + 1 < close; ++j) {
                        name += sql[j];
                        if (sql[j] == '"') {
                            ++j;  // a doubled quote stands for one
                        }
                    }
                    names.push_back(std::move(name));
                    out += '?';
                    i = close;
                    continue;
                }
            } else {
                std::size_t j = i + 1;
                while (j < sql.size() && IsNameChar(sql[j])) {
                    ++j;
                }
                if (j > i + 1) {
                    names.emplace_back(sql.substr(i + 1, j - i - 1));
                    out += '?';
                    i = j;
                    continue;
                }
            }
            // A lone colon (":=", a slice "[1:2]", a colon at the end) stays.
        }
        if (end > i) {
            out.append(sql.substr(i, end - i));
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace vcl::detail
