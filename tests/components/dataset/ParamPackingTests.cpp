// The packed parameter record and the liveness a statement text asks for:
// pure functions, tested without a server.
#include <gtest/gtest.h>

#include <cstring>

#include "ASADbTables.h"

namespace dorvane {
namespace {

using namespace vcl;

// Checks the byte layout PackParams makes from a parameter list, the liveness QueryLiveness reads
// out of a statement, and the stream form of stored parameters. PackParams gets a null first
// argument and the queries are never opened, so nothing connects. The expected offsets are worked
// out by hand from the sizes of the values before them. At copies a value out instead of casting
// the pointer, because packed offsets such as 14 are not aligned for an 8-byte type.
template <class T>
T At(const std::vector<uint8_t>& record, size_t offset) {
    T v;
    std::memcpy(&v, record.data() + offset, sizeof v);
    return v;
}

TEST(ParamPackingTest, ValuesFollowEachOtherAndNullsShareTheLastWord) {
    TParams params;
    params.CreateParam(ftInteger, "a", ptInput)->SetAsInteger(-5);
    params.CreateParam(ftString, "b", ptInput)->SetAsString("xyz");
    // No value is set, so this parameter is null, yet it still takes its 4 bytes at offset 8.
    TParam* null = params.CreateParam(ftInteger, "c", ptInput);
    params.CreateParam(ftBoolean, "d", ptInput)->SetAsBoolean(true);
    params.CreateParam(ftDateTime, "e", ptInput)->SetAsDateTime(EncodeDate(2000, 1, 1));
    ASSERT_TRUE(null->IsNull());

    const TASAParamRecord packed = PackParams(nullptr, &params);
    ASSERT_EQ(packed.Descs.size(), 5u);
    // 4 + 4 + 4 + 2 + 8 bytes of values and the shared null word.
    ASSERT_EQ(packed.Record.size(), 24u);
    // The null word is the last two bytes, 24 - 2 = 22. Null parameters point to it, while the
    // others have a null offset of 0.
    EXPECT_EQ(At<uint16_t>(packed.Record, 22), 0xFFFF);
    struct Expect {
        uint16_t type, offset, len, nullOffset;
        int16_t units1;
    };
    // Each offset is the sum of the lengths before it: 0, 4, 8, 12, 14. The text "xyz" takes 4
    // bytes with its terminator, but its units count only the 3 characters.
    const Expect expected[] = {
        {fldINT32, 0, 4, 0, 0}, {fldZSTRING, 4, 4, 0, 3},    {fldINT32, 8, 4, 22, 0},
        {fldBOOL, 12, 2, 0, 0}, {fldTIMESTAMP, 14, 8, 0, 0},
    };
    for (size_t i = 0; i < packed.Descs.size(); ++i) {
        SCOPED_TRACE(i);
        const FLDDesc& d = packed.Descs[i];
        // Parameters are matched by position, counted from 1; the name in the descriptor stays
        // empty.
        EXPECT_EQ(d.iFldNum, i + 1);
        EXPECT_EQ(d.szName[0], '\0');
        EXPECT_EQ(d.iFldType, expected[i].type);
        EXPECT_EQ(d.iOffset, expected[i].offset);
        EXPECT_EQ(d.iLen, expected[i].len);
        EXPECT_EQ(d.iNullOffset, expected[i].nullOffset);
        EXPECT_EQ(d.iUnits1, expected[i].units1);
    }
    EXPECT_EQ(At<int32_t>(packed.Record, 0), -5);
    EXPECT_STREQ(reinterpret_cast<const char*>(packed.Record.data() + 4), "xyz");
    // A boolean takes two bytes, and any value but zero counts as true.
    EXPECT_NE(At<int16_t>(packed.Record, 12), 0);
}

TEST(ParamPackingTest, LongTextsMemosAndBlobsTravelByReference) {
    TParams params;
    const std::string longText(300, 'L');
    TParam* text = params.CreateParam(ftString, "t", ptInput);
    text->SetAsString(longText);
    TParam* shortMemo = params.CreateParam(ftMemo, "m", ptInput);
    shortMemo->SetAsMemo("memo");
    TParam* blob = params.CreateParam(ftBlob, "b", ptInput);
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once.
    blob->SetAsBlob(std::string("\x00\x01\x02", 3));
    TParam* exact = params.CreateParam(ftString, "e", ptInput);
    // 255 characters is the longest text still stored in the record itself, as 256 bytes with the
    // terminator; the 300 characters above are past that limit.
    exact->SetAsString(std::string(255, 'e'));

    EXPECT_EQ(GetParamDataSize(text), kParamReferenceSlot);
    EXPECT_EQ(GetParamDataSize(shortMemo), kParamReferenceSlot);
    EXPECT_EQ(GetParamDataSize(blob), kParamReferenceSlot);
    EXPECT_EQ(GetParamDataSize(exact), 256);

    const TASAParamRecord packed = PackParams(nullptr, &params);
    // Three 16-byte references, the 256-byte inline text and the null word make 306 bytes.
    ASSERT_EQ(packed.Record.size(), 16u * 3 + 256 + 2);
    const auto ref = [&](size_t offset) {
        TASAParamReference r{};
        std::memcpy(&r, packed.Record.data() + offset, sizeof r);
        return r;
    };
    EXPECT_EQ(std::string(ref(0).Data, ref(0).Length), longText);
    // The reference points into the parameter's own string, not to a copy. The parameters must
    // therefore stay alive and unchanged for as long as the packed record is used.
    EXPECT_EQ(ref(0).Data, text->NativeStr().c_str());
    EXPECT_EQ(std::string(ref(16).Data, ref(16).Length), "memo");
    EXPECT_EQ(ref(32).Length, 3u);
    EXPECT_EQ(std::memcmp(ref(32).Data, "\x00\x01\x02", 3), 0);
    EXPECT_EQ(packed.Descs[2].iFldType, fldBLOB);
    EXPECT_EQ(packed.Descs[2].iSubType, fldstBINARY);
    EXPECT_EQ(packed.Descs[1].iSubType, fldstMEMO);
    // The inline text starts after the three references, at 3 * 16 = 48.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(packed.Record.data() + 48)), std::string(255, 'e'));
}

// The engine's record size is 16-bit: a larger record would wrap to a short
// buffer that the values then overrun. It is refused before anything is sent.
TEST(ParamPackingTest, ARecordPastSixtyFourKilobytesIsRefused) {
    // The cases sit on both sides of 65535. 255 texts of 255 give 255 * 256 + 2 = 65282 and fit;
    // one more gives 65538, which would wrap to 2 in 16 bits. 300 texts of 250 give 75302 and are
    // refused; 4095 texts of 15 give 65522 and fit.
    struct Case {
        int count;
        int length;  // of each text
        bool fits;
    };
    // 255-character texts take 256 bytes; the record adds its null word.
    const Case cases[] = {{255, 255, true}, {256, 255, false}, {300, 250, false}, {4095, 15, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        TParams params;
        for (int i = 0; i < c.count; ++i)
            params.CreateParam(ftString, "p" + std::to_string(i), ptInput)
                ->SetAsString(std::string(c.length, 'x'));
        if (c.fits) {
            const TASAParamRecord packed = PackParams(nullptr, &params);
            EXPECT_EQ(packed.Record.size(), static_cast<size_t>(c.count) * (c.length + 1) + 2);
        } else {
            // The exception is caught by hand because its message is checked too: it has to state
            // the limit.
            try {
                PackParams(nullptr, &params);
                ADD_FAILURE() << "packed";
            } catch (const EDatabaseError& e) {
                EXPECT_NE(std::string(e.what()).find("65535"), std::string::npos) << e.what();
            }
        }
    }
}

TEST(ParamPackingTest, AParameterWithoutATypeIsNamed) {
    TParams params;
    params.CreateParam(ftInteger, "fine", ptInput)->SetAsInteger(1);
    // Created with no type and given no value, so there is nothing from which a size or field type
    // could be chosen.
    params.CreateParam(ftUnknown, "untyped", ptInput);
    try {
        PackParams(nullptr, &params);
        ADD_FAILURE() << "packed";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("untyped"), std::string::npos) << e.what();
    }
}

// Liveness 1 is a live result, 2 a read-only one. Commas in the select list or after WHERE do not
// count. Without a WHERE the search runs to the end of the text, so "ORDER BY x, y" gives 2 even
// for a single table, while "IN (1, 2)" after a WHERE still gives 1. A text with no FROM gives 2,
// keywords match in either case, and nothing is live unless it was requested.
TEST(QueryLivenessTest, CommasBetweenFromAndWhereMakeAResultReadOnly) {
    struct Case {
        const char* sql;
        bool requestLive;
        int liveness;
    };
    const Case cases[] = {
        {"SELECT a, b FROM t WHERE c = 1", true, 1},
        {"SELECT * FROM a, b", true, 2},
        {"SELECT * FROM t ORDER BY x, y", true, 2},
        {"SELECT * FROM t WHERE x IN (1, 2)", true, 1},
        {"SELECT 1, 2", true, 2},
        {"select * from t", false, 2},
        {"select * from t", true, 1},
        {"Select * From t Where a = 1, 2", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(QueryLiveness(c.sql, c.requestLive), c.liveness);
    }
}

}  // namespace
}  // namespace dorvane

namespace dorvane {
namespace {

// Stored parameters come from a form file: damaged or hostile bytes end in
// an error, never in a read past the data or an undefined conversion.
TEST(StoredParamsTest, DamagedStoredParametersAreRefused) {
    TASAQuery source(nullptr);
    // With ParamCheck off the list is filled by hand and is not derived from a statement text.
    source.SetParamCheck(false);
    vcl::TParams* params = source.Params();
    params->CreateParam(vcl::ftInteger, "i", vcl::ptInput)->SetAsInteger(7);
    params->CreateParam(vcl::ftString, "s", vcl::ptInput)->SetAsString("text");
    params->CreateParam(vcl::ftDateTime, "d", vcl::ptInput)->SetAsDateTime(vcl::EncodeDate(2020, 5, 6));
    params->CreateParam(vcl::ftCurrency, "c", vcl::ptInput)->SetAsCurrency(vcl::Currency(12.5));
    // Left without a value, so the stream holds a null parameter as well.
    params->CreateParam(vcl::ftVarBytes, "v", vcl::ptInput);
    vcl::TMemoryStream good;
    source.WriteParamData(good);
    const std::string valid(static_cast<const char*>(good.Memory()), static_cast<size_t>(good.Size()));

    TASAQuery target(nullptr);
    target.SetParamCheck(false);
    // Feeds bytes to the same target each time and tells whether they were accepted. Only the
    // library's own exceptions count as a refusal; an exception of another kind leaves the lambda
    // and fails the test.
    const auto read = [&](const std::string& bytes) {
        vcl::TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        // Writing leaves the position at the end, so it goes back to the start before the read.
        stream.SetPosition(0);
        try {
            target.ReadParamData(stream);
            return true;
        } catch (const vcl::Exception&) {
            return false;
        }
    };
    ASSERT_TRUE(read(valid));
    EXPECT_EQ(target.ParamByName("d")->AsDateTime(), vcl::EncodeDate(2020, 5, 6));
    // Every cut of the valid data is refused.
    for (size_t n = 0; n < valid.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(read(valid.substr(0, n)));
    }
    // Every byte changed in turn to each of a few values, and random data.
    uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (size_t at = 0; at < valid.size(); ++at) {
        for (uint8_t value : {uint8_t{0}, uint8_t{0x7F}, uint8_t{0xFF}, next()}) {
            std::string bytes = valid;
            bytes[at] = static_cast<char>(value);
            // The result is ignored on purpose: a changed byte may still give valid data, such as
            // another integer value. What counts is that the read ends normally or with a library
            // exception.
            read(bytes);
        }
    }
    for (int i = 0; i < 500; ++i) {
        // Lengths run from 0 to 63 bytes.
        std::string bytes(next() % 64, '\0');
        for (char& c : bytes)
            c = static_cast<char>(next());
        read(bytes);
    }
    // A refused read leaves the parameters of the last good one.
    ASSERT_TRUE(read(valid));
    EXPECT_FALSE(read(valid.substr(0, valid.size() / 2)));
    EXPECT_EQ(target.ParamCount(), 5);
    EXPECT_EQ(target.ParamByName("i")->AsInteger(), 7);
}

}  // namespace
}  // namespace dorvane
