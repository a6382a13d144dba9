// Writes through a cursor by row identity and version (see PositionedWrites.h).
#include "PositionedWrites.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "Connection.h"
#include "DbError.h"
#include "PgTypes.h"
#include "SqlText.h"
#include "StatementTokens.h"
#include "Values.h"

namespace dorvane::dblib {
namespace {

// A write statement that runs as the connection's prepared statement for its
// text (see RunWrite).
Command Prepared(std::string sql, const std::vector<std::optional<std::string>>* params,
                 const std::vector<int>* formats = nullptr) {
    Command c;
    c.kind = Command::kExecPrepared;
    c.sql = std::move(sql);
    c.params = params;
    c.formats = formats;
    return c;
}

// Runs the commands as one write pipeline, waiting for locked rows when
// lockWait says so. A kExecPrepared command carries its SQL text in `sql` and
// runs as the connection's prepared statement for that text, prepared in the
// same pipeline the first time: a write row after row is planned once. A
// statement that the server no longer holds (the program discarded it) or
// whose result changed its shape with the table is prepared again under a
// new name, once; that failure wrote nothing, as any failing write.
std::vector<PgResult> RunWrite(Connection& conn, const std::vector<Command>& cmds, bool lockWait) {
    for (int attempt = 0;; ++attempt) {
        std::vector<Command> sent;
        sent.reserve(cmds.size() + 2);
        std::vector<size_t> prepares;  // where the prepares went in sent
        std::vector<Connection::WriteStatement*> used;
        bool fresh = false;
        for (const Command& c : cmds) {
            if (c.kind != Command::kExecPrepared) {
                sent.push_back(c);
                continue;
            }
            Connection::WriteStatement* ws = conn.WriteStatementFor(c.sql);
            // The execution carries the statement's name, not its text.
            Command run;
            run.kind = Command::kExecPrepared;
            run.params = c.params;
            run.formats = c.formats;
            if (ws == nullptr) {
                run.kind = Command::kQuery;
                run.text = c.sql;
                sent.push_back(std::move(run));
                continue;
            }
            if (!ws->prepared) {
                Command prepare;
                prepare.kind = Command::kPrepare;
                prepare.text = ws->name;
                prepare.sql = c.sql;
                prepares.push_back(sent.size());
                sent.push_back(std::move(prepare));
                fresh = true;
            }
            run.text = ws->name;
            sent.push_back(std::move(run));
            used.push_back(ws);
        }
        std::vector<PgResult> r;
        try {
            r = lockWait ? conn.RunWithLockWait(sent) : conn.Run(sent, RunMode::kWrite);
        } catch (const DbError& e) {
            const bool stale = e.SqlState() == sqlstate::kInvalidStatementName ||
                               e.SqlState() == sqlstate::kFeatureNotSupported;
            if (attempt == 0 && !fresh && stale && !used.empty()) {
                for (Connection::WriteStatement* ws : used) {
                    ws->name = conn.NextName("w");
                    ws->prepared = false;
                }
                continue;
            }
            // A prepare that ran before the failure left its statement on the
            // server: use it next time (were it not there, that use prepares
            // it again).
            for (Connection::WriteStatement* ws : used)
                ws->prepared = true;
            throw;
        }
        for (Connection::WriteStatement* ws : used)
            ws->prepared = true;
        for (size_t k = prepares.size(); k-- > 0;)
            r.erase(r.begin() + static_cast<std::ptrdiff_t>(prepares[k]));
        return r;
    }
}

std::string Param(size_t n) {
    return "$" + std::to_string(n);
}

bool IsLongType(int type) {
    return type == DT_LONGVARCHAR || type == DT_BINARY || type == DT_LONGBINARY;
}

size_t Shown(const WriteContext& w) {
    return w.shown->size();
}

void CheckRow(const WriteContext& w, const RowTexts& current) {
    if (current.size() != Shown(w) + IdentityWidth(*w.table, *w.attnums))
        throw DbError(kErrNoCurrentRow, "No current row of cursor");
}

// Whether the condition that finds the row again carries the row version:
// always for a ctid, which alone may name a new row in a freed slot.
bool WithVersion(const WriteTable& t, bool withVersion) {
    return withVersion || t.keyAttnums.empty();
}

// Whether the cursor shows the column of that attnum as it is; such a key
// column serves as the row's identity where it stands.
bool ShownAsItIs(const std::vector<int>& shownAttnums, int attnum) {
    return std::find(shownAttnums.begin(), shownAttnums.end(), attnum) != shownAttnums.end();
}

// A row's ctid as the cursor carries it (see IdentitySelectList: the bytea
// text of its six bytes, in whichever form the session's bytea_output gives)
// in the text form that a condition compares with, "(block,offset)". Any
// other text is passed on as it is, for the server to refuse.
std::optional<std::string> CtidText(const std::optional<std::string>& carried) {
    if (!carried)
        return carried;
    size_t n = 0;
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(carried->c_str()), &n);
    if (bytes == nullptr)
        throw DbError(kErrNoMemory, "Not enough memory");
    std::optional<std::string> text = carried;
    if (n == 6) {
        const unsigned long block = (static_cast<unsigned long>(bytes[0]) << 24) |
                                    (static_cast<unsigned long>(bytes[1]) << 16) |
                                    (static_cast<unsigned long>(bytes[2]) << 8) | bytes[3];
        const unsigned offset = (static_cast<unsigned>(bytes[4]) << 8) | bytes[5];
        text = "(" + std::to_string(block) + "," + std::to_string(offset) + ")";
    }
    PQfreemem(bytes);
    return text;
}

// The values of the condition that finds the row again, appended to params.
void AppendIdentityParams(const WriteContext& w, const RowTexts& current, bool withVersion,
                          std::vector<std::optional<std::string>>& params) {
    const WriteTable& t = *w.table;
    // The identity columns follow the shown ones in the order that
    // IdentitySelectList adds them; a key column that the cursor shows as it
    // is comes from there.
    size_t next = Shown(w);
    if (t.keyAttnums.empty())
        params.push_back(CtidText(current[next++]));
    for (int attnum : t.keyAttnums) {
        const auto shown = std::find(w.attnums->begin(), w.attnums->end(), attnum);
        params.push_back(shown != w.attnums->end() ? current[static_cast<size_t>(shown - w.attnums->begin())]
                                                   : current[next++]);
    }
    if (WithVersion(t, withVersion)) {
        params.push_back(current[next++]);
        if (t.severalRelations)
            params.push_back(current[next]);
    }
}

// The condition that finds the row again, its values numbered from after
// paramsBefore (in the order AppendIdentityParams gives them). withVersion
// adds the row version (and the relation) to the key.
std::string IdentityCondition(const WriteTable& t, bool withVersion, size_t paramsBefore) {
    std::string cond;
    size_t n = paramsBefore;
    auto add = [&](const std::string& lhs) {
        if (!cond.empty())
            cond += " AND ";
        cond += lhs + " = " + Param(++n);
    };
    if (t.keyAttnums.empty()) {
        add("ctid");
    } else {
        for (int attnum : t.keyAttnums)
            add(QuoteIdentifier(t.columns.at(attnum).name));
    }
    if (WithVersion(t, withVersion)) {
        add("xmin");
        if (t.severalRelations)
            add("tableoid");
    }
    return cond;
}

// How many statement shapes one table keeps texts for; beyond that a write
// builds its text each time.
constexpr size_t kMaxStatementShapes = 256;

// The text of a write statement of that shape on w's table: from the table's
// store, or built now (and kept).
template <class Build>
std::string StatementText(const WriteContext& w, const std::string& shape, Build&& build) {
    auto& store = w.table->statements;
    if (auto it = store.find(shape); it != store.end())
        return it->second;
    std::string text = build();
    if (store.size() < kMaxStatementShapes)
        store.emplace(shape, text);
    return text;
}

// A shape key: a letter for the kind of statement, then 16-bit numbers.
void AppendShape(std::string& shape, int value) {
    const auto v = static_cast<uint16_t>(value);
    shape.push_back(static_cast<char>(v & 0xFF));
    shape.push_back(static_cast<char>(v >> 8));
}

// The part of a shape that the row list depends on: the attnum of every shown
// column.
void AppendShownShape(std::string& shape, const WriteContext& w) {
    AppendShape(shape, static_cast<int>(Shown(w)));
    for (size_t i = 0; i < Shown(w); ++i)
        AppendShape(shape, (*w.attnums)[i]);
}

// The select list of a row as the cursor shows it: table columns by name, an
// expression as NULL (its value is kept from the cursor's copy), then the
// identity columns.
std::string RowList(const WriteContext& w, const std::vector<bool>* sent = nullptr) {
    std::string list;
    for (size_t i = 0; i < Shown(w); ++i) {
        const int attnum = (*w.attnums)[i];
        auto c = w.table->columns.find(attnum);
        const bool fetch = attnum > 0 && c != w.table->columns.end() && (sent == nullptr || !(*sent)[i]);
        list += i == 0 ? "" : ", ";
        list += fetch ? QuoteIdentifier(c->second.name) : std::string("NULL");
    }
    std::string identity = IdentitySelectList(*w.table, *w.attnums);
    if (list.empty() && identity.size() > 2)
        identity.erase(0, 2);
    return list + identity;
}

RowTexts RowFrom(const WriteContext& w, const PGresult* res, const RowTexts& current) {
    RowTexts row(static_cast<size_t>(PQnfields(res)));
    for (int i = 0; i < PQnfields(res); ++i) {
        const size_t k = static_cast<size_t>(i);
        if (k < Shown(w) && (*w.attnums)[k] <= 0)
            row[k] = current[k];
        else if (PQgetisnull(res, 0, i) == 0)
            row[k] = std::string(PQgetvalue(res, 0, i), static_cast<size_t>(PQgetlength(res, 0, i)));
    }
    return row;
}

struct WrittenColumn {
    int attnum = 0;
    std::optional<std::string> value;
    bool binary = false;    // the bytes as they are, sent as a binary parameter
    bool variable = false;  // the value of a connection variable
    size_t shown = 0;       // the cursor column it fills
};

std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.resize(2 + bytes.size() * 2);
    out[0] = '\\';
    out[1] = 'x';
    size_t k = 2;
    for (unsigned char c : bytes) {
        out[k++] = digits[c >> 4];
        out[k++] = digits[c & 15];
    }
    return out;
}

