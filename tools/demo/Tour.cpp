// The tour of the components (see Tour.h). Each step is one function that
// prints its heading and what happened; they share the database component
// and the tables that the first step makes afresh (MakeTables), so a step's
// lines depend only on the steps before it, never on an earlier run.
#include "Tour.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ASADbTables.h"
#include "vcl/DataSource.h"
#include "vcl/SysUtils.h"

namespace dorvane::demo {

namespace {

using namespace vcl;

// The component names by which datasets find their database.
constexpr const char* kMain = "tour";
// A second name, because step 6 has two connections open at once and its check query must read
// through the other one.
constexpr const char* kOther = "tour_other";

// The function bodies in MakeTables spell out public.tour_order and public.tour_customer again, so
// a rename has to be made there as well.
constexpr const char* kCustomers = "public.tour_customer";
constexpr const char* kOrders = "public.tour_order";

// One line of a message: the database errors carry the server's text on a
// line of its own.
std::string OneLine(std::string text) {
    // Pairs go first, while they still stand together: "refused\r\nrow changed" becomes "refused:
    // row changed". The search resumes at the replacement, which holds no line break, so the loop
    // ends.
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) {
        text.replace(at, 2, ": ");
    }
    // Single breaks that were no part of a pair become blanks, which keeps the length of the text.
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

// A null shows as "-", so that it can be told from a real 0.00; an amount of 0.3 shows as "0.30".
std::string Money(TField* field) {
    return field->IsNull() ? std::string("-") : FormatCurr("0.00", field->AsCurrency());
}

// A field's value (a decimal with its two places) padded to width.
std::string Cell(TField* field, int width) {
    // The field's type decides, not its name, so a decimal column gets two places wherever it is
    // printed. The width is a minimum: a longer value is kept whole and pushes the rest of the
    // line to the right, and a width of 0 means no padding. Lengths are counted in bytes.
    std::string text = field->DataType() == ftBCD ? Money(field) : field->AsString();
    // The size is compared as a signed number; the subtraction below runs just when width is the
    // larger, so it cannot wrap around.
    if (static_cast<int>(text.size()) < width) {
        text.append(static_cast<size_t>(width) - text.size(), ' ');
    }
    return text;
}

// One column of a printed line: the field to look up by name and the least width of its cell. The
// last column of a line can have width 0, since trailing blanks are cut anyway.
struct Column {
    const char* field;
    int width;
};

// The current record, indented, as the columns say.
void PrintRecord(TDataSet& data, std::initializer_list<Column> columns) {
    std::string line = "   ";
    for (const Column& c : columns) {
        line += Cell(data.FieldByName(c.field), c.width) + " ";
    }
    // Padding of the last cells is cut off. The empty test comes first because back() on an empty
    // string is undefined.
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    std::printf("%s\n", line.c_str());
}

// Every record from the first on.
void PrintRecords(TDataSet& data, std::initializer_list<Column> columns) {
    // This moves the dataset's cursor and leaves it at the end, so a caller that needs a certain
    // record afterwards has to go there again. An empty dataset prints nothing.
    for (data.First(); !data.Eof(); data.Next()) {
        PrintRecord(data, columns);
    }
}

constexpr std::initializer_list<Column> kCustomerColumns = {
    {"id", 2}, {"name", 16}, {"city", 12}, {"balance", 8}};

// Takes the first line without its newline and ignores what follows. A missing or unreadable file
// leaves the string empty too, so those cases and an empty first line end in the same exception,
// which names the file but not its contents.
std::string ReadPassword(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string password;
    std::getline(in, password);
    if (password.empty()) {
        throw std::runtime_error("no password in " + file.string());
    }
    return password;
}

// The steps in their order and the two connections they share. Datasets are local to a step and
// find their connection by name, so Login has to come first: it names and opens db_ and makes the
// tables. Later steps see what earlier ones wrote (step 6 changes customer 2, step 9 the notes of
// customer 1, step 10 the orders), so moving a step can change what others print.
class Tour {
  public:
    explicit Tour(const TourPlace& place) : place_(place), db_(nullptr), other_(nullptr) {}

