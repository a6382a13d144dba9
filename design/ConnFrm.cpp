// The connection parameters dialog (see ConnFrm.h). The layout, with the controls'
// initial states, is the form file ConnParam.dfm; this file is the behaviour: filling
// the controls from a database component, the protocol boxes and the start line
// they build, and writing everything back on OK.
#include "ConnFrm.h"

#include <memory>

#include "ASADbTables.h"
#include "FormLayouts.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Spin.h"
#include "vcl/SysUtils.h"
#include "vcl/TypInfo.h"

namespace dorvane {

const vcl::Published<TConnParam, vcl::TForm> kConnParamProps{};

// One network protocol: its name in the link list and its two controls.
struct TConnParam::Protocol {
    const char* name;   // "TCPIP", "IPX", "NETBIOS"
    const char* check;  // its check box
    const char* edit;   // the edit of its options
};

namespace {

// A Params value written only when it differs from the form's default.
struct SpinParam {
    const char* key;
    const char* control;
    int defaultValue;
};
// A value equal to its default is written as an empty string, and a missing key leaves the control
// at its initial state from the layout, so these defaults have to agree with the form file.
constexpr SpinParam kSpinParams[] = {
    {"LTO", "LTOEdit", 120},
    {"CBSize", "BuffSizeEdit", 1024},
    {"CBSpace", "BuffSpaceEdit", 10},
};

// Values gives an empty string both for a missing key and for an empty one; looking up the name
// tells the two apart.
bool HasParam(vcl::TStrings* params, const std::string& key) {
    return params->IndexOfName(key) >= 0;
}

// A flag parameter shows ticked when present and not one of the words for false,
// in any case.
bool FlagShown(vcl::TStrings* params, const std::string& key) {
    if (!HasParam(params, key)) {
        return false;
    }
    // Trimmed and lower-cased before the comparison, so " No " becomes "no" and shows unticked,
    // while "YES" or "1" shows ticked.
    const std::string value = vcl::LowerCase(vcl::Trim(params->Values(key)));
    for (const char* no : {"", "no", "off", "false", "0"}) {
        if (value == no) {
            return false;
        }
    }
    return true;
}

// The controls whose values SetDatabaseProperty compares with those shown.
constexpr const char* kEditedControls[] = {
    "UIDEdit", "PWDEdit", "VerASA",  "LoginCB",      "ENGEdit",       "StartEdit", "DBNEdit",  "DBFEdit",
    "StopCB",  "ENCCB",   "LTOEdit", "BuffSizeEdit", "BuffSpaceEdit", "DBGCB",     "DBGFEdit",
};

// What a database component holds of what the dialog writes, to put it back.
struct Held {
    // Reads everything up front, so it has to be built before the first write to the database
    // component.
    explicit Held(TASADatabase* database)
        : version(database->ASAVersion()),
          loginPrompt(database->LoginPrompt()),
          keepConnection(database->KeepConnection()),
          startCommand(database->StartCommand()),
          databaseName(database->DatabaseName()),
          params(database->Params()->Text()) {}

    // Best effort: the error that made the restore needed is the one reported.
    void Restore(TASADatabase* database, bool versionWritten) const noexcept {
        // Each write gets its own try block: one that fails does not keep the later ones from
        // running, and nothing escapes the noexcept function, which would end the program.
        const auto attempt = [](const auto& write) {
            try {
                write();
            } catch (...) {
            }
        };
        // The version goes back before the start command because its setter adjusts that command;
        // in the reverse order the restored line could be altered again.
        if (versionWritten) {
            attempt([&] { database->SetASAVersion(version); });
        }
        attempt([&] { database->SetLoginPrompt(loginPrompt); });
        attempt([&] { database->SetStartCommand(startCommand); });
        attempt([&] { database->SetDatabaseName(databaseName); });
        attempt([&] { database->SetKeepConnection(keepConnection); });
        // Comes last, so the saved text overrides whatever the writes above left in the parameter
        // list. The comparison avoids setting a list that already matches.
        attempt([&] {
            if (database->Params()->Text() != params) {
                database->Params()->SetText(params);
            }
        });
    }

