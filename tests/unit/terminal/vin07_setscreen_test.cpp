// The SET screen and the editors of presentation and print-parameter sets
// on the scripted terminal, logged on to the stand-in server. Positions in
// the key scripts are absolute: body row r, column c is screen row r + 2,
// column c + 1; the program keys lie on the default key map (F1 on terminal
// key 7, F2 11, F3 14, F4 12, F5 13, F6 8, F7 4, F8 6, F9 5, F11 9, F12 10,
// UPKEY 27, DOWNKEY 28, code 38 on 49).
#include "help_fixture.h"

#include <string>
#include <vector>

#include "kssession.h"
#include "message_numbers.h"
#include "vin06_seteditors.h"
#include "vin06_sets.h"
#include "vin07_setscreen.h"
#include "vin07_settings.h"
#include "vin51_popups.h"

namespace {

using sessiontest::Text;
using sessiontest::Trimmed;

// The terminal of the library with every slot definition recorded.
struct SlotRecorder {
    // The functions handed to RtSetTerminal are static and get no object, so what they share is
    // static too. inner is the terminal that was installed before the recorder; SetUp fills it and
    // TearDown puts it back.
    static inline RtTerminal inner{};
    // One entry per setAttribute call, in call order: slot, attributes, foreground, background. It
    // outlives a single test, so SetUp has to clear it.
    static inline std::vector<std::array<int, 4>> slots;
    static void open(std::int32_t o, std::int32_t& ref, TermInfo& info, bool& ok)
    {
        inner.open(o, ref, info, ok);
    }
    static void io(std::int32_t ref, std::uint8_t*& c, std::uint8_t*& a, std::int32_t o, std::int16_t& r,
                   std::int16_t& col, const ScreenDescriptor& d, VtOptions& v, TermEvent& e, bool& ok)
    {
        inner.io(ref, c, a, o, r, col, d, v, e, ok);
    }
    static void message(std::int32_t ref, const std::uint8_t* c, const std::uint8_t* a,
                        std::span<const char> t)
    {
        inner.message(ref, c, a, t);
    }
    static void setAttribute(std::int32_t slot, std::uint8_t attributes, std::int32_t fg, std::int32_t bg)
    {
        // Recorded first and then passed on, so the scripted terminal still gets the definition
        // and behaves as it would without the recorder.
        slots.push_back({slot, attributes, fg, bg});
        inner.setAttribute(slot, attributes, fg, bg);
    }
};

// Every test starts from empty settings tables and freshly loaded sets: one presentation set and
// one print set named DEFAULT. The helpers run an editor or the SET screen on a key script and
// return its flags; the tests then compare the logged screens, the settings in the common state
// and, at the end, the table rows.
class SetScreens : public HelpFixture {
public:
    void SetUp() override
    {
        HelpFixture::SetUp();
        // The rows go before i07loadsets runs, otherwise sets stored by an earlier test would be
        // loaded and the set counts and default values expected below would not hold.
        admin("DELETE FROM \"SYSOWN.SYSSET_W\"");
        admin("DELETE FROM \"SYSOWN.SYSPRINTPARM_W\"");
        admin("DELETE FROM \"SYSOWN.SYSPRESENTATION_W\"");
        // The settings tables are those of SYSOWN's catalog.
        gCommonState->catalogOwner[1] = Text<18>("SYSOWN");
        gCommonState->componentKind = 4;
        i07loadsets(4);
        i08setfieldreader(i50readfield);
        // The screens are searched for these texts, so a test depends on the wording given here
        // and not on an installed message file.
        message(msg::setting::kOtherSets, "UP and DOWN show the other sets");
        message(msg::setting::kEightSets, "There are eight sets already");
        message(msg::setting::kOneSet, "The only set cannot be deleted");
        message(msg::setting::kDuplicateSet, "Two sets have the same name");
        message(msg::kSelectWaiting, "Mark elements with X first");
        message(msg::setting::kNoError, "Overwrite and press a function key");
        message(msg::setting::kSetKeyLabels, "Store   Print   Present Default Cancel  Page 2  Page 1");
        // Without this a definition left by an earlier test could satisfy the search for a slot in
        // this one.
        SlotRecorder::slots.clear();
        // RtSetTerminal returns the terminal it replaces. That one becomes inner, to which the
        // recorder forwards.
        SlotRecorder::inner = RtSetTerminal(
            {SlotRecorder::open, SlotRecorder::io, SlotRecorder::message, SlotRecorder::setAttribute});
    }
    void TearDown() override
    {
        // The old terminal has to be back before the next SetUp. If the recorder were still
        // installed then, it would be returned as its own inner and each forwarded call would call
        // itself without end.
        RtSetTerminal(SlotRecorder::inner);
        HelpFixture::TearDown();
    }

