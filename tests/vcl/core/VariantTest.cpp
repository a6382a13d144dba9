// Variant: type codes, conversions with Delphi's rules (Null, Unassigned, texts,
// Booleans, rounding), comparisons, arithmetic and variant arrays.
#include <gtest/gtest.h>

#include <string>

#include "vcl/Variants.h"

using namespace vcl;

namespace {

// Runs f and returns the text of the cast error it raises. An exception of another type is not
// caught and fails the test, and the fallback text matches no expected message, so a conversion
// that wrongly succeeds shows up as a difference.
std::string CastMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const EVariantTypeCastError& e) {
        return e.Message();
    }
    return "no exception";
}

TEST(Variant, TypeCodesFollowTheStoredType) {
    EXPECT_EQ(VarType(Variant()), varEmpty);
    EXPECT_EQ(VarType(Null()), varNull);
    EXPECT_EQ(VarType(Variant(static_cast<short>(1))), varSmallint);
    EXPECT_EQ(VarType(Variant(1)), varInteger);
    EXPECT_EQ(VarType(Variant(int64_t{1})), varInt64);
    EXPECT_EQ(VarType(Variant(1.5f)), varSingle);
    EXPECT_EQ(VarType(Variant(1.5)), varDouble);
    EXPECT_EQ(VarType(Variant(Currency(1))), varCurrency);
    // The same 1.5 gives varDouble through the constructor above; a date has to be made by
    // VarFromDateTime, as the number alone does not tell them apart.
    EXPECT_EQ(VarType(VarFromDateTime(1.5)), varDate);
    EXPECT_EQ(VarType(Variant("x")), varString);
    EXPECT_EQ(VarType(Variant(true)), varBoolean);
    EXPECT_EQ(VarType(Variant(uint8_t{1})), varByte);
    EXPECT_EQ(VarType(Variant(uint16_t{1})), varWord);
    EXPECT_EQ(VarType(Variant(uint32_t{1})), varLongWord);
    EXPECT_EQ(VarType(Variant(int8_t{1})), varShortInt);
    // 2^63 is one more than the largest int64_t. The constructor raises instead of wrapping to a
    // negative number.
    EXPECT_THROW(Variant(uint64_t{1} << 63), EVariantError);
    EXPECT_TRUE(VarIsNull(Null()));
    EXPECT_TRUE(VarIsEmpty(Variant()));
    // The stored type decides, not the content: a Boolean counts as a number, while the text "1"
    // does not.
    EXPECT_TRUE(VarIsNumeric(Variant(true)));
    EXPECT_FALSE(VarIsNumeric(Variant("1")));
    EXPECT_TRUE(VarIsStr(Variant("1")));
}

TEST(Variant, ConversionsFollowTheClassLibrary) {
    EXPECT_EQ(Variant("12").AsInteger(), 12);
    EXPECT_EQ(Variant(" 12 ").AsInteger(), 12);
    EXPECT_EQ(Variant("1.5").AsInteger(), 2);  // rounds half to even
    EXPECT_EQ(Variant("2.5").AsInteger(), 2);
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant(-2.5).AsInt64(), -2);
    // Raw values are scaled by 10000, so 25000 is 2.5 and the tie goes to the even 2, as it does
    // for Double.
    EXPECT_EQ(Variant(Currency::FromRaw(25000)).AsInteger(), 2);
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_EQ(Variant(false).AsDouble(), 0);
    EXPECT_EQ(Variant("True").AsInteger(), -1);
    EXPECT_TRUE(Variant("true").AsBoolean());
    EXPECT_FALSE(Variant("False").AsBoolean());
    EXPECT_TRUE(Variant("-1").AsBoolean());
    // Rounded half to even, 0.5 would become 0 and so False; the value must be compared with zero
    // before any rounding.
    EXPECT_TRUE(Variant(0.5).AsBoolean());
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_EQ(Variant(1.5).AsString(), "1.5");
    EXPECT_EQ(Variant(0.1f).AsString(), "0.1");  // seven digits for Single
    EXPECT_EQ(Variant(Currency::FromRaw(15000)).AsString(), "1.5");
    // The magnitude is 2^53 + 1, which a double cannot hold, so the text has to be made from the
    // integer itself.
    EXPECT_EQ(Variant(int64_t{-9007199254740993}).AsString(), "-9007199254740993");
    EXPECT_EQ(VarFromDateTime(EncodeDate(2024, 2, 29)).AsString(), "2/29/2024");
    // 1.23456 scaled by 10000 is 12345.6, which is rounded to the raw value 12346 rather than cut
    // off.
    EXPECT_EQ(Variant("1.23456").AsCurrency().Raw(), 12346);
    EXPECT_EQ(Variant(7).AsCurrency().Raw(), 70000);
    EXPECT_DOUBLE_EQ(Variant("2/29/2024").AsDateTime(), EncodeDate(2024, 2, 29));

    // An unassigned variant converts to the neutral value of the target type: 0, an empty text or
    // False.
    EXPECT_EQ(Variant().AsInteger(), 0);
    EXPECT_EQ(Variant().AsString(), "");
    EXPECT_FALSE(Variant().AsBoolean());
    // VarToStr accepts Null and gives an empty text, whereas AsString raises for Null, as the next
    // test but one shows.
    EXPECT_EQ(VarToStr(Null()), "");
    EXPECT_EQ(VarToStr(Variant()), "");
    EXPECT_EQ(VarToStrDef(Null(), "none"), "none");
    EXPECT_EQ(VarToStr(Variant(42)), "42");

    EXPECT_EQ(VarAsType(Variant("42"), varSmallint).VType(), varSmallint);
    EXPECT_EQ(VarAsType(Variant(42), varString).AsString(), "42");
    EXPECT_TRUE(VarAsType(Variant(42), varNull).IsNull());
}

