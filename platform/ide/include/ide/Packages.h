// Design-time packages and the component palette. Loading a package runs its Register
// function; every registration made meanwhile (palette entries, component and property
// editors) belongs to that package, and unloading it takes them away again.
//
// A package in a shared library exports its registration entry as a C function
// (extern "C" void Register()); a package built into the program hands its Register to
// Load directly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/TypInfo.h"

namespace ide {

class EPackageError : public vcl::Exception {
  public:
    using vcl::Exception::Exception;
};

struct TPalettePage {
    std::string name;
    std::vector<const vcl::TClassInfo*> classes;
};

// The palette as registered so far: pages in the order they were first named, classes
// in registration order.
std::vector<TPalettePage> Palette();

class TPackageLoader {
  public:
    TPackageLoader();
    TPackageLoader(const TPackageLoader&) = delete;
    TPackageLoader& operator=(const TPackageLoader&) = delete;
    // Unloads every package still loaded.
    ~TPackageLoader();

    // Runs registerProc as the package's Register. A package of that name that is
    // loaded already is refused (EPackageError); a Register that fails leaves
    // none of its registrations behind and its error passes on.
    void Load(const std::string& name, const std::function<void()>& registerProc);
    // Opens a shared library, runs its exported entry and keeps the library open
    // while the package is loaded. The package's name is the file's stem.
    // EPackageError when the file cannot be opened or lacks the entry.
    void LoadFile(const std::string& fileName, const std::string& entry = "Register");
    // Takes the package's registrations away (and closes its library). False when no
    // package of that name is loaded.
    bool Unload(const std::string& name);

    std::vector<std::string> Packages() const;
    // The palette entries that one package registered.
    std::vector<TPalettePage> PackagePalette(const std::string& name) const;

  private:
    struct Package;
    std::vector<std::unique_ptr<Package>> packages_;
};

}  // namespace ide
