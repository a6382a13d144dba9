// The query component against the server: parameters of every type by name,
// ExecSQL and RowsAffected inside a transaction that is rolled back, the
// prepared states, master and detail queries, the server's errors, the old
// value of an edited record, and the order of the events a data source sees.
#include <cstring>
#include <memory>

#include "DataSetFixture.h"

namespace dorvane::test {
namespace {

using namespace vcl;

// Drives the query component against the server and checks the outcome through its state, its
// fields or a second query on the same database. Tests that change rows start a transaction on db_
// and roll it back, because the tables are shared by the whole program. Tests that use data
// sources take the links apart before their locals are destroyed. Two tests destroy db_ themselves
// to see what the query does then.
class QueryTest : public DataSetTest {};

TEST_F(QueryTest, ParametersOfEveryTypeArriveAsTheirValues) {
    const std::string t = TableName("written");
    db_->StartTransaction();
    auto q = NewQuery("insert into " + t +
                      " values (:id, :small, :word, :flag, :ratio, :money, :amount, :day, :at_time, :stamp,"
                      " :name, :fixed, :memo)");
    // The list comes from parsing the text: one parameter for each of the 13 columns, in the order
    // of the text, which the loop below relies on.
    ASSERT_EQ(q->ParamCount(), 13);
    // Past the 255 characters that are packed inline, but within the column's 300.
    const std::string longName(280, 'n');
    // Longer than an inline text, within the text column's capacity.
    const std::string memo(3000, 'm');
    q->ParamByName("id")->SetAsInteger(1);
    q->ParamByName("small")->SetAsSmallInt(-7);
    // Does not fit a signed 16-bit value, so a wrong sign in packing would come back as a negative
    // number.
    q->ParamByName("word")->SetAsWord(65000);
    q->ParamByName("flag")->SetAsBoolean(true);
    // 0.375 is exact in binary, so nothing is lost on the way to the server and back.
    q->ParamByName("ratio")->SetAsFloat(0.375);
    q->ParamByName("money")->SetAsCurrency(Currency(1234.56));
    q->ParamByName("amount")->SetAsBCD(Currency(-98.76));
    q->ParamByName("day")->SetAsDate(EncodeDate(2024, 2, 29));
    q->ParamByName("at_time")->SetAsTime(EncodeTime(23, 59, 58, 0));
    q->ParamByName("stamp")->SetAsDateTime(EncodeDate(2001, 9, 9) + EncodeTime(1, 46, 40, 0));
    q->ParamByName("name")->SetAsString(longName);
    q->ParamByName("fixed")->SetAsString("ab");
    q->ParamByName("memo")->SetAsMemo(memo);
    q->ExecSQL();
    EXPECT_EQ(q->RowsAffected(), 1);

    // A second row with every value null.
    q->ParamByName("id")->SetAsInteger(2);
    // Starts at 1 because item 0 is the primary key, which cannot be null. Clearing drops the
    // value but not the type, without which packing would be refused.
    for (int i = 1; i < q->ParamCount(); ++i)
        q->Params()->Items(i)->Clear();
    q->ExecSQL();

    auto r = OpenQuery("select * from " + t + " order by id");
    EXPECT_EQ(r->FieldByName("small")->AsInteger(), -7);
    EXPECT_EQ(r->FieldByName("word")->AsInteger(), 65000);
    EXPECT_TRUE(r->FieldByName("flag")->AsBoolean());
    EXPECT_DOUBLE_EQ(r->FieldByName("ratio")->AsFloat(), 0.375);
    EXPECT_EQ(r->FieldByName("money")->AsString(), "1234.56");
    EXPECT_EQ(r->FieldByName("amount")->AsString(), "-98.76");
    EXPECT_EQ(r->FieldByName("day")->AsDateTime(), EncodeDate(2024, 2, 29));
    // Times are fractions of a day held in a double, so they are compared with a tolerance: 1e-9
    // of a day is about 0.09 milliseconds. The full timestamp gets 1e-8, as the day number in
    // front uses up digits.
    EXPECT_NEAR(r->FieldByName("at_time")->AsDateTime(), EncodeTime(23, 59, 58, 0), 1e-9);
    EXPECT_NEAR(r->FieldByName("stamp")->AsDateTime(), EncodeDate(2001, 9, 9) + EncodeTime(1, 46, 40, 0),
                1e-8);
    EXPECT_EQ(r->FieldByName("name")->AsString(), longName);
    // The column is char(4), yet the value reads back without padding blanks.
    EXPECT_EQ(r->FieldByName("fixed")->AsString(), "ab");
    // Compared as a plain condition so that a failure does not print 3000 characters twice.
    EXPECT_TRUE(r->FieldByName("memo")->AsString() == memo);
    r->Next();
    for (int i = 1; i < r->FieldCount(); ++i) {
        SCOPED_TRACE(r->Fields()->Fields(i)->FieldName());
        EXPECT_TRUE(r->Fields()->Fields(i)->IsNull());
    }
    r->Close();
    db_->Rollback();
    // The count is cast because the server's count(*) is a bigint, and a plain integer field is
    // wanted.
    auto count = OpenQuery("select count(*)::integer as n from " + t);
    EXPECT_EQ(count->FieldByName("n")->AsInteger(), 0);
}

TEST_F(QueryTest, ParametersSelectRowsAndFollowNewValues) {
    auto q = NewQuery("select id from " + TableName("rows") + " where id between :low and :high order by id");
    q->ParamByName("low")->SetAsInteger(5);
    q->ParamByName("high")->SetAsInteger(9);
    q->Open();
    // Both ends of "between" are included: ids 5 to 9 are 5 rows.
    EXPECT_EQ(q->RecordCount(), 5);
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 5);
    q->Close();
    // Only one value changes; "low" keeps its 5 across the close, so the range is 5 to 5 and holds
    // one row.
    q->ParamByName("high")->SetAsInteger(5);
    q->Open();
    EXPECT_EQ(q->RecordCount(), 1);
    q->Close();
    // A value that might change the statement is only ever a value.
    q->ParamByName("low")->SetAsString("1 or 1=1");
    EXPECT_THROW(q->Open(), EASADatabaseError);
    EXPECT_FALSE(q->Active());
}

TEST_F(QueryTest, ExecSqlCountsChangedRowsAndRollbackUndoesThem) {
    db_->StartTransaction();
    auto q = NewQuery("update " + TableName("rows") + " set label = 'changed' where id <= :n");
    // -1 means that no statement has run yet, as distinct from 0 changed rows.
    EXPECT_EQ(q->RowsAffected(), -1);
    q->ParamByName("n")->SetAsInteger(7);
    q->ExecSQL();
    // Run without Prepare: the count was kept when the statement went.
    EXPECT_FALSE(q->Prepared());
    EXPECT_EQ(q->RowsAffected(), 7);
    q->Prepare();
    q->ParamByName("n")->SetAsInteger(3);
    q->ExecSQL();
    EXPECT_TRUE(q->Prepared());
    // The count is that of the last run, 3, not the sum of both runs.
    EXPECT_EQ(q->RowsAffected(), 3);
    q->UnPrepare();
    EXPECT_EQ(q->RowsAffected(), 3);
    db_->Rollback();
    // Read after the rollback, from the server, so it shows that the rows themselves were
    // restored.
    auto check =
        OpenQuery("select count(*)::integer as n from " + TableName("rows") + " where label = 'changed'");
    EXPECT_EQ(check->FieldByName("n")->AsInteger(), 0);
}

TEST_F(QueryTest, APreparedQueryKeepsItsStatementAcrossReopens) {
    auto q = NewQuery("select id from " + TableName("rows") + " where id > :n order by id");
    q->ParamByName("n")->SetAsInteger(30);
    q->Open();
    // Open prepares the query by itself when nobody has; such a statement lasts only until Close.
    EXPECT_TRUE(q->Prepared());
    q->Close();
    // Opened without Prepare: closing frees the statement.
    EXPECT_FALSE(q->Prepared());
    EXPECT_EQ(q->StmtHandle(), nullptr);
    q->Prepare();
    const hDBIStmt stmt = q->StmtHandle();
    ASSERT_NE(stmt, nullptr);
    // Only the parameter value changes between the passes, so the same statement can serve both:
    // 40 - 30 = 10 records, then 40 - 35 = 5.
    for (int n : {30, 35}) {
        q->ParamByName("n")->SetAsInteger(n);
        q->Open();
        EXPECT_EQ(q->RecordCount(), kRows - n);
        q->Close();
        EXPECT_EQ(q->StmtHandle(), stmt);
    }
    EXPECT_THROW(
        {
            q->Open();
            q->UnPrepare();
        },
        EDatabaseError);
    // The refused UnPrepare left the query open, so it is closed before the second try, which
    // succeeds and also lets go of the database.
    q->Close();
    q->UnPrepare();
    EXPECT_EQ(q->StmtHandle(), nullptr);
    EXPECT_EQ(q->Database(), nullptr);
}

TEST_F(QueryTest, ChangingTheTextReparsesTheParametersAndKeepsLikeNamedValues) {
    auto q = NewQuery("select id from " + TableName("rows") + " where id = :a or id = :b");
    q->ParamByName("a")->SetAsInteger(4);
    q->ParamByName("b")->SetAsInteger(6);
    // "b" is in both texts and keeps its 6, "a" disappears, and "c" is new and null.
    q->SQL()->SetText("select id from " + TableName("rows") + " where id = :b or id = :c order by id");
    ASSERT_EQ(q->ParamCount(), 2);
    EXPECT_EQ(q->Params()->Items(0)->Name(), "b");
    EXPECT_EQ(q->ParamByName("b")->AsInteger(), 6);
    EXPECT_TRUE(q->ParamByName("c")->IsNull());
    // Text is the form meant for the engine, in which the named markers have been replaced.
    EXPECT_EQ(q->Text().find(":b"), std::string::npos);
    q->ParamByName("c")->SetAsInteger(8);
    q->Open();
    // Ids 6, kept from before, and 8 give two records.
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_THROW(q->ParamByName("a"), EDatabaseError);

    // Without ParamCheck the text goes to the engine as it is.
    auto plain = NewQuery("");
    // Turned off before the text is set, since it is setting the text that triggers the parsing.
    plain->SetParamCheck(false);
    plain->SQL()->SetText("select 1 as one");
    EXPECT_EQ(plain->ParamCount(), 0);
    plain->Open();
    EXPECT_EQ(plain->FieldByName("one")->AsInteger(), 1);
}

TEST_F(QueryTest, AMasterQueryDrivesItsDetail) {
    auto master = OpenQuery("select id, name from " + TableName("master") + " order by id");
    TDataSource source(nullptr);
    source.SetDataSet(master.get());
    auto detail =
        NewQuery("select id, item from " + TableName("detail") + " where master_id = :id order by id");
    // The parameter :id is filled from the master's field of the same name.
    detail->SetDataSource(&source);
    EXPECT_EQ(detail->DataSource(), &source);
    detail->Open();
    struct Expect {
        int master;
        std::vector<std::string> items;
    };
    // Master 2 has no details, so the detail must become empty and then fill again for master 3.
    const Expect expected[] = {{1, {"a", "b", "c"}}, {2, {}}, {3, {"x", "y"}}};
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.master);
        ASSERT_EQ(master->FieldByName("id")->AsInteger(), e.master);
        std::vector<std::string> items;
        for (detail->First(); !detail->Eof(); detail->Next())
            items.push_back(detail->FieldByName("item")->AsString());
        EXPECT_EQ(items, e.items);
        // The parameter follows the master; it was not given by the application.
        EXPECT_FALSE(detail->ParamByName("id")->Bound());
        // Moving the master is enough to bring the detail up to date; the next pass reads it
        // without reopening it. After the third record this step finds the end and the master
        // stays on id 3.
        master->Next();
    }
    TList masterFields, detailFields;
    // The pairs are found by name: the parameter "id" is also a field of both results. So the
    // detail's own id is reported, although the statement compares master_id.
    detail->GetDetailLinkFields(&masterFields, &detailFields);
    ASSERT_EQ(masterFields.Count(), 1);
    EXPECT_EQ(masterFields.Items(0), master->FieldByName("id"));
    EXPECT_EQ(detailFields.Items(0), detail->FieldByName("id"));

    // A master that leads back to the query is refused.
    TDataSource own(nullptr);
    // This source shows the detail itself, so accepting it would make the query its own master.
    own.SetDataSet(detail.get());
    EXPECT_THROW(detail->SetDataSource(&own), EDatabaseError);
    own.SetDataSet(nullptr);
    // The detail is closed and unlinked before the source lets go of the master, so no component
    // still refers to another when the locals are destroyed.
    detail->Close();
    detail->SetDataSource(nullptr);
    source.SetDataSet(nullptr);
}

