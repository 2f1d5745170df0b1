// Print output: pages with margins, header and footer lines and their
// fields, page breaks, the three wrap modes, the job's life from open to
// close, and the members without a caller. The printed files come from a
// temporary print queue; the page-geometry cases compare them with the
// golden files in golden/ (TALMA_UPDATE_GOLDEN=1 writes them anew).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

#include "testkit/text_helpers.h"
#include "common_state.h"
#include "rt.h"
#include "vin02_commonstate.h"
#include "vin06_sets.h"
#include "vin08_assign.h"
#include "vin61_print.h"

namespace {

namespace fs = std::filesystem;

using testkit::contents;
using testkit::padded;
using testkit::trimmed;

struct Geometry {
    std::int32_t length = 65;
    std::int32_t width = 75;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
};

class Print : public testing::Test {
public:
    void SetUp() override
    {
        i02initstate(gCommonState);
        std::string pattern = (fs::temp_directory_path() / "vin61-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directory(dir_ / "queue");
        ::setenv("TALMA_PRINT_DIR", (dir_ / "queue").c_str(), 1);
        UserSettings& s = gCommonState->settings;
        s.printSetCount = 0;
        i06newprintset();
        i08namedformat(s.dateFormat, DateFormatKind::Iso);
        i08namedformat(s.timeFormat, DateFormatKind::Iso);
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
    static void geometry(const Geometry& g)
    {
        set().pageLength = g.length;
        set().pageWidth = g.width;
        set().topMargin = g.top;
        set().bottomMargin = g.bottom;
        set().leftMargin = g.left;
        set().rightMargin = g.right;
    }
    bool open(std::string_view destination = "prn")
    {
        std::uint8_t ok = 0;
        i61openprinter(padded<64>(destination), text_, ok);
        return ok == 1;
    }
    bool print(std::string_view line, std::int32_t spacing = 1, std::int32_t mode = 0)
    {
        std::uint8_t ok = 0;
        i61printwrap(line, static_cast<std::int16_t>(line.size()), spacing, mode, text_, ok);
        return ok == 1;
    }
    static void pageLine(std::string_view text, int line, int spacing, int kind)
    {
        i61setpageline(text, static_cast<std::int16_t>(text.size()), static_cast<std::int16_t>(line),
                       static_cast<std::int16_t>(spacing), static_cast<std::int16_t>(kind));
    }
    bool close()
    {
        std::uint8_t ok = 0;
        i61closeprinter(1, text_, ok);
        return ok == 1;
    }
    std::vector<fs::path> queued() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir_ / "queue")) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    // The one file of the queue, with today's date and the time as words.
    std::string printed() const
    {
        const std::vector<fs::path> files = queued();
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1) return {};
        std::array<char, 8> date{};
        std::array<char, 8> time{};
        RtGetDateTime(date, time);
        const std::string iso = std::string(date.data(), 4) + "-" + std::string(date.data() + 4, 2) + "-" +
                                std::string(date.data() + 6, 2);
        std::string text = contents(files[0]);
        text = std::regex_replace(text, std::regex(iso), "YYYY-MM-DD");
        return std::regex_replace(text, std::regex("[0-2][0-9]\\.[0-5][0-9]\\.[0-5][0-9]"), "HH.MM.SS");
    }
    std::string error() const { return trimmed(text_); }

    fs::path dir_;
    PrintErrorText text_{};
};

// --- golden print files over the page geometry -----------------------------------

struct GoldenCase {
    const char* file;
    Geometry geometry;
    std::function<void(Print&)> work;
};

void lines(Print& p, int from, int to, int spacing = 1)
{
    for (int i = from; i <= to; ++i) EXPECT_TRUE(p.print("line " + std::to_string(i), spacing));
}

