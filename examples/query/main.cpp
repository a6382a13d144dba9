// TASAQuery the way a Delphi or C++Builder programmer uses it: a database
// component, a query with named parameters browsed forwards and backwards,
// and a detail query that follows its master through a data source. The
// tables are made inside a transaction that is rolled back at the end, so
// the database is left as it was.
//
//   example_query DIR PASSWORD_FILE [DBN [UID]]
//
// DIR is a local database (for one, the demo's: run dorvane-demo once and
// pass $HOME/.local/share/dorvane/demo and its .password file).
#include <cstdio>
#include <fstream>
#include <string>

#include "ASADbTables.h"

using namespace dorvane;
using namespace vcl;

namespace {

void Run(TASADatabase& db, const std::string& sql) {
    TASAQuery q(nullptr);
    q.SetDatabaseName(db.DatabaseName());
    q.SQL()->SetText(sql);
    q.ExecSQL();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIR PASSWORD_FILE [DBN [UID]]\n", argv[0]);
        return 2;
    }
    std::string password;
    std::ifstream(argv[2]) >> password;
    try {
        TASADatabase db(nullptr);
        db.SetDatabaseName("example");
        db.SetUserName(argc > 4 ? argv[4] : "dba");
        db.SetUserPassword(password);
        db.SetDataBaseFile(argv[1]);
        db.Params()->SetValues("DatabaseName", argc > 3 ? argv[3] : "demo");
        db.Open();
        db.StartTransaction();
        Run(db, "create table example_customer (id integer primary key, name varchar(30), city varchar(20))");
        Run(db,
            "create table example_order (id integer primary key, customer_id integer, amount numeric(10,2))");
        Run(db,
            "insert into example_customer values (1, 'Ada', 'London'), (2, 'Brian', 'Toronto'),"
            " (3, 'Grace', 'New York'), (4, 'Dennis', 'Bronxville')");
        Run(db,
            "insert into example_order values (10, 1, 120.50), (11, 1, 8.25), (12, 3, 990.00), (13, 4, "
            "42.00)");

        // A query with parameters, browsed both ways.
        TASAQuery customers(nullptr);
        customers.SetDatabaseName("example");
        customers.SQL()->SetText(
            "select id, name, city from example_customer where id >= :first order by id");
        customers.ParamByName("first")->SetAsInteger(2);
        customers.Open();
        std::printf("%d customers from id 2 on:\n", customers.RecordCount());
        for (customers.First(); !customers.Eof(); customers.Next())
            std::printf("  %d. %s (%s)\n", customers.RecNo(),
                        customers.FieldByName("name")->AsString().c_str(),
                        customers.FieldByName("city")->AsString().c_str());
        std::printf("and back:\n");
        for (customers.Last(); !customers.Bof(); customers.Prior())
            std::printf("  %d. %s\n", customers.RecNo(), customers.Fields()->Fields(1)->AsString().c_str());
        customers.Close();

        // A master and its detail: the detail's :id follows the master's id.
        customers.ParamByName("first")->SetAsInteger(1);
        customers.Open();
        TDataSource source(nullptr);
        source.SetDataSet(&customers);
        TASAQuery orders(nullptr);
        orders.SetDatabaseName("example");
        orders.SQL()->SetText("select id, amount from example_order where customer_id = :id order by id");
        orders.SetDataSource(&source);
        orders.Open();
        for (; !customers.Eof(); customers.Next()) {
            std::printf("%s:", customers.FieldByName("name")->AsString().c_str());
            if (orders.IsEmpty())
                std::printf(" no orders");
            for (orders.First(); !orders.Eof(); orders.Next())
                std::printf(" #%s %s", orders.FieldByName("id")->AsString().c_str(),
                            orders.FieldByName("amount")->AsString().c_str());
            std::printf("\n");
        }
        orders.Close();
        orders.SetDataSource(nullptr);
        customers.Close();
        db.Rollback();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
