// The server database: connection, dialect functions, catalog and users.
#include "kscatalog.h"

#include <crypt.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "ksvalues.h"
#include "rt.h"

namespace ks {

namespace {

// The error text of the triggers that guard the rows of the per-user tables.
constexpr std::string_view kPrivilegeRaise = "ks_privilege";

// One pointer for the whole process, set by SetInterruptByte and read by the progress callback of
// every connection. The atomic covers the pointer alone; the byte it points to must stay alive
// until another pointer is stored.
std::atomic<const volatile uint8_t*> interruptByte{nullptr};

// SQLite's progress callback: a set interrupt byte ends the running statement.
int WatchInterrupt(void*)
{
    // The pointer is loaded once, so the null test and the read use the same value even if another
    // thread replaces it in between.
    const volatile uint8_t* byte = interruptByte.load();
    return byte != nullptr && *byte != 0 ? 1 : 0;
}

// Why a database file could not be opened or read, in a few words.
std::string OpenFailure(sqlite3* db, int rc)
{
    // The low byte is the primary code. An extended code such as 517 (a busy snapshot) is 5 after
    // the mask and so counts as SQLITE_BUSY.
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "locked by another process";
    case SQLITE_FULL: return "disk full";
    case SQLITE_NOTADB: return "not a server database";
    default: break;
    }
    // The operating system's reason, such as a missing permission, says more than SQLite's general
    // text, so it goes first. Zero means that no system call failed.
    if (const int e = sqlite3_system_errno(db); e != 0) return std::strerror(e);
    return sqlite3_errstr(rc);
}

// How a catalog object is guarded (ks_catalog.guard): a catalog table that
// everyone reads, or a per-user table whose rows belong to the user named in
// a column.
enum class Guard : uint8_t { Catalog, UserRows, AuthorRows, GrantRows };
// Used in both directions: GuardObject stores the text for a guard, and LoadTable turns the stored
// text back into one. The texts are kept in database files, so a changed text would no longer
// match existing rows.
constexpr std::array<std::pair<Guard, std::string_view>, 4> kGuardNames{{
    {Guard::Catalog, "CATALOG"},
    {Guard::UserRows, "USER"},
    {Guard::AuthorRows, "AUTHOR"},
    {Guard::GrantRows, "GRANT"},
}};

// The rows of a per-user table that the current user sees, as a condition on
// alias ks_r: their own and the catalog owner's (stored commands: their own
// and those granted to them or to PUBLIC); korval-admin sees all.
std::string RowFilter(Guard g, std::string_view owner)
{
    switch (g) {
    case Guard::Catalog: return {};
    case Guard::UserRows: {
        // The catalog owner's rows are every user's template: everyone reads them.
        std::string quoted;
        // A quote in the owner's name is doubled because the name becomes an SQL literal: O'X is
        // written as O''X.
        for (char c : owner) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        return "ks_r.\"USERNAME\" = ks_user() OR ks_r.\"USERNAME\" = '" + quoted + "' OR ks_admin()";
    }
    case Guard::AuthorRows:
        // Owner and table form one SQLite name with a dot in it, hence the single pair of double
        // quotes. The subquery ties a grant to its command by author and name together, since two
        // authors may use the same command name.
        return "ks_r.\"AUTHOR\" = ks_user() OR ks_admin() OR EXISTS (SELECT 1 FROM \"" + std::string(owner) +
               ".SYSQUERY_GRANT\" AS ks_g WHERE ks_g.\"AUTHOR\" = ks_r.\"AUTHOR\" AND ks_g.\"COMMAND_NAME\" "
               "= "
               "ks_r.\"COMMAND_NAME\" AND ks_g.\"GRANTEE\" IN (ks_user(), 'PUBLIC'))";
    case Guard::GrantRows:
        return "ks_r.\"AUTHOR\" = ks_user() OR ks_r.\"GRANTEE\" IN (ks_user(), 'PUBLIC') OR ks_admin()";
    }
    return {};
}

// The column that names the user a row of a per-user table belongs to.
std::string_view RowOwnerColumn(Guard g) { return g == Guard::UserRows ? "USERNAME" : "AUTHOR"; }

// --- collations and functions ----------------------------------------------------

// CHAR values compare as if the shorter were filled with blanks.
int PadCompare(void*, int n1, const void* p1, int n2, const void* p2)
{
    // Bytes are compared unsigned, as memcmp does, so characters above 127 sort after the ASCII
    // ones in the common part and in the tail alike.
    const auto* a = static_cast<const unsigned char*>(p1);
    const auto* b = static_cast<const unsigned char*>(p2);
    const int n = std::min(n1, n2);
    if (int c = std::memcmp(a, b, static_cast<std::size_t>(n)); c != 0) return c;
    // Only the longer value has a tail, and it is compared with blanks. "AB" equals "AB  ", while
    // "AB" followed by a tab (9, below the blank's 32) sorts before "AB".
    for (int i = n; i < n1; ++i)
        if (a[i] != ' ') return a[i] < ' ' ? -1 : 1;
    for (int i = n; i < n2; ++i)
        if (b[i] != ' ') return b[i] < ' ' ? 1 : -1;
    return 0;
}

// The first type that accepts the text decides the form. A text that none accepts is returned
// unchanged, so the collation still has something to order.
std::string NormalDateTime(std::string_view s)
{
    for (SqlType t : {SqlType::Date, SqlType::Time, SqlType::Timestamp})
        if (auto n = NormalizeDateTime(t, s)) return *n;
    return std::string(s);
}

// Dates and times compare in their stored form whatever format they are written in.
int DateTimeCompare(void*, int n1, const void* p1, int n2, const void* p2)
{
    std::string a = NormalDateTime({static_cast<const char*>(p1), static_cast<std::size_t>(n1)});
    std::string b = NormalDateTime({static_cast<const char*>(p2), static_cast<std::size_t>(n2)});
    // The normalized texts go through PadCompare, so trailing blanks do not matter for dates and
    // times either.
    return PadCompare(nullptr, static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data());
}

// The Db is the function's user data and is asked at each call, so a change of the current user
// takes effect without registering the function again.
void FnUser(sqlite3_context* ctx, int, sqlite3_value**)
{
    auto* db = static_cast<Db*>(sqlite3_user_data(ctx));
    // SQLITE_TRANSIENT makes SQLite copy the name, because the Db's string may change while the
    // result is still in use.
    sqlite3_result_text(ctx, db->CurrentUser().c_str(), -1, SQLITE_TRANSIENT);
}

void FnAdmin(sqlite3_context* ctx, int, sqlite3_value**)
{
    // The answer is a plain 1 or 0, which the row filters and triggers use directly as a
    // condition.
    sqlite3_result_int(ctx, static_cast<Db*>(sqlite3_user_data(ctx))->Admin() ? 1 : 0);
}

// One function serves ks_date, ks_time and ks_timestamp. The clock is read at each call, so two
// calls in one statement may give different times.
void FnDateTime(sqlite3_context* ctx, int, sqlite3_value**)
{
    std::array<char, 8> date{};
    std::array<char, 8> time{};
    RtGetDateTime(date, time);
    // The user data is not a pointer here but the number 0, 1 or 2 given at registration. The
    // timestamp takes the 8 date characters, the last 6 of the 8 time characters and six zeros, 20
    // characters in all.
    const auto which = reinterpret_cast<std::intptr_t>(sqlite3_user_data(ctx));
    std::string r;
    if (which == 0)
        r.assign(date.data(), 8);
    else if (which == 1)
        r.assign(time.data(), 8);
    else
        r = std::string(date.data(), 8) + std::string(time.data() + 2, 6) + "000000";
    sqlite3_result_text(ctx, r.c_str(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}

// Numbers and NULL pass through unchanged, and other values are parsed as decimal text. This lets
// a character value take part in arithmetic under the dialect's rules instead of SQLite's own
// conversion.
void FnNum(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
    case SQLITE_NULL: sqlite3_result_value(ctx, v); return;
    default: {
        auto d = DecimalFromText(reinterpret_cast<const char*>(sqlite3_value_text(v)));
        if (!d) {
            // SqliteError looks for this very text to return kRcInvalidNumber. If the two texts
            // differed, the caller would get a syntax error instead.
            sqlite3_result_error(ctx, "Invalid numeric value", -1);
            return;
        }
        // A whole number that fits in 64 bits stays an integer and thus exact; a double could
        // round it beyond 15 to 17 digits.
        if (d->IsInt64())
            sqlite3_result_int64(ctx, d->ToInt64());
        else
            sqlite3_result_double(ctx, d->ToDouble());
    }
    }
}

void FnChr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // sqlite3_value_text does the conversion, so the number 12 becomes the text '12'. NULL was
    // returned before, since its text would be a null pointer.
    sqlite3_result_text(ctx, reinterpret_cast<const char*>(sqlite3_value_text(v)), -1, SQLITE_TRANSIENT);
}

// Korval LIKE: % and * any run, _ and ? one character (the dialect's
// extended wildcards, as the 4GL's own LIKE reads them), an optional escape
// character that makes any of them literal; trailing blanks of value and
// pattern do not count; case counts.
bool LikeMatch(std::string_view p, std::string_view s, int esc)
{
    // Walks pattern and value together and remembers only the latest run wildcard. That is enough:
    // once a later run wildcard is reached, giving more characters to an earlier one cannot help.
    std::size_t pi = 0;
    std::size_t si = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starS = 0;
    while (si < s.size()) {
        if (pi < p.size()) {
            const auto c = static_cast<unsigned char>(p[pi]);
            // An escape character counts as such only when a pattern character follows it. As the
            // last character it falls through to the ordinary tests below.
            if (esc >= 0 && c == esc && pi + 1 < p.size()) {
                // The escaped character has to match literally. If it does not, control falls to
                // the step back below, as for any other mismatch.
                if (p[pi + 1] == s[si]) {
                    pi += 2;
                    ++si;
                    continue;
                }
            } else if (c == '%' || c == '*') {
                // A run wildcard first matches nothing. The pattern position behind it and the
                // current value position are kept for a later retry.
                starP = ++pi;
                starS = si;
                continue;
            } else if (c == '_' || c == '?' || p[pi] == s[si]) {
                ++pi;
                ++si;
                continue;
            }
        }
        // On a mismatch the last run wildcard takes one more character and matching resumes behind
        // it. For A%C and ABCC, the run grows from nothing to B, then to BC, and the last C
        // matches. Without a wildcard to go back to, the match fails.
        if (starP == std::string_view::npos) return false;
        pi = starP;
        si = ++starS;
    }
    while (pi < p.size() && (p[pi] == '%' || p[pi] == '*')) ++pi;
    // The value is used up here, and what is left of the pattern may only be run wildcards, which
    // match nothing. With AB_ and AB the underscore remains, so the result is false.
    return pi == p.size();
}

// SQLite turns "value LIKE pattern" into like(pattern, value), so argument 0 is the pattern and
// argument 1 the value. NULL on either side gives NULL.
void FnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    // The view points into memory that SQLite owns, which is enough because it is used only within
    // this call. The text is fetched before the byte count, since fetching it may convert the
    // value and change its length.
    auto text = [](sqlite3_value* v) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        std::string_view s(t ? t : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        return s;
    };
    // -1 means no escape character; it cannot equal any byte of a pattern. A NULL or empty third
    // argument leaves it so, and of a longer one only the first byte counts.
    int esc = -1;
    if (argc == 3) {
        const auto* e = sqlite3_value_text(argv[2]);
        if (e && *e) esc = *e;
    }
    sqlite3_result_int(ctx, LikeMatch(text(argv[0]), text(argv[1]), esc) ? 1 : 0);
}

