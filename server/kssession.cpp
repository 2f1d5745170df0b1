// One connection of the stand-in server: request dispatch and execution.
#include "kssession.h"

#include <filesystem>

#include "kscopy.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>

#include "code_tables.h"
#include "korval_wire.h"
#include "vsp60_bytes.h"

namespace ks {

namespace {

constexpr int kBody = static_cast<int>(kw::kBodySize);

std::string Quote(std::string_view s)
{
    std::string r = "\"";
    for (char c : s) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

// The statement that reads a result table's rows from a row on.
std::string ResultRowsFrom(const std::string& sqlName)
{
    return "SELECT * FROM " + sqlName + " WHERE rowid >= ?1 ORDER BY rowid";
}

// "DROP PARSEID" as the client writes it: upper case, blanks after it (the
// client pads it to 30, compared at once).
bool IsPlainDropParseId(std::string_view text)
{
    constexpr std::string_view kDrop = "DROP PARSEID";
    constexpr std::string_view kPadded = "DROP PARSEID                  ";
    static_assert(kPadded.starts_with(kDrop) && kPadded.find_first_not_of(' ', kDrop.size()) == kPadded.npos);
    if (text == kPadded) return true;
    return text.starts_with(kDrop) &&
           std::all_of(text.begin() + kDrop.size(), text.end(), [](char c) { return c == ' '; });
}

std::string RTrim(std::string s, char fill = ' ')
{
    while (!s.empty() && s.back() == fill) s.pop_back();
    return s;
}

// A count as its 18-digit number. The count of one row, that of every
// single-row statement and fetch, is encoded once.
void PutNumberAt(std::span<uint8_t> at, int64_t v)
{
    static const std::array<uint8_t, kw::kCountNumberBytes> kOne = [] {
        std::array<uint8_t, kw::kCountNumberBytes> one{};
        EncodeInt64DbNumber(1, kw::kCountDigits, 0, one);
        return one;
    }();
    if (v == 1 && at.size() >= kOne.size()) {
        std::copy(kOne.begin(), kOne.end(), at.begin());
        return;
    }
    EncodeInt64DbNumber(v, kw::kCountDigits, 0, at);
}

void PutNumber(std::vector<uint8_t>& out, int64_t v)
{
    const std::size_t at = out.size();
    out.resize(at + kw::kCountNumberBytes);
    PutNumberAt(std::span(out).subspan(at, kw::kCountNumberBytes), v);
}

void PutName(std::vector<uint8_t>& out, std::string_view s, std::size_t n)
{
    out.push_back(kw::kDefChar);
    for (std::size_t i = 0; i < n; ++i) out.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : ' ');
}

// The type of a result column that has no declared type.
ColType GuessType(std::string_view expr)
{
    std::string e;
    for (char c : expr) e += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (e.rfind("COUNT(", 0) == 0) return FixedType(18);
    if (e.rfind("SUM(", 0) == 0 || e.rfind("AVG(", 0) == 0) return FloatType(18);
    if (e == "KS_USER()") return CharType(18);
    if (e == "KS_DATE()") return ColType{SqlType::Date, 0, 0, 0};
    if (e == "KS_TIME()") return ColType{SqlType::Time, 0, 0, 0};
    if (e == "KS_TIMESTAMP()") return ColType{SqlType::Timestamp, 0, 0, 0};
    if (!e.empty() && e.front() == '\'' && e.back() == '\'' && e.size() >= 2)
        return CharType(std::max<int>(1, static_cast<int>(e.size()) - 2));
    if (auto d = DecimalFromText(e)) return d->IsInt64() ? FixedType(18) : FloatType(18);
    if (e.find_first_of("+-*/") != std::string::npos && e.find('\'') == std::string::npos)
        return FloatType(18);
    return CharType(254);
}

} // namespace

// --- internal records ---------------------------------------------------------------

struct Session::Reply {
    int16_t rc = 0;
    int errPos = 0;
    uint16_t warnings = 0;
    std::string errText;
    std::vector<uint8_t> text;
    std::vector<uint8_t> data;