    void Run() {
        Step("1. A database component logs in", [&] { Login(); });
        Step("2. A table in the order of its primary key", [&] { TableInKeyOrder(); });
        Step("3. A key search and a range", [&] { KeySearchAndRange(); });
        Step("4. A filter", [&] { Filter(); });
        Step("5. A master and its detail", [&] { MasterDetail(); });
        Step("6. An edit that another connection got to first", [&] { ConflictAndRetry(); });
        Step("7. A query with parameters", [&] { QueryWithParameters(); });
        Step("8. Stored procedures", [&] { StoredProcedures(); });
        Step("9. A memo through a blob stream", [&] { Memo(); });
        Step("10. Cached updates through an update object", [&] { CachedUpdatesWithUpdateObject(); });
        // Step 6 closes other_ itself when it succeeds; this call leaves no doubt about it before
        // the last line is printed. If a step throws, these closes are skipped and the members'
        // destructors take over.
        other_.Close();
        db_.Close();
        std::printf("\nDone: both connections closed. examples/ holds a program for each component.\n");
    }

  private:
    // Prints the heading, runs the step and names the step in its failure.
    template <typename Body>
    void Step(const char* heading, Body body) {
        // The heading is out before the body runs, so the output shows which step was under way
        // when an error follows.
        std::printf("\n%s\n", heading);
        try {
            body();
        } catch (const std::exception& e) {
            // The new exception carries text alone: the original type is lost here, so a step that
            // must tell errors apart, as step 6 does, has to catch them in its own body.
            throw std::runtime_error(std::string(heading) + ": " + OneLine(e.what()));
        }
    }

    // A database component for the tour's database that logs in through
    // OnLogin: the password comes from the password file when the
    // connection is made and is kept nowhere else.
    void SetUpDatabase(TASADatabase& db, const char* name) {
        // The client library of the 7.x generation (the components would
        // take the oldest one installed).
        db.SetASAVersion(vASA70);
        // The version is read back after it is set, so a library that did not load is reported
        // here, by file name, and not later as a failed connection.
        if (db.ASAVersion() != vASA70) {
            throw std::runtime_error(std::string("the client library ") + LibraryFileName(vASA70) +
                                     " could not be loaded");
        }
        // This is the name that Table() and the queries pass to SetDatabaseName; it is a component
        // name, while the server's own database name goes into the parameters below.
        db.SetDatabaseName(name);
        db.SetDataBaseFile(place_.directory.string());
        db.Params()->SetValues("DatabaseName", place_.databaseName);
        db.SetUserName("dba");
        // The local server stops a few seconds after the last connection.
        db.Params()->SetValues("AutoStop", "YES");
        db.SetLoginPrompt(true);
        // The handler captures this, so the Tour must stay where it is as long as either database
        // can connect. The password goes into the login list handed to the handler, not into
        // db.Params(). ReadPassword comes before the printing: when it throws, no line claims that
        // a password was read.
        db.SetOnLogin([this](TASADatabase* database, TStrings* login) {
            login->SetValues("PWD", ReadPassword(place_.passwordFile));
            std::printf("   OnLogin of %s: user %s, password read from %s\n",
                        database->DatabaseName().c_str(), login->Values("UID").c_str(),
                        place_.passwordFile.c_str());
        });
    }

    void Login() {
        SetUpDatabase(db_, kMain);
        std::printf("   TASADatabase %s, LoginPrompt on, user %s, no password in its parameters\n",
                    db_.DatabaseName().c_str(), db_.UserName().c_str());
        // Open is what calls the OnLogin handler, so its line appears between the two printed
        // here. MakeTables needs the open connection and comes last.
        db_.Open();
        std::printf("   %s is connected to database %s in %s through %s\n", db_.DatabaseName().c_str(),
                    place_.databaseName.c_str(), place_.directory.c_str(), LibraryFileName(db_.ASAVersion()));
        MakeTables();
    }

