// The catalog cursors on the real server, read through the facade: the table
// and procedure lists, the parameters of a procedure with IN, OUT and INOUT
// parameters, and the field and index lists of a table, with and without a
// cursor already open on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CatalogCursors.h"
#include "ServerFixture.h"

namespace dorvane::test {
namespace {

// The fixture builds one small schema on the server before the first test that can run, and later
// tests in the same process reuse it. A test opens a catalog list through engine_, usually drains
// it with Rows into typed records, and compares names, types and numbers with what the create
// statements declared. Owner gives the schema name that prefixes the objects, both when they are
// created and when they are looked up. Tests that compare Registered counts must close each list
// they open, because the count belongs to the shared connection.
std::string Owner() {
    return T("cat");
}

// This lives outside the fixture because gtest constructs a new fixture object for each test. As a
// member it would start false every time, and the schema would be dropped and built again.
bool catalogTablesReady = false;

class Catalog : public ServerTest {
  protected:
    // The base SetUp runs first. A skip or fatal failure inside it returns from that function
    // alone, so both are checked here before any SQL is sent.
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure() || catalogTablesReady) {
            return;
        }
        const std::string s = Owner();
        // The order matters: the drop clears what an earlier run left behind, the schema must
        // exist before its tables, and items before its index. The tests depend on the column
        // order id, name, day and on plain having no key.
        const std::string statements[] = {
            "drop schema if exists " + s + " cascade",
            "create schema " + s,
            "create table " + s + ".items (id integer primary key, name varchar(30), day date)",
            "create index ix_name on " + s + ".items (name)",
            "create table " + s + ".plain (label text)",
            "create procedure " + s +
                ".p_modes(in a integer, out b integer, inout c varchar(20)) language plpgsql as $$ begin b "
                ":= a; "
                "end $$",
        };
        for (const std::string& sql : statements) {
            Exec(sql);
        }
        // Set after the loop, so a test that leaves through the check above keeps it false and the
        // next test tries the setup again.
        catalogTablesReady = true;
    }

    // Every row of a catalog cursor, as raw records of Size bytes.
    template <class Row>
    std::vector<Row> Rows(hDBICur cursor) {
        // Row must be the record type that the cursor delivers, since the engine writes straight
        // into it. One buffer is reused, and push_back copies it before the next read overwrites
        // it.
        std::vector<Row> rows;
        Row row{};
        while (engine_.GetNextRecord(cursor, dbiNOLOCK, &row, nullptr) == 0) {
            rows.push_back(row);
        }
        // The loop stops on any nonzero result, so this check tells the normal end of the list
        // from a read that failed halfway.
        EXPECT_EQ(engine_.LastNativeError(), DBIERR_EOF);
        return rows;
    }

    // Tests compare this count with one taken earlier instead of a fixed number, so cursors
    // already on the connection do not matter.
    int Registered() { return static_cast<TNativeConnect*>(db_)->CursorContainer()->GetCount(); }
};

std::vector<std::string> TableNames(const std::vector<TBLBaseDesc>& rows) {
    std::vector<std::string> names;
    for (const TBLBaseDesc& row : rows) {
        // The catalog row carries the table name in two fields, and both must hold the same
        // owner-qualified text.
        EXPECT_STREQ(row.szName, row.szFileName);
        names.emplace_back(row.szName);
    }
    return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(Catalog, TableListsWithAndWithoutSystemTables) {
    hDBICur cursor = nullptr;
    // The third argument is what differs in kind between the two opens: false leaves out system
    // tables, true adds them. The patterns "*" and "" both let the test's own tables through.
    ASSERT_EQ(engine_.OpenTableList(db_, false, false, "*", cursor), 0) << engine_.LastNativeMessage();
    const std::vector<std::string> user = TableNames(Rows<TBLBaseDesc>(cursor));
    EXPECT_TRUE(Has(user, Owner() + ".items"));
    EXPECT_TRUE(Has(user, Owner() + ".plain"));
    EXPECT_FALSE(Has(user, "sys.systable"));
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);

    ASSERT_EQ(engine_.OpenTableList(db_, false, true, "", cursor), 0) << engine_.LastNativeMessage();
    const std::vector<std::string> all = TableNames(Rows<TBLBaseDesc>(cursor));
    EXPECT_TRUE(Has(all, "sys.systable"));
    EXPECT_TRUE(Has(all, Owner() + ".items"));
    // Strictly more rows are expected, since the second list also holds the system tables.
    EXPECT_GT(all.size(), user.size());
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

TEST_F(Catalog, ProcedureListAndParameters) {
    hDBICur cursor = nullptr;
    ASSERT_EQ(engine_.OpenSPList(db_, false, false, "", cursor), 0) << engine_.LastNativeMessage();
    std::vector<std::string> procs;
    for (const SPDesc& row : Rows<SPDesc>(cursor)) {
        procs.emplace_back(row.szName);
    }
    EXPECT_TRUE(Has(procs, Owner() + ".p_modes"));
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);

    ASSERT_EQ(engine_.OpenSPParamList(db_, (Owner() + ".p_modes").c_str(), false, 0, cursor), 0);
    // The second pass proves that a drained parameter list can be rewound and gives the same three
    // rows with the same numbers.
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<SPParamDesc> params = Rows<SPParamDesc>(cursor);
        ASSERT_EQ(params.size(), 3u);
        struct Expected {
            const char* name;
            vcl::STMTParamType type;
            uint16_t fldType;
        };
        const Expected expected[] = {
            {"a", vcl::paramIN, vcl::fldINT32},
            {"b", vcl::paramOUT, vcl::fldINT32},
            {"c", vcl::paramINOUT, vcl::fldZSTRING},
        };
        for (size_t i = 0; i < 3; ++i) {
            // Unary plus turns the field into a plain integer value, so gtest compares and prints
            // numbers and binds no reference to a field inside the record. Parameters count from
            // 1, hence i + 1.
            EXPECT_EQ(+params[i].uParamNum, static_cast<int>(i + 1));
            EXPECT_STREQ(params[i].szName, expected[i].name);
            EXPECT_EQ(+params[i].eParamType, +expected[i].type);
            EXPECT_EQ(+params[i].uFldType, +expected[i].fldType);
        }
        EXPECT_EQ(+params[2].uLen, 255);  // texts have width 255 in the catalog
        // Read again from the start: numbered from 1 once more.
        ASSERT_EQ(engine_.SetToBegin(cursor), 0);
    }
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);

    // A quote in the name, or no owner: a valid query that finds nothing.
    for (const std::string& name : {Owner() + ".o'p", std::string("p_modes")}) {
        // The open itself must succeed, which separates "nothing found" from a broken query. The
        // bare p_modes finds nothing although cat's schema has such a procedure, so the owner is a
        // required part of the name.
        ASSERT_EQ(engine_.OpenSPParamList(db_, name.c_str(), false, 0, cursor), 0) << name;
        EXPECT_TRUE(Rows<SPParamDesc>(cursor).empty()) << name;
        EXPECT_EQ(engine_.CloseCursor(cursor), 0);
    }
}

