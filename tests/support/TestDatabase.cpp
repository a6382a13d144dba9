// Parameters of the test database (see TestDatabase.h).
#include "TestDatabase.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace dorvane::test {
namespace {

// Settles the test database's parameters once per process, from the environment or built-in
// defaults plus the first line of a password file, and builds connection strings from them. The
// availability check and the string builder both read that one cached set, so a variable changed
// after the first call has no effect. A variable set to an empty text counts as unset.
std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : fallback;
}

std::string Quote(std::string_view v) {
    if (v.find_first_of(";'\"{}() ") == std::string_view::npos)
        return std::string(v);
    // An apostrophe inside is doubled: a'b;c becomes 'a''b;c'.
    std::string out = "'";
    for (char c : v) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

}  // namespace

const TestDatabaseParams& TestDatabase() {
    static const TestDatabaseParams params = [] {
        TestDatabaseParams p;
        p.dbf = Env("DORVANE_TEST_DBF", DORVANE_TEST_DBF_DEFAULT);
        p.dbn = DORVANE_TEST_DBN_DEFAULT;
        p.uid = DORVANE_TEST_UID_DEFAULT;
        std::ifstream in(Env("DORVANE_TEST_PWFILE", DORVANE_TEST_PWFILE_DEFAULT));
        std::getline(in, p.pwd);
        // getline leaves the \r of a CRLF file. An unreadable file gives an empty password, which
        // counts as no database.
        while (!p.pwd.empty() && (p.pwd.back() == '\r' || p.pwd.back() == '\n'))
            p.pwd.pop_back();
        return p;
    }();
    return params;
}

bool TestDatabaseAvailable() {
    struct stat st {};
    const TestDatabaseParams& p = TestDatabase();
    return !p.pwd.empty() && ::stat((p.dbf + "/PG_VERSION").c_str(), &st) == 0;
}

std::string TestConnectionString(std::string_view conName, std::string_view extra) {
    const TestDatabaseParams& p = TestDatabase();
    std::string s = "UID=" + Quote(p.uid) + ";PWD=" + Quote(p.pwd) + ";DBN=" + Quote(p.dbn) +
                    ";DBF=" + Quote(p.dbf) + ";";
    if (!conName.empty())
        s += "CON=" + Quote(conName) + ";";
    // Appended as it stands, so the caller quotes and ends it.
    s += extra;
    return s;
}

}  // namespace dorvane::test
