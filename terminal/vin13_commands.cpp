// vin13: the editor's command line: executing one command on the view whose
// command line holds it, the host-file exchange of PUT and GET, the system
// editor, and the print of a whole text.
#include "vin13_commands.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common_state.h"
#include "message_numbers.h"
#include "rt.h"
#include "vin10_prefixparse.h"
#include "vin11_keys.h"
#include "vin12_blocks.h"
#include "vin13_cmdtable.h"
#include "vin16_history.h"
#include "vin32_codetables.h"
#include "vin61_print.h"
#include "vin71_command.h"

namespace {

using enum EditorCommand;

// The command built in i13systemedit is at most 299 characters long: 40 for the program, 3 for the
// blank and two quotes, and 64 name characters that grow to 4 each if they are quotes. A longer
// name type has to be weighed against this size.
constexpr std::size_t kShellCommandSize = 512; // the command of RtRunCommand
// Sizes the read buffer and is also the limit handed to the tab expansion, so an expanded record
// still has to fit the same buffer.
constexpr std::int16_t kRecordSize = 4096;     // the longest record a GET reads
// The largest number that four digits can express, so a typed count cannot ask for more than the
// default does.
constexpr std::int16_t kAllRecords = 9999;     // GET's default count; "*" of CHANGE
constexpr std::int16_t kLastFirstLine = 10000; // DOWN goes no further
constexpr std::int16_t kCommandColumn = 6;     // where the command text starts on "===>"
constexpr std::int16_t kFileErrorColumn = 11;  // the cursor after a PUT that cannot open its file
constexpr auto kBodyArea = static_cast<std::uint8_t>(AreaKind::body);
constexpr auto kCommandArea = static_cast<std::uint8_t>(AreaKind::command);

EditorView& viewOf(EditorState& state, const EditorDisplay& display)
{
    return state.view(display.viewNumber);
}

// At least one row, so that the paging, which divides and subtracts from this value, also works
// for a display without body rows.
std::int16_t bodyRows(const EditorDisplay& display) { return std::max<std::int16_t>(display.bodyRows, 1); }

// The excluded run that holds the line, or null.
const PrefixEntry* runOf(const EditorDisplay& display, std::int16_t line)
{
    for (std::int16_t i = 0; i < display.pending.count; ++i) {
        const PrefixEntry& e = display.pending.entries[static_cast<std::size_t>(i)];
        if (e.kind == PrefixCommand::excluded && line >= e.line && line < e.line + e.count) return &e;
    }
    return nullptr;
}

// The line shown in the row below the line's row, a run counting as one row.
std::int16_t nextRowLine(const EditorDisplay& display, std::int16_t line)
{
    const PrefixEntry* run = runOf(display, line);
    return static_cast<std::int16_t>(run != nullptr ? run->line + run->count : line + 1);
}

// The line shown in the row above.
std::int16_t previousRowLine(const EditorDisplay& display, std::int16_t line)
{
    if (line <= 1) return 1;
    const PrefixEntry* run = runOf(display, static_cast<std::int16_t>(line - 1));
    return run != nullptr ? run->line : static_cast<std::int16_t>(line - 1);
}

// The last line shown in the body.
std::int16_t lastShownLine(const EditorDisplay& display, const LineBuffer& text, std::int16_t firstLine)
{
    // Steps down bodyRows - 1 rows from the first line. A run in the last row counts up to its
    // last line, and the result is held to text.count, so an empty text gives 0 and a first line
    // behind the text gives the last text line.
    std::int16_t line = firstLine;
    for (std::int16_t row = 1; row < bodyRows(display) && line < text.count; ++row) {
        line = nextRowLine(display, line);
    }
    const PrefixEntry* run = runOf(display, line);
    if (run != nullptr) line = static_cast<std::int16_t>(run->line + run->count - 1);
    return std::min(line, text.count);
}

std::string trimmed(std::span<const char> text)
{
    // Zero bytes count as padding too, because an EditorLine{} starts out filled with them while
    // other fields are padded with blanks. Blanks at the front or inside stay.
    std::size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    return {text.data(), n};
}

} // namespace

// ---- messages ---------------------------------------------------------------------------------

namespace {

// A message followed by one blank and the runtime library's 40-character
// text, when the screen is wide enough for both; else the message alone.
void showWithText(EditorState& state, const EditorDisplay& display, EdMsg kind,
                  const std::array<char, 40>& libraryText)
{
    EditorView& view = viewOf(state, display);
    EditorLine line{};
    std::uint8_t error = 0;
    i11editormessage(kind, line, error);
    const std::size_t n = trimmed(line).size();
    const std::int32_t columns = gCommonState->screen.termInfo.columns;
    // The 41 is the blank plus the 40 characters of library text: a message of 20 characters needs
    // a screen of 61 columns. The second test keeps the copy inside the line buffer whatever the
    // screen width.
    if (columns >= static_cast<std::int32_t>(n + 41) && n + 41 <= line.size()) {
        line[n] = ' ';
        std::copy(libraryText.begin(), libraryText.end(), line.begin() + static_cast<std::ptrdiff_t>(n + 1));
    }
    view.message = line;
    view.messageIsError = error;
}

// Opens a plain-text host file for the editor; on failure the library's text is shown.
bool openTextFile(const HostFileName& name, HostFileMode mode, EditorState& state, EditorDisplay& display,
                  std::int32_t& fileNo, HostFileResult& result, std::array<char, 40>& libraryText)
{
    HostFileFormat format = HostFileFormat::plaintext;
    std::int32_t recordLength = 0;
    std::byte* block = nullptr;
    RtFileOpen(name, mode, 0, fileNo, format, recordLength, gCommonState->hostFilePool, 0, block, result,
               libraryText);
    // On false nothing is left to close: both callers return at once and skip their RtFileClose.
    // On true the caller owns fileNo and must reach the close on each path.
    if (result == HostFileResult::ok) return true;
    showWithText(state, display, EdMsg::fileFailed, libraryText);
    return false;
}

} // namespace

// ---- recognising ------------------------------------------------------------------------------

void i13parsecommand(const CommandLine& command, std::int16_t& position, EditorCommand& code)
{
    code = i13recognise(command.text, command.length, position);
}

