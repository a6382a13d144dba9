// The IDE's design-time interface: the designer of a form, property editors and
// component editors, and the registration calls that a package's Register makes.
//
// A property editor edits one published property (vcl/TypInfo.h) of every selected
// component at once: it reads the first component's value and writes all of them. The
// Object Inspector (ide/ObjectInspector.h) asks it for its attributes, its value text,
// its value list and sub-properties, and hands it what the user typed. Which editor a
// property gets: the last registration whose property type, component class (a
// descendant matches; none: any class) and property name (without regard to case;
// empty: any name) match, else the standard editor of the property's kind.
//
//   ide::RegisterPropertyEditor(ide::TypeOf<std::string>(), ide::ClassOf<TMyTable>(), "TableName",
//                               ide::EditorClass<TTableNameProperty>());
//
// A component editor gives a component its context-menu verbs; double-clicking the
// component runs Edit, which runs the first verb when there is one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/TypInfo.h"

namespace ide {

// Whether a class is the other or derives from it publicly (through the C++ run-time
// type information, so neither needs a description).
bool InheritsFrom(const std::type_info& derived, const std::type_info& base);

// ---------------------------------------------------------------------------------------
// The designer

using TGetStrProc = std::function<void(const std::string& value)>;

// What editors ask of the form designer: the form (root) being designed, the selection,
// components by name and the mark that the form changed.
class IDesigner {
  public:
    virtual ~IDesigner();
    virtual vcl::TComponent* Root() const = 0;
    // The form changed: it needs saving, and the Object Inspector shows new values.
    virtual void Modified() = 0;
    virtual std::vector<vcl::TPersistent*> Selection() const = 0;
    virtual void SetSelection(const std::vector<vcl::TPersistent*>& selection) = 0;
    void SelectComponent(vcl::TPersistent* instance) { SetSelection({instance}); }
    // The root, a component of the root, or "Form.Component" of another loaded form, by
    // name (case ignored); null when none.
    virtual vcl::TComponent* GetComponent(const std::string& name) const = 0;
    // The name by which GetComponent finds the component ("" for null).
    virtual std::string GetComponentName(vcl::TComponent* component) const = 0;
    // Calls proc with the name of each component of the root of that class (or a
    // descendant), in the root's order.
    virtual void GetComponentNames(const std::type_info& componentClass, const TGetStrProc& proc) const = 0;
    // Creates a component of a registered class on the form: owned by the root, marked
    // as designed, named UniqueName of its class, placed on parent when it is a control
    // and parent can hold it, selected. Marks the form as changed.
    virtual vcl::TComponent* CreateComponent(const vcl::TClassInfo* componentClass, vcl::TComponent* parent,
                                             int left = 0, int top = 0, int width = 0, int height = 0) = 0;
    // A name that no component of the root has: the base without a leading T ("TLabel"
    // gives "Label"), followed by the lowest number from 1 that is free.
    virtual std::string UniqueName(const std::string& baseName) const = 0;
    // An event row given a name the root has no handler of binds the name alone (the
    // handler of the program that will run the form) instead of refusing it.
    virtual bool NamesHandlersItHasNot() const { return false; }
};

// ---------------------------------------------------------------------------------------
// Property editors

// The attributes an editor gives its row; their order is that of the IDE's bit mask.
enum TPropertyAttribute {
    paValueList,              // a drop-down list of values (GetValues)
    paSubProperties,          // sub-rows (GetProperties)
    paDialog,                 // an ellipsis button (Edit)
    paMultiSelect,            // stays when several components are selected
    paAutoUpdate,             // SetValue on every change of the text
    paSortList,               // the value list is shown sorted
    paReadOnly,               // the text cannot be typed
    paRevertable,             // can go back to the inherited value
    paFullWidthName,          // the name takes the whole row
    paVolatileSubProperties,  // sub-rows are built again whenever the value changes
};
using TPropertyAttributes = vcl::Set<TPropertyAttribute>;

// One property of one selected object.
struct TInstProp {
    vcl::TPersistent* instance = nullptr;
    const vcl::TPropInfo* propInfo = nullptr;
};

class TPropertyEditor;
using TPropertyEditorClass = std::function<std::unique_ptr<TPropertyEditor>()>;
using TGetPropEditProc = std::function<void(std::unique_ptr<TPropertyEditor> editor)>;

template <class Editor>
TPropertyEditorClass EditorClass() {
    return [] { return std::unique_ptr<TPropertyEditor>(std::make_unique<Editor>()); };
}

// The base of all property editors. Values of the first selected object are shown;
// values set go to every selected object, then Modified tells the designer.
class TPropertyEditor {
  public:
    TPropertyEditor() = default;
    TPropertyEditor(const TPropertyEditor&) = delete;
    TPropertyEditor& operator=(const TPropertyEditor&) = delete;
    virtual ~TPropertyEditor();

