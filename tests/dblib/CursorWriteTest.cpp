// Integration tests of writes through the entry points: positioned update,
// delete and put on an open cursor and what the cursor shows of them, the
// fetch for update, read-only cursors, rollback, and long values moved in
// pieces through get_data and connection variables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DbTestSupport.h"
#include "SqlCodes.h"

namespace dorvane::dblib::test {
namespace {

// A written row: every variable starts left out (nil sqldata).
struct Row {
    // The descriptor's sqldata and sqlind pointers lead into the two vectors below, so this object
    // must stay alive until the call that reads them has returned.
    Sqlda da;
    // Both vectors get their size in the constructor and are not resized later, so the addresses
    // handed to the descriptor stay good.
    std::vector<std::string> buffers;
    std::vector<int16_t> indicators;
    explicit Row(int n)
        : da(static_cast<unsigned>(n)), buffers(static_cast<size_t>(n)), indicators(static_cast<size_t>(n)) {
        // Marks all n variables as in use. A test then sets the columns it wants written, and the
        // others keep their nil sqldata.
        da->sqld = static_cast<int16_t>(n);
        for (int i = 0; i < n; ++i) {
            da.var(i).sqldata = nullptr;
            da.var(i).sqlind = &indicators[static_cast<size_t>(i)];
        }
    }
    // The body runs before the members are destroyed, so da's own destructor finds nil pointers
    // instead of the strings' memory.
    ~Row() {
        // The buffers are ours: the descriptor itself is freed unfilled.
        for (int i = 0; i < da->sqld; ++i)
            da.var(i).sqldata = nullptr;
    }
    // A copy's descriptor would still point into the buffers and indicators of the original.
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;
    // Stores the bytes first and takes the pointer afterwards, since assigning to a string can
    // move its storage. The indicator stays 0, so the value is not NULL. Calling it again for the
    // same column replaces the value, which lets a test use one Row for several writes.
    void Set(int i, int type, const std::string& bytes, int16_t len) {
        buffers[static_cast<size_t>(i)] = bytes;
        da.var(i).sqltype = static_cast<int16_t>(type);
        da.var(i).sqllen = len;
        da.var(i).sqldata = buffers[static_cast<size_t>(i)].data();
    }
    // The length counts the closing zero byte: "three" is stored as 6 bytes with sqllen 6.
    void Text(int i, const std::string& v) {
        Set(i, DT_STRING, v + '\0', static_cast<int16_t>(v.size() + 1));
    }
    // Copies the integer's four bytes as they lie in memory, without turning them into text.
    void Int(int i, int32_t v) { Set(i, DT_INT, std::string(reinterpret_cast<const char*>(&v), 4), 4); }
    // Passes the name of a connection variable in place of a value; the write takes the contents
    // from that variable. The length is a fixed 25 however long the name is.
    void Variable(int i, const std::string& name) { Set(i, DT_VARIABLE, name + '\0', 25); }
};

// The text a fetched string variable holds (448 carries a 16-bit count).
std::string Text(const SQLVAR& var) {
    // The indicator is not looked at, so a caller that expects NULL has to check it itself.
    const char* data = static_cast<const char*>(var.sqldata);
    // The mask removes the bits outside DT_TYPES, so a type that carries extra flag bits still
    // compares equal.
    if ((var.sqltype & DT_TYPES) == DT_VARCHAR) {
        uint16_t n = 0;
        // Copied with memcpy because the buffer need not be aligned for a 16-bit read. The text
        // starts after these two bytes and ends by count, not by a zero byte.
        std::memcpy(&n, data, 2);
        return std::string(data + 2, n);
    }
    return data;
}

class CursorWriteTest : public ::testing::Test {
  protected:
    // Each test begins with ten committed rows, from 1:row 1 to 10:row 10.
    void SetUp() override {
        REQUIRE_TEST_DATABASE();
        ASSERT_TRUE(db.Connected()) << Outcome(db.ca);
        // CASCADE also removes what depends on the tables, such as the view cw_view that the
        // read-only test leaves behind; without it the next DROP would be refused.
        ASSERT_EQ(db.Exec("DROP TABLE IF EXISTS cw_t, cw_child, cw_long CASCADE"), 0) << Outcome(db.ca);
        ASSERT_EQ(db.Exec("CREATE TABLE cw_t (id integer PRIMARY KEY, name varchar(20))"), 0)
            << Outcome(db.ca);
        ASSERT_EQ(db.Exec("INSERT INTO cw_t SELECT g, 'row ' || g FROM generate_series(1, 10) g"), 0);
        // Committed so that a second connection sees the rows and a rollback inside a test cannot
        // take them away.
        ASSERT_EQ(db.Commit(), 0);
    }
    // Sets the types and lengths from the cursor's columns and then allocates buffers to match. It
    // has to come before the first FetchRow with this descriptor, because FetchRow reads through
    // those buffers.
    void Describe(const char* cursor, Sqlda& row) {
        dbpp_describe_cursor(&db.ca, cursor, row.da, 1);
        ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
        ASSERT_NE(fill_sqlda(row.da), nullptr);
    }
    // id:name of the row a fetch gives, or the sqlcode.
    std::string FetchRow(const char* cursor, unsigned type, int32_t offset, unsigned flags = 0) {
        dbpp_fetch(&db.ca, cursor, type, offset, row.da, 10, flags);
        if (db.ca.sqlcode != 0)
            return std::to_string(db.ca.sqlcode);
        int32_t id = 0;
        std::memcpy(&id, row.var(0).sqldata, 4);
        return std::to_string(id) + ":" + Text(row.var(1));
    }
    // Runs a query that gives one row with one column and returns it as text. It takes the
    // connection as a parameter so that a test can also look through another one.
    std::string Value(Db& on, const std::string& sql) {
        Sqlda out(1);
        const int16_t stmt = on.Prepare(sql);
        dbpp_describe(&on.ca, nullptr, "test", const_cast<int16_t*>(&stmt), out.da, 0);
        // Overrides the described type so that counts and other results arrive as zero-terminated
        // text. This must happen before fill_sqlda, which sizes the buffer by type and length.
        out.var(0).sqltype = DT_STRING;
        out.var(0).sqllen = 200;
        fill_sqlda(out.da);
        int16_t s = stmt;
        dbpp_execute_into(&on.ca, nullptr, "test", &s, nullptr, out.da);
        // Taken before the statement is dropped, because that call reports through the same ca. On
        // an error the outcome text is returned, so the failed comparison shows the cause.
        std::string v = on.ca.sqlcode == 0 ? static_cast<const char*>(out.var(0).sqldata) : Outcome(on.ca);
        dbpp_dropstmt(&on.ca, nullptr, "test", &s);
        return v;
    }