// ---- host files -------------------------------------------------------------------------------

void i13writefile(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                  const HostFileName& name, std::int16_t first, std::int16_t count, std::uint8_t append,
                  std::uint8_t& ok)
{
    // Set before the first return, so that a failed open is reported to the caller as not written.
    ok = 0;
    first = std::max<std::int16_t>(first, 1);
    // The sum is formed as int and cut to the text before it is narrowed: first 9000 and count
    // 9999 make 17998, which becomes text.count. Lines asked for behind the end are dropped
    // without a message.
    const std::int16_t last = static_cast<std::int16_t>(std::min<int>(text.count, first + count - 1));
    std::int32_t fileNo = 0;
    HostFileResult result = HostFileResult::ok;
    std::array<char, 40> libraryText{};
    if (!openTextFile(name, append != 0 ? HostFileMode::vappend : HostFileMode::voverwrite, state, display,
                      fileNo, result, libraryText)) {
        // The pending error makes i13execcommand keep the command line, so the user can correct
        // the file name where the cursor is put.
        display.pendingError = 1;
        display.errorCursor = ErrorCursor::commandEnd;
        display.errorColumn = kFileErrorColumn;
        return;
    }
    bool written = true;
    // An empty text, a count below 1 or a start behind the last line ends here without a write.
    // The file is open by now, so the path must still run into the close below.
    if (count < 1 || first > last) {
        i11showmessage(state, display, EdMsg::nothingToRead);
        written = false;
    } else {
        // Put up before the loop, so that a failing write or close can replace it with its own
        // message; set afterwards, it would hide the failure.
        i11showmessage(state, display, EdMsg::fileWritten);
        EditorLine line{};
        for (std::int16_t n = first; n <= last; ++n) {
            std::int16_t length = 0;
            bool err = false;
            i14getline(area, text, line, n, length, err);
            // An empty line goes out as a record of one blank, so the number of records matches
            // the number of lines.
            if (length == 0) {
                line[0] = ' ';
                length = 1;
            }
            RtFileWrite(fileNo, std::span<const char>(line).first(static_cast<std::size_t>(length)), result,
                        libraryText);
            if (result != HostFileResult::ok) {
                showWithText(state, display, EdMsg::fileFailed, libraryText);
                written = false;
                break;
            }
        }
    }
    // The close has its own text, and its result is checked even after a failed write. Lines
    // already handed over do not count as written if the close fails.
    std::array<char, 40> closeText{};
    RtFileClose(fileNo, 0, gCommonState->hostFilePool, 0, nullptr, result, closeText);
    if (result != HostFileResult::ok) {
        showWithText(state, display, EdMsg::fileFailed, closeText);
        written = false;
    }
    ok = written ? 1 : 0;
}

namespace {

// How a read of a host file into a text ended.
enum class ReadEnd : std::uint8_t {
    complete,  // every record from the first one on was inserted up to the end of the file
    countDone, // the count was reached before the end of the file
    tooShort,  // the file ends before the first record (17009)
    textFull,  // a store failed (17004)
    failed,    // the open, a read or the close failed (17008)
};

// Inserts records first .. first + count - 1 of the file before line
// `before`, tabs expanded, each split into lines of the view width.
ReadEnd readRecords(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                    const HostFileName& name, std::int32_t first, std::int32_t count, std::int16_t before)
{
    std::int32_t fileNo = 0;
    HostFileResult result = HostFileResult::ok;
    std::array<char, 40> libraryText{};
    if (!openTextFile(name, HostFileMode::vread, state, display, fileNo, result, libraryText))
        return ReadEnd::failed;
    // The lower bound of 1 keeps the splitting loop moving: with a width of 0 a piece would be
    // empty and the loop would not end.
    const std::int16_t width = std::clamp<std::int16_t>(viewOf(state, display).width, 1, kLineTextLength);
    std::vector<unsigned char> record(kRecordSize);
    std::int16_t line = std::max<std::int16_t>(before, 1);
    std::int32_t number = 0;   // records read
    std::int32_t inserted = 0; // records inserted
    ReadEnd end = ReadEnd::complete;
    for (;;) {
        // The count is tested before the next read, so a file holding exactly count records ends
        // as countDone, not as complete. A caller that must know the file was read to its end has
        // to ask for more records than it expects, as i13systemedit does.
        if (number >= first && inserted >= count) {
            end = ReadEnd::countDone;
            break;
        }
        // Holds the buffer size before the read and is taken as the record's length after it, so
        // it is set anew for each record.
        std::int32_t length = kRecordSize;
        RtFileRead(fileNo, std::span(reinterpret_cast<char*>(record.data()), record.size()), length, result,
                   libraryText);
        if (result == HostFileResult::eof) {
            // An empty file ends here as well, since number is 0 and first is at least 1 in the
            // calls made here. i13systemedit relies on this to tell an emptied file from a failed
            // read.
            if (number < first) {
                i11showmessage(state, display, EdMsg::nothingToRead);
                end = ReadEnd::tooShort;
            }
            break;
        }
        if (result != HostFileResult::ok) {
            showWithText(state, display, EdMsg::fileFailed, libraryText);
            end = ReadEnd::failed;
            break;
        }
        ++number;
        // Records before the first wanted one are read and dropped; they count in number but not
        // in inserted.
        if (number < first) continue;
        // Expansion comes before splitting, because the pieces are cut by the expanded length.
        // Done afterwards, a piece could outgrow the view width.
        i32expandtabs(gCommonState->codeType, kRecordSize, record, length);
        bool err = false;
        std::int32_t from = 0;
        // The test stands at the end so that an empty record still gives one empty line. With
        // width 80 a record of 200 characters becomes pieces of 80, 80 and 40.
        do {
            const auto piece = static_cast<std::int16_t>(std::min<std::int32_t>(width, length - from));
            EditorLine lineText{};
            lineText.fill(' ');
            std::copy_n(record.begin() + from, piece, lineText.begin());
            // In front of an existing line a new line is inserted and then filled; behind the last
            // line the store alone appends.
            if (line <= text.count) {
                i14insertlines(area, text, line, 1, err);
                if (!err) {
                    i14putline(area, text, lineText, line, piece, err);
                    // Takes the inserted line out again when its content could not be stored, so
                    // no stray empty line stays behind.
                    if (err) i14deletelines(area, text, line, 1);
                }
            } else {
                i14putline(area, text, lineText, line, piece, err);
            }
            if (err) break;
            // The target moves on with each piece, which keeps the records in file order in front
            // of the line that stood at before.
            ++line;
            from += piece;
        } while (from < length);
        // What was stored up to here stays in the text, including the first pieces of a split
        // record. Callers must not take a failed read for an unchanged text.
        if (err) {
            i11showmessage(state, display, EdMsg::noRoom);
            end = ReadEnd::textFull;
            break;
        }
        ++inserted;
    }
    RtFileClose(fileNo, 0, gCommonState->hostFilePool, 0, nullptr, result, libraryText);
    // A close error turns the other endings into a failure, but does not cover the message of an
    // earlier failed read.
    if (result != HostFileResult::ok && end != ReadEnd::failed) {
        showWithText(state, display, EdMsg::fileFailed, libraryText);
        end = ReadEnd::failed;
    }
    return end;
}

} // namespace

