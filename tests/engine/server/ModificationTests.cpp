// Writing through the cursor on the real server: puts, positioned changes
// and deletes seen through the same cursor and from another connection,
// conflicts with another connection's change, record numbers after a
// delete, and emptying a table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ServerFixture.h"

namespace dorvane::test {
namespace {

constexpr int32_t kFromEnd(uint32_t d) {
    return TRecordNumber::FromEnd(d).Raw();
}

class Modification : public ServerTest {
  protected:
    // The library's code and message of the last call, for a failed check.
    std::string Why() const {
        return std::to_string(engine_.LastNativeError()) + " " + engine_.LastNativeMessage();
    }

    // Fresh rows 1 .. n with v = 10 * id.
    void MakeRows(const std::string& table, int n) {
        Exec("drop table if exists " + table);
        Exec("create table " + table + " (id integer primary key, v integer, label varchar(20))");
        Exec("insert into " + table + " select g, 10 * g, 'row ' || g from generate_series(1, " +
             std::to_string(n) + ") g");
    }

    // The value of v for row id, read through a query of its own.
    int32_t ValueOf(const std::string& table, int id) {
        hDBIStmt stmt = nullptr;
        hDBICur c =
            OpenQuery("select coalesce(v, -1) from " + table + " where id = " + std::to_string(id), stmt);
        if (c == nullptr) {
            return -999;
        }
        std::vector<uint8_t> r = NewRecord(c);
        int32_t value = -999;
        if (engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr) == 0) {
            value = Int(c, r, 1);
        }
        CloseQuery(c, stmt);
        return value;
    }

    // Re-reads the current row for a change, sets v and writes it.
    DBIResult EditValue(hDBICur c, std::vector<uint8_t>& r, int32_t v) {
        const DBIResult lock = engine_.GetRecord(c, dbiWRITELOCK, r.data(), nullptr);
        if (lock != 0) {
            return lock;
        }
        EXPECT_EQ(engine_.PutField(c, 2, r.data(), &v), 0);
        return engine_.ModifyRecord(c, r.data(), true);
    }

    // A cursor on rows 1 .. 5 of a fresh table, with row id read into r.
    hDBICur OpenOnRow(const std::string& table, int32_t id, std::vector<uint8_t>& r) {
        MakeRows(table, 5);
        hDBICur c = OpenQuery("select id, v, label from " + table + " order by id");
        if (c == nullptr) {
            return nullptr;
        }
        r = NewRecord(c);
        EXPECT_EQ(engine_.SetToBookMark(c, &id), 0);
        EXPECT_EQ(engine_.GetRecord(c, dbiNOLOCK, r.data(), nullptr), 0);
        return c;
    }
};

TEST_F(Modification, ChangeOfOneColumnShowsAtItsPositionAndOnAnotherConnection) {
    const std::string table = T("m_change");
    MakeRows(table, 5);
    hDBICur c = OpenQuery("select id, v, label from " + table + " order by id");
    ASSERT_NE(c, nullptr);
    std::vector<uint8_t> r = NewRecord(c);
    ASSERT_EQ(engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr), 0);
    ASSERT_EQ(engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr), 0);
    ASSERT_EQ(Int(c, r, 1), 2);

    // Committed at once outside a transaction.
    ASSERT_EQ(EditValue(c, r, 222), 0) << Why();
    ASSERT_EQ(engine_.GetRecord(c, dbiNOLOCK, r.data(), nullptr), 0);
    EXPECT_EQ(Int(c, r, 1), 2);
    EXPECT_EQ(Int(c, r, 2), 222);
    EXPECT_EQ(Text(c, r, 3), "row 2");
    EXPECT_EQ(ValueOf(table, 2), 222);
}