const std::vector<GoldenCase>& goldenCases()
{
    static const std::vector<GoldenCase> cases = {
        // Top and bottom margins, a left margin, two header lines (the
        // date right, the second line cut to the usable width of 25), a
        // centred page number in the footer: seven text lines a page.
        {"print_page_break.txt",
         {12, 30, 1, 1, 2, 3},
         [](Print& p) {
             p.pageLine("$Report$$%D$", 1, 1, 0);
             p.pageLine(std::string(40, '='), 2, 1, 0);
             p.pageLine("$$- %P -$$", 1, 1, 1);
             lines(p, 1, 9);
         }},
        // Left and right margins that leave no width: one character a line.
        {"print_no_width.txt",
         {10, 20, 0, 0, 15, 10},
         [](Print& p) {
             p.pageLine("Title", 1, 1, 0);
             lines(p, 1, 2);
         }},
        // A left margin past the line: 255 blanks and one character.
        {"print_left_past_line.txt", {10, 400, 0, 0, 300, 0}, [](Print& p) { p.print("xyz"); }},
        // A page wider than a line: 256 characters at most, the right part
        // ending at position 256.
        {"print_wide_page.txt",
         {10, 400, 0, 0, 10, 0},
         [](Print& p) {
             p.pageLine("$L$$R$", 1, 1, 0);
             p.print(std::string(300, 'w'));
         }},
        // '$' parts longer than the width are cut to it; a page number that
        // does not fit before the line's end starts at position 1.
        {"print_long_parts.txt",
         {10, 10, 0, 0, 0, 0},
         [](Print& p) {
             p.pageLine("$abcdefghijklmnop$CENTRE-CENTRE$right-right-right$", 1, 1, 0);
             p.pageLine("$$mid$", 2, 1, 0);
             p.pageLine("%P", 3, 1, 0);
             i61setpagenumber(12345);
             p.print("body");
         }},
        // Spacing 4 ends the page: footer, the next page number, top margin,
        // header, then the text.
        {"print_spacing_4.txt",
         {20, 30, 2, 0, 0, 0},
         [](Print& p) {
             p.pageLine("$head$$%P$", 1, 1, 0);
             p.pageLine("$foot$", 1, 2, 1);
             lines(p, 1, 2);
             EXPECT_TRUE(p.print("new page", 4));
             EXPECT_TRUE(p.print("spaced 2", 2));
             EXPECT_TRUE(p.print("spaced 3", 3));
             EXPECT_TRUE(p.print("___", 0));
         }},
        // Without margins, header or footer a full page ends at its length,
        // and every page holds as many lines.
        {"print_bare_pages.txt", {3, 10, 0, 0, 0, 0}, [](Print& p) { lines(p, 1, 7); }},
        // The page number stops at 32767.
        {"print_last_page_number.txt",
         {3, 10, 0, 0, 0, 0},
         [](Print& p) {
             p.pageLine("$$$%P$", 1, 1, 0);
             i61setpagenumber(32766);
             lines(p, 1, 6);
         }},
        // Mode 1 continues a long text on further lines; mode 2 cuts it but
        // keeps the room of the whole text on the page.
        {"print_wrap_modes.txt",
         {6, 10, 0, 0, 1, 1},
         [](Print& p) {
             EXPECT_TRUE(p.print("abcdefghijklmnopqrstu", 1, 1));
             EXPECT_TRUE(p.print("one", 1, 0));
             EXPECT_TRUE(p.print("ABCDEFGHIJKLMNOPQRST", 1, 2));
         }},
        // The standard frame, with the date right and the page number right.
        {"print_default_frame.txt",
         {10, 40, 0, 0, 0, 0},
         [](Print& p) {
             i61defaultframe(padded<12>("SALES"));
             lines(p, 1, 6);
         }},
        // Date and time fields of a footer are filled in when it is printed.
        {"print_footer_fields.txt",
         {8, 40, 0, 0, 0, 0},
         [](Print& p) {
             p.pageLine("$%D$$%T$", 1, 1, 1);
             p.pageLine("$$$page %P$", 2, 1, 1);
             lines(p, 1, 3);
         }},
    };
    return cases;
}

TEST_F(Print, GoldenPrintFilesOverThePageGeometry)
{
    const bool update = [] {
        const char* v = std::getenv("TALMA_UPDATE_GOLDEN");
        return v != nullptr && *v == '1';
    }();
    for (const GoldenCase& c : goldenCases()) {
        SCOPED_TRACE(c.file);
        for (const fs::path& f : queued()) fs::remove(f);
        i61resetprint();
        geometry(c.geometry);
        ASSERT_TRUE(open()) << error();
        c.work(*this);
        EXPECT_TRUE(close()) << error();
        const std::string text = printed();
        const fs::path golden = fs::path(__FILE__).parent_path() / "golden" / c.file;
        if (update) {
            std::ofstream(golden, std::ios::binary) << text;
            continue;
        }
        EXPECT_EQ(text, contents(golden));
    }
}

