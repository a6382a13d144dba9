// Run-time descriptions of published properties and the class registry.
//
// A class publishes its properties in one description object beside the class, one
// line per property, built from the member functions that read and write it, so the
// compiler checks every line against the class:
//
//   const vcl::Published<TMyTable, TDataSet> kMyTableProps{
//       vcl::Prop("TableName", &TMyTable::TableName, &TMyTable::SetTableName),
//       vcl::Prop("ReadOnly", &TMyTable::ReadOnly, &TMyTable::SetReadOnly).Default(false),
//       vcl::Prop("SQL", &TMyTable::SQL, &TMyTable::SetSQL).Stored(&TMyTable::IsSQLStored),
//       vcl::Prop("AfterOpen", &TMyTable::AfterOpen, &TMyTable::SetAfterOpen),
//   };
//
// The kind of each property follows from the C++ type its reader returns: integers,
// enumerations (described once with DORVANE_ENUM_INFO), Set<E>, bool, floating point,
// Currency, text, Variant, a pointer to a component (a reference), a pointer to another
// persistent object (a sub-object read and written in place: TStrings, TCollection, ...)
// and std::function events. A class inherits the properties of the base named in its
// description; a line with an inherited name replaces the inherited entry in place.
//
// Descriptions register themselves when their translation unit is loaded; put them in a
// source file that the class cannot be used without (one that defines a virtual member
// of the class), so that a static library never leaves them out.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/SysUtils.h"
#include "vcl/System.h"
#include "vcl/Variants.h"

namespace vcl {

// ---------------------------------------------------------------------------------------
// Exceptions

class EClassNotFound : public EFilerError {
  public:
    using EFilerError::EFilerError;
};
class EPropertyError : public Exception {
  public:
    using Exception::Exception;
};
class EPropertyConvertError : public Exception {
  public:
    using Exception::Exception;
};

// ---------------------------------------------------------------------------------------
// Type kinds

enum TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray
};

// ---------------------------------------------------------------------------------------
// Enumerations

// The names of an enumeration by ordinal (0 .. Count()-1).
class TEnumInfo {
  public:
    TEnumInfo(std::string typeName, std::vector<std::string> names)
        : typeName_(std::move(typeName)), names_(std::move(names)) {}
    const std::string& TypeName() const { return typeName_; }
    int Count() const { return static_cast<int>(names_.size()); }
    const std::vector<std::string>& Names() const { return names_; }

  private:
    std::string typeName_;
    std::vector<std::string> names_;
};

// Specialised for each described enumeration by DORVANE_ENUM_INFO.
template <class E>
struct EnumTraits;

template <class E, class = void>
struct IsDescribedEnum : std::false_type {};
template <class E>
struct IsDescribedEnum<E, std::void_t<decltype(EnumTraits<E>::Info())>> : std::true_type {};

template <>
struct EnumTraits<bool> {
    static const TEnumInfo& Info();
};

namespace detail {
// Splits the stringised enumerator list ("a, b, E::c") into names ("a", "b", "c").
std::vector<std::string> SplitEnumNames(const char* list);
template <class E, size_t N>
constexpr bool IsSequential(const E (&values)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (static_cast<size_t>(values[i]) != i) {
            return false;
        }
    }
    return true;
}
}  // namespace detail

