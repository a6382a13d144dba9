// The Dorvane demo: prints the library's version and which client-library generations
// are installed where the components would look for them.
#include <cstdio>
#include <string>

#include "ASATYPES.h"

int main() {
    std::printf("Dorvane %s\n", DORVANE_VERSION_TEXT);
    for (const char* name : dorvane::ASALibraryNames) {
        const bool installed = dorvane::FindLibrary(name);
        std::printf("  %-11s (%s): %s\n", name, dorvane::PlatformLibraryFileName(name).c_str(),
                    installed ? "found" : "not found");
    }
    const int oldest = dorvane::GetLibrary();
    if (oldest >= 0) {
        std::printf("A new database component binds %s.\n", dorvane::ASALibraryNames[oldest]);
    } else {
        std::printf("No client library is installed.\n");
    }
    return 0;
}