    // Called once before use, with the designer and the property of each selected object.
    void Initialize(IDesigner* designer, std::vector<TInstProp> props);

    // Whether every selected object has the same value (the row shows it only then).
    virtual bool AllEqual();
    // The base: paRevertable; descendants give theirs.
    virtual TPropertyAttributes GetAttributes();
    virtual std::string GetName() const;
    // The value as text; the base shows "(unknown)".
    virtual std::string GetValue();
    // Takes typed text; the base ignores it.
    virtual void SetValue(const std::string& value);
    // Calls proc with each entry of the drop-down list.
    virtual void GetValues(const TGetStrProc& proc);
    // Sub-property editors (paSubProperties).
    virtual void GetProperties(const TGetPropEditProc& proc);
    // The ellipsis button or a double click: the base steps a value list to its next
    // entry.
    virtual void Edit();
    // Largest length of the typed text (0: no limit).
    virtual int GetEditLimit() { return 255; }

    vcl::TPersistent* GetComponent(int index) const;
    int PropCount() const { return static_cast<int>(props_.size()); }
    const vcl::TPropInfo* GetPropInfo() const;
    IDesigner* Designer() const { return designer_; }
    // The form changed (tells the designer).
    void Modified();

    // The first selected object's value, or the i-th's; setters write every object's
    // and then call Modified.
    int64_t GetOrdValue() const { return GetOrdValueAt(0); }
    int64_t GetOrdValueAt(int index) const;
    void SetOrdValue(int64_t value);
    std::string GetStrValue() const { return GetStrValueAt(0); }
    std::string GetStrValueAt(int index) const;
    void SetStrValue(const std::string& value);
    double GetFloatValue() const { return GetFloatValueAt(0); }
    double GetFloatValueAt(int index) const;
    void SetFloatValue(double value);
    vcl::TObject* GetObjectValue() const { return GetObjectValueAt(0); }
    vcl::TObject* GetObjectValueAt(int index) const;
    void SetObjectValue(vcl::TObject* value);
    const vcl::TPropInfo* PropInfoAt(int index) const;

