// vdg56: the execution trace and the debugger's call names.
#include "vdg56_trace.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common_state.h"
#include "korval_wire.h"
#include "rt.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vin21_session.h"
#include "vin35_inttext.h"
#include "vin60_hostnames.h"

namespace {

constexpr int kCommandPiece = 72;    // characters of the command text a line
constexpr int kValuePieceRoom = 126; // 132 - the 6-character label
constexpr int kRecordLength = 4096;  // a program trace record

// The file name of the trace: the user setting TLPROT, by default the
// system's protocol file.
std::array<char, 64> traceFileName()
{
    std::array<char, 64> name{};
    i60hostfilename(HostFileKind::TalmaProtocol, name);
    return name;
}

// Sends the first `length` characters to the open trace file without asking which trace kinds are
// on; the caller has tested that. The status and error text of the write end here, so a failed
// trace write does not reach the statement being traced.
void writeLine(RunContext& rc, std::span<const char> text, std::int32_t length)
{
    std::uint8_t status = 0;
    std::array<char, 40> errorText{};
    d56traceputline(rc.traceHandle, text, length, status, errorText);
}

// For fixed texts and slices of a command. Testing first spares building a line while tracing is
// off, and a text longer than a TraceLine is cut to 132 characters.
void writeIfOn(RunContext& rc, std::string_view text)
{
    if (!d56tracing(rc) || text.empty()) return;
    TraceLine line;
    d56lineadd(line, text);
    d56tracewriteifon(rc, line);
}

// The name up to its first blank.
std::string_view cutAtBlank(const Name18& name)
{
    // A name without a blank is taken whole, all 18 characters. The view points into `name`, so it
    // holds only as long as that array does.
    const auto end = std::find(name.begin(), name.end(), ' ');
    return {name.data(), static_cast<std::size_t>(end - name.begin())};
}

// An 18-character name; bytes of a name never set show as blanks.
void addName(TraceLine& line, const Name18& name)
{
    // Works on a copy, so the session's own name stays as it is. The full 18 characters are
    // appended, trailing blanks included, which keeps what follows the name in a fixed column.
    Name18 shown = name;
    std::replace(shown.begin(), shown.end(), '\0', ' ');
    d56lineaddtext(line, shown, 1, 18);
}

// `width` is a minimum: 7 with width 4 gives 0007, while 12345 with width 4 keeps its five digits.
// The zeros go in front of the whole text, so callers pass values that are not negative and write
// a sign themselves.
void addDigits(TraceLine& line, std::int32_t value, int width)
{
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    }
    d56lineadd(line, digits);
}

// The characters that can continue a name. Explicit ranges keep the answer independent of the
// locale; bytes above 0x7F do not count as word characters.
bool isWordChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '#' || c == '$' || c == '@';
}

// True when `word` stands at `at` as a whole word, in upper or lower case. `word` must be given in
// upper case, because only the text's letters are folded. PASSWORDS and OLD_PASSWORD do not match
// PASSWORD, since the neighbours on both sides are tested. A position at the end of the text gives
// false.
bool wordAt(const std::string& text, std::size_t at, std::string_view word)
{
    if (at + word.size() > text.size()) return false;
    if (at > 0 && isWordChar(static_cast<unsigned char>(text[at - 1]))) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        auto c = static_cast<unsigned char>(text[at + k]);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
        if (c != static_cast<unsigned char>(word[k])) return false;
    }
    const std::size_t end = at + word.size();
    return end == text.size() || !isWordChar(static_cast<unsigned char>(text[end]));
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result may be text.size(), so callers test it before they read a character there.
std::size_t skipBlanks(const std::string& text, std::size_t at)
{
    while (at < text.size() && isSpace(text[at])) ++at;
    return at;
}

