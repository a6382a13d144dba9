// Registration and the design-time editors of the components (see ASACOMP.h).
#include "ASACOMP.h"

#include <memory>

#include "ASAAboutFrm.h"
#include "ASADbTables.h"
#include "ConnFrm.h"
#include "vcl/DBErrors.h"
#include "vcl/DataSource.h"
#include "vcl/Dialogs.h"

namespace dorvane {
namespace {

constexpr const char* kDatabaseNameNotSet = "DatabaseName property is not set";

// The first selected component as T, or the platform's invalid-cast error.
template <class T>
T* FirstAs(const ide::TPropertyEditor& editor) {
    T* typed = dynamic_cast<T*>(editor.GetComponent(0));
    if (typed == nullptr) {
        throw EInvalidCast();
    }
    return typed;
}

// A published property of an object class, by name: its value as a persistent
// object, null when the instance has no such property or it is not of a class type.
vcl::TPersistent* GetPublishedObject(vcl::TObject* instance, const std::string& name) {
    const vcl::TPropInfo* prop = vcl::GetPropInfo(instance, name);
    if (prop == nullptr || prop->Kind() != vcl::tkClass) {
        return nullptr;
    }
    return dynamic_cast<vcl::TPersistent*>(prop->GetObject(instance));
}

// The file picker of the database file and the start command: the dialog starts on
// the property's text (or the default pattern), and an accepted choice replaces the
// whole text.
void PickFile(ide::TStringProperty& editor, const vcl::TOpenOptions* options, const char* defaultName,
              const char* filter) {
    auto dialog = std::make_unique<vcl::TOpenDialog>(nullptr);
    if (options != nullptr) {
        dialog->SetOptions(*options);
    }
    dialog->SetFileName(editor.GetStrValue());
    if (dialog->FileName().empty()) {
        dialog->SetFileName(defaultName);
    }
    dialog->SetFilter(filter);
    dialog->SetFilterIndex(0);
    if (dialog->Execute()) {
        editor.SetStrValue(dialog->FileName());
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Registration

void Register() {
    ide::RegisterComponents<TASATable, TASAQuery, TASADatabase, TASAStoredProc, TASAUpdateSQL>("Dorvane");
    ide::RegisterComponentEditor(typeid(TASADatabase), ide::ComponentEditorClass<TDatabaseEditor>());
    RegisterPropertyEditors();
}

void RegisterPropertyEditors() {
    using ide::ClassOf;
    using ide::EditorClass;
    using ide::RegisterPropertyEditor;
    using ide::TypeOf;
    const ide::TPropertyType text = TypeOf<std::string>();
    RegisterPropertyEditor(text, ClassOf<TASATable>(), "DatabaseName",
                           EditorClass<TASADatabaseNamePropertyEditor>());
    RegisterPropertyEditor(ide::NamedType<std::string>("TFileName"), ClassOf<TASATable>(), "TableName",
                           EditorClass<TASATableNamePropertyEditor>());
    RegisterPropertyEditor(text, ClassOf<TASATable>(), "IndexName",
                           EditorClass<TASAIndexNamePropertyEditor>());
    RegisterPropertyEditor(text, ClassOf<TASATable>(), "IndexFieldNames",
                           EditorClass<TASAIndexFieldNamesPropertyEditor>());
    RegisterPropertyEditor(TypeOf<vcl::TDataSource>(), ClassOf<TASATable>(), "MasterSource",
                           EditorClass<TASADataSourcePropertyEditor>());
    RegisterPropertyEditor(text, ClassOf<TASAQuery>(), "DatabaseName",
                           EditorClass<TASADatabaseNamePropertyEditor>());
    RegisterPropertyEditor(text, ClassOf<TASAStoredProc>(), "DatabaseName",
                           EditorClass<TASADatabaseNamePropertyEditor>());
    RegisterPropertyEditor(text, ClassOf<TASAStoredProc>(), "StoredProcName",
                           EditorClass<TASAProcNamePropertyEditor>());
    RegisterPropertyEditor(TypeOf<vcl::TParams>(), ClassOf<TASAStoredProc>(), "Params",
                           EditorClass<TASAStoredProcParamsProperty>());
    RegisterPropertyEditor(text, ClassOf<TASATable>(), "MasterFields",
                           EditorClass<TASATableFieldLinkProperty>());
    // The component publishes DataBaseFile; names are compared without regard to case.
    RegisterPropertyEditor(text, ClassOf<TASADatabase>(), "DatabaseFile",
                           EditorClass<TASADatabaseFileName>());
    RegisterPropertyEditor(text, ClassOf<TASADatabase>(), "StartCommand", EditorClass<TASAStartCommand>());
    RegisterPropertyEditor(TypeOf<TDorvaneAbout>(), ide::AnyClass(), ide::kAnyName,
                           EditorClass<TAboutProperty>());
}

// ---------------------------------------------------------------------------------------
// The About row

void TAboutProperty::Edit() {
    ShowAboutBox(GetComponent(0)->ClassName());
}

ide::TPropertyAttributes TAboutProperty::GetAttributes() {
    return {ide::paDialog, ide::paReadOnly};
}

std::string TAboutProperty::GetValue() {
    return "About...";
}

// ---------------------------------------------------------------------------------------
// Name lists

ide::TPropertyAttributes TASANamePropertyEditor::GetAttributes() {
    return {ide::paValueList, ide::paMultiSelect, ide::paSortList};
}

void TASANamePropertyEditor::GetValues(const ide::TGetStrProc& proc) {
    // The list is freed also when reading it fails; the error reaches the IDE.
    vcl::TStringList list;
    GetValueList(&list);
    for (int i = 0; i < list.Count(); ++i) {
        proc(list[i]);
    }
}

void TASADatabaseNamePropertyEditor::GetValueList(vcl::TStrings* list) {
    FirstAs<TASADataSet>(*this)->GetDatabaseNames(list);
}

void TASATableNamePropertyEditor::GetValueList(vcl::TStrings* list) {
    TASATable* table = FirstAs<TASATable>(*this);
    if (table->DatabaseName().empty()) {
        vcl::DatabaseError(kDatabaseNameNotSet);
    }
    table->GetTableNames(std::string(), true, false, list);
}

void TASAIndexNamePropertyEditor::GetValueList(vcl::TStrings* list) {
    FirstAs<TASATable>(*this)->GetIndexNames(list);
}

void TASAProcNamePropertyEditor::GetValueList(vcl::TStrings* list) {
    TASAStoredProc* proc = FirstAs<TASAStoredProc>(*this);
    if (proc->DatabaseName().empty()) {
        vcl::DatabaseError(kDatabaseNameNotSet);
    }
    proc->GetStoredProcNames(proc->DatabaseName(), list);
}

void TASAIndexFieldNamesPropertyEditor::GetValueList(vcl::TStrings* list) {
    vcl::TDataSet* dataSet = FirstAs<vcl::TDataSet>(*this);
    // A dataset that publishes no index definitions has no field lists to offer.
    auto* indexDefs = dynamic_cast<vcl::TIndexDefs*>(GetPublishedObject(dataSet, "IndexDefs"));
    if (indexDefs == nullptr) {
        return;
    }
    indexDefs->SetUpdated(false);
    indexDefs->Update();
    for (int i = 0; i < indexDefs->Count(); ++i) {
        const vcl::TIndexDef* def = indexDefs->Items(i);
        if (def->Options().Contains(vcl::ixExpression) || def->Options().Contains(vcl::ixDescending) ||
            def->Fields().empty()) {
            continue;
        }
        list->Add(def->Fields());
    }
}

// ---------------------------------------------------------------------------------------
// MasterSource

void TASADataSourcePropertyEditor::GetValues(const ide::TGetStrProc& proc) {
    proc_ = proc;
    struct Release {
        ide::TGetStrProc& held;
        ~Release() { held = nullptr; }
    } release{proc_};
    ide::TComponentProperty::GetValues([this](const std::string& value) { CheckComponent(value); });
}

void TASADataSourcePropertyEditor::CheckComponent(const std::string& value) {
    auto* dataSource = dynamic_cast<vcl::TDataSource*>(Designer()->GetComponent(value));
    for (int i = 0; i < PropCount(); ++i) {
        auto* dataSet = dynamic_cast<vcl::TDataSet*>(GetComponent(i));
        if (dataSet != nullptr && dataSet->IsLinkedTo(dataSource)) {
            return;
        }
    }
    proc_(value);
}

// ---------------------------------------------------------------------------------------
// File pickers

void TASADatabaseFileName::Edit() {
    // Only ofShareAware: the dialog's default ofHideReadOnly goes, so the read-only
    // box shows.
    const vcl::TOpenOptions options{vcl::ofShareAware};
    PickFile(*this, &options, "*.db", "ASA Database Files |*.db");
}

ide::TPropertyAttributes TASADatabaseFileName::GetAttributes() {
    return {ide::paDialog, ide::paAutoUpdate};
}

void TASAStartCommand::Edit() {
    PickFile(*this, nullptr, "*.exe", "ASA Engine |*.exe;*.dll");
}

ide::TPropertyAttributes TASAStartCommand::GetAttributes() {
    return {ide::paDialog, ide::paAutoUpdate};
}

// ---------------------------------------------------------------------------------------
// Stored procedure parameters

void TASAStoredProcParamsProperty::Edit() {
    TASAStoredProc* proc = FirstAs<TASAStoredProc>(*this);
    {
        // Reading into a temporary list fills an unprepared procedure's empty Params
        // from the catalog; an error ends here, before the collection editor opens.
        vcl::TParams temporary(nullptr);
        proc->CopyParams(&temporary);
    }
    ide::TCollectionProperty::Edit();
}

// ---------------------------------------------------------------------------------------
// The database component's editor

void TDatabaseEditor::ExecuteVerb(int index) {
    if (index != 0) {
        return;
    }
    auto* database = dynamic_cast<TASADatabase*>(Component());
    if (database == nullptr) {
        throw EInvalidCast();
    }
    if (EditDatabase(database) && Designer() != nullptr) {
        Designer()->Modified();
    }
}

std::string TDatabaseEditor::GetVerb(int index) {
    return index == 0 ? kDatabaseEditorVerb : std::string();
}

int TDatabaseEditor::GetVerbCount() {
    return 1;
}

}  // namespace dorvane
