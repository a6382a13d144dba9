// TFont, TControl and TWinControl: parents and their child lists, tab order, focus
// checks and how controls nest in a form file. The published properties of these
// classes are described here, beside the destructors every program with controls links.
#include "vcl/Controls.h"

#include <algorithm>

#include "ControlDescriptions.h"

#include "vcl/Form.h"
#include "vcl/Streaming.h"

namespace vcl {

// ---------------------------------------------------------------------------------------
// TFont

TFont::~TFont() = default;

// Copies the fields straight from the other font so that onChange_ runs once for the whole copy,
// not once per field as the setters would do. A null source or one of another class fails the cast
// and goes to the base class.
void TFont::Assign(TPersistent* source) {
    if (auto* font = dynamic_cast<TFont*>(source)) {
        name_ = font->name_;
        height_ = font->height_;
        style_ = font->style_;
        color_ = font->color_;
        charset_ = font->charset_;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

void TFont::SetName(const std::string& value) {
    name_ = value;
    Changed();
}

void TFont::SetHeight(int value) {
    height_ = value;
    Changed();
}

int TFont::Size() const {
    return -height_ * 72 / 96;
}

// A size is held as a negative height at 96 units to 72 points. Size 12 gives -12 * 96 / 72 = -16,
// and Size() turns -16 back into 16 * 72 / 96 = 12. Only the height is stored, and Changed runs
// through SetHeight.
void TFont::SetSize(int value) {
    SetHeight(-value * 96 / 72);
}

void TFont::SetStyle(TFontStyles value) {
    style_ = value;
    Changed();
}

void TFont::SetColor(TColor value) {
    color_ = value;
    Changed();
}

void TFont::SetCharset(int value) {
    charset_ = value;
    Changed();
}

void TFont::Changed() {
    if (onChange_) {
        onChange_(this);
    }
}

// ---------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* owner) : TComponent(owner), font_(std::make_unique<TFont>()) {
    // A change made to the font through its setters or Assign ends the use of the parent's font.
    // The callback captures this, which is sound because the control owns font_.
    font_->SetOnChange([this](TObject*) { parentFont_ = false; });
}

// For a windowed control, ~TWinControl has already run by now, so RemoveControl no longer sees a
// TWinControl here and only drops the entry from the parent's controls_ list.
TControl::~TControl() {
    if (parent_ != nullptr) {
        parent_->RemoveControl(this);
    }
}

// Moves the control between parents. The walk up from the new parent refuses the control itself
// and its own descendants, since a cycle would make the loops over Parent() endless. It comes
// before the removal, so a refused move leaves the old parent in place.
void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) {
        return;
    }
    for (const TWinControl* p = parent; p != nullptr; p = p->Parent()) {
        if (p == this) {
            throw EInvalidOperation("A control cannot have itself as its parent");
        }
    }
    // Leaving the old parent comes first: RemoveControl sets parent_ to null, which would undo the
    // value InsertControl stores.
    if (parent_ != nullptr) {
        parent_->RemoveControl(this);
    }
    if (parent != nullptr) {
        parent->InsertControl(this);
    }
}

// VisibleChanged runs only on a real change and after visible_ is stored, so TCustomForm can pick
// OnShow or OnHide from the new value.
void TControl::SetVisible(bool value) {
    if (value == visible_) {
        return;
    }
    visible_ = value;
    VisibleChanged();
}

// This is the control's own flag only. CanFocus walks up the parents to find whether one of them
// is disabled.
void TControl::SetEnabled(bool value) {
    enabled_ = value;
}

