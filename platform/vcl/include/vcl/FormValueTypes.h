// The value tags and the signature of the binary form: what the component reader and
// writer (vcl/Streaming.h) and the converters between the binary and the text form
// (vcl/FormFormat.h) share, apart from the rest of streaming.
#pragma once

#include <cstdint>

namespace vcl {

// Value tags of the binary form, with the class library's numbers.
enum TValueType : uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};
inline constexpr TValueType vaLastValue = vaDouble;

// The four bytes that open a binary form.
inline constexpr char kFormSignature[4] = {'T', 'P', 'F', '0'};

}  // namespace vcl
