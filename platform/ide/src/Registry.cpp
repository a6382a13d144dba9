// The registrations of the loaded packages: palette entries, component editors and
// property editors, each marked with the package that made it, and the package loader.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "ide/DesignIntf.h"
#include "ide/Packages.h"

namespace ide {

namespace {

// Keeps the process-wide lists that tell the designer which components to offer and which editor
// to open, and loads and unloads the packages that fill them. Load puts the package name in a
// shared marker while the package's register procedure runs, and the Register functions copy that
// marker into the entries they add. Editor lookups walk their list from newest to oldest and fall
// back to built-in editors. When a package is destroyed, its name picks out the entries to drop,
// before its library is closed.
struct TPropertyRegistration {
    TPropertyType type;
    // Null lets the entry apply to instances of any class.
    const std::type_info* componentClass;
    // Empty matches any property name; otherwise the comparison ignores case.
    std::string propertyName;
    TPropertyEditorClass editorClass;
    std::string package;
};

struct TComponentEditorRegistration {
    const std::type_info* componentClass;
    TComponentEditorClass editorClass;
    std::string package;
};

struct TPaletteEntry {
    std::string page;
    const vcl::TClassInfo* componentClass;
    std::string package;
};

// Recorded only for classes whose factory was added during a package load, so that Forget takes
// just those out of the class registry.
struct TClassRegistration {
    const std::type_info* type;
    std::string package;
};

struct TRegistry {
    std::vector<TClassRegistration> classes;
    std::vector<TPropertyRegistration> properties;
    std::vector<TComponentEditorRegistration> componentEditors;
    std::vector<TPaletteEntry> palette;
    // Empty outside Load; entries made then carry an empty package name and stay when a named
    // package is unloaded.
    std::string loading;  // the package whose Register runs
};

// The local static is built on the first call, so registrations made from static initializers of
// other source files find it ready.
TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

// Must run while the package's library is still open: the entries hold type_info pointers and
// callables that may live inside it.
void Forget(const std::string& package) {
    TRegistry& r = Registry();
    std::erase_if(r.properties, [&](const auto& e) { return e.package == package; });
    std::erase_if(r.componentEditors, [&](const auto& e) { return e.package == package; });
    std::erase_if(r.palette, [&](const auto& e) { return e.package == package; });
    std::erase_if(r.classes, [&](const TClassRegistration& e) {
        if (e.package != package) {
            return false;
        }
        // Erasing the entry alone would leave the factory in the class registry, and the type
        // pointer is lost once the entry is gone.
        vcl::TClassRegistry::Instance().Unregister(*e.type);
        return true;
    });
}

// A null package selects the whole palette. Pages keep the order of their first entry: entries (A,
// x), (B, y), (A, z) give page A with x and z, then page B with y.
std::vector<TPalettePage> Pages(const std::string* package) {
    std::vector<TPalettePage> pages;
    for (const TPaletteEntry& e : Registry().palette) {
        if (package != nullptr && e.package != *package) {
            continue;
        }
        auto page = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.name == e.page; });
        if (page == pages.end()) {
            pages.push_back(TPalettePage{e.page, {}});
            // push_back may reallocate the vector, so the iterator is taken anew.
            page = pages.end() - 1;
        }
        page->classes.push_back(e.componentClass);
    }
    return pages;
}

// For a class property, a registration for a base class also covers its descendants. Other kinds
// need the identical C++ type and the same type name, which keeps apart declared types that share
// one C++ type.
bool TypeMatches(const TPropertyType& type, const vcl::TPropInfo* prop) {
    if (prop->Kind() == vcl::tkClass) {
        return type.isClass && InheritsFrom(prop->Type(), *type.type);
    }
    return !type.isClass && prop->Type() == *type.type && vcl::SameText(prop->TypeName(), type.name);
}

}  // namespace

void detail::RegisterComponentClass(const std::type_info& type,
                                    std::function<vcl::TComponent*(vcl::TComponent*)> factory) {
    const vcl::TClassInfo* info = vcl::GetClassInfo(type);
    // A class that can already be created keeps its first factory and is not recorded for the
    // package now loading, so unloading that package leaves it registered.
    if (info != nullptr && info->Creatable()) {
        return;
    }
    vcl::TClassRegistry::Instance().Register(type, std::move(factory));
    if (!Registry().loading.empty()) {
        Registry().classes.push_back(TClassRegistration{&type, Registry().loading});
    }
}