void i13readfile(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                 const HostFileName& name, std::int32_t first, std::int32_t count, std::int16_t before,
                 std::uint8_t& ok)
{
    const std::int16_t used = text.used;
    const ReadEnd end = readRecords(area, text, state, display, name, std::max(first, 1), count, before);
    // The used size is compared instead of the result, because a read that breaks off may already
    // have inserted lines, and those count as a change too.
    if (text.used != used) state.textChanged = 1;
    ok = end == ReadEnd::complete || end == ReadEnd::countDone ? 1 : 0;
}

// ---- the system editor ------------------------------------------------------------------------

void i13systemedit(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                   CommandLine& command, std::uint8_t& ok)
{
    ok = 0;
    const std::array<char, 40>& setting = gCommonState->settings.sysEditor;
    command.text.fill(' ');
    std::copy(setting.begin(), setting.end(), command.text.begin());
    command.length = static_cast<std::int16_t>(trimmed(setting).size());
    std::array<char, 40> program{};
    std::int16_t programLength = 0;
    // Checked before the temporary file is made, so this return has nothing to remove.
    if (!i13editorprogram(setting, program, programLength)) {
        i11showmessage(state, display, EdMsg::sysEditFailed);
        return;
    }
    // The text goes to a private temporary file, which is removed afterwards
    // whatever happened.
    HostFileName file{};
    std::array<char, 40> libraryText{};
    bool made = false;
    constexpr std::array<char, 3> kPrefix{'e', 'd', '.'};
    RtTempFile(kPrefix, file, libraryText, made);
    if (!made) {
        showWithText(state, display, EdMsg::fileFailed, libraryText);
        return;
    }
    std::uint8_t written = 1;
    // i13writefile gives 0 for an empty text, which would keep the editor from starting. An empty
    // text therefore skips the write, and written starts as 1.
    if (text.count > 0) i13writefile(area, text, state, display, file, 1, text.count, 0, written);
    if (written != 0) {
        // Clears the "written" message that i13writefile just set, since the temporary file is no
        // concern of the user.
        viewOf(state, display).message.fill(' ');
        viewOf(state, display).messageIsError = 0;
        // The program runs as a plain word; the file name goes to the shell
        // in single quotes, a quote in it (from TMPDIR) written as '\''.
        std::string line(program.data(), static_cast<std::size_t>(programLength));
        line += " '";
        // A name such as a'b reaches the shell as 'a'\''b': the quoting is closed, one escaped
        // quote is added, and the quoting is opened again.
        for (const char c : trimmed(file)) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
        std::array<char, kShellCommandSize> shellCommand{};
        shellCommand.fill(' ');
        std::copy_n(line.begin(), std::min(line.size(), shellCommand.size()), shellCommand.begin());
        std::uint8_t code = 0;
        std::int32_t status = 0;
        std::array<char, 40> commandText{};
        // The call has to last until the editor ends, because the file is read back and deleted
        // right behind it.
        i71hostcommand(shellCommand, kRtCommandWait, code, commandText, status);
        // code tells whether the command could be run at all, while status is how the program
        // itself ended; the two are handled apart.
        if (code != static_cast<std::uint8_t>(RtCommandCode::ok) || line.size() > shellCommand.size()) {
            showWithText(state, display, EdMsg::sysEditFailed, commandText);
        } else {
            // ok means that the editor ran. It stays 1 when the editor ends with an error or the
            // read back fails, so it does not tell whether the text was replaced.
            ok = 1;
            if (status != 0) {
                // The editor ended with an error (an abandoned edit): the
                // text stays as it was.
                i11showmessage(state, display, EdMsg::sysEditFailed);
            } else {
                // Read back into a scratch text; the text is replaced only
                // by a complete read of the file.
                std::vector<unsigned char> scratchArea(area.size());
                // As large as the text's own area and with the same capacity and header length, so
                // that bytes and descriptor can later be taken over as a whole.
                LineBuffer scratch{};
                scratch.capacity = text.capacity;
                i14initbuffer(scratch);
                scratch.headerLength = text.headerLength;
                // One record more than the 9999 accepted: a file of 9999 records reaches its end
                // and is complete, while one of 10000 stops as countDone and is refused below. A
                // plain 9999 could not tell a full read from a cut one.
                const ReadEnd end =
                    readRecords(scratchArea, scratch, state, display, file, 1, kAllRecords + 1, 1);
                const bool emptyFile = end == ReadEnd::tooShort;
                if (end == ReadEnd::complete || emptyFile) {
                    // An emptied file is a valid result here, so the "nothing to read" message
                    // from readRecords is wiped.
                    if (emptyFile) viewOf(state, display).message.fill(' ');
                    // Must be computed before the copy overwrites the old text. The sizes are
                    // compared first, and the bytes only up to used, so that leaving the editor
                    // without an edit does not mark the text as changed.
                    const bool same =
                        scratch.used == text.used && scratch.count == text.count &&
                        std::equal(scratchArea.begin(), scratchArea.begin() + scratch.used, area.begin());
                    std::copy(scratchArea.begin(), scratchArea.end(), area.begin());
                    text = scratch;
                    i14checkbuffer(area, text);
                    if (!same) state.textChanged = 1;
                    EditorView& view = viewOf(state, display);
                    // Line numbers from before the edit may now mean other lines, so the view goes
                    // back to the top, and excluded runs, pending prefix commands and the mark are
                    // dropped.
                    view.firstLine = 1;
                    view.firstColumn = 1;
                    display.pending.count = 0;
                    display.markActive = 0;
                } else if (end == ReadEnd::countDone) {
                    // The text is still untouched here. The endings textFull and failed need no
                    // message, since readRecords has already shown one.
                    i11showmessage(state, display, EdMsg::noRoom);
                }
            }
        }
    }
    HostFileResult result = HostFileResult::ok;
    // Reached from each path on which the file was made, including a failed write or a failed
    // editor. A new early return above would leave the user's text behind in the temporary file.
    RtFileDelete(file, result, libraryText);
    if (result != HostFileResult::ok) showWithText(state, display, EdMsg::fileFailed, libraryText);
}

