// Form printing: the print image and its line-graphics map, the page logic
// of a print, group 25 (start, next page, end of print), the print set a
// form chooses (group 22 sub-op 18), and a printed form run as a program.
// The printed lines come from a temporary print queue; a printed form on a
// screen shows its window but not its texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "testkit/text_helpers.h"
#include "../terminal/screen_fixture.h"
#include "forms_fixture.h"
#include "message_numbers.h"
#include "vfc61_options.h"
#include "vfc64_print.h"
#include "vin06_sets.h"
#include "vin61_print.h"

namespace {

namespace fs = std::filesystem;
using formstest::FormsTest;

using testkit::contents;
using testkit::padded;
using testkit::trimmed;

// A run with a print queue of its own and one print set, current, of page
// length 60.
class FormPrint : public FormsTest {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vfc64-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ::setenv("TALMA_PRINT_DIR", dir_.c_str(), 1);
        UserSettings& s = gCommonState->settings;
        s.printSetCount = 0;
        i06newprintset();
        set().pageLength = 60;
        f64clearimage(image());
    }
    void TearDown() override
    {
        PrintErrorText text{};
        std::uint8_t ok = 0;
        i61closeprinter(1, text, ok);
        ::unsetenv("TALMA_PRINT_DIR");
        fs::remove_all(dir_);
    }

    static PrintParamSet& set() { return gCommonState->settings.printSets[0]; }
    FormOptions& o() { return m.rc.formOptions; }
    std::int16_t& counter() { return m.rc.formScreen.input.printLineCount; }

    bool open()
    {
        PrintErrorText text{};
        std::uint8_t ok = 0;
        i61openprinter(padded<64>("prn"), text, ok);
        return ok == 1;
    }
    // A job that already holds the line "x", so that a new page shows.
    void openWithLine()
    {
        ASSERT_TRUE(open());
        PrintErrorText text{};
        std::uint8_t ok = 0;
        i61printtext(std::string_view("x"), 1, 1, text, ok);
        ASSERT_EQ(ok, 1);
    }
    // The one job of the queue, after closing the printer; the queue is
    // emptied.
    std::string printed()
    {
        PrintErrorText text{};
        std::uint8_t ok = 0;
        i61closeprinter(1, text, ok);
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
        const std::string job =
            files.size() == 1 ? contents(files.front()) : "<" + std::to_string(files.size()) + " jobs>";
        for (const fs::path& f : files) fs::remove(f);
        return job;
    }
    PrintImage image() { return f64image(m.rc); }
    // Image lines L1..L10.
    void fillImage()
    {
        for (int r = 1; r <= kImageLines; ++r) {
            const std::string text = "L" + std::to_string(r);
            f64puttext(image(), text, static_cast<std::int32_t>(text.size()), r, 1);
        }
    }

    fs::path dir_;
};

// --- the image ------------------------------------------------------------------------------

TEST(PrintImageMap, LineDrawingCodesPrintAsPlainCharacters)
{
    struct Case {
        std::uint8_t code;
        char printed;
    };
    const Case cases[] = {{8, '|'},  {18, '|'}, {19, '|'}, {11, '*'}, {12, '*'}, {16, '*'}, {17, '*'},
                          {20, '-'}, {28, '-'}, {29, '-'}, {30, '+'}, {9, 9},    {31, 31},  {'A', 'A'}};
    for (const Case& c : cases)
        EXPECT_EQ(f64linegraphics(c.code), static_cast<std::uint8_t>(c.printed)) << +c.code;
}

