// The catalog layer on a real server: it installs into a fresh database and
// again over itself, and every catalog query that the engine sends runs as the
// engine sends it (after the statement path's rewrites) and returns exactly
// the rows the engine expects, on a schema with the awkward cases: dropped
// columns, a multi-column index, primary keys out of column order, expression
// and partial indexes, INCLUDE columns, mixed-case names, two schemas,
// overloaded functions, IN/OUT/INOUT parameters, a set-returning function.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ServerConnection.h"
#include "dblib/catalog/CatalogLayer.h"
#include "dblib/catalog/ForeignKeys.h"
#include "dblib/catalog/SqlRewrite.h"

namespace dblib::catalog {
namespace {

using test::Conn;
using test::Exec;
using test::Query;
using test::Rows;

// Runs the catalog queries against a scratch database and compares the rows as text, with <null>
// standing for NULL. The fixture installs the layer once, creates this schema, prepares the
// session and then shares that one connection among its tests, so whatever a test changes there
// has to be undone or be harmless to the others. Run passes a statement through the rewriter
// first, while Query sends it untouched. The installation tests at the end need other starting
// states and therefore use databases of their own.
constexpr const char* kSchema = R"sql(
CREATE SCHEMA "Sales";
CREATE SCHEMA stock;
CREATE TABLE "Sales"."Orders" (dropme int, id int, "Customer" text, region varchar(20), amount numeric(10,2),
                               created timestamp, note text NOT NULL, PRIMARY KEY (id));
ALTER TABLE "Sales"."Orders" DROP COLUMN dropme;
CREATE INDEX "IX_Region_Customer" ON "Sales"."Orders" (region, "Customer");
CREATE INDEX ix_expr ON "Sales"."Orders" (lower(note));
CREATE INDEX ix_partial ON "Sales"."Orders" (amount) WHERE amount > 0;
CREATE INDEX ix_incl ON "Sales"."Orders" (created DESC) INCLUDE (amount);
CREATE INDEX ix_hash ON "Sales"."Orders" USING hash (note);
CREATE TABLE stock.items (a int, b int, c text, PRIMARY KEY (b, a));
CREATE TABLE stock.orders (x int);
CREATE TABLE stock.customers (id int PRIMARY KEY, name text);
CREATE TABLE stock.sales (no int, customer_id int REFERENCES stock.customers);
CREATE FUNCTION stock.price(i int) RETURNS numeric LANGUAGE sql AS 'SELECT 1.0';
CREATE FUNCTION stock.price(i int, d date) RETURNS numeric LANGUAGE sql AS 'SELECT 2.0';
CREATE FUNCTION "Sales".price(a text, b text) RETURNS numeric LANGUAGE sql AS 'SELECT 3.0';
CREATE PROCEDURE stock.adjust(IN a int, OUT b text, INOUT c numeric) LANGUAGE plpgsql AS 'BEGIN b := a::text; END';
CREATE FUNCTION stock.list_items(minimum int) RETURNS TABLE(id int, name text) LANGUAGE sql AS 'SELECT 1, ''x''';
CREATE FUNCTION stock."o'hara"(q smallint) RETURNS boolean LANGUAGE sql AS 'SELECT true';
)sql";

// The engine's catalog queries, as it sends them.
const std::string kTableList =
    "Select string(name+'.'+table_name) as tables from SYS.SYSTABLE, DBO.sysusers where "
    "creator=DBO.sysusers.uid";
// The condition creator>0 drops the system schemas, whose uids are zero or below. The table list
// above has no such condition, so a test adds it when it wants user tables only.
const std::string kProcList =
    "Select left(string(\"name\"+'.'+proc_name),250) from SYS.SYSPROCEDURE, DBO.sysusers where creator>0 and "
    "creator=dbo.sysusers.uid";

// Doubles each single quote, o'hara becoming o''hara. The quotes around the literal are left to
// the caller.
std::string Literal(const std::string& v) {
    std::string out;
    for (char c : v) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out;
}

// The inner select is used as a single value, so the view must offer one proc_id for a name even
// when several functions share it; two rows would make the server reject the statement. An unknown
// name gives NULL there and thus no rows.
std::string ProcParamQuery(const std::string& proc) {
    return "SELECT parm_id,parm_type,parm_mode_in,parm_mode_out, domain_id,width,scale,parm_name FROM "
           "\"SYS\".\"SYSPROCPARM\" where proc_id = (SELECT proc_id FROM \"SYS\".\"SYSPROCEDURE\"  where "
           "proc_name = '" +
           Literal(proc) + "') and parm_type = 0 order by parm_id ";
}

// The first half gives one row per index, the second a single row named KEY. That second half is
// an aggregate without GROUP BY, so it returns its row even when the table has no primary key or
// does not exist, with a NULL list. The joins carry no ON condition, which the server does not
// accept, so the text has to be rewritten before it is sent.
std::string IndexQuery(const std::string& owner, const std::string& table) {
    const std::string t = Literal(table), o = Literal(owner);
    return "select index_name,  (select cast (list(string(sys.syscolumn.column_id)) AS CHAR(130)) as listcol "
           "from "
           "SYS.SYSIXCOL join SYS.SYSCOLUMN where index_id=SYS.SYSINDEX.index_id and "
           "SYS.SYSIXCOL.table_id=SYS.SYSINDEX.table_id) from SYS.SYSTABLE join SYS.SYSINDEX where "
           "table_name='" +
           t + "' and sys.systable.creator=(select uid from dbo.sysusers  where name='" + o +
           "') Union select 'KEY', list( string(Column_id)) as listcol from sys.syscolumn, sys.systable "
           "where "
           "sys.systable.table_id=sys.syscolumn.table_id and sys.systable.table_name='" +
           t + "' and PKey='Y' and sys.systable.creator=(select uid from dbo.sysusers  where name='" + o +
           "') ";
}

// For queries without an ORDER BY, whose row order the server does not promise. Takes a copy, so
// the caller's rows keep their order.
Rows Sorted(Rows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Trailing blanks off every field (the engine trims the CHAR(130) lists).
Rows Trimmed(Rows rows) {
    for (auto& row : rows) {
        // On a field of blanks only, the search returns npos, and adding 1 wraps it to 0, so the
        // whole field is erased.
        for (auto& f : row)
            f.erase(f.find_last_not_of(' ') + 1);
    }
    return rows;
}

// The database and connection are static because they live for the whole suite, not for one test.
// The connection is a raw pointer that the suite owns: it is released from its holder in the setup
// and closed in the teardown.
class CatalogLayer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        database_ = std::make_unique<test::ScratchDatabase>("dorvane_catalog_test");
        // Leaves conn_ null without a failure; SetUp then skips each test and gives the reason.
        if (!database_->ok())
            return;
        std::string error;
        conn_ = test::Connect(database_->conninfo(), &error).release();
        ASSERT_NE(conn_, nullptr) << error;
        // The layer goes in before the user schema, so the views must show tables created after
        // the installation. The session setup comes last and applies to this connection only.
        const InstallResult first = Install(conn_);
        ASSERT_TRUE(first.ok) << first.message;
        ASSERT_EQ(Exec(conn_, kSchema), "");
        ASSERT_EQ(Exec(conn_, std::string(SessionSetupSql())), "");
    }
    static void TearDownTestSuite() {
        // Closed before the scratch database is let go, since the server refuses a plain DROP
        // DATABASE while a session is connected. The pointer is null when the suite was skipped.
        if (conn_ != nullptr)
            PQfinish(conn_);
        conn_ = nullptr;
        database_.reset();
    }
    void SetUp() override {
        if (!database_->ok())
            GTEST_SKIP() << database_->error();
    }
    // The statement as the client library sends it.
    static Rows Run(const std::string& sql) {
        // The lookup reads foreign keys over the same connection, so key joins between user tables
        // can be resolved as well as those between the catalog views.
        return Query(conn_, RewriteStatement(sql, MakeForeignKeyLookup(conn_)).sql);
    }