// Makes an SQL identifier: quotes inside are doubled, so A"B becomes "A""B". The dots of the
// combined owner and table names stay inside the quotes.
std::string Quote(std::string_view s)
{
    std::string r = "\"";
    for (char c : s) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

bool SafeDbName(std::string_view n)
{
    // Without a slash and without a leading dot the name is always a single file directly in the
    // data folder, never a path to another place. At most 64 characters are accepted.
    if (n.empty() || n.size() > 64 || n.front() == '.') return false;
    return std::all_of(n.begin(), n.end(), [](char c) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // above 127 may have.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

// Set to 1, the databases are written without waiting for the disk (tests).
constexpr std::string_view kNoSyncVariable = "TALMA_NO_SYNC";

// The whole 1024-character buffer is taken and the blanks at its end are cut. A variable that
// holds only blanks therefore reads as empty, the same as one that is not set.
std::string EnvValue(std::string_view name)
{
    std::array<char, 1024> value{};
    std::string padded(name);
    bool found = false;
    RtGetEnv(padded, value, found);
    if (!found) return {};
    std::string v(value.data(), value.size());
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return v;
}

} // namespace

// Finalizing a null statement does nothing, so an empty Stmt needs no test.
void StmtDeleter::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

// Returns null and fills err on failure; on success err is left untouched. Only the first
// statement of the text is compiled, because the place where it ends is not asked for. Texts with
// several statements go through Db::Exec.
Stmt Prepare(sqlite3* db, std::string_view sql, SqlError& err)
{
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s,
                                nullptr);
    if (rc != SQLITE_OK) {
        // The message is read before any other call on the connection can replace it.
        err = SqliteError(db, rc);
        sqlite3_finalize(s);
        return nullptr;
    }
    return Stmt(s);
}

// Translates an SQLite failure into the dialect's return codes. It must be called right after the
// failing call, because the message is taken from the connection's latest error. Without a
// connection the general text for the code is used.
SqlError SqliteError(sqlite3* db, int code)
{
    const int primary = code & 0xFF;
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Err(kRcLockTimeout, 1, "Lock request timeout");
    // Telling the constraints apart takes extended codes, which Open switches on. The trigger case
    // also compares the message, so only the triggers made by GuardRows are reported as a missing
    // privilege.
    case SQLITE_CONSTRAINT:
        if (code == SQLITE_CONSTRAINT_TRIGGER && msg == kPrivilegeRaise)
            return Err(kRcMissingPrivilege, 1, "Missing privilege");
        if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
            return Err(kRcDuplicateKey, 1, "Duplicate key");
        if (code == SQLITE_CONSTRAINT_NOTNULL)
            return Err(kRcConstraint, 1, "Mandatory field: NULL not allowed");
        return Err(kRcConstraint, 1, "Constraint violation");
    case SQLITE_TOOBIG: return Err(kRcValueTooLong, 1, "Value too long");
    case SQLITE_INTERRUPT: return Err(kRcCancelled, 1, "Statement cancelled");
    case SQLITE_ERROR:
        // SQLite has the single code SQLITE_ERROR for all of these, so the wording of the message
        // decides. rfind with position 0 tests for a beginning, not for a text anywhere in the
        // message.
        if (msg.rfind("no such table", 0) == 0) return Err(kRcUnknownTable, 1, "Unknown table name");
        if (msg.rfind("no such column", 0) == 0) return Err(kRcUnknownColumn, 1, "Unknown column name");
        if (msg.find("already exists") != std::string::npos)
            return Err(kRcDuplicateTable, 1, "Duplicate table name");
        if (msg.find("Invalid numeric value") != std::string::npos) return Err(kRcInvalidNumber, 1, msg);
        return Err(kRcSyntax, 1, msg);
    case SQLITE_MISMATCH:
    case SQLITE_RANGE: return Err(kRcBadParameter, 1, msg);
    default: return Err(kRcSystem, 1, "System error: " + msg);
    }
}

