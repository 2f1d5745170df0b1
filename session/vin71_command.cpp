// vin71: operating-system commands.
#include "vin71_command.h"

#include <algorithm>
#include <string_view>

#include "vsp51_cmdprefix.h"

namespace {

// Runs a typed command line through the runtime library and reports the outcome as a result plus a
// message line. i71runcommand trims and measures the text, has s51cmdprefix split off the prefix,
// and passes the remaining command to i71hostcommand. Each stage can end the call early, so
// nothing reaches the library unless the text fits, is a host command and is not blank.
constexpr std::string_view kTooLong = "command longer than 512 characters";
constexpr std::string_view kNotImplemented = "NOT IMPLEMENTED";

void putText(std::span<char> field, std::string_view text)
{
    std::fill(field.begin(), field.end(), ' ');
    std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
}

} // namespace

std::int32_t i71linkcheck() { return 219001129; }

void i71hostcommand(std::span<const char, 512> command, std::int32_t mode, std::uint8_t& code,
                    std::array<char, 40>& text, std::int32_t& result, std::int32_t, std::int32_t)
{
    RtCommandCode rc = RtCommandCode::ok;
    RtRunCommand(command, mode, rc, text, result);
    code = static_cast<std::uint8_t>(rc);
}

CommandLineResult i71runcommand(std::span<const char> text, std::int16_t& length,
                                std::array<char, 141>& message)
{
    message.fill(' ');
    // Trailing blanks are not part of the command, and the 512 characters of
    // the command must hold all that is left after the prefix.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(std::max<std::int16_t>(length, 0)));
    while (n > 0 && text[n - 1] == ' ') --n;
    // Capping first keeps the cast and the subspan in range. For "!ls" followed by two blanks and
    // length 5, n and counted are both 3.
    const auto counted = static_cast<std::int16_t>(std::min<std::size_t>(n, kCommandTextSize));
    const auto area = text.first(static_cast<std::size_t>(counted));
    // Tests the uncapped n, because counted would hide the excess. This comes before the prefix is
    // split off, so an overlong text gives failed even if it is no host command.
    if (n > static_cast<std::size_t>(kCommandTextSize) ||
        s51cmdrestlength(area, counted) > kCommandOutputSize) {
        putText(message, kTooLong);
        return CommandLineResult::failed;
    }
    std::array<char, kCommandOutputSize> command{};
    const CommandPrefix prefix = s51cmdprefix(area, counted, command);
    if (!prefix.hostCommand) return CommandLineResult::notCommand;
    if (std::all_of(command.begin(), command.end(), [](char c) { return c == ' '; })) {
        return CommandLineResult::empty;
    }
    std::uint8_t code = 0;
    std::array<char, 40> libraryText{};
    std::int32_t result = 0;
    i71hostcommand(command, prefix.wait ? kRtCommandWait : kRtCommandNoWait, code, libraryText, result);
    if (code == static_cast<std::uint8_t>(RtCommandCode::ok)) {
        // Only a command that ran clears the caller's length; the other results leave it as it
        // was.
        length = 0;
        return CommandLineResult::ran;
    }
    if (code == static_cast<std::uint8_t>(RtCommandCode::noExec)) {
        putText(std::span(message).first(libraryText.size()), kNotImplemented);
    } else {
        // Fills the first 40 positions; the rest stay blank from the fill at the start.
        std::copy(libraryText.begin(), libraryText.end(), message.begin());
    }
    return CommandLineResult::failed;
}
