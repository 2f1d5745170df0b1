// vin06: presentation sets and print-parameter sets.
#include "vin06_sets.h"

#include <algorithm>
#include <string_view>

#include "korval_wire.h"
#include "rt.h"
#include "screen_state.h"
#include "vin04_messagetexts.h"
#include "vin08_assign.h"
#include "vin09_settingstable.h"
#include "vin21_session.h"

namespace {

constexpr std::string_view kDefaultName = "DEFAULT";
constexpr std::int16_t kFetchRows = kMaxSets;
constexpr int kColourMax = 8;
constexpr int kAttributeMax = 63; // the six attributes that the catalog keeps
// Saving masks with the same six bits that the reading range of 0..63 admits. A higher bit left in
// would fail that test, and the whole element would come back as its default. 0x41, for example,
// is stored as 1.
constexpr std::uint8_t kStoredAttributes = 0x3F;

// gCommonState has to point to the record before any function that uses state() or settings() is
// called.
CommonState& state() { return *gCommonState; }
UserSettings& settings() { return state().settings; }

SetName defaultName()
{
    SetName name;
    name.fill(' ');
    std::copy(kDefaultName.begin(), kDefaultName.end(), name.begin());
    return name;
}

bool blankName(const SetName& name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
}

// Chooses whose rows are meant in the current session: the catalog owner's or the user's own. The
// span views the record itself, not a copy.
std::span<const char, 18> sessionUser(bool owner)
{
    const auto cs = static_cast<std::size_t>(state().currentSession);
    return owner ? std::span<const char, 18>(state().catalogOwner[cs])
                 : std::span<const char, 18>(state().userName[cs]);
}

// The number of the last set with the name among the first `count`; 0 when
// there is none.
template <class Set>
std::int32_t lastMatch(const std::array<Set, kMaxSets>& sets, std::int32_t count, const SetName& name)
{
    // The scan goes on after a match, so among sets of the same name the highest number wins: with
    // DEFAULT at 1 and 4 the result is 4. Such duplicates can arise because i06newpresentation and
    // i06newprintset add a DEFAULT set without looking for an existing one.
    std::int32_t found = 0;
    for (std::int32_t k = 1; k <= std::min(count, kMaxSets); ++k) {
        if (sets[static_cast<std::size_t>(k - 1)].name == name) found = k;
    }
    return found;
}

// The slot for a name: the last match, else a new number below nine, else 0.
template <class Set>
std::int32_t slotFor(std::array<Set, kMaxSets>& sets, std::int32_t& count, const SetName& name)
{
    if (const std::int32_t k = lastMatch(sets, count, name); k != 0) return k;
    if (count >= kMaxSets) return 0;
    // The new set counts from here on, but its slot still holds whatever was there before, so the
    // caller has to fill in the name and the contents.
    return ++count;
}

// A new set's number: count + 1, or the eighth set again.
std::int32_t newSlot(std::int32_t& count)
{
    // The raised count is also the number returned: 2 gives 3, while a full list stays at kMaxSets
    // and the caller then overwrites the last set. A negative count ends at 1, so the result can
    // be used as an index after subtracting one.
    count = std::clamp(count + 1, 1, kMaxSets);
    return count;
}

// The next value of a fetched row as an integer of a blank-padded text;
// false when it is NULL or no integer.
bool nextInteger(std::int32_t width, std::int64_t& value)
{
    // The buffer sets the limit for width: 64 characters. A NULL returns before value is touched,
    // so the caller's preset stays.
    std::array<char, 64> text{};
    bool isNull = true;
    i21nextvalue(state(), width, text, isNull);
    if (isNull) return false;
    return i08readinteger(text, width, value) == 0;
}

template <std::size_t N> void nextText(std::array<char, N>& field, std::int32_t width)
{
    // The column is read at its own width even where the field is shorter; the surplus characters
    // are dropped. NULL leaves the field blank.
    std::array<char, 64> text{};
    bool isNull = true;
    i21nextvalue(state(), width, text, isNull);
    field.fill(' ');
    if (!isNull)
        std::copy_n(text.begin(), std::min<std::size_t>(N, static_cast<std::size_t>(width)), field.begin());
}

// The read request of a user's rows into a named result table, and the
// fetch of its first eight rows; true when both went through.
bool readRows(std::string_view result, std::string_view view, std::span<const char, 18> user, bool& found)
{
    // Two exchanges are needed: the select builds the result table under the given name, and the
    // fetch then reads rows from it by that name. The lengths passed with the literals count their
    // blanks and must be changed along with the text.
    CommonState& s = state();
    i21initpacket(s, PacketKind::SettingsRead);
    i21puttext4k(s, std::string_view("SELECT \""), 8);
    i09putpadded(s, result, 18);
    i21puttext4k(s, std::string_view("\" (*) FROM "), 11);
    i09putowner(s, view, 40);
    i21puttext4k(s, std::string_view("WHERE USERNAME = "), 17);
    i09putvalue(s, user, 18);
    i09putpadded(s, "WITH LOCK ISOLATION LEVEL 0", 40);
    i21adddata(s, std::span<const std::uint8_t>(), 0, true);
    std::int16_t rc = 0;
    i09sendreceive(s, found, rc);
    // found keeps the outcome of the select; a fetch that fails later shows in the return value
    // alone.
    if (!found) return false;
    SetName name;
    // The fetch takes the name blank padded to the full SetName, so result may be at most 18
    // characters long; SYSSETPRINTRESTABL uses them all.
    name.fill(' ');
    std::copy(result.begin(), result.end(), name.begin());
    if (!i21mfetch(s, PacketKind::Statement, kFetchRows, 2, name)) return false;
    bool fetched = false;
    i09sendreceive(s, fetched, rc);
    if (!fetched) return false;
    // Both readers take the row count with i21fetchcount directly after this, then the columns in
    // order, so the reply must be left at that point.
    i21skipresultcount(s);
    return true;
}

// The delete of the session user's rows and one insert per set, each in
// its own request; ok only when all went through.
template <class PutValues>
void saveRows(std::string_view table, std::int32_t count, PutValues putValues, bool& ok, bool* lost)
{
    CommonState& s = state();
    // Sets are saved under the session user's own name, even when they were loaded from the
    // catalog owner.
    const auto user = sessionUser(false);
    i21initpacket(s, PacketKind::Statement);
    i21puttext4k(s, std::string_view("DELETE FROM "), 12);
    i09putowner(s, table, 40);
    i21puttext4k(s, std::string_view("WHERE USERNAME =  "), 18);
    i09putvalue(s, user, 18);
    i09dropcomma(s);
    // The delete is sent even when count is 0, which is how an emptied list clears the stored
    // rows. It is the one step sent with true as its last argument.
    ok = i09sendstep(s, lost, true);
    // The first failed step ends the loop, leaving the later sets unsent. k counts from 1, and the
    // callbacks subtract one for the array index.
    for (std::int32_t k = 1; ok && k <= std::min(count, kMaxSets); ++k) {
        i21initpacket(s, PacketKind::Statement);
        i09putpadded(s, "INSERT INTO", 40);
        i09putowner(s, table, 40);
        i09putpadded(s, " VALUES (", 40);
        i09putvalue(s, user, 18);
        putValues(k);
        i09dropcomma(s);
        i09putpadded(s, ")", 40);
        ok = i09sendstep(s, lost, false);
    }
}

void putNumber(std::int64_t value, std::size_t width)
{
    // Numbers go into the request as text. The widths match those the readers pass to nextInteger:
    // 5 for element values, 40 for print parameters.
    std::array<char, 40> text{};
    i09inttotext(value, text);
    i09putvalue(state(), text, width);
}

// A print-parameter value within its range, else its default.
void checkRange(std::int32_t& value, std::int32_t min, std::int32_t max, std::int32_t fallback)
{
    // Both bounds belong to the range: a page width of 256 stays, 257 becomes the default of 75.
    if (value < min || value > max) value = fallback;
}

} // namespace

