// System-call group 24: presentation sets and print-parameter sets defined by
// a program under a name, kept in the session's user settings.
#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "vdg65_args.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg84_settings.h"
#include "vdg85_sessions.h"
#include "vdg88_syscalls.h"
#include "vin06_sets.h"
#include "vin07_settings.h"
#include "vin08_assign.h"
#include "vin09_settingstable.h"
#include "vin21_session.h"

namespace {

// Lets a program store a named presentation set or print-parameter set, or edit the settings of a
// named session. d88syssettings picks the path. For the two sets a slot is found by name, the
// arguments are checked into a local set, and that set is copied to its slot once all of it is
// accepted; the result code goes back in argument 2. The parsers of a presentation text share one
// position, which each leaves where the next begins. The session path borrows fields of the common
// state and must put them back before it returns to the main session.
struct Word {
    std::string_view word;
    std::uint8_t value;
};

// Each value is a bit of its own, so the words of one list combine: bright and blink give 0x01 |
// 0x08 = 0x09. Words here must be lower case and at most 10 characters long, or the key built by
// lookUp can never equal them.
constexpr std::array kAttributeWords{
    Word{"blink", 0x08},     Word{"bright", 0x01}, Word{"grayed", 0x40},    Word{"inverse", 0x02},
    Word{"invisible", 0x10}, Word{"mixed", 0x20},  Word{"underline", 0x04},
};

// These are plain numbers, not bits, so a colour is a single word. The name light_blue just fills
// the 10 characters of the key.
constexpr std::array kColourWords{
    Word{"default", 0}, Word{"white", 1}, Word{"black", 2}, Word{"red", 3},        Word{"green", 4},
    Word{"yellow", 5},  Word{"blue", 6},  Word{"pink", 7},  Word{"light_blue", 8},
};

// The first 10 characters of a word, lower-cased, looked up exactly.
template <std::size_t N>
bool lookUp(const std::array<Word, N>& words, std::string_view word, std::uint8_t& value)
{
    // A longer word is cut, not refused: light_blues is looked up as light_blue and matches. When
    // nothing matches, value keeps what it held.
    std::array<char, 10> lower{};
    const std::size_t n = std::min(word.size(), lower.size());
    for (std::size_t i = 0; i < n; ++i) {
        // tolower is undefined for negative values, which a plain char above 127 may have, hence
        // the cast.
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
    }
    const std::string_view key(lower.data(), n);
    for (const Word& w : words) {
        if (w.word == key) {
            value = w.value;
            return true;
        }
    }
    return false;
}

// Programs receive these numbers in argument 2, so changing one changes what they see.
enum Result : std::int32_t { kDone = 0, kMissing = 2, kNoFreeSet = 3, kUnknownWord = 4, kNotInteger = 5 };

} // namespace

std::int32_t d88parseattributes(std::string_view text, std::size_t& pos, std::uint8_t& attributes)
{
    // For "(bright,blink);" the result is 0x09 and pos moves from 0 to 15, just behind the
    // semicolon.
    attributes = 0;
    if (pos >= text.size() || text[pos] != '(') return kMissing;
    ++pos;
    for (;;) {
        const std::size_t end = std::min(text.find_first_of(",)", pos), text.size());
        const std::string_view word = text.substr(pos, end - pos);
        // An empty word adds no bit, so () is a valid list with the value 0.
        if (!word.empty()) {
            std::uint8_t bit = 0;
            if (!lookUp(kAttributeWords, word, bit)) return kUnknownWord;
            attributes |= bit;
        }
        // Without a closing parenthesis the list is refused. The look-up comes first, so an
        // unknown last word in an unclosed list gives kUnknownWord instead.
        if (end >= text.size()) return kMissing;
        pos = end + 1;
        if (text[end] == ')') {
            // When the list ends the text, pos is now one past its size; both parsers allow for
            // that before they touch the text.
            ++pos; // the separator after the list
            return kDone;
        }
    }
}