    static std::unique_ptr<test::ScratchDatabase> database_;
    static PGconn* conn_;
};

std::unique_ptr<test::ScratchDatabase> CatalogLayer::database_;
PGconn* CatalogLayer::conn_ = nullptr;

TEST_F(CatalogLayer, TableListNamesEveryUserTableAsOwnerDotName) {
    EXPECT_EQ(
        Sorted(Run(kTableList + " and creator>0")),
        (Rows{{"Sales.Orders"}, {"stock.customers"}, {"stock.items"}, {"stock.orders"}, {"stock.sales"}}));
    // With system tables: the catalog views and the server's own tables, no toast tables.
    const Rows all = Run(kTableList);
    // Each row has one field, so a name is wrapped in a one-element row and must match exactly,
    // case included.
    auto has = [&](const std::string& n) {
        return std::find(all.begin(), all.end(), std::vector{n}) != all.end();
    };
    EXPECT_TRUE(has("sys.systable"));
    EXPECT_TRUE(has("SYS.SYSPROCPARM"));
    EXPECT_TRUE(has("dbo.sysusers"));
    EXPECT_TRUE(has("pg_catalog.pg_class"));
    EXPECT_TRUE(has("Sales.Orders"));
    // Tests the start of the owner part, so a toast table under any such schema would be found.
    EXPECT_FALSE(
        std::any_of(all.begin(), all.end(), [](const auto& r) { return r[0].starts_with("pg_toast"); }));
}