std::int32_t i06linkcheck() { return 219020706; }

// --- defaults and new sets -------------------------------------------------------------

void i06defaultpresent(std::span<ElementAttr, kScreenElements> elements)
{
    struct Entry {
        int element;
        std::uint8_t attributes;
        std::uint8_t foreground;
        std::uint8_t background;
    };
    static constexpr std::array<Entry, 12> kDefaults{{
        {1, kAttrBright, 1, 6},
        {2, kAttrInverse, 1, 6},
        {3, kAttrInverse | kAttrBlink, 1, 6},
        {4, kAttrBright, 5, 6},
        {5, kAttrBright, 1, 3},
        {6, 0, 8, 6},
        {7, kAttrBright, 1, 6},
        {8, kAttrBright | kAttrInverse, 1, 6},
        {10, kAttrInverse, 1, 6},
        {12, kAttrInverse, 1, 6},
        {13, kAttrUnderline, 1, 6},
        {14, kAttrInvisible, 1, 6},
    }};
    // Every element is filled first, so those missing from the table, such as 0, 9 and 11, get no
    // attributes and the colours 1 on 6.
    std::fill(elements.begin(), elements.end(), ElementAttr{0, 1, 6});
    for (const Entry& e : kDefaults) {
        // The element numbers of the table are used directly as array indexes, without subtracting
        // one, unlike the set numbers.
        elements[static_cast<std::size_t>(e.element)] = {e.attributes, e.foreground, e.background};
    }
}