// A page of 66 lines with margins 3 holds 58 text lines under one header and
// above one footer line; the next page begins with page number 2.
TEST_F(Print, FiftyEightLinesAPage)
{
    geometry({66, 75, 3, 3, 0, 0});
    pageLine("$page %P$", 1, 1, 0);
    pageLine("end of page", 1, 1, 1);
    ASSERT_TRUE(open());
    for (int i = 1; i <= 59; ++i) ASSERT_TRUE(print("text " + std::to_string(i)));
    ASSERT_TRUE(close());
    const std::string text = printed();
    const std::size_t ff = text.find('\f');
    ASSERT_NE(ff, std::string::npos);
    const std::string first = text.substr(0, ff);
    const std::string second = text.substr(ff + 1);
    EXPECT_NE(first.find("page  1\n"), std::string::npos); // the number goes where the P was
    EXPECT_NE(first.find("text 58\nend of page\n"), std::string::npos);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 63); // 3 + 1 + 58 + 1
    EXPECT_EQ(second.rfind("\n\n\npage  2\ntext 59\n", 0), 0u);
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 63); // the close ends the page too
}

// "$$$%P$" puts page 12 at positions 74 and 75 of a width of 75.
TEST_F(Print, PageNumberAtTheRightEnd)
{
    geometry({65, 75, 0, 0, 0, 0});
    pageLine("$$$%P$", 2, 1, 1);
    ASSERT_TRUE(open());
    i61setpagenumber(12);
    ASSERT_TRUE(print("x"));
    ASSERT_TRUE(close());
    const std::string text = printed();
    const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(last, std::string(73, ' ') + "12\n");
}

TEST_F(Print, ReopeningKeepsThePageAndAnotherDestinationClosesTheFirst)
{
    geometry({10, 20, 0, 0, 0, 0});
    ASSERT_TRUE(open());
    pageLine("$$$p%P$", 1, 1, 1);
    i61setpagenumber(7);
    ASSERT_TRUE(print("one"));
    ASSERT_TRUE(open()); // the same destination: nothing happens
    EXPECT_EQ(i61isprinteropen(padded<64>("prn")), static_cast<std::uint8_t>(PrintStatus::printed));
    EXPECT_EQ(gCommonState->print.pageNumber, 7);
    ASSERT_TRUE(print("two"));
    const fs::path other = dir_ / "other.txt";
    ASSERT_TRUE(open(other.string())); // closes prn, footer first
    EXPECT_EQ(i61isprinteropen(padded<64>("prn")), 0);
    EXPECT_EQ(i61isprinteropen(padded<64>(other.string())), static_cast<std::uint8_t>(PrintStatus::open));
    EXPECT_EQ(gCommonState->print.pageNumber, 1);
    EXPECT_EQ(printed(), "one\ntwo\n\n\n\n\n\n\n\n" + std::string(17, ' ') + "p 7\n");
    ASSERT_TRUE(print("three"));
    ASSERT_TRUE(close());
    EXPECT_EQ(contents(other), "three\n"); // the reset cleared the footer
    EXPECT_EQ(i61isprinteropen(padded<64>(other.string())), 0);
}

TEST_F(Print, ClosingPrintsTheFooterAndResets)
{
    geometry({6, 20, 0, 0, 0, 0});
    pageLine("head", 1, 1, 0);
    pageLine("foot", 1, 1, 1);
    ASSERT_TRUE(open());
    EXPECT_EQ(i61isprinteropen(padded<64>("prn")), static_cast<std::uint8_t>(PrintStatus::open));
    ASSERT_TRUE(print("body"));
    EXPECT_EQ(i61bodylines(), 1);
    EXPECT_EQ(i61linesleft(), 3);
    ASSERT_TRUE(close());
    EXPECT_EQ(printed(), "head\nbody\n\n\n\nfoot\n");
    const PrintJobState& j = gCommonState->print;
    EXPECT_EQ(j.state, PrintStatus::closed);
    EXPECT_EQ(j.lineCount, 0);
    EXPECT_EQ(j.header.lengths[0], 0);
    EXPECT_EQ(j.destination, padded<64>(""));
    // Closing with nothing open fails nothing.
    EXPECT_TRUE(close());
    EXPECT_EQ(error(), "");
}