void RegisterComponents(const std::string& page, const std::vector<const vcl::TClassInfo*>& classes) {
    TRegistry& r = Registry();
    for (const vcl::TClassInfo* c : classes) {
        // Checked against the growing palette, so a class repeated within one call is added once;
        // the same class may still appear on another page.
        bool present = std::any_of(r.palette.begin(), r.palette.end(),
                                   [&](const auto& e) { return e.page == page && e.componentClass == c; });
        if (c != nullptr && !present) {
            r.palette.push_back(TPaletteEntry{page, c, r.loading});
        }
    }
}

void RegisterComponentEditor(const std::type_info& componentClass, TComponentEditorClass editorClass) {
    Registry().componentEditors.push_back(
        TComponentEditorRegistration{&componentClass, std::move(editorClass), Registry().loading});
}

void RegisterPropertyEditor(const TPropertyType& propertyType, const std::type_info* componentClass,
                            const std::string& propertyName, TPropertyEditorClass editorClass) {
    Registry().properties.push_back(TPropertyRegistration{propertyType, componentClass, propertyName,
                                                          std::move(editorClass), Registry().loading});
}

std::vector<TPalettePage> Palette() {
    return Pages(nullptr);
}

// The newest matching registration wins, not the most specific one: a general editor registered
// after one for a single property name hides it. Unloading the newer package brings the older
// entry back into effect.
TPropertyEditorClass GetEditorClass(const vcl::TPropInfo* prop, const vcl::TPersistent* instance) {
    const auto& regs = Registry().properties;
    for (auto it = regs.rbegin(); it != regs.rend(); ++it) {
        if (it->componentClass != nullptr && !InheritsFrom(typeid(*instance), *it->componentClass)) {
            continue;
        }
        if (!it->propertyName.empty() && !vcl::SameText(it->propertyName, prop->Name())) {
            continue;
        }
        if (TypeMatches(it->type, prop)) {
            return it->editorClass;
        }
    }
    // The standard editor of the property's kind.
    switch (prop->Kind()) {
        case vcl::tkInteger:
        case vcl::tkInt64:
        case vcl::tkChar:
        case vcl::tkWChar:
            return EditorClass<TIntegerProperty>();
        case vcl::tkEnumeration:
            return prop->EnumInfo() == vcl::TypeInfo<bool>() ? EditorClass<TBoolProperty>()
                                                             : EditorClass<TEnumProperty>();
        case vcl::tkFloat:
            return EditorClass<TFloatProperty>();
        case vcl::tkString:
        case vcl::tkLString:
        case vcl::tkWString:
            // Only a component's Name gets the special editor; a Name property of another
            // persistent object is edited as plain text.
            if (vcl::SameText(prop->Name(), "Name") &&
                dynamic_cast<const vcl::TComponent*>(instance) != nullptr) {
                return EditorClass<TComponentNameProperty>();
            }
            return EditorClass<TStringProperty>();
        case vcl::tkSet:
            return EditorClass<TSetProperty>();
        case vcl::tkClass:
            if (prop->IsComponentRef()) {
                return EditorClass<TComponentProperty>();
            }
            if (InheritsFrom(prop->Type(), typeid(vcl::TCollection))) {
                return EditorClass<TCollectionProperty>();
            }
            return EditorClass<TClassProperty>();
        case vcl::tkMethod:
            return EditorClass<TMethodProperty>();
        case vcl::tkVariant:
            return EditorClass<TVariantProperty>();
        default:
            return EditorClass<TPropertyEditor>();
    }
}

std::unique_ptr<TPropertyEditor> CreatePropertyEditor(IDesigner* designer, std::vector<TInstProp> props) {
    // The first property alone decides the editor class, even for a multiple selection. An empty
    // list makes at(0) throw std::out_of_range. The choice must precede Initialize, which takes
    // the list by move.
    std::unique_ptr<TPropertyEditor> editor = GetEditorClass(props.at(0).propInfo, props.at(0).instance)();
    editor->Initialize(designer, std::move(props));
    return editor;
}