TEST_F(QueryTest, ADetailWaitsWhileItsMastersControlsAreDisabled) {
    auto master = OpenQuery("select id from " + TableName("master") + " order by id");
    TDataSource source(nullptr);
    source.SetDataSet(master.get());
    auto detail = NewQuery("select item from " + TableName("detail") + " where master_id = :id order by id");
    detail->SetDataSource(&source);
    detail->Open();
    // Master 1 has three details.
    EXPECT_EQ(detail->RecordCount(), 3);
    master->DisableControls();
    master->Next();
    master->Next();
    // Nothing reaches the detail while the master's controls are off.
    EXPECT_EQ(detail->RecordCount(), 3);
    // Enabling the controls brings the detail straight to master 3, which has two rows; the stop
    // at master 2 never reached it.
    master->EnableControls();
    EXPECT_EQ(master->FieldByName("id")->AsInteger(), 3);
    EXPECT_EQ(detail->RecordCount(), 2);
    EXPECT_EQ(detail->FieldByName("item")->AsString(), "x");
    // A closed master closes nothing but gives the detail no values.
    master->Close();
    EXPECT_TRUE(detail->Active());
    detail->Close();
    detail->SetDataSource(nullptr);
    source.SetDataSet(nullptr);
}

TEST_F(QueryTest, ServerErrorsCarryTheServersCodeAndText) {
    struct Case {
        const char* sql;
        int32_t code;
    };
    const Case cases[] = {
        {"select * from no_such_table_here", -141},
        {"select no_such_column from %t", -143},
        {"select from where", -131},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        std::string sql = c.sql;
        // The marker stands for the real table name, which is known only at run time.
        if (const size_t at = sql.find("%t"); at != std::string::npos)
            sql.replace(at, 2, TableName("rows"));
        auto q = NewQuery(sql);
        // The exception is caught by hand because its code and its message are both checked.
        try {
            q->Open();
            ADD_FAILURE() << "opened";
        } catch (const EASADatabaseError& e) {
            EXPECT_EQ(e.NativeError(), c.code);
            const std::string message = e.what();
            EXPECT_NE(message.find("SQL Anywhere Error Code: (" + std::to_string(c.code) + ")\r\n"),
                      std::string::npos)
                << message;
            // The server's own text follows the code.
            EXPECT_GT(message.size(), message.find("\r\n") + 10) << message;
            if (c.code == -141) {
                EXPECT_NE(message.find("no_such_table_here"), std::string::npos) << message;
            }
        }
        // A failed open gives back what it took: the statement, the opened flag and its hold on
        // the database, whose count is 1 again after each case.
        EXPECT_FALSE(q->Active());
        EXPECT_FALSE(q->Prepared());
        EXPECT_FALSE(q->DBFlag(dbfOpened));
        EXPECT_EQ(db_->RefCount(), 1);
    }
    // The database is still usable after them.
    auto ok = OpenQuery("select 1 as one");
    EXPECT_EQ(ok->FieldByName("one")->AsInteger(), 1);
}

