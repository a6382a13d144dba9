// Connects a TASADatabase, lists the database's tables and runs a few
// statements through Execute, with and without parameters.
//
//   example_connect [DIR DBN PASSWORD_FILE]
//
// DIR is a local database, DBN the database in it and PASSWORD_FILE holds the
// password of its login dba (for the demo's database: $HOME/.local/share/dorvane/demo,
// demo and its .password file). Without arguments, the example goes to the test
// database that the build's test run creates (start the test run once, or
// create it with dorvane-dbinit).
#include <cstdio>
#include <fstream>
#include <string>

#include "ASADbTables.h"
#include "ExampleDatabase.h"

using namespace dorvane;

namespace {}  // namespace

int main(int argc, char** argv) {
    vcl::TStringList params;
    if (!example::DatabaseFromArguments(argc, argv, params)) {
        return 2;
    }
    try {
        TASADatabase db(nullptr);
        db.SetASAVersion(vASA70);
        // The component's own name for the database; the parameters say
        // which server database it is.
        db.SetDatabaseName("example");
        db.SetParams(&params);
        db.Open();
        std::printf("connected (client library %s, character set %s)\n", LibraryFileName(db.ASAVersion()),
                    CharSet.c_str());

        vcl::TStringList tables;
        db.GetTableNames("", false, false, &tables);
        std::printf("%d tables\n", tables.Count());
        for (int i = 0; i < tables.Count() && i < 10; ++i) {
            std::printf("  %s\n", tables[i].c_str());
        }

        const std::string table = "example_connect_items";
        db.Execute("drop table if exists " + table);
        db.Execute("create table " + table + " (id integer primary key, qty integer)");
        std::printf("inserted %d rows\n",
                    db.Execute("insert into " + table + " select g, g * 10 from generate_series(1, 5) g"));

        // Values always travel as parameters, never inside the SQL text.
        vcl::TParams bounds;
        bounds.CreateParam(vcl::ftInteger, "low", vcl::ptInput)->SetAsInteger(2);
        bounds.CreateParam(vcl::ftInteger, "high", vcl::ptInput)->SetAsInteger(4);
        std::printf(
            "updated %d rows\n",
            db.Execute("update " + table + " set qty = qty + 1 where id between ? and ?", &bounds, true));

        db.StartTransaction();
        std::printf("deleted %d rows, then rolled back\n", db.Execute("delete from " + table));
        db.Rollback();
        db.Execute("drop table " + table);
        db.Close();
        std::printf("disconnected\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
