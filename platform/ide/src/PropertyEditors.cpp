// The property editor base and the standard editors of each property kind, the
// collection editor hook, the component editor base, and the selection's editors.
#include <cxxabi.h>

#include <algorithm>
#include <vector>

#include "ide/DesignIntf.h"
#include "vcl/SysUtils.h"
#include "vcl/Variants.h"

namespace ide {

namespace {

const char kInvalidValue[] = "Invalid property value";

// A static inside a function is built on first use, so the hook can be set during static
// initialization of another source file. The reference lets SetCollectionEditorHook replace it in
// place.
TCollectionEditorHook& CollectionEditorHook() {
    static TCollectionEditorHook hook;
    return hook;
}

}  // namespace

// Answers from type descriptions alone, where no object is at hand for a dynamic_cast. A class
// counts as inheriting from itself.
bool InheritsFrom(const std::type_info& derived, const std::type_info& base) {
    if (derived == base) {
        return true;
    }
    // The Itanium C++ ABI describes each class's direct bases in its type_info.
    if (const auto* single = dynamic_cast<const abi::__si_class_type_info*>(&derived)) {
        // This description stands for a class with exactly one base, public and non-virtual, so no
        // access check is needed before going up.
        return InheritsFrom(*single->__base_type, base);
    }
    if (const auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(&derived)) {
        for (unsigned i = 0; i < multiple->__base_count; ++i) {
            const abi::__base_class_type_info& b = multiple->__base_info[i];
            // With several bases, or a non-public or virtual one, access is recorded per base.
            // Non-public bases are skipped, as they give no usable conversion.
            if ((b.__offset_flags & abi::__base_class_type_info::__public_mask) != 0 &&
                InheritsFrom(*b.__base_type, base)) {
                return true;
            }
        }
    }
    return false;
}

IDesigner::~IDesigner() = default;

// ---------------------------------------------------------------------------------------
// TPropertyEditor

TPropertyEditor::~TPropertyEditor() = default;

// Must run before the methods that read props_. The list holds one pair of object and property
// description per selected object and must not be empty, since GetPropInfo reads entry 0.
void TPropertyEditor::Initialize(IDesigner* designer, std::vector<TInstProp> props) {
    designer_ = designer;
    props_ = std::move(props);
}

bool TPropertyEditor::AllEqual() {
    // The base cannot compare values of an unknown kind, so it vouches only for a single object.
    // The kinds below that compare values override this.
    return PropCount() == 1;
}

TPropertyAttributes TPropertyEditor::GetAttributes() {
    // Without paMultiSelect here, GetComponentProperties drops the property from a multiple
    // selection unless the editor's class adds it.
    return {paRevertable};
}

std::string TPropertyEditor::GetName() const {
    return GetPropInfo()->Name();
}

std::string TPropertyEditor::GetValue() {
    return "(unknown)";
}

void TPropertyEditor::SetValue(const std::string& /*value*/) {}

void TPropertyEditor::GetValues(const TGetStrProc& /*proc*/) {}

void TPropertyEditor::GetProperties(const TGetPropEditProc& /*proc*/) {}

void TPropertyEditor::Edit() {
    if (!GetAttributes().Contains(paValueList)) {
        return;
    }
    // Steps to the entry after the current value, round to the first.
    std::vector<std::string> values;
    GetValues([&](const std::string& v) { values.push_back(v); });
    if (values.empty()) {
        return;
    }
    std::string current = GetValue();
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const std::string& v) { return vcl::SameText(v, current); });
    // With the values False and True and the current value True, the index is (1 + 1) % 2 = 0, so
    // False follows. A current value not in the list leads to entry 0. The steps follow the
    // editor's own order, not the sorted one of the drop-down list.
    size_t next = it == values.end() ? 0 : static_cast<size_t>(it - values.begin() + 1) % values.size();
    // Goes through the virtual SetValue, so the checks and the Modified call of the property's
    // kind apply here too.
    SetValue(values[next]);
}