std::int32_t d88parsecolour(std::string_view text, std::size_t& pos, std::uint8_t& colour)
{
    colour = 0;
    // substr throws when its start lies beyond the text, so pos is clamped first.
    const std::size_t start = std::min(pos, text.size());
    const std::size_t end = std::min(text.find(';', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    // With no semicolon left, end is the text's size, so the last colour of a text needs none.
    pos = end + 1;
    if (word.empty()) return kDone;
    return lookUp(kColourWords, word, colour) ? kDone : kUnknownWord;
}

std::int32_t d88parsepresentation(std::string_view text, std::array<ElementAttr, kScreenElements>& elements)
{
    std::size_t pos = 0;
    // An element such as "(bright);red;;" gives attributes 0x01, foreground 3 and background 0,
    // and leaves pos at 14 for the next one. A text with too few elements fails with kMissing,
    // since the next list does not begin with a parenthesis. Elements read before a failure stay
    // filled, so the caller must drop the array then.
    for (ElementAttr& element : elements) {
        std::int32_t result = d88parseattributes(text, pos, element.attributes);
        if (result == kDone) result = d88parsecolour(text, pos, element.foreground);
        if (result == kDone) result = d88parsecolour(text, pos, element.background);
        if (result != kDone) return result;
    }
    return kDone;
}

std::int32_t d88defineprintset(WorkHeap& heap, Handle args, const SetName& name, UserSettings& settings)
{
    // Taken before the slot look-up, which may raise the count for a new name.
    const std::int32_t countBefore = settings.printSetCount;
    const std::int32_t slot = i06printsetslot(name);
    if (slot == 0) return kNoFreeSet;
    // The values are gathered in a local set, so a refused redefinition leaves the stored set of
    // that name as it was.
    PrintParamSet set{};
    set.name = name;
    set.printer.fill(' ');
    Handle printer = kNullHandle;
    bool ok = false;
    d65getargvalue(heap, args, 3, printer, ok);
    std::int32_t result = kDone;
    if (ok && printer != kNullHandle && d70type(heap, printer) == BlockType::string) {
        std::int32_t used = 0;
        d65getargstring(heap, args, 3, set.printer, used);
    } else {
        result = kMissing;
    }
    // The order here ties the fields to arguments 4 to 9. The loop stops at the first argument
    // that is no integer.
    const std::array<std::int32_t*, 6> numbers{&set.pageLength,   &set.pageWidth,  &set.topMargin,
                                               &set.bottomMargin, &set.leftMargin, &set.rightMargin};
    for (std::size_t i = 0; i < numbers.size() && result == kDone; ++i) {
        d65getargint(heap, args, static_cast<std::int32_t>(i) + 4, *numbers[i], ok);
        if (!ok) result = kNotInteger;
    }
    Handle flag = kNullHandle;
    d65getargvalue(heap, args, 10, flag, ok);
    // A value other than null sets the flag, whatever its type or content.
    set.finalPageFlag = ok && flag != kNullHandle ? 1 : 0;
    if (result != kDone) {
        settings.printSetCount = countBefore; // a new slot stays free
        return result;
    }
    // Slots count from 1, with 0 meaning none, hence the subtraction.
    settings.printSets[static_cast<std::size_t>(slot - 1)] = set;
    return kDone;
}

namespace {

// Argument 1: the set's name, blank-padded to 18; false when it is no
// non-empty text.
bool setNameArg(WorkHeap& heap, Handle args, SetName& name)
{
    Handle value = kNullHandle;
    bool ok = false;
    d65getargvalue(heap, args, 1, value, ok);
    if (!ok || value == kNullHandle || d70type(heap, value) != BlockType::string) return false;
    name.fill(' ');
    std::int32_t used = 0;
    d65getargstring(heap, args, 1, name, used);
    return used > 0;
}

std::int32_t definePresentation(WorkHeap& heap, Handle args, const SetName& name, UserSettings& settings)
{
    const std::int32_t countBefore = settings.presentationCount;
    const std::int32_t slot = i06presentslot(name);
    if (slot == 0) return kNoFreeSet;
    Handle value = kNullHandle;
    bool ok = false;
    d65getargvalue(heap, args, 3, value, ok);
    // Stands when argument 3 is no string; otherwise the parser's result replaces it.
    std::int32_t result = kMissing;
    PresentationSet set{};
    set.name = name;
    if (ok && value != kNullHandle && d70type(heap, value) == BlockType::string) {
        // Sized by the argument itself, because a presentation text has no fixed length.
        std::vector<char> text(static_cast<std::size_t>(d70length(heap, value)));
        std::int32_t used = 0;
        d65getargstring(heap, args, 3, text, used);
        result =
            d88parsepresentation(std::string_view(text.data(), static_cast<std::size_t>(used)), set.elements);
    }
    if (result != kDone) {
        settings.presentationCount = countBefore; // a new slot stays free
        return result;
    }
    settings.presentations[static_cast<std::size_t>(slot - 1)] = set;
    return kDone;
}

} // namespace

namespace {

// What the settings call changes of the caller's CommonState and puts back:
// named fields, never the session's connection, which stays with its slot
// (a reconnect during the call keeps the new connection there).
struct CallerParts {
    std::int32_t currentSession = kMainSession;
    std::array<char, 12> componentName{};
    std::uint8_t componentKind = 0;
    Name18 localOwner{};
    Name18 sessionOwner{};
    Name18 enteredUser{};
    Name18 connectUser{};
    UserSettings settings{};

    CallerParts(const CommonState& cs, std::size_t k)
        : currentSession(cs.currentSession)
        , componentName(cs.componentName)
        , componentKind(cs.componentKind)
        , localOwner(cs.catalogOwner[0])
        , sessionOwner(cs.catalogOwner[k])
        , enteredUser(cs.userName[k])
        , connectUser(cs.connectUserName[k])
        , settings(cs.settings)
    {
    }
    // The saved settings are not put back here; the caller passes them to i08applysettings
    // afterwards. k must be the index given to the constructor.
    void restore(CommonState& cs, std::size_t k) const
    {
        cs.componentName = componentName;
        cs.componentKind = componentKind;
        cs.catalogOwner[0] = localOwner;
        cs.catalogOwner[k] = sessionOwner;
        cs.userName[k] = enteredUser;
        cs.connectUserName[k] = connectUser;
        cs.currentSession = currentSession;
    }
};

} // namespace

void d88editusersettings(ExecContext& ec, RunContext& rc, Handle args, const std::array<char, 18>& session)
{
    CommonState& cs = *ec.commonState;
    std::int16_t code = 0;
    if (d85selectsession(ec, rc, session, code)) {
        // The steps run on the named session itself: the settings code works
        // on the current session, so session 1 is never made a copy of it.
        const auto k = static_cast<std::size_t>(cs.currentSession);
        const CallerParts saved(cs, k);
        // The user of the session: as entered, else as it was connected (a
        // session of the CONNECT statement has no entered name).
        const bool entered =
            std::any_of(cs.userName[k].begin(), cs.userName[k].end(), [](char c) { return c != ' '; });
        const Name18 user = entered ? cs.userName[k] : cs.connectUserName[k];
        Name18 owner = user;
        Handle value = kNullHandle;
        bool ok = false;
        d65getargvalue(rc, args, 2, value, ok);
        if (ok && value != kNullHandle && d70type(rc, value) == BlockType::string) {
            owner.fill(' ');
            std::int32_t used = 0;
            d65getargstring(rc, args, 2, owner, used);
        }
        cs.catalogOwner[0] = owner;
        cs.catalogOwner[k] = owner;
        cs.userName[k] = user;
        cs.connectUserName[k] = user;
        // Cleared so that the test below does not see a change mark the caller's settings already
        // carried.
        cs.settings.changed = 0;
        if (i21sessionok(cs)) i07loadsettings(4);
        d84stmtset(ec, rc, 1);
        // The session is tested again because it may have been lost during the edit.
        if (cs.settings.changed != 0 && i21sessionok(cs)) {
            bool stored = false;
            i09storesettings(cs, stored);
        }
        // The names and owners go back before the caller's settings are applied. This also makes
        // the selected session current again, so the switch to the main session has to follow.
        saved.restore(cs, k);
        i08applysettings(saved.settings);
    }
    i21mainsession(cs);
    d72clearsessionerror(ec, rc);
}

void d88syssettings(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction, std::int16_t)
{
    SetName name{};
    // A call refused here returns without writing a result code to argument 2.
    if (subfunction < 1 || subfunction > 3 || !setNameArg(rc, args, name)) return;
    // Here argument 1 names a session and argument 2 is an optional owner to read, so no result
    // code is written.
    if (subfunction == 3) {
        d88editusersettings(ec, rc, args, name);
        return;
    }
    UserSettings& settings = ec.commonState->settings;
    const std::int32_t result = subfunction == 1 ? definePresentation(rc, args, name, settings)
                                                 : d88defineprintset(rc, args, name, settings);
    bool ok = false;
    d65setargint(rc, args, 2, result, ok);
}
