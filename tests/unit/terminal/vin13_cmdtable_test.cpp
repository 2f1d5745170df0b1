/*
 * Tests the functions that take a command line apart, each without an editor or a screen. The
 * inputs are blank-filled character arrays with the length in use passed separately, or a
 * fixed-width settings field. Recognition and the argument readers share a position that counts
 * from 1 and that recognition moves to the place where the arguments start. Most cases are table
 * rows, so a new word or limit is tested by adding a row.
 */
#include "vin13_cmdtable.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace {

using enum EditorCommand;

struct Recognised {
    EditorCommand code;
    std::int16_t position; // where the arguments start
};

// The array is filled with blanks first, so nothing undefined lies behind the text. The position
// is both input and result: it starts at column 1 and comes back behind the command.
Recognised recognise(std::string_view line)
{
    std::array<char, 141> text;
    text.fill(' ');
    line.copy(text.data(), text.size());
    std::int16_t position = 1;
    const EditorCommand code = i13recognise(text, static_cast<std::int16_t>(line.size()), position);
    return {code, position};
}

// The whole recognition table: symbols, full names, abbreviations and the
// words that are ambiguous or too long.
TEST(EditorCommandWords, RecognitionTable)
{
    // An abbreviation needs enough letters to be unique: RE could be RED, RESET or REPLACE, while
    // RA is enough for RAND. Single letters are refused throughout, even J, which begins one name
    // in this table. After a word one blank is passed too, so "PU 3" gives 4, the column of the 3;
    // after a symbol it is not, so "- 3" gives 2. The position also moves past words that are not
    // recognised: BOTTOMS gives 8.
    const struct {
        std::string_view line;
        EditorCommand code;
        std::int16_t position;
    } cases[] = {
        {"B", none, 2},          {"BO", bottom, 3},
        {"BOTTOM", bottom, 7},   {"BOTTOMS", none, 8},
        {"bottom", bottom, 7},   {"C", none, 2},
        {"CH /a/b/", change, 4}, {"CL", close, 3},
        {"CLOSE", close, 6},     {"RE", none, 3},
        {"RED", red, 4},         {"RES", reset, 4},
        {"REP", replace, 4},     {"RA", rand, 3},
        {"RI", right, 3},        {"R", none, 2},
        {"S", none, 2},          {"SW", switchPrefix, 3},
        {"SY", sysedit, 3},      {"SP", splitt, 3},
        {"SPLITT", splitt, 7},   {"SPLIT", splitt, 6},
        {"JOIN", join, 5},       {"J", none, 2},
        {"JO", join, 3},         {"P", none, 2},
        {"PU 3", put, 4},        {"PR", print, 3},
        {"G", none, 2},          {"GE x", get, 4},
        {"T", none, 2},          {"TO", top, 3},
        {"U", none, 2},          {"UP 5", up, 4},
        {"D", none, 2},          {"DO", down, 3},
        {"L", none, 2},          {"LE", left, 3},
        {"N", none, 2},          {"NU", number, 3},
        {"W", none, 2},          {"WR ON", wrap, 4},
        {"X", none, 2},          {"XE", xedit, 3},
        {"V", none, 2},          {"VE", ved, 3},
        {"VI", vi, 3},           {"VIM", none, 4},
        {"+5", plus, 2},         {"+", plus, 2},
        {"- 3", minus, 2},       {"-/abc", searchBack, 3},
        {"/abc/", search, 2},    {"=", recall, 2},
        {"==", repeat, 3},       {"  == x", repeat, 5},
        {"HELP", none, 5},       {"1ABC", none, 5},
        {"", none, 1},           {"   ", none, 4},
        {"SYSEDITOR", none, 10}, {"ABCDEFGHIJK X", none, 13},
    };
    for (const auto& c : cases) {
        const Recognised got = recognise(c.line);
        EXPECT_EQ(got.code, c.code) << "'" << c.line << "'";
        EXPECT_EQ(got.position, c.position) << "'" << c.line << "'";
    }
}

TEST(EditorCommandWords, NamesByFirstLetterAndTheSingleLetterEntry)
{
    // Returns all 8 characters, so the blanks that fill up the name are compared too.
    const auto name = [](std::int16_t code, char letter) {
        const std::array<char, 8> n = i13commandname(code, letter);
        return std::string(n.begin(), n.end());
    };
    EXPECT_EQ(name(11, 'B'), "BOTTOM  ");
    EXPECT_EQ(name(11, 'b'), "BOTTOM  ");
    // A name is looked up in the list of its first letter, so a valid code with another letter
    // gives blanks, not an error.
    EXPECT_EQ(name(11, 'C'), "        "); // not in the list of C
    EXPECT_EQ(name(20, 'S'), "        "); // no command has code 20
    EXPECT_EQ(name(32, 'B'), "B       ");
    EXPECT_EQ(name(32, 'X'), "X       ");
    EXPECT_EQ(name(32, 'C'), "        ");
    EXPECT_EQ(name(27, 'S'), "SYSEDIT ");
}