// A control shows only if it and its whole chain of parents are visible. The chain need not end in
// a form; CanFocus checks that separately.
bool TControl::Showing() const {
    for (const TControl* c = this; c != nullptr; c = c->Parent()) {
        if (!c->Visible()) {
            return false;
        }
    }
    return true;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

// The text follows the name as long as the two are equal: a control named Button1 with the text
// Button1 gets the text OkButton when it is renamed OkButton, but one with the text Save keeps it.
// No text follows while the control is loading.
void TControl::SetName(const std::string& name) {
    // Compared before the base class stores the new name, because afterwards Name() would no
    // longer give the old one.
    bool follow = !ComponentState().Contains(csLoading) && text_ == Name();
    TComponent::SetName(name);
    if (follow) {
        SetTextValue(name);
    }
}

void TControl::Click() {
    if (onClick_) {
        onClick_(this);
    }
}

TComponent* TControl::GetParentComponent() const {
    return parent_;
}

// A parent that is not a TWinControl is ignored, and so is null, so this call cannot take a
// control off its parent.
void TControl::SetParentComponent(TComponent* parent) {
    if (auto* win = dynamic_cast<TWinControl*>(parent)) {
        SetParent(win);
    }
}

void TControl::ReadState(TReader* reader) {
    // The parent comes first, so that the properties read next apply on it.
    // (The root of a form is read with itself as the reader's parent.)
    if (auto* parent = dynamic_cast<TWinControl*>(reader->Parent()); parent != nullptr && parent != this) {
        SetParent(parent);
    }
    TComponent::ReadState(reader);
}

// An equal value returns early, so TextChanged runs only when the text differs and already finds
// the new text in place.
void TControl::SetTextValue(const std::string& value) {
    if (value == text_) {
        return;
    }
    text_ = value;
    TextChanged();
}

TGraphicControl::~TGraphicControl() = default;

// ---------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

// This work cannot wait for ~TControl: there the dynamic_cast in RemoveControl fails, and the tab
// list and the form's active control would keep pointers to a destroyed object. The entry in the
// parent's controls_ is left for ~TControl to remove.
TWinControl::~TWinControl() {
    // Leave the tab list and the focus while this is still a whole TWinControl.
    if (TCustomForm* form = GetParentForm(this); form != nullptr && form != this) {
        // The walk goes up from the focused control, so focus held by a nested child of this
        // control counts as well.
        for (TWinControl* f = form->ActiveControl(); f != nullptr; f = f->Parent()) {
            if (f == this) {
                form->ForgetActiveControl();
                break;
            }
        }
    }
    if (Parent() != nullptr) {
        auto& list = Parent()->tabList_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // The children stay with their owner; they only lose their parent.
    for (TControl* c : std::vector<TControl*>(controls_)) {
        // Clearing parent_ keeps a child that outlives this control from calling RemoveControl on
        // it later, in its own destructor or in SetParent.
        c->parent_ = nullptr;
    }
    controls_.clear();
    tabList_.clear();
}

TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount()) {
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    return controls_[static_cast<size_t>(index)];
}

// Adds the control as the last child and, if it is windowed, as the last in tab order. It does not
// check for cycles or leave an earlier parent; SetParent does both before it calls here.
void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
    control->parent_ = this;
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        tabList_.push_back(win);
    }
    ControlListChanged(control, true);
}

// Undoes InsertControl: focus first, then both lists, then parent_. ControlListChanged comes last,
// when the lists no longer hold the control.
void TWinControl::RemoveControl(TControl* control) {
    auto* win = dynamic_cast<TWinControl*>(control);
    if (TCustomForm* form = GetParentForm(this); form != nullptr && win != nullptr) {
        // The focus cannot stay inside a control that leaves the form.
        for (TWinControl* f = form->ActiveControl(); f != nullptr; f = f->Parent()) {
            if (f == win) {
                form->ForgetActiveControl();
                break;
            }
        }
    }
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    if (win != nullptr) {
        tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), win), tabList_.end());
    }
    control->parent_ = nullptr;
    ControlListChanged(control, false);
}

