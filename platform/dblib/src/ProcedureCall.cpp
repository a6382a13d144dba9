// Resolving SQL Anywhere's Call statement (see ProcedureCall.h).
#include "ProcedureCall.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <map>

#include "Connection.h"
#include "DbError.h"
#include "SqlText.h"
#include "StatementTokens.h"

namespace dorvane::dblib {
namespace {

// One entry of a signature, as a catalog row gives it: the mode letter and the type's printed
// name, which is later pasted into the SQL as a cast.
struct Argument {
    char mode = 'i';  // i, o, b (in/out), v (variadic), t (a result column)
    std::string type;
};

// One candidate from the catalog. Its args stay in signature order, because ResolveCall pairs them
// with the caller's arguments by position.
struct Procedure {
    std::string schema, name;
    char kind = 'f';
    bool returnsSet = false;
    bool returnsVoid = false;
    std::vector<Argument> args;

    // A variadic argument counts as one input, so the caller passes one value for it, however many
    // elements it holds.
    bool IsInput(const Argument& a) const { return a.mode == 'i' || a.mode == 'b' || a.mode == 'v'; }
    size_t Inputs() const {
        size_t n = 0;
        for (const Argument& a : args)
            n += IsInput(a) ? 1 : 0;
        return n;
    }
    // The arguments a call lists: every one but the result columns.
    std::vector<const Argument*> Listed() const {
        std::vector<const Argument*> out;
        for (const Argument& a : args)
            if (a.mode != 't')
                out.push_back(&a);
        return out;
    }
    // Result columns (mode t) don't count here; a function that has them returns a set and is
    // caught by returnsSet.
    bool HasOutputs() const {
        for (const Argument& a : args)
            if (a.mode == 'o' || a.mode == 'b')
                return true;
        return false;
    }
    // True when a call may carry one extra slot for the returned value, which needs a function
    // with a single, non-void result and no output arguments.
    bool ScalarResult() const { return kind == 'f' && !returnsSet && !HasOutputs() && !returnsVoid; }
    // The argument counts a call may give: the inputs only, or every listed
    // argument (with a slot for the result value, or for the result columns).
    bool Accepts(size_t n) const {
        // For a scalar function of two inputs this accepts 2 or 3 arguments; for (in a, out b), 1
        // or 2; for one input and a result table of two columns, 1 or 3.
        const size_t listed = Listed().size();
        const size_t columns = args.size() - listed;
        return n == Inputs() || n == listed || (ScalarResult() && n == listed + 1) ||
               (columns > 0 && n == listed + columns);
    }
};

}  // namespace

// Works on tokens, so commas and parentheses inside strings or comments don't count, and gives
// nothing for any text that isn't wholly one call.
std::optional<CallText> ParseCall(std::string_view sql) {
    std::vector<SqlToken> t = TokenizeSql(sql);
    while (!t.empty() && IsPunct(t.back(), ";"))
        t.pop_back();
    if (t.size() < 2 || !IsWord(t[0], "CALL"))
        return std::nullopt;
    auto isName = [](const SqlToken& k) {
        return k.kind == SqlToken::kWord || (k.kind == SqlToken::kQuotedIdent && !k.value.empty());
    };
    CallText call;
    size_t i = 1;
    if (!isName(t[i]))
        return std::nullopt;
    call.name = TokenName(t[i]);
    call.nameQuoted = t[i].kind == SqlToken::kQuotedIdent;
    ++i;
    // Looks two tokens ahead, so the first name becomes the schema only when a dot and another
    // name follow; a dangling dot fails the parenthesis test below.
    if (i + 1 < t.size() && IsPunct(t[i], ".") && isName(t[i + 1])) {
        call.schema = call.name;
        call.schemaQuoted = call.nameQuoted;
        call.name = TokenName(t[i + 1]);
        call.nameQuoted = t[i + 1].kind == SqlToken::kQuotedIdent;
        i += 2;
    }
    if (i == t.size())
        return call;
    if (!IsPunct(t[i], "(") || !IsPunct(t.back(), ")") || t.back().depth != t[i].depth)
        return std::nullopt;
    // Depth inside the argument list. In `p(a) + (b)` the last parenthesis has the right depth
    // too, but the tokens between fall below this one, so the text is refused.
    const int depth = t[i].depth + 1;
    // The closing parenthesis must be the one that the opening one matches.
    for (size_t k = i + 1; k + 1 < t.size(); ++k)
        if (t[k].depth < depth)
            return std::nullopt;
    size_t start = i + 1;
    const size_t end = t.size() - 1;
    if (start == end)
        return call;
    // Runs on to the closing parenthesis itself, so the last argument is stored by the same code
    // as those before a comma. In `p(a, f(b, c))` the inner comma is one level deeper and doesn't
    // split.
    for (size_t k = start; k <= end; ++k) {
        if (k < end && !(IsPunct(t[k], ",") && t[k].depth == depth))
            continue;
        if (k == start)
            return std::nullopt;  // an empty argument
        bool marker = false;
        for (size_t m = start; m < k; ++m)
            marker = marker || t[m].kind == SqlToken::kMarker;
        if (marker && k - start != 1)
            return std::nullopt;
        // Cut from the source text from first to last token, so the spacing and quoting inside an
        // argument survive unchanged.
        call.args.emplace_back(sql.substr(t[start].begin, t[k - 1].end - t[start].begin));
        call.isMarker.push_back(marker);
        start = k + 1;
    }
    return call;
}

// Reads every candidate of the name in one query, narrows them by argument count and then by
// spelling, and builds the statement from the first one left.
ResolvedCall ResolveCall(Connection& conn, const CallText& call) {
    const std::vector<std::optional<std::string>> params = {call.name, call.schema};
    Command q;
    // Gives one row per argument. The left join keeps a routine without arguments as a single row
    // with a null mode, and a null mode array means that all arguments are inputs.
    q.text =
        "SELECT p.oid, n.nspname, p.proname, p.prokind, p.proretset, "
        "p.prorettype = 'pg_catalog.void'::pg_catalog.regtype, a.mode, pg_catalog.format_type(a.t, NULL) "
        "FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
        "LEFT JOIN LATERAL (SELECT u.i, COALESCE(p.proargmodes[u.i::integer], 'i') AS mode, u.t "
        "FROM pg_catalog.unnest(COALESCE(p.proallargtypes, p.proargtypes::pg_catalog.oid[])) "
        "WITH ORDINALITY AS u(t, i)) a ON true "
        "WHERE p.prokind IN ('f', 'p') AND pg_catalog.lower(p.proname) = pg_catalog.lower($1) "
        "AND CASE WHEN $2 = '' THEN pg_catalog.pg_function_is_visible(p.oid) "
        "ELSE pg_catalog.lower(n.nspname) = pg_catalog.lower($2) END "
        "ORDER BY p.oid, a.i";
    q.params = &params;
    std::vector<PgResult> r = conn.Run({q}, RunMode::kRead);
    const PGresult* res = r[0].get();
    assert(PQnfields(res) == 8);
    std::map<unsigned long, Procedure> procs;
    std::vector<unsigned long> order;
    for (int i = 0; i < PQntuples(res); ++i) {
        const unsigned long oid = std::strtoul(PQgetvalue(res, i, 0), nullptr, 10);
        // Only the first row of an oid fills in the routine's own fields; each later row just adds
        // an argument.
        auto [it, fresh] = procs.try_emplace(oid);
        Procedure& p = it->second;
        if (fresh) {
            order.push_back(oid);
            p.schema = PQgetvalue(res, i, 1);
            p.name = PQgetvalue(res, i, 2);
            p.kind = PQgetvalue(res, i, 3)[0];
            p.returnsSet = PQgetvalue(res, i, 4)[0] == 't';
            p.returnsVoid = PQgetvalue(res, i, 5)[0] == 't';
        }
        if (PQgetisnull(res, i, 6) == 0)
            p.args.push_back(Argument{PQgetvalue(res, i, 6)[0], PQgetvalue(res, i, 7)});
    }
    const std::string shown = (call.schema.empty() ? "" : call.schema + ".") + call.name;
    if (procs.empty())
        throw DbError(kErrProcedureNotFound, "Procedure '" + shown + "' not found",
                      sqlstate::kUndefinedFunction);
    // Among those that take the count, the spelling the server itself would
    // find comes first.
    const std::string folded = call.nameQuoted ? call.name : [&] {
        std::string s = call.name;
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    }();
    // A count that the arguments alone make beats one that counts a result
    // slot (dl_add(a, b) with its result against dl_add(a, b, c)).
    const size_t n = call.args.size();
    // Parsed as (a || b) ? 0 : 1, so 0 is the better rank. The 2 that best starts from is worse
    // than both and remains when no candidate accepts the count.
    auto rank = [n](const Procedure& p) { return n == p.Inputs() || n == p.Listed().size() ? 0 : 1; };
    int best = 2;
    for (unsigned long oid : order)
        if (procs[oid].Accepts(n))
            best = std::min(best, rank(procs[oid]));
    // These point into procs, which must not gain or lose entries while they are in use.
    std::vector<const Procedure*> fits, exact;
    for (unsigned long oid : order) {
        const Procedure& p = procs[oid];
        if (p.Accepts(n) && rank(p) == best) {
            fits.push_back(&p);
            if (p.name == folded)
                exact.push_back(&p);
        }
    }
    if (fits.empty())
        throw DbError(kErrWrongParameterCount, "Wrong number of parameters to function '" + shown + "'",
                      sqlstate::kUndefinedFunction);
    const std::vector<const Procedure*>& chosen = exact.empty() ? fits : exact;
    const Procedure& p = *chosen.front();
    // Overloads that take the same count: the server chooses by the values.
    const bool typed = chosen.size() == 1;

    ResolvedCall out;
    // For `Call p(?, 5, ?)` this becomes 0, 1, 1 and markers ends at 2, so the third argument maps
    // to variable 1. Entries of arguments that aren't markers are never read.
    std::vector<size_t> markerIndex(call.args.size());
    for (size_t k = 0; k < call.args.size(); ++k) {
        markerIndex[k] = out.markers;
        out.markers += call.isMarker[k] ? 1 : 0;
    }
    const std::vector<const Argument*> listed = p.Listed();
    // Tells how to pair arguments. For (in a, out b, in c), two arguments go to a and c through
    // nextInput; with three, each goes to its own position and the one given for b is not sent.
    const bool inputsOnly = call.args.size() == p.Inputs() && call.args.size() != listed.size();
    std::string list;
    size_t nextInput = 0;
    for (size_t k = 0; k < listed.size(); ++k) {
        const Argument& a = *listed[k];
        std::string expr;
        if (p.IsInput(a)) {
            const size_t arg = inputsOnly ? nextInput++ : k;
            if (call.isMarker[arg]) {
                // Server parameters are numbered by inputs sent, not by markers: three markers for
                // (in a, out b, in c) give $1 and $2 with inputVars 0 and 2.
                out.inputVars.push_back(markerIndex[arg]);
                expr = "$" + std::to_string(out.inputVars.size());
                if (typed)
                    expr += "::" + a.type;
            } else {
                expr = call.args[arg];
            }
            if (a.mode == 'v')
                expr = "VARIADIC " + expr;
        } else if (p.kind == 'p') {
            expr = "NULL::" + a.type;  // an output argument of CALL: a placeholder
        } else {
            continue;  // functions return their outputs as columns
        }
        list += (list.empty() ? "" : ", ") + expr;
    }
    // Uses the catalog's spelling, quoted, because the lookup ignored case while a quoted name
    // must match exactly.
    const std::string name = QuoteIdentifier(p.schema) + "." + QuoteIdentifier(p.name) + "(" + list + ")";
    if (p.kind == 'p') {
        out.kind = ResolvedCall::kProcedure;
        out.sql = "CALL " + name;
    } else if (p.returnsSet || p.HasOutputs()) {
        // Both kinds select from the function, so that outputs arrive as columns; only the kind
        // tells the caller whether many rows may come.
        out.kind = p.returnsSet ? ResolvedCall::kResultSet : ResolvedCall::kFunction;
        out.sql = "SELECT * FROM " + name;
    } else {
        out.kind = ResolvedCall::kFunction;
        out.sql = "SELECT " + name;
    }
    return out;
}

}  // namespace dorvane::dblib
