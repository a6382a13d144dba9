// Integration tests of the write path by row identity and version, over a
// library connection to the test database: updates and deletes that find the
// row by key or ctid with its xmin, what another connection's change does to
// them, a freed and reused ctid, the re-read with a lock, puts with defaults
// and connection variables, and the columns that cannot be written.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "Connection.h"
#include "ConnectionString.h"
#include "DbError.h"
#include "DbTestSupport.h"
#include "PositionedWrites.h"

namespace dorvane::dblib::test {
namespace {

Command Sql(std::string text) {
    Command c;
    c.text = std::move(text);
    return c;
}

std::unique_ptr<Connection> Open(const std::string& name) {
    return Connection::Open(ConnectionString::Parse(dorvane::test::TestConnectionString(name)), Settings{});
}

// A cursor's view of one table, as the cursor keeps it: the shown columns and
// their attnums, and rows read with the identity columns appended.
struct TableView {
    Connection* conn;
    WriteTable table;
    std::vector<ColumnInfo> shown;
    std::vector<int> attnums;
    ConnectionVariables vars;

    TableView(Connection* c, const std::string& select) : conn(c) {
        std::vector<PgResult> r = conn->Run({Sql(select + " LIMIT 0")}, RunMode::kRead);
        shown = conn->Columns(r[0].get());
        for (int i = 0; i < PQnfields(r[0].get()); ++i)
            attnums.push_back(PQftablecol(r[0].get(), i));
        table = LoadWriteTable(*conn, PQftable(r[0].get(), 0));
        select_ = *AddSelectColumns(select, IdentitySelectList(table, attnums));
    }
    WriteContext Context() const { return WriteContext{conn, &table, &shown, &attnums, &vars}; }
    // The row whose first column is id, shown + identity texts.
    RowTexts Read(int id) const {
        std::vector<PgResult> r = conn->Run(
            {Sql("SELECT * FROM (" + select_ + ") q WHERE q.id = " + std::to_string(id))}, RunMode::kRead);
        RowTexts row;
        if (PQntuples(r[0].get()) != 1)
            return row;
        for (int i = 0; i < PQnfields(r[0].get()); ++i)
            row.push_back(PQgetisnull(r[0].get(), 0, i)
                              ? std::nullopt
                              : std::optional<std::string>(PQgetvalue(r[0].get(), 0, i)));
        return row;
    }

  private:
    std::string select_;
};

// A descriptor whose variables all start left out (nil sqldata).
struct WriteRow {
    std::unique_ptr<SQLDA> da = std::make_unique<SQLDA>();
    std::vector<std::string> buffers;
    std::vector<int16_t> indicators;
    explicit WriteRow(int n) : buffers(static_cast<size_t>(n)), indicators(static_cast<size_t>(n), 0) {
        std::memset(da.get(), 0, sizeof *da);
        da->sqln = da->sqld = static_cast<int16_t>(n);
        for (int i = 0; i < n; ++i)
            da->sqlvar[i].sqlind = &indicators[static_cast<size_t>(i)];
    }
    void Text(int i, const std::string& v) {
        buffers[static_cast<size_t>(i)] = v + '\0';
        SQLVAR& var = da->sqlvar[i];
        var.sqltype = DT_STRING;
        var.sqllen = static_cast<int16_t>(v.size() + 1);
        var.sqldata = buffers[static_cast<size_t>(i)].data();
    }
    void Int(int i, int32_t v) {
        buffers[static_cast<size_t>(i)].assign(reinterpret_cast<const char*>(&v), sizeof v);
        SQLVAR& var = da->sqlvar[i];
        var.sqltype = DT_INT;
        var.sqllen = 4;
        var.sqldata = buffers[static_cast<size_t>(i)].data();
    }
    void Null(int i) {
        Int(i, 12345);
        indicators[static_cast<size_t>(i)] = -1;
    }
    void Variable(int i, const std::string& name) {
        Text(i, name);
        da->sqlvar[i].sqltype = DT_VARIABLE;
    }
    void Long(int i, int type) {
        Int(i, 0x41414141);
        da->sqlvar[i].sqltype = static_cast<int16_t>(type);
    }
};

class PositionedWriteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_DATABASE();
        conn = Open("pw_main");
        conn->Run({Sql("DROP TABLE IF EXISTS pw_key, pw_heap, pw_pair CASCADE"),
                   Sql("CREATE TABLE pw_key (id integer PRIMARY KEY, name varchar(20), note text, "
                       "n integer DEFAULT 7, twice integer GENERATED ALWAYS AS (n * 2) STORED, "
                       "seq integer GENERATED ALWAYS AS IDENTITY, data bytea)"),
                   Sql("CREATE TABLE pw_heap (id integer, name varchar(20))"),
                   Sql("INSERT INTO pw_key (id, name, note) SELECT g, 'k' || g, 'note' FROM "
                       "generate_series(1, 5) g"),
                   Sql("INSERT INTO pw_heap SELECT g, 'h' || g FROM generate_series(1, 5) g")},
                  RunMode::kWrite);
        conn->Commit();
    }
    int Code(const std::function<void()>& f) {
        try {
            f();
            return 0;
        } catch (const DbError& e) {
            return e.Code();
        }
    }
    std::string Value(Connection& c, const std::string& sql) {
        std::vector<PgResult> r = c.Run({Sql(sql)}, RunMode::kRead);
        return PQntuples(r[0].get()) == 1 && !PQgetisnull(r[0].get(), 0, 0) ? PQgetvalue(r[0].get(), 0, 0)
                                                                            : "<none>";
    }
    std::unique_ptr<Connection> conn;
};

