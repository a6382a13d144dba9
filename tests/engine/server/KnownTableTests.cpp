// A connection remembers the columns and indexes of the tables it opened, so
// that the next open of a table starts in key order. These tests change a
// table between two opens on one connection, through another connection
// (which the first cannot see) and through the first one itself, and check
// that every open still reads the table as it is: its indexes, the key
// columns' numbers, the key order and ranges on the key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServerFixture.h"
#include "vcl/Classes.h"

namespace dorvane::test {
namespace {

std::string Owner() {
    return T("known");
}

class KnownTables : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        Exec("drop schema if exists " + Owner() + " cascade");
        Exec("create schema " + Owner());
    }

    // Another application's connection: its changes are not seen by db_.
    struct Other {
        TSQLAnywhere engine;
        hDBIDb db = nullptr;
        Other() {
            vcl::TStringList params;
            AddTestDatabaseParams(params);
            EXPECT_EQ(engine.OpenDatabase(dbiREADWRITE, dbiOPENSHARED, &params, db), 0)
                << engine.LastNativeMessage();
        }
        ~Other() {
            if (db != nullptr) {
                engine.CloseDatabase(db);
            }
        }
        Other(const Other&) = delete;
        Other& operator=(const Other&) = delete;
        void Exec(const std::string& sql) {
            EXPECT_EQ(engine.QExecDirect(db, vcl::qrylangSQL, sql.c_str(), nullptr), 0)
                << sql << ": " << engine.LastNativeMessage();
        }
    };

    DBIResult Open(const std::string& table, const char* index, hDBICur& cursor) {
        cursor = nullptr;
        return engine_.OpenTable(db_, table.c_str(), nullptr, index, nullptr, 0, dbiREADWRITE, dbiOPENSHARED,
                                 vcl::xltFIELD, false, nullptr, cursor);
    }

    hDBICur Open(const std::string& table, const char* index = nullptr) {
        hDBICur cursor = nullptr;
        EXPECT_EQ(Open(table, index, cursor), 0) << engine_.LastNativeMessage();
        return cursor;
    }

    // Restricts the cursor to keys from to to on its integer field 1, both
    // bounds included.
    void SetKeyRange(hDBICur cursor, int32_t from, int32_t to) {
        std::vector<uint8_t> low = NewRecord(cursor);
        std::vector<uint8_t> high = NewRecord(cursor);
        ASSERT_EQ(engine_.PutField(cursor, 1, low.data(), &from), 0);
        ASSERT_EQ(engine_.PutField(cursor, 1, high.data(), &to), 0);
        ASSERT_EQ(engine_.SetRange(cursor, false, 1, 0, low.data(), true, 1, 0, high.data(), true), 0);
    }

    std::vector<IDXDesc> Descs(hDBICur cursor) {
        CURProps props{};
        EXPECT_EQ(engine_.GetCursorProps(cursor, props), 0);
        std::vector<IDXDesc> descs(props.iIndexes);
        if (!descs.empty()) {
            EXPECT_EQ(engine_.GetIndexDescs(cursor, descs.data()), 0);
        }
        return descs;
    }

    std::vector<std::string> Names(hDBICur cursor) {
        std::vector<std::string> names;
        for (const IDXDesc& desc : Descs(cursor)) {
            names.emplace_back(desc.szName);
        }
        return names;
    }

    // Field Field of every row, in the cursor's order.
    std::vector<int32_t> Column(hDBICur cursor, uint16_t field) {
        std::vector<int32_t> values;
        std::vector<uint8_t> record = NewRecord(cursor);
        engine_.SetToBegin(cursor);
        while (engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr) == 0) {
            values.push_back(Int(cursor, record, field));
        }
        return values;
    }

    std::vector<std::string> IndexList(const std::string& table) {
        hDBICur list = nullptr;
        EXPECT_EQ(engine_.OpenIndexList(db_, table.c_str(), nullptr, list), 0) << engine_.LastNativeMessage();
        std::vector<std::string> names;
        IDXDesc desc{};
        while (list != nullptr && engine_.GetNextRecord(list, dbiNOLOCK, &desc, nullptr) == 0) {
            names.emplace_back(desc.szName);
        }
        if (list != nullptr) {
            engine_.CloseCursor(list);
        }
        return names;
    }
};

TEST_F(KnownTables, ASecondOpenReadsTheSameIndexesAndOrder) {
    const std::string table = Owner() + ".items";
    Exec("create table " + table + " (id integer primary key, code integer, name varchar(20))");
    Exec("create index ix_code on " + table + " (code)");
    Exec("insert into " + table + " select g, 10 - g, 'n' || g from generate_series(5, 1, -1) g");
    for (const char* index : {"", "ix_code", "@code", ""}) {
        SCOPED_TRACE(index);
        hDBICur cursor = Open(table, index);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(Names(cursor), (std::vector<std::string>{"", "ix_code"}));
        CURProps props{};
        ASSERT_EQ(engine_.GetCursorProps(cursor, props), 0);
        EXPECT_EQ(+props.iKeySize, 5);
        EXPECT_EQ(Column(cursor, 1), index[0] == '\0' ? (std::vector<int32_t>{1, 2, 3, 4, 5})
                                                      : (std::vector<int32_t>{5, 4, 3, 2, 1}));
        EXPECT_EQ(engine_.CloseCursor(cursor), 0);
    }
    // A range and a change of index on a cursor opened from what was known
    // prepare their own statements.
    hDBICur cursor = Open(table);
    ASSERT_NE(cursor, nullptr);
    SetKeyRange(cursor, 2, 4);
    EXPECT_EQ(Column(cursor, 1), (std::vector<int32_t>{2, 3, 4}));
    ASSERT_EQ(engine_.SwitchToIndex(cursor, "ix_code", nullptr, 0, false), 0);
    EXPECT_EQ(Column(cursor, 1), (std::vector<int32_t>{5, 4, 3, 2, 1}));
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);

    // An index that the table does not have is refused, also when asked
    // for after the table's indexes are known.
    EXPECT_EQ(Open(table, "ix_none", cursor), vcl::DBIERR_NOSUCHINDEX);
    EXPECT_EQ(cursor, nullptr);
}

