// A small described component for the designer's tests: a text, a number, a Boolean,
// an enumeration, a set, a password, a reference to a data source, a collection and an event, with
// a component editor of two verbs.
#pragma once

#include <memory>
#include <string>

#include "ide/DesignIntf.h"
#include "vcl/Controls.h"
#include "vcl/DataSource.h"

namespace designertest {

class TTestItem : public vcl::TCollectionItem {
  public:
    using vcl::TCollectionItem::TCollectionItem;
    const std::string& Label() const { return label_; }
    void SetLabel(const std::string& value) { label_ = value; }

  private:
    std::string label_;
};

class TTestWidget : public vcl::TComponent {
  public:
    explicit TTestWidget(vcl::TComponent* owner);
    ~TTestWidget() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value) { caption_ = value; }
    int Count() const { return count_; }
    void SetCount(int value) { count_ = value; }
    bool Active() const { return active_; }
    void SetActive(bool value) { active_ = value; }
    vcl::TAlign Align() const { return align_; }
    void SetAlign(vcl::TAlign value) { align_ = value; }
    vcl::TFontStyles Styles() const { return styles_; }
    void SetStyles(vcl::TFontStyles value) { styles_ = value; }
    const std::string& UserPassword() const { return password_; }
    void SetUserPassword(const std::string& value) { password_ = value; }
    vcl::TDataSource* Source() const { return source_; }
    void SetSource(vcl::TDataSource* value) { source_ = value; }
    // Whether the widget was designed when the reader called Loaded.
    bool LoadedWhileDesigned() const { return loadedWhileDesigned_; }
    void Loaded() override {
        vcl::TComponent::Loaded();
        loadedWhileDesigned_ = ComponentState().Contains(vcl::csDesigning);
    }
    vcl::TCollection* Items() const { return items_.get(); }
    void SetItems(vcl::TCollection* value) { items_->Assign(value); }
    const vcl::TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(vcl::TNotifyEvent value) { onChange_ = std::move(value); }

  private:
    std::string caption_;
    int count_ = 0;
    bool active_ = false;
    vcl::TAlign align_ = vcl::alNone;
    vcl::TFontStyles styles_;
    std::string password_;
    vcl::TDataSource* source_ = nullptr;
    std::unique_ptr<vcl::TOwnedCollection> items_;
    vcl::TNotifyEvent onChange_;
    bool loadedWhileDesigned_ = false;
};

// Verbs: "Fill caption" sets the caption to "Filled"; "Count up" adds one to Count.
class TTestWidgetEditor : public ide::TComponentEditor {
  public:
    using ide::TComponentEditor::TComponentEditor;
    int GetVerbCount() override { return 2; }
    std::string GetVerb(int index) override { return index == 0 ? "Fill caption" : "Count up"; }
    void ExecuteVerb(int index) override;
};

// The test package's Register: the widget and a button on "Test", the data source on "Data Access".
void RegisterTestPackage();

}  // namespace designertest