// The schema has six routines but five rows are expected: the two stock.price functions fall
// together, while Sales.price stays apart because its owner differs.
TEST_F(CatalogLayer, ProcedureListHasOneRowPerNameAndOwner) {
    EXPECT_EQ(
        Sorted(Run(kProcList)),
        (Rows{{"Sales.price"}, {"stock.adjust"}, {"stock.list_items"}, {"stock.o'hara"}, {"stock.price"}}));
}

TEST_F(CatalogLayer, ProcedureParametersComeInOrderWithModesAndTypes) {
    struct Case {
        std::string proc;
        Rows rows;
    };
    // The fields after the two modes are domain, width, scale and name. An int gives 2 and 4, a
    // text 8 and 255, a smallint 1 and 2, and a numeric declared without precision 3 with width 31
    // and scale 0. For price, Sales sorts before stock, so the two text parameters a and b are
    // expected and not those of the stock functions.
    const Case cases[] = {
        // Names compare without regard to case; IN, OUT, INOUT.
        {"ADJUST",
         {{"1", "0", "Y", "N", "2", "4", "0", "a"},
          {"2", "0", "N", "Y", "8", "255", "0", "b"},
          {"3", "0", "Y", "Y", "3", "31", "0", "c"}}},
        // Result columns (parm_type 1) are not parameters.
        {"list_items", {{"1", "0", "Y", "N", "2", "4", "0", "minimum"}}},
        // A name that several functions share still answers: the one in the
        // first schema by name, with the fewest arguments.
        {"price", {{"1", "0", "Y", "N", "8", "255", "0", "a"}, {"2", "0", "Y", "N", "8", "255", "0", "b"}}},
        // A quote in the name, doubled in the query.
        {"o'hara", {{"1", "0", "Y", "N", "1", "2", "0", "q"}}},
        {"no_such_procedure", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proc);
        EXPECT_EQ(Run(ProcParamQuery(c.proc)), c.rows);
    }
}

// Without the filter on parm_type the view also shows what a routine returns. Columns of a
// returned table have type 1 and continue the numbering after the parameters, so minimum is 1 and
// id is 2. A plain return value has type 4 and carries the function's own name. There are no key
// joins here, so the statements go out unrewritten.
TEST_F(CatalogLayer, ResultColumnsAndReturnValuesAreListedWithTheirParmType) {
    EXPECT_EQ(
        Query(conn_,
              "SELECT parm_id, parm_type, parm_mode_in, parm_mode_out, domain_id, parm_name FROM "
              "\"SYS\".\"SYSPROCPARM\" WHERE proc_id = (SELECT proc_id FROM \"SYS\".\"SYSPROCEDURE\" WHERE "
              "proc_name = 'list_items') ORDER BY parm_id"),
        (Rows{{"1", "0", "Y", "N", "2", "minimum"},
              {"2", "1", "N", "Y", "2", "id"},
              {"3", "1", "N", "Y", "8", "name"}}));
    EXPECT_EQ(
        Query(conn_,
              "SELECT parm_id, parm_type, domain_id, parm_name FROM \"SYS\".\"SYSPROCPARM\" JOIN "
              "sys.sysprocedure USING (proc_id) JOIN dbo.sysusers ON uid = creator WHERE name = 'stock' AND "
              "proc_name = 'o''hara' ORDER BY parm_id"),
        (Rows{{"1", "0", "1", "q"}, {"2", "4", "1", "o'hara"}}));
}

