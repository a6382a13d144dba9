/*
 * Public interface of the Dorvane client library (DBLIB).
 *
 * The library is built once per server generation from the same sources:
 * libdbl50t.so (5.x), libdblib6.so (6.x) and libdblib7.so (7.x). Callers bind
 * it at run time by file name and never link it. Every entry point but the
 * SQLDA helpers takes the connection's SQLCA first; after the call the caller
 * reads sqlcode: negative error, 0 success, 100 no row, other positive values
 * warnings.
 *
 * Calling forms: the 7.x library exports the dbpp_ entry points with the
 * arguments of the *_fn7 types below; the 5.x and 6.x libraries export the
 * same names with one more argument, always null, right after the SQLCA (the
 * *_fn types). Both sets of types are declared here so that one caller can
 * bind either generation.
 */
#ifndef DORVANE_DBLIB_H
#define DORVANE_DBLIB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Data type codes (the lowest bit set means nulls are allowed) ---- */
enum {
    DT_NOTYPE = 0,
    DT_DATE = 384,
    DT_TIME = 388,
    DT_TIMESTAMP_STRUCT = 390,
    DT_TIMESTAMP = 392,
    DT_VARCHAR = 448,
    DT_FIXCHAR = 452,
    DT_LONGVARCHAR = 456,
    DT_STRING = 460,
    DT_DOUBLE = 480,
    DT_FLOAT = 482,
    DT_DECIMAL = 484,
    DT_INT = 496,
    DT_SMALLINT = 500,
    DT_BINARY = 524,
    DT_LONGBINARY = 528,
    DT_VARIABLE = 600, /* a connection variable named in the buffer */
    DT_TINYINT = 604,
    DT_BIT = 624,
    DT_NULLS_ALLOWED = 1,
    DT_TYPES = 0xFFFE /* mask that clears the nulls-allowed bit */
};

/* Column flags carried in the indicator variable after a describe. */
enum {
    DT_FLAG_AUTOINCREMENT = 0x0800,
    DT_FLAG_UPDATABLE = 0x2000
};

/* Result codes (sqlcode). */
enum {
    SQLE_NOERROR = 0,
    SQLE_NOTFOUND = 100,
    SQLE_TRUNCATED = 101,
    SQLE_WARNING = 109,
    SQLE_CONNECTION_NOT_FOUND = -100,
    SQLE_NOT_CONNECTED = -101,
    SQLE_INVALID_LOGON = -103,
    SQLE_SYNTAX_ERROR = -131,
    SQLE_TABLE_NOT_FOUND = -141,
    SQLE_COLUMN_NOT_FOUND = -143,
    SQLE_DUPLICATE_KEY = -193,
    SQLE_FOREIGN_KEY = -194,
    SQLE_NULL_NOT_ALLOWED = -195,
    SQLE_NO_CURRENT_ROW = -197,
    SQLE_ROW_UPDATED_SINCE_READ = -208,
    SQLE_LOCKED = -210,
    SQLE_INTERRUPTED = -299,
    SQLE_DEADLOCK = -306,
    SQLE_CONNECTION_TERMINATED = -832
};

/* Fetch types of dbpp_fetch. */
enum {
    CUR_ABSOLUTE = 1,
    CUR_RELATIVE = 2
};

/* Fetch flag: re-read the row by identity and lock it for an update. */
enum { CUR_FORUPDATE = 8 };

/* ---- SQLCA: one per connection object, the outcome of each call ---- */
typedef struct sqlca {
    char sqlcaid[8];
    int32_t sqlcabc;
    int32_t sqlcode;
    int16_t sqlerrml;
    char sqlerrmc[70];
    char sqlerrp[8];
    int32_t sqlerrd[6]; /* sqlerrd[2]: row count after an open, full length after get_data */
    char sqlwarn[8];
    char sqlstate[6];
    /* The library's own state for this SQLCA (connections, statements,
       cursors). Set by db_init, cleared by db_fini; callers never touch it. */
    void *sqlprivate;
} SQLCA;

