-- The catalog layer: SQL Anywhere's system views and the few dialect functions
-- that the data-access components and their users expect, built over
-- PostgreSQL's own catalog. The installer runs this whole script in one
-- transaction; every statement creates or replaces, so running it again on a
-- database that already has the layer brings the layer up to date.
--
-- Layout:
--   sys        the views sys.systable, sys.syscolumn, sys.sysindex,
--              sys.sysixcol, sys.sysprocedure, sys.sysprocparm, the functions
--              string, list, db_property, the + operator on texts, the
--              case-blind name type and the helpers the views share.
--   "SYS"      "SYS"."SYSPROCEDURE" and "SYS"."SYSPROCPARM", the upper-case
--              spellings that the procedure parameter query quotes.
--   dbo        dbo.sysusers, one row per schema (owners are schemas).
-- The schema sys belongs on every connection's search path (after the user's
-- own schemas) so that string(), list(), db_property() and + resolve.
--
-- Identities: table_id, index_id and proc_id are the objects' oids (type oid,
-- so joins between the views stay index lookups in the server's catalog); a
-- schema's uid is 0 for sys, minus its oid for the other system schemas and its
-- oid for user schemas, so "creator > 0" selects the users' objects.

CREATE SCHEMA IF NOT EXISTS sys;
CREATE SCHEMA IF NOT EXISTS "SYS";
CREATE SCHEMA IF NOT EXISTS dbo;
GRANT USAGE ON SCHEMA sys, "SYS", dbo TO PUBLIC;

-- Version of this layer, for tools that check what a database holds.
CREATE OR REPLACE FUNCTION sys.catalog_layer_version() RETURNS integer
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$SELECT 1$$;

-- Names: a text whose = and <> ignore case, as SQL Anywhere's catalog compares
-- names. The operators are found through the search path, so a connection that
-- has sys on its path compares catalog names case-blind; others fall back to
-- the plain text comparison of the base type.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace
                   WHERE n.nspname = 'sys' AND t.typname = 'ci_name') THEN
        CREATE DOMAIN sys.ci_name AS text;
    END IF;
END
$$;

CREATE OR REPLACE FUNCTION sys.ci_name_eq(sys.ci_name, sys.ci_name) RETURNS boolean
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$SELECT pg_catalog.lower($1::text) OPERATOR(pg_catalog.=) pg_catalog.lower($2::text)$$;

CREATE OR REPLACE FUNCTION sys.ci_name_ne(sys.ci_name, sys.ci_name) RETURNS boolean
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$SELECT pg_catalog.lower($1::text) OPERATOR(pg_catalog.<>) pg_catalog.lower($2::text)$$;

CREATE OR REPLACE FUNCTION sys.ci_name_like(sys.ci_name, sys.ci_name) RETURNS boolean
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$SELECT $1::text OPERATOR(pg_catalog.~~*) $2::text$$;

CREATE OR REPLACE FUNCTION sys.ci_name_not_like(sys.ci_name, sys.ci_name) RETURNS boolean
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$SELECT $1::text OPERATOR(pg_catalog.!~~*) $2::text$$;

