// One connection of the stand-in server: its SQLite connection, logon state,
// parse ids, result tables, open LONG values and the request dispatch.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kscatalog.h"
#include "ksdialect.h"
#include "kserrors.h"
#include "korval_wire.h"
#include "ksvalues.h"

struct sqlite3_value;

namespace ks {

// A value taken from a request item, ready to bind.
struct BoundValue {
    enum class Kind : uint8_t { Null, Int, Real, Text, Blob } kind = Kind::Null;
    int64_t i = 0;
    double d = 0;
    std::string s;
};

class Session {
public:
    Session(std::unique_ptr<Db> db, uint32_t number, uint8_t service);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Handles the request of `length` bytes in the packet and writes the reply
    // over it; returns the reply length.
    int32_t Handle(std::span<uint8_t> packet, int32_t length);
    // Overwrites the packet with an error reply to its request.
    static int32_t ErrorReply(std::span<uint8_t> packet, const SqlError& e);

    std::array<uint8_t, 4> Id() const { return id_; }
    bool Released() const { return released_; }

    // korval-admin: logs on as the user without a password (the caller holds
    // the database file; no rights are checked) and runs one statement; the rows of a query go to
    // `row` as texts (nullopt for NULL), the column names first to `header`.
    void LogOnAs(const UserRecord& user);
    SqlError RunText(std::string_view text,
                     const std::function<void(const std::vector<std::string>&)>& header,
                     const std::function<void(const std::vector<std::optional<std::string>>&)>& row);
    // Inserts one row of texts (nullopt: NULL) into owner.table; LONG columns
    // take the bytes as they are.
    SqlError InsertRow(std::string_view owner, std::string_view table,
                       const std::vector<std::string>& columns,
                       const std::vector<std::optional<std::string>>& values);
    // Deletes the rows of owner.table whose columns equal the values.
    SqlError DeleteRow(std::string_view owner, std::string_view table,
                       const std::vector<std::string>& columns,
                       const std::vector<std::optional<std::string>>& values);
    Db& database() { return *db_; }
    SqlError Commit();

private:
    struct Prepared;
    struct Result;
    struct Reply;
    struct PendingExec;

    // dispatch
    void Connect(const Plan& plan, std::span<const uint8_t> data, Reply& r);
    void Parse(std::string_view text, Reply& r);
    void Execute(std::span<const uint8_t> text, std::span<const uint8_t> data, std::span<const uint8_t> body,
                 Reply& r);
    void Direct(std::string_view text, std::span<const uint8_t> data, std::span<const uint8_t> body,
                Reply& r);
    void PutLong(std::span<const uint8_t> data, std::span<const uint8_t> body, Reply& r);
    void GetLong(std::span<const uint8_t> data, Reply& r);
    // The copy requests: kind 4 SAVE DATA / RESTORE DATA, 5, 6, 7, 8 (kscopy.h).
    void Copy(int kind, bool abort, std::string_view text, std::span<const uint8_t> textPart,
              std::span<const uint8_t> dataPart, Reply& r);

    // Requests 500 to 504: recorded in SYSDBA.SERVERREQUESTS, answered 0.
    void RecordRequest(int kind, std::span<const uint8_t> text, Reply& r);

