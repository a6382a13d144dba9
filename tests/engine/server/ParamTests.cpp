// Parameters on the real server: query markers filled from a parameter
// record for each execution, and procedure calls whose output, input/output
// and result values come back into the record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ServerFixture.h"
#include "StatementParams.h"

namespace dorvane::test {
namespace {

// Value-initialised, so members not set here stay zero. Callers in these tests pass 0 as
// nullOffset when their record layout has no null word for the parameter; otherwise it is the
// offset of a two-byte word.
FLDDesc Desc(uint16_t type, uint16_t offset, uint16_t len, uint16_t nullOffset) {
    FLDDesc d{};
    d.iFldType = type;
    d.iOffset = offset;
    d.iLen = len;
    d.iNullOffset = nullOffset;
    return d;
}

// The counterpart of Desc for procedure calls, which also carries the parameter's number, name and
// direction. Declared parameters are numbered from 1 here, and a function's result goes in as
// number 0.
SPParamDesc ProcDesc(uint16_t num, const char* name, vcl::STMTParamType mode, uint16_t type, uint16_t offset,
                     uint16_t len, uint16_t nullOffset) {
    SPParamDesc d{};
    d.uParamNum = num;
    // One byte less than the array is copied, so the last byte keeps the zero from the
    // initialisation and a name that is too long is cut but still terminated.
    std::strncpy(d.szName, name, sizeof d.szName - 1);
    d.eParamType = mode;
    d.uFldType = type;
    d.uOffset = offset;
    d.uLen = len;
    d.uNullOffset = nullOffset;
    return d;
}

// Copies bytes because the packed layouts put values at unaligned offsets, such as an int32_t at
// 6. T sets how many bytes are written and nothing checks the end of the record, so null words
// need an explicit uint16_t: a plain int at offset 4 of a six-byte record would write up to byte
// 8.
template <class T>
void Put(std::vector<uint8_t>& record, size_t offset, T v) {
    std::memcpy(record.data() + offset, &v, sizeof v);
}

// T cannot be deduced from the arguments, so each caller names it, and it must have the width of
// the stored value. As in Put, the caller keeps offset plus size within the record.
template <class T>
T Get(const std::vector<uint8_t>& record, size_t offset) {
    T v{};
    std::memcpy(&v, record.data() + offset, sizeof v);
    return v;
}

class Params : public ServerTest {
  protected:
    // Counts from the cursor's present position, so it gives the full number only on a freshly
    // opened cursor, and it leaves the cursor past its last row. Any nonzero result ends the loop,
    // an error as well as the end of the rows.
    int CountRows(hDBICur c) {
        std::vector<uint8_t> r = NewRecord(c);
        int n = 0;
        while (engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr) == 0) {
            ++n;
        }
        return n;
    }
};

TEST_F(Params, EachExecutionSendsItsOwnValues) {
    hDBIStmt stmt = nullptr;
    ASSERT_EQ(engine_.QAlloc(db_, vcl::qrylangSQL, stmt), 0);
    // Registered straight after the allocation, so that TearDown frees the statement even when a
    // later ASSERT leaves the test early.
    statements_.push_back(stmt);
    const std::string sql = "select id, label from " + T("seq") + " where id between ? and ? and label <> ?";
    ASSERT_EQ(engine_.QPrepare(stmt, sql.c_str()), 0) << engine_.LastNativeMessage();
    // 4 bytes for the int32_t, 2 for the int16_t and 256 for the text make 262; there are no null
    // words.
    std::vector<uint8_t> record(262, 0);
    const FLDDesc own[] = {Desc(vcl::fldINT32, 0, 4, 0), Desc(vcl::fldINT16, 4, 2, 0),
                           Desc(vcl::fldZSTRING, 6, 256, 0)};
    struct Run {
        int32_t from;
        int16_t to;
        std::string label;
        int rows;
    };
    // The table holds ids 1 to 100 labelled "row N". 1 to 10 without "row 5" leaves 9 rows, 95 to
    // -3 is an empty range, and -3 to 300 covers all 100 because no label equals the 250 letters.
    // The negative bounds also show that both integer widths keep their sign.
    for (const Run& run :
         {Run{1, 10, "row 5", 9}, Run{95, -3, "", 0}, Run{-3, 300, std::string(250, 'x'), 100}}) {
        Put(record, 0, run.from);
        Put(record, 4, run.to);
        // The copy below brings no terminator, so the whole field is cleared first. Without this
        // the empty label of the second run would still read "row 5".
        std::memset(record.data() + 6, 0, 256);
        std::memcpy(record.data() + 6, run.label.data(), run.label.size());
        // The statement is prepared once, outside the loop; only the values are set again before
        // each execution.
        ASSERT_EQ(engine_.QSetParams(stmt, 3, own, record.data()), 0) << engine_.LastNativeMessage();
        hDBICur c = nullptr;
        ASSERT_EQ(engine_.QExec(stmt, &c), 0) << engine_.LastNativeMessage();
        EXPECT_EQ(CountRows(c), run.rows) << run.from << ".." << run.to;
        EXPECT_EQ(engine_.CloseCursor(c), 0);
    }
}

TEST_F(Params, NullThenAValue) {
    hDBIStmt stmt = nullptr;
    ASSERT_EQ(engine_.QAlloc(db_, vcl::qrylangSQL, stmt), 0);
    statements_.push_back(stmt);
    // The coalesce makes a null visible as -1, which neither of the two values sent can be
    // mistaken for.
    ASSERT_EQ(engine_.QPrepare(stmt, "select coalesce(?::integer, -1)"), 0) << engine_.LastNativeMessage();
    const FLDDesc descs[] = {Desc(vcl::fldINT32, 0, 4, 4)};
    std::vector<uint8_t> record(6, 0);
    // The null run still stores 7 in the value bytes, so a null word that was ignored would give 7
    // instead of -1. The second run gives 5 only if the null of the first does not stick to the
    // statement.
    for (const auto& [isNull, value, expected] : {std::tuple{true, 7, -1}, std::tuple{false, 5, 5}}) {
        Put<int32_t>(record, 0, value);
        // 0xFFFF in the null word marks the parameter as null, and 0 says that the value bytes
        // count.
        Put<uint16_t>(record, 4, isNull ? 0xFFFF : 0);
        ASSERT_EQ(engine_.QSetParams(stmt, 1, descs, record.data()), 0);
        hDBICur c = nullptr;
        ASSERT_EQ(engine_.QExec(stmt, &c), 0) << engine_.LastNativeMessage();
        std::vector<uint8_t> r = NewRecord(c);
        ASSERT_EQ(engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr), 0);
        EXPECT_EQ(Int(c, r, 1), expected);
        EXPECT_EQ(engine_.CloseCursor(c), 0);
    }
}