-- Operators have no CREATE OR REPLACE: each is created once and kept. An
-- operator that exists only as a shell (named as another's negator) is
-- completed by CREATE OPERATOR.
DO $$
DECLARE
    op record;
BEGIN
    FOR op IN SELECT * FROM (VALUES
        ('=', 'sys.ci_name', 'sys.ci_name',
         'FUNCTION = sys.ci_name_eq, COMMUTATOR = OPERATOR(sys.=), NEGATOR = OPERATOR(sys.<>), '
         'RESTRICT = eqsel, JOIN = eqjoinsel'),
        ('<>', 'sys.ci_name', 'sys.ci_name',
         'FUNCTION = sys.ci_name_ne, COMMUTATOR = OPERATOR(sys.<>), NEGATOR = OPERATOR(sys.=), '
         'RESTRICT = neqsel, JOIN = neqjoinsel'),
        ('~~', 'sys.ci_name', 'sys.ci_name', 'FUNCTION = sys.ci_name_like, NEGATOR = OPERATOR(sys.!~~)'),
        ('!~~', 'sys.ci_name', 'sys.ci_name', 'FUNCTION = sys.ci_name_not_like, NEGATOR = OPERATOR(sys.~~)'),
        -- SQL Anywhere joins texts with +.
        ('+', 'text', 'text', 'FUNCTION = pg_catalog.textcat')
    ) AS v(name, l, r, body)
    LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_operator o JOIN pg_catalog.pg_namespace n ON n.oid = o.oprnamespace
                       WHERE n.nspname = 'sys' AND o.oprname = op.name
                         AND o.oprleft = op.l::regtype AND o.oprright = op.r::regtype
                         AND o.oprcode <> 0) THEN
            EXECUTE pg_catalog.format('CREATE OPERATOR sys.%s (LEFTARG = %s, RIGHTARG = %s, %s)',
                                      op.name, op.l, op.r, op.body);
        END IF;
    END LOOP;
END
$$;

-- string(...): every argument as text, joined; NULL arguments count as empty
-- texts. A superuser install binds the server's own concat, which takes
-- arguments of any mix of types; otherwise the arguments must share a type
-- family (string(column_id), string(name + '.' + table_name), string('a', 'b')).
-- A variant that exists already is kept, so re-installs never leave two.
DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
               WHERE n.nspname = 'sys' AND p.proname = 'string' AND p.prolang = (SELECT oid FROM pg_catalog.pg_language WHERE lanname = 'internal')) THEN
        RETURN;
    END IF;
    IF (SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = current_user)
       AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
                       WHERE n.nspname = 'sys' AND p.proname = 'string') THEN
        CREATE FUNCTION sys.string(VARIADIC "any") RETURNS text
        LANGUAGE internal STABLE PARALLEL SAFE AS 'text_concat';
    ELSE
        CREATE OR REPLACE FUNCTION sys.string(VARIADIC anycompatiblearray) RETURNS text
        LANGUAGE sql STABLE PARALLEL SAFE AS $f$SELECT pg_catalog.array_to_string($1, '')$f$;
    END IF;
END
$$;

-- list(x): the non-null values as texts joined by commas in input order
-- (list(x ORDER BY y) and list(DISTINCT x) come with the aggregate syntax);
-- NULL when there is none. The state is an array that the server appends to
-- in place, so long lists cost linear time.
DO $$
BEGIN
    IF pg_catalog.current_setting('server_version_num')::integer >= 140000 THEN
        CREATE OR REPLACE FUNCTION sys.list_final(anycompatiblearray) RETURNS text
        LANGUAGE sql IMMUTABLE PARALLEL SAFE
        AS $f$SELECT CASE WHEN pg_catalog.cardinality(pg_catalog.array_remove($1, NULL)) > 0
                          THEN pg_catalog.array_to_string($1, ',') END$f$;
        CREATE OR REPLACE AGGREGATE sys.list(anycompatible) (
            SFUNC = pg_catalog.array_append, STYPE = anycompatiblearray, FINALFUNC = sys.list_final);
    ELSE
        CREATE OR REPLACE FUNCTION sys.list_final(anyarray) RETURNS text
        LANGUAGE sql IMMUTABLE PARALLEL SAFE
        AS $f$SELECT CASE WHEN pg_catalog.cardinality(pg_catalog.array_remove($1, NULL)) > 0
                          THEN pg_catalog.array_to_string($1, ',') END$f$;
        CREATE OR REPLACE AGGREGATE sys.list(anyelement) (
            SFUNC = pg_catalog.array_append, STYPE = anyarray, FINALFUNC = sys.list_final);
    END IF;
END
$$;

