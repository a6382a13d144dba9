// The connection parameters dialog of the database component ("Connect to Adaptive
// Server Anywhere"): the component's login, database, network and advanced settings
// on four tabs, written back to its properties and Params only when closed with OK.
// Besides plain fields it builds the start line for the network client from the
// ticked protocols ("dbclient.exe -x " and the link list for 5.x, "CommLinks=" and
// the link list for 6.x and 7.x) and reads such a line back into the protocol boxes
// when it opens. The layout is the form file resources/forms/ConnParam.dfm.
//
// The password shows only in its masked edit: the start line never holds it and
// nothing here traces or reports it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "vcl/Form.h"
#include "vcl/StdCtrls.h"

namespace dorvane {

class TASADatabase;

class TConnParam : public vcl::TForm {
  public:
    explicit TConnParam(vcl::TComponent* owner);
    ~TConnParam() override;

    void SetDatabase(TASADatabase* database) { database_ = database; }
    // Fills the dialog from the database, shows it and on OK writes back what the
    // user changed; true then, false (the component untouched) otherwise.
    bool Edit();
    void GetDatabaseProperty(TASADatabase* database);
    // Writes the values whose controls differ from what GetDatabaseProperty showed,
    // and only those: an unchanged value is never written (at design time a write
    // closes the connection). A write that raises puts the component back as it
    // was and the error goes on. Another client library is refused while the
    // database holds a connection.
    void SetDatabaseProperty(TASADatabase* database);
    // Ticks the protocol boxes that a client start line names; returns the line.
    std::string StartCommand(const std::string& value);

    // The link list: one entry per ticked protocol, in ticking order.
    const vcl::TStringList& LinkList() const { return *linkList_; }

    // A network protocol: its link-list name and its two controls.
    struct Protocol;

  private:
    void ProtocolClick(const Protocol& protocol);
    void ProtocolExit(const Protocol& protocol);
    int LinkIndex(const std::string& protocolName) const;
    void SetLivenessEnabled(bool enabled);

    void FormCreate(vcl::TObject* sender);
    void FormDestroy(vcl::TObject* sender);
    void VerASAClick(vcl::TObject* sender);
    void DBGCBClick(vcl::TObject* sender);
    void Button1Click(vcl::TObject* sender);

    template <class T>
    T& Control(const char* name) const;
    // A control's value as text: an edit's text, a box's tick, a group's choice.
    std::string State(const char* name) const;
    bool Changed(const char* name) const;

    std::unique_ptr<vcl::TStringList> linkList_;
    TASADatabase* database_ = nullptr;
    // The controls' values as the dialog opened, by control name.
    std::map<std::string, std::string> shown_;
};

// The component editor's entry: the dialog for one database; true when it was
// closed with OK and its values were written to the component.
bool EditDatabase(TASADatabase* database);

}  // namespace dorvane
