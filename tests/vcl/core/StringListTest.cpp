// TStrings / TStringList: comma text both ways, names and values, sorting with
// duplicates, change events and index errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/Classes.h"

using namespace vcl;

namespace {

using Lines = std::vector<std::string>;

// Clearing first lets one list serve a whole table of cases without items leaking from one to the
// next. Items go in through Add, so a list that is already sorted would order them and apply its
// duplicates setting.
void Fill(TStrings& list, const Lines& lines) {
    list.Clear();
    for (const auto& s : lines) {
        list.Add(s);
    }
}

TEST(CommaText, WritesQuotesWhereAnItemNeedsThem) {
    struct Case {
        Lines items;
        const char* expected;
    };
    // An empty list and a list holding one empty item must not give the same text, so the first
    // writes nothing and the second writes a pair of quotes. An empty item between two others
    // needs no quotes, because the commas around it mark its place. A semicolon stays bare, since
    // it is not the delimiter here.
    const Case cases[] = {
        {{}, ""},
        {{"a", "b"}, "a,b"},
        {{"a b", "c"}, "\"a b\",c"},
        {{"a,b"}, "\"a,b\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{""}, "\"\""},
        {{"a", "", "b"}, "a,,b"},
        {{"a", ""}, "a,\"\""},  // a bare trailing empty item would be lost
        {{"tab\tx"}, "\"tab\tx\""},
        {{"UID=dba", "PWD=a;b"}, "UID=dba,PWD=a;b"},
    };
    TStringList list;
    for (const auto& c : cases) {
        Fill(list, c.items);
        EXPECT_EQ(list.CommaText(), c.expected);
    }
}

TEST(CommaText, ReadsQuotesBlanksAndEmptyItems) {
    struct Case {
        const char* text;
        Lines expected;
    };
    // Unquoted blanks separate items just as commas do, and blanks around a comma add no empty
    // items. A closing quote also ends its item, so the text after it starts a new one: "ab"cd
    // gives ab and cd. One trailing comma yields no extra item, while a leading comma does.
    const Case cases[] = {
        {"a,b", {"a", "b"}},
        {"a b", {"a", "b"}},
        {"\"a b\",c", {"a b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {" a , b ", {"a", "b"}},
        {"\"x\"\"y\"", {"x\"y"}},
        {"a,", {"a"}},
        {",a", {"", "a"}},
        {"", {}},
        {"\"unterminated", {"unterminated"}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"\"\"", {""}},
    };
    TStringList list;
    for (const auto& c : cases) {
        list.SetCommaText(c.text);
        EXPECT_EQ(list.ToVector(), c.expected) << c.text;
    }
}

TEST(CommaText, RoundTripsAwkwardItems) {
    const Lines items = {"plain", "with space", "with,comma", "\"quoted\"", "", "x=\"1 2\""};
    TStringList a, b;
    Fill(a, items);
    b.SetCommaText(a.CommaText());
    EXPECT_EQ(b.ToVector(), items);

    // Random lists over the characters that matter to the quoting rules.
    const char alphabet[] = {'a', 'b', ' ', ',', '"', '\t', '\n', '='};
    // The fixed seed makes each run produce the same lists, so a failing round can be reproduced.
    // The unsigned arithmetic wraps by definition, and the shift drops the low bits, which repeat
    // with short periods in this kind of generator.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 500; ++round) {
        // Gives 0 to 4 items, each starting empty and growing by 0 to 3 characters, so empty lists
        // and empty items come up as well.
        Lines random(next() % 5);
        for (auto& item : random) {
            size_t length = next() % 4;
            for (size_t k = 0; k < length; ++k) {
                item += alphabet[next() % sizeof alphabet];
            }
        }
        Fill(a, random);
        b.SetCommaText(a.CommaText());
        // ASSERT ends the test at the first list that does not survive, and the streamed comma
        // text shows which one it was.
        ASSERT_EQ(b.ToVector(), random) << a.CommaText();
    }
}

TEST(DelimitedText, UsesDelimiterAndQuoteChar) {
    TStringList list;
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    // The delimiter and quote character must outlast the Clear inside Fill, as they are set before
    // it.
    Fill(list, {"a", "b;c", "it's"});
    EXPECT_EQ(list.DelimitedText(), "a;'b;c';'it''s'");
    list.SetDelimitedText("x;'y;z'");
    EXPECT_EQ(list.ToVector(), (Lines{"x", "y;z"}));
}

TEST(NameValue, ValuesNamesAndRemoval) {
    TStringList list;
    // The name ends at the first equals sign, so "k==v" has the value "=v". "plain" has no equals
    // sign and therefore no name, which is why looking it up gives -1.
    Fill(list, {"UID=dba", "PWD=sql", "plain", "k==v", "Empty="});
    EXPECT_EQ(list.Values("uid"), "dba");  // names without regard to case
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.Values("k"), "=v");
    EXPECT_EQ(list.IndexOfName("PWD"), 1);
    EXPECT_EQ(list.IndexOfName("plain"), -1);
    EXPECT_EQ(list.Names(0), "UID");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.ValueFromIndex(1), "sql");
    EXPECT_EQ(list.ValueFromIndex(2), "");

    list.SetValues("pwd", "new");  // replaces in place, with the name as written
    EXPECT_EQ(list.Strings(1), "pwd=new");
    list.SetValues("Extra", "1");
    EXPECT_EQ(list.Strings(list.Count() - 1), "Extra=1");
    list.SetValues("UID", "");  // an empty value removes the entry
    EXPECT_EQ(list.IndexOfName("UID"), -1);
    list.SetValues("nothing", "");  // removing what is not there is fine
    // Five entries at the start, plus Extra, minus UID, leaves five; the call for "nothing" must
    // not add one.
    EXPECT_EQ(list.Count(), 5);
}