    void Fail(const SqlError& e)
    {
        rc = e.rc;
        errPos = e.pos;
        errText = e.text;
    }
    bool Failed() const { return rc != 0 && rc != kRcRowNotFound; }
};

struct Session::Prepared {
    Plan plan;
    Stmt stmt;
    std::vector<std::string> names; // result columns of a query
    std::vector<ColType> types;
    std::vector<int> pos; // data position of every parameter
    int outputs = 0;      // parameters with io mode OUT
    uint64_t ownedAt = 0; // Session::userChanges_ when every table it uses was found the user's own
    RowItems items;       // of `types`
    // The text part of the parse reply (count and parameter descriptions),
    // made at the first parse and again only when the date format differs:
    // the plan's parameters and positions do not change after Prepare.
    std::vector<uint8_t> paramInfos;
    std::optional<DateFormat> paramInfosFormat;
    // The result table of the plan's name (a fetch), as found when the set
    // of result tables was last at `resultAt` changes.
    Result* result = nullptr;
    std::optional<uint64_t> resultAt;
    // A query that makes a result table: the statement that fills it with
    // the rows of `sql`, kept for the next run (the table's name is the
    // plan's).
    Stmt fill;
};

struct Session::Result {
    TableInfo info;
    std::vector<ColType> types;
    int64_t rows = 0;
    int64_t first = 0; // rows of the last block taken
    int64_t last = 0;
    Stmt fetch;              // the rows from a row number on, in order
    Stmt clear;              // DELETE of every row, made when the table is first made again
    std::string columns;     // the table's text behind CREATE TABLE: its name and columns
    int64_t next = 0;        // the row the fetch statement steps to next, 0 when reset
    uint64_t generation = 0; // new for every table made under the name
    RowItems items;          // of `types`
};

struct Session::PendingExec {
    std::shared_ptr<Prepared> prepared;
    std::vector<BoundValue> in;
    struct Piece {
        int param;
        std::array<uint8_t, 48> descr;
        bool done;
    };
    std::vector<Piece> longs;
};

// --- session ----------------------------------------------------------------------

Session::Session(std::unique_ptr<Db> db, uint32_t number, uint8_t service)
    : db_(std::move(db))
    , service_(service)
{
    // Never four blanks: the client takes a blank id for "nothing prepared".
    id_ = {static_cast<uint8_t>('K'), static_cast<uint8_t>(number & 0xFF),
           static_cast<uint8_t>((number >> 8) & 0xFF), static_cast<uint8_t>((number >> 16) & 0xFF)};
    idWord_ = kw::GetI32(id_, 0);
}

Session::~Session()
{
    SettleFetch();
    pending_.reset();
    prepared_.clear();
    DropStatementCache();
    schemaStmt_.reset();
    results_.clear();
    savepoints_.clear();
    if (db_ && !sqlite3_get_autocommit(db_->handle())) db_->Exec("ROLLBACK");
}

void Session::LogOnAs(const UserRecord& user)
{
    SetUser(user);
    admin_ = true;
    ++userChanges_;
    db_->SetAdmin(true);
}

void Session::SetUser(const UserRecord& user)
{
    connected_ = true;
    connectUser_ = user_ = user.name;
    kind_ = user.kind;
    catalogOwner_ = user.owner;
    ++userChanges_;
    db_->SetCurrentUser(user_);
}

DialectEnv Session::Env()
{
    DialectEnv env;
    env.user = user_;
    env.catalogOwner = catalogOwner_;
    env.findTable = [this](std::string_view o, std::string_view n) { return FindTable(o, n); };
    env.findResult = [this](std::string_view n) {
        usedResults_ = true;
        return FindResultInfo(n);
    };
    return env;
}

const TableInfo* Session::FindTable(std::string_view owner, std::string_view name)
{
    std::string key = std::string(owner) + "." + std::string(name);
    auto it = tables_.find(key);
    if (it != tables_.end()) return it->second.get();
    auto ti = LoadTable(*db_, owner, name);
    auto& slot = tables_[key];
    if (ti) slot = std::make_unique<TableInfo>(std::move(*ti));
    return slot.get();
}

const TableInfo* Session::FindResultInfo(std::string_view name)
{
    auto it = results_.find(std::string(name));
    return it == results_.end() ? nullptr : &it->second->info;
}

void Session::CatalogChanged()
{
    for (auto& [k, v] : tables_)
        if (v) oldTables_.push_back(std::move(v));
    tables_.clear();
    DropStatementCache();
}

void Session::DropStatementCache()
{
    cacheIndex_.clear();
    cache_.clear();
}

// The schema version of the database as this connection sees it; -1 when it
// cannot be read.
int Session::SchemaVersion()
{
    if (!schemaStmt_) {
        SqlError err;
        schemaStmt_ = ks::Prepare(db_->handle(), "PRAGMA schema_version", err);
        if (!schemaStmt_) return -1;
    }
    sqlite3_stmt* s = schemaStmt_.get();
    const int v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_reset(s);
    return v;
}

// Another connection may have changed the schema since the plans of the
// cache were made: then they and the table descriptions are dropped. The
// schema version is read once in a transaction (that of its snapshot), and
// again outside of one. A transaction stays the same while the connection
// has not left it (autocommit) and has run no statement by text, the only
// way into a new one; inside it only this connection's own statements change
// the schema, and those drop the cache themselves.
void Session::CheckSchema()
{
    if (cache_.empty()) return;
    const bool inTransaction = sqlite3_get_autocommit(db_->handle()) == 0;
    if (inTransaction && checkedAt_ == db_->TextRuns()) return;
    const int v = SchemaVersion();
    if (inTransaction && v >= 0) checkedAt_ = db_->TextRuns();
    for (const Cached& c : cache_) {
        if (c.schema != v) {
            CatalogChanged();
            return;
        }
    }
}

uint64_t Session::ResultGeneration(const Plan& plan) const
{
    switch (plan.kind) {
    case StmtKind::Fetch:
    case StmtKind::MFetch:
    case StmtKind::Describe: {
        auto it = results_.find(plan.resultName);
        return it == results_.end() ? 0 : it->second->generation;
    }
    default: return 0;
    }
}

std::shared_ptr<Session::Prepared> Session::PrepareCached(std::string_view text, SqlError& err)
{
    CheckSchema();
    // The most recently used entry stands first: a statement parsed again
    // and again (a loop's) is found there without hashing its text.
    auto entry = cache_.end();
    if (!cache_.empty() && cache_.front().text == text) {
        entry = cache_.begin();
    } else if (auto it = cacheIndex_.find(text); it != cacheIndex_.end()) {
        entry = it->second;
    }
    if (entry != cache_.end()) {
        // The set of result tables is unchanged since the entry was last
        // found good, or its table is still the one it was made for.
        if (entry->resultsSeen == resultsChanges_ ||
            ResultGeneration(entry->prepared->plan) == entry->result) {
            entry->resultsSeen = resultsChanges_;
            if (entry != cache_.begin()) cache_.splice(cache_.begin(), cache_, entry);
            return entry->prepared;
        }
        // Its result table was made again or dropped since.
        cacheIndex_.erase(std::string_view(entry->text));
        cache_.erase(entry);
    }
    usedResults_ = false;
    std::shared_ptr<Prepared> p = Prepare(text, err);
    if (!p) return nullptr;
    // Fetches and DESCRIBE take their types from a result table: they are
    // kept for that table only (its generation). Other statements on a
    // result table depend on it in ways not tracked: those are made every
    // time. CONNECT and CREATE USER are not kept.
    uint64_t result = 0;
    switch (p->plan.kind) {
    case StmtKind::Fetch:
    case StmtKind::MFetch:
    case StmtKind::Describe:
        result = ResultGeneration(p->plan);
        if (result == 0) return p;
        break;
    case StmtKind::Connect:
    case StmtKind::CreateUser:
    case StmtKind::AlterPassword:
    case StmtKind::CreateDbproc:
    case StmtKind::Dbproc: return p;
    default:
        if (usedResults_) return p;
        break;
    }
    if (cache_.size() >= kCacheSize) {
        cacheIndex_.erase(cache_.back().text);
        cache_.pop_back();
    }
    cache_.push_front(Cached{std::string(text), p, SchemaVersion(), result, resultsChanges_});
    cacheIndex_.emplace(cache_.front().text, cache_.begin());
    return p;
}

SqlError Session::EnsureTransaction()
{
    if (sqlite3_get_autocommit(db_->handle())) return db_->RunKept("BEGIN");
    return {};
}

SqlError Session::Commit()
{
    savepoints_.clear();
    if (!sqlite3_get_autocommit(db_->handle())) return db_->RunKept("COMMIT");
    return {};
}

void Session::DropValueLongs()
{
    for (uint32_t id : valueLongs_) longs_.erase(id);
    valueLongs_.clear();
}

std::unique_ptr<Session::Result> Session::TakeResult(const std::string& name)
{
    auto old = results_.find(name);
    if (old == results_.end()) return nullptr;
    if (openFetch_ == old->second.get()) SettleFetch();
    oldTables_.push_back(std::make_unique<TableInfo>(old->second->info));
    std::unique_ptr<Result> was = std::move(old->second);
    results_.erase(old);
    return was;
}

void Session::KeepResult(const std::string& name, std::unique_ptr<Result> was)
{
    if (savepoints_.empty()) return;
    savepoints_.back().results.try_emplace(name, std::move(was));
}

SqlError Session::BringBackResults(Savepoint& sp)
{
    if (sp.results.empty()) return {};
    SettleFetch();
    for (auto& [name, was] : sp.results) {
        TakeResult(name);
        if (!was) continue;
        // The statements may have gone to the record made after it, with
        // the table it emptied for that one.
        was->next = 0;
        if (!was->fetch) {
            SqlError err;
            was->fetch = ks::Prepare(db_->handle(), ResultRowsFrom(was->info.sqlName), err);
            if (!was->fetch) return err;
        } else {
            sqlite3_reset(was->fetch.get());
        }
        results_[name] = std::move(was);
    }
    ++resultsChanges_;
    return {};
}

void Session::SettleFetch()
{
    if (!openFetch_) return;
    sqlite3_reset(openFetch_->fetch.get());
    openFetch_->next = 0;
    openFetch_ = nullptr;
}

void Session::DropResults()
{
    SettleFetch();
    for (auto& [name, res] : results_) {
        res->fetch.reset();
        res->clear.reset();
        db_->Exec("DROP TABLE IF EXISTS temp." + Quote("RESULT." + name));
    }
    results_.clear();
    ++resultsChanges_;
}

bool Session::OwnsEveryUse(const Plan& plan) const
{
    if (admin_) return true;
    if (plan.kind == StmtKind::Ddl && kind_ == UserKind::Standard) return false;
    return std::all_of(plan.uses.begin(), plan.uses.end(),
                       [this](const TableUse& u) { return u.owner == user_; });
}

// A user reads and writes the objects of their own schema, others' only with
// a right granted to them or to PUBLIC; objects are created, altered, dropped
// and granted by their owner only (DDL needs RESOURCE or more). korval-admin
// may do everything.
SqlError Session::CheckRights(const Plan& plan)
{
    if (admin_) return {};
    if (plan.kind == StmtKind::Ddl && kind_ == UserKind::Standard)
        return Err(kRcMissingPrivilege, 1, "Missing privilege: RESOURCE");
    for (const TableUse& u : plan.uses) {
        if (u.owner == user_) continue;
        if (u.right != Right::Owner && HasPrivilege(*db_, u.owner, u.name, user_, u.right)) continue;
        return Err(kRcMissingPrivilege, u.pos, "Missing privilege");
    }
    return {};
}

void Session::Grant(const Plan& plan, Reply& r)
{
    const TableUse& object = plan.uses.front();
    const bool grant = plan.kind == StmtKind::Grant;
    for (Right right : plan.rights) {
        // The catalog tables are written by their owner and korval-admin alone.
        if (grant && right != Right::Select && object.table && object.table->catalog && !admin_)
            return r.Fail(Err(kRcMissingPrivilege, object.pos, "Missing privilege"));
        for (const std::string& who : plan.grantees) {
            if (who != "PUBLIC" && !FindUser(*db_, who))
                return r.Fail(Err(kRcUnknownUser, 1, "Unknown user name: " + who));
            if (SqlError e = SetPrivilege(*db_, object.owner, object.name, who, right, grant))
                return r.Fail(e);
        }
    }
}

std::optional<std::string> Session::Unscramble(std::span<const uint8_t> b)
{
    if (b.size() < 24) return std::nullopt;
    if (std::all_of(b.begin(), b.begin() + 24, [](uint8_t x) { return x == 0; })) return std::nullopt;
    const PwScrambleConstants& c = kPwScramble;
    std::array<uint32_t, 6> v{};
    for (int k = 0; k < 6; ++k) {
        uint32_t w = uint32_t{b[4 * k]} | (uint32_t{b[4 * k + 1]} << 8) | (uint32_t{b[4 * k + 2]} << 16) |
                     (uint32_t{b[4 * k + 3]} << 24);
        if (w & 1u) w = 0u - w; // odd values were negated; negating keeps the parity
        v[static_cast<std::size_t>(k)] = w;
    }
    auto mod = [&](uint32_t x) {
        int32_t r = static_cast<int32_t>(x) % c.modulus;
        return static_cast<uint32_t>(r < 0 ? r + c.modulus : r);
    };
    std::array<uint32_t, 6> f = v; // undo the backward pass (it read values already final)
    for (int k = 0; k < 6; ++k) {
        uint32_t q = k >= 4 ? static_cast<uint32_t>(c.charMul2) : v[static_cast<std::size_t>(k + 1)];
        f[static_cast<std::size_t>(k)] =
            v[static_cast<std::size_t>(k)] - mod(q) * static_cast<uint32_t>(c.backwardMul);
    }
    std::array<uint32_t, 6> g = f; // undo the forward pass
    for (int k = 0; k < 6; ++k) {
        uint32_t p = k == 0 ? static_cast<uint32_t>(c.charMul1) : f[static_cast<std::size_t>(k - 1)];
        g[static_cast<std::size_t>(k)] =
            f[static_cast<std::size_t>(k)] - mod(p) * static_cast<uint32_t>(c.forwardMul);
    }
    auto inv8 = [](uint32_t odd) { // inverse of an odd number modulo 256
        uint32_t x = 1;
        for (int i = 0; i < 8; ++i) x *= 2 - odd * x;
        return x & 0xFF;
    };
    const auto m1 = static_cast<uint32_t>(c.charMul1);
    const auto m2 = static_cast<uint32_t>(c.charMul2);
    const auto m3 = static_cast<uint32_t>(c.charMul3);
    std::array<unsigned char, 18> clear{};
    for (int k = 0; k < 6; ++k) {
        uint32_t s = g[static_cast<std::size_t>(k)];
        uint32_t ch3 = ((s & 0xFF) * inv8(m3)) & 0xFF;
        s -= ch3 * m3;
        uint32_t ch2 = (((s >> 8) & 0xFF) * inv8(m2 >> 8)) & 0xFF;
        s -= ch2 * m2;
        uint32_t ch1 = (((s >> 16) & 0xFF) * inv8(m1 >> 16)) & 0xFF;
        clear[static_cast<std::size_t>(3 * k)] = static_cast<unsigned char>(ch1);
        clear[static_cast<std::size_t>(3 * k + 1)] = static_cast<unsigned char>(ch2);
        clear[static_cast<std::size_t>(3 * k + 2)] = static_cast<unsigned char>(ch3);
    }
    // Bytes that no password scrambles to are refused.
    std::array<unsigned char, 24> again{};
    s60pwscramble(clear, again);
    if (!std::equal(again.begin(), again.end(), b.begin())) return std::nullopt;
    std::string r(reinterpret_cast<const char*>(clear.data()), clear.size());
    std::fill(clear.begin(), clear.end(), 0);
    return RTrim(r);
}

// --- the request ---------------------------------------------------------------------

int32_t Session::ErrorReply(std::span<uint8_t> packet, const SqlError& e)
{
    auto p = packet.first<kw::kPacketSize>();
    kw::Header h = kw::ReadHeader(p);
    h.returnCode = e.rc;
    h.errorPosition = static_cast<int16_t>(e.pos);
    const auto n = std::min<std::size_t>(e.text.size(), 200);
    std::copy_n(e.text.begin(), n, p.begin() + kw::kOffBody);
    h.textLength = static_cast<int16_t>(n);
    h.dataLength = 0;
    kw::WriteHeader(p, h);
    return kw::PacketLength(h.textLength, 0);
}

int32_t Session::Handle(std::span<uint8_t> packet, int32_t length)
{
    if (packet.size() < kw::kPacketSize) return 0;
    // The reply's buffers are those of the last request: cleared, not freed.
    if (!spareReply_) {
        spareReply_ = std::make_unique<Reply>();
        spareReply_->data.reserve(256); // the usual reply in one allocation
    }
    Reply& r = *spareReply_;
    r.rc = 0;
    r.errPos = 0;
    r.warnings = 0;
    r.errText.clear();
    r.text.clear();
    r.data.clear();
    auto p = packet.first<kw::kPacketSize>();
    // The header fields a request is answered by; the others stay as they are.
    struct {
        int16_t kind, textLength, dataLength, returnCode;
    } h{kw::GetI16(p, kw::kOffKind), kw::GetI16(p, kw::kOffTextLength), kw::GetI16(p, kw::kOffDataLength),
        kw::GetI16(p, kw::kOffReturnCode)};
    if (length < static_cast<int32_t>(kw::kHeaderSize) || length > static_cast<int32_t>(kw::kPacketSize) ||
        !kw::LengthsFit(h.textLength, h.dataLength) || kw::PacketLength(h.textLength, h.dataLength) > length)
        return ErrorReply(packet, Err(kRcBadRequest, 1, "Invalid request: lengths do not fit the packet"));
    if (p[kw::kOffByteOrder] != kw::kByteOrderLsbFirst)
        return ErrorReply(packet, Err(kRcBadRequest, 1, "Invalid request: byte order not supported"));
    // Only the bytes sent belong to the request: the rest of the packet may
    // hold anything (the transport copies just the request).
    std::span<const uint8_t> body(p.data() + kw::kOffBody,
                                  static_cast<std::size_t>(length) - kw::kHeaderSize);
    auto text = body.first(static_cast<std::size_t>(h.textLength));
    auto data = body.subspan(static_cast<std::size_t>(h.textLength), static_cast<std::size_t>(h.dataLength));
    std::string_view textView(reinterpret_cast<const char*>(text.data()), text.size());
    if (!connected_) {
        SqlError err;
        Plan plan = Translate(textView, Env(), err);
        if (err)
            r.Fail(err);
        else if (plan.kind != StmtKind::Connect)
            r.Fail(Err(kRcNotConnected, 1, "Not connected: CONNECT first"));
        else
            Connect(plan, data, r);
    } else {
        switch (h.kind) {
        case 1: Parse(textView, r); break;
        case 4:
            if (IsCopyCommand(textView)) {
                SettleFetch();
                Copy(h.kind, false, textView, text, data, r);
            } else {
                Direct(textView, data, body, r);
            }
            break;
        case 5:
        case 6:
        case 7:
        case 8:
            SettleFetch();
            Copy(h.kind, h.returnCode == -1, textView, text, data, r);
            break;
        case 2: Execute(text, data, body, r); break;
        case 500:
        case 501:
        case 502:
        case 503:
        case 504: RecordRequest(h.kind, text, r); break;
        case 28:
            SettleFetch();
            PutLong(data, body, r);
            break;
        case 29:
            SettleFetch();
            GetLong(data, r);
            break;
        default:
            if (h.kind == 9 && text.empty()) break; // the empty request before the code tables
            Direct(textView, data, body, r);
        }
    }
    if (r.rc != 0 && r.rc != kRcRowNotFound) {
        return ErrorReply(packet, Err(r.rc, r.errPos, r.errText));
    }
    if (r.text.size() + r.data.size() > kw::kBodySize)
        return ErrorReply(packet, Err(kRcValueTooLong, 1, "Reply does not fit the packet"));
    std::copy(r.text.begin(), r.text.end(), p.begin() + kw::kOffBody);
    std::copy(r.data.begin(), r.data.end(),
              p.begin() + kw::kOffBody + static_cast<std::ptrdiff_t>(r.text.size()));
    int16_t textLength = static_cast<int16_t>(r.text.size());
    if (r.rc == kRcRowNotFound && r.text.empty() && r.data.empty()) {
        const std::string_view t = "Row not found";
        std::copy(t.begin(), t.end(), p.begin() + kw::kOffBody);
        textLength = static_cast<int16_t>(t.size());
    }
    const auto dataLength = static_cast<int16_t>(r.data.size());
    // The other header fields stay as the request had them.
    kw::PutI16(p, kw::kOffTextLength, textLength);
    kw::PutI16(p, kw::kOffDataLength, dataLength);
    kw::PutI16(p, kw::kOffReturnCode, r.rc);
    kw::PutI16(p, kw::kOffErrorPos, static_cast<int16_t>(r.rc == 0 ? r.warnings : r.errPos));
    return kw::PacketLength(textLength, dataLength);
}

void Session::Connect(const Plan& plan, std::span<const uint8_t> data, Reply& r)
{
    // The data part: 0x00 and the scrambled password at data position 1.
    const SqlError refused = Err(kRcBadLogon, 1, "Unknown user name/password combination");
    if (data.size() < 25) return r.Fail(refused);
    auto clear = Unscramble(data.subspan(1, 24));
    auto user = FindUser(*db_, plan.text1);
    bool ok = clear && user && PasswordMatches(*user, *clear);
    if (clear) std::fill(clear->begin(), clear->end(), '\0');
    if (!ok) return r.Fail(refused);
    if (service_ == 2 && user->kind != UserKind::Dba && user->kind != UserKind::SuperDba)
        return r.Fail(Err(kRcMissingPrivilege, 1, "Missing privilege: utility session"));
    SetUser(*user);
    // The reply items: local owner, catalog owner, user kind, server user,
    // code type, then the four code tables of an ASCII session.
    PutName(r.text, LocalOwner(*db_), 18);
    PutName(r.text, catalogOwner_, 18);
    PutName(r.text, UserKindName(kind_), 8);
    PutName(r.text, user_, 18);
    r.text.push_back(kw::kDefNumber);
    r.text.push_back(kCodeAscii);
    r.text.push_back(kw::kDefNumber);
    const CodeTables tables;
    for (int t = 0; t < 4; ++t)
        r.text.insert(r.text.end(), tables.table[static_cast<std::size_t>(t)].begin(),
                      tables.table[static_cast<std::size_t>(t)].end());
}

// --- parse and execute ------------------------------------------------------------------

std::unique_ptr<Session::Prepared> Session::Prepare(std::string_view text, SqlError& err)
{
    auto p = std::make_unique<Prepared>();
    p->plan = Translate(text, Env(), err);
    if (err) return nullptr;
    if ((err = CheckRights(p->plan))) return nullptr;
    Plan& plan = p->plan;
    if (plan.kind == StmtKind::Dbproc) {
        if ((err = LoadDbproc(plan))) return nullptr;
        // One data position per parameter, the same in the request (IN,
        // INOUT) and in the reply (OUT, INOUT).
        int at = 1;
        for (const auto& q : plan.params) {
            p->pos.push_back(at);
            at += q.type.ValueLength(format_) + 1;
        }
        return p;
    }
    if (plan.kind == StmtKind::Query || plan.kind == StmtKind::Dml || plan.kind == StmtKind::FRead ||
        plan.kind == StmtKind::OpenColumn) {
        p->stmt = ks::Prepare(db_->handle(), plan.sql, err);
        if (!p->stmt) return nullptr;
    }
    if (plan.kind == StmtKind::Query) {
        if (SqlError e = DescribeStmt(*p)) {
            err = e;
            return nullptr;
        }
    }
    // Fetches take their output types from the result table.
    if (plan.kind == StmtKind::Fetch || plan.kind == StmtKind::MFetch || plan.kind == StmtKind::Describe) {
        auto it = results_.find(plan.resultName);
        if (it == results_.end()) {
            err = Err(kRcUnknownResult, 1, "Unknown result table");
            return nullptr;
        }
        p->types = it->second->types;
        for (const auto& c : it->second->info.columns) p->names.push_back(c.name);
    }
    if (plan.kind == StmtKind::MFetch) {
        // Every column is an output of the fetch.
        std::vector<Param> params;
        for (const auto& q : plan.params)
            if (q.io == 0) params.push_back(q);
        for (std::size_t i = 0; i < p->types.size(); ++i) {
            Param o;
            o.io = 1;
            o.type = p->types[i];
            o.name = p->names[i];
            params.push_back(o);
        }
        plan.params = params;
    } else {
        std::size_t out = 0;
        for (auto& q : plan.params)
            if (q.io == 1 && out < p->types.size() &&
                (plan.kind == StmtKind::Query || plan.kind == StmtKind::Fetch))
                q.type = p->types[out++];
    }
    // Data positions: inputs in the request and outputs in the reply are
    // counted apart, each from position 1.
    int inPos = 1;
    int outPos = 1;
    for (const auto& q : plan.params) {
        const int len = q.type.ValueLength(format_) + 1;
        if (q.io == 1) ++p->outputs;
        if (q.io == 0) {
            p->pos.push_back(inPos);
            inPos += len;
        } else {
            // FREAD leaves one byte before its buffer for the LENGTH parameter.
            if (plan.kind == StmtKind::FRead && &q == &plan.params.back()) ++outPos;
            p->pos.push_back(outPos);
            outPos += len;
        }
    }
    return p;
}

SqlError Session::DescribeStmt(Prepared& p)
{
    sqlite3_stmt* s = p.stmt.get();
    const int n = sqlite3_column_count(s);
    p.names.clear();
    p.types.clear();
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(s, i);
        const char* decl = sqlite3_column_decltype(s, i);
        std::string nm = name ? name : "EXPRESSION";
        auto ty = decl ? ParseDeclText(decl) : std::nullopt;
        p.types.push_back(ty ? *ty : GuessType(nm));
        for (char& c : nm) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        p.names.push_back(nm);
    }
    return {};
}

