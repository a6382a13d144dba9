// The class library's registration and the designer's packages (see ClassLibraryRegister.h).
#include "ClassLibraryRegister.h"

#include <exception>

#include "ASACOMP.h"
#include "ide/DesignIntf.h"
#include "ide/Packages.h"
#include "vcl/DataSource.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace designer {

// One constant table drives both the package listing and the loader, so a new row reaches both.
// The loader hands each row's name and procedure to the caller's package loader and builds the
// status text as it goes.
void RegisterClassLibrary() {
    ide::RegisterComponents<vcl::TDataSource>("Data Access");
    ide::RegisterComponents<vcl::TLabel, vcl::TEdit, vcl::TButton, vcl::TCheckBox, vcl::TListBox,
                            vcl::TComboBox>("Standard");
}

namespace {

constexpr PackageEntry kPackages[] = {
    {"Dorvane", &dorvane::Register, false},
    {"dorvane-designer-classes", &RegisterClassLibrary, true},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const PackageEntry> DesignerPackages() {
    return kPackages;
}

std::string LoadDesignerPackages(ide::TPackageLoader& packages) {
    std::string loaded;
    for (const PackageEntry& entry : kPackages) {
        try {
            // Only std::exception becomes a status text; anything else thrown leaves the function.
            packages.Load(entry.name, entry.registerProc);
        } catch (const std::exception& e) {
            return std::string("Loading the package ") + entry.name + " failed: " + e.what();
        }
        if (!entry.designerOwn) {
            loaded += std::string(loaded.empty() ? "Package " : ", package ") + entry.name;
        }
    }
    // With the present table this reads "Package Dorvane loaded; ...", the designer's own row
    // being covered by the fixed ending.
    return loaded + " loaded; the class library's controls and data source registered by the designer";
}

}  // namespace designer
