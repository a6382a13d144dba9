// Fuzzes the statements the client library reads itself: connection-variable
// statements (and the store that runs them), Call texts, TRUNCATE TABLE, the
// identity columns added to a cursor's select, and the tokenizer under them.
// Any input must parse or be refused without a crash, and what a parse gives
// must lie inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ConnectionVariables.h"
#include "DbError.h"
#include "PositionedWrites.h"
#include "ProcedureCall.h"
#include "StatementTokens.h"
#include "TableNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view sql(reinterpret_cast<const char*>(data), size);
    for (const dorvane::dblib::SqlToken& t : dorvane::dblib::TokenizeSql(sql))
        if (t.begin > t.end || t.end > sql.size())
            std::abort();
    if (const auto st = dorvane::dblib::ParseVariableStatement(sql)) {
        dorvane::dblib::ConnectionVariables vars;
        char piece[2 + 8] = {8, 0, 'p', 'i', 'e', 'c', 'e', '!', '!', '!'};
        SQLVAR var{};
        var.sqltype = DT_BINARY;
        var.sqllen = 8;
        var.sqldata = piece;
        try {
            vars.Run(*st, &var);
            if (st->kind == dorvane::dblib::VariableStatement::kCreate)
                vars.Run(*st, &var);  // created twice: refused
        } catch (const dorvane::dblib::DbError&) {
        }
    }
    if (const auto call = dorvane::dblib::ParseCall(sql)) {
        if (call->args.size() != call->isMarker.size())
            std::abort();
        for (const std::string& a : call->args)
            if (a.empty() || sql.find(a) == std::string_view::npos)
                std::abort();
    }
    if (const auto table = dorvane::dblib::ParseTruncate(sql))
        if (sql.find(*table) == std::string_view::npos)
            std::abort();
    if (const auto text = dorvane::dblib::AddSelectColumns(sql, ", ctid"))
        if (text->size() != sql.size() + 7)
            std::abort();
    return 0;
}
