// Index and range texts of a table cursor (see IndexSupport.h).
#include "IndexSupport.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "ASATYPES.h"
#include "EngineCalendar.h"
#include "SqlNames.h"
#include "vcl/BDE.h"
#include "vcl/FMTBcd.h"

namespace dorvane {

namespace {

// Builds the SQL texts of a table cursor: the queries that find a table's indexes and primary key,
// the ORDER BY lines and the where conditions of a range. The queries return column numbers as
// comma-separated lists, the form ParseKeyColumns reads. KeyValueLiteral turns the raw bytes of a
// key value into an SQL literal, and RangeCondition and RowRangeCondition set such literals beside
// quoted column names. They insert a literal unchecked apart from trimming, so it must already be
// valid SQL. The functions share no state.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Copies the bytes with memcpy because Data need not be aligned for T. Null Data or too small a
// Size gives zero, not a failure: a short fldINT32 is written as 0, while a short fldDATE gives no
// literal, as 0 is no valid day number.
template <class T>
T Load(const TKeyValue& value) {
    T v{};
    if (value.Data != nullptr && value.Size >= sizeof v) {
        std::memcpy(&v, value.Data, sizeof v);
    }
    return v;
}

// to_chars ignores the locale, so the decimal sign is a point. The buffer holds the longest
// results, 20 characters for a 64-bit integer and 24 for a double.
template <class T>
std::string Decimal(T v) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

std::string Digits(int value, int width) {
    std::string text = std::to_string(value);
    // Only pads, never cuts: 7 with width 2 becomes 07, and a longer number stays whole.
    if (static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<size_t>(width) - text.size(), '0');
    }
    return text;
}

std::optional<std::string> DateText(int32_t dayNumber) {
    int year = 0;
    int month = 0;
    int day = 0;
    if (!DateFromDayNumber(dayNumber, year, month, day)) {
        return std::nullopt;
    }
    return Digits(year, 4) + "-" + Digits(month, 2) + "-" + Digits(day, 2);
}

std::optional<std::string> TimeText(int32_t milliseconds) {
    if (milliseconds < 0 || milliseconds >= kMillisecondsPerDay) {
        return std::nullopt;
    }
    // 49 530 250 ms are 49 530 seconds and 250 ms: 13 hours, 825 % 60 = 45 minutes, 30 seconds,
    // written 13:45:30.250. The milliseconds are written even when they are zero.
    const int32_t seconds = milliseconds / 1000;
    return Digits(seconds / 3600, 2) + ":" + Digits(seconds / 60 % 60, 2) + ":" + Digits(seconds % 60, 2) +
           "." + Digits(milliseconds % 1000, 3);
}

// A decimal's text is only taken when it is a plain number, so a malformed
// BCD record can never put anything else into the statement.
bool IsPlainNumber(std::string_view text) {
    // Takes an optional minus, digits and at most one point. Exponents, blanks, a plus sign and a
    // decimal comma are refused, and so are an empty text, a lone minus and a lone point, which
    // hold no digit.
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            digits = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// A text value of at most Size bytes, up to its terminator.
std::string_view TextOf(const TKeyValue& value) {
    if (value.Data == nullptr) {
        return {};
    }
    const auto* text = static_cast<const char*>(value.Data);
    // The search stops at Size, so a text that fills its field without a terminator is taken whole
    // and nothing beyond it is read.
    const void* end = std::memchr(text, 0, value.Size);
    return std::string_view(
        text, end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : value.Size);
}

}  // namespace

bool SplitOwnerName(std::string_view name, std::string& owner, std::string& object) {
    owner.clear();
    object.clear();
    bool quoted = false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '"') {
            quoted = !quoted;  // a doubled quote toggles twice
        } else if (name[i] == '.' && !quoted) {
            owner = name.substr(0, i);
            object = name.substr(i + 1);
            return true;
        }
    }
    return false;
}

std::string UnquoteNamePart(std::string_view part) {
    if (part.size() < 2 || part.front() != '"' || part.back() != '"') {
        return std::string(part);
    }
    std::string name;
    for (size_t i = 1; i + 1 < part.size(); ++i) {
        name += part[i];
        // A doubled quote inside the name stands for one: "a""b" becomes a"b. The length test
        // keeps the closing quote from being taken as the second half of a pair.
        if (part[i] == '"' && i + 2 < part.size() && part[i + 1] == '"') {
            ++i;
        }
    }
    return name;
}