TEST_F(Params, ProcedureOutputsComeBackIntoTheRecord) {
    const std::string proc = T("pio");
    // The procedure is not dropped at the end of the test, so one left by an earlier run has to go
    // before the create.
    Exec("drop procedure if exists " + proc);
    Exec("create procedure " + proc +
         " (in a integer, out b integer, inout c varchar) language plpgsql as $$ begin b := a * 2; "
         "c := c || '!'; end $$");
    // a at 0 (null word 4), b at 6 (null word 10), c at 12 (255 bytes, null word 267).
    const SPParamDesc descs[] = {ProcDesc(1, "a", vcl::paramIN, vcl::fldINT32, 0, 4, 4),
                                 ProcDesc(2, "b", vcl::paramOUT, vcl::fldINT32, 6, 4, 10),
                                 ProcDesc(3, "c", vcl::paramINOUT, vcl::fldZSTRING, 12, 255, 267)};
    // The null word of c starts at 267 and takes two bytes, hence 269. The null words of a and c
    // are not written in the loop and start out as zero, not null.
    std::vector<uint8_t> record(269, 0);
    hDBIStmt stmt = nullptr;
    // No QAlloc comes before this call: QPrepareProc itself hands back the statement, which is
    // then registered for TearDown like the others.
    ASSERT_EQ(engine_.QPrepareProc(db_, proc.c_str(), 3, descs, record.data(), stmt), 0)
        << engine_.LastNativeMessage();
    statements_.push_back(stmt);
    // The first run must give b = 42 and c = "x!", the second b = -8 and c = "second!". Differing
    // lengths and signs keep the first run's results from passing as the second's.
    for (const auto& [a, c] : {std::pair{21, std::string("x")}, std::pair{-4, std::string("second")}}) {
        Put<int32_t>(record, 0, a);
        Put<int32_t>(record, 6, 12345);  // an output's old value must not survive
        Put<uint16_t>(record, 10, 0);
        std::memset(record.data() + 12, 0, 255);
        std::memcpy(record.data() + 12, c.data(), c.size());
        ASSERT_EQ(engine_.QSetProcParams(stmt, 3, descs, record.data()), 0) << engine_.LastNativeMessage();
        // QExec is given no buffer, yet the results are read from record afterwards. They arrive
        // through the address passed in the earlier calls, so the vector must not be resized or
        // destroyed before the execution is done.
        ASSERT_EQ(engine_.QExec(stmt, nullptr), 0)
            << engine_.LastNativeError() << " " << engine_.LastNativeMessage();
        EXPECT_EQ(Get<int32_t>(record, 6), 2 * a);
        EXPECT_EQ(Get<uint16_t>(record, 10), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 12)), c + "!");
        EXPECT_EQ(Get<uint16_t>(record, 267), 0);
    }
}

