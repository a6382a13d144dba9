// Properties asked of a database handle: it is a connection object, so the
// facade answers them from the connection and never treats the handle as a
// cursor; a statement handle still answers as a statement.
#include <cstring>

#include "ServerFixture.h"

namespace dorvane::test {
namespace {

// Asks GetEngProp and SetEngProp about a database handle, then checks that a statement handle
// still gives its own row count. Each read passes a buffer with its size and gets back a value and
// a length, and the tests check both. Unlike most facade failures, a short or null buffer raises
// EASAException instead of returning a code.
class DatabaseProperties : public ServerTest {};

TEST_F(DatabaseProperties, DatabaseTypeIsTheDriverNameInTheCallersBuffer) {
    char name[32];
    // With no zero byte left in the buffer, the string comparison below holds only if the call
    // writes its own terminator.
    std::memset(name, 'x', sizeof name);
    uint16_t length = 99;
    ASSERT_EQ(engine_.GetEngProp(db_, vcl::dbDATABASETYPE, name, sizeof name, length), 0);
    EXPECT_STREQ(name, "SQLANYWHERE");
    // The length counts the terminator: 11 characters give 12.
    EXPECT_EQ(length, std::strlen("SQLANYWHERE") + 1);
}

TEST_F(DatabaseProperties, TraceModeReadsZeroAndAcceptsAWrite) {
    int32_t flags = -1;
    uint16_t length = 0;
    ASSERT_EQ(engine_.GetEngProp(db_, vcl::dbTRACEMODE, &flags, sizeof flags, length), 0);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(length, sizeof flags);
    // The write of 3 succeeds but is not kept, so the next read still gives 0.
    EXPECT_EQ(engine_.SetEngProp(db_, vcl::dbTRACEMODE, 3), 0);
    ASSERT_EQ(engine_.GetEngProp(db_, vcl::dbTRACEMODE, &flags, sizeof flags, length), 0);
    EXPECT_EQ(flags, 0);
}

TEST_F(DatabaseProperties, TooSmallBufferIsRefusedNotOverrun) {
    // The name needs 12 bytes and only 4 are offered; memcmp then shows that not even a partial
    // copy was made.
    char name[4] = {'a', 'b', 'c', 'd'};
    uint16_t length = 0;
    EXPECT_THROW(engine_.GetEngProp(db_, vcl::dbDATABASETYPE, name, sizeof name, length), EASAException);
    EXPECT_EQ(std::memcmp(name, "abcd", 4), 0);
    EXPECT_THROW(engine_.GetEngProp(db_, vcl::dbDATABASETYPE, nullptr, 32, length), EASAException);
}

TEST_F(DatabaseProperties, StatementHandleStillAnswersAsAStatement) {
    Exec("delete from " + T("tx"));
    hDBIStmt stmt = nullptr;
    ASSERT_EQ(engine_.QAlloc(db_, vcl::qrylangSQL, stmt), 0);
    statements_.push_back(stmt);
    const std::string sql = "insert into " + T("tx") + " select g from generate_series(1, 3) g";
    ASSERT_EQ(engine_.QPrepare(stmt, sql.c_str()), 0) << engine_.LastNativeMessage();
    ASSERT_EQ(engine_.QExec(stmt, nullptr), 0) << engine_.LastNativeMessage();
    int32_t rows = 0;
    uint16_t length = 0;
    ASSERT_EQ(engine_.GetEngProp(stmt, vcl::stmtROWCOUNT, &rows, sizeof rows, length), 0);
    EXPECT_EQ(rows, 3);
    Exec("delete from " + T("tx"));
}

}  // namespace
}  // namespace dorvane::test