// The order is the position in the parent's tabList_, not the tabOrder_ field, so it shifts when
// siblings are added, moved or removed. Without a parent the result is -1.
int TWinControl::TabOrder() const {
    if (Parent() == nullptr) {
        return -1;
    }
    const auto& list = Parent()->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// While the form is being read the siblings may not all exist yet, so the value is only kept in
// tabOrder_ until the parent's FixupTabList sorts by it. Otherwise the control moves within the
// list at once.
void TWinControl::SetTabOrder(int value) {
    if (ComponentState().Contains(csReading) || Parent() == nullptr) {
        tabOrder_ = value;
        return;
    }
    auto& list = Parent()->tabList_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The limit is the list without this control. With three siblings in all, two remain, so a
    // value of 5 becomes 2 and puts the control last; a negative value puts it first.
    int at = std::clamp(value, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + at, this);
}

void TWinControl::FixupTabList() {
    // The values read from the form give the order; children without one keep theirs
    // after those that have one.
    std::stable_sort(tabList_.begin(), tabList_.end(), [](const TWinControl* a, const TWinControl* b) {
        // As unsigned, -1 becomes the largest value and sorts behind all real orders. Children
        // with 1, -1 and 0 end up as 0, 1, -1, and the stable sort keeps equal ones in the order
        // they were inserted.
        unsigned ka = static_cast<unsigned>(a->tabOrder_);
        unsigned kb = static_cast<unsigned>(b->tabOrder_);
        return ka < kb;
    });
    for (TWinControl* c : tabList_) {
        // The stored values are used up here; from now on the position in tabList_ is the order.
        c->tabOrder_ = -1;
    }
}

// Needs a form at the top of the parent chain, and the control and all its parents both visible
// and enabled. TCustomForm has its own version that looks only at the form.
bool TWinControl::CanFocus() const {
    const TCustomForm* form = GetParentForm(this);
    if (form == nullptr || !Showing()) {
        return false;
    }
    for (const TControl* c = this; c != nullptr; c = c->Parent()) {
        if (!c->Enabled()) {
            return false;
        }
    }
    return true;
}

void TWinControl::SetFocus() {
    TCustomForm* form = GetParentForm(this);
    if (form == nullptr || !CanFocus()) {
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    }
    form->FocusControl(this);
}

// The form remembers its active control while hidden, so the form must also be showing for the
// control to count as focused.
bool TWinControl::Focused() const {
    const TCustomForm* form = GetParentForm(this);
    return form != nullptr && form->Showing() && form->ActiveControl() == this;
}

// Goes depth first, with a container before its contents: for A holding A1, followed by B, the
// result is A, A1, B. Only windowed controls appear, as tabList_ holds no others.
std::vector<TWinControl*> TWinControl::TabOrderedDescendants() const {
    std::vector<TWinControl*> result;
    for (TWinControl* c : tabList_) {
        result.push_back(c);
        std::vector<TWinControl*> inner = c->TabOrderedDescendants();
        result.insert(result.end(), inner.begin(), inner.end());
    }
    return result;
}

// Searches once round the tab order, starting after current. From B in A, B, C it tries C and then
// A; backwards it tries A and then C. The result is null when no other control qualifies. A null
// or unknown current starts at the first control of the chosen direction.
TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop) const {
    std::vector<TWinControl*> all = TabOrderedDescendants();
    if (!goForward) {
        std::reverse(all.begin(), all.end());
    }
    auto takes = [&](const TWinControl* c) {
        // A container that holds focusable controls passes the focus on to them.
        return c->CanFocus() && (!checkTabStop || c->TabStop());
    };
    size_t start = 0;
    if (current != nullptr) {
        auto it = std::find(all.begin(), all.end(), current);
        start = it == all.end() ? 0 : static_cast<size_t>(it - all.begin()) + 1;
    }
    // The modulo wraps the search past the end. An empty list never enters the loop, so there is
    // no division by zero.
    for (size_t n = 0; n < all.size(); ++n) {
        TWinControl* c = all[(start + n) % all.size()];
        if (c != current && takes(c)) {
            return c;
        }
    }
    return nullptr;
}

