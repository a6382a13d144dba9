// Key joins: a JOIN without ON gets the condition of the foreign key between
// its tables (fixed between the catalog views); everything else in the text
// stays as written.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "dblib/catalog/SqlRewrite.h"

namespace dblib::catalog {
namespace {

// Foreign keys of a small schema, keyed by the folded names the lookup gets.
ForeignKeyLookup FakeLookup(std::vector<std::pair<std::string, std::string>>* asked = nullptr) {
    return [asked](const QualifiedName& l, const QualifiedName& r) {
        const std::string left = l.FoldedSchema() + "|" + l.FoldedName();
        const std::string right = r.FoldedSchema() + "|" + r.FoldedName();
        if (asked != nullptr)
            asked->push_back({left, right});
        static const std::map<std::pair<std::string, std::string>, std::vector<ForeignKey>> keys = {
            {{"|orders", "|customers"}, {{"fk_cust", {{"customer_id", "id"}}}}},
            {{"|customers", "|orders"}, {{"fk_cust", {{"id", "customer_id"}}}}},
            {{"|orders", "|items"}, {{"fk_order", {{"id", "order_id"}, {"region", "region"}}}}},
            {{"|items", "|orders"}, {{"fk_order", {{"order_id", "id"}, {"region", "region"}}}}},
            {{"|a", "|b"}, {{"fk1", {{"x", "x"}}}, {"fk2", {{"y", "y"}}}}},
            {{"sales|Order Lines", "stock|items"}, {{"fk", {{"item", "no"}}}}},
        };
        auto it = keys.find({left, right});
        return it == keys.end() ? std::vector<ForeignKey>{} : it->second;
    };
}

struct Case {
    const char* sql;
    const char* expected;  // nullptr: unchanged
    bool error;
};

TEST(KeyJoin, AddsTheForeignKeyConditionAndLeavesTheRestAlone) {
    const Case cases[] = {
        // Catalog views join on their fixed columns.
        {"select * from SYS.SYSIXCOL join SYS.SYSCOLUMN where index_id=1",
         "select * from SYS.SYSIXCOL join SYS.SYSCOLUMN ON SYS.SYSIXCOL.\"table_id\" = "
         "SYS.SYSCOLUMN.\"table_id\" AND "
         "SYS.SYSIXCOL.\"column_id\" = SYS.SYSCOLUMN.\"column_id\" where index_id=1",
         false},
        {"select 1 from sys.systable t join sys.sysindex as i order by 1",
         "select 1 from sys.systable t join sys.sysindex as i ON t.\"table_id\" = i.\"table_id\" order by 1",
         false},
        {"select 1 from \"SYS\".\"SYSPROCEDURE\" p JOIN \"SYS\".\"SYSPROCPARM\" q",
         "select 1 from \"SYS\".\"SYSPROCEDURE\" p JOIN \"SYS\".\"SYSPROCPARM\" q ON p.\"proc_id\" = "
         "q.\"proc_id\"",
         false},
        // A nested select gets its own rewrite.
        {"select (select count(*) from sys.systable join sys.syscolumn) from x",
         "select (select count(*) from sys.systable join sys.syscolumn ON sys.systable.\"table_id\" = "
         "sys.syscolumn.\"table_id\") from x",
         false},
        // User tables through the lookup, both directions, outer joins, KEY JOIN.
        {"select * from orders join customers",
         "select * from orders join customers ON orders.\"customer_id\" = customers.\"id\"", false},
        {"SELECT * FROM Customers c LEFT OUTER JOIN Orders o WHERE o.id > 1",
         "SELECT * FROM Customers c LEFT OUTER JOIN Orders o ON c.\"id\" = o.\"customer_id\" WHERE o.id > 1",
         false},
        {"select * from orders key join customers",
         "select * from orders join customers ON orders.\"customer_id\" = customers.\"id\"", false},
        // The partner is the nearest table to the left with a foreign key.
        {"select * from customers join orders join items",
         "select * from customers join orders ON customers.\"id\" = orders.\"customer_id\" join items ON "
         "orders.\"id\" = items.\"order_id\" AND orders.\"region\" = items.\"region\"",
         false},
        {"select * from orders, customers join items", nullptr, true},
        // Words after a dot are column names, even "key" and "left".
        {"select * from customers c join orders o on c.key = o.left join items",
         "select * from customers c join orders o on c.key = o.left join items ON o.\"id\" = "
         "items.\"order_id\" AND "
         "o.\"region\" = items.\"region\"",
         false},
        {"select * from sales.\"Order Lines\" l join stock.items",
         "select * from sales.\"Order Lines\" l join stock.items ON l.\"item\" = stock.items.\"no\"", false},
        // Joins that have their condition, or need none, stay.
        {"select * from orders join customers on orders.customer_id = customers.id", nullptr, false},
        {"select * from orders join customers using (id)", nullptr, false},
        {"select * from orders natural join customers", nullptr, false},
        {"select * from orders cross join customers", nullptr, false},
        {"select 'from orders join customers' from t -- from orders join customers", nullptr, false},
        {"select $$ from orders join customers $$, \"join\" from t", nullptr, false},
        // No foreign key, two of them, or no table on the right: left as written, with a reason.
        {"select * from customers join items", nullptr, true},
        {"select * from a join b", nullptr, true},
        {"select * from orders join (select 1) s", nullptr, true},
        {"select * from orders join generate_series(1, 2) g", nullptr, true},
    };
    const ForeignKeyLookup lookup = FakeLookup();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const RewriteResult r = RewriteKeyJoins(c.sql, lookup);
        EXPECT_EQ(r.sql, c.expected != nullptr ? c.expected : c.sql);
        EXPECT_EQ(r.changed, c.expected != nullptr);
        EXPECT_EQ(!r.error.empty(), c.error) << r.error;
    }
}

TEST(KeyJoin, LookupSeesNamesAsTheServerFoldsThem) {
    std::vector<std::pair<std::string, std::string>> asked;
    RewriteKeyJoins("select * from Sales.\"Order Lines\" join STOCK.Items", FakeLookup(&asked));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "sales|Order Lines");
    EXPECT_EQ(asked[0].second, "stock|items");
}

TEST(KeyJoin, WithoutLookupOnlyCatalogJoinsAreResolved) {
    const RewriteResult user = RewriteKeyJoins("select * from orders join customers");
    EXPECT_FALSE(user.changed);
    EXPECT_FALSE(user.error.empty());
    EXPECT_TRUE(RewriteKeyJoins("select * from sys.systable join sys.syscolumn").changed);
}

TEST(RewriteStatement, StatementsWithoutJoinComeBackUntouched) {
    const char* texts[] = {"select * from t", "", "update t set a = 1",
                           "SELECT DB_PROPERTY('CharSet') as CS"};
    for (const char* t : texts) {
        const RewriteResult r = RewriteStatement(t, FakeLookup());
        EXPECT_EQ(r.sql, t);
        EXPECT_FALSE(r.changed);
        EXPECT_TRUE(r.error.empty());
    }
}

TEST(Quoting, IdentifiersAndLiteralsCannotEscapeTheirQuotes) {
    EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(QuoteLiteral("O'Brien\\"), "E'O''Brien\\\\'");
}

}  // namespace
}  // namespace dblib::catalog
