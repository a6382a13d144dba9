// TParam and TParams: values and types, look-ups, copying, and the logical record
// forms that the component layer packs (GetDataSize, GetData, SetData).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vcl/DBParams.h"

namespace {

using namespace vcl;

// Exercises one parameter list from three sides: how a value and its type influence each other,
// how lists are searched and copied, and which bytes a value takes in a record. The type comes
// either from the first value or from a typed writer, and a later type change drops the value
// unless the owner is in design mode. The record tests build on this: they set type and value, ask
// GetDataSize for the length, let GetData fill a buffer and feed the bytes to SetData on a second
// parameter that was given the same type first.
TEST(Params, ValueTakesTheVariantsTypeOnlyWhileUntyped) {
    struct Case {
        Variant value;
        TFieldType type;
    };
    // 4000000000 is above the 32-bit signed maximum of 2147483647 and so needs ftLargeint. An
    // array matches no field type and null carries none, so both leave the parameter untyped.
    const Case cases[] = {
        {Variant(short{1}), ftSmallint},
        {Variant(1), ftInteger},
        {Variant(1.5), ftFloat},
        {Variant(Currency(2)), ftCurrency},
        {VarFromDateTime(1.0), ftDateTime},
        {Variant(true), ftBoolean},
        {Variant("x"), ftString},
        {VarArrayOf({Variant(1)}), ftUnknown},
        {Variant(4000000000u), ftLargeint},
        {Variant(1LL << 40), ftLargeint},
        {Null(), ftUnknown},
    };
    for (const Case& c : cases) {
        TParams params;
        TParam* p = params.CreateParam(ftUnknown, "p", ptInput);
        p->SetValue(c.value);
        EXPECT_EQ(p->DataType(), c.type) << VarTypeAsText(VarType(c.value));
    }
    TParams params;
    TParam* p = params.CreateParam(ftString, "p", ptInput);
    // A parameter that already has a type keeps it: the integer 5 does not turn ftString into
    // ftInteger and reads back as "5".
    p->SetValue(Variant(5));
    EXPECT_EQ(p->DataType(), ftString);
    EXPECT_EQ(p->AsString(), "5");
}

TEST(Params, BoundAndNull) {
    TParams params;
    TParam* p = params.CreateParam(ftInteger, "p", ptInput);
    EXPECT_FALSE(p->Bound());
    EXPECT_TRUE(p->IsNull());
    // Assigning null counts as binding, unlike the fresh parameter above, which is null but
    // unbound.
    p->SetValue(Null());
    EXPECT_TRUE(p->Bound());
    EXPECT_TRUE(p->IsNull());
    p->SetAsInteger(3);
    EXPECT_FALSE(p->IsNull());
    // Clear removes the value only; the bound flag and the type stay.
    p->Clear();
    EXPECT_TRUE(p->IsNull());
    EXPECT_TRUE(p->Bound());
    EXPECT_EQ(p->DataType(), ftInteger);
    // Readers of a null value give zero values.
    EXPECT_EQ(p->AsInteger(), 0);
    EXPECT_EQ(p->AsString(), "");
    EXPECT_FALSE(p->AsBoolean());
    EXPECT_EQ(p->AsDateTime(), 0.0);
    // Changing the type outside design time drops the value.
    p->SetAsInteger(3);
    p->SetDataType(ftString);
    EXPECT_TRUE(p->IsNull());
}

TEST(Params, ADesignerKeepsTheValueAcrossTypeChanges) {
    TComponent owner(nullptr);
    // The owner's design state is what switches a type change from dropping the value to
    // converting it.
    owner.SetDesigning(true);
    TParams params(&owner);
    TParam* p = params.CreateParam(ftUnknown, "p", ptInput);
    p->SetAsInteger(5);
    p->SetDataType(ftString);
    EXPECT_EQ(VarType(p->Value()), varString);
    EXPECT_EQ(p->AsString(), "5");
    p->SetDataType(ftInteger);
    EXPECT_EQ(p->AsInteger(), 5);
    p->SetAsString("x");
    p->SetDataType(ftInteger);  // no integer reads "x": the value goes
    EXPECT_TRUE(p->IsNull());
    p->SetAsInteger(5);
    // A cursor has no value form to convert to, so 5 is dropped even in design mode.
    p->SetDataType(ftCursor);
    EXPECT_TRUE(p->IsNull());
}

TEST(Params, NativeStrKeepsItsBytes) {
    TParams params;
    TParam* p = params.CreateParam(ftMemo, "p", ptInput);
    p->SetNativeStr(std::string(300, 'x'));
    // The raw pointer must stay valid after a later write of the value, so the native string needs
    // storage that SetAsMemo does not touch. At 300 characters the text is far too long for the
    // usual inline buffer of std::string.
    const char* kept = p->NativeStr().c_str();
    p->SetAsMemo("other");
    EXPECT_EQ(p->NativeStr().c_str(), kept);
    EXPECT_EQ(p->NativeStr().size(), 300u);
}

TEST(Params, TypedWritersSetTheType) {
    TParams params;
    TParam* p = params.CreateParam(ftUnknown, "p", ptInput);
    p->SetAsSmallInt(-3);
    EXPECT_EQ(p->DataType(), ftSmallint);
    p->SetAsWord(65535);
    EXPECT_EQ(p->DataType(), ftWord);
    EXPECT_EQ(p->AsWord(), 65535);
    p->SetAsBCD(Currency(1.25));
    EXPECT_EQ(p->DataType(), ftBCD);
    EXPECT_EQ(p->AsBCD(), Currency(1.25));
    p->SetAsDate(EncodeDate(2024, 5, 31));
    EXPECT_EQ(p->DataType(), ftDate);
    p->SetAsMemo("m");
    EXPECT_EQ(p->DataType(), ftMemo);
    // The explicit length 3 keeps the embedded zero; without it the literal would end after "a".
    p->SetAsBlob(std::string("a\0b", 3));
    EXPECT_EQ(p->DataType(), ftBlob);
    EXPECT_EQ(p->AsBlob(), std::string("a\0b", 3));
    p->SetAsBoolean(true);
    EXPECT_EQ(p->AsString(), "True");
    // AsString keeps a fixed-width type.
    p->SetDataType(ftFixedChar);
    p->SetAsString("AB");
    EXPECT_EQ(p->DataType(), ftFixedChar);
}

TEST(Params, LookupsAndErrors) {
    TParams params;
    params.CreateParam(ftInteger, "Id", ptInput)->SetAsInteger(1);
    params.CreateParam(ftString, "Name", ptInput)->SetAsString("x");
    // Look-ups ignore case. FindParam answers an unknown name with null, while ParamByName raises.
    EXPECT_EQ(params.FindParam("ID"), params[0]);
    EXPECT_EQ(params.FindParam("nope"), nullptr);
    EXPECT_EQ(params.ParamByName("name"), params[1]);
    try {
        params.ParamByName("nope");
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Parameter 'nope' not found");
    }
    // Several names separated by semicolons give an array with one element per name, in the order
    // asked for.
    const Variant both = params.ParamValues("Id;Name");
    ASSERT_TRUE(VarIsArray(both));
    EXPECT_EQ(both[0].AsInteger(), 1);
    EXPECT_EQ(both[1].AsString(), "x");
    // Values pair with the names as listed, not with the order of the parameters: "y" goes to Name
    // and 2 to Id. The blank after the semicolon is not part of the name.
    params.SetParamValues("Name; Id", VarArrayOf({Variant("y"), Variant(2)}));
    EXPECT_EQ(params.ParamValues("Id").AsInteger(), 2);
    EXPECT_EQ(params.ParamByName("Name")->AsString(), "y");
    EXPECT_THROW(params.ParamValues("Id;nope"), EDatabaseError);
    TList list;
    params.GetParamList(&list, "Name;Id");
    ASSERT_EQ(list.Count(), 2);
    // The result follows the request, so Name comes first although it is the second parameter.
    EXPECT_EQ(list.Items(0), params[1]);
}

TEST(Params, AssignValuesAssignAndIsEqual) {
    TParams target;
    target.ParseSQL("select :a, :b", true);
    TParams source;
    source.CreateParam(ftInteger, "B", ptInput)->SetAsInteger(5);
    source.CreateParam(ftString, "c", ptInput)->SetAsString("ignored");
    // Matching is by name without regard to case: "B" fills "b", "c" finds no partner and is not
    // added, and "a" stays null and untyped.
    target.AssignValues(&source);
    EXPECT_TRUE(target[0]->IsNull());
    EXPECT_EQ(target[0]->DataType(), ftUnknown);
    EXPECT_EQ(target[1]->AsInteger(), 5);
    EXPECT_EQ(target[1]->DataType(), ftInteger);
    EXPECT_EQ(target[1]->ParamType(), ptInput);  // taken because the target had none
    EXPECT_EQ(target.Count(), 2);

    TParams copy;
    copy.Assign(&source);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_TRUE(copy.IsEqual(&source));
    copy[1]->SetAsString("changed");
    EXPECT_FALSE(copy.IsEqual(&source));
    copy[1]->SetAsString("ignored");
    EXPECT_TRUE(copy.IsEqual(&source));
    // The bound flag is part of equality, so clearing it alone makes the lists differ.
    copy[0]->SetBound(false);
    EXPECT_FALSE(copy.IsEqual(&source));

    TStringList lines;
    lines.Add("one");
    lines.Add("two");
    // Assigning a string list stores its joined text, each line ending in CR LF, and makes the
    // parameter a memo.
    copy[0]->Assign(&lines);
    EXPECT_EQ(copy[0]->DataType(), ftMemo);
    EXPECT_EQ(copy[0]->AsMemo(), "one\r\ntwo\r\n");
}

// ---------------------------------------------------------------------------------------
// Logical forms

std::vector<uint8_t> DataOf(const TParam* p) {
    // The fill is 0xCC rather than zero, so a byte that GetData leaves unwritten cannot pass for a
    // terminator or a zero value. The eight spare bytes also give GetData a real buffer when the
    // size is 0, as for a cursor.
    std::vector<uint8_t> buffer(static_cast<std::size_t>(p->GetDataSize()) + 8, 0xCC);
    p->GetData(buffer.data());
    buffer.resize(static_cast<std::size_t>(p->GetDataSize()));
    return buffer;
}

// Copies the value's own memory, so the expected bytes follow the byte order of the machine
// running the test.
template <class T>
std::vector<uint8_t> Bytes(T value) {
    std::vector<uint8_t> b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}

TEST(ParamData, SizesAndFormsOfEachType) {
    TParams params;
    // All cases share this parameter and run in order, so each setter has to establish its own
    // type instead of relying on what the previous case left.
    TParam* p = params.CreateParam(ftUnknown, "p", ptInput);
    // The record form counts days with 1 January of year 1 as day 1. This date is 45443 as a
    // TDateTime, and adding 693594 gives the expected 739037.
    const TDateTime day = EncodeDate(2024, 5, 31);
    // Times become milliseconds since midnight: 36000000 + 1800000 + 15000 + 250 = 37815250. A
    // date with a time is a double holding days * 86400000 plus these milliseconds.
    const TDateTime time = EncodeTime(10, 30, 15, 250);
    struct Case {
        const char* what;
        std::function<void()> set;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"string", [&] { p->SetAsString("abc"); }, {'a', 'b', 'c', 0}},
        {"empty string", [&] { p->SetAsString(""); }, {0}},
        {"fixed char",
         [&] {
             // The type is set before the text because SetAsString keeps a fixed-width type that
             // is already there.
             p->SetDataType(ftFixedChar);
             p->SetAsString("AB");
         },
         {'A', 'B', 0}},
        {"memo", [&] { p->SetAsMemo("m"); }, {'m', 0}},
        {"smallint", [&] { p->SetAsSmallInt(-3); }, Bytes<int16_t>(-3)},
        {"word", [&] { p->SetAsWord(65535); }, Bytes<uint16_t>(65535)},
        {"integer", [&] { p->SetAsInteger(-70000); }, Bytes<int32_t>(-70000)},
        {"autoinc",
         [&] {
             p->SetDataType(ftAutoInc);
             p->SetValue(Variant(9));
         },
         Bytes<int32_t>(9)},
        {"largeint",
         [&] {
             p->SetValue(Variant(1LL << 40));
             p->SetDataType(ftLargeint);
             // The value is set again because the type change just before it drops the earlier
             // one.
             p->SetValue(Variant(1LL << 40));
         },
         Bytes<int64_t>(1LL << 40)},
        {"boolean true", [&] { p->SetAsBoolean(true); }, Bytes<int16_t>(-1)},
        {"boolean false", [&] { p->SetAsBoolean(false); }, Bytes<int16_t>(0)},
        {"float", [&] { p->SetAsFloat(1.5); }, Bytes<double>(1.5)},
        {"currency", [&] { p->SetAsCurrency(Currency(2.25)); }, Bytes<double>(2.25)},
        {"bcd", [&] { p->SetAsBCD(Currency(12.5)); }, Bytes<double>(12.5)},
        {"date", [&] { p->SetAsDate(day); }, Bytes<int32_t>(739037)},
        {"time", [&] { p->SetAsTime(time); }, Bytes<int32_t>(37815250)},
        {"datetime", [&] { p->SetAsDateTime(day + time); }, Bytes<double>(739037.0 * 86400000 + 37815250)},
        {"bytes",
         [&] {
             // Plain bytes are stored without a length, so 1 and 255 take exactly two bytes.
             p->SetDataType(ftBytes);
             p->SetValue(VarArrayOf({Variant(1), Variant(255)}));
         },
         {1, 255}},
        {"varbytes",
         [&] {
             // Variable bytes start with a 16-bit count, here 3 and 0 for three elements. An empty
             // value is therefore two zero bytes, not an empty record.
             p->SetDataType(ftVarBytes);
             p->SetValue(VarArrayOf({Variant(7), Variant(8), Variant(9)}));
         },
         {3, 0, 7, 8, 9}},
        {"varbytes empty",
         [&] {
             p->SetDataType(ftVarBytes);
             p->SetValue(Variant(""));
         },
         {0, 0}},
        {"blob", [&] { p->SetAsBlob(std::string("a\0b", 3)); }, {'a', 0, 'b'}},
        {"graphic",
         [&] {
             p->SetDataType(ftGraphic);
             p->SetValue(Variant("xy"));
         },
         {'x', 'y'}},
        {"cursor", [&] { p->SetDataType(ftCursor); }, {}},
        {"null integer", [&] { p->SetDataType(ftInteger); }, Bytes<int32_t>(0)},
        {"null string", [&] { p->SetDataType(ftString); }, {0}},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(p->GetDataSize(), static_cast<int>(c.bytes.size())) << c.what;
        EXPECT_EQ(DataOf(p), c.bytes) << c.what;
    }
}