void Session::Parse(std::string_view text, Reply& r)
{
    SqlError err;
    auto p = PrepareCached(text, err);
    if (!p) return r.Fail(err);
    const Plan& plan = p->plan;
    uint8_t disposition = 2; // send it again as a direct statement
    switch (plan.kind) {
    case StmtKind::Query:
    case StmtKind::Dml:
    case StmtKind::Fetch:
    case StmtKind::MFetch:
    case StmtKind::FRead:
    case StmtKind::ReadColumn:
    case StmtKind::OpenColumn:
    case StmtKind::WriteColumn:
    case StmtKind::CloseColumn:
    case StmtKind::Describe:
    case StmtKind::ShowSysdba:
    case StmtKind::ShowValues:
    case StmtKind::Dbproc: disposition = 0; break;
    default: break;
    }
    if (auto injected = TakeInjectedDisposition()) disposition = *injected;
    const std::vector<uint8_t>& infos = ParamInfos(*p);
    r.text.assign(infos.begin(), infos.end());
    const uint32_t no = nextParse_++;
    std::array<uint8_t, kParseIdSize> pid{};
    std::copy(id_.begin(), id_.end(), pid.begin());
    kw::PutI32(pid, 4, static_cast<int32_t>(no));
    pid[8] = ' ';
    pid[9] = ' ';
    pid[10] = disposition;
    pid[11] = ' ';
    r.data.assign(pid.begin(), pid.end());
    if (disposition == 0) KeepParseId(no, std::move(p));
}

// The count and the description of every parameter, in text order.
const std::vector<uint8_t>& Session::ParamInfos(Prepared& p) const
{
    return p.paramInfosFormat == format_ ? p.paramInfos : MakeParamInfos(p);
}

const std::vector<uint8_t>& Session::MakeParamInfos(Prepared& p) const
{
    const std::vector<Param>& params = p.plan.params;
    constexpr auto kInfo = static_cast<std::size_t>(kw::kParamInfoSize);
    std::vector<uint8_t>& out = p.paramInfos;
    out.assign(2 + kInfo * params.size(), 0);
    kw::PutI16(out, 0, static_cast<int16_t>(params.size()));
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Param& q = params[i];
        PutParamInfo(std::span(out).subspan(2 + kInfo * i, kInfo), q.type, q.io, q.nullable, p.pos[i],
                     format_);
    }
    p.paramInfosFormat = format_;
    return out;
}

// The parse id in the data part, when it is one of this connection.
void Session::DropParseIdOf(std::span<const uint8_t> data)
{
    if (data.size() >= kParseIdSize && IsOwnId(data)) DropParseId(static_cast<uint32_t>(kw::GetI32(data, 4)));
}

Session::KeptParse* Session::FindParseId(uint32_t no)
{
    // Mostly the id made last (a statement parsed and run at once).
    if (!prepared_.empty() && prepared_.back().no == no) return &prepared_.back();
    auto it = std::lower_bound(prepared_.begin(), prepared_.end(), no,
                               [](const KeptParse& k, uint32_t n) { return k.no < n; });
    return it != prepared_.end() && it->no == no ? &*it : nullptr;
}

void Session::KeepParseId(uint32_t no, std::shared_ptr<Prepared> p)
{
    // Parse numbers grow: the new id normally goes last, without a search.
    if (prepared_.size() < kMaxParseIds && !prepared_.empty() && prepared_.back().no < no) {
        prepared_.push_back(KeptParse{no, ++parseClock_, std::move(p)});
        return;
    }
    if (prepared_.size() >= kMaxParseIds) {
        const auto oldest =
            std::min_element(prepared_.begin(), prepared_.end(),
                             [](const KeptParse& a, const KeptParse& b) { return a.used < b.used; });
        prepared_.erase(oldest);
    }
    if (prepared_.capacity() == 0) prepared_.reserve(kMaxParseIds);
    // After the counter wraps the new id goes to its place.
    auto at = std::lower_bound(prepared_.begin(), prepared_.end(), no,
                               [](const KeptParse& k, uint32_t n) { return k.no < n; });
    if (at != prepared_.end() && at->no == no) {
        *at = KeptParse{no, ++parseClock_, std::move(p)};
        return;
    }
    prepared_.insert(at, KeptParse{no, ++parseClock_, std::move(p)});
}

void Session::DropParseId(uint32_t no)
{
    // The id dropped is mostly the one made last (a statement parsed, run
    // and dropped).
    if (!prepared_.empty() && prepared_.back().no == no) {
        prepared_.pop_back();
        return;
    }
    if (KeptParse* k = FindParseId(no)) prepared_.erase(prepared_.begin() + (k - prepared_.data()));
}

void Session::Execute(std::span<const uint8_t> text, std::span<const uint8_t> data,
                      std::span<const uint8_t> body, Reply& r)
{
    auto unknown = [&r] { r.Fail(Err(kw::kRcParseIdUnknown, 1, "Parse id unknown: prepare again")); };
    if (text.size() != kParseIdSize || !IsOwnId(text)) return unknown();
    KeptParse* found = FindParseId(static_cast<uint32_t>(kw::GetI32(text, 4)));
    if (found == nullptr) return unknown();
    found->used = ++parseClock_;
    // Nothing that runs the statement drops or replaces a kept parse id, so
    // the plan is used through the entry (without a reference of its own).
    Prepared& p = *found->prepared;
    // The input values reuse the buffers of the last execute (nothing that
    // runs the statement executes another).
    std::vector<BoundValue>& in = spareInputs_;
    std::vector<int> pendingLongs;
    std::vector<std::array<uint8_t, 48>> descrs;
    if (static_cast<std::size_t>(p.outputs) == p.plan.params.size())
        in.resize(p.plan.params.size()); // a plan of outputs only (a fetch INTO) reads no value
    else if (SqlError e = ReadInputs(p, data, body, true, in, pendingLongs, descrs))
        return r.Fail(e);
    fetchRows_ = data.size() >= 2 ? kw::GetI16(data, 0) : 1;
    if (!pendingLongs.empty()) {
        // The rest of the LONG values follows in write requests; the statement
        // runs when they are complete.
        pending_ = std::make_unique<PendingExec>();
        pending_->prepared = found->prepared;
        pending_->in = std::move(in);
        PutResultCount(r, -1);
        r.data.resize(r.data.size() + 2);
        kw::PutI16(r.data, r.data.size() - 2, static_cast<int16_t>(pendingLongs.size()));
        for (std::size_t k = 0; k < pendingLongs.size(); ++k) {
            PendingExec::Piece piece{pendingLongs[k], descrs[k], false};
            std::copy(id_.begin(), id_.end(), piece.descr.begin());
            kw::PutI32(piece.descr, 4, static_cast<int32_t>(k));
            pending_->longs.push_back(piece);
            r.data.push_back(kw::kMarkerLong);
            r.data.insert(r.data.end(), piece.descr.begin(), piece.descr.end());
        }
        return;
    }
    Run(p, in, r);
}

