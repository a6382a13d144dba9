// Run-time binding of the client library: slots, binding orders, the loader's view of
// library names, the generation change and the call wrappers.
#include "ClientLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "vcl/Forms.h"
#include "vcl/PlatformServices.h"

namespace dorvane {

// ---- Slots ---------------------------------------------------------------------------

namespace slots {
// LoadSQLLibrary fills these sixteen whatever the generation. Null means not bound yet or not
// found, and Require refuses it. UnloadSQLLibrary leaves old addresses in place, which is why the
// wrappers also ask SQLLibraryBound before they use a slot.
sqlerror_message_fn sqlerror_message = nullptr;
db_init_fn db_init = nullptr;
db_fini_fn db_fini = nullptr;
db_string_connect_fn db_string_connect = nullptr;
db_string_disconnect_fn db_string_disconnect = nullptr;
db_find_engine_fn db_find_engine = nullptr;
db_start_engine_fn db_start_engine = nullptr;
db_stop_engine_fn db_stop_engine = nullptr;
db_start_database_fn db_start_database = nullptr;
db_stop_database_fn db_stop_database = nullptr;
alloc_sqlda_fn alloc_sqlda = nullptr;
fill_sqlda_fn fill_sqlda = nullptr;
fill_s_sqlda_fn fill_s_sqlda = nullptr;
free_filled_sqlda_fn free_filled_sqlda = nullptr;
free_sqlda_fn free_sqlda = nullptr;
free_sqlda_noind_fn free_sqlda_noind = nullptr;

// The plain set, filled when isASA70 is false at binding time. Its functions take an extra null
// after the SQLCA, so the types differ from the 7.x set, and a call through the wrong set would
// shift every later argument by one place.
dbpp_setconnect_fn dbpp_setConnect = nullptr;
dbpp_disconnect_fn dbpp_disconnect = nullptr;
dbpp_prepare_into_fn dbpp_prepare_into = nullptr;
dbpp_prepare_describe_fn dbpp_prepare_describe = nullptr;
dbpp_describe_cursor_fn dbpp_describe_cursor = nullptr;
dbpp_select_fn dbpp_select = nullptr;
dbpp_open_fn dbpp_open = nullptr;
dbpp_close_fn dbpp_close = nullptr;
dbpp_fetch_fn dbpp_fetch = nullptr;
dbpp_declare_fn dbpp_declare = nullptr;
dbpp_dropstmt_fn dbpp_dropstmt = nullptr;
dbpp_describe_fn dbpp_describe = nullptr;
dbpp_delete_fn dbpp_delete = nullptr;
dbpp_update_fn dbpp_update = nullptr;
dbpp_put_into_fn dbpp_put_into = nullptr;
dbpp_execute_imm_fn dbpp_execute_imm = nullptr;
dbpp_commit_fn dbpp_commit = nullptr;
dbpp_rollback_fn dbpp_rollback = nullptr;
dbpp_execute_into_fn dbpp_execute_into = nullptr;
dbpp_get_data_fn dbpp_get_data = nullptr;

// The 7.x set. Its entry points are looked up under the same exported names as the plain ones, so
// a successful lookup does not prove that the calling form is right: isASA70 must already match
// the library when LoadSQLLibrary runs.
dbpp_setconnect_fn7 dbpp_setConnect7 = nullptr;
dbpp_disconnect_fn7 dbpp_disconnect7 = nullptr;
dbpp_prepare_into_fn7 dbpp_prepare_into7 = nullptr;
dbpp_prepare_describe_fn7 dbpp_prepare_describe7 = nullptr;
dbpp_select_fn7 dbpp_select7 = nullptr;
dbpp_open_fn7 dbpp_open7 = nullptr;
dbpp_close_fn7 dbpp_close7 = nullptr;
dbpp_fetch_fn7 dbpp_fetch7 = nullptr;
dbpp_declare_fn7 dbpp_declare7 = nullptr;
dbpp_dropstmt_fn7 dbpp_dropstmt7 = nullptr;
dbpp_describe_cursor_fn7 dbpp_describe_cursor7 = nullptr;
dbpp_describe_fn7 dbpp_describe7 = nullptr;
dbpp_delete_fn7 dbpp_delete7 = nullptr;
dbpp_update_fn7 dbpp_update7 = nullptr;
dbpp_put_into_fn7 dbpp_put_into7 = nullptr;
// The one slot here without a plain counterpart; it makes the 7.x table one entry longer than the
// plain one.
dbpp_put_array_fn7 dbpp_put_array7 = nullptr;
dbpp_execute_imm_fn7 dbpp_execute_imm7 = nullptr;
dbpp_commit_fn7 dbpp_commit7 = nullptr;
dbpp_rollback_fn7 dbpp_rollback7 = nullptr;
dbpp_execute_into_fn7 dbpp_execute_into7 = nullptr;
dbpp_get_data_fn7 dbpp_get_data7 = nullptr;
}  // namespace slots

// Room for ten characters and the closing zero. It is filled by programNameSet during static
// initialization, so code that runs earlier in that phase finds an empty string.
char ProgramName[11] = {};

namespace {

// Which dbpp_ slot set the current binding filled. A call in the form that isASA70
// selects is refused unless that is the set bound now: after a rebinding the other set
// may still point into a library that was released.
enum class TBoundSet { none, plain, v7 };
// Records what was really bound, while isASA70 is a global that can change without a new binding.
// Set after a successful load and put back to none by UnloadSQLLibrary.
TBoundSet boundSet = TBoundSet::none;
// The name as the caller gave it, not the resolved path; it serves the text of
// EClientLibraryError.
std::string boundLibrary;
// Empty means the default search of ResolveLibrary. Otherwise it is kept without a trailing slash,
// except for the root folder itself.
std::string libraryFolder;

// Looked-up addresses are object pointers; the slots are function pointers of the same
// size (as the platform's loader guarantees).
template <class Fn>
void StoreAddress(Fn& slot, void* address) {
    // Copying the bytes avoids a direct cast between object and function pointers, and the
    // assertion stops the build where the two sizes differ.
    static_assert(sizeof(Fn) == sizeof(void*));
    std::memcpy(&slot, &address, sizeof slot);
}

// The slot is a template argument, so each slot gets a function of its own with the same plain
// signature. That lets slots of many different function types share one constant table.
template <auto& Slot>
void StoreInto(void* address) {
    StoreAddress(Slot, address);
}

// One row of a binding table: the exported name to look up and the function that puts the address
// into its slot. The name and the slot must belong together, since the compiler cannot check that
// the symbol has the slot's type.
struct TBinding {
    const char* name;
    void (*store)(void* address);
};

// The entry points that have one form in every generation, bound first in both orders.
constexpr std::array<TBinding, 16> kCommonBindings = {{
    {"sqlerror_message", &StoreInto<slots::sqlerror_message>},
    {"db_init", &StoreInto<slots::db_init>},
    {"db_fini", &StoreInto<slots::db_fini>},
    {"db_string_connect", &StoreInto<slots::db_string_connect>},
    {"db_string_disconnect", &StoreInto<slots::db_string_disconnect>},
    {"db_find_engine", &StoreInto<slots::db_find_engine>},
    {"db_start_engine", &StoreInto<slots::db_start_engine>},
    {"db_stop_engine", &StoreInto<slots::db_stop_engine>},
    {"db_start_database", &StoreInto<slots::db_start_database>},
    {"db_stop_database", &StoreInto<slots::db_stop_database>},
    {"alloc_sqlda", &StoreInto<slots::alloc_sqlda>},
    {"fill_sqlda", &StoreInto<slots::fill_sqlda>},
    {"fill_s_sqlda", &StoreInto<slots::fill_s_sqlda>},
    {"free_filled_sqlda", &StoreInto<slots::free_filled_sqlda>},
    {"free_sqlda", &StoreInto<slots::free_sqlda>},
    {"free_sqlda_noind", &StoreInto<slots::free_sqlda_noind>},
}};

// The 5.x/6.x dbpp_ entry points, into the plain slot set.
constexpr std::array<TBinding, 20> kPlainDbppBindings = {{
    {"dbpp_setconnect", &StoreInto<slots::dbpp_setConnect>},
    {"dbpp_disconnect", &StoreInto<slots::dbpp_disconnect>},
    {"dbpp_prepare_into", &StoreInto<slots::dbpp_prepare_into>},
    {"dbpp_describe_cursor", &StoreInto<slots::dbpp_describe_cursor>},
    {"dbpp_prepare_describe", &StoreInto<slots::dbpp_prepare_describe>},
    {"dbpp_select", &StoreInto<slots::dbpp_select>},
    {"dbpp_open", &StoreInto<slots::dbpp_open>},
    {"dbpp_close", &StoreInto<slots::dbpp_close>},
    {"dbpp_fetch", &StoreInto<slots::dbpp_fetch>},
    {"dbpp_declare", &StoreInto<slots::dbpp_declare>},
    {"dbpp_dropstmt", &StoreInto<slots::dbpp_dropstmt>},
    {"dbpp_describe", &StoreInto<slots::dbpp_describe>},
    {"dbpp_delete", &StoreInto<slots::dbpp_delete>},
    {"dbpp_update", &StoreInto<slots::dbpp_update>},
    {"dbpp_put_into", &StoreInto<slots::dbpp_put_into>},
    {"dbpp_execute_imm", &StoreInto<slots::dbpp_execute_imm>},
    {"dbpp_commit", &StoreInto<slots::dbpp_commit>},
    {"dbpp_rollback", &StoreInto<slots::dbpp_rollback>},
    {"dbpp_execute_into", &StoreInto<slots::dbpp_execute_into>},
    {"dbpp_get_data", &StoreInto<slots::dbpp_get_data>},
}};

// The 7.x dbpp_ entry points (exported without the trailing 7), into the 7.x set.
constexpr std::array<TBinding, 21> kV7DbppBindings = {{
    {"dbpp_setconnect", &StoreInto<slots::dbpp_setConnect7>},
    {"dbpp_disconnect", &StoreInto<slots::dbpp_disconnect7>},
    {"dbpp_prepare_into", &StoreInto<slots::dbpp_prepare_into7>},
    {"dbpp_prepare_describe", &StoreInto<slots::dbpp_prepare_describe7>},
    {"dbpp_select", &StoreInto<slots::dbpp_select7>},
    {"dbpp_open", &StoreInto<slots::dbpp_open7>},
    {"dbpp_close", &StoreInto<slots::dbpp_close7>},
    {"dbpp_fetch", &StoreInto<slots::dbpp_fetch7>},
    {"dbpp_declare", &StoreInto<slots::dbpp_declare7>},
    {"dbpp_dropstmt", &StoreInto<slots::dbpp_dropstmt7>},
    {"dbpp_describe_cursor", &StoreInto<slots::dbpp_describe_cursor7>},
    {"dbpp_describe", &StoreInto<slots::dbpp_describe7>},
    {"dbpp_delete", &StoreInto<slots::dbpp_delete7>},
    {"dbpp_update", &StoreInto<slots::dbpp_update7>},
    {"dbpp_put_into", &StoreInto<slots::dbpp_put_into7>},
    {"dbpp_put_array", &StoreInto<slots::dbpp_put_array7>},
    {"dbpp_execute_imm", &StoreInto<slots::dbpp_execute_imm7>},
    {"dbpp_commit", &StoreInto<slots::dbpp_commit7>},
    {"dbpp_rollback", &StoreInto<slots::dbpp_rollback7>},
    {"dbpp_execute_into", &StoreInto<slots::dbpp_execute_into7>},
    {"dbpp_get_data", &StoreInto<slots::dbpp_get_data7>},
}};

// Puts the second table behind the first without reordering either. In both joined tables index 0
// is therefore sqlerror_message and index 16, the first after the common entries, is
// dbpp_setconnect.
template <size_t A, size_t B>
constexpr std::array<TBinding, A + B> Join(const std::array<TBinding, A>& first,
                                           const std::array<TBinding, B>& second) {
    std::array<TBinding, A + B> joined{};
    for (size_t i = 0; i < A; ++i) {
        joined[i] = first[i];
    }
    for (size_t i = 0; i < B; ++i) {
        joined[A + i] = second[i];
    }
    return joined;
}

// The position in these tables is the order of lookup, and it matters on failure: entries behind
// the first missing one are not bound.
constexpr auto kPlainBindings = Join(kCommonBindings, kPlainDbppBindings);
constexpr auto kV7Bindings = Join(kCommonBindings, kV7DbppBindings);
// 16 common entries with 20 plain ones give 36, and with 21 of the 7.x form 37. An entry added to
// or removed from a table has to be matched here.
static_assert(kPlainBindings.size() == 36);
static_assert(kV7Bindings.size() == 37);

// The span points into constant tables with static lifetime, so the caller may keep it.
std::span<const TBinding> Bindings(bool asa70) {
    if (asa70) {
        return kV7Bindings;
    }
    return kPlainBindings;
}

// Copies the name pointers only; they point at string literals, so they stay valid after the
// function returns.
template <size_t N>
std::array<const char*, N> NamesOf(const std::array<TBinding, N>& bindings) {
    std::array<const char*, N> names{};
    for (size_t i = 0; i < N; ++i) {
        names[i] = bindings[i].name;
    }
    return names;
}

void ShowError(const std::string& text) {
    vcl::Application().MessageBox(text, "Error", vcl::MB_OK | vcl::MB_ICONERROR);
}

// Tells by the last four characters, in any case, whether a name is in the Windows form that
// PlatformLibraryFileName translates. The length test comes first because the subtraction below
// would wrap around for a shorter name.
bool EndsWithDll(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".dll";
}

// Lets AdjustStartCommand search without regard to case. The lambda takes unsigned char because
// toupper is undefined for negative values, which a plain char may hold.
std::string AsciiUpper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// stat follows symbolic links, so a link to a library counts as a file, while a folder of that
// name does not.
bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folder of the module that holds this code (the Dorvane library, or the program it
// is linked into), with a trailing slash; "" when the loader cannot tell.
std::string OwnModuleFolder() {
    Dl_info info{};
    // What counts is the address of the variable, which lies in this module, and not the client
    // library handle stored in it.
    if (::dladdr(&SQLLibraryHandle, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const std::string path = info.dli_fname;
    // The slash is kept so that a file name can be appended directly: /opt/app/libx.so gives
    // /opt/app/. A path without a slash gives an empty string, as if the folder were unknown.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file the loader is asked for: in the chosen folder only, when one is set; else
// beside our own module when the file is there; else the bare file name, which the
// loader looks for on its search path.
std::string ResolveLibrary(const std::string& libName) {
    const std::string file = PlatformLibraryFileName(libName);
    // There is no test for the file and no second place to look: with a folder set, a missing file
    // makes the load fail instead of silently picking up a library from elsewhere.
    if (!libraryFolder.empty()) {
        return libraryFolder + "/" + file;
    }
    const std::string besideUs = OwnModuleFolder() + file;
    // When our own folder is unknown, besideUs equals the bare file name, and FileExists would
    // test it against the current directory. The comparison rules that out and leaves the search
    // to the loader.
    if (!besideUs.empty() && besideUs != file && FileExists(besideUs)) {
        return besideUs;
    }
    return file;
}

// What a failed load looked for and where, for its message: the platform file,
// the folder(s) and the loader's own reason.
std::string LoadFailureDetail(const std::string& libName, const std::string& resolved) {
    // The three cases below mirror those of ResolveLibrary and must change along with it. A
    // resolved name that differs from the bare file name means the copy beside our module was
    // chosen: cutting the 9 characters of libabc.so from /opt/app/libabc.so leaves /opt/app/ for
    // the message.
    const std::string file = PlatformLibraryFileName(libName);
    std::string where;
    if (!libraryFolder.empty()) {
        where = "in " + libraryFolder;
    } else if (resolved != file) {
        where = "in " + resolved.substr(0, resolved.size() - file.size());
    } else {
        const std::string folder = OwnModuleFolder();
        where = (folder.empty() ? std::string() : "in " + folder + " (beside this library), then ") +
                "on the loader's search path (LD_LIBRARY_PATH, the system's library folders)";
    }
    std::string detail = ": looked for " + file + " " + where;
    const std::string reason = vcl::LastModuleError();
    if (!reason.empty()) {
        detail += "; " + reason;
    }
    return detail;
}

// Being noreturn, it lets the functions below call it as a guard and go on without a return value
// for the failed case.
[[noreturn]] void Unbound(const char* entryPoint) {
    throw EClientLibraryError(entryPoint);
}

// Gate for every call into the library. Both tests are needed: after an unload the slot may still
// hold an old address, and after an incomplete binding the library is loaded while the slot is
// null. The entry point name is used for the exception only.
template <class Fn>
Fn Require(Fn slot, const char* entryPoint) {
    if (!SQLLibraryBound() || slot == nullptr) {
        Unbound(entryPoint);
    }
    return slot;
}

// Checks the set before the slot, because a plain slot filled by an earlier binding is not null
// and would pass Require while a 7.x library is loaded.
template <class Fn>
Fn RequirePlain(Fn slot, const char* entryPoint) {
    if (boundSet != TBoundSet::plain) {
        Unbound(entryPoint);
    }
    return Require(slot, entryPoint);
}

// The same gate for the 7.x set. If isASA70 is switched on without a rebinding, boundSet is still
// plain and the call throws instead of using a stale or empty slot.
template <class Fn>
Fn RequireV7(Fn slot, const char* entryPoint) {
    if (boundSet != TBoundSet::v7) {
        Unbound(entryPoint);
    }
    return Require(slot, entryPoint);
}

// The decimal id of the main thread, at most 10 characters, taken once at load.
[[maybe_unused]] const bool programNameSet = [] {
    // The size is 11, so at most 10 characters are taken and the index used for the closing zero
    // is never above 10.
    const std::string id = vcl::MainThreadIdText().substr(0, sizeof ProgramName - 1);
    std::memcpy(ProgramName, id.data(), id.size());
    ProgramName[id.size()] = '\0';
    return true;
}();

}  // namespace

// The text is put together when the exception is made and reflects the binding at that moment:
// with a library loaded it names that library, otherwise it says that none is loaded. The entry
// point is also kept apart in entryPoint_.
EClientLibraryError::EClientLibraryError(const std::string& entryPoint)
    : vcl::Exception(SQLLibraryBound() && !boundLibrary.empty()
                         ? "Client library entry point " + entryPoint + " is not bound in " + boundLibrary
                         : "Client library entry point " + entryPoint +
                               " is not bound: no client library is loaded"),
      entryPoint_(entryPoint) {}

std::span<const char* const> BindingOrder(bool asa70) {
    // The arrays are static because the returned span only refers to them. They are built from the
    // tables used for binding, so the reported order cannot drift from the real one.
    static const auto plain = NamesOf(kPlainBindings);
    static const auto v7 = NamesOf(kV7Bindings);
    if (asa70) {
        return v7;
    }
    return plain;
}

// ---- Binding ---------------------------------------------------------------------------

bool SQLLibraryBound() {
    // A failed load that yields a null handle is stored as 0, which is below the limit and so also
    // counts as unbound.
    return SQLLibraryHandle > kUnboundLibraryHandle;
}

// Binds the library in the form isASA70 selects, so that flag must be set before the call.
// Failures are shown in a message box and not thrown; a caller that needs the outcome has to ask
// SQLLibraryBound, and even then single slots may be null.
void LoadSQLLibrary(const std::string& libName) {
    // A second call does nothing, even with another name. To change libraries, UnloadSQLLibrary
    // has to come first, as in ChangeASAVersion.
    if (SQLLibraryBound()) {
        return;
    }
    const std::string resolved = ResolveLibrary(libName);
    vcl::ModuleHandle module = vcl::LoadModule(resolved);
    SQLLibraryHandle = reinterpret_cast<uintptr_t>(module);
    // On this path boundSet and boundLibrary are not touched, so no dbpp_ call passes its gate.
    if (!SQLLibraryBound()) {
        ShowError("Error Loading DLL " + libName + LoadFailureDetail(libName, resolved));
        return;
    }
    // From here on the library counts as bound, even if a lookup in the loop below fails.
    boundSet = isASA70 ? TBoundSet::v7 : TBoundSet::plain;
    boundLibrary = libName;

    // After the first missing entry point nothing more is looked up: one message per
    // binding, and every later slot stays null.
    bool failed = false;
    // If dbpp_open, index 22 of the plain table, is missing, entries 0 to 21 keep their addresses
    // and 22 to 35 become null. The library stays loaded: calls through the first group work and
    // the others throw.
    for (const TBinding& binding : Bindings(isASA70)) {
        void* address = nullptr;
        if (!failed) {
            address = vcl::GetModuleSymbol(module, binding.name);
            if (address == nullptr) {
                failed = true;
                ShowError(std::string("Error Loading Dynamic Function ") + binding.name + " from " + libName);
            }
        }
        // The store runs for null as well, because the slot may still hold an address from an
        // earlier binding.
        binding.store(address);
    }
}

// May be called with nothing bound; it then only resets the state. The slots are not cleared, so
// the handle and boundSet reset here are what keeps the wrappers from using them. Whatever still
// needs the library has to be finished before this call.
void UnloadSQLLibrary() {
    if (SQLLibraryBound()) {
        vcl::FreeModule(reinterpret_cast<vcl::ModuleHandle>(SQLLibraryHandle));
    }
    SQLLibraryHandle = kUnboundLibraryHandle;
    boundSet = TBoundSet::none;
    boundLibrary.clear();
}

// Probes by really loading the file, through the same ResolveLibrary as the binding, so both look
// in the same place. It shows that the file loads, not that it has the entry points, and it leaves
// the current binding and its slots alone.
bool FindLibrary(const std::string& fileName) {
    vcl::ModuleHandle module = vcl::LoadModule(ResolveLibrary(fileName));
    if (reinterpret_cast<uintptr_t>(module) <= kUnboundLibraryHandle) {
        return false;
    }
    vcl::FreeModule(module);
    return true;
}

// Returns the index in ASALibraryNames of the first library that loads, so the order of that array
// decides when several are installed; -1 when none does.
int GetLibrary() {
    for (size_t i = 0; i < ASALibraryNames.size(); ++i) {
        if (FindLibrary(ASALibraryNames[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// SAMPLE6.DLL becomes libsample6.so. A name without the .dll ending is returned unchanged, which
// lets a caller pass a native file name directly.
std::string PlatformLibraryFileName(const std::string& libName) {
    if (!EndsWithDll(libName)) {
        return libName;
    }
    std::string stem = libName.substr(0, libName.size() - 4);
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::tolower(c); });
    return "lib" + stem + ".so";
}

// Takes effect at the next probe or load; a library that is already bound stays bound. An empty
// string brings back the default search.
void SetClientLibraryFolder(const std::string& folder) {
    libraryFolder = folder;
    // ResolveLibrary adds the slash itself. /opt/asa// is cut to /opt/asa, while a lone / is kept,
    // since an empty string would mean that no folder is set.
    while (libraryFolder.size() > 1 && libraryFolder.back() == '/') {
        libraryFolder.pop_back();
    }
}

const std::string& ClientLibraryFolder() {
    return libraryFolder;
}

// ---- Generation change -----------------------------------------------------------------

bool ChangeASAVersion(TASAVersion value, TASAVersion& asaVersion, const TClientStateHooks& clientState) {
    const std::string fileName = LibraryFileName(value);
    // Probing comes before any change, so when the library is not found the old binding, isASA70
    // and asaVersion all stay as they were.
    if (!FindLibrary(fileName)) {
        vcl::Application().ShowMessage("Library " + fileName + " not found.");
        return false;
    }
    isASA70 = value == vASA70;
    // The shutdown hook runs while the old library is still loaded, so a common entry such as
    // db_fini can still be reached from it. Either hook may be empty.
    if (clientState.shutdown) {
        clientState.shutdown();
    }
    // Needed before the load below, which returns at once while a library is bound.
    UnloadSQLLibrary();
    // Stored before the restart hook runs, so that the hook already sees the new version.
    asaVersion = value;
    LoadSQLLibrary(fileName);
    if (clientState.restart) {
        clientState.restart();
    }
    return true;
}

// Keeps the current command if it contains the word that marks it as fitting the version, and
// replaces it with the default otherwise. An empty command is therefore always replaced. The
// search ignores case, but a command that is kept is returned in its own spelling.
std::string AdjustStartCommand(TASAVersion value, const std::string& current) {
    const std::string upper = AsciiUpper(current);
    // For vASA50 the mark is DBCLIENT.EXE; every other version looks for COMMLINKS. A 5.0 command
    // with dbclient.exe but no CommLinks is thus replaced on a change to 7.0.
    if (value == vASA50) {
        return upper.find("DBCLIENT.EXE") == std::string::npos ? DefaultStartCommand(value) : current;
    }
    return upper.find("COMMLINKS") == std::string::npos ? DefaultStartCommand(value) : current;
}

// ---- Calls -----------------------------------------------------------------------------

unsigned short db_init(SQLCA* ca) {
    // The entries up to free_sqlda_noind have one form in every generation, so they go through
    // Require alone and do not look at isASA70. The result is handed back unchanged; only an
    // unbound entry throws, and errors from the library are left to the caller.
    return Require(slots::db_init, "db_init")(ca);
}
unsigned short db_fini(SQLCA* ca) {
    return Require(slots::db_fini, "db_fini")(ca);
}
unsigned db_string_connect(SQLCA* ca, const char* parms) {
    return Require(slots::db_string_connect, "db_string_connect")(ca, parms);
}
unsigned db_string_disconnect(SQLCA* ca, const char* name) {
    return Require(slots::db_string_disconnect, "db_string_disconnect")(ca, name);
}
unsigned short db_find_engine(SQLCA* ca, const char* name) {
    return Require(slots::db_find_engine, "db_find_engine")(ca, name);
}
unsigned db_start_engine(SQLCA* ca, const char* parms) {
    return Require(slots::db_start_engine, "db_start_engine")(ca, parms);
}
unsigned db_stop_engine(SQLCA* ca, const char* parms) {
    return Require(slots::db_stop_engine, "db_stop_engine")(ca, parms);
}
unsigned db_start_database(SQLCA* ca, const char* parms) {
    return Require(slots::db_start_database, "db_start_database")(ca, parms);
}
unsigned db_stop_database(SQLCA* ca, const char* parms) {
    return Require(slots::db_stop_database, "db_stop_database")(ca, parms);
}
char* sqlerror_message(SQLCA* ca, char* buffer, int max) {
    return Require(slots::sqlerror_message, "sqlerror_message")(ca, buffer, max);
}
SQLDA* alloc_sqlda(unsigned numvar) {
    return Require(slots::alloc_sqlda, "alloc_sqlda")(numvar);
}
SQLDA* fill_sqlda(SQLDA* da) {
    return Require(slots::fill_sqlda, "fill_sqlda")(da);
}
SQLDA* fill_s_sqlda(SQLDA* da, unsigned maxlen) {
    return Require(slots::fill_s_sqlda, "fill_s_sqlda")(da, maxlen);
}
void free_filled_sqlda(SQLDA* da) {
    // The release functions throw like the others when nothing is bound. Descriptors should
    // therefore be freed before UnloadSQLLibrary, and a destructor that calls one of these must
    // not let the exception out.
    Require(slots::free_filled_sqlda, "free_filled_sqlda")(da);
}
void free_sqlda(SQLDA* da) {
    Require(slots::free_sqlda, "free_sqlda")(da);
}
void free_sqlda_noind(SQLDA* da) {
    Require(slots::free_sqlda_noind, "free_sqlda_noind")(da);
}

void dbpp_setconnect(SQLCA* ca, const char* name) {
    // The pattern of the dbpp_ wrappers: isASA70 picks the slot, the gate confirms that this set
    // is the one bound, and the plain form gets a null as second argument. The remaining arguments
    // keep their order in both branches, so a change to one branch belongs in the other too.
    if (isASA70) {
        RequireV7(slots::dbpp_setConnect7, "dbpp_setconnect")(ca, name);
    } else {
        RequirePlain(slots::dbpp_setConnect, "dbpp_setconnect")(ca, nullptr, name);
    }
}

void dbpp_disconnect(SQLCA* ca, const char* name) {
    if (isASA70) {
        RequireV7(slots::dbpp_disconnect7, "dbpp_disconnect")(ca, name);
    } else {
        RequirePlain(slots::dbpp_disconnect, "dbpp_disconnect")(ca, nullptr, name);
    }
}

void dbpp_prepare_into(SQLCA* ca, const char* hostName, const char* prog, int16_t* stmt, const char* sql,
                       SQLDA* describeInto, SQLDA* reserved, unsigned option) {
    if (isASA70) {
        RequireV7(slots::dbpp_prepare_into7, "dbpp_prepare_into")(ca, hostName, prog, stmt, sql, describeInto,
                                                                  reserved, option);
    } else {
        RequirePlain(slots::dbpp_prepare_into, "dbpp_prepare_into")(ca, nullptr, hostName, prog, stmt, sql,
                                                                    describeInto, reserved, option);
    }
}

void dbpp_prepare_describe(SQLCA* ca, const char* hostName, const char* prog, int16_t* stmt, const char* sql,
                           SQLDA* describeInto, SQLDA* reserved, unsigned option, void* reserved2) {
    if (isASA70) {
        RequireV7(slots::dbpp_prepare_describe7, "dbpp_prepare_describe")(
            ca, hostName, prog, stmt, sql, describeInto, reserved, option, reserved2);
    } else {
        RequirePlain(slots::dbpp_prepare_describe, "dbpp_prepare_describe")(
            ca, nullptr, hostName, prog, stmt, sql, describeInto, reserved, option, reserved2);
    }
}

void dbpp_describe(SQLCA* ca, const char* hostName, const char* prog, int16_t* stmt, SQLDA* da,
                   unsigned option) {
    if (isASA70) {
        RequireV7(slots::dbpp_describe7, "dbpp_describe")(ca, hostName, prog, stmt, da, option);
    } else {
        RequirePlain(slots::dbpp_describe, "dbpp_describe")(ca, nullptr, hostName, prog, stmt, da, option);
    }
}

void dbpp_describe_cursor(SQLCA* ca, const char* cursor, SQLDA* da, unsigned what) {
    if (isASA70) {
        RequireV7(slots::dbpp_describe_cursor7, "dbpp_describe_cursor")(ca, cursor, da, what);
    } else {
        RequirePlain(slots::dbpp_describe_cursor, "dbpp_describe_cursor")(ca, nullptr, cursor, da, what);
    }
}

void dbpp_declare(SQLCA* ca, const char* cursor, const char* hostName, const char* prog, int16_t* stmt,
                  unsigned options) {
    if (isASA70) {
        RequireV7(slots::dbpp_declare7, "dbpp_declare")(ca, cursor, hostName, prog, stmt, options);
    } else {
        RequirePlain(slots::dbpp_declare, "dbpp_declare")(ca, nullptr, cursor, hostName, prog, stmt, options);
    }
}

void dbpp_open(SQLCA* ca, const char* cursor, const char* hostName, const char* prog, int16_t* stmt,
               SQLDA* params, int16_t block, int16_t isolation, unsigned options) {
    if (isASA70) {
        RequireV7(slots::dbpp_open7, "dbpp_open")(ca, cursor, hostName, prog, stmt, params, block, isolation,
                                                  options);
    } else {
        RequirePlain(slots::dbpp_open, "dbpp_open")(ca, nullptr, cursor, hostName, prog, stmt, params, block,
                                                    isolation, options);
    }
}

void dbpp_close(SQLCA* ca, const char* cursor) {
    if (isASA70) {
        RequireV7(slots::dbpp_close7, "dbpp_close")(ca, cursor);
    } else {
        RequirePlain(slots::dbpp_close, "dbpp_close")(ca, nullptr, cursor);
    }
}

void dbpp_fetch(SQLCA* ca, const char* cursor, unsigned fetchType, int32_t offset, SQLDA* da, int16_t block,
                unsigned flags) {
    if (isASA70) {
        RequireV7(slots::dbpp_fetch7, "dbpp_fetch")(ca, cursor, fetchType, offset, da, block, flags);
    } else {
        RequirePlain(slots::dbpp_fetch, "dbpp_fetch")(ca, nullptr, cursor, fetchType, offset, da, block,
                                                      flags);
    }
}

void dbpp_get_data(SQLCA* ca, const char* cursor, unsigned column, uint32_t offset, SQLDA* da,
                   unsigned reserved) {
    if (isASA70) {
        RequireV7(slots::dbpp_get_data7, "dbpp_get_data")(ca, cursor, column, offset, da, reserved);
    } else {
        RequirePlain(slots::dbpp_get_data, "dbpp_get_data")(ca, nullptr, cursor, column, offset, da,
                                                            reserved);
    }
}

void dbpp_update(SQLCA* ca, const char* cursor, SQLDA* da) {
    if (isASA70) {
        RequireV7(slots::dbpp_update7, "dbpp_update")(ca, cursor, da);
    } else {
        RequirePlain(slots::dbpp_update, "dbpp_update")(ca, nullptr, cursor, da);
    }
}

void dbpp_put_into(SQLCA* ca, const char* cursor, SQLDA* da, SQLDA* into) {
    if (isASA70) {
        RequireV7(slots::dbpp_put_into7, "dbpp_put_into")(ca, cursor, da, into);
    } else {
        RequirePlain(slots::dbpp_put_into, "dbpp_put_into")(ca, nullptr, cursor, da, into);
    }
}

void dbpp_put_array(SQLCA* ca, const char* cursor, SQLDA* da, SQLDA* into, unsigned rows) {
    // There is no plain form to fall back on, so with isASA70 off the call throws before any slot
    // is read. Callers that serve both generations need another way to send several rows.
    if (!isASA70) {
        Unbound("dbpp_put_array");
    }
    RequireV7(slots::dbpp_put_array7, "dbpp_put_array")(ca, cursor, da, into, rows);
}

void dbpp_delete(SQLCA* ca, const char* cursor, const char* reserved, const char* reserved2) {
    if (isASA70) {
        RequireV7(slots::dbpp_delete7, "dbpp_delete")(ca, cursor, reserved, reserved2);
    } else {
        RequirePlain(slots::dbpp_delete, "dbpp_delete")(ca, nullptr, cursor, reserved, reserved2);
    }
}

void dbpp_dropstmt(SQLCA* ca, const char* hostName, const char* prog, int16_t* stmt) {
    if (isASA70) {
        RequireV7(slots::dbpp_dropstmt7, "dbpp_dropstmt")(ca, hostName, prog, stmt);
    } else {
        RequirePlain(slots::dbpp_dropstmt, "dbpp_dropstmt")(ca, nullptr, hostName, prog, stmt);
    }
}

void dbpp_execute_into(SQLCA* ca, const char* hostName, const char* prog, int16_t* stmt, SQLDA* in,
                       SQLDA* out) {
    if (isASA70) {
        RequireV7(slots::dbpp_execute_into7, "dbpp_execute_into")(ca, hostName, prog, stmt, in, out);
    } else {
        RequirePlain(slots::dbpp_execute_into, "dbpp_execute_into")(ca, nullptr, hostName, prog, stmt, in,
                                                                    out);
    }
}

void dbpp_execute_imm(SQLCA* ca, const char* sql, unsigned option) {
    if (isASA70) {
        RequireV7(slots::dbpp_execute_imm7, "dbpp_execute_imm")(ca, sql, option);
    } else {
        RequirePlain(slots::dbpp_execute_imm, "dbpp_execute_imm")(ca, nullptr, sql, option);
    }
}

void dbpp_commit(SQLCA* ca, unsigned reserved) {
    if (isASA70) {
        RequireV7(slots::dbpp_commit7, "dbpp_commit")(ca, reserved);
    } else {
        RequirePlain(slots::dbpp_commit, "dbpp_commit")(ca, nullptr, reserved);
    }
}

void dbpp_rollback(SQLCA* ca, unsigned reserved) {
    if (isASA70) {
        RequireV7(slots::dbpp_rollback7, "dbpp_rollback")(ca, reserved);
    } else {
        RequirePlain(slots::dbpp_rollback, "dbpp_rollback")(ca, nullptr, reserved);
    }
}

void dbpp_select(SQLCA* ca, const char* hostName, const char* prog, int16_t* stmt, SQLDA* in, SQLDA* out) {
    // Like the other dbpp_ wrappers it returns nothing and checks no result; what the library
    // reports is left for the caller to read from the SQLCA.
    if (isASA70) {
        RequireV7(slots::dbpp_select7, "dbpp_select")(ca, hostName, prog, stmt, in, out);
    } else {
        RequirePlain(slots::dbpp_select, "dbpp_select")(ca, nullptr, hostName, prog, stmt, in, out);
    }
}

}  // namespace dorvane
