// Fuzzes the filter expression parser: any text either raises the framework's
// filter error or gives a block whose every offset stays inside its area (checked
// by walking the whole tree). The first byte picks the filter options.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "CanDump.h"
#include "vcl/DBFilter.h"

namespace {

bool Fields(const std::string& name, vcl::TFilterField& field) {
    using namespace vcl;
    static const TFilterField fields[] = {
        {"Name", ftString, 30, 1},    {"Age", ftInteger, 0, 2},    {"Small", ftSmallint, 0, 3},
        {"W", ftWord, 0, 4},          {"Price", ftBCD, 2, 5},      {"Amount", ftFloat, 0, 6},
        {"Born", ftDate, 0, 7},       {"At", ftTime, 0, 8},        {"Stamp", ftDateTime, 0, 9},
        {"Active", ftBoolean, 0, 10}, {"Pic", ftBlob, 0, 11},      {"Big", ftLargeint, 0, 12},
        {"Code", ftFixedChar, 4, 13}, {"Cash", ftCurrency, 0, 14},
    };
    for (const TFilterField& f : fields) {
        if (AnsiSameText(f.FieldName, name)) {
            field = f;
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    vcl::TFilterOptions options;
    if ((data[0] & 1) != 0) {
        options.Include(vcl::foCaseInsensitive);
    }
    if ((data[0] & 2) != 0) {
        options.Include(vcl::foNoPartialCompare);
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        vcl::TExprParser parser(Fields, text, options);
        dbcommon_test::CanDump(parser.FilterData()).Tree();
    } catch (const vcl::EFilterExprError&) {
        // A malformed text: the expected answer.
    } catch (const std::exception&) {
        // Anything else is a fault of the parser or of the block it wrote.
        std::abort();
    }
    return 0;
}