    Db db;
    // Shared by the cursors of a test that select an integer and a text; other shapes use a
    // descriptor of their own.
    Sqlda row{2};
};

TEST_F(CursorWriteTest, OwnChangesShowAsTheCursorPromises) {
    ASSERT_EQ(db.Open("W", "SELECT id, name FROM cw_t ORDER BY id"), 10) << Outcome(db.ca);
    Describe("W", row);
    // An update shows its new values at the same position.
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 3), "3:row 3");
    // The id in variable 0 is left out, so the update changes just the name.
    Row w(2);
    w.Text(1, "three");
    dbpp_update(&db.ca, "W", w.da.da);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 3), "3:three");
    // A delete removes the position; the rows behind move up one, and a
    // relative fetch from the hole goes to the neighbours.
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 5), "5:row 5");
    dbpp_delete(&db.ca, "W", nullptr, nullptr);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    EXPECT_EQ(FetchRow("W", CUR_RELATIVE, 1), "6:row 6");
    // Nine rows are left, so id 6 stands at position 5, id 10 at position 9, and position 10 gives
    // 100, not found.
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 5), "6:row 6");
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, -1), "10:row 10");
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 10), "100");
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 4), "4:row 4");
    dbpp_delete(&db.ca, "W", nullptr, nullptr);
    // The hole is now at position 4, and one step back from it is id 3.
    EXPECT_EQ(FetchRow("W", CUR_RELATIVE, -1), "3:three");
    // A put is not added to the cursor; positions from the end stay.
    Row p(2);
    p.Int(0, 11);
    p.Text(1, "eleven");
    dbpp_put_into(&db.ca, "W", p.da.da, nullptr);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, -1), "10:row 10");
    EXPECT_EQ(db.Commit(), 0);
    // Committed, the changes stay in the cursor; a reopen shows the put.
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 3), "3:three");
    dbpp_close(&db.ca, "W");
    // Ten rows less the two deleted ones, 5 and 4, plus the put row 11 make 9. The descriptor
    // filled for W serves here too, since the columns are the same.
    EXPECT_EQ(db.Open("W2", "SELECT id, name FROM cw_t ORDER BY id"), 9);
    EXPECT_EQ(FetchRow("W2", CUR_ABSOLUTE, -1), "11:eleven");
}

