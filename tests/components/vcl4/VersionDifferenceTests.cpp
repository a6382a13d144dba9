// Where the two packages differ: the provider interface (version 5 only),
// the fixed-character attribute and the host blob types of field
// definitions, the BCD conversions that the version-4 class library asks of
// the dataset, and AutoRefresh, which only the version-5 package sends to
// the engine.
#include <cstring>
#include <vector>

#include "VersionFixture.h"
#include "vcl/FMTBcd.h"

namespace dorvane::test {
namespace {

using vcl::Currency;

// ---- the provider interface ----

template <class T>
concept HasPSExecute = requires(T& t) {
    // The call is only checked for compiling and is not run. A type without the member makes the
    // concept false instead of breaking the build, so one source serves both packages.
    t.PSExecute();
};
template <class T>
concept HasPSGetTableName = requires(T& t) {
    t.PSGetTableName();
};
template <class T>
concept HasPSSetCommandText = requires(T& t) {
    t.PSSetCommandText(std::string());
};
template <class T>
concept HasPSUpdateRecord = requires(T& t, vcl::TDataSet* delta) {
    t.PSUpdateRecord(vcl::ukModify, delta);
};
template <class T>
concept HasPSTransactions = requires(T& t) {
    // All three calls must compile; a class with just one or two of them gives false.
    t.PSStartTransaction();
    t.PSEndTransaction(true);
    t.PSInTransaction();
};
template <class T>
concept HasPSExecuteStatement = requires(T& t) {
    t.PSExecuteStatement(std::string(), nullptr);
};
template <class T>
concept HasProviderFlags = requires(T& t) {
    t.ProviderFlags();
};
template <class T>
concept HasAutoGenerateValue = requires(T& t) {
    t.AutoGenerateValue();
};

// A plain TEST without the fixture: every row is settled at compile time, so no database is
// needed.
TEST(ProviderInterface, OnlyTheVersion5PackageHasIt) {
    struct Row {
        const char* what;
        bool present;
    };
    const Row rows[] = {
        {"TASADataSet::PSUpdateRecord", HasPSUpdateRecord<TASADataSet>},
        {"TASADataSet::PSStartTransaction and kin", HasPSTransactions<TASADataSet>},
        {"TASADataSet::PSExecuteStatement", HasPSExecuteStatement<TASADataSet>},
        {"TASATable::PSGetTableName", HasPSGetTableName<TASATable>},
        {"TASATable::PSSetCommandText", HasPSSetCommandText<TASATable>},
        {"TASAQuery::PSExecute", HasPSExecute<TASAQuery>},
        {"TASAQuery::PSGetTableName", HasPSGetTableName<TASAQuery>},
        {"TASAStoredProc::PSExecute", HasPSExecute<TASAStoredProc>},
        {"TASAStoredProc::PSSetCommandText", HasPSSetCommandText<TASAStoredProc>},
        {"TField::ProviderFlags", HasProviderFlags<vcl::TField>},
        {"TField::AutoGenerateValue", HasAutoGenerateValue<vcl::TField>},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.present, !kVersion4) << row.what;
}

// ---- field definitions from engine descriptors ----

// A query that also turns descriptors of its own into field definitions
// while it opens (the engine makes none of these kinds).
class DescribingQuery : public TASAQuery {
  public:
    using TASAQuery::TASAQuery;
    std::vector<FLDDesc> extra;
    std::vector<vcl::TFieldType> types;
    std::vector<vcl::TFieldAttributes> attributes;