// Formats for the parameters: the written columns first, then text ones.
std::vector<int> Formats(const std::vector<WrittenColumn>& cols, size_t total) {
    std::vector<int> f(total, 0);
    for (size_t i = 0; i < cols.size(); ++i)
        f[i] = cols[i].binary ? 1 : 0;
    return f;
}

// The columns a written row carries, by the rules in PositionedWrites.h.
std::vector<WrittenColumn> WrittenColumns(const WriteContext& w, const SQLDA& da, bool put) {
    std::vector<WrittenColumn> out;
    const size_t n = std::min({Shown(w), static_cast<size_t>(std::max<int16_t>(da.sqld, 0)),
                               static_cast<size_t>(std::max<int16_t>(da.sqln, 0))});
    for (size_t i = 0; i < n; ++i) {
        const SQLVAR& var = da.sqlvar[i];
        if (var.sqldata == nullptr)
            continue;
        const int type = var.sqltype & DT_TYPES;
        const bool negative = var.sqlind != nullptr && *var.sqlind < 0;
        const int attnum = (*w.attnums)[i];
        auto c = w.table->columns.find(attnum);
        if (type != DT_VARIABLE && IsLongType(type)) {
            // A long column's 4-byte buffer is never a value: a put leaves it
            // to its default, an update sets NULL only for indicator -1 (an
            // unchanged NULL of a column that cannot be written stays as it is).
            const bool writable = attnum > 0 && c != w.table->columns.end() && c->second.writable;
            if (put || var.sqlind == nullptr || *var.sqlind != -1 || !writable)
                continue;
        }
        if (attnum <= 0 || c == w.table->columns.end() || !c->second.writable)
            throw DbError(kErrCannotModify, "Cannot modify column '" + (*w.shown)[i].name + "' in table " +
                                                w.table->quotedName);
        WrittenColumn col;
        col.attnum = attnum;
        col.shown = i;
        if (type == DT_VARIABLE) {
            if (w.vars == nullptr)
                throw DbError(kErrVariableNotFound, "Variable not found");
            const ConnectionVariable& v = w.vars->Named(var);
            // A long binary value goes as its bytes: no text form to build or decode.
            col.value = v.value;
            col.binary = c->second.typeOid == pgoid::kBytea;
            col.variable = true;
        } else if (!negative) {
            col.value = ParameterText(var, c->second.typeOid);
        }
        out.push_back(std::move(col));
    }
    return out;
}