/* ---- SQLDA: a row of host variables ---- */
struct sqlname {
    int16_t length;
    char data[30];
};

typedef struct sqlvar {
    int16_t sqltype;
    int16_t sqllen; /* decimals: low byte precision, high byte scale */
    void *sqldata;
    int16_t *sqlind;
    struct sqlname sqlname;
} SQLVAR;

enum { SQLDA_MAX_VARS = 1025 };

/* The record type describes the largest descriptor; alloc_sqlda allocates
   only the variables asked for. */
typedef struct sqlda {
    char sqldaid[8];
    int32_t sqldabc;
    int16_t sqln;
    int16_t sqld;
    SQLVAR sqlvar[SQLDA_MAX_VARS];
} SQLDA;

#define SQLDA_SIZE_FOR(n) (offsetof(SQLDA, sqlvar) + (size_t)(n) * sizeof(SQLVAR))

/* ---- Date and time value ---- */
typedef struct sqldatetime {
    int16_t year;
    uint8_t month; /* 0 to 11 */
    uint8_t day_of_week;
    int16_t day_of_year;
    uint8_t day; /* 1 to 31 */
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    int32_t microsecond;
} SQLDATETIME;

/* Piece of a long value or the host value of a variable piece: a 16-bit
   count followed by the bytes. */
typedef struct lvarchar_piece {
    uint16_t len;
    char array[1];
} LVARCHAR_PIECE;

/* ---- Entry points that have one form in every generation ---- */
typedef unsigned short (*db_init_fn)(SQLCA *ca);
typedef unsigned short (*db_fini_fn)(SQLCA *ca);
typedef unsigned (*db_string_connect_fn)(SQLCA *ca, const char *parms);
typedef unsigned (*db_string_disconnect_fn)(SQLCA *ca, const char *name);
typedef unsigned short (*db_find_engine_fn)(SQLCA *ca, const char *name);
typedef unsigned (*db_cancel_request_fn)(SQLCA *ca);
typedef unsigned (*db_start_engine_fn)(SQLCA *ca, const char *parms);
typedef unsigned (*db_stop_engine_fn)(SQLCA *ca, const char *parms);
typedef unsigned (*db_start_database_fn)(SQLCA *ca, const char *parms);
typedef unsigned (*db_stop_database_fn)(SQLCA *ca, const char *parms);
typedef char *(*sqlerror_message_fn)(SQLCA *ca, char *buffer, int max);
typedef SQLDA *(*alloc_sqlda_fn)(unsigned numvar);
typedef SQLDA *(*fill_sqlda_fn)(SQLDA *da);
typedef SQLDA *(*fill_s_sqlda_fn)(SQLDA *da, unsigned maxlen);
typedef void (*free_filled_sqlda_fn)(SQLDA *da);
typedef void (*free_sqlda_fn)(SQLDA *da);
typedef void (*free_sqlda_noind_fn)(SQLDA *da);

/* ---- dbpp_ entry points, 7.x form ---- */
typedef void (*dbpp_setconnect_fn7)(SQLCA *ca, const char *name);
typedef void (*dbpp_disconnect_fn7)(SQLCA *ca, const char *name);
typedef void (*dbpp_prepare_into_fn7)(SQLCA *ca, const char *host_name, const char *prog, int16_t *stmt,
                                      const char *sql, SQLDA *describe_into, SQLDA *reserved, unsigned option);
typedef void (*dbpp_prepare_describe_fn7)(SQLCA *ca, const char *host_name, const char *prog, int16_t *stmt,
                                          const char *sql, SQLDA *describe_into, SQLDA *reserved,
                                          unsigned option, void *reserved2);
typedef void (*dbpp_describe_fn7)(SQLCA *ca, const char *host_name, const char *prog, int16_t *stmt,
                                  SQLDA *da, unsigned option);
typedef void (*dbpp_describe_cursor_fn7)(SQLCA *ca, const char *cursor, SQLDA *da, unsigned what);
typedef void (*dbpp_declare_fn7)(SQLCA *ca, const char *cursor, const char *host_name, const char *prog,
                                 int16_t *stmt, unsigned options);