void Session::Direct(std::string_view text, std::span<const uint8_t> data, std::span<const uint8_t> body,
                     Reply& r)
{
    // DROP PARSEID ends every statement with host variables: the text the
    // client sends (upper case, blank-padded) is known without translating
    // it, and the drop reads no table and runs nothing.
    if (IsPlainDropParseId(text)) return DropParseIdOf(data);
    SqlError err;
    const std::shared_ptr<Prepared> p = PrepareCached(text, err);
    if (!p) return r.Fail(err);
    const Plan& plan = p->plan;
    switch (plan.kind) {
    case StmtKind::DropParseId: return DropParseIdOf(data);
    case StmtKind::SetLanguage: {
        std::string lang = plan.text1;
        if (lang.empty() && data.size() >= 4) lang.assign(reinterpret_cast<const char*>(data.data() + 1), 3);
        if (!lang.empty()) language_ = RTrim(lang);
        return;
    }
    case StmtKind::CreateUser: {
        if (kind_ != UserKind::Dba && kind_ != UserKind::SuperDba)
            return r.Fail(Err(kRcMissingPrivilege, 1, "Missing privilege: DBA"));
        auto newKind = ParseUserKind(plan.userKind).value_or(UserKind::Standard);
        if (newKind == UserKind::Dba && kind_ != UserKind::SuperDba)
            return r.Fail(Err(kRcMissingPrivilege, 1, "Missing privilege: SUPERDBA"));
        if (data.size() < 25) return r.Fail(Err(kRcBadParameter, 1, "Missing password"));
        auto clear = Unscramble(data.subspan(1, 24));
        if (!clear) return r.Fail(Err(kRcBadParameter, 1, "Invalid password"));
        if (FindUser(*db_, plan.text1)) return r.Fail(Err(kRcDuplicateTable, 1, "Duplicate user name"));
        UserRecord u{plan.text1, newKind, catalogOwner_, {}};
        SqlError e = StoreUser(*db_, u, *clear);
        std::fill(clear->begin(), clear->end(), '\0');
        if (e) r.Fail(e);
        return;
    }
    case StmtKind::AlterPassword: {
        // Users change their own password; another user's takes a DBA, and
        // a DBA's or SUPERDBA's takes a SUPERDBA.
        const std::string target = plan.text1.empty() ? user_ : plan.text1;
        auto u = FindUser(*db_, target);
        if (!u) return r.Fail(Err(kRcUnknownUser, 1, "Unknown user name"));
        if (u->name != user_) {
            const bool dba = kind_ == UserKind::Dba || kind_ == UserKind::SuperDba;
            const bool high = u->kind == UserKind::Dba || u->kind == UserKind::SuperDba;
            if (!dba || (high && kind_ != UserKind::SuperDba))
                return r.Fail(Err(kRcMissingPrivilege, 1, "Missing privilege: DBA"));
        }
        if (data.size() < 25) return r.Fail(Err(kRcBadParameter, 1, "Missing password"));
        auto clear = Unscramble(data.subspan(1, 24));
        if (!clear) return r.Fail(Err(kRcBadParameter, 1, "Invalid password"));
        SqlError e = StoreUser(*db_, *u, *clear);
        std::fill(clear->begin(), clear->end(), '\0');
        if (e) r.Fail(e);
        return;
    }
    default: break;
    }
    std::vector<BoundValue> in;
    std::vector<int> pendingLongs;
    std::vector<std::array<uint8_t, 48>> descrs;
    if (p->plan.kind == StmtKind::MFetch)
        fetchRows_ = data.size() >= 2 ? kw::GetI16(data, 0) : 1;
    else if (SqlError e = ReadInputs(*p, data, body, false, in, pendingLongs, descrs))
        return r.Fail(e);
    if (!pendingLongs.empty())
        return r.Fail(Err(kRcBadParameter, 1, "LONG values in pieces need a parsed statement"));
    Run(*p, in, r);
}

// Reads the values of the input parameters: at the positions of the parse
// reply (execute), or one after the other (a direct statement).
SqlError Session::ReadInputs(const Prepared& p, std::span<const uint8_t> data, std::span<const uint8_t> body,
                             bool atPositions, std::vector<BoundValue>& in, std::vector<int>& pendingLongs,
                             std::vector<std::array<uint8_t, 48>>& descrs)
{
    const Plan& plan = p.plan;
    in.resize(plan.params.size());
    // A plan of outputs only (a fetch INTO) reads no value.
    if (static_cast<std::size_t>(p.outputs) == plan.params.size()) return {};
    // Every value NULL; the strings keep their buffers for the next execute.
    for (BoundValue& v : in) {
        v.kind = BoundValue::Kind::Null;
        v.i = 0;
        v.d = 0;
        v.s.clear();
    }
    int seq = 1;
    for (std::size_t i = 0; i < plan.params.size(); ++i) {
        const Param& q = plan.params[i];
        if (q.io == 1) continue; // outputs; INOUT (2) is an input too
        const int len = q.type.ValueLength(format_);
        int pos = atPositions ? p.pos[i] : seq;
        if (plan.kind == StmtKind::MFetch && atPositions) pos += 2;
        seq += len + 1;
        const auto off = static_cast<std::size_t>(pos - 1);
        if (pos < 1 || off >= data.size()) continue; // not sent: NULL
        const uint8_t def = data[off];
        const std::size_t avail = std::min<std::size_t>(static_cast<std::size_t>(len), data.size() - off - 1);
        auto bytes = data.subspan(off + 1, avail);
        BoundValue& v = in[i];
        const ColType& t = q.type;
        if (t.type == SqlType::Boolean) { // the client writes no defined byte here
            v.kind = BoundValue::Kind::Int;
            v.i = !bytes.empty() && bytes[0] != 0;
            continue;
        }
        if (def == kw::kDefNull) continue;
        if (t.IsNumber()) {
            if (DecodeIntDbNumber(bytes, v.i)) { // the common case: an integer, without the digit text
                v.kind = BoundValue::Kind::Int;
                continue;
            }
            auto d = DecodeDbNumber(bytes);
            if (!d) return Err(kRcInvalidNumber, q.textPos, "Invalid numeric parameter value");
            if (d->IsInt64()) {
                v.kind = BoundValue::Kind::Int;
                v.i = d->ToInt64();
            } else {
                v.kind = BoundValue::Kind::Real;
                v.d = d->ToDouble();
            }
            continue;
        }
        if (t.IsLong()) {
            if (def == kw::kMarkerLong) {
                if (bytes.size() < 48) return Err(kRcBadParameter, q.textPos, "Invalid LONG descriptor");
                std::array<uint8_t, 48> d{};
                std::copy_n(bytes.begin(), 48, d.begin());
                const uint8_t state = d[kw::kDescrOffState];
                const int dpos = kw::GetI16(d, kw::kDescrOffDataPos);
                const int dlen = kw::GetI16(d, kw::kDescrOffDataLen);
                v.kind = t.type == SqlType::LongByte ? BoundValue::Kind::Blob : BoundValue::Kind::Text;
                if (state <= kw::kLongLast && dlen > 0) {
                    if (dpos < 1 || dpos - 1 + dlen > kBody ||
                        static_cast<std::size_t>(dpos - 1 + dlen) > body.size())
                        return Err(kRcBadParameter, q.textPos, "LONG piece outside the packet");
                    v.s.assign(reinterpret_cast<const char*>(body.data()) + dpos - 1,
                               static_cast<std::size_t>(dlen));
                }
                if (state != kw::kLongWhole && state != kw::kLongLast) {
                    pendingLongs.push_back(static_cast<int>(i));
                    descrs.push_back(d);
                }
                continue;
            }
            const char fill = static_cast<char>(def);
            v.kind = t.type == SqlType::LongByte ? BoundValue::Kind::Blob : BoundValue::Kind::Text;
            v.s = RTrim(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), fill);
            continue;
        }
        std::string s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (t.type == SqlType::CharByte) {
            v.kind = BoundValue::Kind::Blob;
            v.s = RTrim(s, '\0');
        } else if (t.IsDateTime()) {
            s = RTrim(s);
            v.kind = BoundValue::Kind::Text;
            if (s.empty())
                v.s = s;
            else if (auto n = NormalizeDateTime(t.type, s))
                v.s = *n;
            else
                return Err(kRcInvalidDateTime, q.textPos, "Invalid date or time value");
        } else {
            v.kind = BoundValue::Kind::Text;
            v.s = RTrim(s);
        }
    }
    return {};
}

SqlError Session::Bind(sqlite3_stmt* s, const Prepared& p, const std::vector<BoundValue>& in)
{
    // Every run binds the same parameters of the plan again, each of them
    // (NULL too): no binding of an earlier run survives, so there is nothing
    // to clear first. Every run resets its statement when it is done with
    // it; one left on a row is reset here.
    if (sqlite3_stmt_busy(s)) sqlite3_reset(s);
    for (std::size_t i = 0; i < p.plan.params.size(); ++i) {
        const Param& q = p.plan.params[i];
        if (q.io != 0 || q.sqlIndex == 0) continue;
        const BoundValue& v = in[i];
        int rc = SQLITE_OK;
        switch (v.kind) {
        case BoundValue::Kind::Null: rc = sqlite3_bind_null(s, q.sqlIndex); break;
        case BoundValue::Kind::Int: rc = sqlite3_bind_int64(s, q.sqlIndex, v.i); break;
        case BoundValue::Kind::Real: rc = sqlite3_bind_double(s, q.sqlIndex, v.d); break;
        case BoundValue::Kind::Text:
            rc = sqlite3_bind_text(s, q.sqlIndex, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
            break;
        case BoundValue::Kind::Blob:
            rc = sqlite3_bind_blob(s, q.sqlIndex, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
            break;
        }
        if (rc != SQLITE_OK && rc != SQLITE_RANGE) return SqliteError(db_->handle(), rc);
    }
    return {};
}

// --- running plans ---------------------------------------------------------------------

void Session::Run(Prepared& p, std::vector<BoundValue>& in, Reply& r)
{
    Plan& plan = p.plan;
    if (plan.kind != StmtKind::Fetch && plan.kind != StmtKind::MFetch) SettleFetch();
    // Rights again: the plan may be older than a REVOKE. A statement on the
    // user's own tables needs no look-up (the usual case), and once found so
    // it stays so while the user is the same.
    if (p.ownedAt != userChanges_) {
        if (OwnsEveryUse(plan))
            p.ownedAt = userChanges_;
        else if (SqlError e = CheckRights(plan))
            return r.Fail(e);
    }
    if (plan.touchesData && plan.kind != StmtKind::Commit && plan.kind != StmtKind::Rollback) {
        // A read without locks that starts the transaction also ends it, so
        // that it pins no snapshot for the statements after it.
        if (plan.lockFree && sqlite3_get_autocommit(db_->handle()) && savepoints_.empty()) {
            struct EndRead {
                Session& session;
                ~EndRead()
                {
                    if (sqlite3_txn_state(session.db_->handle(), "main") != SQLITE_TXN_WRITE)
                        session.Commit();
                }
            } endRead{*this};
            if (SqlError e = EnsureTransaction()) return r.Fail(e);
            return RunPlan(p, in, r);
        }
        if (SqlError e = EnsureTransaction()) return r.Fail(e);
    }
    RunPlan(p, in, r);
}

void Session::RunPlan(Prepared& p, std::vector<BoundValue>& in, Reply& r)
{
    Plan& plan = p.plan;
    switch (plan.kind) {
    case StmtKind::Query: return RunQuery(p, in, r);
    case StmtKind::Dml: {
        if (SqlError e = Bind(p.stmt.get(), p, in)) return r.Fail(e);
        int rc = sqlite3_step(p.stmt.get());
        sqlite3_reset(p.stmt.get());
        if (rc != SQLITE_DONE) return r.Fail(SqliteError(db_->handle(), rc));
        const int64_t n = sqlite3_changes64(db_->handle());
        PutResultCount(r, n);
        if (n == 0) r.rc = kRcRowNotFound;
        return;
    }
    case StmtKind::Ddl: {
        SqlError e = db_->Exec(plan.sql);
        CatalogChanged();
        if (!e && (plan.sql.starts_with("DROP TABLE") || plan.sql.starts_with("DROP VIEW")))
            e = DropPrivileges(*db_, plan.uses.front().owner, plan.uses.front().name);
        if (e) r.Fail(e);
        return;
    }
    case StmtKind::Grant:
    case StmtKind::Revoke: return Grant(plan, r);
    case StmtKind::Commit:
    case StmtKind::Rollback: {
        SqlError e;
        savepoints_.clear();
        DropValueLongs();
        if (!sqlite3_get_autocommit(db_->handle())) {
            if (plan.kind == StmtKind::Commit) {
                e = db_->RunKept("COMMIT");
            } else {
                e = db_->RunKept("ROLLBACK");
                results_.clear(); // their temporary tables went with the transaction
                ++resultsChanges_;
                CatalogChanged();
            }
        }
        if (e) return r.Fail(e);
        if (plan.commitRelease) released_ = true;
        return;
    }
    case StmtKind::SubtransBegin: {
        std::string name = "ks_sub" + std::to_string(nextSavepoint_++);
        if (SqlError e = db_->Exec("SAVEPOINT " + name)) return r.Fail(e);
        savepoints_.push_back(Savepoint{.name = name, .results = {}});
        return;
    }
    case StmtKind::SubtransEnd:
    case StmtKind::SubtransRollback: {
        if (savepoints_.empty()) return r.Fail(Err(kRcNotAllowed, 1, "No subtransaction open"));
        Savepoint sp = std::move(savepoints_.back());
        savepoints_.pop_back();
        SqlError e;
        if (plan.kind == StmtKind::SubtransRollback) {
            e = db_->Exec("ROLLBACK TO " + sp.name);
            CatalogChanged(); // DDL of the subtransaction is undone too
            if (!e) e = BringBackResults(sp);
        } else if (!savepoints_.empty()) {
            // The enclosing subtransaction's rollback goes back to what it
            // began with: the records kept here are its own where it kept
            // none of their names.
            for (auto& [name, was] : sp.results) savepoints_.back().results.try_emplace(name, std::move(was));
        }
        if (!e) e = db_->Exec("RELEASE " + sp.name);
        if (e) r.Fail(e);
        return;
    }
    case StmtKind::SetFormat:
        format_ = ParseDateFormat(plan.text1).value_or(DateFormat::Internal);
        DropStatementCache(); // the lengths of date and time values follow the format
        return;
    case StmtKind::SetLanguage:
        if (!plan.text1.empty()) language_ = plan.text1;
        return;
    case StmtKind::SetOther:
    case StmtKind::Noop:
    case StmtKind::DropParseId: return;
    case StmtKind::Fetch: return RunFetch(p, in, r, 1);
    case StmtKind::MFetch: return RunFetch(p, in, r, -1);
    case StmtKind::Describe: {
        auto it = results_.find(plan.resultName);
        if (it == results_.end()) return r.Fail(Err(kRcUnknownResult, 1, "Unknown result table"));
        std::vector<std::string> names;
        for (const auto& c : it->second->info.columns) names.push_back(c.name);
        PutColumnInfos(r, names, it->second->types);
        return;
    }
    case StmtKind::ShowSysdba:
    case StmtKind::ShowValues: return RunShow(p, r);
    case StmtKind::FRead: return RunFRead(p, in, r);
    case StmtKind::ReadColumn: return RunReadColumn(p, in, r);
    case StmtKind::OpenColumn: return RunOpenColumn(p, in, r);
    case StmtKind::WriteColumn: return RunWriteColumn(p, in, r);
    case StmtKind::CloseColumn: return RunCloseColumn(in, r);
    case StmtKind::CurrentUser: {
        if (connectUser_ != "VARDEN") return r.Fail(Err(kRcMissingPrivilege, 1, "Missing privilege"));
        auto u = FindUser(*db_, plan.text1);
        if (!u) return r.Fail(Err(kRcUnknownUser, 1, "Unknown user name"));
        user_ = u->name;
        kind_ = u->kind;
        catalogOwner_ = u->owner;
        ++userChanges_;
        db_->SetCurrentUser(user_);
        CatalogChanged();
        return;
    }
    case StmtKind::Connect: return r.Fail(Err(kRcNotAllowed, 1, "Already connected"));
    case StmtKind::CreateUser:
    case StmtKind::AlterPassword:
        return r.Fail(Err(kRcNotAllowed, 1, "The statement needs its password parameter"));
    case StmtKind::CreateDbproc: return CreateDbproc(plan, r);
    case StmtKind::Dbproc: return RunDbproc(p, in, r);
    }
}

// --- server requests 500 to 504 ---------------------------------------------------------

// The requests of kinds 500 to 504 mean nothing to this server: each is
// recorded with its user, its text part and that text in hexadecimal (the
// numbers in it are bytes), and answered 0.
void Session::RecordRequest(int kind, std::span<const uint8_t> text, Reply& r)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(text.size() * 2);
    for (const uint8_t b : text) {
        hex += kHex[b >> 4];
        hex += kHex[b & 0x0F];
    }
    SqlError err;
    Stmt s = ks::Prepare(db_->handle(),
                         "INSERT INTO \"SYSDBA.SERVERREQUESTS\" (SEQNO, USERNAME, KIND, REQTEXT, REQHEX) "
                         "SELECT COALESCE(MAX(SEQNO), 0) + 1, ?1, ?2, ?3, ?4 FROM \"SYSDBA.SERVERREQUESTS\"",
                         err);
    if (!s) return r.Fail(err);
    sqlite3_bind_text(s.get(), 1, user_.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s.get(), 2, kind);
    sqlite3_bind_text(s.get(), 3, reinterpret_cast<const char*>(text.data()), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 4, hex.c_str(), -1, SQLITE_TRANSIENT);
    if (const int rc = sqlite3_step(s.get()); rc != SQLITE_DONE) r.Fail(SqliteError(db_->handle(), rc));
}

// --- database procedures ----------------------------------------------------------------

namespace {

constexpr std::string_view kProcTable =
    "CREATE TABLE IF NOT EXISTS ks_dbprocs (owner TEXT, name TEXT, params TEXT NOT NULL, "
    "body TEXT NOT NULL, PRIMARY KEY (owner, name))";

// "io name type" per parameter, one a line.
std::string ParamsText(const std::vector<ProcParam>& params)
{
    std::string t;
    for (const auto& q : params) t += std::to_string(q.io) + " " + q.name + " " + q.type.DeclText() + "\n";
    return t;
}

std::vector<ProcParam> ParamsFrom(std::string_view t)
{
    std::vector<ProcParam> params;
    while (!t.empty()) {
        const auto end = t.find('\n');
        std::string_view line = t.substr(0, end);
        t = end == std::string_view::npos ? std::string_view{} : t.substr(end + 1);
        const auto a = line.find(' ');
        const auto b = line.find(' ', a + 1);
        if (a == std::string_view::npos || b == std::string_view::npos) continue;
        ProcParam q;
        q.io = static_cast<uint8_t>(line[0] - '0');
        q.name = std::string(line.substr(a + 1, b - a - 1));
        q.type = ParseDeclText(line.substr(b + 1)).value_or(CharType(254));
        params.push_back(q);
    }
    return params;
}

// The body's statements, split at semicolons outside quotes.
std::vector<std::string> BodyStatements(std::string_view body)
{
    std::vector<std::string> out;
    std::string cur;
    char quote = 0;
    for (char c : body) {
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            if (cur.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (cur.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(cur);
    return out;
}

BoundValue ColumnValue(sqlite3_stmt* s, int col)
{
    BoundValue v;
    switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER:
        v.kind = BoundValue::Kind::Int;
        v.i = sqlite3_column_int64(s, col);
        break;
    case SQLITE_FLOAT:
        v.kind = BoundValue::Kind::Real;
        v.d = sqlite3_column_double(s, col);
        break;
    case SQLITE_NULL: break;
    default: {
        v.kind = sqlite3_column_type(s, col) == SQLITE_BLOB ? BoundValue::Kind::Blob : BoundValue::Kind::Text;
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, col));
        v.s.assign(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(s, col)));
    }
    }
    return v;
}

} // namespace