// Applies to the statements of all connections in the process. A null pointer switches the
// watching off.
void SetInterruptByte(const volatile uint8_t* byte) { interruptByte.store(byte); }

namespace {

// Nothing in the process reads SQLite's memory statistics, and keeping them
// takes a global lock around every allocation and release. Set before SQLite
// starts (once it has, the call is refused and changes nothing).
void ConfigureSqlite()
{
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

} // namespace

// Opens or creates a database file and sets up what belongs to the connection rather than the
// file: collations, functions and temporary storage. A new file has no tables yet; CreateCatalog
// adds them, and without them a later Open without create refuses the file.
std::unique_ptr<Db> Db::Open(const std::string& path, bool create, std::string& error)
{
    ConfigureSqlite();
    sqlite3* raw = nullptr;
    // SQLite does no locking of its own for this connection, so two threads must not use it at the
    // same time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    // SQLITE_OPEN_EXCLUSIVE makes creation fail when the file is already there, so an existing
    // database is never taken for a new one.
    if (create) flags |= SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    std::unique_ptr<Db> db(new Db(raw)); // the constructor is private; the pointer owns it at once
    if (rc != SQLITE_OK) {
        // SQLite gives back a handle even when opening fails, and it carries the reason. Only when
        // no memory was left for it is it null. Returning destroys the Db, which closes the
        // handle.
        error = raw ? OpenFailure(raw, rc) : "cannot open";
        return nullptr;
    }
    // From here on, results carry the extended codes that SqliteError needs to tell a duplicate
    // key from a NULL or a trigger's refusal.
    sqlite3_extended_result_codes(raw, 1);
    // The callback runs about every 1000 steps of SQLite's virtual machine, so a cancelled
    // statement ends soon but not at once.
    sqlite3_progress_handler(raw, 1000, WatchInterrupt, nullptr);
    // A locked database is retried for up to 200 milliseconds before the statement fails with
    // SQLITE_BUSY, which becomes the lock timeout.
    sqlite3_busy_timeout(raw, 200);
    // Collations are not stored in the file. A table declared with one can be read only on a
    // connection that has registered it, so this is done at every opening.
    sqlite3_create_collation(raw, "KSPAD", SQLITE_UTF8, nullptr, PadCompare);
    sqlite3_create_collation(raw, "KSDT", SQLITE_UTF8, nullptr, DateTimeCompare);
    // Used by the row filters of the per-user catalog tables, in views and triggers too.
    sqlite3_create_function(raw, "ks_user", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, db.get(), FnUser, nullptr,
                            nullptr);
    sqlite3_create_function(raw, "ks_admin", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, db.get(), FnAdmin, nullptr,
                            nullptr);
    // The clock functions are not marked deterministic, since their result changes between calls.
    // ks_num and ks_chr below depend only on their argument, which lets SQLite compute a constant
    // call once.
    sqlite3_create_function(raw, "ks_date", 0, SQLITE_UTF8, reinterpret_cast<void*>(0), FnDateTime, nullptr,
                            nullptr);
    sqlite3_create_function(raw, "ks_time", 0, SQLITE_UTF8, reinterpret_cast<void*>(1), FnDateTime, nullptr,
                            nullptr);
    sqlite3_create_function(raw, "ks_timestamp", 0, SQLITE_UTF8, reinterpret_cast<void*>(2), FnDateTime,
                            nullptr, nullptr);
    sqlite3_create_function(raw, "ks_num", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FnNum, nullptr,
                            nullptr);
    sqlite3_create_function(raw, "ks_chr", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FnChr, nullptr,
                            nullptr);
    // Registering under the name "like" replaces the function behind SQLite's LIKE operator. The
    // form with three arguments serves LIKE with ESCAPE; if it were missing, that form would keep
    // SQLite's own rules.
    sqlite3_create_function(raw, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FnLike, nullptr,
                            nullptr);
    sqlite3_create_function(raw, "like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FnLike, nullptr,
                            nullptr);
    // Result tables live in temporary tables on disk, so that large results do
    // not fill memory.
    db->Exec("PRAGMA temp_store = FILE");
    // Tests trade durability for speed: without it every committed row waits
    // for the disk. Never the default.
    if (EnvValue(kNoSyncVariable) == "1") db->Exec("PRAGMA synchronous = OFF");
    if (create) {
        // The journal mode is stored in the file, so it is set at creation only and later openings
        // find it.
        db->Exec("PRAGMA journal_mode = WAL");
    } else {
        // The file is read here, so that what fails is said at once: a lock,
        // a permission, a full disk (with the system's reason), or a file
        // that is no server database.
        if (const int rc = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
            rc != SQLITE_OK) {
            error = OpenFailure(raw, rc);
            return nullptr;
        }
        // A readable SQLite file may still belong to another program. The column ks_users.name
        // serves as the mark of a server database.
        if (sqlite3_table_column_metadata(raw, "main", "ks_users", "name", nullptr, nullptr, nullptr, nullptr,
                                          nullptr) != SQLITE_OK) {
            error = "not a server database";
            return nullptr;
        }
    }
    return db;
}

Db::~Db()
{
    kept_.clear(); // finalized before the connection closes
    // sqlite3_close_v2 accepts statements that a caller still holds as Stmt; the connection is
    // then released when the last of them is finalized.
    if (db_) sqlite3_close_v2(db_);
}

// Hands out a prepared statement by its exact text and prepares it only at first use. Entries stay
// until the Db is destroyed, so texts should be fixed and changing values bound as parameters;
// otherwise the list grows with each new text.
KeptStmt Db::Kept(std::string_view sql, SqlError& err)
{
    for (const auto& k : kept_) {
        if (k->sql != sql) continue;
        // The kept statement is in use further up the call chain, and stepping it here would
        // disturb that reader. The caller gets a separate statement that is not returned to the
        // list.
        if (k->busy) return KeptStmt(Prepare(db_, sql, err));
        k->busy = true;
        return KeptStmt(k->stmt.get(), &k->busy);
    }
    Stmt s = Prepare(db_, sql, err);
    if (!s) return {};
    // Each entry is allocated on its own, so the address of its busy flag stays valid when the
    // vector grows and moves its pointers.
    auto& k = kept_.emplace_back(std::make_unique<KeptEntry>(KeptEntry{std::string(sql), std::move(s), true}));
    return KeptStmt(k->stmt.get(), &k->busy);
}

SqlError Db::RunKept(std::string_view sql)
{
    ++textRuns_;
    SqlError err;
    const KeptStmt s = Kept(sql, err);
    if (!s) return err;
    // One step is enough to carry out a statement that changes data; a row is accepted as success
    // and not read. The error is built before the KeptStmt is destroyed, whose reset works on the
    // same connection.
    if (const int rc = sqlite3_step(s.get()); rc != SQLITE_DONE && rc != SQLITE_ROW) return SqliteError(db_, rc);
    return {};
}

KeptStmt::~KeptStmt()
{
    // No flag means that the statement did not come from the list, or that there is none, so
    // nothing has to be given back.
    if (busy_ == nullptr) return;
    // The reset ends the statement's hold on the database, and clearing the bindings keeps one
    // user's values from reaching the next. The busy flag is cleared last, when the statement is
    // ready for reuse.
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    *busy_ = false;
}

// Runs one or more statements separated by semicolons and drops any rows. It stops at the first
// failure, and what ran before stays done unless the caller has opened a transaction.
SqlError Db::Exec(std::string_view sql)
{
    ++textRuns_;
    // sqlite3_exec needs text that ends in a zero byte, which a string_view does not promise.
    std::string s(sql);
    char* msg = nullptr;
    int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &msg);
    // SQLite's copy of the message is released unread, because SqliteError takes the text from the
    // connection.
    sqlite3_free(msg);
    if (rc != SQLITE_OK) return SqliteError(db_, rc);
    return {};
}