// ---- the print of a whole text ----------------------------------------------------------------

void i13printbuffer(LineArea area, LineBuffer& text, const std::array<char, 40>& title, std::uint8_t close,
                    std::uint8_t& ok, std::array<char, 40>& libraryText)
{
    // Success is the starting value, so printing an empty text and closing a printer that is not
    // open both count as done.
    ok = 1;
    libraryText.fill(' ');
    const UserSettings& settings = gCommonState->settings;
    std::array<char, 64> printer{};
    printer.fill(' ');
    // The print set number is 1-based, and 0 or a number above the sets present leaves the printer
    // name blank. The bound also covers kMaxSets, so a wrong count in the settings cannot lead
    // outside the array.
    if (settings.currentPrintSet >= 1 &&
        settings.currentPrintSet <= std::min(settings.printSetCount, kMaxSets)) {
        printer = settings.printSets[static_cast<std::size_t>(settings.currentPrintSet - 1)].printer;
    }
    if (close != 0) {
        if (i61isprinteropen(printer) >= static_cast<std::uint8_t>(PrintStatus::printed)) {
            i61closeprinter(0, libraryText, ok);
        }
        return;
    }
    i14checkbuffer(area, text);
    // Leaves before the open, so an empty text does not open the printer.
    if (text.count == 0) return;
    i61openprinter(printer, libraryText, ok);
    if (ok == 0) return;
    std::string header = "$%D$";
    header.append(title.begin(), title.end());
    header += "$%P$";
    const std::string rule(256, '-');
    // Header and rules are set after the open and before the first text line, and leftovers of an
    // earlier print are cleared first.
    i61clearpagelines();
    i61setpageline(header, static_cast<std::int16_t>(header.size()), 1, 1, 0);
    i61setpageline(rule, static_cast<std::int16_t>(rule.size()), 2, 1, 0);
    i61setpageline(rule, static_cast<std::int16_t>(rule.size()), 1, 1, 1);
    EditorLine line{};
    // The first line that fails ends the print through ok. The printer stays open afterwards, also
    // on success; a later call with close set shuts it, so several texts can go into one print.
    for (std::int16_t n = 1; n <= text.count && ok != 0; ++n) {
        std::int16_t length = 0;
        bool err = false;
        i14getline(area, text, line, n, length, err);
        if (length == 0) {
            line[0] = ' ';
            length = 1;
        }
        i61printtext(line, length, 1, libraryText, ok);
    }
}

// ---- the commands -----------------------------------------------------------------------------

namespace {

// The state of one command while it is carried out: references to the caller's objects and a
// position of its own. i13execcommand fills it by member order, so a new or moved member has to be
// matched there.
struct Run {
    LineArea area;
    LineBuffer& text;
    EditorState& state;
    EditorDisplay& display;
    CommandLine& command;
    std::uint8_t& key;
    std::uint8_t restricted;
    std::int16_t position; // behind the command word

    EditorView& view() { return viewOf(state, display); }
    // Bounds the scans of the command text: they index text[p - 1] for p up to this length, so a
    // wrong stored length must not get through.
    std::int16_t length() const { return std::clamp<std::int16_t>(command.length, 0, kLineTextLength); }

    void errorAtEnd(EdMsg kind) { i11seterror(state, display, kind, ErrorCursor::commandEnd); }

    // ---- scrolling

    std::int16_t amount(bool& ok)
    {
        // Without a number the step is one row less than the page, so that one row stays in sight:
        // 20 rows scroll by 19. A typed 0 still moves by 1. When ok is false the error has been
        // raised and the caller must not scroll.
        std::int16_t n = 0;
        ok = i13readnumber(command.text, length(), position, static_cast<std::int16_t>(bodyRows(display) - 1),
                           false, n);
        if (!ok) errorAtEnd(EdMsg::badNumber);
        return std::max<std::int16_t>(n, 1);
    }

    void up()
    {
        bool ok = false;
        const std::int16_t n = amount(ok);
        if (!ok) return;
        EditorView& v = view();
        if (v.firstLine - n <= 1) {
            v.firstLine = 1;
            i11showmessage(state, display, EdMsg::atTop);
            return;
        }
        for (std::int16_t i = 0; i < n && v.firstLine > 1; ++i)
            v.firstLine = previousRowLine(display, v.firstLine);
    }

    void down()
    {
        bool ok = false;
        const std::int16_t n = amount(ok);
        if (!ok) return;
        EditorView& v = view();
        // The limit is a fixed line number and not the end of the text: from 9990 a step of 20
        // would reach 10010 and is held at 10000.
        if (v.firstLine + n > kLastFirstLine) {
            v.firstLine = kLastFirstLine;
            return;
        }
        for (std::int16_t i = 0; i < n; ++i) v.firstLine = nextRowLine(display, v.firstLine);
        // A view must not begin in the middle of a run. With a run of 10 to 14, a first line of 12
        // moves on to 15, while 10 stays, as it shows the run's own row.
        if (const PrefixEntry* run = runOf(display, v.firstLine);
            run != nullptr && run->line != v.firstLine) {
            v.firstLine = static_cast<std::int16_t>(run->line + run->count);
        }
    }

