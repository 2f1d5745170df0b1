#include <gtest/gtest.h>

#include <string>

#include "version.h"
#include "vin92_versionline.h"

namespace {

std::string copied(VersionField field, std::size_t width)
{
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
    EXPECT_EQ(versionstr(VersionField::fourth), "");
    EXPECT_EQ(versionnum(VersionField::major), 13);
    EXPECT_EQ(versionnum(VersionField::minor), 1);
    EXPECT_EQ(versionnum(VersionField::correction), 0);
    EXPECT_EQ(versionnum(VersionField::fourth), 0);
    EXPECT_EQ(versionnum(VersionField::build), 1472);
}

TEST(Version, CopiesPadOrCut)
{
    EXPECT_EQ(copied(VersionField::majminor, 8), "13.01   ");
    EXPECT_EQ(copied(VersionField::release, 4), "13.0");
    EXPECT_EQ(copied(VersionField::prodname, 0), "");
}

TEST(Version, VersionLineByComponentKind)
{
    FinalMessage line;
    i92versionrecord(5, line);
    const std::string text(line.begin(), line.end());
    EXPECT_EQ(text.substr(0, 48), "VEXOR      Version 13.01.00      Date 2004-05-26");
    EXPECT_EQ(text.find_last_not_of(' '), 47u);
    i92versionrecord(4, line);
    EXPECT_EQ(std::string(line.begin(), line.begin() + 8), "Talma   ");
}

} // namespace
