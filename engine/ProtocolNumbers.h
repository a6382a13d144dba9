// The numbers the engine sends to the client library and answers through
// its property calls, by name.
#pragma once

#include <cstdint>

namespace dorvane {

// Properties are answered by their low word, whatever their class (cursor
// or statement): the components ask the same thing through either.
enum TPropertyWord : uint16_t {
    kPropMaxProps = 0x0000,        // how many properties the engine has
    kPropXltMode = 0x0005,         // the translation mode: always none
    kPropMaxFieldId = 0x000F,      // the highest field number
    kPropUniDirectional = 0x0010,  // whether the cursor moves forward only
    kPropRowCount = 0x0014,        // read: the rows of the result or of the last execution
    kPropMakeCrack = 0x0014,       // written: leave the position between rows
    kPropLiveness = 0x0021,        // written: live (editable) or canned results
};

inline constexpr int16_t kPropertyCount = 23;

// Declare and open options of the engine's server cursors: every cursor
// carries the base options; a connection without its cursor flag adds the
// high bit, and the catalog's own queries (index discovery) bit 1.
inline constexpr unsigned kCursorBaseOptions = 0x60;
inline constexpr unsigned kCursorUnflaggedOption = 0x80;
inline constexpr unsigned kCursorCatalogOption = 0x02;

inline constexpr unsigned CursorOptions(bool cursorFlag, bool catalogQuery) {
    return kCursorBaseOptions | (cursorFlag ? 0u : kCursorUnflaggedOption) |
           (catalogQuery ? kCursorCatalogOption : 0u);
}

// Describe options: a table's own select is described for its columns
// only; a statement also for what its cursor will return.
inline constexpr int kDescribeTableSelect = 1;
inline constexpr int kDescribeStatement = 11;
// What a cursor's describe asks for once it is open.
inline constexpr unsigned kDescribeOpenCursor = 1;

// Prepare options: a cursor's statement, and a statement the engine runs
// of its own (appends to connection variables, plans, immediate texts).
inline constexpr uint16_t kPrepareCursorStatement = 3;
inline constexpr uint16_t kPrepareOwnStatement = 2;
inline constexpr unsigned kExecuteImmediateOption = 2;

// Width of each value buffer when every column arrives as text.
inline constexpr unsigned kStringResultWidth = 1000;

}  // namespace dorvane