    void bottom()
    {
        EditorView& v = view();
        v.firstColumn = 1;
        std::int16_t line = std::max<std::int16_t>(text.count, 1);
        if (const PrefixEntry* run = runOf(display, line)) line = run->line;
        for (std::int16_t row = 1; row < bodyRows(display) && line > 1; ++row)
            line = previousRowLine(display, line);
        v.firstLine = line;
    }

    void right()
    {
        if (state.wrapMode != 0) {
            i11showmessage(state, display, EdMsg::wrapOn);
            return;
        }
        // Brings the last column of the view to the right edge: width 80 with 74 visible columns
        // starts at column 7. A window wider than the view stays at column 1.
        view().firstColumn =
            static_cast<std::int16_t>(std::max(1, view().width - display.visibleColumns + 1));
    }

    // ---- search

    void forgetSearch()
    {
        // A lastHitLine of 0 is the sign that no search is under way; the next one then starts
        // from the page shown and not from an old hit.
        display.lastSearch = CommandLine{};
        display.lastHitLine = 0;
        display.lastHitColumn = 0;
    }

    // The column (1-based) of the first occurrence from column `from` on, or
    // of the last one that starts at `upTo` or before; 0 when none.
    std::int16_t findIn(std::int16_t lineNo, std::string_view what, std::int16_t from, std::int16_t upTo,
                        bool back)
    {
        EditorLine line{};
        std::int16_t length = 0;
        bool err = false;
        i14getline(area, text, line, lineNo, length, err);
        const std::string_view s(line.data(), static_cast<std::size_t>(length));
        if (back) {
            // Without this test an upTo of 0 would turn into the largest size_t, and rfind would
            // search the whole line instead of none of it.
            if (upTo < 1) return 0;
            const std::size_t at = s.rfind(what, static_cast<std::size_t>(upTo - 1));
            return at == std::string_view::npos ? std::int16_t{0} : static_cast<std::int16_t>(at + 1);
        }
        // Stops a start behind the line's end, as happens when the last hit was in the final
        // column and the search goes on one column further.
        if (from < 1 || from > length) return 0;
        const std::size_t at = s.find(what, static_cast<std::size_t>(from - 1));
        return at == std::string_view::npos ? std::int16_t{0} : static_cast<std::int16_t>(at + 1);
    }

    bool hitOnPage()
    {
        return display.lastHitLine >= view().firstLine &&
               display.lastHitLine <= lastShownLine(display, text, view().firstLine);
    }

    void showHit(std::int16_t line, std::int16_t column, std::int16_t length)
    {
        EditorView& v = view();
        const std::int16_t half = static_cast<std::int16_t>(bodyRows(display) / 2);
        v.firstLine = line <= half ? std::int16_t{1} : static_cast<std::int16_t>(line - half + 1);
        const std::int16_t visible = std::max<std::int16_t>(display.visibleColumns, 1);
        // The view stays at column 1 while the hit ends inside the window. Otherwise the hit ends
        // at the right edge: column 90, length 5 and 74 visible columns give first column 21,
        // which shows 21 to 94.
        v.firstColumn = column + length - 1 > visible ? static_cast<std::int16_t>(column + length - visible)
                                                      : std::int16_t{1};
        v.markedLine = line;
        display.foundLine = line;
        display.foundColumn = column;
        display.cursorToFound = 1;
    }

    void search(bool back)
    {
        // The search text runs to the next "/" or the end of the line.
        const std::string_view rest(command.text.data() + position - 1,
                                    static_cast<std::size_t>(std::max(0, length() - position + 1)));
        std::size_t end = rest.find('/');
        std::string what(rest.substr(0, end));
        // Trailing blanks are cut only when no "/" closes the text, so a closing "/" is the way to
        // search for a word with a blank behind it. If the text is all blanks, the erase leaves it
        // empty.
        if (end == std::string_view::npos) what.erase(what.find_last_not_of(' ') + 1);
        if (what.empty()) return;
        const auto n = static_cast<std::int16_t>(what.size());
        // The same text after a hit continues from that hit; a different text starts afresh from
        // the page shown.
        const bool again = display.lastHitLine > 0 &&
                           std::string_view(display.lastSearch.text.data(),
                                            static_cast<std::size_t>(display.lastSearch.length)) == what;
        std::int16_t line = 0;
        std::int16_t column = 0;
        if (!back) {
            // Goes on one column behind the last hit's start, not behind its end, so overlapping
            // hits are found: "aa" in "aaaa" is hit at columns 1, 2 and 3.
            std::int16_t from =
                again ? static_cast<std::int16_t>(display.lastHitColumn + 1) : std::int16_t{1};
            for (line = again ? display.lastHitLine : view().firstLine; line >= 1 && line <= text.count;
                 ++line) {
                column = findIn(line, what, from, 0, false);
                if (column > 0) break;
                // The continued column applies to the first line searched only; the lines below it
                // are searched from column 1.
                from = 1;
            }
        } else {
            std::int16_t upTo = kLineTextLength;
            // A new backward search begins at the bottom of the page, so hits on the page come
            // before those above it.
            line = std::min(lastShownLine(display, text, view().firstLine), text.count);
            if (again) {
                line = display.lastHitLine;
                upTo = static_cast<std::int16_t>(display.lastHitColumn - 1);
                if (display.lastHitColumn < n) {
                    line = static_cast<std::int16_t>(line - 1);
                    upTo = kLineTextLength;
                }
            }
            for (; line >= 1; --line) {
                column = findIn(line, what, 0, upTo, true);
                if (column > 0) break;
                // As in the forward loop, the limit of the old hit holds for its own line only.
                upTo = kLineTextLength;
            }
        }
        if (column > 0 && line >= 1 && line <= text.count) {
            showHit(line, column, n);
            // Remembered after a hit, so that the same command given again moves on from here. The
            // text is cleared first, so nothing of a longer earlier one remains.
            display.lastSearch = CommandLine{};
            display.lastSearch.length = n;
            std::copy(what.begin(), what.end(), display.lastSearch.text.begin());
            display.lastHitLine = line;
            display.lastHitColumn = column;
            return;
        }
        i11showmessage(state, display, EdMsg::notFound);
        // A repeated search that finds no further hit stays on the old one if it is still on the
        // page. This is no pending error, and the hit stays remembered.
        if (again && hitOnPage()) {
            showHit(display.lastHitLine, display.lastHitColumn, n);
            return;
        }
        forgetSearch();
        errorAtEnd(EdMsg::notFound);
    }

