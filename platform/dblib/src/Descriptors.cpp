// SQLDA allocation, filling, describing and freeing (see Descriptors.h).
#include "Descriptors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "Values.h"

namespace dorvane::dblib {
namespace {

// Records()[da] creates an empty record on first use, so a descriptor the caller built itself has
// owned false and FreeSqlda leaves its memory to the caller.
struct DaRecord {
    bool owned = false;           // allocated by AllocSqlda
    std::vector<void*> buffers;   // what fill allocated
    std::vector<uint16_t> flags;  // per variable, from the last describe
};

// Guards Records() and the records in it. The mutex is not recursive, so a function holding it
// must not call another one here that locks it.
std::mutex& Mutex() {
    static std::mutex m;
    return m;
}
// FreeSqlda erases the entry before it frees the descriptor, so a later allocation at the same
// address does not inherit old buffers or flags.
std::unordered_map<const SQLDA*, DaRecord>& Records() {
    static std::unordered_map<const SQLDA*, DaRecord> r;
    return r;
}

// Variables that both exist and have been described: sqln 10 with sqld 4 gives 4, sqln 3 with sqld
// 8 gives 3, and sqld 0 gives 0, so a fill before any describe allocates no buffers.
int UsedVars(const SQLDA* da) {
    if (da->sqln <= 0)
        return 0;
    const int n = da->sqld > 0 ? std::min<int>(da->sqld, da->sqln) : 0;
    return std::min(n, static_cast<int>(SQLDA_MAX_VARS));
}

// The caller holds Mutex().
void ReleaseBuffers(DaRecord& rec) {
    for (void* p : rec.buffers)
        std::free(p);
    rec.buffers.clear();
}

}  // namespace

// The mask drops the nullable bit and a negative length counts as 0. A DT_VARCHAR of 100 needs 102
// bytes and gets 103; a DT_INT needs 4 and gets the minimum of 16.
size_t FillSize(int type, int len) {
    const size_t l = len > 0 ? static_cast<size_t>(len) : 0;
    size_t natural = l;
    switch (type & DT_TYPES) {
        case DT_VARCHAR:
        case DT_BINARY:
            // Two bytes for the length field in front of the data.
            natural = l + 2;
            break;
        case DT_DECIMAL:
            natural = static_cast<size_t>(DecimalBytes(DecimalPrecision(len)));
            break;
        case DT_DOUBLE:
            natural = 8;
            break;
        case DT_FLOAT:
        case DT_INT:
        case DT_LONGVARCHAR:
        case DT_LONGBINARY:
            natural = 4;
            break;
        case DT_SMALLINT:
            natural = 2;
            break;
        case DT_TINYINT:
        case DT_BIT:
            natural = 1;
            break;
        case DT_TIMESTAMP_STRUCT:
            natural = sizeof(SQLDATETIME);
            break;
        default:
            break;
    }
    // Room for whatever the caller retypes the variable to before the fetch
    // (a date or time becomes the 16-byte timestamp structure).
    return std::max<size_t>(natural + 1, 16);
}

SQLDA* AllocSqlda(unsigned count) {
    if (count > SQLDA_MAX_VARS)
        return nullptr;
    // A count of 0 still gets room for one variable, but sqln stays 0, so no function here uses
    // it.
    const size_t size = SQLDA_SIZE_FOR(count == 0 ? 1 : count);
    auto* da = static_cast<SQLDA*>(std::calloc(1, size));
    if (da == nullptr)
        return nullptr;
    std::memcpy(da->sqldaid, "SQLDA   ", 8);
    da->sqldabc = static_cast<int32_t>(size);
    da->sqln = static_cast<int16_t>(count);
    da->sqld = 0;
    std::lock_guard<std::mutex> g(Mutex());
    Records()[da].owned = true;
    return da;
}

// Sizes come from each variable's present sqltype and sqllen, so describe or set them first.
// Without a recorded describe the indicators start at 0.
SQLDA* FillSqlda(SQLDA* da) {
    if (da == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> g(Mutex());
    DaRecord& rec = Records()[da];
    ReleaseBuffers(rec);  // a second fill replaces the first one's buffers
    const int n = UsedVars(da);
    // Two entries per variable, data and indicator. With the space reserved, the push_backs below
    // cannot throw and leak the blocks just allocated.
    rec.buffers.reserve(static_cast<size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        SQLVAR& v = da->sqlvar[i];
        void* data = std::calloc(1, FillSize(v.sqltype, v.sqllen));
        auto* ind = static_cast<int16_t*>(std::calloc(1, sizeof(int16_t)));
        // Either allocation may have failed; free accepts null, so both are released, then the
        // buffers of the earlier variables.
        if (data == nullptr || ind == nullptr) {
            std::free(data);
            std::free(ind);
            ReleaseBuffers(rec);
            return nullptr;
        }
        rec.buffers.push_back(data);
        rec.buffers.push_back(ind);
        *ind = static_cast<int16_t>(
            static_cast<size_t>(i) < rec.flags.size() ? rec.flags[static_cast<size_t>(i)] : 0);
        v.sqldata = data;
        v.sqlind = ind;
    }
    return da;
}

SQLDA* FillStringSqlda(SQLDA* da, unsigned maxlen) {
    if (da == nullptr)
        return nullptr;
    // The upper bound is the largest value the 16-bit sqllen holds: maxlen 0 becomes 2 and 100000
    // becomes 32767.
    const int cap = static_cast<int>(std::min<unsigned>(std::max<unsigned>(maxlen, 2), 32767));
    const int n = UsedVars(da);
    for (int i = 0; i < n; ++i) {
        SQLVAR& v = da->sqlvar[i];
        int width = cap;
        const int l = v.sqllen;
        switch (v.sqltype & DT_TYPES) {
            case DT_STRING:
            case DT_VARCHAR:
                width = l;
                break;
            case DT_FIXCHAR:
                // One more for the terminating NUL, which a fixed-length value does not count.
                width = l + 1;
                break;
            case DT_INT:
                // "-2147483648" is 11 characters, plus the NUL.
                width = 12;
                break;
            case DT_SMALLINT:
                width = 7;
                break;
            case DT_TINYINT:
                width = 4;
                break;
            case DT_BIT:
                width = 2;
                break;
            case DT_DOUBLE:
            case DT_FLOAT:
                width = 32;
                break;
            case DT_DECIMAL:
                // Sign, decimal point and NUL on top of the digits: precision 10 gives 13.
                width = DecimalPrecision(l) + 3;
                break;
            case DT_DATE:
                width = 11;
                break;
            case DT_TIME:
                width = 16;
                break;
            case DT_TIMESTAMP:
            case DT_TIMESTAMP_STRUCT:
                // "2024-01-31 23:59:59.999999" is 26 characters, plus the NUL.
                width = 27;
                break;
            default:
                break;
        }
        // The type is replaced only after the switch has read the original one, and the nullable
        // bit is kept. A DT_INT with maxlen 8 ends up with length 8, not 12.
        v.sqltype = static_cast<int16_t>(DT_STRING | (v.sqltype & DT_NULLS_ALLOWED));
        v.sqllen = static_cast<int16_t>(std::clamp(width, 2, cap));
    }
    return FillSqlda(da);
}

// A descriptor without a record is left alone. The record is erased under the lock, and the
// descriptor itself is freed after the lock is released.
void FreeSqlda(SQLDA* da) {
    if (da == nullptr)
        return;
    bool owned = false;
    {
        std::lock_guard<std::mutex> g(Mutex());
        auto it = Records().find(da);
        if (it != Records().end()) {
            ReleaseBuffers(it->second);
            owned = it->second.owned;
            Records().erase(it);
        }
    }
    if (owned)
        std::free(da);
}

void DescribeInto(SQLDA* da, const std::vector<ColumnInfo>& cols) {
    // With 12 columns and sqln 5, sqld becomes 12 and five variables are filled, so the caller can
    // see that it needs a larger descriptor.
    da->sqld = static_cast<int16_t>(std::min<size_t>(cols.size(), SQLDA_MAX_VARS));
    const int n = std::min<int>(std::max<int>(da->sqln, 0), da->sqld);
    std::lock_guard<std::mutex> g(Mutex());
    DaRecord& rec = Records()[da];
    // Replaces the flags of an earlier describe; columns beyond the filled variables keep 0.
    rec.flags.assign(cols.size(), 0);
    for (int i = 0; i < n; ++i) {
        const ColumnInfo& c = cols[static_cast<size_t>(i)];
        SQLVAR& v = da->sqlvar[i];
        v.sqltype = c.sqltype;
        v.sqllen = c.sqllen;
        // A name longer than the field is cut. The length is stored separately, so a name that
        // fills the field has no NUL after it.
        const size_t len = std::min<size_t>(c.name.size(), sizeof v.sqlname.data);
        std::memset(v.sqlname.data, 0, sizeof v.sqlname.data);
        std::memcpy(v.sqlname.data, c.name.data(), len);
        v.sqlname.length = static_cast<int16_t>(len);
        rec.flags[static_cast<size_t>(i)] = c.flags;
        if (v.sqlind != nullptr)
            *v.sqlind = static_cast<int16_t>(c.flags);
    }
}

}  // namespace dorvane::dblib
