// The page control as a model: tab sheets are its children, one of them active. Only
// the active sheet is visible, so only its controls can take the focus. Changing the
// active page fires OnChanging (which may refuse) and OnChange.
#pragma once

#include <functional>
#include <vector>

#include "vcl/Controls.h"

namespace vcl {

class TPageControl;

class TTabSheet : public TWinControl {
  public:
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return pageControl_; }
    // Joins the sheet to a page control (as its child) or takes it out (null).
    void SetPageControl(TPageControl* value);
    // Position among the page control's sheets, -1 without one.
    int PageIndex() const;
    void SetPageIndex(int value);
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool value) { tabVisible_ = value; }
    void SetParent(TWinControl* parent) override;

  private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
};

using TTabChangingEvent = std::function<void(TObject* sender, bool& allowChange)>;

class TPageControl : public TWinControl {
  public:
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;

    int PageCount() const { return static_cast<int>(pages_.size()); }
    // EListError for an index out of range.
    TTabSheet* Pages(int index) const;
    TTabSheet* ActivePage() const { return activePage_; }
    // Shows that sheet (null: none); the program's change fires no events.
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    // The user's click on a tab: OnChanging may refuse, else the sheet shows and
    // OnChange fires. False when refused.
    bool SelectPage(TTabSheet* page);
    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;

    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }
    const TTabChangingEvent& OnChanging() const { return onChanging_; }
    void SetOnChanging(TTabChangingEvent handler) { onChanging_ = std::move(handler); }

  private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void ShowOnly(TTabSheet* page);

    std::vector<TTabSheet*> pages_;  // not owned
    TTabSheet* activePage_ = nullptr;
    TNotifyEvent onChange_;
    TTabChangingEvent onChanging_;
};

}  // namespace vcl