    // ---- CHANGE and REPLACE

    bool changeArguments(std::string& oldText, std::string& newText, std::int16_t& lines, std::int16_t& times)
    {
        const std::int16_t len = length();
        // Works on a copy of the position. The form is /old/new/ followed by the number of lines
        // and the number of changes per line, with the last slash and both numbers optional.
        std::int16_t p = position;
        const auto at = [&](std::int16_t i) { return command.text[static_cast<std::size_t>(i - 1)]; };
        while (p <= len && at(p) == ' ') ++p;
        if (p >= len || at(p) != '/') return false;
        ++p;
        const std::int16_t oldStart = p;
        while (p <= len && at(p) != '/') ++p;
        // "/a/" is refused because it does not say what to put in place of "a"; "/a//" is accepted
        // and deletes it.
        if (p >= len) return false; // no second "/", or it is the last character
        oldText.assign(command.text.data() + oldStart - 1, static_cast<std::size_t>(p - oldStart));
        ++p;
        const std::int16_t newStart = p;
        while (p <= len && at(p) != '/') ++p;
        newText.assign(command.text.data() + newStart - 1, static_cast<std::size_t>(p - newStart));
        lines = 1;
        times = 1;
        if (p > len) {
            // Without a third "/" blanks at the end cannot be told from padding and are cut; with
            // it they belong to the new text.
            newText.erase(newText.find_last_not_of(' ') + 1);
        } else {
            ++p;
            // Reads one count and moves p behind it: "*" gives the full value, a missing number
            // gives 1, and a larger number is cut to the maximum. A "*" must be followed by a
            // blank or the end. For "/a/b/ * 3" the two calls give 9999 lines and 3 changes in
            // each.
            const auto star = [&](std::int16_t& value, std::int16_t all, std::int16_t maximum) {
                while (p <= len && at(p) == ' ') ++p;
                if (p <= len && at(p) == '*') {
                    ++p;
                    value = all;
                    return p > len || at(p) == ' ';
                }
                if (!i13readnumber(command.text, len, p, 1, false, value)) return false;
                value = std::min(value, maximum);
                return true;
            };
            if (!star(lines, kAllRecords, kAllRecords) || !star(times, view().width, view().width))
                return false;
        }
        // Two empty texts would change nothing and a count of 0 asks for nothing, so both are
        // refused like a malformed command.
        return !(oldText.empty() && newText.empty()) && lines != 0 && times != 0;
    }

    void change()
    {
        std::string oldText;
        std::string newText;
        std::int16_t lines = 1;
        std::int16_t times = 1;
        if (!changeArguments(oldText, newText, lines, times)) {
            errorAtEnd(EdMsg::changeFailed);
            return;
        }
        const std::int16_t width = view().width;
        const std::int16_t first = view().firstLine;
        // Formed as int and cut to the text, so that "*" from a late first line means the rest of
        // the text. Nothing above the first line shown is changed.
        const std::int16_t last = static_cast<std::int16_t>(std::min<int>(text.count, first + lines - 1));
        std::int32_t changes = 0;
        for (std::int16_t n = first; n <= last; ++n) {
            EditorLine buffer{};
            std::int16_t length = 0;
            bool err = false;
            i14getline(area, text, buffer, n, length, err);
            if (err) continue;
            std::string line(buffer.data(), static_cast<std::size_t>(length));
            std::int32_t made = 0;
            // An empty old text puts the new one in front of the line, once per line whatever
            // times says. Lines that would become wider than the view are left alone.
            if (oldText.empty()) {
                if (static_cast<std::int32_t>(line.size() + newText.size()) <= width) {
                    line.insert(0, newText);
                    made = 1;
                }
            } else {
                std::size_t from = 0;
                while (made < times) {
                    const std::size_t at = line.find(oldText, from);
                    if (at == std::string::npos) break;
                    // The width is checked before each replacement, so a line can be changed in
                    // part: the changes that fitted stay, and the rest is left.
                    if (static_cast<std::int32_t>(line.size() - oldText.size() + newText.size()) > width)
                        break;
                    line.replace(at, oldText.size(), newText);
                    // Goes on behind the new text, so what was just put in is not searched again.
                    // Changing "a" to "aa" in "aba" makes two changes and gives "aabaa"; searching
                    // from the old place would match the new "a" over and over.
                    from = at + newText.size();
                    ++made;
                }
            }
            if (made == 0) continue;
            // Blanks the buffer first, so that a line that became shorter keeps nothing of its old
            // end.
            buffer.fill(' ');
            std::copy(line.begin(), line.end(), buffer.begin());
            i14putline(area, text, buffer, n, static_cast<std::int16_t>(line.size()), err);
            // Counts the changes of stored lines only, since the total decides between the message
            // and the error below.
            if (!err) changes += made;
        }
        if (changes == 0) {
            errorAtEnd(EdMsg::changeFailed);
            return;
        }
        state.textChanged = 1;
        i11shownumbered(state, display, msg::kEdChanges, std::to_string(changes));
    }

    // ---- PUT and GET