TEST_F(FormPrint, TextsEnterTheImageMappedAtTheirRowAndColumn)
{
    const std::string text = std::string("a") + char(19) + "b" + char(30) + "c";
    f64puttext(image(), text, 5, 2, 3);
    f64puttext(image(), "END", 3, 10, 255); // cut at column 256
    f64puttext(image(), "lost", 4, 11, 1);  // no row 11
    f64puttext(image(), "left", 4, 1, -1);  // from column -1: "ft" remains
    f64puttext(image(), "xyz", 1, 3, 1);    // the first character alone
    PrintImageLine line{};
    f64imageline(image(), 2, line);
    EXPECT_EQ(trimmed(line), "  a|b+c");
    f64imageline(image(), 10, line);
    EXPECT_EQ(trimmed(line), std::string(254, ' ') + "EN");
    f64imageline(image(), 1, line);
    EXPECT_EQ(trimmed(line), "ft");
    f64imageline(image(), 3, line);
    EXPECT_EQ(trimmed(line), "x");
    f64imageline(image(), 0, line);
    EXPECT_EQ(trimmed(line), "");
    f64clearimage(image());
    f64imageline(image(), 2, line);
    EXPECT_EQ(trimmed(line), "");
}

TEST_F(FormPrint, AFormCallBufferHoldsTheImageOfItsCall)
{
    std::array<std::byte, kPrintImageSize> buffer{};
    std::byte* const saved = m.rc.formCallBuffer;
    m.rc.formCallBuffer = buffer.data();
    const PrintImage image = f64image(m.rc);
    EXPECT_EQ(static_cast<void*>(image.data()), static_cast<void*>(buffer.data()));
    EXPECT_EQ(static_cast<void*>(m.rc.formScreen.window.printImage), static_cast<void*>(buffer.data()));
    m.rc.formCallBuffer = saved;
    EXPECT_NE(static_cast<void*>(f64image(m.rc).data()), static_cast<void*>(buffer.data()));
}

// --- the page logic -------------------------------------------------------------------------

TEST_F(FormPrint, PrintLinesKeepsThePageLineCounter)
{
    struct Case {
        const char* name;
        std::int16_t counter;
        PrintLinesRequest request;
        const char* output; // after the line "x"
        std::int16_t after;
    };
    const Case cases[] = {
        {"plain lines", 0, {0, 1, 2, 60, 75, false}, "x\nL1\nL2\n", 2},
        {"spacing 2 with 59 of 60 lines begins a new page", 59, {0, 2, 1, 60, 75, false}, "x\n\fL1\n", 1},
        {"a new page asked for", 58, {0, 1, 2, 60, 75, true}, "x\n\fL1\nL2\n", 2},
        {"a new page begun by the blank lines", 10, {2, 1, 1, 60, 75, true}, "x\n\f\n\nL1\n", 3},
        {"blank lines past the page are dropped", 59, {3, 1, 1, 60, 75, false}, "x\n\fL1\n", 1},
        {"blank lines that fit", 5, {2, 1, 1, 60, 75, false}, "x\n\n\nL1\n", 8},
        {"the page fills while printing", 59, {0, 1, 3, 60, 75, false}, "x\nL1\n\fL2\nL3\n", 2},
        {"spacing 0 prints over the line", 5, {0, 0, 2, 60, 75, false}, "x\rL1\rL2\n", 5},
        {"spacing 3", 0, {0, 3, 2, 60, 75, false}, "x\n\n\nL1\n\n\nL2\n", 6},
        {"another spacing code advances one line", 0, {0, 7, 1, 60, 75, false}, "x\nL1\n", 1},
        {"at most ten image lines",
         0,
         {0, 1, 12, 60, 75, false},
         "x\nL1\nL2\nL3\nL4\nL5\nL6\nL7\nL8\nL9\nL10\n",
         10},
        {"the line width cuts the line", 0, {0, 1, 1, 60, 1, false}, "x\nL\n", 1},
    };
    fillImage();
    for (const Case& c : cases) {
        openWithLine();
        std::int16_t count = c.counter;
        EXPECT_TRUE(f64printlines(image(), c.request, count)) << c.name;
        EXPECT_EQ(count, c.after) << c.name;
        EXPECT_EQ(printed(), c.output) << c.name;
    }
}

TEST_F(FormPrint, PrintLinesStopsAtALineThatCannotBePrinted)
{
    fillImage();
    std::int16_t count = 7;
    EXPECT_FALSE(f64printlines(image(), PrintLinesRequest{0, 1, 3, 60, 75, false}, count)); // nothing open
    EXPECT_EQ(count, 7);
}

