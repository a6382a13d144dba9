// The common dialogs, shown through the application's hooks, and their descriptions.
#include "vcl/Dialogs.h"

namespace vcl {

TCommonDialog::TCommonDialog(TComponent* owner) : TComponent(owner) {}

TCommonDialog::~TCommonDialog() = default;

// Runs OnShow, then the application's hook, then OnClose. OnClose runs whether or not the user
// accepted, but not if the hook throws. The result is the hook's answer, held in a local so that
// OnClose can run before it is returned.
bool TCommonDialog::Execute() {
    if (onShow_) {
        onShow_(this);
    }
    // The hook receives the dialog object itself, so OnShow is the last chance to adjust its
    // properties before it is shown.
    bool accepted = Application().Hooks().ExecuteDialog(*this);
    if (onClose_) {
        onClose_(this);
    }
    return accepted;
}

// The file list exists from construction on and belongs to the dialog, which frees it through the
// unique_ptr.
TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner), files_(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

const Published<TCommonDialog, TComponent> kCommonDialogProps{
    Prop("Ctl3D", &TCommonDialog::Ctl3D, &TCommonDialog::SetCtl3D).Default(true),
    Prop("HelpContext", &TCommonDialog::HelpContext, &TCommonDialog::SetHelpContext).Default(0),
    Prop("OnClose", &TCommonDialog::OnClose, &TCommonDialog::SetOnClose),
    Prop("OnShow", &TCommonDialog::OnShow, &TCommonDialog::SetOnShow),
};

const Published<TOpenDialog, TCommonDialog> kOpenDialogProps{
    Prop("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt),
    Prop("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName),
    Prop("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter),
    Prop("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex).Default(1),
    Prop("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir),
    Prop("Options", &TOpenDialog::Options, &TOpenDialog::SetOptions).Default(TOpenOptions{ofHideReadOnly}),
    Prop("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle),
};

}  // namespace vcl
