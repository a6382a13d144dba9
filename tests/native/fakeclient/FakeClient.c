/*
 * A stand-in client library for the binding tests. It exports every entry point of
 * dblib.h in the calling form of its generation (DBLIB_GENERATION 5, 6 or 7) and
 * records the last call: the entry point's name, whether the 5.x/6.x null argument
 * arrived (and its value), the first text argument and up to two numbers, so a test
 * can see that the caller used the right form. Built with FAKE_WITHOUT_SETCONNECT it
 * lacks dbpp_setconnect.
 */
#include <string.h>

#include "dblib.h"

/* The record that tests read through the pointer from fake_last_call, so a reader must use this
   same field order and these sizes. */
typedef struct fake_call {
    char name[32];
    /* Set only by the dbpp_ functions. After one of the plain db_ or sqlda calls, this and
       null_arg still hold what the last dbpp_ call left. */
    int null_arg_present; /* 1 when this generation has the extra argument */
    void* null_arg;       /* its value */
    char text[64];        /* first text argument, "" when none */
    long numbers[2];
    /* Starts at 0 as static data and is never reset, so a test should compare it before and after
       a call. */
    int calls; /* calls since the library was loaded */
} FAKE_CALL;

static FAKE_CALL last;

/* Returns the live record and not a copy: the next recorded call overwrites what the pointer
   shows. Asking for the record is not itself counted as a call. */
DBLIB_EXPORT const FAKE_CALL* fake_last_call(void) {
    return &last;
}
DBLIB_EXPORT int fake_generation(void) {
    return DBLIB_GENERATION;
}

/* Shared by the entry points to overwrite the previous call's name, text and numbers. Arguments an
   entry point has no use for are passed as NULL or 0, so nothing old remains in those fields. */
static void record(const char* name, const char* text, long n1, long n2) {
    /* strncpy adds no terminator when the source fills the space, so the last byte is set by hand.
       Names keep up to 31 characters and texts up to 63. */
    strncpy(last.name, name, sizeof last.name - 1);
    last.name[sizeof last.name - 1] = '\0';
    /* Cleared first, so a null text reads as empty and not as the text of an earlier call. */
    last.text[0] = '\0';
    if (text != NULL) {
        strncpy(last.text, text, sizeof last.text - 1);
        last.text[sizeof last.text - 1] = '\0';
    }
    last.numbers[0] = n1;
    last.numbers[1] = n2;
    last.calls++;
}

#if DBLIB_GENERATION >= 7
/* In this form the macro must not mention null_arg, because generation 7 functions have no such
   parameter. */
#define RECORD_NULL_ARG() (last.null_arg_present = 0, last.null_arg = NULL)
#else
/* Uses the null_arg parameter of the function around it, so it works only in functions declared
   with DBPP_NULL_ARG. The value is stored as it arrived, which lets a test check that it really
   was null. */
#define RECORD_NULL_ARG() (last.null_arg_present = 1, last.null_arg = null_arg)
#endif

unsigned short db_init(SQLCA* ca) {
    record("db_init", NULL, 0, 0);
    /* Apart from db_fini, no other function here writes to the SQLCA, so a code set by the test
       stays in place across the other calls. */
    ca->sqlcode = 0;
    return 1;
}
unsigned short db_fini(SQLCA* ca) {
    record("db_fini", NULL, 0, 0);
    ca->sqlcode = 0;
    return 1;
}
/* Reports success without connecting to anything and keeps only the connection text. The engine
   and database functions below work the same way. */
unsigned db_string_connect(SQLCA* ca, const char* parms) {
    (void)ca;
    record("db_string_connect", parms, 0, 0);
    return 1;
}
unsigned db_string_disconnect(SQLCA* ca, const char* name) {
    (void)ca;
    record("db_string_disconnect", name, 0, 0);
    return 1;
}
unsigned short db_find_engine(SQLCA* ca, const char* name) {
    (void)ca;
    record("db_find_engine", name, 0, 0);
    return 1;
}
unsigned db_start_engine(SQLCA* ca, const char* parms) {
    (void)ca;
    record("db_start_engine", parms, 0, 0);
    return 1;
}
unsigned db_stop_engine(SQLCA* ca, const char* parms) {
    (void)ca;
    record("db_stop_engine", parms, 0, 0);
    return 1;
}
unsigned db_start_database(SQLCA* ca, const char* parms) {
    (void)ca;
    record("db_start_database", parms, 0, 0);
    return 1;
}
unsigned db_stop_database(SQLCA* ca, const char* parms) {
    (void)ca;
    record("db_stop_database", parms, 0, 0);
    return 1;
}
char* sqlerror_message(SQLCA* ca, char* buffer, int max) {
    (void)ca;
    record("sqlerror_message", NULL, max, 0);
    /* With a max of 0 or less the buffer is not touched. With a max of 5, four characters are
       copied and the fifth byte ends the text, giving "fake". */
    if (max > 0) {
        strncpy(buffer, "fake error", (size_t)max - 1);
        buffer[max - 1] = '\0';
    }
    return buffer;
}
/* No descriptor is built, so the caller gets NULL and must bring its own SQLDA for the calls that
   need one. */