long Affected(const PGresult* res) {
    const char* n = PQcmdTuples(const_cast<PGresult*>(res));
    return n != nullptr && *n != '\0' ? std::atol(n) : 0;
}

}  // namespace

Command WriteTableQuery(const std::vector<std::optional<std::string>>* tableOidParam) {
    return Command::Query(
        "SELECT n.nspname, c.relname, c.relkind = 'p' OR c.relhassubclass OR EXISTS "
        "(SELECT 1 FROM pg_catalog.pg_inherits h WHERE h.inhrelid = c.oid), "
        "a.attnum, a.attname, a.atttypid, a.attidentity = 'a' OR a.attgenerated <> '', "
        "pg_catalog.array_position(i.indkey::pg_catalog.int2[], a.attnum) "
        "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
        "LEFT JOIN pg_catalog.pg_index i ON i.indrelid = c.oid AND i.indisprimary "
        "WHERE c.oid = $1 AND c.relkind IN ('r', 'p') ORDER BY a.attnum",
        tableOidParam);
}

std::optional<WriteTable> ReadWriteTable(unsigned tableOid, const PGresult* res) {
    if (res == nullptr || PQntuples(res) == 0)
        return std::nullopt;
    assert(PQnfields(res) == 8);
    WriteTable t;
    t.oid = tableOid;
    t.quotedName = QuoteIdentifier(PQgetvalue(res, 0, 0)) + "." + QuoteIdentifier(PQgetvalue(res, 0, 1));
    t.severalRelations = PQgetvalue(res, 0, 2)[0] == 't';
    std::map<int, int> keys;  // key position -> attnum
    for (int i = 0; i < PQntuples(res); ++i) {
        const int attnum = std::atoi(PQgetvalue(res, i, 3));
        WriteColumn c;
        c.name = PQgetvalue(res, i, 4);
        c.typeOid = static_cast<unsigned>(std::strtoul(PQgetvalue(res, i, 5), nullptr, 10));
        c.writable = PQgetvalue(res, i, 6)[0] != 't';
        t.columns[attnum] = std::move(c);
        if (PQgetisnull(res, i, 7) == 0)
            keys[std::atoi(PQgetvalue(res, i, 7))] = attnum;
    }
    for (const auto& [pos, attnum] : keys)
        t.keyAttnums.push_back(attnum);
    return t;
}

