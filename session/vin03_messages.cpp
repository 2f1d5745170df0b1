// vin03: the message operations on the global CommonState.
#include "vin03_messages.h"

#include "vin04_messagetexts.h"

namespace {

CommonState& state() { return *gCommonState; }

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
    const SessionStatus status =
        cs >= 1 && cs <= kMaxSessions ? s.sessionStatus[cs] : SessionStatus::NotStarted;
    i04statustext(s, status, line);
}

void i03initmessages()
{
    // The help viewer's position joins this reset once the viewer exists.
    i04initmessages(state());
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