std::string IndexDiscoveryQuery(std::string_view owner, std::string_view table) {
    // The names land inside single-quoted SQL strings, so their single quotes are doubled. They
    // are used as passed, double quotes included; unlike the fallback query, this one does not
    // unquote them. The second half of the union adds a row named KEY with the primary key's
    // columns.
    const std::string o = DoubleSingleQuotes(owner);
    const std::string t = DoubleSingleQuotes(table);
    return "select index_name,  (select cast (list(string(sys.syscolumn.column_id)) AS CHAR(130)) as listcol "
           "from SYS.SYSIXCOL join SYS.SYSCOLUMN where index_id=SYS.SYSINDEX.index_id and "
           "SYS.SYSIXCOL.table_id=SYS.SYSINDEX.table_id) from SYS.SYSTABLE join SYS.SYSINDEX where "
           "table_name='" +
           t + "' and sys.systable.creator=(select uid from dbo.sysusers  where name='" + o +
           "') Union select 'KEY', list( string(Column_id)) as listcol from sys.syscolumn, sys.systable "
           "where sys.systable.table_id=sys.syscolumn.table_id and sys.systable.table_name='" +
           t + "' and PKey='Y' and sys.systable.creator=(select uid from dbo.sysusers  where name='" + o +
           "')";
}

std::string IndexDiscoveryFallbackQuery(std::string_view owner, std::string_view table) {
    const std::string o = DoubleSingleQuotes(UnquoteNamePart(owner));
    const std::string t = DoubleSingleQuotes(UnquoteNamePart(table));
    // Used in both halves of the union, so each half has to call SYSTABLE t.
    const std::string tableCondition =
        "t.table_name='" + t + "' and t.creator=(select u.uid from dbo.sysusers u where u.name='" + o + "')";
    // Index columns are listed by their sequence in the index, since their order decides the sort
    // order; primary key columns are listed by column number. is_key exists only for sorting and
    // puts the KEY row before the indexes, which follow by name.
    return "select index_name, listcol from (select 0 as is_key, i.index_name as index_name, (select "
           "list(string(x.column_id) order by x.sequence) from sys.sysixcol x where x.index_id=i.index_id "
           "and "
           "x.table_id=i.table_id) as listcol from sys.systable t join sys.sysindex i on "
           "i.table_id=t.table_id where " +
           tableCondition +
           " union all select 1, 'KEY', (select list(string(c.column_id) order by c.column_id) from "
           "sys.syscolumn c where c.table_id=t.table_id and c.pkey='Y') from sys.systable t where " +
           tableCondition + ") ix order by is_key desc, index_name";
}

std::vector<uint16_t> ParseKeyColumns(std::string_view list) {
    std::vector<uint16_t> columns;
    list = Trim(list);
    if (list.empty()) {
        return columns;
    }
    while (columns.size() < kMaxKeyFields) {
        const size_t comma = list.find(',');
        const std::string_view item = Trim(list.substr(0, comma));
        unsigned value = 0;
        const auto result = std::from_chars(item.data(), item.data() + item.size(), value);
        // from_chars stops quietly at the first character that is no digit, so the whole item must
        // have been used up: 12a is not taken as 12.
        const bool readable = !item.empty() && result.ec == std::errc() &&
                              result.ptr == item.data() + item.size() && value > 0 && value <= 0xFFFF;
        // An item that is no number from 1 to 65535 becomes column 1 and is not dropped, so the
        // later columns keep their places: 3,x,7 gives 3, 1, 7.
        columns.push_back(readable ? static_cast<uint16_t>(value) : 1);
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    return columns;
}

std::vector<std::string> SplitFieldList(std::string_view list) {
    std::vector<std::string> names;
    size_t pos = 0;
    // pos may equal the size after a trailing separator; the last part is then empty and skipped.
    // a@@b@ gives a and b, and only the names kept count towards the limit.
    while (pos <= list.size() && names.size() < kMaxKeyFields) {
        const size_t at = list.find('@', pos);
        const std::string_view part =
            list.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos);
        if (!part.empty()) {
            names.emplace_back(part);
        }
        if (at == std::string_view::npos) {
            break;
        }
        pos = at + 1;
    }
    return names;
}

std::vector<std::string> OrderByLines(const std::vector<std::string>& columns) {
    std::vector<std::string> lines;
    // No columns give no lines at all, since ORDER BY without a list would not be valid SQL.
    if (columns.empty()) {
        return lines;
    }
    lines.emplace_back("ORDER BY ");
    for (size_t i = 0; i < columns.size(); ++i) {
        // Each column gets its own line, with a comma after all but the last; two columns make
        // three lines.
        lines.push_back(QuoteIdentifier(columns[i]) + (i + 1 < columns.size() ? "," : ""));
    }
    return lines;
}