TEST_F(PositionedWriteTest, UpdateWritesOnlyGivenColumnsAndRefreshesIdentityAndVersion) {
    TableView v(conn.get(), "SELECT id, name, note, n, twice FROM pw_key");
    ASSERT_EQ(v.table.keyAttnums.size(), 1u);
    const RowTexts before = v.Read(2);
    ASSERT_EQ(before.size(), 5u + 1u) << "the shown key serves as it is: only the version is added";
    WriteRow w(5);
    w.Text(1, "renamed");
    w.Int(3, 21);
    const std::optional<RowTexts> after = UpdateRow(v.Context(), before, *w.da);
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)[1], "renamed");
    EXPECT_EQ((*after)[2], "note");  // left out: unchanged
    EXPECT_EQ((*after)[4], "42");    // the generated column as the server computed it
    EXPECT_NE((*after)[5], before[5]) << "a new row version";
    // The refreshed copy writes again; the old one is stale now.
    WriteRow again(5);
    again.Null(2);
    EXPECT_TRUE(UpdateRow(v.Context(), *after, *again.da));
    EXPECT_EQ(Code([&] { UpdateRow(v.Context(), before, *again.da); }), kErrRowChanged);
    conn->Commit();
    EXPECT_EQ(Value(*conn, "SELECT coalesce(note, 'null') || name || n FROM pw_key WHERE id = 2"),
              "nullrenamed21");
    // Nothing left to write: a no-op that succeeds and sends nothing.
    WriteRow none(5);
    none.Long(2, DT_LONGVARCHAR);
    EXPECT_FALSE(UpdateRow(v.Context(), v.Read(2), *none.da));
    // Indicator -1 on a long column: an update sets NULL, a put leaves the default.
    WriteRow clear(5);
    clear.Long(1, DT_LONGVARCHAR);
    clear.indicators[1] = -1;
    const std::optional<RowTexts> cleared = UpdateRow(v.Context(), v.Read(2), *clear.da);
    ASSERT_TRUE(cleared);
    EXPECT_FALSE((*cleared)[1]);
    clear.Int(0, 77);
    clear.Long(3, DT_LONGBINARY);
    clear.indicators[3] = -1;
    PutRow(v.Context(), *clear.da);
    conn->Commit();
    EXPECT_EQ(Value(*conn, "SELECT coalesce(name, 'null') || n FROM pw_key WHERE id = 77"), "null7");
}