TEST_F(QueryTest, AQueryWithoutADatabaseSaysSo) {
    TASAQuery q(nullptr);
    q.SQL()->SetText("select 1");
    EXPECT_THROW(q.Open(), EDatabaseError);
    // A name no component has makes a temporary database, which cannot
    // connect without parameters and is gone again.
    const size_t databases = DatabaseList().size();
    q.SetDatabaseName("nowhere_by_this_name");
    EXPECT_THROW(q.Prepare(), EDatabaseError);
    EXPECT_FALSE(q.Prepared());
    EXPECT_EQ(q.Database(), nullptr);
    EXPECT_EQ(DatabaseList().size(), databases);
}

TEST_F(QueryTest, EmptyTextIsRefused) {
    auto q = NewQuery("");
    EXPECT_THROW(q->Open(), EDatabaseError);
    EXPECT_THROW(q->ExecSQL(), EDatabaseError);
    EXPECT_THROW(q->Prepare(), EDatabaseError);
    // NewQuery had bound the query by name, but the refused calls leave it holding no database.
    EXPECT_EQ(q->Database(), nullptr);
}

TEST_F(QueryTest, OldValueIsTheRecordBeforeTheEdit) {
    db_->StartTransaction();
    auto q = NewQuery("select id, label from " + TableName("rows") + " where id = 5");
    // Without this request the result is read-only, as the last part of the test shows.
    q->SetRequestLive(true);
    q->Open();
    ASSERT_TRUE(q->CanModify());
    TField* label = q->FieldByName("label");
    // With no edit under way, the old value is simply the current one.
    EXPECT_EQ(label->OldValue().AsString(), "row 5");
    q->Edit();
    label->SetAsString("edited");
    EXPECT_EQ(label->AsString(), "edited");
    // While editing, the field shows the new text and OldValue still reads the record as it was
    // before Edit.
    EXPECT_EQ(label->OldValue().AsString(), "row 5");
    q->Post();
    EXPECT_EQ(label->AsString(), "edited");
    // Post makes the edited record the new starting point, so the old value moves on with it.
    EXPECT_EQ(label->OldValue().AsString(), "edited");
    q->Edit();
    label->SetAsString("again");
    q->Cancel();
    // Cancel goes back to the last posted text, not to the "row 5" the query opened with.
    EXPECT_EQ(label->AsString(), "edited");
    q->Close();
    db_->Rollback();

    // A read-only result refuses the edit.
    auto ro = OpenQuery("select id, label from " + TableName("rows") + " where id = 5");
    EXPECT_FALSE(ro->CanModify());
    EXPECT_THROW(ro->Edit(), EDatabaseError);
    EXPECT_EQ(ro->FieldByName("label")->AsString(), "row 5");
}