typedef void (*dbpp_open_fn7)(SQLCA *ca, const char *cursor, const char *host_name, const char *prog,
                              int16_t *stmt, SQLDA *params, int16_t block, int16_t isolation,
                              unsigned options);
typedef void (*dbpp_close_fn7)(SQLCA *ca, const char *cursor);
typedef void (*dbpp_fetch_fn7)(SQLCA *ca, const char *cursor, unsigned fetch_type, int32_t offset, SQLDA *da,
                               int16_t block, unsigned flags);
typedef void (*dbpp_get_data_fn7)(SQLCA *ca, const char *cursor, unsigned column, uint32_t offset, SQLDA *da,
                                  unsigned reserved);
typedef void (*dbpp_update_fn7)(SQLCA *ca, const char *cursor, SQLDA *da);
typedef void (*dbpp_put_into_fn7)(SQLCA *ca, const char *cursor, SQLDA *da, SQLDA *into);
typedef void (*dbpp_put_array_fn7)(SQLCA *ca, const char *cursor, SQLDA *da, SQLDA *into, unsigned rows);
typedef void (*dbpp_delete_fn7)(SQLCA *ca, const char *cursor, const char *reserved, const char *reserved2);
typedef void (*dbpp_dropstmt_fn7)(SQLCA *ca, const char *host_name, const char *prog, int16_t *stmt);
typedef void (*dbpp_execute_into_fn7)(SQLCA *ca, const char *host_name, const char *prog, int16_t *stmt,
                                      SQLDA *in, SQLDA *out);
typedef void (*dbpp_execute_imm_fn7)(SQLCA *ca, const char *sql, unsigned option);
typedef void (*dbpp_commit_fn7)(SQLCA *ca, unsigned reserved);
typedef void (*dbpp_rollback_fn7)(SQLCA *ca, unsigned reserved);
typedef void (*dbpp_select_fn7)(SQLCA *ca, const char *host_name, const char *prog, int16_t *stmt, SQLDA *in,
                                SQLDA *out);

/* ---- dbpp_ entry points, 5.x and 6.x form: a null after the SQLCA ---- */
typedef void (*dbpp_setconnect_fn)(SQLCA *ca, void *null_arg, const char *name);
typedef void (*dbpp_disconnect_fn)(SQLCA *ca, void *null_arg, const char *name);
typedef void (*dbpp_prepare_into_fn)(SQLCA *ca, void *null_arg, const char *host_name, const char *prog,
                                     int16_t *stmt, const char *sql, SQLDA *describe_into, SQLDA *reserved,
                                     unsigned option);
typedef void (*dbpp_prepare_describe_fn)(SQLCA *ca, void *null_arg, const char *host_name, const char *prog,
                                         int16_t *stmt, const char *sql, SQLDA *describe_into, SQLDA *reserved,
                                         unsigned option, void *reserved2);
typedef void (*dbpp_describe_fn)(SQLCA *ca, void *null_arg, const char *host_name, const char *prog,
                                 int16_t *stmt, SQLDA *da, unsigned option);
typedef void (*dbpp_describe_cursor_fn)(SQLCA *ca, void *null_arg, const char *cursor, SQLDA *da,
                                        unsigned what);
typedef void (*dbpp_declare_fn)(SQLCA *ca, void *null_arg, const char *cursor, const char *host_name,
                                const char *prog, int16_t *stmt, unsigned options);
typedef void (*dbpp_open_fn)(SQLCA *ca, void *null_arg, const char *cursor, const char *host_name,
                             const char *prog, int16_t *stmt, SQLDA *params, int16_t block, int16_t isolation,
                             unsigned options);
typedef void (*dbpp_close_fn)(SQLCA *ca, void *null_arg, const char *cursor);
typedef void (*dbpp_fetch_fn)(SQLCA *ca, void *null_arg, const char *cursor, unsigned fetch_type,
                              int32_t offset, SQLDA *da, int16_t block, unsigned flags);