TEST(Variant, FailedConversionsSayWhatFailed) {
    // The message names the stored type first and the requested type second, so these cases pin
    // both the type names and the reason a caller sees.
    EXPECT_EQ(CastMessage([] { Null().AsInteger(); }),
              "Could not convert variant of type (Null) into type (Integer)");
    EXPECT_EQ(CastMessage([] { Null().AsString(); }),
              "Could not convert variant of type (Null) into type (String)");
    EXPECT_EQ(CastMessage([] { Variant("abc").AsInteger(); }),
              "Could not convert variant of type (String) into type (Integer)");
    EXPECT_EQ(CastMessage([] { Variant("abc").AsDouble(); }),
              "Could not convert variant of type (String) into type (Double)");
    EXPECT_EQ(CastMessage([] { Variant("maybe").AsBoolean(); }),
              "Could not convert variant of type (String) into type (Boolean)");
    // A value out of range fails like an unreadable text: 1e10 exceeds the 32-bit Integer, and
    // 70000 below exceeds the Smallint limit of 32767.
    EXPECT_EQ(CastMessage([] { Variant(1e10).AsInteger(); }),
              "Could not convert variant of type (Double) into type (Integer)");
    EXPECT_EQ(CastMessage([] { Variant(70000).AsType(varSmallint); }),
              "Could not convert variant of type (Integer) into type (Smallint)");
    EXPECT_EQ(CastMessage([] { VarArrayOf({1}).AsInteger(); }),
              "Could not convert variant of type (Array Variant) into type (Integer)");
    EXPECT_EQ(CastMessage([] { Variant("x").AsDateTime(); }),
              "Could not convert variant of type (String) into type (Date)");
    EXPECT_THROW(Variant(-1).AsLongWord(), EVariantTypeCastError);
}

TEST(Variant, ComparisonRules) {
    // Null equals Null and nothing else tried here, not even an unassigned variant. Ordering still
    // works: Null comes before a negative number and before an empty text.
    EXPECT_TRUE(Null() == Null());
    EXPECT_FALSE(Null() == Variant(1));
    EXPECT_TRUE(Null() != Variant(0));
    EXPECT_TRUE(Null() < Variant(-100));  // Null orders first
    EXPECT_TRUE(Variant("") > Null());
    EXPECT_FALSE(Null() == Variant());
    EXPECT_TRUE(Variant() == Variant());
    // An unassigned variant takes the neutral value of the other side's type, so it equals both 0
    // and "".
    EXPECT_TRUE(Variant() == Variant(0));
    EXPECT_TRUE(Variant() == Variant(""));
    EXPECT_TRUE(Variant(1) == Variant(1.0));
    EXPECT_TRUE(Variant(Currency(1.5)) == Variant(1.5));
    // A text compared with a number is converted to a number first. As texts, "10" would sort
    // before "9".
    EXPECT_TRUE(Variant("10") > Variant(9));  // numeric, not textual
    EXPECT_TRUE(Variant(9) < Variant("10"));
    EXPECT_TRUE(Variant("1.0") == Variant(1));
    EXPECT_TRUE(Variant("abc") == Variant("abc"));
    EXPECT_TRUE(Variant("abc") < Variant("abd"));
    EXPECT_FALSE(Variant("a") == Variant("A"));  // texts compare with case
    EXPECT_TRUE(Variant(true) == Variant(-1));
    // These are 2^53 + 1 and 2^53, which become the same double; two Int64 values must be compared
    // as integers to stay apart.
    EXPECT_TRUE(Variant(int64_t{9007199254740993}) > Variant(int64_t{9007199254740992}));
    EXPECT_TRUE(VarFromDateTime(2.0) > Variant(1));
    EXPECT_TRUE(Variant(2) >= Variant(2));
    EXPECT_TRUE(Variant(2) <= Variant(3.5));
    EXPECT_EQ(VarCompareValue(Variant(1), Variant(2)), vrLessThan);
    // "abc" has to become a number to be compared with 1, so the failed conversion is raised
    // instead of answering "not equal". The cast to void marks the unused result as intended.
    EXPECT_THROW((void)(Variant("abc") == Variant(1)), EVariantTypeCastError);
    EXPECT_THROW((void)(VarArrayOf({1}) == Variant(1)), EVariantError);
}