    // plans
    std::unique_ptr<Prepared> Prepare(std::string_view text, SqlError& err);
    // The plan of a statement text from the statement cache, or prepared
    // afresh (and kept when it does not depend on the session's result tables).
    std::shared_ptr<Prepared> PrepareCached(std::string_view text, SqlError& err);
    void CheckSchema();
    int SchemaVersion();
    void DropStatementCache();
    void Run(Prepared& p, std::vector<BoundValue>& in, Reply& r);
    void RunPlan(Prepared& p, std::vector<BoundValue>& in, Reply& r);
    void RunQuery(Prepared& p, std::vector<BoundValue>& in, Reply& r);
    void RunFetch(Prepared& p, std::vector<BoundValue>& in, Reply& r, int wanted);
    bool StepToRow(sqlite3_stmt* s, Reply& r);
    void RunFRead(Prepared& p, std::vector<BoundValue>& in, Reply& r);
    void RunReadColumn(Prepared& p, std::vector<BoundValue>& in, Reply& r);
    void RunOpenColumn(Prepared& p, std::vector<BoundValue>& in, Reply& r);
    void RunWriteColumn(Prepared& p, std::vector<BoundValue>& in, Reply& r);
    void RunCloseColumn(std::vector<BoundValue>& in, Reply& r);
    std::map<uint32_t, std::string>::iterator OpenLong(const BoundValue& v);
    void RunShow(Prepared& p, Reply& r);
    // Database procedures: the catalog row of DBPROCEDURE's name, CREATE
    // DBPROC, and the run of a procedure's body.
    SqlError LoadDbproc(Plan& plan);
    void CreateDbproc(const Plan& plan, Reply& r);
    void RunDbproc(Prepared& p, std::vector<BoundValue>& in, Reply& r);
    SqlError Bind(sqlite3_stmt* s, const Prepared& p, const std::vector<BoundValue>& in);
    SqlError DescribeStmt(Prepared& p);
    // The text part of the parse reply, made again only in another date format.
    const std::vector<uint8_t>& ParamInfos(Prepared& p) const;
    const std::vector<uint8_t>& MakeParamInfos(Prepared& p) const;
    SqlError ReadInputs(const Prepared& p, std::span<const uint8_t> data, std::span<const uint8_t> body,
                        bool atPositions, std::vector<BoundValue>& in, std::vector<int>& pendingLongs,
                        std::vector<std::array<uint8_t, 48>>& descrs);
    SqlError MakeResult(const std::string& name, const std::vector<std::string>& names,
                        const std::vector<ColType>& types, Prepared* from, const std::vector<BoundValue>* in,
                        int64_t& rows);
    bool EmptyResultTable(Result& was, Result& res);
    // reply pieces
    void PutColumnInfos(Reply& r, const std::vector<std::string>& names, const std::vector<ColType>& types);
    // The item lengths (defined byte and value) of a row's columns, made
    // again only when the date format differs from the one they were made in.
    struct RowItems {
        std::vector<int> lengths;
        int rowLength = 0;
        std::optional<DateFormat> format;
        // The bytes of the items of the first `cols` columns.
        int LengthOf(int cols) const;
    };
    const RowItems& ItemsOf(RowItems& items, const std::vector<ColType>& types) const
    {
        if (items.format == format_ && items.lengths.size() == types.size()) return items;
        return MeasureItems(items, types);
    }
    const RowItems& MeasureItems(RowItems& items, const std::vector<ColType>& types) const;
    SqlError PutRow(std::span<uint8_t> row, sqlite3_stmt* s, const std::vector<ColType>& types,
                    const RowItems& items, int cols);
    // `item`: 1 + the type's value length bytes, zero.
    bool PutValue(std::span<uint8_t> item, sqlite3_value* cv, int col, const ColType& t, uint8_t column,
                  SqlError& err);
    void PutResultCount(Reply& r, int64_t n);
    uint32_t StoreLong(std::string bytes);
    void MakeDescr(std::span<uint8_t, 48> d, uint32_t id, int32_t pos, uint8_t column, uint8_t state,
                   int16_t dataPos, int16_t len);

    // catalog
    const TableInfo* FindTable(std::string_view owner, std::string_view name);
    const TableInfo* FindResultInfo(std::string_view name);
    void CatalogChanged();
    DialectEnv Env();
    SqlError EnsureTransaction();
    SqlError CheckRights(const Plan& plan);
    // True when CheckRights has nothing to refuse without looking up a right:
    // korval-admin, or every table of the plan is the user's own.
    bool OwnsEveryUse(const Plan& plan) const;
    void Grant(const Plan& plan, Reply& r);
    void SetUser(const UserRecord& user);
    void DropResults();
    std::optional<std::string> Unscramble(std::span<const uint8_t> scrambled);

