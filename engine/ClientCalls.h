// The engine's calls into the client library, one function per entry point,
// each going through the native layer's bound slot in the calling form of
// the bound generation (the 5.x and 6.x dbpp_ forms take a null after the
// SQLCA) and passing the process's program name where the library asks for
// it. A call through an entry point that is not bound raises EASAException
// instead of jumping through a null slot.
//
// These are thin: the caller selects the connection (SetConnect) before a
// statement call and checks sqlcode afterwards.
#pragma once

#include <cstdint>

#include "ASATYPES.h"

namespace dorvane::client {

unsigned short db_init(SQLCA* ca);
unsigned short db_fini(SQLCA* ca);
void db_string_connect(SQLCA* ca, const char* text);
void db_string_disconnect(SQLCA* ca, const char* name);
void sqlerror_message(SQLCA* ca, char* buffer, int max);
SQLDA* alloc_sqlda(unsigned count);
SQLDA* fill_sqlda(SQLDA* da);
SQLDA* fill_s_sqlda(SQLDA* da, unsigned maxLen);
void free_filled_sqlda(SQLDA* da);
void free_sqlda(SQLDA* da);

void setconnect(SQLCA* ca, const char* name);
void prepare_into(SQLCA* ca, int16_t* stmt, const char* sql, SQLDA* desc1, SQLDA* desc2, unsigned option);
void prepare_describe(SQLCA* ca, int16_t* stmt, const char* sql, unsigned option);
void describe(SQLCA* ca, int16_t* stmt, SQLDA* da, unsigned option);
void describe_cursor(SQLCA* ca, const char* cursor, SQLDA* da, unsigned what);
void declare(SQLCA* ca, const char* cursor, int16_t* stmt, unsigned options);
void open(SQLCA* ca, const char* cursor, SQLDA* params, int16_t block, int16_t isolation, unsigned options);
void fetch(SQLCA* ca, const char* cursor, unsigned fetchType, int32_t offset, SQLDA* da, int16_t block,
           unsigned flags);
void get_data(SQLCA* ca, const char* cursor, unsigned column, uint32_t offset, SQLDA* da);
void close(SQLCA* ca, const char* cursor);
void update(SQLCA* ca, const char* cursor, SQLDA* da);
void put_into(SQLCA* ca, const char* cursor, SQLDA* da, SQLDA* into);
void delete_current(SQLCA* ca, const char* cursor);
void dropstmt(SQLCA* ca, int16_t* stmt);
void execute_into(SQLCA* ca, int16_t* stmt, SQLDA* in, SQLDA* out);
void execute_imm(SQLCA* ca, const char* sql, unsigned option);
void commit(SQLCA* ca);
void rollback(SQLCA* ca);
void select(SQLCA* ca, int16_t* stmt, SQLDA* in, SQLDA* out);

}  // namespace dorvane::client
