// The work record a cursor lays out for a described result, and what a
// fetched row looks like in it: offsets, null words, the bookmark slot,
// field reads and writes, the cut mark, blank records and bookmarks. The
// result descriptor is built by hand, as the client library would describe
// and fill it, so no server is needed.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CursorProbe.h"
#include "EngineErrors.h"
#include "NativeConnect.h"
#include "NativeCursor.h"
#include "vcl/FMTBcd.h"
#include "vcl/Forms.h"

namespace dorvane {
namespace {

struct Column {
    int16_t type;
    int16_t len;
    const char* name;
};

// A cursor over a hand-made, filled result descriptor.
class WorkRecord : public ::testing::Test {
  protected:
    // Call this before reading properties or fetching. It builds the descriptor that the cursor
    // takes its layout from, with one value buffer and one null indicator for each column.
    void Describe(const std::vector<Column>& columns) {
        da_ = std::make_unique<SQLDA>();
        std::memset(da_.get(), 0, sizeof(SQLDA));
        da_->sqln = da_->sqld = static_cast<int16_t>(columns.size());
        // Both vectors get their final size before any address is taken, because the descriptor
        // keeps pointers into them and a later resize would leave those dangling. 64 bytes also
        // hold a date once it is fetched as the 16-byte structure.
        buffers_.assign(columns.size(), std::vector<uint8_t>(64, 0));
        indicators_.assign(columns.size(), 0);
        for (size_t i = 0; i < columns.size(); ++i) {
            SQLVAR& var = da_->sqlvar[i];
            var.sqltype = columns[i].type;
            var.sqllen = columns[i].len;
            var.sqldata = buffers_[i].data();
            var.sqlind = &indicators_[i];
            var.sqlname.length = static_cast<int16_t>(std::strlen(columns[i].name));
            std::memcpy(var.sqlname.data, columns[i].name, static_cast<size_t>(var.sqlname.length));
        }
        // The descriptor is only lent: da_ still owns it, and TearDown takes it back from the
        // cursor.
        TNativeDataSetProbe(cursor_.get()).LendResultSqlda(da_.get());
    }
    // Fetches the values now in the descriptor's buffers into Record.
    void Fetch(std::vector<uint8_t>& record) {
        // The filling of 0xAB is neither 0 nor 1, so the marks that the tests find must come from
        // the fetch. The buffer is handed to the cursor before the read that fills it.
        record.assign(cursor_->GetWorkBufferSize(), 0xAB);
        cursor_->SetInternalBuffer(record.data());
        cursor_->InternalReadBuffer();
    }
    // The cursor's properties as GetCursorProps reports them.
    CURProps Props() {
        CURProps props{};
        cursor_->GetCursorProps(props);
        return props;
    }
    DBIOpenMode OpenMode() {
        const DBIOpenMode mode = Props().eOpenMode;
        return mode;
    }
    // Members are destroyed in reverse order, so da_ goes before cursor_. Without this step the
    // cursor would still hold the address of a freed descriptor when its own destructor runs.
    void TearDown() override { TNativeDataSetProbe(cursor_.get()).TakeBackResultSqlda(); }