// Sets everything but the name, which the callers assign themselves: i06newprintset gives DEFAULT,
// i06readprintsets the name from the row.
void i06defaultprintset(PrintParamSet& set)
{
    set.printer.fill(' ');
    std::copy_n("prn", 3, set.printer.begin());
    set.pageLength = 65;
    set.pageWidth = 75;
    set.topMargin = 0;
    set.bottomMargin = 0;
    set.leftMargin = 0;
    set.rightMargin = 0;
    set.finalPageFlag = 0;
}

// Adds a DEFAULT set, makes it current and hands its name back. With a full list it replaces the
// last set, whatever that was called. The terminal is not touched; that takes i06applycurrent.
void i06newpresentation(SetName& name)
{
    UserSettings& u = settings();
    const std::int32_t k = newSlot(u.presentationCount);
    u.currentPresentation = k;
    PresentationSet& set = u.presentations[static_cast<std::size_t>(k - 1)];
    set.name = defaultName();
    i06defaultpresent(set.elements);
    name = set.name;
}

void i06newprintset()
{
    UserSettings& u = settings();
    const std::int32_t k = newSlot(u.printSetCount);
    u.currentPrintSet = k;
    PrintParamSet& set = u.printSets[static_cast<std::size_t>(k - 1)];
    set.name = defaultName();
    i06defaultprintset(set);
}

// Gives the number under which a set of this name can be stored, or 0 when the name is new and the
// list is full. The current selection does not change.
std::int32_t i06presentslot(const SetName& name)
{
    UserSettings& u = settings();
    return slotFor(u.presentations, u.presentationCount, name);
}

std::int32_t i06printsetslot(const SetName& name)
{
    UserSettings& u = settings();
    return slotFor(u.printSets, u.printSetCount, name);
}

// --- selection and the terminal -----------------------------------------------------------

void i06selectpresent(SetName& name, bool& found)
{
    // The lookup comes first, so an existing DEFAULT set is selected rather than added again. A
    // blank name without a match becomes DEFAULT through i06newpresentation.
    UserSettings& u = settings();
    const std::int32_t k = lastMatch(u.presentations, u.presentationCount, name);
    found = k != 0;
    if (found) {
        u.currentPresentation = k;
    } else if (blankName(name) || name == defaultName()) {
        i06newpresentation(name);
        found = true;
    }
    // Runs in every case: for an unknown name the selection is unchanged, and the terminal is
    // given the current set once more.
    i06applycurrent();
}

// Follows the same rules as i06selectpresent, but without a terminal step, as print parameters do
// not affect the screen.
void i06selectprintset(SetName& name, bool& found)
{
    UserSettings& u = settings();
    const std::int32_t k = lastMatch(u.printSets, u.printSetCount, name);
    found = k != 0;
    if (found) {
        u.currentPrintSet = k;
    } else if (blankName(name) || name == defaultName()) {
        i06newprintset();
        name = defaultName();
        found = true;
    }
}

void i06applypresentation(std::span<const ElementAttr, kScreenElements> elements)
{
    for (int n = 1; n <= kScreenElements; ++n) {
        const ElementAttr& e = elements[static_cast<std::size_t>(n - 1)];
        std::uint8_t attributes = e.attributes;
        // Text in the colour of its background gets the bright attribute: 6 on 6 without
        // attributes is sent as bright 6 on 6. The change is made on a copy, so the stored set,
        // and what is saved from it, stays as it was.
        if (e.foreground == e.background) attributes |= kAttrBright;
        RtTermSetAttribute(n - 1, attributes, e.foreground, e.background);
    }
}

// With no valid current set, for instance number 0 after a read that found no rows, the terminal
// keeps the attributes it has.
void i06applycurrent()
{
    const UserSettings& u = settings();
    if (u.currentPresentation < 1 || u.currentPresentation > std::min(u.presentationCount, kMaxSets)) return;
    i06applypresentation(u.presentations[static_cast<std::size_t>(u.currentPresentation - 1)].elements);
}