    // The tour's tables and functions, made afresh on every run.
    void MakeTables() {
        // The orders go first because they reference the customers; the server would refuse to
        // drop a table that a foreign key still points to. "if exists" covers the first run, when
        // neither table is there.
        db_.Execute("drop table if exists " + std::string(kOrders));
        db_.Execute("drop table if exists " + std::string(kCustomers));
        db_.Execute(std::string("create table ") + kCustomers +
                    " (id integer primary key, name varchar(30) not null, city varchar(20),"
                    " balance numeric(10,2), notes text)");
        // The later steps count on these rows: ids 1 to 6 without gaps, no id 7 for the failing
        // key search, and notes left null until step 9 fills them for customer 1.
        db_.Execute(
            std::string("insert into ") + kCustomers +
            " (id, name, city, balance) values"
            " (1, 'Ada Lovelace', 'London', 1843.00), (2, 'Alan Turing', 'Manchester', 1936.50),"
            " (3, 'Grace Hopper', 'New York', 1952.25), (4, 'Edsger Dijkstra', 'Rotterdam', 1959.75),"
            " (5, 'Barbara Liskov', 'Los Angeles', 1987.10), (6, 'Tim Berners-Lee', 'London', 1989.00)");
        db_.Execute(std::string("create table ") + kOrders +
                    " (id integer primary key, customer_id integer not null references " + kCustomers +
                    ", item varchar(30) not null, amount numeric(10,2) not null)");
        // Step 5 orders the detail table by customer_id, and this index provides that order.
        db_.Execute(std::string("create index tour_order_customer on ") + kOrders + " (customer_id)");
        // Customer 6 has no order on purpose of the steps that follow: step 5 prints "no orders"
        // for it and step 8 gets a total of zero. The new row of step 10 then belongs to it.
        db_.Execute(std::string("insert into ") + kOrders +
                    " values (10, 1, 'Engine notes', 120.50), (11, 1, 'Punched cards', 8.25),"
                    " (20, 2, 'Bombe rotors', 990.00), (30, 3, 'COBOL manual', 42.00),"
                    " (31, 3, 'Nanosecond wire', 0.30), (40, 4, 'Semaphores', 15.00),"
                    " (50, 5, 'CLU compiler', 75.00)");
        // sum over no rows is null, so coalesce makes it 0; count yields a bigint and is cast to
        // match the integer output. Customer 1 gives 2 orders and 120.50 + 8.25 = 128.75. Both
        // functions come after the tables, which their bodies name.
        db_.Execute(
            "create or replace function public.tour_customer_totals(customer integer, out orders integer,"
            " out total numeric) language sql as $$ select count(*)::integer, coalesce(sum(amount), 0)"
            " from public.tour_order where customer_id = customer $$");
        // The comparison is strict, so an order of exactly the lowest amount is left out. With 50
        // it returns 990.00, 120.50 and 75.00, the largest first.
        db_.Execute(
            "create or replace function public.tour_orders_over(lowest numeric)"
            " returns table(item varchar, customer varchar, amount numeric) language sql as $$"
            " select o.item, c.name, o.amount from public.tour_order o join public.tour_customer c"
            " on c.id = o.customer_id where o.amount > lowest order by o.amount desc $$");
        std::printf("   made afresh: tables %s and %s,\n", kCustomers, kOrders);
        std::printf("   functions tour_customer_totals and tour_orders_over\n");
    }

    // A table named with its owner, opened by name.
    std::unique_ptr<TASATable> Table(const char* name) {
        // The table has no owner component, so the unique_ptr alone frees it. It is returned
        // closed, because callers still set such things as the index, the master or cached updates
        // before they open it.
        auto table = std::make_unique<TASATable>(nullptr);
        table->SetDatabaseName(kMain);
        table->SetTableName(name);
        return table;
    }

    void TableInKeyOrder() {
        auto customers = Table(kCustomers);
        customers->Open();
        std::printf("   TASATable %s, %d records, first to last:\n", kCustomers, customers->RecordCount());
        PrintRecords(*customers, kCustomerColumns);
        // Bof turns true when Prior is called on the first record, not on reaching it, so each id
        // is printed once: 6 5 4 3 2 1.
        customers->Last();
        std::printf("   and from the last back to the first:");
        for (; !customers->Bof(); customers->Prior()) {
            std::printf(" %s", customers->FieldByName("id")->AsString().c_str());
        }
        std::printf("\n");
    }

    void KeySearchAndRange() {
        auto customers = Table(kCustomers);
        customers->Open();
        // The values are matched against the fields of the current index, here the primary key id;
        // 4 is Edsger Dijkstra.
        const bool found = customers->FindKey({Variant(4)});
        std::printf("   FindKey(4) %s: %s\n", found ? "finds" : "does not find",
                    customers->FieldByName("name")->AsString().c_str());
        // A search that fails leaves the cursor where it was, so the name printed next is again
        // that of customer 4.
        const bool seven = customers->FindKey({Variant(7)});
        std::printf("   FindKey(7) %s %s\n", seven ? "finds" : "finds nothing; the table is still on",
                    customers->FieldByName("name")->AsString().c_str());
        // Both ends belong to the range: ids 2, 3 and 4 remain, and RecordCount counts just those
        // 3 until CancelRange brings back the 6.
        customers->SetRange({Variant(2)}, {Variant(4)});
        std::printf("   SetRange(2, 4) leaves %d records:\n", customers->RecordCount());
        PrintRecords(*customers, kCustomerColumns);
        customers->CancelRange();
        std::printf("   CancelRange shows all %d again\n", customers->RecordCount());
    }