TEST_F(Modification, PutInsertsTheRow) {
    const std::string table = T("m_put");
    std::vector<uint8_t> r;
    hDBICur c = OpenOnRow(table, 2, r);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(engine_.InitRecord(c, r.data()), 0);
    int32_t id = 50;
    int32_t v = 500;
    ASSERT_EQ(engine_.PutField(c, 1, r.data(), &id), 0);
    ASSERT_EQ(engine_.PutField(c, 2, r.data(), &v), 0);
    ASSERT_EQ(engine_.PutField(c, 3, r.data(), "put"), 0);
    ASSERT_EQ(engine_.InsertRecord(c, dbiNOLOCK, r.data()), 0) << Why();
    EXPECT_EQ(ValueOf(table, 50), 500);
    EXPECT_EQ(RowCount(table), 6);
}

TEST_F(Modification, DeleteRemovesTheRowForGoodAndItsNumberNamesTheNext) {
    const std::string table = T("m_delete");
    std::vector<uint8_t> r;
    hDBICur c = OpenOnRow(table, 3, r);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(Int(c, r, 1), 3);
    ASSERT_EQ(engine_.DeleteRecord(c, r.data()), 0) << Why();
    EXPECT_EQ(ValueOf(table, 3), -999);
    EXPECT_EQ(RowCount(table), 4);

    int32_t bookmark = 3;
    ASSERT_EQ(engine_.SetToBookMark(c, &bookmark), 0);
    ASSERT_EQ(engine_.GetRecord(c, dbiNOLOCK, r.data(), nullptr), 0);
    ASSERT_EQ(Int(c, r, 1), 4);
}

TEST_F(Modification, FieldSetToNullIsWrittenAsNull) {
    const std::string table = T("m_null");
    std::vector<uint8_t> r;
    hDBICur c = OpenOnRow(table, 4, r);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(engine_.GetRecord(c, dbiWRITELOCK, r.data(), nullptr), 0);
    ASSERT_EQ(Int(c, r, 1), 4);
    ASSERT_EQ(engine_.PutField(c, 2, r.data(), nullptr), 0);
    ASSERT_EQ(engine_.ModifyRecord(c, r.data(), true), 0) << engine_.LastNativeMessage();
    EXPECT_EQ(ValueOf(table, 4), -1);
}

TEST_F(Modification, AnotherConnectionsChangeIsNeverOverwritten) {
    const std::string table = T("m_conflict");
    MakeRows(table, 3);
    hDBICur c = OpenQuery("select id, v from " + table + " order by id");
    ASSERT_NE(c, nullptr);
    std::vector<uint8_t> r = NewRecord(c);
    ASSERT_EQ(engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr), 0);

    // Another connection changes row 1 and commits.
    hDBIDb otherDb = OpenDatabase();
    ASSERT_NE(otherDb, nullptr);
    ASSERT_EQ(engine_.QExecDirect(otherDb, vcl::qrylangSQL,
                                  ("update " + table + " set v = 777 where id = 1").c_str(), nullptr),
              0)
        << engine_.LastNativeMessage();

    // Writing the row as this cursor read it is refused: row changed.
    int32_t v = 1;
    ASSERT_EQ(engine_.PutField(c, 2, r.data(), &v), 0);
    EXPECT_NE(engine_.ModifyRecord(c, r.data(), true), 0);
    EXPECT_EQ(engine_.LastNativeError(), SQLE_ROW_UPDATED_SINCE_READ) << engine_.LastNativeMessage();
    EXPECT_EQ(ValueOf(table, 1), 777);

    // After a re-read for the change the write goes through.
    EXPECT_EQ(EditValue(c, r, 778), 0) << engine_.LastNativeMessage();
    EXPECT_EQ(ValueOf(table, 1), 778);
    EXPECT_EQ(engine_.CloseDatabase(otherDb), 0);
}

// A delete at some position, then a move, then a change of the row the move
// reached: the change must reach that row and no other.
struct DeleteCase {
    const char* name;
    bool fromEnd;      // walk back from the end instead of forward
    int steps;         // moves before the delete
    bool reread;       // re-read the position after the delete, as a dataset does
    bool forward;      // the move after the delete
    int deletedId;     // id deleted
    int editedId;      // id the move reaches and the change must write
    int32_t recordNo;  // record number after the move
};

