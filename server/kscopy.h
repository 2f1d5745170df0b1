// The copy protocol of the stand-in server: a save streams a consistent
// snapshot of the database in 4,096-byte pages (the volume page first, the
// end page last); a restore takes pages into a temporary file, checks it and
// replaces the database with it, only while no other connection to that
// database is open.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kscatalog.h"

namespace ks {

inline constexpr std::size_t kCopyPage = 4096;
inline constexpr uint8_t kVolumePageType = 11;

// The server's side of one copy.
struct CopyState {
    enum class Mode : uint8_t { none, save, restore };
    Mode mode = Mode::none;
    std::string temp; // the snapshot (save) or the pages received (restore)
    std::string dbName;
    std::fstream file;     // open on temp
    int64_t fileBytes = 0; // bytes of the database file
    int64_t sent = 0;      // save: database bytes handed out
    bool volumeSent = false;
    bool endSent = false;
    bool volumeSeen = false; // restore
    bool endSeen = false;
    ~CopyState();
};

struct CopyReply {
    int16_t rc = 0;
    std::string errText;
    std::vector<uint8_t> text;
    std::vector<uint8_t> data;
};

// What a copy needs of the server beyond the session's database: the
// database's name and path, and the count of connections open to it.
struct CopyEnv {
    std::string dbName;
    std::string path;
    std::function<int()> connections; // including the session's own
};

// The connections of this process open to the database file (called with
// the server's registry locked, from inside an exchange).
int ConnectionsTo(const std::string& path);

// True for a kind-4 command that starts a copy (SAVE DATA, RESTORE DATA).
bool IsCopyCommand(std::string_view text);

// SAVE DATA QUICK: the server saves the database itself into its quick-save
// file, a save medium beside the database (QuickSavePath), replaced only
// when the new one is complete; the reply describes and holds the pages
// written, the date and the time.
void QuickSave(Db& db, const CopyEnv& env, CopyReply& r);
std::string QuickSavePath(const std::string& databasePath);

// SAVE DATA and RESTORE DATA start a copy (a QUICKSAVE is done at once).
void CopyStart(CopyState& copy, Db& db, const CopyEnv& env, std::string_view text, CopyReply& r);
// Kind 7: the next two pages of a save.
void CopyOut(CopyState& copy, CopyReply& r);
// Kind 5: up to two pages of a restore.
void CopyIn(CopyState& copy, std::span<const uint8_t> text, std::span<const uint8_t> data, CopyReply& r);
// Kind 8 (save) or 6 (restore); abort: the client gave up, nothing is kept.
void CopyEnd(CopyState& copy, const CopyEnv& env, bool save, bool abort, CopyReply& r);

} // namespace ks