typedef void (*dbpp_get_data_fn)(SQLCA *ca, void *null_arg, const char *cursor, unsigned column,
                                 uint32_t offset, SQLDA *da, unsigned reserved);
typedef void (*dbpp_update_fn)(SQLCA *ca, void *null_arg, const char *cursor, SQLDA *da);
typedef void (*dbpp_put_into_fn)(SQLCA *ca, void *null_arg, const char *cursor, SQLDA *da, SQLDA *into);
typedef void (*dbpp_put_array_fn)(SQLCA *ca, void *null_arg, const char *cursor, SQLDA *da, SQLDA *into,
                                  unsigned rows);
typedef void (*dbpp_delete_fn)(SQLCA *ca, void *null_arg, const char *cursor, const char *reserved,
                               const char *reserved2);
typedef void (*dbpp_dropstmt_fn)(SQLCA *ca, void *null_arg, const char *host_name, const char *prog,
                                 int16_t *stmt);
typedef void (*dbpp_execute_into_fn)(SQLCA *ca, void *null_arg, const char *host_name, const char *prog,
                                     int16_t *stmt, SQLDA *in, SQLDA *out);
typedef void (*dbpp_execute_imm_fn)(SQLCA *ca, void *null_arg, const char *sql, unsigned option);
typedef void (*dbpp_commit_fn)(SQLCA *ca, void *null_arg, unsigned reserved);
typedef void (*dbpp_rollback_fn)(SQLCA *ca, void *null_arg, unsigned reserved);
typedef void (*dbpp_select_fn)(SQLCA *ca, void *null_arg, const char *host_name, const char *prog,
                               int16_t *stmt, SQLDA *in, SQLDA *out);

/*
 * Exported names. The library defines DBLIB_GENERATION (5, 6 or 7) when it
 * builds itself; callers that bind at run time use the types above instead.
 */
#if defined(DBLIB_GENERATION)
#if DBLIB_GENERATION >= 7
#define DBPP_NULL_ARG
#else
#define DBPP_NULL_ARG void *null_arg,
#endif
#define DBLIB_EXPORT __attribute__((visibility("default")))

DBLIB_EXPORT unsigned short db_init(SQLCA *ca);
DBLIB_EXPORT unsigned short db_fini(SQLCA *ca);
DBLIB_EXPORT unsigned db_string_connect(SQLCA *ca, const char *parms);
DBLIB_EXPORT unsigned db_string_disconnect(SQLCA *ca, const char *name);
DBLIB_EXPORT unsigned short db_find_engine(SQLCA *ca, const char *name);
/* Asks the server to stop the statement the SQLCA's current connection runs;
   safe from another thread or a signal handler (no lock, no allocation). The
   running call ends with SQLE_INTERRUPTED. 1 when the request was sent. */
DBLIB_EXPORT unsigned db_cancel_request(SQLCA *ca);
DBLIB_EXPORT unsigned db_start_engine(SQLCA *ca, const char *parms);
DBLIB_EXPORT unsigned db_stop_engine(SQLCA *ca, const char *parms);
DBLIB_EXPORT unsigned db_start_database(SQLCA *ca, const char *parms);
DBLIB_EXPORT unsigned db_stop_database(SQLCA *ca, const char *parms);
DBLIB_EXPORT char *sqlerror_message(SQLCA *ca, char *buffer, int max);
DBLIB_EXPORT SQLDA *alloc_sqlda(unsigned numvar);
DBLIB_EXPORT SQLDA *fill_sqlda(SQLDA *da);
DBLIB_EXPORT SQLDA *fill_s_sqlda(SQLDA *da, unsigned maxlen);
DBLIB_EXPORT void free_filled_sqlda(SQLDA *da);
DBLIB_EXPORT void free_sqlda(SQLDA *da);
DBLIB_EXPORT void free_sqlda_noind(SQLDA *da);