SqlError Session::LoadDbproc(Plan& plan)
{
    SqlError err;
    Stmt s =
        ks::Prepare(db_->handle(), "SELECT params, body FROM ks_dbprocs WHERE owner = ?1 AND name = ?2", err);
    const SqlError unknown = Err(kRcUnknownTable, 13, "Unknown database procedure");
    if (!s) return unknown;
    for (const std::string& owner : {user_, catalogOwner_, std::string("SYSDBA")}) {
        sqlite3_bind_text(s.get(), 1, owner.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s.get(), 2, plan.text1.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(s.get()) == SQLITE_ROW) {
            plan.procParams = ParamsFrom(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
            plan.sql = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1));
            plan.params.clear();
            for (const auto& q : plan.procParams) {
                Param p;
                p.name = q.name;
                p.io = q.io;
                p.type = q.type;
                plan.params.push_back(p);
            }
            return {};
        }
        sqlite3_reset(s.get());
    }
    return unknown;
}

void Session::CreateDbproc(const Plan& plan, Reply& r)
{
    if (kind_ == UserKind::Standard)
        return r.Fail(Err(kRcMissingPrivilege, 1, "Missing privilege: RESOURCE"));
    if (SqlError e = db_->Exec(kProcTable)) return r.Fail(e);
    SqlError err;
    Stmt s = ks::Prepare(
        db_->handle(),
        "INSERT OR REPLACE INTO ks_dbprocs (owner, name, params, body) VALUES (?1, ?2, ?3, ?4)", err);
    if (!s) return r.Fail(err);
    const std::string params = ParamsText(plan.procParams);
    sqlite3_bind_text(s.get(), 1, user_.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 2, plan.text1.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 3, params.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 4, plan.sql.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) r.Fail(SqliteError(db_->handle(), rc));
}

// Runs the body in the session's transaction with the parameters as named
// values: inputs not given are NULL, SELECT ... INTO sets the named
// parameters; the OUT and INOUT values go back at their positions.
void Session::RunDbproc(Prepared& p, std::vector<BoundValue>& in, Reply& r)
{
    const Plan& plan = p.plan;
    std::map<std::string, BoundValue> values;
    for (std::size_t i = 0; i < plan.params.size(); ++i) {
        const bool given = static_cast<int>(i) < plan.procArgs;
        values[plan.params[i].name] = given && plan.params[i].io != 1 && i < in.size() ? in[i] : BoundValue{};
    }
    for (const std::string& text : BodyStatements(plan.sql)) {
        SqlError err;
        std::unique_ptr<Prepared> q = Prepare(text, err);
        if (!q) return r.Fail(err);
        if (q->plan.kind != StmtKind::Query && q->plan.kind != StmtKind::Dml)
            return r.Fail(
                Err(kRcNotAllowed, 1, "A procedure body runs SELECT ... INTO, INSERT, UPDATE, DELETE"));
        if (SqlError e = CheckRights(q->plan)) return r.Fail(e);
        std::vector<BoundValue> args(q->plan.params.size());
        std::vector<std::string> targets;
        for (std::size_t i = 0; i < q->plan.params.size(); ++i) {
            const Param& a = q->plan.params[i];
            if (a.io == 0)
                args[i] = values[a.name];
            else
                targets.push_back(a.name);
        }
        if (SqlError e = Bind(q->stmt.get(), *q, args)) return r.Fail(e);
        const int rc = sqlite3_step(q->stmt.get());
        if (rc == SQLITE_ROW) {
            for (std::size_t k = 0; k < targets.size(); ++k)
                values[targets[k]] = ColumnValue(q->stmt.get(), static_cast<int>(k));
        } else if (rc != SQLITE_DONE) {
            return r.Fail(SqliteError(db_->handle(), rc));
        }
    }
    if (plan.withCommit) {
        if (SqlError e = Commit()) return r.Fail(e);
    }
    // The outputs, each converted to its declared type through SQLite.
    PutResultCount(r, 1);
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < plan.params.size(); ++i) {
        const Param& q = plan.params[i];
        const auto at = static_cast<std::size_t>(p.pos[i] - 1);
        const int len = q.type.ValueLength(format_) + 1;
        if (out.size() < at + static_cast<std::size_t>(len))
            out.resize(at + static_cast<std::size_t>(len), 0);
        if (q.io == 0) continue;
        SqlError err;
        Stmt s = ks::Prepare(db_->handle(), "SELECT ?1", err);
        if (!s) return r.Fail(err);
        Prepared one;
        one.plan.params.push_back(Param{});
        one.plan.params.back().sqlIndex = 1;
        // The bound value must outlive the step: the text is bound without a copy.
        std::vector<BoundValue> bound{values[q.name]};
        if (SqlError e = Bind(s.get(), one, bound)) return r.Fail(e);
        if (sqlite3_step(s.get()) != SQLITE_ROW) return r.Fail(SqliteError(db_->handle(), SQLITE_ERROR));
        if (SqlError e;
            !PutValue(std::span(out).subspan(at, static_cast<std::size_t>(len)),
                      sqlite3_column_value(s.get(), 0), 0, q.type, static_cast<uint8_t>(i + 1), e))
            return r.Fail(e);
    }
    r.data.insert(r.data.end(), out.begin(), out.end());
}

void Session::PutResultCount(Reply& r, int64_t n)
{
    r.data.push_back(kw::kResultCountTag);
    PutNumber(r.data, n);
}

void Session::PutColumnInfos(Reply& r, const std::vector<std::string>& names,
                             const std::vector<ColType>& types)
{
    const std::size_t n = types.size();
    r.text.assign(2 + kw::kColInfoSize * n, 0);
    kw::PutI16(r.text, 0, static_cast<int16_t>(n));
    int pos = 1;
    for (std::size_t i = 0; i < n; ++i) {
        auto d = std::span(r.text).subspan(2 + kw::kColInfoSize * i, kw::kColInfoSize);
        for (std::size_t k = 0; k < 16; ++k)
            d[k] = k < names[i].size() ? static_cast<uint8_t>(names[i][k]) : ' ';
        PutParamInfo(d.subspan(16, 8), types[i], kw::kIoOut, true, pos, format_);
        pos += types[i].ValueLength(format_) + 1;
    }
}

uint32_t Session::StoreLong(std::string bytes)
{
    const uint32_t id = nextLong_++;
    longs_[id] = std::move(bytes);
    return id;
}

void Session::MakeDescr(std::span<uint8_t, 48> d, uint32_t id, int32_t pos, uint8_t column, uint8_t state,
                        int16_t dataPos, int16_t len)
{
    std::fill(d.begin(), d.end(), uint8_t{0});
    std::copy(id_.begin(), id_.end(), d.begin());
    kw::PutI32(d, 4, static_cast<int32_t>(id));
    kw::PutI32(d, kw::kDescrOffValuePos, pos);
    d[kw::kDescrOffColumn] = column;
    d[kw::kDescrOffState] = state;
    kw::PutI16(d, kw::kDescrOffDataPos, dataPos);
    kw::PutI16(d, kw::kDescrOffDataLen, len);
}

