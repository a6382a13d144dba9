// Long values on the real server: sizes and pieces read from the cursor's
// current row, values collected in the record's streams, and long values
// written through connection variables in pieces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EngineErrors.h"
#include "ServerFixture.h"
#include "vcl/Forms.h"

namespace dorvane::test {
namespace {

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('a' + i % 26);
    }
    return s;
}

class LongValues : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // A connection on which every text without a length is a long
        // varchar, read and written in pieces.
        setenv("SQLCONNECT", "TextCapacity=0", 1);
        longDb_ = OpenDatabase();
        unsetenv("SQLCONNECT");
        ASSERT_NE(longDb_, nullptr);
        table_ = T("m_long");
        Exec("drop table if exists " + table_);
        Exec("create table " + table_ + " (id integer primary key, v integer, a text, b bytea)");
        Exec("insert into " + table_ +
             " values (1, 10, repeat('abcdefghijklmnopqrstuvwxyz', 2692) || 'abcdefgh', " +
             "decode(repeat('00ff', 60), 'hex')), (2, 20, null, null)");
    }
    void TearDown() override {
        if (cursor_ != nullptr) {
            EXPECT_EQ(engine_.CloseCursor(cursor_), 0);
        }
        if (longDb_ != nullptr) {
            EXPECT_EQ(engine_.CloseDatabase(longDb_), 0);
        }
        ServerTest::TearDown();
    }

    hDBICur OpenLong() {
        hDBICur c = nullptr;
        hDBIStmt stmt = nullptr;
        EXPECT_EQ(engine_.QAlloc(longDb_, vcl::qrylangSQL, stmt), 0);
        const std::string sql = "select id, v, a, b from " + table_ + " order by id";
        EXPECT_EQ(engine_.QPrepare(stmt, sql.c_str()), 0) << engine_.LastNativeMessage();
        EXPECT_EQ(engine_.QExec(stmt, &c), 0) << engine_.LastNativeMessage();
        statements_.push_back(stmt);
        return c;
    }

    std::string ReadWhole(hDBICur c, std::vector<uint8_t>& r, uint16_t field) {
        int32_t size = -1;
        EXPECT_EQ(engine_.GetBlobSize(c, r.data(), field, size), 0) << engine_.LastNativeMessage();
        std::string value(static_cast<size_t>(size < 0 ? 0 : size), '\0');
        int32_t read = -1;
        EXPECT_EQ(engine_.GetBlob(c, r.data(), field, 0, size, value.data(), read), 0)
            << engine_.LastNativeMessage();
        EXPECT_EQ(read, size);
        return value;
    }

    hDBIDb longDb_ = nullptr;
    hDBICur cursor_ = nullptr;
    std::string table_;
};

