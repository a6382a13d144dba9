// Text helpers: trimming, case mapping of UTF-8 text, comparison, quoting, searching,
// zero-terminated copies and file-name parts.
#include <gtest/gtest.h>

#include <string>

#include "vcl/SysUtils.h"

using namespace vcl;

namespace {

// The Ansi functions map whole UTF-8 characters, while UpperCase leaves every byte of a non-ASCII
// character as it is.
TEST(Text, TrimAndCase) {
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    EXPECT_EQ(UpperCase("abc\xC3\xA9"), "ABC\xC3\xA9");                                // ASCII only
    EXPECT_EQ(AnsiUpperCase("abc\xC3\xA9\xC3\xBF"), "ABC\xC3\x89\xC5\xB8");            // éÿ -> ÉŸ
    EXPECT_EQ(AnsiUpperCase("\xD0\xBF\xD1\x80\xD0\xB8"), "\xD0\x9F\xD0\xA0\xD0\x98");  // при -> ПРИ
    // The literals are split because a hex escape takes in every hex digit that follows: "\x9CBER"
    // would read B and E as part of the escape.
    EXPECT_EQ(AnsiLowerCase("\xC3\x9C"
                            "BER"),
              "\xC3\xBC"
              "ber");
    EXPECT_EQ(AnsiUpperCase("a\xFF"
                            "b"),
              "A\xFF"
              "B");  // invalid bytes pass through
    EXPECT_EQ(AnsiCompareText("\xC3\x9C"
                              "ber",
                              "\xC3\xBC"
                              "BER"),
              0);
    // Without case folding 'a' (97) sorts after 'A' (65) and the result would be positive; it is
    // negative because 'c' is compared with 'd'.
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_TRUE(SameText("Table", "TABLE"));
    EXPECT_GT(AnsiCompareStr("b", "a"), 0);
    EXPECT_NE(AnsiCompareStr("a", "A"), 0);
}

TEST(Text, QuotingAndSearching) {
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(AnsiQuotedStr("a\"b", '"'), "\"a\"\"b\"");
    // The pointer is passed by reference and moved behind the closing quote, so the caller can go
    // on parsing there. The doubled quote counts as one character of the text and does not end it.
    const char* p = "'it''s' rest";
    EXPECT_EQ(AnsiExtractQuotedStr(p, '\''), "it's");
    EXPECT_STREQ(p, " rest");
    // Without an opening quote nothing is consumed: the result is empty and the pointer stays.
    // AnsiDequotedStr below returns such a text unchanged instead.
    const char* q = "no quote";
    EXPECT_EQ(AnsiExtractQuotedStr(q, '\''), "");
    EXPECT_STREQ(q, "no quote");
    EXPECT_EQ(AnsiDequotedStr("'a''b'", '\''), "a'b");
    EXPECT_EQ(AnsiDequotedStr("plain", '\''), "plain");
    // Positions count from 1, which leaves 0 free to mean "not found"; an empty search text is
    // also reported as not found.
    EXPECT_EQ(Pos("b", "abc"), 2u);
    EXPECT_EQ(Pos("x", "abc"), 0u);
    EXPECT_EQ(Pos("", "abc"), 0u);
    EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
    EXPECT_EQ(Copy("abc", 5, 1), "");
    EXPECT_EQ(StringReplace("aXbxc", "x", "-", {rfReplaceAll, rfIgnoreCase}), "a-b-c");
    // With no flags the search is case-sensitive and stops after one match, so 'X' is passed over
    // and the later 'x' is replaced.
    EXPECT_EQ(StringReplace("aXbxc", "x", "-", {}), "aXb-c");
    EXPECT_TRUE(IsValidIdent("_Table1"));
    EXPECT_FALSE(IsValidIdent("1Table"));
    EXPECT_FALSE(IsValidIdent(""));
    EXPECT_TRUE(StrToBool("True"));
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false, true), "False");
    EXPECT_THROW(StrToBool("maybe"), EConvertError);
}

TEST(Text, ZeroTerminatedCopiesNeverOverflow) {
    char small[4];
    // The array form takes its limit from the array: 4 bytes hold 3 characters and the zero.
    StrPLCopy(small, std::string("abcdef"));
    EXPECT_STREQ(small, "abc");
    char buf[10];
    // An explicit limit counts characters without the zero, so 3 writes "hel" and a fourth byte.
    StrPLCopy(buf, "hello", 3);
    EXPECT_STREQ(buf, "hel");
    StrLCopy(buf, "xy", 5);
    EXPECT_STREQ(buf, "xy");
    StrLCopy(buf, nullptr, 5);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(StrPas(nullptr), "");
    EXPECT_EQ(StrLen("abc"), 3u);
    EXPECT_EQ(StrIComp("abc", "ABC"), 0);
    EXPECT_LT(StrComp("abc", "abd"), 0);
    EXPECT_EQ(StrLIComp("abcX", "ABCy", 3), 0);
}

TEST(Text, FileNameParts) {
    EXPECT_EQ(ExtractFileName("/usr/lib/libdblib7.so"), "libdblib7.so");
    EXPECT_EQ(ExtractFileName("C:\\dir\\DBLIB7.DLL"), "DBLIB7.DLL");
    EXPECT_EQ(ExtractFilePath("/usr/lib/libdblib7.so"), "/usr/lib/");
    EXPECT_EQ(ExtractFileExt("DBLIB7.DLL"), ".DLL");
    // The dot belongs to a folder name, so the search for an extension must not go back past the
    // last separator.
    EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
    EXPECT_EQ(ChangeFileExt("DBLIB7.DLL", ".so"), "DBLIB7.so");
    EXPECT_FALSE(FileExists("/nonexistent/file"));
    EXPECT_FALSE(FileExists("/tmp"));  // a folder is not a file
}

}  // namespace

namespace {

TEST(Sets, EnumAndCharacterSets) {
    TReplaceFlags flags{rfIgnoreCase};
    EXPECT_TRUE(flags.Contains(rfIgnoreCase));
    EXPECT_FALSE(flags.Contains(rfReplaceAll));
    flags.Include(rfReplaceAll).Exclude(rfIgnoreCase);
    EXPECT_EQ(flags, TReplaceFlags{rfReplaceAll});
    // <= tests for a subset. The extra parentheses keep the preprocessor from splitting the
    // macro's argument at the comma inside the braces.
    EXPECT_TRUE((TReplaceFlags{rfReplaceAll} <= TReplaceFlags{rfReplaceAll, rfIgnoreCase}));
    EXPECT_TRUE(
        (TReplaceFlags{rfReplaceAll, rfIgnoreCase} - TReplaceFlags{rfReplaceAll}).Contains(rfIgnoreCase));

    TSysCharSet letters = TSysCharSet::Range('A', 'Z') + TSysCharSet{'_'};
    EXPECT_TRUE(letters.Contains('Q'));
    EXPECT_TRUE(letters.Contains('_'));
    EXPECT_FALSE(letters.Contains('a'));
    // '\xFF' is negative where char is signed, so it must be taken as an unsigned value to find
    // its place in the set. The check of '\x7F' shows that the top bit is not dropped.
    TSysCharSet high{'\xFF'};
    EXPECT_TRUE(high.Contains('\xFF'));
    EXPECT_FALSE(high.Contains('\x7F'));
}

}  // namespace