    void put()
    {
        const std::int16_t len = length();
        const auto at = [&](std::int16_t i) { return command.text[static_cast<std::size_t>(i - 1)]; };
        const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
        std::int16_t p = position;
        while (p <= len && at(p) == ' ') ++p;
        // PUT alone copies as many lines as the body has rows into the clipboard.
        if (p > len) {
            copyLines(bodyRows(display));
            return;
        }
        const bool digitFirst = isDigit(at(p));
        // Tells a line count from a file name that begins with a digit. "3", "12" and "3 x" start
        // with a count, while "3abc" is a file name. Two digits in front are taken as a count in
        // any case, so "12abc" means 12 lines into the file abc.
        const bool nForm = digitFirst && (p == len || isDigit(at(static_cast<std::int16_t>(p + 1))) ||
                                          at(static_cast<std::int16_t>(p + 1)) == ' ');
        if (nForm) {
            std::int16_t n = static_cast<std::int16_t>(at(p) - '0');
            ++p;
            if (p <= len && isDigit(at(p))) {
                n = static_cast<std::int16_t>(n * 10 + (at(p) - '0'));
                ++p;
            }
            std::int16_t q = p;
            while (q <= len && at(q) == ' ') ++q;
            // A count with nothing behind it goes to the clipboard, one with a name behind it to
            // that file.
            if (q > len) {
                copyLines(n);
                return;
            }
            HostFileName name{};
            if (!i13readfilename(command.text, len, p, name)) {
                errorAtEnd(EdMsg::noClosingQuote);
                return;
            }
            std::int16_t app = 0;
            if (!i13readnumber(command.text, len, p, 1, true, app)) app = 0;
            std::uint8_t ok = 0;
            i13writefile(area, text, state, display, name, view().firstLine, n, app == -1 ? 1 : 0, ok);
            return;
        }
        HostFileName name{};
        std::int16_t first = 1;
        std::int16_t count = kAllRecords;
        if (!fileArguments(p, name, first, count, true)) return;
        // APP may stand in either number's place and then means the whole text, so a number given
        // beside it is dropped.
        const bool append = first == -1 || count == -1;
        if (append) {
            first = 1;
            count = kAllRecords;
        }
        if (first == 0) first = 1;
        std::uint8_t ok = 0;
        i13writefile(area, text, state, display, name, first, count, append ? 1 : 0, ok);
    }

    // The file name and first and count behind it (APP in place of a number
    // where allowed); false with the error pending.
    bool fileArguments(std::int16_t& p, HostFileName& name, std::int16_t& first, std::int16_t& count,
                       bool app)
    {
        // The three readers share p, so their order is the order on the command line: "x 5 10"
        // gives the file x, first 5 and count 10.
        if (!i13readfilename(command.text, length(), p, name)) {
            errorAtEnd(EdMsg::noClosingQuote);
            return false;
        }
        if (!i13readnumber(command.text, length(), p, 1, app, first) ||
            !i13readnumber(command.text, length(), p, kAllRecords, app, count)) {
            errorAtEnd(EdMsg::badNumber);
            return false;
        }
        return true;
    }

    // PUT without a name: n lines from the first line shown into the clipboard.
    void copyLines(std::int16_t n)
    {
        if (n < 1) {
            i11showmessage(state, display, EdMsg::clipNotFilled);
            return;
        }
        const std::int16_t first = view().firstLine;
        const TextBlock block{
            first, static_cast<std::int16_t>(std::min<int>(first + n - 1, std::max<int>(text.count, first))),
            1, 1};
        i12copyblock(area, text, state, display, block);
    }

    void get()
    {
        const std::int16_t len = length();
        std::int16_t p = position;
        while (p <= len && command.text[static_cast<std::size_t>(p - 1)] == ' ') ++p;
        if (p > len) {
            // Without a file name the clipboard goes to the start of an active mark, else to the
            // first line shown.
            const std::int16_t line = display.markActive != 0 && display.markStartLine > 0
                                          ? display.markStartLine
                                          : view().firstLine;
            const TextBlock block{line, line, 1, 1};
            i12pasteblock(area, text, state, display, block, 1);
            return;
        }
        HostFileName name{};
        std::int16_t first = 1;
        std::int16_t count = kAllRecords;
        if (!fileArguments(p, name, first, count, false)) return;
        std::int16_t line = 0;
        std::int16_t column = 0;
        // The records go in front of the line with the cursor; when the cursor is not in the text,
        // in front of the first line shown.
        if (!i11cursorintext(text, state, display, line, column)) line = view().firstLine;
        std::uint8_t ok = 0;
        i13readfile(area, text, state, display, name, first, count, line, ok);
    }

    // ---- presentation

    void setPrefix(PrefixKind kind)
    {
        UserSettings& settings = gCommonState->settings;
        settings.prefix = kind;
        // The prefix belongs to the user settings, not to this text, so the change is flagged
        // there.
        settings.changed = 1;
    }

    void wrap()
    {
        std::int16_t p = position;
        const std::int16_t len = length();
        while (p <= len && command.text[static_cast<std::size_t>(p - 1)] == ' ') ++p;
        std::string word;
        while (p <= len && command.text[static_cast<std::size_t>(p - 1)] != ' ') {
            const char c = command.text[static_cast<std::size_t>(p - 1)];
            word += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            ++p;
        }
        if (word == "ON") {
            // Wrapping and the prefix area exclude each other: ON is refused while a prefix is
            // shown, and XEDIT, which brings the prefix back, turns wrapping off.
            if (gCommonState->settings.prefix != PrefixKind::No) {
                i11showmessage(state, display, EdMsg::wrapWithPrefix);
                return;
            }
            state.wrapMode = 1;
            // Wrapped text is shown from column 1, and RIGHT is refused while it lasts, so a shift
            // left over from before must go.
            view().firstColumn = 1;
            i11showmessage(state, display, EdMsg::wrapOn);
        } else if (word == "OFF") {
            state.wrapMode = 0;
            i11showmessage(state, display, EdMsg::wrapOff);
        } else {
            // No word, or one other than ON and OFF, changes nothing and reports the present
            // state.
            i11showmessage(state, display, state.wrapMode != 0 ? EdMsg::wrapOn : EdMsg::wrapOff);
        }
    }

    // ---- SPLITT and JOIN at the remembered position

    void splitJoin(bool split)
    {
        const std::int16_t line = display.currentLine;
        const std::int16_t column = display.currentColumn;
        // A remembered position of 0 or one behind the text means there is no line to work on, and
        // the command does nothing.
        if (line < 1 || column < 1 || line > text.count) return;
        const std::int16_t width = i14linewidth(area, text, line);
        bool err = false;
        if (split) {
            if (column > width) return;
            i14splitjoin(area, text, line, column, true, false, view().width, err);
        } else {
            // Joins directly behind the text unless the cursor stands further right: a line of
            // width 30 is joined at column 31 with the cursor at 10, but at 40 with the cursor at
            // 40.
            i14splitjoin(area, text, line, column > width ? column : static_cast<std::int16_t>(width + 1),
                         false, true, view().width, err);
        }
        if (err) {
            i11seterror(state, display, EdMsg::noRoom, ErrorCursor::commandStart);
            return;
        }
        state.textChanged = 1;
    }