    vcl::TScopedCapture capture_;
    // Declared before cursor_, so the connection outlives the cursor that points to it.
    TNativeConnect connection_{dbiREADWRITE, dbiOPENSHARED};
    std::unique_ptr<TNativeDataSet> cursor_ =
        std::make_unique<TNativeDataSet>(&connection_, nullptr, "t", "", 0, dbiREADWRITE, dbiOPENSHARED);
    std::unique_ptr<SQLDA> da_;
    std::vector<std::vector<uint8_t>> buffers_;
    std::vector<int16_t> indicators_;
};

TEST_F(WorkRecord, LayoutOfIntegerDecimalDateAndLongText) {
    // The decimal length 0x020A packs scale 2 in the high byte and precision 10 in the low byte,
    // which takes 10 / 2 + 1 = 6 bytes.
    Describe({{DT_INT, 4, "id"},
              {DT_DECIMAL | DT_NULLS_ALLOWED, 0x020A, "amount"},
              {DT_DATE | DT_NULLS_ALLOWED, 15, "day"},
              {DT_LONGVARCHAR | DT_NULLS_ALLOWED, 4, "notes"}});
    CURProps props{};
    cursor_->GetCursorProps(props);
    // The unary plus hands the macro a promoted copy, so no reference is bound to a field of the
    // record and small types print as numbers.
    EXPECT_EQ(+props.iFields, 4);
    // Each slot is one leading byte plus its length: 5 + 7 + 17 + 5 = 34. After that come one byte
    // and 8 bytes per field, 34 + 1 + 32 = 67, where the 4-byte bookmark starts and brings the
    // buffer to 71.
    EXPECT_EQ(+props.iRecSize, 34);
    EXPECT_EQ(+props.iRecBufSize, 71);
    EXPECT_EQ(TNativeDataSetProbe(cursor_.get()).BookmarkOffset(), 67);
    EXPECT_EQ(+props.iBookMarkSize, 4);
    EXPECT_EQ(+props.iSeqNums, 1);
    EXPECT_EQ(+props.eprvRights, 0xFF);
    EXPECT_EQ(+props.szName[0], '\0');

    FLDDesc descs[4] = {};
    cursor_->GetFieldDescs(descs);
    // These offsets add up the lengths alone, without the leading bytes: 4, then 6 for the
    // decimal, then 16 for the date. They are therefore not positions in the work record.
    const uint16_t offsets[] = {0, 4, 10, 26};
    // The null words start one byte after the 34-byte record and lie 8 bytes apart.
    const uint16_t nullOffsets[] = {35, 43, 51, 59};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(+descs[i].iFldNum, i + 1);
        EXPECT_EQ(+descs[i].iOffset, offsets[i]);
        EXPECT_EQ(+descs[i].iNullOffset, nullOffsets[i]);
        EXPECT_EQ(+descs[i].efldvVchk, vcl::fldvUNKNOWN);
        EXPECT_EQ(+descs[i].bCalcField, 0);
    }
    EXPECT_STREQ(&descs[1].szName[0], "amount");
    EXPECT_EQ(+descs[1].iFldType, vcl::fldBCD);
    EXPECT_EQ(+descs[1].iUnits1, 32);
    EXPECT_EQ(+descs[1].iUnits2, 2);
    EXPECT_EQ(+descs[2].iFldType, vcl::fldDATE);
    EXPECT_EQ(+descs[2].iLen, 16);
    // The described type is kept here because the layout rewrites the type in the descriptor
    // itself, as checked below.
    EXPECT_EQ(+descs[2].iUnUsed[0], DT_DATE | DT_NULLS_ALLOWED);  // native type as described
    EXPECT_EQ(+descs[3].iFldType, vcl::fldBLOB);
    // The date column is now fetched as the 16-byte structure.
    EXPECT_EQ(da_->sqlvar[2].sqltype, DT_TIMESTAMP_STRUCT | DT_NULLS_ALLOWED);
    EXPECT_EQ(da_->sqlvar[2].sqllen, 16);
}

TEST_F(WorkRecord, FetchedRowWithNullsAndReadsThroughGetField) {
    Describe({{DT_INT | DT_NULLS_ALLOWED, 4, "a"},
              {DT_INT | DT_NULLS_ALLOWED, 4, "b"},
              {DT_STRING | DT_NULLS_ALLOWED, 11, "s"},
              {DT_LONGVARCHAR, 4, "l"}});
    const int32_t a = 42;
    std::memcpy(buffers_[0].data(), &a, 4);
    // An indicator of -1 marks the value as null, whatever its buffer holds.
    indicators_[1] = -1;
    std::memcpy(buffers_[2].data(), "hello", 6);
    std::vector<uint8_t> record;
    Fetch(record);

    // Slots at 0, 5, 10, 22; the record is 27 bytes.
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(record[5], 0);
    EXPECT_EQ(record[10], 1);
    EXPECT_EQ(record[22], 0);
    EXPECT_EQ(cursor_->GetRecordSize(), 27);
    uint16_t nullWord = 0;
    // The null word of field 2 lies at 27 + 1 + 8 = 36; 0xFFFF means null.
    std::memcpy(&nullWord, &record[27 + 1 + 8], 2);
    EXPECT_EQ(nullWord, 0xFFFF);

    int32_t value = 0;
    int32_t blank = 0;
    // Field numbers count from 1. The blank flag comes back as 0 for a value and -1 for a null.
    cursor_->GetField(1, record.data(), &value, blank);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(blank, 0);
    value = 7;
    cursor_->GetField(2, record.data(), &value, blank);
    EXPECT_EQ(blank, -1);
    EXPECT_EQ(value, 7);  // a blank read leaves the destination alone
    char text[16] = {};
    cursor_->GetField(3, record.data(), text, blank);
    EXPECT_STREQ(text, "hello");
    // VerifyField answers whether the field is blank without copying its value.
    cursor_->VerifyField(3, record.data(), blank);
    EXPECT_EQ(blank, 0);
}

TEST_F(WorkRecord, PutFieldNullMarksChangedAndLeavesTheSlot) {
    Describe({{DT_INT | DT_NULLS_ALLOWED, 4, "a"}});
    const int32_t a = 5;
    std::memcpy(buffers_[0].data(), &a, 4);
    std::vector<uint8_t> record;
    Fetch(record);
    // A null source pointer sets the field to null. The mark and the changed flag move, but the
    // old bytes stay in the slot, so a reader must check for null before using them.
    cursor_->PutField(1, record.data(), nullptr);
    TASAField* field = cursor_->GetFields().GetField(1);
    EXPECT_TRUE(field->FieldNull());
    EXPECT_TRUE(field->FieldChanged());
    int32_t value = 0;
    int32_t blank = 0;
    cursor_->GetField(1, record.data(), &value, blank);
    EXPECT_EQ(blank, -1);
    int32_t slotValue = 0;
    // The value starts at byte 1, behind the leading byte of the first slot.
    std::memcpy(&slotValue, &record[1], 4);
    EXPECT_EQ(slotValue, 5);

    const int32_t b = 9;
    // Writing a value afterwards lifts the null again.
    cursor_->PutField(1, record.data(), &b);
    cursor_->GetField(1, record.data(), &value, blank);
    EXPECT_EQ(blank, 0);
    EXPECT_EQ(value, 9);
}

TEST_F(WorkRecord, ValueFetchedCutCannotBeChangedInThatRecord) {
    Describe({{DT_STRING, 6, "s"}, {DT_INT, 4, "n"}});
    std::memcpy(buffers_[0].data(), "abcde", 6);
    indicators_[0] = 12;  // the library's mark: the value had 12 bytes
    std::vector<uint8_t> record;
    Fetch(record);
    char text[8] = {};
    int32_t blank = 0;
    cursor_->GetField(1, record.data(), text, blank);
    EXPECT_STREQ(text, "abcde");
    // Caught by hand because both the error code and the message are checked; FAIL leaves the test
    // if nothing is thrown.
    try {
        cursor_->PutField(1, record.data(), "xyz");
        FAIL() << "a cut value was changed";
    } catch (const EASAException& e) {
        EXPECT_EQ(e.ErrorCode(), kEngineTextError);
        EXPECT_NE(e.GetNativeErrorMsg().find("cut"), std::string::npos);
    }
    const int32_t n = 3;
    EXPECT_NO_THROW(cursor_->PutField(2, record.data(), &n));  // other fields stay writable

    // A blank record (an insert) carries no mark.
    cursor_->InitRecord(record.data());
    EXPECT_NO_THROW(cursor_->PutField(1, record.data(), "xyz"));
    // A full value fetched into the same record clears it.
    indicators_[0] = 0;
    Fetch(record);
    EXPECT_NO_THROW(cursor_->PutField(1, record.data(), "xyz"));
}

TEST_F(WorkRecord, InitRecordIsBlankAndNull) {
    Describe({{DT_INT, 4, "a"}, {DT_FIXCHAR, 3, "c"}});
    // The filling of 0xCD shows that the zeros found at the first and last byte were written by
    // InitRecord.
    std::vector<uint8_t> record(cursor_->GetWorkBufferSize(), 0xCD);
    cursor_->InitRecord(record.data());
    for (int i = 1; i <= 2; ++i) {
        int32_t blank = 0;
        cursor_->VerifyField(static_cast<uint16_t>(i), record.data(), blank);
        // Both columns are described as not nullable, yet a blank record reports them as null and
        // unchanged until a value is put in.
        EXPECT_EQ(blank, -1);
        EXPECT_FALSE(cursor_->GetFields().GetField(i)->FieldChanged());
    }
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(record.back(), 0);
}

TEST_F(WorkRecord, FieldNumbersOutsideTheRecordAndNilBuffers) {
    Describe({{DT_INT, 4, "a"}});
    std::vector<uint8_t> record(cursor_->GetWorkBufferSize(), 0);
    int32_t value = 0;
    int32_t blank = 0;
    // Turns a call into its error code, with 0 for a call that does not throw, so each case fits
    // on one line.
    const auto code = [&](auto&& call) -> DBIResult {
        try {
            call();
        } catch (const EASAException& e) {
            return e.ErrorCode();
        }
        return 0;
    };
    // With one column, 2 lies just above the valid range and 0 just below it.
    EXPECT_EQ(code([&] { cursor_->GetField(2, record.data(), &value, blank); }), DBIERR_INVALIDRECSTRUCT);
    EXPECT_EQ(code([&] { cursor_->GetField(0, record.data(), &value, blank); }), DBIERR_INVALIDRECSTRUCT);
    EXPECT_EQ(code([&] { cursor_->GetField(1, nullptr, &value, blank); }), DBIERR_INVALIDPARAM);
    EXPECT_EQ(code([&] { cursor_->PutField(1, nullptr, &value); }), DBIERR_INVALIDPARAM);
    EXPECT_EQ(code([&] { cursor_->InitRecord(nullptr); }), DBIERR_INVALIDPARAM);
    EXPECT_EQ(code([&] { cursor_->GetBookMark(nullptr); }), DBIERR_INVALIDPARAM);
    // Names are found without regard to case. An unknown name gives 0, which cannot be confused
    // with a field because numbering starts at 1.
    EXPECT_EQ(cursor_->GetFields().GetFieldNumber("A"), 1);
    EXPECT_EQ(cursor_->GetFields().GetFieldNumber("b"), 0);
}

TEST_F(WorkRecord, BookmarksCompareAsTheComponentsExpect) {
    struct Case {
        int32_t b1, b2, result;
    };
    // The sign is the reverse of the usual comparison: 1 when the first number is lower, -1 when
    // it is higher. Two zeros give 1 and not 0, so equality is reported for 5 and 5 but not for a
    // pair of empty numbers.
    const Case cases[] = {
        {3, 7, 1}, {7, 3, -1}, {5, 5, 0},
        {0, 9, 1}, {0, 0, 1},  {static_cast<int32_t>(0x80000001u), 2, 1},  // counted from the end: negative
    };
    for (const Case& c : cases) {
        int32_t result = 99;
        cursor_->CompareBookMarks(&c.b1, &c.b2, result);
        EXPECT_EQ(result, c.result) << c.b1 << " vs " << c.b2;
    }
    TNativeDataSetProbe(cursor_.get()).RecordNumber() = TRecordNumber(12);
    // The bytes start as 0xFF, so the number 12 reads back correctly only if all four are written.
    uint8_t bookmark[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    cursor_->GetBookMark(bookmark);
    int32_t stored = 0;
    std::memcpy(&stored, bookmark, 4);
    EXPECT_EQ(stored, 12);
}

TEST_F(WorkRecord, PropertiesByTheirLowWord) {
    Describe({{DT_INT, 4, "a"}, {DT_INT, 4, "b"}});
    cursor_->GetBufferSize();
    // The row count is planted through the probe, as no statement has run that could supply it.
    TNativeDataSetProbe(cursor_.get()).RowCount() = 1234;
    int32_t value = 0;
    uint16_t len = 99;
    cursor_->GetProp(vcl::stmtROWCOUNT, &value, 4, len);
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(len, 4);
    cursor_->GetProp(vcl::curMAXFIELDID, &value, 4, len);
    EXPECT_EQ(value, 2);
    // The cursor starts out unidirectional, reported as -1; setting the property to 0 below turns
    // that off.
    cursor_->GetProp(vcl::stmtUNIDIRECTIONAL, &value, 4, len);
    EXPECT_EQ(value, -1);
    cursor_->GetProp(0x00070099, &value, 4, len);  // a property the engine does not know
    // An unknown property is not an error: the length 0 tells the caller that no value was given.
    EXPECT_EQ(len, 0);
    EXPECT_THROW(cursor_->GetProp(vcl::stmtROWCOUNT, &value, 2, len), EASAException);  // buffer too small

    cursor_->SetProp(vcl::stmtUNIDIRECTIONAL, 0);
    EXPECT_EQ(+Props().bUniDirectional, 0);
    // A canned result makes the cursor read-only, and asking for a live one restores reading and
    // writing.
    cursor_->SetProp(vcl::stmtLIVENESS, vcl::wantCANNED);
    EXPECT_EQ(OpenMode(), dbiREADONLY);
    cursor_->SetProp(vcl::stmtLIVENESS, vcl::wantLIVE);
    EXPECT_EQ(OpenMode(), dbiREADWRITE);
    cursor_->SetProp(vcl::curMAKECRACK, 0);
    EXPECT_EQ(TNativeDataSetProbe(cursor_.get()).RecordState(), tsEmpty);
}

TEST_F(WorkRecord, MovesWithoutAPositionReportTheirCodes) {
    const auto code = [&](auto&& call) -> DBIResult {
        try {
            call();
        } catch (const EASAException& e) {
            return e.ErrorCode();
        }
        return 0;
    };
    // No result is described in this test, so the moves have to answer from the cursor's state
    // alone.
    std::vector<uint8_t> record(64, 0);
    EXPECT_EQ(TNativeDataSetProbe(cursor_.get()).RecordState(), tsClosed);
    EXPECT_EQ(code([&] { cursor_->GetNextRecord(dbiNOLOCK, record.data(), nullptr); }), DBIERR_EOF);
    EXPECT_EQ(code([&] { cursor_->GetPriorRecord(dbiNOLOCK, record.data(), nullptr); }), DBIERR_BOF);
    EXPECT_EQ(code([&] { cursor_->GetRecord(dbiNOLOCK, record.data(), nullptr); }), DBIERR_NOCURRREC);
    cursor_->SetToBegin();
    // At the start, reading the current record reports the end of file, and only a step back
    // reports its beginning. After SetToEnd the two codes change places.
    EXPECT_EQ(code([&] { cursor_->GetRecord(dbiNOLOCK, record.data(), nullptr); }), DBIERR_EOF);
    EXPECT_EQ(code([&] { cursor_->GetPriorRecord(dbiNOLOCK, record.data(), nullptr); }), DBIERR_BOF);
    cursor_->SetToEnd();
    EXPECT_EQ(code([&] { cursor_->GetRecord(dbiNOLOCK, record.data(), nullptr); }), DBIERR_BOF);
    EXPECT_EQ(code([&] { cursor_->GetNextRecord(dbiNOLOCK, record.data(), nullptr); }), DBIERR_EOF);
    EXPECT_EQ(TNativeDataSetProbe(cursor_.get()).RecordState(), tsLast);
    int32_t count = 10;
    // The count goes in as the number of records wanted and comes out as the number read, so the
    // refused call must set it to 0.
    EXPECT_EQ(code([&] { cursor_->ReadBlock(count, nullptr); }), DBIERR_INVALIDPARAM);
    EXPECT_EQ(count, 0);
    // Empty statement text and select list.
    EXPECT_EQ(code([&] { cursor_->PrepareStatement(); }), DBIERR_QRYEMPTY);
}

}  // namespace
}  // namespace dorvane