TEST_F(Catalog, FieldListWithAndWithoutAnOpenCursor) {
    const std::string table = Owner() + ".items";
    // The baseline for the leak checks: one more while a list is open, and the same number again
    // at the end.
    const int before = Registered();
    hDBICur list = nullptr;
    ASSERT_EQ(engine_.OpenFieldList(db_, table.c_str(), nullptr, false, list), 0)
        << engine_.LastNativeMessage();
    // The temporary cursor is gone; only the list stays registered.
    EXPECT_EQ(Registered(), before + 1);
    std::vector<FLDDesc> fields = Rows<FLDDesc>(list);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_STREQ(fields[0].szName, "id");
    EXPECT_EQ(+fields[0].iFldType, +vcl::fldINT32);
    EXPECT_STREQ(fields[2].szName, "day");
    EXPECT_EQ(+fields[2].iFldType, +vcl::fldDATE);
    // SetToBegin rewinds the list.
    ASSERT_EQ(engine_.SetToBegin(list), 0);
    // Rows left the list at its end, so without the rewind this second read would return no
    // fields.
    EXPECT_EQ(Rows<FLDDesc>(list).size(), 3u);
    EXPECT_EQ(engine_.CloseCursor(list), 0);

    hDBICur open = nullptr;
    // The same list is now requested while a cursor on the table is open, and it must still
    // describe all three columns.
    ASSERT_EQ(engine_.OpenTable(db_, table.c_str(), nullptr, nullptr, nullptr, 0, dbiREADONLY, dbiOPENSHARED,
                                vcl::xltFIELD, false, nullptr, open),
              0);
    ASSERT_EQ(engine_.OpenFieldList(db_, table.c_str(), nullptr, false, list), 0);
    EXPECT_EQ(Rows<FLDDesc>(list).size(), 3u);
    EXPECT_EQ(engine_.CloseCursor(list), 0);
    EXPECT_EQ(engine_.CloseCursor(open), 0);
    EXPECT_EQ(Registered(), before);
}

TEST_F(Catalog, IndexLists) {
    const int before = Registered();
    hDBICur list = nullptr;
    ASSERT_EQ(engine_.OpenIndexList(db_, (Owner() + ".items").c_str(), nullptr, list), 0)
        << engine_.LastNativeMessage();
    EXPECT_EQ(Registered(), before + 1);
    const std::vector<IDXDesc> indexes = Rows<IDXDesc>(list);
    // Two entries are expected: the index behind the primary key, and ix_name.
    ASSERT_EQ(indexes.size(), 2u);
    EXPECT_EQ(+indexes[0].bPrimary, BOOL16_TRUE);
    EXPECT_STREQ(indexes[1].szName, "ix_name");
    // Key fields hold column numbers counted from 1; name is the second column of items, so the
    // value is 2.
    EXPECT_EQ(+indexes[1].aiKeyFld[0], 2);
    EXPECT_EQ(engine_.CloseCursor(list), 0);
    EXPECT_EQ(Registered(), before);

    // A table without indexes: the list ends at once.
    ASSERT_EQ(engine_.OpenIndexList(db_, (Owner() + ".plain").c_str(), nullptr, list), 0);
    IDXDesc row{};
    // A direct read instead of Rows shows that the very first fetch already reports the end.
    EXPECT_EQ(engine_.GetNextRecord(list, dbiNOLOCK, &row, nullptr), DBIERR_EOF);
    EXPECT_EQ(engine_.CloseCursor(list), 0);
    // Unlike a procedure name that matches nothing, an unknown table makes the open fail, so there
    // is no list to close.
    EXPECT_NE(engine_.OpenIndexList(db_, "no such table", nullptr, list), 0);
}

}  // namespace
}  // namespace dorvane::test