TEST_F(LongValues, SizesAndPiecesFromTheCurrentRow) {
    cursor_ = OpenLong();
    ASSERT_NE(cursor_, nullptr);
    std::vector<FLDDesc> descs(4);
    ASSERT_EQ(engine_.GetFieldDescs(cursor_, descs.data()), 0);
    ASSERT_EQ(descs[2].iFldType, vcl::fldBLOB);
    ASSERT_EQ(descs[3].iFldType, vcl::fldBLOB);
    std::vector<uint8_t> r = NewRecord(cursor_);
    ASSERT_EQ(engine_.GetNextRecord(cursor_, dbiNOLOCK, r.data(), nullptr), 0);

    // 70,000 bytes arrive in three pieces, whole.
    const std::string a = ReadWhole(cursor_, r, 3);
    ASSERT_EQ(a.size(), 70000u);
    EXPECT_EQ(a, Pattern(70000));

    // A piece past the value's end is cut to what there is.
    char piece[50] = {};
    int32_t read = -1;
    ASSERT_EQ(engine_.GetBlob(cursor_, r.data(), 4, 100, 50, piece, read), 0) << engine_.LastNativeMessage();
    EXPECT_EQ(read, 20);
    EXPECT_EQ(static_cast<unsigned char>(piece[0]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(piece[1]), 0xFF);
    ASSERT_EQ(engine_.GetBlob(cursor_, r.data(), 4, 0, 0, piece, read), 0);
    EXPECT_EQ(read, 0);

    // Not a blob, and a null long value.
    int32_t size = -1;
    EXPECT_EQ(engine_.GetBlobSize(cursor_, r.data(), 2, size), vcl::DBIERR_NOTABLOB);
    ASSERT_EQ(engine_.GetNextRecord(cursor_, dbiNOLOCK, r.data(), nullptr), 0);
    EXPECT_EQ(engine_.GetBlobSize(cursor_, r.data(), 3, size), 0);
    EXPECT_EQ(size, 0);
}

TEST_F(LongValues, StreamsInTheRecordAndTruncation) {
    cursor_ = OpenLong();
    ASSERT_NE(cursor_, nullptr);
    std::vector<uint8_t> r = NewRecord(cursor_);
    ASSERT_EQ(engine_.GetNextRecord(cursor_, dbiNOLOCK, r.data(), nullptr), 0);

    // Truncating the server's value keeps its first bytes.
    ASSERT_EQ(engine_.TruncateBlob(cursor_, r.data(), 3, 5), 0) << engine_.LastNativeMessage();
    EXPECT_EQ(ReadWhole(cursor_, r, 3), "abcde");
    // Writing past the end extends, truncating to 0 empties and makes null.
    ASSERT_EQ(engine_.PutBlob(cursor_, r.data(), 3, 5, 3, "XYZ"), 0);
    EXPECT_EQ(ReadWhole(cursor_, r, 3), "abcdeXYZ");
    ASSERT_EQ(engine_.TruncateBlob(cursor_, r.data(), 3, 0), 0);
    EXPECT_TRUE(Blank(cursor_, r, 3));
    EXPECT_EQ(engine_.FreeBlob(cursor_, r.data(), 3), 0);
    EXPECT_EQ(TNativeDataSetProbe(cursor_).BlobStreamCount(), 0u);
}

TEST_F(LongValues, TwoLongColumnsWrittenInOneChange) {
    cursor_ = OpenLong();
    ASSERT_NE(cursor_, nullptr);
    std::vector<uint8_t> r = NewRecord(cursor_);
    ASSERT_EQ(engine_.GetNextRecord(cursor_, dbiNOLOCK, r.data(), nullptr), 0);
    ASSERT_EQ(engine_.GetRecord(cursor_, dbiWRITELOCK, r.data(), nullptr), 0) << engine_.LastNativeMessage();

    const std::string text = Pattern(70000);
    std::string bytes(1000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i % 256);
    }
    ASSERT_EQ(engine_.PutBlob(cursor_, r.data(), 3, 0, static_cast<int32_t>(text.size()), text.data()), 0);
    ASSERT_EQ(engine_.PutBlob(cursor_, r.data(), 4, 0, static_cast<int32_t>(bytes.size()), bytes.data()), 0);
    ASSERT_EQ(engine_.ModifyRecord(cursor_, r.data(), true), 0)
        << engine_.LastNativeError() << " " << engine_.LastNativeMessage();
    // The variables are gone after the write; the descriptor reads again.
    EXPECT_EQ(engine_.FreeBlob(cursor_, r.data(), 3), 0);
    EXPECT_EQ(engine_.FreeBlob(cursor_, r.data(), 4), 0);

    // A change of another column leaves both long values as they are.
    ASSERT_EQ(engine_.GetRecord(cursor_, dbiWRITELOCK, r.data(), nullptr), 0);
    int32_t v = 11;
    ASSERT_EQ(engine_.PutField(cursor_, 2, r.data(), &v), 0);
    ASSERT_EQ(engine_.ModifyRecord(cursor_, r.data(), true), 0) << engine_.LastNativeMessage();

    EXPECT_EQ(engine_.CloseCursor(cursor_), 0);
    cursor_ = OpenLong();
    ASSERT_NE(cursor_, nullptr);
    r = NewRecord(cursor_);
    ASSERT_EQ(engine_.GetNextRecord(cursor_, dbiNOLOCK, r.data(), nullptr), 0);
    EXPECT_EQ(Int(cursor_, r, 2), 11);
    EXPECT_EQ(ReadWhole(cursor_, r, 3), text);
    EXPECT_EQ(ReadWhole(cursor_, r, 4), bytes);
}

// What a descriptor variable points at, to compare before and after a write.
struct SavedVariable {
    void* data;
    int16_t type;
    int16_t* ind;
};

std::vector<SavedVariable> Snapshot(const SQLDA* da) {
    std::vector<SavedVariable> saved;
    for (int i = 0; i < da->sqld; ++i) {
        saved.push_back({da->sqlvar[i].sqldata, da->sqlvar[i].sqltype, da->sqlvar[i].sqlind});
    }
    return saved;
}

