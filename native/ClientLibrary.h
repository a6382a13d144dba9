// Binding of the client library (DBLIB) at run time: the entry-point slots, binding and
// unbinding by library name, the table of server generations with their library files
// and default start commands, and the steps of a generation change that the database
// component runs.
//
// Exactly one library is bound for the whole process. The slots hold what the last
// binding looked up; the engine never calls them directly but through the call
// wrappers below, which pick the slot set and calling form that isASA70 selects, add
// the null argument of the 5.x/6.x form, and raise EClientLibraryError naming the
// entry point when it is not bound, so a missing library or function is an error the
// caller sees, never a jump through a null or stale address.
//
// Library names are the system's ("DBLIB7.DLL"); the platform file is
// lib<lowercase stem>.so ("libdblib7.so"), looked for beside the Dorvane library and
// then on the loader's search path (or only in the folder given to
// SetClientLibraryFolder).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "ASAConsts.h"
#include "dblib.h"
#include "vcl/SysUtils.h"

namespace dorvane {

// A call through an entry point that the bound library does not provide, or with no
// library bound.
class EClientLibraryError : public vcl::Exception {
  public:
    explicit EClientLibraryError(const std::string& entryPoint);
    const std::string& EntryPoint() const { return entryPoint_; }

  private:
    std::string entryPoint_;
};

// ---- Server generations ------------------------------------------------------------

enum TASAVersion : uint8_t { vASA50 = 0, vASA60 = 1, vASA70 = 2 };

// Library file of each generation, indexed by its ordinal; GetLibrary walks it in order.
inline constexpr std::array<const char*, 3> ASALibraryNames = {"DBL50T.DLL", "DBLIB6.DLL", "DBLIB7.DLL"};
inline constexpr std::array<const char*, 3> ASADefaultStartCommands = {"dbeng50.exe", "dbeng6.exe",
                                                                       "dbeng7.exe"};

inline const char* LibraryFileName(TASAVersion version) {
    return ASALibraryNames[version];
}
inline const char* DefaultStartCommand(TASAVersion version) {
    return ASADefaultStartCommands[version];
}

// ---- Entry-point slots -------------------------------------------------------------
// One per entry point, named after it. The dbpp_ entry points have a 5.x/6.x set and a
// 7.x set (trailing 7); a binding fills the set that isASA70 selects and leaves the
// other as it was. Every slot starts null.
namespace slots {
extern sqlerror_message_fn sqlerror_message;
extern db_init_fn db_init;
extern db_fini_fn db_fini;
extern db_string_connect_fn db_string_connect;
extern db_string_disconnect_fn db_string_disconnect;
extern db_find_engine_fn db_find_engine;
extern db_start_engine_fn db_start_engine;
extern db_stop_engine_fn db_stop_engine;
extern db_start_database_fn db_start_database;
extern db_stop_database_fn db_stop_database;
extern alloc_sqlda_fn alloc_sqlda;
extern fill_sqlda_fn fill_sqlda;
extern fill_s_sqlda_fn fill_s_sqlda;
extern free_filled_sqlda_fn free_filled_sqlda;
extern free_sqlda_fn free_sqlda;
extern free_sqlda_noind_fn free_sqlda_noind;

extern dbpp_setconnect_fn dbpp_setConnect;
extern dbpp_disconnect_fn dbpp_disconnect;
extern dbpp_prepare_into_fn dbpp_prepare_into;
extern dbpp_prepare_describe_fn dbpp_prepare_describe;
extern dbpp_describe_cursor_fn dbpp_describe_cursor;
extern dbpp_select_fn dbpp_select;
extern dbpp_open_fn dbpp_open;
extern dbpp_close_fn dbpp_close;
extern dbpp_fetch_fn dbpp_fetch;
extern dbpp_declare_fn dbpp_declare;
extern dbpp_dropstmt_fn dbpp_dropstmt;
extern dbpp_describe_fn dbpp_describe;
extern dbpp_delete_fn dbpp_delete;
extern dbpp_update_fn dbpp_update;
extern dbpp_put_into_fn dbpp_put_into;
extern dbpp_execute_imm_fn dbpp_execute_imm;
extern dbpp_commit_fn dbpp_commit;
extern dbpp_rollback_fn dbpp_rollback;
extern dbpp_execute_into_fn dbpp_execute_into;
extern dbpp_get_data_fn dbpp_get_data;

extern dbpp_setconnect_fn7 dbpp_setConnect7;
extern dbpp_disconnect_fn7 dbpp_disconnect7;
extern dbpp_prepare_into_fn7 dbpp_prepare_into7;
extern dbpp_prepare_describe_fn7 dbpp_prepare_describe7;
extern dbpp_select_fn7 dbpp_select7;
extern dbpp_open_fn7 dbpp_open7;
extern dbpp_close_fn7 dbpp_close7;
extern dbpp_fetch_fn7 dbpp_fetch7;
extern dbpp_declare_fn7 dbpp_declare7;
extern dbpp_dropstmt_fn7 dbpp_dropstmt7;
extern dbpp_describe_cursor_fn7 dbpp_describe_cursor7;
extern dbpp_describe_fn7 dbpp_describe7;
extern dbpp_delete_fn7 dbpp_delete7;
extern dbpp_update_fn7 dbpp_update7;
extern dbpp_put_into_fn7 dbpp_put_into7;
extern dbpp_put_array_fn7 dbpp_put_array7;
extern dbpp_execute_imm_fn7 dbpp_execute_imm7;
extern dbpp_commit_fn7 dbpp_commit7;
extern dbpp_rollback_fn7 dbpp_rollback7;
extern dbpp_execute_into_fn7 dbpp_execute_into7;
extern dbpp_get_data_fn7 dbpp_get_data7;
}  // namespace slots

// The names a binding looks up, in order: 36 for the 5.x/6.x form, 37 for the 7.x form.
std::span<const char* const> BindingOrder(bool asa70);

// ---- Binding -----------------------------------------------------------------------

// Binds the named library unless one is bound already. A library that cannot be loaded
// shows "Error Loading DLL <name>", followed by the platform file it looked for, where,
// and the loader's reason, and touches no slot; the first entry point missing
// shows "Error Loading Dynamic Function <entry> from <name>" and leaves it and every
// later slot null. Nothing is raised.
void LoadSQLLibrary(const std::string& libName);
// Releases the bound library, if any; SQLLibraryHandle becomes 32 in every case.
void UnloadSQLLibrary();
// True when a library is bound (SQLLibraryHandle above 32).
bool SQLLibraryBound();

// True when the named library can be loaded; the trial load is released at once and
// no global changes.
bool FindLibrary(const std::string& fileName);
// Ordinal of the first installed library of ASALibraryNames, or -1 when none is.
int GetLibrary();

// The platform file of a library name: "DBLIB7.DLL" -> "libdblib7.so". A name that
// does not end in ".dll" (any case) is returned unchanged.
std::string PlatformLibraryFileName(const std::string& libName);
// Where libraries are looked for: "" (the default) means beside the Dorvane library,
// then on the loader's search path; a folder means only that folder.
void SetClientLibraryFolder(const std::string& folder);
const std::string& ClientLibraryFolder();

// ---- Generation change (the database component's ASAVersion setter) ----------------

// The component's client state around a rebinding: shut down before the library is
// unbound (db_fini of its connection object) and initialised again after the new one is
// bound (db_init). Both empty when the component has no connection object.
struct TClientStateHooks {
    std::function<void()> shutdown;
    std::function<void()> restart;
};

// Steps 2 to 4 of a generation change. When the generation's library is not found,
// shows "Library <file> not found." and returns false with nothing changed. Otherwise
// sets isASA70, shuts the client state down, unbinds, stores value into asaVersion,
// binds the generation's library, restarts the client state, and returns true; the
// caller then adjusts its start command (AdjustStartCommand).
bool ChangeASAVersion(TASAVersion value, TASAVersion& asaVersion, const TClientStateHooks& clientState = {});

// The start command after choosing a generation, compared in upper case: for vASA50 a
// command without "DBCLIENT.EXE" becomes "dbeng50.exe"; for vASA60 and vASA70 one
// without "COMMLINKS" becomes "dbeng6.exe" or "dbeng7.exe"; any other stays as it is.
std::string AdjustStartCommand(TASAVersion value, const std::string& current);

// ---- Program name ------------------------------------------------------------------

// The decimal identifier of the process's main thread (at most 10 characters), set
// once when the layer is loaded, passed as the program name of the statement calls.
extern char ProgramName[11];

// ---- Calls through the bound library -----------------------------------------------
// The arguments are those of the 7.x form; the 5.x/6.x form gets its extra null here.

unsigned short db_init(SQLCA* ca);
unsigned short db_fini(SQLCA* ca);
unsigned db_string_connect(SQLCA* ca, const char* parms);
unsigned db_string_disconnect(SQLCA* ca, const char* name);
unsigned short db_find_engine(SQLCA* ca, const char* name);
unsigned db_start_engine(SQLCA* ca, const char* parms);
unsigned db_stop_engine(SQLCA* ca, const char* parms);
unsigned db_start_database(SQLCA* ca, const char* parms);
unsigned db_stop_database(SQLCA* ca, const char* parms);
char* sqlerror_message(SQLCA* ca, char* buffer, int max);
SQLDA* alloc_sqlda(unsigned numvar);
SQLDA* fill_sqlda(SQLDA* da);
SQLDA* fill_s_sqlda(SQLDA* da, unsigned maxlen);
void free_filled_sqlda(SQLDA* da);
void free_sqlda(SQLDA* da);
void free_sqlda_noind(SQLDA* da);

void dbpp_setconnect(SQLCA* ca, const char* name);
void dbpp_disconnect(SQLCA* ca, const char* name);
void dbpp_prepare_into(SQLCA* ca, const char* hostName, const char* prog, int16_t* stmt, const char* sql,
                       SQLDA* describeInto, SQLDA* reserved, unsigned option);
void dbpp_prepare_describe(SQLCA* ca, const char* hostName, const char* prog, int16_t* stmt, const char* sql,
                           SQLDA* describeInto, SQLDA* reserved, unsigned option, void* reserved2);
void dbpp_describe(SQLCA* ca, const char* hostName, const char* prog, int16_t* stmt, SQLDA* da,
                   unsigned option);
void dbpp_describe_cursor(SQLCA* ca, const char* cursor, SQLDA* da, unsigned what);
void dbpp_declare(SQLCA* ca, const char* cursor, const char* hostName, const char* prog, int16_t* stmt,
                  unsigned options);
void dbpp_open(SQLCA* ca, const char* cursor, const char* hostName, const char* prog, int16_t* stmt,
               SQLDA* params, int16_t block, int16_t isolation, unsigned options);
void dbpp_close(SQLCA* ca, const char* cursor);
void dbpp_fetch(SQLCA* ca, const char* cursor, unsigned fetchType, int32_t offset, SQLDA* da, int16_t block,
                unsigned flags);
void dbpp_get_data(SQLCA* ca, const char* cursor, unsigned column, uint32_t offset, SQLDA* da,
                   unsigned reserved);
void dbpp_update(SQLCA* ca, const char* cursor, SQLDA* da);
void dbpp_put_into(SQLCA* ca, const char* cursor, SQLDA* da, SQLDA* into);
// Bound only for the 7.x form; the 5.x/6.x binding has no slot for it.
void dbpp_put_array(SQLCA* ca, const char* cursor, SQLDA* da, SQLDA* into, unsigned rows);
void dbpp_delete(SQLCA* ca, const char* cursor, const char* reserved, const char* reserved2);
void dbpp_dropstmt(SQLCA* ca, const char* hostName, const char* prog, int16_t* stmt);
void dbpp_execute_into(SQLCA* ca, const char* hostName, const char* prog, int16_t* stmt, SQLDA* in,
                       SQLDA* out);
void dbpp_execute_imm(SQLCA* ca, const char* sql, unsigned option);
void dbpp_commit(SQLCA* ca, unsigned reserved);
void dbpp_rollback(SQLCA* ca, unsigned reserved);
void dbpp_select(SQLCA* ca, const char* hostName, const char* prog, int16_t* stmt, SQLDA* in, SQLDA* out);

}  // namespace dorvane
