// The About box that the About row of every component opens: the product name, the
// class name of the component whose row was clicked, the version and the
// publisher's lines. Its layout is the form file resources/forms/AboutComp.dfm.
#pragma once

#include <string>

#include "vcl/ExtCtrls.h"
#include "vcl/Form.h"
#include "vcl/StdCtrls.h"

namespace dorvane {

class TAboutComp : public vcl::TForm {
  public:
    // Reads the layout (handlers bound) and fires OnCreate.
    explicit TAboutComp(vcl::TComponent* owner);
    ~TAboutComp() override;

    vcl::TLabel& Label1() const;        // the component's class name
    vcl::TLabel& VersionLabel() const;  // the version text

  private:
    // OnCreate: nothing visible.
    void FormCreate(vcl::TObject* sender);
};

// Shows the About box for a component class: creates the box, fills its class name
// and version, shows it modally and frees it (also on error).
void ShowAboutBox(const std::string& className);

}  // namespace dorvane