vcl::TPersistent* TPropertyEditor::GetComponent(int index) const {
    // at() throws std::out_of_range for a bad index; a negative one turns into a huge size_t and
    // is caught the same way.
    return props_.at(static_cast<size_t>(index)).instance;
}

const vcl::TPropInfo* TPropertyEditor::GetPropInfo() const {
    // The first object's description speaks for the whole selection in name, type and limits.
    // GetComponentProperties has matched kind and type for the others.
    return props_.at(0).propInfo;
}

const vcl::TPropInfo* TPropertyEditor::PropInfoAt(int index) const {
    // Selected objects may be of different classes, so values must be read and written through
    // each object's own description.
    return props_.at(static_cast<size_t>(index)).propInfo;
}

void TPropertyEditor::Modified() {
    // An editor may work without a designer; changes are then made but reported to nobody.
    if (designer_ != nullptr) {
        designer_->Modified();
    }
}

int64_t TPropertyEditor::GetOrdValueAt(int index) const {
    return PropInfoAt(index)->GetOrd(GetComponent(index));
}

void TPropertyEditor::SetOrdValue(int64_t value) {
    for (const TInstProp& p : props_) {
        p.propInfo->SetOrd(p.instance, value);
    }
    // Reported once after the last write, so a change to three selected objects counts as one
    // modification. If a setter throws, this is not reached.
    Modified();
}

std::string TPropertyEditor::GetStrValueAt(int index) const {
    return PropInfoAt(index)->GetStr(GetComponent(index));
}

void TPropertyEditor::SetStrValue(const std::string& value) {
    for (const TInstProp& p : props_) {
        p.propInfo->SetStr(p.instance, value);
    }
    Modified();
}

double TPropertyEditor::GetFloatValueAt(int index) const {
    const vcl::TPropInfo* prop = PropInfoAt(index);
    // Currency has its own accessors. The value passes through double for the editor, and
    // SetFloatValue turns it back into Currency when writing.
    if (prop->FloatType() == vcl::TPropInfo::FloatKind::Currency) {
        return prop->GetCurrency(GetComponent(index)).ToDouble();
    }
    return prop->GetFloat(GetComponent(index));
}

void TPropertyEditor::SetFloatValue(double value) {
    for (const TInstProp& p : props_) {
        if (p.propInfo->FloatType() == vcl::TPropInfo::FloatKind::Currency) {
            p.propInfo->SetCurrency(p.instance, vcl::Currency(value));
        } else {
            p.propInfo->SetFloat(p.instance, value);
        }
    }
    Modified();
}

vcl::TObject* TPropertyEditor::GetObjectValueAt(int index) const {
    return PropInfoAt(index)->GetObject(GetComponent(index));
}

void TPropertyEditor::SetObjectValue(vcl::TObject* value) {
    for (const TInstProp& p : props_) {
        p.propInfo->SetObject(p.instance, value);
    }
    Modified();
}

// ---------------------------------------------------------------------------------------
// Ordinals, floats, texts

bool TIntegerProperty::AllEqual() {
    // Starts at 1 because object 0 is the reference; with a single object the loop does not run
    // and the answer is true.
    for (int i = 1; i < PropCount(); ++i) {
        if (GetOrdValueAt(i) != GetOrdValue()) {
            return false;
        }
    }
    return true;
}

TPropertyAttributes TIntegerProperty::GetAttributes() {
    return {paMultiSelect, paRevertable};
}

std::string TIntegerProperty::GetValue() {
    return vcl::IntToStr(GetOrdValue());
}

void TIntegerProperty::SetValue(const std::string& value) {
    // Parsed as 64 bits, so a number too large for a narrower property reaches the range check
    // instead of being cut short. With limits 0 and 255, "300" is refused before any object is
    // written.
    int64_t v = vcl::StrToInt64(vcl::Trim(value));
    const vcl::TPropInfo* prop = GetPropInfo();
    if (v < prop->MinValue() || v > prop->MaxValue()) {
        throw vcl::EPropertyError("Value must be between " + vcl::IntToStr(prop->MinValue()) + " and " +
                                  vcl::IntToStr(prop->MaxValue()));
    }
    SetOrdValue(v);
}