// The display step's print: the form's options and the counter decide.
TEST_F(FormPrint, PrintImageFollowsTheFormsPrintOptions)
{
    fillImage();
    m.rc.formScreen.window.height = 1;

    // At the top of the job the blank lines before the form are dropped ...
    openWithLine();
    counter() = 0;
    o().printWord1 = 2;
    f64printimage(m.ec, m.rc);
    EXPECT_EQ(printed(), "x\nL1\n");
    EXPECT_EQ(o().printWord1, 0);
    EXPECT_EQ(counter(), 1);

    // ... unless the form gave them (print option bit 1).
    openWithLine();
    counter() = 0;
    o().printWord1 = 2;
    setPrintOption(o(), PrintOption::blankLines);
    f64printimage(m.ec, m.rc);
    EXPECT_EQ(printed(), "x\n\n\nL1\n");
    EXPECT_EQ(counter(), 3);

    // Keep together: 58 of 60 lines and 5 to keep begin a new page; the
    // print set's page-feed flag stays as the user set it.
    openWithLine();
    counter() = 58;
    o().printWord4 = 5;
    f64printimage(m.ec, m.rc);
    EXPECT_EQ(printed(), "x\n\fL1\n");
    EXPECT_EQ(set().finalPageFlag, 0);

    // A print that failed sends nothing more.
    openWithLine();
    setPrintOption(o(), PrintOption::failed);
    f64printimage(m.ec, m.rc);
    EXPECT_EQ(printed(), "x\n");
}

TEST_F(FormPrint, ALineThatCannotBePrintedFailsThePrint)
{
    fillImage();
    m.rc.formScreen.window.height = 2;
    f64printimage(m.ec, m.rc); // no printer open
    EXPECT_TRUE(printOption(o(), PrintOption::failed));
}

// --- group 25 -------------------------------------------------------------------------------

TEST_F(FormPrint, StartOfPrintOpensThePrinterOfTheCurrentSet)
{
    const std::array<char, 64> prn = padded<64>("prn");
    f64opprint(m.ec, m.rc, 3); // not a printed form
    EXPECT_EQ(i61isprinteropen(prn), 0);

    o().set(FormOption::printForm);
    setPrintOption(o(), PrintOption::ownSet); // the form chose its own set
    f64opprint(m.ec, m.rc, 3);
    EXPECT_EQ(i61isprinteropen(prn), 0);

    o().printOptions = 0;
    f64opprint(m.ec, m.rc, 3);
    EXPECT_NE(i61isprinteropen(prn), 0);
    EXPECT_EQ(m.stack(), "");
    EXPECT_FALSE(m.failed());
}

TEST_F(FormPrint, APrinterThatCannotBeOpenedEmptiesThePrintOptionsAndFails)
{
    set().printer = padded<64>((dir_ / "missing" / "out.txt").string());
    o().set(FormOption::printForm);
    o().printOptions = 0x03;
    f64opprint(m.ec, m.rc, 3);
    EXPECT_EQ(o().printOptions, 0x80); // emptied, and the failure kept

    f64opprint(m.ec, m.rc, 2);
    EXPECT_EQ(m.rc.lastStatementError, msg::kPrinterNotAvailable);
    EXPECT_EQ(trimmed(m.rc.lastStatementText), "The printer is not available");
    EXPECT_EQ(m.rc.running, 0);
    EXPECT_FALSE(m.failed());
}