SQLDA* alloc_sqlda(unsigned numvar) {
    record("alloc_sqlda", NULL, (long)numvar, 0);
    return NULL;
}
/* Hands back the same pointer and attaches no buffers to it, so there is nothing for the free
   functions to release. */
SQLDA* fill_sqlda(SQLDA* da) {
    record("fill_sqlda", NULL, 0, 0);
    return da;
}
SQLDA* fill_s_sqlda(SQLDA* da, unsigned maxlen) {
    record("fill_s_sqlda", NULL, (long)maxlen, 0);
    return da;
}
/* Releases nothing, as do the two functions after it: memory behind the pointer stays with whoever
   made it. */
void free_filled_sqlda(SQLDA* da) {
    (void)da;
    record("free_filled_sqlda", NULL, 0, 0);
}
void free_sqlda(SQLDA* da) {
    (void)da;
    record("free_sqlda", NULL, 0, 0);
}
void free_sqlda_noind(SQLDA* da) {
    (void)da;
    record("free_sqlda_noind", NULL, 0, 0);
}

#ifndef FAKE_WITHOUT_SETCONNECT
/* Left out when FAKE_WITHOUT_SETCONNECT is defined, so that looking up this one name fails while
   the other entry points remain. DBPP_NULL_ARG brings its own comma, or vanishes with it. */
