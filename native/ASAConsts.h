// Process-wide state of the native client layer: which client library is bound, which
// calling form its dbpp_ entry points use, and the character set of the database that
// was connected last.
//
// One client library serves the whole process; the database components change it
// (see ClientLibrary.h) and everything else reads these values. They are written only
// from the thread that drives the components.
#pragma once

#include <cstdint>
#include <string>

namespace dorvane {

// A library handle of this value or less means that no library is bound. It is the
// initial value and the value stored after unbinding.
inline constexpr uintptr_t kUnboundLibraryHandle = 32;

// Module handle of the bound client library (pointer-sized; 32 or less: none bound).
extern uintptr_t SQLLibraryHandle;

// True: the bound library is a 7.x one and its dbpp_ entry points take the 7.x
// arguments; false: the 5.x/6.x form with a null after the SQLCA.
extern bool isASA70;

// Character set name of the last connected database ("" until one connects).
extern std::string CharSet;

}  // namespace dorvane
