// The Korval SQL dialect of the stand-in server: the tokenizer and the
// translation of a statement into a plan, with its SQLite text where it has
// one, its parameters with their inferred types and its special parts
// (result table name, fetch direction, INTO targets, KEY clause).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kserrors.h"
#include "ksvalues.h"

namespace ks {

// --- tokens ---------------------------------------------------------------------

enum class Tok : uint8_t {
    Ident,  // unquoted name, upper-cased
    QIdent, // "quoted name": doubled quotes undone, trailing blanks dropped
    String, // 'literal': doubled quotes undone
    Number,
    Param, // :name or ?
    Op,    // = < > <= >= <> != + - * / || and the like
    Comma,
    LParen,
    RParen,
    Dot,
    Semi,
    End,
};

struct Token {
    Tok kind = Tok::End;
    std::string text; // see Tok; for Param the name without the colon ("" for ?)
    int pos = 1;      // 1-based position in the statement text
};

// Splits the statement; an unterminated quote gives an error at its position.
std::vector<Token> Tokenize(std::string_view text, SqlError& err);

// --- catalog the translator needs --------------------------------------------------

struct ColumnInfo {
    std::string name; // upper case as declared
    ColType type;
    bool typed = false; // the declared type names a Korval type
    bool notNull = false;
    int keyOrder = 0; // 1.. for primary key columns
};

struct TableInfo {
    std::string owner;
    std::string name;
    std::string sqlName; // the SQLite name: "OWNER.NAME", or "RESULT.NAME" in temp for result tables
    bool isResult = false;
    bool catalog = false;   // a catalog table: written only by its owner (and korval-admin)
    std::string readFilter; // rows the current user sees (condition on alias ks_r); empty: all
    std::vector<ColumnInfo> columns;

    const ColumnInfo* Find(std::string_view col) const;
};

// What the translator may ask of its session.
struct DialectEnv {
    std::string user;         // current server user
    std::string catalogOwner; // the user's catalog owner
    // The table or view owner.name; nullptr when it does not exist.
    std::function<const TableInfo*(std::string_view owner, std::string_view name)> findTable;
    // The named result table; nullptr when the session has none of that name.
    std::function<const TableInfo*(std::string_view name)> findResult;
};

// --- plans ---------------------------------------------------------------------------

enum class StmtKind : uint8_t {
    Query, // SELECT: a result table (named or not); or one row with INTO / DIRECT / FIRST ...
    Dml,   // INSERT, UPDATE, DELETE
    Ddl,   // CREATE, DROP, ALTER: run as it stands, then the catalog cache is dropped
    Commit,
    Rollback,
    SubtransBegin,
    SubtransEnd,
    SubtransRollback,
    SetLanguage,
    SetFormat,
    SetOther, // accepted and ignored (isolation and the like)
    Fetch,    // FETCH: one row of a result table
    MFetch,   // MFETCH: a block of rows
    Describe,
    ShowSysdba,
    ShowValues,  // the code tables
    FRead,       // FREAD COLUMN: open a LONG column and read its first piece
    ReadColumn,  // READ COLUMN: the next piece of an open column
    OpenColumn,  // OPEN COLUMN ... IN WRITE MODE: a LONG column opened for writing
    WriteColumn, // WRITE COLUMN: a piece into a column opened for writing
    CloseColumn,
    DropParseId,
    CurrentUser,
    Connect,
    CreateUser,
    AlterPassword, // ALTER PASSWORD TO :pw (own), ALTER USER u PASSWORD :pw
    CreateDbproc,  // CREATE DBPROC name (IN a type, OUT b type, INOUT c type) AS statements
    Dbproc,        // DBPROCEDURE name [( ?, ... )] [WITH COMMIT]
    Grant,
    Revoke,
    Noop, // LOCK and other statements without effect here
};

enum class FetchDir : uint8_t { First, Last, Next, Prev, Pos, Rest, Same };

struct Param {
    std::string name; // without the colon; "" for ?
    uint8_t io = 0;   // 0 IN, 1 OUT
    ColType type = CharType(254);
    bool nullable = true;
    int textPos = 1;
    int sqlIndex = 0; // ?N of the SQLite text for inputs, 0 for outputs
};

// What a statement does to a table or view, for the rights check.
enum class Right : uint8_t { Select, Insert, Update, Delete, Owner };

struct TableUse {
    std::string owner;
    std::string name;
    Right right = Right::Select;
    int pos = 1;                      // of the name in the statement text
    const TableInfo* table = nullptr; // nullptr for objects being created
};

// A declared parameter of a database procedure.
struct ProcParam {
    std::string name;
    uint8_t io = 0; // 0 IN, 1 OUT, 2 INOUT
    ColType type = CharType(254);
};

struct Plan {
    StmtKind kind = StmtKind::Noop;
    std::string sql;           // SQLite text (Query, Dml, Ddl)
    std::vector<Param> params; // in text order
    std::string resultName;    // Query with a result table; Fetch, MFetch, Describe, ShowXxx
    bool named = false;        // the SELECT named its result table
    bool singleRow = false;    // INTO, DIRECT, FIRST, LAST, NEXT, PREV: one row, no result table
    bool hasInto = false;
    bool commitRelease = false; // COMMIT/ROLLBACK ... RELEASE
    FetchDir dir = FetchDir::Next;
    int64_t fetchPos = 0;  // literal POS (n)
    bool posParam = false; // POS ( ? ): the position is parameter 1
    std::string text1;     // SET LANGUAGE/FORMAT word, CURRENT USER and SHOW SYSDBA name, user name
                           // (ALTER USER: the user; ALTER PASSWORD: empty, the current user)
    std::string userKind;  // CREATE USER
    // FREAD: the table, column and key; CreateUser/Connect: nothing more.
    const TableInfo* table = nullptr;
    std::string column;
    bool truncate = false;      // WRITE COLUMN ... WITH TRUNC OPTION
    bool touchesData = true;    // runs inside the session's transaction
    bool lockFree = false;      // WITH LOCK ISOLATION LEVEL 0: a read that leaves no transaction open
    std::vector<TableUse> uses; // every table the statement reads, writes, creates or drops
    // GRANT / REVOKE: the rights, the object (uses[0]) and the grantees (PUBLIC for all).
    std::vector<Right> rights;
    std::vector<std::string> grantees;
    // CREATE DBPROC: the parameters and the position of the body after AS;
    // DBPROCEDURE: the number of ? given and WITH COMMIT.
    std::vector<ProcParam> procParams;
    int bodyPos = 0;
    int procArgs = 0;
    bool withCommit = false;
};

// Translates one statement. `dataFollows` tells that the request carries
// values for :name parameters of a direct statement (SET LANGUAGE, CONNECT).
Plan Translate(std::string_view text, const DialectEnv& env, SqlError& err);

// True for names the dialect knows as functions (so that SELECT f(x) is not
// taken for a named result table).
bool IsFunctionName(std::string_view upperName);

// Blank-trimmed upper-case copy of a name as a client sends it.
std::string TrimName(std::string_view s);

} // namespace ks
