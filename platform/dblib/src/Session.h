// The library's state for one SQLCA: its connections (one current), its
// prepared statements by number and its cursors by name. Every entry point
// finds its Session through SQLCA.sqlprivate and calls one method here; the
// methods throw DbError and the entry point turns that into sqlcode.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Connection.h"
#include "Cursor.h"
#include "dblib.h"

namespace dorvane::dblib {

// Orders connection and cursor names as their upper-case forms (toupper
// byte by byte), so a name is found in any case, without making an
// upper-case copy: every fetch looks up two names. Equal bytes need no
// toupper, which makes the lookup in a name's own spelling cheap.
struct NameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        const size_t n = std::min(a.size(), b.size());
        if (n == 0 || std::memcmp(a.data(), b.data(), n) == 0)
            return a.size() < b.size();
        for (size_t i = 0; i < n; ++i) {
            if (a[i] == b[i])
                continue;
            const int x = std::toupper(static_cast<unsigned char>(a[i]));
            const int y = std::toupper(static_cast<unsigned char>(b[i]));
            if (x != y)
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        }
        return a.size() < b.size();
    }
};

class Session {
  public:
    Session() = default;
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Connect(const char* text);
    void Disconnect(const char* name);
    void SetConnect(const char* name);
    Connection* Current();
    // The current connection or null, without checks: for db_cancel_request.
    Connection* CurrentOrNull() const { return current_; }
    Connection* FindConnection(std::string_view name);

    void Prepare(int16_t* stmt, const char* sql, SQLDA* describe);
    void Describe(int16_t* stmt, SQLDA* da);
    void Drop(int16_t* stmt);
    // Runs a prepared statement; a row it returns goes into out. Returns the sqlcode.
    int Execute(int16_t* stmt, SQLDA* in, SQLDA* out, long* rows);
    int ExecuteImmediate(const char* sql, long* rows);
    void Commit();
    void Rollback();

    void Declare(const char* cursor, int16_t* stmt);
    long Open(const char* cursor, SQLDA* params, int isolation);
    void DescribeCursor(const char* cursor, SQLDA* da);
    int Fetch(const char* cursor, unsigned type, int32_t offset, SQLDA* da, unsigned flags = 0);
    void Update(const char* cursor, const SQLDA* da);
    int Delete(const char* cursor);
    void Put(const char* cursor, const SQLDA* da);
    void Close(const char* cursor);
    long GetData(const char* cursor, unsigned column, uint32_t offset, SQLDA* da);
    Cursor* FindCursor(const char* cursor);

    std::string& LastError() { return lastError_; }

  private:
    Cursor& OpenCursor(const char* cursor);
    Statement& StatementFor(const int16_t* stmt);
    std::vector<std::optional<std::string>> Parameters(const Statement& s, const SQLDA* in);
    int RunPlan(const Statement& s, SQLDA* out);
    void Truncate(Connection* conn, const std::string& table);
    void ForgetConnection(Connection* c);

    struct Declared {
        int16_t stmt = 0;
        std::unique_ptr<Cursor> cursor;  // when open
    };
    std::map<std::string, std::unique_ptr<Connection>, NameLess> connections_;  // by name, in any case
    Connection* current_ = nullptr;
    std::string currentName_;  // as the current connection was last named (valid with current_)
    std::map<int16_t, std::unique_ptr<Statement>> statements_;
    std::map<std::string, Declared, NameLess> cursors_;  // by name, in any case
    // The open cursor found last and its name as spelled then; cleared
    // whenever an open cursor closes or goes.
    struct FoundCursor {
        std::string name;
        Cursor* cursor = nullptr;
    };
    FoundCursor found_;
    std::string lastError_;
};

}  // namespace dorvane::dblib