TEST(ParamData, SetDataReadsWhatGetDataWrote) {
    TParams params;
    TParam* out = params.CreateParam(ftUnknown, "out", ptOutput);
    TParam* in = params.CreateParam(ftUnknown, "in", ptOutput);
    // The values sit near edges: 40000 does not fit a signed 16-bit integer, 1850 lies before the
    // TDateTime zero day in 1899, and 23:59:59.999 is the last millisecond of a day.
    const std::vector<std::function<void()>> setters = {
        [&] { out->SetAsString("text"); },
        [&] { out->SetAsSmallInt(-3); },
        [&] { out->SetAsWord(40000); },
        [&] { out->SetAsInteger(123456); },
        [&] { out->SetAsFloat(-2.5); },
        [&] { out->SetAsCurrency(Currency(9.75)); },
        [&] { out->SetAsBCD(Currency(1.5)); },
        [&] { out->SetAsBoolean(true); },
        [&] { out->SetAsDate(EncodeDate(1850, 1, 2)); },
        [&] { out->SetAsTime(EncodeTime(23, 59, 59, 999)); },
        [&] { out->SetAsDateTime(EncodeDate(2024, 2, 29) + EncodeTime(1, 2, 3, 4)); },
        [&] {
            out->SetDataType(ftVarBytes);
            out->SetValue(VarArrayOf({Variant(1), Variant(2)}));
        },
        [&] {
            out->SetDataType(ftVarBytes);
            out->SetValue(Variant(""));
        },
    };
    for (const auto& set : setters) {
        set();
        const std::vector<uint8_t> data = DataOf(out);
        // SetData interprets the bytes by the parameter's current type, so the type has to be set
        // first.
        in->SetDataType(out->DataType());
        in->SetData(data.data(), static_cast<int>(data.size()));
        EXPECT_EQ(in->DataType(), out->DataType());
        EXPECT_EQ(DataOf(in), data) << FieldTypeName(out->DataType());
        // Arrays have no text to compare, and the byte comparison above already covers them.
        if (!VarIsArray(out->Value()) && !VarIsArray(in->Value())) {
            EXPECT_EQ(in->AsString(), out->AsString()) << FieldTypeName(out->DataType());
        }
    }
    // A full text slot without its zero is read within the size given.
    const char slot[3] = {'a', 'b', 'c'};
    in->SetDataType(ftString);
    in->SetData(slot, 3);
    EXPECT_EQ(in->AsString(), "abc");
    // The first zero ends the text even though four bytes are offered, so "yz" is ignored.
    in->SetData("x\0yz", 4);
    EXPECT_EQ(in->AsString(), "x");
    // Bytes and blobs take the size from the caller.
    const uint8_t raw[] = {5, 6, 7};
    in->SetDataType(ftBytes);
    in->SetData(raw, 3);
    EXPECT_EQ(DataOf(in), std::vector<uint8_t>({5, 6, 7}));
    in->SetDataType(ftBlob);
    // Only two of the three bytes are offered, and the blob must not reach past them.
    in->SetData(raw, 2);
    EXPECT_EQ(in->AsBlob(), "\x05\x06");
}

TEST(ParamData, UntypedParamsRaise) {
    TParams params;
    TParam* p = params.CreateParam(ftUnknown, "nameless", ptInput);
    try {
        p->GetDataSize();
        // Reached only if GetDataSize returns normally, which would otherwise let the test pass
        // without checking the message.
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'nameless' is of an unknown type");
    }
    char buffer[8] = {};
    EXPECT_THROW(p->GetData(buffer), EDatabaseError);
    EXPECT_THROW(p->SetData(buffer), EDatabaseError);
    // A variant is a known type but has no record form either, so asking for its size raises as
    // well.
    p->SetDataType(ftVariant);
    EXPECT_THROW(p->GetDataSize(), EDatabaseError);
}

}  // namespace
