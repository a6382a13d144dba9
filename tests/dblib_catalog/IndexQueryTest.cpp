// The engine's index discovery query is recognised whatever its spacing and
// keyword case, with its owner and table values, and answered by a query of
// our own that carries the values as safe literals.
#include <gtest/gtest.h>

#include <string>

#include "dblib/catalog/SqlRewrite.h"

namespace dblib::catalog {
namespace {

// The engine's text with its four values, quotes doubled as the engine does.
std::string EngineIndexQuery(std::string table, std::string owner) {
    auto literal = [](std::string v) {
        std::string out;
        for (char c : v) {
            if (c == '\'')
                out += '\'';
            out += c;
        }
        return out;
    };
    table = literal(table);
    owner = literal(owner);
    return "select index_name,  (select cast (list(string(sys.syscolumn.column_id)) AS CHAR(130)) as listcol "
           "from "
           "SYS.SYSIXCOL join SYS.SYSCOLUMN where index_id=SYS.SYSINDEX.index_id and "
           "SYS.SYSIXCOL.table_id=SYS.SYSINDEX.table_id) from SYS.SYSTABLE join SYS.SYSINDEX where "
           "table_name='" +
           table + "' and sys.systable.creator=(select uid from dbo.sysusers  where name='" + owner +
           "') Union select 'KEY', list( string(Column_id)) as listcol from sys.syscolumn, sys.systable "
           "where "
           "sys.systable.table_id=sys.syscolumn.table_id and sys.systable.table_name='" +
           table + "' and PKey='Y' and sys.systable.creator=(select uid from dbo.sysusers  where name='" +
           owner + "')";
}

TEST(IndexQuery, RecognisesTheEngineQueryAndCarriesItsValues) {
    const auto q = RewriteIndexQuery(EngineIndexQuery("items", "dba"));
    ASSERT_TRUE(q.has_value());
    EXPECT_NE(q->find("E'items'"), std::string::npos);
    EXPECT_NE(q->find("E'dba'"), std::string::npos);
    // The engine joins its lines with blanks: a trailing blank, other spacing
    // and keyword case, and a final semicolon change nothing.
    std::string spaced = EngineIndexQuery("items", "dba") + " ;";
    for (std::size_t p = spaced.find(' '); p != std::string::npos; p = spaced.find(' ', p + 3))
        spaced.insert(p, "\n");
    spaced.replace(0, 6, "SELECT");
    EXPECT_EQ(RewriteIndexQuery(spaced), q);
}

TEST(IndexQuery, ValuesBecomeLiteralsThatCannotEndEarly) {
    const auto q = RewriteIndexQuery(EngineIndexQuery("O'Brien\\", "x') or true --"));
    ASSERT_TRUE(q.has_value());
    EXPECT_NE(q->find("E'O''Brien\\\\'"), std::string::npos);
    EXPECT_NE(q->find("E'x'') or true --'"), std::string::npos);
}

TEST(IndexQuery, QuotedNamesAreMatchedExactly) {
    const auto q = RewriteIndexQuery(EngineIndexQuery("\"Order Lines\"", "\"Sales\""));
    ASSERT_TRUE(q.has_value());
    EXPECT_NE(q->find("E'Order Lines'"), std::string::npos);
    EXPECT_NE(q->find("n.nspname = a.owner_raw"), std::string::npos);
    EXPECT_NE(q->find("c.relname = a.table_raw"), std::string::npos);
}

TEST(IndexQuery, OtherTextIsNotTakenForIt) {
    std::string different_values = EngineIndexQuery("items", "dba");
    different_values.replace(different_values.rfind("'dba'"), 5, "'sys'");
    std::string changed_text = EngineIndexQuery("items", "dba");
    changed_text.replace(changed_text.find("PKey"), 4, "nulls");
    const std::string cut = EngineIndexQuery("items", "dba").substr(0, 400);
    const std::string not_plain = [] {
        std::string s = EngineIndexQuery("items", "dba");
        s.replace(s.find("'items'"), 7, "E'items'");
        return s;
    }();
    for (const std::string& t : {different_values, changed_text, cut, not_plain, std::string("select 1")}) {
        EXPECT_FALSE(RewriteIndexQuery(t).has_value()) << t;
    }
}

TEST(IndexQuery, TheStatementPathAnswersIt) {
    const RewriteResult r = RewriteStatement(EngineIndexQuery("items", "dba"));
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.sql, *RewriteIndexQuery(EngineIndexQuery("items", "dba")));
}

}  // namespace
}  // namespace dblib::catalog
