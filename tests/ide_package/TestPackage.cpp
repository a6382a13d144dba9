// A design-time package in a shared library, as the IDE loads one: its exported
// Register puts two of the class library's controls on a palette page and gives one of
// their properties an editor. It links nothing itself; the program that loads it
// provides the IDE's interface.
#include "ide/DesignIntf.h"
#include "vcl/Dialogs.h"
#include "vcl/StdCtrls.h"

namespace {

class TCaptionProperty : public ide::TStringProperty {
  public:
    ide::TPropertyAttributes GetAttributes() override { return {ide::paMultiSelect, ide::paAutoUpdate}; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void Register() {
    ide::RegisterComponents("FromFile", {vcl::FindClass("TEdit"), vcl::FindClass("TButton")});
    // Not creatable by name until this package makes it so.
    ide::RegisterComponents<vcl::TCommonDialog>("FromFile");
    ide::RegisterPropertyEditor(ide::TypeOf<std::string>(), ide::ClassOf<vcl::TButton>(), "Caption",
                                ide::EditorClass<TCaptionProperty>());
}