-- The client encoding named as a Windows code page, the form in which SQL
-- Anywhere reports a character set ("cp65001" for UTF-8).
CREATE OR REPLACE FUNCTION sys.code_page(encoding text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
SELECT CASE pg_catalog.upper($1)
    WHEN 'UTF8' THEN 'cp65001' WHEN 'UNICODE' THEN 'cp65001' WHEN 'SQL_ASCII' THEN 'cp20127'
    WHEN 'WIN866' THEN 'cp866' WHEN 'WIN874' THEN 'cp874' WHEN 'WIN1250' THEN 'cp1250'
    WHEN 'WIN1251' THEN 'cp1251' WHEN 'WIN1252' THEN 'cp1252' WHEN 'WIN1253' THEN 'cp1253'
    WHEN 'WIN1254' THEN 'cp1254' WHEN 'WIN1255' THEN 'cp1255' WHEN 'WIN1256' THEN 'cp1256'
    WHEN 'WIN1257' THEN 'cp1257' WHEN 'WIN1258' THEN 'cp1258' WHEN 'LATIN1' THEN 'cp28591'
    WHEN 'LATIN2' THEN 'cp28592' WHEN 'LATIN3' THEN 'cp28593' WHEN 'LATIN4' THEN 'cp28594'
    WHEN 'ISO_8859_5' THEN 'cp28595' WHEN 'ISO_8859_6' THEN 'cp28596' WHEN 'ISO_8859_7' THEN 'cp28597'
    WHEN 'ISO_8859_8' THEN 'cp28598' WHEN 'LATIN5' THEN 'cp28599' WHEN 'LATIN7' THEN 'cp28603'
    WHEN 'LATIN9' THEN 'cp28605' WHEN 'KOI8R' THEN 'cp20866' WHEN 'KOI8U' THEN 'cp21866'
    WHEN 'SJIS' THEN 'cp932' WHEN 'SHIFT_JIS_2004' THEN 'cp932' WHEN 'GBK' THEN 'cp936'
    WHEN 'EUC_CN' THEN 'cp936' WHEN 'UHC' THEN 'cp949' WHEN 'BIG5' THEN 'cp950'
    WHEN 'EUC_JP' THEN 'cp20932' WHEN 'EUC_KR' THEN 'cp51949' WHEN 'GB18030' THEN 'cp54936'
    WHEN 'JOHAB' THEN 'cp1361'
    ELSE $1 END
$$;

-- db_property(name): properties of the current database, names without regard
-- to case; NULL for a property this server has no counterpart for.
CREATE OR REPLACE FUNCTION sys.db_property(name text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$
SELECT CASE pg_catalog.lower($1)
    WHEN 'charset' THEN sys.code_page(pg_catalog.current_setting('client_encoding'))
    WHEN 'ncharcharset' THEN sys.code_page(pg_catalog.current_setting('client_encoding'))
    WHEN 'name' THEN pg_catalog.current_database()::text
    WHEN 'alias' THEN pg_catalog.current_database()::text
    WHEN 'pagesize' THEN pg_catalog.current_setting('block_size')
    WHEN 'collation' THEN (SELECT d.datcollate::text FROM pg_catalog.pg_database d
                            WHERE d.datname = pg_catalog.current_database())
    WHEN 'conncount' THEN (SELECT pg_catalog.count(*)::text FROM pg_catalog.pg_stat_activity a
                            WHERE a.datname = pg_catalog.current_database() AND a.backend_type = 'client backend')
    WHEN 'servername' THEN pg_catalog.current_setting('cluster_name')
    WHEN 'serverversion' THEN pg_catalog.current_setting('server_version')
    WHEN 'catalogversion' THEN sys.catalog_layer_version()::text
    ELSE NULL END
$$;

-- Schemas that the catalog shows: all but the server's toast schemas and the
-- temporary schemas of other sessions.
CREATE OR REPLACE FUNCTION sys.schema_shown(ns oid, name name) RETURNS boolean
LANGUAGE sql STABLE PARALLEL SAFE AS $$
SELECT $2 NOT LIKE 'pg\_toast%' AND ($2 NOT LIKE 'pg\_temp\_%' OR $1 = pg_catalog.pg_my_temp_schema())
$$;

CREATE OR REPLACE FUNCTION sys.schema_uid(ns oid, name name) RETURNS bigint
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
SELECT CASE
    WHEN $2 = 'sys' THEN 0::bigint
    WHEN $2 IN ('pg_catalog', 'information_schema', 'SYS', 'dbo') OR $2 LIKE 'pg\_%' THEN -($1::bigint)
    ELSE $1::bigint END
$$;

-- A column's number as SQL Anywhere counts it: its position among the columns
-- that select * returns. Dropped columns keep their attnum in PostgreSQL, so
-- the position is counted rather than taken from attnum.
CREATE OR REPLACE FUNCTION sys.column_position(rel oid, attnum smallint) RETURNS integer
LANGUAGE sql STABLE PARALLEL SAFE AS $$
SELECT pg_catalog.count(*)::integer FROM pg_catalog.pg_attribute a
WHERE a.attrelid = $1 AND a.attnum > 0 AND a.attnum <= $2 AND NOT a.attisdropped
$$;

-- The type under any stack of domains, with the typmod that applies to it.
CREATE OR REPLACE FUNCTION sys.base_type(typ oid, typmod integer, OUT base oid, OUT base_typmod integer)
LANGUAGE sql STABLE PARALLEL SAFE AS $$
WITH RECURSIVE d(t, m, depth) AS (
    SELECT $1, $2, 0
    UNION ALL
    SELECT ty.typbasetype, CASE WHEN d.m >= 0 THEN d.m ELSE ty.typtypmod END, d.depth + 1
    FROM d JOIN pg_catalog.pg_type ty ON ty.oid = d.t
    WHERE ty.typtype = 'd' AND d.depth < 32
)
SELECT t, m FROM d ORDER BY depth DESC LIMIT 1
$$;

-- SQL Anywhere's domain numbers for the server's types (texts the client
-- library shows as strings count as varchar).
CREATE OR REPLACE FUNCTION sys.domain_number(base oid) RETURNS smallint
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
SELECT (CASE $1
    WHEN 21 THEN 1      -- int2
    WHEN 16 THEN 1      -- boolean
    WHEN 23 THEN 2      -- int4
    WHEN 20 THEN 3      -- int8
    WHEN 1700 THEN 3    -- numeric
    WHEN 700 THEN 4     -- float4
    WHEN 701 THEN 5     -- float8
    WHEN 1082 THEN 6    -- date
    WHEN 1042 THEN 7    -- char(n)
    WHEN 18 THEN 7      -- "char"
    WHEN 17 THEN 12     -- bytea
    WHEN 1114 THEN 13   -- timestamp
    WHEN 1184 THEN 13   -- timestamp with time zone
    WHEN 1083 THEN 14   -- time
    WHEN 1266 THEN 14   -- time with time zone
    ELSE 8 END)::smallint
$$;

CREATE OR REPLACE FUNCTION sys.domain_width(base oid, typmod integer) RETURNS integer
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
SELECT CASE
    WHEN $1 IN (1042, 1043) AND $2 >= 4 THEN $2 - 4
    WHEN $1 = 1700 AND $2 >= 4 THEN (($2 - 4) >> 16) & 65535
    WHEN $1 = 1700 THEN 31
    WHEN $1 = 20 THEN 19
    WHEN $1 IN (21) THEN 2
    WHEN $1 IN (23, 700, 1082) THEN 4
    WHEN $1 IN (701, 1083, 1114, 1184) THEN 8
    WHEN $1 = 1266 THEN 12
    WHEN $1 IN (16, 18) THEN 1
    WHEN $1 = 17 THEN 32767
    ELSE 255 END
$$;

CREATE OR REPLACE FUNCTION sys.domain_scale(base oid, typmod integer) RETURNS smallint
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
SELECT (CASE WHEN $1 = 1700 AND $2 >= 4 THEN (($2 - 4) & 2047) ELSE 0 END)::smallint
$$;

-- Functions and procedures that a program can call: no aggregates, window or
-- trigger functions.
CREATE OR REPLACE FUNCTION sys.callable(kind "char", rettype oid) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
SELECT $1 IN ('f', 'p') AND $2 NOT IN (2279, 3838)   -- trigger, event_trigger
$$;

CREATE OR REPLACE VIEW dbo.sysusers AS
SELECT sys.schema_uid(n.oid, n.nspname) AS suid,
       sys.schema_uid(n.oid, n.nspname) AS uid,
       0 AS gid,
       n.nspname::text::sys.ci_name AS name,
       NULL::text AS environ
FROM pg_catalog.pg_namespace n
WHERE sys.schema_shown(n.oid, n.nspname);

CREATE OR REPLACE VIEW sys.systable AS
SELECT c.oid AS table_id,
       0 AS file_id,
       GREATEST(c.reltuples, 0)::bigint AS count,
       sys.schema_uid(n.oid, n.nspname) AS creator,
       c.relname::text::sys.ci_name AS table_name,
       (CASE WHEN c.relkind = 'v' THEN 'VIEW'
             WHEN c.relkind = 'm' THEN 'MAT VIEW'
             WHEN c.relpersistence = 't' THEN 'GBL TEMP'
             ELSE 'BASE' END)::text AS table_type,
       (CASE WHEN c.relkind IN ('v', 'm') THEN pg_catalog.pg_get_viewdef(c.oid) END)::text AS view_def,
       ds.description AS remarks
FROM pg_catalog.pg_class c
JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
LEFT JOIN pg_catalog.pg_description ds
       ON ds.objoid = c.oid AND ds.classoid = 'pg_catalog.pg_class'::regclass AND ds.objsubid = 0
WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND sys.schema_shown(n.oid, n.nspname);

CREATE OR REPLACE VIEW sys.syscolumn AS
SELECT a.attrelid AS table_id,
       sys.column_position(a.attrelid, a.attnum) AS column_id,
       (CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_index x
                          WHERE x.indrelid = a.attrelid AND x.indisprimary AND a.attnum = ANY (x.indkey))
             THEN 'Y' ELSE 'N' END)::char(1) AS pkey,
       sys.domain_number(bt.base) AS domain_id,
       (CASE WHEN a.attnotnull THEN 'N' ELSE 'Y' END)::char(1) AS nulls,
       sys.domain_width(bt.base, bt.base_typmod) AS width,
       sys.domain_scale(bt.base, bt.base_typmod) AS scale,
       a.attname::text::sys.ci_name AS column_name,
       pg_catalog.pg_get_expr(ad.adbin, ad.adrelid) AS "default",
       ds.description AS remarks,
       (CASE WHEN a.attgenerated <> '' THEN 'C' ELSE 'R' END)::char(1) AS column_type,
       pg_catalog.format_type(a.atttypid, a.atttypmod) AS base_type_str
FROM pg_catalog.pg_attribute a
JOIN pg_catalog.pg_class c ON c.oid = a.attrelid
JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
JOIN pg_catalog.pg_type ty ON ty.oid = a.atttypid
CROSS JOIN LATERAL (
    SELECT (CASE WHEN ty.typtype = 'd' THEN (sys.base_type(a.atttypid, a.atttypmod)).base ELSE a.atttypid END) AS base,
           (CASE WHEN ty.typtype = 'd' THEN (sys.base_type(a.atttypid, a.atttypmod)).base_typmod
                 ELSE a.atttypmod END) AS base_typmod) bt
LEFT JOIN pg_catalog.pg_attrdef ad ON ad.adrelid = a.attrelid AND ad.adnum = a.attnum
LEFT JOIN pg_catalog.pg_description ds
       ON ds.objoid = a.attrelid AND ds.classoid = 'pg_catalog.pg_class'::regclass AND ds.objsubid = a.attnum
WHERE a.attnum > 0 AND NOT a.attisdropped
  AND c.relkind IN ('r', 'p', 'v', 'm', 'f') AND sys.schema_shown(n.oid, n.nspname);

-- Plain indexes that give a table an order: b-tree, on columns only (no
-- expression), over every row (no predicate), valid; the primary key is not
-- listed (its columns carry pkey = 'Y' in sys.syscolumn).
CREATE OR REPLACE VIEW sys.sysindex AS
SELECT x.indrelid AS table_id,
       x.indexrelid AS index_id,
       ic.relname::text::sys.ci_name AS index_name,
       (CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k
                          WHERE k.conindid = x.indexrelid AND k.contype = 'u') THEN 'U'
             WHEN x.indisunique THEN 'Y' ELSE 'N' END)::char(1) AS "unique",
       (SELECT sys.schema_uid(n.oid, n.nspname) FROM pg_catalog.pg_namespace n
        WHERE n.oid = c.relnamespace) AS creator,
       ds.description AS remarks