TEST(Variant, Arithmetic) {
    Variant three = Variant(1) + Variant(2);
    EXPECT_EQ(three.VType(), varInteger);
    EXPECT_EQ(three.AsInteger(), 3);
    // Two texts are joined, but a text and a number are added, so "2" + 3 gives 5 and not "23".
    EXPECT_EQ((Variant("a") + Variant("b")).AsString(), "ab");
    EXPECT_EQ((Variant("2") + Variant(3)).AsDouble(), 5);
    EXPECT_TRUE((Null() + Variant(1)).IsNull());
    EXPECT_DOUBLE_EQ((Variant(1) / Variant(2)).AsDouble(), 0.5);
    // The sum does not fit into 32 bits, so the result widens to Int64 instead of wrapping; the
    // smaller sum above keeps the type Integer.
    Variant big = Variant(2147483647) + Variant(1);
    EXPECT_EQ(big.VType(), varInt64);
    EXPECT_EQ(big.AsInt64(), 2147483648LL);
    // The operand with the more special type decides the type of the result: Currency times
    // Integer stays Currency, and a date plus Integer stays a date.
    EXPECT_EQ((Variant(Currency(1.5)) * Variant(2)).VType(), varCurrency);
    EXPECT_EQ((VarFromDateTime(1.0) + Variant(1)).VType(), varDate);
    EXPECT_EQ((-Variant(5)).AsInteger(), -5);
    EXPECT_THROW(Variant(1) / Variant(0), EZeroDivide);
    Variant sum = 10;
    sum += 5;
    EXPECT_EQ(sum.AsInteger(), 15);
}

TEST(VariantArray, BoundsElementsAndCopies) {
    Variant values = VarArrayOf({1, "a", Null()});
    EXPECT_TRUE(VarIsArray(values));
    EXPECT_EQ(VarType(values), varArray | varVariant);
    EXPECT_EQ(VarArrayDimCount(values), 1);
    // The second argument is the dimension, counted from 1, while the elements of VarArrayOf are
    // counted from 0.
    EXPECT_EQ(VarArrayLowBound(values, 1), 0);
    EXPECT_EQ(VarArrayHighBound(values, 1), 2);
    EXPECT_EQ(values[1].AsString(), "a");
    EXPECT_TRUE(values[2].IsNull());
    EXPECT_THROW(values.GetElement(3), EVariantError);
    EXPECT_THROW(values.GetElement(-1), EVariantError);
    EXPECT_THROW(Variant(1).GetElement(0), EVariantError);
    EXPECT_EQ(VarArrayDimCount(Variant(1)), 0);

    Variant copy = values;  // value semantics: the copy has its own elements
    copy.PutElement(0, "changed");
    EXPECT_EQ(values[0].AsInteger(), 1);
    EXPECT_EQ(copy[0].AsString(), "changed");

    // Bounds come as a low and a high value, so this array has the elements 1 to 3. Integer
    // elements start as 0; those of a varVariant array start unassigned, as the grid below shows.
    Variant ints = VarArrayCreate({1, 3}, varInteger);
    EXPECT_EQ(ints.GetElement(1).VType(), varInteger);
    EXPECT_EQ(ints.GetElement(1).AsInteger(), 0);
    ints.PutElement(2, "42");  // stored as the element type
    EXPECT_EQ(ints.GetElement(2).VType(), varInteger);
    EXPECT_EQ(ints.GetElement(2).AsInteger(), 42);
    // The conversion fails before anything is stored: element 2 still reads 42 further down.
    EXPECT_THROW(ints.PutElement(2, "x"), EVariantTypeCastError);
    EXPECT_THROW(ints.GetElement(0), EVariantError);
    // The argument is the new high bound, not a count. Elements already there keep their values
    // and the added ones start as 0.
    VarArrayRedim(ints, 5);
    EXPECT_EQ(VarArrayHighBound(ints, 1), 5);
    EXPECT_EQ(ints.GetElement(2).AsInteger(), 42);
    EXPECT_EQ(ints.GetElement(5).AsInteger(), 0);

    // Two pairs of bounds give two dimensions, 0 to 1 and 10 to 12. An element needs one index per
    // dimension, in the same order; a single index raises.
    Variant grid = VarArrayCreate({0, 1, 10, 12}, varVariant);
    EXPECT_EQ(VarArrayDimCount(grid), 2);
    grid.PutElement({1, 11}, "x");
    EXPECT_EQ(grid.GetElement({1, 11}).AsString(), "x");
    EXPECT_TRUE(grid.GetElement({0, 11}).IsEmpty());
    EXPECT_THROW(grid.GetElement({2, 11}), EVariantError);
    EXPECT_THROW(grid.GetElement(1), EVariantError);
    EXPECT_EQ(VarArrayHighBound(grid, 2), 12);
    EXPECT_THROW(VarArrayHighBound(grid, 3), EVariantError);

    // With a high bound of -1, a loop from 0 to the high bound does not run at all for an empty
    // array.
    EXPECT_EQ(VarArrayHighBound(VarArrayOf({}), 1), -1);
    // A low bound without its high bound is refused.
    EXPECT_THROW(VarArrayCreate({0}, varInteger), EVariantError);
}

}  // namespace
