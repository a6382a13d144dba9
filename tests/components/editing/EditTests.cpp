// Editing through a query against the server: edit, insert, append, delete
// and cancel with the trigger's column read back, another user's change
// refused until the record is read again, and the server's constraints.
#include "EditingFixture.h"

namespace dorvane::test {
namespace {

using namespace vcl;

class EditThroughQuery : public EditingTest {
  protected:
    std::unique_ptr<TASAQuery> Live() {
        auto q = NewQuery("select id, label, amount, shout from " + table_ + " order by id");
        q->SetRequestLive(true);
        q->Open();
        return q;
    }
};

TEST_F(EditThroughQuery, EditInsertAppendDeleteAndCancelReachTheServer) {
    auto q = Live();
    ASSERT_TRUE(q->CanModify());
    q->Next();  // id 2
    q->Edit();
    q->FieldByName("label")->SetAsString("second");
    q->Post();
    q->Refresh();
    EXPECT_EQ(q->FieldByName("shout")->AsString(), "SECOND");

    q->Insert();
    q->FieldByName("id")->SetAsInteger(10);
    q->FieldByName("label")->SetAsString("ten");
    q->Post();
    q->Append();
    q->FieldByName("id")->SetAsInteger(11);
    q->FieldByName("label")->SetAsString("eleven");
    q->Post();

    q->First();
    q->Edit();
    q->FieldByName("label")->SetAsString("never");
    q->Cancel();
    EXPECT_EQ(q->FieldByName("label")->AsString(), "row 1");
    q->Insert();
    q->FieldByName("id")->SetAsInteger(12);
    q->FieldByName("label")->SetAsString("cancelled");
    q->Cancel();

    q->First();
    q->Next();
    q->Next();  // id 3
    ASSERT_EQ(q->FieldByName("id")->AsInteger(), 3);
    q->Delete();
    EXPECT_EQ(Rows(), "1:row 1;2:second;4:row 4;5:row 5;10:ten;11:eleven;");
    EXPECT_EQ(Scalar("select shout from " + table_ + " where id = 11"), "ELEVEN");
    // The trigger's value read back through the dataset after a reread.
    q->Close();
    q->Open();
    q->Last();
    EXPECT_EQ(q->FieldByName("shout")->AsString(), "ELEVEN");
}

// An edit reads the row again for update (and locks it until the post), so
// another user's earlier change is what the edit starts from and survives;
// a row another user deleted cannot be edited at all.
TEST_F(EditThroughQuery, AnEditStartsFromAnotherUsersChangeAndNeverOverwritesIt) {
    auto q = Live();
    ASSERT_EQ(q->FieldByName("label")->AsString(), "row 1");
    EXPECT_EQ(Exec("update " + table_ + " set label = 'theirs' where id = 1", true), 1);
    q->Edit();
    EXPECT_EQ(q->FieldByName("label")->AsString(), "theirs");
    q->FieldByName("amount")->SetAsFloat(42);
    q->Post();
    EXPECT_EQ(Scalar("select label || '/' || amount from " + table_ + " where id = 1"), "theirs/42.00");

    q->Next();
    ASSERT_EQ(q->FieldByName("id")->AsInteger(), 2);
    EXPECT_EQ(Exec("delete from " + table_ + " where id = 2", true), 1);
    EXPECT_THROW(q->Edit(), EDatabaseError);
    EXPECT_EQ(q->State(), dsBrowse);
    EXPECT_EQ(Scalar("select count(*) from " + table_ + " where id = 2"), "0");
}

// A refresh reads the committed rows of now, not those of the cursor's open.
TEST_F(EditThroughQuery, ARefreshNoLongerShowsARowAnotherUserDeleted) {
    auto q = Live();
    EXPECT_EQ(Exec("delete from " + table_ + " where id = 2", true), 1);
    q->Refresh();
    q->First();
    q->Next();
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 3);
}

TEST_F(EditThroughQuery, TheServersConstraintsRefuseARecordAndLeaveItForCorrection) {
    struct Case {
        const char* field;
        const char* value;  // null: set the field null
    };
    const Case cases[] = {{"amount", "-1"}, {"label", nullptr}, {"id", "2"}};
    auto q = Live();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        q->First();
        q->Edit();
        if (c.value == nullptr) {
            q->FieldByName(c.field)->Clear();
        } else {
            q->FieldByName(c.field)->SetAsString(c.value);
        }
        EXPECT_THROW(q->Post(), EDatabaseError);
        EXPECT_EQ(q->State(), dsEdit);
        q->Cancel();
    }
    EXPECT_EQ(Rows(), "1:row 1;2:row 2;3:row 3;4:row 4;5:row 5;");
}

}  // namespace
}  // namespace dorvane::test