TEST_F(CursorWriteTest, RollbackForgetsTheOwnChangesSinceTheLastCommit) {
    ASSERT_EQ(db.Open("W", "SELECT id, name FROM cw_t ORDER BY id"), 10) << Outcome(db.ca);
    Describe("W", row);
    Row w(2);
    w.Text(1, "kept");
    FetchRow("W", CUR_ABSOLUTE, 1);
    dbpp_update(&db.ca, "W", w.da.da);
    // Draws the line for the later rollback: "kept" lies before it, while "undone" and the delete
    // come after it.
    ASSERT_EQ(db.Commit(), 0);
    w.Text(1, "undone");
    FetchRow("W", CUR_ABSOLUTE, 1);
    dbpp_update(&db.ca, "W", w.da.da);
    FetchRow("W", CUR_ABSOLUTE, 2);
    dbpp_delete(&db.ca, "W", nullptr, nullptr);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    // With id 2 deleted, id 3 has moved up to position 2; the rollback below must also reverse
    // this shift.
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 2), "3:row 3");
    ASSERT_EQ(db.Rollback(), 0);
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 1), "1:kept");
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 2), "2:row 2");
    // The cursor's copy is right again: the row writes with its committed version.
    dbpp_update(&db.ca, "W", w.da.da);
    // The last fetch left the cursor on id 2, and w still holds "undone"; what counts here is that
    // the write is accepted.
    EXPECT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
}

// Another connection renames a column while a cursor is open: the cursor's
// update, fetch for update and put reach the column under its new name.
TEST_F(CursorWriteTest, AColumnRenamedElsewhereIsWrittenUnderItsNewName) {
    ASSERT_EQ(db.Open("R", "SELECT id, name FROM cw_t ORDER BY id"), 10) << Outcome(db.ca);
    Describe("R", row);
    ASSERT_EQ(FetchRow("R", CUR_ABSOLUTE, 4), "4:row 4");
    // Opens a second connection for each rename and closes it on return. An ASSERT in here ends
    // the lambda, not the test.
    const auto renameElsewhere = [](const char* from, const char* to) {
        Db other("other");
        ASSERT_TRUE(other.Connected()) << Outcome(other.ca);
        ASSERT_EQ(other.Exec(std::string("ALTER TABLE cw_t RENAME COLUMN ") + from + " TO " + to), 0)
            << Outcome(other.ca);
        ASSERT_EQ(other.Commit(), 0);
    };
    renameElsewhere("name", "title");
    Row w(2);
    w.Text(1, "after one");
    dbpp_update(&db.ca, "R", w.da.da);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    // Ends the transaction that wrote to the table. The next rename needs an exclusive lock and
    // would otherwise wait for this connection, which the same thread drives.
    ASSERT_EQ(db.Commit(), 0);
    renameElsewhere("title", "label");
    EXPECT_EQ(FetchRow("R", CUR_ABSOLUTE, 4, CUR_FORUPDATE), "4:after one");
    ASSERT_EQ(db.Commit(), 0);
    renameElsewhere("label", "caption");
    Row put(2);
    put.Int(0, 11);
    put.Text(1, "put after three");
    dbpp_put_into(&db.ca, "R", put.da.da, nullptr);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    ASSERT_EQ(db.Commit(), 0);
    // Row 4 proves the update and row 11 the put; the query itself names the column by its last
    // name, caption.
    EXPECT_EQ(Value(db, "SELECT string_agg(caption, '/' ORDER BY id) FROM cw_t WHERE id IN (4, 11)"),
              "after one/put after three");
}