    void Filter() {
        auto customers = Table(kCustomers);
        customers->Open();
        // The asterisk at the end makes this a match on the beginning of the city. London and Los
        // Angeles fit once case is ignored; the balance then drops customer 1 with 1843.00, which
        // leaves customers 5 and 6.
        customers->SetFilterText("city = 'l*' and balance > 1900");
        customers->SetFilterOptions({foCaseInsensitive});
        customers->SetFiltered(true);
        std::printf("   Filter \"%s\", case-insensitive:\n", customers->Filter().c_str());
        PrintRecords(*customers, kCustomerColumns);
        customers->SetFiltered(false);
        std::printf("   Filtered off: %d records\n", customers->RecordCount());
    }

    void MasterDetail() {
        auto customers = Table(kCustomers);
        customers->Open();
        // Declared between the two tables, so that on any way out, an exception included, orders
        // is destroyed before the source it points to, and the source before customers.
        TDataSource source(nullptr);
        source.SetDataSet(customers.get());
        auto orders = Table(kOrders);
        // The index field of the detail and the master field are paired by position: customer_id
        // takes the value of the master's current id. The link is set up before Open, so the
        // detail starts out on the orders of the first customer.
        orders->SetIndexFieldNames("customer_id");
        orders->SetMasterSource(&source);
        orders->SetMasterFields("id");
        orders->Open();
        std::printf("   %s follows %s through customer_id = id:\n", kOrders, kCustomers);
        // Moving the master is enough: the source passes the move on and orders then holds the new
        // customer's rows, without being reopened here. For customer 1 the line reads "Ada
        // Lovelace: Engine notes (120.50) Punched cards (8.25)".
        for (customers->First(); !customers->Eof(); customers->Next()) {
            std::string line = "   " + customers->FieldByName("name")->AsString() + ":";
            if (orders->IsEmpty()) {
                line += " no orders";
            }
            for (orders->First(); !orders->Eof(); orders->Next()) {
                line += " " + orders->FieldByName("item")->AsString() + " (" +
                        Money(orders->FieldByName("amount")) + ")";
            }
            std::printf("%s\n", line.c_str());
        }
        orders->Close();
        orders->SetMasterSource(nullptr);
    }

