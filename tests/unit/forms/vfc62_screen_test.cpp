// The display-only form of the end-to-end tests (tests/e2e/forms/display.tasm)
// run on a screen: the characters and elements of every row after its last
// display, against a golden file (TALMA_UPDATE_GOLDEN=1 writes it anew).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../terminal/screen_fixture.h"
#include "testkit/harness.h"
#include "vdg71_operands.h"
#include "vfc71_fields.h"

namespace {

namespace fs = std::filesystem;

// Runs form programs in the interpreter on an opened test screen and checks the cells they leave
// behind. The first test turns the 24 by 80 screen into text, characters first and element digits
// after, and compares it with a golden file or rewrites that file. The second runs a small inline
// program and looks at two field rows. Files are read in binary, and one that cannot be opened
// reads as an empty string.
std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class FormScreen : public ScreenTest { };

TEST_F(FormScreen, TheDisplayOnlyFormIsPaintedWithFrameTitleFieldsAndMessage)
{
    ASSERT_TRUE(open());
    // Both the program and the golden file are located from this source file's path as the
    // compiler saw it.
    const fs::path here = fs::path(__FILE__).parent_path();
    const std::string source = contents(here / ".." / ".." / "e2e" / "forms" / "display.tasm");
    ASSERT_FALSE(source.empty());
    f71setcodestringreader(d71codestring); // as talma's main sets it
    interp::Machine m(source);
    ASSERT_TRUE(m.run()) << m.loadError();
    EXPECT_FALSE(m.failed()) << m.message();

    // Characters (markers 0, 1, 2 as '.', ':', '[', frame lines as + - |),
    // then the element of every cell as a hexadecimal digit.
    std::string text;
    // Screen rows and columns count from 1. Each cell adds exactly one character, so both halves
    // together make 48 lines of 80.
    for (int r = 1; r <= 24; ++r) {
        std::string line;
        for (int c = 1; c <= 80; ++c) {
            const std::uint8_t ch = charAt(r, c);
            switch (ch) {
            case 0: line += '.'; break;
            case 1: line += ':'; break;
            case 2: line += '['; break;
            case kLineHorizontal: line += '-'; break;
            case kLineVertical: line += '|'; break;
            case kCornerTopLeft:
            case kCornerTopRight:
            case kCornerBottomLeft:
            case kCornerBottomRight: line += '+'; break;
            default: line += static_cast<char>(ch); break;
            }
        }
        text += line + "\n";
    }
    for (int r = 1; r <= 24; ++r) {
        // The masked element indexes sixteen digits, so it has to lie between 0 and 15.
        for (int c = 1; c <= 80; ++c) text += "0123456789ABCDEF"[attrAt(r, c) & kCellElement];
        text += "\n";
    }
    // Taken off before the golden file is handled, so the early return of the update branch leaves
    // no reader set either.
    f71setcodestringreader(nullptr);
    const fs::path golden = here / "golden" / "display_screen.txt";
    const char* update = std::getenv("TALMA_UPDATE_GOLDEN");
    // Just the first character counts. An update run ends here without comparing anything.
    if (update != nullptr && *update == '1') {
        std::ofstream(golden, std::ios::binary) << text;
        return;
    }
    EXPECT_EQ(text, contents(golden));
}

} // namespace

namespace {

TEST_F(FormScreen, EmptyInputFieldsShowTheFillCharacterAndValuesArePadded)
{
    ASSERT_TRUE(open());
    // The program stores "AB" in variable 2 and never gives variable 1 a value, then lays out a
    // five-column field for each.
    interp::Machine m(R"(.module KORVAL TEST MAIN
.kind form
.frame 4
ab:     .literal "AB"
fill:   .literal "_"
        load.lit ab
        store.var 2
        load.int 0
        load.int 2
        display.13
        load.int 79
        load.int 10
        display.1
        display.3
        load.lit fill
        display.7
        load.ref 1
        layout.field 1:3 6:5 0:0
        display.10
        load.ref 2
        layout.field 1:4 6:5 0:0
        display.10
        display.11
        control.endblock
)");
    ASSERT_TRUE(m.run()) << m.loadError();
    EXPECT_FALSE(m.failed()) << m.message();
    // The slice holds the five field columns and the cell behind them. The fill character appears
    // for the variable without a value; "AB" is padded with three blanks instead.
    EXPECT_EQ(row(3).substr(6, 6), "_____.");
    EXPECT_EQ(row(4).substr(6, 6), "AB   .");
}

} // namespace
