// Command lines through the real /bin/sh: the prefix, the outcome in the
// message line, a command over 512 characters, and the external interface
// that is not available.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "vin71_command.h"
#include "vin72_external.h"

namespace {

namespace fs = std::filesystem;

// Command texts go through i71runcommand into a real shell, and each test checks the outcome, the
// remaining line length and the message. A helper gathers these three into one value, with the
// message stripped of its padding. Two further tests call the layer below with an explicit wait
// mode, and the external interface, whose calls must clear the success flag and leave the other
// arguments alone.
struct Line {
    CommandLineResult result;
    std::int16_t length;
    std::string message;
};

Line runLine(const std::string& text)
{
    // The length goes in as the text size and comes back changed, which is how the tests see
    // whether the line was consumed. It is 16 bits wide, so test texts must stay below 32,768
    // characters.
    std::int16_t length = static_cast<std::int16_t>(text.size());
    std::array<char, 141> message{};
    const CommandLineResult r = i71runcommand(text, length, message);
    std::string m(message.data(), message.size());
    return {r, length, m.substr(0, m.find_last_not_of(' ') + 1)};
}

TEST(CommandLine, PrefixesAndOutcomes)
{
    // The process id keeps parallel runs apart, and removing the file first makes its later
    // existence proof that touch ran.
    const fs::path file = fs::temp_directory_path() / ("vin71-" + std::to_string(::getpid()));
    fs::remove(file);
    struct Case {
        std::string text;
        CommandLineResult result;
        std::string message;
    };
    // The text with an embedded NUL needs its explicit length of 8, since a plain literal would
    // end at the NUL and become a harmless echo.
    const std::vector<Case> cases = {
        {"dir", CommandLineResult::notCommand, ""},
        {"  !   ", CommandLineResult::empty, ""},
        {"exec", CommandLineResult::empty, ""},
        {"!exit 3", CommandLineResult::ran, ""}, // its status is no failure
        {"  EXEC touch " + file.string(), CommandLineResult::ran, ""},
        {"! & exit 0", CommandLineResult::ran, ""},
        {"exec async exit 0", CommandLineResult::ran, ""},
        {"!no-such-command-of-talma 2>/dev/null", CommandLineResult::failed, "command not found"},
        {std::string("!echo \0x", 8), CommandLineResult::failed, "NOT IMPLEMENTED"},
        {"!" + std::string(513, 'x'), CommandLineResult::failed, "command longer than 512 characters"},
    };
    for (const Case& c : cases) {
        const Line l = runLine(c.text);
        EXPECT_EQ(l.result, c.result) << c.text.substr(0, 40);
        EXPECT_EQ(l.message, c.message) << c.text.substr(0, 40);
        // A command that ran is consumed; anything else keeps the line.
        EXPECT_EQ(l.length,
                  c.result == CommandLineResult::ran ? 0 : static_cast<std::int16_t>(c.text.size()));
    }
    EXPECT_TRUE(fs::exists(file));
    fs::remove(file);
}

TEST(CommandLine, FiveHundredTwelveCharactersAfterThePrefix)
{
    // 512 characters after "!  " with trailing blanks run; one more is refused.
    const std::string command = "exit 0" + std::string(505, ' ') + ":";
    // The command is 6 + 505 + 1 = 512 characters. Its closing colon makes the inner blanks count,
    // whereas the five blanks added here do not.
    EXPECT_EQ(runLine("!  " + command + "     ").result, CommandLineResult::ran);
    EXPECT_EQ(runLine("!  " + command + ":").result, CommandLineResult::failed);
    // A text longer than its area, or beyond 4,096 characters, is refused.
    std::string far(5000, ' ');
    far[0] = '!';
    // Cut at 4,096 characters, this text would be a prefix and blanks, which counts as empty; the
    // late x makes such a loss visible.
    far[4500] = 'x';
    EXPECT_EQ(runLine(far).message, "command longer than 512 characters");
}

TEST(CommandLine, HostCommandReportsTheLibrary)
{
    std::array<char, 512> command;
    command.fill(' ');
    const std::string_view text = "exit 7";
    text.copy(command.data(), text.size());
    // Starting at 9 shows that the call itself sets the code.
    std::uint8_t code = 9;
    std::array<char, 40> message{};
    std::int32_t result = 0;
    i71hostcommand(command, kRtCommandWait, code, message, result, 5, 6);
    // Code 0 reports that the library ran the command; the exit status 7 arrives separately in the
    // result.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(result, 7);
    i71hostcommand(command, 9, code, message, result);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(std::string(message.data(), 20), "invalid command mode");
}

TEST(ExternalInterface, IsNotAvailable)
{
    std::int32_t a = 11;
    std::int32_t b = 12;
    std::int32_t c = 13;
    EXPECT_FALSE(i72featureoff(a));
    std::array<char, 18> name{};
    std::array<char, 60> object{};
    // The flag is set to 1 before each call, so a 0 afterwards must come from the call.
    std::uint8_t ok = 1;
    i72extopen(name, object, a, b, c, ok);
    EXPECT_EQ(ok, 0);
    ok = 1;
    std::array<char, 40> text{};
    text.fill('t');
    std::uint8_t exitFlag = 3;
    i72extuse(name, object, a, ok, text, exitFlag);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ((std::array{a, b, c}), (std::array{11, 12, 13}));
    EXPECT_EQ(text[0], 't');
    EXPECT_EQ(exitFlag, 3);
}

} // namespace