// Reads one element of the current set, or of the defaults when no set is valid. The element
// counts from 0 and is clamped, so -1 gives element 0. The bright attribute that
// i06applypresentation adds for equal colours is not included.
void i06elementattr(std::int32_t element, std::uint8_t& attributes, std::uint8_t& foreground,
                    std::uint8_t& background)
{
    const UserSettings& u = settings();
    std::array<ElementAttr, kScreenElements> elements{};
    if (u.currentPresentation >= 1 && u.currentPresentation <= std::min(u.presentationCount, kMaxSets)) {
        elements = u.presentations[static_cast<std::size_t>(u.currentPresentation - 1)].elements;
    } else {
        i06defaultpresent(elements);
    }
    const ElementAttr e = elements[static_cast<std::size_t>(std::clamp(element, 0, kScreenElements - 1))];
    attributes = e.attributes;
    foreground = e.foreground;
    background = e.background;
}

// --- reading ------------------------------------------------------------------------------------

void i06readpresentations(UserSettings& u, std::span<const char, 18> user, bool& found)
{
    // A failed read returns before anything in u is changed, so the sets already held there
    // survive.
    if (!readRows("SYSPRESRESTABL", ".SYSPRESENTATION_R", user, found)) return;
    std::int16_t count = 0;
    i21fetchcount(state(), count);
    // The clamp keeps the loop within the array whatever count the reply carries.
    count = std::clamp<std::int16_t>(count, 0, kMaxSets);
    std::array<ElementAttr, kScreenElements> defaults{};
    i06defaultpresent(defaults);
    for (std::int32_t k = 0; k < count; ++k) {
        PresentationSet set;
        SetName user18;
        // The user name is not used, but it is the first column and has to be read to get to the
        // set name.
        nextText(user18, 18);
        nextText(set.name, 18);
        for (std::size_t e = 0; e < kScreenElements; ++e) {
            std::int64_t attributes = 0;
            std::int64_t foreground = 0;
            std::int64_t background = 0;
            // All three values are read whatever each holds: the row goes on behind them.
            const bool attributesRead = nextInteger(5, attributes);
            const bool foregroundRead = nextInteger(5, foreground);
            const bool backgroundRead = nextInteger(5, background);
            const bool read = attributesRead && foregroundRead && backgroundRead;
            // A value that does not fit takes the element's default.
            if (read && attributes >= 0 && attributes <= kAttributeMax && foreground >= 0 &&
                foreground <= kColourMax && background >= 0 && background <= kColourMax) {
                set.elements[e] = {static_cast<std::uint8_t>(attributes),
                                   static_cast<std::uint8_t>(foreground),
                                   static_cast<std::uint8_t>(background)};
            } else {
                set.elements[e] = defaults[e];
            }
        }
        u.presentations[static_cast<std::size_t>(k)] = set;
    }
    u.presentationCount = count;
    // A selection beyond the rows read moves to the last set, or to 0 when there are none. Smaller
    // numbers stay, though a different set may now stand there.
    if (u.currentPresentation > count) u.currentPresentation = count;
}

// Works like i06readpresentations, with the defaults set in advance so that an unusable value
// leaves its field at the default.
void i06readprintsets(UserSettings& u, std::span<const char, 18> user, bool& found)
{
    if (!readRows("SYSSETPRINTRESTABL", ".SYSPRINTPARM_R", user, found)) return;
    std::int16_t count = 0;
    i21fetchcount(state(), count);
    count = std::clamp<std::int16_t>(count, 0, kMaxSets);
    for (std::int32_t k = 0; k < count; ++k) {
        PrintParamSet set;
        i06defaultprintset(set);
        SetName user18;
        nextText(user18, 18);
        // The name column is 40 wide; the first 18 characters are kept, the size of a SetName.
        std::array<char, 40> name{};
        nextText(name, 40);
        std::copy_n(name.begin(), 18, set.name.begin());
        nextText(set.printer, 64);
        for (std::int32_t* field : {&set.pageLength, &set.pageWidth, &set.topMargin, &set.bottomMargin,
                                    &set.leftMargin, &set.rightMargin}) {
            std::int64_t value = 0;
            // The upper limit keeps the conversion to 32 bits from changing the value. Anything
            // refused here leaves the default in place.
            if (nextInteger(40, value) && value >= 0 && value <= INT32_MAX)
                *field = static_cast<std::int32_t>(value);
        }
        std::array<char, 40> flag{};
        nextText(flag, 40);
        // The flag counts as set for YES followed by a blank; NULL arrives as blanks and gives 0.
        set.finalPageFlag = std::string_view(flag.data(), 3) == "YES" && flag[3] == ' ' ? 1 : 0;
        // The ranges of the print-parameter editor; margins leave room for text.
        PrintParamSet defaults;
        i06defaultprintset(defaults);
        // The page size is checked before the margins are compared with it, so the sums below are
        // measured against a valid size.
        checkRange(set.pageWidth, 1, 256, defaults.pageWidth);
        checkRange(set.pageLength, 1, 999, defaults.pageLength);
        checkRange(set.leftMargin, 0, 256, 0);
        checkRange(set.rightMargin, 0, 256, 0);
        checkRange(set.topMargin, 0, 999, 0);
        checkRange(set.bottomMargin, 0, 999, 0);
        // Margins that use up the page are both dropped: 40 and 35 on a width of 75 leave no
        // column, so both become 0, while 40 and 34 stay. The range checks above keep the sum
        // small enough not to overflow.
        if (set.leftMargin + set.rightMargin >= set.pageWidth) set.leftMargin = set.rightMargin = 0;
        if (set.topMargin + set.bottomMargin >= set.pageLength) set.topMargin = set.bottomMargin = 0;
        u.printSets[static_cast<std::size_t>(k)] = set;
    }
    u.printSetCount = count;
    if (u.currentPrintSet > count) u.currentPrintSet = count;
}