TEST_F(Modification, RecordNumbersAfterADeleteNameTheRightRow) {
    const DeleteCase cases[] = {
        {"middle, next", false, 5, false, true, 5, 6, 5},
        {"middle, re-read, next", false, 5, true, true, 5, 7, 6},
        {"middle, prior", false, 5, false, false, 5, 4, 4},
        {"last, prior", false, 10, false, false, 10, 9, 9},
        {"last, re-read fails, prior", false, 10, true, false, 10, 9, 9},
        {"from the end, next", true, 3, false, true, 8, 9, kFromEnd(2)},
        {"from the end, prior", true, 3, false, false, 8, 7, kFromEnd(3)},
        {"from the end, re-read, prior", true, 3, true, false, 8, 6, kFromEnd(4)},
    };
    const std::string table = T("m_recno");
    for (const DeleteCase& k : cases) {
        SCOPED_TRACE(k.name);
        MakeRows(table, 10);
        hDBIStmt stmt = nullptr;
        hDBICur c = OpenQuery("select id, v from " + table + " order by id", stmt);
        ASSERT_NE(c, nullptr);
        std::vector<uint8_t> r = NewRecord(c);
        if (k.fromEnd) {
            ASSERT_EQ(engine_.SetToEnd(c), 0);
        }
        for (int i = 0; i < k.steps; ++i) {
            ASSERT_EQ(k.fromEnd ? engine_.GetPriorRecord(c, dbiNOLOCK, r.data(), nullptr)
                                : engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr),
                      0);
        }
        ASSERT_EQ(Int(c, r, 1), k.deletedId);
        ASSERT_EQ(engine_.DeleteRecord(c, r.data()), 0) << engine_.LastNativeMessage();
        if (k.reread) {
            int32_t bookmark = 0;
            ASSERT_EQ(engine_.GetBookMark(c, &bookmark), 0);
            engine_.SetToBookMark(c, &bookmark);  // fails past the end: the row is gone
        }
        ASSERT_EQ(k.forward ? engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr)
                            : engine_.GetPriorRecord(c, dbiNOLOCK, r.data(), nullptr),
                  0)
            << engine_.LastNativeMessage();
        EXPECT_EQ(Int(c, r, 1), k.editedId);
        EXPECT_EQ(BookmarkOf(c), k.recordNo);
        ASSERT_EQ(EditValue(c, r, -5), 0) << engine_.LastNativeMessage();
        EXPECT_EQ(ValueOf(table, k.editedId), -5);
        for (int id = 1; id <= 10; ++id) {
            if (id != k.editedId && id != k.deletedId) {
                EXPECT_EQ(ValueOf(table, id), 10 * id) << "row " << id << " was written";
            }
        }
        CloseQuery(c, stmt);
    }
}

TEST_F(Modification, EmptyTableRemovesEveryRow) {
    const std::string table = T("m_empty");
    MakeRows(table, 4);
    hDBICur c = nullptr;
    ASSERT_EQ(engine_.OpenTable(db_, table.c_str(), nullptr, nullptr, nullptr, 0, dbiREADWRITE, dbiOPENSHARED,
                                vcl::xltFIELD, false, nullptr, c),
              0)
        << engine_.LastNativeMessage();
    ASSERT_EQ(engine_.EmptyTable(db_, c, nullptr, nullptr), 0) << engine_.LastNativeMessage();
    EXPECT_EQ(engine_.CloseCursor(c), 0);
    EXPECT_EQ(RowCount(table), 0);

    MakeRows(table, 2);
    ASSERT_EQ(engine_.EmptyTable(db_, nullptr, table.c_str(), nullptr), 0) << engine_.LastNativeMessage();
    EXPECT_EQ(RowCount(table), 0);
    // A name that is not one is refused before anything runs.
    EXPECT_NE(engine_.EmptyTable(db_, nullptr, (table + "; drop table x").c_str(), nullptr), 0);
}