TEST_F(Params, FunctionResultComesBackIntoTheRecord) {
    const std::string fn = T("fsq");
    Exec("drop function if exists " + fn + "(integer)");
    Exec("create function " + fn + " (a integer) returns integer language sql as $$ select a * a $$");
    // The result at 0 (null word 4), a at 6 (null word 10).
    const SPParamDesc descs[] = {ProcDesc(0, "Result", vcl::paramRET, vcl::fldINT32, 0, 4, 4),
                                 ProcDesc(1, "a", vcl::paramIN, vcl::fldINT32, 6, 4, 10)};
    std::vector<uint8_t> record(12, 0);
    hDBIStmt stmt = nullptr;
    const DBIResult prepared = engine_.QPrepareProc(db_, fn.c_str(), 2, descs, record.data(), stmt);
    ASSERT_EQ(prepared, 0) << engine_.LastNativeMessage();
    statements_.push_back(stmt);
    for (int32_t a : {7, -3}) {
        Put<int32_t>(record, 6, a);
        // The result's null word starts out as null, so the zero expected after the execution can
        // only come from the call itself. The results are 49 for 7 and 9 for -3.
        Put<uint16_t>(record, 4, 0xFFFF);
        ASSERT_EQ(engine_.QSetProcParams(stmt, 2, descs, record.data()), 0) << engine_.LastNativeMessage();
        ASSERT_EQ(engine_.QExec(stmt, nullptr), 0)
            << engine_.LastNativeError() << " " << engine_.LastNativeMessage();
        EXPECT_EQ(Get<int32_t>(record, 0), a * a);
        EXPECT_EQ(Get<uint16_t>(record, 4), 0);
    }
}

TEST_F(Params, ProcedureReturningRows) {
    const std::string proc = T("prs");
    Exec("drop function if exists " + proc + "(integer)");
    Exec("create function " + proc +
         " (n integer) returns table(id integer, label text) language sql as $$ select g, 'r' || g from "
         "generate_series(1, n) g $$");
    // Only the argument is described. The columns id and label of the returned table are read
    // through a cursor, not through the record.
    const SPParamDesc descs[] = {ProcDesc(1, "n", vcl::paramIN, vcl::fldINT32, 0, 4, 4)};
    std::vector<uint8_t> record(6, 0);
    Put<int32_t>(record, 0, 3);
    hDBIStmt stmt = nullptr;
    const DBIResult prepared = engine_.QPrepareProc(db_, proc.c_str(), 1, descs, record.data(), stmt);
    ASSERT_EQ(prepared, 0) << engine_.LastNativeMessage();
    statements_.push_back(stmt);
    ASSERT_EQ(engine_.QSetProcParams(stmt, 1, descs, record.data()), 0);
    hDBICur c = nullptr;
    // Unlike the calls that only fill the record, this one passes a cursor variable, because the
    // function returns rows. With n = 3 these are r1 to r3.
    ASSERT_EQ(engine_.QExec(stmt, &c), 0) << engine_.LastNativeError() << " " << engine_.LastNativeMessage();
    std::vector<uint8_t> r = NewRecord(c);
    std::vector<std::string> labels;
    while (engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr) == 0) {
        labels.push_back(Text(c, r, 2));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"r1", "r2", "r3"}));
    EXPECT_EQ(engine_.CloseCursor(c), 0);
}

