// Fields: the logical forms they exchange with the dataset, conversions and
// texts, validation and change events, old values, calculated and lookup fields,
// blob fields, and how fields are created from and bound to the definitions.
#include <gtest/gtest.h>

#include <cstring>

#include "Fixtures.h"

namespace dbtest {
namespace {

using namespace vcl;

// A dataset of one row holding one column of each kind.
struct AllTypes {
    // Name and columns are in place before Open, which builds the fields from them. The row is
    // added without values, so every field starts null, and the closing Edit lets a test write to
    // fields at once.
    AllTypes() {
        dataSet.reset(new TTestDataSet(nullptr));
        dataSet->SetName("Types");
        dataSet->SetColumns({{"S", ftString, 5},
                             {"SI", ftSmallint},
                             {"I", ftInteger},
                             {"W", ftWord},
                             {"B", ftBoolean},
                             {"F", ftFloat},
                             {"C", ftCurrency},
                             {"BCD", ftBCD, 2},
                             {"D", ftDate},
                             {"T", ftTime},
                             {"DT", ftDateTime},
                             {"BY", ftBytes, 4},
                             {"VB", ftVarBytes, 6},
                             {"AI", ftAutoInc},
                             {"L", ftLargeint},
                             {"M", ftMemo},
                             {"WS", ftWideString, 3}});
        dataSet->AddRow({});
        dataSet->Open();
        dataSet->Edit();
    }
    TField* F(const char* name) { return dataSet->FieldByName(name); }
    // The raw logical form the field hands to the dataset.
    std::vector<unsigned char> Raw(const char* name) {
        // Give the field a value before calling this. A false return from GetData is recorded as a
        // failure, but the function still goes on and returns the buffer, which starts out zeroed.
        TField* field = F(name);
        std::vector<unsigned char> bytes(static_cast<size_t>(field->DataSize()));
        EXPECT_TRUE(field->GetData(bytes.data()));
        return bytes;
    }
    ComponentPtr<TTestDataSet> dataSet;
};

// Copying with memcpy avoids the alignment and aliasing trouble of casting the byte pointer. T
// must be trivially copyable and no larger than the buffer; bytes past sizeof T are ignored, so a
// leading length word can be read from a longer form.
template <class T>
T As(const std::vector<unsigned char>& bytes) {
    T value{};
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

TEST(Fields, DefaultFieldsHaveTheClassAndSizeOfTheirType) {
    AllTypes t;
    struct Case {
        const char* name;
        const char* className;
        int dataSize;
    };
    // DataSize is the length of the logical form, not the declared size. S holds 5 characters and
    // a terminator, making 6; VB holds a 2-byte length and 6 bytes, making 8; M is 0 because its
    // contents do not travel as a fixed-length value.
    const Case cases[] = {
        {"S", "TStringField", 6},    {"SI", "TSmallintField", 2},  {"I", "TIntegerField", 4},
        {"W", "TWordField", 2},      {"B", "TBooleanField", 2},    {"F", "TFloatField", 8},
        {"C", "TCurrencyField", 8},  {"BCD", "TBCDField", 18},     {"D", "TDateField", 4},
        {"T", "TTimeField", 4},      {"DT", "TDateTimeField", 8},  {"BY", "TBytesField", 4},
        {"VB", "TVarBytesField", 8}, {"AI", "TAutoIncField", 4},   {"L", "TLargeintField", 8},
        {"M", "TMemoField", 0},      {"WS", "TWideStringField", 8}};
    for (const Case& c : cases) {
        // All cases fail on the same source lines, so the trace adds the column name to the
        // message.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.F(c.name)->ClassName(), c.className);
        EXPECT_EQ(t.F(c.name)->DataSize(), c.dataSize);
        EXPECT_TRUE(t.F(c.name)->IsNull());
    }
    EXPECT_EQ(t.F("M")->Offset(), 0);  // the first blob field has blob index 0
    EXPECT_EQ(t.dataSet->BlobFieldCount(), 1);
    EXPECT_EQ(t.F("I")->FieldNo(), 3);
}

TEST(Fields, ValuesTravelInTheirLogicalForms) {
    AllTypes t;
    // Seven characters go into a field of size 5, so "fg" is dropped and the sixth byte is the
    // terminator.
    t.F("S")->SetAsString("abcdefg");
    EXPECT_EQ(t.Raw("S"), (std::vector<unsigned char>{'a', 'b', 'c', 'd', 'e', 0}));
    EXPECT_EQ(t.F("S")->AsString(), "abcde");
    t.F("SI")->SetAsInteger(-2);
    EXPECT_EQ(As<int16_t>(t.Raw("SI")), -2);
    // 65535 is the top of the unsigned 16-bit range; the same bytes read as a signed number would
    // give -1.
    t.F("W")->SetAsInteger(65535);
    EXPECT_EQ(As<uint16_t>(t.Raw("W")), 65535);
    t.F("B")->SetAsBoolean(true);
    // Any nonzero word counts as true, so the test does not insist on 1.
    EXPECT_NE(As<int16_t>(t.Raw("B")), 0);
    t.F("D")->SetAsDateTime(EncodeDate(1, 1, 1));
    EXPECT_EQ(As<int32_t>(t.Raw("D")), 1);  // 1 January 0001 is day 1
    // The logical form counts days from the year 1, while TDateTime counts from 30 December 1899.
    // 1 January 2000 is 36526 there, and adding 693594 gives 730120.
    t.F("D")->SetAsDateTime(EncodeDate(2000, 1, 1));
    EXPECT_EQ(As<int32_t>(t.Raw("D")), 730120);
    // A time is sent as milliseconds since midnight: 13:45:30 is 46800 + 2700 + 30 = 49530
    // seconds, times 1000.
    t.F("T")->SetAsDateTime(EncodeTime(13, 45, 30, 0));
    EXPECT_EQ(As<int32_t>(t.Raw("T")), 49530000);
    // Date and time together become milliseconds in a double: the day number times 86400000, plus
    // 1000 for the one second. The result is a whole number far below 2^53, so comparing for
    // equality is exact.
    t.F("DT")->SetAsDateTime(EncodeDate(2000, 1, 1) + EncodeTime(0, 0, 1, 0));
    EXPECT_EQ(As<double>(t.Raw("DT")), 730120.0 * 86400000.0 + 1000.0);
    // Currency keeps ten-thousandths, so the raw value 123400 is 12.34.
    t.F("BCD")->SetAsCurrency(Currency::FromRaw(123400));  // 12.34
    TBcd bcd = As<TBcd>(t.Raw("BCD"));
    EXPECT_EQ(BcdToStr(bcd), "12.34");
    // The explicit length makes a 3-byte string. In the raw form a 16-bit length comes first, so
    // the first data byte is at index 2.
    t.F("VB")->SetAsString(std::string("\x01\x02\x03", 3));
    std::vector<unsigned char> vb = t.Raw("VB");
    EXPECT_EQ(As<uint16_t>(vb), 3);
    EXPECT_EQ(vb[2], 1);
    // BY is a fixed 4 bytes, so the two missing ones read back as zeros. The expected string needs
    // its length given, or it would end at the first zero.
    t.F("BY")->SetAsString("xy");
    EXPECT_EQ(t.F("BY")->AsString(), std::string("xy\0\0", 4));
    // A value beyond 32 bits shows that nothing on the way narrows it. The cast comes before the
    // shift because shifting a 32-bit int by 40 is undefined.
    t.F("L")->SetAsVariant(Variant(static_cast<long long>(1) << 40));
    EXPECT_EQ(As<int64_t>(t.Raw("L")), int64_t{1} << 40);
    // The size counts characters, not UTF-8 bytes: the three that stay take 5 bytes, since each
    // accented letter takes two.
    t.F("WS")->SetAsString("\xc3\xa9t\xc3\xa9s");  // "étés": three characters fit
    EXPECT_EQ(t.F("WS")->AsString(), "\xc3\xa9t\xc3\xa9");
}

TEST(Fields, ConversionsAndTheirErrors) {
    AllTypes t;
    t.F("I")->SetAsString("42");
    EXPECT_EQ(t.F("I")->AsFloat(), 42.0);
    EXPECT_EQ(t.F("I")->Value(), Variant(42));
    t.F("F")->SetAsFloat(2.5);
    EXPECT_EQ(t.F("F")->AsInteger(), 2);  // half to even
    // The single letter is accepted as a short form, but the field reads back the full word.
    t.F("B")->SetAsString("f");
    EXPECT_FALSE(t.F("B")->AsBoolean());
    EXPECT_EQ(t.F("B")->AsString(), "False");
    struct Bad {
        const char* field;
        std::function<void(TField*)> write;
        const char* message;
    };
    // The first case fails on range, since 40000 fits an int but not the 16-bit field; the next
    // three fail on parsing. The last is refused for its type, whatever the value.
    const Bad cases[] = {
        {"SI", [](TField* f) { f->SetAsInteger(40000); },
         "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
        {"I", [](TField* f) { f->SetAsString("4x"); }, "'4x' is not a valid integer value for field 'I'"},
        {"F", [](TField* f) { f->SetAsString("zz"); },
         "'zz' is not a valid floating point value for field 'F'"},
        {"B", [](TField* f) { f->SetAsString("maybe"); },
         "'maybe' is not a valid boolean value for field 'B'"},
        {"I", [](TField* f) { f->SetAsDateTime(1.0); }, "Cannot access field 'I' as type DateTime"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.message);
        // EXPECT_THROW would check just the exception type; catching it here lets the whole
        // message be compared. FAIL returns from the test, so a write that does not throw also
        // ends the remaining cases.
        try {
            c.write(t.F(c.field));
            FAIL() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The field still holds 42 from above, because the failed writes left it alone. Setting limits
    // that exclude 42 raises no error; the limits are checked on the next write, and both ends are
    // allowed, so 10 passes and 11 does not.
    auto* limited = static_cast<TIntegerField*>(t.F("I"));
    limited->SetMinValue(1);
    limited->SetMaxValue(10);
    EXPECT_THROW(limited->SetAsInteger(11), EDatabaseError);
    limited->SetAsInteger(10);
}

TEST(Fields, DisplayAndEditTextsFollowFormatsAndEvents) {
    AllTypes t;
    auto* f = static_cast<TFloatField*>(t.F("F"));
    f->SetAsFloat(3.14159);
    // The two formats serve different texts: DisplayText uses the display format and Text the edit
    // format, while AsString uses neither and keeps all the digits.
    f->SetDisplayFormat("0.00");
    f->SetEditFormat("0.000");
    EXPECT_EQ(f->DisplayText(), "3.14");
    EXPECT_EQ(f->Text(), "3.142");
    EXPECT_EQ(f->AsString(), "3.14159");
    // The displayed text carries the currency sign and thousands separator; the edit text leaves
    // them out, so that it stays a plain number. The expected texts assume US-style format
    // settings.
    t.F("C")->SetAsFloat(1234.5);
    EXPECT_EQ(t.F("C")->DisplayText(), "$1,234.50");
    EXPECT_EQ(t.F("C")->Text(), "1234.50");
    t.F("D")->SetAsDateTime(EncodeDate(2024, 2, 29));
    EXPECT_EQ(t.F("D")->DisplayText(), "2/29/2024");
    static_cast<TDateTimeField*>(t.F("D"))->SetDisplayFormat("yyyy-mm-dd");
    EXPECT_EQ(t.F("D")->DisplayText(), "2024-02-29");
    // The case of the placeholder tells whether the memo is empty: "(Memo)" while it is null,
    // "(MEMO)" once it has contents.
    EXPECT_EQ(t.F("M")->DisplayText(), "(Memo)");
    t.F("M")->SetAsString("text");
    EXPECT_EQ(t.F("M")->DisplayText(), "(MEMO)");
    // One handler serves both texts, and the flag tells which is wanted: DisplayText passes true
    // and gets the "#", Text passes false.
    t.F("I")->SetOnGetText([](TField* field, std::string& text, bool display) {
        text = (display ? "#" : "") + std::to_string(field->AsInteger());
    });
    // With this handler set, SetEditText leaves the storing to it. The handler writes the value
    // itself, so "21" ends up as 42.
    t.F("I")->SetOnSetText(
        [](TField* field, const std::string& text) { field->SetAsInteger(StrToInt(text) * 2); });
    t.F("I")->SetEditText("21");
    EXPECT_EQ(t.F("I")->DisplayText(), "#42");
    EXPECT_EQ(t.F("I")->Text(), "42");
    // DisplayName falls back to the field name until a label is set.
    EXPECT_EQ(t.F("I")->DisplayName(), "I");
    t.F("I")->SetDisplayLabel("Number");
    EXPECT_EQ(t.F("I")->DisplayName(), "Number");
}

TEST(Fields, ValidateSeesTheNewValueAndCanRefuseIt) {
    AllTypes t;
    // Written before the handlers are attached, so this value is neither in the list nor in the
    // count.
    t.F("I")->SetAsInteger(1);
    std::vector<int> seen;
    // While this runs, reading the field gives the proposed value, although it is not stored yet.
    // Throwing from here abandons the write, so the field goes back to reading 5.
    t.F("I")->SetOnValidate([&](TField* f) {
        seen.push_back(f->AsInteger());
        if (f->AsInteger() < 0)
            throw EDatabaseError("negative");
    });
    int changes = 0;
    t.F("I")->SetOnChange([&](TField*) { ++changes; });
    t.F("I")->SetAsInteger(5);
    EXPECT_THROW(t.F("I")->SetAsInteger(-1), EDatabaseError);
    EXPECT_EQ(seen, (std::vector<int>{5, -1}));
    EXPECT_EQ(t.F("I")->AsInteger(), 5);
    // The change event follows an accepted write, so 5 is counted and the refused -1 is not.
    EXPECT_EQ(changes, 1);
}

TEST(Fields, OldValueIsTheRecordBeforeTheEdit) {
    NumberedRows f(2);
    f.dataSet->Edit();
    f.dataSet->FieldByName("NAME")->SetAsString("new");
    // OldValue reads the record as it was before Edit, while NewValue and the ordinary reads see
    // the edited one.
    EXPECT_EQ(f.dataSet->FieldByName("NAME")->OldValue(), Variant("N1"));
    EXPECT_EQ(f.dataSet->FieldByName("NAME")->NewValue(), Variant("new"));
    // Several names separated by semicolons give an array in the same order, so index 1 is NAME.
    EXPECT_EQ(f.dataSet->FieldValues("ID;NAME")[1], Variant("new"));
    f.dataSet->Cancel();
    EXPECT_EQ(f.dataSet->FieldByName("NAME")->AsString(), "N1");
}

TEST(Fields, AssignValueTakesEachKindOfArgument) {
    AllTypes t;
    t.F("I")->SetAsInteger(7);
    // Unassigned means "no value given" and leaves the 7 in place, whereas Null below clears the
    // field.
    t.F("I")->AssignValue(Unassigned());
    EXPECT_EQ(t.F("I")->AsInteger(), 7);
    t.F("I")->AssignValue(Null());
    EXPECT_TRUE(t.F("I")->IsNull());
    t.F("S")->AssignValue(12);
    EXPECT_EQ(t.F("S")->AsString(), "12");
    // Raw 25000 in ten-thousandths is 2.5.
    t.F("F")->AssignValue(Currency::FromRaw(25000));
    EXPECT_EQ(t.F("F")->AsFloat(), 2.5);
    t.F("B")->AssignValue(true);
    EXPECT_TRUE(t.F("B")->AsBoolean());
    t.F("S")->Clear();
    EXPECT_TRUE(t.F("S")->IsNull());
    // Assigning from another field converts to the type of the target, so the boolean arrives as
    // text.
    t.F("S")->Assign(t.F("B"));
    EXPECT_EQ(t.F("S")->AsString(), "True");
}

TEST(Fields, BlobFieldsWriteThroughStreamsAndAreReleasedAtPost) {
    AllTypes t;
    auto* memo = static_cast<TBlobField*>(t.F("M"));
    EXPECT_TRUE(memo->Transliterate());
    memo->SetAsString("hello memo");
    EXPECT_TRUE(memo->Modified());
    EXPECT_EQ(memo->AsString(), "hello memo");
    EXPECT_EQ(memo->BlobSize(), 10);
    // Writing a blob marks the record as changed as well as the field.
    EXPECT_TRUE(t.dataSet->Modified());
    t.dataSet->Post();
    EXPECT_FALSE(memo->Modified());
    // Post releases the blob once, and the contents stay readable through the field afterwards.
    EXPECT_EQ(t.dataSet->TraceOf("CloseBlob"), (std::vector<std::string>{"CloseBlob(M)"}));
    EXPECT_EQ(memo->AsString(), "hello memo");
    TMemoryStream out;
    memo->SaveToStream(&out);
    EXPECT_EQ(out.Size(), 10);
    // Writing outside edit mode is refused by the dataset's stream.
    EXPECT_THROW(memo->SetAsString("x"), EDatabaseError);
}

// Calculated fields live in the calculated-fields area: DataSize + 1 bytes each,
// recomputed after every read and after a data field changes while editing.
TEST(Fields, CalculatedFieldsAreComputedIntoTheirOwnArea) {
    ComponentPtr<TTestDataSet> d(new TTestDataSet(nullptr));
    d->SetColumns({{"QTY", ftInteger}, {"PRICE", ftFloat}});
    d->AddRow({2, 1.5});
    d->AddRow({3, 2.0});
    // The dataset passed to the constructor owns the field and frees it; SetDataSet is what adds
    // it to the field list. The binding has to be done while the dataset is closed.
    auto* qty = new TIntegerField(d.get());
    qty->SetFieldName("QTY");
    qty->SetDataSet(d.get());
    auto* price = new TFloatField(d.get());
    price->SetFieldName("PRICE");
    price->SetDataSet(d.get());
    auto* total = new TFloatField(d.get());
    total->SetFieldName("TOTAL");
    total->SetFieldKind(fkCalculated);
    total->SetDataSet(d.get());
    auto* label = new TStringField(d.get());
    label->SetFieldName("LABEL");
    label->SetSize(10);
    // The same effect as setting the kind to fkCalculated, as done for the field above.
    label->SetCalculated(true);
    label->SetDataSet(d.get());
    int calculations = 0;
    d->SetOnCalcFields([&](TDataSet* ds) {
        ++calculations;
        // After a read the state is dsCalcFields; after a field change the record
        // being edited is recalculated where it stands.
        EXPECT_TRUE(ds->State() == dsCalcFields || ds->State() == dsEdit);
        // The handler may write calculated fields even though CanModify is false for them.
        ds->FieldByName("TOTAL")->SetAsFloat(ds->FieldByName("QTY")->AsInteger() *
                                             ds->FieldByName("PRICE")->AsFloat());
        ds->FieldByName("LABEL")->SetAsString("x" + ds->FieldByName("QTY")->AsString());
    });
    d->Open();
    // Fields bound before Open keep the dataset from creating its own, which is why QTY and PRICE
    // had to be made by hand too.
    EXPECT_FALSE(d->DefaultFields());
    // TOTAL takes 8 + 1 = 9 bytes; LABEL has size 10, a terminator and the extra byte, 12 in all.
    // LABEL therefore starts at offset 9, right after TOTAL.
    EXPECT_EQ(d->CalcFieldsSize(), (8 + 1) + (11 + 1));
    EXPECT_EQ(total->Offset(), 0);
    EXPECT_EQ(label->Offset(), 9);
    // A calculated field has no column behind it, hence no field number.
    EXPECT_EQ(total->FieldNo(), -1);
    EXPECT_EQ(total->AsFloat(), 3.0);
    EXPECT_EQ(label->AsString(), "x2");
    d->Next();
    EXPECT_EQ(total->AsFloat(), 6.0);
    d->Edit();
    // Opening and moving have already run the handler, so the count restarts to isolate the one
    // field change. A count of 1 also shows that the handler's own writes to TOTAL and LABEL do
    // not trigger it again.
    calculations = 0;
    qty->SetAsInteger(10);
    EXPECT_EQ(calculations, 1);
    EXPECT_EQ(total->AsFloat(), 20.0);
    EXPECT_FALSE(total->CanModify());
    d->Cancel();
    d->Close();
    EXPECT_EQ(d->FieldCount(), 4);  // persistent fields stay
}

TEST(Fields, LookupFieldsTakeTheirValueFromTheLookupDataset) {
    ComponentPtr<TTestDataSet> departments(new TTestDataSet(nullptr));
    departments->SetColumns({{"KEY", ftInteger}, {"TITLE", ftString, 20}});
    departments->AddRow({1, "Sales"});
    departments->AddRow({2, "Research"});
    ComponentPtr<TTestDataSet> people(new TTestDataSet(nullptr));
    people->SetColumns({{"NAME", ftString, 20}, {"DEPT", ftInteger}});
    people->AddRow({"Ann", 2});
    people->AddRow({"Bob", 3});
    // The lookup field below is persistent and turns off default fields, so the data columns need
    // fields of their own. DEPT must exist as a field because it is the key of the lookup.
    for (const char* name : {"NAME", "DEPT"}) {
        // The first letter of the name picks the class; the casts give both branches a common
        // type.
        TField* field = name[0] == 'N' ? static_cast<TField*>(new TStringField(people.get()))
                                       : static_cast<TField*>(new TIntegerField(people.get()));
        field->SetFieldName(name);
        field->SetDataSet(people.get());
    }
    auto* title = new TStringField(people.get());
    title->SetFieldName("DEPT_TITLE");
    title->SetFieldKind(fkLookup);
    // The value of DEPT in the people row is searched for in KEY of the departments, and TITLE of
    // the row found becomes the value. Ann has DEPT 2, which gives "Research".
    title->SetLookupDataSet(departments.get());
    title->SetKeyFields("DEPT");
    title->SetLookupKeyFields("KEY");
    title->SetLookupResultField("TITLE");
    title->SetDataSet(people.get());
    people->Open();  // opens the lookup dataset as well
    EXPECT_TRUE(departments->Active());
    EXPECT_EQ(title->AsString(), "Research");
    people->Next();
    EXPECT_TRUE(title->IsNull());  // no department 3
    people->Edit();
    // Changing the key field while editing looks the value up again at once, without waiting for
    // Post.
    people->FieldByName("DEPT")->SetAsInteger(1);
    EXPECT_EQ(title->AsString(), "Sales");
    people->Cancel();
    // The lookup dataset going away leaves the field without one.
    departments.reset();
    // The field is told when the dataset it refers to is destroyed, so it holds null and not a
    // dangling pointer.
    EXPECT_EQ(title->LookupDataSet(), nullptr);
}

TEST(Fields, IncompleteLookupDefinitionsAreRefusedAtOpen) {
    ComponentPtr<TTestDataSet> d(new TTestDataSet(nullptr));
    d->SetColumns({{"A", ftInteger}});
    auto* a = new TIntegerField(d.get());
    a->SetFieldName("A");
    a->SetDataSet(d.get());
    auto* lookup = new TStringField(d.get());
    lookup->SetFieldName("L");
    // Marks the field as a lookup but sets no dataset, keys or result field. Binding it is still
    // accepted; the check comes at Open.
    lookup->SetLookup(true);
    lookup->SetDataSet(d.get());
    try {
        d->Open();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Lookup information for field 'L' is incomplete");
    }
    EXPECT_FALSE(d->Active());
}

TEST(Fields, CreateFieldsSkipsUnknownAndHiddenColumns) {
    ComponentPtr<TTestDataSet> d(new TTestDataSet(nullptr));
    d->SetColumns(
        {{"A", ftInteger}, {"X", ftUnknown}, {"H", ftInteger, 0, false, {faHiddenCol}}, {"B", ftString, 4}});
    d->Open();
    std::vector<std::string> names;
    for (TField* field : *d->Fields())
        names.push_back(field->FieldName());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    // Field numbers follow the column positions, so the skipped X and H still count and B is
    // number 4.
    EXPECT_EQ(d->FieldByName("B")->FieldNo(), 4);
    d->Close();
    // Set while the dataset is closed, because the default fields are created anew at the next
    // Open.
    d->FieldDefs()->SetHiddenFields(true);
    d->Open();
    EXPECT_NE(d->FindField("H"), nullptr);
}

TEST(Fields, PersistentFieldsMustMatchTheirDefinitions) {
    // Each case builds one field that disagrees with the columns. The lambda gets the dataset as
    // owner, so the field is freed along with it.
    struct Case {
        std::function<TField*(TComponent*)> make;
        const char* message;
    };
    const Case cases[] = {
        {[](TComponent* o) {
             auto* f = new TStringField(o);
             f->SetSize(10);
             f->SetFieldName("NAME");
             return f;
         },
         "Orders: Size mismatch for field 'NAME', expecting: 10 actual: 20"},
        {[](TComponent* o) {
             auto* f = new TIntegerField(o);
             f->SetFieldName("NAME");
             return f;
         },
         "Orders: Type mismatch for field 'NAME', expecting: Integer actual: String"},
        {[](TComponent* o) {
             auto* f = new TIntegerField(o);
             f->SetFieldName("MISSING");
             return f;
         },
         "Orders: Field 'MISSING' not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Every case gets a new dataset, since a bad field stays attached after the failed Open
        // and would spoil the next one.
        ComponentPtr<TTestDataSet> d(new TTestDataSet(nullptr));
        d->SetName("Orders");
        d->SetColumns({{"ID", ftInteger}, {"NAME", ftString, 20}});
        c.make(d.get())->SetDataSet(d.get());
        try {
            d->Open();
            FAIL() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_FALSE(d->Active());
    }
}

TEST(Fields, FieldsOfAnOpenDatasetCannotBeAddedOrRenamedToDuplicates) {
    NumberedRows f(1);
    auto* extra = new TIntegerField(f.dataSet.get());
    extra->SetFieldName("EXTRA");
    EXPECT_THROW(extra->SetDataSet(f.dataSet.get()), EDatabaseError);
    delete extra;
    try {
        // Names are compared without regard to case, so "id" clashes with the existing ID; the
        // message quotes the name as it was passed.
        f.dataSet->Fields()->CheckFieldName("id");
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Orders: Duplicate field name 'id'");
    }
}

TEST(Fields, FieldDefsUpdateOnAClosedDatasetOpensTheCursorForTheDefinitions) {
    ComponentPtr<TTestDataSet> d(new TTestDataSet(nullptr));
    d->SetColumns({{"ID", ftInteger}, {"NAME", ftString, 20}});
    d->FieldDefs()->Update();
    // Reading the definitions does not open the dataset fully: the trace holds the reading and the
    // close, with no step in between.
    EXPECT_EQ(d->Trace(), (std::vector<std::string>{"InternalInitFieldDefs", "InternalClose"}));
    EXPECT_TRUE(d->FieldDefs()->Updated());
    ASSERT_EQ(d->FieldDefs()->Count(), 2);
    EXPECT_EQ(d->FieldDefs()->Find("name")->Size(), 20);
    // Emptied so that the trace shows just what the second Update does.
    d->ClearTrace();
    d->FieldDefs()->Update();  // up to date: nothing to do
    EXPECT_TRUE(d->Trace().empty());
    // A property change on the dataset may alter its columns, so the definitions are marked as out
    // of date and the next Update reads them again.
    d->DataEvent(dePropertyChange, 0);
    EXPECT_FALSE(d->FieldDefs()->Updated());
    EXPECT_THROW(d->FieldDefs()->Find("nope"), EDatabaseError);
    // A change made from outside clears the mark too.
    d->FieldDefs()->Update();
    d->FieldDefs()->Add("EXTRA", ftInteger);
    EXPECT_FALSE(d->FieldDefs()->Updated());
    EXPECT_THROW(d->FieldDefs()->Add("", ftInteger), EDatabaseError);
}

TEST(Fields, IndexDefsFindTheIndexForFields) {
    ComponentPtr<TTestDataSet> d(new TTestDataSet(nullptr));
    TIndexDefs defs(d.get());
    // The mark is set again after each round of changes, so that the searches use the list as
    // built here and do not refresh it from the dataset.
    defs.SetUpdated(true);
    defs.Add("BYNAMEDESC", "NAME", {ixDescending});
    defs.Add("BYEXPR", "NAME", {ixExpression});
    defs.Add("BYNAMEID", "NAME;ID", {});
    defs.Add("BYNAME", "Name", {ixCaseInsensitive});
    defs.SetUpdated(true);
    struct Case {
        const char* fields;
        bool caseInsensitive;
        const char* expected;  // null: none
    };
    // BYNAMEDESC and BYEXPR come first in the list and also name NAME, yet are passed over for
    // being descending and an expression. "NAME;ID" finds nothing when case-insensitive is asked
    // for, because BYNAME covers just the first of the two fields.
    const Case cases[] = {
        {"NAME", false, "BYNAME"},  // exact match (case of the names ignored) before a prefix
        {"NAME;ID", false, "BYNAMEID"}, {"NAME", true, "BYNAME"},
        {"NAME;ID", true, nullptr},  // only case-insensitive indexes when asked
        {"NAM", false, nullptr},     // a prefix must end at a field boundary
        {"ID", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        TIndexDef* def = defs.GetIndexForFields(c.fields, c.caseInsensitive);
        if (c.expected == nullptr) {
            EXPECT_EQ(def, nullptr);
        } else {
            ASSERT_NE(def, nullptr);
            EXPECT_EQ(def->Name(), c.expected);
        }
    }
    // Index 3 is BYNAME, the fourth one added. Without its option it is still the exact match for
    // NAME.
    defs.Items(3)->SetOptions({});
    defs.SetUpdated(true);
    EXPECT_EQ(defs.FindIndexForFields("NAME")->Name(), "BYNAME");
    defs.Delete(3);
    defs.SetUpdated(true);
    // With the exact match gone, "NAME" is accepted as the leading part of "NAME;ID".
    // FindIndexForFields throws when nothing fits, whereas GetIndexForFields returns null.
    EXPECT_EQ(defs.FindIndexForFields("NAME")->Name(), "BYNAMEID");  // prefix match
    try {
        defs.FindIndexForFields("ID");
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "No index for fields 'ID'");
    }
    EXPECT_EQ(defs.Find("bynameid")->Fields(), "NAME;ID");
    // With ixExpression the second argument of Add is taken as the expression, and the field list
    // stays empty.
    EXPECT_EQ(defs.Find("BYEXPR")->Expression(), "NAME");
    EXPECT_EQ(defs.Find("BYEXPR")->Fields(), "");
    EXPECT_THROW(defs.Add("BYNAMEID", "X", {}), EDatabaseError);
}

#ifdef DORVANE_VCL4
TEST(Fields, BcdFieldsConvertThroughTheDataset) {
    AllTypes t;
    t.F("BCD")->SetAsFloat(1.25);
    // Reset after the write, so that the count covers the read alone.
    t.dataSet->bcdToCurrCalls = 0;
    EXPECT_EQ(t.F("BCD")->AsCurrency(), Currency::FromRaw(12500));
    EXPECT_EQ(t.dataSet->bcdToCurrCalls, 1);
}
#else
TEST(Fields, ProviderFlagsAndAutoGenerateValueDefaults) {
    AllTypes t;
    EXPECT_TRUE(t.F("I")->ProviderFlags().Contains(pfInUpdate));
    EXPECT_TRUE(t.F("I")->ProviderFlags().Contains(pfInWhere));
    EXPECT_FALSE(t.F("I")->ProviderFlags().Contains(pfInKey));
    EXPECT_EQ(t.F("AI")->AutoGenerateValue(), arNone);
    t.F("I")->SetProviderFlags({pfInKey});
    EXPECT_EQ(t.dataSet->PSGetKeyFields(), "I");
}

TEST(Fields, FixedAttributeMakesAFixedCharField) {
    ComponentPtr<TTestDataSet> d(new TTestDataSet(nullptr));
    // Both columns are ftString of size 4, so the attribute alone makes the difference. CODE keeps
    // the class TStringField, which the cast below relies on, but reports ftFixedChar as its type.
    d->SetColumns({{"CODE", ftString, 4, false, {faFixed}}, {"NAME", ftString, 4}});
    d->Open();
    auto* code = static_cast<TStringField*>(d->FieldByName("CODE"));
    EXPECT_TRUE(code->FixedChar());
    EXPECT_EQ(code->DataType(), ftFixedChar);
    EXPECT_FALSE(static_cast<TStringField*>(d->FieldByName("NAME"))->FixedChar());
}
#endif

}  // namespace
}  // namespace dbtest