// TALMA_DATA takes precedence over the folder below HOME. With neither set the result is empty,
// which DatabasePath passes on as an empty path.
std::string DataFolder()
{
    std::string dir = EnvValue("TALMA_DATA");
    if (dir.empty()) {
        std::string home = EnvValue("HOME");
        if (home.empty()) return {};
        dir = home + "/.local/share/talma";
    }
    return dir;
}

// With the data folder /data, the name sales gives /data/sales.db. An empty result means a name
// that is not allowed or no folder; whether the file exists is not tested.
std::string DatabasePath(std::string_view name)
{
    if (!SafeDbName(name)) return {};
    std::string dir = DataFolder();
    if (dir.empty()) return {};
    return dir + "/" + std::string(name) + ".db";
}

// --- users ---------------------------------------------------------------------

std::string_view UserKindName(UserKind k)
{
    switch (k) {
    case UserKind::Resource: return "RESOURCE";
    case UserKind::Dba: return "DBA";
    case UserKind::SuperDba: return "SUPERDBA";
    default: return "STANDARD";
    }
}

// The reverse of UserKindName, after trimming. The texts are what ks_users stores, so both
// functions have to change together.
std::optional<UserKind> ParseUserKind(std::string_view name)
{
    std::string n = TrimName(name);
    if (n == "STANDARD") return UserKind::Standard;
    if (n == "RESOURCE") return UserKind::Resource;
    if (n == "DBA") return UserKind::Dba;
    if (n == "SUPERDBA") return UserKind::SuperDba;
    return std::nullopt;
}

// A user who does not exist and a query that fails both give no value, so a caller cannot tell
// them apart.
std::optional<UserRecord> FindUser(Db& db, std::string_view name)
{
    SqlError err;
    KeptStmt s = db.Kept("SELECT name, kind, owner, hash FROM ks_users WHERE name = ?1", err);
    if (!s) return std::nullopt;
    sqlite3_bind_text(s.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.get()) != SQLITE_ROW) return std::nullopt;
    // The text is copied because SQLite's memory is valid only until the statement is reset, which
    // happens when s goes out of scope. NULL becomes an empty string.
    auto col = [&](int i) {
        const auto* t = sqlite3_column_text(s.get(), i);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    UserRecord u;
    u.name = col(0);
    // A kind that is not recognized is read as Standard, so the record can still be used.
    u.kind = ParseUserKind(col(1)).value_or(UserKind::Standard);
    u.owner = col(2);
    u.hash = col(3);
    return u;
}