WriteTable LoadWriteTable(Connection& conn, unsigned tableOid) {
    const std::vector<std::optional<std::string>> params = {std::to_string(tableOid)};
    std::vector<PgResult> r = conn.Run({WriteTableQuery(&params)}, RunMode::kRead);
    std::optional<WriteTable> t = ReadWriteTable(tableOid, r[0].get());
    if (!t)
        throw DbError(kErrTableNotFound, "Table of the cursor not found", sqlstate::kUndefinedTable);
    return std::move(*t);
}

std::string IdentitySelectList(const WriteTable& t, const std::vector<int>& shownAttnums) {
    // Key columns that the cursor does not show as they are come named apart
    // from the shown columns, so that a select that wraps the cursor's text
    // still sees every column once. A ctid comes in its binary form: its text
    // form is a formatted print on the server, a tenth of the server's time
    // in a scan of a table without a key.
    std::string list;
    if (t.keyAttnums.empty())
        list += ", pg_catalog.tidsend(ctid) AS dorvane_ctid";
    for (size_t k = 0; k < t.keyAttnums.size(); ++k)
        if (!ShownAsItIs(shownAttnums, t.keyAttnums[k]))
            list += ", " + QuoteIdentifier(t.columns.at(t.keyAttnums[k]).name) + " AS dorvane_k" +
                    std::to_string(k + 1);
    list += ", xmin AS dorvane_xmin";
    if (t.severalRelations)
        list += ", tableoid AS dorvane_tableoid";
    return list;
}

size_t IdentityWidth(const WriteTable& t, const std::vector<int>& shownAttnums) {
    const size_t unshownKeys =
        static_cast<size_t>(std::count_if(t.keyAttnums.begin(), t.keyAttnums.end(),
                                          [&](int attnum) { return !ShownAsItIs(shownAttnums, attnum); }));
    return (t.keyAttnums.empty() ? 1 : unshownKeys) + 1 + (t.severalRelations ? 1 : 0);
}

std::optional<std::string> AddSelectColumns(std::string_view select, std::string_view extra) {
    for (const SqlToken& tok : TokenizeSql(select))
        if (tok.depth == 0 && IsWord(tok, "FROM"))
            return std::string(select.substr(0, tok.begin)) + std::string(extra) + " " +
                   std::string(select.substr(tok.begin));
    return std::nullopt;
}

