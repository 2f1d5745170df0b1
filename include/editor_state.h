// The records of the full-screen editor: the EditorState that its owner
// keeps from one call to the next (two views, the window geometry, the
// cursor and the clipboard), the CommandLine typed on "===>", and the
// EditorDisplay, the working record of one view during one call, with the
// pending prefix line commands. The operations are in terminal/vin10 to
// vin16.
#pragma once

#include <array>
#include <cstdint>

#include "line_buffer.h"
#include "screen_state.h"
#include "window_title.h"

inline constexpr std::int16_t kClipboardCapacity = 2048;
inline constexpr std::int16_t kDefaultViewWidth = 141;
inline constexpr std::int16_t kMinimumViewWidth = 30;
inline constexpr int kPendingPrefixMax = 20; // pending prefix commands of one view
inline constexpr int kPrefixWidth = 4;       // the prefix area's columns

using EditorLine = std::array<char, kLineTextLength>; // 141 characters

// One view of the text.
struct EditorView {
    WindowTitle title{};   // name1 is the name under which help is asked for
    EditorLine infoLine{}; // an extra line above the message; blank: none
    EditorLine message{};  // shown in the message line at the next display
    std::uint8_t messageIsError = 0;
    std::int16_t firstLine = 1;             // line shown in the first body row
    std::int16_t firstColumn = 1;           // first text column shown
    std::int16_t markedLine = 0;            // "****" in its prefix at the next display; 0 none
    std::int16_t maximumLines = 0;          // most lines the text may have on leaving; 0 no limit
    std::int16_t width = kDefaultViewWidth; // text width of the view, 30..141
};

// Kept by the editor's owner across calls; initialised by i10initeditor.
struct EditorState {
    std::array<EditorView, 2> views{}; // view 1, view 2
    std::int16_t windowRows = 0;       // popup height; 0 = screen rows
    std::int16_t windowColumns = 0;    // popup width; 0 = screen columns
    std::int16_t windowTopRow = 0;     // 0 = no explicit position
    std::int16_t windowLeftColumn = 0; // 0 = no explicit position
    ScreenPos cursor{};                // where the next terminal call puts it / where the user left it
    std::uint8_t currentView = 1;      // 1 or 2: the view keys and commands act on
    LineBuffer clipboard{kClipboardCapacity};
    std::array<unsigned char, kClipboardCapacity> clipboardData{};
    std::int16_t clipboardWidth = 0; // columns of a rectangle in the clipboard; 0 whole lines
    std::uint8_t twoWindows = 0;     // view 1 in window 1, view 2 in window 2
    std::uint8_t keepLayout = 0;     // the caller laid out the screen itself
    std::uint8_t textChanged = 0;    // set by every operation that changes the text
    std::uint8_t wrapMode = 0;       // WRAP is on

    EditorView& view(std::uint8_t n) { return views[n == 2 ? 1 : 0]; }
    const EditorView& view(std::uint8_t n) const { return views[n == 2 ? 1 : 0]; }
};

// The text typed on the command line "===>".
struct CommandLine {
    std::int16_t length = 0; // 0..141
    EditorLine text = [] {
        EditorLine t{};
        t.fill(' ');
        return t;
    }();
};

// The kind of a pending prefix line command.
enum class PrefixCommand : std::uint8_t {
    none = 0,
    insert = 1,     // A or I
    remove = 2,     // D
    copy = 3,       // C
    move = 4,       // M
    shiftRight = 5, // >
    shiftLeft = 6,  // <
    duplicate = 7,  // "
    following = 8,  // F
    preceding = 9,  // P
    show = 10,      // /
    invalid = 11,
    excluded = 12, // X: an excluded run
    showPart = 13, // S on an excluded run
};

// One pending prefix line command.
struct PrefixEntry {
    std::array<char, kPrefixWidth> text{'=', '=', '=', '='}; // normalised; "====" when none
    PrefixCommand kind = PrefixCommand::none;
    std::uint8_t block = 0; // typed doubled: one end of a block
    std::int16_t count = 1; // the number given; for an excluded run its length
    std::int16_t line = 0;  // the line typed on; for an excluded run its first line
};

// The pending prefix commands of a view, sorted by line number.
struct PendingPrefixList {
    std::int16_t count = 0; // 0..20
    std::array<PrefixEntry, kPendingPrefixMax> entries{};
};

// Where the cursor goes for a pending error.
enum class ErrorCursor : std::uint8_t {
    lineToShow = 0,   // the line to show, placed in the middle of the body
    commandStart = 1, // the start of the command line
    commandEnd = 2,   // the end of the command line
};

// The working record of one view during one call of the editor loop.
struct EditorDisplay {
    PendingPrefixList pending{};
    // The target of a copy or move: pending flag, its entry, F or P.
    std::uint8_t targetPending = 0;
    std::int16_t targetIndex = 0;
    std::uint8_t targetFollowing = 0; // 1 F (after its line), 0 P (before it)

    std::uint8_t hasCmdKey = 0; // the terminal has a CMDKEY
    // Cursor requests for the next display.
    std::uint8_t cursorToText = 0;    // the remembered cursor position
    std::uint8_t cursorToCommand = 0; // the command line
    std::uint8_t cursorToFound = 0;   // the found position
    std::int16_t visibleColumns = 0;  // body columns less 5 with a prefix area
    std::int16_t firstTextColumn = 1; // 6 with the prefix area on the left, else 1
    std::int16_t foundLine = 0;
    std::int16_t foundColumn = 0;
    std::int16_t lineToShow = 0;

    // A message is to be shown and the cursor placed; nothing further of
    // this cycle is handled.
    std::uint8_t pendingError = 0;
    std::uint8_t messageKind = 0;
    ErrorCursor errorCursor = ErrorCursor::lineToShow;
    std::int16_t errorColumn = 0; // command-line column of the error; 0: its end

    // The block mark: the mark start and the current position (text line and
    // column; line 0 means none).
    std::uint8_t markActive = 0;
    std::int16_t markStartLine = 0;
    std::int16_t markStartColumn = 0;
    std::int16_t currentLine = 0;
    std::int16_t currentColumn = 0;

    std::int16_t lastHitLine = 0;
    std::int16_t lastHitColumn = 0;
    CommandLine lastSearch{};

    std::int16_t bodyRows = 0;
    std::int16_t bodyColumns = 0;
    std::uint8_t commandAccepted = 1; // set before a command, cleared when it is not accepted
    std::uint8_t printToggle = 0;     // the print key printed; its next press closes
    std::uint8_t printKeyArmed = 0;
    std::uint8_t singleView = 1;
    std::uint8_t viewNumber = 1;   // 1 or 2
    std::uint8_t windowNumber = 1; // 1 or 2
};

// The command history of the run (the CommonState's `history`): the last
// command lines, oldest first, in a line buffer of 255 bytes.
inline constexpr std::int16_t kHistoryCapacity = 255;
struct CommandHistory {
    LineBuffer lines{kHistoryCapacity};
    std::int16_t index = 0; // the line the next recall steps back from
    std::array<unsigned char, kHistoryCapacity> data{};
};
