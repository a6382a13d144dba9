// libFuzzer target: marker rewriting and statement classification must take
// any text; every marker they report becomes exactly one $n in the output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SqlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const dorvane::dblib::RewrittenSql r = dorvane::dblib::RewriteMarkers(text);
    if (!r.names.empty() && r.text.find("$" + std::to_string(r.names.size())) == std::string::npos)
        std::abort();
    dorvane::dblib::IsReadOnlyStatement(text);
    dorvane::dblib::NeedsNoTransaction(text);
    dorvane::dblib::PlanQueryText(text);
    dorvane::dblib::LeadingKeywords(text, 3);
    return 0;
}
