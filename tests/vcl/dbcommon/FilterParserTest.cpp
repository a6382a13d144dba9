// Filter texts to CANExpr blocks: the trees they give (rendered by CanDump), two
// blocks checked byte for byte, the compare-node rules, the nodes the engine
// answers with Null, typed constants, and the errors of malformed texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CanDump.h"
#include "vcl/DBFilter.h"

namespace {

using dbcommon_test::CanDump;
using namespace vcl;

// Stands in for a dataset: it finds a field description by name without regard to case, and the
// parser, the expression builder and the locate filter all take it as their lookup. The tests feed
// texts or hand-built trees through those three and compare the CanDump text, raw bytes or the
// error raised. A found field is copied out under its declared name, which is why "age" renders as
// Age; on a miss the output stays untouched. The last number of an entry is the field number
// written into field nodes.
bool TestFields(const std::string& name, TFilterField& field) {
    static const TFilterField fields[] = {
        {"Name", ftString, 30, 1},    {"Age", ftInteger, 0, 2},       {"Small", ftSmallint, 0, 3},
        {"W", ftWord, 0, 4},          {"Price", ftBCD, 2, 5},         {"Amount", ftFloat, 0, 6},
        {"Cash", ftCurrency, 0, 7},   {"Born", ftDate, 0, 8},         {"At", ftTime, 0, 9},
        {"Stamp", ftDateTime, 0, 10}, {"Active", ftBoolean, 0, 11},   {"Notes", ftMemo, 0, 12},
        {"Pic", ftBlob, 0, 13},       {"Big", ftLargeint, 0, 14},     {"First Name", ftString, 20, 15},
        {"Code", ftFixedChar, 4, 16}, {"Wide", ftWideString, 10, 17}, {"Id", ftAutoInc, 0, 18},
    };
    for (const TFilterField& f : fields) {
        if (AnsiSameText(f.FieldName, name)) {
            field = f;
            return true;
        }
    }
    return false;
}

// Parses with the test fields and renders the block, checking on the way that the reported size
// matches the data. It returns a value, so it can use EXPECT but not ASSERT, which needs a void
// function.
std::string TreeOf(const std::string& text, TFilterOptions options = {}) {
    TExprParser parser(TestFields, text, options);
    EXPECT_EQ(parser.DataSize(), static_cast<int>(parser.FilterData().size()));
    return CanDump(parser.FilterData()).Tree();
}

struct TreeCase {
    const char* text;
    const char* tree;
};

// Covers precedence (AND binds tighter than OR, and parentheses override it), quoting, null tests
// and constant typing. A bare Boolean field becomes a comparison with true, stored as -1.
// Comparing with NULL by = or <> gives a blank test instead of a constant.
TEST(FilterParser, TextsGiveTheirTrees) {
    // Dates are day numbers with 0001-01-01 as day 1, so 2024-05-31 is 739037. Times are
    // milliseconds since midnight: 10:30:15 is 37815 seconds, hence 37815000. A timestamp joins
    // both: 739037 * 86400000 + 37800000 = 63852834600000. A number that does not fit its integer
    // field, such as 100000 against a 16-bit one, turns into a double instead of being cut off.
    const TreeCase cases[] = {
        {"Age = 5", "EQ(Age,i32:5)"},
        {"5 = Age", "EQ(i32:5,Age)"},
        {"Age <> -5", "NE(Age,i32:-5)"},
        {"Age < 5 and Age >= 1", "AND(LT(Age,i32:5),GE(Age,i32:1))"},
        {"Age > 1 or Age <= 0 and Name = 'x'", "OR(GT(Age,i32:1),AND(LE(Age,i32:0),EQ(Name,'x')))"},
        {"(Age > 1 or Age <= 0) and Name = 'x'", "AND(OR(GT(Age,i32:1),LE(Age,i32:0)),EQ(Name,'x'))"},
        {"not Age = 5", "NOT(EQ(Age,i32:5))"},
        {"NOT (Age = 5) AND NOT Name = 'a'", "AND(NOT(EQ(Age,i32:5)),NOT(EQ(Name,'a')))"},
        {"Name = 'O''Brien'", "EQ(Name,'O'Brien')"},
        {"[First Name] = 'Ann'", "EQ(First Name,'Ann')"},
        {"\"First Name\" = 'Ann'", "EQ(First Name,'Ann')"},
        {"age = 5", "EQ(Age,i32:5)"},  // names are found without regard to case, written as declared
        {"Name is null", "ISBLANK(Name)"},
        {"Name IS NOT NULL", "NOTBLANK(Name)"},
        {"Name = null", "ISBLANK(Name)"},
        {"Name <> NULL", "NOTBLANK(Name)"},
        {"Active", "EQ(Active,b:-1)"},
        {"not Active", "NOT(EQ(Active,b:-1))"},
        {"Active = False", "EQ(Active,b:0)"},
        {"Active = 'true'", "EQ(Active,b:-1)"},
        // Constants take the type of their field.
        {"Small = 7", "EQ(Small,i16:7)"},
        {"W = 7", "EQ(W,u16:7)"},
        {"Id = 7", "EQ(Id,i32:7)"},
        {"Big = 7", "EQ(Big,i64:7)"},
        {"Amount = 7", "EQ(Amount,f:7)"},
        {"Cash > 1.25", "GT(Cash,f:1.25)"},
        {"Age = '12'", "EQ(Age,i32:12)"},
        {"Name = 12", "EQ(Name,'12')"},
        {"Code = 'AB'", "EQ(Code,'AB')"},
        {"Price = 12.30", "EQ(Price,bcd:12.30)"},
        {"Price < '-0.5'", "LT(Price,bcd:-0.5)"},
        {"Born = '2024-05-31'", "EQ(Born,date:739037)"},
        {"At = '10:30:15'", "EQ(At,time:37815000)"},
        {"Stamp >= '2024-05-31 10:30'", "GE(Stamp,ts:63852834600000)"},
        // A fraction or an out-of-range number against an integer field still compares by value.
        {"Age = 1.5", "EQ(Age,f:1.5)"},
        {"Small < 100000", "LT(Small,f:100000)"},
        // Two fields and two constants keep their own types.
        {"Age = Small", "EQ(Age,Small)"},
        {"1 = 1", "EQ(i32:1,i32:1)"},
    };
    for (const TreeCase& c : cases) {
        EXPECT_EQ(TreeOf(c.text), c.tree) << c.text;
    }
}

// A compare node appears only for = and <> between a text field and a non-empty constant, and only
// when case is ignored or a trailing star asks for a partial match. Other comparisons keep the
// plain binary node even with the case option set.
TEST(FilterParser, CompareNodesOnlyForCaseInsensitiveOrPartialText) {
    const TFilterOptions none{};
    const TFilterOptions ci{foCaseInsensitive};
    const TFilterOptions noPartial{foNoPartialCompare};
    struct Case {
        const char* text;
        TFilterOptions options;
        const char* tree;
    };
    // In CMP[c,n], c is 1 when case is ignored and n is the number of characters to compare, 0 for
    // the whole text. 'Sm*' loses its star and gives n = 2; with foNoPartialCompare the star stays
    // as an ordinary character.
    const Case cases[] = {
        {"Name = 'Smith'", none, "EQ(Name,'Smith')"},
        {"Name = 'Smith'", ci, "CMP[1,0]EQ(Name,'Smith')"},
        {"Name <> 'Smith'", ci, "CMP[1,0]NE(Name,'Smith')"},
        {"Name = 'Sm*'", none, "CMP[0,2]EQ(Name,'Sm')"},
        {"'Sm*' = Name", none, "CMP[0,2]EQ('Sm',Name)"},
        {"Name <> 'Sm*'", ci, "CMP[1,2]NE(Name,'Sm')"},
        {"Name = 'Sm*'", noPartial, "EQ(Name,'Sm*')"},
        {"Name = 'Sm*'", TFilterOptions{foCaseInsensitive, foNoPartialCompare}, "CMP[1,0]EQ(Name,'Sm*')"},
        {"Name = '*'", none, "EQ(Name,'*')"},  // a lone star is the text itself
        {"Wide = 'ab*'", none, "CMP[0,2]EQ(Wide,'ab')"},
        {"Code = 'AB'", ci, "CMP[1,0]EQ(Code,'AB')"},
        // Ordering and non-text comparisons stay two-operand nodes.
        {"Name > 'M'", ci, "GT(Name,'M')"},
        {"Age = 5", ci, "EQ(Age,i32:5)"},
        {"Name = Name", ci, "EQ(Name,Name)"},
        // An empty text is compared exactly: the compare node would match nothing.
        {"Name = ''", ci, "EQ(Name,'')"},
        {"Name <> ''", ci, "NE(Name,'')"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TreeOf(c.text, c.options), c.tree) << c.text;
    }
}

// Arithmetic groups from the left, so 2 * Age / 3 divides the product. NOT LIKE and NOT IN wrap
// the positive node in NOT, and list elements take the type of the tested field, as i16 for Small
// shows. Upper and lower have operators of their own, while other functions become FUNC nodes with
// an argument chain. NULL inside arithmetic stays a NULL node, so that comparison does not become
// a blank test.
TEST(FilterParser, NodesTheEngineAnswersWithNull) {
    const TreeCase cases[] = {
        {"Age + 1 > 2", "GT(ADD(Age,i32:1),i32:2)"},
        {"Age - 1 = 2 * Age / 3", "EQ(SUB(Age,i32:1),DIV(MUL(i32:2,Age),i32:3))"},
        {"-Age = 2", "EQ(MINUS(Age),i32:2)"},
        {"Name like 'S%'", "LIKE(Name,'S%')"},
        {"Name not like 'S%'", "NOT(LIKE(Name,'S%'))"},
        {"Age in (1, 2, 3)", "IN(Age,[i32:1,i32:2,i32:3])"},
        {"Small not in (1)", "NOT(IN(Small,[i16:1]))"},
        {"Born in ('2024-05-31')", "IN(Born,[date:739037])"},
        {"upper(Name) = 'A'", "EQ(UPPER(Name),'A')"},
        {"Lower(Name) = 'a'", "EQ(LOWER(Name),'a')"},
        {"substring(Name, 1, 2) = 'ab'", "EQ(FUNC:SUBSTRING[Name,i32:1,i32:2],'ab')"},
        {"trim(Name) = 'a'", "EQ(FUNC:TRIM[Name],'a')"},
        {"trimleft(Name, 'x') = 'a'", "EQ(FUNC:TRIMLEFT[Name,'x'],'a')"},
        {"year(Born) = 2024", "EQ(FUNC:YEAR[Born],i32:2024)"},
        {"Stamp < getdate()", "LT(Stamp,FUNC:GETDATE[])"},
        {"date(Stamp) = time(Stamp)", "EQ(FUNC:DATE[Stamp],FUNC:TIME[Stamp])"},
        {"Age = NULL + 1", "EQ(Age,ADD(NULL,i32:1))"},
    };
    for (const TreeCase& c : cases) {
        EXPECT_EQ(TreeOf(c.text), c.tree) << c.text;
    }
}

// The exact bytes, so that the layout the engine reads is pinned down.
TEST(FilterParser, BlocksByteForByte) {
    {
        TExprParser parser(TestFields, "Age = 5", {});
        // The nodes take 12 + 12 + 14 = 38 bytes after the 10-byte header, so literals start at
        // 48, already a multiple of 8. Operand offsets count from the first node: the field at 12,
        // the constant at 24. "Age" with its zero fills four bytes, which puts the value at
        // literal offset 4.
        const std::vector<uint8_t> expected = {
            2, 0, 56, 0, 3, 0, 10, 0, 48, 0,            // header: version 2, 56 bytes, 3 nodes, nodes at 10,
                                                        // literals at 48
            2, 0, 0, 0, 3, 0, 0, 0, 12, 0, 24, 0,       // binary EQ, operands at 12 and 24
            4, 0, 0, 0, 13, 0, 0, 0, 2, 0, 0, 0,        // field number 2, name at literal 0
            5, 0, 0, 0, 14, 0, 0, 0, 6, 0, 4, 0, 4, 0,  // constant fldINT32, 4 bytes at literal 4
            'A', 'g', 'e', 0, 5, 0, 0, 0,               // literals
        };
        EXPECT_EQ(parser.FilterData(), expected);
    }
    {
        TExprParser parser(TestFields, "Name = 'Sm*'", {foCaseInsensitive});
        // A compare node is four bytes longer than a binary one, so the nodes end at 10 + 16 + 12
        // + 14 = 52 and four zero bytes bring the literals to 56. Text needs no alignment: 'Sm'
        // follows "Name" and its zero directly at offset 5, and its size 3 counts its own zero.
        const std::vector<uint8_t> expected = {
            2, 0, 64, 0, 3, 0, 10, 0, 56, 0,  // header
            3, 0, 0, 0, 3, 0, 0, 0, 1, 0, 2, 0, 16, 0, 28,
            0,                                          // compare EQ, case-insensitive, partial 2
            4, 0, 0, 0, 13, 0, 0, 0, 1, 0, 0, 0,        // field Name
            5, 0, 0, 0, 14, 0, 0, 0, 1, 0, 3, 0, 5, 0,  // constant fldZSTRING, 3 bytes at
                                                        // literal 5
            0, 0, 0, 0,                                 // padding
            'N', 'a', 'm', 'e', 0, 'S', 'm', 0,         // literals
        };
        EXPECT_EQ(parser.FilterData(), expected);
    }
}

// Mixes a text with 8-, 2- and 4-byte values, so that packing them one after another without gaps
// would leave some misaligned.
TEST(FilterParser, LiteralValuesAreAlignedToTheirWidth) {
    TExprParser parser(TestFields, "Name = 'abc' and Amount = 2 and Small = 3 and Age = 4", {});
    const TExprData& data = parser.FilterData();
    CANExpr header;
    std::memcpy(&header, data.data(), sizeof header);
    // With the area itself on a multiple of 8, an offset aligned within it is aligned within the
    // block too.
    EXPECT_EQ(header.iLiteralStart % 8, 0);
    // Walk the constant nodes and check each value's literal offset.
    int constants = 0;
    // Nodes lie back to back, so the walk steps by node size. Three ANDs, four comparisons and
    // four fields at 12 bytes plus four constants at 14 end at 198, and the literals start at 200.
    // The two padding bytes cannot hold another constant, which ends the loop.
    for (std::size_t at = header.iNodeStart; at + 14 <= header.iLiteralStart;) {
        int32_t cls;
        std::memcpy(&cls, data.data() + at, 4);
        // This filter yields just these three classes, since 'abc' has no star and the case option
        // is off. Another class gives 0, and the assertion below stops the test before the loop
        // can stand still.
        const std::size_t size = cls == nodeCONST ? 14 : cls == nodeFIELD || cls == nodeBINARY ? 12 : 0;
        ASSERT_NE(size, 0u);
        if (cls == nodeCONST) {
            uint16_t type;
            uint16_t width;
            uint16_t offset;
            std::memcpy(&type, data.data() + at + 8, 2);
            std::memcpy(&width, data.data() + at + 10, 2);
            std::memcpy(&offset, data.data() + at + 12, 2);
            // Text is read byte by byte and may start anywhere.
            if (type != fldZSTRING) {
                EXPECT_EQ(offset % width, 0) << "width " << width;
            }
            ++constants;
        }
        at += size;
    }
    // Makes sure the walk really met the constants; without it, a loop that ended early would pass
    // unnoticed.
    EXPECT_EQ(constants, 4);
}

// The message is a fragment to look for, and the position counts characters from 1.
struct ErrorCase {
    const char* text;
    int position;
    const char* message;
};

// An error at the end of the text is placed one past its last character, so "Age =" with five
// characters reports 6. Unterminated strings and names report their opening quote or bracket, and
// a misplaced NULL reports the operator before it. In the multibyte case the two-byte letter
// counts once, which puts # at 12 and not 13. A star against a number field is not a partial
// match, so '5*' is a type mismatch.
TEST(FilterParser, MalformedTextsNameThePosition) {
    const ErrorCase cases[] = {
        {"", 1, "Expression expected but end of expression found"},
        {"Age =", 6, "Expression expected"},
        {"Age = 5 5", 9, "Filter expression incorrectly terminated"},
        {"Name = 'abc", 8, "Unterminated string constant"},
        {"[Name = 1", 1, "Unterminated field name"},
        {"\"Name = 1", 1, "Unterminated field name"},
        {"[] = 1", 1, "Field name expected"},
        {"Age = 5 # 3", 9, "Invalid filter expression character: '#'"},
        {"Nope = 1", 1, "Field 'Nope' not found"},
        {"(Age = 1", 9, "')' expected but end of expression found"},
        {"Age in ()", 9, "IN predicate list may not be empty"},
        {"Age in (1 2)", 11, "')' or ',' expected but '2' found"},
        {"Age in 1", 8, "'(' expected"},
        {"Age is 5", 8, "NULL expected but '5' found"},
        {"Age < NULL", 5, "NULL only allowed with '=' and '<>'"},
        {"Name", 1, "Field 'Name' is not of type Boolean"},
        {"Age = 1 and Name", 13, "Field 'Name' is not of type Boolean"},
        {"sum(Age) > 1", 1, "Aggregate expressions not allowed in filters"},
        {"foo(Age) > 1", 1, "Unknown function 'foo'"},
        {"upper(Name, 1) = 'A'", 1, "Wrong number of arguments to function 'upper'"},
        {"Age = and", 7, "Expression expected but 'and' found"},
        {"Age = 12abc", 9, "Invalid filter expression character: 'a'"},
        {"Born = 'yesterday'", 8, "Type mismatch in expression"},
        {"Age = 'abc'", 7, "Type mismatch in expression"},
        {"Age = '5*'", 7, "Type mismatch in expression"},
        {"Price = 'x1'", 9, "Type mismatch in expression"},
        {"Pic = 'x'", 7, "Field 'Pic' cannot be used in a filter expression"},
        {"Age = 1e999", 7, "Constant out of range"},
        // Positions count characters, not the bytes of multibyte ones.
        {"Name = '\xC3\xA4' # 1", 12, "Invalid filter expression character: '#'"},
        {"Age = 1 \x01", 9, "Invalid filter expression character: '#1'"},
    };
    for (const ErrorCase& c : cases) {
        // EXPECT_THROW would show only the exception's type; the position and text need the caught
        // object.
        try {
            TExprParser parser(TestFields, c.text, {});
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const EFilterExprError& e) {
            EXPECT_EQ(e.Position(), c.position) << c.text << " -> " << e.Message();
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << c.text << " -> " << e.Message();
            // The position has to appear in the message as well as in Position(), since a user may
            // see nothing but the text.
            EXPECT_NE(e.Message().find("at position " + std::to_string(c.position)), std::string::npos)
                << e.Message();
        }
    }
}

// Code that catches only the general database error must also receive parse errors.
TEST(FilterParser, ErrorsAreDatabaseErrors) {
    EXPECT_THROW(TExprParser(TestFields, "Age = ", {}), EDatabaseError);
}

TEST(FilterParser, DeepAndLongTextsFailCleanly) {
    // Deep nesting and huge texts end in an error, never in a stack overflow.
    std::string deep(5000, '(');
    // The parentheses balance, so depth is the only thing wrong with this text.
    deep += "Age = 1";
    deep += std::string(5000, ')');
    EXPECT_THROW(TExprParser(TestFields, deep, {}), EFilterExprError);
    // Prefix operators nest without parentheses, so they need a limit of their own.
    std::string negations;
    for (int i = 0; i < 5000; ++i) {
        negations += "not ";
    }
    EXPECT_THROW(TExprParser(TestFields, negations + "Active", {}), EFilterExprError);
    // Here length is the problem: each added comparison costs 50 bytes of nodes, about 300000 in
    // all, while the header's sizes and offsets are 16-bit numbers.
    std::string chain = "Age = 1";
    for (int i = 0; i < 6000; ++i) {
        chain += " or Age = 1";
    }
    EXPECT_THROW(TExprParser(TestFields, chain, {}), EFilterExprError);
    // A long but reasonable chain fits.
    std::string ok = "Age = 1";
    for (int i = 0; i < 100; ++i) {
        ok += " or Age = " + std::to_string(i);
    }
    TExprParser parser(TestFields, ok, {});
    // Each of the 100 added links brings an OR, a comparison, a field and a constant; the first
    // comparison has three nodes. That makes 403, which also shows that repeated fields are not
    // merged.
    EXPECT_EQ(CanDump(parser.FilterData()).Nodes(), 100 * 4 + 3);
}

// ---------------------------------------------------------------------------------------
// Trees built by code: NewNode, NewCompareNode and the locate filter.

TEST(FilterExpr, NewCompareNodeTypesTheValueAsItsField) {
    // One expression object serves several trees in turn; each call to GetFilterData renders just
    // the root it is given.
    TFilterExpr expr(TestFields, {});
    TFilterField price;
    ASSERT_TRUE(expr.LookupField("price", price));
    // A Currency value carries four decimals, so 12.5 becomes 12.5000, whereas a constant in a
    // filter text keeps the decimals it was typed with.
    EXPECT_EQ(CanDump(expr.GetFilterData(expr.NewCompareNode(price, coGE, Variant(Currency(12.5))))).Tree(),
              "GE(Price,bcd:12.5000)");
    TFilterField born;
    ASSERT_TRUE(expr.LookupField("Born", born));
    EXPECT_EQ(
        CanDump(expr.GetFilterData(expr.NewCompareNode(born, coEQ, VarFromDateTime(EncodeDate(2024, 5, 31)))))
            .Tree(),
        "EQ(Born,date:739037)");
    TFilterField age;
    ASSERT_TRUE(expr.LookupField("Age", age));
    // A Null value turns equality into a blank test, as = NULL does in a text.
    EXPECT_EQ(CanDump(expr.GetFilterData(expr.NewCompareNode(age, coEQ, Null()))).Tree(), "ISBLANK(Age)");
    try {
        expr.GetFilterData(expr.NewCompareNode(age, coEQ, Variant("abc")));
        ADD_FAILURE() << "no error";
    } catch (const EFilterExprError& e) {
        // A tree built by code has no text position, so the message names the value and the field
        // instead.
        EXPECT_EQ(e.Message(), "Type mismatch in expression: 'abc' for field 'Age'");
    }
}

// Trees put together by hand skip the parser's checks, so a missing root, a missing operand or a
// cycle has to be caught when they are built or written.
TEST(FilterExpr, MalformedTreesFromCodeRaise) {
    TFilterExpr expr(TestFields, {});
    EXPECT_THROW(expr.GetFilterData(nullptr), EFilterExprError);
    PExprNode field = expr.NewNode(enField, coNOTDEFINED, Variant("Age"), nullptr, nullptr);
    EXPECT_THROW(expr.GetFilterData(expr.NewNode(enOperator, coAND, Variant(), field, nullptr)),
                 EFilterExprError);
    // The name is looked up as soon as the node is created, so no GetFilterData call is needed to
    // get the error.
    EXPECT_THROW(expr.NewNode(enField, coNOTDEFINED, Variant("Missing"), nullptr, nullptr), EDatabaseError);
    // A node that is its own operand ends in an error, not in endless recursion.
    PExprNode loop = expr.NewNode(enOperator, coNOT, Variant(), nullptr, nullptr);
    // The link is set afterwards because a node cannot be passed to its own creation.
    loop->FLeft = loop;
    EXPECT_THROW(expr.GetFilterData(loop), EFilterExprError);
}

// Keys join from the left, so three of them give AND(AND(a,b),c). A partial search marks only the
// last key, and only if it is text: with Name before Age, neither comparison becomes partial.
TEST(LocateFilter, KeysJoinWithAndAndTheLastTakesThePartialMark) {
    TFilterField name;
    TFilterField age;
    ASSERT_TRUE(TestFields("Name", name));
    ASSERT_TRUE(TestFields("Age", age));
    struct Case {
        std::vector<TFilterField> fields;
        Variant values;
        TLocateOptions options;
        const char* tree;
    };
    // A single key takes a plain value or a one-element array. The partial length is the length of
    // the value itself, 2 for "Sm", with no star needed. Null gives a blank test, the text "2" is
    // converted for the integer field, and the same field may appear twice. An empty text stays an
    // exact comparison even with both options set.
    const Case cases[] = {
        {{age}, Variant(1), {}, "EQ(Age,i32:1)"},
        {{age}, VarArrayOf({Variant(1)}), {}, "EQ(Age,i32:1)"},
        {{name}, Variant("Sm*"), {}, "EQ(Name,'Sm*')"},  // a locate value is data, '*' included
        {{name}, Variant("sm"), {loCaseInsensitive}, "CMP[1,0]EQ(Name,'sm')"},
        {{name}, Variant("Sm"), {loPartialKey}, "CMP[0,2]EQ(Name,'Sm')"},
        {{name}, Variant("sm"), {loPartialKey, loCaseInsensitive}, "CMP[1,2]EQ(Name,'sm')"},
        {{name}, Variant(""), {loPartialKey, loCaseInsensitive}, "EQ(Name,'')"},
        {{age, name},
         VarArrayOf({Variant(1), Variant("x")}),
         {loPartialKey},
         "AND(EQ(Age,i32:1),CMP[0,1]EQ(Name,'x'))"},
        {{name, age},
         VarArrayOf({Variant("x"), Variant(1)}),
         {loPartialKey},
         "AND(EQ(Name,'x'),EQ(Age,i32:1))"},
        {{age, name, age},
         VarArrayOf({Variant(1), Null(), Variant("2")}),
         {},
         "AND(AND(EQ(Age,i32:1),ISBLANK(Name)),EQ(Age,i32:2))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CanDump(CreateLocateFilter(TestFields, c.fields, c.values, c.options)).Tree(), c.tree)
            << c.tree;
    }
    // Without fields there is no condition to build, so an empty list is an error and not a filter
    // that accepts every row.
    EXPECT_THROW(CreateLocateFilter(TestFields, {}, Variant(1), {}), EDatabaseError);
    // Two fields need an array of values; one plain value cannot be shared between them.
    EXPECT_THROW(CreateLocateFilter(TestFields, {age, name}, Variant(1), {}), Exception);
}

}  // namespace
