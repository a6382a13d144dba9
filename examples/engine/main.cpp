// The engine facade on a local database: binds the client library by its file
// name, connects (the database's server starts on demand and stops after the
// last client), makes a small table of its own on first use and walks it in key
// order.
//
//   example_engine DIR DBN PASSWORD_FILE
//
// DIR is a local database made by dorvane-dbinit (the demo's is
// ~/.local/share/dorvane/demo, DBN demo), PASSWORD_FILE holds the password of
// its login dba on its first line.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ASAAccess.h"
#include "ASAConsts.h"
#include "ASATYPES.h"
#include "vcl/Classes.h"

using namespace dorvane;

namespace {

// A table of the example's own, filled when it is empty.
const char* const kCreatePeople =
    "create table if not exists example_people (id serial primary key, name varchar(30) not null, "
    "city varchar(20))";
const char* const kFillPeople =
    "insert into example_people (name, city) select v.name, v.city from (values ('Ada Lovelace', 'London'), "
    "('Alan Turing', 'Manchester'), ('Grace Hopper', 'New York')) as v(name, city) "
    "where not exists (select 1 from example_people)";

// A failed engine call becomes an exception with the server's message.
void Check(TSQLAnywhere& engine, DBIResult result, const char* what) {
    if (result != vcl::DBIERR_NONE) {
        throw std::runtime_error(std::string(what) + ": " + engine.LastNativeMessage());
    }
}

std::string ReadPassword(const char* file) {
    std::ifstream in(file);
    std::string password;
    std::getline(in, password);
    if (password.empty()) {
        throw std::runtime_error(std::string("no password in ") + file);
    }
    return password;
}

void Run(const std::string& dir, const std::string& dbn, const std::string& password) {
    isASA70 = true;
    LoadSQLLibrary("DBLIB7.DLL");  // binds libdblib7.so, found beside libDorvane5.so
    if (!SQLLibraryBound()) {
        throw std::runtime_error("libdblib7.so was not found");
    }

    TSQLAnywhere engine;
    vcl::TStringList params;
    params.Add("UID=dba");
    params.Add("PWD=" + password);
    params.Add("DatabaseName=" + dbn);
    params.Add("DatabaseFile=" + dir);  // a local database: its server starts on demand
    params.Add("AutoStop=YES");  // also ON, TRUE, 1; NO, OFF, FALSE, 0
    hDBIDb db = nullptr;
    Check(engine, engine.OpenDatabase(dbiREADWRITE, dbiOPENSHARED, &params, db), "connect");
    Check(engine, engine.QExecDirect(db, vcl::qrylangSQL, kCreatePeople, nullptr), "create");
    Check(engine, engine.QExecDirect(db, vcl::qrylangSQL, kFillPeople, nullptr), "fill");

    // Named with its owner, the table opens in the order of its primary key.
    hDBICur table = nullptr;
    Check(engine,
          engine.OpenTable(db, "public.example_people", nullptr, nullptr, nullptr, 0, dbiREADWRITE,
                           dbiOPENSHARED, vcl::xltFIELD, false, nullptr, table),
          "open example_people");
    CURProps props{};
    Check(engine, engine.GetCursorProps(table, props), "cursor properties");
    std::vector<FLDDesc> fields(props.iFields);
    Check(engine, engine.GetFieldDescs(table, fields.data()), "field descriptors");
    std::vector<uint8_t> record(props.iRecBufSize);
    std::vector<char> name(fields[1].iLen + 1u);  // field 2, name: its text and a terminator
    for (;;) {
        const DBIResult result = engine.GetNextRecord(table, dbiNOLOCK, record.data(), nullptr);
        if (result == vcl::DBIERR_EOF) {
            break;
        }
        Check(engine, result, "fetch");
        int32_t id = 0;
        int32_t blank = 0;
        Check(engine, engine.GetField(table, 1, record.data(), &id, blank), "id");
        Check(engine, engine.GetField(table, 2, record.data(), name.data(), blank), "name");
        std::printf("%d %s\n", id, name.data());
    }
    Check(engine, engine.CloseCursor(table), "close");
    Check(engine, engine.CloseDatabase(db), "disconnect");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: example_engine DIR DBN PASSWORD_FILE\n");
        return 2;
    }
    try {
        Run(argv[1], argv[2], ReadPassword(argv[3]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "example_engine: %s\n", e.what());
        return 1;
    }
    return 0;
}