    // Cached edits are written when they are applied; a row that another
    // connection changed since it was read is refused then, and written once
    // the table has read it again and the edit is made anew.
    void ConflictAndRetry() {
        SetUpDatabase(other_, kOther);
        other_.Open();
        std::printf("   a second TASADatabase, %s, is connected as well\n", other_.DatabaseName().c_str());

        auto customers = Table(kCustomers);
        // Set before Open, so that from the first edit on Post puts a change in the cache and not
        // on the server.
        customers->SetCachedUpdates(true);
        customers->Open();
        customers->FindKey({Variant(2)});
        // Works on the current record, so customer 2 must be found before each call. It adds to
        // the balance as last read: the first call makes 2036.50 of 1936.50, and so does the
        // second, since the first was cancelled in between.
        const auto raiseBalance = [&] {
            customers->Edit();
            TField* balance = customers->FieldByName("balance");
            balance->SetAsCurrency(balance->AsCurrency() + Currency(100));
            customers->Post();
        };
        raiseBalance();
        std::printf("   %s: balance raised by 100.00 to %s, cached\n",
                    customers->FieldByName("name")->AsString().c_str(),
                    Money(customers->FieldByName("balance")).c_str());

        // This runs on the other connection while the first one's edit is still just cached. It
        // changes the city, not the balance: the refusal below shows that a row counts as changed
        // even when the other edit touched a different column.
        const int moved =
            other_.Execute(std::string("update ") + kCustomers + " set city = 'Wilmslow' where id = 2");
        std::printf("   meanwhile %s moves Alan Turing to Wilmslow (%d row, committed)\n", kOther, moved);
        bool refused = false;
        // Here the refusal is the wanted outcome. Other kinds of exception pass through and fail
        // the step, and so does an update that goes through, by way of the flag.
        try {
            customers->ApplyUpdates();
        } catch (const EDatabaseError& e) {
            refused = true;
            std::printf("   ApplyUpdates refused: %s\n", OneLine(e.what()).c_str());
        }
        if (!refused) {
            throw std::runtime_error("ApplyUpdates wrote over the change of another connection");
        }
        // The order matters: the cached edit is dropped first, then the rows are read again, and
        // the record is searched anew because the cursor may have moved. The line then shows
        // Wilmslow and the old 1936.50.
        customers->CancelUpdates();
        customers->Refresh();
        customers->FindKey({Variant(2)});
        std::printf("   CancelUpdates and Refresh: %s, %s, %s\n",
                    customers->FieldByName("name")->AsString().c_str(),
                    customers->FieldByName("city")->AsString().c_str(),
                    Money(customers->FieldByName("balance")).c_str());
        raiseBalance();
        customers->ApplyUpdates();
        // ApplyUpdates sends the change; CommitUpdates then clears it from the cache, where it
        // would otherwise still count as pending.
        customers->CommitUpdates();
        std::printf("   the same edit again, applied: balance %s\n",
                    Money(customers->FieldByName("balance")).c_str());

        // Reading through the other connection proves that the change was committed and not merely
        // visible to its own connection. Both edits are there: Wilmslow and 2036.50.
        TASAQuery check(nullptr);
        check.SetDatabaseName(kOther);
        check.SQL()->SetText(std::string("select name, city, balance from ") + kCustomers + " where id = 2");
        check.Open();
        std::printf("   %s reads:\n", kOther);
        PrintRecord(check, {{"name", 16}, {"city", 12}, {"balance", 8}});
        check.Close();
        // The query that uses this connection is closed before it.
        other_.Close();
    }

    void QueryWithParameters() {
        TASAQuery query(nullptr);
        query.SetDatabaseName(kMain);
        query.SQL()->SetText(
            std::string("select c.name, o.item, o.amount from ") + kOrders + " o join " + kCustomers +
            " c on c.id = o.customer_id where o.amount between :low and :high order by o.amount");
        std::printf("   TASAQuery with %d parameters, :low and :high\n", query.ParamCount());
        const struct {
            double low;
            double high;
        } bounds[] = {{10, 100}, {100, 1000}};
        // The same query runs twice; it is closed in between so that the next Open takes the new
        // values. between includes both ends: 10 to 100 finds 15.00, 42.00 and 75.00, and 100 to
        // 1000 finds 120.50 and 990.00.
        for (const auto& b : bounds) {
            query.ParamByName("low")->SetAsFloat(b.low);
            query.ParamByName("high")->SetAsFloat(b.high);
            query.Open();
            std::printf("   amounts from %s to %s: %d orders\n", FormatFloat("0.00", b.low).c_str(),
                        FormatFloat("0.00", b.high).c_str(), query.RecordCount());
            PrintRecords(query, {{"amount", 7}, {"item", 14}, {"name", 0}});
            query.Close();
        }
    }

    void StoredProcedures() {
        TASAStoredProc totals(nullptr);
        totals.SetDatabaseName(kMain);
        totals.SetProcName("public.tour_customer_totals");
        // The parameters are not declared anywhere here: Prepare has to come before ParamCount and
        // ParamByName, which work on the list it fills in.
        totals.Prepare();
        std::string args;
        for (int i = 0; i < totals.ParamCount(); ++i) {
            TParam* p = totals.Params()->Items(i);
            args += (i > 0 ? ", " : "") + p->Name() + (p->ParamType() == ptOutput ? " (out)" : "");
        }
        std::printf("   TASAStoredProc %s takes %s\n", totals.StoredProcName().c_str(), args.c_str());
        for (int customer : {1, 3, 6}) {
            totals.ParamByName("customer")->SetAsInteger(customer);
            // The results come back as output parameters, so ExecProc is used and there is no
            // cursor to close. Customer 3 gives 2 orders and 42.30, customer 6 gives 0 and 0.00.
            totals.ExecProc();
            std::printf("   ExecProc for customer %d: orders %s, total %s\n", customer,
                        totals.ParamByName("orders")->AsString().c_str(),
                        FormatCurr("0.00", totals.ParamByName("total")->AsCurrency()).c_str());
        }
        totals.UnPrepare();

        TASAStoredProc over(nullptr);
        over.SetDatabaseName(kMain);
        over.SetProcName("public.tour_orders_over");
        over.Prepare();
        over.ParamByName("lowest")->SetAsFloat(50);
        // This function returns rows, so it is opened and read like a query.
        over.Open();
        std::printf("   TASAStoredProc %s(50) returns %d rows:\n", over.StoredProcName().c_str(),
                    over.RecordCount());
        PrintRecords(over, {{"amount", 7}, {"item", 14}, {"customer", 0}});
        over.Close();
        over.UnPrepare();
    }

