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

}  // namespace
}  // namespace dorvane::test
#endif