void TWinControl::SetEnabled(bool value) {
    TControl::SetEnabled(value);
}

void TWinControl::DoEnter() {
    if (onEnter_) {
        onEnter_(this);
    }
}

void TWinControl::DoExit() {
    if (onExit_) {
        onExit_(this);
    }
}

// Reports only children owned by root, leaving out those that belong to another owner. The loop
// runs on a copy, so proc may change controls_ without upsetting it.
void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
    for (TControl* c : std::vector<TControl*>(controls_)) {
        if (c->Owner() == root) {
            proc(c);
        }
    }
}

void TWinControl::ReadState(TReader* reader) {
    TControl::ReadState(reader);
    // Must follow the reading, because SetTabOrder only stores its value while csReading is set.
    FixupTabList();
}

// Climbs to the topmost parent and returns it if it is a form, else null. A form without a parent
// returns itself, and a form placed inside another gives the outer one. A null control gives null.
TCustomForm* GetParentForm(const TControl* control) {
    const TControl* top = control;
    while (top != nullptr && top->Parent() != nullptr) {
        top = top->Parent();
    }
    return const_cast<TCustomForm*>(dynamic_cast<const TCustomForm*>(top));
}

// ---------------------------------------------------------------------------------------
// Descriptions

const Published<TFont, void> kFontProps{
    Prop("Charset", &TFont::Charset, &TFont::SetCharset).Default(1),
    Prop("Color", &TFont::Color, &TFont::SetColor).Default(clWindowText),
    Prop("Height", &TFont::Height, &TFont::SetHeight).NoDefault(),
    Prop("Name", &TFont::Name, &TFont::SetName),
    Prop("Style", &TFont::Style, &TFont::SetStyle).Default(TFontStyles{}),
};

// What every control publishes; descendants add the rest of theirs (Caption or Text,
// Color, Font, events) as the class library does.
const Published<TControl, TComponent> kControlProps{
    Prop("Left", &TControl::Left, &TControl::SetLeft).NoDefault(),
    Prop("Top", &TControl::Top, &TControl::SetTop).NoDefault(),
    Prop("Width", &TControl::Width, &TControl::SetWidth).NoDefault(),
    Prop("Height", &TControl::Height, &TControl::SetHeight).NoDefault(),
};
const Published<TGraphicControl, TControl> kGraphicControlProps{};

// The colour is a parameter because the default differs between classes: TRadioGroup passes
// clBtnFace. Each call builds a new list, which the caller can extend.
std::vector<TPropInfo> ControlPublished(TColor color) {
    return {
        Prop("Color", &TControl::Color, &TControl::SetColor).Default(color),
        Prop("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true),
        Prop("Font", &TControl::Font, &TControl::SetFont).Stored(&TControl::IsFontStored),
        Prop("HelpContext", &TControl::HelpContext, &TControl::SetHelpContext).Default(0),
        Prop("Hint", &TControl::Hint, &TControl::SetHint),
        Prop("ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(false),
        Prop("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true),
        Prop("ShowHint", &TControl::ShowHint, &TControl::SetShowHint).Default(false),
        Prop("Visible", &TControl::Visible, &TControl::SetVisible).Default(true),
        Prop("OnClick", &TControl::OnClick, &TControl::SetOnClick),
    };
}

// The tabStop default should agree with what the class's constructor sets. TRadioGroup passes true
// here and calls SetTabStop(true) when it is created.
std::vector<TPropInfo> WinControlPublished(TColor color, bool tabStop) {
    std::vector<TPropInfo> props = ControlPublished(color);
    props.push_back(Prop("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Default(-1));
    props.push_back(Prop("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(tabStop));
    props.push_back(Prop("OnEnter", &TWinControl::OnEnter, &TWinControl::SetOnEnter));
    props.push_back(Prop("OnExit", &TWinControl::OnExit, &TWinControl::SetOnExit));
    return props;
}
const Published<TWinControl, TControl> kWinControlProps{};

}  // namespace vcl