std::optional<RowTexts> UpdateRow(const WriteContext& w, const RowTexts& current, const SQLDA& da) {
    CheckRow(w, current);
    const std::vector<WrittenColumn> cols = WrittenColumns(w, da, false);
    if (cols.empty())
        return std::nullopt;
    std::vector<std::optional<std::string>> params;
    params.reserve(cols.size() + IdentityWidth(*w.table, *w.attnums));
    for (const WrittenColumn& c : cols)
        params.push_back(c.value);
    AppendIdentityParams(w, current, true, params);
    std::string shape(1, 'U');
    AppendShape(shape, static_cast<int>(cols.size()));
    for (const WrittenColumn& c : cols)
        AppendShape(shape, static_cast<int>(c.shown) * 2 + (c.variable ? 1 : 0));
    AppendShownShape(shape, w);
    std::string sql = StatementText(w, shape, [&] {
        std::string text = "UPDATE " + w.table->quotedName + " SET ";
        for (size_t i = 0; i < cols.size(); ++i)
            text += (i == 0 ? "" : ", ") + QuoteIdentifier(w.table->columns.at(cols[i].attnum).name) + " = " +
                    Param(i + 1);
        // A long value from a variable is not fetched back: the copy takes
        // what was sent (a round trip of megabytes saved).
        std::vector<bool> sent(Shown(w), false);
        for (const WrittenColumn& c : cols)
            sent[c.shown] = c.variable;
        return text + " WHERE " + IdentityCondition(*w.table, true, cols.size()) + " RETURNING " +
               RowList(w, &sent);
    });
    const std::vector<int> formats = Formats(cols, params.size());
    std::vector<PgResult> r = RunWrite(*w.conn, {Prepared(std::move(sql), &params, &formats)}, true);
    if (PQntuples(r[0].get()) == 0)
        throw DbError(kErrRowChanged, "Row has been changed since last time read",
                      sqlstate::kSerializationFailure);
    RowTexts now = RowFrom(w, r[0].get(), current);
    for (const WrittenColumn& c : cols)
        if (c.variable)
            now[c.shown] = c.binary ? Hex(*c.value) : *c.value;
    return now;
}

int DeleteRow(const WriteContext& w, const RowTexts& current) {
    CheckRow(w, current);
    std::vector<std::optional<std::string>> params, keyParams;
    AppendIdentityParams(w, current, true, params);
    std::vector<Command> cmds = {Prepared(StatementText(w, "D",
                                                        [&] {
                                                            return "DELETE FROM " + w.table->quotedName +
                                                                   " WHERE " +
                                                                   IdentityCondition(*w.table, true, 0);
                                                        }),
                                          &params)};
    const bool byKey = !w.table->keyAttnums.empty();
    if (byKey) {
        AppendIdentityParams(w, current, false, keyParams);
        cmds.push_back(Prepared(StatementText(w, "E",
                                              [&] {
                                                  return "SELECT EXISTS (SELECT 1 FROM " +
                                                         w.table->quotedName + " WHERE " +
                                                         IdentityCondition(*w.table, false, 0) + ")";
                                              }),
                                &keyParams));
    }
    std::vector<PgResult> r = RunWrite(*w.conn, cmds, true);
    if (Affected(r[0].get()) > 0)
        return 0;
    // Still there by its key: another connection changed it. A ctid gives no
    // way to follow a changed row, so there the row counts as gone.
    if (byKey && PQgetvalue(r[1].get(), 0, 0)[0] == 't')
        throw DbError(kErrRowChanged, "Row has been changed since last time read",
                      sqlstate::kSerializationFailure);
    return kNotFound;
}

void PutRow(const WriteContext& w, const SQLDA& da) {
    const std::vector<WrittenColumn> cols = WrittenColumns(w, da, true);
    std::vector<std::optional<std::string>> params;
    params.reserve(cols.size());
    std::string shape(1, 'P');
    for (const WrittenColumn& c : cols) {
        params.push_back(c.value);
        AppendShape(shape, c.attnum);
    }
    std::string sql = StatementText(w, shape, [&] {
        std::string text = "INSERT INTO " + w.table->quotedName;
        if (cols.empty())
            return text + " DEFAULT VALUES";
        std::string names, values;
        for (size_t i = 0; i < cols.size(); ++i) {
            names += (i == 0 ? "" : ", ") + QuoteIdentifier(w.table->columns.at(cols[i].attnum).name);
            values += (i == 0 ? "" : ", ") + Param(i + 1);
        }
        return text + " (" + names + ") VALUES (" + values + ")";
    });
    const std::vector<int> formats = Formats(cols, params.size());
    RunWrite(*w.conn, {Prepared(std::move(sql), &params, &formats)}, false);
}

std::optional<RowTexts> LockRow(const WriteContext& w, const RowTexts& current) {
    CheckRow(w, current);
    std::vector<std::optional<std::string>> params;
    AppendIdentityParams(w, current, false, params);
    std::string shape(1, 'L');
    AppendShownShape(shape, w);
    std::string sql = StatementText(w, shape, [&] {
        return "SELECT " + RowList(w) + " FROM " + w.table->quotedName + " WHERE " +
               IdentityCondition(*w.table, false, 0) + " FOR UPDATE";
    });
    std::vector<PgResult> r = RunWrite(*w.conn, {Prepared(std::move(sql), &params)}, true);
    if (PQntuples(r[0].get()) == 0)
        return std::nullopt;
    return RowFrom(w, r[0].get(), current);
}

}  // namespace dorvane::dblib
