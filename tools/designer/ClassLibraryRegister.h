// The packages the designer loads: the system's design-time package (dorvane::Register,
// design/ASACOMP.h: the data-access components on "Dorvane", their editors) and the
// designer's registration of the class library's own classes, which no package of the
// system registers.
#pragma once

#include <span>
#include <string>

namespace ide {
class TPackageLoader;
}

namespace designer {

// Puts the data source on the palette page "Data Access" and the class library's
// standard controls on "Standard".
void RegisterClassLibrary();

struct PackageEntry {
    const char* name;
    void (*registerProc)();
    bool designerOwn;  // the designer's own registration, not a design-time package
};

// The packages, in the order they load.
std::span<const PackageEntry> DesignerPackages();

// Loads every package of DesignerPackages into packages and returns the line the
// status shows: the packages loaded, or the first one that failed and why (the
// packages before it stay loaded).
std::string LoadDesignerPackages(ide::TPackageLoader& packages);

}  // namespace designer
