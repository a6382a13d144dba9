// libFuzzer target for the SQL rewrites: any bytes as a statement, with a
// lookup that answers every pair with one foreign key, so that both the
// catalog and the user-table paths of the key join run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dblib/catalog/SqlRewrite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view sql(reinterpret_cast<const char*>(data), size);
    const dblib::catalog::ForeignKeyLookup lookup = [](const dblib::catalog::QualifiedName&,
                                                       const dblib::catalog::QualifiedName&) {
        return std::vector<dblib::catalog::ForeignKey>{{"fk", {{"a", "b"}}}};
    };
    (void)dblib::catalog::RewriteStatement(sql, lookup);
    (void)dblib::catalog::RewriteIndexQuery(sql);
    return 0;
}
