// The rewrites take any text: random token soups made of the pieces that
// drive the parsers (joins, parentheses, quotes of every kind, unterminated
// ones) never crash, never throw, and give the input back when nothing was
// rewritten. The libFuzzer target in fuzz/ explores further.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "dblib/catalog/SqlRewrite.h"

namespace dblib::catalog {
namespace {

TEST(FuzzSafety, RandomStatementsNeverBreakTheRewrites) {
    // clang-format off
    static const char* pieces[] = {
        "select ", "from ", "join ", "JOIN ", "key ", "left ", "outer ", "natural ", "on ", "using ", "(", ")",
        ",", ".", "a ", "b ", "sys.systable ", "SYS.SYSCOLUMN ", "\"SYS\".\"SYSPROCPARM\" ", "'x' ", "'", "\"",
        "E'\\'", "$$", "$a$", "--", "/*", "*/", "as ", "t ", ";", "lateral ", "where ", "x = 1 ", "\"q\"\"\" ",
        "\xff", "index_name ", "select index_name, ", "::", "?", ":v ", "\n"};
    // clang-format on
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    const ForeignKeyLookup lookup = [](const QualifiedName&, const QualifiedName&) {
        return std::vector<ForeignKey>{{"fk", {{"a", "b"}}}};
    };
    for (int round = 0; round < 20000; ++round) {
        std::string sql;
        const int n = length(random);
        for (int k = 0; k < n; ++k) {
            sql += pieces[piece(random)];
        }
        const RewriteResult r = RewriteStatement(sql, lookup);
        if (!r.changed) {
            ASSERT_EQ(r.sql, sql);
        }
    }
}

TEST(FuzzSafety, DeepNestingAndLongTextsStayCheap) {
    std::string nested = "select * from ";
    for (int k = 0; k < 50000; ++k) {
        nested += "(a join ";
    }
    const RewriteResult r = RewriteKeyJoins(nested);
    EXPECT_FALSE(r.changed);
    std::string wide = "select * from sys.systable join sys.syscolumn where x in (";
    for (int k = 0; k < 10000; ++k) {
        wide += "(select 1 from sys.sysindex join sys.sysixcol), ";
    }
    wide += "1)";
    EXPECT_TRUE(RewriteKeyJoins(wide).changed);
}

}  // namespace
}  // namespace dblib::catalog
