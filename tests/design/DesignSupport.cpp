// The design-time tests' shared pieces (see DesignSupport.h).
#include "DesignSupport.h"

#include "vcl/DataSource.h"

namespace dorvane::test {

// Initialises the struct by position, so the entries must keep the field order of ComponentProps;
// every field is a TPropInfo, and two swapped entries would still compile. The static is built on
// the first call and keeps its address afterwards, which suits EditorFor, since that passes on
// pointers to these descriptions.
const ComponentProps& Props() {
    static const ComponentProps props{
        vcl::Prop("DatabaseName", &TASADataSet::DatabaseName, &TASADataSet::SetDatabaseName),
        vcl::Prop("TableName", &TASATable::TableName, &TASATable::SetTableName).OfType("TFileName"),
        vcl::Prop("IndexName", &TASATable::IndexName, &TASATable::SetIndexName),
        vcl::Prop("IndexFieldNames", &TASATable::IndexFieldNames, &TASATable::SetIndexFieldNames),
        vcl::Prop("MasterSource", &TASATable::MasterSource, &TASATable::SetMasterSource),
        vcl::Prop("MasterFields", &TASATable::MasterFields, &TASATable::SetMasterFields),
        vcl::Prop("StoredProcName", &TASAStoredProc::StoredProcName, &TASAStoredProc::SetProcName),
        vcl::Prop("Params", &TASAStoredProc::Params, &TASAStoredProc::SetParamsList),
        vcl::Prop("DataBaseFile", &TASADatabase::DataBaseFile, &TASADatabase::SetDataBaseFile),
        vcl::Prop("StartCommand", &TASADatabase::StartCommand, &TASADatabase::SetStartCommand),
        vcl::Prop("About", &TDescribedTable::About, &TDescribedTable::SetAbout),
    };
    return props;
}

TDescribedTable::~TDescribedTable() = default;

const vcl::Published<TDescribedTable, vcl::TDataSet> kDescribedTableProps{
    vcl::Prop("IndexDefs", &TASATable::IndexDefs),
};

// DesignName("orders") gives "dt4_orders" when DORVANE_VCL4 is defined and "dt5_orders" otherwise,
// so the two builds use different tables even on one database.
std::string DesignName(const std::string& name) {
#ifdef DORVANE_VCL4
    return "dt4_" + name;
#else
    return "dt5_" + name;
#endif
}

LoadedPackage::LoadedPackage() {
    loader_.Load("Dorvane5", &dorvane::Register);
}

LoadedPackage::~LoadedPackage() = default;

// Pairs every component with the same description, so a multiple selection yields one editor. The
// list holds the address of prop, not a copy: pass an entry of Props() rather than a temporary.
std::unique_ptr<ide::TPropertyEditor> EditorFor(ide::IDesigner* designer, const vcl::TPropInfo& prop,
                                                const std::vector<vcl::TPersistent*>& components) {
    std::vector<ide::TInstProp> props;
    for (vcl::TPersistent* c : components) {
        props.push_back({c, &prop});
    }
    return ide::CreatePropertyEditor(designer, props);
}

std::vector<std::string> ValuesOf(ide::TPropertyEditor& editor) {
    std::vector<std::string> values;
    editor.GetValues([&](const std::string& v) { values.push_back(v); });
    return values;
}

// Statements run in the order given, so a caller must drop a referencing table before the one it
// references, as DesignToRunTest does with order_lines and orders.
void RunStatements(const std::vector<std::string>& statements) {
    UseBuildLibraries();
    TASADatabase db(nullptr);
    SetTestDatabaseParams(db, "dtsetup");
    db.Open();
    for (const std::string& sql : statements) {
        // A new query per statement, tied to the open connection only by the name "dtsetup", which
        // must match the one passed to SetTestDatabaseParams.
        TASAQuery q(nullptr);
        q.SetDatabaseName("dtsetup");
        q.SQL()->SetText(sql);
        q.ExecSQL();
    }
}

}  // namespace dorvane::test