void dbpp_setconnect(SQLCA* ca, DBPP_NULL_ARG const char* name) {
    (void)ca;
    record("dbpp_setconnect", name, 0, 0);
    RECORD_NULL_ARG();
}
#endif
void dbpp_disconnect(SQLCA* ca, DBPP_NULL_ARG const char* name) {
    (void)ca;
    record("dbpp_disconnect", name, 0, 0);
    RECORD_NULL_ARG();
}
void dbpp_prepare_into(SQLCA* ca, DBPP_NULL_ARG const char* host_name, const char* prog, int16_t* stmt,
                       const char* sql, SQLDA* describe_into, SQLDA* reserved, unsigned option) {
    (void)ca, (void)host_name, (void)prog, (void)describe_into, (void)reserved;
    *stmt = 7;
    /* The statement number has been set to 7 by now, so stmt must not be null. Later calls given
       the same variable record that 7, which shows that the caller carried it over. */
    record("dbpp_prepare_into", sql, (long)option, 0);
    RECORD_NULL_ARG();
}
/* Unlike dbpp_prepare_into, this leaves the statement number as the caller set it. */
void dbpp_prepare_describe(SQLCA* ca, DBPP_NULL_ARG const char* host_name, const char* prog, int16_t* stmt,
                           const char* sql, SQLDA* describe_into, SQLDA* reserved, unsigned option,
                           void* reserved2) {
    (void)ca, (void)host_name, (void)prog, (void)stmt, (void)describe_into, (void)reserved, (void)reserved2;
    record("dbpp_prepare_describe", sql, (long)option, 0);
    RECORD_NULL_ARG();
}
void dbpp_describe(SQLCA* ca, DBPP_NULL_ARG const char* host_name, const char* prog, int16_t* stmt, SQLDA* da,
                   unsigned option) {
    (void)ca, (void)host_name, (void)stmt, (void)da;
    /* The text recorded is prog, not host_name, although host_name comes first in the argument
       list. */
    record("dbpp_describe", prog, (long)option, 0);
    RECORD_NULL_ARG();
}
void dbpp_describe_cursor(SQLCA* ca, DBPP_NULL_ARG const char* cursor, SQLDA* da, unsigned what) {
    (void)ca, (void)da;
    record("dbpp_describe_cursor", cursor, (long)what, 0);
    RECORD_NULL_ARG();
}
void dbpp_declare(SQLCA* ca, DBPP_NULL_ARG const char* cursor, const char* host_name, const char* prog,
                  int16_t* stmt, unsigned options) {
    (void)ca, (void)host_name, (void)prog, (void)stmt;
    record("dbpp_declare", cursor, (long)options, 0);
    RECORD_NULL_ARG();
}
void dbpp_open(SQLCA* ca, DBPP_NULL_ARG const char* cursor, const char* host_name, const char* prog,
               int16_t* stmt, SQLDA* params, int16_t block, int16_t isolation, unsigned options) {
    (void)ca, (void)host_name, (void)prog, (void)stmt, (void)params, (void)block;
    /* The isolation goes in the first number and the options in the second; the block size is not
       kept. */
    record("dbpp_open", cursor, isolation, (long)options);
    RECORD_NULL_ARG();
}
void dbpp_close(SQLCA* ca, DBPP_NULL_ARG const char* cursor) {
    (void)ca;
    record("dbpp_close", cursor, 0, 0);
    RECORD_NULL_ARG();
}
void dbpp_fetch(SQLCA* ca, DBPP_NULL_ARG const char* cursor, unsigned fetch_type, int32_t offset, SQLDA* da,
                int16_t block, unsigned flags) {
    (void)ca, (void)fetch_type, (void)da, (void)block;
    /* The offset is signed, so a backward fetch shows as a negative number. The fetch type and
       block size are not recorded. */
    record("dbpp_fetch", cursor, offset, (long)flags);
    RECORD_NULL_ARG();
}
void dbpp_get_data(SQLCA* ca, DBPP_NULL_ARG const char* cursor, unsigned column, uint32_t offset, SQLDA* da,
                   unsigned reserved) {
    (void)ca, (void)da, (void)reserved;
    /* Both numbers are used here: the column first, then the offset into its data. The SQLDA is
       not filled. */
    record("dbpp_get_data", cursor, (long)column, (long)offset);
    RECORD_NULL_ARG();
}
void dbpp_update(SQLCA* ca, DBPP_NULL_ARG const char* cursor, SQLDA* da) {
    (void)ca, (void)da;
    record("dbpp_update", cursor, 0, 0);
    RECORD_NULL_ARG();
}
void dbpp_put_into(SQLCA* ca, DBPP_NULL_ARG const char* cursor, SQLDA* da, SQLDA* into) {
    (void)ca, (void)da, (void)into;
    record("dbpp_put_into", cursor, 0, 0);
    RECORD_NULL_ARG();
}
void dbpp_put_array(SQLCA* ca, DBPP_NULL_ARG const char* cursor, SQLDA* da, SQLDA* into, unsigned rows) {
    (void)ca, (void)da, (void)into;
    /* The row count is the only trace of the array; neither descriptor is read or written. */
    record("dbpp_put_array", cursor, (long)rows, 0);
    RECORD_NULL_ARG();
}
void dbpp_delete(SQLCA* ca, DBPP_NULL_ARG const char* cursor, const char* reserved, const char* reserved2) {
    (void)ca, (void)reserved, (void)reserved2;
    record("dbpp_delete", cursor, 0, 0);
    RECORD_NULL_ARG();
}
void dbpp_dropstmt(SQLCA* ca, DBPP_NULL_ARG const char* host_name, const char* prog, int16_t* stmt) {
    (void)ca, (void)host_name;
    /* Records the statement number itself and not its address, so stmt must point to a valid
       value. */
    record("dbpp_dropstmt", prog, *stmt, 0);
    RECORD_NULL_ARG();
}
/* The output descriptor is left as it was, so a test cannot expect rows or values from this call. */
void dbpp_execute_into(SQLCA* ca, DBPP_NULL_ARG const char* host_name, const char* prog, int16_t* stmt,
                       SQLDA* in, SQLDA* out) {
    (void)ca, (void)host_name, (void)in, (void)out;
    record("dbpp_execute_into", prog, *stmt, 0);
    RECORD_NULL_ARG();
}
void dbpp_execute_imm(SQLCA* ca, DBPP_NULL_ARG const char* sql, unsigned option) {
    (void)ca;
    record("dbpp_execute_imm", sql, (long)option, 0);
    RECORD_NULL_ARG();
}
void dbpp_commit(SQLCA* ca, DBPP_NULL_ARG unsigned reserved) {
    (void)ca;
    /* There is no text to record, so the text field ends up empty and the argument shows only in
       the first number. */
    record("dbpp_commit", NULL, (long)reserved, 0);
    RECORD_NULL_ARG();
}
void dbpp_rollback(SQLCA* ca, DBPP_NULL_ARG unsigned reserved) {
    (void)ca;
    record("dbpp_rollback", NULL, (long)reserved, 0);
    RECORD_NULL_ARG();
}
void dbpp_select(SQLCA* ca, DBPP_NULL_ARG const char* host_name, const char* prog, int16_t* stmt, SQLDA* in,
                 SQLDA* out) {
    (void)ca, (void)host_name, (void)in, (void)out;
    /* Records the same values as dbpp_execute_into, so only the name tells the two calls apart. */
    record("dbpp_select", prog, *stmt, 0);
    RECORD_NULL_ARG();
}