    void reset()
    {
        i14initbuffer(text);
        view().firstLine = 1;
        view().firstColumn = 1;
        // Runs, mark and last hit are kept as line numbers of the text just emptied, so they go
        // with it.
        display.pending.count = 0;
        display.markActive = 0;
        forgetSearch();
        state.textChanged = 1;
        // Places the cursor at the start of the text itself; i13execcommand therefore leaves RESET
        // out when it sends the cursor to the command line.
        state.cursor = ScreenPos{display.windowNumber, kBodyArea, display.firstTextColumn, 1};
        display.cursorToText = 0;
    }
};

} // namespace

void i13execcommand(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                    CommandLine& command, std::uint8_t& key, std::uint8_t restricted)
{
    std::int16_t position = 1;
    EditorCommand code = none;
    i13parsecommand(command, position, code);
    // Stored before it is known whether the command is accepted, so a mistyped one can be recalled
    // and corrected. RECALL and REPEAT stay out, or they would find themselves as the previous
    // command.
    if (code != recall && code != repeat) i16historystore(command);
    display.commandAccepted = 1;
    // These three words are recognised but not carried out here. Like an unknown word they return
    // with commandAccepted 0 and the command line as it was, which leaves them to the caller.
    bool accepted = code != none && code != EditorCommand::vi && code != EditorCommand::rand && code != ved;
    if (restricted != 0 && !i13restricted(code)) accepted = false;
    if (code == switchPrefix && gCommonState->settings.prefix == PrefixKind::No) accepted = false;
    if (!accepted) {
        display.commandAccepted = 0;
        return;
    }
    // Another command ends a running search. REPEAT is spared because the command it carries out
    // passes this test itself in the nested call.
    if (code != recall && code != repeat && code != search && code != searchBack && code != change) {
        display.lastSearch = CommandLine{};
        display.lastHitLine = 0;
        display.lastHitColumn = 0;
    }
    Run run{area, text, state, display, command, key, restricted, position};
    EditorView& view = run.view();
    switch (code) {
    case recall: {
        bool found = false;
        i16historyprev(command, found);
        if (!found) command = CommandLine{};
        // The cursor goes behind the recalled command (the display keeps a
        // cursor that stands on the command line).
        display.cursorToCommand = 0;
        display.cursorToText = 0;
        display.currentLine = 0;
        // The command text starts at column 6, so a recalled command of 10 characters puts the
        // cursor at column 16, the first free place behind it.
        state.cursor = ScreenPos{display.windowNumber, kCommandArea,
                                 static_cast<std::int16_t>(command.length + kCommandColumn), 1};
        return; // the recalled command stays on the command line
    }
    case repeat: {
        state.cursor = ScreenPos{display.windowNumber, kBodyArea, kCommandColumn, display.bodyRows};
        bool found = false;
        // A copy is handed over, so the command line is replaced only when the history gave a
        // command.
        CommandLine previous = command;
        i16historyprev(previous, found);
        if (!found) {
            command = CommandLine{};
            return;
        }
        command = previous;
        // The nested call does the whole work, with its own checks for restricted mode and its own
        // clearing of the line, so nothing may follow it here. It ends because REPEAT is not
        // stored above.
        i13execcommand(area, text, state, display, command, key, restricted);
        return;
    }
    case put: run.put(); break;
    case get: run.get(); break;
    case print:
    case close: {
        std::uint8_t ok = 0;
        i13printcommand(area, text, state, display, code == close ? 1 : 0, 0, ok);
        break;
    }
    case search: run.search(false); break;
    case searchBack: run.search(true); break;
    case change:
    case replace: run.change(); break;
    case top:
        view.firstLine = 1;
        view.firstColumn = 1;
        break;
    case bottom: run.bottom(); break;
    case up:
    case minus: run.up(); break;
    case down:
    case plus: run.down(); break;
    case left: view.firstColumn = 1; break;
    case right: run.right(); break;
    case reset: run.reset(); break;
    case switchPrefix: {
        const bool toRight = gCommonState->settings.prefix == PrefixKind::Left;
        run.setPrefix(toRight ? PrefixKind::Right : PrefixKind::Left);
        // A left prefix takes five columns, so the text begins at column 6, and at 1 when the
        // prefix is on the right. The visible width stays the same, as the prefix only changes
        // sides.
        display.firstTextColumn = toRight ? 1 : 6;
        break;
    }
    case red:
        // The five columns are given back only if a prefix was there; without the test a second
        // RED would widen the text again. XEDIT has the matching test before it takes them away.
        if (gCommonState->settings.prefix != PrefixKind::No) {
            run.setPrefix(PrefixKind::No);
            display.visibleColumns = static_cast<std::int16_t>(display.visibleColumns + 5);
            display.firstTextColumn = 1;
        }
        break;
    case xedit:
        if (gCommonState->settings.prefix == PrefixKind::No) {
            run.setPrefix(PrefixKind::Left);
            display.visibleColumns = static_cast<std::int16_t>(display.visibleColumns - 5);
            display.firstTextColumn = 6;
            state.wrapMode = 0;
        }
        break;
    case number: {
        UserSettings& settings = gCommonState->settings;
        settings.lineNumbers = settings.lineNumbers != 0 ? 0 : 1;
        settings.changed = 1;
        break;
    }
    case wrap: run.wrap(); break;
    case sysedit: {
        std::uint8_t ok = 0;
        i13systemedit(area, text, state, display, command, ok);
        break;
    }
    case splitt: run.splitJoin(true); break;
    case join: run.splitJoin(false); break;
    default: break;
    }
    // An error raised by the command leaves the line and the cursor set for it alone; the clearing
    // below would wipe both.
    if (display.pendingError != 0) return; // the command line stays for correction
    command = CommandLine{};
    // The searches have sent the cursor to the hit and RESET to the text, so those places must not
    // be overruled.
    if (code != search && code != searchBack && code != reset) {
        display.cursorToCommand = 1;
        display.cursorToText = 0;
    }
}