TEST_F(Print, RefusedRequestsPrintNothing)
{
    EXPECT_FALSE(print("nothing open"));
    EXPECT_EQ(error(), "no print destination open");
    std::uint8_t ok = 1;
    i61printline(std::string_view("x"), 1, 1, text_, ok);
    EXPECT_EQ(ok, 0);
    ASSERT_TRUE(open());
    ASSERT_TRUE(print("first"));
    const PrintJobState before = gCommonState->print;
    struct Case {
        std::int32_t spacing;
        std::int32_t mode;
        std::string_view why;
    };
    for (const Case c : {Case{5, 0, "invalid line spacing"}, Case{-1, 0, "invalid line spacing"},
                         Case{1, 3, "invalid print mode"}, Case{1, -1, "invalid print mode"}}) {
        EXPECT_FALSE(print("never", c.spacing, c.mode));
        EXPECT_EQ(error(), c.why);
        EXPECT_EQ(gCommonState->print.lineCount, before.lineCount);
    }
    i61printline(std::string_view("x"), 1, 9, text_, ok); // a control the library refuses
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(error(), "invalid carriage control");
    ASSERT_TRUE(close());
    EXPECT_EQ(printed(), "first\n");
    // A destination that cannot be opened leaves no job.
    EXPECT_FALSE(open((dir_ / "no" / "such").string()));
    EXPECT_EQ(error(), "No such file or directory");
    EXPECT_EQ(gCommonState->print.state, PrintStatus::closed);
}

TEST_F(Print, PageLinesThatAreRefusedChangeNothing)
{
    pageLine("kept", 1, 2, 0);
    const PrintJobState before = gCommonState->print;
    pageLine("x", 0, 1, 0);
    pageLine("x", 4, 1, 0);
    pageLine("x", 1, 0, 0);
    pageLine("x", 1, 4, 0);
    pageLine("x", 1, 1, 2);
    i61setpageline(std::string_view("x"), 0, 1, 1, 0);
    i61setpageline(std::string_view("x"), -3, 1, 1, 0);
    const PrintJobState& after = gCommonState->print;
    EXPECT_EQ(after.header.lines, before.header.lines);
    EXPECT_EQ(after.header.lengths, before.header.lengths);
    EXPECT_EQ(after.header.spacings, before.header.spacings);
    EXPECT_EQ(trimmed(after.header.lines[0]), "kept");
    EXPECT_EQ(after.header.spacings[0], 2);
}

TEST_F(Print, PageLineForms)
{
    geometry({65, 20, 0, 0, 2, 0}); // L 2, W 18
    struct Case {
        std::string_view text;
        std::string line;
    };
    const std::string sp2(2, ' ');
    for (const Case& c :
         {Case{"plain", sp2 + "plain"}, Case{"$left$", sp2 + "left"},
          Case{"$$mid$", std::string(9, ' ') + "mid"}, Case{"$$$right$", std::string(15, ' ') + "right"},
          Case{"$a$b$c$", sp2 + "a" + std::string(7, ' ') + "b" + std::string(8, ' ') + "c"},
          Case{"$abc", sp2 + "ab"}, Case{"$", " "}, Case{"$$$$", " "}, Case{"$ $", "   "}}) {
        pageLine(c.text, 1, 1, 0);
        const PageLines& h = gCommonState->print.header;
        EXPECT_EQ(std::string(h.lines[0].data(), static_cast<std::size_t>(h.lengths[0])), c.line) << c.text;
    }
}

TEST_F(Print, AFieldBelongsToTheLinePreparedLastThatHoldsIt)
{
    pageLine("a %P", 1, 1, 0);
    pageLine("b %P", 2, 1, 1);
    const PrintJobState& j = gCommonState->print;
    EXPECT_EQ(j.pageField.kind, 1);
    EXPECT_EQ(j.pageField.line, 2);
    EXPECT_EQ(j.pageField.column, 4);
    EXPECT_EQ(trimmed(j.footer.lines[1]), "b");
    // Preparing the line anew without the field drops it: the new text is
    // not overwritten by a page number.
    pageLine("plain text", 2, 1, 1);
    EXPECT_EQ(j.pageField.line, 0);
    geometry({4, 20, 0, 0, 0, 0});
    ASSERT_TRUE(open());
    ASSERT_TRUE(print("x"));
    ASSERT_TRUE(close());
    EXPECT_EQ(printed(), "a\nx\n\nplain text\n");
}