FROM pg_catalog.pg_index x
JOIN pg_catalog.pg_class ic ON ic.oid = x.indexrelid
JOIN pg_catalog.pg_class c ON c.oid = x.indrelid
LEFT JOIN pg_catalog.pg_description ds
       ON ds.objoid = x.indexrelid AND ds.classoid = 'pg_catalog.pg_class'::regclass AND ds.objsubid = 0
-- Few joins on purpose: the engine's index query joins this view with two
-- others, and the planner keeps per-table index lookups only while the
-- whole join stays within its collapse limit. 403 is b-tree's fixed oid.
-- Tables of the toast schemas have their own relkind and drop out here.
WHERE NOT x.indisprimary AND x.indexprs IS NULL AND x.indpred IS NULL AND x.indisvalid
  AND ic.relam = 403 AND c.relkind IN ('r', 'p', 'm');

-- Key columns of those indexes in key order (INCLUDE columns are not keys).
CREATE OR REPLACE VIEW sys.sysixcol AS
SELECT x.indrelid AS table_id,
       x.indexrelid AS index_id,
       k.pos::smallint AS sequence,
       sys.column_position(x.indrelid, x.indkey[k.pos]) AS column_id,
       (CASE WHEN (x.indoption[k.pos] & 1) = 1 THEN 'D' ELSE 'A' END)::char(1) AS "order"