  private:
    IDesigner* designer_ = nullptr;
    std::vector<TInstProp> props_;
};

// Integers: decimal text, checked against the property's range ("Value must be between
// x and y").
class TIntegerProperty : public TPropertyEditor {
  public:
    bool AllEqual() override;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void SetValue(const std::string& value) override;
};

class TFloatProperty : public TPropertyEditor {
  public:
    bool AllEqual() override;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void SetValue(const std::string& value) override;
};

// Texts.
class TStringProperty : public TPropertyEditor {
  public:
    bool AllEqual() override;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void SetValue(const std::string& value) override;
};

// Enumerations: the names of their values in a sorted drop-down list.
class TEnumProperty : public TPropertyEditor {
  public:
    bool AllEqual() override;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void SetValue(const std::string& value) override;
    void GetValues(const TGetStrProc& proc) override;
};

// Booleans: "False" and "True", in that order.
class TBoolProperty : public TEnumProperty {
  public:
    TPropertyAttributes GetAttributes() override;
    void GetValues(const TGetStrProc& proc) override;
};

// Sets: "[a,b]", read-only, one Boolean sub-property per element.
class TSetProperty : public TPropertyEditor {
  public:
    bool AllEqual() override;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void GetProperties(const TGetPropEditProc& proc) override;
};

// One element of a set, as a Boolean.
class TSetElementProperty : public TPropertyEditor {
  public:
    explicit TSetElementProperty(int element) : element_(element) {}
    bool AllEqual() override;
    TPropertyAttributes GetAttributes() override;
    std::string GetName() const override;
    std::string GetValue() override;
    void SetValue(const std::string& value) override;
    void GetValues(const TGetStrProc& proc) override;

  private:
    int element_;
};

// Persistent sub-objects (a font, a string list): "(TFont)", their own published
// properties as sub-properties.
class TClassProperty : public TPropertyEditor {
  public:
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void GetProperties(const TGetPropEditProc& proc) override;
};

// References to components: the name of the component, a sorted list of the names of
// the form's components of the property's class (and descendants), an empty text for
// none. A name that the designer does not know, or a component of another class,
// raises EPropertyError "Invalid property value".
class TComponentProperty : public TPropertyEditor {
  public:
    bool AllEqual() override;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void SetValue(const std::string& value) override;
    void GetValues(const TGetStrProc& proc) override;
};

// Event handlers: the name of the bound method; typing a name binds the root's
// registered method of that name (EPropertyError when there is none of the right type;
// the name alone when there is none and the designer NamesHandlersItHasNot).
class TMethodProperty : public TPropertyEditor {
  public:
    bool AllEqual() override;
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void SetValue(const std::string& value) override;
    void GetValues(const TGetStrProc& proc) override;
};

// Variants: their text.
class TVariantProperty : public TPropertyEditor {
  public:
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    void SetValue(const std::string& value) override;
};

// A component's Name: one component at a time; renaming goes through the component's
// own checks.
class TComponentNameProperty : public TStringProperty {
  public:
    TPropertyAttributes GetAttributes() override;
    int GetEditLimit() override { return 63; }
};

// Collections: "(TParams)", read-only; Edit opens the IDE's collection editor on the
// collection of the first selected component.
class TCollectionProperty : public TClassProperty {
  public:
    TPropertyAttributes GetAttributes() override;
    void Edit() override;
    void GetProperties(const TGetPropEditProc& proc) override;
};

// The IDE's collection editor, as the property editor calls it: the designer, the
// component, the collection and the property's name. The default does nothing; the
// designer tool and tests install their own.
using TCollectionEditorHook =
    std::function<void(IDesigner* designer, vcl::TComponent* component, vcl::TCollection* collection,
                       const std::string& propertyName)>;
TCollectionEditorHook SetCollectionEditorHook(TCollectionEditorHook hook);
void ShowCollectionEditor(IDesigner* designer, vcl::TComponent* component, vcl::TCollection* collection,
                          const std::string& propertyName);

// ---------------------------------------------------------------------------------------
// Component editors

class TComponentEditor;
using TComponentEditorClass =
    std::function<std::unique_ptr<TComponentEditor>(vcl::TComponent* component, IDesigner* designer)>;

template <class Editor>
TComponentEditorClass ComponentEditorClass() {
    return [](vcl::TComponent* component, IDesigner* designer) {
        return std::unique_ptr<TComponentEditor>(std::make_unique<Editor>(component, designer));
    };
}

class TComponentEditor {
  public:
    TComponentEditor(vcl::TComponent* component, IDesigner* designer)
        : component_(component), designer_(designer) {}
    TComponentEditor(const TComponentEditor&) = delete;
    TComponentEditor& operator=(const TComponentEditor&) = delete;
    virtual ~TComponentEditor();

