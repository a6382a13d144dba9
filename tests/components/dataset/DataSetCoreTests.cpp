// Smaller contracts of the dataset core: character translation, the open
// check, the statement's forward-only property, reading the current record
// into a buffer of one's own, and the record count of a closed dataset.
#include <cstring>

#include "ASAConsts.h"
#include "DataSetFixture.h"
#include "vcl/PlatformServices.h"

namespace dorvane::test {
namespace {

using namespace vcl;

// Small checks that mostly run against the fixture's "rows" table through queries made by its
// helpers. Some tests go past the component to the engine with a statement, cursor or record
// buffer, to see that both sides agree. The table is shared by the whole program, so the one test
// that hands over an update does it inside a transaction and rolls back.
class DataSetCoreTest : public DataSetTest {};

TEST_F(DataSetCoreTest, TranslateCopiesWhenTheCodePagesAgree) {
    auto q = OpenQuery("select id from " + TableName("rows") + " where id = 1");
    // The server speaks the application's character set here.
    EXPECT_EQ(CharSet, std::to_string(GetACP()));
    char dest[16];
    // The fill leaves no zero byte in the buffer, so the string comparison also proves that
    // Translate wrote the terminator.
    std::memset(dest, 'x', sizeof dest);
    // The result counts bytes without the terminator: "Zoë" is 4 because ë takes two bytes in
    // UTF-8.
    EXPECT_EQ(q->Translate("Zoë", dest, true), 4);
    EXPECT_STREQ(dest, "Zoë");
    std::memset(dest, 'x', sizeof dest);
    EXPECT_EQ(q->Translate("abc", dest, false), 3);
    EXPECT_STREQ(dest, "abc");
    // Source and destination may be the same buffer; the text must survive and its length, 8,
    // still be returned.
    char same[] = "in place";
    EXPECT_EQ(q->Translate(same, same, false), 8);
    EXPECT_STREQ(same, "in place");
}

TEST_F(DataSetCoreTest, CheckOpenPassesZeroRefusesRightsAndRaisesTheRest) {
    auto q = OpenQuery("select id from " + TableName("rows") + " where id = 1");
    EXPECT_TRUE(q->CheckOpen(0));
    // Missing rights come back as false, not as an exception, so a caller can tell this case from
    // the errors that raise.
    EXPECT_FALSE(q->CheckOpen(DBIERR_NOTSUFFFIELDRIGHTS));
    EXPECT_THROW(q->CheckOpen(DBIERR_EOF), EASADatabaseError);
}

TEST_F(DataSetCoreTest, UniDirectionalReachesTheStatement) {
    for (bool uni : {true, false}) {
        SCOPED_TRACE(uni);
        auto q = NewQuery("select id from " + TableName("rows"));
        q->SetUniDirectional(uni);
        // The property is set before Prepare because the statement handle asked below exists only
        // from then on.
        q->Prepare();
        int32_t value = 0;
        uint16_t length = 0;
        ASSERT_EQ(db_->Engine()->GetEngProp(q->StmtHandle(), stmtprop::kUniDirectional, &value, sizeof value,
                                            length),
                  0);
        EXPECT_EQ(value != 0, uni);
        q->UnPrepare();
    }
}

TEST_F(DataSetCoreTest, TheCurrentRecordReadsIntoABufferOfOnesOwn) {
    auto q = OpenQuery("select id, label from " + TableName("rows") + " order by id");
    // From the first record, id 1, four steps lead to id 5.
    q->MoveBy(4);
    // The buffer must have the dataset's own record size, since the engine reads fields from it by
    // the cursor's layout.
    std::vector<char> buffer(static_cast<size_t>(q->RecordBufferSize()), 0);
    ASSERT_TRUE(q->GetCurrentRecord(buffer.data()));
    int32_t id = 0;
    int32_t blank = 0;
    // Field numbers count from 1, so this is id.
    ASSERT_EQ(db_->Engine()->GetField(q->Handle(), 1, buffer.data(), &id, blank), 0);
    EXPECT_EQ(id, 5);
    q->Close();
    EXPECT_THROW(q->RecordCount(), EDatabaseError);
}

TEST_F(DataSetCoreTest, ADatabaseNameCannotChangeWhileOpen) {
    auto q = OpenQuery("select id from " + TableName("rows"));
    EXPECT_THROW(q->SetDatabaseName("other"), EDatabaseError);
    EXPECT_EQ(q->DatabaseName(), kAlias);
    q->Close();
    // Once closed, the name may change. No component is called "other", so the query is left
    // without a database.
    q->SetDatabaseName("other");
    EXPECT_EQ(q->Database(), nullptr);
    TStringList names;
    q->GetDatabaseNames(&names);
    EXPECT_GE(names.IndexOf(kAlias), 0);
}

}  // namespace
}  // namespace dorvane::test

namespace dorvane::test {
namespace {

TEST_F(DataSetCoreTest, OpeningAStatementWithoutRowsIsRefusedAndChangesNothing) {
    db_->StartTransaction();
    auto q = NewQuery("update " + TableName("rows") + " set label = 'opened' where id = 1");
    // The refusal must come before the update runs; the second query proves it by still finding
    // the label the fixture wrote.
    EXPECT_THROW(q->Open(), vcl::EDatabaseError);
    EXPECT_FALSE(q->Active());
    auto check = OpenQuery("select label from " + TableName("rows") + " where id = 1");
    EXPECT_EQ(check->FieldByName("label")->AsString(), "row 1");
    check->Close();
    db_->Rollback();
}

}  // namespace
}  // namespace dorvane::test

namespace dorvane::test {
namespace {

TEST_F(DataSetCoreTest, RefreshAndFetchAllKeepTheRecordTheDatasetIsOn) {
    auto q = OpenQuery("select id from " + TableName("rows") + " order by id");
    q->MoveBy(3);
    q->Refresh();
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 4);
    q->FetchAll();
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 4);
    // Stepping on to 5 shows that the cursor itself kept its place, not just the record buffer.
    q->Next();
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 5);
    EXPECT_EQ(q->RecNo(), 5);
}

TEST_F(DataSetCoreTest, AHandleGivenToADatasetIsOpenedOnAndClosedWithIt) {
    auto source = NewQuery("select id, label from " + TableName("rows") + " where id <= 3 order by id");
    source->Prepare();
    hDBICur cursor = nullptr;
    // The engine runs the statement directly, so the cursor belongs to no dataset until SetHandle
    // passes it to q.
    ASSERT_EQ(db_->Engine()->QExec(source->StmtHandle(), &cursor), 0);
    auto q = NewQuery("");
    q->SetHandle(cursor);
    ASSERT_TRUE(q->Active());
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_EQ(q->FieldByName("label")->AsString(), "row 1");
    // A null handle closes the dataset. The source is unprepared only afterwards, so the statement
    // outlives the use of its cursor.
    q->SetHandle(nullptr);
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(q->Handle(), nullptr);
    source->UnPrepare();
}

}  // namespace
}  // namespace dorvane::test