FROM sys.sysindex i
JOIN pg_catalog.pg_index x ON x.indexrelid = i.index_id
CROSS JOIN LATERAL pg_catalog.generate_series(0, x.indnkeyatts - 1) AS k(pos);

-- One row per procedure name and owner: overloads share a name in
-- PostgreSQL, and SQL Anywhere's catalog has one procedure per name, so the
-- overload with the fewest arguments (then the oldest) stands for the name.
CREATE OR REPLACE VIEW sys.sysprocedure AS
SELECT p.oid AS proc_id,
       sys.schema_uid(n.oid, n.nspname) AS creator,
       p.proname::text::sys.ci_name AS proc_name,
       (CASE WHEN p.prokind IN ('f', 'p') THEN pg_catalog.pg_get_functiondef(p.oid) END)::text AS proc_defn,
       ds.description AS remarks
FROM pg_catalog.pg_proc p
JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
LEFT JOIN pg_catalog.pg_description ds
       ON ds.objoid = p.oid AND ds.classoid = 'pg_catalog.pg_proc'::regclass AND ds.objsubid = 0
WHERE sys.callable(p.prokind, p.prorettype) AND sys.schema_shown(n.oid, n.nspname)
  AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc q
                  WHERE q.proname = p.proname AND q.pronamespace = p.pronamespace AND q.oid <> p.oid
                    AND sys.callable(q.prokind, q.prorettype)
                    AND (q.pronargs, q.oid) < (p.pronargs, p.oid));

