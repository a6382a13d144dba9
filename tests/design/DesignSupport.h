// What the design-time tests share: the run-time descriptions of the components'
// properties that the editors are registered for (built here, so the tests do not
// depend on which properties the components publish), a form root with its
// designer, and table names of this program's own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ASACOMP.h"
#include "ASADbTables.h"
#include "ComponentTestSupport.h"
#include "ide/FormDesigner.h"
#include "ide/Packages.h"
#include "vcl/TypInfo.h"

namespace dorvane::test {

// Property descriptions as the components publish them.
struct ComponentProps {
    vcl::TPropInfo dataSetDatabaseName;
    vcl::TPropInfo tableName;
    vcl::TPropInfo indexName;
    vcl::TPropInfo indexFieldNames;
    vcl::TPropInfo masterSource;
    vcl::TPropInfo masterFields;
    vcl::TPropInfo storedProcName;
    vcl::TPropInfo params;
    vcl::TPropInfo dataBaseFile;
    vcl::TPropInfo startCommand;
    vcl::TPropInfo about;
};
const ComponentProps& Props();

// A table whose class publishes IndexDefs, as the table component does.
class TDescribedTable : public TASATable {
  public:
    using TASATable::TASATable;
    ~TDescribedTable() override;
    // The About pseudo-property, as every component publishes it.
    TDorvaneAbout* About() const { return about_; }
    void SetAbout(TDorvaneAbout* value) { about_ = value; }

  private:
    TDorvaneAbout* about_ = nullptr;
};

// "dt5_<name>" or "dt4_<name>".
std::string DesignName(const std::string& name);

// The package loaded into the IDE stand-in for one test.
class LoadedPackage {
  public:
    LoadedPackage();
    ~LoadedPackage();

  private:
    ide::TPackageLoader loader_;
};

// The editor the IDE gives a property of the given components.
std::unique_ptr<ide::TPropertyEditor> EditorFor(ide::IDesigner* designer, const vcl::TPropInfo& prop,
                                                const std::vector<vcl::TPersistent*>& components);
// Every entry of an editor's value list, in order.
std::vector<std::string> ValuesOf(ide::TPropertyEditor& editor);

// Runs SQL on the test database through a query of a temporary database component.
void RunStatements(const std::vector<std::string>& statements);

}  // namespace dorvane::test