TEST_F(Params, LongTextsAndBlobsByReferenceArriveWhole) {
    hDBIStmt stmt = nullptr;
    ASSERT_EQ(engine_.QAlloc(db_, vcl::qrylangSQL, stmt), 0);
    statements_.push_back(stmt);
    ASSERT_EQ(engine_.QPrepare(stmt, "select length(?::text), length(?::bytea)"), 0)
        << engine_.LastNativeMessage();
    const std::string memo(30000, 'm');
    // The length is given explicitly because the first byte is zero: built from the literal alone,
    // the string would be empty.
    const std::string blob("\x00\x01\x00\x02", 4);
    std::vector<uint8_t> record(2 * kParamReferenceSize, 0);
    // The record carries only addresses and lengths, not the data. memo and blob must therefore
    // stay alive and unchanged until the statement has been executed.
    const TParamReference refs[] = {{memo.data(), static_cast<uint32_t>(memo.size())},
                                    {blob.data(), static_cast<uint32_t>(blob.size())}};
    std::memcpy(record.data(), &refs[0], sizeof refs[0]);
    std::memcpy(record.data() + kParamReferenceSize, &refs[1], sizeof refs[1]);
    // The length given is kParamReferenceSize, the size of a reference, and not that of the text
    // or blob it points to.
    const FLDDesc descs[] = {Desc(vcl::fldZSTRING, 0, kParamReferenceSize, 0),
                             Desc(vcl::fldBLOB, kParamReferenceSize, kParamReferenceSize, 0)};
    ASSERT_EQ(engine_.QSetParams(stmt, 2, descs, record.data()), 0) << engine_.LastNativeMessage();
    hDBICur c = nullptr;
    ASSERT_EQ(engine_.QExec(stmt, &c), 0) << engine_.LastNativeMessage();
    std::vector<uint8_t> r = NewRecord(c);
    ASSERT_EQ(engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr), 0);
    EXPECT_EQ(Int(c, r, 1), 30000);
    // All four bytes must count; a blob cut at its first zero byte would have length 0.
    EXPECT_EQ(Int(c, r, 2), 4);
    EXPECT_EQ(engine_.CloseCursor(c), 0);
}

TEST_F(Params, AParameterWithoutConversionIsAnError) {
    hDBIStmt stmt = nullptr;
    ASSERT_EQ(engine_.QAlloc(db_, vcl::qrylangSQL, stmt), 0);
    statements_.push_back(stmt);
    ASSERT_EQ(engine_.QPrepare(stmt, "select ?::text"), 0);
    const FLDDesc descs[] = {Desc(vcl::fldBYTES, 0, 8, 0)};
    std::vector<uint8_t> record(8, 'q');
    // A first execution with a value, then a setting that fails: an open
    // that follows anyway must not run with the earlier value.
    const FLDDesc text[] = {Desc(vcl::fldZSTRING, 0, 8, 0)};
    // Seven letters and the terminator fill the eight bytes exactly.
    std::memcpy(record.data(), "earlier", 8);
    ASSERT_EQ(engine_.QSetParams(stmt, 1, text, record.data()), 0);
    hDBICur c = nullptr;
    ASSERT_EQ(engine_.QExec(stmt, &c), 0) << engine_.LastNativeMessage();
    std::vector<uint8_t> r = NewRecord(c);
    ASSERT_EQ(engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr), 0);
    EXPECT_EQ(Text(c, r, 1), "earlier");
    EXPECT_EQ(engine_.CloseCursor(c), 0);

    // The record still holds the same bytes as in the successful run; only the descriptor differs,
    // so the refusal comes from the type fldBYTES.
    EXPECT_NE(engine_.QSetParams(stmt, 1, descs, record.data()), 0);
    EXPECT_NE(engine_.LastNativeMessage().find("cannot be sent"), std::string::npos)
        << engine_.LastNativeMessage();
    c = nullptr;
    EXPECT_NE(engine_.QExec(stmt, &c), 0);
}

}  // namespace
}  // namespace dorvane::test
