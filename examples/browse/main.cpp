// Browses a table with TASATable: First/Next to Eof, Last/Prior to Bof,
// RecNo of RecordCount, a bookmark to come back to, and a TDataSource whose
// data link sees each scroll as a control bound to it would.
//
//   example_browse [DIR DBN PASSWORD_FILE]
//
// The database, as for example_connect; without arguments, the build's test
// database.
#include <cstdio>
#include <string>

#include "ASADbTables.h"
#include "ExampleDatabase.h"
#include "vcl/DataSource.h"

using namespace dorvane;

namespace {

// What a data-aware control does: it follows the dataset through a data
// source, told of every scroll and change.
class TScrollLog : public vcl::TDataLink {
  public:
    int scrolls = 0;

  protected:
    void ActiveChanged() override { std::printf("link: %s\n", Active() ? "active" : "inactive"); }
    void DataSetScrolled(int /*distance*/) override { ++scrolls; }
};

}  // namespace

int main(int argc, char** argv) {
    vcl::TStringList params;
    if (!example::DatabaseFromArguments(argc, argv, params)) {
        return 2;
    }
    try {
        TASADatabase db(nullptr);
        db.SetASAVersion(vASA70);
        db.SetDatabaseName("example");
        db.SetParams(&params);
        db.Open();
        db.Execute("drop table if exists public.example_planets");
        db.Execute("create table public.example_planets (id integer primary key, name varchar(20))");
        db.Execute(
            "insert into public.example_planets values (1, 'Mercury'), (2, 'Venus'), (3, 'Earth'), "
            "(4, 'Mars'), (5, 'Jupiter')");

        TASATable planets(nullptr);
        planets.SetDatabaseName("example");
        planets.SetTableName("public.example_planets");
        vcl::TDataSource source(nullptr);
        source.SetDataSet(&planets);
        TScrollLog link;
        link.SetDataSource(&source);
        planets.Open();

        // Forward to Eof, back to Bof: RecNo counts from 1 to RecordCount.
        const int count = planets.RecordCount();
        std::printf("forward:");
        for (planets.First(); !planets.Eof(); planets.Next()) {
            std::printf(" %d/%d %s", planets.RecNo(), count, planets.FieldByName("name")->AsString().c_str());
        }
        std::printf("\nbackward:");
        for (planets.Last(); !planets.Bof(); planets.Prior()) {
            std::printf(" %s", planets.FieldByName("name")->AsString().c_str());
        }
        std::printf("\n");

        // A bookmark keeps a place while the cursor goes elsewhere.
        planets.SetRecNo(3);
        vcl::TBookmark mark = planets.GetBookmark();
        planets.Last();
        std::printf("at %s, back to the bookmark: ", planets.FieldByName("name")->AsString().c_str());
        planets.GotoBookmark(mark);
        planets.FreeBookmark(mark);
        std::printf("%s (record %d)\n", planets.FieldByName("name")->AsString().c_str(), planets.RecNo());
        std::printf("the data link saw %d scrolls\n", link.scrolls);

        planets.Close();
        db.Execute("drop table public.example_planets");
        db.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