TEST_F(QueryTest, AnEditedDecimalIsWrittenWithItsDigits) {
    db_->StartTransaction();
    auto q = NewQuery("select id, amount from " + TableName("rows") + " where id = 6");
    q->SetRequestLive(true);
    q->Open();
    q->Edit();
    q->FieldByName("amount")->SetAsCurrency(Currency(-1234.56));
    q->Post();
    q->Close();
    // Read by a second query inside the same transaction, so the digits come from the server and
    // not from the edited record. The comparison as text would show a lost or rounded digit.
    auto r = OpenQuery("select amount from " + TableName("rows") + " where id = 6");
    EXPECT_EQ(r->FieldByName("amount")->AsString(), "-1234.56");
    r->Close();
    db_->Rollback();
}

TEST_F(QueryTest, StoredParametersAndDataRoundTrip) {
    auto q =
        NewQuery("select id from " + TableName("rows") + " where id = :id and label = :label and day = :day");
    q->ParamByName("id")->SetAsInteger(12);
    q->ParamByName("label")->SetAsString("row 12");
    // With nothing to compare against, parameters that exist need storing; further down, a query
    // with equal parameters makes storing them unnecessary.
    EXPECT_TRUE(q->ParamDataStored(nullptr));
    TMemoryStream stream;
    q->WriteParamData(stream);
    stream.SetPosition(0);

    auto copy = NewQuery("");
    // The copy has no statement to parse, so its parameters come from the stream alone, with names
    // and types.
    copy->SetParamCheck(false);
    copy->ReadParamData(stream);
    ASSERT_EQ(copy->ParamCount(), 3);
    EXPECT_EQ(copy->ParamByName("id")->DataType(), ftInteger);
    EXPECT_EQ(copy->ParamByName("id")->AsInteger(), 12);
    EXPECT_EQ(copy->ParamByName("label")->AsString(), "row 12");
    // "day" was never given a value, and being null survives the round trip.
    EXPECT_TRUE(copy->ParamByName("day")->IsNull());
    EXPECT_FALSE(copy->ParamDataStored(q.get()));

    TMemoryStream garbage;
    // The stream claims a huge amount and then ends after 8 bytes. The read must fail, and the
    // three parameters already there must stay.
    const uint32_t huge = 0x7FFFFFFF;
    garbage.WriteBuffer(&huge, sizeof huge);
    garbage.WriteBuffer(&huge, sizeof huge);
    garbage.SetPosition(0);
    EXPECT_THROW(copy->ReadParamData(garbage), Exception);
    EXPECT_EQ(copy->ParamCount(), 3);

    TMemoryStream data;
    const char bytes[] = "\x01\x02statement";
    // The size includes the literal's terminator, so 12 bytes go in: two control bytes, nine
    // letters and the zero. The same 12 must come out unchanged.
    data.WriteBuffer(bytes, sizeof bytes);
    data.SetPosition(0);
    copy->ReadBinaryData(data);
    EXPECT_TRUE(copy->HasBinaryData());
    TMemoryStream out;
    copy->WriteBinaryData(out);
    ASSERT_EQ(out.Size(), static_cast<int64_t>(sizeof bytes));
    EXPECT_EQ(std::memcmp(out.Memory(), bytes, sizeof bytes), 0);
    // A new text outside loading drops the saved bytes.
    copy->SQL()->SetText("select 1");
    EXPECT_FALSE(copy->HasBinaryData());
}

