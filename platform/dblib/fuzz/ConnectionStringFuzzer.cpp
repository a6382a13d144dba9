// libFuzzer target: the connection-string parser and the CommLinks parser must
// accept or refuse any text without crashing, and what they accept must come
// back unchanged through the builder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ConnectionString.h"
#include "DbError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const dorvane::dblib::ConnectionString cs = dorvane::dblib::ConnectionString::Parse(text);
        const dorvane::dblib::ConnectionString back = dorvane::dblib::ConnectionString::Parse(cs.ToString());
        if (back.Params().size() != cs.Params().size())
            std::abort();
        for (const auto& p : cs.Params())
            if (back.Get(p.key) != p.value)
                std::abort();
        if (cs.Has("LINKS"))
            dorvane::dblib::ParseCommLinks(cs.Get("LINKS"));
    } catch (const dorvane::dblib::DbError&) {
        // refused in order
    }
    return 0;
}