    UserSettings& u() { return gCommonState->settings; }

    // The editors on a screen opened with the script.
    void presentations(const std::string& script, std::uint8_t& stored, std::uint8_t& leftAll)
    {
        // A failed ASSERT leaves only this helper, not the test. The flags then keep the 9 the
        // caller put in, and a later check for 0 or 1 fails as well.
        ASSERT_TRUE(open(script));
        i06presentationscreen(word(), u(), stored, leftAll);
    }
    void printSets(const std::string& script, std::uint8_t& stored, std::uint8_t& leftAll)
    {
        ASSERT_TRUE(open(script));
        i06printsetscreen(word(), u(), stored, leftAll);
    }
    // Runs the SET screen with the parameters of the given numbers and returns its leave-all flag:
    // 0 after F1 or F9, 1 after code 38. The settings are left as the screen left them, so
    // consecutive calls in a test build on each other.
    std::uint8_t setScreen(const std::string& script, const std::vector<int>& params)
    {
        ParameterSet set{};
        for (int n : params) i08addparam(set, n);
        // EXPECT and not ASSERT, since a fatal assertion cannot return from a function that has a
        // result.
        EXPECT_TRUE(open(script));
        // 9 is neither answer of the screen, so a flag that was never written shows up in the
        // comparison.
        std::uint8_t leftAll = 9;
        i07setscreen(word(), set, leftAll);
        return leftAll;
    }
    static ComponentWord word() { return ComponentWord{'T', 'a', 'l', 'm', 'a', ' ', ' ', ' '}; }

    // Sets named A, B, C ... as the presentation table, the last current.
    void presentationSets(int count)
    {
        // The array counts from 0 but currentPresentation from 1: with count 3 the names A, B and
        // C go to indexes 0 to 2, and the current set 3 is the one at index 2, C.
        for (int k = 0; k < count; ++k) {
            u().presentations[static_cast<std::size_t>(k)].name = Text<18>(std::string(1, char('A' + k)));
            i06defaultpresent(u().presentations[static_cast<std::size_t>(k)].elements);
        }
        u().presentationCount = count;
        u().currentPresentation = count;
    }
    // True when a screen of the log shows the text.
    bool logShows(const std::string& text)
    {
        for (const auto& screen : screens()) {
            if (shows(screen, text)) return true;
        }
        return false;
    }
    // The n-th screen of the log (1-based) shows the text.
    bool screenShows(std::size_t n, const std::string& text)
    {
        const auto all = screens();
        // The range is tested before the access, so a screen that was never drawn gives false and
        // not a read outside the vector. For n = 0 the index n - 1 would wrap round.
        return n >= 1 && n <= all.size() && shows(all[n - 1], text);
    }