// Adds a user or replaces the kind, owner and hash of an existing one. The clear password is never
// stored, only its hash.
SqlError StoreUser(Db& db, const UserRecord& user, std::string_view clear)
{
    if (user.name.empty() || user.name.size() > 18) return Err(kRcSyntax, 1, "Invalid user name");
    if (clear.empty() || clear.size() > 18) return Err(kRcSyntax, 1, "Invalid password");
    std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
    // The prefix $y$ selects yescrypt. A count of 0 asks for the default cost, and the null
    // pointer lets the library fetch its own random bytes, so two users with the same password get
    // different hashes.
    if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, setting.data(), static_cast<int>(setting.size())))
        return Err(kRcSystem, 1, "System error: no salt");
    crypt_data data{};
    std::string pw(clear);
    // The hash returned points into data, so data must not be cleared before the hash has been
    // bound.
    const char* hash = crypt_rn(pw.c_str(), setting.data(), &data, sizeof data);
    std::fill(pw.begin(), pw.end(), '\0');
    // Depending on the library, failure shows as a null pointer or as a text that begins with an
    // asterisk, which no real hash does.
    if (!hash || hash[0] == '*') return Err(kRcSystem, 1, "System error: password hashing failed");
    SqlError err;
    Stmt s = Prepare(db.handle(),
                     "INSERT INTO ks_users (name, kind, owner, hash) VALUES (?1, ?2, ?3, ?4) "
                     "ON CONFLICT (name) DO UPDATE SET kind = ?2, owner = ?3, hash = ?4",
                     err);
    if (!s) return err;
    auto kind = UserKindName(user.kind);
    sqlite3_bind_text(s.get(), 1, user.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 2, kind.data(), static_cast<int>(kind.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 3, user.owner.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 4, hash, -1, SQLITE_TRANSIENT);
    // This is possible only now: SQLITE_TRANSIENT made SQLite copy the hash in the bind above, so
    // clearing its source does not change the stored value.
    std::memset(&data, 0, sizeof data);
    int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) return SqliteError(db.handle(), rc);
    return {};
}

bool PasswordMatches(const UserRecord& user, std::string_view clear)
{
    // A user without a hash can never log on, and an empty password is refused before any hashing.
    if (user.hash.empty() || clear.empty()) return false;
    crypt_data data{};
    std::string pw(clear);
    // The stored hash serves as the setting, since it begins with its own method, cost and salt.
    // The right password then yields the same text again.
    const char* hash = crypt_rn(pw.c_str(), user.hash.c_str(), &data, sizeof data);
    std::fill(pw.begin(), pw.end(), '\0');
    if (!hash || hash[0] == '*') return false;
    const std::size_t n = std::strlen(hash);
    if (n != user.hash.size()) return false;
    unsigned char diff = 0; // compared in constant time
    // Differences are collected instead of ending the loop, so the time taken does not show how
    // many leading characters agree.
    for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(hash[i] ^ user.hash[i]);
    std::memset(&data, 0, sizeof data);
    return diff == 0;
}

// The owner is the one recorded by the first CreateCatalog on this database. A missing row or a
// failed query gives SYSDBA.
std::string LocalOwner(Db& db)
{
    SqlError err;
    KeptStmt s = db.Kept("SELECT value FROM ks_info WHERE key = 'owner'", err);
    if (s && sqlite3_step(s.get()) == SQLITE_ROW)
        return reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    return "SYSDBA";
}

// --- rights ------------------------------------------------------------------------

std::string_view RightName(Right r)
{
    // These texts are stored in ks_privileges and compared there, so a changed one would no longer
    // find the rights already granted.
    switch (r) {
    case Right::Select: return "SELECT";
    case Right::Insert: return "INSERT";
    case Right::Update: return "UPDATE";
    case Right::Delete: return "DELETE";
    case Right::Owner: break;
    }
    return "OWNER";
}

namespace {

// Runs a statement on the rights table with the texts bound as ?1, ?2, ...
SqlError RunOnRights(Db& db, std::string_view sql, std::initializer_list<std::string_view> values,
                     bool* found)
{
    SqlError err;
    KeptStmt s = db.Kept(sql, err);
    if (!s) return err;
    int k = 1;
    for (std::string_view v : values)
        sqlite3_bind_text(s.get(), k++, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s.get());
    // A row means that the query found something. Inserts and deletes never return one, so their
    // callers pass a null pointer.
    if (found) *found = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return SqliteError(db.handle(), rc);
    return {};
}

} // namespace

// A right counts when it was granted to the user or to PUBLIC. A query that fails counts as no
// right. Ownership and the administrator are not considered here.
bool HasPrivilege(Db& db, std::string_view owner, std::string_view name, std::string_view user, Right right)
{
    bool found = false;
    const SqlError e =
        RunOnRights(db,
                    "SELECT 1 FROM ks_privileges WHERE owner = ?1 AND name = ?2 AND privilege = ?3 "
                    "AND grantee IN (?4, 'PUBLIC')",
                    {owner, name, RightName(right), user}, &found);
    return !e && found;
}

SqlError SetPrivilege(Db& db, std::string_view owner, std::string_view name, std::string_view grantee,
                      Right right, bool grant)
{
    // Granting twice and revoking what was never granted both succeed without change. Revoking
    // from a user leaves a grant to PUBLIC in force, which HasPrivilege still finds. The order of
    // the values follows the columns of ks_privileges.
    return RunOnRights(db,
                       grant ? "INSERT OR IGNORE INTO ks_privileges VALUES (?1, ?2, ?3, ?4)"
                             : "DELETE FROM ks_privileges WHERE owner = ?1 AND name = ?2 AND privilege = ?3 "
                               "AND grantee = ?4",
                       {owner, name, RightName(right), grantee}, nullptr);
}

SqlError DropPrivileges(Db& db, std::string_view owner, std::string_view name)
{
    // Removes every right on the object for all grantees, so a later object of the same name does
    // not inherit them.
    return RunOnRights(db, "DELETE FROM ks_privileges WHERE owner = ?1 AND name = ?2", {owner, name},
                       nullptr);
}

// --- catalog ------------------------------------------------------------------------