TEST_F(CatalogLayer, IndexQueryListsKeyColumnsInKeyOrder) {
    struct Case {
        std::string owner, table;
        Rows rows;
    };
    // Column numbers for Orders after the drop are id 1, Customer 2, region 3, amount 4, created 5
    // and note 6. The index on region and Customer is therefore 3,2, and ix_incl is 5 without its
    // included amount. The key of items is declared as (b, a), which gives 2,1.
    const Case cases[] = {
        // Dropped column counted out; expression, partial and hash indexes
        // left out; INCLUDE columns are not key columns.
        {"Sales", "Orders", {{"KEY", "1"}, {"IX_Region_Customer", "3,2"}, {"ix_incl", "5"}}},
        // As the server folds names, else without regard to case.
        {"sales", "ORDERS", {{"KEY", "1"}, {"IX_Region_Customer", "3,2"}, {"ix_incl", "5"}}},
        {"\"Sales\"", "\"Orders\"", {{"KEY", "1"}, {"IX_Region_Customer", "3,2"}, {"ix_incl", "5"}}},
        {"stock", "orders", {{"KEY", "<null>"}}},
        // Primary key columns in key order, not column order.
        {"stock", "items", {{"KEY", "2,1"}}},
        {"stock", "no'table", {{"KEY", "<null>"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner + "." + c.table);
        // Compared without sorting: the KEY row has to come first and the indexes after it.
        EXPECT_EQ(Run(IndexQuery(c.owner, c.table)), c.rows);
    }
}

TEST_F(CatalogLayer, IndexQueryAlsoRunsOverTheViewsWithOnlyTheKeyJoinsRewritten) {
    // Without the replacement query the lists hold the same columns, in the
    // server's order, padded to CHAR(130).
    auto sorted_lists = [](Rows rows) {
        // Puts the numbers of each list in ascending order, so that lists with the same columns
        // compare equal: 3,2 and 2,3 both become 2,3. They are sorted as integers, because as text
        // 10 would come before 2. The second field must be a list of numbers, since std::stoi
        // throws on a <null>.
        for (auto& row : rows) {
            std::string& list = row[1];
            std::vector<int> numbers;
            for (std::size_t p = 0; p < list.size();) {
                // After the last comma find returns npos, and the minimum turns that into the end
                // of the text. For 3,2 the steps are 0 to 1, then 2 to 3, and p becomes 4, which
                // ends the loop.
                const std::size_t comma = std::min(list.find(',', p), list.size());
                numbers.push_back(std::stoi(list.substr(p, comma - p)));
                p = comma + 1;
            }
            std::sort(numbers.begin(), numbers.end());
            list.clear();
            for (int n : numbers)
                list += (list.empty() ? "" : ",") + std::to_string(n);
        }
        return Sorted(rows);
    };
    // Calls the key join step directly, without a foreign key lookup; the joins between the
    // catalog views have to be resolved without one.
    const RewriteResult r = RewriteKeyJoins(IndexQuery("Sales", "Orders"));
    ASSERT_TRUE(r.changed);
    ASSERT_TRUE(r.error.empty()) << r.error;
    // Trimmed must run first, so that the padding is gone before the lists are taken apart and put
    // together again.
    EXPECT_EQ(sorted_lists(Trimmed(Query(conn_, r.sql))),
              (Rows{{"IX_Region_Customer", "2,3"}, {"KEY", "1"}, {"ix_incl", "5"}}));
}

TEST_F(CatalogLayer, ColumnsAreNumberedAsSelectStarReturnsThem) {
    // The name matches both Sales.Orders and stock.orders, as case is ignored, so the condition on
    // the creator is what keeps the x column of stock.orders out. The numbers run from 1 to 6
    // without a gap although the dropped column came first in the table. The id is not nullable
    // because it is the primary key.
    EXPECT_EQ(
        Run("select column_name, column_id, pkey, domain_id, width, scale, nulls from sys.syscolumn join "
            "sys.systable where table_name = 'orders' and creator = (select uid from dbo.sysusers where name "
            "= "
            "'Sales') order by column_id"),
        (Rows{{"id", "1", "Y", "2", "4", "0", "N"},
              {"Customer", "2", "N", "8", "255", "0", "Y"},
              {"region", "3", "N", "8", "20", "0", "Y"},
              {"amount", "4", "N", "3", "10", "2", "Y"},
              {"created", "5", "N", "13", "8", "0", "Y"},
              {"note", "6", "N", "8", "255", "0", "N"}}));
    // The sequence counts from 0 within each index, and D marks the descending created column. The
    // pattern ix% also finds IX_Region_Customer, since LIKE ignores case here too.
    EXPECT_EQ(
        Run("select index_name, sequence, column_id, \"order\" from sys.sysixcol join sys.sysindex join "
            "sys.systable where table_name = 'Orders' and sys.systable.creator > 0 and table_type = 'BASE' "
            "and index_name like 'ix%' order by 1, 2"),
        (Rows{{"IX_Region_Customer", "0", "3", "A"},
              {"IX_Region_Customer", "1", "2", "A"},
              {"ix_incl", "0", "5", "D"}}));
}

TEST_F(CatalogLayer, SchemasAreOwnersWithSystemUidsAtOrBelowZero) {
    // Both sys and SYS exist as separate schemas and are listed as such. The schema public counts
    // as a user's, with a uid above zero.
    const Rows rows = Query(conn_,
                            "select name, uid > 0 from dbo.sysusers where name in ('sys', 'SYS', 'dbo', "
                            "'pg_catalog', 'information_schema', 'public', 'Sales', 'stock') order by 1");
    EXPECT_EQ(rows, (Rows{{"SYS", "f"},
                          {"Sales", "t"},
                          {"dbo", "f"},
                          {"information_schema", "f"},
                          {"pg_catalog", "f"},
                          {"public", "t"},
                          {"stock", "t"},
                          {"sys", "f"}}));
    // Each system schema has a uid of its own.
    EXPECT_EQ(Query(conn_, "select count(distinct uid) = count(*) from dbo.sysusers"), (Rows{{"t"}}));
}

TEST_F(CatalogLayer, FunctionsOfTheDialect) {
    EXPECT_EQ(Run("SELECT DB_PROPERTY('CharSet') as CS"), (Rows{{"cp65001"}}));
    // Property names are matched without regard to case, and an unknown one gives NULL instead of
    // an error.
    EXPECT_EQ(Query(conn_, "select db_property('NAME') = current_database(), db_property('no such thing')"),
              (Rows{{"t", "<null>"}}));
    // string() joins its arguments and skips a NULL. The plus sign joins texts, while between
    // numbers it must still add: 1 + 2 stays 3.
    EXPECT_EQ(
        Query(conn_, "select string(12), string('a', 'b'), string(null::text, 'x'), 'a' + 'b' + 'c', 1 + 2"),
        (Rows{{"12", "ab", "x", "abc", "3"}}));
    // The NULL is left out of all three lists. Without an ORDER BY the values appear as they were
    // read, 3,1,2,1, and DISTINCT drops the second 1.
    EXPECT_EQ(Query(conn_,
                    "select list(v), list(v order by v), list(distinct v) from (values (3), (null), (1), "
                    "(2), (1)) t(v)"),
              (Rows{{"3,1,2,1", "1,1,2,3", "1,2,3"}}));
    // No rows, or only NULLs as in the next check, give NULL and not an empty text. An empty
    // string does count as a value, so it yields the leading comma in the third check.
    EXPECT_EQ(Query(conn_, "select list(v) from (select 1 where false) t(v)"), (Rows{{"<null>"}}));
    EXPECT_EQ(Query(conn_, "select list(v) from (values (null::int)) t(v)"), (Rows{{"<null>"}}));
    EXPECT_EQ(Query(conn_, "select list(v) from (values (''), ('a')) t(v)"), (Rows{{",a"}}));
    // The code page follows the client encoding of the session, not that of the database. It is
    // set back to UTF8 below because the later tests share this connection.
    ASSERT_EQ(Exec(conn_, "SET client_encoding = 'LATIN1'"), "");
    EXPECT_EQ(Query(conn_, "SELECT DB_PROPERTY('CharSet')"), (Rows{{"cp28591"}}));
    ASSERT_EQ(Exec(conn_, "SET client_encoding = 'UTF8'"), "");
}

TEST_F(CatalogLayer, NamesCompareWithoutRegardToCase) {
    // Expects both tables, from Sales and from stock, for one spelling that neither of them uses.
    EXPECT_EQ(Sorted(Query(
                  conn_, "select table_name from sys.systable where table_name = 'ORDERS' and creator > 0")),
              (Rows{{"Orders"}, {"orders"}}));
    EXPECT_EQ(Query(conn_, "select count(*) from sys.systable where table_name like 'ORD%' and creator > 0"),
              (Rows{{"2"}}));
}

TEST_F(CatalogLayer, KeyJoinOfUserTablesUsesTheirForeignKey) {
    // These rows stay in the shared database; inserting ids 1 and 2 into customers once more would
    // break its primary key.
    ASSERT_EQ(Exec(conn_,
                   "INSERT INTO stock.customers VALUES (1, 'x'), (2, 'y'); INSERT INTO stock.sales VALUES "
                   "(10, 1), (11, 1), (12, 2)"),
              "");
    // The join has no ON condition, so it must come from the foreign key of sales.customer_id.
    // Sales 10 and 11 belong to customer 1, which gives x a count of 2, and sale 12 gives y a
    // count of 1.
    EXPECT_EQ(
        Run("select c.name, count(*) from Stock.Sales s join stock.customers c group by c.name order by 1"),
        (Rows{{"x", "2"}, {"y", "1"}}));
    // No foreign key links these two tables, so the rewriter leaves the statement as it is and
    // reports an error instead of guessing a condition.
    const RewriteResult none =
        RewriteStatement("select * from stock.items join stock.customers", MakeForeignKeyLookup(conn_));
    EXPECT_FALSE(none.changed);
    EXPECT_FALSE(none.error.empty());
}

TEST_F(CatalogLayer, InstallsAgainOverItselfAndKeepsDependentObjects) {
    // The view depends on both a catalog view and string(). The server refuses to drop objects
    // that others depend on, and with CASCADE it would drop this view too, so a second
    // installation has to manage without either.
    ASSERT_EQ(
        Exec(conn_,
             "CREATE VIEW stock.my_tables AS SELECT table_name, string(table_id) AS id FROM sys.systable"),
        "");
    const InstallResult again = Install(conn_);
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_EQ(Query(conn_, "select count(*) from stock.my_tables where table_name = 'items'"), (Rows{{"1"}}));
    // A single entry shows that the second run replaced string() and did not add another overload
    // beside it.
    EXPECT_EQ(Query(conn_, "select count(*) from pg_proc where proname = 'string'"), (Rows{{"1"}}));
    EXPECT_EQ(Query(conn_, "select db_property('CatalogVersion')"),
              (Rows{{std::to_string(kCatalogLayerVersion)}}));
    // The other tests share this schema and expect only the objects made by the suite's setup.
    ASSERT_EQ(Exec(conn_, "DROP VIEW stock.my_tables"), "");
}

TEST_F(CatalogLayer, RefusesToInstallInsideAnOpenTransaction) {
    ASSERT_EQ(Exec(conn_, "BEGIN"), "");
    const InstallResult r = Install(conn_);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.empty());
    // Ends the transaction opened above, so that the tests that follow do not run inside it on the
    // shared connection.
    ASSERT_EQ(Exec(conn_, "ROLLBACK"), "");
}

// A database that holds an earlier, smaller layer (the first db_property
// alone) takes the full layer over it.
TEST(CatalogLayerInstall, UpgradesAnEarlierLayer) {
    test::ScratchDatabase database("dorvane_catalog_upgrade");
    if (!database.ok())
        GTEST_SKIP() << database.error();
    std::string error;
    // Declared after the database and so destroyed before it, which closes the session first.
    Conn conn = test::Connect(database.conninfo(), &error);
    ASSERT_TRUE(conn) << error;
    // The old function answers old to whatever name it is given, so the right code page below can
    // only come from the new one.
    ASSERT_EQ(Exec(conn.get(),
                   "CREATE SCHEMA sys; CREATE FUNCTION sys.db_property(name text) RETURNS text "
                   "LANGUAGE sql STABLE AS $$SELECT 'old'$$"),
              "");
    const InstallResult r = Install(conn.get());
    ASSERT_TRUE(r.ok) << r.message;
    // Called with its schema name, so the result does not depend on this session's search path.
    EXPECT_EQ(Query(conn.get(), "SELECT sys.db_property('CharSet')"), (Rows{{"cp65001"}}));
}

// A database owner without superuser rights: string() then takes arguments
// of one type family, the rest is the same, and new connections find sys on
// their path because the installer set the database's default.
TEST(CatalogLayerInstall, InstallsForAnOrdinaryDatabaseOwner) {
    test::ScratchDatabase database("dorvane_catalog_owner");
    if (!database.ok())
        GTEST_SKIP() << database.error();
    std::string error;
    Conn conn = test::Connect(database.conninfo(), &error);
    ASSERT_TRUE(conn) << error;
    // The role name is derived from the scratch database's name and quoted as a whole, since it
    // goes straight into the SQL text. Roles belong to the whole server, not to one database, so
    // this one has to be dropped separately at the end.
    const std::string role = QuoteIdentifier(database.name() + "_owner");
    const std::string role_error = Exec(conn.get(), "CREATE ROLE " + role + " NOLOGIN");
    // Lacking the right to create roles is a matter of the test login, not a fault in the layer,
    // hence a skip.
    if (!role_error.empty())
        GTEST_SKIP() << "the test login cannot create roles: " << role_error;
    ASSERT_EQ(Exec(conn.get(), "ALTER DATABASE " + QuoteIdentifier(database.name()) + " OWNER TO " + role),
              "");
    ASSERT_EQ(Exec(conn.get(), "GRANT CREATE ON SCHEMA public TO " + role), "");
    // From here on the server checks rights as for the new role, so both installations run without
    // the login's own privileges.
    ASSERT_EQ(Exec(conn.get(), "SET ROLE " + role), "");
    const InstallResult r = Install(conn.get());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(Install(conn.get()).ok);
    ASSERT_EQ(Exec(conn.get(), "RESET ROLE"), "");
    // A database's default settings are read when a session starts, so only a new connection can
    // show the path that the installer stored.
    conn.reset();

    Conn fresh = test::Connect(database.conninfo(), &error);
    ASSERT_TRUE(fresh) << error;
    EXPECT_EQ(Query(fresh.get(),
                    "select string(1), string('a', 'b'), list(string(g)) from generate_series(1, 3) g"),
              (Rows{{"1", "ab", "1,2,3"}}));
    EXPECT_EQ(Query(fresh.get(), "SELECT DB_PROPERTY('CharSet') as CS"), (Rows{{"cp65001"}}));
    // Installed twice, the database's default path names sys once.
    EXPECT_EQ(Query(fresh.get(), "show search_path"), (Rows{{"\"$user\", public, sys"}}));
    // The connect step puts sys on a path that lost it, once.
    ASSERT_EQ(Exec(fresh.get(), "SET search_path = public"), "");
    // The first call has to append sys to the path public; the second must find it there and leave
    // the path alone, so the result names it once.
    ASSERT_EQ(Exec(fresh.get(), std::string(SessionSetupSql())), "");
    ASSERT_EQ(Exec(fresh.get(), std::string(SessionSetupSql())), "");
    EXPECT_EQ(Query(fresh.get(), "show search_path"), (Rows{{"public, sys"}}));
    // This session is closed and another opened on the server's own connection string, because a
    // session cannot drop the database it is connected to.
    fresh.reset();
    Conn admin = test::Connect(test::ServerConninfo(), &error);
    ASSERT_TRUE(admin) << error;
    // The database goes first: the role owns it and the objects installed in it, and the server
    // does not drop a role that still owns anything. FORCE ends sessions that are still connected.
    Exec(admin.get(), "DROP DATABASE IF EXISTS " + QuoteIdentifier(database.name()) + " WITH (FORCE)");
    Exec(admin.get(), "DROP ROLE IF EXISTS " + role);
}

}  // namespace
}  // namespace dblib::catalog