    // Runs the statement in a session of its own, logged on as SYSOWN, and returns the values as
    // one string: blanks trimmed, NULL written as a word, a bar between values. A row with NIL and
    // MINE gives "NIL|MINE". Rows are joined the same way, so it suits statements that return one
    // row.
    static std::string one(const std::string& sql)
    {
        std::string err;
        ks::Session a(ks::Db::Open(ks::DatabasePath("HELPDB"), false, err), 0, 0);
        a.LogOnAs({"SYSOWN", ks::UserKind::SuperDba, "SYSOWN", ""});
        std::string out;
        ks::SqlError e = a.RunText(sql, nullptr, [&](const std::vector<std::optional<std::string>>& row) {
            for (const auto& v : row) out += (out.empty() ? "" : "|") + Trimmed(v.value_or("NULL"));
        });
        EXPECT_FALSE(e) << sql << ": " << e.text;
        return out;
    }
};

// --- the presentation editor -------------------------------------------------------------

TEST_F(SetScreens, PresentationEditorRefusesDeletingTheOnlySetAndANinthSet)
{
    std::uint8_t stored = 9;
    std::uint8_t leftAll = 9;
    // Screen 1 is the one on entry, and each key that does not end the editor adds another; the
    // refusal of F6 is therefore looked for on screen 2.
    presentations("key 8\nkey 5\n", stored, leftAll); // F6, F9
    EXPECT_TRUE(screenShows(2, "The only set cannot be deleted"));
    EXPECT_EQ(u().presentationCount, 1);
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(leftAll, 0);

    presentationSets(8);
    // Set 3 and not the last one, so that a refused F2 that moved the current set to the end of
    // the table would be noticed.
    u().currentPresentation = 3;
    presentations("key 11\nkey 49\n", stored, leftAll); // F2, then code 38
    EXPECT_TRUE(screenShows(2, "There are eight sets already"));
    EXPECT_EQ(u().presentationCount, 8);
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(leftAll, 1) << "left with key code 38";
    EXPECT_EQ(u().currentPresentation, 3);
}

TEST_F(SetScreens, PresentationEditorDuplicateNamesNewSetsAndPagingRound)
{
    presentationSets(3);
    std::uint8_t stored = 9;
    std::uint8_t leftAll = 9;
    // DOWNKEY on the last set shows set 1, UPKEY on set 1 the last; set 3
    // renamed to A cannot be stored; a new set gets a blank name.
    presentations("key 28\nkey 27\ntype 4 35 A\nkey 7\ntype 4 35 C\nkey 2\nkey 11\ntype 4 35 NEW\nkey 7\n",
                  stored, leftAll);
    // Nine script lines give six screens: entry, DOWNKEY, UPKEY, the refused F1, ENTER and F2.
    // Typing draws nothing by itself, and the last F1 ends the editor. Index 3 is thus the answer
    // to the duplicate name.
    const auto all = screens();
    ASSERT_GE(all.size(), 6u);
    EXPECT_TRUE(shows(all[0], "  C   ")) << "set 3 on entry";
    EXPECT_TRUE(shows(all[1], "  A   ")) << "DOWNKEY went round to set 1";
    EXPECT_TRUE(shows(all[3], "Two sets have the same name"));
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(u().presentationCount, 4);
    // The new set is added behind the three old ones and becomes the current one, so NEW went into
    // index 3 and the names before it are unchanged.
    EXPECT_EQ(u().currentPresentation, 4);
    EXPECT_EQ(Trimmed(u().presentations[3].name), "NEW");
    EXPECT_EQ(Trimmed(u().presentations[0].name), "A");
    EXPECT_EQ(Trimmed(u().presentations[2].name), "C") << "UPKEY went round to set 3, which ENTER stored";
}

TEST_F(SetScreens, PresentationEditorRowsByComponentAndPopupsNeedMarks)
{
    std::uint8_t stored = 9;
    std::uint8_t leftAll = 9;
    presentations("@capabilities 8\nkey 12\nkey 14\nkey 5\n", stored, leftAll); // F4, F3 unmarked
    auto all = screens();
    ASSERT_GE(all.size(), 3u);
    EXPECT_TRUE(shows(all[1], "Mark elements with X first"));
    EXPECT_TRUE(shows(all[2], "Mark elements with X first"));
    // Indexes count from 0: the first element row is index 5, hence the sixteenth is 5 + 15 = 20
    // and the seventh, checked further down, 5 + 6 = 11. The brackets take five columns from index
    // 45, with the mark in the middle at screen column 48.
    EXPECT_EQ(all[0][20].substr(45, 5), "(   )") << "sixteen element rows for the runtime";

    // The kind is read when the editor is entered, so the change takes effect with the next call
    // without loading the sets again.
    gCommonState->componentKind = 3;
    presentations("key 5\n", stored, leftAll);
    all = screens();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0][11].substr(45, 5), "(   )") << "the seventh row";
    EXPECT_EQ(all[0][12].substr(45, 5), "     ") << "no eighth row for QUERY";
}

