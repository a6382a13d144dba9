// Statement parameters (see StatementParams.h): the parameter descriptor of
// a cursor, the packing of each value into it, and the values a procedure
// call returns written back into the caller's parameter record.
#include "StatementParams.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

#include "ClientCalls.h"
#include "EngineErrors.h"
#include "NativeCursor.h"
#include "ProtocolNumbers.h"
#include "RecordLayout.h"
#include "ScopeExit.h"

namespace dorvane {

namespace {

// Values in a parameter record or a receive buffer may start at any byte, so they are read by
// memcpy rather than through a cast pointer. T must be trivially copyable.
template <class T>
T Load(const uint8_t* p) {
    T v{};
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void Store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Never returns, so callers may go on as if the checked condition holds. paramNo counts from 1 in
// the caller's own order.
[[noreturn]] void ParamError(uint16_t paramNo, const std::string& what) {
    throw EASAException(kEngineTextError, "Parameter " + std::to_string(paramNo) + ": " + what);
}

// PrepareParameters types the variables by this test and PackParamValue packs by it, so a type
// added here changes both sides together.
bool IsDateTimeType(uint16_t fldType) {
    return fldType == vcl::fldDATE || fldType == vcl::fldTIME || fldType == vcl::fldTIMESTAMP;
}

// Puts Text into Var as a zero-terminated string: into Var's own buffer when
// it fits, else into Spill.
void PutText(uint16_t paramNo, const char* text, size_t n, SQLVAR& var, void* ownBuffer, size_t ownCapacity,
             std::vector<char>& spill) {
    // The limit is tested before the length is narrowed: 32765 bytes and the terminator make
    // 32766, which still fits the signed 16-bit sqllen.
    if (n > kParamLongestText) {
        ParamError(paramNo, "the text of " + std::to_string(n) + " bytes is longer than the " +
                                std::to_string(kParamLongestText) + " bytes a parameter can send.");
    }
    var.sqltype = DT_STRING;
    // With an own buffer of 250 bytes, a text of 247 bytes stays in it (249 < 250) and one of 248
    // goes to the spill. Both branches set sqldata and sqllen, because an earlier execution may
    // have left the variable pointing at the spill.
    if (ownBuffer != nullptr && n + 2 < ownCapacity) {
        var.sqldata = ownBuffer;
        var.sqllen = static_cast<int16_t>(ownCapacity);
    } else {
        // The variable keeps an address inside spill, so spill must neither be resized nor
        // destroyed until the statement has run. The address is taken after assign, which may move
        // the storage.
        spill.assign(n + 1, '\0');
        var.sqldata = spill.data();
        var.sqllen = static_cast<int16_t>(n + 1);
    }
    std::memcpy(var.sqldata, text, n);
    static_cast<char*>(var.sqldata)[n] = '\0';
}

// Puts raw bytes into Var as a 448 value (16-bit count, then the bytes), so
// that bytes with zeros in them and long texts arrive whole.
void PutBytes(uint16_t paramNo, const char* data, size_t n, SQLVAR& var, std::vector<char>& spill) {
    // The longest value, 32765 bytes, and its 2-byte count make 32767, the largest length a signed
    // 16-bit sqllen holds.
    if (n > kParamLongestText) {
        ParamError(paramNo, "the value of " + std::to_string(n) + " bytes is longer than the " +
                                std::to_string(kParamLongestText) + " bytes a parameter can send.");
    }
    spill.assign(n + 2, '\0');
    const auto count = static_cast<uint16_t>(n);
    std::memcpy(spill.data(), &count, sizeof count);
    // A reference without an address arrives here as null data with n = 0. Only the zero count is
    // then sent, and memcpy is not given a null pointer.
    if (n > 0) {
        std::memcpy(spill.data() + 2, data, n);
    }
    var.sqltype = DT_VARCHAR;
    var.sqllen = static_cast<int16_t>(n + 2);
    var.sqldata = spill.data();
}

// to_chars ignores the locale and writes no terminator, so the end of the text comes from r.ptr.
// The longest 64-bit integer takes 20 characters, which the 24 bytes hold.
template <class T>
std::string IntText(T v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

// Pass 0 collects everything but results and pass 1 the results, each in listed order. Descriptors
// listed as result, input, output give the order 1, 2, 0.
std::vector<uint16_t> CallOrder(uint16_t count, const SPParamDesc* descs) {
    std::vector<uint16_t> order;
    order.reserve(count);
    for (int pass = 0; pass < 2; ++pass) {
        for (uint16_t i = 0; i < count; ++i) {
            if ((descs[i].eParamType == vcl::paramRET) == (pass == 1)) {
                order.push_back(i);
            }
        }
    }
    return order;
}

// The test for slot length 16 relies on callers sizing an inline slot exactly to its text. A count
// of 15 characters before the first zero means inline text; another count, such as 6 for an
// address whose seventh byte is zero, means a reference. PackParamValue depends on this to choose
// between PutBytes and PutText.
bool IsParamReference(uint16_t fldType, uint16_t len, const uint8_t* p) {
    if (fldType == vcl::fldBLOB) {
        return true;
    }
    if (fldType != vcl::fldZSTRING || len != kParamReferenceSize || p == nullptr) {
        return false;
    }
    return strnlen(reinterpret_cast<const char*>(p), kParamReferenceSize) != kParamReferenceSize - 1;
}

// Infinity and NaN have no numeric text to send, so they are refused. The message carries no
// parameter number because this function is not given one.
std::string ParamFloatText(double value) {
    if (!std::isfinite(value)) {
        throw EASAException(kEngineTextError, "A floating-point parameter is not a finite number.");
    }
    // Fifteen significant digits with sign, point and exponent stay well below 40 characters. For
    // example, 0.1 gives "0.1", and 1e20 gives "1e+20", which becomes "1E+20" below.
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string text(buf, r.ptr);
    // The class library writes exponents as E+nn / E-nn.
    const size_t e = text.find('e');
    if (e != std::string::npos) {
        text[e] = 'E';
    }
    return text;
}

// Dates become a timestamp structure, references a counted byte value, and everything else a text.
// Each way sets type, length and address anew, so one variable can change its form between
// executions. Errors are raised before var or spill is changed.
void PackParamValue(uint16_t paramNo, uint16_t fldType, uint16_t len, const uint8_t* p, SQLVAR& var,
                    void* ownBuffer, size_t ownCapacity, std::vector<char>& spill) {
    if (IsDateTimeType(fldType)) {
        SQLDATETIME value{};
        bool ok = false;
        // Dates and times are read from the slot as 32-bit integers, a timestamp as a double.
        // Reading the wrong width would take in bytes of a neighbouring value.
        if (fldType == vcl::fldDATE) {
            ok = DayNumberToNative(Load<int32_t>(p), value);
        } else if (fldType == vcl::fldTIME) {
            ok = TimeOfDayToNative(Load<int32_t>(p), value);
        } else {
            ok = TimestampToNative(Load<double>(p), value);
        }
        if (!ok) {
            ParamError(paramNo, "the date or time value is not valid.");
        }
        var.sqltype = DT_TIMESTAMP_STRUCT;
        var.sqllen = sizeof(SQLDATETIME);
        // The own buffer may have been made for a text, so its capacity is checked here rather
        // than taken from the type. The spill takes over when the structure does not fit or there
        // is no own buffer.
        if (ownBuffer != nullptr && ownCapacity >= sizeof value) {
            var.sqldata = ownBuffer;
        } else {
            spill.assign(sizeof value, '\0');
            var.sqldata = spill.data();
        }
        std::memcpy(var.sqldata, &value, sizeof value);
        return;
    }
    // Strings and blobs leave from this switch because they are copied straight from the caller's
    // memory. The remaining types are first turned into text by the second switch.
    switch (fldType) {
        case vcl::fldZSTRING:
            if (IsParamReference(fldType, len, p)) {
                const auto ref = Load<TParamReference>(p);
                // A reference with a null address is sent as an empty value, whatever its Length
                // says. Sending a real null is decided earlier, through the null word in the
                // record.
                PutBytes(paramNo, ref.Data, ref.Data == nullptr ? 0 : ref.Length, var, spill);
            } else {
                const auto* text = reinterpret_cast<const char*>(p);
                // The slot's length bounds the search, so a text that fills its slot without a
                // terminator is not read past its end. A slot of length 0 sends an empty text
                // without touching p.
                PutText(paramNo, text, len == 0 ? 0 : strnlen(text, len), var, ownBuffer, ownCapacity, spill);
            }
            return;
        case vcl::fldBLOB: {
            const auto ref = Load<TParamReference>(p);
            PutBytes(paramNo, ref.Data, ref.Data == nullptr ? 0 : ref.Length, var, spill);
            return;
        }
        default:
            break;
    }
    std::string text;
    switch (fldType) {
        case vcl::fldBOOL:
            // Only the first byte of the slot decides, and any nonzero value counts as true.
            text = p[0] != 0 ? "TRUE" : "FALSE";
            break;
        case vcl::fldINT16:
            text = IntText(Load<int16_t>(p));
            break;
        case vcl::fldINT32:
        case vcl::fldUINT32:  // read as signed, as the class library hands it
            text = IntText(Load<int32_t>(p));
            break;
        case vcl::fldUINT16:
            text = IntText(Load<uint16_t>(p));
            break;
        case vcl::fldFLOAT:
        case vcl::fldBCD:
        case vcl::fldFLOATIEEE:
            // All three types, BCD included, are expected in the slot as an 8-byte double.
            text = ParamFloatText(Load<double>(p));
            break;
        default:
            // No conversion: sending nothing or an old value would run the
            // statement with a value the caller never gave.
            ParamError(paramNo, "values of field type " + std::to_string(fldType) + " cannot be sent.");
    }
    // Converted numbers are short, so they normally stay in the variable's own buffer. The local
    // text may go out of scope because PutText copies it.
    PutText(paramNo, text.data(), text.size(), var, ownBuffer, ownCapacity, spill);
}

// The lengths chosen here must match what StoreOutputValue reads for the same type, so the two
// switches change together. Types that StoreOutputValue cannot convert, such as blobs, are
// received as text and later marked kParamCut.
void OutputVariableType(uint16_t fldType, uint16_t len, int16_t& sqlType, int16_t& sqlLen) {
    switch (fldType) {
        case vcl::fldDATE:
        case vcl::fldTIME:
        case vcl::fldTIMESTAMP:
            sqlType = DT_TIMESTAMP_STRUCT;
            sqlLen = sizeof(SQLDATETIME);
            return;
        case vcl::fldBOOL:
            sqlType = DT_BIT;
            sqlLen = 1;
            return;
        case vcl::fldINT16:
        case vcl::fldUINT16:
            sqlType = DT_SMALLINT;
            sqlLen = 2;
            return;
        case vcl::fldINT32:
        case vcl::fldUINT32:
            sqlType = DT_INT;
            sqlLen = 4;
            return;
        case vcl::fldFLOAT:
        case vcl::fldBCD:
        case vcl::fldFLOATIEEE:
            sqlType = DT_DOUBLE;
            sqlLen = 8;
            return;
        default:
            // Texts: room for the slot, at least one byte for the terminator.
            sqlType = DT_STRING;
            sqlLen = static_cast<int16_t>(len < 1 ? 1 : len);
            return;
    }
}

// Reads the variable in the form OutputVariableType gave it. A false result leaves the slot
// untouched, and StoreOutputParams turns it into the kParamCut null word.
bool StoreOutputValue(uint16_t fldType, uint16_t len, const SQLVAR& var, uint8_t* dest) {
    const auto* data = static_cast<const uint8_t*>(var.sqldata);
    if (data == nullptr || dest == nullptr) {
        return false;
    }
    switch (fldType) {
        case vcl::fldDATE:
        case vcl::fldTIME:
        case vcl::fldTIMESTAMP: {
            const auto dt = Load<SQLDATETIME>(data);
            // The logical forms count milliseconds; the structure's
            // fraction of a second is kept to that precision.
            const int32_t fraction =
                dt.microsecond >= 0 && dt.microsecond < 1000000 ? dt.microsecond / 1000 : 0;
            // A fraction of 250999 microseconds adds 250 milliseconds, and one outside 0 to 999999
            // adds nothing. The value is stored only after the conversion succeeded.
            if (fldType == vcl::fldTIMESTAMP) {
                double ms = 0;
                if (!NativeToTimestamp(dt, ms)) {
                    return false;
                }
                Store(dest, ms + fraction);
                return true;
            }
            int32_t v = 0;
            if (!(fldType == vcl::fldDATE ? NativeToDayNumber(dt, v) : NativeToTimeOfDay(dt, v))) {
                return false;
            }
            // The fraction is added to a time of day only. A date is a count of days, so adding
            // milliseconds to it would move it by whole days.
            Store(dest, fldType == vcl::fldTIME ? v + fraction : v);
            return true;
        }
        case vcl::fldBOOL:
            // The single byte received as DT_BIT is widened to a 16-bit boolean of exactly 0 or 1,
            // so the slot needs two bytes.
            Store<uint16_t>(dest, data[0] != 0 ? 1 : 0);
            return true;
        case vcl::fldINT16:
        case vcl::fldUINT16:
            // Signed and unsigned values share the same bytes, so one copy serves both types.
            std::memcpy(dest, data, 2);
            return true;
        case vcl::fldINT32:
        case vcl::fldUINT32:
            std::memcpy(dest, data, 4);
            return true;
        case vcl::fldFLOAT:
        case vcl::fldBCD:
        case vcl::fldFLOATIEEE:
            std::memcpy(dest, data, 8);
            return true;
        case vcl::fldZSTRING: {
            // A slot without any bytes cannot even hold the terminator, and len - 1 below would
            // wrap around.
            if (len == 0) {
                return false;
            }
            // One byte of the slot is kept for the terminator: a slot of 10 bytes takes at most 9
            // characters, with the zero at index 9 at the latest.
            const size_t n = strnlen(reinterpret_cast<const char*>(data), static_cast<size_t>(len) - 1);
            std::memcpy(dest, data, n);
            dest[n] = 0;
            return true;
        }
        default:
            return false;
    }
}

// ---- the cursor's parameter descriptor -----------------------------------------

void TNativeDataSet::AllocParamSqlda(uint16_t count) {
    FreeParamSQLDA();
    ParamSqlda = AllocSqldaHandle(count, "parameter");
}

// Count, types and lengths must be set in the descriptor before this runs, since the library sizes
// the buffers by them. A descriptor is filled only once; PrepareParameters allocates a new one
// when the count changes.
void TNativeDataSet::FillParamSQLDA() {
    if (IsFilled(ParamSqlda)) {
        return;
    }
    CheckParam(ParamSqlda == nullptr, DBIERR_INVALIDPARAM);
    // fill_s_sqlda turns the variables into strings, so the types and lengths noted below are read
    // back after the filling instead of being taken from what was requested.
    SQLDA* filled = StringResults ? client::fill_s_sqlda(ParamSqlda.get(), kStringResultWidth)
                                  : client::fill_sqlda(ParamSqlda.get());
    if (filled == nullptr) {
        throw EASAException(kEngineTextError, "The client library could not allocate parameter buffers.");
    }
    // The mark is set before the allocations below. If one of them throws, the handle already
    // knows that the value buffers have to be freed together with the descriptor.
    MarkFilled(ParamSqlda);
    // The state is created once and then kept, so PreparedText in it outlives a change of
    // descriptor.
    if (!ParamState) {
        ParamState = std::make_unique<TParamState>();
    }
    const auto count = static_cast<size_t>(ParamSqlda->sqld);
    ParamState->OwnBuffers.assign(count, nullptr);
    ParamState->OwnLengths.assign(count, 0);
    ParamState->Values.assign(count, {});
    // The addresses must be noted before the first value is packed, as packing may point sqldata
    // at a spill. A length of zero or less is recorded as capacity 0, which sends values to the
    // spill.
    for (size_t i = 0; i < count; ++i) {
        const SQLVAR& var = ParamSqlda->sqlvar[i];
        ParamState->OwnBuffers[i] = var.sqldata;
        // A date variable's buffer holds the timestamp structure; a string
        // variable's its length.
        ParamState->OwnLengths[i] = (var.sqltype & DT_TYPES) == DT_TIMESTAMP_STRUCT
                                        ? sizeof(SQLDATETIME)
                                        : static_cast<size_t>(var.sqllen > 0 ? var.sqllen : 0);
    }
}

void TNativeDataSet::PrepareParameters(uint16_t count, const FLDDesc* descs) {
    // A descriptor made for another count (the statement changed without a
    // new prepare) is made again for this one.
    if (ParamSqlda == nullptr || ParamSqlda->sqln < count) {
        AllocParamSqlda(count);
    }
    // Only the count is compared, not the types, because PackParamValue types each variable again.
    // If a date's buffer of 16 bytes later receives a text, up to 13 characters fit and longer
    // ones are spilled.
    if (ParamSqlda->sqld == count && IsFilled(ParamSqlda)) {
        return;
    }
    // FillParamSQLDA skips a filled descriptor, so it cannot be sized again for another count.
    // Going from 5 parameters to 3 passes the sqln test above but needs a new descriptor here.
    if (IsFilled(ParamSqlda)) {
        AllocParamSqlda(count);
    }
    ParamSqlda->sqld = static_cast<int16_t>(count);
    for (uint16_t i = 0; i < count; ++i) {
        SQLVAR& var = ParamSqlda->sqlvar[i];
        if (IsDateTimeType(descs[i].iFldType)) {
            var.sqltype = DT_TIMESTAMP_STRUCT;
            var.sqllen = sizeof(SQLDATETIME);
        } else {
            // The length is the same for all texts, whatever the slot's size; longer ones go
            // through the spill.
            var.sqltype = DT_STRING;
            var.sqllen = kParamTextLength;
        }
    }
    FillParamSQLDA();
}

// Only the field type is carried over, as that is all PrepareParameters reads. Variable k must
// belong to order[k], the same pairing QSetProcParams uses when it packs the values.
void TNativeDataSet::PrepareSPParameters(uint16_t count, const SPParamDesc* descs) {
    const std::vector<uint16_t> order = CallOrder(count, descs);
    std::vector<FLDDesc> typed(count);
    for (uint16_t k = 0; k < count; ++k) {
        typed[k].iFldType = descs[order[k]].uFldType;
    }
    PrepareParameters(count, typed.data());
}

// Runs from scope guards while an exception may be under way, so a failure to free is swallowed.
// Without Output, OutputSqlda gives null and StoreOutputParams does nothing; the rest of
// ParamState stays.
void TNativeDataSet::DropParamSetting() noexcept {
    IgnoringErrors([this] { FreeParamSQLDA(); });
    if (ParamState != nullptr) {
        ParamState->Output.reset();
    }
}

void TNativeDataSet::QSetParams(uint16_t count, const FLDDesc* descs, const void* record) {
    CheckParam(count > 0 && (descs == nullptr || record == nullptr), DBIERR_INVALIDPARAM);
    PrepareParameters(count, descs);
    // A failure halfway would leave some variables with new values and others with those of the
    // last execution. The guard then drops the whole descriptor, and the next call prepares it
    // afresh.
    TScopeExit dropOnError([this] { DropParamSetting(); });
    // One marker and one own buffer per descriptor.
    assert(ParamSqlda != nullptr && ParamSqlda->sqld == count);
    assert(ParamState != nullptr && ParamState->OwnBuffers.size() == count);
    const auto* rec = static_cast<const uint8_t*>(record);
    for (uint16_t i = 0; i < count; ++i) {
        const FLDDesc& d = descs[i];
        SQLVAR& var = ParamSqlda->sqlvar[i];
        // Named descriptors are not the query's; their marker is sent as
        // null rather than with whatever an earlier execution left.
        const bool isNull =
            d.szName[0] != '\0' || (d.iNullOffset != 0 && Load<uint16_t>(rec + d.iNullOffset) == kParamNull);
        if (isNull) {
            if (var.sqlind != nullptr) {
                *var.sqlind = -1;
            }
            // A null needs no packing: the variable's old value stays in place, and the indicator
            // of -1 makes it count for nothing.
            continue;
        }
        if (var.sqlind != nullptr) {
            *var.sqlind = 0;
        }
        PackParamValue(static_cast<uint16_t>(i + 1), d.iFldType, d.iLen, rec + d.iOffset, var,
                       ParamState->OwnBuffers[i], ParamState->OwnLengths[i], ParamState->Values[i]);
    }
    dropOnError.Dismiss();
}

// The record's address is kept for StoreOutputParams, so the caller must keep the record alive and
// in place until the outputs are written back. The descriptors are copied and may go away after
// this call.
void TNativeDataSet::QSetProcParams(uint16_t count, const SPParamDesc* descs, void* record) {
    CheckParam(count > 0 && (descs == nullptr || record == nullptr), DBIERR_INVALIDPARAM);
    PrepareSPParameters(count, descs);
    // The call's markers hold the arguments in order and the result last,
    // wherever the caller lists the result among its descriptors.
    const std::vector<uint16_t> order = CallOrder(count, descs);
    TScopeExit dropOnError([this] { DropParamSetting(); });
    assert(ParamSqlda != nullptr && ParamSqlda->sqld == count);
    assert(ParamState != nullptr && ParamState->OwnBuffers.size() == count);
    auto* rec = static_cast<uint8_t*>(record);
    for (uint16_t k = 0; k < count; ++k) {
        const SPParamDesc& d = descs[order[k]];
        SQLVAR& var = ParamSqlda->sqlvar[k];
        // Output and result parameters bring no value in, so the content of their slots is not
        // read. An input/output parameter is sent like an input. A null offset of 0 means that the
        // parameter has no null word.
        const bool isNull = d.eParamType == vcl::paramOUT || d.eParamType == vcl::paramRET ||
                            (d.uNullOffset != 0 && Load<uint16_t>(rec + d.uNullOffset) == kParamNull);
        if (isNull) {
            if (var.sqlind != nullptr) {
                *var.sqlind = -1;
            }
            continue;
        }
        if (var.sqlind != nullptr) {
            *var.sqlind = 0;
        }
        // The error number follows the caller's list, while buffers and spill follow the marker.
        // With the result listed first, the first argument is packed into variable 0 but reported
        // as parameter 2.
        PackParamValue(static_cast<uint16_t>(order[k] + 1), d.uFldType, d.uLen, rec + d.uOffset, var,
                       ParamState->OwnBuffers[k], ParamState->OwnLengths[k], ParamState->Values[k]);
    }
    // The output side: one variable per parameter that returns a value, in
    // the order of the call (output arguments, then the result).
    TParamState& st = *ParamState;
    st.ProcRecord = record;
    st.ProcDescs.assign(descs, descs + count);
    st.OutputIndexes.clear();
    for (uint16_t i : order) {
        const auto mode = descs[i].eParamType;
        if (mode == vcl::paramOUT || mode == vcl::paramINOUT || mode == vcl::paramRET) {
            st.OutputIndexes.push_back(i);
        }
    }
    dropOnError.Dismiss();
    // An output descriptor left from an earlier call is removed, or this execution would receive
    // into it.
    if (st.OutputIndexes.empty()) {
        st.Output.reset();
        return;
    }
    const size_t n = st.OutputIndexes.size();
    // This descriptor is built here and not by the client library, so the library's frees do not
    // apply. Its value buffers and indicators belong to ParamState.
    st.Output = std::make_unique<SQLDA>();
    SQLDA& out = *st.Output;
    std::memset(&out, 0, sizeof out);
    std::memcpy(out.sqldaid, "SQLDA   ", 8);
    out.sqldabc = static_cast<int32_t>(sizeof out);
    out.sqln = static_cast<int16_t>(n);
    out.sqld = static_cast<int16_t>(n);
    // Both vectors get their final size before the loop takes addresses into them; growing them
    // later would leave sqldata and sqlind dangling.
    st.OutputBuffers.assign(n, {});
    st.OutputIndicators.assign(n, -1);
    for (size_t k = 0; k < n; ++k) {
        const SPParamDesc& d = descs[st.OutputIndexes[k]];
        SQLVAR& var = out.sqlvar[k];
        OutputVariableType(d.uFldType, d.uLen, var.sqltype, var.sqllen);
        // The flag lets a null come back through the indicator.
        var.sqltype = static_cast<int16_t>(var.sqltype | DT_NULLS_ALLOWED);
        // The extra zero byte ends a text that fills the whole variable, so the search for its
        // terminator stops inside the buffer.
        st.OutputBuffers[k].assign(static_cast<size_t>(var.sqllen) + 1, '\0');
        var.sqldata = st.OutputBuffers[k].data();
        var.sqlind = &st.OutputIndicators[k];
    }
}

// The descriptor stays owned by ParamState. The pointer holds until the next QSetProcParams or
// DropParamSetting, and is null when the call returns no values.
SQLDA* TNativeDataSet::OutputSqlda() const {
    return ParamState != nullptr ? ParamState->Output.get() : nullptr;
}

// Meant to run after the execution has filled the output variables. It works from the copies
// QSetProcParams left, so it also does nothing when no procedure parameters were set.
void TNativeDataSet::StoreOutputParams() {
    if (ParamState == nullptr || ParamState->Output == nullptr || ParamState->ProcRecord == nullptr) {
        return;
    }
    TParamState& st = *ParamState;
    // One output variable and indicator per parameter that returns a value.
    assert(static_cast<size_t>(st.Output->sqld) == st.OutputIndexes.size());
    assert(st.OutputIndicators.size() == st.OutputIndexes.size());
    auto* rec = static_cast<uint8_t*>(st.ProcRecord);
    for (size_t k = 0; k < st.OutputIndexes.size(); ++k) {
        const SPParamDesc& d = st.ProcDescs[st.OutputIndexes[k]];
        const SQLVAR& var = st.Output->sqlvar[k];
        const bool isNull = st.OutputIndicators[k] < 0;
        // A value the library had to cut (its indicator holds the full
        // length), and one that has no logical form of its type, are marked
        // FFFEh: the caller reports them, and never takes a shortened text,
        // a null or a stale slot for the value.
        const bool stored = !isNull && StoreOutputValue(d.uFldType, d.uLen, var, rec + d.uOffset);
        const bool cut = !isNull && (!stored || st.OutputIndicators[k] > 0);
        // A parameter without a null word gets its value but no report of a null or a cut. A text
        // of 40 bytes for a slot of 10 leaves 9 characters in the slot and kParamCut in the null
        // word.
        if (d.uNullOffset != 0) {
            Store<uint16_t>(rec + d.uNullOffset, isNull ? kParamNull : cut ? kParamCut : 0);
        }
        // Each call starts its outputs as null, so a value never carries
        // over from one execution to the next.
        st.OutputIndicators[k] = -1;
    }
}

}  // namespace dorvane
