// Conversions between the client library's descriptors and values and the engine's
// field descriptors and record values.
#include "NativeDescriptors.h"

#include <algorithm>
#include <cstring>

#include "vcl/SysUtils.h"

namespace dorvane {

namespace {

struct FieldKind {
    uint16_t fldType;
    uint16_t subType;
};

// Engine field type of a client library type code (nulls bit cleared).
FieldKind KindOf(int code) {
    switch (code) {
        case DT_FIXCHAR:
        case DT_STRING:
            return {vcl::fldZSTRING, 0};
        case DT_VARCHAR:
        case DT_LONGVARCHAR:
            return {vcl::fldBLOB, vcl::fldstMEMO};
        case DT_BINARY:
        case DT_LONGBINARY:
            return {vcl::fldBLOB, vcl::fldstBINARY};
        case DT_DATE:
            return {vcl::fldDATE, 0};
        case DT_TIME:
            return {vcl::fldTIME, 0};
        case DT_TIMESTAMP_STRUCT:
        case DT_TIMESTAMP:
            return {vcl::fldTIMESTAMP, 0};
        case DT_DOUBLE:
        case DT_FLOAT:
            return {vcl::fldFLOAT, 0};
        case DT_DECIMAL:
            return {vcl::fldBCD, 0};
        case DT_INT:
            return {vcl::fldINT32, 0};
        case DT_SMALLINT:
            return {vcl::fldINT16, 0};
        case DT_TINYINT:
        case DT_BIT:
            return {vcl::fldBOOL, 0};
        default:
            return {vcl::fldUNKNOWN, 0};
    }
}

// The size value of a column: the length the record layer reserves for it.
int16_t SizeOf(int code, int16_t sqlLen) {
    switch (code) {
        case DT_VARCHAR:
        case DT_LONGVARCHAR:
        case DT_BINARY:
        case DT_LONGBINARY:
            // The library counts the length word of these types; the value has one less.
            return static_cast<int16_t>(sqlLen - 1);
        case DT_INT:
            return 4;
        case DT_SMALLINT:
            return 2;
        default:
            return sqlLen;
    }
}

void ClearTimeStamp(TSQLDateTime* dest) {
    std::memset(dest, 0, sizeof *dest);
}

// The structure counts months from 0. A day before 1 January of year 1 decodes to
// month 0 and is stored as month 0 rather than as a wrapped value.
uint8_t NativeMonth(uint16_t month) {
    return static_cast<uint8_t>(month > 0 ? month - 1 : 0);
}

}  // namespace

void TranslateField(const TSQLVAR* sqlVar, uint16_t fieldNumber, uint16_t offset, vcl::FLDDesc* desc) {
    if (desc == nullptr) {
        return;
    }
    std::memset(desc, 0, sizeof *desc);
    desc->iFldNum = fieldNumber;

    const int code = sqlVar->sqltype & DT_TYPES;
    const FieldKind kind = KindOf(code);
    desc->iFldType = kind.fldType;
    desc->iSubType = kind.subType;
    if (code == DT_DECIMAL) {
        const auto len = static_cast<uint16_t>(sqlVar->sqllen);
        desc->iUnits1 = 32;
        desc->iUnits2 = static_cast<int16_t>(len >> 8);
        desc->iLen = static_cast<uint16_t>(len & 0xFF);
    } else {
        desc->iUnits1 = SizeOf(code, sqlVar->sqllen);
        desc->iUnits2 = 0;
        desc->iLen = static_cast<uint16_t>(sqlVar->sqllen);
    }

    // After a describe the indicator holds the column's flags; a variable without an
    // indicator has none.
    const uint16_t flags = sqlVar->sqlind != nullptr ? static_cast<uint16_t>(*sqlVar->sqlind) : 0;
    if (desc->iFldType == vcl::fldINT32 && (flags & DT_FLAG_AUTOINCREMENT) != 0) {
        desc->iSubType = vcl::fldstAUTOINC;
    }
    desc->iOffset = offset;
    desc->efldvVchk = vcl::fldvUNKNOWN;
    desc->efldrRights = (flags & DT_FLAG_UPDATABLE) != 0 ? vcl::fldrREADWRITE : vcl::fldrREADONLY;

    // The library's name holds at most 30 characters; a bad length never reads past it.
    const int nameLen = std::clamp<int>(sqlVar->sqlname.length, 0,
                                        std::min<int>(sizeof sqlVar->sqlname.data, vcl::DBIMAXNAMELEN));
    std::memcpy(desc->szName, sqlVar->sqlname.data, static_cast<size_t>(nameLen));
    desc->szName[nameLen] = '\0';
}

uint16_t DecimalStorage(int16_t sqlLen) {
    const auto precision = static_cast<uint16_t>(static_cast<uint16_t>(sqlLen) & 0xFF);
    return static_cast<uint16_t>(precision / 2 + 1);
}

void MoveZero(void* buffer, uint16_t count) {
    if (count != 0) {
        std::memset(buffer, 0, count);
    }
}

uint16_t FixToC(const char* source, char* dest, uint16_t length) {
    int blankStart = -1;
    int copied = 0;
    while (copied < length) {
        const char c = source[copied];
        dest[copied] = c;
        ++copied;
        if (c == '\0') {
            break;
        }
        if (c == ' ') {
            if (blankStart < 0) {
                blankStart = copied - 1;
            }
        } else {
            blankStart = -1;
        }
    }
    if (blankStart >= 0) {
        dest[blankStart] = '\0';
    } else {
        // Terminate after the last byte copied (a no-op when that byte was the zero).
        dest[copied] = '\0';
    }
    return 0;
}

void TimeStampToNativeDateTime(TSQLDateTime* dest, vcl::TDateTime dateTime) {
    uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    vcl::DecodeDate(dateTime, year, month, day);
    vcl::DecodeTime(dateTime, hour, minute, second, msec);
    ClearTimeStamp(dest);
    dest->year = static_cast<int16_t>(year);
    dest->month = NativeMonth(month);
    dest->day = static_cast<uint8_t>(day);
    dest->hour = static_cast<uint8_t>(hour);
    dest->minute = static_cast<uint8_t>(minute);
    dest->second = static_cast<uint8_t>(second);
    dest->microsecond = static_cast<int32_t>(msec) * 1000;
}

void TimeStampToNativeDate(TSQLDateTime* dest, int32_t dayNumber) {
    uint16_t year = 0, month = 0, day = 0;
    vcl::DecodeDate(static_cast<vcl::TDateTime>(dayNumber - kDateDelta), year, month, day);
    ClearTimeStamp(dest);
    dest->year = static_cast<int16_t>(year);
    dest->month = NativeMonth(month);
    dest->day = static_cast<uint8_t>(day);
}

void TimeStampToNativeTime(TSQLDateTime* dest, int32_t milliseconds) {
    uint16_t hour = 0, minute = 0, second = 0, msec = 0;
    vcl::DecodeTime(static_cast<vcl::TDateTime>(milliseconds) / kMSecsPerDay, hour, minute, second, msec);
    ClearTimeStamp(dest);
    dest->hour = static_cast<uint8_t>(hour);
    dest->minute = static_cast<uint8_t>(minute);
    dest->second = static_cast<uint8_t>(second);
    dest->microsecond = static_cast<int32_t>(msec) * 1000;
}

}  // namespace dorvane