TEST_F(SetScreens, AChosenBackgroundReachesTheTerminalAtOnce)
{
    std::uint8_t stored = 9;
    std::uint8_t leftAll = 9;
    // Element 1 marked, F4, blue (6) unmarked and red (3) marked in the popup.
    presentations("@capabilities 8\ntype 7 48 X\nkey 12\ntype 12 30  \ntype 9 30 X\nkey 2\nkey 5\n", stored,
                  leftAll);
    // Slot, attributes, foreground, background. Elements count from 0 on screen row 6, so the X on
    // row 7 marked element 1, and that is also the slot number. In the popup colour n stands on
    // row n + 6: blue on 12, red on 9.
    const std::array<int, 4> red{1, kAttrBright, 1, 3};
    const auto at = std::find(SlotRecorder::slots.begin(), SlotRecorder::slots.end(), red);
    ASSERT_NE(at, SlotRecorder::slots.end()) << "slot 1 became white on red";
    const auto all = screens();
    ASSERT_GE(all.size(), 3u) << "the editor's screen after the popup";
    // The terminal already shows red, but the settings still hold blue: until it stores, this
    // editor changes something other than the table in the settings.
    EXPECT_EQ(u().presentations[0].elements[1].background, 6) << "left with F9: the table is not stored";
    EXPECT_EQ(stored, 0);
}

// --- the print-parameter editor ------------------------------------------------------------

TEST_F(SetScreens, PrintEditorStoresBoundsAndRefusesMarginsWithoutWidth)
{
    std::uint8_t stored = 9;
    std::uint8_t leftAll = 9;
    // Width 300, then margins 100 + 200 of 256, then F8 and F9.
    printSets("type 8 35 300\nkey 2\ntype 10 35 100\ntype 11 35 200\nkey 2\nkey 6\nkey 5\n", stored, leftAll);
    // The screens are entry, the width refused, the margins refused and the defaults after F8. The
    // corrected margin follows from the width bounded before: 256 - 100 - 1 = 155.
    const auto all = screens();
    ASSERT_GE(all.size(), 4u);
    EXPECT_TRUE(shows(all[1], "INVALID INPUT")) << "17421 for 300";
    EXPECT_TRUE(shows(all[1], "256")) << "the maximum was stored";
    EXPECT_TRUE(shows(all[2], "INVALID INPUT")) << "17421 for margins that leave no width";
    EXPECT_TRUE(shows(all[2], "155")) << "the right margin lowered to leave one column";
    EXPECT_TRUE(shows(all[3], " 75 ")) << "F8 gave the defaults";
    // Read after F9, yet it holds what F8 put in. Unlike the presentation editor, this one works
    // directly in the settings, and leaving with F9 takes nothing back; undoing is left to the SET
    // screen, which keeps a saved copy.
    const PrintParamSet& set = u().printSets[0];
    EXPECT_EQ(set.pageWidth, 75);
    EXPECT_EQ(set.rightMargin, 0);
    EXPECT_EQ(Trimmed(set.name), "DEFAULT") << "F8 keeps the name";
    EXPECT_EQ(stored, 0);
}

