// What a connection knows of types and tables, read once from the server's
// catalog and kept until the connection's own DDL or a rollback may have
// changed it (see Connection.h, ForgetTables): domains' base types, column
// flags and nullability, and the descriptions that positioned writes use.
#include <cassert>
#include <cstdlib>

#include "Connection.h"
#include "PgTypes.h"
#include "PositionedWrites.h"

namespace dorvane::dblib {

// The description is moved to retiredWriteTables_ instead of being destroyed, so a reference that
// WriteTableOf gave out stays valid. An entry of tableCache_ is destroyed at once, so references
// from TableOf must not be used after this call.
void Connection::ForgetTable(unsigned tableOid) {
    tableCache_.erase(tableOid);
    if (auto it = writeTables_.find(tableOid); it != writeTables_.end()) {
        retiredWriteTables_.push_back(std::move(it->second));
        writeTables_.erase(it);
    }
}

// Retires all write descriptions as ForgetTable does for one. The pointers left in the map are
// empty after the move, so the map must be cleared. The type cache is not touched.
void Connection::ForgetTables() {
    tableCache_.clear();
    for (auto& [oid, table] : writeTables_)
        retiredWriteTables_.push_back(std::move(table));
    writeTables_.clear();
}

// Loads the description on first use. It is held through a pointer, so its address stays the same
// when the map grows or the entry is retired. If loading throws, nothing is cached.
const WriteTable& Connection::WriteTableOf(unsigned tableOid) {
    auto it = writeTables_.find(tableOid);
    if (it == writeTables_.end())
        it = writeTables_.emplace(tableOid, std::make_unique<WriteTable>(LoadWriteTable(*this, tableOid)))
                 .first;
    return *it->second;
}

const Connection::TypeRow& Connection::TypeOf(unsigned oid) {
    auto it = typeCache_.find(oid);
    if (it != typeCache_.end())
        return it->second;
    // These defaults stand for a type that is its own base. They are also what is cached when the
    // catalog has no such type, so the same oid is not asked for again.
    TypeRow row{oid, -1, 0};
    // Builtin types need no catalog lookup unless they are arrays.
    const std::vector<std::optional<std::string>> params = {std::to_string(oid)};
    Command q;
    q.text =
        "SELECT t.typtype, t.typbasetype, t.typtypmod, t.typcategory, b.typcategory "
        "FROM pg_catalog.pg_type t LEFT JOIN pg_catalog.pg_type b ON b.oid = t.typbasetype WHERE t.oid = $1";
    // The command keeps a pointer to the parameters, so params must live until Run returns.
    q.params = &params;
    std::vector<PgResult> r = Run({q}, RunMode::kRead);
    assert(r.size() == 1 && PQnfields(r[0].get()) == 5);
    if (!r.empty() && PQntuples(r[0].get()) == 1) {
        const char* typtype = PQgetvalue(r[0].get(), 0, 0);
        // 'd' marks a domain, whose category is taken from the base type in the last column. For
        // other types the LEFT JOIN finds no base row and that column is null. A domain over
        // varchar(20) gives varchar's oid 1043 and typmod 24, the length plus 4.
        if (typtype[0] == 'd') {
            row.base = static_cast<unsigned>(std::strtoul(PQgetvalue(r[0].get(), 0, 1), nullptr, 10));
            row.typmod = std::atoi(PQgetvalue(r[0].get(), 0, 2));
            row.category = PQgetvalue(r[0].get(), 0, 4)[0];
        } else {
            row.category = PQgetvalue(r[0].get(), 0, 3)[0];
        }
    }
    return typeCache_.emplace(oid, row).first->second;
}

const Connection::TableInfo& Connection::TableOf(unsigned tableOid) {
    auto it = tableCache_.find(tableOid);
    if (it != tableCache_.end())
        return it->second;
    TableInfo info;
    const std::vector<std::optional<std::string>> params = {std::to_string(tableOid)};
    Command q;
    q.text =
        "SELECT c.relkind, a.attnum, a.attnotnull, a.attidentity, a.attgenerated, "
        "COALESCE(pg_catalog.pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false) "
        "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid "
        "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "WHERE c.oid = $1 AND a.attnum > 0 AND NOT a.attisdropped";
    q.params = &params;
    // A cursor over the table needs its write identity next: it comes in the
    // same round trip.
    const bool identityKnown = writeTables_.count(tableOid) != 0;
    // The order of the commands fixes the order of the results: r[0] holds the columns and r[1],
    // when asked for, the write identity.
    std::vector<Command> cmds = {q};
    if (!identityKnown)
        cmds.push_back(WriteTableQuery(&params));
    std::vector<PgResult> r = Run(cmds, RunMode::kRead);
    // When no identity can be read, nothing is stored, and a later WriteTableOf loads it by
    // itself.
    if (!identityKnown && r.size() > 1)
        if (std::optional<WriteTable> t = ReadWriteTable(tableOid, r[1].get()))
            writeTables_.emplace(tableOid, std::make_unique<WriteTable>(std::move(*t)));
    const PGresult* res = r.empty() ? nullptr : r[0].get();
    assert(res != nullptr && PQnfields(res) == 6);
    // The null test keeps the loop from running without a result in builds where assert is
    // compiled out. There is one row per live column, and each repeats the table's relkind.
    for (int i = 0; res != nullptr && i < PQntuples(res); ++i) {
        info.relkind = PQgetvalue(res, i, 0)[0];
        const int attnum = std::atoi(PQgetvalue(res, i, 1));
        const bool notNull = PQgetvalue(res, i, 2)[0] == 't';
        const char identity = PQgetvalue(res, i, 3)[0];
        const char generated = PQgetvalue(res, i, 4)[0];
        const bool serial = PQgetvalue(res, i, 5)[0] == 't';
        uint16_t flags = 0;
        // attidentity is an empty string for a plain column, so its first byte is '\0'. A serial
        // column has no identity and is known by its nextval default.
        if (identity != '\0' || serial)
            flags |= DT_FLAG_AUTOINCREMENT;
        const bool table = info.relkind == 'r' || info.relkind == 'p';
        // Columns of ordinary ('r') and partitioned ('p') tables can be updated unless they are
        // generated or GENERATED ALWAYS AS IDENTITY ('a'). An identity column of kind 'd' in a
        // table thus gets both flags, one of kind 'a' just the first.
        if (table && generated == '\0' && identity != 'a')
            flags |= DT_FLAG_UPDATABLE;
        // The key is the attribute number, not the position, since dropped columns leave gaps in
        // the numbering.
        info.flags[attnum] = flags;
        if (notNull)
            info.notNull.insert(attnum);
    }
    return tableCache_.emplace(tableOid, std::move(info)).first->second;
}

std::vector<ColumnInfo> Connection::Columns(const PGresult* res) {
    std::vector<ColumnInfo> cols;
    const int n = PQnfields(res);
    cols.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        ColumnInfo c;
        c.name = PQfname(res, i);
        c.oid = PQftype(res, i);
        c.typmod = PQfmod(res, i);
        // Oid 0 goes the same way as user-defined types: the lookup finds no row and the defaults
        // of TypeOf apply.
        if (c.oid >= pgoid::kFirstNonBuiltin || c.oid == 0) {
            const TypeRow& t = TypeOf(c.oid);
            if (t.base != c.oid) {
                c.oid = t.base;
                // A type modifier that the result itself reports wins over the one in the domain's
                // definition.
                if (c.typmod < 0)
                    c.typmod = t.typmod;
            }
            c.typcategory = t.category;
        } else if (c.oid >= pgoid::kBuiltinArraysFirst && c.oid < pgoid::kBuiltinArraysEnd &&
                   c.oid != pgoid::kBpchar && c.oid != pgoid::kVarchar && c.oid != pgoid::kDate &&
                   c.oid != pgoid::kTime) {
            c.typcategory = TypeOf(c.oid).category;  // builtin arrays live here
        }
        // Must follow the replacement of a domain by its base type, so that the mapping sees the
        // base oid and its modifier, and must precede the change to sqltype below.
        MapColumnType(c, types_);
        const unsigned table = PQftable(res, i);
        const int attnum = PQftablecol(res, i);
        c.table = table;
        // An expression has table 0, and system columns such as ctid have negative numbers; both
        // keep their default flags.
        if (table != 0 && attnum > 0) {
            // A column that the table's description lacks came after it was
            // read (another connection may change the table): read it again.
            if (TableOf(table).flags.count(attnum) == 0)
                ForgetTable(table);
            // Fetched anew because ForgetTable may just have destroyed the entry. A column that is
            // still absent after the second read keeps its default flags.
            const TableInfo& t = TableOf(table);
            auto f = t.flags.find(attnum);
            if (f != t.flags.end())
                c.flags = f->second;
            // For a NOT NULL column the bits outside DT_TYPES are cleared, which sets its type
            // code apart from that of a nullable one.
            if (t.notNull.count(attnum) != 0)
                c.sqltype = static_cast<int16_t>(c.sqltype & DT_TYPES);
        }
        cols.push_back(std::move(c));
    }
    // Runs once over the complete list, after the types of all columns are settled.
    FitRecordSize(cols);
    return cols;
}

}  // namespace dorvane::dblib