// Writes of one shape are planned once per connection; that plan must not
// outlive what it was made for.
TEST_F(CursorWriteTest, ACursorOpenedAfterTheTableChangedWritesItsNewColumns) {
    // The table is described for writing, then gains a column and renames one.
    ASSERT_EQ(db.Open("A", "SELECT id, name FROM cw_t ORDER BY id"), 10) << Outcome(db.ca);
    dbpp_close(&db.ca, "A");
    ASSERT_EQ(db.Exec("ALTER TABLE cw_t ADD COLUMN extra varchar(20)"), 0) << Outcome(db.ca);
    ASSERT_EQ(db.Exec("ALTER TABLE cw_t RENAME COLUMN name TO label"), 0) << Outcome(db.ca);
    ASSERT_EQ(db.Commit(), 0);
    ASSERT_EQ(db.Open("B", "SELECT id, label, extra FROM cw_t ORDER BY id"), 10) << Outcome(db.ca);
    // The shared descriptor has two variables, and this cursor has three columns.
    Sqlda three(3);
    dbpp_describe_cursor(&db.ca, "B", three.da, 1);
    ASSERT_NE(fill_sqlda(three.da), nullptr);
    ASSERT_EQ(db.Fetch("B", CUR_ABSOLUTE, 2, three.da), 0) << Outcome(db.ca);
    Row w(3);
    w.Text(1, "renamed");
    w.Text(2, "added");
    dbpp_update(&db.ca, "B", w.da.da);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    ASSERT_EQ(db.Commit(), 0);
    // Joining with NULL gives NULL, so the expected text appears only if both columns were
    // written.
    EXPECT_EQ(Value(db, "SELECT label || '/' || extra FROM cw_t WHERE id = 2"), "renamed/added");
    dbpp_close(&db.ca, "B");

    // Another connection adds a column: the describe shows it is new.
    {
        Db other("other");
        ASSERT_TRUE(other.Connected()) << Outcome(other.ca);
        ASSERT_EQ(other.Exec("ALTER TABLE cw_t ADD COLUMN more varchar(20)"), 0) << Outcome(other.ca);
        ASSERT_EQ(other.Commit(), 0);
    }
    ASSERT_EQ(db.Open("C", "SELECT id, more FROM cw_t ORDER BY id"), 10) << Outcome(db.ca);
    Describe("C", row);
    // The new column is NULL in this row, so just the id in front of the colon is compared.
    ASSERT_EQ(FetchRow("C", CUR_ABSOLUTE, 3).substr(0, 2), "3:");
    Row m(2);
    m.Text(1, "elsewhere");
    dbpp_update(&db.ca, "C", m.da.da);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    ASSERT_EQ(db.Commit(), 0);
    EXPECT_EQ(Value(db, "SELECT more FROM cw_t WHERE id = 3"), "elsewhere");
}

