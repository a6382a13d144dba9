// Column type mapping (see Types.h).
#include "Types.h"

#include <algorithm>

#include "PgTypes.h"
#include "dblib.h"

namespace dorvane::dblib {
namespace {

using namespace pgoid;

// The typmods of numeric, char and varchar count the server's varlena header
// too: (precision << 16 | scale) + 4, n + 4.
constexpr int kVarHeaderSize = 4;
constexpr int kMaxText = 8191;
constexpr int kRecordLimit = 65535;
constexpr int kComponentMargin = 2048;  // room for the components' own record areas

// sqllen is a 16-bit field, so a length above 32767 is held at that value; a plain narrowing could
// turn it negative.
int16_t Len(int v) {
    return static_cast<int16_t>(std::clamp(v, 0, 32767));
}

}  // namespace

// The typmod supplies the declared size where there is one, and the text capacity stands in where
// there is none. The character count is multiplied by mx because sqllen counts bytes.
void MapColumnType(ColumnInfo& c, const TypeSettings& s) {
    const int mx = std::max(1, s.maxCharBytes);
    const int cap = std::min(s.textCapacity, kMaxText);
    auto text = [&](int bytes) {  // 448 of a given capacity, or 456 when it is 0
        c.kind = ValueKind::kText;
        if (bytes <= 0) {
            c.sqltype = DT_LONGVARCHAR;
            c.sqllen = 32767;
        } else {
            c.sqltype = DT_VARCHAR;
            c.sqllen = Len(bytes + 1);
        }
    };
    auto string = [&](int bytes, ValueKind kind) {
        c.kind = kind;
        c.sqltype = DT_STRING;
        c.sqllen = Len(bytes + 1);
    };
    c.unbounded = false;
    switch (c.oid) {
        case kInt2:
            c.sqltype = DT_SMALLINT, c.sqllen = 2, c.kind = ValueKind::kInteger;
            break;
        case kInt4:
            c.sqltype = DT_INT, c.sqllen = 4, c.kind = ValueKind::kInteger;
            break;
        case kInt8:
            // A signed 64-bit value has up to 19 digits, and the length given here is read back as
            // a decimal precision by EngineSlotSize.
            c.sqltype = DT_DECIMAL, c.sqllen = 19, c.kind = ValueKind::kInteger;
            break;
        // An oid is unsigned and reaches 4294967295, which a DT_INT could not hold; ten digits do.
        case kOid:
            c.sqltype = DT_DECIMAL, c.sqllen = 10, c.kind = ValueKind::kInteger;
            break;
        case kNumeric: {
            c.kind = ValueKind::kNumeric;
            c.sqltype = DT_DECIMAL;
            // For numeric(10,2) the typmod is 655366; less 4 it splits into precision 10 in the
            // high half and scale 2 in the low half.
            if (c.typmod >= kVarHeaderSize) {
                const int p = ((c.typmod - kVarHeaderSize) >> 16) & 0xFFFF;
                const int sc = (c.typmod - kVarHeaderSize) & 0xFFFF;
                if (p <= kMaxDecimalPrecision && sc <= p) {
                    c.sqllen = DecimalLength(p, sc);
                    break;
                }
                // The text needs p digits and room for a sign, a point and a zero before the
                // point; the lambda adds the terminator.
                string(p + 3, ValueKind::kNumeric);  // wider than a packed decimal holds
                break;
            }
            // Without a declared precision the column takes the widest decimal, and the configured
            // scale is clamped so that it cannot exceed that precision.
            const int sc = std::clamp(s.numericScale, 0, kMaxDecimalPrecision);
            c.sqllen = DecimalLength(kMaxDecimalPrecision, sc);
            break;
        }
        case kFloat4:
            c.sqltype = DT_FLOAT, c.sqllen = 4, c.kind = ValueKind::kFloat;
            break;
        case kFloat8:
            c.sqltype = DT_DOUBLE, c.sqllen = 8, c.kind = ValueKind::kFloat;
            break;
        case kBool:
            c.sqltype = DT_BIT, c.sqllen = 1, c.kind = ValueKind::kBool;
            break;
        case kBpchar:
        case kChar: {
            // A bpchar without a length counts as one character. For char(10) and mx 4 the result
            // is 40 bytes, with no extra byte because DT_FIXCHAR has no terminator.
            const int n = c.oid == kChar ? 1 : (c.typmod >= kVarHeaderSize ? c.typmod - kVarHeaderSize : 1);
            c.sqltype = DT_FIXCHAR;
            c.sqllen = Len(std::min(n * mx, kMaxText));
            c.kind = ValueKind::kText;
            break;
        }
        case kVarchar:
            if (c.typmod >= kVarHeaderSize) {
                // For varchar(20) and mx 4 this passes 80 and sqllen becomes 81. unbounded stays
                // false, so the first pass of FitRecordSize leaves a declared length alone.
                text(std::min((c.typmod - kVarHeaderSize) * mx, kMaxText));
                break;
            }
            c.unbounded = true;
            text(cap);
            break;
        case kName:
            text(63);
            break;
        case kText:
        case kJson:
        case kJsonb:
        case kXml:
            c.unbounded = true;
            text(cap);
            break;
        case kBytea:
            c.sqltype = DT_LONGBINARY, c.sqllen = 32767, c.kind = ValueKind::kBytea;
            break;
        // The date and time lengths are the texts of FormatDateTime plus a terminator: 10, 15 and
        // 26 characters give 11, 16 and 27.
        case kDate:
            c.sqltype = DT_DATE, c.sqllen = 11, c.kind = ValueKind::kDate;
            break;
        case kTime:
            c.sqltype = DT_TIME, c.sqllen = 16, c.kind = ValueKind::kTime;
            break;
        case kTimestamp:
        case kTimestampTz:
            c.sqltype = DT_TIMESTAMP, c.sqllen = 27, c.kind = ValueKind::kTimestamp;
            break;
        case kTimeTz:
            string(21, ValueKind::kOther);
            break;
        case kUuid:
            string(36, ValueKind::kOther);
            break;
        case kInterval:
            string(64, ValueKind::kOther);
            break;
        default:
            if (c.typcategory == 'A' || c.typcategory == 'U' || c.typcategory == 'S') {
                c.unbounded = true;
                text(cap);
            } else if (c.typcategory == 'E') {
                string(63 * mx, ValueKind::kOther);
            } else {
                // The floor of 255 matters when the capacity is 0: string, unlike text, has no
                // long form to fall back on and would leave room for the terminator alone.
                string(std::max(cap, 255), ValueKind::kOther);
            }
            break;
    }
    c.sqltype = static_cast<int16_t>(c.sqltype | DT_NULLS_ALLOWED);
}

// A decimal's sqllen encodes precision and scale rather than a byte count, so its slot is computed
// from the precision. Long values take four bytes whatever their sqllen says.
int EngineSlotSize(const ColumnInfo& c) {
    switch (c.sqltype & DT_TYPES) {
        case DT_LONGVARCHAR:
        case DT_LONGBINARY:
        case DT_BINARY:
            return 4;
        case DT_DECIMAL:
            return DecimalBytes(DecimalPrecision(c.sqllen));
        case DT_DATE:
        case DT_TIME:
        case DT_TIMESTAMP:
        case DT_TIMESTAMP_STRUCT:
            return 16;
        default:
            return std::max<int>(c.sqllen, 1);
    }
}

// With sqllen 4096 a text column costs 4105 bytes here, so 15 of them total 63628 and stay as they
// are, while 16 total 67733 and are lowered.
void FitRecordSize(std::vector<ColumnInfo>& cols) {
    auto total = [&] {
        long sum = 5 + kComponentMargin;
        for (const ColumnInfo& c : cols)
            sum += 1 + EngineSlotSize(c) + 8;
        return sum;
    };
    if (total() <= kRecordLimit)
        return;
    // All wide unbounded varchars shrink together, even if one would have been enough; those
    // already at 256 or less are not enlarged.
    for (ColumnInfo& c : cols)
        if (c.unbounded && (c.sqltype & DT_TYPES) == DT_VARCHAR && c.sqllen > 256)
            c.sqllen = 256;
    // Each round turns the widest remaining string into a long varchar, which is then no candidate
    // any more, so the loop ends. On a tie the first column goes.
    while (total() > kRecordLimit) {
        ColumnInfo* widest = nullptr;
        for (ColumnInfo& c : cols) {
            const int t = c.sqltype & DT_TYPES;
            if ((t == DT_VARCHAR || t == DT_STRING || t == DT_FIXCHAR) &&
                (widest == nullptr || c.sqllen > widest->sqllen))
                widest = &c;
        }
        // With no string left to convert, the function returns although the total is still above
        // the limit.
        if (widest == nullptr)
            return;
        widest->sqltype = static_cast<int16_t>(DT_LONGVARCHAR | (widest->sqltype & DT_NULLS_ALLOWED));
        widest->sqllen = 32767;
    }
}

}  // namespace dorvane::dblib
