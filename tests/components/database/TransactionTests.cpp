// Transactions of a database component: what commit keeps and rollback
// undoes, as another connection sees it, the isolation level the engine is
// given, and the engine's refusal of a second start.
#include "DatabaseTestSupport.h"

namespace dorvane::test {
namespace {

// Works on one table through two components with separate connections: db_ makes the changes and
// other_ shows what has been committed. Setup opens both and creates the table with db_; teardown
// ends a transaction still open and drops the table. The tests cover commit, rollback, statements
// outside a transaction, the isolation level, a second start and calls on a closed database.
class Transactions : public ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        db_ = NewTestDatabase("tx_main");
        other_ = NewTestDatabase("tx_other");
        db_->Open();
        other_->Open();
        db_->Execute("drop table if exists " + table_);
        db_->Execute("create table " + table_ + " (id integer primary key)");
    }
    void TearDown() override {
        if (db_ && db_->Connected()) {
            // A test that stopped early can leave its transaction open. Ending it first lets the
            // drop commit by itself.
            if (db_->InTransaction()) {
                db_->Rollback();
            }
            db_->Execute("drop table if exists " + table_);
        }
    }
    int Rows(TASADatabase& db) { return QueryInt(db, "select cast(count(*) as integer) from " + table_); }

    const std::string table_ = TableName("tx");
    std::unique_ptr<TASADatabase> db_;
    std::unique_ptr<TASADatabase> other_;
};

TEST_F(Transactions, CommitKeepsAndRollbackUndoes) {
    EXPECT_FALSE(db_->InTransaction());
    db_->StartTransaction();
    EXPECT_TRUE(db_->InTransaction());
    db_->Execute("insert into " + table_ + " values (1)");
    EXPECT_EQ(Rows(*other_), 0);  // not committed yet
    db_->Commit();
    EXPECT_FALSE(db_->InTransaction());
    EXPECT_EQ(Rows(*other_), 1);

    db_->StartTransaction();
    db_->Execute("insert into " + table_ + " values (2)");
    EXPECT_EQ(Rows(*db_), 2);
    db_->Rollback();
    EXPECT_FALSE(db_->InTransaction());
    // Only row 2 is undone; row 1 was committed by the earlier transaction.
    EXPECT_EQ(Rows(*db_), 1);
    EXPECT_EQ(Rows(*other_), 1);
}

TEST_F(Transactions, WithoutATransactionEveryStatementCommits) {
    db_->Execute("insert into " + table_ + " values (1)");
    EXPECT_EQ(Rows(*other_), 1);
}

TEST_F(Transactions, TheIsolationLevelGoesToTheEngine) {
    const TTransIsolation levels[] = {tiDirtyRead, tiReadCommitted, tiRepeatableRead};
    // Checks the default, so it has to come before the loop sets other levels.
    EXPECT_EQ(db_->TransIsolation(), tiReadCommitted);
    for (const TTransIsolation level : levels) {
        SCOPED_TRACE(static_cast<int>(level));
        db_->SetTransIsolation(level);
        db_->StartTransaction();
        XInfo info{};
        ASSERT_EQ(db_->Engine()->GetTranInfo(db_->Handle(), nullptr, &info), 0);
        EXPECT_EQ(info.exState, xsACTIVE);
        // The cast is right only while both enumerations give the levels the same numbers;
        // reordering either one breaks this.
        EXPECT_EQ(info.eXIL, static_cast<eXILType>(level));
        // Without this the next round's StartTransaction would fail, as a transaction would still
        // be active.
        db_->Rollback();
    }
}

TEST_F(Transactions, ASecondStartIsTheEnginesActiveTransactionError) {
    db_->StartTransaction();
    try {
        db_->StartTransaction();
        FAIL() << "a second transaction started";
    } catch (const EASADatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_ACTIVETRAN);
        EXPECT_STREQ(e.what(), "DBI Error Code: (10256)\r\nA user transaction is already in progress.");
    }
    // The refused start leaves the first transaction open, so it still has to be rolled back.
    EXPECT_TRUE(db_->InTransaction());
    db_->Rollback();
}

TEST_F(Transactions, ADisconnectedDatabaseHasNone) {
    db_->Close();
    // On a closed database the question is answered with false, while start, commit and rollback
    // throw.
    EXPECT_FALSE(db_->InTransaction());
    EXPECT_THROW(db_->StartTransaction(), vcl::EDatabaseError);
    EXPECT_THROW(db_->Commit(), vcl::EDatabaseError);
    EXPECT_THROW(db_->Rollback(), vcl::EDatabaseError);
    // Teardown drops the table only when db_ is connected, so it is opened again here.
    db_->Open();
}

}  // namespace
}  // namespace dorvane::test