TEST_F(FormPrint, NextPageMovesOnByTenRowsWhileRowsRemain)
{
    struct Case {
        const char* name;
        bool printedForm;
        std::int16_t height;
        std::int16_t firstRow;
        std::int16_t formHeight;
        bool sizeGiven;
        std::int16_t givenHeight;
        const char* pushed;
        std::int16_t startRow;   // after the step
        std::int16_t givenAfter; // windowHeight after the step
    };
    const Case cases[] = {
        {"page 1 of 25 rows", true, 10, 1, 25, false, 24, "int:0", 11, 24},
        {"page 2 of 25 rows", true, 10, 11, 25, false, 24, "int:0", 21, 24},
        {"the last rows shown", true, 5, 21, 25, false, 24, "null", 1, 24},
        {"a form of exactly ten rows", true, 10, 1, 10, false, 24, "null", 1, 24},
        {"row 21 of a 21-row form remains", true, 10, 11, 21, false, 24, "int:0", 21, 24},
        {"a form that is not printed", false, 10, 1, 25, false, 24, "null", 1, 24},
        // A given height loses the rows just printed: 25 rows print whole.
        {"given height 25, page 1", true, 10, 1, 25, true, 25, "int:0", 11, 15},
        {"given height 15, page 2", true, 10, 11, 25, true, 15, "int:0", 21, 5},
        {"given height 10 ends after its rows", true, 10, 1, 25, true, 10, "null", 11, 10},
    };
    for (const Case& c : cases) {
        f61optiondefaults(m.rc);
        FormWindow& w = m.rc.formScreen.window;
        if (c.printedForm) o().set(FormOption::printForm);
        if (c.sizeGiven) f61setwindowsize(m.rc, 256, c.givenHeight);
        o().windowHeight = c.givenHeight;
        o().printWord3 = 4;
        w.height = c.height;
        w.firstRow = c.firstRow;
        w.firstColumn = 3;
        w.formHeight = c.formHeight;
        f64opprint(m.ec, m.rc, 1);
        EXPECT_EQ(m.stack(), c.pushed) << c.name;
        EXPECT_EQ(o().startRow, c.startRow) << c.name;
        EXPECT_EQ(o().windowHeight, c.givenAfter) << c.name;
        if (c.startRow != 1) {
            EXPECT_TRUE(o().has(FormOption::startPos)) << c.name;
            EXPECT_EQ(o().startColumn, 3) << c.name;
            EXPECT_EQ(o().printWord3, 0) << c.name;
        }
        d72popvalue(m.rc);
    }
}

TEST_F(FormPrint, EndOfPrintClosesThePrinterOnlyWhenAsked)
{
    const std::array<char, 64> prn = padded<64>("prn");
    m.rc.lastStatementError = 99;
    m.rc.running = 1;
    f64opprint(m.ec, m.rc, 2); // not a printed form: only the result message is cleared
    EXPECT_EQ(m.rc.lastStatementError, 0);
    EXPECT_EQ(m.rc.running, 1);

    o().set(FormOption::printForm);
    ASSERT_TRUE(open());
    f64opprint(m.ec, m.rc, 2);
    EXPECT_NE(i61isprinteropen(prn), 0); // left open for the next form
    EXPECT_EQ(m.rc.running, 0);          // the form routine ends

    m.rc.running = 1;
    setPrintOption(o(), PrintOption::closeAfter);
    f64opprint(m.ec, m.rc, 2);
    EXPECT_EQ(i61isprinteropen(prn), 0);
    EXPECT_EQ(m.rc.lastStatementError, 0);
    EXPECT_EQ(m.rc.running, 0);
    EXPECT_FALSE(m.failed());
}

TEST_F(FormPrint, UnknownSubOpsAreErrors)
{
    f64opprint(m.ec, m.rc, 4);
    EXPECT_TRUE(m.failed());
    EXPECT_EQ(m.messageNumber(), 2504);
    f64unused();
    EXPECT_EQ(f64linkcheck(), 219020708);
}

// --- the print set of a form ------------------------------------------------------------------

TEST_F(FormPrint, AFormsOwnPrintSetIsUsedAndPutBackAtTheEnd)
{
    UserSettings& s = gCommonState->settings;
    s.printSets[0].name = padded<18>("DEFAULT");
    s.printSets[1] = s.printSets[0];
    s.printSets[1].name = padded<18>("WIDE");
    s.printSets[1].printer = padded<64>((dir_ / "wide.txt").string());
    s.printSetCount = 2;
    s.currentPrintSet = 1;

    o().set(FormOption::printForm);
    pushStr("WIDE");
    f61opoption(m.ec, m.rc, 18, 0, m.rc.formScreen.window.noKeyLabels);
    EXPECT_TRUE(printOption(o(), PrintOption::ownSet));
    EXPECT_EQ(trimmed(o().printSetSave), "DEFAULT");
    EXPECT_EQ(s.currentPrintSet, 2);
    EXPECT_NE(i61isprinteropen(s.printSets[1].printer), 0);

    f64opprint(m.ec, m.rc, 3); // the form's own set: nothing more to open
    EXPECT_EQ(i61isprinteropen(padded<64>("prn")), 0);

    setPrintOption(o(), PrintOption::closeAfter);
    f64opprint(m.ec, m.rc, 2);
    EXPECT_EQ(s.currentPrintSet, 1);
    EXPECT_EQ(i61isprinteropen(s.printSets[1].printer), 0);
    EXPECT_TRUE(fs::exists(dir_ / "wide.txt"));
    EXPECT_EQ(m.rc.lastStatementError, 0);
    EXPECT_EQ(m.stack(), "");
}

