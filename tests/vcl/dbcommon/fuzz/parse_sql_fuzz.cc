// Fuzzes TParams::ParseSQL: it never fails, names are never empty, the text never
// grows, and every marker it reports became exactly one "?" (a quoted marker name
// may itself hold a "?", which goes with the marker).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vcl/DBParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string sql(reinterpret_cast<const char*>(data), size);
    vcl::TParams params;
    const std::string parsed = params.ParseSQL(sql, true);
    if (parsed.size() > sql.size()) {
        std::abort();
    }
    const auto marks = [](const std::string& s) { return std::count(s.begin(), s.end(), '?'); };
    long inNames = 0;
    for (int i = 0; i < params.Count(); ++i) {
        if (params[i]->Name().empty()) {
            std::abort();
        }
        inNames += marks(params[i]->Name());
    }
    if (marks(parsed) != marks(sql) - inNames + params.Count()) {
        std::abort();
    }
    return 0;
}
