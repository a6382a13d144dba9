// The page control and its tab sheets, and their descriptions.
#include "vcl/ComCtrls.h"

#include <algorithm>

#include "ControlDescriptions.h"

namespace vcl {

// Keeps a page control's ordered list of sheets and each sheet's back pointer in agreement, with
// at most the active sheet visible. A sheet joins or leaves through SetParent, which calls
// InsertPage and RemovePage to update both sides. Changes of the active page end in ShowOnly,
// which sets visibility; only SelectPage raises the change events. While a form is being read no
// sheet is activated on insertion, and Loaded makes the choice. Sheets start hidden until the
// control shows them.
TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
    SetVisible(false);
}

TTabSheet::~TTabSheet() {
    // Without this the control would keep a pointer to a destroyed sheet.
    if (pageControl_ != nullptr) {
        pageControl_->RemovePage(this);
    }
}

void TTabSheet::SetPageControl(TPageControl* value) {
    SetParent(value);
}

// Leaves the old control before the parent changes and joins the new one afterwards. Passing the
// current control again does not insert the sheet twice, and a null parent only detaches it.
void TTabSheet::SetParent(TWinControl* parent) {
    if (pageControl_ != nullptr && pageControl_ != parent) {
        pageControl_->RemovePage(this);
    }
    TWinControl::SetParent(parent);
    auto* pages = dynamic_cast<TPageControl*>(parent);
    if (pages != nullptr && pageControl_ != pages) {
        pages->InsertPage(this);
    }
}

int TTabSheet::PageIndex() const {
    if (pageControl_ == nullptr) {
        return -1;
    }
    const auto& pages = pageControl_->pages_;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int value) {
    if (pageControl_ == nullptr) {
        return;
    }
    auto& pages = pageControl_->pages_;
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
    // The limit is taken after the sheet has been removed: moving A to 2 in A, B, C leaves B, C
    // and inserts at 2, giving B, C, A. A value of 9 does the same, and -1 puts it first.
    int at = std::clamp(value, 0, static_cast<int>(pages.size()));
    pages.insert(pages.begin() + at, this);
}

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 289, 193);
    SetTabStop(true);
}

TPageControl::~TPageControl() {
    for (TTabSheet* page : pages_) {
        // Sheets can outlive the control; a cleared back pointer keeps their destructors from
        // calling RemovePage on it.
        page->pageControl_ = nullptr;
    }
}

TTabSheet* TPageControl::Pages(int index) const {
    if (index < 0 || index >= PageCount()) {
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    return pages_[static_cast<size_t>(index)];
}

void TPageControl::InsertPage(TTabSheet* page) {
    pages_.push_back(page);
    // Has to come before SetActivePage, which rejects a sheet whose page control is not this one.
    page->pageControl_ = this;
    page->FreeNotification(this);
    if (activePage_ == nullptr && !ComponentState().Contains(csReading)) {
        SetActivePage(page);
    } else {
        page->SetVisible(page == activePage_);
    }
}

void TPageControl::RemovePage(TTabSheet* page) {
    pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
    page->pageControl_ = nullptr;
    // No neighbour takes over; the control has no active page until one is set or the next sheet
    // is inserted.
    if (activePage_ == page) {
        activePage_ = nullptr;
    }
}

void TPageControl::ShowOnly(TTabSheet* page) {
    activePage_ = page;
    for (TTabSheet* p : pages_) {
        p->SetVisible(p == page);
    }
}

// Null is accepted and hides all sheets. No event is raised here.
void TPageControl::SetActivePage(TTabSheet* page) {
    if (page != nullptr && page->PageControl() != this) {
        throw EInvalidOperation("Tab sheet " + page->Name() + " is not on page control " + Name());
    }
    ShowOnly(page);
}

int TPageControl::ActivePageIndex() const {
    return activePage_ == nullptr ? -1 : activePage_->PageIndex();
}

void TPageControl::SetActivePageIndex(int index) {
    // An index out of range clears the active page, whereas Pages raises an error for it.
    SetActivePage(index < 0 || index >= PageCount() ? nullptr : pages_[static_cast<size_t>(index)]);
}

// Returns whether the page is now active. Choosing the current page succeeds without events;
// otherwise OnChanging may refuse, and OnChange follows the switch.
bool TPageControl::SelectPage(TTabSheet* page) {
    if (page == activePage_) {
        return true;
    }
    bool allow = true;
    if (onChanging_) {
        onChanging_(this, allow);
    }
    if (!allow) {
        return false;
    }
    SetActivePage(page);
    if (onChange_) {
        onChange_(this);
    }
    return true;
}

void TPageControl::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove) {
        // Matches by pointer alone, so removal notices for other components, or for a sheet
        // already taken out, change nothing.
        auto it = std::find(pages_.begin(), pages_.end(), component);
        if (it != pages_.end()) {
            pages_.erase(it);
            if (activePage_ == component) {
                activePage_ = nullptr;
            }
        }
    }
}

void TPageControl::Loaded() {
    TWinControl::Loaded();
    // The stored ActivePage is set once the sheets are read; without one, the first.
    ShowOnly(activePage_ != nullptr ? activePage_ : (pages_.empty() ? nullptr : pages_.front()));
}

const Published<TTabSheet, TWinControl> kTabSheetProps{
    Prop("Caption", &TControl::Caption, &TControl::SetCaption),
    Prop("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true),
    Prop("Font", &TControl::Font, &TControl::SetFont).Stored(&TControl::IsFontStored),
    Prop("HelpContext", &TControl::HelpContext, &TControl::SetHelpContext).Default(0),
    Prop("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true),
    Prop("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible).Default(true),
    Prop("OnEnter", &TWinControl::OnEnter, &TWinControl::SetOnEnter),
    Prop("OnExit", &TWinControl::OnExit, &TWinControl::SetOnExit),
};

// ActivePage is set through SetActivePage, so the sheet it names has to be on the control by then.
const Published<TPageControl, TWinControl> kPageControlProps{
    WinControlPublished(clBtnFace, true),
    {
        Prop("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage),
        Prop("Align", &TControl::Align, &TControl::SetAlign).Default(alNone),
        Prop("OnChange", &TPageControl::OnChange, &TPageControl::SetOnChange),
        Prop("OnChanging", &TPageControl::OnChanging, &TPageControl::SetOnChanging),
    }};

}  // namespace vcl