    void Memo() {
        const std::vector<std::string> lines = {
            "The Analytical Engine weaves algebraic patterns",
            "just as the Jacquard loom weaves flowers and leaves.",
        };
        auto customers = Table(kCustomers);
        customers->Open();
        customers->FindKey({Variant(1)});
        TField* notes = customers->FieldByName("notes");
        std::printf("   notes, a text column, is a %s field (TextCapacity=0 in SQLCONNECT)\n",
                    FieldTypeName(notes->DataType()));
        customers->Edit();
        int64_t written = 0;
        {
            // The record must be in edit mode before a stream can write to its field, and the
            // inner block ends the stream before Post stores the record.
            auto stream = customers->CreateBlobStream(notes, bmWrite);
            for (const std::string& line : lines) {
                const std::string piece = line + "\n";
                // What Write reports is added up, not what was asked for. With their newlines the
                // two lines make 48 + 53 = 101 bytes.
                written += stream->Write(piece.data(), static_cast<int64_t>(piece.size()));
            }
        }
        customers->Post();
        std::printf("   wrote %lld bytes in %zu pieces through a TASABlobStream, posted\n",
                    static_cast<long long>(written), lines.size());

        // A fresh query fetches the text from the server, where the open table could answer from
        // its own record.
        TASAQuery reread(nullptr);
        reread.SetDatabaseName(kMain);
        reread.SQL()->SetText(std::string("select id, notes from ") + kCustomers + " where id = :id");
        reread.ParamByName("id")->SetAsInteger(1);
        reread.Open();
        auto* memo = dynamic_cast<TBlobField*>(reread.FieldByName("notes"));
        // The stream below needs a TBlobField; the cast gives null when the column arrives as an
        // ordinary text field, which the setting made in RunTour is there to prevent.
        if (memo == nullptr) {
            throw std::runtime_error("notes is no blob field");
        }
        std::string text;
        {
            TASABlobStream in(memo, bmRead);
            // The buffer gets the full size first and is then cut to the count that Read returned,
            // so a short read leaves no zero bytes at the end.
            text.resize(static_cast<size_t>(in.GetBlobSize()));
            text.resize(static_cast<size_t>(in.Read(text.data(), static_cast<int64_t>(text.size()))));
        }
        std::printf(
            "   a new query reads it back through a TASABlobStream: %zu bytes, %s\n", text.size(),
            text == memo->AsString() ? "as the field's AsString has them" : "NOT the field's AsString");
        // Prints up to each newline; text after the last one would not appear, but both written
        // lines end in one.
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            std::printf("   | %s\n", text.substr(at, end - at).c_str());
        }
        reread.Close();
    }

