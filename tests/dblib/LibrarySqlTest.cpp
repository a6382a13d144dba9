// Tests of the statements the library reads itself, as pure functions:
// connection-variable statements, Call texts, TRUNCATE TABLE, the identity
// columns added to a cursor's select, and the connection-variable store.
#include <gtest/gtest.h>

#include <cstring>

#include "ConnectionVariables.h"
#include "DbError.h"
#include "PositionedWrites.h"
#include "ProcedureCall.h"
#include "TableNames.h"

namespace dorvane::dblib::test {
namespace {

// Each text is parsed alone, with no variable store, so the result depends on its wording and not
// on which variables exist.
TEST(LibrarySqlTest, VariableStatementsAreRecognisedExactly) {
    struct Case {
        const char* sql;
        int kind;  // -1: none of the family
        const char* name;
    };
    // Keywords match in either case, and a closing semicolon, comments and quoted names are
    // accepted. Another type, an extra word or a non-empty literal makes the whole statement none
    // of the family.
    const Case cases[] = {
        {"CREATE VARIABLE Huge_DataA LONG VARCHAR", VariableStatement::kCreate, "Huge_DataA"},
        {"create variable x long binary;", VariableStatement::kCreate, "x"},
        {"CREATE VARIABLE x BINARY(100)", VariableStatement::kCreate, "x"},
        {"CREATE VARIABLE x integer", -1, ""},
        {"CREATE VARIABLE x LONG VARCHAR extra", -1, ""},
        {"SET Huge_DataA =''", VariableStatement::kClear, "Huge_DataA"},
        {"SET x = 'a'", -1, ""},
        {"SET Huge_DataA = Huge_DataA || :Buffer", VariableStatement::kAppend, "Huge_DataA"},
        {"SET a = b || :Buffer", -1, ""},  // appends to itself only
        {"SET a = a || ? || ?", -1, ""},
        {"DROP VARIABLE  Huge_DataB", VariableStatement::kDrop, "Huge_DataB"},
        {"DROP VARIABLE", -1, ""},
        {"DROP TABLE x", -1, ""},
        {"SET search_path = public", -1, ""},
        {"-- comment\nDROP /* x */ VARIABLE \"Odd Name\"", VariableStatement::kDrop, "Odd Name"},
    };
    for (const Case& c : cases) {
        const std::optional<VariableStatement> st = ParseVariableStatement(c.sql);
        if (c.kind < 0) {
            EXPECT_FALSE(st) << c.sql;
            // A refused text has no value to look into, so the checks on kind and name are
            // skipped.
            continue;
        }
        ASSERT_TRUE(st) << c.sql;
        EXPECT_EQ(st->kind, c.kind) << c.sql;
        EXPECT_EQ(st->name, c.name) << c.sql;
    }
}

TEST(LibrarySqlTest, VariablesKeepBytesAppendedPieceByPiece) {
    ConnectionVariables vars;
    vars.Run(*ParseVariableStatement("CREATE VARIABLE v LONG BINARY"), nullptr);
    // Names ignore case: V is the v created above, and a second creation throws.
    EXPECT_THROW(vars.Run(*ParseVariableStatement("CREATE VARIABLE V LONG BINARY"), nullptr), DbError);
    // A DT_BINARY buffer starts with a two-byte count, followed by the bytes themselves.
    char piece[2 + 4];
    const uint16_t n = 4;
    std::memcpy(piece, &n, 2);
    // The zero byte in the middle shows that the count, not a terminator, ends the data.
    std::memcpy(piece + 2, "a\0b\xff", 4);
    SQLVAR var{};
    var.sqltype = DT_BINARY;
    var.sqllen = 4;
    var.sqldata = piece;
    const VariableStatement append = *ParseVariableStatement("SET v = v || :Buffer");
    vars.Run(append, &var);
    vars.Run(append, &var);
    // The literal is split because \xff followed by a would be read as one longer hex escape. The
    // explicit 8 is needed since the text contains zero bytes.
    EXPECT_EQ(vars.Find("V")->value, std::string("a\0b\xff"
                                                 "a\0b\xff",
                                                 8));
    // The count bounds the bytes, and the length the buffer when it is smaller.
    var.sqllen = 2;
    // The count in the piece is still 4 but the length is now 2, so two bytes are added: 8 + 2 =
    // 10.
    vars.Run(append, &var);
    EXPECT_EQ(vars.Find("v")->value.size(), 10u);
    SQLVAR named{};
    char name[] = "v";
    named.sqltype = DT_VARIABLE;
    named.sqldata = name;
    // For DT_VARIABLE the data is the name of a variable, and Named looks up the value behind it.
    EXPECT_EQ(vars.Named(named).value.size(), 10u);
    // Clearing empties the value but keeps the variable; only the drop below removes it.
    vars.Run(*ParseVariableStatement("SET v = ''"), nullptr);
    EXPECT_TRUE(vars.Find("v")->value.empty());
    vars.Run(*ParseVariableStatement("DROP VARIABLE v"), nullptr);
    EXPECT_THROW(vars.Named(named), DbError);
    // The text still parses as a clear, yet the store declines it once no variable has that name.
    EXPECT_FALSE(vars.Handles(*ParseVariableStatement("SET v = ''"))) << "now a server setting";
}

TEST(LibrarySqlTest, CallTextsSplitIntoArguments) {
    // Commas inside quotes or nested parentheses do not split, so this gives four arguments.
    const std::optional<CallText> c = ParseCall("Call dba.\"My Proc\"(?, 'a,b', f(1, 2), :x);");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->schema, "dba");
    EXPECT_EQ(c->name, "My Proc");
    EXPECT_TRUE(c->nameQuoted);
    ASSERT_EQ(c->args.size(), 4u);
    EXPECT_EQ(c->args[1], "'a,b'");
    EXPECT_EQ(c->args[2], "f(1, 2)");
    // Both ? and :x count as markers, while the literal and the function call do not.
    EXPECT_EQ(c->isMarker, (std::vector<bool>{true, false, false, true}));
    EXPECT_TRUE(ParseCall("call p()")->args.empty());
    EXPECT_TRUE(ParseCall("CALL p")->args.empty());
    // Refused in turn: no name, an empty argument, a marker inside an expression, text after the
    // closing parenthesis, unbalanced parentheses, and a statement that is no call.
    for (const char* bad :
         {"Call", "Call p(?,)", "Call p(? + 1)", "Call p(1) x", "Call p(1))(", "SELECT p()"})
        EXPECT_FALSE(ParseCall(bad)) << bad;
}

TEST(LibrarySqlTest, TruncateAndIdentityColumnsFindTheirPlace) {
    // The table name comes back as written, with its schema and quotes, unlike the parts of a
    // call, which lose their quotes.
    EXPECT_EQ(ParseTruncate("TRUNCATE TABLE dba.orders"), "dba.orders");
    EXPECT_EQ(ParseTruncate("truncate \"Odd\""), "\"Odd\"");
    EXPECT_FALSE(ParseTruncate("TRUNCATE TABLE a, b"));
    EXPECT_FALSE(ParseTruncate("TRUNCATE TABLE a CASCADE"));
    // The columns go before the FROM of the outer select; those inside parentheses are passed
    // over, and so are quoted ones in the next check.
    EXPECT_EQ(AddSelectColumns("SELECT a, (SELECT 1 FROM x) FROM t WHERE b IN (SELECT c FROM u)", ", ctid"),
              "SELECT a, (SELECT 1 FROM x) , ctid FROM t WHERE b IN (SELECT c FROM u)");
    EXPECT_EQ(AddSelectColumns("select 'from', \"FROM\" from t", ", k"),
              "select 'from', \"FROM\" , k from t");
    // Without a select list there is no place for the columns, and the result is empty.
    EXPECT_FALSE(AddSelectColumns("VALUES (1)", ", k"));
}

}  // namespace
}  // namespace dorvane::dblib::test
