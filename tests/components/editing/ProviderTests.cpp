// The provider operations driven as a provider resolves a change: a
// transaction of its own, the update object's statement with the delta's
// values, and a statement that writes no row reported as a changed record.
#ifndef DORVANE_VCL4
#include "EditingFixture.h"

namespace dorvane::test {
namespace {

using namespace vcl;

class Provider : public EditingTest {};

TEST_F(Provider, ResolvesADeltaThroughTheUpdateObjectInsideItsTransaction) {
    auto delta = NewQuery("select id, label from " + table_ + " order by id");
    delta->SetRequestLive(true);
    TASAUpdateSQL update(nullptr);
    update.ModifySQL()->SetText("update " + table_ + " set label = :label where id = :old_id");
    delta->SetUpdateObject(&update);
    delta->Open();
    EXPECT_FALSE(delta->PSInTransaction());
    delta->PSStartTransaction();
    EXPECT_TRUE(delta->PSInTransaction());
    delta->Edit();
    delta->FieldByName("label")->SetAsString("resolved");
    EXPECT_TRUE(delta->PSUpdateRecord(ukModify, delta.get()));
    // No statement for inserts: not handled, nothing run.
    EXPECT_FALSE(delta->PSUpdateRecord(ukInsert, delta.get()));
    delta->Cancel();
    EXPECT_EQ(Scalar("select label from " + table_ + " where id = 1"), "resolved");
    delta->PSEndTransaction(false);
    EXPECT_EQ(Scalar("select label from " + table_ + " where id = 1"), "row 1");

    // Another user deleted the row: the statement writes nothing.
    EXPECT_EQ(Exec("delete from " + table_ + " where id = 1", true), 1);
    delta->PSStartTransaction();
    try {
        delta->PSUpdateRecord(ukModify, delta.get());
        ADD_FAILURE() << "a lost update reported as resolved";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find(SRecordChanged), std::string::npos) << e.what();
        auto error = delta->PSGetUpdateException(e, nullptr);
        EXPECT_NE(error, nullptr);
    }
    delta->PSEndTransaction(true);
}

// A provider may start its transaction on a dataset that is not open: the
// dataset holds its database open until the transaction ends.
TEST_F(Provider, ATransactionHoldsTheDatabaseOpenUntilItEnds) {
    auto q = NewQuery("select id from " + table_);
    EXPECT_FALSE(q->DBFlag(dbfProvider));
    q->PSStartTransaction();
    EXPECT_TRUE(q->DBFlag(dbfProvider));
    ASSERT_NE(q->Database(), nullptr);
    EXPECT_TRUE(q->PSInTransaction());
    vcl::TParams params(nullptr);
    params.CreateParam(ftInteger, "id", ptInput)->SetAsInteger(1);
    EXPECT_EQ(q->PSExecuteStatement("delete from " + table_ + " where id = :id", &params), 1);
    TDataSet* result = nullptr;
    q->PSExecuteStatement("select count(*) as n from " + table_, nullptr, &result);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Fields()->Fields(0)->AsInteger(), 4);
    delete result;
    q->PSEndTransaction(false);
    EXPECT_FALSE(q->DBFlag(dbfProvider));
    EXPECT_FALSE(db_->InTransaction());
    EXPECT_EQ(Scalar("select count(*) from " + table_), "5");
}

}  // namespace
}  // namespace dorvane::test
#endif