bool TFloatProperty::AllEqual() {
    for (int i = 1; i < PropCount(); ++i) {
        // An exact comparison without tolerance: 0.3 and the double result of 0.1 + 0.2 count as
        // different, and the row shows no value.
        if (GetFloatValueAt(i) != GetFloatValue()) {
            return false;
        }
    }
    return true;
}

TPropertyAttributes TFloatProperty::GetAttributes() {
    return {paMultiSelect, paRevertable};
}

std::string TFloatProperty::GetValue() {
    return vcl::FloatToStr(GetFloatValue());
}

void TFloatProperty::SetValue(const std::string& value) {
    SetFloatValue(vcl::StrToFloat(vcl::Trim(value)));
}

bool TStringProperty::AllEqual() {
    for (int i = 1; i < PropCount(); ++i) {
        if (GetStrValueAt(i) != GetStrValue()) {
            return false;
        }
    }
    return true;
}

TPropertyAttributes TStringProperty::GetAttributes() {
    return {paMultiSelect, paRevertable};
}

std::string TStringProperty::GetValue() {
    return GetStrValue();
}

void TStringProperty::SetValue(const std::string& value) {
    // Unlike the numeric editors this does not trim, because spaces at either end belong to the
    // text.
    SetStrValue(value);
}

TPropertyAttributes TComponentNameProperty::GetAttributes() {
    // Lacking paMultiSelect, the property vanishes when several components are selected, which
    // keeps one name from being written to them all.
    return {};
}

// ---------------------------------------------------------------------------------------
// Enumerations and sets

bool TEnumProperty::AllEqual() {
    for (int i = 1; i < PropCount(); ++i) {
        if (GetOrdValueAt(i) != GetOrdValue()) {
            return false;
        }
    }
    return true;
}

TPropertyAttributes TEnumProperty::GetAttributes() {
    return {paMultiSelect, paValueList, paSortList, paRevertable};
}

std::string TEnumProperty::GetValue() {
    return vcl::GetEnumName(GetPropInfo()->EnumInfo(), static_cast<int>(GetOrdValue()));
}

void TEnumProperty::SetValue(const std::string& value) {
    int v = vcl::GetEnumValue(GetPropInfo()->EnumInfo(), vcl::Trim(value));
    // A negative result means the name is not in the enumeration. Throwing here leaves the
    // selected objects unchanged.
    if (v < 0) {
        throw vcl::EPropertyError(kInvalidValue);
    }
    SetOrdValue(v);
}

void TEnumProperty::GetValues(const TGetStrProc& proc) {
    for (const std::string& name : GetPropInfo()->EnumInfo()->Names()) {
        proc(name);
    }
}

TPropertyAttributes TBoolProperty::GetAttributes() {
    // Leaves out paSortList, so the list keeps the order of the ordinals 0 and 1 from GetValues.
    return {paMultiSelect, paValueList, paRevertable};
}

void TBoolProperty::GetValues(const TGetStrProc& proc) {
    proc(vcl::GetEnumName(vcl::TypeInfo<bool>(), 0));
    proc(vcl::GetEnumName(vcl::TypeInfo<bool>(), 1));
}

bool TSetProperty::AllEqual() {
    for (int i = 1; i < PropCount(); ++i) {
        if (GetOrdValueAt(i) != GetOrdValue()) {
            return false;
        }
    }
    return true;
}

TPropertyAttributes TSetProperty::GetAttributes() {
    // paReadOnly stops typed text on the set's own row; changes are made through the element rows.
    return {paMultiSelect, paSubProperties, paReadOnly, paRevertable};
}

std::string TSetProperty::GetValue() {
    return vcl::SetToString(GetPropInfo()->EnumInfo(), static_cast<uint64_t>(GetOrdValue()), true);
}