// The end of the quoted text that starts at `at` (doubled quotes stand for
// one), or of the word there.
std::size_t tokenEnd(const std::string& text, std::size_t at)
{
    // `at` must lie inside the text. For 'a''b' the doubled quote at offsets 2 and 3 is stepped
    // over and the end is 6, just behind the closing quote.
    if (text[at] == '\'' || text[at] == '"') {
        const char quote = text[at];
        std::size_t k = at + 1;
        while (k < text.size()) {
            if (text[k] == quote) {
                if (k + 1 < text.size() && text[k + 1] == quote) {
                    k += 2;
                    continue;
                }
                return k + 1;
            }
            ++k;
        }
        // A quote that is not closed takes the rest of the text as one token, so all of it is
        // masked when a password stands there.
        return text.size();
    }
    std::size_t end = at;
    while (end < text.size() && !isSpace(text[end]) && text[end] != ',' && text[end] != ')' &&
           text[end] != ';' && text[end] != '\'' && text[end] != '"')
        ++end;
    // A separator such as ',' or ')' ends a word before its first character; it then counts as a
    // token of one character. Without this step the loop in maskPasswords would stay on the same
    // position forever.
    return end == at ? at + 1 : end;
}

// Replaces the token at `at` (a quoted text or a word) by asterisks unless
// it is a parameter; returns the position behind what now stands there.
std::size_t maskToken(std::string& text, std::size_t at)
{
    at = skipBlanks(text, at);
    // A leading ':' or '?' marks a parameter, whose value is not in the text, so it stays
    // readable.
    if (at >= text.size() || text[at] == ':' || text[at] == '?') return at;
    const std::size_t end = tokenEnd(text, at);
    // The mask has eight characters whatever the token's length, so the trace does not show how
    // long the password was. The text can grow or shrink here; offsets behind the token that were
    // taken earlier no longer hold.
    constexpr std::string_view kMask = "********";
    text.replace(at, end - at, kMask);
    return at + kMask.size();
}

// A password written in a statement text (PASSWORD x, PASSWORD x TO y,
// IDENTIFIED BY x) never reaches the trace file. The text is read token by
// token, so that words inside quoted texts are no keywords.
void maskPasswords(std::string& text)
{
    std::size_t at = skipBlanks(text, 0);
    while (at < text.size()) {
        std::size_t after = 0;
        // For "ALTER PASSWORD abc TO xyz" the word is found at offset 6 and `after` is 14; abc
        // becomes eight asterisks, TO is then found at 24, and xyz is masked too.
        if (wordAt(text, at, "PASSWORD")) {
            after = at + 8;
        } else if (wordAt(text, at, "IDENTIFIED") && wordAt(text, skipBlanks(text, at + 10), "BY")) {
            after = skipBlanks(text, at + 10) + 2;
        } else {
            // Moves on by a whole token. A quoted text is passed in one step, which is why a
            // keyword inside it is not seen.
            at = skipBlanks(text, tokenEnd(text, at));
            continue;
        }
        std::size_t next = maskToken(text, after);
        const std::size_t to = skipBlanks(text, next);
        if (wordAt(text, to, "TO")) next = maskToken(text, to + 2);
        // Continues behind the masked part. `after` lies beyond the keyword, so the loop advances
        // even when nothing follows the keyword or a parameter was left in place.
        at = skipBlanks(text, std::max(next, after));
    }
}

} // namespace

void d56maskcommand(std::string& text)
{
    // A user option " -uNAME,PASSWORD": every character after the first ','
    // of the option's word, up to the next blank, becomes '*'.
    for (std::size_t at = text.find(" -u"); at != std::string::npos; at = text.find(" -u", at + 1)) {
        // The search starts behind the option's leading blank. When the option is the last word,
        // find gives npos and the minimum turns that into the end of the text.
        const std::size_t wordEnd = std::min(text.find(' ', at + 1), text.size());
        const std::size_t comma = text.find(',', at + 3);
        // A comma beyond the word's end belongs to a later word, so an option without a password
        // is left alone.
        if (comma == std::string::npos || comma >= wordEnd) continue;
        // Here the length is kept, one asterisk for each character: " -uNAME,abc -d X" becomes "
        // -uNAME,*** -d X".
        std::fill(text.begin() + static_cast<std::ptrdiff_t>(comma + 1),
                  text.begin() + static_cast<std::ptrdiff_t>(wordEnd), '*');
    }
    // Runs second, on the text with its user options already masked, so one call covers both
    // operating-system commands and SQL.
    maskPasswords(text);
}