    // The context menu: verbs 0 .. GetVerbCount() - 1. The base has none.
    virtual int GetVerbCount() { return 0; }
    virtual std::string GetVerb(int /*index*/) { return {}; }
    virtual void ExecuteVerb(int /*index*/) {}
    // A double click on the component: the first verb, when there is one.
    virtual void Edit();

    vcl::TComponent* Component() const { return component_; }
    IDesigner* Designer() const { return designer_; }

  private:
    vcl::TComponent* component_;
    IDesigner* designer_;
};

// What a component without a registered editor gets: no verbs.
class TDefaultEditor : public TComponentEditor {
  public:
    using TComponentEditor::TComponentEditor;
};

// ---------------------------------------------------------------------------------------
// Registration

// The property type a property editor is registered for: a C++ type (for classes, the
// class and its descendants) or an alias name that property descriptions give their
// type (vcl::TPropInfo::OfType: "TFileName" for a string).
struct TPropertyType {
    const std::type_info* type = nullptr;
    std::string name;
    bool isClass = false;
};
template <class T>
TPropertyType TypeOf() {
    return TPropertyType{&typeid(T), vcl::ClassNameOf(typeid(T)),
                         std::is_class_v<T> && std::is_base_of_v<vcl::TPersistent, T>};
}
template <class T>
TPropertyType NamedType(const std::string& alias) {
    return TPropertyType{&typeid(T), alias, false};
}
// The component class of a registration; AnyClass() matches every class.
template <class T>
const std::type_info* ClassOf() {
    return &typeid(T);
}
inline const std::type_info* AnyClass() {
    return nullptr;
}
inline const std::string kAnyName;

// Puts component classes on a palette page (creating the page), in this order, and
// registers them with the form reader. A class already on the page stays where it is.
void RegisterComponents(const std::string& page, const std::vector<const vcl::TClassInfo*>& classes);
namespace detail {
// Makes a class creatable by the form reader unless it is already; a class made so while
// a package registers is made uncreatable again when the package unloads (its factory is
// the package's code).
void RegisterComponentClass(const std::type_info& type,
                            std::function<vcl::TComponent*(vcl::TComponent*)> factory);
}  // namespace detail
template <class... T>
void RegisterComponents(const std::string& page) {
    static_assert((std::is_base_of_v<vcl::TComponent, T> && ...), "only components go on the palette");
    (detail::RegisterComponentClass(typeid(T),
                                    [](vcl::TComponent* owner) -> vcl::TComponent* { return new T(owner); }),
     ...);
    RegisterComponents(page,
                       std::vector<const vcl::TClassInfo*>{vcl::FindClass(vcl::ClassNameOf(typeid(T)))...});
}
void RegisterComponentEditor(const std::type_info& componentClass, TComponentEditorClass editorClass);
void RegisterPropertyEditor(const TPropertyType& propertyType, const std::type_info* componentClass,
                            const std::string& propertyName, TPropertyEditorClass editorClass);

// The editor a property of an object gets (see the file comment).
TPropertyEditorClass GetEditorClass(const vcl::TPropInfo* prop, const vcl::TPersistent* instance);
std::unique_ptr<TPropertyEditor> CreatePropertyEditor(IDesigner* designer, std::vector<TInstProp> props);
// The component editor of a component: the last registration for its class or a base.
std::unique_ptr<TComponentEditor> GetComponentEditor(vcl::TComponent* component, IDesigner* designer);

// The published properties of the selection as editors: the properties that every
// selected object has (by name, of the same kind), in the first object's order; with
// more than one object only those whose editor has paMultiSelect; events (tkMethod)
// only when asked for.
void GetComponentProperties(IDesigner* designer, const std::vector<vcl::TPersistent*>& selection, bool events,
                            const TGetPropEditProc& proc);

}  // namespace ide