// What a data link and the dataset's events see, in order, for each step.
class Recorder : public TDataLink {
  public:
    // Not owned. It must be set before the link is attached, because the overrides write through
    // it without a check.
    std::vector<std::string>* log = nullptr;

  protected:
    // The state is asked at the moment of the call, so the entry shows what the link could see
    // just then.
    void ActiveChanged() override { log->push_back(Active() ? "link active" : "link inactive"); }
    void DataSetChanged() override { log->push_back("link changed"); }
    // The distance is signed: 1 for a step forward, -1 for a step back.
    void DataSetScrolled(int distance) override {
        log->push_back("link scrolled " + std::to_string(distance));
    }
    void RecordChanged(TField*) override { log->push_back("link record"); }
    void EditingChanged() override { log->push_back(Editing() ? "link editing" : "link not editing"); }
};

TEST_F(QueryTest, EventsComeInTheClassLibrarysOrder) {
    auto q = NewQuery("select id from " + TableName("rows") + " order by id");
    std::vector<std::string> log;
    // Makes a handler that writes its own name. The log is held by reference, so handlers and link
    // share one list and the order between them can be seen.
    auto note = [&](const char* what) { return [&log, what](TDataSet*) { log.push_back(what); }; };
    q->SetBeforeOpen(note("BeforeOpen"));
    q->SetAfterOpen(note("AfterOpen"));
    q->SetBeforeClose(note("BeforeClose"));
    q->SetAfterClose(note("AfterClose"));
    q->SetBeforeScroll(note("BeforeScroll"));
    q->SetAfterScroll(note("AfterScroll"));
    TDataSource source(nullptr);
    source.SetDataSet(q.get());
    Recorder link;
    // The log is set before the link is attached, so a notification caused by attaching has
    // somewhere to go; the first step clears it.
    link.log = &log;
    link.SetDataSource(&source);
    struct Step {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> expected;
    };
    // The steps use one query and depend on their order, each starting where the one before ended.
    // "Next at the end" follows "Last", so BeforeScroll is raised, but no move happens and nothing
    // else follows. Moves by one record reach the link as a scroll with a distance, while jumps
    // such as "First" or RecNo reach it as a general change.
    const Step steps[] = {
        {"Open", [&] { q->Open(); }, {"BeforeOpen", "link active", "AfterOpen", "AfterScroll"}},
        {"Next", [&] { q->Next(); }, {"BeforeScroll", "link scrolled 1", "AfterScroll"}},
        {"Last", [&] { q->Last(); }, {"BeforeScroll", "link changed", "AfterScroll"}},
        {"Next at the end", [&] { q->Next(); }, {"BeforeScroll"}},
        {"Prior", [&] { q->Prior(); }, {"BeforeScroll", "link scrolled -1", "AfterScroll"}},
        {"First", [&] { q->First(); }, {"BeforeScroll", "link changed", "AfterScroll"}},
        {"RecNo := 10", [&] { q->SetRecNo(10); }, {"BeforeScroll", "link changed", "AfterScroll"}},
        {"controls disabled",
         [&] {
             // The dataset's own events still come for both moves. The link hears nothing until
             // the controls are enabled, and then gets one change for the two.
             q->DisableControls();
             q->Next();
             q->Next();
             q->EnableControls();
         },
         {"BeforeScroll", "AfterScroll", "BeforeScroll", "AfterScroll", "link changed"}},
        {"Close", [&] { q->Close(); }, {"BeforeClose", "link inactive", "AfterClose"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Each step is compared with only the entries it caused itself.
        log.clear();
        s.run();
        EXPECT_EQ(log, s.expected);
    }
    link.SetDataSource(nullptr);
    source.SetDataSet(nullptr);
}

TEST_F(QueryTest, RemovingTheDatabaseClosesTheQueryAndForgetsTheName) {
    auto q = OpenQuery("select id from " + TableName("rows"));
    // The database goes while the query is open. The query must close itself and drop both the
    // pointer and the name.
    db_.reset();
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(q->Database(), nullptr);
    EXPECT_EQ(q->DatabaseName(), "");
}

TEST_F(QueryTest, AQueryBoundByNameForgetsADatabaseThatGoes) {
    // Bound when the name is set, never opened: the query must not keep the
    // address of a component that no longer exists.
    auto q = NewQuery("select id from " + TableName("rows"));
    // Setting the name already looked up the component, so the query holds a pointer before it was
    // ever opened.
    EXPECT_EQ(q->Database(), db_.get());
    db_.reset();
    EXPECT_EQ(q->Database(), nullptr);
    EXPECT_EQ(q->DatabaseName(), "");
    // With the name gone too, there is nothing left to look up, so opening raises an error.
    EXPECT_THROW(q->Open(), EDatabaseError);
}

#ifndef DORVANE_VCL4
TEST_F(QueryTest, ProviderOperationsSeeTheStatement) {
    auto q =
        NewQuery("select id, label from " + TableName("rows") + " where id > :n order by id, label desc");
    // The table name is taken from the statement's text; nothing has been opened yet.
    EXPECT_EQ(q->PSGetTableName(), TableName("rows"));
    EXPECT_TRUE(q->PSIsSQLBased());
    EXPECT_EQ(q->PSGetParams(), q->Params());
    auto order = q->PSGetDefaultOrder();
    ASSERT_NE(order, nullptr);
    // Field names are joined by a semicolon, and the "desc" is not part of them.
    EXPECT_EQ(order->Fields(), "id;label");
    EXPECT_EQ(q->PSGetCommandType(), ctSelect);

    TParams given;
    given.CreateParam(ftInteger, "n", ptInput)->SetAsInteger(38);
    // The given value reaches the query's parameter of the same name: ids above 38 are 39 and 40,
    // two records.
    q->PSSetParams(&given);
    q->Open();
    EXPECT_EQ(q->RecordCount(), 2);
    // A new command text closes the open query. With two tables in it there is no single table to
    // name, so the name is empty.
    q->PSSetCommandText("select id from " + TableName("master") + ", " + TableName("detail"));
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(q->PSGetTableName(), "");

    db_->StartTransaction();
    TParams params;
    params.CreateParam(ftInteger, "n", ptInput)->SetAsInteger(4);
    // For a statement without a result, the return value is the number of changed rows: ids 1 to
    // 4.
    EXPECT_EQ(
        q->PSExecuteStatement("update " + TableName("rows") + " set label = 'p' where id <= :n", &params), 4);
    TDataSet* result = nullptr;
    // With a third argument the rows come back as a new dataset. It sees the labels just changed
    // because it runs in the same transaction.
    q->PSExecuteStatement("select id from " + TableName("rows") + " where label = 'p'", nullptr, &result);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->RecordCount(), 4);
    // The caller owns the result and deletes it here, before the transaction is rolled back.
    delete result;
    db_->Rollback();
}
#endif

}  // namespace
}  // namespace dorvane::test
