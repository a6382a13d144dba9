// Packing parameter values into descriptor variables, and output values back
// into a parameter record, without a server.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "EngineErrors.h"
#include "StatementParams.h"

namespace dorvane {
namespace {

struct TextCase {
    const char* name;
    uint16_t fldType;
    std::vector<uint8_t> value;
    const char* expected;
};

// Copies the value's bytes in the machine's own order, which is the form in which a parameter slot
// holds it.
template <class T>
std::vector<uint8_t> Bytes(T v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// The terminating zero is part of the value, so the length passed to packing is one more than the
// number of characters.
std::vector<uint8_t> Text(const std::string& s) {
    std::vector<uint8_t> b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

class Packing : public ::testing::Test {
  protected:
    // Packs into a variable with a 250-byte own buffer, as the descriptor's
    // filling gives it.
    std::string Pack(uint16_t fldType, const std::vector<uint8_t>& value) {
        // The variable is reset for each call, but spill_ is kept, so a later call meets whatever
        // an earlier long value left there. The 'Z' filling makes a missing terminator visible as
        // stray letters in the result.
        var_ = SQLVAR{};
        var_.sqltype = DT_STRING;
        var_.sqllen = kParamTextLength;
        own_.assign(kParamTextLength, 'Z');
        var_.sqldata = own_.data();
        PackParamValue(1, fldType, static_cast<uint16_t>(value.size()), value.data(), var_, own_.data(),
                       own_.size(), spill_);
        // The text ends at the first zero byte. For dates and counted data it means nothing, and
        // those tests read var_ instead; its pointer stays valid because the buffers are members
        // of the fixture.
        return static_cast<const char*>(var_.sqldata);
    }

    SQLVAR var_{};
    std::vector<char> own_;
    std::vector<char> spill_;
};

TEST_F(Packing, ValuesBecomeTextByType) {
    // Unsigned 32-bit values go through a signed reading, so 0xFFFFFFFF becomes -1, while 65535
    // stays positive as a uint16. A fldBCD parameter arrives as a double, not as packed digits.
    // Floats carry at most 15 significant digits, so 1/3 ends after fifteen threes.
    const TextCase cases[] = {
        {"bool true", vcl::fldBOOL, {1, 0}, "TRUE"},
        {"bool false", vcl::fldBOOL, {0, 0}, "FALSE"},
        {"int16 negative", vcl::fldINT16, Bytes<int16_t>(-3), "-3"},
        {"int32", vcl::fldINT32, Bytes<int32_t>(-2147483647 - 1), "-2147483648"},
        {"uint16", vcl::fldUINT16, Bytes<uint16_t>(65535), "65535"},
        {"uint32 read as signed", vcl::fldUINT32, Bytes<uint32_t>(0xFFFFFFFFu), "-1"},
        {"float", vcl::fldFLOAT, Bytes(1234.5), "1234.5"},
        {"bcd as float", vcl::fldBCD, Bytes(-0.125), "-0.125"},
        {"15 significant digits", vcl::fldFLOATIEEE, Bytes(1.0 / 3.0), "0.333333333333333"},
        {"large float", vcl::fldFLOAT, Bytes(1e20), "1E+20"},
        {"text", vcl::fldZSTRING, Text("Zoë's"), "Zoë's"},
        {"empty text", vcl::fldZSTRING, Text(""), ""},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(Pack(c.fldType, c.value), c.expected) << c.name;
        EXPECT_EQ(var_.sqltype, DT_STRING) << c.name;
    }
}

TEST_F(Packing, DecimalPointIsAlwaysAPeriod) {
    // A locale with a decimal comma must not change what is sent.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old != nullptr ? old : "C";
    // Where the machine lacks the comma locale, the check still runs in the C locale.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        std::setlocale(LC_NUMERIC, "C");
    }
    EXPECT_EQ(Pack(vcl::fldFLOAT, Bytes(2.5)), "2.5");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(Packing, DatesGoAsTimestampStructures) {
    // Day number of 18 December 2026 (1 January of year 1 is day 1).
    const int32_t day = 739968;
    Pack(vcl::fldDATE, Bytes(day));
    // The type is asserted first, because the bytes may be read as a date structure only when the
    // variable says so.
    ASSERT_EQ(var_.sqltype, DT_TIMESTAMP_STRUCT);
    SQLDATETIME dt{};
    // Copying avoids any demand on the alignment of the character buffer behind sqldata.
    std::memcpy(&dt, var_.sqldata, sizeof dt);
    EXPECT_EQ(dt.year, 2026);
    EXPECT_EQ(dt.month, 11);  // months count from 0
    EXPECT_EQ(dt.day, 18);
    EXPECT_EQ(dt.hour, 0);
    EXPECT_EQ(dt.minute, 0);

    // 49530000 milliseconds are 13 × 3600000 + 45 × 60000 + 30 × 1000, that is 13:45:30.
    Pack(vcl::fldTIME, Bytes<int32_t>(49530000));
    std::memcpy(&dt, var_.sqldata, sizeof dt);
    EXPECT_EQ(dt.hour, 13);
    EXPECT_EQ(dt.minute, 45);
    EXPECT_EQ(dt.second, 30);
}

TEST_F(Packing, TextThatDoesNotFitTheVariableIsSentWhole) {
    // The lengths lie on both sides of the switch: from 248 characters on, the text must sit in a
    // buffer other than the variable's own, although 248 and a terminator would still fit in 250
    // bytes.
    for (size_t n : {247u, 248u, 1000u, 32765u}) {
        const std::string text(n, 'q');
        EXPECT_EQ(Pack(vcl::fldZSTRING, Text(text)), text) << n;
        if (n >= 248) {
            EXPECT_NE(var_.sqldata, own_.data()) << n;
        }
    }
    // Back to a short text: the variable's own buffer again, nothing left
    // of the long one.
    EXPECT_EQ(Pack(vcl::fldZSTRING, Text("ab")), "ab");
    EXPECT_EQ(var_.sqldata, own_.data());
    EXPECT_EQ(var_.sqllen, kParamTextLength);
}

TEST_F(Packing, TooLongTextAndTypesWithoutConversionAreRefused) {
    EXPECT_THROW(Pack(vcl::fldZSTRING, Text(std::string(kParamLongestText + 1, 'x'))), EASAException);
    // The refusal must name the parameter, so the message is searched for the number 1 that Pack
    // passes. ADD_FAILURE records a missing exception and lets the loop go on to the next type.
    for (uint16_t type : {vcl::fldUNKNOWN, vcl::fldBYTES, vcl::fldVARBYTES}) {
        try {
            Pack(type, std::vector<uint8_t>(8, 0));
            ADD_FAILURE() << type;
        } catch (const EASAException& e) {
            EXPECT_NE(e.GetNativeErrorMsg().find("Parameter 1"), std::string::npos) << e.GetNativeErrorMsg();
        }
    }
}

TEST_F(Packing, ReferencesSendTheBytesTheyName) {
    // The zero byte after 300 letters would end a C string, so the full 305 bytes arrive only if
    // the stored size is used.
    const std::string memo = std::string(300, 'm') + '\0' + "tail";
    std::vector<uint8_t> slot(kParamReferenceSize, 0);
    // The reference holds a pointer into memo, so memo must stay alive and unchanged until the
    // value is packed.
    const TParamReference ref{memo.data(), static_cast<uint32_t>(memo.size())};
    std::memcpy(slot.data(), &ref, sizeof ref);
    ASSERT_TRUE(IsParamReference(vcl::fldZSTRING, kParamReferenceSize, slot.data()));
    for (uint16_t type : {vcl::fldZSTRING, vcl::fldBLOB}) {
        Pack(type, slot);
        ASSERT_EQ(var_.sqltype, DT_VARCHAR);
        // A DT_VARCHAR buffer starts with a two-byte count, and the data follows at offset 2
        // without needing a terminator.
        uint16_t count = 0;
        std::memcpy(&count, var_.sqldata, 2);
        ASSERT_EQ(count, memo.size());
        EXPECT_EQ(std::string(static_cast<const char*>(var_.sqldata) + 2, count), memo);
    }
    // A text of 15 characters has the slot size of a reference and stays text.
    const std::vector<uint8_t> fifteen = Text("fifteen chars!!");
    // Fifteen characters and the terminator make 16 bytes, so size alone cannot tell a text from a
    // reference; the content of the slot has to decide.
    ASSERT_EQ(fifteen.size(), kParamReferenceSize);
    EXPECT_FALSE(IsParamReference(vcl::fldZSTRING, kParamReferenceSize, fifteen.data()));
    EXPECT_EQ(Pack(vcl::fldZSTRING, fifteen), "fifteen chars!!");
}

TEST(OutputValues, StoredInTheirLogicalForms) {
    struct Case {
        uint16_t fldType;
        int16_t sqlType;
    };
    for (const Case& c : {Case{vcl::fldINT32, DT_INT}, Case{vcl::fldINT16, DT_SMALLINT},
                          Case{vcl::fldFLOAT, DT_DOUBLE}, Case{vcl::fldBOOL, DT_BIT},
                          Case{vcl::fldDATE, DT_TIMESTAMP_STRUCT}, Case{vcl::fldZSTRING, DT_STRING}}) {
        // Both outputs start at 0, and only the type is compared; the length is not checked here.
        int16_t type = 0;
        int16_t len = 0;
        OutputVariableType(c.fldType, 20, type, len);
        EXPECT_EQ(type, c.sqlType) << c.fldType;
    }
    SQLVAR var{};
    int32_t i = -42;
    var.sqldata = &i;
    // One slot serves all the stores below, so each check reads what the latest call wrote.
    uint8_t slot[20] = {};
    ASSERT_TRUE(StoreOutputValue(vcl::fldINT32, 4, var, slot));
    int32_t back = 0;
    std::memcpy(&back, slot, 4);
    EXPECT_EQ(back, -42);

    char text[] = "a text longer than its slot";
    var.sqldata = text;
    // A slot of 7 bytes takes six characters and the terminator, so the text is cut to "a text"
    // and not refused.
    ASSERT_TRUE(StoreOutputValue(vcl::fldZSTRING, 7, var, slot));
    EXPECT_STREQ(reinterpret_cast<char*>(slot), "a text");

    SQLDATETIME dt{};
    dt.year = 1999;
    // Months count from 0 here, so 11 is December, and 31 December 1999 is day 730119.
    dt.month = 11;
    dt.day = 31;
    var.sqldata = &dt;
    ASSERT_TRUE(StoreOutputValue(vcl::fldDATE, 4, var, slot));
    std::memcpy(&back, slot, 4);
    EXPECT_EQ(back, 730119);
    // A type that has no stored form is reported by the return value, not by an exception.
    EXPECT_FALSE(StoreOutputValue(vcl::fldBLOB, 16, var, slot));
}

}  // namespace
}  // namespace dorvane
