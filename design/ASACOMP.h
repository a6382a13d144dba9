// Registration of the components with the IDE and their design-time editors: the
// palette page "Dorvane", the database component's editor (its context-menu entry
// opens the connection dialog, ConnFrm.h), and the property editors of the
// components' properties: drop-down lists of database, table, index, index-field and
// stored procedure names read afresh from the database each time they open, a
// MasterSource list without the data sources that would close a master/detail
// circle, file pickers for the database file and the engine start command, the
// stored procedure's parameters filled from the catalog before the collection editor
// opens, the master/detail field link dialog (ASAfldlinks.h) and the About box.
//
// Register runs when the IDE loads the package (the package entry, Dorvane5.cpp,
// exports it). Nothing here runs inside an application.
#pragma once

#include <string>

#include "ASAAbout.h"
#include "ASAfldlinks.h"
#include "ide/DesignIntf.h"

namespace dorvane {

class TASATable;

// Puts the five components on the palette page "Dorvane", gives the database
// component its editor and registers every property editor (RegisterPropertyEditors).
void Register();
// The thirteen property editor registrations, in their fixed order.
void RegisterPropertyEditors();

// The About row of every component: the text "About...", read-only, with an ellipsis
// button that shows the About box for the first selected component's class.
class TAboutProperty : public ide::TPropertyEditor {
  public:
    void Edit() override;
    ide::TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
};

// The name editors: a sorted drop-down list that still accepts typed text and stays
// when several components are selected. Each list is read from the first selected
// component when the list opens; errors (no DatabaseName, a database that cannot be
// opened, a failed catalog read) reach the IDE.
class TASANamePropertyEditor : public ide::TStringProperty {
  public:
    ide::TPropertyAttributes GetAttributes() override;
    // Fills a temporary list with GetValueList and hands each entry to proc in order.
    void GetValues(const ide::TGetStrProc& proc) override;
    virtual void GetValueList(vcl::TStrings* list) = 0;
};

// The sorted names of all database components of the process.
class TASADatabaseNamePropertyEditor : public TASANamePropertyEditor {
  public:
    void GetValueList(vcl::TStrings* list) override;
};

// The table's database's tables (no system tables); EDatabaseError "DatabaseName
// property is not set" for an empty DatabaseName.
class TASATableNamePropertyEditor : public TASANamePropertyEditor {
  public:
    void GetValueList(vcl::TStrings* list) override;
};

// The names of the table's indexes.
class TASAIndexNamePropertyEditor : public TASANamePropertyEditor {
  public:
    void GetValueList(vcl::TStrings* list) override;
};

// The database's stored procedures; the same error as the table list for an empty
// DatabaseName.
class TASAProcNamePropertyEditor : public TASANamePropertyEditor {
  public:
    void GetValueList(vcl::TStrings* list) override;
};

// The field lists of the dataset's indexes (read again from the database), without
// expression or descending indexes and without empty field lists.
class TASAIndexFieldNamesPropertyEditor : public TASANamePropertyEditor {
  public:
    void GetValueList(vcl::TStrings* list) override;
};

// The form's data sources, without those whose dataset is one of the selected
// datasets or reaches one through its own master data sources.
class TASADataSourcePropertyEditor : public ide::TComponentProperty {
  public:
    void GetValues(const ide::TGetStrProc& proc) override;

  private:
    void CheckComponent(const std::string& value);
    ide::TGetStrProc proc_;  // held only while GetValues runs
};

// The database file: an open dialog on "*.db" files whose choice replaces the text.
class TASADatabaseFileName : public ide::TStringProperty {
  public:
    void Edit() override;
    ide::TPropertyAttributes GetAttributes() override;
};

// The engine start command: an open dialog on programs whose choice replaces the
// whole text (switches that followed the program name go with it).
class TASAStartCommand : public ide::TStringProperty {
  public:
    void Edit() override;
    ide::TPropertyAttributes GetAttributes() override;
};

// The stored procedure's Params: read from the catalog first (CopyParams), then the
// IDE's collection editor.
class TASAStoredProcParamsProperty : public ide::TCollectionProperty {
  public:
    void Edit() override;
};

// The database component's context menu: one entry that opens the connection dialog
// and marks the form as changed when the dialog was closed with OK.
class TDatabaseEditor : public ide::TComponentEditor {
  public:
    using ide::TComponentEditor::TComponentEditor;
    void ExecuteVerb(int index) override;
    std::string GetVerb(int index) override;
    int GetVerbCount() override;
};

// The context-menu text of the database component's editor.
inline constexpr const char* kDatabaseEditorVerb = "TASADatabase Connection properties...";
// The version text of the About box.
inline constexpr const char* kAboutVersion = "Version 2.0.4 (Build 41)";

}  // namespace dorvane