class LongValuePieces : public LongValues {
  protected:
    // Row 1 with v set to 5 and both long values put in the record; the
    // cursor's write buffer is then filled as a change would fill it.
    TNativeDataSet* WriteBufferWithPieces() {
        cursor_ = OpenLong();
        if (cursor_ == nullptr) {
            return nullptr;
        }
        record_ = NewRecord(cursor_);
        EXPECT_EQ(engine_.GetNextRecord(cursor_, dbiNOLOCK, record_.data(), nullptr), 0);
        int32_t v = 5;
        EXPECT_EQ(engine_.PutField(cursor_, 2, record_.data(), &v), 0);
        EXPECT_EQ(engine_.PutBlob(cursor_, record_.data(), 3, 0, 3, "abc"), 0);
        EXPECT_EQ(engine_.PutBlob(cursor_, record_.data(), 4, 0, 2, "\x01\x02"), 0);
        TNativeDataSet* ds = Engine(cursor_);
        before_ = Snapshot(TNativeDataSetProbe(ds).ResultSqlda());
        ds->SetCurrentBuffer(record_.data());
        ds->SaveDatas();
        ds->InternalWriteBuffer();
        return ds;
    }

    std::vector<uint8_t> record_;
    std::vector<SavedVariable> before_;
};

TEST_F(LongValuePieces, ChangedColumnsAndLongValuesAreTheWrittenDescriptor) {
    TNativeDataSet* ds = WriteBufferWithPieces();
    ASSERT_NE(ds, nullptr);
    SQLDA* da = TNativeDataSetProbe(ds).ResultSqlda();
    ASSERT_EQ(da->sqld, 4);
    // The unchanged column is left out; the changed one carries its value;
    // the long values are named connection variables, A and B in order.
    EXPECT_EQ(da->sqlvar[0].sqldata, nullptr);
    ASSERT_NE(da->sqlvar[1].sqldata, nullptr);
    int32_t sent = 0;
    std::memcpy(&sent, da->sqlvar[1].sqldata, 4);
    EXPECT_EQ(sent, 5);
    EXPECT_EQ(*da->sqlvar[1].sqlind, 0);
    EXPECT_EQ(da->sqlvar[2].sqltype, DT_VARIABLE);
    EXPECT_STREQ(static_cast<const char*>(da->sqlvar[2].sqldata), "Huge_DataA");
    EXPECT_EQ(da->sqlvar[3].sqltype, DT_VARIABLE);
    EXPECT_STREQ(static_cast<const char*>(da->sqlvar[3].sqldata), "Huge_DataB");
    ds->RestoreDatas();
}

TEST_F(LongValuePieces, RestoreAfterAFailedDropStillGivesEveryVariableItsOwnBuffer) {
    TNativeDataSet* ds = WriteBufferWithPieces();
    ASSERT_NE(ds, nullptr);
    SQLDA* da = TNativeDataSetProbe(ds).ResultSqlda();
    ASSERT_EQ(before_.size(), 4u);
    // The first variable disappears behind the cursor's back: its drop
    // fails, and still every variable gets its own buffer and type back.
    ds->InternalExecuteImmediate("DROP VARIABLE Huge_DataA");
    EXPECT_THROW(ds->RestoreDatas(), EASAException);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(da->sqlvar[i].sqldata, before_[static_cast<size_t>(i)].data) << i;
        EXPECT_EQ(da->sqlvar[i].sqltype, before_[static_cast<size_t>(i)].type) << i;
        EXPECT_EQ(da->sqlvar[i].sqlind, before_[static_cast<size_t>(i)].ind) << i;
    }
    EXPECT_EQ(TNativeDataSetProbe(ds).SavedDataPointerCount(), 0);
    // The second one was dropped: it can be made again.
    EXPECT_NO_THROW(ds->InternalExecuteImmediate("CREATE VARIABLE Huge_DataB LONG BINARY"));
    EXPECT_NO_THROW(ds->InternalExecuteImmediate("DROP VARIABLE Huge_DataB"));

    // Nothing was written, and the descriptor fetches as before.
    ASSERT_EQ(engine_.GetRecord(cursor_, dbiNOLOCK, record_.data(), nullptr), 0);
    EXPECT_EQ(Int(cursor_, record_, 2), 10);
    EXPECT_EQ(ReadWhole(cursor_, record_, 3), Pattern(70000));
}

TEST_F(LongValues, SavingTwiceIsReportedAndChangesNothing) {
    cursor_ = OpenLong();
    ASSERT_NE(cursor_, nullptr);
    std::vector<uint8_t> r = NewRecord(cursor_);
    ASSERT_EQ(engine_.GetNextRecord(cursor_, dbiNOLOCK, r.data(), nullptr), 0);
    TNativeDataSet* ds = Engine(cursor_);
    ds->SetCurrentBuffer(r.data());
    vcl::TScopedCapture capture;
    ds->SaveDatas();
    ds->SaveDatas();
    ASSERT_EQ(capture.Hooks().Messages().size(), 1u);
    EXPECT_EQ(capture.Hooks().Messages()[0].text, "Datapointers saved again before restored first time");
    ds->RestoreDatas();
    EXPECT_EQ(TNativeDataSetProbe(ds).SavedDataPointerCount(), 0);
}

}  // namespace
}  // namespace dorvane::test
