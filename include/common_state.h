// The CommonState: the one record that lives from start-up to process end and
// that every subsystem reaches through the global pointer gCommonState. It is
// laid out in sections; each sub-record belongs to the subsystem named in its
// section, which declares and initialises it.
#pragma once

#include <array>
#include <cstdint>

#include "code_tables.h"
#include "editor_state.h"
#include "help_position.h"
#include "message_cache.h"
#include "print_job.h"
#include "screen_state.h"
#include "sql_packet.h"
#include "user_settings.h"

// --- shared small types ---------------------------------------------------

inline constexpr int kMaxSessions = 8; // session numbers 1..8
inline constexpr int kMainSession = 1; // session 1, the logon session

// A per-session array indexed by the session number 1..8 (entry 0 unused).
template <class T> using PerSession = std::array<T, kMaxSessions + 1>;

// Password in scrambled form: six int32 values, least significant byte first.
// 24 zero bytes when no password was given.
using ScrambledPassword = std::array<uint8_t, 24>;

using Name18 = std::array<char, 18>; // identifiers: user, owner, database, session
using Node64 = std::array<char, 64>; // server node names

// N blanks: names are blank-padded, and a name nobody has set is blank.
template <std::size_t N> constexpr std::array<char, N> blankChars()
{
    std::array<char, N> text{};
    text.fill(' ');
    return text;
}

// Every entry of a per-session array set to one value.
template <class T> constexpr PerSession<T> perSession(const T& value)
{
    PerSession<T> all{};
    all.fill(value);
    return all;
}

// SQL dialect of a session.
enum class SqlMode : uint8_t { Ansi = 0, Db2 = 1, Oracle = 2, Korval = 3 };

// Status of one session; any value but Ok blocks sending on that session.
enum class SessionStatus : uint8_t {
    Ok = 0,
    NotStarted = 1, // database not started, or another transport failure
    TooManyUsers = 2,
    MustRestart = 3,     // a reply's return code was -8000
    ReconnectNeeded = 4, // a reply's return code was -8001
    ConnectRefused = 5,  // the CONNECT reply's return code was not 0
    MarkedDown = 6,      // nothing is sent until a reconnect
    Broken = 7,          // connection broken or timed out; it has been closed
    NoFreeSlot = 8,      // only from i21connectnamed
    UnknownName = 9,     // only from i21switchsession
};

// --- the record -----------------------------------------------------------

struct CommonState {
    // ---- component and sessions (session layer) ----
    int32_t currentSession = kMainSession;                 // the session that requests go to, 1..8
    std::array<char, 12> componentName = blankChars<12>(); // blank padded; "QUERY" while the query tool runs
    uint8_t componentKind = 0;                             // 4 for the main program
    std::array<char, 8> applicationId = blankChars<8>();   // "61112" + 3-character component code

    // Session slots 1..8 as parallel arrays.
    PerSession<Node64> serverNode = perSession(blankChars<64>());
    PerSession<uint8_t> sessionOpen{};                          // 1 while logged on
    PerSession<Name18> userName = perSession(blankChars<18>()); // as given at start or on the logon screen
    PerSession<Name18> serverUserName = perSession(blankChars<18>());  // as reported by the connect reply
    PerSession<Name18> connectUserName = perSession(blankChars<18>()); // as sent in CONNECT
    std::array<Name18, kMaxSessions + 1> catalogOwner =
        perSession(blankChars<18>()); // entry 0: owner of the local database
    PerSession<uint8_t> userClass{};  // 0 ordinary, 1 RESOURCE, 2 DBA or SUPERDBA
    PerSession<ScrambledPassword> scrambledPassword{};
    PerSession<Name18> serverDb = perSession(blankChars<18>());
    PerSession<uint8_t> serviceKind{};                             // 0 user session, 2 utility session
    PerSession<Name18> sessionName = perSession(blankChars<18>()); // blank marks a free slot 2..8
    PerSession<int16_t> isolationLevel{};
    PerSession<int16_t> timeout{};    // sent with CONNECT when above 0
    PerSession<int16_t> cacheLimit{}; // sent with CONNECT when above 0
    PerSession<SqlMode> sqlMode{};
    PerSession<int32_t> connectionRef{};                  // issued by RtConnect
    PerSession<std::array<uint8_t, 4>> serverSessionId{}; // blanks after connect, then parse-id bytes 1..4

    // ---- the two request/reply packets ----
    std::array<SqlPacket, 2> packet{}; // packets 1 and 2
    int16_t currentPacket = 1;         // 1 or 2: the packet builders and readers work on
    int16_t packetSwapped = 0;         // 1 while a nested request runs on the other packet

    // ---- user settings (UserSettings, include/user_settings.h) ----
    // Filled by i07defaults at start and by the load after every connect.
    UserSettings settings{};

    // ---- session status and flags ----
    PerSession<SessionStatus> sessionStatus{};
    PerSession<uint8_t> utilitySession{};     // 1: CONNECT/RELEASE with kind 4, no clauses
    PerSession<uint8_t> noLog{};              // 1: connected with NOLOG
    uint8_t byteOrderKind = 2;                // this host's byte order, always 2
    uint8_t codeType = 0;                     // session character code (3..18 from the connect reply)
    std::array<PacketState, 2> packetState{}; // of packets 1 and 2

    // ---- character-code tables (code type above) ----
    CodeTables codeTables{};

    // ---- help position (kept by the help viewer) ----
    HelpPosition help{};

    // ---- packet addresses and the interrupt byte ----
    std::array<SqlPacket*, 2> packetPtr{};     // addresses of packets 1 and 2
    volatile uint8_t* interruptFlag = nullptr; // shared with the runtime library

    // ---- message cache ----
    MessageCache messageCache{};

    // ---- print state (PrintJobState, include/print_job.h) ----
    // Kept by print output (terminal/vin61); reset at start and after every close.
    PrintJobState print{};

    // ---- screen state (VtOptions, TermInfo, ScreenDescriptor, FunctionKeyBlock) ----
    ScreenState screen{};

    // ---- command history (CommandHistory, include/editor_state.h) ----
    // Kept by the editor's command history (terminal/vin16).
    CommandHistory history{};

    // ---- run mode and host files ----
    uint8_t batchMode = 0;    // 1 when the run has no terminal screen
    int32_t hostFilePool = 0; // from RtFilesInit, passed to host-file opens

    // The packet that the builders and readers work on.
    SqlPacket& current() { return packet[currentPacket == 2 ? 1 : 0]; }
    const SqlPacket& current() const { return packet[currentPacket == 2 ? 1 : 0]; }
    PacketState& currentState() { return packetState[currentPacket == 2 ? 1 : 0]; }
    PacketState currentState() const { return packetState[currentPacket == 2 ? 1 : 0]; }
};

// The global pointer; set by i02initstate.
extern CommonState* gCommonState;