// Describes an enumeration once: its enumerators in order. The names are the
// enumerators' own spelling; the compiler checks that each one exists and that they
// run 0, 1, 2, ... with none left out in between. Use it in namespace vcl.
#define DORVANE_ENUM_INFO(E, ...)                                                            \
    template <>                                                                              \
    struct EnumTraits<E> {                                                                   \
        static const ::vcl::TEnumInfo& Info() {                                              \
            static constexpr E kValues[] = {__VA_ARGS__};                                    \
            static_assert(::vcl::detail::IsSequential(kValues), #E ": enumerators out of order"); \
            static const ::vcl::TEnumInfo info(#E, ::vcl::detail::SplitEnumNames(#__VA_ARGS__)); \
            return info;                                                                     \
        }                                                                                    \
    }

template <class E>
const TEnumInfo* TypeInfo() {
    return &EnumTraits<E>::Info();
}

// The name of an ordinal ("" when out of range) and the ordinal of a name (-1 when none;
// case is ignored).
std::string GetEnumName(const TEnumInfo* info, int value);
int GetEnumValue(const TEnumInfo* info, const std::string& name);
template <class E>
std::string GetEnumName(E value) {
    return GetEnumName(TypeInfo<E>(), static_cast<int>(value));
}
template <class E>
int GetEnumValue(const std::string& name) {
    return GetEnumValue(TypeInfo<E>(), name);
}

// A set as "[a,b]" (without brackets when asked) and back; an unknown element raises
// EPropertyConvertError "Invalid property element: x".
std::string SetToString(const TEnumInfo* info, uint64_t bits, bool brackets = true);
uint64_t StringToSet(const TEnumInfo* info, const std::string& text);

// ---------------------------------------------------------------------------------------
// Property descriptions

class TClassInfo;
class TComponent;

namespace detail {
// A design-time handler: takes anything, does nothing.
struct DoNothing {
    template <class... A>
    void operator()(A&&... /*args*/) const {}
};
}  // namespace detail

// Handler bound to an event by name: the event's std::function holds one of these, so
// the writer can tell which name the handler was bound under.
template <class F>
struct TNamedHandler {
    std::string name;
    F handler;
    template <class... A>
    decltype(auto) operator()(A&&... args) const {
        return handler(std::forward<A>(args)...);
    }
};

// One published property. The accessors take the object as TObject* and cast it to the
// declaring class; which accessors exist follows Kind().
class TPropInfo {
  public:
    enum class Storage { Always, Never, Predicate };
    enum class FloatKind { Double, Currency };

    const std::string& Name() const { return name_; }
    TTypeKind Kind() const { return kind_; }
    // The C++ type the property holds ("int", "TFieldType", "TDataSet*"), or the alias
    // its description gives it (OfType).
    const std::string& TypeName() const { return typeName_; }
    // The C++ type the property holds; for object properties the class pointed to. The
    // designer matches its property editors by it.
    const std::type_info& Type() const { return *type_; }
    const TEnumInfo* EnumInfo() const { return enumInfo_; }
    FloatKind FloatType() const { return floatKind_; }
    // Ordinal ranges (integers only; enumerations use their names).
    int64_t MinValue() const { return minValue_; }
    int64_t MaxValue() const { return maxValue_; }
    bool Writable() const { return writable_; }
    // tkClass: a reference to a component (set by name) rather than an owned sub-object.
    bool IsComponentRef() const { return componentRef_; }
    // tkClass: whether an object may be assigned (its class derives from the declared one).
    bool AcceptsObject(TObject* object) const { return !accepts_ || accepts_(object); }
    bool HasDefault() const { return hasDefault_; }
    int64_t DefaultOrd() const { return defaultOrd_; }

    // Modifiers, for use in the description line.
    template <class T>
    TPropInfo&& Default(T value) && {
        hasDefault_ = true;
        if constexpr (requires { value.Bits(); }) {
            defaultOrd_ = static_cast<int64_t>(value.Bits());
        } else {
            defaultOrd_ = static_cast<int64_t>(value);
        }
        return std::move(*this);
    }
    // Names the property's type by an alias of its C++ type (a file name is a string
    // typed "TFileName"), so that editors registered for the alias find it.
    TPropInfo&& OfType(std::string alias) && {
        typeName_ = std::move(alias);
        return std::move(*this);
    }
    TPropInfo&& NoDefault() && {
        hasDefault_ = false;
        return std::move(*this);
    }
    TPropInfo&& Stored(bool value) && {
        storage_ = value ? Storage::Always : Storage::Never;
        return std::move(*this);
    }
    template <class C>
    TPropInfo&& Stored(bool (C::*predicate)() const) && {
        storage_ = Storage::Predicate;
        stored_ = [predicate](TObject* o) { return (Cast<C>(o)->*predicate)(); };
        return std::move(*this);
    }

    bool IsStored(TObject* instance) const;

    // Accessors (callers check Kind() first; a wrong call is a programming error and
    // raises EPropertyError).
    int64_t GetOrd(TObject* instance) const;
    void SetOrd(TObject* instance, int64_t value) const;
    double GetFloat(TObject* instance) const;
    void SetFloat(TObject* instance, double value) const;
    Currency GetCurrency(TObject* instance) const;
    void SetCurrency(TObject* instance, Currency value) const;
    std::string GetStr(TObject* instance) const;
    void SetStr(TObject* instance, const std::string& value) const;
    Variant GetVariant(TObject* instance) const;
    void SetVariant(TObject* instance, const Variant& value) const;
    TObject* GetObject(TObject* instance) const;
    void SetObject(TObject* instance, TObject* value) const;
    // Events: the name the current handler was bound under ("" when none or unnamed),
    // whether one is assigned, binding a handler found in a method table (false when the
    // handler there has another type), and clearing it.
    std::string GetMethodName(TObject* instance) const;
    bool HasMethod(TObject* instance) const;
    bool BindMethod(TObject* instance, const std::string& name, const std::any& handler) const;
    void ClearMethod(TObject* instance) const;
    // Design time: binds the name alone to a handler that does nothing (a designed form
    // names the handlers of the program that will run it, which the designer has not).
    void BindMethodName(TObject* instance, const std::string& name) const;

    template <class C>
    static C* Cast(TObject* o) {
        C* c = dynamic_cast<C*>(o);
        if (c == nullptr) {
            throw EPropertyError("Property applied to an object of another class");
        }
        return c;
    }

  private:
    template <class C, class T, class G, class S>
    friend TPropInfo MakeProp(const char* name, G getter, S setter);
    [[noreturn]] void KindError() const;

    std::string name_;
    TTypeKind kind_ = tkUnknown;
    std::string typeName_;
    const std::type_info* type_ = &typeid(void);
    const TEnumInfo* enumInfo_ = nullptr;
    FloatKind floatKind_ = FloatKind::Double;
    int64_t minValue_ = 0;
    int64_t maxValue_ = 0;
    bool writable_ = false;
    bool componentRef_ = false;
    bool hasDefault_ = false;
    int64_t defaultOrd_ = 0;
    Storage storage_ = Storage::Always;
    std::function<bool(TObject*)> stored_;
    std::function<bool(TObject*)> accepts_;

    std::function<int64_t(TObject*)> getOrd_;
    std::function<void(TObject*, int64_t)> setOrd_;
    std::function<double(TObject*)> getFloat_;
    std::function<void(TObject*, double)> setFloat_;
    std::function<Currency(TObject*)> getCurr_;
    std::function<void(TObject*, Currency)> setCurr_;
    std::function<std::string(TObject*)> getStr_;
    std::function<void(TObject*, const std::string&)> setStr_;
    std::function<Variant(TObject*)> getVar_;
    std::function<void(TObject*, const Variant&)> setVar_;
    std::function<TObject*(TObject*)> getObj_;
    std::function<void(TObject*, TObject*)> setObj_;
    std::function<std::string(TObject*)> methodName_;
    std::function<bool(TObject*)> hasMethod_;
    std::function<bool(TObject*, const std::string&, const std::any&)> bindMethod_;
    std::function<void(TObject*)> clearMethod_;
    std::function<void(TObject*, const std::string&)> bindName_;
};

namespace detail {
template <class T>
struct IsStdFunction : std::false_type {};
template <class R, class... A>
struct IsStdFunction<std::function<R(A...)>> : std::true_type {};
template <class T>
struct IsSet : std::false_type {};
template <class E>
struct IsSet<Set<E>> : std::true_type {
    using Element = E;
};
// Calls a getter that may be const or not.
template <class C, class G>
decltype(auto) Call(C* c, G getter) {
    return (c->*getter)();
}
}  // namespace detail

// Builds a description from a reader (a member function returning the value) and a
// writer (a member function taking it). The declaring class is the reader's class.
template <class C, class T, class G, class S>
TPropInfo MakeProp(const char* name, G getter, S setter) {
    TPropInfo p;
    p.name_ = name;
    p.typeName_ = ClassNameOf(typeid(T));
    p.type_ = &typeid(T);
    constexpr bool hasSetter = !std::is_same_v<S, std::nullptr_t>;
    p.writable_ = hasSetter;
    auto get = [getter](TObject* o) -> decltype(auto) { return detail::Call(TPropInfo::Cast<C>(o), getter); };
    [[maybe_unused]] auto set = [setter](TObject* o, auto&& v) {
        if constexpr (hasSetter) {
            (TPropInfo::Cast<C>(o)->*setter)(std::forward<decltype(v)>(v));
        } else {
            (void)setter;
            (void)o;
            (void)v;
        }
    };
    if constexpr (std::is_same_v<T, bool>) {
        p.kind_ = tkEnumeration;
        p.enumInfo_ = TypeInfo<bool>();
        p.getOrd_ = [get](TObject* o) -> int64_t { return get(o) ? 1 : 0; };
        if constexpr (hasSetter) p.setOrd_ = [set](TObject* o, int64_t v) { set(o, v != 0); };
    } else if constexpr (std::is_enum_v<T>) {
        static_assert(IsDescribedEnum<T>::value, "describe the enumeration with DORVANE_ENUM_INFO");
        p.kind_ = tkEnumeration;
        p.enumInfo_ = TypeInfo<T>();
        p.getOrd_ = [get](TObject* o) -> int64_t { return static_cast<int64_t>(get(o)); };
        if constexpr (hasSetter) p.setOrd_ = [set](TObject* o, int64_t v) { set(o, static_cast<T>(v)); };
    } else if constexpr (detail::IsSet<T>::value) {
        using E = typename detail::IsSet<T>::Element;
        static_assert(IsDescribedEnum<E>::value, "describe the set's enumeration with DORVANE_ENUM_INFO");
        p.kind_ = tkSet;
        p.enumInfo_ = TypeInfo<E>();
        p.getOrd_ = [get](TObject* o) -> int64_t { return static_cast<int64_t>(get(o).Bits()); };
        if constexpr (hasSetter)
            p.setOrd_ = [set](TObject* o, int64_t v) { set(o, T::FromBits(static_cast<uint64_t>(v))); };
    } else if constexpr (std::is_integral_v<T>) {
        p.kind_ = sizeof(T) == 8 ? tkInt64 : tkInteger;
        p.minValue_ = static_cast<int64_t>(std::numeric_limits<T>::min());
        p.maxValue_ = std::numeric_limits<T>::max() > static_cast<uint64_t>(INT64_MAX)
                          ? INT64_MAX
                          : static_cast<int64_t>(std::numeric_limits<T>::max());
        p.getOrd_ = [get](TObject* o) -> int64_t { return static_cast<int64_t>(get(o)); };
        if constexpr (hasSetter) p.setOrd_ = [set](TObject* o, int64_t v) { set(o, static_cast<T>(v)); };
    } else if constexpr (std::is_floating_point_v<T>) {
        p.kind_ = tkFloat;
        p.getFloat_ = [get](TObject* o) -> double { return static_cast<double>(get(o)); };
        if constexpr (hasSetter) p.setFloat_ = [set](TObject* o, double v) { set(o, static_cast<T>(v)); };
    } else if constexpr (std::is_same_v<T, Currency>) {
        p.kind_ = tkFloat;
        p.floatKind_ = TPropInfo::FloatKind::Currency;
        p.getCurr_ = [get](TObject* o) -> Currency { return get(o); };
        if constexpr (hasSetter) p.setCurr_ = [set](TObject* o, Currency v) { set(o, v); };
    } else if constexpr (std::is_same_v<T, std::string>) {
        p.kind_ = tkLString;
        p.getStr_ = [get](TObject* o) -> std::string { return get(o); };
        if constexpr (hasSetter) p.setStr_ = [set](TObject* o, const std::string& v) { set(o, v); };
    } else if constexpr (std::is_same_v<T, Variant>) {
        p.kind_ = tkVariant;
        p.getVar_ = [get](TObject* o) -> Variant { return get(o); };
        if constexpr (hasSetter) p.setVar_ = [set](TObject* o, const Variant& v) { set(o, v); };
    } else if constexpr (std::is_pointer_v<T>) {
        using P = std::remove_cv_t<std::remove_pointer_t<T>>;
        static_assert(std::is_base_of_v<TPersistent, P>, "object properties hold TPersistent descendants");
        p.kind_ = tkClass;
        p.typeName_ = ClassNameOf(typeid(P));
        p.type_ = &typeid(P);
        p.componentRef_ = std::is_base_of_v<TComponent, P>;
        p.accepts_ = [](TObject* o) { return o == nullptr || dynamic_cast<P*>(o) != nullptr; };
        p.getObj_ = [get](TObject* o) -> TObject* { return const_cast<P*>(get(o)); };
        if constexpr (hasSetter) p.setObj_ = [set](TObject* o, TObject* v) { set(o, dynamic_cast<P*>(v)); };
    } else if constexpr (detail::IsStdFunction<T>::value) {
        p.kind_ = tkMethod;
        p.methodName_ = [get](TObject* o) -> std::string {
            const T& f = get(o);
            const auto* named = f.template target<TNamedHandler<T>>();
            return named != nullptr ? named->name : std::string();
        };
        p.hasMethod_ = [get](TObject* o) -> bool { return static_cast<bool>(get(o)); };
        if constexpr (hasSetter) {
            p.bindMethod_ = [set](TObject* o, const std::string& n, const std::any& handler) -> bool {
                const T* f = std::any_cast<T>(&handler);
                if (f == nullptr) {
                    return false;
                }
                set(o, T(TNamedHandler<T>{n, *f}));
                return true;
            };
            p.clearMethod_ = [set](TObject* o) { set(o, T()); };
            p.bindName_ = [set](TObject* o, const std::string& n) {
                if constexpr (std::is_constructible_v<T, detail::DoNothing>) {
                    set(o, T(TNamedHandler<T>{n, T(detail::DoNothing{})}));
                } else {
                    set(o, T(TNamedHandler<T>{n, T()}));
                }
            };
        }
    } else {
        static_assert(sizeof(T) == 0, "this property type cannot be published");
    }
    return p;
}

// Prop(name, reader, writer): C's reader may return the value or a const reference, the
// writer may take it by value or by const reference. Prop(name, reader) describes a
// read-only property: a sub-object read and written in place, or a value that is shown
// but never streamed.
template <class C, class R, class C2, class A>
TPropInfo Prop(const char* name, R (C::*getter)() const, void (C2::*setter)(A)) {
    using T = std::remove_cvref_t<R>;
    static_assert(std::is_base_of_v<C2, C> || std::is_base_of_v<C, C2>, "reader and writer of different classes");
    static_assert(std::is_convertible_v<T, std::remove_cvref_t<A>> || std::is_pointer_v<T>,
                  "the writer takes another type than the reader returns");
    using D = std::conditional_t<std::is_base_of_v<C, C2>, C2, C>;
    return MakeProp<D, T>(name, getter, setter);
}
template <class C, class R, class C2, class A>
TPropInfo Prop(const char* name, R (C::*getter)(), void (C2::*setter)(A)) {
    using T = std::remove_cvref_t<R>;
    static_assert(std::is_base_of_v<C2, C> || std::is_base_of_v<C, C2>, "reader and writer of different classes");
    using D = std::conditional_t<std::is_base_of_v<C, C2>, C2, C>;
    return MakeProp<D, T>(name, getter, setter);
}
template <class C, class R>
TPropInfo Prop(const char* name, R (C::*getter)() const) {
    return MakeProp<C, std::remove_cvref_t<R>>(name, getter, nullptr);
}
template <class C, class R>
TPropInfo Prop(const char* name, R (C::*getter)()) {
    return MakeProp<C, std::remove_cvref_t<R>>(name, getter, nullptr);
}

// The handler a root registered under name, as an event value that remembers the name
// (so writing the event stores it). EPropertyError when none of that type is registered.
template <class F>
F NamedMethod(const TComponent* root, const std::string& name) {
    const std::any* handler = root != nullptr ? root->MethodAddress(name) : nullptr;
    const F* f = handler != nullptr ? std::any_cast<F>(handler) : nullptr;
    if (f == nullptr) {
        throw EPropertyError("Method '" + name + "' not found");
    }
    return F(TNamedHandler<F>{name, *f});
}

// ---------------------------------------------------------------------------------------
// Classes

using TPropList = std::vector<const TPropInfo*>;

// The description of one class: its own properties, its base, and (once registered)
// how to create an instance for the form reader.
class TClassInfo {
  public:
    using Factory = std::function<TComponent*(TComponent* owner)>;

    const std::string& ClassName() const { return name_; }
    const std::type_index& Type() const { return type_; }
    // The described base, null for the root of the hierarchy.
    const TClassInfo* Parent() const;
    // Inherited properties first, each class's in declaration order.
    const TPropList& Properties() const;
    const TPropInfo* FindProperty(const std::string& name) const;
    bool InheritsFrom(const TClassInfo* other) const;
    bool Creatable() const { return static_cast<bool>(factory_); }
    // EClassNotFound when the class cannot be created by name.
    TComponent* Create(TComponent* owner) const;

  private:
    friend class TClassRegistry;
    explicit TClassInfo(std::type_index type) : type_(type) {}
    std::string name_;
    std::type_index type_;
    std::type_index parentType_ = typeid(void);
    bool described_ = false;
    std::vector<TPropInfo> own_;
    Factory factory_;
    mutable bool resolved_ = false;
    mutable const TClassInfo* parent_ = nullptr;
    mutable TPropList all_;
};

// The process-wide table of class descriptions and registered classes.
class TClassRegistry {
  public:
    static TClassRegistry& Instance();
    void Describe(const std::type_info& type, const std::type_info& parent, std::vector<TPropInfo> props);
    void Register(const std::type_info& type, TClassInfo::Factory factory);
    void Unregister(const std::type_info& type);
    // Only described classes answer.
    const TClassInfo* Find(std::type_index type) const;
    // Registered (creatable) classes by name, case ignored.
    const TClassInfo* FindByName(const std::string& name) const;

  private:
    TClassRegistry() = default;
    TClassInfo& Entry(const std::type_info& type);
    std::vector<std::unique_ptr<TClassInfo>> classes_;
};

// The description object: Published<T, Base>{ Prop(...), ... }. A list of shared lines
// (DataSetPublished() and the like) may come first.
template <class T, class Base>
class Published {
  public:
    static_assert(std::is_base_of_v<Base, T> || std::is_same_v<Base, void>, "Base must be a base of T");
    Published(std::initializer_list<TPropInfo> props) : Published(std::vector<TPropInfo>{}, props) {}
    Published(std::vector<TPropInfo> shared, std::initializer_list<TPropInfo> props) {
        for (const TPropInfo& p : props) {
            shared.push_back(p);
        }
        TClassRegistry::Instance().Describe(typeid(T), typeid(Base), std::move(shared));
    }
};

// The description of an object's class, or of a class; null when not described.
const TClassInfo* GetClassInfo(const TObject* object);
const TClassInfo* GetClassInfo(const std::type_info& type);

// The class registry of the form reader. RegisterClass needs a description of T.
template <class T>
void RegisterClass() {
    static_assert(std::is_base_of_v<TComponent, T>, "only components are created by class name");
    TClassRegistry::Instance().Register(typeid(T), [](TComponent* owner) -> TComponent* { return new T(owner); });
}
template <class... T>
void RegisterClasses() {
    (RegisterClass<T>(), ...);
}
template <class T>
void UnRegisterClass() {
    TClassRegistry::Instance().Unregister(typeid(T));
}
// EClassNotFound "Class X not found" / null.
const TClassInfo* FindClass(const std::string& className);
const TClassInfo* GetClass(const std::string& className);

// ---------------------------------------------------------------------------------------
// Access by name

// Null when the object's class has no such property (or is not described).
const TPropInfo* GetPropInfo(const TObject* object, const std::string& name);
TPropList GetPropList(const TObject* object);
// Whether the writer stores the property (its stored specifier).
bool IsStoredProp(TObject* object, const TPropInfo* prop);
bool IsStoredProp(TObject* object, const std::string& name);
// Values as Variants, with the class library's conversions: enumerations by name
// (preferStrings) or ordinal, sets as "[a,b]" text (or their bits), Booleans as
// Booleans. EPropertyError "Unknown property: X" for a missing name; objects and events
// are not Variant values (EPropertyConvertError).
Variant GetPropValue(TObject* object, const std::string& name, bool preferStrings = true);
void SetPropValue(TObject* object, const std::string& name, const Variant& value);
// Object properties: the object itself.
TObject* GetObjectProp(TObject* object, const std::string& name);
void SetObjectProp(TObject* object, const std::string& name, TObject* value);

}  // namespace vcl