void TSetProperty::GetProperties(const TGetPropEditProc& proc) {
    // Every element editor gets the same pairs of object and set property; they differ only in the
    // element number, which is also the bit position in the set's ordinal value.
    std::vector<TInstProp> props;
    for (int i = 0; i < PropCount(); ++i) {
        props.push_back(TInstProp{GetComponent(i), PropInfoAt(i)});
    }
    for (int e = 0; e < GetPropInfo()->EnumInfo()->Count(); ++e) {
        auto element = std::make_unique<TSetElementProperty>(e);
        element->Initialize(Designer(), props);
        proc(std::move(element));
    }
}

bool TSetElementProperty::AllEqual() {
    // The shift binds tighter than &, so this is (value >> element_) & 1: for the value 5, element
    // 2 gives 1 and element 1 gives 0. Objects whose sets differ in other elements still count as
    // equal here.
    bool first = (GetOrdValue() >> element_ & 1) != 0;
    for (int i = 1; i < PropCount(); ++i) {
        if (((GetOrdValueAt(i) >> element_ & 1) != 0) != first) {
            return false;
        }
    }
    return true;
}

TPropertyAttributes TSetElementProperty::GetAttributes() {
    return {paMultiSelect, paValueList, paSortList};
}

std::string TSetElementProperty::GetName() const {
    // The property description is that of the whole set, so the row takes its name from the
    // element instead.
    return vcl::GetEnumName(GetPropInfo()->EnumInfo(), element_);
}

std::string TSetElementProperty::GetValue() {
    return vcl::GetEnumName(vcl::TypeInfo<bool>(), (GetOrdValue() >> element_ & 1) != 0 ? 1 : 0);
}

void TSetElementProperty::SetValue(const std::string& value) {
    int v = vcl::GetEnumValue(vcl::TypeInfo<bool>(), vcl::Trim(value));
    if (v < 0) {
        throw vcl::EPropertyError(kInvalidValue);
    }
    // Each selected object keeps its other elements.
    for (int i = 0; i < PropCount(); ++i) {
        int64_t bits = GetOrdValueAt(i);
        // With bits 5 (binary 101), switching element 1 on gives 7 and switching element 0 off
        // gives 4. The int64_t{1} makes the shift 64 bits wide, so elements from 31 upwards work
        // too.
        bits = v != 0 ? bits | (int64_t{1} << element_) : bits & ~(int64_t{1} << element_);
        PropInfoAt(i)->SetOrd(GetComponent(i), bits);
    }
    // Called directly because the loop bypasses SetOrdValue, which would have written one common
    // value to the whole selection.
    Modified();
}

void TSetElementProperty::GetValues(const TGetStrProc& proc) {
    proc(vcl::GetEnumName(vcl::TypeInfo<bool>(), 0));
    proc(vcl::GetEnumName(vcl::TypeInfo<bool>(), 1));
}

// ---------------------------------------------------------------------------------------
// Objects

TPropertyAttributes TClassProperty::GetAttributes() {
    return {paMultiSelect, paSubProperties, paReadOnly};
}

std::string TClassProperty::GetValue() {
    return "(" + GetPropInfo()->TypeName() + ")";
}

void TClassProperty::GetProperties(const TGetPropEditProc& proc) {
    std::vector<vcl::TPersistent*> objects;
    for (int i = 0; i < PropCount(); ++i) {
        auto* object = dynamic_cast<vcl::TPersistent*>(GetObjectValueAt(i));
        // One selected object whose sub-object is null or not persistent leaves the row without
        // sub-rows, since an edit there could not reach the whole selection.
        if (object == nullptr) {
            return;
        }
        objects.push_back(object);
    }
    // The sub-objects become a selection of their own, so the matching and multi-select rules
    // apply again at this level. Passing false keeps their events out.
    GetComponentProperties(Designer(), objects, false, proc);
}