namespace {

// The debugger's stack of call names becomes `stack`; a heap that cannot
// hold it is a runtime error.
void setCallNames(ExecContext& ec, RunContext& rc, Handle& names, const std::string& stack)
{
    // The new block is made before the old one is given up, so on a heap failure `names` still
    // holds the previous stack. `stack` is a std::string outside the heap because making a block
    // may move the heap area.
    HeapStatus status = HeapStatus::ok;
    const Handle value =
        d70newvalue(rc, stack, static_cast<std::int32_t>(stack.size()), BlockType::string, status);
    if (status != HeapStatus::ok) {
        d72heaperror(ec, rc, status);
        return;
    }
    d70assign(rc, names, value);
}

} // namespace

std::int32_t d56linkcheck() { return 219020605; }

// --- the file ---------------------------------------------------------------------

void d56traceopen(RunContext& rc, std::uint8_t option)
{
    // An open file is kept and only the trace kinds below change, so a later statement marker does
    // not overwrite what has been written.
    if (rc.traceOpen == 0) {
        std::int32_t fileNo = 0;
        HostFileFormat format = HostFileFormat::plaintext;
        std::int32_t recordLength = kTraceLineLength;
        std::byte* blockPtr = nullptr;
        HostFileResult result = HostFileResult::notok;
        std::array<char, 40> text{};
        // Without a common state there is no pool to name, and 0 is passed.
        const std::int32_t pool = gCommonState != nullptr ? gCommonState->hostFilePool : 0;
        RtFileOpen(traceFileName(), HostFileMode::voverwrite, 0, fileNo, format, recordLength, pool, 0,
                   blockPtr, result, text);
        // Leaves before the flags are touched; traceOpen stays 0, so the next call tries to open
        // the file again.
        if (result != HostFileResult::ok) return;
        rc.traceOpen = 1;
        rc.traceHandle = fileNo;
        std::array<char, 8> date{};
        std::array<char, 8> time{};
        RtGetDateTime(date, time);
        TraceLine line;
        d56lineadd(line, "** ");
        d56lineaddtext(line, date, 1, 8);
        d56lineaddchar(line, ' ');
        d56lineaddtext(line, time, 1, 8);
        d56lineadd(line, " **");
        // Written directly, because the trace kinds are set only further down and
        // d56tracewriteifon might still drop the line at this point.
        writeLine(rc, line.text, line.len);
    }
    // Only 0x01 can be switched off. After option 0x11 a call with option 0 clears 0x01 but leaves
    // 0x10, so d56tracing stays true; 0x02 likewise stays once it is set.
    if ((option & kTraceStatements) != 0) {
        rc.traceFlags = static_cast<std::uint8_t>(rc.traceFlags | kTraceStatements);
    } else {
        rc.traceFlags = static_cast<std::uint8_t>(rc.traceFlags & ~kTraceStatements);
    }
    if ((option & kTraceCalls) != 0) rc.traceFlags = static_cast<std::uint8_t>(rc.traceFlags | kTraceCalls);
    if ((option & kTraceStatementsKept) != 0) {
        rc.traceFlags = static_cast<std::uint8_t>(rc.traceFlags | kTraceStatementsKept);
    }
}

// The trace kinds survive the close. d56tracing gives false because traceOpen is 0, and a later
// open continues with the kinds 0x02 and 0x10 that were set before.
void d56traceclose(RunContext& rc)
{
    if (rc.traceOpen == 0) return;
    HostFileResult result = HostFileResult::ok;
    std::array<char, 40> text{};
    const std::int32_t pool = gCommonState != nullptr ? gCommonState->hostFilePool : 0;
    RtFileClose(rc.traceHandle, 0, pool, 0, nullptr, result, text);
    rc.traceOpen = 0;
}

void d56traceputline(std::int32_t handle, std::span<const char> text, std::int32_t length,
                     std::uint8_t& status, std::array<char, 40>& errorText)
{
    // The length is brought into 0 .. text.size() first, since `first(n)` must not be asked for
    // more than the span holds.
    const auto n =
        static_cast<std::size_t>(std::clamp<std::int32_t>(length, 0, static_cast<std::int32_t>(text.size())));
    HostFileResult result = HostFileResult::ok;
    RtFileWrite(handle, text.first(n), result, errorText);
    status = static_cast<std::uint8_t>(result);
}