TEST_F(SetScreens, PrintEditorKeepsAWorkingBoundOnAKeyThatGoesOn)
{
    std::uint8_t stored = 9;
    std::uint8_t leftAll = 9;
    printSets("type 8 35 900\nkey 11\nkey 5\n", stored, leftAll); // page width, F2, F9
    // 900 is over the maximum and is replaced by 256. The message about it is pending when F2 is
    // handled, so the same key press adds no set.
    EXPECT_EQ(u().printSets[0].pageWidth, 256) << "the bound went into the current set at once";
    EXPECT_EQ(u().printSetCount, 1) << "F2 does not act while a message is pending";
}

// --- the SET screen ------------------------------------------------------------------------------

const std::vector<int> kTalmaParams{2, 3, 4, 5, 6, 7, 9, 10, 11, 35, 36, 37, 38, 41, 43, 44};

TEST_F(SetScreens, SetScreenCancelRestoresAndStoreKeepsTheChange)
{
    // NULLVALUE stands on body row 2.
    EXPECT_EQ(setScreen("type 4 34 NIL\nkey 5\n", kTalmaParams), 0);
    EXPECT_EQ(Trimmed(u().nullValue), "?") << "F9 restored the value";
    EXPECT_EQ(u().changed, 0);
    EXPECT_TRUE(logShows("Overwrite and press a function key"));

    EXPECT_EQ(setScreen("type 4 34 NIL\nkey 7\n", kTalmaParams), 0);
    EXPECT_EQ(Trimmed(u().nullValue), "NIL");
    EXPECT_EQ(u().changed, 1);
    EXPECT_EQ(Trimmed(gCommonState->componentName), "") << "the component name is put back";

    EXPECT_EQ(setScreen("type 4 34 ZERO\nkey 49\n", kTalmaParams), 1) << "code 38 leaves everything";
    // Code 38 cancels as F9 does, but back to the value at the start of this call: NIL, which the
    // call before had stored, and not the first default.
    EXPECT_EQ(Trimmed(u().nullValue), "NIL");
}

TEST_F(SetScreens, SetScreenStaysOpenWhileAValueIsInError)
{
    // NESTING on body row 15: letters are refused; F1 does not end the screen.
    EXPECT_EQ(setScreen("type 17 34 ab \nkey 7\nkey 5\n", kTalmaParams), 0);
    const auto all = screens();
    bool shown = false;
    for (const auto& screen : all) shown = shown || shows(screen, "INVALID INPUT");
    EXPECT_TRUE(shown);
    // Entry, the refusal and at least one more wait. Had F1 ended the screen, the F9 of the script
    // would never have been read.
    EXPECT_GE(all.size(), 3u) << "the screen waited again after F1";
    // The raw log is read here because the cursor position is written beside the key, outside the
    // screen rows.
    std::ifstream in(dir / "screens");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("key 5 cursor 17,34"), std::string::npos) << "the cursor on the field in error";
    // The refused letters never reached the setting, and F9 would have restored it anyway.
    EXPECT_EQ(u().nesting, 20);
}

TEST_F(SetScreens, ConditionPatternsGoToTheSecondPage)
{
    std::vector<int> params{2, 3, 10};
    for (int n = 17; n <= 26; ++n) params.push_back(n);
    // One label from each page is enough to tell the two pages apart. Both are set before the
    // screen is opened, which takes its labels from the messages.
    message(msg::setting::kParamLabels + 17, "LT_PRES");
    message(msg::setting::kParamLabels + 3, "NULLVALUE");
    // F11 to page 2, F12 back, F9.
    EXPECT_EQ(setScreen("key 9\nkey 10\nkey 5\n", params), 0);
    const auto all = screens();
    // Changing the page draws a loading message as a screen of its own: index 0 is page 1, 1 the
    // message, 2 page 2, 3 the message again, 4 page 1.
    ASSERT_GE(all.size(), 5u);
    EXPECT_TRUE(shows(all[0], "NULLVALUE"));
    EXPECT_FALSE(shows(all[0], "LT_PRES"));
    EXPECT_TRUE(shows(all[0], "Page 2")) << "F11 is offered";
    EXPECT_FALSE(shows(all[0], "Page 1"));
    EXPECT_TRUE(shows(all[2], "LT_PRES")) << "the second page (after the loading message)";
    EXPECT_TRUE(shows(all[2], "Page 1"));
    EXPECT_TRUE(shows(all[4], "NULLVALUE"));
}