TEST_F(FormPrint, AnOwnPrintSetWhosePrinterFailsReports16070)
{
    UserSettings& s = gCommonState->settings;
    s.printSets[0].printer = padded<64>((dir_ / "missing" / "x.txt").string());
    o().set(FormOption::printForm);
    pushStr("DEFAULT");
    f61opoption(m.ec, m.rc, 18, 0, m.rc.formScreen.window.noKeyLabels);
    EXPECT_TRUE(printOption(o(), PrintOption::failed));
    setPrintOption(o(), PrintOption::closeAfter);
    f64opprint(m.ec, m.rc, 2);
    EXPECT_EQ(m.rc.lastStatementError, msg::kPrinterNotAvailable);
}

// --- a printed form run as a program ------------------------------------------------------------

// A form of 3 rows with a text and an input field, printed and closed.
TEST_F(FormPrint, APrintedFormPrintsItsTextsAndValues)
{
    const std::string source = R"(.module KORVAL TEST MAIN
.kind form
.frame 4
name:   .literal "Smith"
title:  .literal "Name:"
        load.lit name
        store.var 1
        load.int 0
        load.int 2
        display.13
        formopt.14
        formopt.24
        formprint.3
        load.int 40
        load.int 3
        display.1
        display.3
        layout.text title 1 1:0
        display.10
        load.ref 1
        layout.field 1:2 8:10 0:0
        display.10
        display.11
        formprint.1
        formprint.2
        load.int 7
        control.endblock
)";
    interp::Machine machine(source);
    ASSERT_TRUE(machine.run()) << machine.loadError();
    EXPECT_FALSE(machine.failed()) << machine.message();
    EXPECT_EQ(machine.stack(), "null"); // the next page: none; the routine ended at the end of print
    EXPECT_EQ(machine.rc.lastStatementError, 0);
    EXPECT_EQ(printed(), "Name:\n       Smith\n");
}

// On a screen a printed form opens its window with the frame's title, and
// its texts go into the print image, not onto the screen.
class PrintedFormScreen : public ScreenTest { };

TEST_F(PrintedFormScreen, TheWindowOpensWithItsTitleAndTheTextsAreNotShown)
{
    ASSERT_TRUE(open());
    ::unsetenv("TALMA_PRINT_DIR"); // no print queue: the print fails
    const std::string source = R"(.module KORVAL TEST MAIN
.kind form
.frame 4
title:  .literal "Invoice"
text:   .literal "Smith"
        load.int 0
        load.int 2
        display.13
        formopt.14
        load.lit title
        formopt.10
        load.int 20
        load.int 2
        display.1
        display.3
        layout.text text 1 1:0
        display.10
        display.11
        formprint.2
        control.endblock
)";
    interp::Machine m(source);
    ASSERT_TRUE(m.run()) << m.loadError();
    EXPECT_FALSE(m.failed()) << m.message();
    PrintImageLine line{};
    f64imageline(f64image(m.rc), 1, line);
    EXPECT_EQ(trimmed(line), "Smith");
    std::string screen;
    for (int r = 1; r <= 24; ++r) screen += row(r) + "\n";
    EXPECT_NE(screen.find("Invoice"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Smith"), std::string::npos) << screen;
    EXPECT_EQ(m.rc.lastStatementError, msg::kPrinterNotAvailable);
}

} // namespace