    std::unique_ptr<Db> db_;
    std::unique_ptr<struct CopyState> copy_; // a save or restore in progress
    std::array<uint8_t, 4> id_{};
    int32_t idWord_ = 0; // id_ read as one number
    // True when the bytes start with this connection's session id.
    bool IsOwnId(std::span<const uint8_t> b) const
    {
        return b.size() >= id_.size() && kw::GetI32(b, 0) == idWord_;
    }
    uint8_t service_ = 0;
    bool connected_ = false;
    bool released_ = false;
    bool admin_ = false;      // korval-admin: no rights are checked, every row is seen
    std::string connectUser_; // the user of the CONNECT
    std::string user_;        // the current user (CURRENT USER changes it)
    UserKind kind_ = UserKind::Standard;
    std::string catalogOwner_;
    std::string language_ = "ENG";
    DateFormat format_ = DateFormat::Internal;
    uint32_t nextParse_ = 1;
    int fetchRows_ = 1; // rows that the mass fetch being run asks for
    // Kept parse ids, at most kMaxParseIds: a new one evicts the least
    // recently used, whose execute then answers -8 (the client parses again).
    // They are held in one vector in the order of their numbers (a new one
    // always has the highest), found by binary search; `used` orders them by
    // their last use. No allocation once the vector has grown.
    struct KeptParse {
        uint32_t no = 0;
        uint64_t used = 0;
        std::shared_ptr<Prepared> prepared;
    };
    static constexpr std::size_t kMaxParseIds = 256;
    std::vector<KeptParse> prepared_;
    uint64_t parseClock_ = 0;
    KeptParse* FindParseId(uint32_t no);
    void KeepParseId(uint32_t no, std::shared_ptr<Prepared> p);
    void DropParseId(uint32_t no);
    void DropParseIdOf(std::span<const uint8_t> data);
    // The reply of the request being answered, kept between requests so
    // that its buffers are allocated once.
    std::unique_ptr<Reply> spareReply_;
    std::vector<BoundValue> spareInputs_; // the same for the input values of an execute
    std::map<std::string, std::unique_ptr<Result>> results_;
    // The result table whose fetch statement is left positioned after its
    // last row fetched; reset (SettleFetch) before any other statement
    // runs, as an open read keeps SQLite from dropping tables.
    Result* openFetch_ = nullptr;
    void SettleFetch();
    std::map<std::string, std::unique_ptr<TableInfo>> tables_;
    std::vector<std::unique_ptr<TableInfo>> oldTables_; // kept for plans that still point at them
    std::map<uint32_t, std::string> longs_;
    // LONG values handed out as descriptors: readable until their descriptor
    // is closed (state 7) or the transaction ends.
    std::set<uint32_t> valueLongs_;
    void DropValueLongs();
    // Columns opened for writing: where their value goes when closed.
    struct LongTarget {
        std::string table; // the SQLite name
        std::string column;
        int64_t rowid = 0;
    };
    std::map<uint32_t, LongTarget> writes_;
    uint32_t nextLong_ = 1;
    // An open subtransaction: its SQLite savepoint, and the result records
    // as they stood when it began, of each name a statement inside it made
    // again or dropped (null where there was none), brought back when it is
    // rolled back, since SQLite then brings back their tables.
    struct Savepoint {
        std::string name;
        std::map<std::string, std::unique_ptr<Result>> results;
    };
    std::vector<Savepoint> savepoints_;
    uint32_t nextSavepoint_ = 1;
    // The record of result `name` taken out of results_ (null: none), its
    // fetch settled and its table's description kept for the statements
    // that still name it.
    std::unique_ptr<Result> TakeResult(const std::string& name);
    // The record `was` of result `name` (null: none), which leaves
    // results_: kept by the innermost subtransaction where it is the first
    // of its name there, else released.
    void KeepResult(const std::string& name, std::unique_ptr<Result> was);
    // SUBTRANS ROLLBACK of `sp`, its savepoint rolled back: the records it
    // kept take the places of those made since.
    SqlError BringBackResults(Savepoint& sp);
    std::unique_ptr<PendingExec> pending_;

    // Statement cache: translated plans with their SQLite statements by
    // statement text, shared with the parse ids made from them. Dropped when
    // the catalog, the current user, the date format or (seen from another
    // connection) the schema changes.
    struct Cached {
        std::string text;
        std::shared_ptr<Prepared> prepared;
        int schema = 0;           // schema version the plan was made under
        uint64_t result = 0;      // for a plan on a result table: that table's generation
        uint64_t resultsSeen = 0; // `resultsChanges_` when `result` was last found current
    };
    // The generation of the result table a fetch or DESCRIBE plan reads (0 for
    // other plans, and for a table that is not there): a plan made for one
    // generation is stale once the table is made again or dropped.
    uint64_t ResultGeneration(const Plan& plan) const;
    uint64_t nextResultGeneration_ = 1;
    // Counts every change of the set of result tables (made, dropped): a
    // cached plan checked since the last change needs no look-up.
    uint64_t resultsChanges_ = 0;
    static constexpr std::size_t kCacheSize = 128;
    std::list<Cached> cache_; // most recently used first
    std::unordered_map<std::string_view, std::list<Cached>::iterator> cacheIndex_;
    bool usedResults_ = false; // the translation being made looked at a result table
    // Db::TextRuns() when CheckSchema last read the schema version inside a
    // transaction (0: never).
    uint64_t checkedAt_ = 0;
    // Counts the changes of the current user, its kind or korval-admin's
    // rights (the plans' Prepared::ownedAt).
    uint64_t userChanges_ = 1;
    Stmt schemaStmt_;
};

// The fault injection of ksserver.h, as the session reads it.
std::optional<uint8_t> TakeInjectedDisposition();

} // namespace ks
