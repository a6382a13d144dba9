// Platform services: iconv conversions with invalid input, dynamic loading failures,
// the tick, the code page and the main thread's id.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <string>
#include <thread>

#include "vcl/PlatformServices.h"
#include "vcl/SysUtils.h"

using namespace vcl;

namespace {

// Checks the thin layer over the operating system: text conversion between character sets, shared
// libraries, the millisecond tick, code pages and the main thread's id. Failures are tested as
// closely as successes, since callers depend on the error text and on null or false results. The
// locale is state of the whole process, so the test that changes it puts it back.
TEST(Charsets, ConvertsBetweenUtf8AndLatin1) {
    const std::string utf8 =
        "Gr\xC3\xBC\xC3\x9F"
        "e";  // Grüße
    const std::string latin1 =
        "Gr\xFC\xDF"
        "e";
    EXPECT_EQ(ConvertCharset("UTF-8", "ISO-8859-1", utf8), latin1);
    EXPECT_EQ(ConvertCharset("ISO-8859-1", "UTF-8", latin1), utf8);
    // A lone 0xFF is not valid UTF-8, so it would raise an error if a conversion were really run.
    EXPECT_EQ(ConvertCharset("utf8", "UTF-8", "\xFF"), "\xFF");  // same set: unchanged
    EXPECT_EQ(ConvertCharset("UTF-8", "ISO-8859-1", ""), "");
    // The word takes 7 bytes in UTF-8 but 5 in Latin-1, so the result has 100000 + 5 bytes.
    std::string big(100000, 'x');
    big += utf8;
    EXPECT_EQ(ConvertCharset("UTF-8", "ISO-8859-1", big).size(), 100005u);
}

TEST(Charsets, BadInputIsReportedNotCrashed) {
    try {
        ConvertCharset("UTF-8", "ISO-8859-1", "ab\xE2\x82\xAC");  // the euro sign has no Latin-1 form
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_NE(e.Message().find("UTF-8"), std::string::npos);
        EXPECT_NE(e.Message().find("ISO-8859-1"), std::string::npos);
        // The offset counts from zero: "ab" fills bytes 0 and 1, so the euro sign starts at byte
        // 2.
        EXPECT_NE(e.Message().find("byte 2"), std::string::npos) << e.Message();
    }
    // With the last argument true, the three bytes of the euro sign become one question mark and
    // conversion goes on.
    EXPECT_EQ(ConvertCharset("UTF-8", "ISO-8859-1",
                             "ab\xE2\x82\xAC"
                             "c",
                             true),
              "ab?c");
    EXPECT_THROW(ConvertCharset("UTF-8", "ISO-8859-1",
                                "a\xFF"
                                "b"),
                 EConvertError);
    EXPECT_EQ(ConvertCharset("UTF-8", "ISO-8859-1",
                             "a\xFF"
                             "b",
                             true),
              "a?b");
    EXPECT_THROW(ConvertCharset("UTF-8", "ISO-8859-1", "a\xC3"), EConvertError);  // cut short
    EXPECT_THROW(ConvertCharset("NO-SUCH-SET", "UTF-8", "a"), EConvertError);
    std::string result, error;
    // The Try form returns false and fills the error text instead of raising.
    EXPECT_FALSE(TryConvertCharset("UTF-8", "ISO-8859-1", "\xFF", result, error));
    EXPECT_FALSE(error.empty());
}

TEST(Modules, MissingFileReportsTheLoadersError) {
    ModuleHandle h = LoadModule("/nonexistent/libdoesnotexist.so");
    EXPECT_EQ(h, nullptr);
    EXPECT_NE(LastModuleError().find("libdoesnotexist.so"), std::string::npos) << LastModuleError();
    // A null handle is answered with null or false, not with a crash.
    EXPECT_EQ(GetModuleSymbol(nullptr, "x"), nullptr);
    EXPECT_FALSE(FreeModule(nullptr));
}

TEST(Modules, LoadsLooksUpAndFrees) {
    // The C library is found by its bare name, without a path.
    ModuleHandle h = LoadModule("libc.so.6");
    ASSERT_NE(h, nullptr) << LastModuleError();
    EXPECT_NE(GetModuleSymbol(h, "strlen"), nullptr);
    EXPECT_EQ(GetModuleSymbol(h, "no_such_symbol_here"), nullptr);
    EXPECT_NE(LastModuleError().find("no_such_symbol_here"), std::string::npos);
    EXPECT_TRUE(FreeModule(h));
}

TEST(Platform, TickCodePageAndMainThread) {
    uint32_t t1 = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint32_t elapsed = GetTickCount() - t1;  // unsigned: right across the wrap too
    // One less than the 20 ms slept allows for tick rounding; the wide upper limit allows for a
    // busy machine.
    EXPECT_GE(elapsed, 19u);
    EXPECT_LT(elapsed, 10000u);

    EXPECT_EQ(GetACP(), 65001u);  // the tests run without a locale: UTF-8
    EXPECT_EQ(ProcessCharset(), "UTF-8");
    // Null means the system lacks this locale, and then the check is skipped.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
        EXPECT_EQ(ProcessCharset(), "UTF-8");  // read from the locale this time
        EXPECT_EQ(GetACP(), 65001u);
        // Restored because later tests in the same process expect the plain locale.
        std::setlocale(LC_CTYPE, "C");
    }
    EXPECT_EQ(CodePageOfCharset("iso-8859-1"), 28591u);
    EXPECT_EQ(CodePageOfCharset("windows-1251"), 1251u);
    EXPECT_EQ(CodePageOfCharset("nothing"), 0u);
    EXPECT_EQ(CharsetOfCodePage(1252), "CP1252");

    // On Linux the main thread's id equals the process id.
    EXPECT_EQ(MainThreadIdText(), std::to_string(::getpid()));
    uint64_t fromThread = 0;
    // Asked from a second thread, the function must still give the main thread's id, not the
    // caller's.
    std::thread([&] { fromThread = MainThreadId(); }).join();
    EXPECT_EQ(fromThread, MainThreadId());
}

}  // namespace