std::optional<TableInfo> LoadTable(Db& db, std::string_view owner, std::string_view name)
{
    std::string o(owner);
    std::string n(name);
    SqlError err;
    // At most three synonyms are followed: with A to B to C to D, the table D is found on the
    // fourth round. Synonyms that point at each other end in no result instead of an endless loop.
    for (int hop = 0; hop < 4; ++hop) {
        KeptStmt s = db.Kept("SELECT 1 FROM sqlite_schema WHERE type IN ('table','view') AND name = ?1", err);
        if (!s) return std::nullopt;
        // A table of the dialect is one SQLite object whose name contains the dot, for example
        // SYSDBA.SYSMESSAGES.
        std::string full = o + "." + n;
        sqlite3_bind_text(s.get(), 1, full.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(s.get()) == SQLITE_ROW) break;
        // A synonym names another table.
        KeptStmt syn =
            db.Kept("SELECT target_owner, target_name FROM ks_synonyms WHERE owner = ?1 AND name = ?2", err);
        if (!syn) return std::nullopt;
        sqlite3_bind_text(syn.get(), 1, o.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(syn.get(), 2, n.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(syn.get()) != SQLITE_ROW) return std::nullopt;
        o = reinterpret_cast<const char*>(sqlite3_column_text(syn.get(), 0));
        n = reinterpret_cast<const char*>(sqlite3_column_text(syn.get(), 1));
        if (hop == 3) return std::nullopt;
    }
    TableInfo ti;
    // Owner and name are those of the table finally reached, not of the synonym asked for, so
    // guard and columns are looked up for the real object.
    ti.owner = o;
    ti.name = n;
    ti.sqlName = Quote(o + "." + n);
    if (KeptStmt g = db.Kept("SELECT guard FROM ks_catalog WHERE owner = ?1 AND name = ?2", err)) {
        sqlite3_bind_text(g.get(), 1, o.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(g.get(), 2, n.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(g.get()) == SQLITE_ROW) {
            // The view points into the current row of g, so it must not be used after this block.
            const std::string_view guard = reinterpret_cast<const char*>(sqlite3_column_text(g.get(), 0));
            for (const auto& [kind, text] : kGuardNames)
                if (text == guard) ti.readFilter = RowFilter(kind, o);
            ti.catalog = true;
        }
    }
    // An error from the guard lookup is dropped, because that lookup is optional; the column query
    // starts with a clean state.
    err = {};
    KeptStmt info = db.Kept("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)", err);
    if (!info) return std::nullopt;
    std::string full = o + "." + n;
    sqlite3_bind_text(info.get(), 1, full.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(info.get()) == SQLITE_ROW) {
        ColumnInfo c;
        c.name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0));
        const auto* decl = sqlite3_column_text(info.get(), 1);
        // A declared type that cannot be parsed, or a missing one, is treated as CHAR(254). The
        // typed flag tells the caller that the type is only assumed.
        auto ty = ParseDeclText(decl ? reinterpret_cast<const char*>(decl) : "");
        c.typed = ty.has_value();
        c.type = ty.value_or(CharType(254));
        c.notNull = sqlite3_column_int(info.get(), 2) != 0;
        // SQLite gives 0 for a column outside the primary key and otherwise its place in the key,
        // counted from 1.
        c.keyOrder = sqlite3_column_int(info.get(), 3);
        ti.columns.push_back(std::move(c));
    }
    return ti;
}