TEST_F(Print, PrintFooterAndItsClearFlag)
{
    geometry({5, 20, 0, 0, 0, 0});
    pageLine("H", 1, 1, 0);
    pageLine("F", 1, 1, 1);
    ASSERT_TRUE(open());
    ASSERT_TRUE(print("x"));
    i61printfooter(1);
    EXPECT_EQ(gCommonState->print.footer.lengths[0], 0);
    EXPECT_EQ(gCommonState->print.header.lengths[0], 0);
    ASSERT_TRUE(close()); // nothing left to print at the close
    EXPECT_EQ(printed(), "H\nx\n\n\nF\n");
}

TEST_F(Print, SendingALineAsItIs)
{
    geometry({5, 20, 0, 0, 4, 0});
    ASSERT_TRUE(open());
    std::uint8_t ok = 0;
    for (const auto& [text, control] : {std::pair<std::string_view, int>{"no margin", 0}, {"second", 2}}) {
        i61printline(text, static_cast<std::int16_t>(text.size()), control, text_, ok);
        ASSERT_EQ(ok, 1);
    }
    EXPECT_EQ(gCommonState->print.state, PrintStatus::printed);
    EXPECT_EQ(gCommonState->print.lineCount, 0);
    // The page is not in progress: the footer is printed where the paper is.
    pageLine("F", 1, 1, 1);
    ASSERT_TRUE(close());
    EXPECT_EQ(printed(), "no margin\n\nsecond\n    F\n");
}

TEST_F(Print, MembersWithoutACaller)
{
    geometry({8, 20, 1, 0, 0, 0});
    pageLine("H", 1, 1, 0);
    ASSERT_TRUE(open());
    std::uint8_t ok = 0;
    i61blanklines(2, text_, ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(i61bodylines(), 2);
    EXPECT_EQ(i61linesleft(), 4);
    ASSERT_TRUE(print("a"));
    // Three lines fit; five do not, but fit on an empty page (6 lines).
    i61keeptogether(3, text_, ok);
    EXPECT_EQ(gCommonState->print.pageNumber, 1);
    i61keeptogether(7, text_, ok); // more than a page: no new page
    EXPECT_EQ(gCommonState->print.pageNumber, 1);
    i61keeptogether(5, text_, ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(gCommonState->print.pageNumber, 2);
    ASSERT_TRUE(print("b"));
    i61markpageended();
    EXPECT_EQ(gCommonState->print.state, PrintStatus::pageEnded);
    ASSERT_TRUE(close());
    EXPECT_EQ(printed(), "\nH\n\n\na\n\f\nH\nb\n");
    EXPECT_FALSE(i61nopending());

    i61storegeometry(40, 50, 1, 2, 3, 4);
    const PrintParamSet& s = set();
    EXPECT_EQ(
        (std::array{s.pageLength, s.pageWidth, s.topMargin, s.bottomMargin, s.leftMargin, s.rightMargin}),
        (std::array{40, 50, 1, 2, 3, 4}));
    std::array<char, 64> name{};
    i61printername(name);
    EXPECT_EQ(name, padded<64>("prn"));
    i61setpagenumber(0);
    EXPECT_EQ(gCommonState->print.pageNumber, 1);
    i61setpagenumber(40000);
    EXPECT_EQ(gCommonState->print.pageNumber, 32767);
    // Keeping lines together needs an open destination.
    i61keeptogether(1, text_, ok);
    EXPECT_EQ(ok, 0);
}

TEST_F(Print, WithoutAPrintSetTheDefaultsServe)
{
    gCommonState->settings.printSetCount = 0;
    gCommonState->settings.currentPrintSet = 0;
    std::array<char, 64> name{};
    i61printername(name);
    EXPECT_EQ(name, padded<64>("prn"));
    EXPECT_EQ(i61linesleft(), 65);
    i61storegeometry(1, 1, 1, 1, 1, 1); // no set to store into
    ASSERT_TRUE(open());
    ASSERT_TRUE(print(std::string(80, 'z')));
    ASSERT_TRUE(close());
    EXPECT_EQ(printed(), std::string(75, 'z') + "\n");
}

} // namespace