TEST_F(KnownTables, ColumnsChangedByAnotherConnectionAreSeen) {
    const std::string table = Owner() + ".moved";
    Exec("create table " + table + " (extra integer, id integer primary key, code integer)");
    Exec("create index ix_code on " + table + " (code)");
    Exec("insert into " + table + " select 0, g, 100 - g from generate_series(1, 6) g");
    hDBICur cursor = Open(table);
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(Descs(cursor).size(), 2u);
    EXPECT_EQ(+Descs(cursor)[0].aiKeyFld[0], 2);
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);

    // The key column moves to field 1; a range on the key must compare the
    // id, not whatever field 2 now is.
    {
        Other other;
        other.Exec("alter table " + table + " drop column extra");
    }
    cursor = Open(table);
    ASSERT_NE(cursor, nullptr);
    const std::vector<IDXDesc> descs = Descs(cursor);
    ASSERT_EQ(descs.size(), 2u);
    EXPECT_EQ(+descs[0].aiKeyFld[0], 1);
    EXPECT_EQ(+descs[1].aiKeyFld[0], 2);
    EXPECT_EQ(Column(cursor, 1), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    SetKeyRange(cursor, 2, 4);
    EXPECT_EQ(Column(cursor, 1), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

TEST_F(KnownTables, AKeyColumnDroppedByAnotherConnectionIsSeen) {
    const std::string table = Owner() + ".dropped";
    Exec("create table " + table + " (id integer primary key, code integer, name varchar(20))");
    Exec("create index ix_code on " + table + " (code)");
    Exec("insert into " + table + " select g, 10 - g, 'n' || g from generate_series(1, 4) g");
    hDBICur cursor = Open(table, "ix_code");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(Column(cursor, 1), (std::vector<int32_t>{4, 3, 2, 1}));
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
    {
        Other other;
        other.Exec("alter table " + table + " drop column code");
    }
    // The remembered order names a column that is gone: the index is gone
    // with it, and the table still opens by its key.
    EXPECT_EQ(Open(table, "ix_code", cursor), vcl::DBIERR_NOSUCHINDEX);
    cursor = Open(table);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(Names(cursor), (std::vector<std::string>{""}));
    EXPECT_EQ(Column(cursor, 1), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

TEST_F(KnownTables, IndexesMadeElsewhereAreFoundByNameAndListed) {
    const std::string table = Owner() + ".later";
    Exec("create table " + table + " (id integer primary key, code integer)");
    Exec("create index ix_old on " + table + " (code)");
    Exec("insert into " + table + " select g, 10 - g from generate_series(1, 3) g");
    hDBICur cursor = Open(table);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
    {
        Other other;
        other.Exec("create index ix_new on " + table + " (code, id)");
        other.Exec("drop index " + Owner() + ".ix_old");
    }
    EXPECT_EQ(IndexList(table), (std::vector<std::string>{"", "ix_new"}));
    cursor = Open(table, "ix_new");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(Names(cursor), (std::vector<std::string>{"", "ix_new"}));
    EXPECT_EQ(Column(cursor, 1), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

TEST_F(KnownTables, ChangesOfTheConnectionItselfAreSeen) {
    const std::string table = Owner() + ".own";
    Exec("create table " + table + " (id integer primary key, code integer)");
    Exec("insert into " + table + " select g, 10 - g from generate_series(1, 3) g");
    hDBICur cursor = Open(table);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(Names(cursor), (std::vector<std::string>{""}));
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);

    // An index made in a transaction that rolls back is gone again.
    hDBIXact tx = nullptr;
    ASSERT_EQ(engine_.BeginTran(db_, vcl::xilREADCOMMITTED, tx), 0);
    Exec("create index ix_code on " + table + " (code)");
    cursor = Open(table);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(Names(cursor), (std::vector<std::string>{"", "ix_code"}));
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
    ASSERT_EQ(engine_.EndTran(db_, tx, vcl::xendABORT), 0);
    cursor = Open(table);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(Names(cursor), (std::vector<std::string>{""}));
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);

    // A primary key changed through the connection itself (same columns).
    Exec("alter table " + table + " drop constraint own_pkey");
    Exec("alter table " + table + " add primary key (code)");
    cursor = Open(table);
    ASSERT_NE(cursor, nullptr);
    const std::vector<IDXDesc> descs = Descs(cursor);
    ASSERT_EQ(descs.size(), 1u);
    EXPECT_EQ(+descs[0].aiKeyFld[0], 2);
    EXPECT_EQ(Column(cursor, 1), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

}  // namespace
}  // namespace dorvane::test
