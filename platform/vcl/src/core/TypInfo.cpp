// Property descriptions, the class registry and access to properties by name. The
// descriptions themselves live beside their classes (see vcl/TypInfo.h).
#include "vcl/TypInfo.h"

#include <algorithm>
#include <cmath>

namespace vcl {

// The function-local static gives the Boolean description a single address, and GetPropValue and
// SetPropValue recognise Boolean properties by comparing that pointer. The order of the names
// matters: False is at index 0 and True at index 1.
const TEnumInfo& EnumTraits<bool>::Info() {
    static const TEnumInfo info("Boolean", {"False", "True"});
    return info;
}

namespace detail {
// Cuts the text at its commas and keeps what follows the last colon of each piece, trimmed:
// "TKind::kA, kB" gives "kA" and "kB". The position in the result is the ordinal that GetEnumName
// and GetEnumValue work with, so the list must name the values in order from 0.
std::vector<std::string> SplitEnumNames(const char* list) {
    std::vector<std::string> names;
    std::string current;
    auto flush = [&] {
        size_t colon = current.rfind(':');
        std::string name = colon == std::string::npos ? current : current.substr(colon + 1);
        names.push_back(Trim(name));
        current.clear();
    };
    for (const char* p = list; *p != '\0'; ++p) {
        if (*p == ',') {
            flush();
        } else {
            current += *p;
        }
    }
    // The last name has no comma after it and is added here. An empty list therefore still yields
    // one empty name.
    flush();
    return names;
}
}  // namespace detail

// A missing description or an ordinal outside the names gives an empty string instead of an
// exception.
std::string GetEnumName(const TEnumInfo* info, int value) {
    if (info == nullptr || value < 0 || value >= info->Count()) {
        return std::string();
    }
    return info->Names()[static_cast<size_t>(value)];
}

// Returns the index of the first name that matches, or -1. Callers must test for -1 before using
// the result as an ordinal or a shift count.
int GetEnumValue(const TEnumInfo* info, const std::string& name) {
    if (info == nullptr) {
        return -1;
    }
    for (int i = 0; i < info->Count(); ++i) {
        if (SameText(info->Names()[static_cast<size_t>(i)], name)) {
            return i;
        }
    }
    return -1;
}

// Bit i stands for the name at index i, so bits 5 (binary 101) over the names A, B, C give
// "[A,C]". Bits without a name are left out of the text. The description must not be null here.
std::string SetToString(const TEnumInfo* info, uint64_t bits, bool brackets) {
    std::string text;
    // The limit of 64 keeps the shift below the width of the bit mask, where a larger shift would
    // be undefined.
    for (int i = 0; i < info->Count() && i < 64; ++i) {
        if ((bits >> i) & 1) {
            if (!text.empty()) {
                text += ',';
            }
            text += info->Names()[static_cast<size_t>(i)];
        }
    }
    return brackets ? "[" + text + "]" : text;
}

// The reverse of SetToString: the brackets are optional, but an opening one needs its closing one.
// Names may come in any order and repeat, since each only sets its bit. "[A,C]" over A, B, C gives
// 1 | 4 = 5.
uint64_t StringToSet(const TEnumInfo* info, const std::string& text) {
    std::string body = Trim(text);
    if (!body.empty() && body.front() == '[') {
        if (body.back() != ']') {
            throw EPropertyConvertError("Invalid property element: " + body);
        }
        body = body.substr(1, body.size() - 2);
    }
    uint64_t bits = 0;
    size_t start = 0;
    // The test includes equality so that an empty body, or the empty rest after a final comma,
    // still makes one pass and leaves through the break.
    while (start <= body.size()) {
        size_t comma = body.find(',', start);
        std::string element = Trim(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // An empty element is skipped only at the end of the text, so "" and "[]" give the empty
        // set. In "A,,B" the empty middle element is looked up as a name like the others.
        if (!element.empty() || comma != std::string::npos) {
            int value = GetEnumValue(info, element);
            // An ordinal of 64 or more has no bit in the mask, so it is refused in the same way as
            // an unknown name.
            if (value < 0 || value >= 64) {
                throw EPropertyConvertError("Invalid property element: " + element);
            }
            bits |= uint64_t{1} << value;
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return bits;
}

// ---------------------------------------------------------------------------------------
// TPropInfo

void TPropInfo::KindError() const {
    // The accessors below call this when the function they need is not set, and rely on it not
    // returning: the next statement calls that function.
    throw EPropertyError("Property " + name_ + " is not of that kind");
}

// Tells whether the property counts as stored. Only the Predicate setting looks at the instance;
// the other two are fixed answers.
bool TPropInfo::IsStored(TObject* instance) const {
    switch (storage_) {
        case Storage::Always:
            return true;
        case Storage::Never:
            return false;
        case Storage::Predicate:
            return stored_(instance);
    }
    return true;
}

int64_t TPropInfo::GetOrd(TObject* instance) const {
    if (!getOrd_) KindError();
    return getOrd_(instance);
}
void TPropInfo::SetOrd(TObject* instance, int64_t value) const {
    if (!setOrd_) KindError();
    setOrd_(instance, value);
}
double TPropInfo::GetFloat(TObject* instance) const {
    // Currency accessors take precedence over the float ones, so a Currency property can also be
    // read as a double. GetCurrency goes the other way and falls back to this method when there is
    // no Currency getter.
    if (getCurr_) return getCurr_(instance).ToDouble();
    if (!getFloat_) KindError();
    return getFloat_(instance);
}
void TPropInfo::SetFloat(TObject* instance, double value) const {
    // The conversion to Currency throws EOverflow for NaN, infinities and amounts out of range,
    // before the setter is reached.
    if (setCurr_) return setCurr_(instance, Currency(value));
    if (!setFloat_) KindError();
    setFloat_(instance, value);
}
Currency TPropInfo::GetCurrency(TObject* instance) const {
    // Read directly, the amount avoids a detour through double, which cannot hold every 64-bit raw
    // value.
    if (getCurr_) return getCurr_(instance);
    return Currency(GetFloat(instance));
}
void TPropInfo::SetCurrency(TObject* instance, Currency value) const {
    if (setCurr_) return setCurr_(instance, value);
    // Reached only without a Currency setter, so SetFloat goes on to the float setter or to
    // KindError.
    SetFloat(instance, value.ToDouble());
}
std::string TPropInfo::GetStr(TObject* instance) const {
    if (!getStr_) KindError();
    return getStr_(instance);
}
void TPropInfo::SetStr(TObject* instance, const std::string& value) const {
    if (!setStr_) KindError();
    setStr_(instance, value);
}
Variant TPropInfo::GetVariant(TObject* instance) const {
    if (!getVar_) KindError();
    return getVar_(instance);
}
void TPropInfo::SetVariant(TObject* instance, const Variant& value) const {
    if (!setVar_) KindError();
    setVar_(instance, value);
}
TObject* TPropInfo::GetObject(TObject* instance) const {
    if (!getObj_) KindError();
    return getObj_(instance);
}
void TPropInfo::SetObject(TObject* instance, TObject* value) const {
    if (!setObj_) KindError();
    // The check comes before the setter, so the instance is not touched when the object is
    // refused.
    if (!AcceptsObject(value)) {
        throw EPropertyConvertError("Invalid property value");
    }
    setObj_(instance, value);
}
std::string TPropInfo::GetMethodName(TObject* instance) const {
    if (!methodName_) KindError();
    return methodName_(instance);
}
bool TPropInfo::HasMethod(TObject* instance) const {
    if (!hasMethod_) KindError();
    return hasMethod_(instance);
}
bool TPropInfo::BindMethod(TObject* instance, const std::string& name, const std::any& handler) const {
    if (!bindMethod_) KindError();
    return bindMethod_(instance, name, handler);
}
void TPropInfo::ClearMethod(TObject* instance) const {
    if (!clearMethod_) KindError();
    clearMethod_(instance);
}
void TPropInfo::BindMethodName(TObject* instance, const std::string& name) const {
    if (!bindName_) KindError();
    bindName_(instance, name);
}

// ---------------------------------------------------------------------------------------
// Classes

const TClassInfo* TClassInfo::Parent() const {
    // Properties() is called only for its side effect: it fills in parent_ together with the
    // property list.
    if (!resolved_) {
        (void)Properties();
    }
    return parent_;
}

// Builds the complete list, inherited properties first, and keeps it until Describe drops the
// caches. The entries point into own_ of this class and its ancestors, and the returned reference
// is to the cache itself, so neither should be held across a later Describe.
const TPropList& TClassInfo::Properties() const {
    if (!resolved_) {
        // Resolved on first use: descriptions register in any order at start-up.
        parent_ = parentType_ == typeid(void) ? nullptr : TClassRegistry::Instance().Find(std::type_index(parentType_));
        // The recursive call resolves the ancestors first, so one copy of the parent's list
        // already contains everything above it.
        if (parent_ != nullptr) {
            all_ = parent_->Properties();
        }
        for (const TPropInfo& p : own_) {
            auto same = std::find_if(all_.begin(), all_.end(),
                                     [&](const TPropInfo* q) { return SameText(q->Name(), p.Name()); });
            // A redeclared property takes over the inherited slot, so the order stays as in the
            // parent. A parent list Left, Tag with own properties Tag, Caption gives Left, the new
            // Tag, Caption.
            if (same != all_.end()) {
                *same = &p;
            } else {
                all_.push_back(&p);
            }
        }
        resolved_ = true;
    }
    return all_;
}

// Searches inherited properties too. As redeclared ones have replaced their originals in the list,
// the most derived description is the one found.
const TPropInfo* TClassInfo::FindProperty(const std::string& name) const {
    for (const TPropInfo* p : Properties()) {
        if (SameText(p->Name(), name)) {
            return p;
        }
    }
    return nullptr;
}

// A class counts as inheriting from itself. The walk follows Parent(), so it ends at the first
// ancestor that has no description, and a null argument gives false.
bool TClassInfo::InheritsFrom(const TClassInfo* other) const {
    for (const TClassInfo* c = this; c != nullptr; c = c->Parent()) {
        if (c == other) {
            return true;
        }
    }
    return false;
}

// A class can be described without having a factory. It is then known to the property functions
// but cannot be created by this call.
TComponent* TClassInfo::Create(TComponent* owner) const {
    if (!factory_) {
        throw EClassNotFound("Class " + name_ + " not found");
    }
    return factory_(owner);
}

TClassRegistry& TClassRegistry::Instance() {
    // Built on first use, so descriptions and registrations that run during start-up find the
    // registry ready whatever order they run in.
    static TClassRegistry registry;
    return registry;
}

// Finds the entry for a type or adds one, so Describe and Register may come in either order and
// fill the same entry. A new entry has only its key and name until then.
TClassInfo& TClassRegistry::Entry(const std::type_info& type) {
    std::type_index key(type);
    for (auto& c : classes_) {
        if (c->type_ == key) {
            return *c;
        }
    }
    // The entries are held by pointer, so the TClassInfo addresses handed out stay valid when the
    // vector grows.
    classes_.push_back(std::unique_ptr<TClassInfo>(new TClassInfo(key)));
    classes_.back()->name_ = ClassNameOf(type);
    return *classes_.back();
}

// Sets or replaces the description of a class. A second call for the same type destroys the former
// own_, and with it the TPropInfo objects that earlier property lists point to.
void TClassRegistry::Describe(const std::type_info& type, const std::type_info& parent, std::vector<TPropInfo> props) {
    TClassInfo& info = Entry(type);
    info.described_ = true;
    info.parentType_ = std::type_index(parent);
    info.own_ = std::move(props);
    // All entries are reset, not just this one: descendants have copied the old list, and a class
    // resolved before its parent was described has stored a null parent.
    for (auto& c : classes_) {
        c->resolved_ = false;
        c->all_.clear();
    }
}

void TClassRegistry::Register(const std::type_info& type, TClassInfo::Factory factory) {
    Entry(type).factory_ = std::move(factory);
}

// Only the factory goes. The entry and its description remain, so lookup by type still works while
// FindByName no longer sees the class.
void TClassRegistry::Unregister(const std::type_info& type) {
    Entry(type).factory_ = nullptr;
}

const TClassInfo* TClassRegistry::Find(std::type_index type) const {
    std::type_index key(type);
    for (const auto& c : classes_) {
        if (c->type_ == key) {
            // An entry made by Register alone has no description and is reported as unknown here.
            return c->described_ ? c.get() : nullptr;
        }
    }
    return nullptr;
}

// The counterpart of Find: a factory is required and a description is not. The names carry no
// namespace, so of two registered classes with the same name the entry added first is found.
const TClassInfo* TClassRegistry::FindByName(const std::string& name) const {
    for (const auto& c : classes_) {
        if (c->factory_ && SameText(c->name_, name)) {
            return c.get();
        }
    }
    return nullptr;
}

// Looks up the exact run-time class of the object. There is no fallback to an ancestor, so a class
// without a description of its own gives null even if its base is described.
const TClassInfo* GetClassInfo(const TObject* object) {
    return object == nullptr ? nullptr : TClassRegistry::Instance().Find(typeid(*object));
}

const TClassInfo* GetClassInfo(const std::type_info& type) {
    return TClassRegistry::Instance().Find(type);
}

// For callers that need the class: an unknown name raises EClassNotFound, where GetClass returns
// null.
const TClassInfo* FindClass(const std::string& className) {
    const TClassInfo* info = GetClass(className);
    if (info == nullptr) {
        throw EClassNotFound("Class " + className + " not found");
    }
    return info;
}

const TClassInfo* GetClass(const std::string& className) {
    return TClassRegistry::Instance().FindByName(className);
}

// ---------------------------------------------------------------------------------------
// Access by name

const TPropInfo* GetPropInfo(const TObject* object, const std::string& name) {
    const TClassInfo* info = GetClassInfo(object);
    return info == nullptr ? nullptr : info->FindProperty(name);
}

// Returns a copy of the list, but the pointers in it still refer to the registry's descriptions.
TPropList GetPropList(const TObject* object) {
    const TClassInfo* info = GetClassInfo(object);
    return info == nullptr ? TPropList() : info->Properties();
}

// A null property counts as not stored, while the overload taking a name raises for an unknown
// one.
bool IsStoredProp(TObject* object, const TPropInfo* prop) {
    return prop != nullptr && prop->IsStored(object);
}

namespace {
// The common entry to access by name. A null object and a class without description end in the
// same exception as a misspelt name, because GetPropInfo gives null for all three.
const TPropInfo* FindOrRaise(const TObject* object, const std::string& name) {
    const TPropInfo* prop = GetPropInfo(object, name);
    if (prop == nullptr) {
        throw EPropertyError("Unknown property: " + name);
    }
    return prop;
}
}  // namespace

bool IsStoredProp(TObject* object, const std::string& name) {
    return IsStoredProp(object, FindOrRaise(object, name));
}

Variant GetPropValue(TObject* object, const std::string& name, bool preferStrings) {
    const TPropInfo* prop = FindOrRaise(object, name);
    switch (prop->Kind()) {
        case tkInteger:
            return Variant(static_cast<int32_t>(prop->GetOrd(object)));
        case tkInt64:
            return Variant(static_cast<int64_t>(prop->GetOrd(object)));
        case tkEnumeration:
            // Tested before preferStrings, so a Boolean property comes back as a Boolean variant
            // even when names are wanted.
            if (prop->EnumInfo() == TypeInfo<bool>()) {
                return Variant(prop->GetOrd(object) != 0);
            }
            if (preferStrings) {
                return Variant(GetEnumName(prop->EnumInfo(), static_cast<int>(prop->GetOrd(object))));
            }
            return Variant(static_cast<int32_t>(prop->GetOrd(object)));
        case tkSet:
            if (preferStrings) {
                return Variant(SetToString(prop->EnumInfo(), static_cast<uint64_t>(prop->GetOrd(object))));
            }
            return Variant(static_cast<int64_t>(prop->GetOrd(object)));
        case tkFloat:
            // Currency keeps its own variant type here instead of being turned into a double.
            if (prop->FloatType() == TPropInfo::FloatKind::Currency) {
                return Variant(prop->GetCurrency(object));
            }
            return Variant(prop->GetFloat(object));
        case tkLString:
            return Variant(prop->GetStr(object));
        case tkVariant:
            return prop->GetVariant(object);
        default:
            throw EPropertyConvertError("Invalid property type: " + prop->TypeName());
    }
}

// Converts the variant to the kind of the property and then calls its setter. Conversion and range
// errors are raised before the setter runs, so they leave the property as it was.
void SetPropValue(TObject* object, const std::string& name, const Variant& value) {
    const TPropInfo* prop = FindOrRaise(object, name);
    if (!prop->Writable()) {
        throw EPropertyError("Property " + name + " is read-only");
    }
    switch (prop->Kind()) {
        case tkInteger:
        case tkInt64: {
            int64_t v = value.AsInt64();
            // The conversion only guarantees 64 bits; the narrower range of the property is
            // enforced here.
            if (v < prop->MinValue() || v > prop->MaxValue()) {
                throw EPropertyConvertError("Invalid property value");
            }
            prop->SetOrd(object, v);
            break;
        }
        case tkEnumeration: {
            int64_t v;
            // For an enumeration other than Boolean, text must be one of the names: "2" is looked
            // up as a name and not read as ordinal 2.
            if (VarIsStr(value) && prop->EnumInfo() != TypeInfo<bool>()) {
                v = GetEnumValue(prop->EnumInfo(), value.AsString());
                if (v < 0) {
                    throw EPropertyConvertError("Invalid property value");
                }
            } else if (prop->EnumInfo() == TypeInfo<bool>()) {
                // Boolean properties use the variant's own conversion for text as well, and the
                // result is reduced to the ordinals 0 and 1.
                v = value.AsBoolean() ? 1 : 0;
            } else {
                v = value.AsInt64();
                if (v < 0 || v >= prop->EnumInfo()->Count()) {
                    throw EPropertyConvertError("Invalid property value");
                }
            }
            prop->SetOrd(object, v);
            break;
        }
        case tkSet:
            if (VarIsStr(value)) {
                // Text is parsed name by name, whereas a number in the branch below is taken as
                // the bit mask itself.
                prop->SetOrd(object, static_cast<int64_t>(StringToSet(prop->EnumInfo(), value.AsString())));
            } else {
                prop->SetOrd(object, value.AsInt64());
            }
            break;
        case tkFloat:
            if (prop->FloatType() == TPropInfo::FloatKind::Currency) {
                prop->SetCurrency(object, value.AsCurrency());
            } else {
                prop->SetFloat(object, value.AsDouble());
            }
            break;
        case tkLString:
            prop->SetStr(object, value.AsString());
            break;
        case tkVariant:
            prop->SetVariant(object, value);
            break;
        default:
            throw EPropertyConvertError("Invalid property type: " + prop->TypeName());
    }
}

// Object references have their own pair of functions, since GetPropValue and SetPropValue have no
// case for tkClass and raise for it.
TObject* GetObjectProp(TObject* object, const std::string& name) {
    const TPropInfo* prop = FindOrRaise(object, name);
    if (prop->Kind() != tkClass) {
        throw EPropertyConvertError("Invalid property type: " + prop->TypeName());
    }
    return prop->GetObject(object);
}

void SetObjectProp(TObject* object, const std::string& name, TObject* value) {
    const TPropInfo* prop = FindOrRaise(object, name);
    if (prop->Kind() != tkClass) {
        throw EPropertyConvertError("Invalid property type: " + prop->TypeName());
    }
    // Whether this object is acceptable for the property is decided in SetObject, which raises
    // before it calls the setter.
    prop->SetObject(object, value);
}

}  // namespace vcl
