// The error message table: its coverage of the result codes, run by run, and the texts
// that the system shows for the codes it raises or tests.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "resources/ErrorMessages.h"
#include "vcl/BDE.h"

namespace {

// Both ends belong to the run, so a run of a single code has first equal to last, as with 0x2B27.
struct CodeRun {
    uint16_t first;
    uint16_t last;
};

// The codes the table covers: every code of these runs and no other.
constexpr CodeRun kRuns[] = {
    {0x2101, 0x210D}, {0x2201, 0x220B}, {0x2301, 0x2303}, {0x2305, 0x2309}, {0x2401, 0x2406},
    {0x2501, 0x251E}, {0x2601, 0x2617}, {0x2701, 0x2748}, {0x274A, 0x2752}, {0x2801, 0x2814},
    {0x2901, 0x2908}, {0x2A01, 0x2A14}, {0x2B01, 0x2B0D}, {0x2B0F, 0x2B16}, {0x2B21, 0x2B23},
    {0x2B27, 0x2B27}, {0x2B32, 0x2B35}, {0x2B64, 0x2B69}, {0x2C01, 0x2C0B}, {0x2C0D, 0x2C0E},
    {0x2D01, 0x2D02}, {0x2E01, 0x2E7A}, {0x2E96, 0x2EA1}, {0x2EAA, 0x2EBD}, {0x2EC4, 0x2EC4},
    {0x2F01, 0x2F08}, {0x3001, 0x3007}, {0x3101, 0x3106}, {0x3201, 0x3207}, {0x3209, 0x320C},
    {0x3301, 0x3306}, {0x3401, 0x3403}, {0x3501, 0x350E}, {0x3510, 0x351A}, {0x3E01, 0x3E08},
};

TEST(ErrorMessages, TableHoldsExactlyTheCodesOfTheRuns) {
    static_assert(std::size(kRuns) == 35);
    std::set<uint16_t> expected;
    for (const CodeRun& run : kRuns) {
        // The counter is wider than the codes, so stepping past the last code cannot wrap round to
        // 0. The run 0x2305 to 0x2309 adds five codes.
        for (unsigned code = run.first; code <= run.last; ++code) {
            expected.insert(static_cast<uint16_t>(code));
        }
    }
    // The set merges repeated codes, so a typing slip that makes two runs overlap lowers this
    // count and stops the test before the table is compared.
    ASSERT_EQ(expected.size(), 499u);

    std::set<uint16_t> actual;
    uint16_t previous = 0;
    for (const auto& row : dorvane::ErrorMessageRows()) {
        // Each code must be greater than the one before, which rules out duplicates as well as
        // disorder. Starting from 0 also means that code 0 cannot be a row.
        EXPECT_GT(row.code, previous) << "rows out of order at " << std::hex << row.code;
        previous = row.code;
        actual.insert(row.code);
        // This check is fatal because the next one builds a string from the pointer, which must
        // not be null.
        ASSERT_NE(row.text, nullptr);
        EXPECT_FALSE(std::string(row.text).empty()) << std::hex << row.code;
    }
    // The rows are counted apart from the set, since a repeated row would vanish in the set.
    EXPECT_EQ(dorvane::ErrorMessageRows().size(), 499u);
    EXPECT_EQ(actual, expected);
}

TEST(ErrorMessages, CodesOutsideTheRunsHaveNoText) {
    // Many of these codes sit right at the edge of a run: 0x2100 comes just before the first one,
    // 0x2304 is the gap between 0x2303 and 0x2305, and 0x2EC5 follows the single code 0x2EC4.
    for (uint16_t code : {0x0000, 0x03E9, 0x2100, 0x2304, 0x2749, 0x2B0E, 0x2B28, 0x2C0C, 0x2E7B, 0x2EC5,
                          0x3208, 0x350F, 0x3E09, 0xFFFF}) {
        EXPECT_EQ(dorvane::ErrorMessageText(code), "") << std::hex << code;
    }
}

TEST(ErrorMessages, TextsOfTheCodesTheSystemUses) {
    struct Case {
        uint16_t code;
        const char* text;
    };
    // Texts must match to the last character. The one for DBIERR_NOSUCHFILTER has no full stop,
    // unlike the others here.
    const Case cases[] = {
        {vcl::DBIERR_BOF, "At beginning of table."},
        {vcl::DBIERR_EOF, "At end of table."},
        {vcl::DBIERR_NOCURRREC, "No current record."},
        {vcl::DBIERR_ENDOFBLOB, "End of BLOB."},
        {vcl::DBIERR_OBJNOTFOUND, "Could not find object."},
        {vcl::DBIERR_INVALIDPARAM, "Invalid parameter."},
        {vcl::DBIERR_INVALIDHNDL, "Invalid handle to the function."},
        {vcl::DBIERR_NOSUCHINDEX, "Index does not exist."},
        {vcl::DBIERR_INVALIDBLOBOFFSET, "Invalid offset into the BLOB."},
        {vcl::DBIERR_INVALIDRECSTRUCT, "Invalid record structure."},
        {vcl::DBIERR_NOSUCHTABLE, "Table does not exist."},
        {vcl::DBIERR_NOSUCHFILTER, "Filter handle is invalid"},
        {vcl::DBIERR_ACTIVETRAN, "A user transaction is already in progress."},
        {vcl::DBIERR_NOTSUFFFIELDRIGHTS, "Insufficient field rights for operation."},
        {vcl::DBIERR_NOTABLOB, "Field is not a BLOB."},
        {vcl::DBIERR_TABLEREADONLY, "Table is read only."},
        {vcl::DBIERR_NOASSOCINDEX, "No associated index."},
        {vcl::DBIERR_QRYEMPTY, "Query string is empty."},
        {vcl::DBIERR_NOTSUPPORTED, "Capability not supported."},
        {vcl::DBIERR_UPDATEABORT, "Update aborted."},
    };
    for (const Case& c : cases) {
        // A mismatch does not end the loop, so one run reports all wrong texts, each with its code
        // in hex.
        EXPECT_EQ(dorvane::ErrorMessageText(c.code), c.text) << std::hex << c.code;
    }
}

}  // namespace
