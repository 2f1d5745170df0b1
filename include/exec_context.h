// The records that travel with every program run: the identity of a compiled
// module (ModuleKey), the request of the start code and the run's result
// (CallRecord), and the statement-execution context that every instruction
// handler receives (ExecContext).
//
// A record created with `{}` is the cleared record: every field zero except
// the ModuleKey inside it, which holds the key's initial values. The run
// initialisers (runtime/interp/vdg60_programrun.h) then give the fields their run defaults.
#pragma once

#include <array>
#include <cstdint>

#include "common_state.h"

struct CodeCache;

inline constexpr int kMessageLineLength = 141; // message lines and texts
using MessageLine = std::array<char, kMessageLineLength>;

constexpr Name18 blankName18()
{
    Name18 name{};
    name.fill(' ');
    return name;
}

constexpr MessageLine blankMessageLine()
{
    MessageLine line{};
    line.fill(' ');
    return line;
}

// Routine kinds carried in a ModuleKey and a code slot.
inline constexpr std::uint8_t kKindForm = 1;
inline constexpr std::uint8_t kKindProcedure = 2;
inline constexpr std::uint8_t kKindHelpForm = 7;
inline constexpr std::uint8_t kKindFunction = 8;
inline constexpr std::uint8_t kKindSqlBlock = 12;
inline constexpr std::uint8_t kKindMenu = 13;
inline constexpr std::uint8_t kKindNotSet = 127;

// Identity of a compiled module. Shown to users as owner.program.module with
// the blanks of each name removed.
struct ModuleKey {
    Name18 module = blankName18();
    Name18 program = blankName18();
    Name18 owner = blankName18();
    std::uint8_t kind = kKindNotSet; // routine kind; 127 = not set
    char letter = 'E';               // carried unchanged with the key
    std::int16_t value = 0;          // carried unchanged with the key

    friend bool operator==(const ModuleKey&, const ModuleKey&) = default;
};

// What the start code asks a program run to do, and what the run reports.
struct CallRecord {
    std::int16_t parameterLength = 0; // in: " (" and the start parameters
    MessageLine parameterText{};
    std::int16_t resultCode = 0;       // out: 0, first error's message number, or STOP code
    std::uint8_t stopFlag = 0;         // out: 1 when the run ended through STOP
    std::uint8_t commitFlag = 0;       // in: 1 = statements commit; out: 1 after a run without SWITCH
    MessageLine message{};             // out: first error's message or the STOP text
    std::uint8_t debugFlag = 0;        // in
    std::uint8_t countFlag = 0;        // in
    std::array<char, 4> environment{}; // in: "PROD" or "TEST"
    std::uint8_t keepFrameFlag = 0;    // in: leave the last frame on the stacks
    std::uint8_t sessionUsable = 0;    // out
    std::uint8_t noPrivilegeCheck = 0; // in: 1 for host-file runs
    std::uint8_t endHookFlag = 0;      // in: call the forms end hook at run end
};

// One parsed catalog statement of the statements' parse-id cache.
struct ParseIdSlot {
    ParseId parseId{};                        // blank while not parsed
    std::array<std::int16_t, 20> positions{}; // data-part positions of the parameters
    std::array<std::int16_t, 20> lengths{};   // value lengths of the parameters
};

inline constexpr int kParseIdSlots = 13;

// The context handed to every instruction handler and to the runtime-error
// routines. Holds the run's error state: the first runtime error sets the
// error flag and the message number; while the flag is set later errors are
// ignored and every instruction loop ends.
struct ExecContext {
    std::int16_t nestingLevel = 0;     // depth of module calls, 1 for the started program
    Name18 catalogOwner{};             // catalog owner of the SQL statements
    ModuleKey moduleKey{};             // used by the statements
    std::uint8_t noCommit = 0;         // negation of the CallRecord commit flag
    std::int16_t code = 0;             // STOP code; the result when no message number is set
    std::int16_t messageNumber = 0;    // number of the first runtime error
    std::uint8_t errorFlag = 0;        // set by the first runtime error
    std::uint8_t sessionUsable = 0;    // cleared when a fatal SQL code stops the run
    std::uint8_t sessionResetSeen = 0; // set by the statements
    std::uint8_t commitMode = 0;       // 2 when the CallRecord keep-frame flag is set
    std::uint8_t noCatalogLoad = 0;    // modules are not loaded from the catalog while set
    std::uint8_t callFlag = 0;         // saved and restored across every module call
    std::uint8_t ignoreInterrupt = 0;  // while set the interrupt byte does not stop the run
    std::int32_t cacheLookups = 0;     // code-cache lookups
    std::int32_t cacheHits = 0;        // code-cache hits
    std::int32_t cacheRemovals = 0;    // code-cache slot removals
    std::int32_t counter = 0;          // counted variable stores (count flag set)
    std::uint8_t countFlag = 0;
    CommonState* commonState = nullptr;
    // Message line of the first error or STOP. While a runtime error is being
    // composed it holds one parameter item: a length byte, then the text.
    MessageLine message{};
    std::uint8_t stopFlag = 0; // 1 after STOP
    std::array<ParseIdSlot, kParseIdSlots> parseIdSlots{};
    CodeCache* codeCache = nullptr; // the run's code cache
    // SQL statements: automatic commit is on until the program turns it off
    // (group 17 sub-op 15 sets 1); set by an exchange after which the server
    // knows none of the parse ids; set by every successful exchange.
    std::uint8_t autocommitOff = 0;
    std::uint8_t reparse = 0;
    std::uint8_t workdone = 0;
};
