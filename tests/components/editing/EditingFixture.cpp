// The editing tests' fixture (see EditingFixture.h).
#include "EditingFixture.h"

#include <cstdlib>

namespace dorvane::test {

// Both databases open before the first Exec, because the queries find their database by alias. The
// tables are made anew, so a test starts from the same five rows whatever an earlier one changed.
void EditingTest::SetUp() {
    ComponentTest::SetUp();
    // A skip in the base SetUp returns only from that function, so this one has to stop by itself.
    if (IsSkipped())
        return;
    // Unbounded texts as long values, so that "notes" is a memo read and
    // written in pieces.
    static const bool textsAreLong = [] {
        // Runs once per process, so the setting is not appended again for each test. The old value
        // is copied before setenv replaces it: "A=1" becomes "A=1;TextCapacity=0".
        const char* given = std::getenv("SQLCONNECT");
        std::string settings = given != nullptr && *given != '\0' ? std::string(given) + ";" : std::string();
        setenv("SQLCONNECT", (settings + "TextCapacity=0").c_str(), 1);
        return true;
    }();
    (void)textsAreLong;
    db_ = std::make_unique<TASADatabase>(nullptr);
    SetTestDatabaseParams(*db_, kEditAlias);
    db_->Open();
    otherDb_ = std::make_unique<TASADatabase>(nullptr);
    SetTestDatabaseParams(*otherDb_, kOtherAlias);
    otherDb_->Open();
    table_ = TableName("edits");
    other_ = TableName("edit_side");
    const std::string fn = TableName("edits_shout");
    Exec("drop table if exists " + table_);
    Exec("drop table if exists " + other_);
    Exec("create table " + table_ +
         " (id integer primary key, label varchar(30) not null, amount numeric(10,2) check (amount >= 0),"
         " shout varchar(30), notes text, data bytea)");
    // Dropping the table drops its trigger but not this function, hence "or replace" here and a
    // plain create for the trigger.
    Exec("create or replace function " + fn +
         "() returns trigger language plpgsql as $$ begin new.shout := upper(new.label); return new; end $$");
    Exec("create trigger shout before insert or update on " + table_ + " for each row execute function " +
         fn + "()");
    Exec("insert into " + table_ +
         " (id, label, amount) select g, 'row ' || g, g from generate_series(1, 5) g");
    Exec("create table " + other_ + " (id integer primary key, edit_id integer, note varchar(30))");
    Exec("insert into " + other_ + " select g, g, 'note ' || g from generate_series(1, 5) g");
}

// After a skipped SetUp both pointers are still null, and reset does nothing.
void EditingTest::TearDown() {
    otherDb_.reset();
    db_.reset();
}

int EditingTest::Exec(const std::string& sql, bool other) {
    auto q = NewQuery(sql, other ? kOtherAlias : kEditAlias);
    q->ExecSQL();
    return q->RowsAffected();
}

std::string EditingTest::Scalar(const std::string& sql) {
    auto q = OpenQuery(sql);
    // The marker keeps a null apart from an empty string.
    return q->Fields()->Fields(0)->IsNull() ? "<null>" : q->Fields()->Fields(0)->AsString();
}

std::unique_ptr<TASAQuery> EditingTest::NewQuery(const std::string& sql, const char* alias) {
    auto q = std::make_unique<TASAQuery>(nullptr);
    q->SetDatabaseName(alias);
    q->SQL()->SetText(sql);
    return q;
}

std::unique_ptr<TASAQuery> EditingTest::OpenQuery(const std::string& sql, const char* alias) {
    auto q = NewQuery(sql, alias);
    q->Open();
    return q;
}

std::string EditingTest::Rows() {
    auto q = OpenQuery("select id, label from " + table_ + " order by id");
    std::string text;
    // Two rows give "1:row 1;2:row 2;", and an empty table gives an empty string.
    for (; !q->Eof(); q->Next())
        text += q->Fields()->Fields(0)->AsString() + ":" + q->Fields()->Fields(1)->AsString() + ";";
    return text;
}

}  // namespace dorvane::test