namespace {

// Puts the bytes of a value at the start of `to`, the rest filled with `fill`.
void PutFilled(std::span<uint8_t> to, std::string_view bytes, uint8_t fill)
{
    const std::size_t n = std::min(bytes.size(), to.size());
    if (n > 0) std::memcpy(to.data(), bytes.data(), n);
    if (n < to.size()) std::memset(to.data() + n, fill, to.size() - n);
}

} // namespace

// Writes the item of one result value (column `col` of a row, from 0) into
// `item`, its defined byte and its bytes in the type's length (1 +
// ValueLength bytes, zero when it comes); false with the error when the
// value does not fit its type.
bool Session::PutValue(std::span<uint8_t> item, sqlite3_value* cv, int col, const ColType& t, uint8_t column,
                       SqlError& err)
{
    const std::span<uint8_t> bytes = item.subspan(1);
    const int vt = sqlite3_value_type(cv);
    if (vt == SQLITE_NULL) {
        item[0] = kw::kDefNull;
        return true;
    }
    if (t.IsNumber()) {
        item[0] = kw::kDefNumber;
        NumFit fit = NumFit::Exact;
        if (vt == SQLITE_INTEGER) {
            fit = EncodeInt64DbNumberOverZeros(sqlite3_value_int64(cv), t.digits, t.fraction, bytes);
        } else {
            Decimal d;
            if (vt == SQLITE_FLOAT) {
                d = DecimalFromDouble(sqlite3_value_double(cv));
            } else {
                auto v = DecimalFromText(reinterpret_cast<const char*>(sqlite3_value_text(cv)));
                if (!v) {
                    err = Err(kRcInvalidNumber, 1,
                              "Invalid numeric value in column " + std::to_string(col + 1));
                    return false;
                }
                d = *v;
            }
            fit = EncodeDbNumber(d, t.digits, t.fraction, bytes);
        }
        if (fit == NumFit::Overflow) {
            err = Err(kRcInvalidNumber, 1, "Numeric value out of range in column " + std::to_string(col + 1));
            return false;
        }
        return true;
    }
    if (t.type == SqlType::Boolean) {
        item[0] = kw::kDefNumber;
        bytes[0] = sqlite3_value_int64(cv) != 0 ? 1 : 0;
        return true;
    }
    const auto* raw = static_cast<const char*>(sqlite3_value_blob(cv));
    std::string_view v(raw ? raw : "", static_cast<std::size_t>(sqlite3_value_bytes(cv)));
    if (t.IsLong()) {
        const bool binary = t.type == SqlType::LongByte;
        if (v.size() <= static_cast<std::size_t>(kw::kMaxInlineLong)) {
            item[0] = binary ? kw::kDefNumber : kw::kDefChar;
            PutFilled(bytes, v, binary ? 0 : ' ');
            return true;
        }
        item[0] = kw::kMarkerLong;
        const uint32_t id = StoreLong(std::string(v));
        valueLongs_.insert(id);
        MakeDescr(bytes.first<48>(), id, 1, column, kw::kLongNew, 0, 0);
        return true;
    }
    const bool binary = t.type == SqlType::CharByte;
    item[0] = binary ? kw::kDefNumber : kw::kDefChar;
    if (t.IsDateTime())
        PutFilled(bytes, FormatDateTime(t.type, v, format_), ' ');
    else
        PutFilled(bytes, v, binary ? 0 : ' ');
    return true;
}

const Session::RowItems& Session::MeasureItems(RowItems& items, const std::vector<ColType>& types) const
{
    items.lengths.clear();
    items.rowLength = 0;
    for (const ColType& t : types) {
        items.lengths.push_back(1 + t.ValueLength(format_));
        items.rowLength += items.lengths.back();
    }
    items.format = format_;
    return items;
}

int Session::RowItems::LengthOf(int cols) const
{
    const auto first = std::span(lengths).first(static_cast<std::size_t>(cols));
    return first.size() == lengths.size() ? rowLength : std::accumulate(first.begin(), first.end(), 0);
}

// Writes the items of the first `cols` columns of the statement's row into
// `row` (zero, LengthOf(cols) bytes).
SqlError Session::PutRow(std::span<uint8_t> row, sqlite3_stmt* s, const std::vector<ColType>& types,
                         const RowItems& items, int cols)
{
    std::size_t at = 0;
    SqlError err;
    for (int c = 0; c < cols; ++c) {
        const auto k = static_cast<std::size_t>(c);
        const auto item = row.subspan(at, static_cast<std::size_t>(items.lengths[k]));
        const ColType& t = types[k];
        // The column's value is read through one value object: its accessors
        // skip the statement checks that every sqlite3_column_* call repeats.
        sqlite3_value* cv = sqlite3_column_value(s, c);
        // The usual value, an integer in a number column that it fits, is
        // written here at once; PutValue writes the others (and says why an
        // integer does not fit).
        if (t.IsNumber() && sqlite3_value_type(cv) == SQLITE_INTEGER &&
            EncodeInt64DbNumberOverZeros(sqlite3_value_int64(cv), t.digits, t.fraction, item.subspan(1)) !=
                NumFit::Overflow) {
            item[0] = kw::kDefNumber;
        } else if (!PutValue(item, cv, c, t, static_cast<uint8_t>(c + 1), err)) {
            break;
        }
        at += item.size();
    }
    return err;
}

void Session::RunQuery(Prepared& p, std::vector<BoundValue>& in, Reply& r)
{
    Plan& plan = p.plan;
    sqlite3_stmt* s = p.stmt.get();
    if (plan.singleRow) {
        if (SqlError e = Bind(s, p, in)) return r.Fail(e);
        if (!StepToRow(s, r)) return;
        if (!plan.hasInto) PutColumnInfos(r, p.names, p.types);
        PutResultCount(r, 1);
        const int n = static_cast<int>(p.types.size());
        const int cols = plan.hasInto ? std::min(n, p.outputs) : n;
        const RowItems& items = ItemsOf(p.items, p.types);
        const std::size_t at = r.data.size();
        r.data.resize(at + static_cast<std::size_t>(items.LengthOf(cols)));
        const SqlError e = PutRow(std::span(r.data).subspan(at), s, p.types, items, cols);
        sqlite3_reset(s);
        if (e) r.Fail(e);
        return;
    }
    int64_t rows = 0;
    if (SqlError e = MakeResult(plan.resultName, p.names, p.types, &p, &in, rows)) return r.Fail(e);
    if (rows == 0) {
        r.rc = kRcRowNotFound;
        return;
    }
    PutColumnInfos(r, p.names, p.types);
    PutResultCount(r, rows);
}

// Makes the result table `name` from the rows of a prepared query, or an
// empty one of these columns (the caller fills it). A table of the name
// that has the same columns is emptied and kept with its read statement:
// the connection's schema stays as it is, and its statements stay prepared.
SqlError Session::MakeResult(const std::string& name, const std::vector<std::string>& names,
                             const std::vector<ColType>& types, Prepared* from,
                             const std::vector<BoundValue>* in, int64_t& rows)
{
    auto res = std::make_unique<Result>();
    res->generation = nextResultGeneration_++;
    res->types = types;
    res->info.owner = "";
    res->info.name = name;
    res->info.isResult = true;
    res->info.sqlName = "temp." + Quote("RESULT." + name);
    res->columns = Quote("RESULT." + name) + " (";
    std::set<std::string> seen;
    for (std::size_t i = 0; i < types.size(); ++i) {
        std::string cn = names[i];
        if (cn.size() > 64 || cn.empty()) cn = "EXPRESSION" + std::to_string(i + 1);
        while (!seen.insert(cn).second) cn += "_";
        ColumnInfo ci;
        ci.name = cn;
        ci.type = types[i];
        ci.typed = true;
        res->info.columns.push_back(ci);
        res->columns += (i ? ", " : "") + Quote(cn) + " " + types[i].DeclText();
        if (types[i].type == SqlType::Char || types[i].type == SqlType::Varchar)
            res->columns += " COLLATE KSPAD";
    }
    res->columns += ")";
    std::unique_ptr<Result> was = TakeResult(name);
    ++resultsChanges_;
    const bool emptied = was && EmptyResultTable(*was, *res);
    KeepResult(name, std::move(was));
    if (!emptied) {
        if (SqlError e = db_->Exec("DROP TABLE IF EXISTS " + res->info.sqlName)) return e;
        if (SqlError e = db_->Exec("CREATE TEMP TABLE " + res->columns)) return e;
    }
    rows = 0;
    if (from) {
        SqlError err;
        if (!from->fill) {
            from->fill =
                ks::Prepare(db_->handle(), "INSERT INTO " + res->info.sqlName + " " + from->plan.sql, err);
            if (!from->fill) return err;
        }
        sqlite3_stmt* fill = from->fill.get();
        if (SqlError e = Bind(fill, *from, *in)) return e;
        const int rc = sqlite3_step(fill);
        sqlite3_reset(fill);
        if (rc != SQLITE_DONE) return SqliteError(db_->handle(), rc);
        rows = sqlite3_changes64(db_->handle());
    }
    res->rows = rows;
    if (!res->fetch) {
        SqlError err;
        res->fetch = ks::Prepare(db_->handle(), ResultRowsFrom(res->info.sqlName), err);
        if (!res->fetch) return err;
    }
    results_[name] = std::move(res);
    ++resultsChanges_;
    return {};
}

// Empties the table of the result `was` for `res`, which takes its
// statements, when the table of that name is one of the same columns (a
// rollback may have dropped it or brought back an older one); false when it
// is another, which the caller makes anew.
bool Session::EmptyResultTable(Result& was, Result& res)
{
    if (was.columns != res.columns) return false;
    SqlError err;
    {
        const std::string table = "RESULT." + res.info.name;
        const KeptStmt look =
            db_->Kept("SELECT sql FROM temp.sqlite_schema WHERE type = 'table' AND name = ?1", err);
        if (!look) return false;
        sqlite3_bind_text(look.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
        if (sqlite3_step(look.get()) != SQLITE_ROW) return false;
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(look.get(), 0));
        constexpr std::string_view kCreate = "CREATE TABLE ";
        const std::string_view made = sql != nullptr ? std::string_view(sql) : std::string_view();
        if (!made.starts_with(kCreate) || made.substr(kCreate.size()) != res.columns) return false;
    }
    if (!was.clear) {
        was.clear = ks::Prepare(db_->handle(), "DELETE FROM " + res.info.sqlName, err);
        if (!was.clear) return false;
    }
    const int rc = sqlite3_step(was.clear.get());
    sqlite3_reset(was.clear.get());
    if (rc != SQLITE_DONE) return false;
    res.clear = std::move(was.clear);
    res.fetch = std::move(was.fetch);
    return true;
}

// FETCH (wanted 1) and MFETCH (wanted from the request): rows of a result
// table from the place the direction names.
void Session::RunFetch(Prepared& p, std::vector<BoundValue>& in, Reply& r, int wanted)
{
    const Plan& plan = p.plan;
    if (p.resultAt != resultsChanges_) {
        auto it = results_.find(plan.resultName);
        p.result = it == results_.end() ? nullptr : it->second.get();
        p.resultAt = resultsChanges_;
    }
    if (p.result == nullptr) return r.Fail(Err(kRcUnknownResult, 1, "Unknown result table"));
    Result& res = *p.result;
    int64_t pos = plan.fetchPos;
    if (plan.posParam && !in.empty()) {
        const BoundValue& v = in[0];
        pos = v.kind == BoundValue::Kind::Int    ? v.i
              : v.kind == BoundValue::Kind::Real ? static_cast<int64_t>(v.d)
                                                 : 0;
    }
    const RowItems& items = ItemsOf(res.items, res.types);
    const int rowLen = items.rowLength;
    int64_t fit = wanted < 0 ? kw::FetchRowsFit(rowLen)
                             : (rowLen > 0 ? (kBody - kw::kResultCountItemSize) / rowLen : 0);
    if (fit < 1) return r.Fail(Err(kRcValueTooLong, 1, "Row does not fit the packet"));
    int64_t n = wanted > 0 ? wanted : std::max<int64_t>(1, fetchRows_);
    n = std::min(n, fit);
    if (plan.dir == FetchDir::Rest) n = fit;
    int64_t start = 0;
    switch (plan.dir) {
    case FetchDir::First: start = 1; break;
    case FetchDir::Last: start = std::max<int64_t>(1, res.rows - n + 1); break;
    case FetchDir::Next:
    case FetchDir::Rest: start = res.last + 1; break;
    case FetchDir::Prev: {
        const int64_t end = (res.first == 0 ? 1 : res.first) - 1;
        start = std::max<int64_t>(1, end - n + 1);
        n = end - start + 1;
        break;
    }
    case FetchDir::Pos: start = pos; break;
    case FetchDir::Same: start = res.first; break;
    }
    if (start < 1 || start > res.rows || n < 1) {
        if (plan.dir == FetchDir::Next || plan.dir == FetchDir::Rest) res.first = res.last = res.rows + 1;
        r.rc = kRcRowNotFound;
        return;
    }
    // The fetch statement stays where the last fetch left it, so that the
    // next rows in order cost one step each; anything else seeks.
    if (openFetch_ != &res) SettleFetch();
    sqlite3_stmt* s = res.fetch.get();
    const auto seek = [&] {
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, start);
        res.next = start;
    };
    const bool continued = res.next == start;
    if (!continued) seek();
    openFetch_ = &res;
    // The rows go straight into the reply behind the result count (and the
    // row count of MFETCH), whose numbers are written once the rows are in.
    // Room for every row asked for (within the packet) is made at once and
    // cut to the rows taken.
    const int cols = (plan.hasInto && wanted > 0)
                         ? std::min<int>(p.outputs, static_cast<int>(res.types.size()))
                         : static_cast<int>(res.types.size());
    const auto rowBytes = static_cast<std::size_t>(items.LengthOf(cols));
    std::vector<uint8_t>& rows = r.data;
    const std::size_t head = rows.size();
    const std::size_t first = head + kw::kResultCountItemSize + (wanted < 0 ? 2 : 0);
    rows.resize(first + rowBytes * static_cast<std::size_t>(n));
    rows[head] = kw::kResultCountTag;
    int64_t got = 0;
    int rc = SQLITE_ROW;
    while (got < n) {
        rc = sqlite3_step(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE && continued && got == 0) {
            // The statement left positioned was stopped (a rollback): seek.
            seek();
            rc = sqlite3_step(s);
        }
        if (rc != SQLITE_ROW) break;
        const auto row = std::span(rows).subspan(first + rowBytes * static_cast<std::size_t>(got), rowBytes);
        if (SqlError e = PutRow(row, s, res.types, items, cols)) {
            SettleFetch();
            return r.Fail(e);
        }
        ++got;
    }
    if (got < n) rows.resize(first + rowBytes * static_cast<std::size_t>(got));
    if (rc == SQLITE_ROW) {
        res.next = start + got;
    } else {
        SettleFetch();
        if (rc != SQLITE_DONE) return r.Fail(SqliteError(db_->handle(), rc));
    }
    if (got == 0) {
        rows.resize(head);
        r.rc = kRcRowNotFound;
        return;
    }
    res.first = start;
    res.last = start + got - 1;
    PutNumberAt(std::span(rows).subspan(head + 1, kw::kCountNumberBytes), got);
    if (wanted < 0) kw::PutI16(rows, head + kw::kResultCountItemSize, static_cast<int16_t>(got));
}