TEST_F(Modification, FailedWriteReportsTheServersErrorAndFetchesGoOn) {
    const std::string table = T("m_fail");
    MakeRows(table, 3);
    hDBICur c = OpenQuery("select id, v from " + table + " order by id");
    ASSERT_NE(c, nullptr);
    std::vector<uint8_t> r = NewRecord(c);
    ASSERT_EQ(engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr), 0);
    // A put of a duplicate key.
    std::vector<uint8_t> n = NewRecord(c);
    int32_t id = 2;
    ASSERT_EQ(engine_.PutField(c, 1, n.data(), &id), 0);
    EXPECT_NE(engine_.InsertRecord(c, dbiNOLOCK, n.data()), 0);
    EXPECT_EQ(engine_.LastNativeError(), SQLE_DUPLICATE_KEY) << engine_.LastNativeMessage();
    // The descriptor has its own buffers back: the next fetch reads values.
    ASSERT_EQ(engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr), 0);
    EXPECT_EQ(Int(c, r, 1), 2);
    EXPECT_EQ(Int(c, r, 2), 20);
}

TEST_F(Modification, ReadOnlyResultsRefuseWrites) {
    const std::string table = T("m_readonly");
    MakeRows(table, 3);
    hDBICur c = OpenQuery("select v, count(*)::integer from " + table + " group by v order by v");
    ASSERT_NE(c, nullptr);
    std::vector<uint8_t> r = NewRecord(c);
    ASSERT_EQ(engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr), 0);
    int32_t v = 99;
    ASSERT_EQ(engine_.PutField(c, 1, r.data(), &v), 0);
    EXPECT_NE(engine_.ModifyRecord(c, r.data(), true), 0);
    EXPECT_LT(engine_.LastNativeError(), 0);
    EXPECT_FALSE(engine_.LastNativeMessage().empty());
    EXPECT_NE(engine_.DeleteRecord(c, r.data()), 0);
    // Nothing changed, and the cursor still reads.
    EXPECT_EQ(ValueOf(table, 1), 10);
    ASSERT_EQ(engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr), 0);
    EXPECT_EQ(Int(c, r, 1), 20);
}

TEST_F(Modification, CommitsOutsideATransactionOnly) {
    const std::string table = T("m_commit");
    MakeRows(table, 3);
    hDBIDb other = OpenDatabase();
    ASSERT_NE(other, nullptr);
    // Reads v of row id on the other connection.
    auto seen = [&](int id) {
        hDBIStmt stmt = nullptr;
        hDBICur c = nullptr;
        EXPECT_EQ(engine_.QAlloc(other, vcl::qrylangSQL, stmt), 0);
        const std::string sql = "select v from " + table + " where id = " + std::to_string(id);
        EXPECT_EQ(engine_.QPrepare(stmt, sql.c_str()), 0);
        EXPECT_EQ(engine_.QExec(stmt, &c), 0) << engine_.LastNativeMessage();
        std::vector<uint8_t> r = NewRecord(c);
        int32_t v = -999;
        if (engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr) == 0) {
            v = Int(c, r, 1);
        }
        EXPECT_EQ(engine_.CloseCursor(c), 0);
        EXPECT_EQ(engine_.QFree(stmt), 0);
        return v;
    };
    hDBICur c = OpenQuery("select id, v from " + table + " order by id");
    ASSERT_NE(c, nullptr);
    std::vector<uint8_t> r = NewRecord(c);
    ASSERT_EQ(engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr), 0);
    ASSERT_EQ(EditValue(c, r, 101), 0) << Why();
    EXPECT_EQ(seen(1), 101);

    // Inside a transaction the change waits for its end.
    hDBIXact xact = nullptr;
    ASSERT_EQ(engine_.BeginTran(db_, vcl::xilREADCOMMITTED, xact), 0) << engine_.LastNativeMessage();
    ASSERT_EQ(engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr), 0);
    ASSERT_EQ(EditValue(c, r, 202), 0) << engine_.LastNativeMessage();
    EXPECT_EQ(seen(2), 20);
    ASSERT_EQ(engine_.EndTran(db_, xact, vcl::xendCOMMIT), 0) << engine_.LastNativeMessage();
    EXPECT_EQ(seen(2), 202);
    EXPECT_EQ(engine_.CloseDatabase(other), 0);
}

}  // namespace
}  // namespace dorvane::test