TEST_F(SetScreens, CancelAfterAnEditorStoredKeepsItsTables)
{
    // NULLVALUE changed, F4, the print set renamed and stored with F1, then F9.
    EXPECT_EQ(setScreen("type 4 34 NIL\nkey 12\ntype 5 35 MINE   \nkey 7\nkey 5\n", kTalmaParams), 0);
    EXPECT_EQ(Trimmed(u().nullValue), "?") << "the screen's own change is cancelled";
    EXPECT_EQ(Trimmed(u().printSets[0].name), "MINE") << "the stored table stays";
    // The current print format follows the renamed set. It stays after F9 too, otherwise it would
    // name a set that is no longer in the table.
    EXPECT_EQ(Trimmed(u().printFormat), "MINE");
    // Still 1 although the screen was cancelled, since the table stored by the editor has yet to
    // be written at session end.
    EXPECT_EQ(u().changed, 1);

    // Not stored: the table of the saved copy comes back.
    EXPECT_EQ(setScreen("key 12\ntype 5 35 OTHER  \nkey 2\nkey 5\nkey 5\n", kTalmaParams), 0);
    // The first F9 leaves the editor, the second the SET screen. It is the second that drops
    // OTHER.
    EXPECT_EQ(Trimmed(u().printSets[0].name), "MINE");
}

TEST_F(SetScreens, AnEditorLeftWithCode38EndsTheScreen)
{
    // The flag of the editor is passed on by the SET screen, which ends without waiting for
    // another key; the script has none left.
    EXPECT_EQ(setScreen("key 13\nkey 49\n", kTalmaParams), 1); // F5, then code 38
}

TEST_F(SetScreens, TheRowIsWrittenAtSessionEndAfterAStore)
{
    EXPECT_EQ(setScreen("type 4 34 NIL\nkey 12\ntype 5 35 MINE   \nkey 7\nkey 7\n", kTalmaParams), 0);
    EXPECT_EQ(u().changed, 1);
    EXPECT_EQ(one("SELECT COUNT(*) FROM SYSOWN.SYSSET_W"), "0") << "nothing is written before the end";
    // Both stores so far changed only the settings in memory. The changed mark checked above is
    // what the session end acts on.
    i27endsession();
    // NIL comes from the SET screen and MINE from the editor called within it; both arrive in the
    // same row.
    EXPECT_EQ(one("SELECT NULLVALUE, PRINTFORMAT FROM SYSOWN.SYSSET_W WHERE USERNAME = 'SCOTT'"), "NIL|MINE");
    EXPECT_EQ(one("SELECT COUNT(*) FROM SYSOWN.SYSPRINTPARM_W WHERE USERNAME = 'SCOTT'"), "1");
}

TEST_F(SetScreens, BatchModeShowsNothing)
{
    // No script is opened, so a call that went on to the terminal would have no keys to read. Both
    // routines must still write their flags, which is why these start at 9.
    gCommonState->batchMode = 1;
    ParameterSet set{};
    i08addparam(set, 3);
    std::uint8_t leftAll = 9;
    i07setscreen(word(), set, leftAll);
    EXPECT_EQ(leftAll, 0);
    std::uint8_t stored = 9;
    i06presentationscreen(word(), u(), stored, leftAll);
    EXPECT_EQ(stored, 0);
}

} // namespace