void Session::RunShow(Prepared& p, Reply& r)
{
    const Plan& plan = p.plan;
    std::vector<std::string> names;
    std::vector<ColType> types;
    std::string value;
    if (plan.kind == StmtKind::ShowSysdba) {
        auto u = FindUser(*db_, plan.text1);
        if (!u) {
            // The result table of an earlier SHOW does not survive a failed one.
            KeepResult(plan.resultName, TakeResult(plan.resultName));
            ++resultsChanges_;
            return r.Fail(Err(kRcUnknownUser, 1, "Unknown user name"));
        }
        names = {"SYSDBA"};
        types = {CharType(18)};
        value = u->owner;
    } else {
        names = {"VALUES"};
        types = {ColType{SqlType::CharByte, 0, 0, 4 * 256}};
        const CodeTables tables;
        for (int t = 0; t < 4; ++t)
            value.append(reinterpret_cast<const char*>(tables.table[static_cast<std::size_t>(t)].data()),
                         256);
    }
    int64_t rows = 0;
    if (SqlError e = MakeResult(plan.resultName, names, types, nullptr, nullptr, rows)) return r.Fail(e);
    Result& res = *results_[plan.resultName];
    SqlError err;
    Stmt ins = ks::Prepare(db_->handle(), "INSERT INTO " + res.info.sqlName + " VALUES (?1)", err);
    if (!ins) return r.Fail(err);
    if (plan.kind == StmtKind::ShowValues)
        sqlite3_bind_blob(ins.get(), 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    else
        sqlite3_bind_text(ins.get(), 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    if (int rc = sqlite3_step(ins.get()); rc != SQLITE_DONE) return r.Fail(SqliteError(db_->handle(), rc));
    res.rows = 1;
    PutColumnInfos(r, names, types);
    PutResultCount(r, 1);
}

// FREAD COLUMN: the row by its key, the column value kept under a handle,
// and its first piece.
// Steps the statement to its first row: true when there is one; otherwise
// the statement is reset and the reply says 100 or the error.
bool Session::StepToRow(sqlite3_stmt* s, Reply& r)
{
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    sqlite3_reset(s);
    if (rc == SQLITE_DONE)
        r.rc = kRcRowNotFound;
    else
        r.Fail(SqliteError(db_->handle(), rc));
    return false;
}

void Session::RunFRead(Prepared& p, std::vector<BoundValue>& in, Reply& r)
{
    if (SqlError e = Bind(p.stmt.get(), p, in)) return r.Fail(e);
    sqlite3_stmt* s = p.stmt.get();
    if (!StepToRow(s, r)) return;
    const int64_t rowid = sqlite3_column_int64(s, 0);
    sqlite3_reset(s);
    SqlError err;
    Stmt get = ks::Prepare(
        db_->handle(),
        "SELECT " + Quote(p.plan.column) + " FROM " + p.plan.table->sqlName + " WHERE rowid = ?1", err);
    if (!get) return r.Fail(err);
    sqlite3_bind_int64(get.get(), 1, rowid);
    if (sqlite3_step(get.get()) != SQLITE_ROW) {
        r.rc = kRcRowNotFound;
        return;
    }
    const bool isNull = sqlite3_column_type(get.get(), 0) == SQLITE_NULL;
    const auto* raw = static_cast<const char*>(sqlite3_column_blob(get.get(), 0));
    std::string value(raw ? raw : "", static_cast<std::size_t>(sqlite3_column_bytes(get.get(), 0)));
    const uint32_t id = StoreLong(value);
    // handle, piece length, the LENGTH byte, the buffer
    r.data.push_back(kw::kDefNumber);
    std::array<uint8_t, 8> handle{};
    std::copy(id_.begin(), id_.end(), handle.begin());
    kw::PutI32(handle, 4, static_cast<int32_t>(id));
    r.data.insert(r.data.end(), handle.begin(), handle.end());
    const std::size_t room = static_cast<std::size_t>(kBody) - 22;
    const std::size_t n = isNull ? 0 : std::min(value.size(), room);
    r.data.push_back(kw::kDefNumber);
    PutNumber(r.data, static_cast<int64_t>(n));
    r.data.push_back(kw::kDefNull);
    r.data.push_back(isNull ? kw::kDefNull : kw::kDefNumber);
    r.data.insert(r.data.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(n));
}

constexpr int64_t kMaxWritePiece = 8200; // the buffer of WRITE COLUMN

// A position or length parameter; 0 when it is no number.
int64_t IntegerOf(const BoundValue& v)
{
    return v.kind == BoundValue::Kind::Int    ? v.i
           : v.kind == BoundValue::Kind::Real ? static_cast<int64_t>(v.d)
                                              : 0;
}

// The open column that a handle parameter names; none when it names none.
std::map<uint32_t, std::string>::iterator Session::OpenLong(const BoundValue& v)
{
    if (v.kind == BoundValue::Kind::Null) return longs_.end();
    std::string handle = v.s;
    handle.resize(8, '\0'); // the trailing zero bytes of the handle were taken for fill
    auto h = std::span(reinterpret_cast<const uint8_t*>(handle.data()), 8);
    if (!IsOwnId(h)) return longs_.end();
    return longs_.find(static_cast<uint32_t>(kw::GetI32(h, 4)));
}

// OPEN COLUMN ... IN WRITE MODE: the row by its key and its column value
// kept under a handle, written back when the column is closed.
void Session::RunOpenColumn(Prepared& p, std::vector<BoundValue>& in, Reply& r)
{
    if (SqlError e = Bind(p.stmt.get(), p, in)) return r.Fail(e);
    sqlite3_stmt* s = p.stmt.get();
    if (!StepToRow(s, r)) return;
    const int64_t rowid = sqlite3_column_int64(s, 0);
    sqlite3_reset(s);
    if (SqlError e = EnsureTransaction()) return r.Fail(e);
    const uint32_t id = StoreLong({});
    writes_[id] = {p.plan.table->sqlName, p.plan.column, rowid};
    r.data.push_back(kw::kDefNumber);
    std::array<uint8_t, 8> handle{};
    std::copy(id_.begin(), id_.end(), handle.begin());
    kw::PutI32(handle, 4, static_cast<int32_t>(id));
    r.data.insert(r.data.end(), handle.begin(), handle.end());
}

// WRITE COLUMN: the bytes at a position of a column opened for writing; the
// TRUNC option ends the value after them.
void Session::RunWriteColumn(Prepared& p, std::vector<BoundValue>& in, Reply& r)
{
    if (in.size() < 4) return r.Fail(Err(kRcBadParameter, 1, "Missing parameter"));
    auto it = OpenLong(in[0]);
    if (it == longs_.end() || !writes_.contains(it->first))
        return r.Fail(Err(kRcNotAllowed, 1, "Unknown column handle"));
    const int64_t pos = IntegerOf(in[1]);
    const int64_t length = IntegerOf(in[2]);
    std::string& value = it->second;
    if (pos < 1 || pos > static_cast<int64_t>(value.size()) + 1 || length < 0 || length > kMaxWritePiece)
        return r.Fail(Err(kRcBadParameter, 2, "Invalid position or length"));
    std::string bytes = in[3].s;
    bytes.resize(static_cast<std::size_t>(length), '\0'); // trailing zero bytes were taken for fill
    const auto at = static_cast<std::size_t>(pos - 1);
    if (value.size() < at + bytes.size()) value.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), value.begin() + static_cast<std::ptrdiff_t>(at));
    if (p.plan.truncate) value.resize(at + bytes.size());
}

// CLOSE COLUMN: the handle is given up; a column opened for writing gets its
// value.
void Session::RunCloseColumn(std::vector<BoundValue>& in, Reply& r)
{
    if (in.empty()) return;
    auto it = OpenLong(in[0]);
    if (it == longs_.end()) return;
    const uint32_t id = it->first;
    const std::string value = std::move(it->second);
    longs_.erase(it);
    auto w = writes_.find(id);
    if (w == writes_.end()) return;
    const LongTarget target = w->second;
    writes_.erase(w);
    SqlError err;
    Stmt put = ks::Prepare(
        db_->handle(), "UPDATE " + target.table + " SET " + Quote(target.column) + " = ?1 WHERE rowid = ?2",
        err);
    if (!put) return r.Fail(err);
    sqlite3_bind_blob(put.get(), 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(put.get(), 2, target.rowid);
    if (int rc = sqlite3_step(put.get()); rc != SQLITE_DONE) return r.Fail(SqliteError(db_->handle(), rc));
}

// READ COLUMN: the piece of an open column that starts at a position.
void Session::RunReadColumn(Prepared& p, std::vector<BoundValue>& in, Reply& r)
{
    (void)p;
    if (in.size() < 3 || in[0].kind == BoundValue::Kind::Null)
        return r.Fail(Err(kRcBadParameter, 1, "Missing column handle"));
    auto it = OpenLong(in[0]);
    if (it == longs_.end()) return r.Fail(Err(kRcNotAllowed, 1, "Unknown column handle"));
    const int64_t pos = std::max<int64_t>(1, IntegerOf(in[1]));
    int64_t want = IntegerOf(in[2]);
    const std::string& value = it->second;
    if (pos > static_cast<int64_t>(value.size())) {
        r.rc = kRcRowNotFound;
        return;
    }
    const int64_t room = kBody - 12;
    if (want <= 0 || want > room) want = room;
    const auto n =
        static_cast<std::size_t>(std::min<int64_t>(want, static_cast<int64_t>(value.size()) - pos + 1));
    r.data.push_back(kw::kDefNumber);
    PutNumber(r.data, static_cast<int64_t>(n));
    r.data.push_back(kw::kDefNumber);
    r.data.insert(r.data.end(), value.begin() + pos - 1,
                  value.begin() + pos - 1 + static_cast<std::ptrdiff_t>(n));
}

// --- LONG transfers -----------------------------------------------------------------------

// Read request: per descriptor the next piece of the value it names.
void Session::GetLong(std::span<const uint8_t> data, Reply& r)
{
    if (data.size() < 2) return r.Fail(Err(kRcBadParameter, 1, "Missing descriptor count"));
    const int count = kw::GetI16(data, 0);
    if (count < 0 || count > 1000) return r.Fail(Err(kRcBadParameter, 1, "Invalid descriptor count"));
    r.data.assign(2, 0);
    std::size_t at = 2;
    int written = 0;
    for (int k = 0; k < count; ++k) {
        if (at >= data.size())
            return r.Fail(Err(kRcBadParameter, 1, "Descriptor list shorter than its count"));
        const uint8_t marker = data[at];
        const std::size_t size = marker == kw::kMarkerLong ? 48 : 32;
        if (marker != kw::kMarkerLong && marker != kw::kMarkerShort)
            return r.Fail(Err(kRcBadParameter, 1, "Invalid descriptor marker"));
        if (at + 1 + size > data.size())
            return r.Fail(Err(kRcBadParameter, 1, "Descriptor outside the packet"));
        std::array<uint8_t, 48> d{};
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at + 1), size, d.begin());
        at += 1 + size;
        if (!IsOwnId(d)) return r.Fail(Err(kRcNotAllowed, 1, "Unknown LONG value"));
        const auto id = static_cast<uint32_t>(kw::GetI32(d, 4));
        auto it = longs_.find(id);
        if (it == longs_.end()) return r.Fail(Err(kRcNotAllowed, 1, "Unknown LONG value"));
        const std::string& value = it->second;
        int32_t pos = std::max(1, kw::GetI32(d, kw::kDescrOffValuePos));
        const uint8_t state = d[kw::kDescrOffState];
        const std::size_t need = 1 + size + 1; // marker, descriptor, room for the end marker
        if (r.data.size() + need > static_cast<std::size_t>(kBody)) break;
        if (state == kw::kLongClose) {
            valueLongs_.erase(it->first);
            longs_.erase(it);
            continue;
        }
        if (state == kw::kLongComplete) { // the length of the value
            MakeDescr(std::span(d).first<48>(), id, static_cast<int32_t>(value.size()) + 1,
                      d[kw::kDescrOffColumn], kw::kLongComplete, 0, 0);
            r.data.push_back(marker);
            r.data.insert(r.data.end(), d.begin(), d.begin() + static_cast<std::ptrdiff_t>(size));
            ++written;
            continue;
        }
        int want = kw::GetI16(d, kw::kDescrOffDataLen);
        const std::size_t free = static_cast<std::size_t>(kBody) - r.data.size() - need;
        std::size_t left =
            pos <= static_cast<int32_t>(value.size()) ? value.size() - static_cast<std::size_t>(pos - 1) : 0;
        std::size_t n = std::min(left, free);
        if (want > 0) n = std::min(n, static_cast<std::size_t>(want));
        const uint8_t outState = n < left ? kw::kLongMore : (pos == 1 ? kw::kLongWhole : kw::kLongLast);
        const auto bodyPos = static_cast<int16_t>(r.data.size() + 1 + size + 1); // data follows an empty text
        MakeDescr(std::span(d).first<48>(), id, pos + static_cast<int32_t>(n), d[kw::kDescrOffColumn],
                  outState, bodyPos, static_cast<int16_t>(n));
        r.data.push_back(marker);
        r.data.insert(r.data.end(), d.begin(), d.begin() + static_cast<std::ptrdiff_t>(size));
        r.data.insert(r.data.end(), value.begin() + pos - 1,
                      value.begin() + pos - 1 + static_cast<std::ptrdiff_t>(n));
        ++written;
    }
    r.data.push_back(kw::kMarkerEnd);
    kw::PutI16(r.data, 0, static_cast<int16_t>(written));
}

