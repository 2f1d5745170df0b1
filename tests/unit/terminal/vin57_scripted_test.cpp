// The key loop on the scripted terminal (TALMA_KEYS, TALMA_SCREEN_LOG): a
// screen with decoration, a typed field and an undefined key compared with
// a golden screen log, and a script that ends early.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "rt.h"
#include "screen_access.h"
#include "vin02_commonstate.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"
#include "vin56_decoration.h"
#include "vin57_keyloop.h"

namespace {

// Runs the key loop on a scripted terminal and checks the log it leaves. A test hands its script
// to open(), which stores it in a file, names that file in TALMA_KEYS and opens the screen; then
// the test draws, calls i57readkey and looks at log(). Script and log lie in a directory that
// SetUp makes and TearDown removes, while the golden log is found beside this source through
// __FILE__. Script rows and columns are screen positions: area 3 starts at row 3, column 2.
std::filesystem::path goldenFile(std::string_view name)
{
    return std::filesystem::path(__FILE__).parent_path() / "golden" / name;
}

// Binary mode keeps the bytes as they are. A missing file gives an empty string, so a golden
// comparison then fails in the normal way.
std::string slurp(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Scripted : public ::testing::Test {
public:
    std::filesystem::path dir;
    // RtInit receives the address of this byte, and the end of a script sets it to 1. It must stay
    // alive as long as the runtime can write to it.
    volatile std::uint8_t interrupt = 0;

    void SetUp() override
    {
        // The test name in the path keeps the scripts and logs of different tests apart.
        dir = std::filesystem::temp_directory_path() /
              ("talma-script-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        ::setenv("TALMA_SCREEN_LOG", (dir / "screen.log").c_str(), 1);
        RtInit(std::span<const char>(), &interrupt);
        i02initstate(gCommonState);
        i52setproductname("Korval");
    }
    void TearDown() override
    {
        i02freestate(gCommonState);
        ::unsetenv("TALMA_KEYS");
        ::unsetenv("TALMA_SCREEN_LOG");
        std::filesystem::remove_all(dir);
    }
    bool open(const std::string& script)
    {
        // The stream is a temporary: it is closed, and the script written out, at the end of this
        // statement, before the screen is opened.
        std::ofstream(dir / "keys") << script;
        ::setenv("TALMA_KEYS", (dir / "keys").c_str(), 1);
        std::uint8_t ok = 0;
        i50openscreen(ok);
        return ok == 1;
    }
    std::string log() { return slurp(dir / "screen.log"); }

    // A small screen: headers, a title, one input field and a key line.
    void drawForm()
    {
        i51setlayout(1, 0, 1);
        i56drawheaders(1, 0);
        WindowTitle title{};
        title.name1 = {'D', 'E', 'M', 'O', ' ', ' ', ' ', ' '};
        // title{} filled the arrays with zeros. A part is left out when it starts with a blank, so
        // the unused ones need blanks.
        title.name2.fill(' ');
        title.field.fill(' ');
        title.title.fill(' ');
        i56drawtitle(0, 1, title);
        const std::string label = "Name:";
        i50writetext(label, 5, {1, 3, 1, 1}, {});
        const std::string field(10, ' ');
        // Ten blanks make columns 7 to 16 of area 3, screen columns 8 to 17. "type 3 8" therefore
        // starts in the first cell of the field.
        i50writetext(field, 10, {1, 3, 7, 1}, {1, kFlagInput0 | kFlagField3});
        auto& keys = screenState().keyBlock;
        // Only F9 and Enter are permitted below, which makes PF12 the undefined key of the
        // scripts. Keys and labels are complete before the key line is refreshed.
        keys.active = {};
        keys.labels[kKeyF9] = {'E', 'N', 'D', ' ', ' ', ' ', ' ', ' '};
        i52addset(keys.active, kKeyF9);
        i52addset(keys.active, kKeyEnter);
        i56refreshkeyline(16, 0);
    }
};

TEST_F(Scripted, GoldenScreenLogOfATypedFieldAndAnUndefinedKey)
{
    ASSERT_TRUE(open("@size 7 30\n"
                     "# a typed name, a key that is not defined here, then Enter\n"
                     "type 3 8 bob\n"
                     "cursor 3 12\n"
                     "key PF12\n"
                     "key ENTER\n"));
    drawForm();
    ScreenPos cursor{1, 3, 7, 1};
    std::uint8_t code = 0;
    std::uint8_t modified = 0;
    // One call uses both keys: PF12 is refused and the loop waits again, then Enter ends it.
    // Screen column 12 comes back as column 11.
    i57readkey(cursor, code, modified);
    EXPECT_EQ(code, kKeyEnter);
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(cursor, (ScreenPos{1, 3, 11, 1}));

    std::uint8_t any = 0;
    // i50readfield takes no position, so the scan has to be started first.
    i50scanfields({1, 3, 1, 1}, 999, 999, any);
    InputField field;
    std::uint8_t found = 0;
    i50readfield(field, found);
    ASSERT_EQ(found, 1);
    // The length is 3, not 10: blanks after the typed text do not count. The string is built from
    // that length, not up to a closing zero.
    EXPECT_EQ(std::string(field.text.data(), static_cast<std::size_t>(field.length)), "bob");
    EXPECT_EQ(field.modified, 1);

    std::array<char, 141> message;
    message.fill(' ');
    const std::string_view done = "Run ended";
    std::copy(done.begin(), done.end(), message.begin());
    i50finalmessage(message);

    const std::string got = log();
    const auto file = goldenFile("keyloop.log");
    // Only the first character is compared, so any value that begins with 1 writes the golden file
    // and skips the comparison.
    if (const char* update = std::getenv("TALMA_UPDATE_GOLDEN"); update != nullptr && *update == '1') {
        std::ofstream(file, std::ios::binary) << got;
        return;
    }
    EXPECT_EQ(got, slurp(file));
}

TEST_F(Scripted, AScriptThatEndsEarlyStopsTheRun)
{
    ASSERT_TRUE(open("@size 7 30\nkey PF12\n"));
    drawForm();
    ScreenPos cursor{1, 3, 7, 1};
    std::uint8_t code = 0;
    std::uint8_t modified = 0;
    i57readkey(cursor, code, modified); // PF12 is not defined, then the script ends
    EXPECT_EQ(code, kKeyLeaveAll);
    EXPECT_EQ(interrupt, 1);
    // The end of the script lasts: this call returns at once, and the log gets no second screen.
    i57readkey(cursor, code, modified);
    EXPECT_EQ(code, kKeyLeaveAll);
    const std::string text = log();
    EXPECT_NE(text.find("screen 1: key 14 "), std::string::npos);
    EXPECT_EQ(text.find("screen 2:"), std::string::npos);
    EXPECT_NE(text.find("end of script\n"), std::string::npos);
}

TEST_F(Scripted, InvisibleCellsAndOwnMessageLine)
{
    ASSERT_TRUE(open("@size 5 30\n@ownmessageline 1\nkey ENTER\n"));
    i51setlayout(1, 0, 1);
    const std::string secret = "secret";
    // Attribute 11 hides the text. The log shows an i for each of the six letters but not the
    // letters themselves.
    i50writetext(secret, 6, {1, 3, 1, 1}, {11, kFlagInput0 | kFlagField3});
    const std::string note = "note";
    // Area 6 is the message line. With @ownmessageline 1 the log gives its text in a separate
    // "message:" entry.
    i50writetext(note, 4, {1, 6, 1, 1}, {5, 0});
    ScreenPos cursor{1, 3, 1, 1};
    std::uint8_t code = 0;
    std::uint8_t modified = 0;
    i57readkey(cursor, code, modified);
    const std::string text = log();
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_NE(text.find("[iiiiii."), std::string::npos);
    EXPECT_NE(text.find("message:  note\n"), std::string::npos);
}

} // namespace
