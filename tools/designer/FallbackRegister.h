// The designer's own registration of the components, used while the system's
// design-time package is not built into the program: the component classes on their
// palette pages, no editors of their own.
#pragma once

namespace designer {

// Puts the data-access components on the "Dorvane" page, the data source on "Data
// Access" and the class library's controls on "Standard".
void FallbackRegister();

}  // namespace designer