// Replaces the sets in memory with the stored ones and selects the named set. When found comes
// back false, nothing is selected. Otherwise an unknown name leads to a new DEFAULT set, which
// takes the place of the last one if the list was read full. The terminal is not updated here.
void i06loadpresentations(SetName& name, bool owner, bool& found)
{
    UserSettings& u = settings();
    i06readpresentations(u, sessionUser(owner), found);
    if (!found) return;
    const std::int32_t k = lastMatch(u.presentations, u.presentationCount, name);
    if (k != 0) {
        u.currentPresentation = k;
    } else {
        i06newpresentation(name);
    }
}

// The counterpart for print parameters, with the same fallback to a new DEFAULT set.
void i06loadprintsets(SetName& printFormat, bool owner, bool& found)
{
    UserSettings& u = settings();
    i06readprintsets(u, sessionUser(owner), found);
    if (!found) return;
    const std::int32_t k = lastMatch(u.printSets, u.printSetCount, printFormat);
    if (k != 0) {
        u.currentPrintSet = k;
    } else {
        i06newprintset();
    }
}

// --- saving ---------------------------------------------------------------------------------------

void i06savepresentations(bool& ok, bool* lost)
{
    const UserSettings& u = settings();
    saveRows(
        ".SYSPRESENTATION_W", u.presentationCount,
        [&](std::int32_t k) {
            // The order of the values must match what i06readpresentations reads: after the user
            // name, which saveRows writes, come the set name and then attributes, foreground and
            // background for each element.
            const PresentationSet& set = u.presentations[static_cast<std::size_t>(k - 1)];
            i09putvalue(state(), set.name, 18);
            for (const ElementAttr& e : set.elements) {
                putNumber(e.attributes & kStoredAttributes, 5);
                putNumber(e.foreground, 5);
                putNumber(e.background, 5);
            }
        },
        ok, lost);
}

void i06saveprintsets(bool& ok, bool* lost)
{
    const UserSettings& u = settings();
    saveRows(
        ".SYSPRINTPARM_W", u.printSetCount,
        [&](std::int32_t k) {
            const PrintParamSet& set = u.printSets[static_cast<std::size_t>(k - 1)];
            i09putvalue(state(), set.name, 18);
            i09putvalue(state(), set.printer, 64);
            // This order of fields is repeated in i06readprintsets; changing one alone would load
            // values into the wrong fields.
            for (std::int32_t value : {set.pageLength, set.pageWidth, set.topMargin, set.bottomMargin,
                                       set.leftMargin, set.rightMargin}) {
                putNumber(value, 40);
            }
            const std::string_view flag = set.finalPageFlag != 0 ? "YES" : "NO";
            i09putvalue(state(), std::span<const char>(flag.data(), flag.size()), 40);
        },
        ok, lost);
}

// Sends the current packet through i04sendreceive, which reconnects and resends when the
// connection is lost. A session that is already down is not tried: the caller gets its stored
// status and the not-sent return code, with error position 0.
void i06sendreceive(SessionStatus& status, std::int16_t& returnCode, std::int16_t& errorPosition)
{
    CommonState& s = state();
    returnCode = 0;
    errorPosition = 0;
    if (!i21sessionok(s)) {
        status = s.sessionStatus[static_cast<std::size_t>(s.currentSession)];
        returnCode = kw::kRcNotSent;
        return;
    }
    i04sendreceive(s, status, returnCode, errorPosition);
}
