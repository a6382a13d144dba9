// Opens tables by name with TASATable: a key search on the primary key, a
// range, a filter, and a detail table that follows its master.
//
//   example_table [DIR DBN PASSWORD_FILE]
//
// The database, as for example_connect; without arguments, the build's test
// database.
#include <cstdio>
#include <fstream>
#include <string>

#include "ASADbTables.h"
#include "ExampleDatabase.h"
#include "vcl/DataSource.h"

using namespace dorvane;

namespace {

// Prints the first two fields of each row from First to Eof, so a range or filter set on the table
// beforehand decides what appears. The table must be open with at least two fields, and its cursor
// is left at the end.
void Print(TASATable& t, const char* title) {
    std::printf("%s:\n", title);
    for (t.First(); !t.Eof(); t.Next()) {
        std::printf("  %s %s\n", t.Fields()->Fields(0)->AsString().c_str(),
                    t.Fields()->Fields(1)->AsString().c_str());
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
        db.SetParams(&params);
        db.Open();
        // Nothing here runs in a transaction, so a run that stops halfway can leave its tables
        // behind. Dropping them first lets the next run start over.
        db.Execute("drop table if exists public.example_lines");
        db.Execute("drop table if exists public.example_orders");
        db.Execute("create table public.example_orders (id integer primary key, customer varchar(30))");
        db.Execute("insert into public.example_orders values (1, 'Ada'), (2, 'Brian'), (3, 'Chen')");
        db.Execute(
            "create table public.example_lines (id integer primary key, order_id integer, item varchar(30))");
        db.Execute("create index example_lines_order on public.example_lines (order_id)");
        db.Execute(
            "insert into public.example_lines values (10, 1, 'pen'), (11, 1, 'ink'), (20, 3, 'paper')");

        // Tables named with their owner follow their primary key.
        TASATable orders(nullptr);
        orders.SetDatabaseName("example");
        orders.SetTableName("public.example_orders");
        orders.Open();
        // A hit moves the cursor to the row with id 2, so the line printed names Brian.
        if (orders.FindKey({vcl::Variant(2)})) {
            std::printf("FindKey(2): %s\n", orders.FieldByName("customer")->AsString().c_str());
        }
        // Both ends belong to the range: ids 2 and 3 stay visible, id 1 does not.
        orders.SetRange({vcl::Variant(2)}, {vcl::Variant(3)});
        Print(orders, "range 2..3");
        orders.CancelRange();
        // The trailing star asks for a prefix match, and with foCaseInsensitive the small c
        // matches Chen. The range is cancelled first because it would also limit the filtered
        // rows.
        orders.SetFilterText("customer = 'c*'");
        orders.SetFilterOptions({vcl::foCaseInsensitive});
        orders.SetFiltered(true);
        Print(orders, "filter customer = 'c*'");
        // The master loop below has to see all three orders again.
        orders.SetFiltered(false);

        // The detail shows the lines of the current order.
        vcl::TDataSource source(nullptr);
        source.SetDataSet(&orders);
        TASATable lines(nullptr);
        lines.SetDatabaseName("example");
        lines.SetTableName("public.example_lines");
        // The index field is paired with the master field by position: order_id in the lines takes
        // the value of id in the orders.
        lines.SetIndexFieldNames("order_id");
        lines.SetMasterSource(&source);
        lines.SetMasterFields("id");
        lines.Open();
        // Each step of the master moves the detail: order 1 lists pen and ink, order 2 nothing,
        // order 3 paper.
        for (orders.First(); !orders.Eof(); orders.Next()) {
            std::printf("order %d:", orders.FieldByName("id")->AsInteger());
            for (lines.First(); !lines.Eof(); lines.Next()) {
                std::printf(" %s", lines.FieldByName("item")->AsString().c_str());
            }
            std::printf("\n");
        }
        lines.Close();
        orders.Close();
        db.Execute("drop table public.example_lines");
        db.Execute("drop table public.example_orders");
        db.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
