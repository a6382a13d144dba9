// The three generations of the library, each bound at run time by file name
// and called through its own calling form (the 5.x and 6.x dbpp_ entry points
// take a null after the SQLCA): connect, create and fill a table, browse it
// both ways by absolute and relative fetches, and run the plan query.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DbTestSupport.h"
#include "SqlCodes.h"

namespace dorvane::dblib::test {
namespace {

// The declare and open options the engine passes; the library reads none of them.
constexpr unsigned kEngineCursorOptions = 0x62u;

// The entry points of one generation, called in its form.
struct Library {
    // A failed dlopen leaves this null. With glibc, dlsym takes a null handle as the default
    // search scope, so the tests assert on it before any lookup.
    void* handle = nullptr;
    // Read by Dbpp alone, to pick the calling form; Sym works the same for either value.
    bool v7 = false;
    explicit Library(const std::string& file, bool seven) : v7(seven) {
        // RTLD_NOW makes an unresolved symbol fail here rather than at some later call. RTLD_LOCAL
        // keeps the names, which the three libraries share, from resolving symbols of libraries
        // loaded after this one.
        handle = ::dlopen((std::string(DORVANE_LIB_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    // Pointers returned by Sym are not to be used once this has run, since the library may be
    // unmapped.
    ~Library() {
        if (handle != nullptr)
            ::dlclose(handle);
    }
    // A copy would hold the same handle and close it a second time.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    template <typename F>
    F Sym(const char* name) const {
        // The cast is unchecked: F must match the real signature of the entry point, and a name
        // that is not found comes back as a null pointer.
        return reinterpret_cast<F>(::dlsym(handle, name));
    }
    // Calls a dbpp_ entry point with or without the null after the SQLCA.
    template <typename F7, typename F, typename... Args>
    void Dbpp(const char* name, SQLCA* ca, Args... args) const {
        // Both branches are compiled for each call, so the arguments must convert to the
        // parameters of F7 and of F. Any return value is dropped, and callers read the outcome
        // from the SQLCA.
        if (v7)
            Sym<F7>(name)(ca, args...);
        else
            Sym<F>(name)(ca, nullptr, args...);
    }
};

// The parameter pairs the library's file name with the flag that selects the 7.x calling form.
class GenerationTest : public ::testing::TestWithParam<std::pair<const char*, bool>> {};

TEST_P(GenerationTest, BindsByFileNameAndBrowsesBothWays) {
    REQUIRE_TEST_DATABASE();
    const Library lib(GetParam().first, GetParam().second);
    ASSERT_NE(lib.handle, nullptr) << ::dlerror();
    // One SQLCA serves the whole test, so sqlcode must be checked before the next call overwrites
    // it.
    SQLCA ca{};
    ASSERT_EQ(lib.Sym<db_init_fn>("db_init")(&ca), 1);
    const std::string con = std::string("gen_") + GetParam().first;
    // The name has 16 characters, as in gen_libdbl50t.so, so the cut at 20 leaves it whole. The
    // disconnect at the end has to pass the same name.
    ASSERT_EQ(lib.Sym<db_string_connect_fn>("db_string_connect")(
                  &ca, dorvane::test::TestConnectionString(con.substr(0, 20)).c_str()),
              1u)
        << Outcome(ca);
    const std::string file = GetParam().first;
    // Cuts the leading "lib" and the trailing ".so": 12 characters less 6 leave dbl50t or dblib6.
    // Each generation thus fills a table of its own.
    const std::string table = "gen_" + file.substr(3, file.size() - 6);  // gen_dbl50t ...
    auto exec = [&](const std::string& sql) {
        lib.Dbpp<dbpp_execute_imm_fn7, dbpp_execute_imm_fn>("dbpp_execute_imm", &ca, sql.c_str(), 2u);
        return ca.sqlcode;
    };
    // The test leaves its table behind, so a repeated run has to clear it first.
    ASSERT_EQ(exec("DROP TABLE IF EXISTS " + table), 0) << Outcome(ca);
    ASSERT_EQ(exec("CREATE TABLE " + table + " (id integer, v numeric(8,3))"), 0) << Outcome(ca);
    // Row g holds g / 8.0, so row 150 holds 18.75, the value compared after the last fetch.
    ASSERT_EQ(exec("INSERT INTO " + table + " SELECT g, g / 8.0 FROM generate_series(1, 300) g"), 0);
    lib.Dbpp<dbpp_commit_fn7, dbpp_commit_fn>("dbpp_commit", &ca, 0u);
    ASSERT_EQ(ca.sqlcode, 0);

    int16_t stmt = 0;
    // Ordering by id makes a row's position equal to its id, which lets the fetch checks below
    // compare ids with positions.
    const std::string sql = "SELECT id, v FROM " + table + " ORDER BY id";
    lib.Dbpp<dbpp_prepare_into_fn7, dbpp_prepare_into_fn>(
        "dbpp_prepare_into", &ca, static_cast<const char*>(nullptr), "prog", &stmt, sql.c_str(),
        static_cast<SQLDA*>(nullptr), static_cast<SQLDA*>(nullptr), 3u);
    ASSERT_EQ(ca.sqlcode, 0) << Outcome(ca);
    // Room for 20 variables, of which the describe call uses two. The order matters: describe sets
    // the types and lengths from which fill_sqlda allocates the buffers.
    SQLDA* da = lib.Sym<alloc_sqlda_fn>("alloc_sqlda")(20);
    lib.Dbpp<dbpp_describe_fn7, dbpp_describe_fn>("dbpp_describe", &ca, static_cast<const char*>(nullptr),
                                                  "prog", &stmt, da, 11u);
    ASSERT_EQ(da->sqld, 2);
    lib.Sym<fill_sqlda_fn>("fill_sqlda")(da);
    // From here on open, fetch and close refer to the cursor by this name; open gets a null in
    // place of the statement number.
    lib.Dbpp<dbpp_declare_fn7, dbpp_declare_fn>("dbpp_declare", &ca, "CURSOR1",
                                                static_cast<const char*>(nullptr), "prog", &stmt,
                                                kEngineCursorOptions);
    lib.Dbpp<dbpp_open_fn7, dbpp_open_fn>("dbpp_open", &ca, "CURSOR1", static_cast<const char*>(nullptr),
                                          "prog", static_cast<int16_t*>(nullptr),
                                          static_cast<SQLDA*>(nullptr), static_cast<int16_t>(10),
                                          static_cast<int16_t>(1), kEngineCursorOptions);
    ASSERT_EQ(ca.sqlcode, 0) << Outcome(ca);
    // Opening already reports the row count, here the 300 rows inserted above.
    EXPECT_EQ(ca.sqlerrd[2], 300);
    // Gives the id of the fetched row, or the sqlcode negated when it is not zero, so a missing
    // row compares equal to -kNotFound.
    auto fetch = [&](unsigned type, int32_t offset) {
        lib.Dbpp<dbpp_fetch_fn7, dbpp_fetch_fn>("dbpp_fetch", &ca, "CURSOR1", type, offset, da,
                                                static_cast<int16_t>(10), 0u);
        return ca.sqlcode == 0 ? *static_cast<int32_t*>(da->sqlvar[0].sqldata) : -ca.sqlcode;
    };
    // A new cursor stands before the first row, so one step forward gives row 1. A negative
    // absolute offset counts from the end: -1 is row 300, and two steps back from there is 298.
    EXPECT_EQ(fetch(CUR_RELATIVE, 1), 1);
    EXPECT_EQ(fetch(CUR_ABSOLUTE, -1), 300);
    EXPECT_EQ(fetch(CUR_RELATIVE, -2), 298);
    EXPECT_EQ(fetch(CUR_ABSOLUTE, 150), 150);
    // 150 + 151 = 301 lies past the last row. The cursor is expected to keep its place, as the
    // next fetch with offset 0 reads row 150 again.
    EXPECT_EQ(fetch(CUR_RELATIVE, 151), -kNotFound);
    EXPECT_EQ(fetch(CUR_RELATIVE, 0), 150);
    // Packed decimal stores two digits a byte with the sign in the last half byte, so 8 digits
    // take 8 / 2 + 1 = 5 bytes.
    const uint8_t v150[] = {0x00, 0x00, 0x18, 0x75, 0x0C};  // 18.750 as numeric(8,3)
    EXPECT_EQ(std::memcmp(da->sqlvar[1].sqldata, v150, sizeof v150), 0);
    lib.Dbpp<dbpp_close_fn7, dbpp_close_fn>("dbpp_close", &ca, "CURSOR1");
    lib.Dbpp<dbpp_dropstmt_fn7, dbpp_dropstmt_fn>("dbpp_dropstmt", &ca, static_cast<const char*>(nullptr),
                                                  "prog", &stmt);
    // Releases the buffers made by fill_sqlda together with the descriptor, so no fetch may use it
    // afterwards.
    lib.Sym<free_filled_sqlda_fn>("free_filled_sqlda")(da);

    // The plan query, as the engine sends it.
    char text[2048];
    // The same text is prepared as the statement and later passed as the input variable.
    std::snprintf(text, sizeof text, "select \"PLAN\"('select * from %s where id = 5')", table.c_str());
    int16_t plan = 0;
    lib.Dbpp<dbpp_prepare_describe_fn7, dbpp_prepare_describe_fn>(
        "dbpp_prepare_describe", &ca, static_cast<const char*>(nullptr), "prog", &plan,
        static_cast<const char*>(text), static_cast<SQLDA*>(nullptr), static_cast<SQLDA*>(nullptr), 2u,
        static_cast<void*>(nullptr));
    SQLDA in{}, out{};
    char result[4097] = {};
    in.sqln = in.sqld = out.sqln = out.sqld = 1;
    in.sqlvar[0] = {DT_STRING, 10000, text, nullptr, {}};
    // The buffer has one zeroed byte more than the length given, so the text stays terminated even
    // if all 4096 bytes are filled.
    out.sqlvar[0] = {DT_STRING, 4096, result, nullptr, {}};
    lib.Dbpp<dbpp_select_fn7, dbpp_select_fn>("dbpp_select", &ca, static_cast<const char*>(nullptr), "prog",
                                              &plan, &in, &out);
    EXPECT_EQ(ca.sqlcode, 0) << Outcome(ca);
    // The table was created without a key or index, so the filter on id can only be planned as a
    // sequential scan.
    EXPECT_NE(std::string(result).find("Seq Scan"), std::string::npos) << result;

    lib.Sym<db_string_disconnect_fn>("db_string_disconnect")(&ca, con.substr(0, 20).c_str());
    EXPECT_EQ(lib.Sym<db_fini_fn>("db_fini")(&ca), 1);
}

// Only the last library takes the form without the extra null; a wrong flag would shift the
// arguments after the SQLCA.
INSTANTIATE_TEST_SUITE_P(AllGenerations, GenerationTest,
                         ::testing::Values(std::make_pair("libdbl50t.so", false),
                                           std::make_pair("libdblib6.so", false),
                                           std::make_pair("libdblib7.so", true)));

TEST(GenerationExportsTest, ExportOnlyTheEntryPoints) {
    for (const char* file : {"libdbl50t.so", "libdblib6.so", "libdblib7.so"}) {
        // The flag has no effect here, because the test looks names up and never goes through
        // Dbpp.
        const Library lib(file, false);
        ASSERT_NE(lib.handle, nullptr);
        for (const char* name : {"db_init",           "db_fini",
                                 "db_string_connect", "db_string_disconnect",
                                 "db_find_engine",    "db_start_engine",
                                 "db_stop_engine",    "db_start_database",
                                 "db_stop_database",  "sqlerror_message",
                                 "alloc_sqlda",       "fill_sqlda",
                                 "fill_s_sqlda",      "free_filled_sqlda",
                                 "free_sqlda",        "free_sqlda_noind",
                                 "dbpp_setconnect",   "dbpp_disconnect",
                                 "dbpp_prepare_into", "dbpp_prepare_describe",
                                 "dbpp_describe",     "dbpp_describe_cursor",
                                 "dbpp_declare",      "dbpp_open",
                                 "dbpp_close",        "dbpp_fetch",
                                 "dbpp_get_data",     "dbpp_update",
                                 "dbpp_put_into",     "dbpp_put_array",
                                 "dbpp_delete",       "dbpp_dropstmt",
                                 "dbpp_execute_into", "dbpp_execute_imm",
                                 "dbpp_commit",       "dbpp_rollback",
                                 "dbpp_select"})
            EXPECT_NE(::dlsym(lib.handle, name), nullptr) << file << " " << name;
        // An internal C++ function, looked up by its mangled name, must stay hidden. The string
        // encodes the parameter types, so it has to follow any change of that signature.
        EXPECT_EQ(::dlsym(lib.handle, "_ZN7dorvane5dblib11StoreValueEPKcmbNS0_9ValueKindER6sqlvar"), nullptr);
    }
}

}  // namespace
}  // namespace dorvane::dblib::test
