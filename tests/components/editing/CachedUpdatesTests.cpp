// Cached updates against the server: what the log holds and shows, what
// apply writes (through the engine, OnUpdateRecord or an update object) and
// what each answer of OnUpdateError does, a failure half-way that leaves the
// log and the table as they were, two datasets applied in one transaction,
// and an update object on a join query.
#include <functional>

#include "EditingFixture.h"

namespace dorvane::test {
namespace {

using namespace vcl;

// These tests make changes in datasets with cached updates and compare three views: what the
// dataset shows, whether changes are pending, and what the table holds. The helpers move to a
// record, change it and post, which fills the log only; ApplyUpdates then writes the log to the
// server, and CommitUpdates follows where a test finishes the cycle. Failed applies are checked
// for both sides, the unchanged table and the log that is still pending. Tests that loop over
// cases call SetUp and TearDown themselves, because each case starts from the same five rows.
class CachedUpdates : public EditingTest {
  protected:
    // Without sql the query reads id, label and amount in that order, which the positional values
    // given to AppendRecord and InsertRecord depend on. Both settings are made before Open.
    std::unique_ptr<TASAQuery> Cached(const std::string& sql = {}) {
        auto q = NewQuery(sql.empty() ? "select id, label, amount from " + table_ + " order by id" : sql);
        q->SetRequestLive(true);
        q->SetCachedUpdates(true);
        q->Open();
        return q;
    }
    static void Edit(TASAQuery& q, int id, const std::string& label) {
        ASSERT_TRUE(q.Locate("id", Variant(id), {})) << id;
        q.Edit();
        q.FieldByName("label")->SetAsString(label);
        q.Post();
    }
    static void Goto(TASAQuery& q, int id) {
        // The walk sees the records as the dataset shows them, pending changes included, and stops
        // at the first match. With two records of the same id it finds the earlier one.
        for (q.First(); !q.Eof(); q.Next()) {
            if (q.FieldByName("id")->AsInteger() == id)
                return;
        }
        // FAIL returns from the function it stands in, so this helper has to return void.
        FAIL() << "no record " << id;
    }
    static void Change(TASAQuery& q, int id, const std::string& label) {
        Goto(q, id);
        q.Edit();
        q.FieldByName("label")->SetAsString(label);
        q.Post();
    }
    static void Add(TASAQuery& q, int id, const std::string& label) {
        // The id is not checked here: a key that already exists is accepted into the log and fails
        // only when the server gets it.
        q.Append();
        q.FieldByName("id")->SetAsInteger(id);
        q.FieldByName("label")->SetAsString(label);
        q.FieldByName("amount")->SetAsInteger(0);
        q.Post();
    }
    // "id:label;..." as the dataset shows it.
    static std::string Shown(TASAQuery& q) {
        std::string text;
        // The walk leaves the dataset at Eof, so a test that needs a certain record goes to it
        // again afterwards.
        for (q.First(); !q.Eof(); q.Next())
            text += q.FieldByName("id")->AsString() + ":" + q.FieldByName("label")->AsString() + ";";
        return text;
    }
    // This has the same format as Shown and Rows, so either can be compared with it directly.
    const std::string initial_ = "1:row 1;2:row 2;3:row 3;4:row 4;5:row 5;";
};

TEST_F(CachedUpdates, PostsAndDeletesGoToTheLogUntilApplied) {
    struct Case {
        const char* name;
        std::function<void(TASAQuery&)> change;
        const char* shown;    // after the change
        const char* applied;  // the table after ApplyUpdates
    };
    const Case cases[] = {
        {"post", [](TASAQuery& q) { Change(q, 2, "two"); }, "1:row 1;2:two;3:row 3;4:row 4;5:row 5;",
         "1:row 1;2:two;3:row 3;4:row 4;5:row 5;"},
        {"insert", [](TASAQuery& q) { Add(q, 9, "nine"); }, "1:row 1;2:row 2;3:row 3;4:row 4;5:row 5;9:nine;",
         "1:row 1;2:row 2;3:row 3;4:row 4;5:row 5;9:nine;"},
        {"insert and append records in one step",
         [](TASAQuery& q) {
             q.AppendRecord({Variant(8), Variant("eight"), Variant(0)});
             // Both new records stay at the end in the order they were made, 8 before 6, while the
             // table is read by key and gives 6 before 8. This is the case where shown and applied
             // differ.
             q.InsertRecord({Variant(6), Variant("six"), Variant(0)});
         },
         "1:row 1;2:row 2;3:row 3;4:row 4;5:row 5;8:eight;6:six;",
         "1:row 1;2:row 2;3:row 3;4:row 4;5:row 5;6:six;8:eight;"},
        {"delete",
         [](TASAQuery& q) {
             Goto(q, 3);
             q.Delete();
         },
         "1:row 1;2:row 2;4:row 4;5:row 5;", "1:row 1;2:row 2;4:row 4;5:row 5;"},
        // Reached from the end, the row is still the one browsing finds.
        {"delete the last row",
         [](TASAQuery& q) {
             q.Last();
             q.Delete();
         },
         "1:row 1;2:row 2;3:row 3;4:row 4;", "1:row 1;2:row 2;3:row 3;4:row 4;"},
        {"delete then change behind it",
         [](TASAQuery& q) {
             // With row 2 gone the records behind it move up, and the change must still land on
             // row 5.
             Goto(q, 2);
             q.Delete();
             Change(q, 5, "five");
         },
         "1:row 1;3:row 3;4:row 4;5:five;", "1:row 1;3:row 3;4:row 4;5:five;"},
        {"change twice, insert, delete the insert",
         [](TASAQuery& q) {
             // Two posts on one row must end as one result, "b".
             Change(q, 1, "a");
             Change(q, 1, "b");
             Add(q, 8, "eight");
             Goto(q, 8);
             // Deleting a record that exists only in the log takes it out again, so the server
             // must see neither an insert nor a delete of 8.
             q.Delete();
         },
         "1:b;2:row 2;3:row 3;4:row 4;5:row 5;", "1:b;2:row 2;3:row 3;4:row 4;5:row 5;"},
        {"revert",
         [](TASAQuery& q) {
             Change(q, 4, "four");
             Change(q, 2, "two");
             Goto(q, 4);
             // Only the current record is reverted; the change of row 2 stays in the log and is
             // applied.
             q.RevertRecord();
         },
         "1:row 1;2:two;3:row 3;4:row 4;5:row 5;", "1:row 1;2:two;3:row 3;4:row 4;5:row 5;"},
        {"cancel",
         [](TASAQuery& q) {
             Change(q, 4, "four");
             Add(q, 7, "seven");
             Goto(q, 1);
             q.Delete();
             // A change, an insert and a delete are all dropped at once, and the apply that
             // follows has an empty log and must write nothing.
             q.CancelUpdates();
         },
         "1:row 1;2:row 2;3:row 3;4:row 4;5:row 5;", "1:row 1;2:row 2;3:row 3;4:row 4;5:row 5;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called SetUp once for the test. It is called again here
        // because every case expects the initial rows, whatever the case before it wrote.
        SetUp();
        auto q = Cached();
        c.change(*q);
        EXPECT_EQ(Shown(*q), c.shown);
        EXPECT_EQ(Rows(), initial_) << "nothing is written before the apply";
        // Pending is derived from the shown text, which holds only id and label. A case that
        // changed nothing but amount would look unchanged here and get the wrong expectation.
        const bool pending = std::string(c.shown) != initial_;
        EXPECT_EQ(q->UpdatesPending(), pending);
        q->ApplyUpdates();
        EXPECT_EQ(Rows(), c.applied);
        // The log already counts as not pending after the apply, before CommitUpdates is called.
        EXPECT_FALSE(q->UpdatesPending());
        q->CommitUpdates();
        EXPECT_FALSE(q->UpdatesPending());
        // The dataset goes before TearDown, so it is not left open while the fixture cleans up.
        q.reset();
        TearDown();
    }
}

// Applied in the dataset's own transaction, a change is written and kept
// until CommitUpdates; a later change of the same row is a change of its own.
TEST_F(CachedUpdates, AChangeAfterAnApplyIsAppliedByTheNextOne) {
    auto q = Cached();
    Change(*q, 2, "first");
    // No CommitUpdates follows, so row 2 gets its second change while the first, already applied
    // one is still held.
    q->ApplyUpdates();
    EXPECT_EQ(Rows(), "1:row 1;2:first;3:row 3;4:row 4;5:row 5;");
    Change(*q, 2, "second");
    Goto(*q, 4);
    q->Delete();
    EXPECT_TRUE(q->UpdatesPending());
    q->ApplyUpdates();
    q->CommitUpdates();
    EXPECT_EQ(Rows(), "1:row 1;2:second;3:row 3;5:row 5;");
}

TEST_F(CachedUpdates, TheStatusAndTheRecordTypesShowWhatTheLogHolds) {
    auto q = Cached();
    Change(*q, 2, "two");
    Goto(*q, 3);
    q->Delete();
    Add(*q, 9, "nine");
    Goto(*q, 2);
    EXPECT_EQ(q->UpdateStatus(), usModified);
    Goto(*q, 9);
    EXPECT_EQ(q->UpdateStatus(), usInserted);
    Goto(*q, 1);
    EXPECT_EQ(q->UpdateStatus(), usUnmodified);
    // Five rows, less the deleted 3 and plus the inserted 9, make 5 again.
    EXPECT_EQ(q->RecordCount(), 5);

    // Deleted records can be reached only through this selection; the sets chosen further down
    // leave row 3 out.
    q->SetUpdateRecordTypes({rtDeleted});
    // The window shows the new selection at once.
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 3);
    EXPECT_EQ(Shown(*q), "3:row 3;");
    // Shown has walked to the end, but the single record of this selection is still the current
    // one.
    EXPECT_EQ(q->UpdateStatus(), usDeleted);
    q->SetUpdateRecordTypes({rtModified, rtInserted});
    EXPECT_EQ(Shown(*q), "2:two;9:nine;");
    EXPECT_EQ(q->RecordCount(), 2);
    q->SetUpdateRecordTypes({rtModified, rtInserted, rtUnmodified});
    EXPECT_EQ(Shown(*q), "1:row 1;2:two;4:row 4;5:row 5;9:nine;");
}

TEST_F(CachedUpdates, AFailureHalfWayLeavesTheLogAndTheTableAsTheyWere) {
    auto q = Cached();
    Change(*q, 1, "first");
    Add(*q, 2, "a duplicate key");  // fails on the server
    Change(*q, 5, "last");
    // The change of row 1 comes before the failing insert in the log, so the table stays as it was
    // only if the whole apply is undone.
    EXPECT_THROW(q->ApplyUpdates(), EDatabaseError);
    EXPECT_EQ(Rows(), initial_);
    EXPECT_TRUE(q->UpdatesPending());
    EXPECT_EQ(Shown(*q), "1:first;2:row 2;3:row 3;4:row 4;5:last;2:a duplicate key;");
    // Mended, the same log goes through.
    Goto(*q, 2);
    // Goto stops at the original row 2, which comes first. The failed insert also has id 2 and
    // stands last, so Last is what reaches it.
    q->Last();
    q->Edit();
    // Editing a pending insert alters that insert. The table later holds a single new row, with
    // key 6, and the original row 2 is untouched.
    q->FieldByName("id")->SetAsInteger(6);
    q->Post();
    q->ApplyUpdates();
    q->CommitUpdates();
    EXPECT_EQ(Rows(), "1:first;2:row 2;3:row 3;4:row 4;5:last;6:a duplicate key;");
}

TEST_F(CachedUpdates, OnUpdateErrorDecidesWhatAFailedRecordMeans) {
    struct Case {
        TUpdateAction action;
        bool raises;
        const char* table;  // after the apply
        // This is false for uaSkip as well; the check at the end of the loop adds that case by
        // itself.
        bool pending;
    };
    // The second of three records fails (a duplicate key).
    const Case cases[] = {
        {uaFail, true, "1:row 1;2:row 2;3:row 3;4:row 4;5:row 5;", true},
        {uaAbort, true, "1:row 1;2:row 2;3:row 3;4:row 4;5:row 5;", true},
        {uaSkip, false, "1:one;2:row 2;3:row 3;4:row 4;5:five;", false},
        {uaApplied, false, "1:one;2:row 2;3:row 3;4:row 4;5:five;", false},
        {uaRetry, false, "1:one;2:row 2;3:row 3;4:row 4;5:five;7:retried;", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        SetUp();
        auto q = Cached();
        int calls = 0;
        // The handler is called for the failed record only, and its answer in action settles what
        // happens to that record and to the rest of the apply.
        q->SetOnUpdateError([&](TDataSet* dataSet, EDatabaseError&, TUpdateKind kind, TUpdateAction& action) {
            ++calls;
            EXPECT_EQ(kind, ukInsert);
            EXPECT_EQ(dataSet->FieldByName("label")->NewValue().AsString(), calls == 1 ? "dup" : "retried");
            action = c.action;
            // The record is mended on the first call only. Key 7 is free, so the second attempt
            // succeeds and the handler is not called again, which is why calls is 1 for uaRetry
            // too.
            if (c.action == uaRetry && calls == 1) {
                // Mend the record through the handler's pair and try again.
                auto* query = static_cast<TASAQuery*>(dataSet);
                // SetNewValue changes the failed record from inside the handler, with no Edit and
                // Post around it.
                query->FieldByName("id")->SetNewValue(Variant(7));
                query->FieldByName("label")->SetNewValue(Variant("retried"));
            }
        });
        Change(*q, 1, "one");
        Add(*q, 2, "dup");
        Change(*q, 5, "five");
        if (c.raises) {
            // uaFail and uaAbort both end in an exception, but its type is left open here.
            EXPECT_ANY_THROW(q->ApplyUpdates());
        } else {
            q->ApplyUpdates();
        }
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(Rows(), c.table);
        // A skipped record stays in the log; one counted done leaves it.
        EXPECT_EQ(q->UpdatesPending(), c.pending || c.action == uaSkip);
        q.reset();
        TearDown();
    }
}

TEST_F(CachedUpdates, OnUpdateRecordWritesEachRecordInTheApplysTransaction) {
    auto q = Cached();
    std::vector<std::string> seen;
    q->SetOnUpdateRecord([&](TDataSet* dataSet, TUpdateKind kind, TUpdateAction& action) {
        EXPECT_TRUE(db_->InTransaction());
        // Each entry is the kind as a number, the old id and the new label, so "0:3>three" is a
        // modification of row 3.
        seen.push_back(std::to_string(kind) + ":" + dataSet->FieldByName("id")->OldValue().AsString() + ">" +
                       dataSet->FieldByName("label")->NewValue().AsString());
        // The handler writes something other than the logged change, so the amounts show that its
        // own statement ran. The row is found by the old id, the key the table still has.
        Exec("update " + table_ + " set amount = amount + 100 where id = " +
             std::to_string(dataSet->FieldByName("id")->OldValue().AsInteger()));
        // uaApplied reports the record as written, so the apply counts it as done.
        action = uaApplied;
    });
    Change(*q, 3, "three");
    Change(*q, 1, "one");
    q->ApplyUpdates();
    // Records arrive in the order they were changed, 3 before 1, not in key order.
    EXPECT_EQ((std::vector<std::string>{"0:3>three", "0:1>one"}), seen);
    EXPECT_EQ(Scalar("select string_agg(amount::text, ',' order by id) from " + table_),
              "101.00,2.00,103.00,4.00,5.00");
}

TEST_F(CachedUpdates, TheDatabaseAppliesTwoDatasetsInOneTransaction) {
    auto first = Cached();
    auto second = Cached("select id, edit_id, note from " + other_ + " order by id");
    Change(*first, 1, "one");
    Goto(*second, 2);
    second->Edit();
    second->FieldByName("note")->SetAsString("changed");
    second->Post();
    // One call writes both logs and also leaves neither dataset pending, with no CommitUpdates
    // from the test.
    db_->ApplyUpdates({first.get(), second.get()});
    EXPECT_FALSE(first->UpdatesPending());
    EXPECT_FALSE(second->UpdatesPending());
    EXPECT_EQ(Rows(), "1:one;2:row 2;3:row 3;4:row 4;5:row 5;");
    EXPECT_EQ(Scalar("select note from " + other_ + " where id = 2"), "changed");

    // The second one fails: neither is written and both keep their logs.
    Change(*first, 2, "two");
    second->Append();
    // This key is already taken in the second table, so the insert fails on the server although
    // the change in the first dataset is valid by itself.
    second->FieldByName("id")->SetAsInteger(1);
    second->Post();
    EXPECT_THROW(db_->ApplyUpdates({first.get(), second.get()}), EDatabaseError);
    EXPECT_EQ(Rows(), "1:one;2:row 2;3:row 3;4:row 4;5:row 5;");
    EXPECT_TRUE(first->UpdatesPending());
    EXPECT_TRUE(second->UpdatesPending());
}

TEST_F(CachedUpdates, AnotherUsersChangeFailsTheApplyUntilTheRecordIsEditedAgain) {
    auto q = Cached();
    Change(*q, 2, "mine");
    // The other change touches amount, while the dataset changed only label. The apply is refused
    // all the same, so a conflict concerns the row and not just the edited column.
    EXPECT_EQ(Exec("update " + table_ + " set amount = 50 where id = 2", true), 1);
    try {
        q->ApplyUpdates();
        // Without this line an apply that wrongly succeeded would leave the try block unnoticed.
        ADD_FAILURE() << "applied over another user's change";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("changed"), std::string::npos) << e.what();
    }
    // The row keeps its old label and the other user's amount, so nothing of the refused change
    // was written.
    EXPECT_EQ(Scalar("select label || '/' || amount from " + table_ + " where id = 2"), "row 2/50.00");
    EXPECT_TRUE(q->UpdatesPending());
    // Read again and edited again, the change goes through.
    q->CancelUpdates();
    q->Close();
    q->Open();
    Change(*q, 2, "mine");
    q->ApplyUpdates();
    q->CommitUpdates();
    EXPECT_EQ(Scalar("select label || '/' || amount from " + table_ + " where id = 2"), "mine/50.00");
}

// A refresh reads the committed rows of now with their new versions, so the
// retry that the conflict refused goes through.
TEST_F(CachedUpdates, ARefreshLetsTheRetryGoThrough) {
    auto q = Cached();
    Change(*q, 2, "mine");
    EXPECT_EQ(Exec("update " + table_ + " set amount = 50 where id = 2", true), 1);
    EXPECT_THROW(q->ApplyUpdates(), EDatabaseError);
    // The refused change leaves the log before the refresh, and Change then makes it anew on the
    // row just read.
    q->CancelUpdates();
    q->Refresh();
    Change(*q, 2, "mine");
    q->ApplyUpdates();
    q->CommitUpdates();
    EXPECT_EQ(Scalar("select label || '/' || amount from " + table_ + " where id = 2"), "mine/50.00");
}

TEST_F(CachedUpdates, AnUpdateObjectWritesTheChangesOfAJoinQuery) {
    auto q = NewQuery("select e.id, e.label, s.note from " + table_ + " e, " + other_ +
                      " s where s.edit_id = e.id order by e.id");
    TASAUpdateSQL update(nullptr);
    // :label takes the new value of the field and :old_id the value of id before the edit, so the
    // where clause finds the row as the table has it.
    update.ModifySQL()->SetText("update " + table_ + " set label = :label where id = :old_id");
    // The query does not select amount, so the statement supplies 0 itself.
    update.InsertSQL()->SetText("insert into " + table_ + " (id, label, amount) values (:id, :label, 0)");
    update.DeleteSQL()->SetText("delete from " + table_ + " where id = :old_id");
    q->SetUpdateObject(&update);
    EXPECT_EQ(update.DataSet(), q.get());
    q->SetCachedUpdates(true);
    q->Open();
    // The query is a join and the test does not ask for a live result; the update object is what
    // makes it modifiable.
    ASSERT_TRUE(q->CanModify());
    Goto(*q, 2);
    q->Edit();
    q->FieldByName("label")->SetAsString("joined");
    q->Post();
    Goto(*q, 4);
    q->Delete();
    // The new record leaves note empty, and no statement of the update object writes that column,
    // so only the first table is changed.
    q->Append();
    q->FieldByName("id")->SetAsInteger(20);
    q->FieldByName("label")->SetAsString("twenty");
    q->Post();
    EXPECT_EQ(Rows(), initial_);
    q->ApplyUpdates();
    q->CommitUpdates();
    EXPECT_EQ(Rows(), "1:row 1;2:joined;3:row 3;5:row 5;20:twenty;");

    // A row another user deleted meanwhile: the statement changes nothing,
    // and that is the record-changed error, not success.
    Goto(*q, 3);
    q->Edit();
    q->FieldByName("label")->SetAsString("lost");
    q->Post();
    EXPECT_EQ(Exec("delete from " + table_ + " where id = 3", true), 1);
    EXPECT_THROW(q->ApplyUpdates(), EDatabaseError);
    // The failed record stays in the log, just as after a failure in the engine's own apply.
    EXPECT_TRUE(q->UpdatesPending());
}

}  // namespace
}  // namespace dorvane::test
