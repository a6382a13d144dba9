// SQLSTATE to sqlcode mapping (see Errors.h).
#include "Errors.h"

#include <cstring>

namespace dorvane::dblib {

int SqlCodeForState(std::string_view st) {
    struct Map {
        const char* state;
        int code;
    };
    static constexpr Map exact[] = {
        {"42P01", -141}, {"42703", -143}, {"42601", -131}, {"42804", -157}, {"23505", -193}, {"23503", -194},
        {"23502", -195}, {"23514", -209}, {"55P03", -210}, {"40P01", -306}, {"40001", -208}, {"57014", -299},
        {"28P01", -103}, {"28000", -103}, {"3D000", -83},  {"42883", -265}, {"42P07", -110}, {"42710", -110},
        {"42501", -121}, {"22003", -158}, {"22012", -628}, {"42P02", -188}, {"34000", -180}, {"42P03", -172},
        {"26000", -130}, {"0A000", -134}, {"57P01", -832}, {"57P02", -832}, {"57P03", -832},
    };
    for (const Map& m : exact)
        if (st == m.state)
            return m.code;
    if (st.rfind("08", 0) == 0)
        return kErrTerminated;
    if (st.rfind("22", 0) == 0)
        return kErrConversion;
    if (st.rfind("42", 0) == 0)
        return -131;
    return kErrRuntime;
}

DbError ServerError(PGconn* conn, const PGresult* res) {
    const char* state = res != nullptr ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = res != nullptr ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (conn != nullptr && PQstatus(conn) == CONNECTION_BAD) {
        std::string text = PQerrorMessage(conn);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return DbError(kErrTerminated, "Connection was terminated: " + text, "08006");
    }
    if (state == nullptr) {
        std::string text = res != nullptr ? PQresultErrorMessage(res) : "";
        if (text.empty() && conn != nullptr)
            text = PQerrorMessage(conn);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return DbError(kErrRuntime, text.empty() ? "Run time SQL error" : text);
    }
    std::string message = primary != nullptr ? primary : "";
    // A cancel (db_cancel_request) or a statement timeout: named as such, the
    // server's reason after it.
    if (std::strcmp(state, "57014") == 0)
        message = "Statement interrupted: " + message;
    if (const char* detail = PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL)) {
        // Details of key violations name the key, never a password.
        message += " (";
        message += detail;
        message += ")";
    }
    return DbError(SqlCodeForState(state), message, state);
}

}  // namespace dorvane::dblib