// Write request: pieces of the LONG inputs of the statement that waits for them.
void Session::PutLong(std::span<const uint8_t> data, std::span<const uint8_t> body, Reply& r)
{
    if (!pending_) return r.Fail(Err(kRcNotAllowed, 1, "No LONG value is being written"));
    if (data.size() < 2) return r.Fail(Err(kRcBadParameter, 1, "Missing descriptor count"));
    const int count = kw::GetI16(data, 0);
    if (count < 0 || count > 1000) return r.Fail(Err(kRcBadParameter, 1, "Invalid descriptor count"));
    std::size_t at = 2;
    bool end = false;
    for (int k = 0; k < count && at < data.size(); ++k) {
        const uint8_t marker = data[at];
        const std::size_t size = marker == kw::kMarkerLong ? 48 : 32;
        if (marker != kw::kMarkerLong && marker != kw::kMarkerShort)
            return r.Fail(Err(kRcBadParameter, 1, "Invalid descriptor marker"));
        if (at + 1 + size > data.size())
            return r.Fail(Err(kRcBadParameter, 1, "Descriptor outside the packet"));
        std::array<uint8_t, 48> d{};
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at + 1), size, d.begin());
        at += 1 + size;
        const uint8_t state = d[kw::kDescrOffState];
        const int dpos = kw::GetI16(d, kw::kDescrOffDataPos);
        const int dlen = kw::GetI16(d, kw::kDescrOffDataLen);
        if (state == kw::kLongEndWrite) {
            end = true;
            continue;
        }
        const auto slot = static_cast<std::size_t>(kw::GetI32(d, 4));
        if (!IsOwnId(d) || slot >= pending_->longs.size())
            return r.Fail(Err(kRcNotAllowed, 1, "Unknown LONG value"));
        auto& piece = pending_->longs[slot];
        if (dlen > 0) {
            if (dpos < 1 || static_cast<std::size_t>(dpos - 1 + dlen) > body.size())
                return r.Fail(Err(kRcBadParameter, 1, "LONG piece outside the packet"));
            pending_->in[static_cast<std::size_t>(piece.param)].s.append(
                reinterpret_cast<const char*>(body.data()) + dpos - 1, static_cast<std::size_t>(dlen));
            // a piece follows its descriptor; the next marker stands behind the piece
            const std::ptrdiff_t textLen = data.data() - body.data();
            const std::ptrdiff_t pieceEnd = dpos - 1 - textLen + dlen;
            if (pieceEnd > static_cast<std::ptrdiff_t>(at)) at = static_cast<std::size_t>(pieceEnd);
        }
        if (state == kw::kLongWhole || state == kw::kLongLast) piece.done = true;
    }
    const bool all =
        std::all_of(pending_->longs.begin(), pending_->longs.end(), [](const auto& p) { return p.done; });
    if (!all && !end) {
        r.data.assign(2, 0);
        int left = 0;
        for (const auto& p : pending_->longs) {
            if (p.done) continue;
            r.data.push_back(kw::kMarkerLong);
            r.data.insert(r.data.end(), p.descr.begin(), p.descr.end());
            ++left;
        }
        kw::PutI16(r.data, 0, static_cast<int16_t>(left));
        return;
    }
    auto pending = std::move(pending_);
    Run(*pending->prepared, pending->in, r);
}

// --- korval-admin -------------------------------------------------------------------------

SqlError Session::RunText(std::string_view text,
                          const std::function<void(const std::vector<std::string>&)>& header,
                          const std::function<void(const std::vector<std::optional<std::string>>&)>& row)
{
    SqlError err;
    auto p = Prepare(text, err);
    if (!p) return err;
    if (p->plan.kind == StmtKind::Query && !p->plan.hasInto) {
        if (header) header(p->names);
        sqlite3_stmt* s = p->stmt.get();
        std::vector<BoundValue> in(p->plan.params.size());
        if (SqlError e = Bind(s, *p, in)) return e;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            std::vector<std::optional<std::string>> vals;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                if (sqlite3_column_type(s, i) == SQLITE_NULL) {
                    vals.emplace_back(std::nullopt);
                    continue;
                }
                const ColType& t = p->types[static_cast<std::size_t>(i)];
                if (t.IsNumber() && sqlite3_column_type(s, i) == SQLITE_FLOAT) {
                    vals.emplace_back(DecimalFromDouble(sqlite3_column_double(s, i)).ToText());
                    continue;
                }
                const auto* raw = static_cast<const char*>(sqlite3_column_blob(s, i));
                std::string v(raw ? raw : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
                if (t.IsDateTime()) v = FormatDateTime(t.type, v, format_);
                vals.emplace_back(std::move(v));
            }
            if (row) row(vals);
        }
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) return SqliteError(db_->handle(), rc);
        return {};
    }
    Reply r;
    std::vector<BoundValue> in(p->plan.params.size());
    Run(*p, in, r);
    if (r.Failed()) return Err(r.rc, r.errPos, r.errText);
    return {};
}

SqlError Session::DeleteRow(std::string_view owner, std::string_view table,
                            const std::vector<std::string>& columns,
                            const std::vector<std::optional<std::string>>& values)
{
    const TableInfo* ti = FindTable(owner, table);
    if (!ti)
        return Err(kRcUnknownTable, 1,
                   "Unknown table name: " + std::string(owner) + "." + std::string(table));
    if (columns.size() != values.size() || columns.empty())
        return Err(kRcBadParameter, 1, "Column and value counts differ");
    std::string sql = "DELETE FROM " + ti->sqlName + " WHERE ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnInfo* c = ti->Find(columns[i]);
        if (!c) return Err(kRcUnknownColumn, 1, "Unknown column name: " + columns[i]);
        sql += (i ? " AND " : "") + Quote(c->name) + " = ?" + std::to_string(i + 1);
    }
    SqlError err;
    Stmt s = ks::Prepare(db_->handle(), sql, err);
    if (!s) return err;
    if (SqlError e = EnsureTransaction()) return e;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i]) {
            const std::string v = RTrim(*values[i]);
            sqlite3_bind_text(s.get(), static_cast<int>(i) + 1, v.data(), static_cast<int>(v.size()),
                              SQLITE_TRANSIENT);
        }
    }
    int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) return SqliteError(db_->handle(), rc);
    return {};
}

SqlError Session::InsertRow(std::string_view owner, std::string_view table,
                            const std::vector<std::string>& columns,
                            const std::vector<std::optional<std::string>>& values)
{
    const TableInfo* ti = FindTable(owner, table);
    if (!ti)
        return Err(kRcUnknownTable, 1,
                   "Unknown table name: " + std::string(owner) + "." + std::string(table));
    if (columns.size() != values.size()) return Err(kRcBadParameter, 1, "Column and value counts differ");
    std::string sql = "INSERT INTO " + ti->sqlName + " (";
    std::string marks;
    std::vector<const ColumnInfo*> cols;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnInfo* c = ti->Find(columns[i]);
        if (!c) return Err(kRcUnknownColumn, 1, "Unknown column name: " + columns[i]);
        cols.push_back(c);
        sql += (i ? ", " : "") + Quote(c->name);
        marks += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    sql += ") VALUES (" + marks + ")";
    SqlError err;
    Stmt s = ks::Prepare(db_->handle(), sql, err);
    if (!s) return err;
    if (SqlError e = EnsureTransaction()) return e;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int k = static_cast<int>(i) + 1;
        if (!values[i]) {
            sqlite3_bind_null(s.get(), k);
            continue;
        }
        const std::string& v = *values[i];
        const ColType& t = cols[i]->type;
        if (t.IsNumber()) {
            auto d = DecimalFromText(v);
            if (!d) return Err(kRcInvalidNumber, 1, "Invalid number for " + cols[i]->name + ": " + v);
            if (d->IsInt64())
                sqlite3_bind_int64(s.get(), k, d->ToInt64());
            else
                sqlite3_bind_double(s.get(), k, d->ToDouble());
        } else if (t.IsLong() || t.type == SqlType::CharByte) {
            sqlite3_bind_blob(s.get(), k, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        } else if (t.IsDateTime()) {
            auto n = NormalizeDateTime(t.type, v);
            if (!n) return Err(kRcInvalidDateTime, 1, "Invalid date or time for " + cols[i]->name + ": " + v);
            sqlite3_bind_text(s.get(), k, n->c_str(), -1, SQLITE_TRANSIENT);
        } else {
            const std::string trimmed = RTrim(v);
            sqlite3_bind_text(s.get(), k, trimmed.data(), static_cast<int>(trimmed.size()), SQLITE_TRANSIENT);
        }
    }
    int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) return SqliteError(db_->handle(), rc);
    return {};
}

} // namespace ks

namespace ks {

void Session::Copy(int kind, bool abort, std::string_view text, std::span<const uint8_t> textPart,
                   std::span<const uint8_t> dataPart, Reply& r)
{
    // Only a utility session of a DBA or SUPERDBA copies a database.
    if (service_ != 2 || (kind_ != UserKind::Dba && kind_ != UserKind::SuperDba))
        return r.Fail(Err(kRcMissingPrivilege, 1, "Missing privilege: utility session of a DBA"));
    if (!copy_) copy_ = std::make_unique<CopyState>();
    const char* file = sqlite3_db_filename(db_->handle(), "main");
    CopyEnv env;
    env.path = file != nullptr ? file : "";
    env.dbName = std::filesystem::path(env.path).stem().string();
    env.connections = [path = env.path] { return ConnectionsTo(path); };
    CopyReply c;
    switch (kind) {
    case 4: CopyStart(*copy_, *db_, env, text, c); break;
    case 5: CopyIn(*copy_, textPart, dataPart, c); break;
    case 7: CopyOut(*copy_, c); break;
    default: CopyEnd(*copy_, env, kind == 8, abort, c); break;
    }
    if (c.rc != 0) return r.Fail(Err(c.rc, 1, c.errText));
    r.text = std::move(c.text);
    r.data = std::move(c.data);
}

} // namespace ks
