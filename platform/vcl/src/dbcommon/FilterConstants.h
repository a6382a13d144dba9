// The constants of a filter tree in their logical forms (see FilterConstants.cpp):
// the bytes that go into the literal area of a CANExpr block and the logical type
// that the constant node names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vcl/DBFilter.h"

namespace vcl::detail {

struct TConstValue {
    bool IsNull = false;  // written as a Null node
    uint16_t Type = fldUNKNOWN;
    std::string Bytes;
    std::size_t Align = 1;
};

// The constant converted to the type of the field it is compared with. Text, when
// given, replaces the constant's own text (a partial key without its '*').
// Raises EFilterExprError when the value does not convert, or when the field's type
// has no constant form. Integer fields compared with a fraction or a number out of
// their range get a floating-point constant, which compares correctly.
TConstValue TypedConstant(const TExprNode& constant, TFieldType fieldType, const std::string& fieldName,
                          const TFieldMap& fieldMap, const std::string* text);

// A constant with no field to take its type from: texts, Booleans, integers (32-bit
// when they fit, else floating point), floating point and dates in their own types;
// Null as a Null node.
TConstValue NaturalConstant(const TExprNode& constant);

// Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (or with 'T') and "HH:MM[:SS[.fff]]".
bool TryParseIsoDateTime(const std::string& text, TDateTime& value);

}  // namespace vcl::detail