-- The parameter query looks a procedure up by name alone, so this spelling
-- has one row per name without regard to case: the procedure that stands for
-- the name is the one in a user schema, visible on the search path, in the
-- first schema by name, with the fewest arguments, the oldest. The choice is
-- an anti-join rather than DISTINCT ON, so that a condition on proc_name
-- narrows the scan before the ranking runs.
CREATE OR REPLACE VIEW "SYS"."SYSPROCEDURE" AS
SELECT p.oid AS proc_id,
       sys.schema_uid(n.oid, n.nspname) AS creator,
       p.proname::text::sys.ci_name AS proc_name,
       NULL::text AS proc_defn,
       NULL::text AS remarks
FROM pg_catalog.pg_proc p
JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
WHERE sys.callable(p.prokind, p.prorettype) AND sys.schema_shown(n.oid, n.nspname)
  AND NOT EXISTS (
      SELECT 1 FROM pg_catalog.pg_proc q JOIN pg_catalog.pg_namespace qn ON qn.oid = q.pronamespace
      WHERE pg_catalog.lower(q.proname::text) = pg_catalog.lower(p.proname::text) AND q.oid <> p.oid
        AND sys.callable(q.prokind, q.prorettype) AND sys.schema_shown(qn.oid, qn.nspname)
        AND (sys.schema_uid(qn.oid, qn.nspname) <= 0, NOT pg_catalog.pg_function_is_visible(q.oid),
             qn.nspname, q.pronargs, q.oid)
          < (sys.schema_uid(n.oid, n.nspname) <= 0, NOT pg_catalog.pg_function_is_visible(p.oid),
             n.nspname, p.pronargs, p.oid));