TPropertyAttributes TCollectionProperty::GetAttributes() {
    // Without paMultiSelect the dialog always concerns one object's collection, which is why Edit
    // can use index 0.
    return {paDialog, paReadOnly};
}

void TCollectionProperty::Edit() {
    auto* collection = dynamic_cast<vcl::TCollection*>(GetObjectValue());
    auto* component = dynamic_cast<vcl::TComponent*>(GetComponent(0));
    if (collection != nullptr) {
        // component is null when the object holding the collection is not a component, so the hook
        // has to allow for that.
        ShowCollectionEditor(Designer(), component, collection, GetName());
    }
}

void TCollectionProperty::GetProperties(const TGetPropEditProc& /*proc*/) {}

TCollectionEditorHook SetCollectionEditorHook(TCollectionEditorHook hook) {
    // The swap leaves the previous hook in the parameter, which is returned so that a caller can
    // put it back later. An empty hook turns the collection editor off.
    std::swap(hook, CollectionEditorHook());
    return hook;
}

void ShowCollectionEditor(IDesigner* designer, vcl::TComponent* component, vcl::TCollection* collection,
                          const std::string& propertyName) {
    // With no hook installed, the request does nothing.
    if (CollectionEditorHook()) {
        CollectionEditorHook()(designer, component, collection, propertyName);
    }
}

bool TComponentProperty::AllEqual() {
    for (int i = 1; i < PropCount(); ++i) {
        // Compares object identity, not names: equally named components of two different owners
        // count as different.
        if (GetObjectValueAt(i) != GetObjectValue()) {
            return false;
        }
    }
    return true;
}

TPropertyAttributes TComponentProperty::GetAttributes() {
    return {paMultiSelect, paValueList, paSortList, paRevertable};
}

std::string TComponentProperty::GetValue() {
    auto* component = dynamic_cast<vcl::TComponent*>(GetObjectValue());
    return Designer() != nullptr ? Designer()->GetComponentName(component)
                                 : (component != nullptr ? component->Name() : std::string());
}

void TComponentProperty::SetValue(const std::string& value) {
    std::string name = vcl::Trim(value);
    // Blank text clears the reference; it is not looked up as a name.
    if (name.empty()) {
        SetObjectValue(nullptr);
        return;
    }
    vcl::TComponent* component = Designer() != nullptr ? Designer()->GetComponent(name) : nullptr;
    // Names are resolved by the designer alone, so without one every non-blank text is refused. A
    // component that exists but does not suit the property is refused the same way.
    if (component == nullptr || !GetPropInfo()->AcceptsObject(component)) {
        throw vcl::EPropertyError(kInvalidValue);
    }
    SetObjectValue(component);
}

void TComponentProperty::GetValues(const TGetStrProc& proc) {
    if (Designer() != nullptr) {
        // The property's own type is the filter, so the list offers components of that class and
        // its descendants.
        Designer()->GetComponentNames(GetPropInfo()->Type(), proc);
    }
}

bool TMethodProperty::AllEqual() {
    for (int i = 1; i < PropCount(); ++i) {
        // Events are equal when their handler names match without regard to case; the bound
        // handlers themselves are not compared.
        if (!vcl::SameText(PropInfoAt(i)->GetMethodName(GetComponent(i)),
                           GetPropInfo()->GetMethodName(GetComponent(0)))) {
            return false;
        }
    }
    return true;
}

TPropertyAttributes TMethodProperty::GetAttributes() {
    return {paMultiSelect, paValueList, paSortList, paRevertable};
}

std::string TMethodProperty::GetValue() {
    return GetPropInfo()->GetMethodName(GetComponent(0));
}

