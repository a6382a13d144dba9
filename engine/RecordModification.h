// What a record write keeps while the result descriptor describes the row
// to write: one TFieldSaveInfo per result variable (its own buffer, type and
// indicator, put back after the write), and the names and sizes of the
// connection variables that carry changed long values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Container.h"

namespace dorvane {

// Connection variables for long values are "Huge_Data" and a letter, from
// "A" on in column order within one write.
inline constexpr const char* kLongVariablePrefix = "Huge_Data";
// Buffer of a variable name handed to the library (a C string).
constexpr size_t kVariableNameCapacity = 25;
// Bytes of a long value per piece, in both directions.
constexpr size_t kLongPieceSize = 32700;
// Longest table-emptying statement.
constexpr size_t kEmptyTableTextCapacity = 250;

// The name of the long-value variable with that letter ("Huge_DataA").
std::string LongVariableName(char letter);
// The statement that drops a connection variable.
std::string DropVariableText(const std::string& name);

// The SQL type of the connection variable for a long column of the native
// type (null bit ignored); null for a type without one.
const char* LongVariableType(uint16_t nativeType);

class TFieldSaveInfo : public TBaseObject {
  public:
    TFieldSaveInfo(TContainer* container, void* data, int16_t nativeType, int16_t* indicator);

    void* Data;
    int16_t NativeType;
    int16_t* Indicator;
    // The indicator the write uses, so the fetch's stay untouched.
    int16_t WriteIndicator = 0;
    // Name of the connection variable while the variable has type 600.
    std::unique_ptr<char[]> VariableName;
};

}  // namespace dorvane
