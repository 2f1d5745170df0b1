// The server database: the SQLite connection with the server's collations
// and functions, the Korval catalog tables, and the users with their kinds,
// catalog owners and password hashes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ksdialect.h"
#include "kserrors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ks {

// Statement handle that is finalized when it goes.
struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const;
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;
Stmt Prepare(sqlite3* db, std::string_view sql, SqlError& err);

// One use of a statement that its connection keeps prepared: when the use
// ends the statement is reset and its bindings cleared, so that it holds no
// read open and the next use starts afresh. A text that is already in use
// gets a statement of its own for the nested use, finalized at its end.
class KeptStmt {
public:
    KeptStmt() = default;
    KeptStmt(sqlite3_stmt* kept, bool* busy)
        : s_(kept)
        , busy_(busy)
    {
    }
    explicit KeptStmt(Stmt own)
        : own_(std::move(own))
        , s_(own_.get())
    {
    }
    KeptStmt(KeptStmt&& other) noexcept
        : own_(std::move(other.own_))
        , s_(std::exchange(other.s_, nullptr))
        , busy_(std::exchange(other.busy_, nullptr))
    {
    }
    KeptStmt(const KeptStmt&) = delete;
    KeptStmt& operator=(const KeptStmt&) = delete;
    KeptStmt& operator=(KeptStmt&&) = delete;
    ~KeptStmt();
    sqlite3_stmt* get() const { return s_; }
    explicit operator bool() const { return s_ != nullptr; }

private:
    Stmt own_;
    sqlite3_stmt* s_ = nullptr;
    bool* busy_ = nullptr; // the kept statement's flag; null for one of its own
};

// One SQLite connection; closed when it goes.
class Db {
public:
    // Opens an existing database file (create: makes a new one, refusing an
    // existing file). Registers the collations and functions of the dialect.
    static std::unique_ptr<Db> Open(const std::string& path, bool create, std::string& error);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* handle() const { return db_; }
    // Runs statements that take no parameters; an error in SqlError form.
    SqlError Exec(std::string_view sql);
    // Counts the statements run by text (Exec, RunKept): only those begin a
    // transaction (BEGIN, SAVEPOINT), so while the count stands and the
    // connection is inside a transaction, it is still the same transaction.
    uint64_t TextRuns() const { return textRuns_; }
    // The user whose name ks_user() gives inside statements.
    void SetCurrentUser(std::string user) { user_ = std::move(user); }
    const std::string& CurrentUser() const { return user_; }
    // korval-admin's sessions: ks_admin() is 1, every row is seen and changed.
    void SetAdmin(bool admin) { admin_ = admin; }
    bool Admin() const { return admin_; }
    // A statement of fixed text that the connection keeps prepared (SQLite
    // prepares it again by itself after a schema change); see KeptStmt.
    KeptStmt Kept(std::string_view sql, SqlError& err);
    // Runs a statement of fixed text without parameters (BEGIN, COMMIT,
    // ROLLBACK) as a kept statement.
    SqlError RunKept(std::string_view sql);

private:
    struct KeptEntry {
        std::string sql;
        Stmt stmt;
        bool busy = false;
    };
    explicit Db(sqlite3* db)
        : db_(db)
    {
    }
    sqlite3* db_;
    uint64_t textRuns_ = 1;
    std::string user_;
    bool admin_ = false;
    // Each entry on its own, so that a use holds its busy flag while more are added.
    std::vector<std::unique_ptr<KeptEntry>> kept_;
};

// The interrupt byte that every connection's statements watch (KsSetInterruptByte).
void SetInterruptByte(const volatile uint8_t* byte);


// An SQLite result code and message as an error reply.
SqlError SqliteError(sqlite3* db, int code);

// Path of server database `name`: <TALMA_DATA>/<name>.db, TALMA_DATA
// defaulting to $HOME/.local/share/talma. Empty when the name is not a plain
// file name (letters, digits, '_', '-', '.'; no leading dot).
std::string DatabasePath(std::string_view name);
std::string DataFolder();

// --- users ------------------------------------------------------------------

enum class UserKind { Standard, Resource, Dba, SuperDba };
std::string_view UserKindName(UserKind k); // "STANDARD", "RESOURCE", "DBA", "SUPERDBA"
std::optional<UserKind> ParseUserKind(std::string_view name);

struct UserRecord {
    std::string name;
    UserKind kind = UserKind::Standard;
    std::string owner; // catalog owner: the schema that holds the user's catalog tables
    std::string hash;  // crypt(3) string, "$y$..."
};

std::optional<UserRecord> FindUser(Db& db, std::string_view name);
// Adds the user or replaces the password, kind and owner of an existing one.
SqlError StoreUser(Db& db, const UserRecord& user, std::string_view clearPassword);
// True when the clear password matches the stored hash.
bool PasswordMatches(const UserRecord& user, std::string_view clearPassword);
// The owner of the local database (the first catalog owner).
std::string LocalOwner(Db& db);

// --- rights ------------------------------------------------------------------

std::string_view RightName(Right r); // "SELECT", "INSERT", "UPDATE", "DELETE"
// True when `user` or PUBLIC holds the right on owner.name.
bool HasPrivilege(Db& db, std::string_view owner, std::string_view name, std::string_view user, Right right);
// GRANT (grant true) or REVOKE of one right.
SqlError SetPrivilege(Db& db, std::string_view owner, std::string_view name, std::string_view grantee,
                      Right right, bool grant);
// Drops every right on owner.name (the object was dropped).
SqlError DropPrivileges(Db& db, std::string_view owner, std::string_view name);

// The table or view owner.name with its columns (synonyms followed);
// nullopt when there is none.
std::optional<TableInfo> LoadTable(Db& db, std::string_view owner, std::string_view name);

// Creates the server's own tables (users, settings) and the catalog tables of
// `owner` (the first call also makes it the local owner), with "VARDEN".LITERALS.
SqlError CreateCatalog(Db& db, std::string_view owner);

} // namespace ks
