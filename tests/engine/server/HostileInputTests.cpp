// Outside input that tries to change what the engine's own SQL does, on the
// real server: table, owner and procedure names that carry statements, a plan
// query for statements that write or call a function with a side effect, and
// a password full of the connection text's marks that must still log in.
// Every case checks that the victim table keeps its rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServerFixture.h"
#include "TestDatabase.h"
#include "vcl/Classes.h"

namespace dorvane::test {
namespace {

class HostileInput : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        Exec("drop table if exists " + Victim());
        Exec("create table " + Victim() + " (id integer primary key, label varchar(40))");
        Exec("insert into " + Victim() + " select g, 'row ' || g from generate_series(1, 5) g");
        Exec("drop table if exists " + Log());
        Exec("create table " + Log() + " (at timestamp default now())");
        // A function whose every call leaves a row in the log.
        Exec("create or replace function " + SideEffect() +
             "() returns integer language sql volatile as "
             "'insert into " +
             Log() + " default values returning 1'");
    }

    static std::string Victim() { return T("victim"); }
    static std::string Log() { return T("side_log"); }
    static std::string SideEffect() { return T("side_effect"); }
};

TEST_F(HostileInput, TableNamesCarryingStatementsAreRefused) {
    const std::string names[] = {
        Victim() + "; drop table " + Victim(),
        Victim() + " where 1=0; delete from " + Victim(),
        Victim() + "--",
        "\"" + Victim() + "\"; delete from " + Victim(),
        "public." + Victim() + ".x",
        "(select 1) s",
    };
    for (const std::string& name : names) {
        hDBICur cursor = nullptr;
        EXPECT_NE(engine_.OpenTable(db_, name.c_str(), nullptr, nullptr, nullptr, 0, dbiREADWRITE,
                                    dbiOPENSHARED, vcl::xltFIELD, false, nullptr, cursor),
                  0)
            << name;
        EXPECT_EQ(cursor, nullptr) << name;
        EXPECT_NE(engine_.EmptyTable(db_, nullptr, name.c_str(), nullptr), 0) << name;
        hDBICur list = nullptr;
        if (engine_.OpenIndexList(db_, name.c_str(), nullptr, list) == 0 && list != nullptr) {
            engine_.CloseCursor(list);
        }
    }
    EXPECT_EQ(RowCount(Victim()), 5);
}

TEST_F(HostileInput, ProcedureNamesCarryingStatementsAreRefused) {
    const std::string names[] = {
        SideEffect() + "(); delete from " + Victim() + "; --",
        "\"" + SideEffect() + "\"\"; delete from " + Victim() + "; --\"x",
        SideEffect() + "'",
    };
    for (const std::string& name : names) {
        hDBIStmt stmt = nullptr;
        EXPECT_NE(engine_.QPrepareProc(db_, name.c_str(), 0, nullptr, nullptr, stmt), 0) << name;
        if (stmt != nullptr) {
            engine_.QFree(stmt);
        }
        // The parameter list reads the catalog with the name as a literal.
        hDBICur params = nullptr;
        const std::string quoted = "x'); delete from " + Victim() + "; --";
        if (engine_.OpenSPParamList(db_, quoted.c_str(), false, 0, params) == 0 && params != nullptr) {
            engine_.CloseCursor(params);
        }
    }
    EXPECT_EQ(RowCount(Victim()), 5);
    EXPECT_EQ(RowCount(Log()), 0);
}

TEST_F(HostileInput, ThePlanQueryNeverRunsTheStatementItExplains) {
    engine_.SetDatabase(db_);
    const std::string statements[] = {
        "delete from " + Victim(),
        "delete from " + Victim() + " where id > ?",
        "select " + SideEffect() + "()",
        "select " + SideEffect() + "() from " + Victim() + " where id = ?",
        "insert into " + Victim() + " values (99, 'added')",
        "select 1; delete from " + Victim(),
        "select * from " + Victim() + " where label = 'x'');delete from " + Victim() + ";--'",
        "analyze delete from " + Victim(),
        "(analyze) delete from " + Victim(),
    };
    for (const std::string& sql : statements) {
        engine_.ShowPlan(sql);
        EXPECT_EQ(RowCount(Victim()), 5) << sql;
        EXPECT_EQ(RowCount(Log()), 0) << sql;
    }
    // The plan of a plain statement still comes back.
    EXPECT_NE(engine_.ShowPlan("delete from " + Victim()).find("Delete"), std::string::npos);
}

TEST_F(HostileInput, PasswordsWithTheConnectionTextsMarksOrBlanksStillLogIn) {
    const std::string role = T("hostile_login");
    Exec("drop role if exists " + role);
    Exec("create role " + role + " login");
    Exec("grant select on " + Victim() + " to " + role);
    const TestDatabaseParams& p = TestDatabase();
    // Each with a near miss that must not log in.
    const std::string passwords[][2] = {
        {"pa;ss'w\"o{r}d(x)=1; DBN=postgres", "pa;ss'w"},
        {"  blanks at both ends  ", "blanks at both ends"},
    };
    for (const auto& [password, nearMiss] : passwords) {
        std::string literal;
        for (char c : password) {
            literal += c;
            if (c == '\'') {
                literal += '\'';
            }
        }
        Exec("alter role " + role + " password '" + literal + "'");
        for (const std::string& given : {password, nearMiss}) {
            vcl::TStringList params;
            params.Add("UID=" + role);
            params.Add("PWD=" + given);
            params.Add("DatabaseName=" + p.dbn);
            params.Add("DatabaseFile=" + p.dbf);
            TSQLAnywhere engine;
            hDBIDb db = nullptr;
            const DBIResult result = engine.OpenDatabase(dbiREADWRITE, dbiOPENSHARED, &params, db);
            if (given == password) {
                EXPECT_EQ(result, 0) << password << ": " << engine.LastNativeMessage();
                if (db == nullptr) {
                    continue;
                }
                // It reached the database it named, not one the password named.
                EXPECT_EQ(
                    engine.QExecDirect(db, vcl::qrylangSQL, ("select 1 from " + Victim()).c_str(), nullptr),
                    0)
                    << engine.LastNativeMessage();
                EXPECT_EQ(engine.CloseDatabase(db), 0);
            } else {
                EXPECT_NE(result, 0) << given;
                EXPECT_EQ(engine.LastNativeMessage().find(given), std::string::npos);
            }
        }
    }
    Exec("revoke select on " + Victim() + " from " + role);
    Exec("drop role " + role);
}

}  // namespace
}  // namespace dorvane::test