TEST(SortedList, KeepsOrderAndHandlesDuplicates) {
    TStringList list;
    list.SetSorted(true);
    for (const char* s : {"pear", "apple", "fig"}) {
        list.Add(s);
    }
    EXPECT_EQ(list.ToVector(), (Lines{"apple", "fig", "pear"}));

    EXPECT_EQ(list.Add("FIG"), 1);  // dupIgnore (the default) gives the existing index
    EXPECT_EQ(list.Count(), 3);

    list.SetDuplicates(dupError);
    try {
        list.Add("Apple");
        FAIL() << "duplicate accepted";
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "String list does not allow duplicates");
    }

    // With the second "fig" let in, the list is apple, fig, fig, pear, which puts "pear" at index
    // 3 below.
    list.SetDuplicates(dupAccept);
    list.Add("fig");
    EXPECT_EQ(list.Count(), 4);

    int index = -1;
    EXPECT_TRUE(list.Find("PEAR", index));
    EXPECT_EQ(index, 3);
    // On a miss, Find still sets index to the place where the item would go: 1, between apple and
    // fig.
    EXPECT_FALSE(list.Find("banana", index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(list.IndexOf("apple"), 0);

    // The order decides positions in a sorted list, so writing at a chosen index is refused.
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    EXPECT_THROW(list.SetStrings(0, "x"), EStringListError);

    // Once case counts, "Fig" no longer matches "fig", so dupIgnore does not drop it and the count
    // goes from 4 to 5.
    list.SetCaseSensitive(true);
    list.SetDuplicates(dupIgnore);
    list.Add("Fig");
    EXPECT_EQ(list.Count(), 5);
}

TEST(SortedList, SortingAnExistingListAndDuplicatesOnlyMatterWhenSorted) {
    TStringList list;
    list.SetDuplicates(dupError);
    Fill(list, {"b", "a", "b"});  // unsorted: duplicates allowed
    // Sorting keeps both "b" items and raises nothing, even under dupError; the setting acts on
    // adding to a sorted list.
    list.SetSorted(true);
    EXPECT_EQ(list.ToVector(), (Lines{"a", "b", "b"}));
}

TEST(ChangeEvents, FireOncePerOutermostUpdate) {
    TStringList list;
    int changes = 0, changing = 0;
    TObject* sender = nullptr;
    list.SetOnChange([&](TObject* s) {
        ++changes;
        sender = s;
    });
    list.SetOnChanging([&](TObject*) { ++changing; });

    list.Add("a");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(sender, &list);

    // Three edits inside two nested updates count as one change. The inner EndUpdate leaves the
    // counter at 1, and only the outer one raises it to 2.
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add("b");
    list.Delete(0);
    list.SetText("x\ny");
    list.EndUpdate();
    EXPECT_EQ(changes, 1);
    list.EndUpdate();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(changing, 2);

    list.Clear();
    EXPECT_EQ(changes, 3);
    list.Clear();  // nothing to clear: no event
    EXPECT_EQ(changes, 3);
}

TEST(StringList, TextSplitsEveryLineBreakAndJoinsWithCrLf) {
    TStringList list;
    // A line feed, a CR LF pair and a lone carriage return each end one line. The break at the
    // very end adds no empty item, whereas two CR LF pairs in a row, as in the next text, do leave
    // one between them.
    list.SetText("x\ny\r\nz\r");
    EXPECT_EQ(list.ToVector(), (Lines{"x", "y", "z"}));
    EXPECT_EQ(list.Text(), "x\r\ny\r\nz\r\n");
    list.SetText("a\r\n\r\nb");
    EXPECT_EQ(list.ToVector(), (Lines{"a", "", "b"}));
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, IndexErrorsAssignAndEquals) {
    TStringList list;
    Fill(list, {"a"});
    try {
        list.Strings(5);
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (5)");
    }
    EXPECT_THROW(list.Delete(-1), EStringListError);
    EXPECT_THROW(list.Insert(3, "x"), EStringListError);
    // The list holds one item, so index 1 is the first one out of range.
    EXPECT_THROW(list.Objects(1), EStringListError);

    TObject marker;
    list.AddObject("b", &marker);
    TStringList copy;
    copy.Add("old");
    // Assign replaces what was there, so "old" must be gone for Equals to hold, and the object
    // pointers come across with the strings.
    copy.Assign(&list);
    EXPECT_TRUE(copy.Equals(&list));
    EXPECT_EQ(copy.Objects(1), &marker);
    EXPECT_EQ(copy.IndexOfObject(&marker), 1);
    copy.SetStrings(0, "A");
    EXPECT_FALSE(copy.Equals(&list));  // case counts

    copy.AddStrings(&copy);  // adding a list to itself doubles it
    // Two items become four, so the items appended during the call are not themselves added again.
    EXPECT_EQ(copy.Count(), 4);

    // The target index counts after the item is taken out: A,b,A,b without its first item is
    // b,A,b, and position 3 is then the end.
    copy.Move(0, 3);
    EXPECT_EQ(copy.ToVector(), (Lines{"b", "A", "b", "A"}));
    copy.Exchange(0, 1);
    EXPECT_EQ(copy.Strings(0), "A");
}

TEST(StringList, AssignFromSomethingElseRaisesAssignError) {
    TStringList list;
    TStringStream other;
    // A null source raises the same exception class as an unsuitable one, with "nil" in the
    // message where the class name would stand.
    TPersistent* notPersistent = nullptr;
    try {
        list.Assign(notPersistent);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a nil to a TStringList");
    }
    TCollection collection(nullptr);
    try {
        list.Assign(&collection);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TCollection to a TStringList");
    }
}

}  // namespace