void TMethodProperty::SetValue(const std::string& value) {
    std::string name = vcl::Trim(value);
    // Blank text unbinds the event in every selected object.
    if (name.empty()) {
        for (int i = 0; i < PropCount(); ++i) {
            PropInfoAt(i)->ClearMethod(GetComponent(i));
        }
        Modified();
        return;
    }
    vcl::TComponent* root = Designer() != nullptr ? Designer()->Root() : nullptr;
    // The root's method table is asked first, so a handler it really has is bound as such even
    // when the designer also allows names alone.
    const std::any* handler = root != nullptr ? root->MethodAddress(name) : nullptr;
    if (handler == nullptr && Designer() != nullptr && Designer()->NamesHandlersItHasNot() &&
        vcl::IsValidIdent(name)) {
        // A designed form names a handler of the program that will run it.
        for (int i = 0; i < PropCount(); ++i) {
            // Only the name is recorded, as there is no handler to attach. The identifier check
            // above keeps text that could not name a method from being stored.
            PropInfoAt(i)->BindMethodName(GetComponent(i), name);
        }
        Modified();
        return;
    }
    if (handler == nullptr) {
        throw vcl::EPropertyError(kInvalidValue);
    }
    for (int i = 0; i < PropCount(); ++i) {
        // BindMethod can turn down a handler that was found by name; that is reported like an
        // unknown name.
        if (!PropInfoAt(i)->BindMethod(GetComponent(i), name, *handler)) {
            throw vcl::EPropertyError(kInvalidValue);
        }
    }
    Modified();
}

void TMethodProperty::GetValues(const TGetStrProc& /*proc*/) {
    // The root's method table cannot be listed; typed names are checked by SetValue.
}

TPropertyAttributes TVariantProperty::GetAttributes() {
    return {paMultiSelect};
}

std::string TVariantProperty::GetValue() {
    return vcl::VarToStr(GetPropInfo()->GetVariant(GetComponent(0)));
}

void TVariantProperty::SetValue(const std::string& value) {
    for (int i = 0; i < PropCount(); ++i) {
        // The Variant is built from the typed string, so entering 12 hands over the text "12", not
        // a number.
        PropInfoAt(i)->SetVariant(GetComponent(i), vcl::Variant(value));
    }
    Modified();
}

// ---------------------------------------------------------------------------------------
// Component editors

TComponentEditor::~TComponentEditor() = default;

void TComponentEditor::Edit() {
    // Verb 0 serves as the default action; an editor without verbs does nothing.
    if (GetVerbCount() > 0) {
        ExecuteVerb(0);
    }
}

// ---------------------------------------------------------------------------------------
// The selection's editors

void GetComponentProperties(IDesigner* designer, const std::vector<vcl::TPersistent*>& selection, bool events,
                            const TGetPropEditProc& proc) {
    // The first object leads: its property list decides which rows can appear and in what order.
    // If it is null there are no rows.
    if (selection.empty() || selection.front() == nullptr) {
        return;
    }
    for (const vcl::TPropInfo* prop : vcl::GetPropList(selection.front())) {
        // One call yields either the events or the other properties, never both, so the inspector
        // calls this twice.
        if ((prop->Kind() == vcl::tkMethod) != events) {
            continue;
        }
        std::vector<TInstProp> props{TInstProp{selection.front(), prop}};
        bool everywhere = true;
        for (size_t i = 1; i < selection.size() && everywhere; ++i) {
            const vcl::TPropInfo* other = vcl::GetPropInfo(selection[i], prop->Name());
            // The same name is not enough. If one object has an integer Tag and another a string
            // Tag, the property is dropped, because a single editor could not serve both.
            everywhere = other != nullptr && other->Kind() == prop->Kind() && other->Type() == prop->Type();
            if (everywhere) {
                props.push_back(TInstProp{selection[i], other});
            }
        }
        if (!everywhere) {
            continue;
        }
        std::unique_ptr<TPropertyEditor> editor = CreatePropertyEditor(designer, std::move(props));
        // The editor has to exist before it can be asked for its attributes; one that does not
        // take several objects is discarded here. A single object skips this test.
        if (selection.size() > 1 && !editor->GetAttributes().Contains(paMultiSelect)) {
            continue;
        }
        // Ownership passes to the receiver, which in the inspector wraps the editor in a row.
        proc(std::move(editor));
    }
}

}  // namespace ide