namespace {

// The catalog tables in the dialect; @ stands for the owner.
constexpr std::string_view kCatalogTables[] = {
    "CREATE TABLE \"@\".SYSKELTORLIBRARY (OBJTYPE CHAR(18) KEY, \"OWNER\" CHAR(18) KEY, "
    "APPLICATION CHAR(18) KEY, MODULE CHAR(18) KEY, PROGLANG CHAR(18) KEY, SUBTYPE CHAR(18) KEY, "
    "\"VERSION\" CHAR(4) KEY, OBJ LONG BYTE, SRC LONG)",
    "CREATE TABLE \"@\".SYSKELTCALL (\"OWNER\" CHAR(18) KEY, APPLICATION CHAR(18) KEY, PRIVILEGE CHAR(18))",
    "CREATE TABLE \"@\".SYSHELP (LANGUAGE CHAR(3) KEY, HELP_ID CHAR(12) KEY, LINENO FIXED(4) KEY, "
    "LINE CHAR(132), HELP_MODE CHAR(2))",
    "CREATE TABLE \"@\".SYSSET_W (USERNAME CHAR(18) KEY, LANGUAGE CHAR(3), NULLVALUE CHAR(20), "
    "DECIMALREP CHAR(2), DAT CHAR(50), TIM CHAR(50), SEP CHAR(20), L_SEP CHAR(40), PRINTFORMAT CHAR(18), "
    "COPYVALUE CHAR(40), SYSEDITOR CHAR(40), PREFIX CHAR(40), LO_PRESENTATION CHAR(18), LOADPROT CHAR(64), "
    "TRANSIZE CHAR(40), YE_PRESENTATION CHAR(18), LT_PRES CHAR(40), LE_PRES CHAR(40), GT_PRES CHAR(40), "
    "GE_PRES CHAR(40), EQ_PRES CHAR(40), NE_PRES CHAR(40), NOT_PRES CHAR(40), IN_PRES CHAR(40), "
    "BETW_PRES CHAR(40), SOUNDS_PRES CHAR(40), DELIMITER CHAR(40), FILLCHAR CHAR(40), GRAFICCHAR CHAR(40), "
    "IGNORECASE CHAR(40), ACTUALIZE CHAR(40), QU_PRESENTATION CHAR(18), QUERYPROT CHAR(64), "
    "AUTOPROT CHAR(40), TL_PRESENTATION CHAR(18), TLPROT CHAR(64), PRETTY CHAR(40), NESTING CHAR(40), "
    "KEL_C_AREA CHAR(40), KEL_V_AREA CHAR(40), KEL_VERSION CHAR(4), KEL_TARGET_LANGS CHAR(24), "
    "TIMSTMP CHAR(50), BOOL CHAR(20), SQLTIME CHAR(40), HISTORY CHAR(40))",
    "CREATE VIEW \"@\".SYSSET_R AS SELECT * FROM \"@\".SYSSET_W",
    "CREATE TABLE \"@\".SYSPRINTPARM_W (USERNAME CHAR(18), PRINTFORMAT CHAR(40), PRINTER CHAR(64), "
    "PAGELENGTH CHAR(40), PAGEWIDTH CHAR(40), TOPMARGIN CHAR(40), BOTTOMMARGIN CHAR(40), "
    "LEFTMARGIN CHAR(40), RIGHTMARGIN CHAR(40), FINALPAGE CHAR(40))",
    "CREATE VIEW \"@\".SYSPRINTPARM_R AS SELECT * FROM \"@\".SYSPRINTPARM_W",
    "CREATE TABLE \"@\".SYSQUERYLIBRARY (OBJTYPE CHAR(18) KEY, AUTHOR CHAR(18) KEY, COMMAND_NAME CHAR(18) "
    "KEY, "
    "BLANK_KEY4 CHAR(1) KEY, BLANK_KEY5 CHAR(1) KEY, BLANK_KEY6 CHAR(1) KEY, BLANK_KEY7 CHAR(1) KEY, "
    "STRLENGTH FIXED(10), CODETYPE CHAR(6), COMMAND LONG BYTE)",
    "CREATE TABLE \"@\".SYSQUERY_OWN (DEFOBJTYPE CHAR(18), BLANK_KEY2 CHAR(1), BLANK_KEY3 CHAR(1), "
    "BLANK_KEY5 CHAR(1), GRANTEE CHAR(18), BLANK_KEY6 CHAR(1), BLANK_KEY7 CHAR(1), REFOBJTYPE CHAR(18), "
    "AUTHOR CHAR(18), COMMAND_NAME CHAR(18), BLANK_KEY11 CHAR(1), BLANK_KEY12 CHAR(1), BLANK_KEY13 CHAR(1), "
    "BLANK_KEY14 CHAR(1), RELTYPE CHAR(18))",
    "CREATE TABLE \"@\".SYSQUERY_GRANT (COMMAND_NAME CHAR(18), GRANTEE CHAR(18), AUTHOR CHAR(18))",
    "CREATE VIEW \"@\".SYSQUERY_CALL AS SELECT AUTHOR, COMMAND_NAME FROM \"@\".SYSQUERYLIBRARY",
};

// Every object of a catalog owner's catalog with its guard.
constexpr std::pair<std::string_view, Guard> kCatalogGuards[] = {
    {"SYSKELTORLIBRARY", Guard::Catalog},  {"SYSKELTCALL", Guard::Catalog},
    {"SYSHELP", Guard::Catalog},           {"SYSSET_W", Guard::UserRows},
    {"SYSSET_R", Guard::Catalog},          {"SYSPRINTPARM_W", Guard::UserRows},
    {"SYSPRINTPARM_R", Guard::Catalog},    {"SYSQUERYLIBRARY", Guard::AuthorRows},
    {"SYSQUERY_OWN", Guard::AuthorRows},   {"SYSQUERY_GRANT", Guard::GrantRows},
    {"SYSQUERY_CALL", Guard::Catalog},     {"SYSPRESENTATION_W", Guard::UserRows},
    {"SYSPRESENTATION_R", Guard::Catalog},
};

// Records the guard of a catalog object and its rights: everyone reads it;
// everyone writes the rows of a per-user table that are their own.
SqlError GuardObject(Db& db, std::string_view owner, std::string_view name, Guard g)
{
    std::string_view guard;
    for (const auto& [kind, text] : kGuardNames)
        if (kind == g) guard = text;
    SqlError err;
    // OR REPLACE keeps a single guard per object when the same one is recorded again.
    Stmt s = Prepare(db.handle(), "INSERT OR REPLACE INTO ks_catalog VALUES (?1, ?2, ?3)", err);
    if (!s) return err;
    for (int k = 0; std::string_view v : {owner, name, guard})
        sqlite3_bind_text(s.get(), ++k, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    if (int rc = sqlite3_step(s.get()); rc != SQLITE_DONE) return SqliteError(db.handle(), rc);
    // Select has to come first: for a catalog table the loop stops at Insert, so PUBLIC gets one
    // right there and all four on a per-user table.
    for (Right r : {Right::Select, Right::Insert, Right::Update, Right::Delete}) {
        if (r != Right::Select && g == Guard::Catalog) break;
        if (SqlError e = SetPrivilege(db, owner, name, "PUBLIC", r, true)) return e;
    }
    return {};
}

// The triggers that keep other users' rows of a per-user table out of reach:
// updates and deletes pass over them, inserts and updates that would give a
// row to another user are refused.
SqlError GuardRows(Db& db, std::string_view owner, std::string_view name, Guard g)
{
    const std::string table = Quote(std::string(owner) + "." + std::string(name));
    const std::string col = Quote(RowOwnerColumn(g));
    // IS NOT, unlike <>, is also true when the owner column is NULL, so a row without an owner
    // counts as someone else's.
    const std::string other = " IS NOT ks_user()";
    // The text must be kPrivilegeRaise, by which SqliteError recognizes the refusal and returns
    // kRcMissingPrivilege.
    const std::string refuse = "RAISE(ABORT, '" + std::string(kPrivilegeRaise) + "')";
    auto trigger = [&](std::string_view what, std::string_view event, const std::string& when,
                       const std::string& action) {
        // The condition stands in parentheses because the update trigger passes two tests joined
        // by OR. Without them the administrator exemption would cover only the first.
        return "CREATE TRIGGER " +
               Quote(std::string(owner) + "." + std::string(name) + "#" + std::string(what)) + " BEFORE " +
               std::string(event) + " ON " + table + " WHEN NOT ks_admin() AND (" + when + ") BEGIN SELECT " +
               action + "; END;";
    };
    // Trailing blanks are cut because a CHAR value may be stored with them, while ks_user() is
    // compared exactly.
    const std::string oldOther = "rtrim(OLD." + col + ")" + other;
    const std::string newOther = "rtrim(NEW." + col + ")" + other;
    // For an update the old owner is tested first: another user's row is skipped silently, and
    // only an own row that would change hands raises the error. A mass update thus changes the
    // user's rows and passes over the rest.
    return db.Exec(trigger("ins", "INSERT", newOther, refuse) +
                   trigger("upd", "UPDATE", oldOther + " OR " + newOther,
                           "CASE WHEN " + oldOther + " THEN RAISE(IGNORE) ELSE " + refuse + " END") +
                   trigger("del", "DELETE", oldOther, "RAISE(IGNORE)"));
}

// Every @ is replaced, so a template must not use the character for anything else. The owner is
// inserted as it is, between the quotes the template already has.
std::string ForOwner(std::string_view text, std::string_view owner)
{
    std::string r;
    for (char c : text) {
        if (c == '@')
            r += owner;
        else
            r += c;
    }
    return r;
}

} // namespace

// Builds the server's own tables and the catalog of one owner. It can be called again for a
// further owner, in which case the shared tables already present are kept.
SqlError CreateCatalog(Db& db, std::string_view owner)
{
    // A double quote would end the quoted name early in the templates that ForOwner fills, so such
    // an owner is refused here.
    if (owner.empty() || owner.size() > 18 || owner.find('"') != std::string_view::npos)
        return Err(kRcSyntax, 1, "Invalid owner name");
    // These are plain SQLite tables, created outside the transaction below. IF NOT EXISTS leaves
    // them alone when a second owner's catalog is added.
    if (SqlError e =
            db.Exec("CREATE TABLE IF NOT EXISTS ks_users (name TEXT PRIMARY KEY, kind TEXT NOT NULL, "
                    "owner TEXT NOT NULL, hash TEXT NOT NULL);"
                    "CREATE TABLE IF NOT EXISTS ks_info (key TEXT PRIMARY KEY, value TEXT);"
                    "CREATE TABLE IF NOT EXISTS ks_synonyms (owner TEXT, name TEXT, target_owner TEXT, "
                    "target_name TEXT, PRIMARY KEY (owner, name));"
                    "CREATE TABLE IF NOT EXISTS ks_catalog (owner TEXT, name TEXT, guard TEXT NOT NULL, "
                    "PRIMARY KEY (owner, name));"
                    "CREATE TABLE IF NOT EXISTS ks_privileges (owner TEXT, name TEXT, privilege TEXT, "
                    "grantee TEXT, PRIMARY KEY (owner, name, privilege, grantee))"))
        return e;
    {
        SqlError err;
        // OR IGNORE keeps the first owner as the owner of the database, the one LocalOwner
        // returns, however many catalogs follow.
        Stmt info = Prepare(db.handle(), "INSERT OR IGNORE INTO ks_info VALUES ('owner', ?1)", err);
        if (!info) return err;
        sqlite3_bind_text(info.get(), 1, owner.data(), static_cast<int>(owner.size()), SQLITE_TRANSIENT);
        if (int rc = sqlite3_step(info.get()); rc != SQLITE_DONE) return SqliteError(db.handle(), rc);
    }
    DialectEnv env;
    env.user = std::string(owner);
    env.catalogOwner = std::string(owner);
    std::vector<TableInfo> keep;
    // The translator gets a pointer to a table description, so each one found is kept in a vector
    // that outlives the call.
    env.findTable = [&](std::string_view o, std::string_view n) -> const TableInfo* {
        auto ti = LoadTable(db, o, n);
        if (!ti) return nullptr;
        keep.push_back(*ti);
        return &keep.back();
    };
    // Reserving room up front keeps the returned pointers valid: push_back moves no elements while
    // there are at most 64. More lookups than that in one run need a larger number here.
    keep.reserve(64);
    // Takes a statement of the dialect, translates it to SQLite's and runs it. A translation error
    // returns before anything is run.
    auto run = [&](std::string_view korval) -> SqlError {
        SqlError err;
        Plan p = Translate(korval, env, err);
        if (err) return err;
        return db.Exec(p.sql);
    };
    // From here on everything is done or nothing: each failure goes through fail, which rolls back
    // and passes on the original error.
    if (SqlError e = db.Exec("BEGIN")) return e;
    auto fail = [&](SqlError e) {
        db.Exec("ROLLBACK");
        return e;
    };
    // The guards are recorded before the tables exist, which works because they are only rows with
    // names. LoadTable then already reports the filter of SYSSET_W when the view SYSSET_R on it is
    // translated.
    for (const auto& [name, guard] : kCatalogGuards)
        if (SqlError e = GuardObject(db, owner, name, guard)) return fail(e);
    // The order of the list matters, since each view comes after the table it selects from.
    for (auto t : kCatalogTables) {
        if (SqlError e = run(ForOwner(t, owner))) return fail(e);
    }
    // Presentation sets: the user, the set name, and per screen element 1..16
    // its attribute number and two colours, as 5-character texts.
    std::string pres = "CREATE TABLE \"@\".SYSPRESENTATION_W (USERNAME CHAR(18), NAME CHAR(18)";
    // Adds 16 times 3 = 48 columns, from E1_ATTR, E1_FG and E1_BG to E16_BG, so the table has 50
    // with the user and the set name.
    for (int e = 1; e <= 16; ++e)
        for (const char* part : {"ATTR", "FG", "BG"})
            pres += ", E" + std::to_string(e) + "_" + part + " CHAR(5)";
    pres += ")";
    if (SqlError e = run(ForOwner(pres, owner))) return fail(e);
    if (SqlError e = run(
            ForOwner("CREATE VIEW \"@\".SYSPRESENTATION_R AS SELECT * FROM \"@\".SYSPRESENTATION_W", owner)))
        return fail(e);
    // The tables of fixed owners are shared by all catalogs of the database, so they are created
    // only when the lookup finds none.
    if (!LoadTable(db, "SYSDBA", "SYSMESSAGES")) {
        if (SqlError e = run("CREATE TABLE SYSDBA.SYSMESSAGES (LANGUAGE CHAR(3) KEY, MSGNO FIXED(5) KEY, "
                             "MSGTEXT CHAR(80))"))
            return fail(e);
        if (SqlError e = GuardObject(db, "SYSDBA", "SYSMESSAGES", Guard::Catalog)) return fail(e);
    }
    // The table behind the catalogs' SYSKELTORLIBRARY that the module writer
    // stores program and library objects in.
    if (!LoadTable(db, "SYSDBA", "SYSKELTLIB")) {
        if (SqlError e =
                run("CREATE TABLE SYSDBA.SYSKELTLIB (OBJTYPE CHAR(18) KEY, \"OWNER\" CHAR(18) KEY, "
                    "APPLICATION CHAR(18) KEY, MODULE CHAR(18) KEY, PROGLANG CHAR(18) KEY, "
                    "SUBTYPE CHAR(18) KEY, \"VERSION\" CHAR(4) KEY, KIND CHAR(1), MODINDEX FIXED(2), "
                    "CODETYPE CHAR(1), STRLENGTH FIXED(10), UPDATEDATE DATE, UPDATETIME TIME, "
                    "OBJ LONG BYTE)"))
            return fail(e);
        if (SqlError e = GuardObject(db, "SYSDBA", "SYSKELTLIB", Guard::Catalog)) return fail(e);
    }
    // The server requests 500 to 504 as they came (kssession.cpp), for the
    // database's owner and korval-admin to read; no one else is granted it.
    if (!LoadTable(db, "SYSDBA", "SERVERREQUESTS")) {
        if (SqlError e = run("CREATE TABLE SYSDBA.SERVERREQUESTS (SEQNO FIXED(10) KEY, USERNAME CHAR(18), "
                             "KIND FIXED(5), REQTEXT CHAR(80), REQHEX CHAR(160))"))
            return fail(e);
    }
    if (!LoadTable(db, "VARDEN", "LITERALS")) {
        if (SqlError e =
                run("CREATE TABLE \"VARDEN\".LITERALS (\"OWNER\" CHAR(18) KEY, LITERALNAME CHAR(18) KEY, "
                    "LANGUAGE CHAR(18) KEY, S_LABEL CHAR(8), M_LABEL CHAR(12), L_LABEL CHAR(18), "
                    "XL_LABEL CHAR(80))"))
            return fail(e);
        if (SqlError e = GuardObject(db, "VARDEN", "LITERALS", Guard::Catalog)) return fail(e);
    }
    // The triggers come last because SQLite creates a trigger only on an existing table, and
    // SYSPRESENTATION_W is made apart from the list. Catalog tables need none, since PUBLIC gets
    // no right to write them.
    for (const auto& [name, guard] : kCatalogGuards)
        if (guard != Guard::Catalog)
            if (SqlError e = GuardRows(db, owner, name, guard)) return fail(e);
    SqlError err;
    // Lets statements use the shorter name SYSQUERYLIB. LoadTable follows the entry to
    // SYSQUERYLIBRARY of the same owner, which is why ?1 appears twice.
    Stmt syn =
        Prepare(db.handle(),
                "INSERT OR REPLACE INTO ks_synonyms VALUES (?1, 'SYSQUERYLIB', ?1, 'SYSQUERYLIBRARY')", err);
    if (!syn) return fail(err);
    std::string o(owner);
    sqlite3_bind_text(syn.get(), 1, o.c_str(), -1, SQLITE_TRANSIENT);
    if (int rc = sqlite3_step(syn.get()); rc != SQLITE_DONE) return fail(SqliteError(db.handle(), rc));
    return db.Exec("COMMIT");
}

} // namespace ks