  protected:
    // Runs during Open. The base call comes first so that the query gets its real field
    // definitions; the extra descriptors then go through AddFieldDesc into a local list, which
    // leaves the query's own fields alone. The results are copied out because that list dies with
    // the call.
    void InternalInitFieldDefs() override {
        TASAQuery::InternalInitFieldDefs();
        vcl::TFieldDefs defs(this);
        int descNo = 0;
        int fieldId = 1;
        // Nothing else in the loop moves descNo, so it ends only because AddFieldDesc advances it
        // past the descriptors it has used.
        while (descNo < static_cast<int>(extra.size()))
            AddFieldDesc(extra, descNo, fieldId, {}, &defs);
        // Cleared first, so that a further run replaces the earlier results and index i still
        // matches extra[i].
        types.clear();
        attributes.clear();
        for (int i = 0; i < defs.Count(); ++i) {
            types.push_back(defs.Items(i)->DataType());
            attributes.push_back(defs.Items(i)->Attributes());
        }
    }
};

FLDDesc Descriptor(uint16_t type, uint16_t subType, int16_t size) {
    FLDDesc desc;
    // Must come before the assignments: it zeroes the whole descriptor, so the fields not set
    // below are zero rather than stray memory.
    std::memset(&desc, 0, sizeof desc);
    std::strcpy(desc.szName, "C");
    desc.iFldType = type;
    desc.iSubType = subType;
    desc.iUnits1 = size;
    desc.efldrRights = vcl::fldrREADWRITE;
    return desc;
}

class FieldDefinitions : public VersionTest {};

TEST_F(FieldDefinitions, FixedCharactersAndHostBlobsAsEachClassLibraryKnowsThem) {
    // The expected type is given per package. The fixed flag is given for version 5 only, because
    // version 4 expects an empty attribute set in every case.
    struct Case {
        const char* what;
        uint16_t type;
        uint16_t subType;
        vcl::TFieldType type5;
        bool fixed5;
        vcl::TFieldType type4;
    };
    const Case cases[] = {
        {"fixed characters", vcl::fldZSTRING, vcl::fldstFIXED, vcl::ftString, true, vcl::ftString},
        {"plain characters", vcl::fldZSTRING, 0, vcl::ftString, false, vcl::ftString},
        {"memo", vcl::fldBLOB, vcl::fldstMEMO, vcl::ftMemo, false, vcl::ftMemo},
        {"host memo", vcl::fldBLOB, vcl::fldstHMEMO, vcl::ftOraClob, false, vcl::ftMemo},
        {"host binary", vcl::fldBLOB, vcl::fldstHBINARY, vcl::ftOraBlob, false, vcl::ftBlob},
    };
    DescribingQuery q(nullptr);
    q.SetDatabaseName(kVersionAlias);
    q.SQL()->SetText("select 1 as one");
    for (const Case& c : cases)
        q.extra.push_back(Descriptor(c.type, c.subType, 8));
    q.Open();
    // An assertion, because the loop below indexes both result lists by case number. The column of
    // the select itself is not counted, since it is not in the local list.
    ASSERT_EQ(q.types.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
#ifdef DORVANE_VCL4
        EXPECT_EQ(q.types[i], c.type4);
        // The version-4 class library has no fixed-character attribute.
        EXPECT_EQ(q.attributes[i], vcl::TFieldAttributes{});
#else
        EXPECT_EQ(q.types[i], c.type5);
        EXPECT_EQ(q.attributes[i].Contains(vcl::faFixed), c.fixed5);
#endif
    }
}

// ---- BCD values ----

// A table that counts the BCD conversions the class library asks it for.
class CountingTable : public TASATable {
  public:
    using TASATable::TASATable;
    // Both counters stay 0 in version 5, where the overrides below are not compiled.
    int toCurrency = 0;
    int toBcd = 0;
#ifdef DORVANE_VCL4
    bool BCDToCurr(const void* bcd, Currency& value) override {
        ++toCurrency;
        return TASATable::BCDToCurr(bcd, value);
    }
    bool CurrToBCD(const Currency& value, void* bcd, int precision, int decimals) override {
        ++toBcd;
        return TASATable::CurrToBCD(value, bcd, precision, decimals);
    }
#endif
};

class BcdValues : public VersionTest {};

// Raw currency values count ten-thousandths: 12345678901200 is 1234567890.12, which fills all
// twelve digits of the AMOUNT column, -100 is -0.01 and 5000 is 0.50. Zero is there as well.
TEST_F(BcdValues, DecimalColumnsRoundTripThroughTheirFields) {
    const std::string table = TableName("amounts");
    Exec("delete from " + table);
    const Currency values[] = {Currency::FromRaw(12345678901200), Currency::FromRaw(-100), Currency(),
                               Currency::FromRaw(5000)};
    {
        // This table lives in its own block, so it is gone before the second one opens and the
        // values are read back through a new component with its own counters.
        CountingTable t(nullptr);
        t.SetDatabaseName(kVersionAlias);
        t.SetTableName(table);
        t.Open();
        int id = 0;
        for (Currency value : values) {
            t.Append();
            t.FieldByName("ID")->SetAsInteger(++id);
            t.FieldByName("AMOUNT")->SetAsCurrency(value);
            t.Post();
        }
        // One conversion for each of the four posted values, zero included.
        EXPECT_EQ(t.toBcd, kVersion4 ? 4 : 0);
    }
    CountingTable t(nullptr);
    t.SetDatabaseName(kVersionAlias);
    t.SetTableName(table);
    // Rows must come back in ID order, because the list is compared with the values in the order
    // they were appended.
    t.SetIndexFieldNames("ID");
    t.Open();
    std::vector<Currency> read;
    for (t.First(); !t.Eof(); t.Next())
        read.push_back(t.FieldByName("AMOUNT")->AsCurrency());
    EXPECT_EQ(read, std::vector<Currency>(std::begin(values), std::end(values)));
    // A lower bound only: the class library may convert a row's value more than once.
    if (kVersion4)
        EXPECT_GE(t.toCurrency, 4);
    else
        EXPECT_EQ(t.toCurrency, 0);
}

// BIG holds 22 digits before the point, while a currency value, a 64-bit count of ten-thousandths,
// ends near 922 trillion. Opening the table and reading AMOUNT from the same row still work; the
// error comes only when BIG is read as currency.
TEST_F(BcdValues, AValueBeyondTheCurrencyRangeIsRefusedNotCut) {
    const std::string table = TableName("amounts");
    Exec("delete from " + table);
    Exec("insert into " + table + " values (1, 1.25, 1234567890123456789012.50)");
    CountingTable t(nullptr);
    t.SetDatabaseName(kVersionAlias);
    t.SetTableName(table);
    t.Open();
    EXPECT_EQ(t.FieldByName("AMOUNT")->AsCurrency(), Currency::FromRaw(12500));
    EXPECT_THROW(t.FieldByName("BIG")->AsCurrency(), vcl::EDatabaseError);
}

#ifdef DORVANE_VCL4
// The decimals asked for do count: 1.2345 with 2 decimals gives 1.23, and -0.5 with 0 gives -1,
// the half going away from zero. 123456.78 keeps its eight digits although precision 2 is asked.
// 33 decimals do not fit into 32 digits, so that conversion returns false.
TEST_F(BcdValues, TheDatasetConvertsWithThirtyTwoDigitsWhateverPrecisionIsAsked) {
    struct Case {
        Currency value;
        int precision;  // asked for, not used
        int decimals;
        bool converted;
        const char* text;
    };
    const Case cases[] = {
        {Currency::FromRaw(1234567800), 2, 2, true, "123456.78"},
        {Currency::FromRaw(12345), 1, 2, true, "1.23"},
        {Currency::FromRaw(-5000), 1, 0, true, "-1"},
        {Currency::FromRaw(15), 40, 4, true, "0.0015"},
        {Currency::FromRaw(10000), 32, 33, false, ""},
    };
    TASAQuery q(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        vcl::TBcd bcd;
        vcl::TDataSet& dataSet = q;
        ASSERT_EQ(dataSet.CurrToBCD(c.value, &bcd, c.precision, c.decimals), c.converted);
        if (!c.converted)
            continue;
        EXPECT_EQ(bcd.Precision, 32);
        EXPECT_EQ(vcl::BcdToStr(bcd), c.text);
        Currency back;
        ASSERT_TRUE(dataSet.BCDToCurr(&bcd, back));
        vcl::TBcd again;
        // The way back is compared as text, not with c.value, because rounding may already have
        // dropped digits: 1.2345 returns as 1.23.
        ASSERT_TRUE(vcl::CurrToBCD(back, again, 32, c.decimals));
        EXPECT_EQ(vcl::BcdToStr(again), c.text);
    }
    Currency untouched = Currency::FromRaw(7);
    const vcl::TBcd tooLarge = vcl::StrToBcd("12345678901234567890");
    // Twenty whole digits are beyond the currency range. The conversion reports that by returning
    // false, where reading a field throws.
    EXPECT_FALSE(static_cast<vcl::TDataSet&>(q).BCDToCurr(&tooLarge, untouched));
}
#endif

// ---- AutoRefresh ----

class AutoRefresh : public VersionTest {};

// The option is set before Open, since changing it on an open table throws. The refused change
// must leave the old value, which is checked again after Close.
TEST_F(AutoRefresh, IsKeptRefusedWhileOpenAndLeavesEditingAsItWas) {
    const std::string table = TableName("generated");
    Exec("delete from " + table);
    for (bool autoRefresh : {false, true}) {
        SCOPED_TRACE(autoRefresh);
        TASATable t(nullptr);
        t.SetDatabaseName(kVersionAlias);
        t.SetTableName(table);
        t.SetAutoRefresh(autoRefresh);
        t.Open();
        EXPECT_EQ(t.AutoRefresh(), autoRefresh);
        EXPECT_THROW(t.SetAutoRefresh(!autoRefresh), vcl::EDatabaseError);
        t.Append();
        // Each round writes its own name because the table is not emptied between rounds; with a
        // shared name, the second search could find the first round's row. ID is left to the
        // serial column.
        t.FieldByName("NAME")->SetAsString(autoRefresh ? "refreshed" : "plain");
        t.Post();
        t.Close();
        EXPECT_EQ(t.AutoRefresh(), autoRefresh);
        t.Open();
        bool found = false;
        for (t.First(); !t.Eof(); t.Next())
            found = found || t.FieldByName("NAME")->AsString() == (autoRefresh ? "refreshed" : "plain");
        EXPECT_TRUE(found);
    }
}

}  // namespace
}  // namespace dorvane::test
