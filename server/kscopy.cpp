// The copy protocol: SAVE DATA and RESTORE DATA over SQLite's backup API.
#include "kscopy.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <span>

#include <sqlite3.h>

#include "korval_wire.h"
#include "kserrors.h"
#include "ksvalues.h"

namespace ks {

namespace {

namespace fs = std::filesystem;

constexpr int16_t kRcCopyState = -9211; // a copy request outside its copy
constexpr int16_t kRcBadMedium = -2020; // the pages received are not a database
constexpr int16_t kRcCutMedium = -3004; // the medium ended before its end page
constexpr int16_t kRcInUse = -8038;     // other connections to the database are open
constexpr std::size_t kLengthAt = 240;  // bytes 241-248: the database file's length

// Returns void, so callers can write "return Fail(...)" in void functions and leave with the code
// and the text set together. It touches neither data part nor copy state, so a caller that must
// drop a copy calls Discard itself.
void Fail(CopyReply& r, int16_t rc, std::string text)
{
    r.rc = rc;
    r.errText = std::move(text);
}

std::string Upper(std::string_view text)
{
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Blanks are cut at both ends but not in the middle, so "  save data " becomes "SAVE DATA",
    // while two blanks between the words match no command. A text of blanks alone gives an empty
    // string.
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    s = s.substr(first);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

void PutField(std::vector<uint8_t>& page, std::size_t first, std::size_t width, std::string_view value)
{
    // Positions count from 1, as in the page layout: first 157 with width 18 fills page[156] to
    // page[173]. A shorter value is padded with blanks and a longer one is cut at the width.
    for (std::size_t k = 0; k < width; ++k)
        page[first - 1 + k] = static_cast<uint8_t>(k < value.size() ? value[k] : ' ');
}

void PutI16(std::vector<uint8_t>& page, std::size_t at, int16_t v)
{
    // Low byte first, whatever the machine's own byte order. The conversion to unsigned makes -1
    // the bytes FF FF, and GetI16 turns them back into -1.
    const auto u = static_cast<uint16_t>(v);
    page[at] = static_cast<uint8_t>(u & 0xFF);
    page[at + 1] = static_cast<uint8_t>(u >> 8);
}

int16_t GetI16(std::span<const uint8_t> page, std::size_t at)
{
    return static_cast<int16_t>(page[at] | page[at + 1] << 8);
}

// The volume page: type 11, volume 1, stamp, version, database, node, the
// label area blank, and the file length of the database.
std::vector<uint8_t> VolumePage(const std::string& dbName, int64_t fileBytes)
{
    std::vector<uint8_t> page(kCopyPage, 0);
    page[4] = kVolumePageType;
    PutI16(page, 8, 1);
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", std::localtime(&now));
    PutField(page, 125, 16, stamp);
    PutField(page, 141, 16, "KORVAL 13.01.00");
    PutField(page, 157, 18, dbName);
    PutField(page, 175, 64, "");
    PutField(page, 1025, 504, "");
    // The exact length goes in low byte first, so 8192 (hex 2000) is stored as 00 20 and six zero
    // bytes. CopyIn reads it back in the same order, and CopyEnd needs it to cut off the padding
    // of the last page.
    for (std::size_t k = 0; k < 8; ++k)
        page[kLengthAt + k] = static_cast<uint8_t>((static_cast<uint64_t>(fileBytes) >> (8 * k)) & 0xFF);
    return page;
}

std::vector<uint8_t> EndPage()
{
    std::vector<uint8_t> page(kCopyPage, 0);
    page[4] = kVolumePageType;
    // The end page has the volume page's type and differs by its number, -1 in place of 1.
    // IsVolumePage tells the two apart by that number.
    PutI16(page, 8, -1);
    return page;
}

bool IsVolumePage(std::span<const uint8_t> page, int16_t volume)
{
    // The size is compared first, so the fixed offsets behind it are not read from a short or
    // empty page.
    return page.size() == kCopyPage && page[4] == kVolumePageType && GetI16(page, 8) == volume;
}

void Reset(CopyState& copy)
{
    // Only the fields go back to their start values here. The stream is not closed and no file is
    // removed, so the caller must have dealt with both, as Discard does and as CopyEnd does after
    // its rename.
    copy.mode = CopyState::Mode::none;
    copy.temp.clear();
    copy.dbName.clear();
    copy.fileBytes = 0;
    copy.sent = 0;
    copy.volumeSent = copy.endSent = copy.volumeSeen = copy.endSeen = false;
}

void Discard(CopyState& copy)
{
    // The stream is closed before the file is removed, since some platforms refuse to delete an
    // open file. An error of the removal is ignored, and calling this with no copy in progress
    // does no harm.
    if (copy.file.is_open()) copy.file.close();
    if (!copy.temp.empty()) {
        std::error_code ec;
        fs::remove(copy.temp, ec);
        copy.temp.clear();
    }
    Reset(copy);
}

// A temporary file beside the database, so that a restore replaces the
// database by a rename within one folder.
std::string TempName(const std::string& path, std::string_view what)
{
    // The random number separates server processes that work in one folder, and the counter
    // separates names made within this process.
    static std::random_device seed;
    static unsigned counter = 0;
    return path + "." + std::string(what) + "-" + std::to_string(seed()) + "-" + std::to_string(++counter);
}

// A snapshot of the database in a new temporary file, through the backup API.
bool Snapshot(Db& db, const std::string& temp, CopyReply& r)
{
    sqlite3* target = nullptr;
    if (sqlite3_open_v2(temp.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must be closed too.
        // Closing a null handle does nothing.
        sqlite3_close(target);
        Fail(r, kRcSystem, "Save: the snapshot cannot be created");
        return false;
    }
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", db.handle(), "main");
    // A step of -1 copies all remaining pages in one call, so the snapshot shows a single state of
    // the database. When the init fails it returns null and leaves its error on the target
    // connection, which is why the code is read from there.
    int rc = backup != nullptr ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(target);
    // The backup has to be finished before the target is closed, because SQLite answers
    // SQLITE_BUSY to closing a connection with an unfinished backup.
    if (backup != nullptr) sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    sqlite3_close(target);
    if (rc != SQLITE_OK) {
        Fail(r, kRcSystem, "Save: the snapshot failed");
        return false;
    }
    return true;
}

// Opened as the server opens a database (with the dialect's collations,
// which its indexes need), the file passes SQLite's integrity check.
bool IntegrityOk(const std::string& path)
{
    std::string error;
    const std::unique_ptr<Db> db = Db::Open(path, false, error);
    if (!db) return false;
    sqlite3_stmt* s = nullptr;
    // The check gives the single row "ok" for a sound file and rows of problems otherwise, so the
    // first row decides. The order of the tests matters: the column may be read only after a step
    // that produced a row.
    const bool ok =
        sqlite3_prepare_v2(db->handle(), "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0) != nullptr &&
        std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) == "ok";
    sqlite3_finalize(s);
    return ok;
}

// A file that is removed when it goes out of scope, unless it was kept.
struct TempFile {
    std::string path;
    ~TempFile()
    {
        // An empty path marks a file that was kept, as QuickSave does after its rename.
        if (path.empty()) return;
        std::error_code ec;
        fs::remove(path, ec);
    }
};

// The quick save's medium: the volume page, the pages of the snapshot and
// the end page; the number of pages written, 0 on a failure.
int64_t WriteMedium(const std::string& snapshot, const std::string& target, const std::string& dbName)
{
    std::error_code ec;
    const auto bytes = static_cast<int64_t>(fs::file_size(snapshot, ec));
    std::ifstream in(snapshot, std::ios::binary);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (ec || !in || !out) return 0;
    auto put = [&out](const std::vector<uint8_t>& page) {
        out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    };
    put(VolumePage(dbName, bytes));
    int64_t pages = 1;
    std::vector<uint8_t> page(kCopyPage);
    for (int64_t done = 0; done < bytes; done += static_cast<int64_t>(kCopyPage)) {
        // The page is zeroed before each read because the last one may be short. For a snapshot of
        // 5,120 bytes the second read brings 1,024 bytes and the other 3,072 stay zero. Such a
        // short read sets the end and fail bits but not the bad bit, so it does not count as an
        // error.
        std::fill(page.begin(), page.end(), uint8_t{0});
        in.read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(kCopyPage));
        if (in.bad()) return 0;
        put(page);
        ++pages;
    }
    put(EndPage());
    // Closing flushes the buffer, so a full disk may show up only here, and the stream is tested
    // after it. The count includes the volume and end pages: 8,192 bytes give 1 + 2 + 1 = 4.
    out.close();
    return out ? pages + 1 : 0;
}

// The QUICKSAVE reply: three values described in the text part (a count and
// 8 bytes each) and held in the data part: the pages written FIXED(10), the
// date (YYYYMMDD) and the time (HHHHMMSS) of the save.
void QuickSaveReply(int64_t pages, CopyReply& r)
{
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char date[16];
    char time[16];
    std::strftime(date, sizeof date, "%Y%m%d", std::localtime(&now));
    std::strftime(time, sizeof time, "00%H%M%S", std::localtime(&now));
    const ColType number = FixedType(10);
    const ColType dateType{SqlType::Date, 0, 0, 0};
    const ColType timeType{SqlType::Time, 0, 0, 0};
    r.text.assign(2 + 3 * kw::kParamInfoSize, 0);
    kw::PutI16(r.text, 0, 3);
    const std::array<const ColType*, 3> types{&number, &dateType, &timeType};
    int position = 1;
    for (std::size_t k = 0; k < types.size(); ++k) {
        const std::span<uint8_t> info =
            std::span<uint8_t>(r.text).subspan(2 + k * kw::kParamInfoSize, kw::kParamInfoSize);
        PutParamInfo(info, *types[k], 1, false, position, DateFormat::Internal);
        // Each value takes one defined byte and its own length, so position runs from 1 to the
        // start of the next value and ends one past the last. That makes position - 1 the length
        // of the data part.
        position += 1 + types[k]->ValueLength(DateFormat::Internal);
    }
    r.data.assign(static_cast<std::size_t>(position - 1), ' ');
    r.data[0] = 0; // a number's defined byte
    EncodeDbNumber(DecimalFromInt64(pages), 10, 0,
                   std::span<uint8_t>(r.data).subspan(1, static_cast<std::size_t>(kw::DbNumberBytes(10))));
    // at is the offset of the date's defined byte. The date fills at + 1 to at + 8, the time's
    // defined byte is at + 9 and the time starts at at + 10. Both defined bytes keep the blank
    // from the fill above.
    const std::size_t at = 1 + static_cast<std::size_t>(kw::DbNumberBytes(10));
    std::copy_n(date, 8, r.data.begin() + static_cast<std::ptrdiff_t>(at + 1));
    std::copy_n(time, 8, r.data.begin() + static_cast<std::ptrdiff_t>(at + 10));
}

} // namespace

std::string QuickSavePath(const std::string& path)
{
    return fs::path(path).replace_extension(".quicksave").string();
}

void QuickSave(Db& db, const CopyEnv& env, CopyReply& r)
{
    // Both temporary files are TempFile objects, so each early return removes what was written.
    // The old quick save stays untouched until the rename, which works within one folder and
    // replaces it in one step.
    TempFile snapshot{TempName(env.path, "save")};
    if (!Snapshot(db, snapshot.path, r)) return;
    TempFile medium{TempName(env.path, "quick")};
    const int64_t pages = WriteMedium(snapshot.path, medium.path, env.dbName);
    if (pages == 0) return Fail(r, kRcSystem, "Quick save: the save file cannot be written");
    std::error_code ec;
    fs::rename(medium.path, QuickSavePath(env.path), ec);
    if (ec) return Fail(r, kRcSystem, "Quick save: the save file cannot be written");
    medium.path.clear();
    QuickSaveReply(pages, r);
}

CopyState::~CopyState()
{
    // Runs when the owner of the state goes away in the middle of a copy, so that no snapshot or
    // half-received restore file is left beside the database.
    if (file.is_open()) file.close();
    if (!temp.empty()) {
        std::error_code ec;
        fs::remove(temp, ec);
    }
}

bool IsCopyCommand(std::string_view text)
{
    const std::string s = Upper(text);
    // A prefix is enough here, so "SAVE DATA QUICK" passes too. A command with other words behind
    // the prefix also passes and gets its syntax error from CopyStart.
    return s.starts_with("SAVE DATA") || s.starts_with("RESTORE DATA");
}

void CopyStart(CopyState& copy, Db& db, const CopyEnv& env, std::string_view text, CopyReply& r)
{
    const std::string command = Upper(text);
    // Handled before the Discard below, so a quick save leaves a copy in progress as it is. Any
    // other command that reaches this function, even an invalid one, ends the earlier copy first.
    if (command == "SAVE DATA QUICK") return QuickSave(db, env, r);
    Discard(copy);
    if (command == "SAVE DATA") {
        copy.temp = TempName(env.path, "save");
        if (!Snapshot(db, copy.temp, r)) {
            Discard(copy);
            return;
        }
        copy.file.open(copy.temp, std::ios::in | std::ios::binary);
        std::error_code ec;
        copy.fileBytes = static_cast<int64_t>(fs::file_size(copy.temp, ec));
        if (!copy.file || ec) {
            Discard(copy);
            return Fail(r, kRcSystem, "Save: the snapshot cannot be read");
        }
        copy.mode = CopyState::Mode::save;
        copy.dbName = env.dbName;
        return;
    }
    if (command == "RESTORE DATA") {
        // The count includes the session itself, so 1 means it is alone. CopyEnd asks again before
        // the rename, because others may connect while the pages arrive.
        if (env.connections() > 1) return Fail(r, kRcInUse, "Restore: the database is in use");
        copy.temp = TempName(env.path, "restore");
        copy.file.open(copy.temp, std::ios::out | std::ios::binary | std::ios::trunc);
        if (!copy.file) {
            Discard(copy);
            return Fail(r, kRcSystem, "Restore: no room for the pages");
        }
        copy.mode = CopyState::Mode::restore;
        return;
    }
    Fail(r, kRcSyntax, "Invalid copy command");
}

void CopyOut(CopyState& copy, CopyReply& r)
{
    if (copy.mode != CopyState::Mode::save) return Fail(r, kRcCopyState, "No save in progress");
    // The stream of pages: the volume page, the database pages, the end
    // page; two a reply, the end page alone with an empty data part.
    auto nextPage = [&copy](std::vector<uint8_t>& out) {
        // A database of 8,192 bytes goes out as volume page and page 1, then page 2 and the end
        // page, then empty replies. With 12,288 bytes the end page falls into the text part of the
        // third reply. A short last page is padded by the zeros assigned before the read.
        if (copy.sent < copy.fileBytes) {
            out.assign(kCopyPage, 0);
            copy.file.read(reinterpret_cast<char*>(out.data()), kCopyPage);
            copy.sent += kCopyPage;
            return true;
        }
        if (copy.endSent) return false;
        copy.endSent = true;
        out = EndPage();
        return true;
    };
    if (!copy.volumeSent) {
        r.text = VolumePage(copy.dbName, copy.fileBytes);
        copy.volumeSent = true;
    } else if (!nextPage(r.text)) {
        return; // after the end: an empty reply
    }
    // When the text part already holds the end page, nothing follows it and the data part stays
    // empty.
    if (!IsVolumePage(r.text, -1)) nextPage(r.data);
    if (copy.file.bad()) Fail(r, kRcSystem, "Save: the snapshot cannot be read");
}

void CopyIn(CopyState& copy, std::span<const uint8_t> text, std::span<const uint8_t> data, CopyReply& r)
{
    if (copy.mode != CopyState::Mode::restore) return Fail(r, kRcCopyState, "No restore in progress");
    for (std::span<const uint8_t> page : {text, data}) {
        // An empty part is no page and is passed over, and whatever follows the end page is
        // ignored without an error.
        if (page.empty() || copy.endSeen) continue;
        if (page.size() != kCopyPage) return Fail(r, kRcBadMedium, "Restore: a page of the wrong length");
        if (!copy.volumeSeen) {
            if (!IsVolumePage(page, 1))
                return Fail(r, kRcBadMedium, "Restore: the medium has no volume page");
            copy.volumeSeen = true;
            // The length comes from the volume page and is not compared with the pages that
            // arrive. CopyEnd applies it to the finished file.
            copy.fileBytes = 0;
            for (std::size_t k = 0; k < 8; ++k)
                copy.fileBytes |= static_cast<int64_t>(page[kLengthAt + k]) << (8 * k);
            continue;
        }
        if (IsVolumePage(page, -1)) {
            copy.endSeen = true;
            continue;
        }
        copy.file.write(reinterpret_cast<const char*>(page.data()),
                        static_cast<std::streamsize>(page.size()));
        if (!copy.file) return Fail(r, kRcSystem, "Restore: the pages cannot be written");
    }
}

void CopyEnd(CopyState& copy, const CopyEnv& env, bool save, bool abort, CopyReply& r)
{
    const CopyState::Mode wanted = save ? CopyState::Mode::save : CopyState::Mode::restore;
    if (copy.mode != wanted) {
        // An end request of the wrong kind also drops whatever copy was running, so the session
        // starts afresh afterwards.
        Discard(copy);
        return Fail(r, kRcCopyState, "No copy in progress");
    }
    if (save || abort) {
        Discard(copy);
        return;
    }
    // Closing writes out the buffered pages, which must be on file before the file is resized,
    // checked and renamed.
    copy.file.close();
    if (!copy.endSeen) {
        Discard(copy);
        return Fail(r, kRcCutMedium, "Restore: the medium ended before its end page");
    }
    std::error_code ec;
    // The medium holds whole pages of 4,096 bytes, so a database of 5,120 bytes arrived as 8,192
    // and is cut back here. If fewer pages came than the volume page states, the file grows with
    // zeros and the integrity check has to judge the result.
    fs::resize_file(copy.temp, static_cast<std::uintmax_t>(copy.fileBytes), ec);
    if (ec || !IntegrityOk(copy.temp)) {
        Discard(copy);
        return Fail(r, kRcBadMedium, "Restore: the pages are not a sound database");
    }
    if (env.connections() > 1) {
        Discard(copy);
        return Fail(r, kRcInUse, "Restore: the database is in use");
    }
    fs::rename(copy.temp, env.path, ec);
    if (ec) {
        Discard(copy);
        return Fail(r, kRcSystem, "Restore: the database cannot be replaced");
    }
    // Reset instead of Discard: the temporary file has become the database under its new name, and
    // the stream was closed above.
    Reset(copy);
}

} // namespace ks