    TASAVersion version;
    bool loginPrompt;
    bool keepConnection;
    std::string startCommand;
    std::string databaseName;
    // The whole list as text, including keys the dialog has no control for.
    std::string params;
};

// Matches anywhere in the text and in any case, so "DBENG50.EXE -c 8M" counts as a local engine
// line too.
bool ContainsLocalEngine(const std::string& text) {
    return vcl::LowerCase(text).find("dbeng") != std::string::npos;
}

// Takes the item index of the VerASA group: 0 and 1 have their own engine, and any other index
// falls to the last one.
const char* LocalEngine(int version) {
    switch (version) {
        case 0:
            return "dbeng50.exe";
        case 1:
            return "dbeng6.exe";
        default:
            return "dbeng7.exe";
    }
}

}  // namespace

namespace {
// The constructor binds the click and exit handlers to these entries by position, so a change of
// order here needs the same change there.
const TConnParam::Protocol kProtocols[] = {
    {"TCPIP", "TCPCB", "TCPEdit"},
    {"IPX", "SPXCB", "SPXEdit"},
    {"NETBIOS", "BIOSCB", "BIOSEdit"},
};
}  // namespace

// A control that is missing and one of another class than T raise the same error, so callers can
// use the reference without a check.
template <class T>
T& TConnParam::Control(const char* name) const {
    T* control = dynamic_cast<T*>(FindComponent(name));
    if (control == nullptr) {
        throw vcl::EComponentError(std::string("The connection dialog's layout lacks ") + name);
    }
    return *control;
}

// Turns a control's value into text so that Changed can compare different kinds of control in one
// way. A spin edit yields its number after CheckValue rather than the raw typed text. A missing
// control, or one of a class not handled here, raises.
std::string TConnParam::State(const char* name) const {
    vcl::TComponent* control = FindComponent(name);
    if (auto* spin = dynamic_cast<vcl::TSpinEdit*>(control)) {
        return vcl::IntToStr(spin->CheckValue(spin->Value()));
    }
    if (auto* edit = dynamic_cast<vcl::TEdit*>(control)) {
        return edit->Text();
    }
    if (auto* box = dynamic_cast<vcl::TCheckBox*>(control)) {
        return box->Checked() ? "1" : "0";
    }
    if (auto* group = dynamic_cast<vcl::TRadioGroup*>(control)) {
        return vcl::IntToStr(group->ItemIndex());
    }
    throw vcl::EComponentError(std::string("The connection dialog's layout lacks ") + name);
}

// Compares with the snapshot GetDatabaseProperty took after filling the controls. A name without a
// snapshot entry counts as changed, so its value is written rather than silently dropped.
bool TConnParam::Changed(const char* name) const {
    const auto shown = shown_.find(name);
    return shown == shown_.end() || shown->second != State(name);
}

TConnParam::TConnParam(vcl::TComponent* owner) : vcl::TForm(owner) {
    using vcl::TNotifyEvent;
    // The handlers are registered under their names before LoadLayout runs, so that the events in
    // the layout can be bound to them.
    RegisterMethod<TNotifyEvent>("FormCreate", [this](vcl::TObject* s) { FormCreate(s); });
    RegisterMethod<TNotifyEvent>("FormDestroy", [this](vcl::TObject* s) { FormDestroy(s); });
    RegisterMethod<TNotifyEvent>("VerASAClick", [this](vcl::TObject* s) { VerASAClick(s); });
    RegisterMethod<TNotifyEvent>("DBGCBClick", [this](vcl::TObject* s) { DBGCBClick(s); });
    RegisterMethod<TNotifyEvent>("Button1Click", [this](vcl::TObject* s) { Button1Click(s); });
    RegisterMethod<TNotifyEvent>("TCPCBClick", [this](vcl::TObject*) { ProtocolClick(kProtocols[0]); });
    RegisterMethod<TNotifyEvent>("SPXCBClick", [this](vcl::TObject*) { ProtocolClick(kProtocols[1]); });
    RegisterMethod<TNotifyEvent>("BIOSCBClick", [this](vcl::TObject*) { ProtocolClick(kProtocols[2]); });
    RegisterMethod<TNotifyEvent>("TCPEditExit", [this](vcl::TObject*) { ProtocolExit(kProtocols[0]); });
    RegisterMethod<TNotifyEvent>("SPXCBExit", [this](vcl::TObject*) { ProtocolExit(kProtocols[1]); });
    RegisterMethod<TNotifyEvent>("BIOSCBExit", [this](vcl::TObject*) { ProtocolExit(kProtocols[2]); });
    LoadLayout(FormLayout("ConnParam"));
}

TConnParam::~TConnParam() = default;

// The list holds one entry per ticked protocol, either "TCPIP" or "TCPIP{options}". LinkIndex and
// the protocol handlers use it without a null check, so it must exist before the controls are
// filled.
void TConnParam::FormCreate(vcl::TObject* /*sender*/) {
    linkList_ = std::make_unique<vcl::TStringList>();
}

void TConnParam::FormDestroy(vcl::TObject* /*sender*/) {
    linkList_.reset();
}

// The database component is written only after OK; any other way of closing leaves it untouched.
// An error while writing passes through to the caller after SetDatabaseProperty has put the held
// values back.
bool TConnParam::Edit() {
    GetDatabaseProperty(database_);
    if (ShowModal() != vcl::mrOk) {
        return false;
    }
    SetDatabaseProperty(database_);
    return true;
}

void TConnParam::GetDatabaseProperty(TASADatabase* database) {
    Control<vcl::TEdit>("UIDEdit").SetText(database->UserName());
    Control<vcl::TEdit>("PWDEdit").SetText(database->UserPassword());
    // The version first: the start line's parse depends on it.
    Control<vcl::TRadioGroup>("VerASA").SetItemIndex(static_cast<int>(database->ASAVersion()));
    Control<vcl::TCheckBox>("LoginCB").SetChecked(database->LoginPrompt());
    Control<vcl::TEdit>("ENGEdit").SetText(database->EngineName());
    Control<vcl::TEdit>("StartEdit").SetText(StartCommand(database->StartCommand()));
    Control<vcl::TEdit>("DBNEdit").SetText(database->DatabaseName());
    Control<vcl::TEdit>("DBFEdit").SetText(database->DataBaseFile());
    // The box is the inverse of the property: ticked means the connection is not kept.
    // SetDatabaseProperty negates it again when writing.
    Control<vcl::TCheckBox>("StopCB").SetChecked(!database->KeepConnection());

    vcl::TStrings* params = database->Params();
    Control<vcl::TCheckBox>("ENCCB").SetChecked(FlagShown(params, "ENC"));
    for (const SpinParam& spin : kSpinParams) {
        // Without the key the control keeps the value from the layout, and the snapshot below
        // records that value as the one shown.
        if (HasParam(params, spin.key)) {
            Control<vcl::TSpinEdit>(spin.control).SetText(params->Values(spin.key));
        }
    }
    Control<vcl::TCheckBox>("DBGCB").SetChecked(FlagShown(params, "DBG"));
    if (HasParam(params, "LOG")) {
        Control<vcl::TEdit>("DBGFEdit").SetText(params->Values("LOG"));
    }
    // Taken after all controls are filled, because setting one can run handlers that alter
    // another. An earlier snapshot would make controls the user never touched look changed.
    shown_.clear();
    for (const char* name : kEditedControls) {
        shown_[name] = State(name);
    }
}

// Writes only controls whose state differs from the snapshot, so opening the dialog and pressing
// OK without an edit sets nothing. If a setter raises, the held values are restored and the same
// error goes on to the caller.
void TConnParam::SetDatabaseProperty(TASADatabase* database) {
    const bool versionChanged = Changed("VerASA");
    // Tested before anything is written, so a refused version change needs no restore.
    if (versionChanged && database->Handle() != nullptr) {
        vcl::DatabaseErrorFmt("Cannot change the client library while database %s is connected",
                              {database->DatabaseName()}, database);
    }
    const Held held(database);
    bool versionWritten = false;
    try {
        if (Changed("UIDEdit")) {
            database->SetUserName(Control<vcl::TEdit>("UIDEdit").Text());
        }
        if (Changed("PWDEdit")) {
            database->SetUserPassword(Control<vcl::TEdit>("PWDEdit").Text());
        }
        // The version before the start command: its setter adjusts the start
        // command, which the dialog's line then replaces.
        if (versionChanged) {
            database->SetASAVersion(
                static_cast<TASAVersion>(Control<vcl::TRadioGroup>("VerASA").ItemIndex()));
            // Set only once the setter has returned; Restore writes the version back only in that
            // case.
            versionWritten = true;
        }
        if (Changed("LoginCB")) {
            database->SetLoginPrompt(Control<vcl::TCheckBox>("LoginCB").Checked());
        }
        if (Changed("ENGEdit")) {
            database->SetEngineName(Control<vcl::TEdit>("ENGEdit").Text());
        }
        // A version change forces this write even when the line in the dialog is the same as
        // before.
        if (versionChanged || Changed("StartEdit")) {
            database->SetStartCommand(Control<vcl::TEdit>("StartEdit").Text());
        }
        if (Changed("DBNEdit")) {
            database->SetDatabaseName(Control<vcl::TEdit>("DBNEdit").Text());
        }
        if (Changed("DBFEdit")) {
            database->SetDataBaseFile(Control<vcl::TEdit>("DBFEdit").Text());
        }
        if (Changed("StopCB")) {
            database->SetKeepConnection(!Control<vcl::TCheckBox>("StopCB").Checked());
        }

        vcl::TStrings* params = database->Params();
        if (Changed("ENCCB")) {
            // FlagShown reads an empty value and a missing key alike as unticked, so the box comes
            // back unticked next time.
            params->SetValues("ENC", Control<vcl::TCheckBox>("ENCCB").Checked() ? "YES" : "");
        }
        for (const SpinParam& spin : kSpinParams) {
            if (!Changed(spin.control)) {
                continue;
            }
            // The number the edit holds, within its bounds: typed text that is no
            // number never reaches the connection parameters.
            const int value = vcl::StrToInt(State(spin.control));
            // For LTO, 120 is written as an empty string and 90 as "90".
            params->SetValues(spin.key, value == spin.defaultValue ? std::string() : vcl::IntToStr(value));
        }
        if (Changed("DBGCB")) {
            params->SetValues("DBG", Control<vcl::TCheckBox>("DBGCB").Checked() ? "YES" : "");
        }
        if (Changed("DBGFEdit")) {
            params->SetValues("LOG", Control<vcl::TEdit>("DBGFEdit").Text());
        }
    } catch (...) {
        held.Restore(database, versionWritten);
        throw;
    }
}

// Returns the value unchanged; its real work is the side effect of ticking the protocol boxes and
// filling their options from the line. A local engine line has no links to read and is left alone.
// VerASA must already be set, since it decides which form of line is expected.
std::string TConnParam::StartCommand(const std::string& value) {
    if (ContainsLocalEngine(value)) {
        return value;
    }
    std::string links = value;
    const bool commLinks = Control<vcl::TRadioGroup>("VerASA").ItemIndex() > 0;
    // Drops everything up to the first "=" or through "-x". "CommLinks=TCPIP{HOST=a},IPX" leaves
    // "TCPIP{HOST=a},IPX"; the "=" inside the braces survives because only the first one is cut
    // at. If the marker is absent, the whole text is read as the list.
    const size_t cut = commLinks ? links.find('=') : links.find("-x");
    if (cut != std::string::npos) {
        links.erase(0, cut + (commLinks ? 1 : 2));
    }
    vcl::TStringList items;
    items.SetCommaText(vcl::Trim(links));
    for (int i = 0; i < items.Count(); ++i) {
        const std::string item = items[i];
        const size_t brace = item.find('{');
        const std::string name = vcl::LowerCase(brace == std::string::npos ? item : item.substr(0, brace));
        std::string options;
        // Cuts out the text between the opening brace and the last character: "TCPIP{HOST=a}" has
        // 13 characters with the brace at 5, so 6 are taken, "HOST=a". The size test keeps the
        // unsigned subtraction from wrapping when the brace is the last character.
        if (brace != std::string::npos && item.size() > brace + 1) {
            options = item.substr(brace + 1, item.size() - brace - 2);
        }
        for (const Protocol& protocol : kProtocols) {
            if (name != vcl::LowerCase(protocol.name)) {
                continue;
            }
            Control<vcl::TCheckBox>(protocol.check).SetChecked(true);
            Control<vcl::TEdit>(protocol.edit).SetText(options);
            // The entry keeps the options it was read with, so that a start line
            // rebuilt when another protocol box is left still holds them.
            const int index = LinkIndex(protocol.name);
            if (index >= 0 && !options.empty()) {
                linkList_->SetStrings(index, std::string(protocol.name) + "{" + options + "}");
            }
            SetLivenessEnabled(true);
        }
    }
    return value;
}

// Finds the entry by its bare name or by the name followed by "{", so a longer name that merely
// starts the same does not match. The comparison is case-sensitive, and -1 means the protocol is
// not in the list.
int TConnParam::LinkIndex(const std::string& protocolName) const {
    for (int i = 0; i < linkList_->Count(); ++i) {
        const std::string entry = (*linkList_)[i];
        if (entry == protocolName || entry.rfind(protocolName + "{", 0) == 0) {
            return i;
        }
    }
    return -1;
}

void TConnParam::SetLivenessEnabled(bool enabled) {
    auto& lto = Control<vcl::TSpinEdit>("LTOEdit");
    lto.SetEnabled(enabled);
    lto.SetColor(enabled ? vcl::clWindow : vcl::clBtnFace);
}

// Keeps the list in step with the box but leaves the start line alone; ProtocolExit rebuilds that.
// Unticking drops the entry with its options, yet the options edit keeps its text, so ticking
// again and leaving the control brings them back.
void TConnParam::ProtocolClick(const Protocol& protocol) {
    const bool ticked = Control<vcl::TCheckBox>(protocol.check).Checked();
    auto& edit = Control<vcl::TEdit>(protocol.edit);
    edit.SetColor(ticked ? vcl::clWindow : vcl::clBtnFace);
    edit.SetEnabled(ticked);
    const int index = LinkIndex(protocol.name);
    if (ticked) {
        SetLivenessEnabled(true);
        // An entry already present is kept, so a repeated click event adds no duplicate and loses
        // no options.
        if (index < 0) {
            linkList_->Add(protocol.name);
        }
        return;
    }
    if (index >= 0) {
        linkList_->Delete(index);
    }
    // The liveness edit serves all protocols together, so it is disabled only when the last box is
    // unticked.
    bool anyTicked = false;
    for (const Protocol& other : kProtocols) {
        anyTicked = anyTicked || Control<vcl::TCheckBox>(other.check).Checked();
    }
    if (!anyTicked) {
        SetLivenessEnabled(false);
    }
}

// Rebuilds the start line from the whole list, not just this protocol. With TCPIP options "HOST=a"
// and IPX ticked, version 0 gives "dbclient.exe -x TCPIP{HOST=a},IPX" and later versions
// "CommLinks=TCPIP{HOST=a},IPX", the forms StartCommand reads back.
void TConnParam::ProtocolExit(const Protocol& protocol) {
    const int version = Control<vcl::TRadioGroup>("VerASA").ItemIndex();
    auto& start = Control<vcl::TEdit>("StartEdit");
    const int index = LinkIndex(protocol.name);
    if (index >= 0) {
        const std::string options = Control<vcl::TEdit>(protocol.edit).Text();
        linkList_->SetStrings(index, options.empty() ? std::string(protocol.name)
                                                     : std::string(protocol.name) + "{" + options + "}");
        start.SetText((version > 0 ? "CommLinks=" : "dbclient.exe -x ") + linkList_->CommaText());
        return;
    }
    const char* key = version > 0 ? "COMMLINKS" : "DBCLIENT";
    // The protocol is not ticked here. The line is replaced only if it is a network line of the
    // chosen version; a local engine line or other typed text stays as it is.
    if (vcl::UpperCase(start.Text()).find(key) == std::string::npos) {
        return;
    }
    // With no protocol left the line falls back to starting a local engine.
    if (linkList_->Count() == 0) {
        start.SetText(LocalEngine(version));
    } else {
        start.SetText((version > 0 ? "CommLinks=" : "dbclient.exe -x ") + linkList_->CommaText());
    }
}

void TConnParam::VerASAClick(vcl::TObject* /*sender*/) {
    auto& start = Control<vcl::TEdit>("StartEdit");
    // Only a line naming a local engine follows the version, and it is replaced as a whole.
    // Network lines are left for ProtocolExit to rebuild.
    if (ContainsLocalEngine(start.Text())) {
        start.SetText(LocalEngine(Control<vcl::TRadioGroup>("VerASA").ItemIndex()));
    }
}

void TConnParam::DBGCBClick(vcl::TObject* /*sender*/) {
    const bool ticked = Control<vcl::TCheckBox>("DBGCB").Checked();
    auto& edit = Control<vcl::TEdit>("DBGFEdit");
    edit.SetEnabled(ticked);
    edit.SetColor(ticked ? vcl::clWindow : vcl::clBtnFace);
    Control<vcl::TLabel>("DBGFLabel").SetEnabled(ticked);
}

void TConnParam::Button1Click(vcl::TObject* /*sender*/) {
    auto& dialog = Control<vcl::TOpenDialog>("OpenDialog1");
    // Cancelling the file dialog keeps the file name already entered.
    if (dialog.Execute()) {
        Control<vcl::TEdit>("DBFEdit").SetText(dialog.FileName());
    }
}

bool EditDatabase(TASADatabase* database) {
    // Created without an owner, so the unique_ptr alone frees the dialog, also when Edit raises.
    auto dialog = std::make_unique<TConnParam>(nullptr);
    dialog->SetDatabase(database);
    return dialog->Edit();
}

}  // namespace dorvane
