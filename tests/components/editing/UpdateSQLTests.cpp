// The update SQL component against the server: OLD_ parameters, a query per
// kind prepared once, a statement that writes no row refused, the database
// taken at each run, and a link to a dataset that ends with the dataset.
#include "EditingFixture.h"

namespace dorvane::test {
namespace {

using namespace vcl;

class UpdateSQL : public EditingTest {};

TEST_F(UpdateSQL, ApplyBindsNewAndOldValuesAndRefusesAStatementThatWritesNoRow) {
    auto q = NewQuery("select id, label from " + table_ + " order by id");
    q->SetRequestLive(true);
    q->Open();
    TASAUpdateSQL update(nullptr);
    update.SetDataSet(q.get());
    update.ModifySQL()->SetText("update " + table_ + " set id = :id, label = :label where id = :old_id");
    EXPECT_EQ(update.GetQuery(ukModify)->ParamCount(), 3);
    q->Edit();
    q->FieldByName("id")->SetAsInteger(100);
    q->FieldByName("label")->SetAsString("hundred");
    update.Apply(ukModify);
    q->Cancel();
    EXPECT_EQ(Scalar("select label from " + table_ + " where id = 100"), "hundred");

    // Row 1 is gone now: the same statement for the record shown changes
    // nothing, which is not success.
    try {
        update.Apply(ukModify);
        ADD_FAILURE() << "a statement that wrote no row was reported as success";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find(SRecordChanged), std::string::npos) << e.what();
    }
    // More than one row is not the record either.
    update.DeleteSQL()->SetText("delete from " + table_ + " where id > :old_id");
    q->First();
    EXPECT_THROW(update.Apply(ukDelete), EDatabaseError);
}

TEST_F(UpdateSQL, TheStatementsRunOnTheDatabaseTheDataSetNamesNow) {
    TASADatabase second(nullptr);
    SetTestDatabaseParams(second, "edsecond");
    second.Open();
    auto q = NewQuery("select id, label from " + table_ + " order by id");
    TASAUpdateSQL update(nullptr);
    update.SetDataSet(q.get());
    update.InsertSQL()->SetText("insert into " + table_ + " (id, label) values (:id, 'x')");
    update.GetQuery(ukInsert)->ParamByName("id")->SetAsInteger(50);
    update.ExecSQL(ukInsert);
    EXPECT_EQ(update.GetQuery(ukInsert)->DatabaseName(), kEditAlias);
    q->SetDatabaseName("edsecond");
    update.GetQuery(ukInsert)->ParamByName("id")->SetAsInteger(51);
    // In a transaction of the second database that is rolled back: the row
    // is gone again only when it was written there.
    second.StartTransaction();
    update.ExecSQL(ukInsert);
    EXPECT_EQ(update.DatabaseName(), "edsecond");
    second.Rollback();
    EXPECT_EQ(Scalar("select count(*) from " + table_ + " where id in (50, 51)"), "1");
}

TEST_F(UpdateSQL, ALinkEndsWithTheDataSetWhicheverWayItWasMade) {
    TASAUpdateSQL byDataSet(nullptr);
    TASAUpdateSQL byProperty(nullptr);
    {
        auto q = NewQuery("select id from " + table_);
        byDataSet.SetDataSet(q.get());
        EXPECT_EQ(q->UpdateObject(), nullptr);
        auto r = NewQuery("select id from " + table_);
        r->SetUpdateObject(&byProperty);
        EXPECT_EQ(byProperty.DataSet(), r.get());
    }
    EXPECT_EQ(byDataSet.DataSet(), nullptr);
    EXPECT_EQ(byProperty.DataSet(), nullptr);
    // An update object taken by another dataset leaves the first one.
    auto a = NewQuery("select id from " + table_);
    auto b = NewQuery("select id from " + table_);
    a->SetUpdateObject(&byProperty);
    b->SetUpdateObject(&byProperty);
    EXPECT_EQ(a->UpdateObject(), nullptr);
    EXPECT_EQ(byProperty.DataSet(), b.get());
    {
        TASAUpdateSQL shortLived(nullptr);
        a->SetUpdateObject(&shortLived);
    }
    EXPECT_EQ(a->UpdateObject(), nullptr);
}

TEST_F(UpdateSQL, ChangingATextRebuildsTheParametersOfAnExistingQuery) {
    TASAUpdateSQL update(nullptr);
    update.InsertSQL()->SetText("insert into " + table_ + " (id, label) values (:id, :label)");
    update.GetQuery(ukInsert)->ParamByName("id")->SetAsInteger(5);
    update.InsertSQL()->SetText("insert into " + table_ + " (id, label) values (:id, 'y')");
    EXPECT_EQ(update.GetQuery(ukInsert)->ParamCount(), 1);
    EXPECT_TRUE(update.GetQuery(ukInsert)->ParamByName("id")->IsNull());
}

}  // namespace
}  // namespace dorvane::test
