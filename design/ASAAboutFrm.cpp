// The About box (see ASAAboutFrm.h): its layout comes from the package's form
// resources; the class name and the version are filled in by ShowAboutBox.
#include "ASAAboutFrm.h"

#include <memory>

#include "ASACOMP.h"
#include "FormLayouts.h"
#include "vcl/TypInfo.h"

namespace dorvane {

// The form reader reads the layout's root properties through the form class's
// description; the box publishes nothing beyond a form's.
const vcl::Published<TAboutComp, vcl::TForm> kAboutCompProps{};

TAboutComp::TAboutComp(vcl::TComponent* owner) : vcl::TForm(owner) {
    RegisterMethod<vcl::TNotifyEvent>("FormCreate", [this](vcl::TObject* sender) { FormCreate(sender); });
    LoadLayout(FormLayout("AboutComp"));
}

TAboutComp::~TAboutComp() = default;

vcl::TLabel& TAboutComp::Label1() const {
    return *dynamic_cast<vcl::TLabel*>(FindComponent("Label1"));
}

vcl::TLabel& TAboutComp::VersionLabel() const {
    return *dynamic_cast<vcl::TLabel*>(FindComponent("VersionLabel"));
}

void TAboutComp::FormCreate(vcl::TObject* /*sender*/) {}

void ShowAboutBox(const std::string& className) {
    // The box lives for this call only (the unique_ptr frees it also on error).
    auto box = std::make_unique<TAboutComp>(nullptr);
    box->VersionLabel().SetCaption(kAboutVersion);
    box->Label1().SetCaption(className);
    box->ShowModal();
}

}  // namespace dorvane
