// Behaviour beyond the main paths: filters through the filter state, block
// reading, character translation of string fields, field lists, and a field that
// leaves its open dataset.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "Fixtures.h"

namespace dbtest {
namespace {

using namespace vcl;
using Ids = std::vector<int>;

// Exercises filtering, block reads, text translation, field lists and multi-field values on the
// numbered rows of the fixture. This helper collects the IDs a full pass delivers, so a filter
// shows up as missing numbers. It starts with First, which makes the result independent of the
// current row, and it leaves the dataset at the end. Tests that watch notifications clear the
// link's calls after setup, because opening the dataset has already filled them.
Ids AllIds(NumberedRows& f) {
    Ids ids;
    for (f.dataSet->First(); !f.dataSet->Eof(); f.dataSet->Next())
        ids.push_back(f.Current());
    return ids;
}

TEST(More, FilterRecordReadsTheCandidateInTheFilterState) {
    NumberedRows f(6, 2);
    std::vector<TDataSetState> states;
    // The handler reads the candidate row through the ordinary field objects and records the state
    // it runs in. Of the IDs 1 to 6 it accepts those divisible by two.
    f.dataSet->SetOnFilterRecord([&](TDataSet* d, bool& accept) {
        states.push_back(d->State());
        accept = d->FieldByName("ID")->AsInteger() % 2 == 0;
    });
    f.link.calls.clear();
    f.dataSet->SetFiltered(true);
    EXPECT_EQ(AllIds(f), (Ids{2, 4, 6}));
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), dsFilter);
    EXPECT_EQ(f.dataSet->State(), dsBrowse);
    // The temporary state sent no state change to the links.
    for (const std::string& call : f.link.calls)
        EXPECT_NE(call, "ActiveChanged");
    f.dataSet->SetFiltered(false);
    EXPECT_EQ(AllIds(f).size(), 6u);
}

TEST(More, BlockReadingKeepsTheLinksQuietUntilItEnds) {
    NumberedRows f(5);
    f.link.calls.clear();
    // The block size is larger than the number of rows, so the end of the data falls within the
    // first block.
    f.dataSet->SetBlockReadSize(10);
    EXPECT_EQ(f.dataSet->State(), dsBlockRead);
    // Not even the state change reaches the sources while reading in blocks.
    EXPECT_EQ(f.source->State(), dsBrowse);
    Ids ids;
    // No First is needed, as opening has placed the dataset on row 1.
    while (!f.dataSet->Eof()) {
        ids.push_back(f.Current());
        f.dataSet->Next();
    }
    EXPECT_EQ(ids, (Ids{1, 2, 3, 4, 5}));
    EXPECT_TRUE(f.link.calls.empty());
    // Zero ends block reading. The links still hear nothing, although the state goes back to
    // dsBrowse.
    f.dataSet->SetBlockReadSize(0);
    EXPECT_EQ(f.dataSet->State(), dsBrowse);
    EXPECT_TRUE(f.link.calls.empty());
}

TEST(More, StringFieldsTranslateBetweenApplicationAndServerText) {
    NumberedRows f(1);
    std::vector<bool> directions;
    // Stands in for a driver's translation: upper case towards the server, lower case back. That
    // makes both the direction and the number of conversions visible.
    f.dataSet->translate = [&](const char* src, char* dest, bool toOem) {
        directions.push_back(toOem);
        size_t n = std::strlen(src);
        for (size_t i = 0; i < n; ++i) {
            // The cast is needed because toupper and tolower are undefined for negative values,
            // which a plain char can have.
            dest[i] = static_cast<char>(toOem ? std::toupper(static_cast<unsigned char>(src[i]))
                                              : std::tolower(static_cast<unsigned char>(src[i])));
        }
        dest[n] = '\0';
        return static_cast<int>(n);
    };
    f.dataSet->Edit();
    f.dataSet->FieldByName("NAME")->SetAsString("MiXed");
    // Room for the column's 20 characters and the terminating zero.
    std::vector<char> raw(21);
    ASSERT_TRUE(f.dataSet->FieldByName("NAME")->GetData(raw.data()));
    EXPECT_STREQ(raw.data(), "MIXED");  // stored in the server's form
    EXPECT_EQ(f.dataSet->FieldByName("NAME")->AsString(), "mixed");
    // Exactly two conversions: one when the value was assigned and one for AsString. GetData
    // returned the raw buffer without any.
    EXPECT_EQ(directions, (std::vector<bool>{true, false}));
    static_cast<TStringField*>(f.dataSet->FieldByName("NAME"))->SetTransliterate(false);
    EXPECT_EQ(f.dataSet->FieldByName("NAME")->AsString(), "MIXED");
    f.dataSet->Cancel();
}

