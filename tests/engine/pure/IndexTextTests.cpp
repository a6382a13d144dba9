// The SQL texts behind indexes and ranges: owner and table splitting, the
// index discovery query, key column lists, field lists, ORDER BY lines and
// one literal per key type, with the refusals for types that have none.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "CatalogCursors.h"
#include "EngineCalendar.h"
#include "IndexSupport.h"
#include "dblib.h"
#include "vcl/BDE.h"
#include "vcl/FMTBcd.h"

namespace dorvane {
namespace {

TEST(IndexText, OwnerAndTableSplitAtTheFirstDotOutsideQuotes) {
    struct Case {
        const char* name;
        bool split;
        const char* owner;
        const char* table;
    };
    // Dots inside quotes belong to the name, so "a.b".items splits after the closing quote. A
    // doubled quote inside "q""d" does not end the quoted part, and the parts keep their quotes
    // and doubling as written.
    const Case cases[] = {
        {"dba.items", true, "dba", "items"},
        {"items", false, "", ""},
        {"\"a.b\".items", true, "\"a.b\"", "items"},
        {"dba.\"x.y\"", true, "dba", "\"x.y\""},
        {"\"no dot\"", false, "", ""},
        {"\"q\"\"d\".t", true, "\"q\"\"d\"", "t"},
    };
    for (const Case& c : cases) {
        // Starting from "junk" proves that both outputs are written in either case: a successful
        // split replaces the old text, and a failed one empties both strings instead of leaving
        // them alone.
        std::string owner = "junk";
        std::string table = "junk";
        EXPECT_EQ(SplitOwnerName(c.name, owner, table), c.split) << c.name;
        EXPECT_EQ(owner, c.owner) << c.name;
        EXPECT_EQ(table, c.table) << c.name;
    }
    // Unquoting drops the outer quotes and folds each doubled inner quote into one; a name without
    // quotes passes through unchanged.
    EXPECT_EQ(UnquoteNamePart("\"My \"\"Proc\"\"\""), "My \"Proc\"");
    EXPECT_EQ(UnquoteNamePart("plain"), "plain");
}

TEST(IndexText, DiscoveryQueryWritesOwnerAndTableAsLiterals) {
    const std::string q = IndexDiscoveryQuery("o'wn", "it'ems");
    // Each name appears twice, its quote doubled, never as a bare quote.
    EXPECT_NE(q.find("table_name='it''ems' and sys.systable.creator=(select uid from dbo.sysusers  where "
                     "name='o''wn') Union"),
              std::string::npos)
        << q;
    // The half after the Union repeats both names in its own condition, so the doubling has to
    // hold there too.
    EXPECT_NE(
        q.find("sys.systable.table_name='it''ems' and PKey='Y' and sys.systable.creator=(select uid from "
               "dbo.sysusers  where name='o''wn')"),
        std::string::npos)
        << q;
    // Searching backwards from position 0 can match only at index 0, which makes this a test of
    // how the query begins.
    EXPECT_EQ(
        q.rfind("select index_name,  (select cast (list(string(sys.syscolumn.column_id)) AS CHAR(130))", 0),
        0u);
    EXPECT_EQ(q.back(), ')');
}

TEST(IndexText, KeyColumnLists) {
    struct Case {
        const char* list;
        std::vector<uint16_t> columns;
    };
    // A piece that is not a number becomes 1 and keeps its place, so "4,,x,5" gives four columns
    // and the 5 stays fourth. 99999 does not fit uint16_t and also becomes 1, not the wrapped
    // value 34463. A list of 18 is cut after 16, and an empty or blank list gives no columns at
    // all.
    const std::vector<Case> cases = {
        {"1", {1}},
        {" 2,3 ", {2, 3}},
        {"", {}},
        {"   ", {}},
        {"4,,x,5", {4, 1, 1, 5}},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"99999", {1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseKeyColumns(c.list), c.columns) << c.list;
    }
}

TEST(IndexText, FieldListsAndOrderBy) {
    EXPECT_TRUE(IsFieldList("@NAME@CITY"));
    EXPECT_FALSE(IsFieldList("IX_NAME"));
    // The @ both marks a field list and separates its names. Empty pieces are dropped, so "@@A@"
    // below yields the single name A.
    EXPECT_EQ(SplitFieldList("@NAME@CITY"), (std::vector<std::string>{"NAME", "CITY"}));
    EXPECT_EQ(SplitFieldList("@@A@"), (std::vector<std::string>{"A"}));

    // No columns must give no lines, since a lone ORDER BY would be a syntax error.
    EXPECT_TRUE(OrderByLines({}).empty());
    // The keyword and the columns are separate lines, and each column but the last carries its own
    // comma.
    EXPECT_EQ(OrderByLines({"ID", "NAME"}), (std::vector<std::string>{"ORDER BY ", "\"ID\",", "\"NAME\""}));
    // A column name cannot leave its quotes.
    EXPECT_EQ(OrderByLines({"a\"; drop"}), (std::vector<std::string>{"ORDER BY ", "\"a\"\"; drop\""}));
}

// The key value holds the address of v, not a copy, so v must outlive it. That is why the tests
// below keep their values in named locals and do not pass temporaries.
template <class T>
TKeyValue Value(uint16_t fieldType, const T& v, uint16_t nativeType = 0) {
    return TKeyValue{fieldType, nativeType, &v, sizeof v};
}

TEST(IndexText, LiteralsForEveryKeyType) {
    const int16_t small = -32000;
    const int32_t big = 2147483647;
    const uint16_t yes = 1;
    // 0.1 has no exact binary form; the literal expected below is the short "0.1" and not a string
    // of 17 digits.
    const double ratio = 0.1;
    const double huge = 1e300;
    const int32_t day = DayNumberFromDate(1999, 12, 31);
    // 13:45:30.250 is 46800000 + 2700000 + 30250 = 49530250 milliseconds after midnight.
    const int32_t ms = MillisecondsFromTime(13, 45, 30, 250);
    // A timestamp is one double: the day number times the milliseconds of a day, plus the time of
    // day, here 29350250. The cast comes before the multiplication because the product is far
    // beyond the range of int32_t.
    const double stamp = static_cast<double>(DayNumberFromDate(2026, 12, 18)) * kMillisecondsPerDay +
                         MillisecondsFromTime(8, 9, 10, 250);
    vcl::TBcd amount{};
    ASSERT_TRUE(vcl::TryStrToBcd("-12345.67", amount));
    // The array is longer than the text, and its full size is passed as the length, so the literal
    // must stop at the terminating zero and leave out the padding.
    char text[16] = "O'Brien";

    struct Case {
        TKeyValue value;
        const char* literal;
    };
    // Both fldBOOL rows hold the same value 1; the native type alone decides between TRUE for a
    // bit column and 1 for a tinyint column.
    const Case cases[] = {
        {Value(vcl::fldINT16, small), "-32000"},
        {Value(vcl::fldINT32, big), "2147483647"},
        {Value(vcl::fldBOOL, yes, DT_BIT), "TRUE"},
        {Value(vcl::fldBOOL, yes, DT_TINYINT), "1"},
        {Value(vcl::fldFLOAT, ratio), "0.1"},
        {Value(vcl::fldFLOAT, huge), "1e+300"},
        {Value(vcl::fldDATE, day), "'1999-12-31'"},
        {Value(vcl::fldTIME, ms), "'13:45:30.250'"},
        {Value(vcl::fldTIMESTAMP, stamp), "'2026-12-18 08:09:10.250'"},
        {Value(vcl::fldBCD, amount), "-12345.67"},
        {TKeyValue{vcl::fldZSTRING, DT_STRING, text, sizeof text}, "'O''Brien'"},
    };
    for (const Case& c : cases) {
        const auto literal = KeyValueLiteral(c.value);
        // Reading an empty optional is undefined behaviour, so presence is asserted before the
        // dereference below.
        ASSERT_TRUE(literal.has_value()) << c.literal;
        EXPECT_EQ(*literal, c.literal);
    }
}

TEST(IndexText, LiteralsUseAPointWhateverTheLocale) {
    // With a null name setlocale only queries. The returned text may be overwritten by the next
    // call, so it is copied before the locale changes.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    // A locale with a decimal comma, where the machine has one.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const double v = 2.5;
    EXPECT_EQ(*KeyValueLiteral(Value(vcl::fldFLOAT, v)), "2.5");
    // The locale belongs to the whole process, so it is put back for the tests that run later.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!comma) {
        GTEST_LOG_(INFO) << "no decimal-comma locale here; checked in the C locale only";
    }
}

TEST(IndexText, ValuesWithoutALiteralAreRefused) {
    // Day numbers start at 1 for 1 January of year 1, so 0 names no date; the zero timestamp below
    // fails for the same reason.
    const int32_t noDay = 0;
    const int32_t badTime = -1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double zeroStamp = 0;
    const uint32_t stream = 7;
    vcl::TBcd broken{};
    // All bits set gives digit halves of 15, which are not decimal digits, so this value has no
    // number to print.
    broken.Precision = 0xFF;
    broken.SignSpecialPlaces = 0xFF;
    std::memset(broken.Fraction, 0xFF, sizeof broken.Fraction);
    // The same ordinary value 7 stands under the blob, bytes and unknown types, so those rows are
    // refused for their type and not for their content.
    const TKeyValue refused[] = {
        Value(vcl::fldDATE, noDay),          Value(vcl::fldTIME, badTime), Value(vcl::fldFLOAT, nan),
        Value(vcl::fldTIMESTAMP, zeroStamp), Value(vcl::fldBLOB, stream),  Value(vcl::fldBYTES, stream),
        Value(vcl::fldUNKNOWN, stream),      Value(vcl::fldBCD, broken),
    };
    for (const TKeyValue& v : refused) {
        EXPECT_FALSE(KeyValueLiteral(v).has_value()) << "type " << v.FieldType;
    }
}

TEST(IndexText, RangeConditions) {
    // The first flag chooses "where" or "and", the third argument chooses > or <, and the fourth
    // adds the equals sign. Blanks around a literal are trimmed, as " 9 " shows on the next line.
    EXPECT_EQ(RangeCondition(true, "ID", true, false, "5"), "where \"ID\">5");
    EXPECT_EQ(RangeCondition(false, "ID", false, true, " 9 "), "and \"ID\"<=9");
    EXPECT_EQ(RangeCondition(false, "ID", true, true, "5"), "and \"ID\">=5");
    EXPECT_EQ(RangeCondition(true, "Na\"me", false, false, "'x'"), "where \"Na\"\"me\"<'x'");
}

TEST(IndexText, RangeConditionsOverSeveralFieldsCompareAsTheIndexOrders) {
    // The fields are compared as one row: A=2, B='a' satisfies (A,B)>=(1,'b') because A decides
    // first. Separate conditions A>=1 and B>='b' would lose that row.
    EXPECT_EQ(RowRangeCondition(true, {"A", "B"}, true, true, {"1", " 'b' "}),
              "where (\"A\",\"B\")>=(1,'b')");
    EXPECT_EQ(RowRangeCondition(false, {"A", "B"}, false, false, {"2", "NULL"}),
              "and (\"A\",\"B\")<(2,NULL)");
    // A single field falls back to the plain form without parentheses.
    EXPECT_EQ(RowRangeCondition(false, {"ID"}, false, true, {" 9 "}), "and \"ID\"<=9");
}

TEST(CatalogText, ProcedureParameterQueryAndTypes) {
    const std::string q = TProcParamList::QueryText("dba.O'Proc");
    EXPECT_NE(q.find("where proc_name = 'O''Proc') and parm_type = 0 order by parm_id "), std::string::npos)
        << q;
    // Without an owner no procedure matches; a quoted name loses its quotes.
    EXPECT_NE(TProcParamList::QueryText("proc").find("proc_name = ''"), std::string::npos);
    EXPECT_NE(TProcParamList::QueryText("u.\"MyProc\"").find("proc_name = 'MyProc'"), std::string::npos);
    // A name of 400 characters is cut to 255. The search text includes both quotes, so a longer or
    // shorter name would not match.
    EXPECT_NE(TProcParamList::QueryText("u." + std::string(400, 'p')).find("'" + std::string(255, 'p') + "'"),
              std::string::npos);

    // The first flag says that the parameter takes a value in, the second that it gives one out.
    EXPECT_EQ(TProcParamList::ParamType("Y", "N"), vcl::paramIN);
    EXPECT_EQ(TProcParamList::ParamType("Y", "Y"), vcl::paramINOUT);
    EXPECT_EQ(TProcParamList::ParamType("N", "Y"), vcl::paramOUT);
    EXPECT_EQ(TProcParamList::ParamType("N", "N"), vcl::paramUNKNOWN);

    struct Case {
        int domain;
        uint16_t type;
        uint16_t subType;
    };
    // Domains 10 and 12 are both blobs, and the subtype tells memo from binary. A domain without a
    // mapping, such as 42, gives fldUNKNOWN.
    const Case cases[] = {{1, vcl::fldINT16, 0},
                          {19, vcl::fldINT16, 0},
                          {2, vcl::fldINT32, 0},
                          {3, vcl::fldBCD, 0},
                          {5, vcl::fldFLOAT, 0},
                          {6, vcl::fldDATE, 0},
                          {8, vcl::fldZSTRING, 0},
                          {10, vcl::fldBLOB, vcl::fldstMEMO},
                          {12, vcl::fldBLOB, vcl::fldstBINARY},
                          {13, vcl::fldTIMESTAMP, 0},
                          {14, vcl::fldTIME, 0},
                          {42, vcl::fldUNKNOWN, 0}};
    for (const Case& c : cases) {
        // The preset 99 shows that both outputs are written for each domain, including the subtype
        // 0 and the unknown domain.
        uint16_t type = 99;
        uint16_t subType = 99;
        TProcParamList::DomainType(c.domain, type, subType);
        EXPECT_EQ(type, c.type) << c.domain;
        EXPECT_EQ(subType, c.subType) << c.domain;
    }
    const std::string tables = TTableList::QueryText(false);
    // The compared suffix is 14 characters long, so the creator filter must be the very end of the
    // query.
    EXPECT_EQ(tables.substr(tables.size() - 14), " and creator>0");
    EXPECT_EQ(TTableList::QueryText(true).find("creator>0"), std::string::npos);
}

}  // namespace
}  // namespace dorvane