// An empty result means the value cannot be written as a literal, and the caller must not build a
// condition from it. Numbers and bit values stand bare, texts, dates and times in single quotes. A
// text with null Data becomes the empty literal ''.
std::optional<std::string> KeyValueLiteral(const TKeyValue& value) {
    switch (value.FieldType) {
        case vcl::fldZSTRING:
            return "'" + DoubleSingleQuotes(TextOf(value)) + "'";
        case vcl::fldINT16:
            return Decimal(Load<int16_t>(value));
        case vcl::fldINT32:
            return Decimal(Load<int32_t>(value));
        case vcl::fldUINT16:
            return Decimal(Load<uint16_t>(value));
        case vcl::fldUINT32:
            return Decimal(Load<uint32_t>(value));
        case vcl::fldINT64:
            return Decimal(Load<int64_t>(value));
        case vcl::fldBOOL: {
            // The record gives 1-byte columns as a 16-bit number; a bit
            // column is the server's boolean and compares with its words.
            const uint16_t v = Load<uint16_t>(value);
            // The mask takes the type out of NativeType, so other bits set there do not hide a bit
            // column.
            if ((value.NativeType & DT_TYPES) == DT_BIT) {
                return std::string(v != 0 ? "TRUE" : "FALSE");
            }
            return Decimal(v);
        }
        case vcl::fldFLOAT: {
            const double v = Load<double>(value);
            if (!std::isfinite(v)) {
                return std::nullopt;
            }
            // Shortest text that reads back as the same double, '.' always.
            return Decimal(v);
        }
        case vcl::fldBCD: {
            // Tested here because Load would turn a short value into an all-zero record instead of
            // reporting it.
            if (value.Size < sizeof(vcl::TBcd)) {
                return std::nullopt;
            }
            const auto bcd = Load<vcl::TBcd>(value);
            std::string text;
            // A record the library cannot convert ends as a missing literal; the exception does
            // not reach the caller.
            try {
                text = vcl::BcdToStr(bcd);
            } catch (const std::exception&) {
                return std::nullopt;
            }
            if (!IsPlainNumber(text)) {
                return std::nullopt;
            }
            return text;
        }
        case vcl::fldDATE: {
            const auto text = DateText(Load<int32_t>(value));
            return text ? std::optional<std::string>("'" + *text + "'") : std::nullopt;
        }
        case vcl::fldTIME: {
            const auto text = TimeText(Load<int32_t>(value));
            return text ? std::optional<std::string>("'" + *text + "'") : std::nullopt;
        }
        case vcl::fldTIMESTAMP: {
            const double ms = Load<double>(value);
            // The upper bound keeps the rounding and the 32-bit day number below in range: 1e15 ms
            // are about 11.6 million days. The exact end, the last day of year 9999, is left to
            // DateText.
            if (!std::isfinite(ms) || ms < 0 || ms >= 1e15) {
                return std::nullopt;
            }
            // Rounded before it is split, so that a fraction can carry into the next day: 86 399
            // 999.6 becomes 86 400 000, day 1 at 00:00:00.000.
            const auto total = static_cast<int64_t>(std::llround(ms));
            const auto date = DateText(static_cast<int32_t>(total / kMillisecondsPerDay));
            const auto time = TimeText(static_cast<int32_t>(total % kMillisecondsPerDay));
            // Stamps below 86 400 000 fall on day 0, which is no calendar date, and are refused
            // here.
            if (!date || !time) {
                return std::nullopt;
            }
            return "'" + *date + " " + *time + "'";
        }
        default:
            return std::nullopt;
    }
}

std::string RangeCondition(bool first, std::string_view column, bool lowerBound, bool inclusive,
                           std::string_view literal) {
    // first says whether the statement has no condition yet. A second, inclusive upper bound with
    // the literal 5 gives and, the quoted column, then <=5.
    std::string condition = first ? "where " : "and ";
    condition += QuoteIdentifier(column);
    if (lowerBound) {
        condition += inclusive ? ">=" : ">";
    } else {
        condition += inclusive ? "<=" : "<";
    }
    condition += Trim(literal);
    return condition;
}

std::string RowRangeCondition(bool first, const std::vector<std::string>& columns, bool lowerBound,
                              bool inclusive, const std::vector<std::string>& literals) {
    // A single column needs no row comparison and takes the plain form.
    if (columns.size() == 1 && literals.size() == 1) {
        return RangeCondition(first, columns[0], lowerBound, inclusive, literals[0]);
    }
    std::string left;
    std::string right;
    // Pairs columns with literals up to the shorter list, so both sides have equally many members
    // and a partial key covers the leading columns. Neither list may be empty, or the parentheses
    // would hold nothing.
    for (size_t i = 0; i < columns.size() && i < literals.size(); ++i) {
        left += (i > 0 ? "," : "") + QuoteIdentifier(columns[i]);
        right += (i > 0 ? "," : "") + std::string(Trim(literals[i]));
    }
    std::string condition = first ? "where (" : "and (";
    condition += left + ")";
    if (lowerBound) {
        condition += inclusive ? ">=" : ">";
    } else {
        condition += inclusive ? "<=" : "<";
    }
    // SQL compares rows from left to right: (a,b)>=(1,5) also takes a=2 with b=0, which the
    // separate conditions a>=1 and b>=5 would leave out.
    return condition + "(" + right + ")";
}

}  // namespace dorvane
