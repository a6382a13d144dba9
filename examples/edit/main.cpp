// Edits a table with TASATable: Edit/Post, an edit cancelled, Insert and
// Append, Delete; then an edit kept in the table's cached updates while a
// second TASADatabase changes the same row first: ApplyUpdates refuses it
// with the record-changed error (an EASADatabaseError with its code), and
// after Refresh the same edit, made again, goes through.
//
//   example_edit [DIR DBN PASSWORD_FILE]
//
// The database, as for example_connect; without arguments, the build's test
// database.
#include <cstdio>
#include <string>

#include "ASADbTables.h"
#include "ExampleDatabase.h"

using namespace dorvane;

namespace {

void Show(TASATable& t, const char* title) {
    std::printf("%s:", title);
    for (t.First(); !t.Eof(); t.Next()) {
        std::printf(" %d %s %d;", t.FieldByName("id")->AsInteger(), t.FieldByName("name")->AsString().c_str(),
                    t.FieldByName("stock")->AsInteger());
    }
    std::printf("\n");
}

// A message on one line: the server's text follows on lines of its own.
std::string OneLine(std::string text) {
    for (size_t at = 0; (at = text.find_first_of("\r\n", at)) != std::string::npos;) {
        const size_t end = text.find_first_not_of("\r\n", at);
        text.replace(at, end == std::string::npos ? std::string::npos : end - at, ": ");
    }
    return text;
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
        db.Execute("drop table if exists public.example_stock");
        db.Execute(
            "create table public.example_stock (id integer primary key, name varchar(20), stock integer)");
        db.Execute(
            "insert into public.example_stock values (1, 'bolts', 10), (2, 'nuts', 20), (3, 'screws', 30)");

        TASATable stock(nullptr);
        stock.SetDatabaseName("example");
        stock.SetTableName("public.example_stock");
        stock.Open();

        // Each Post writes the record; Cancel forgets the changes.
        stock.First();
        stock.Edit();
        stock.FieldByName("stock")->SetAsInteger(11);
        stock.Post();
        stock.Next();
        stock.Edit();
        stock.FieldByName("name")->SetAsString("never written");
        stock.Cancel();
        stock.Insert();
        stock.FieldByName("id")->SetAsInteger(4);
        stock.FieldByName("name")->SetAsString("washers");
        stock.FieldByName("stock")->SetAsInteger(40);
        stock.Post();
        stock.Append();
        stock.FieldByName("id")->SetAsInteger(5);
        stock.FieldByName("name")->SetAsString("rivets");
        stock.FieldByName("stock")->SetAsInteger(50);
        stock.Post();
        stock.FindKey({vcl::Variant(3)});
        stock.Delete();
        Show(stock, "after the edits");
        stock.Close();

        // A second connection, as another user would be.
        vcl::TStringList otherParams;
        otherParams.Assign(&params);
        TASADatabase other(nullptr);
        other.SetASAVersion(vASA70);
        other.SetDatabaseName("example_other");
        other.SetParams(&otherParams);
        other.Open();

        // The edit waits in the table's log; meanwhile the other user
        // changes the row, so writing the edit now would overwrite theirs.
        stock.SetCachedUpdates(true);
        stock.Open();
        const auto takeOne = [&stock] {
            stock.FindKey({vcl::Variant(2)});
            stock.Edit();
            stock.FieldByName("stock")->SetAsInteger(stock.FieldByName("stock")->AsInteger() - 1);
            stock.Post();
        };
        takeOne();
        other.Execute("update public.example_stock set stock = 25 where id = 2");
        try {
            stock.ApplyUpdates();
            std::fprintf(stderr, "ApplyUpdates wrote over the other user's change\n");
            return 1;
        } catch (const EASADatabaseError& e) {
            // The engine's code, and the server's own (-208: the row changed).
            std::printf("refused (error code 0x%04X, native error %d): %s\n",
                        static_cast<unsigned>(e.ErrorCode()), e.NativeError(), OneLine(e.what()).c_str());
        }
        // Read the row as it is now and make the edit again.
        stock.CancelUpdates();
        stock.Refresh();
        takeOne();
        stock.ApplyUpdates();
        stock.CommitUpdates();
        stock.SetCachedUpdates(false);
        Show(stock, "after the retry");
        stock.Close();
        other.Close();

        db.Execute("drop table public.example_stock");
        db.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
