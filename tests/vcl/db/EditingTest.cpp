// Editing: the order of events and descendant calls per operation, the window
// after an insert at either end, CheckBrowseMode, the error events of
// CheckOperation, the state machine's notifications and the record forms of
// InsertRecord/AppendRecord.
#include <gtest/gtest.h>

#include <functional>

#include "Fixtures.h"

namespace dbtest {
namespace {

using namespace vcl;
using Calls = std::vector<std::string>;
using Ids = std::vector<int>;

// The entries of a combined log that show an operation's order: the events and
// the descendant's editing and positioning calls (not the reads and buffers).
Calls Significant(const Calls& log) {
    Calls result;
    for (const std::string& entry : log) {
        // rfind with position 0 looks for a match at the very start, so this tests prefixes and
        // also drops entries that carry arguments behind the name.
        if (entry.rfind("GetRecord", 0) == 0 || entry.rfind("Alloc", 0) == 0 || entry.rfind("Free", 0) == 0 ||
            entry.rfind("InternalSetToRecord", 0) == 0 || entry.rfind("InternalInitRecord", 0) == 0 ||
            entry.rfind("InternalGotoBookmark", 0) == 0 || entry.rfind("link.", 0) == 0) {
            continue;
        }
        result.push_back(entry);
    }
    return result;
}

// One row of the table: before prepares the dataset without being recorded, action is the
// operation under test, and expected is what must remain of its log after Significant has filtered
// it.
struct OrderCase {
    const char* operation;
    std::function<void(NumberedRows&)> before;  // brings the dataset into the starting state
    std::function<void(NumberedRows&)> action;
    Calls expected;
};

// The class library's order of events for each operation. Positioning calls that
// appear are the cursor re-seek before a change (an appended record sits behind the
// last one, so the cursor goes there).
TEST(Editing, EventOrderPerOperation) {
    auto none = [](NumberedRows&) {};
    auto edit = [](NumberedRows& f) { f.dataSet->Edit(); };
    auto insert = [](NumberedRows& f) { f.dataSet->Insert(); };
    // Unlike edit, this also changes a field. The difference decides what a later move does: a
    // modified record is posted, an unchanged one is cancelled.
    auto setName = [](NumberedRows& f) {
        f.dataSet->Edit();
        f.dataSet->FieldByName("NAME")->SetAsString("x");
    };
    // Some rows are easy to misread. Next lists no descendant call because reads are filtered out
    // of the log. Posting an insert has no scroll events, as the new record stays current, while
    // cancelling one has them, as another record becomes current. InsertRecord and AppendRecord
    // finish with InternalAddRecord instead of InternalPost, and AppendRecord goes to the last
    // record twice, once for the insert and once for the add.
    const OrderCase cases[] = {
        {"Open",
         [](NumberedRows& f) { f.dataSet->Close(); },
         [](NumberedRows& f) { f.dataSet->Open(); },
         {"BeforeOpen", "InternalOpen", "InternalInitFieldDefs", "AfterOpen", "AfterScroll"}},
        {"Close",
         none,
         [](NumberedRows& f) { f.dataSet->Close(); },
         {"BeforeClose", "InternalClose", "AfterClose"}},
        {"First",
         none,
         [](NumberedRows& f) { f.dataSet->First(); },
         {"BeforeScroll", "InternalFirst", "AfterScroll"}},
        {"Last",
         none,
         [](NumberedRows& f) { f.dataSet->Last(); },
         {"BeforeScroll", "InternalLast", "AfterScroll"}},
        {"Next", none, [](NumberedRows& f) { f.dataSet->Next(); }, {"BeforeScroll", "AfterScroll"}},
        {"Edit", none, edit, {"BeforeEdit", "InternalEdit", "AfterEdit"}},
        {"Post edit",
         setName,
         [](NumberedRows& f) { f.dataSet->Post(); },
         {"BeforePost", "InternalPost", "AfterPost"}},
        {"Cancel edit",
         setName,
         [](NumberedRows& f) { f.dataSet->Cancel(); },
         {"BeforeCancel", "InternalCancel", "AfterCancel"}},
        {"Insert",
         none,
         insert,
         {"BeforeInsert", "BeforeScroll", "InternalInsert", "OnNewRecord", "AfterInsert", "AfterScroll"}},
        {"Append",
         none,
         [](NumberedRows& f) { f.dataSet->Append(); },
         {"BeforeInsert", "BeforeScroll", "InternalLast", "InternalInsert", "OnNewRecord", "AfterInsert",
          "AfterScroll"}},
        {"Post insert",
         [](NumberedRows& f) {
             f.dataSet->Insert();
             f.dataSet->FieldByName("ID")->SetAsInteger(99);
         },
         [](NumberedRows& f) { f.dataSet->Post(); },
         {"BeforePost", "InternalPost", "AfterPost"}},
        {"Cancel insert",
         insert,
         [](NumberedRows& f) { f.dataSet->Cancel(); },
         {"BeforeCancel", "BeforeScroll", "InternalCancel", "AfterCancel", "AfterScroll"}},
        {"Delete",
         none,
         [](NumberedRows& f) { f.dataSet->Delete(); },
         {"BeforeDelete", "BeforeScroll", "InternalDelete", "AfterDelete", "AfterScroll"}},
        {"Delete while inserting cancels",
         insert,
         [](NumberedRows& f) { f.dataSet->Delete(); },
         {"BeforeCancel", "BeforeScroll", "InternalCancel", "AfterCancel", "AfterScroll"}},
        {"Refresh",
         none,
         [](NumberedRows& f) { f.dataSet->Refresh(); },
         {"BeforeRefresh", "InternalRefresh", "AfterRefresh"}},
        {"InsertRecord",
         none,
         [](NumberedRows& f) {
             f.dataSet->InsertRecord({50, "new"});
         },
         {"BeforeInsert", "BeforeScroll", "InternalInsert", "OnNewRecord", "AfterInsert", "AfterScroll",
          "BeforePost", "InternalAddRecord(insert)", "AfterPost"}},
        {"AppendRecord",
         none,
         [](NumberedRows& f) {
             f.dataSet->AppendRecord({50, "new"});
         },
         {"BeforeInsert", "BeforeScroll", "InternalLast", "InternalInsert", "OnNewRecord", "AfterInsert",
          "AfterScroll", "BeforePost", "InternalLast", "InternalAddRecord(append)", "AfterPost"}},
        {"Next while editing posts first",
         setName,
         [](NumberedRows& f) { f.dataSet->Next(); },
         {"BeforePost", "InternalPost", "AfterPost", "BeforeScroll", "AfterScroll"}},
        {"Next after an unchanged edit cancels",
         edit,
         [](NumberedRows& f) { f.dataSet->Next(); },
         {"BeforeCancel", "InternalCancel", "AfterCancel", "BeforeScroll", "AfterScroll"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.operation);
        Calls log;  // outlives the dataset, whose close is logged too
        // Every case gets a fresh dataset of five rows with a window of three, so no case depends
        // on what an earlier one left behind.
        NumberedRows f(5, 3);
        // The events and the descendant's calls go into the same log; with two logs their order
        // relative to each other would be lost.
        TraceEvents(f.dataSet.get(), &log);
        f.dataSet->SetSharedLog(&log);
        c.before(f);
        // Drops what opening and preparing have logged, so that the comparison covers the action
        // alone.
        log.clear();
        c.action(f);
        EXPECT_EQ(Significant(log), c.expected);
    }
}

// There is no record to edit, so Edit turns into an insert instead of raising an error.
TEST(Editing, EditOnAnEmptyDatasetInserts) {
    NumberedRows f(0);
    f.dataSet->Edit();
    EXPECT_EQ(f.dataSet->State(), dsInsert);
}

TEST(Editing, InsertAtTheTopOfAFullWindowPushesTheLastRecordOut) {
    // The rows have the IDs 1 to 10 and the window shows 1, 2, 3. The new record takes row 0, 1
    // and 2 move down, and 3 leaves the window, whose size stays at three.
    NumberedRows f(10, 3);
    f.dataSet->Insert();
    EXPECT_EQ(f.dataSet->WindowRecordCount(), 3);
    EXPECT_EQ(f.link.ActiveRecord(), 0);
    EXPECT_TRUE(f.dataSet->FieldByName("ID")->IsNull());
    f.dataSet->FieldByName("ID")->SetAsInteger(100);
    EXPECT_EQ(f.Window(), (Ids{100, 1, 2}));
    f.dataSet->Post();
    // Inserted before the record that was current, and shown where it was entered.
    EXPECT_EQ(f.Window(), (Ids{100, 1, 2}));
    // Going to the first record reads the rows anew, which proves that 100 is stored before 1 and
    // was not merely displayed there.
    f.dataSet->First();
    EXPECT_EQ(f.Window(), (Ids{100, 1, 2}));
    EXPECT_EQ(f.dataSet->RowCount(), 11);
}

TEST(Editing, InsertAtTheBottomOfTheWindowAndAppendBehindTheLastRecord) {
    NumberedRows f(10, 3);
    // The window now shows 8, 9, 10 with 10 current. Insert places the new record in row 2 and
    // pushes 10 out at the bottom.
    f.dataSet->Last();
    f.dataSet->Insert();
    EXPECT_EQ(f.link.ActiveRecord(), 2);
    f.dataSet->FieldByName("ID")->SetAsInteger(100);
    EXPECT_EQ(f.Window(), (Ids{8, 9, 100}));
    f.dataSet->Post();
    EXPECT_EQ(f.Window(), (Ids{8, 9, 100}));
    f.dataSet->Next();
    EXPECT_EQ(f.Current(), 10);  // inserted before the old last record

    // Append shows the end of the data with the new record behind it: 100 and 10 are the last two
    // stored rows, and 200 takes the third row of the window.
    f.dataSet->Append();
    EXPECT_EQ(f.link.ActiveRecord(), 2);
    f.dataSet->FieldByName("ID")->SetAsInteger(200);
    EXPECT_EQ(f.Window(), (Ids{100, 10, 200}));
    f.dataSet->Post();
    f.dataSet->Last();
    EXPECT_EQ(f.Current(), 200);
}

TEST(Editing, CancelledInsertRestoresTheWindow) {
    NumberedRows f(10, 3);
    // Starting on the second record shows that Cancel returns to the record that was current
    // before the insert and not simply to the first one.
    f.dataSet->Next();
    f.dataSet->Insert();
    f.dataSet->Cancel();
    EXPECT_EQ(f.Window(), (Ids{1, 2, 3}));
    EXPECT_EQ(f.Current(), 2);
    EXPECT_EQ(f.dataSet->RowCount(), 10);
}

TEST(Editing, PostWritesAndDeleteMovesToTheNextRecord) {
    NumberedRows f(3);
    f.dataSet->Next();
    f.dataSet->Edit();
    f.dataSet->FieldByName("NAME")->SetAsString("changed");
    EXPECT_TRUE(f.dataSet->Modified());
    f.dataSet->Post();
    EXPECT_FALSE(f.dataSet->Modified());
    // Leaving the record and coming back makes the check read the stored row and not what remained
    // of the edit.
    f.dataSet->First();
    f.dataSet->Next();
    EXPECT_EQ(f.dataSet->FieldByName("NAME")->AsString(), "changed");
    // Of the rows 1, 2, 3 the second is deleted, so 3 becomes current. Deleting 3 leaves no next
    // record and 1 becomes current; deleting 1 empties the dataset, after which Delete raises.
    f.dataSet->Delete();
    EXPECT_EQ(f.Current(), 3);
    f.dataSet->Delete();
    EXPECT_EQ(f.Current(), 1);  // the last record gone: the one before it
    f.dataSet->Delete();
    EXPECT_TRUE(f.dataSet->IsEmpty());
    EXPECT_THROW(f.dataSet->Delete(), EDatabaseError);
}

TEST(Editing, CheckBrowseModeAsksLinksForTheirValuesFirst) {
    NumberedRows f(3);
    f.dataSet->Edit();
    // A control writes its pending text when asked (deUpdateRecord).
    f.link.onUpdateData = [&] { f.dataSet->FieldByName("NAME")->SetAsString("typed"); };
    // The links must be asked before the dataset checks for changes. Nothing has been modified up
    // to here, and an unmodified edit is cancelled, so the typed text would be lost in the other
    // order.
    f.dataSet->CheckBrowseMode();
    EXPECT_EQ(f.dataSet->State(), dsBrowse);
    EXPECT_EQ(f.dataSet->TraceOf("InternalPost").size(), 1u);
    EXPECT_EQ(f.dataSet->FieldByName("NAME")->AsString(), "typed");
}

TEST(Editing, PostErrorEventDecidesBetweenRetryAbortAndFail) {
    // failures is how many attempts at posting fail in a row, and posts is how many attempts are
    // expected. With daRetry two failures lead to a third, successful attempt; daAbort and daFail
    // stop after the first and differ in the exception that reaches the caller.
    struct Case {
        TDataAction action;
        int failures;
        bool raisesDatabaseError;
        bool raisesAbort;
        size_t posts;
    };
    const Case cases[] = {
        {daRetry, 2, false, false, 3},
        {daAbort, 1, false, true, 1},
        {daFail, 1, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        NumberedRows f(3);
        int asked = 0;
        f.dataSet->SetOnPostError([&](TDataSet*, EDatabaseError& e, TDataAction& action) {
            EXPECT_STREQ(e.what(), "Orders: Post failed");
            ++asked;
            // The handler answers through the reference, and the dataset reads the answer after
            // the handler returns.
            action = c.action;
        });
        f.dataSet->Edit();
        f.dataSet->FieldByName("NAME")->SetAsString("x");
        f.dataSet->FailPost(c.failures);
        bool database = false;
        bool abort = false;
        try {
            f.dataSet->Post();
        } catch (const EAbort&) {
            abort = true;
        } catch (const EDatabaseError&) {
            database = true;
        }
        EXPECT_EQ(database, c.raisesDatabaseError);
        EXPECT_EQ(abort, c.raisesAbort);
        EXPECT_EQ(f.dataSet->TraceOf("InternalPost").size(), c.posts);
        // After daAbort or daFail the record is still being edited, so the entered values are kept
        // and can be corrected and posted again.
        EXPECT_EQ(f.dataSet->State(), c.action == daRetry ? dsBrowse : dsEdit);
    }
}

TEST(Editing, DeleteAndEditErrorsReachTheirEvents) {
    NumberedRows f(3);
    int deleteErrors = 0;
    int editErrors = 0;
    // This handler leaves the action as it was passed in, and the error still reaches the caller:
    // failing is the default.
    f.dataSet->SetOnDeleteError([&](TDataSet*, EDatabaseError&, TDataAction&) { ++deleteErrors; });
    f.dataSet->SetOnEditError([&](TDataSet*, EDatabaseError&, TDataAction& a) {
        ++editErrors;
        // Just one failure is set up below, so the retry succeeds and Edit returns normally.
        // Asking for a retry after an error that persists would repeat without end.
        a = daRetry;
    });
    f.dataSet->FailDelete(1);
    EXPECT_THROW(f.dataSet->Delete(), EDatabaseError);
    EXPECT_EQ(deleteErrors, 1);
    EXPECT_EQ(f.dataSet->RowCount(), 3);
    f.dataSet->FailEdit(1);
    f.dataSet->Edit();
    EXPECT_EQ(editErrors, 1);
    EXPECT_EQ(f.dataSet->State(), dsEdit);
}

TEST(Editing, ReadOnlyDatasetRefusesChanges) {
    NumberedRows f(3);
    f.dataSet->SetReadOnly(true);
    // The three methods have the same signature, so their member pointers fit into one list and
    // are called through the same expression.
    for (auto op : {&TDataSet::Edit, &TDataSet::Insert, &TDataSet::Append}) {
        try {
            (f.dataSet.get()->*op)();
            FAIL() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), "Orders: Cannot modify a read-only dataset");
        }
    }
    // The field itself is not read-only; it follows its dataset, and assigning a value raises even
    // though no edit was started.
    EXPECT_FALSE(f.dataSet->FieldByName("NAME")->CanModify());
    EXPECT_THROW(f.dataSet->FieldByName("NAME")->SetAsString("x"), EDatabaseError);
}

TEST(Editing, StateChangesNotifyButTemporaryStatesDoNot) {
    NumberedRows f(3);
    Calls states;
    f.source->SetOnStateChange([&](TObject*) { states.push_back(std::to_string(f.source->State())); });
    f.dataSet->Edit();
    f.dataSet->FieldByName("NAME")->SetAsString("x");
    EXPECT_TRUE(f.dataSet->Modified());
    // SetTempState returns the state it replaces, and RestoreState needs exactly that value.
    // Neither change reaches OnStateChange, so the list below holds just the edit and the return
    // to browsing.
    TDataSetState saved = f.dataSet->SetTempState(dsCalcFields);
    EXPECT_EQ(f.dataSet->State(), dsCalcFields);
    f.dataSet->RestoreState(saved);
    EXPECT_EQ(f.dataSet->State(), dsEdit);
    f.dataSet->Cancel();
    EXPECT_EQ(states, (Calls{std::to_string(dsEdit), std::to_string(dsBrowse)}));
}

TEST(Editing, RequiredFieldsAreCheckedAtPost) {
    TTestDataSet* d = new TTestDataSet(nullptr);
    // The owner deletes the dataset at the end of the test; d is a plain pointer used for access.
    ComponentPtr<TTestDataSet> owner(d);
    // The fourth value marks ID as required; NAME leaves it out and may stay empty.
    d->SetColumns({{"ID", ftInteger, 0, true}, {"NAME", ftString, 10}});
    d->Open();
    d->Append();
    d->FieldByName("NAME")->SetAsString("a");
    try {
        d->Post();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Field 'ID' must have a value");
    }
    // The refused Post left the new record being inserted with its NAME intact, so supplying the
    // missing ID is enough for the second Post.
    d->FieldByName("ID")->SetAsInteger(1);
    d->Post();
    EXPECT_EQ(d->RowCount(), 1);
}

TEST(Editing, OnNewRecordFailureLeavesTheDatasetBrowsing) {
    NumberedRows f(3);
    // The event runs in the middle of Insert. Its exception has to undo the insert that was begun,
    // otherwise the dataset would stay in dsInsert with a half-prepared record.
    f.dataSet->SetOnNewRecord([](TDataSet*) { throw EDatabaseError("no"); });
    EXPECT_THROW(f.dataSet->Insert(), EDatabaseError);
    EXPECT_EQ(f.dataSet->State(), dsBrowse);
    EXPECT_EQ(f.Current(), 1);
}

TEST(Editing, InsertRecordAndAppendRecordPlaceTheirValues) {
    NumberedRows f(3, 3);
    f.dataSet->Next();
    // Record 2 is current, so 20 goes in before it. AppendRecord ignores the current position and
    // puts 30 behind 3, which gives the order checked at the end.
    f.dataSet->InsertRecord({20, "twenty"});
    EXPECT_EQ(f.Current(), 20);
    f.dataSet->AppendRecord({30, Null()});
    EXPECT_EQ(f.Current(), 30);
    EXPECT_TRUE(f.dataSet->FieldByName("NAME")->IsNull());
    f.dataSet->First();
    Ids order;
    while (!f.dataSet->Eof()) {
        order.push_back(f.Current());
        f.dataSet->Next();
    }
    EXPECT_EQ(order, (Ids{1, 20, 2, 3, 30}));
}

TEST(Editing, RecordsThatCannotBeAddedStayBeingInserted) {
    NumberedRows f(2);
    // The failure set up for posting also strikes the add made by InsertRecord. The values were
    // already assigned by then, so the record keeps them and the later Post writes it as the third
    // row.
    f.dataSet->FailPost(1);
    EXPECT_THROW(f.dataSet->InsertRecord({9, "nine"}), EDatabaseError);
    EXPECT_EQ(f.dataSet->State(), dsInsert);
    EXPECT_EQ(f.Current(), 9);
    f.dataSet->Post();
    EXPECT_EQ(f.dataSet->RowCount(), 3);
    // Values that do not fit cancel the new record instead.
    EXPECT_THROW(f.dataSet->AppendRecord({"not a number"}), EDatabaseError);
    EXPECT_EQ(f.dataSet->State(), dsBrowse);
    EXPECT_EQ(f.dataSet->RowCount(), 3);
}

TEST(Editing, ControlsDisabledHoldBackEventsUntilEnabled) {
    NumberedRows f(5, 2);
    // Opening the dataset has already notified the link, so those calls are removed first.
    f.link.calls.clear();
    f.dataSet->DisableControls();
    f.dataSet->Next();
    f.dataSet->Next();
    f.dataSet->Edit();
    EXPECT_TRUE(f.link.calls.empty());
    // Cancelling before the controls are enabled brings the state back to browsing, the state in
    // which they were disabled.
    f.dataSet->Cancel();
    f.dataSet->EnableControls();
    // The two moves and the edit are not replayed one by one; a single notification tells the link
    // to refresh everything.
    EXPECT_EQ(f.link.calls, (Calls{"DataSetChanged"}));
    EXPECT_FALSE(f.dataSet->ControlsDisabled());
}

}  // namespace
}  // namespace dbtest