TEST(EditorCommandWords, RestrictedModeKeepsTheViewingCommands)
{
    // A true result means that the command may run in restricted mode. PUT and PRINT belong here
    // because they only read the text, whereas GET, which inserts lines, is in the second list. A
    // command added to the recognition table belongs in one of the two lists.
    for (const EditorCommand c : {put, recall, repeat, print, close, search, searchBack, top, bottom, up,
                                  minus, down, plus, left, right}) {
        EXPECT_TRUE(i13restricted(c)) << static_cast<int>(c);
    }
    for (const EditorCommand c : {get, change, reset, switchPrefix, red, xedit, replace, ved, number, wrap,
                                  sysedit, vi, rand, splitt, join, none}) {
        EXPECT_FALSE(i13restricted(c)) << static_cast<int>(c);
    }
}

struct Number {
    bool ok;
    std::int16_t value;
};

// Returns the value together with the result, because the value is defined for refused input too:
// 12x gives 12 and 12345 gives its first four digits.
Number readNumber(std::string_view line, std::int16_t defaultValue, bool app)
{
    std::array<char, 141> text;
    text.fill(' ');
    line.copy(text.data(), text.size());
    std::int16_t position = 1;
    std::int16_t value = 0;
    const bool ok =
        i13readnumber(text, static_cast<std::int16_t>(line.size()), position, defaultValue, app, value);
    return {ok, value};
}

TEST(EditorCommandWords, NumberArguments)
{
    // Text that does not start with a digit is no error: the default 7 is returned and the word is
    // left for the next reader. APP gives -1, but only where the caller allows it and at least
    // three letters are typed. 0 is accepted, so a caller that needs at least 1 has to check that
    // itself.
    const struct {
        std::string_view line;
        bool app;
        bool ok;
        std::int16_t value;
    } cases[] = {
        {"", false, true, 7},      {"  12", false, true, 12},     {"12 rest", false, true, 12},
        {"12x", false, false, 12}, {"12345", false, false, 1234}, {"abc", false, true, 7},
        {"APP", true, true, -1},   {"append", true, true, -1},    {"ap", true, true, 7},
        {"APP", false, true, 7},   {"0", false, true, 0},
    };
    for (const auto& c : cases) {
        const Number got = readNumber(c.line, 7, c.app);
        EXPECT_EQ(got.ok, c.ok) << "'" << c.line << "'";
        EXPECT_EQ(got.value, c.value) << "'" << c.line << "'";
    }
}

TEST(EditorCommandWords, FileNames)
{
    const auto read = [](std::string_view line, std::string& name) {
        std::array<char, 141> text;
        text.fill(' ');
        line.copy(text.data(), text.size());
        std::int16_t position = 1;
        std::array<char, 64> field{};
        const bool ok = i13readfilename(text, static_cast<std::int16_t>(line.size()), position, field);
        name.assign(field.begin(), field.end());
        // Cuts the blanks that fill up the field. For a field of blanks only, find_last_not_of
        // gives npos, and npos + 1 is 0, so the whole name is erased.
        name.erase(name.find_last_not_of(' ') + 1);
        return ok;
    };
    std::string name;
    EXPECT_TRUE(read("  out.txt 3", name));
    EXPECT_EQ(name, "out.txt");
    EXPECT_TRUE(read("'my file.txt' APP", name));
    EXPECT_EQ(name, "my file.txt");
    EXPECT_FALSE(read("'no end", name));
    // A name longer than the 64-character field is cut and still accepted.
    EXPECT_TRUE(read(std::string(70, 'f'), name));
    EXPECT_EQ(name, std::string(64, 'f'));
}

TEST(EditorCommandWords, OnlyAPlainProgramNameIsAnEditor)
{
    const auto program = [](std::string_view setting, std::string& word) {
        std::array<char, 40> field;
        field.fill(' ');
        setting.copy(field.data(), field.size());
        std::array<char, 40> out{};
        // A call that left the length at -1 would make assign throw, so the length has to be set
        // on refusal as well, namely to 0.
        std::int16_t length = -1;
        const bool ok = i13editorprogram(field, out, length);
        word.assign(out.data(), static_cast<std::size_t>(length));
        return ok;
    };
    std::string word;
    EXPECT_TRUE(program("NOTEPAD", word));
    EXPECT_EQ(word, "NOTEPAD");
    // Blanks around the word are dropped, but one inside it is refused, since the word must be a
    // program without arguments. Besides letters and digits, the accepted words here use only / .
    // - _ and +.
    EXPECT_TRUE(program("  /usr/bin/vim.basic ", word));
    EXPECT_EQ(word, "/usr/bin/vim.basic");
    EXPECT_TRUE(program("my-ed_2+x", word));
    for (const std::string_view bad :
         {"", "   ", "vi -n", "vi;rm", "$(evil)", "ed|x", "e'd", "a\"b", "ed&", "~/ed"}) {
        EXPECT_FALSE(program(bad, word)) << "'" << bad << "'";
        EXPECT_EQ(word, "");
    }
}

} // namespace