TEST_F(CursorWriteTest, RepeatedWritesSurviveRollbackDiscardedPlansAndAChangedTable) {
    ASSERT_EQ(db.Open("W", "SELECT id, name FROM cw_t ORDER BY id"), 10) << Outcome(db.ca);
    Describe("W", row);
    Row w(2);
    // Positions the cursor before each update, since an update acts on the current row. Each call
    // sets the same single column, which keeps the writes of one shape.
    auto write = [&](int32_t at, const std::string& name) {
        FetchRow("W", CUR_ABSOLUTE, at);
        w.Text(1, name);
        dbpp_update(&db.ca, "W", w.da.da);
        return db.ca.sqlcode;
    };
    ASSERT_EQ(write(1, "undone"), 0) << Outcome(db.ca);
    // Undoes the first write of this shape, so the next one shows that a rolled back transaction
    // does not spoil later writes.
    ASSERT_EQ(db.Rollback(), 0);
    ASSERT_EQ(write(1, "one"), 0) << Outcome(db.ca);
    ASSERT_EQ(db.Commit(), 0);
    // The program throws the connection's prepared statements away.
    ASSERT_EQ(db.Exec("DEALLOCATE ALL"), 0) << Outcome(db.ca);
    ASSERT_EQ(write(2, "two"), 0) << Outcome(db.ca);
    ASSERT_EQ(db.Commit(), 0);
    // The column changes its type, and with it the row a write returns.
    ASSERT_EQ(db.Exec("ALTER TABLE cw_t ALTER COLUMN name TYPE text"), 0) << Outcome(db.ca);
    ASSERT_EQ(db.Commit(), 0);
    // PostgreSQL refuses to run a prepared statement whose result type has changed, so this write
    // cannot succeed with the earlier plan as it was.
    ASSERT_EQ(write(3, "three"), 0) << Outcome(db.ca);
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 3), "3:three");
    ASSERT_EQ(db.Commit(), 0);
    EXPECT_EQ(Value(db, "SELECT string_agg(name, ',' ORDER BY id) FROM cw_t WHERE id <= 4"),
              "one,two,three,row 4");
}

TEST_F(CursorWriteTest, AnotherConnectionsChangeIsRefusedUntilTheFetchForUpdateRereadsIt) {
    ASSERT_EQ(db.Open("W", "SELECT id, name FROM cw_t ORDER BY id"), 10) << Outcome(db.ca);
    Describe("W", row);
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 7), "7:row 7");
    Db other("other");
    // Changes ids 7 and 8 and, below, removes 9, while W still holds the values it read earlier.
    ASSERT_EQ(other.Exec("UPDATE cw_t SET name = 'theirs' WHERE id IN (7, 8)"), 0) << Outcome(other.ca);
    ASSERT_EQ(other.Exec("DELETE FROM cw_t WHERE id = 9"), 0);
    ASSERT_EQ(other.Commit(), 0);
    Row w(2);
    w.Text(1, "mine");
    dbpp_update(&db.ca, "W", w.da.da);
    EXPECT_EQ(db.ca.sqlcode, SQLE_ROW_UPDATED_SINCE_READ) << Outcome(db.ca);
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 8), "8:row 8") << "others' changes keep the snapshot's values";
    dbpp_delete(&db.ca, "W", nullptr, nullptr);
    EXPECT_EQ(db.ca.sqlcode, SQLE_ROW_UPDATED_SINCE_READ) << Outcome(db.ca);
    // The fetch for update reads the committed row, locks it and takes its version.
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 7, CUR_FORUPDATE), "7:theirs");
    // Same row and same value as the refused update; what differs is the version taken by the
    // fetch for update.
    dbpp_update(&db.ca, "W", w.da.da);
    EXPECT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 7), "7:mine");
    // A row that went: not found, and the position stays.
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 9, CUR_FORUPDATE), "100");
    // A relative fetch by 0 reads the current row again, which shows that the failed fetch of
    // position 9 did not move the cursor.
    EXPECT_EQ(FetchRow("W", CUR_RELATIVE, 0), "7:mine");
    dbpp_delete(&db.ca, "W", nullptr, nullptr);
    EXPECT_EQ(db.ca.sqlcode, 0);
    // Deleting id 7 moved id 9 from position 9 to 8. This plain fetch still finds it, although the
    // other connection has deleted it.
    FetchRow("W", CUR_ABSOLUTE, 8);  // row 9's position after the delete
    dbpp_delete(&db.ca, "W", nullptr, nullptr);
    EXPECT_EQ(db.ca.sqlcode, SQLE_NOTFOUND) << "a positioned delete of a row already gone";
    ASSERT_EQ(db.Commit(), 0);
    EXPECT_EQ(
        Value(other, "SELECT string_agg(id || name, ',' ORDER BY id) FROM cw_t WHERE id BETWEEN 7 AND 9"),
        "8theirs");
}

