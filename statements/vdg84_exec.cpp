// vdg84: the EXEC statement.
#include "vdg84_exec.h"

#include <algorithm>
#include <string>

#include "message_numbers.h"
#include "vdg60_codeaccess.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg84_settings.h"
#include "vin71_command.h"
#include "vsp51_cmdprefix.h"

namespace {

// The instruction's sub-operations.
constexpr std::uint8_t kExecPlain = 16;
constexpr std::uint8_t kExecOther = 28;
constexpr std::uint8_t kExecDetached = 29;
constexpr std::uint8_t kExecDetachedNoWait = 30;

constexpr std::string_view kDetachMark = "# ";
constexpr std::size_t kTracePiece = 70;
constexpr std::size_t kWordWidth = 10;

// The library's return code is the index, so the order is fixed: 0 gives "ok" and 6 gives
// "no_syncsam". The longest words fill kWordWidth exactly; a longer one would be cut by addPadded.
constexpr std::array<std::string_view, 7> kResultWords = {"ok",      "notok",      "no_exec",   "no_async",
                                                          "no_sync", "no_syncnew", "no_syncsam"};

void addPadded(TraceLine& line, std::string_view word)
{
    std::string padded(word);
    padded.resize(kWordWidth, ' ');
    d56lineadd(line, padded);
}

void writeLine(RunContext& rc, std::string_view text)
{
    TraceLine line;
    d56lineadd(line, text);
    d56tracewriteifon(rc, line);
}

// The view points into the caller's buffer and must not outlive it. Text of blanks alone gives an
// empty view.
std::string_view trimmed(std::span<const char> text)
{
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return {text.data(), n};
}

// The refused command text: message 16756 with its text, and null pushed
// where the statement would have pushed a result.
void refuse(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    rc.lastStatementError = msg::kCommandRefused;
    bool found = false;
    d72lookupmessage(ec.commonState, msg::kCommandRefused, {}, rc.lastStatementText, found);
    if (subop != kExecDetachedNoWait) d72pushnull(ec, rc);
}

} // namespace

// A code beyond the table gives an empty view, which the tracing overload below takes as the sign
// to abort.
std::string_view d84execresultword(std::uint8_t code)
{
    return code < kResultWords.size() ? kResultWords[code] : std::string_view{};
}

void d84execresultword(RunContext&, TraceLine& line, std::uint8_t code)
{
    const std::string_view word = d84execresultword(code);
    // The runtime library returns only the codes of the table.
    if (word.empty()) RtAbort();
    addPadded(line, word);
}

void d84execmodeword(RunContext&, TraceLine& line, bool wait) { addPadded(line, wait ? "SYNC" : "ASYNC"); }

// Writes a blank line, the mode line and then the command in quoted pieces of kTracePiece
// characters. A command of 150 characters gives pieces of 70, 70 and 10, with the opening quote on
// the first and the closing quote on the last.
void d84exectrace(RunContext& rc, std::span<const char, 512> command, bool wait)
{
    if (!d56tracing(rc)) return;
    writeLine(rc, " ");
    TraceLine mode;
    d56lineadd(mode, "EXEC ");
    d84execmodeword(rc, mode, wait);
    d56tracewriteifon(rc, mode);
    std::string shown(trimmed(command));
    // Masking works on a copy, so the command that runs is unchanged, and it comes before the
    // cutting so that it sees the text whole.
    d56maskcommand(shown);
    std::size_t at = 0;
    // The body runs at least once, so an empty command still shows as a pair of quotes.
    do {
        const std::size_t n = std::min(kTracePiece, shown.size() - at);
        std::string piece = "     ";
        if (at == 0) piece += '\'';
        piece.append(shown, at, n);
        at += n;
        if (at >= shown.size()) piece += '\'';
        writeLine(rc, piece);
    } while (at < shown.size());
}

