// The test widget's description, its editor and the test package.
#include "TestWidget.h"

#include "vcl/StdCtrls.h"
#include "vcl/Streaming.h"

namespace designertest {

// The collection is built with this widget as its owner and TTestItem as its item class, while
// items_ holds it through a unique_ptr, so its lifetime is tied to the widget.
TTestWidget::TTestWidget(vcl::TComponent* owner)
    : vcl::TComponent(owner),
      items_(std::make_unique<vcl::TOwnedCollection>(this, vcl::TCollection::ItemClass<TTestItem>())) {}

TTestWidget::~TTestWidget() = default;

const vcl::Published<TTestItem, vcl::TCollectionItem> kTestItemProps{
    vcl::Prop("Label", &TTestItem::Label, &TTestItem::SetLabel),
};

// Each entry pairs a property name with its getter and setter, so access by name goes through the
// same code as a direct call. Default gives a value to compare against and does not initialise the
// widget.
const vcl::Published<TTestWidget, vcl::TComponent> kTestWidgetProps{
    vcl::Prop("Caption", &TTestWidget::Caption, &TTestWidget::SetCaption),
    vcl::Prop("Count", &TTestWidget::Count, &TTestWidget::SetCount).Default(0),
    vcl::Prop("Active", &TTestWidget::Active, &TTestWidget::SetActive).Default(false),
    vcl::Prop("Align", &TTestWidget::Align, &TTestWidget::SetAlign).Default(vcl::alNone),
    vcl::Prop("Styles", &TTestWidget::Styles, &TTestWidget::SetStyles).Default(vcl::TFontStyles{}),
    vcl::Prop("UserPassword", &TTestWidget::UserPassword, &TTestWidget::SetUserPassword),
    vcl::Prop("Source", &TTestWidget::Source, &TTestWidget::SetSource),
    vcl::Prop("Items", &TTestWidget::Items, &TTestWidget::SetItems),
    vcl::Prop("OnChange", &TTestWidget::OnChange, &TTestWidget::SetOnChange),
};

// Index 0 sets the caption; any other index adds one to Count, so 4 becomes 5.
void TTestWidgetEditor::ExecuteVerb(int index) {
    auto* widget = dynamic_cast<TTestWidget*>(Component());
    if (index == 0) {
        widget->SetCaption("Filled");
    } else {
        widget->SetCount(widget->Count() + 1);
    }
    // Runs after either branch, because both change the widget and the designer has to be told.
    Designer()->Modified();
}

void RegisterTestPackage() {
    ide::RegisterComponents<TTestWidget, vcl::TButton>("Test");
    ide::RegisterComponents<vcl::TDataSource>("Data Access");
    // The editor is keyed by the typeid of TTestWidget, the type ExecuteVerb casts to.
    ide::RegisterComponentEditor(typeid(TTestWidget), ide::ComponentEditorClass<TTestWidgetEditor>());
}

}  // namespace designertest