DBLIB_EXPORT void dbpp_setconnect(SQLCA *ca, DBPP_NULL_ARG const char *name);
DBLIB_EXPORT void dbpp_disconnect(SQLCA *ca, DBPP_NULL_ARG const char *name);
DBLIB_EXPORT void dbpp_prepare_into(SQLCA *ca, DBPP_NULL_ARG const char *host_name, const char *prog,
                                    int16_t *stmt, const char *sql, SQLDA *describe_into, SQLDA *reserved,
                                    unsigned option);
DBLIB_EXPORT void dbpp_prepare_describe(SQLCA *ca, DBPP_NULL_ARG const char *host_name, const char *prog,
                                        int16_t *stmt, const char *sql, SQLDA *describe_into, SQLDA *reserved,
                                        unsigned option, void *reserved2);
DBLIB_EXPORT void dbpp_describe(SQLCA *ca, DBPP_NULL_ARG const char *host_name, const char *prog,
                                int16_t *stmt, SQLDA *da, unsigned option);
DBLIB_EXPORT void dbpp_describe_cursor(SQLCA *ca, DBPP_NULL_ARG const char *cursor, SQLDA *da, unsigned what);
DBLIB_EXPORT void dbpp_declare(SQLCA *ca, DBPP_NULL_ARG const char *cursor, const char *host_name,
                               const char *prog, int16_t *stmt, unsigned options);
DBLIB_EXPORT void dbpp_open(SQLCA *ca, DBPP_NULL_ARG const char *cursor, const char *host_name,
                            const char *prog, int16_t *stmt, SQLDA *params, int16_t block, int16_t isolation,
                            unsigned options);
DBLIB_EXPORT void dbpp_close(SQLCA *ca, DBPP_NULL_ARG const char *cursor);
DBLIB_EXPORT void dbpp_fetch(SQLCA *ca, DBPP_NULL_ARG const char *cursor, unsigned fetch_type, int32_t offset,
                             SQLDA *da, int16_t block, unsigned flags);
DBLIB_EXPORT void dbpp_get_data(SQLCA *ca, DBPP_NULL_ARG const char *cursor, unsigned column, uint32_t offset,
                                SQLDA *da, unsigned reserved);
DBLIB_EXPORT void dbpp_update(SQLCA *ca, DBPP_NULL_ARG const char *cursor, SQLDA *da);
DBLIB_EXPORT void dbpp_put_into(SQLCA *ca, DBPP_NULL_ARG const char *cursor, SQLDA *da, SQLDA *into);
DBLIB_EXPORT void dbpp_put_array(SQLCA *ca, DBPP_NULL_ARG const char *cursor, SQLDA *da, SQLDA *into,
                                 unsigned rows);
DBLIB_EXPORT void dbpp_delete(SQLCA *ca, DBPP_NULL_ARG const char *cursor, const char *reserved,
                              const char *reserved2);
DBLIB_EXPORT void dbpp_dropstmt(SQLCA *ca, DBPP_NULL_ARG const char *host_name, const char *prog,
                                int16_t *stmt);
DBLIB_EXPORT void dbpp_execute_into(SQLCA *ca, DBPP_NULL_ARG const char *host_name, const char *prog,
                                    int16_t *stmt, SQLDA *in, SQLDA *out);
DBLIB_EXPORT void dbpp_execute_imm(SQLCA *ca, DBPP_NULL_ARG const char *sql, unsigned option);
DBLIB_EXPORT void dbpp_commit(SQLCA *ca, DBPP_NULL_ARG unsigned reserved);
DBLIB_EXPORT void dbpp_rollback(SQLCA *ca, DBPP_NULL_ARG unsigned reserved);
DBLIB_EXPORT void dbpp_select(SQLCA *ca, DBPP_NULL_ARG const char *host_name, const char *prog,
                              int16_t *stmt, SQLDA *in, SQLDA *out);
#endif /* DBLIB_GENERATION */

#ifdef __cplusplus
}
#endif

#endif /* DORVANE_DBLIB_H */