TEST_F(CursorWriteTest, ReadOnlyCursorsRefuseWritesAndWriteNothing) {
    // The child row pointing at id 1 gives the join below one row, so its cursor has something to
    // stand on.
    ASSERT_EQ(db.Exec("CREATE TABLE cw_child (id integer PRIMARY KEY, parent integer REFERENCES cw_t)"), 0);
    ASSERT_EQ(db.Exec("INSERT INTO cw_child VALUES (1, 1)"), 0);
    ASSERT_EQ(db.Exec("CREATE VIEW cw_view AS SELECT id, name FROM cw_t"), 0);
    ASSERT_EQ(db.Commit(), 0);
    // One select for each shape that has to be refused: DISTINCT, join, aggregate, GROUP BY, UNION
    // and view.
    const char* const selects[] = {
        "SELECT DISTINCT id, name FROM cw_t",
        "SELECT t.id, t.name FROM cw_t t JOIN cw_child c ON c.parent = t.id",
        "SELECT max(id), min(name) FROM cw_t",
        "SELECT id, name FROM cw_t GROUP BY id, name",
        "SELECT id, name FROM cw_t UNION SELECT 0, 'x'",
        "SELECT id, name FROM cw_view",
    };
    for (const char* sql : selects) {
        SCOPED_TRACE(sql);
        ASSERT_GT(db.Open("R", sql), 0) << Outcome(db.ca);
        Sqlda r(2);
        dbpp_describe_cursor(&db.ca, "R", r.da, 1);
        fill_sqlda(r.da);
        dbpp_fetch(&db.ca, "R", CUR_ABSOLUTE, 1, r.da, 10, 0);
        ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
        Row w(2);
        w.Text(1, "never");
        dbpp_update(&db.ca, "R", w.da.da);
        EXPECT_EQ(db.ca.sqlcode, kErrReadOnlyCursor) << Outcome(db.ca);
        dbpp_delete(&db.ca, "R", nullptr, nullptr);
        EXPECT_EQ(db.ca.sqlcode, kErrReadOnlyCursor);
        // The id is left out, which the table itself would not accept; the expected code shows
        // that the cursor is refused before that matters.
        dbpp_put_into(&db.ca, "R", w.da.da, nullptr);
        EXPECT_EQ(db.ca.sqlcode, kErrReadOnlyCursor);
        dbpp_close(&db.ca, "R");
    }
    // Compared as text, 'row 9' sorts after 'row 10', so it is the largest name of the ten.
    EXPECT_EQ(Value(db, "SELECT count(*) || max(name) FROM cw_t"), "10row 9");
}