    // A join cannot be written through, so the update object holds a
    // statement for each kind of change; the changes wait in the dataset's
    // log until ApplyUpdates writes them in one transaction.
    void CachedUpdatesWithUpdateObject() {
        TASAQuery query(nullptr);
        query.SetDatabaseName(kMain);
        query.SQL()->SetText(std::string("select o.id, o.item, o.amount, c.name from ") + kOrders + " o, " +
                             kCustomers + " c where c.id = o.customer_id order by o.id");
        TASAUpdateSQL update(nullptr);
        // A parameter named after a field takes its current value, and the old_ prefix its value
        // before the edit, so the row is still found if the id itself was changed.
        update.ModifySQL()->SetText(std::string("update ") + kOrders +
                                    " set item = :item, amount = :amount where id = :old_id");
        // The join selects no customer_id, so the insert supplies it as a constant: new orders go
        // to customer 6.
        update.InsertSQL()->SetText(std::string("insert into ") + kOrders +
                                    " (id, customer_id, item, amount) values (:id, 6, :item, :amount)");
        update.DeleteSQL()->SetText(std::string("delete from ") + kOrders + " where id = :old_id");
        query.SetUpdateObject(&update);
        query.SetCachedUpdates(true);
        query.Open();

        // The first row by id is order 10, whose amount goes from 120.50 to 99.50. Order 31 is
        // then deleted and order 60 appended; each Post and Delete reaches just the log.
        query.First();
        query.Edit();
        query.FieldByName("amount")->SetAsCurrency(Currency(99.5));
        query.Post();
        query.Locate("id", Variant(31), {});
        query.Delete();
        query.Append();
        query.FieldByName("id")->SetAsInteger(60);
        query.FieldByName("item")->SetAsString("Web browser");
        query.FieldByName("amount")->SetAsCurrency(Currency(1990));
        query.Post();
        // Used before and after the changes are written. The appended row has no customer name at
        // first, because the join that supplies it has not run for that row yet.
        const auto show = [&](TASAQuery& q) {
            for (q.First(); !q.Eof(); q.Next()) {
                const char* mark = "";
                switch (q.UpdateStatus()) {
                    case usModified:
                        mark = "(changed)";
                        break;
                    case usInserted:
                        mark = "(new)";
                        break;
                    default:
                        break;
                }
                std::string line = vcl::Format(
                    "   %-2s %-16s %7s %-16s %s",
                    {q.FieldByName("id")->AsString(), q.FieldByName("item")->AsString(),
                     Money(q.FieldByName("amount")), q.FieldByName("name")->AsString(), std::string(mark)});
                // No empty test is needed here, since the line contains an id, which is a primary
                // key and so not null.
                while (line.back() == ' ') {
                    line.pop_back();
                }
                std::printf("%s\n", line.c_str());
            }
        };
        std::printf("   a join of the orders and their customers, written through TASAUpdateSQL:\n");
        std::printf("   one change, one delete and one append wait in the log\n");
        show(query);
        // OrderIds asks the server with a query of its own and so sees nothing of the log: 10 11
        // 20 30 31 40 50.
        std::printf("   orders on the server still: %s\n", OrderIds().c_str());

        // The query must belong to this database component. Afterwards the ids are 10 11 20 30 40
        // 50 60.
        db_.ApplyUpdates({&query});
        std::printf("   TASADatabase::ApplyUpdates writes them in one transaction: %s\n", OrderIds().c_str());
        // Reopening runs the join again: the marks are gone and order 60 now shows Tim
        // Berners-Lee.
        query.Close();
        query.Open();
        std::printf("   the query opened again:\n");
        show(query);
        query.Close();
    }

    // The ids of the orders on the server, in order.
    std::string OrderIds() {
        TASAQuery ids(nullptr);
        ids.SetDatabaseName(kMain);
        ids.SQL()->SetText(std::string("select id from ") + kOrders + " order by id");
        ids.Open();
        std::string text;
        // Open already stands on the first row, so no First is needed; an empty table gives an
        // empty string.
        for (; !ids.Eof(); ids.Next()) {
            text += (text.empty() ? "" : " ") + ids.FieldByName("id")->AsString();
        }
        return text;
    }

    // A reference, not a copy: the place has to outlive the Tour. In RunTour it does, as the
    // caller's argument lasts until the call returns.
    const TourPlace& place_;
    TASADatabase db_;
    TASADatabase other_;
};

}  // namespace

void RunTour(const TourPlace& place) {
    // The client library reads its settings from SQLCONNECT when it connects:
    // with a text capacity of 0, text without a declared length (the notes
    // column) is a long value, a memo field, read and written in pieces.
    const char* given = std::getenv("SQLCONNECT");
    // The value is copied before setenv, which may invalidate the pointer from getenv. Settings
    // already given are kept and ours goes last: "A=1" becomes "A=1;TextCapacity=0", and an unset
    // or empty variable becomes "TextCapacity=0". The change holds for the whole process and must
    // precede the first connection.
    const std::string settings =
        given != nullptr && *given != '\0' ? std::string(given) + ";" : std::string();
    ::setenv("SQLCONNECT", (settings + "TextCapacity=0").c_str(), 1);
    Tour tour(place);
    tour.Run();
}

}  // namespace dorvane::demo