// The gate for the statement-trace lines. The functions that build them may also test d56tracing
// early, but that only saves work; this test decides.
void d56tracewriteifon(RunContext& rc, const TraceLine& line)
{
    if (!d56tracing(rc) || line.len <= 0) return;
    writeLine(rc, line.text, line.len);
}

// --- line building ------------------------------------------------------------------

void d56linestart(TraceLine& line, std::span<const char> piece, std::int32_t n)
{
    // Characters of the former line may remain in the array behind `len`; they do no harm because
    // only the first `len` are written.
    line.len = 0;
    line.next = 1;
    d56lineaddtext(line, piece, 1, n);
}

// The appending functions come down to this one, which keeps `next` equal to len + 1 and the line
// within its array.
void d56lineaddtext(TraceLine& line, std::span<const char> text, std::int32_t position, std::int32_t n)
{
    if (position < 1 || n <= 0) return;
    const auto available = static_cast<std::int32_t>(text.size()) - (position - 1);
    const std::int32_t room = kTraceLineLength - line.len;
    // The smallest of what is asked for, what the text has from `position` on, and the room left.
    // With len 130 a piece of 5 characters gives 2, and later pieces add nothing.
    const std::int32_t k = std::min({n, std::max(available, 0), room});
    if (k <= 0) return;
    std::copy_n(text.begin() + (position - 1), k, line.text.begin() + line.len);
    line.len = static_cast<std::int16_t>(line.len + k);
    line.next = static_cast<std::int16_t>(line.len + 1);
}

void d56lineaddchar(TraceLine& line, char c)
{
    const std::array<char, 1> one{c};
    d56lineaddtext(line, one, 1, 1);
}

void d56lineaddint(TraceLine& line, std::int32_t value)
{
    if (value < 0) d56lineaddchar(line, '-');
    // Widened to 64 bits before the sign is changed, because -2147483648 has no positive
    // counterpart in 32 bits.
    const std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
    d56lineadd(line, std::to_string(magnitude));
}

void d56lineaddhex(TraceLine& line, const ParseId& id)
{
    constexpr std::string_view kHex = "0123456789ABCDEF";
    for (int group = 0; group < 3; ++group) {
        for (int k = 0; k < 4; ++k) {
            const std::uint8_t b = id[static_cast<std::size_t>(group * 4 + k)];
            // The high half comes first: byte 0x3F gives 3 and then F. The whole id takes 27
            // characters, 24 digits and 3 blanks.
            d56lineaddchar(line, kHex[b >> 4]);
            d56lineaddchar(line, kHex[b & 0x0F]);
        }
        d56lineaddchar(line, ' ');
    }
}

// --- SQL lines ------------------------------------------------------------------------

void d56tracesqlcmd(RunContext& rc)
{
    if (!d56tracing(rc) || gCommonState == nullptr) return;
    const CommonState& cs = *gCommonState;
    writeIfOn(rc, "  ");
    TraceLine line;
    d56lineadd(line, "CMD ");
    // With the blank that ends "CMD " this leaves two blanks before TO.
    d56lineadd(line, " TO ");
    addName(line, cs.serverDb[static_cast<std::size_t>(cs.currentSession)]);
    d56lineadd(line, "/ ");
    addName(line, cs.sessionName[static_cast<std::size_t>(cs.currentSession)]);
    d56tracewriteifon(rc, line);

    // The kind read from the request decides what follows the CMD line. Parse-id and copy requests
    // end in the switch; other kinds go on to the command text.
    const auto all = cs.current().all();
    const std::int16_t kind = kw::GetI16(all, kw::kOffKind);
    switch (kind) {
    case 2:
    case 30: d56tracepid(rc, 1); return;
    case 5: writeIfOn(rc, "INCOPY"); return;
    case 6: writeIfOn(rc, "ENDCOPY"); return;
    case 7: writeIfOn(rc, "OUTCOPY"); return;
    case 8: writeIfOn(rc, "ENDOUTCOPY"); return;
    default: break;
    }
    // The length comes from the request, so it is limited to the body's size before it is used to
    // form the end of the copy.
    const int tl = std::clamp<int>(kw::GetI16(all, kw::kOffTextLength), 0, kSqlBodySize);
    const auto body = cs.current().body();
    std::string text(body.begin(), body.begin() + tl);
    // Masks the copy, so the request itself goes out unchanged. This must come before the text is
    // cut: a password lying across a 72-character boundary would otherwise be split over two lines
    // and no longer be recognised as one token.
    maskPasswords(text);
    // A text of 160 characters gives lines of 72, 72 and 16; an empty text gives none.
    for (std::size_t at = 0; at < text.size(); at += kCommandPiece) {
        writeIfOn(rc, std::string_view(text).substr(at, kCommandPiece));
    }
}