std::unique_ptr<TComponentEditor> GetComponentEditor(vcl::TComponent* component, IDesigner* designer) {
    const auto& regs = Registry().componentEditors;
    for (auto it = regs.rbegin(); it != regs.rend(); ++it) {
        // typeid sees the component's run-time class, so an editor registered for a base class
        // also serves descendants unless a later entry matches first.
        if (InheritsFrom(typeid(*component), *it->componentClass)) {
            return it->editorClass(component, designer);
        }
    }
    return std::make_unique<TDefaultEditor>(component, designer);
}

// ---------------------------------------------------------------------------------------
// Packages

struct TPackageLoader::Package {
    std::string name;
    void* library = nullptr;
    // Entries go first, because destroying their callables after dlclose could run unmapped code.
    // The library is null for packages registered through Load alone and for those whose
    // registration failed.
    ~Package() {
        Forget(name);
        if (library != nullptr) {
            dlclose(library);
        }
    }
};

TPackageLoader::TPackageLoader() = default;

TPackageLoader::~TPackageLoader() {
    // Destroys packages in reverse order of loading, an order the vector's own destructor does not
    // promise.
    while (!packages_.empty()) {
        packages_.pop_back();
    }
}

void TPackageLoader::Load(const std::string& name, const std::function<void()>& registerProc) {
    for (const auto& p : packages_) {
        if (vcl::SameText(p->name, name)) {
            throw EPackageError("Package " + name + " is loaded already");
        }
    }
    TRegistry& r = Registry();
    // A nested load would overwrite the marker, and the outer package's remaining entries would be
    // credited to the wrong package.
    if (!r.loading.empty()) {
        throw EPackageError("Package " + name + " cannot load while " + r.loading + " registers");
    }
    auto package = std::make_unique<Package>();
    package->name = name;
    r.loading = name;
    try {
        registerProc();
    } catch (...) {
        r.loading.clear();
        throw;  // the package's destructor forgets what it registered
    }
    r.loading.clear();
    packages_.push_back(std::move(package));
}

void TPackageLoader::LoadFile(const std::string& fileName, const std::string& entry) {
    // RTLD_NOW makes unresolved symbols fail here rather than in a later call; RTLD_LOCAL keeps
    // the package's symbols from resolving references in libraries loaded afterwards.
    void* library = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        throw EPackageError("Cannot load package " + fileName + ": " +
                            (why != nullptr ? why : "unknown error"));
    }
    void* symbol = dlsym(library, entry.c_str());
    if (symbol == nullptr) {
        dlclose(library);
        throw EPackageError("Package " + fileName + " has no entry " + entry);
    }
    auto registerProc = reinterpret_cast<void (*)()>(symbol);
    // The stem drops the directory and last extension: "/opt/grid.so" becomes "grid". Files with
    // the same stem in different directories therefore count as the same package.
    std::string name = std::filesystem::path(fileName).stem().string();
    try {
        Load(name, registerProc);
    } catch (...) {
        // The Package that Load built never received the handle, so it is closed here, exactly
        // once.
        dlclose(library);
        throw;
    }
    // Load has just appended this package, so back() is the right one; from here its destructor
    // closes the library.
    packages_.back()->library = library;
}

bool TPackageLoader::Unload(const std::string& name) {
    auto it = std::find_if(packages_.begin(), packages_.end(),
                           [&](const auto& p) { return vcl::SameText(p->name, name); });
    if (it == packages_.end()) {
        return false;
    }
    // Erasing destroys the Package, which drops its entries and closes its library. Objects whose
    // code comes from that library must be gone by then.
    packages_.erase(it);
    return true;
}

std::vector<std::string> TPackageLoader::Packages() const {
    std::vector<std::string> names;
    for (const auto& p : packages_) {
        names.push_back(p->name);
    }
    return names;
}

// An unknown name gives an empty list; unlike in Unload, the name must match in case.
std::vector<TPalettePage> TPackageLoader::PackagePalette(const std::string& name) const {
    return Pages(&name);
}

}  // namespace ide