TEST_F(PositionedWriteTest, WritesOfManyShapesOnOneTableEachWriteTheirOwnColumns) {
    // Two cursors with different select lists share the connection's
    // description of the table (and the statement texts kept with it), as the
    // library's cursors do; each write names its own columns.
    TableView a(conn.get(), "SELECT id, name FROM pw_key");
    TableView b(conn.get(), "SELECT id, note FROM pw_key");
    auto in = [&](const TableView& view) {
        return WriteContext{conn.get(), &a.table, &view.shown, &view.attnums, &view.vars};
    };
    WriteRow second(2);
    second.Text(1, "first");
    for (int round = 0; round < 2; ++round) {
        // The second round finds every text already made.
        SCOPED_TRACE(round);
        const int id = 1 + round;
        const std::optional<RowTexts> viaA = UpdateRow(in(a), a.Read(id), *second.da);
        ASSERT_TRUE(viaA);
        EXPECT_EQ((*viaA)[1], "first");
        const std::optional<RowTexts> viaB = UpdateRow(in(b), b.Read(id), *second.da);
        ASSERT_TRUE(viaB);
        EXPECT_EQ((*viaB)[1], "first");
        WriteRow both(2);
        both.Int(0, 10 + id);
        both.Text(1, "both");
        ASSERT_TRUE(UpdateRow(in(a), a.Read(id + 2), *both.da));
        const std::optional<RowTexts> lockedA = LockRow(in(a), a.Read(id));
        const std::optional<RowTexts> lockedB = LockRow(in(b), b.Read(10 + id));
        ASSERT_TRUE(lockedA && lockedB);
        EXPECT_EQ((*lockedA)[1], "first");
        EXPECT_EQ((*lockedB)[1], "note");
        WriteRow putA(2);
        putA.Int(0, 90 + id * 2);
        putA.Text(1, "put name");
        PutRow(in(a), *putA.da);
        WriteRow putB(2);
        putB.Int(0, 91 + id * 2);
        putB.Text(1, "put note");
        PutRow(in(b), *putB.da);
    }
    EXPECT_EQ(DeleteRow(in(b), b.Read(5)), 0);
    conn->Commit();
    EXPECT_EQ(Value(*conn,
                    "SELECT string_agg(id || ':' || coalesce(name, '-') || ':' || coalesce(note, '-'), ',' "
                    "ORDER BY id) FROM pw_key"),
              "1:first:first,2:first:first,11:both:note,12:both:note,92:put name:-,93:-:put note,94:put "
              "name:-,95:-:put note");
}

TEST_F(PositionedWriteTest, AnotherConnectionsChangeIsDetectedAndNothingWritten) {
    for (const char* table : {"pw_key", "pw_heap"}) {
        SCOPED_TRACE(table);
        TableView v(conn.get(), std::string("SELECT id, name FROM ") + table);
        const RowTexts row3 = v.Read(3);
        const RowTexts row4 = v.Read(4);
        {
            auto other = Open("pw_other");
            other->Run({Sql(std::string("UPDATE ") + table + " SET name = 'theirs' WHERE id IN (3, 4)")},
                       RunMode::kWrite);
            other->Commit();
        }
        WriteRow w(2);
        w.Text(1, "mine");
        EXPECT_EQ(Code([&] { UpdateRow(v.Context(), row3, *w.da); }), kErrRowChanged);
        // A delete of a row that is still there in another version is refused
        // where a key finds it; by ctid the changed row cannot be followed.
        int code = 0;
        const int thrown = Code([&] { code = DeleteRow(v.Context(), row4); });
        if (v.table.keyAttnums.empty())
            EXPECT_EQ(code, SQLE_NOTFOUND);
        else
            EXPECT_EQ(thrown, kErrRowChanged);
        conn->Commit();
        EXPECT_EQ(Value(*conn, std::string("SELECT string_agg(name, ',' ORDER BY id) FROM ") + table +
                                   " WHERE id IN (3, 4)"),
                  "theirs,theirs");
    }
}

// Only a key column shown as it is serves as the identity: an expression
// named like it does not, and a key column the cursor does not show comes as
// an identity column of its own, beside the shown ones in key order.
TEST_F(PositionedWriteTest, KeyColumnsNotShownAsTheyAreStillFindTheirRow) {
    {
        TableView v(conn.get(), "SELECT name, id + 100 AS id FROM pw_key");
        const RowTexts row = v.Read(103);
        ASSERT_EQ(row.size(), 2u + 2u);
        WriteRow w(2);
        w.Text(0, "by key");
        EXPECT_TRUE(UpdateRow(v.Context(), row, *w.da));
    }
    conn->Run({Sql("DROP TABLE IF EXISTS pw_pair"),
               Sql("CREATE TABLE pw_pair (id integer, grp integer, name text, PRIMARY KEY (grp, id))"),
               Sql("INSERT INTO pw_pair VALUES (1, 10, 'a'), (2, 20, 'b'), (3, 10, 'c')")},
              RunMode::kWrite);
    TableView pair(conn.get(), "SELECT id, name FROM pw_pair");
    const RowTexts row = pair.Read(2);
    ASSERT_EQ(row.size(), 2u + 2u);  // grp, then the version
    WriteRow w(2);
    w.Text(1, "by both");
    EXPECT_TRUE(UpdateRow(pair.Context(), row, *w.da));
    EXPECT_EQ(DeleteRow(pair.Context(), pair.Read(3)), 0);
    conn->Commit();
    EXPECT_EQ(Value(*conn, "SELECT name FROM pw_key WHERE id = 3"), "by key");
    EXPECT_EQ(Value(*conn, "SELECT string_agg(grp || name, ',' ORDER BY id) FROM pw_pair"), "10a,20by both");
}