-- Parameters and result columns of every callable procedure, numbered from 1:
-- declared arguments (parm_type 0; OUT arguments of a set-returning function
-- and RETURNS TABLE columns are result columns, parm_type 1), then the result
-- columns of a set-returning function that declares none (its row type's
-- columns, or one column named after it), then a scalar function's return
-- value (parm_type 4).
CREATE OR REPLACE VIEW "SYS"."SYSPROCPARM" AS
SELECT p.oid AS proc_id,
       r.parm_id::smallint AS parm_id,
       r.parm_type::smallint AS parm_type,
       r.mode_in::char(1) AS parm_mode_in,
       r.mode_out::char(1) AS parm_mode_out,
       sys.domain_number(bt.base) AS domain_id,
       sys.domain_width(bt.base, bt.base_typmod) AS width,
       sys.domain_scale(bt.base, bt.base_typmod) AS scale,
       r.parm_name::sys.ci_name AS parm_name,
       NULL::text AS remarks
FROM pg_catalog.pg_proc p
JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
CROSS JOIN LATERAL (
    SELECT k.i AS parm_id,
           (CASE WHEN m.mode = 't' OR (m.mode = 'o' AND p.proretset) THEN 1 ELSE 0 END) AS parm_type,
           (CASE WHEN m.mode IN ('i', 'b', 'v') THEN 'Y' ELSE 'N' END) AS mode_in,
           (CASE WHEN m.mode IN ('o', 'b', 't') THEN 'Y' ELSE 'N' END) AS mode_out,
           COALESCE(p.proallargtypes[k.i], p.proargtypes[k.i - 1]) AS typ,
           COALESCE(p.proargnames[k.i], '') AS parm_name
    FROM pg_catalog.generate_series(1, COALESCE(pg_catalog.array_length(p.proallargtypes, 1),
                                                           p.pronargs::integer)) AS k(i)
    CROSS JOIN LATERAL (SELECT COALESCE(p.proargmodes[k.i], 'i') AS mode) m
    UNION ALL
    SELECT p.pronargs + a.attnum, 1, 'N', 'Y', a.atttypid, a.attname::text
    FROM pg_catalog.pg_type rt
    JOIN pg_catalog.pg_attribute a ON a.attrelid = rt.typrelid AND a.attnum > 0 AND NOT a.attisdropped
    WHERE p.proretset AND p.proallargtypes IS NULL AND rt.oid = p.prorettype AND rt.typrelid <> 0
    UNION ALL
    SELECT p.pronargs + 1, 1, 'N', 'Y', p.prorettype, p.proname::text
    WHERE p.proretset AND p.proallargtypes IS NULL AND p.prorettype NOT IN (2249, 2278)   -- record, void
      AND (SELECT rt.typrelid FROM pg_catalog.pg_type rt WHERE rt.oid = p.prorettype) = 0
    UNION ALL
    SELECT COALESCE(pg_catalog.array_length(p.proallargtypes, 1), p.pronargs::integer) + 1,
           4, 'N', 'Y', p.prorettype, p.proname::text
    WHERE NOT p.proretset AND p.prokind = 'f' AND p.prorettype <> 2278
      AND NOT ('o' = ANY (COALESCE(p.proargmodes, '{}'::"char"[]))
               OR 'b' = ANY (COALESCE(p.proargmodes, '{}'::"char"[])))
) r
CROSS JOIN LATERAL sys.base_type(r.typ, -1) bt
WHERE sys.callable(p.prokind, p.prorettype) AND sys.schema_shown(n.oid, n.nspname);