void d84execresulttrace(RunContext& rc, std::uint8_t code, const std::array<char, 40>& text,
                        std::int32_t result)
{
    if (!d56tracing(rc)) return;
    TraceLine line;
    d56lineadd(line, "     RETCODE:  ");
    d84execresultword(rc, line, code);
    // The library's text is shown only for a failure; the RESULT line follows in either case.
    if (code != 0) {
        d56lineadd(line, "     ");
        d56lineadd40(line, text, static_cast<std::int32_t>(text.size()));
    }
    d56tracewriteifon(rc, line);
    TraceLine resultLine;
    d56lineadd(resultLine, "     RESULT:   ");
    d56lineaddint(resultLine, result);
    d56tracewriteifon(rc, resultLine);
    writeLine(rc, " ");
}

// Pops the command text, takes the wait mode from its prefix, runs the command and leaves the
// outcome in two places: the value stack, when the statement waits, and lastStatementError with
// lastStatementText. An unknown sub-operation returns before anything is popped.
void d84stmtexec(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    if (subop != kExecPlain && subop != kExecOther && subop != kExecDetached &&
        subop != kExecDetachedNoWait) {
        d60unknownop(8, subop, ec, rc);
        return;
    }
    rc.lastStatementText = blankMessageLine();
    Handle value = kNullHandle;
    std::int32_t length = 0;
    const bool isString = d72popstring(ec, rc, value, length);
    // The length is tested before the copy because the buffer below holds kCommandOutputSize
    // characters. The popped value is released on this path as well as after the copy.
    if (!isString || length > kCommandOutputSize) {
        d70release(rc, value);
        refuse(ec, rc, subop);
        return;
    }
    std::array<char, kCommandOutputSize> text{};
    d70getbytes(rc, value, 1, text, 1, length);
    d70release(rc, value);

    const auto area = std::span<const char>(text).first(static_cast<std::size_t>(length));
    std::array<char, kCommandOutputSize> command{};
    const CommandPrefix prefix = s51cmdprefix(area, static_cast<std::int16_t>(length), command);
    bool wait = prefix.wait;
    if (subop == kExecDetached || subop == kExecDetachedNoWait) {
        // The mark "# " asks the library to run the command detached. A
        // command that would have to be cut to make room for it is refused:
        // the cut text would be another command.
        const std::string_view rest = trimmed(command);
        // The buffer is 512 characters, so a command of 510 still fits behind the two-character
        // mark and one of 511 is refused.
        if (rest.size() + kDetachMark.size() > command.size()) {
            refuse(ec, rc, subop);
            return;
        }
        std::array<char, kCommandOutputSize> marked{};
        marked.fill(' ');
        std::copy(kDetachMark.begin(), kDetachMark.end(), marked.begin());
        std::copy(rest.begin(), rest.end(), marked.begin() + static_cast<std::ptrdiff_t>(kDetachMark.size()));
        command = marked;
        // This sub-operation never waits, whatever the prefix asked for; kExecDetached keeps the
        // prefix's choice.
        if (subop == kExecDetachedNoWait) wait = false;
    }

    d84exectrace(rc, command, wait);
    std::uint8_t code = 0;
    std::array<char, 40> libraryText{};
    libraryText.fill(' ');
    std::int32_t result = 0;
    i71hostcommand(command, wait ? kRtCommandWait : kRtCommandNoWait, code, libraryText, result);
    d84execresulttrace(rc, code, libraryText, result);

    // Without waiting nothing is pushed, not even null, so the stack depth after the statement
    // depends on the mode. With waiting exactly one value is pushed: the result for code 0,
    // otherwise null.
    if (wait) {
        if (code == 0) {
            d72pushint(ec, rc, result);
        } else {
            d72pushnull(ec, rc);
        }
    }
    // Blanked first because the library's text covers only the first 40 characters of the line.
    rc.lastStatementText = blankMessageLine();
    if (code != 0) {
        // The error number carries the return code: code 2 is stored as kCommandFailedBase + 2.
        rc.lastStatementError = static_cast<std::int16_t>(msg::kCommandFailedBase + code);
        std::copy(libraryText.begin(), libraryText.end(), rc.lastStatementText.begin());
    } else {
        rc.lastStatementError = 0;
    }
}