TEST_F(PositionedWriteTest, DeleteOfRowAlreadyGoneAnswersNotFound) {
    TableView v(conn.get(), "SELECT id, name FROM pw_key");
    const RowTexts row = v.Read(1);
    EXPECT_EQ(DeleteRow(v.Context(), row), 0);
    EXPECT_EQ(DeleteRow(v.Context(), row), SQLE_NOTFOUND);
    conn->Commit();
    EXPECT_EQ(Value(*conn, "SELECT count(*) FROM pw_key"), "4");
}

// A table without a key is written by ctid, which the cursor carries as
// bytea: whichever form the session gives bytea in, the write finds its row.
TEST_F(PositionedWriteTest, RowWithoutKeyIsFoundInEitherByteaOutput) {
    for (const char* form : {"hex", "escape"}) {
        SCOPED_TRACE(form);
        conn->Run({Sql(std::string("SET bytea_output = ") + form)}, RunMode::kNoTx);
        TableView v(conn.get(), "SELECT id, name FROM pw_heap");
        WriteRow w(2);
        w.Text(1, form);
        EXPECT_TRUE(UpdateRow(v.Context(), v.Read(2), *w.da));
        conn->Commit();
        EXPECT_EQ(Value(*conn, "SELECT name FROM pw_heap WHERE id = 2"), form);
    }
}

TEST_F(PositionedWriteTest, FreedAndReusedCtidIsNeverWritten) {
    TableView v(conn.get(), "SELECT id, name FROM pw_heap");
    const RowTexts row = v.Read(1);
    const std::string ctid = *row[2];
    {
        // Another connection deletes the row, vacuums its slot free and fills
        // it with a new row.
        auto other = Open("pw_other");
        other->Run({Sql("DELETE FROM pw_heap WHERE id = 1")}, RunMode::kWrite);
        other->Commit();
        other->Run({Sql("VACUUM pw_heap")}, RunMode::kNoTx);
        other->Run({Sql("INSERT INTO pw_heap VALUES (100, 'newcomer')")}, RunMode::kWrite);
        other->Commit();
    }
    ASSERT_EQ(Value(*conn, "SELECT id FROM pw_heap WHERE pg_catalog.tidsend(ctid) = '" + ctid + "'::bytea"),
              "100")
        << "the new row did not take the freed slot; the test proves nothing";
    WriteRow w(2);
    w.Text(1, "overwritten?");
    EXPECT_EQ(Code([&] { UpdateRow(v.Context(), row, *w.da); }), kErrRowChanged);
    EXPECT_EQ(DeleteRow(v.Context(), row), SQLE_NOTFOUND);
    EXPECT_FALSE(LockRow(v.Context(), row));
    conn->Commit();
    EXPECT_EQ(Value(*conn, "SELECT name FROM pw_heap WHERE id = 100"), "newcomer");
}

TEST_F(PositionedWriteTest, LockRereadsCommittedRowAndLockConflictGivesLocked) {
    TableView v(conn.get(), "SELECT id, name FROM pw_key");
    const RowTexts stale = v.Read(5);
    auto other = Open("pw_other");
    other->Run({Sql("UPDATE pw_key SET name = 'committed' WHERE id = 5")}, RunMode::kWrite);
    other->Commit();
    // The re-read finds the current values and version by key; the write goes through.
    const std::optional<RowTexts> locked = LockRow(v.Context(), stale);
    ASSERT_TRUE(locked);
    EXPECT_EQ((*locked)[1], "committed");
    WriteRow w(2);
    w.Text(1, "mine");
    EXPECT_TRUE(UpdateRow(v.Context(), *locked, *w.da));
    // While this connection holds the row, the other one cannot lock it.
    TableView theirs(other.get(), "SELECT id, name FROM pw_key");
    EXPECT_EQ(Code([&] { LockRow(theirs.Context(), theirs.Read(4)); }), 0);
    other->Rollback();
    EXPECT_EQ(Code([&] { LockRow(theirs.Context(), *locked); }), kErrLocked);
    conn->Commit();
    EXPECT_EQ(Value(*other, "SELECT name FROM pw_key WHERE id = 5"), "mine");
}