void d56tracerc(RunContext& rc, std::int32_t code, std::int32_t errorPosition)
{
    if (!d56tracing(rc)) return;
    TraceLine line;
    d56lineadd(line, "RC =");
    // The sign is written apart so that the zeros follow it: -803 shows as -0803 and 100 as 0100.
    if (code < 0) {
        d56lineaddchar(line, '-');
        addDigits(line, -code, 4);
    } else {
        addDigits(line, code, code >= 10000 ? 5 : 4);
    }
    d56lineadd(line, "      ERRORPOS= ");
    // A position that does not fit four digits, or is negative, is shown as 0000.
    addDigits(line, errorPosition < 0 || errorPosition > 9999 ? 0 : errorPosition, 4);
    d56tracewriteifon(rc, line);
}

void d56tracepid(RunContext& rc, std::int32_t where)
{
    if (!d56tracing(rc) || gCommonState == nullptr) return;
    const CommonState& cs = *gCommonState;
    ParseId id = kBlankParseId;
    // 1 takes the id from the start of the request's body, as d56tracesqlcmd needs before the
    // exchange. Other values ask i21getparseid, and no line is written when it finds none.
    if (where == 1) {
        std::copy_n(cs.current().body().begin(), kParseIdSize, id.begin());
    } else if (!i21getparseid(cs, id)) {
        return;
    }
    TraceLine line;
    d56lineadd(line, "PID=");
    d56lineaddhex(line, id);
    d56tracewriteifon(rc, line);
}

void d56tracevalue(ExecContext& ec, RunContext& rc, std::string_view label, std::int32_t indent, Handle value)
{
    if (!d56tracing(rc)) return;
    // At most 125, so that a piece below has at least one character and the loop advances.
    indent = std::clamp(indent, 0, kValuePieceRoom - 1);
    const std::string blanks(static_cast<std::size_t>(indent), ' ');
    TraceLine line;
    d56lineadd(line, blanks);
    d56lineadd(line, label.substr(0, 6));
    if (value == kNullHandle) {
        d56lineadd(line, "NULL");
        d56tracewriteifon(rc, line);
        return;
    }
    HeapStatus status = HeapStatus::ok;
    Handle text = d72convert(ec.commonState, rc, value, BlockType::string, status);
    const std::span<const unsigned char> bytes = d70valueaddr(std::as_const(rc), text);
    // The text is copied out of the heap before its handle is released; `bytes` must not be used
    // after that.
    const std::string shown(bytes.begin(), bytes.end());
    d70release(rc, text);
    // Pieces that keep every line within 132 characters; every character of
    // the value is written.
    const auto piece = static_cast<std::size_t>(kValuePieceRoom - indent);
    // As many blanks as the label really has, so continuation lines start their text in the same
    // column as the first.
    const std::string labelPlace(label.substr(0, 6).size(), ' ');
    // With indent 6 a piece has 120 characters, and 6 + 6 + 120 fills the line of 132; a value of
    // 250 characters then takes three lines. The test for 0 lets an empty value still show its
    // label.
    for (std::size_t at = 0; at < shown.size() || at == 0; at += piece) {
        if (at > 0) {
            line = TraceLine{};
            d56lineadd(line, blanks);
            d56lineadd(line, labelPlace);
        }
        d56lineadd(line, std::string_view(shown).substr(at, piece));
        d56tracewriteifon(rc, line);
        if (shown.empty()) break;
    }
}

void d56tracerow(RunContext& rc, std::int32_t row)
{
    if (!d56tracing(rc)) return;
    TraceLine line;
    d56lineadd(line, "ROW ");
    // Limited to four digits to keep the column width; row 12000 shows as 9999.
    addDigits(line, std::clamp(row, 0, 9999), 4);
    d56lineaddchar(line, ' ');
    d56lineadd(line, std::string(50, '-'));
    d56tracewriteifon(rc, line);
}

