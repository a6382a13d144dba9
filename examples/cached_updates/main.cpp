// A read-only join query made editable with cached updates: the changes are
// kept in the dataset's log, shown as they will be, and written through an
// update SQL component, all in one transaction of the database.
//
//   example_cached_updates [DIR DBN PASSWORD_FILE]
//
// The database, as for example_connect; without arguments, the build's test
// database.
#include <cstdio>
#include <fstream>
#include <string>

#include "ASADbTables.h"
#include "ExampleDatabase.h"

using namespace dorvane;

namespace {

void Run(TASADatabase& db, const std::string& sql) {
    db.Execute(sql);
}

void Show(TASAQuery& q) {
    for (q.First(); !q.Eof(); q.Next()) {
        std::printf("  %-3s %-10s %-12s %s\n", q.FieldByName("id")->AsString().c_str(),
                    q.FieldByName("name")->AsString().c_str(), q.FieldByName("city")->AsString().c_str(),
                    q.UpdateStatus() == vcl::usUnmodified ? "" : "(changed)");
    }
}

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
        db.SetLoginPrompt(false);
        db.SetParams(&params);
        db.Open();
        Run(db, "drop table if exists example_customer");
        Run(db, "drop table if exists example_city");
        Run(db, "create table example_city (id integer primary key, city varchar(20))");
        Run(db, "create table example_customer (id integer primary key, name varchar(20), city_id integer)");
        Run(db, "insert into example_city values (1, 'Lisbon'), (2, 'Porto')");
        Run(db, "insert into example_customer values (1, 'Ana', 1), (2, 'Rui', 2), (3, 'Eva', 1)");

        // A join: the server cannot write through it, the update object can.
        TASAQuery query(nullptr);
        query.SetDatabaseName("example");
        query.SQL()->SetText(
            "select c.id, c.name, t.city from example_customer c, example_city t where t.id = c.city_id "
            "order by c.id");
        TASAUpdateSQL update(nullptr);
        update.ModifySQL()->SetText("update example_customer set name = :name where id = :old_id");
        update.InsertSQL()->SetText(
            "insert into example_customer (id, name, city_id) values (:id, :name, 2)");
        update.DeleteSQL()->SetText("delete from example_customer where id = :old_id");
        query.SetUpdateObject(&update);
        query.SetCachedUpdates(true);
        query.Open();

        query.First();
        query.Edit();
        query.FieldByName("name")->SetAsString("Ana Maria");
        query.Post();
        query.Last();
        query.Delete();
        query.Append();
        query.FieldByName("id")->SetAsInteger(4);
        query.FieldByName("name")->SetAsString("Tiago");
        query.Post();
        std::printf("cached (nothing written yet):\n");
        Show(query);

        // One transaction for the whole log; a failure rolls it back and
        // keeps the log for another try.
        db.ApplyUpdates({&query});
        query.Close();
        query.Open();
        std::printf("after ApplyUpdates:\n");
        Show(query);
        query.Close();
        Run(db, "drop table example_customer");
        Run(db, "drop table example_city");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