CREATE OR REPLACE VIEW sys.sysprocparm AS SELECT * FROM "SYS"."SYSPROCPARM";

-- A table name as the client library resolves it: as the server resolves the
-- name (search path, folding of unquoted names), else the one table whose
-- schema and name match without regard to case. NULL when there is none or
-- several. For the client library's resolution of the table names that the
-- engine writes (its key-join lookup carries the same logic inline).
CREATE OR REPLACE FUNCTION sys.resolve_table(schema_name text, table_name text) RETURNS oid
LANGUAGE sql STABLE PARALLEL SAFE AS $$
WITH exact AS (
    SELECT pg_catalog.to_regclass(CASE WHEN $1 IS NULL OR $1 = '' THEN pg_catalog.quote_ident($2)
                                       ELSE pg_catalog.quote_ident($1) || '.' || pg_catalog.quote_ident($2) END)::oid AS oid
), folded AS (
    SELECT c.oid FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
    WHERE (SELECT oid FROM exact) IS NULL
      AND c.relkind IN ('r', 'p', 'v', 'm', 'f')
      AND pg_catalog.lower(c.relname::text) = pg_catalog.lower($2)
      AND ($1 IS NULL OR $1 = '' OR pg_catalog.lower(n.nspname::text) = pg_catalog.lower($1))
      AND (($1 IS NOT NULL AND $1 <> '') OR pg_catalog.pg_table_is_visible(c.oid))
)
SELECT COALESCE((SELECT oid FROM exact),
                           (SELECT pg_catalog.min(oid::bigint)::oid FROM folded HAVING pg_catalog.count(*) = 1))
$$;

GRANT SELECT ON ALL TABLES IN SCHEMA sys TO PUBLIC;
GRANT SELECT ON ALL TABLES IN SCHEMA "SYS" TO PUBLIC;
GRANT SELECT ON ALL TABLES IN SCHEMA dbo TO PUBLIC;

-- New connections find the layer's functions: sys joins the end of the
-- database's default search path. Changing a database's settings needs its
-- owner; without that right the client library's connect step alone places
-- sys on the path.
DO $$
DECLARE
    current_path text;
BEGIN
    SELECT pg_catalog.substr(s.cfg, 13) INTO current_path
    FROM pg_catalog.pg_db_role_setting r
    JOIN pg_catalog.pg_database d ON d.oid = r.setdatabase
    CROSS JOIN LATERAL pg_catalog.unnest(r.setconfig) AS s(cfg)
    WHERE d.datname = pg_catalog.current_database() AND r.setrole = 0 AND s.cfg LIKE 'search\_path=%';
    IF current_path IS NULL THEN
        current_path := '"$user", public';
    END IF;
    IF current_path !~* '(^|,)\s*"?sys"?\s*(,|$)' THEN
        -- The stored value passed the server's check as a list of schema
        -- names; each item is written back quoted unless it is quoted already.
        SELECT pg_catalog.string_agg(CASE WHEN item LIKE '"%' THEN item ELSE pg_catalog.quote_ident(item) END,
                                     ', ' ORDER BY ord)
        INTO current_path
        FROM pg_catalog.regexp_split_to_table(pg_catalog.btrim(current_path), '\s*,\s*') WITH ORDINALITY AS t(item, ord)
        WHERE item <> '';
        BEGIN
            EXECUTE pg_catalog.format('ALTER DATABASE %I SET search_path TO %s', pg_catalog.current_database(),
                                      pg_catalog.concat_ws(', ', current_path, 'sys'));
        EXCEPTION WHEN insufficient_privilege THEN
            NULL;
        END;
    END IF;
END
$$;