void d56traceconnect(RunContext& rc, const Name18& sessionName, const Name18& user, const Name18& serverDb)
{
    if (!d56tracing(rc)) return;
    writeIfOn(rc, "  ");
    TraceLine line;
    d56lineadd(line, "CONNECT ");
    addName(line, sessionName);
    d56lineadd(line, "AS ");
    addName(line, user);
    d56lineadd(line, "AT ");
    addName(line, serverDb);
    d56tracewriteifon(rc, line);
}

void d56tracerelease(RunContext& rc, const Name18& sessionName)
{
    if (!d56tracing(rc)) return;
    writeIfOn(rc, "  ");
    TraceLine line;
    d56lineadd(line, "RELEASE ");
    addName(line, sessionName);
    d56tracewriteifon(rc, line);
}

void d56tracelabel(RunContext& rc, const std::array<char, 10>& label, std::int32_t length)
{
    if (!d56tracing(rc)) return;
    writeIfOn(rc, " ");
    TraceLine line;
    // The label array has 10 characters. With length 0 the line is empty and is not written, so
    // only the blank line above it appears.
    d56linestart(line, label, std::clamp(length, 0, 10));
    d56tracewriteifon(rc, line);
}

namespace {

// owner.program.module, each name cut at its first blank.
void addModuleName(TraceLine& line, const ModuleKey& key)
{
    d56lineadd(line, cutAtBlank(key.owner));
    d56lineaddchar(line, '.');
    d56lineadd(line, cutAtBlank(key.program));
    d56lineaddchar(line, '.');
    d56lineadd(line, cutAtBlank(key.module));
}

// A line of the indent and the 10-character name.
TraceLine namedLine(std::int32_t indent, const std::array<char, 10>& name)
{
    TraceLine line;
    // A negative indent counts as 0. An indent of 132 fills the line and leaves no room for the
    // name or the value.
    d56lineadd(line, std::string(static_cast<std::size_t>(std::clamp(indent, 0, kTraceLineLength)), ' '));
    d56lineadd10(line, name, 10);
    return line;
}

} // namespace

void d56tracebool(RunContext& rc, std::int32_t indent, const std::array<char, 10>& name, bool value)
{
    // The line is built whether or not tracing is on; d56tracewriteifon decides if it is written.
    // The number and text forms below work the same way.
    TraceLine line = namedLine(indent, name);
    d56lineadd(line, value ? "TRUE" : "FALSE");
    d56tracewriteifon(rc, line);
}

void d56tracenum(RunContext& rc, std::int32_t indent, const std::array<char, 10>& name, std::int32_t value)
{
    TraceLine line = namedLine(indent, name);
    d56lineaddint(line, value);
    d56tracewriteifon(rc, line);
}

void d56tracetext(RunContext& rc, std::int32_t indent, const std::array<char, 10>& name,
                  std::string_view text)
{
    TraceLine line = namedLine(indent, name);
    d56lineadd(line, text);
    d56tracewriteifon(rc, line);
}

void d56tracekeyline(RunContext& rc, const ParseId& key, const ModuleKey& module)
{
    TraceLine line;
    d56lineaddhex(line, key);
    addModuleName(line, module);
    d56tracewriteifon(rc, line);
}

// --- calls ----------------------------------------------------------------------------

void d56tracecall(ExecContext& ec, RunContext& rc, const ModuleKey& key, std::uint8_t flag)
{
    // Call tracing has its own flag and works while statement tracing is off. For that reason the
    // line goes to writeLine below and not through d56tracewriteifon, which would drop it.
    if (rc.traceOpen == 0 || (rc.traceFlags & kTraceCalls) == 0) return;
    TraceLine line;
    // The indent stops at 100 blanks, which leaves 32 characters for the mark and the names;
    // longer names are cut at the line's end.
    d56lineadd(line, std::string(static_cast<std::size_t>(std::clamp<int>(ec.nestingLevel, 0, 100)), ' '));
    if (flag == 0) d56lineaddchar(line, '<');
    addModuleName(line, key);
    if (line.len > 0) writeLine(rc, line.text, line.len);
}

