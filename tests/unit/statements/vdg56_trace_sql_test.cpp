// The execution trace of a program with embedded SQL, compared line by line
// with a golden file. The header's date and time and the parse ids (they
// carry the connection's session id) are shown as placeholders; trailing
// blanks do not count. TALMA_UPDATE_GOLDEN=1 writes the file anew.
#include "sql_fixture.h"

#include <cstdlib>

#include "vdg56_trace.h"

namespace {

using sqltest::module;
using sqltest::SqlProgram;

// The path comes from __FILE__, so the golden directory is the one beside this source, and an
// update writes into the source tree.
std::filesystem::path goldenFile(std::string_view name)
{
    return std::filesystem::path(__FILE__).parent_path() / "golden" / name;
}

std::string normalized(std::string line)
{
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Trailing blanks are gone by now, so the length is the header's own: 3 for the opening, 8 for
    // the date, 1 blank, 8 for the time and 3 for the end make 23.
    if (line.starts_with("** ") && line.size() == 23) return "** <date> <time> **";
    if (line.starts_with("PID=")) return "PID=<parse id>";
    return line;
}

// A file that cannot be opened gives no lines, just as an empty one does; compareWithGolden takes
// either for a missing golden file.
std::vector<std::string> readLines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Only the trace is normalized, not the golden file, so a golden line edited by hand must already
// hold the placeholders and no trailing blanks.
void compareWithGolden(const std::vector<std::string>& trace, std::string_view name)
{
    std::vector<std::string> got;
    for (const std::string& line : trace) got.push_back(normalized(line));
    const auto file = goldenFile(name);
    if (const char* update = std::getenv("TALMA_UPDATE_GOLDEN"); update != nullptr && *update == '1') {
        std::ofstream out(file);
        for (const std::string& line : got) out << line << "\n";
        return;
    }
    const std::vector<std::string> want = readLines(file);
    ASSERT_FALSE(want.empty()) << "no golden file " << file;
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        EXPECT_EQ(i < got.size() ? got[i] : "<none>", i < want.size() ? want[i] : "<none>")
            << "line " << i + 1;
    }
}

TEST_F(SqlProgram, TraceOfStatementsValuesAndReturnCodes)
{
    auto& m = run(module("MAIN", R"(
upd:    .literal "UPDATE PARTS SET PRICE = 0.30 WHERE ID = 1"
sel:    .literal "SELECT NAME, PRICE INTO :n, :p FROM PARTS WHERE ID = :id"
user:   .literal "CREATE USER NEWBIE PASSWORD Secret7 RESOURCE"
alter:  .literal "ALTER PASSWORD 'old one' TO new1"
        load.marker 1
        load.lit upd
        sql.5
        load.ref 601
        load.ref 602
        load.int 1
        load.int 3
        load.lit sel
        sql.26
        load.ref 601
        load.ref 602
        load.int 9
        load.int 3
        load.lit sel
        sql.26
        load.lit user
        sql.5
        load.lit alter
        sql.5
        control.endblock)",
                         8));
    ASSERT_FALSE(m.failed()) << m.message();
    d56traceclose(m.rc);
    const std::vector<std::string> trace = traceLines();
    // These checks see the raw lines, before normalized() changes them, and they still run when
    // the golden file is being written anew and nothing is compared with it.
    for (const std::string& line : trace) {
        EXPECT_LE(line.size(), 132u);
        EXPECT_EQ(line.find("Secret7"), std::string::npos);
        EXPECT_EQ(line.find("old one"), std::string::npos);
        EXPECT_EQ(line.find("new1"), std::string::npos);
    }
    compareWithGolden(trace, "sql_trace.txt");
}

TEST_F(SqlProgram, TraceMasksPasswordsByTheStatementsTokens)
{
    auto& m = run(module("MAIN", R"(
a:      .literal "CREATE USER NEWBIE PASSWORD 'it''s Secret2' RESOURCE"
b:      .literal "ALTER PASSWORD\tSecret3\nTO 'x''Secret4'"
c:      .literal "CONNECT X IDENTIFIED\tBY Secret5"
d:      .literal "SELECT 'PASSWORD' INTO :x FROM PARTS WHERE NAME = 'Secret6'"
        load.marker 1
        load.lit a
        sql.5
        load.lit b
        sql.5
        load.lit c
        sql.5
        load.lit d
        sql.5
        control.endblock)",
                         8));
    d56traceclose(m.rc);
    std::string all;
    for (const std::string& line : traceLines()) all += line + "\n";
    // The text "s Secret" is what would remain if masking ended at the doubled quote in 'it''s
    // Secret2' instead of at the closing one.
    for (const char* secret : {"Secret2", "s Secret", "Secret3", "Secret4", "Secret5"})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
    // This also proves that something was traced: an empty trace would pass every search above.
    EXPECT_NE(all.find("Secret6"), std::string::npos)
        << "a literal that follows the word PASSWORD in quotes stays";
}

TEST_F(SqlProgram, ProgramTraceRecordsAreWrittenOnlyWhileTheTraceIsOpen)
{
    const std::string literals = R"(
a:      .literal "abc"
b:      .literal "defgh")";
    const std::string code = R"(
        load.int 5
        load.lit a
        load.int 2
        load.lit b
        load.int 2
        stmt.tracewrite
        control.endblock)";
    run(module("MAIN", literals + code));
    EXPECT_TRUE(traceLines().empty() || traceLines()[0] != "defabc  ");
    // With the old file gone, the three lines counted below can only come from the second run.
    std::filesystem::remove(folder / "talma.prot");
    auto& m = run(module("MAIN", literals + "\n        load.marker 2" + code));
    d56traceclose(m.rc);
    const auto lines = traceLines();
    // Mark 1 asks for the call trace: the header, the line of the module,
    // then the record: values in the order popped, each cut or filled to its
    // length.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], " KORVAL.TEST.MAIN");
    // The count 2 is on top of the stack, then each value with its length below it: "defgh" cut to
    // 2 gives "de", "abc" filled to 5 gives "abc" and two blanks.
    EXPECT_EQ(lines[2], "deabc  ");
}

} // namespace
