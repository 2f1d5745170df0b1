// Message numbers of the runtime: the numbers that runtime errors, statuses
// and statement return codes carry, and the message-table numbers that the
// code reads texts by. The texts themselves come from SYSDBA.SYSMESSAGES in
// the user's language. The constants are plain 16-bit integers, because the
// numbers travel in integer fields (the ExecContext's message number, load
// statuses, SQL return codes) and are compared with what those fields hold.
// The SQL return codes of the stand-in server are in server/kserrors.h.
#pragma once

#include <cstdint>

namespace msg {

// --- messages with details -----------------------------------------------------------------
// A runtime error numbered in this range has its parameter appended to the
// text in parentheses.
inline constexpr std::int16_t kDetailedFirst = 13001;
inline constexpr std::int16_t kDetailedLast = 14999;

// --- module calls and the code cache -------------------------------------------------------
inline constexpr std::int16_t kRoutineNotFound = 16001; // the called form, procedure or function is missing
inline constexpr std::int16_t kModuleNotInCatalog = 16003; // the module is in the catalog in neither version
inline constexpr std::int16_t kBadIndex = 16020;      // an element index outside 1..255 or not an integer
inline constexpr std::int16_t kFillCount = 16021;     // FILL with a count outside 0..24552
inline constexpr std::int16_t kStringTooLong = 16021; // a string result longer than 24,552 bytes
// A call or SWITCH chain deeper than the NESTING setting, or a counter
// decremented below 0.
inline constexpr std::int16_t kLimitExceeded = 16024;
inline constexpr std::int16_t kCodeAreaFull = 16026; // the code area has no room for the module
// A module image without code; an SQL statement of a kind or shape that no
// compiled module holds.
inline constexpr std::int16_t kInvalidObject = 16041;
// A statement that needs the terminal (EDIT, window input, the SET screen) in
// batch mode.
inline constexpr std::int16_t kNeedsTerminal = 16040;
inline constexpr std::int16_t kBadLikePattern = 16042; // a LIKE pattern that cannot be compiled

// The current module is not of the routine kind that the call expects.
inline constexpr std::int16_t kWrongKind = 16050;    // expected another kind than the four below
inline constexpr std::int16_t kNotAFunction = 16051; // expected a function
inline constexpr std::int16_t kNotAForm = 16052;     // expected a form
inline constexpr std::int16_t kNotAHelpForm = 16053; // expected a help form
inline constexpr std::int16_t kNotAMenu = 16054;     // expected a menu

// --- host files ----------------------------------------------------------------------------
inline constexpr std::int16_t kEndOfFile = 16080;         // end of file reached, or the open reported it
inline constexpr std::int16_t kFileAlreadyOpen = 16081;   // OPEN with an identifier that is already open
inline constexpr std::int16_t kFileNotForWriting = 16082; // the file cannot be opened for writing or written
inline constexpr std::int16_t kFileNotForReading = 16083; // the file cannot be opened for reading or read
inline constexpr std::int16_t kFileTableFull = 16084;     // OPEN with every file entry in use
inline constexpr std::int16_t kFileNotOpen = 16085;       // the identifier or handle names no open file
inline constexpr std::int16_t kFileUnusable = 16086;      // a host or code file cannot be opened or read
inline constexpr std::int16_t kFileDeleteFailed = 16087;  // DELETE of a host file failed

// --- the work heap -------------------------------------------------------------------------
inline constexpr std::int16_t kStackLimit = 16100;  // a stack or block would pass its 16-bit count
inline constexpr std::int16_t kNoHeapSpace = 16102; // the work area could not be obtained or enlarged
inline constexpr std::int16_t kKeyLinesNoRoom = 16101; // the key lines find no row above a message area at row 1
inline constexpr std::int16_t kHeapFault = 16503;   // a heap status without a message of its own
// Heap statuses 3 to 11 are messages kHeapStatusBase + status; those the heap sets:
inline constexpr std::int16_t kHeapStatusBase = 16508;
inline constexpr std::int16_t kIntegerRange = 16512; // an integer outside the immediate range
inline constexpr std::int16_t kIndexOutside = 16514; // an index outside the array, slice or frame
inline constexpr std::int16_t kNotABlock = 16515;    // the value is not a block, or not a handle block
inline constexpr std::int16_t kNoConversion = 16517; // a value that does not convert
inline constexpr std::int16_t kSharedBlock = 16519;  // a block with more than one reference cannot be resized

// --- code, runs and the database -----------------------------------------------------------
inline constexpr std::int16_t kValueTooLong = 16442; // a character value that does not fit the request
inline constexpr std::int16_t kBadCode = 16501;    // code that cannot be executed: cut, inconsistent, outside
inline constexpr std::int16_t kNotAString = 16502; // an operand that must be a string is not one
inline constexpr std::int16_t kSysCallArgument = 16502; // a system-call argument that is missing or unusable
inline constexpr std::int16_t kInternalDbError = 16505;  // "Internal Database error": SQL return code below 0
inline constexpr std::int16_t kAreasNotObtained = 16506; // the code or data area of a run cannot be had
inline constexpr std::int16_t kUnknownOp = 16507;      // "UNKNOWN OP": an operation this system does not run
inline constexpr std::int16_t kNoDatabase = 16700;     // "Database not accessible": the session is not usable
inline constexpr std::int16_t kNoFreeSession = 16705;  // CONNECT with all eight sessions in use
inline constexpr std::int16_t kUnknownSession = 16706; // a session name that no CONNECT gave
inline constexpr std::int16_t kTypeRefused = 16730;    // a data type that the binding does not take
// A database procedure described with fewer parameters than the call's host variables.
inline constexpr std::int16_t kProcParamsMissing = 16730;
inline constexpr std::int16_t kUnknownStatement = 16731; // EXECUTE or DESCRIBE of a name no PREPARE gave
// EXEC: a command that could not be run gives kCommandFailedBase plus the
// runtime library's code (16750 to 16755); a refused command text 16756.
inline constexpr std::int16_t kCommandFailedBase = 16749;
inline constexpr std::int16_t kCommandRefused = 16756;
inline constexpr std::int16_t kInterrupted = 16801;      // "User interrupt"

// --- forms: field table, form options and the built-in texts -----------------------------
inline constexpr std::int16_t kFieldTableFull = 16411;      // a 256th entry, or fields and texts meeting
inline constexpr std::int16_t kFieldFormatsFull = 16338;    // a 21st distinct field format
inline constexpr std::int16_t kAttrListFull = 16335;        // a 41st entry of the attribute list
inline constexpr std::int16_t kFieldListFull = 16336;       // a 21st entry of an input or output list
inline constexpr std::int16_t kPrinterNotAvailable = 16070; // "The printer is not available"
inline constexpr std::int16_t kNoCursorKeys = 16106;        // form mode on a terminal without cursor keys
inline constexpr std::int16_t kMenuTextsFull = 16103;       // the menus' text buffer is full
inline constexpr std::int16_t kMenuEntriesFull = 16104;     // the 160th menu entry
inline constexpr std::int16_t kMenusFull = 16105;           // more than 40 menus
inline constexpr std::int16_t kMenuBarEmpty = 16107;        // an action bar without any item
inline constexpr std::int16_t kMenuBarNoFit = 16108;        // no item of the action bar fits the window
inline constexpr std::int16_t kFormBorder = 16802;          // "Border of form reached"
inline constexpr std::int16_t kInvalidInput = 16803;        // "Invalid Input"
inline constexpr std::int16_t kPickEmpty = 16804;           // "PICK buffer is empty"
inline constexpr std::int16_t kPickTooLong = 16805;         // "Value exceeds PICK buffer length"
inline constexpr std::int16_t kPickInvalidHere = 16806;     // "PICK/PUT invalid on this cursor position"
inline constexpr std::int16_t kTopOfList = 16807;           // "Top of list"
inline constexpr std::int16_t kBottomOfList = 16808;        // "Bottom of list"

// Not a message: left as the message number by a WHENEVER handler call
// whose routine does not exist, so that the handler is not tried again.
inline constexpr std::int16_t kMissingHandler = -16930;

// --- long-value browser ------------------------------------------------------------------
inline constexpr std::int16_t kBrowseTitle = 14901;     // the title words (first 12 characters)
inline constexpr std::int16_t kBrowseKeyLabels = 14902; // labels of F9 (1-8), F2 (33-40), F7, F4, F5 (49-72)
inline constexpr std::int16_t kBrowseAtEnd = 14904;     // the end of the value is reached
inline constexpr std::int16_t kBrowseAtTop = 14905;     // the top of the value is reached
inline constexpr std::int16_t kBrowseFileName = 14906;  // the prompt for a host-file name
inline constexpr std::int16_t kBrowseWritten = 14907;   // the value was written to the file
inline constexpr std::int16_t kBrowseNotWritten = 14908; // the value could not be written

// --- full-screen editor ------------------------------------------------------------------
// 17001..17019 are shown as error messages, 17200..17219 as plain text.
inline constexpr std::int16_t kEdFirstError = 17001;
inline constexpr std::int16_t kEdLastError = 17199;
inline constexpr std::int16_t kEdInvalidPrefix = 17001;  // an invalid prefix command
inline constexpr std::int16_t kEdIncomplete = 17002;     // "&": a prefix command without target or block end
inline constexpr std::int16_t kEdSecondTarget = 17003;   // a second target F or P
inline constexpr std::int16_t kEdNoRoom = 17004;         // the text has no room
inline constexpr std::int16_t kEdPrintFailed = 17005;    // printing or closing the print job failed
inline constexpr std::int16_t kEdBadNumber = 17006;      // a malformed number argument
inline constexpr std::int16_t kEdNoClosingQuote = 17007; // a quoted file name lacks its closing quote
inline constexpr std::int16_t kEdFileFailed = 17008;    // a host-file operation failed (+ the library's text)
inline constexpr std::int16_t kEdNothingToRead = 17009; // nothing to write; the file ends too early
inline constexpr std::int16_t kEdClipNotFilled = 17010; // nothing was copied into the clipboard
inline constexpr std::int16_t kEdClipEmpty = 17011;     // the clipboard is empty
inline constexpr std::int16_t kEdChangeFailed = 17012;  // CHANGE malformed or nothing changed
inline constexpr std::int16_t kEdLinesCut = 17013;      // wide lines were cut on entry
inline constexpr std::int16_t kEdNothingToPrint = 17014; // an empty text to print
inline constexpr std::int16_t kEdTooManyPrefix = 17015;  // more than 20 prefix commands
inline constexpr std::int16_t kEdLineTooWide = 17016;    // a line is wider than the view width
inline constexpr std::int16_t kEdWrapWithPrefix = 17017; // wrap mode with a prefix area
inline constexpr std::int16_t kEdMaxLines = 17018;       // "&": the text has more lines than allowed
inline constexpr std::int16_t kEdNoBlock = 17019;        // no marked block, or the cursor not in the text
inline constexpr std::int16_t kEdBlockCut = 17200;       // a marked block was cut
inline constexpr std::int16_t kEdKeyNotHandled = 17201;  // a key the editor does not handle
inline constexpr std::int16_t kEd17202 = 17202;          // not shown by the editor
inline constexpr std::int16_t kEd17203 = 17203;          // not shown by the editor; preloaded
inline constexpr std::int16_t kEd17204 = 17204;          // not shown by the editor; preloaded
inline constexpr std::int16_t kEdAtTop = 17205;          // the top of the text was reached
inline constexpr std::int16_t kEdAtEnd = 17206;          // the end of the text was reached (browse)
inline constexpr std::int16_t kEdPrinted = 17207;        // printed by PRINT
inline constexpr std::int16_t kEdSysEdit = 17208;        // SYSEDIT cannot be used
inline constexpr std::int16_t kEdClipFilled = 17209;     // lines were copied into the clipboard
inline constexpr std::int16_t kEdNotFound = 17210;       // the search text was not found
inline constexpr std::int16_t kEdFileWritten = 17211;    // lines were written to a host file
inline constexpr std::int16_t kEdChanges = 17212;        // "&": the number of changes
inline constexpr std::int16_t kEdPrintedByKey = 17213;   // printed by the print key
inline constexpr std::int16_t kEdPrintClosed = 17214;    // the print job was closed
inline constexpr std::int16_t kEdNoPrintJob = 17215;     // no print job to close
inline constexpr std::int16_t kEdKeyLabels = 17216;      // nine 8-character key labels
inline constexpr std::int16_t kEdWrapOn = 17217;         // wrap mode is on
inline constexpr std::int16_t kEdWrapOff = 17218;        // wrap mode is off

// --- help viewer -----------------------------------------------------------------------------
inline constexpr std::int16_t kHelpNotFound = 17971;     // the help id was not found
inline constexpr std::int16_t kHelpMorePages = 17972;    // more pages follow
inline constexpr std::int16_t kHelpRemembered = 17974;   // the topic was remembered
inline constexpr std::int16_t kHelpExampleTaken = 17975; // the example was taken for the editor
inline constexpr std::int16_t kHelpKeyLabels = 17981;    // nine key labels of 8 characters
inline constexpr std::int16_t kHelpTitle = 17982;        // the 12-character title field

// --- selection popup ---------------------------------------------------------------------
inline constexpr std::int16_t kSelectWaiting = 17221;   // the instruction shown while the popup waits
inline constexpr std::int16_t kSelectBadMark = 17222;   // a check box holds something other than X or blank
inline constexpr std::int16_t kSelectOneOnly = 17223;   // more than one entry marked in single-choice mode
inline constexpr std::int16_t kSelectKeyLabels = 17230; // the labels of F1 (1..8) and F9 (9..16)

// --- date and time ---------------------------------------------------------------------------
inline constexpr std::int16_t kMonthAbbreviations = 17401;   // "JanFebMar...": the twelve 3-character names
inline constexpr std::int16_t kMonthNamesFirstHalf = 17402;  // "January     February ...": months 1 to 6
inline constexpr std::int16_t kMonthNamesSecondHalf = 17403; // "July        August ...": months 7 to 12
// A mask error code k is message kMaskErrorBase + k, except for these:
inline constexpr std::int16_t kMaskErrorBase = 17401;
inline constexpr std::int16_t kMaskBadField = 17405;       // no such field; two separators; no fraction
inline constexpr std::int16_t kMaskSeparator = 17406;      // a separator at the start or after the last field
inline constexpr std::int16_t kMaskImpossibleTime = 17413; // an impossible time or timestamp
inline constexpr std::int16_t kMaskImpossibleDate = 17414; // an impossible date

// --- user settings ---------------------------------------------------------------------------
namespace setting {
inline constexpr std::int16_t kFirst = 17400;          // 17400..17499: the settings' errors
inline constexpr std::int16_t kLast = 17499;           // (built-in text "INVALID INPUT")
inline constexpr std::int16_t kFormatKinds = 17416;    // DAT, TIM, TIMSTMP not of one kind class
inline constexpr std::int16_t kDecimalRep = 17417;     // no valid pair of signs
inline constexpr std::int16_t kOnOffWords = 17418;     // the ON text (1..40) and the OFF text (41..80)
inline constexpr std::int16_t kNotInteger = 17420;     // characters other than digits and blanks
inline constexpr std::int16_t kAboveMaximum = 17421;   // the maximum is stored
inline constexpr std::int16_t kNotAccepted = 17422;    // number outside 2..47, or not an accepted word
inline constexpr std::int16_t kNotPositive = 17423;    // TRANSIZE, KEL_C_AREA or KEL_V_AREA not above 0
inline constexpr std::int16_t kTooFewMarks = 17424;    // a condition pattern with too few placeholders
inline constexpr std::int16_t kTooManyMarks = 17425;   // ... too many
inline constexpr std::int16_t kNoDelimiter = 17426;    // DELIMITER empty
inline constexpr std::int16_t kNoLanguage = 17427;     // no message texts in the LANGUAGE
inline constexpr std::int16_t kNoPrintSet = 17428;     // PRINTFORMAT names no print-parameter set
inline constexpr std::int16_t kBelowMinimum = 17429;   // the minimum is stored
inline constexpr std::int16_t kQuote = 17430;          // the value holds a quote
inline constexpr std::int16_t kNoPresentation = 17431; // a presentation name names no set
inline constexpr std::int16_t kNoError = 17802;        // the marker of no error; the SET screen's prompt
inline constexpr std::int16_t kNotStored = 17803;      // "CHANGES CANNOT BE STORED ..."
inline constexpr std::int16_t kLoading = 17804;        // "New parameter will be loaded"
inline constexpr std::int16_t kDuplicateSet = 17805;   // storing finds two sets with the same name
inline constexpr std::int16_t kExecuteLabel = 17850;   // "EXECUTE"
// The SET screen and the set editors.
inline constexpr std::int16_t kParamLabels = 17300;       // + n: the 30-character label of parameter n
inline constexpr std::int16_t kPrintLabels = 17350;       // + row code: the print-parameter editor's labels
inline constexpr std::int16_t kNoPresentationRow = 17432; // F5 on the control page off a presentation row
inline constexpr std::int16_t kPresentLabels = 17500;     // the set name; + k + 3i the row of element i
inline constexpr std::int16_t kScreenTitle = 17801;       // the settings screens' own first message
inline constexpr std::int16_t kEightSets = 17806;         // a new set while eight exist
inline constexpr std::int16_t kOneSet = 17807;            // deleting the only set
inline constexpr std::int16_t kOtherSets = 17809;         // more sets: UP and DOWN page through them
inline constexpr std::int16_t kNewPrintSet = 17810;       // a new print-parameter set was made
inline constexpr std::int16_t kNewPresentation = 17811;   // a new presentation set was made
inline constexpr std::int16_t kSetKeyLabels = 17880;      // the SET screen's key labels
inline constexpr std::int16_t kPrintKeyLabels = 17881;    // the print-parameter editor's key labels
inline constexpr std::int16_t kPresentKeyLabels = 17882;  // the presentation editor's key labels
inline constexpr std::int16_t kAttributeNames = 17930;    // + j: the name of attribute bit j
inline constexpr std::int16_t kColourNames = 17950;       // + c - 1: the name of colour c (1..8)
inline constexpr std::int16_t kPopupTitles = 17960;       // attributes, foreground, background (20 each)
} // namespace setting

} // namespace msg