// A 10 MB long value written through a connection variable filled in pieces
// and read back in pieces, both as binary and as text.
TEST_F(CursorWriteTest, LongValuesTravelInPiecesBothWays) {
    ASSERT_EQ(db.Exec("CREATE TABLE cw_long (id integer PRIMARY KEY, bin bytea, txt text)"), 0);
    ASSERT_EQ(db.Exec("INSERT INTO cw_long VALUES (1, NULL, NULL)"), 0);
    ASSERT_EQ(db.Commit(), 0);
    // The 17 extra bytes help to make the last piece a short one: 10,485,777 bytes are 320 pieces
    // of 32,700 and one of 21,777.
    std::string value(10 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::string text(value.size(), 'a');
    // 32,700 is not a multiple of 26, so the second piece starts with 's' and not 'a'; a lost or
    // repeated piece shifts the letters.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);

    // CREATE VARIABLE, SET x = '', then SET x = x || :Buffer per piece.
    auto fill = [&](const std::string& name, const char* type, const std::string& bytes) {
        ASSERT_EQ(db.Exec("CREATE VARIABLE " + name + " " + type), 0) << Outcome(db.ca);
        ASSERT_EQ(db.Exec("SET " + name + " =''"), 0) << Outcome(db.ca);
        // A binary variable starts with a 16-bit byte count, followed by the data.
        std::string piece(2 + 32700, '\0');
        Sqlda in(1);
        in->sqld = 1;
        in.var(0).sqltype = DT_BINARY;
        in.var(0).sqldata = piece.data();
        int16_t ind = 0;
        in.var(0).sqlind = &ind;
        for (size_t at = 0; at < bytes.size(); at += 32700) {
            const uint16_t n = static_cast<uint16_t>(std::min<size_t>(32700, bytes.size() - at));
            std::memcpy(piece.data(), &n, 2);
            std::memcpy(piece.data() + 2, bytes.data() + at, n);
            // Counts the data bytes alone, without the two bytes of the count in front.
            in.var(0).sqllen = static_cast<int16_t>(n);
            int16_t stmt = 0;
            dbpp_prepare_into(&db.ca, nullptr, "test", &stmt,
                              ("SET " + name + " = " + name + " || :Buffer").c_str(), nullptr, nullptr, 2);
            ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
            dbpp_execute_into(&db.ca, nullptr, "test", &stmt, in.da, nullptr);
            ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
            dbpp_dropstmt(&db.ca, nullptr, "test", &stmt);
        }
        // The buffer and the indicator are locals, so they are detached before the descriptor is
        // destroyed.
        in.var(0).sqldata = nullptr;
        in.var(0).sqlind = nullptr;
    };
    fill("Huge_DataA", "LONG BINARY", value);
    fill("Huge_DataB", "LONG VARCHAR", text);

    ASSERT_EQ(db.Open("L", "SELECT id, bin, txt FROM cw_long"), 1) << Outcome(db.ca);
    Sqlda r(3);
    dbpp_describe_cursor(&db.ca, "L", r.da, 1);
    fill_sqlda(r.da);
    dbpp_fetch(&db.ca, "L", CUR_ABSOLUTE, 1, r.da, 10, 0);
    ASSERT_EQ(db.ca.sqlcode, 0);
    Row w(3);
    w.Variable(1, "Huge_DataA");
    // Written in lower case on purpose: variable names match without regard to case.
    w.Variable(2, "huge_datab");
    dbpp_update(&db.ca, "L", w.da.da);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    // The update has already taken the contents, so the variable can go before the commit.
    EXPECT_EQ(db.Exec("DROP VARIABLE Huge_DataA"), 0);
    EXPECT_EQ(db.Exec("DROP VARIABLE  Huge_DataB"), 0) << "two blanks, as the engine writes it";
    ASSERT_EQ(db.Commit(), 0);

    // Read back in pieces of 32,700 bytes into a fixed-char variable.
    auto read = [&](unsigned column) {
        std::string out;
        std::string piece(32700, '\0');
        int16_t ind = 0;
        Sqlda p(1);
        p->sqld = 1;
        p.var(0).sqltype = DT_FIXCHAR;
        p.var(0).sqllen = 32700;
        p.var(0).sqldata = piece.data();
        p.var(0).sqlind = &ind;
        for (uint32_t at = 0;; at += 32700) {
            dbpp_get_data(&db.ca, "L", column, at, p.da, 0);
            EXPECT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
            // The length of the whole value, not of the piece, which is how the loop learns where
            // to end.
            const size_t full = static_cast<size_t>(db.ca.sqlerrd[2]);
            // For the long values the 322nd call, at offset 10,496,700, lies past the end and
            // stops the loop.
            if (at >= full || db.ca.sqlcode != 0)
                break;
            // The last piece fills 21,777 bytes of the buffer, so the rest must not be appended.
            out.append(piece.data(), std::min<size_t>(32700, full - at));
        }
        p.var(0).sqldata = nullptr;
        p.var(0).sqlind = nullptr;
        return out;
    };
    // The cursor shows its own update: the pieces come from the new values.
    dbpp_fetch(&db.ca, "L", CUR_ABSOLUTE, 1, r.da, 10, 0);
    // Compared inside EXPECT_TRUE so that a failure does not print two values of 10 MB.
    EXPECT_TRUE(read(2) == value);
    EXPECT_TRUE(read(3) == text);
    dbpp_close(&db.ca, "L");
    // A new cursor reads the row anew, so this checks the stored value and not the cursor's own
    // copy.
    ASSERT_EQ(db.Open("L", "SELECT id, bin, txt FROM cw_long"), 1);
    dbpp_fetch(&db.ca, "L", CUR_ABSOLUTE, 1, r.da, 10, 0);
    EXPECT_TRUE(read(2) == value);
    // NULL and past the end.
    ASSERT_EQ(db.Exec("INSERT INTO cw_long VALUES (2, NULL, '')"), 0);
    ASSERT_EQ(db.Commit(), 0);
    dbpp_close(&db.ca, "L");
    ASSERT_EQ(db.Open("L", "SELECT id, bin, txt FROM cw_long WHERE id = 2"), 1);
    dbpp_fetch(&db.ca, "L", CUR_ABSOLUTE, 1, r.da, 10, 0);
    char buf[8];
    int16_t ind = 0;
    Sqlda p(1);
    p->sqld = 1;
    p.var(0).sqltype = DT_FIXCHAR;
    p.var(0).sqllen = 8;
    p.var(0).sqldata = buf;
    p.var(0).sqlind = &ind;
    dbpp_get_data(&db.ca, "L", 2, 0, p.da, 0);
    EXPECT_EQ(db.ca.sqlcode, 0);
    // NULL shows in the indicator alone; the call itself succeeds.
    EXPECT_EQ(ind, -1);
    dbpp_get_data(&db.ca, "L", 3, 5, p.da, 0);
    EXPECT_EQ(db.ca.sqlcode, 0) << "0, not 100, past the end";
    // Offset 5 lies past the end of the empty text: indicator 0 sets it apart from NULL, and the
    // full length is 0.
    EXPECT_EQ(ind, 0);
    EXPECT_EQ(db.ca.sqlerrd[2], 0);
    p.var(0).sqldata = nullptr;
    p.var(0).sqlind = nullptr;
}

TEST_F(CursorWriteTest, VariableStatementsAnswerExactlyZeroAndRefuseMistakes) {
    struct Step {
        const char* sql;
        int code;
    };
    constexpr int kAnyError = -0x7fffffff;  // whichever error the server gives
    // The order matters, as each step relies on what the earlier ones left: v1 exists from the
    // first step until the second DROP.
    const Step steps[] = {
        {"CREATE VARIABLE v1 LONG VARCHAR", 0},
        {"create variable V1 binary", kErrAlreadyExists},  // created twice, names without regard to case
        {"SET v1 = ''", 0},
        {"DROP VARIABLE nosuch", kErrVariableNotFound},
        {"SET nosuch = nosuch || 'x'", kErrVariableNotFound},
        {"DROP VARIABLE  V1", 0},
        {"SET v1 = ''", kAnyError},  // v1 is gone: a setting the server does not know
    };
    for (const Step& s : steps) {
        const int code = db.Exec(s.sql);
        if (s.code == kAnyError)
            EXPECT_LT(code, 0) << s.sql;
        else
            EXPECT_EQ(code, s.code) << s.sql << ": " << Outcome(db.ca);
        if (code == 0) {
            // A variable statement touches no rows, so a success must report a count of 0.
            EXPECT_EQ(db.ca.sqlerrd[2], 0);
        }
    }
    // A write that names an unknown variable writes nothing.
    ASSERT_EQ(db.Open("W", "SELECT id, name FROM cw_t ORDER BY id"), 10);
    Describe("W", row);
    FetchRow("W", CUR_ABSOLUTE, 1);
    Row w(2);
    w.Variable(1, "nosuch");
    dbpp_update(&db.ca, "W", w.da.da);
    EXPECT_EQ(db.ca.sqlcode, kErrVariableNotFound) << Outcome(db.ca);
    EXPECT_EQ(FetchRow("W", CUR_ABSOLUTE, 1), "1:row 1");
}

}  // namespace
}  // namespace dorvane::dblib::test
