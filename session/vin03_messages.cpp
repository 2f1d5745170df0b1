// vin03: the message operations on the global CommonState.
#include "vin03_messages.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "vin04_messagetexts.h"

namespace {

// Runs the message operations against the one record behind gCommonState, handing each lookup to
// the matching vin04 function. A few operations add a step of their own, such as a number in front
// of a found text or a switch to the DB2 language for a single read. gCommonState must point to a
// record before an operation that reads it is called, because this accessor dereferences the
// pointer without a test.
CommonState& state() { return *gCommonState; }

constexpr std::int32_t kDb2Offset = 30000;
constexpr std::array<char, 3> kDb2Language{'D', 'B', '2'};

// Message n with `shown` and a blank in front of a found text.
void prefixedMessage(std::int16_t number, std::int32_t shown, const MessageParams& params,
                     std::array<char, 141>& line, MessageStatus& status)
{
    i04getmessage(state(), number, params, line, status);
    // A line for a message that was not found already begins with the number, so it stays as it
    // is.
    if (status != MessageStatus::Found) return;
    // The text is copied first because the same line is blanked and refilled below.
    std::array<char, 141> text = line;
    line.fill(' ');
    const char* end = std::to_chars(line.data(), line.data() + 12, shown).ptr;
    // For -120 the number takes 4 characters, so `used` is 5: the text starts in column 6 and its
    // last 5 characters are cut.
    const auto used = static_cast<std::size_t>(end - line.data()) + 1; // the number and a blank
    std::copy_n(text.begin(), line.size() - used, line.begin() + static_cast<std::ptrdiff_t>(used));
}

} // namespace

std::int32_t i03linkcheck() { return 219020114; }

void i03getmessage(std::int16_t number, const MessageParams& params, std::array<char, 141>& line,
                   MessageStatus& status)
{
    i04getmessage(state(), number, params, line, status);
}

void i03statustext(std::array<char, 141>& line)
{
    CommonState& s = state();
    const int cs = s.currentSession;
    // A session number outside 1 to kMaxSessions must not index the array; it counts as not
    // started.
    const SessionStatus status =
        cs >= 1 && cs <= kMaxSessions ? s.sessionStatus[cs] : SessionStatus::NotStarted;
    i04statustext(s, status, line);
}

void i03initmessages()
{
    i04initmessages(state());
    resetHelpPosition(state().help);
}

void i03msgwithnumber(std::int16_t number, std::int16_t value, std::array<char, 141>& line,
                      MessageStatus& status)
{
    i04rawmessage(state(), number, line, status);
    if (status == MessageStatus::Found) i04substnumber(value, line);
}

void i03literallabels(std::span<const char, 18> owner, std::span<const char, 18> literalName,
                      LiteralLabels& labels)
{
    i04literallabels(state(), owner, literalName, labels);
}

void i03preloadmessages(const MessageNumberList& list) { i04preloadmessages(state(), list); }

// The old numbers stay in their slots; with a count of 0 no list operation reads them.
void i03clearmsglist(MessageNumberList& list) { list.count = 0; }

void i03addmsgrange(std::int16_t first, std::int16_t last, MessageNumberList& list)
{
    i04addmsgrange(first, last, list);
}

void i03addmsgnumber(std::int16_t number, MessageNumberList& list) { i04addmsgnumber(number, list); }

void i03languageexists(std::span<const char, 3> language, bool& ok)
{
    i04languageexists(state(), language, ok);
}

void i03rawmessage(std::int16_t number, std::array<char, 141>& line, MessageStatus& status)
{
    i04rawmessage(state(), number, line, status);
}

void i03rawmessage1(std::int16_t number, std::array<char, 141>& line, MessageStatus& status)
{
    i04rawmessage1(state(), number, line, status);
}

void i03cachestore(std::int16_t number, std::span<const char> text) { i04cachestore(state(), number, text); }

void i03substparams(const MessageParams& params, std::array<char, 141>& line)
{
    i04substparams(params, line);
}

void i03db2message(std::int16_t number, std::array<char, 141>& line, MessageStatus& status)
{
    const std::int32_t n = number + kDb2Offset;
    // The highest number that passes is 2767, which gives 32767; the sum is formed in 32 bits so
    // that the test sees the true value.
    if (n > INT16_MAX) {
        status = MessageStatus::NotAvailable;
        i04nomessage(state(), number, line, status);
        return;
    }
    CommonState& s = state();
    // This is a copy, so the switch below cannot change it. The lookup notices the new language
    // and reloads the cached numbers in it, and the next lookup in the old language reloads them
    // again.
    const std::array<char, 3> language = i04language(s);
    i04setlanguage(s, kDb2Language);
    i04rawmessage(s, static_cast<std::int16_t>(n), line, status);
    i04setlanguage(s, language);
}

void i03numberedmessage(std::int16_t number, const MessageParams& params, std::array<char, 141>& line,
                        MessageStatus& status)
{
    prefixedMessage(number, number, params, line, status);
}

void i03negnumberedmessage(std::int16_t number, const MessageParams& params, std::array<char, 141>& line,
                           MessageStatus& status)
{
    // The negation is done in int, so -32768 becomes 32768 without overflow.
    prefixedMessage(number, -number, params, line, status);
}
