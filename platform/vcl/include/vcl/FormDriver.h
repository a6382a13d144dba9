// A scripted user for modal forms: what tests (and the scripts they queue on the
// capturing hooks, vcl/Forms.h) do to a form's controls, the way a person would. Each
// action finds its control by name, refuses a control that the user could not reach
// (hidden or disabled: EInvalidOperation), moves the focus there first when the control
// takes it (so OnExit and OnEnter fire in the user's order), and then changes it
// through the control's own user actions, so its events fire as they would on screen.
//
//   hooks.QueueModal([](vcl::TCustomForm& form) {
//       vcl::TFormDriver user(form);
//       user.Type("UIDEdit", "dba");
//       user.Check("LoginCB", true);
//       user.Click("OkBtn");  // sets the form's ModalResult to mrOk
//       return vcl::mrNone;
//   });
#pragma once

#include <string>

#include "vcl/Form.h"

namespace vcl {

class TFormDriver {
  public:
    explicit TFormDriver(TCustomForm& form) : form_(form) {}

    TCustomForm& Form() const { return form_; }
    // The form's component of that name as T (EComponentError when there is none or it
    // is of another class).
    template <class T>
    T& Find(const std::string& name) const {
        T* typed = dynamic_cast<T*>(FindControl(name));
        if (typed == nullptr) {
            throw EComponentError("Component " + name + " is not a " + ClassNameOf(typeid(T)));
        }
        return *typed;
    }

    // Moves the focus to the control (its OnExit / OnEnter in between).
    void Focus(const std::string& name);
    // A click: a button presses (its ModalResult goes to the form), a check box
    // toggles, anything else fires OnClick.
    void Click(const std::string& name);
    // Replaces the text of an edit, a spin edit or a combo box (OnChange).
    void Type(const std::string& name, const std::string& text);
    // Ticks or clears a check box (its click, when that changes it).
    void Check(const std::string& name, bool checked);
    // Chooses an item: a radio group's button, a list box's item (extend: a Ctrl click
    // in a multiple-selection list), a combo box's list entry, a page control's tab.
    void Select(const std::string& name, int index, bool extend = false);
    // The keys: Tab moves the focus on; Enter presses the focused button, else the
    // Default one; Escape presses the Cancel button; F1 asks for the help of the
    // focused control's context (else the form's).
    void Tab(bool forward = true);
    void Enter();
    void Escape();
    void F1();

  private:
    TComponent* FindControl(const std::string& name) const;
    // The control, checked to be showing and enabled, focused when it takes the focus.
    TControl& Reach(const std::string& name);

    TCustomForm& form_;
};

}  // namespace vcl