TEST_F(PositionedWriteTest, PutTakesDefaultsVariablesAndLeavesLongBuffersOut) {
    TableView v(conn.get(), "SELECT id, name, note, n, data FROM pw_key");
    v.vars.Run(*ParseVariableStatement("CREATE VARIABLE Huge_DataA LONG BINARY"), nullptr);
    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    std::string piece(2 + 32700, '\0');
    for (size_t at = 0; at < bytes.size(); at += 32700) {
        const uint16_t n = static_cast<uint16_t>(std::min<size_t>(32700, bytes.size() - at));
        std::memcpy(piece.data(), &n, 2);
        std::memcpy(piece.data() + 2, bytes.data() + at, n);
        SQLVAR var{};
        var.sqltype = DT_BINARY;
        var.sqllen = static_cast<int16_t>(n);
        var.sqldata = piece.data();
        v.vars.Run(*ParseVariableStatement("SET Huge_DataA = Huge_DataA || :Buffer"), &var);
    }
    WriteRow w(5);
    w.Int(0, 10);
    w.Long(2, DT_LONGVARCHAR);  // an unchanged long column: left out, the default stays
    w.Variable(4, "huge_dataa");
    PutRow(v.Context(), *w.da);
    conn->Commit();
    EXPECT_EQ(
        Value(*conn, "SELECT coalesce(note, 'null') || n || ':' || length(data) FROM pw_key WHERE id = 10"),
        "null7:100000");
    std::vector<PgResult> r = conn->Run({Sql("SELECT data FROM pw_key WHERE id = 10")}, RunMode::kRead);
    size_t n = 0;
    unsigned char* raw =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r[0].get(), 0, 0)), &n);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), n), bytes);
    PQfreemem(raw);

    // No column at all: a row of defaults, which a primary key without
    // default refuses with the server's null error.
    WriteRow none(5);
    EXPECT_EQ(Code([&] { PutRow(v.Context(), *none.da); }), kErrNullNotAllowed);
}

TEST_F(PositionedWriteTest, ReadOnlyColumnsAndUnknownVariablesAreRefusedAndNothingWritten) {
    TableView v(conn.get(), "SELECT id, name, twice, seq, id * 3 AS x FROM pw_key");
    const RowTexts row = v.Read(2);
    struct Case {
        int column;
        const char* what;
    };
    for (const Case& c : {Case{2, "generated"}, Case{3, "identity always"}, Case{4, "expression"}}) {
        SCOPED_TRACE(c.what);
        WriteRow w(5);
        w.Text(1, "never");
        w.Int(c.column, 1);
        EXPECT_EQ(Code([&] { UpdateRow(v.Context(), row, *w.da); }), kErrCannotModify);
        EXPECT_EQ(Code([&] { PutRow(v.Context(), *w.da); }), kErrCannotModify);
    }
    WriteRow w(5);
    w.Variable(1, "no_such_variable");
    EXPECT_EQ(Code([&] { UpdateRow(v.Context(), row, *w.da); }), kErrVariableNotFound);
    conn->Commit();
    EXPECT_EQ(Value(*conn, "SELECT name FROM pw_key WHERE id = 2"), "k2");
}

// Rows of two partitions share ctids: the relation joins the identity, so a
// write to one never lands on the other's row in the same slot.
TEST_F(PositionedWriteTest, PartitionedTableWritesTheRowOfItsOwnPartition) {
    conn->Run({Sql("DROP TABLE IF EXISTS pw_part"),
               Sql("CREATE TABLE pw_part (id integer, name text) PARTITION BY RANGE (id)"),
               Sql("CREATE TABLE pw_part_1 PARTITION OF pw_part FOR VALUES FROM (0) TO (100)"),
               Sql("CREATE TABLE pw_part_2 PARTITION OF pw_part FOR VALUES FROM (100) TO (200)"),
               Sql("INSERT INTO pw_part VALUES (1, 'low'), (101, 'high')")},
              RunMode::kWrite);
    conn->Commit();
    TableView v(conn.get(), "SELECT id, name FROM pw_part");
    ASSERT_TRUE(v.table.severalRelations);
    const RowTexts high = v.Read(101);
    ASSERT_EQ(high[2], v.Read(1)[2]) << "both rows in the first slot of their partition";
    WriteRow w(2);
    w.Text(1, "changed");
    ASSERT_TRUE(UpdateRow(v.Context(), high, *w.da));
    EXPECT_EQ(DeleteRow(v.Context(), v.Read(1)), 0);
    conn->Commit();
    EXPECT_EQ(Value(*conn, "SELECT string_agg(id || name, ',') FROM pw_part"), "101changed");
}

}  // namespace
}  // namespace dorvane::dblib::test
