/*
 * Checks the product's identification text and what is derived from it: fields as text, as numbers
 * and as blank-padded copies, by a field argument and by one routine per field, and the version
 * line shown to users. The text is state shared by the whole process, and the expected values are
 * those of the built-in one. The test that replaces it therefore keeps a copy and puts it back at
 * its end; otherwise tests running later would see another version.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "version.h"
#include "vin92_versionline.h"

namespace {

std::string copied(VersionField field, std::size_t width)
{
    // The # filling makes visible any column the copy leaves unwritten; the whole width must be
    // overwritten.
    std::string buffer(width, '#');
    versioncopy(field, buffer);
    return buffer;
}

TEST(Version, FieldsOfTheIdentification)
{
    EXPECT_EQ(versionstr(VersionField::ident).size(), 76u);
    EXPECT_EQ(versionstr(VersionField::prodname), "Korval");
    EXPECT_EQ(versionstr(VersionField::majminor), "13.01");
    EXPECT_EQ(versionstr(VersionField::full), "13.01.00");
    EXPECT_EQ(versionstr(VersionField::release), "13.01.00");
    EXPECT_EQ(versionstr(VersionField::date), "2004-05-26");
    // The built-in text has no fourth component: as text it is empty, as a number 0.
    EXPECT_EQ(versionstr(VersionField::fourth), "");
    EXPECT_EQ(versionnum(VersionField::major), 13);
    EXPECT_EQ(versionnum(VersionField::minor), 1);
    EXPECT_EQ(versionnum(VersionField::correction), 0);
    EXPECT_EQ(versionnum(VersionField::fourth), 0);
    EXPECT_EQ(versionnum(VersionField::build), 1472);
}

TEST(Version, CopiesPadOrCut)
{
    // "13.01" has 5 characters, so a width of 8 adds 3 blanks. The next check cuts the 8
    // characters of "13.01.00" to 4, and the last accepts a buffer of no length.
    EXPECT_EQ(copied(VersionField::majminor, 8), "13.01   ");
    EXPECT_EQ(copied(VersionField::release, 4), "13.0");
    EXPECT_EQ(copied(VersionField::prodname, 0), "");
}

TEST(Version, TheRoutinesByField)
{
    struct Case {
        const char* name;
        std::string_view (*text)();
        void (*copy)(std::span<char>);
        std::string_view expected;
    };
    // The ident row has no fixed text to compare with; it checks that the routines agree with
    // versionstr.
    const std::vector<Case> cases = {
        {"ident", versionidentstr, versionidentcopy, versionstr(VersionField::ident)},
        {"prodname", versionprodnamestr, versionprodname, "Korval"},
        {"major", versionmajorstr, versionmajor, "13"},
        {"minor", versionminorstr, versionminor, "01"},
        {"correction", versioncorrectionstr, versioncorrection, "00"},
        {"fourth", versionfourthstr, versionfourth, ""},
        {"build", versionbuildstr, versionbuild, "1472"},
        {"majminor", versionmajminorstr, versionmajminor, "13.01"},
        {"full", versionfullstr, versionfull, "13.01.00"},
        {"release", versionreleasestr, versionrelease, "13.01.00"},
        {"date", versiondatestr, versiondate, "2004-05-26"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text(), c.expected) << c.name;
        // 80 columns exceed the longest field, the 76 of the identification, so each copy has to
        // pad: that one by 4 blanks, "13" by 78.
        std::string buffer(80, '#');
        c.copy(buffer);
        EXPECT_EQ(buffer, std::string(c.expected) + std::string(80 - c.expected.size(), ' ')) << c.name;
    }
    EXPECT_EQ(versionmajornum(), 13);
    EXPECT_EQ(versionminornum(), 1);
    EXPECT_EQ(versioncorrectionnum(), 0);
    EXPECT_EQ(versionfourthnum(), 0);
    EXPECT_EQ(versionbuildnum(), 1472);
}

TEST(Version, ReplacingTheIdentification)
{
    // This must be a copy: a view could show the replaced text once versionsetident has run.
    const std::string original(versionidentstr());
    // The prefix has 19 characters, so the replaceable part begins at column 19 counted from 0.
    EXPECT_EQ(versionidentprefix(), "!Product-Ident:@(#)");
    // A text with another prefix changes nothing.
    EXPECT_NE(versionsetident("!Other-Ident:@(#)   Korval 14.02.03"), 0);
    EXPECT_EQ(versionidentstr(), original);
    // The same prefix: the rest replaces columns 19 on, blank-padded, and
    // the fields follow it (a fourth component after a third dot).
    EXPECT_EQ(versionsetident("!Product-Ident:@(#)Vexor              14.02.03.7   88    Date 2026-12-16"), 0);
    // The text passed in is shorter than 76 characters; the unchanged size shows the padding.
    EXPECT_EQ(versionidentstr().size(), 76u);
    EXPECT_EQ(versionprodnamestr(), "Vexor");
    EXPECT_EQ(versionfullstr(), "14.02.03");
    EXPECT_EQ(versionfourthnum(), 7);
    EXPECT_EQ(versionbuildnum(), 88);
    EXPECT_EQ(versiondatestr(), "2026-12-16");
    EXPECT_EQ(versionsetident(original), 0);
    EXPECT_EQ(versionidentstr(), original);
}

TEST(Version, VersionLineByComponentKind)
{
    FinalMessage line;
    i92versionrecord(5, line);
    // The line begins with a name chosen by the component kind, VEXOR for 5 and Talma for 4, and
    // not with the product name in the identification. The text ends at index 47, after 48
    // characters, and the rest is blank.
    const std::string text(line.begin(), line.end());
    EXPECT_EQ(text.substr(0, 48), "VEXOR      Version 13.01.00      Date 2004-05-26");
    EXPECT_EQ(text.find_last_not_of(' '), 47u);
    i92versionrecord(4, line);
    EXPECT_EQ(std::string(line.begin(), line.begin() + 8), "Talma   ");
}

} // namespace