TEST(More, FieldListsAndNames) {
    NumberedRows f(2);
    TList list;
    // The blank after the semicolon is ignored, and the list follows the order of the names given,
    // not that of the columns.
    f.dataSet->GetFieldList(&list, "NAME; ID");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0), f.dataSet->FieldByName("NAME"));
    EXPECT_THROW(f.dataSet->GetFieldList(&list, "ID;X"), EDatabaseError);
    TStringList names;
    f.dataSet->GetFieldNames(&names);
    EXPECT_EQ(names.CommaText(), "ID,NAME");
    f.dataSet->Close();
    f.dataSet->GetFieldNames(&names);  // from the definitions when there are no fields
    // The list still held the names from the first call, so the result shows that they are
    // replaced, not added to.
    EXPECT_EQ(names.CommaText(), "ID,NAME");
    size_t pos = 0;
    // The text has five characters with the semicolon at index 3. The first call trims the blanks
    // and moves pos past the semicolon; the second ends at 5, the length of the text.
    EXPECT_EQ(ExtractFieldName(" A ;B", pos), "A");
    EXPECT_EQ(ExtractFieldName(" A ;B", pos), "B");
    EXPECT_EQ(pos, 5u);
}

TEST(More, DeletingAFieldClosesItsDataset) {
    ComponentPtr<TTestDataSet> d(new TTestDataSet(nullptr));
    d->SetColumns({{"A", ftInteger}, {"B", ftInteger}});
    auto* a = new TIntegerField(nullptr);
    a->SetFieldName("A");
    a->SetDataSet(d.get());
    d->Open();
    // The field has no owner, so deleting it here is the test's job. Its dataset is open at that
    // moment and must not keep a pointer to it.
    delete a;
    EXPECT_FALSE(d->Active());
    EXPECT_EQ(d->FieldCount(), 0);
}

TEST(More, FieldValuesOfSeveralFieldsAreAVariantArray) {
    NumberedRows f(2);
    f.dataSet->Next();
    // The array has one element per name, in the order in which the names are given.
    Variant values = f.dataSet->FieldValues("ID;NAME");
    ASSERT_TRUE(values.IsArray());
    EXPECT_EQ(values[0], Variant(2));
    EXPECT_EQ(values[1], Variant("N2"));
    f.dataSet->Edit();
    f.dataSet->SetFieldValues("ID;NAME", VarArrayOf({7, "seven"}));
    EXPECT_EQ(f.Current(), 7);
    EXPECT_EQ(f.dataSet->FieldByName("NAME")->AsString(), "seven");
    f.dataSet->Post();
    // SEV differs from the posted value seven in both case and length, so the search needs both
    // options; the one without any finds nothing.
    EXPECT_TRUE(f.dataSet->Locate("NAME", "SEV", {loCaseInsensitive, loPartialKey}));
    EXPECT_FALSE(f.dataSet->Locate("NAME", "SEV", {}));
    EXPECT_EQ(f.dataSet->Lookup("ID", 1, "NAME"), Variant("N1"));
    // A key that is not found gives a null value, not an error.
    EXPECT_TRUE(f.dataSet->Lookup("ID", 99, "NAME").IsNull());
}

}  // namespace
}  // namespace dbtest
