// The EXEC statement's pieces that the end-to-end runs cannot pin exactly:
// the password masker that the EXEC and SQLAT traces share, and the result
// and mode words.
#include <gtest/gtest.h>

#include <string>

#include "vdg56_trace.h"
#include "vdg84_exec.h"

namespace {

struct MaskCase {
    const char* text;
    const char* masked;
};

TEST(ExecTrace, MasksEveryUserOptionAndTheSqlPasswords)
{
    constexpr MaskCase cases[] = {
        {"prog -uscott,tiger -x", "prog -uscott,***** -x"},
        {"prog -uscott,ti-ger -x", "prog -uscott,****** -x"},   // '-' inside the password
        {"a -uone,pw1 b -utwo,pw2", "a -uone,*** b -utwo,***"}, // every option
        {"a -uone,pw,x b", "a -uone,**** b"},                   // all after the first ','
        {"a -uonly b,c", "a -uonly b,c"},                       // no ',' in the option's word
        {"a -u b", "a -u b"},                                   // nothing to mask
        {"x -uu,", "x -uu,"},                                   // empty password
        {"-uu,pw at the start", "-uu,pw at the start"},         // no blank before -u
        {"sql ALTER PASSWORD old TO new", "sql ALTER PASSWORD ******** TO ********"},
        {"a -uu,p1 GRANT x IDENTIFIED BY pw", "a -uu,** GRANT x IDENTIFIED BY ********"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        d56maskcommand(text);
        EXPECT_EQ(text, c.masked) << c.text;
    }
}

TEST(ExecTrace, ResultWordsOfEveryLibraryCode)
{
    constexpr const char* words[] = {"ok",      "notok",      "no_exec",   "no_async",
                                     "no_sync", "no_syncnew", "no_syncsam"};
    for (std::uint8_t code = 0; code < 7; ++code) EXPECT_EQ(d84execresultword(code), words[code]);
    EXPECT_TRUE(d84execresultword(7).empty());
}

} // namespace