void d56dbgpushcall(ExecContext& ec, RunContext& rc)
{
    // d56dbgpopcall tests the same byte, so a push before the callee and the pop after it match as
    // long as the byte does not change in between.
    if (rc.debugBytes[0] == 0) return;
    Handle& names = rc.debuggerHandles[0];
    std::string stack;
    std::int32_t length = 0;
    BlockType type = BlockType::null;
    d70info(rc, names, length, type);
    // A handle that does not hold a string counts as an empty stack, and the first entry starts
    // it.
    if (type == BlockType::string) {
        const auto bytes = d70valueaddr(std::as_const(rc), names);
        stack.assign(bytes.begin(), bytes.end());
    }
    const ModuleKey& key = rc.currentModule;
    std::string entry;
    const CommonState* cs = ec.commonState;
    // A module of the session's own user is shown as program/module, another user's as
    // owner/program/module.
    const bool ownUser = cs != nullptr && key.owner == cs->serverUserName[cs->currentSession];
    if (!ownUser) {
        entry += cutAtBlank(key.owner);
        entry += '/';
    }
    entry += cutAtBlank(key.program);
    entry += '/';
    entry += cutAtBlank(key.module);
    // The entry is cut to 31 characters before the separator is added. The separator is therefore
    // present however long the names are, and the pop relies on it to find where an entry ends.
    stack += entry.substr(0, 31);
    stack += static_cast<char>(kCallNameSeparator);
    setCallNames(ec, rc, names, stack);
}

void d56dbgpopcall(ExecContext& ec, RunContext& rc)
{
    if (rc.debugBytes[0] == 0) return;
    Handle& names = rc.debuggerHandles[0];
    std::int32_t length = 0;
    BlockType type = BlockType::null;
    d70info(rc, names, length, type);
    if (type != BlockType::string) return;
    const auto bytes = d70valueaddr(std::as_const(rc), names);
    std::string stack(bytes.begin(), bytes.end());
    // Takes off the separator that closes the last entry; the loop then removes characters back to
    // the separator of the entry before. With | for the separator, A/B|C/D| becomes A/B|.
    if (!stack.empty()) stack.pop_back();
    while (stack.size() > 1 && static_cast<unsigned char>(stack.back()) != kCallNameSeparator) {
        stack.pop_back();
    }
    // For a single entry the loop stops at one leftover character. The string is then released and
    // the next push starts from an empty stack.
    if (stack.size() <= 1) {
        d70release(rc, names);
        return;
    }
    setCallNames(ec, rc, names, stack);
}

void d56stmttracewrite(ExecContext& ec, RunContext& rc)
{
    // The count lies on top of the stack, above its pairs.
    const std::int32_t count = d72popint(rc);
    if (count < 1 || count == kNotAnInteger) return;
    std::string record;
    for (std::int32_t k = 0; k < count; ++k) {
        Handle text = kNullHandle;
        std::int32_t textLength = 0;
        // The value is popped before its length, and the pair popped first stands first in the
        // record.
        const bool isText = d72popstring(ec, rc, text, textLength);
        std::int32_t wanted = 0;
        const bool isInt = d72popintconv(ec, rc, wanted);
        // An integer length is limited to 0 .. 4096. Without one a text keeps its own length, and
        // a pair with neither adds nothing.
        const std::int32_t length = isInt ? std::clamp(wanted, 0, kRecordLength) : (isText ? textLength : 0);
        std::string piece;
        if (isText) {
            const auto bytes = d70valueaddr(std::as_const(rc), text);
            piece.assign(bytes.begin(), bytes.end());
        }
        d70release(rc, text);
        // Pads with blanks or cuts to the length: AB with length 5 gives AB and three blanks.
        piece.resize(static_cast<std::size_t>(length), ' ');
        // The record never passes 4096 characters, so this difference cannot go below 0; pieces
        // beyond that are still popped but add nothing.
        const std::size_t room = static_cast<std::size_t>(kRecordLength) - record.size();
        record += piece.substr(0, room);
    }
    // Tested only after the loop, so the pairs leave the stack whether or not the trace is open.
    // The statement-trace flag is not asked: a program's own record needs just the open file.
    if (record.empty() || rc.traceOpen == 0) return;
    // Written from the string and not through a TraceLine, whose 132 characters would cut the
    // record.
    writeLine(rc, record, static_cast<std::int32_t>(record.size()));
}
