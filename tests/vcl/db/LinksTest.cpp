// Data sources and links: state and data notifications, master/detail through a
// TMasterDataLink, circular links, editing through a source, and focus requests.
#include <gtest/gtest.h>

#include "Fixtures.h"

namespace dbtest {
namespace {

using namespace vcl;
using Calls = std::vector<std::string>;

// Checks how events travel from a dataset through its data source to the attached links, and how
// requests travel back. The tests let handlers or the test link append to a list of calls, empty
// it just before the step of interest, and compare the list with the exact sequence expected, so
// additional notifications fail as well as missing ones. NumberedRows provides an open dataset
// with source and link; MasterDetail adds a second dataset that follows the first through a
// TMasterDataLink.
TEST(Links, DataSourceReportsStateAndDataChanges) {
    NumberedRows f(3);
    Calls log;
    f.source->SetOnStateChange(
        [&](TObject*) { log.push_back("state " + std::to_string(f.source->State())); });
    f.source->SetOnDataChange([&](TObject*, TField* field) {
        log.push_back(field != nullptr ? "data " + field->FieldName() : "data");
    });
    f.source->SetOnUpdateData([&](TObject*) { log.push_back("update"); });
    f.dataSet->Next();
    f.dataSet->Edit();
    f.dataSet->FieldByName("NAME")->SetAsString("x");
    f.dataSet->Post();
    // Next gives the first entry. Edit gives state 2 (dsEdit) and data, the assignment gives data
    // NAME, and Post gives update, state 1 (dsBrowse) and data. The update comes before the state
    // change, while the record is still being edited.
    EXPECT_EQ(log, (Calls{"data", "state 2", "data", "data NAME", "update", "state 1", "data"}));
    log.clear();
    f.dataSet->Close();
    EXPECT_EQ(log, (Calls{"state 0"}));
    log.clear();
    f.dataSet->Open();
    EXPECT_EQ(log, (Calls{"state 1", "data"}));  // leaving inactive tells of new data
}

TEST(Links, DisabledSourceLooksInactiveToItsLinks) {
    NumberedRows f(3);
    f.link.calls.clear();
    f.source->SetEnabled(false);
    EXPECT_FALSE(f.link.Active());
    EXPECT_EQ(f.source->State(), dsInactive);
    f.dataSet->Next();
    // The single entry comes from disabling the source; the Next after it did not reach the link.
    EXPECT_EQ(f.link.calls, (Calls{"ActiveChanged"}));
    f.source->SetEnabled(true);
    EXPECT_TRUE(f.link.Active());
}

TEST(Links, EditingFollowsTheStateAndTheLinksReadOnlyFlag) {
    NumberedRows f(3);
    EXPECT_TRUE(f.link.Edit());  // AutoEdit puts the dataset into edit mode
    EXPECT_EQ(f.dataSet->State(), dsEdit);
    EXPECT_TRUE(f.link.Editing());
    f.dataSet->Cancel();
    EXPECT_FALSE(f.link.Editing());
    f.source->SetAutoEdit(false);
    EXPECT_FALSE(f.link.Edit());
    EXPECT_EQ(f.dataSet->State(), dsBrowse);
    // Switched on again so that the next refusal can only come from the link's own flag.
    f.source->SetAutoEdit(true);
    f.link.SetReadOnly(true);
    EXPECT_FALSE(f.link.Edit());
    f.dataSet->Edit();
    // The dataset really is in edit mode, but a read-only link does not count itself as editing.
    EXPECT_FALSE(f.link.Editing());
}

TEST(Links, FocusRequestsReachTheLinks) {
    struct FocusLink : TDataLink {
        TField* focused = nullptr;
        // Remembers which field was asked for, so the test can compare it with the field that made
        // the request.
        void FocusControl(TField** field) override { focused = *field; }
    };
    NumberedRows f(1);
    FocusLink focus;
    focus.SetDataSource(f.source.get());
    f.dataSet->FieldByName("NAME")->FocusControl();
    EXPECT_EQ(focus.focused, f.dataSet->FieldByName("NAME"));
    focus.SetDataSource(nullptr);
}

TEST(Links, FixedDataSourceCannotChange) {
    NumberedRows f(1);
    f.link.SetDataSourceFixed(true);
    EXPECT_THROW(f.link.SetDataSource(nullptr), EDatabaseError);
    // Must be undone before the test ends: the fixture's destructor sets the link's source to
    // null, and an exception thrown there would end the program.
    f.link.SetDataSourceFixed(false);
}

// A detail dataset follows its master through a TMasterDataLink, the way a table
// with MasterSource and MasterFields does.
struct MasterDetail {
    // The handlers are set before the field names and the source, so the log also holds what these
    // two calls cause. The source comes last, when the link is otherwise complete.
    MasterDetail() : master(3), detailLink(nullptr) {
        detail.reset(new TTestDataSet(nullptr));
        detail->SetColumns({{"MASTER_ID", ftInteger}});
        detail->Open();
        detailLink = std::make_unique<TMasterDataLink>(detail.get());
        detailLink->SetOnMasterChange(
            [this](TObject*) { log.push_back("change " + std::to_string(master.Current())); });
        detailLink->SetOnMasterDisable([this](TObject*) { log.push_back("disable"); });
        detailLink->SetFieldNames("ID");
        detailLink->SetDataSource(master.source.get());
    }
    // The log is declared last and would be destroyed first. Dropping the link here ensures that
    // its handlers cannot run once the log is gone.
    ~MasterDetail() { detailLink.reset(); }
    NumberedRows master;
    ComponentPtr<TTestDataSet> detail;
    std::unique_ptr<TMasterDataLink> detailLink;
    Calls log;
};

TEST(Links, MasterScrollReachesTheDetailAsARecordChange) {
    MasterDetail m;
    ASSERT_EQ(m.detailLink->FieldCount(), 1);
    EXPECT_EQ(m.detailLink->Field(0), m.master.dataSet->FieldByName("ID"));
    // Naming the fields before there is a master disables; linking to an open one changes.
    EXPECT_EQ(m.log, (Calls{"disable", "change 1"}));
    m.log.clear();
    m.master.dataSet->Next();
    m.master.dataSet->Last();
    // One entry for each move, each with the ID of the row just reached: Next goes to 2, Last to
    // 3.
    EXPECT_EQ(m.log, (Calls{"change 2", "change 3"}));
    m.log.clear();
    // Only the link fields count among field changes (Edit itself is a record change).
    m.master.dataSet->Edit();
    EXPECT_EQ(m.log, (Calls{"change 3"}));
    m.log.clear();
    m.master.dataSet->FieldByName("NAME")->SetAsString("x");
    EXPECT_TRUE(m.log.empty());
    m.master.dataSet->FieldByName("ID")->SetAsInteger(30);
    EXPECT_EQ(m.log, (Calls{"change 30"}));
    // Cancel may notify the link as well, so the log is emptied only afterwards.
    m.master.dataSet->Cancel();
    m.log.clear();
    m.master.dataSet->Close();
    EXPECT_EQ(m.log, (Calls{"disable"}));
    // Closing the master empties the list of linked fields, but the link still knows its detail,
    // and the master still lists that detail.
    EXPECT_EQ(m.detailLink->FieldCount(), 0);
    EXPECT_EQ(m.detailLink->DetailDataSet(), m.detail.get());
    TList details;
    m.master.dataSet->GetDetailDataSets(&details);
    ASSERT_EQ(details.Count(), 1);
    EXPECT_EQ(details.Items(0), m.detail.get());
}

TEST(Links, MasterFieldsThatDoNotExistAreReported) {
    MasterDetail m;
    EXPECT_THROW(m.detailLink->SetFieldNames("ID;NOPE"), EDatabaseError);
    // ID does exist, yet it is not kept: one unknown name leaves the list empty, not half filled.
    EXPECT_EQ(m.detailLink->FieldCount(), 0);
}

TEST(Links, CircularLinksAreRefused) {
    ComponentPtr<TTestDataSet> a(new TTestDataSet(nullptr));
    ComponentPtr<TTestDataSet> b(new TTestDataSet(nullptr));
    ComponentPtr<TDataSource> sourceA(new TDataSource(nullptr));
    ComponentPtr<TDataSource> sourceB(new TDataSource(nullptr));
    sourceA->SetDataSet(a.get());
    b->SetMasterSource(sourceA.get());  // b follows a
    a->SetMasterSource(sourceB.get());  // a follows sourceB: giving it b closes the circle
    // From sourceA the chain runs to a and on to sourceB, where it ends because that source has no
    // dataset yet. So b is not reached.
    EXPECT_TRUE(b->IsLinkedTo(sourceA.get()) == false);
    try {
        // Accepting this would make a follow b and b follow a.
        sourceB->SetDataSet(b.get());
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Circular datalinks are not allowed");
    }
    // The refusal leaves the earlier links as they were.
    EXPECT_TRUE(a->IsLinkedTo(sourceA.get()));
    EXPECT_TRUE(sourceA->IsLinkedTo(b.get()));
    a->SetMasterSource(nullptr);
    b->SetMasterSource(nullptr);
}

TEST(Links, DestroyingTheDatasetDetachesItsSources) {
    NumberedRows f(2);
    // The source and the link outlive the dataset here. After this the fixture's Window and
    // Current must not be called, since both go through the dataset pointer.
    f.dataSet.reset();
    EXPECT_EQ(f.source->DataSet(), nullptr);
    EXPECT_EQ(f.source->State(), dsInactive);
    EXPECT_FALSE(f.link.Active());
}

}  // namespace
}  // namespace dbtest
