// Setting assignment: every parameter's rule with its message, the date and
// time formats and their kind class, screen mode with scripted fields, and
// the effects of setting one parameter or a whole record.
#include "session_fixture.h"

#include <functional>
#include <string>
#include <vector>

#include "vin06_sets.h"
#include "vin07_settings.h"
#include "vin08_assign.h"

namespace {

using namespace settingmsg;
using sessiontest::Trimmed;

class Assign : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        s().catalogOwner[1] = Text<18>("SYSOWN");
        ASSERT_EQ(open(), SessionStatus::Ok);
        // Only requests caused by an assignment are left to count, not those of the opening.
        server.requests.clear();
        s().componentKind = 4;
        i07batchdefaults(4);
    }
    void TearDown() override
    {
        // The readers installed by tests may refer to local variables of the test, so the reader
        // must not outlive it.
        i08setfieldreader(nullptr);
        SessionTest::TearDown();
    }

    UserSettings& u() { return s().settings; }

    // i08setparameter with a text; the message number (0 on success).
    std::int16_t set(int n, std::string_view text)
    {
        // The text is blank-filled to 141 characters and its real length is passed separately.
        // This keeps apart an empty value, a blank inside it and the filling behind it.
        std::array<char, 141> t = Text<141>(text);
        // Starts at -1, so a call that sets no message cannot pass for success, which is 0.
        std::int16_t message = -1;
        i08setparameter(static_cast<std::int16_t>(n), t, static_cast<std::int16_t>(text.size()), message);
        return message;
    }

    std::vector<std::string> requestTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& r : server.requests) texts.push_back(RequestText(r));
        return texts;
    }
};

std::string digits(long v) { return std::to_string(v); }

TEST_F(Assign, EachParameterFollowsItsRule)
{
    // One row is the parameter number, the text given, the message expected, a function that reads
    // the setting back, and the value it must then show. The value is checked for refused texts
    // too.
    struct Case {
        int n;
        std::string text;
        std::int16_t message;
        std::function<std::string(const UserSettings&)> value;
        std::string expected;
    };
    // The reader is built from a pointer to a member, so one lambda serves the text settings of
    // different lengths. The one below does the same for numbers.
    auto text = [](auto member) { return [member](const UserSettings& s) { return Trimmed(s.*member); }; };
    auto number = [](auto member) { return [member](const UserSettings& s) { return digits(s.*member); }; };
    auto pair = [](const UserSettings& s) { return std::string{s.thousandsSign, s.decimalSign}; };
    auto boolText = [](const UserSettings& s) { return Trimmed(s.boolTrue) + "/" + Trimmed(s.boolFalse); };
    // Shows exactly sepLength characters and then the length, so that blanks at either end count:
    // '  x ' in quotes gives "  x #4".
    auto sep = [](const UserSettings& s) {
        return std::string(s.sep.data(), s.sepLength) + "#" + digits(s.sepLength);
    };
    auto pattern = [](int k) {
        return [k](const UserSettings& s) { return Trimmed(s.conditions[static_cast<std::size_t>(k)]); };
    };
    // A refused text leaves the default in most rows, but not in all. COPYVALUE 1500 reports
    // kAboveMaximum and stores 999, while KEL_C_AREA keeps 128000 when its number is too large. A
    // pattern with the wrong number of marks is stored together with its message; &3 counts as a
    // mark. A separator without quotes is put in capitals, ends at the first blank and is cut at
    // 20 characters, so "a b" gives "A". In quotes it keeps case and blanks, and one of 22
    // characters is refused.
    const std::vector<Case> cases = {
        {1, "X", kNotAccepted, text(&UserSettings::language), "ENG"},
        {48, "X", kNotAccepted, text(&UserSettings::language), "ENG"},
        {param::kLanguage, "e'g", kQuote, text(&UserSettings::language), "ENG"},
        {param::kNullValue, "--", 0, text(&UserSettings::nullValue), "--"},
        {param::kNullValue, "it's", kQuote, text(&UserSettings::nullValue), "?"},
        {param::kNullValue, "", 0, text(&UserSettings::nullValue), ""},
        {param::kBool, "JA/NEIN", 0, boolText, "JA/NEIN"},
        {param::kBool, "JA", kNotAccepted, boolText, "TRUE/FALSE"},
        {param::kBool, "0123456789A/B", kNotAccepted, boolText, "TRUE/FALSE"},
        {param::kBool, "O'K/NO", kQuote, boolText, "TRUE/FALSE"},
        {param::kDecimalRep, "/./,/", 0, pair, ".,"},
        {param::kDecimalRep, "//,/", 0, pair, "N,"},
        {param::kDecimalRep, "/,/,/", kDecimalRep, pair, " ."},
        {param::kDecimalRep, "/x/./", kDecimalRep, pair, " ."},
        {param::kSep, "'  x '", 0, sep, "  x #4"},
        {param::kSep, "a b", 0, sep, "A#1"},
        {param::kSep, std::string(25, 'z'), 0, sep, std::string(20, 'Z') + "#20"},
        {param::kSep, "", 0, sep, "#0"},
        {param::kSep, "a'b", kQuote, sep, "STANDARD#8"},
        {param::kSep, "'" + std::string(22, 'q') + "'", kQuote, sep, "STANDARD#8"},
        {param::kCopyValue, "1500", kAboveMaximum, number(&UserSettings::copyValue), "999"},
        {param::kCopyValue, "12a", kNotInteger, number(&UserSettings::copyValue), "1"},
        {param::kCopyValue, "", kBelowMinimum, number(&UserSettings::copyValue), "1"},
        {param::kCopyValue, " 42 ", 0, number(&UserSettings::copyValue), "42"},
        {param::kCopyValue, "1 2", kNotInteger, number(&UserSettings::copyValue), "1"},
        {param::kNesting, "0", kBelowMinimum, number(&UserSettings::nesting), "1"},
        {param::kNesting, "99999999999", kAboveMaximum, number(&UserSettings::nesting), "99"},
        {param::kNesting, std::string(39, '9'), kAboveMaximum, number(&UserSettings::nesting), "99"},
        {param::kSysEditor, "vi", 0, text(&UserSettings::sysEditor), "vi"},
        {param::kSysEditor, "vi'x", kQuote, text(&UserSettings::sysEditor), "NOTEPAD"},
        {param::kTranSize, "", kNotPositive, number(&UserSettings::tranSize), "100"},
        {param::kTranSize, "250", 0, number(&UserSettings::tranSize), "250"},
        {param::kKelCArea, "0", kNotPositive, number(&UserSettings::codeArea), "128000"},
        {param::kKelCArea, "99999999999", kAboveMaximum, number(&UserSettings::codeArea), "128000"},
        {param::kKelVArea, "64000", 0, number(&UserSettings::dataArea), "64000"},
        {param::kFirstPattern, "", kTooFewMarks, pattern(0), ""},
        {25, "%1 and %2", 0, pattern(8), "%1 and %2"},
        {25, "%1", kTooFewMarks, pattern(8), "%1"},
        {24, "%1 %2 &3", kTooManyMarks, pattern(7), "%1 %2 &3"},
        {param::kDelimiter, "", kNoDelimiter,
         [](const UserSettings& s) { return std::string(1, s.delimiter); }, "/"},
        {param::kDelimiter, "'", kQuote, [](const UserSettings& s) { return std::string(1, s.delimiter); },
         "/"},
        {param::kDelimiter, ";x", 0, [](const UserSettings& s) { return std::string(1, s.delimiter); }, ";"},
        {param::kFillChar, "", 0, [](const UserSettings& s) { return std::string(1, s.fillChar); }, " "},
        {param::kIgnoreCase, "on", 0, number(&UserSettings::ignoreCase), "1"},
        {param::kPretty, "OfF", 0, number(&UserSettings::pretty), "0"},
        {param::kHistory, "yes", kNotAccepted, number(&UserSettings::history), "0"},
        {param::kKelVersion, "prod", 0, text(&UserSettings::kelVersion), "PROD"},
        {param::kKelVersion, "all", 0,
         [](const UserSettings& s) { return std::string(s.kelVersion.data(), 4); }, "ALL "},
        {param::kKelVersion, "ABCD", kNotAccepted, text(&UserSettings::kelVersion), "TEST"},
        {param::kKelVersion, "", kNotAccepted, text(&UserSettings::kelVersion), "TEST"},
        {param::kKelTargetLangs, "ENG DEU", 0, text(&UserSettings::kelTargetLangs), "ENG DEU"},
        {param::kDat, "YYYY'MM", kQuote,
         [](const UserSettings& s) { return std::string(s.dateFormat.text.data(), 8); }, "INTERNAL"},
        {param::kPrintFormat, "WIDE", kNoPrintSet, text(&UserSettings::printFormat), "DEFAULT"},
        {param::kTlPresentation, "BLUE", kNoPresentation, text(&UserSettings::tlPresentation), "DEFAULT"},
        {param::kTlPresentation2, "BLUE", kNoPresentation, text(&UserSettings::tlPresentation), "DEFAULT"},
    };
    for (const Case& c : cases) {
        // Each row starts from the defaults again, so the rows do not depend on their order and
        // the value after a refusal is known.
        i07batchdefaults(4);
        const std::int16_t message = set(c.n, c.text);
        EXPECT_EQ(message, c.message) << c.n << " '" << c.text << "'";
        EXPECT_EQ(c.value(u()), c.expected) << c.n << " '" << c.text << "'";
    }
}

TEST_F(Assign, TheLanguageMustHaveMessageTexts)
{
    EXPECT_EQ(set(param::kLanguage, "deu"), 0); // the fake server finds a row
    EXPECT_EQ(std::string(u().language.data(), 3), "DEU");
    const std::vector<std::string> texts = requestTexts();
    // Two requests in this order: the query for message texts in the language, then SET LANGUAGE.
    // The server is told of the change only once the language is known to exist.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("WHERE LANGUAGE ="), std::string::npos);
    EXPECT_EQ(texts[1].substr(0, 12), "SET LANGUAGE") << "SET LANGUAGE on the open session";
    EXPECT_EQ(RequestData(server.requests[1]), (std::vector<std::uint8_t>{0, 'D', 'E', 'U'}));
    FakeReply none;
    none.returnCode = 100;
    server.replies.push_back(none);
    // The empty answer refuses the language, and the one set before, DEU, stays in force.
    EXPECT_EQ(set(param::kLanguage, "FRA"), kNoLanguage);
    EXPECT_EQ(std::string(u().language.data(), 3), "DEU");
}

TEST_F(Assign, ANamedFormatCarriesTheOthersAlong)
{
    // The message here does not mean a refusal. ISO is stored, and kFormatKinds reports that the
    // other two formats were changed with it, because named and free kinds may not be mixed.
    EXPECT_EQ(set(param::kDat, "ISO"), kFormatKinds);
    for (const DateTimeFormat* f : {&u().dateFormat, &u().timeFormat, &u().stampFormat}) {
        EXPECT_EQ(f->kind, DateFormatKind::Iso);
        EXPECT_EQ(std::string(f->text.data(), static_cast<std::size_t>(f->length)), "ISO");
    }
    // A single free mask while the others are named: all three INTERNAL.
    EXPECT_EQ(set(param::kTim, "HH:MM"), kFormatKinds);
    for (const DateTimeFormat* f : {&u().dateFormat, &u().timeFormat, &u().stampFormat}) {
        EXPECT_EQ(f->kind, DateFormatKind::Internal);
    }
    // A mask that does not compile: its message, the format unchanged.
    EXPECT_EQ(set(param::kDat, "YYYY-MM-DD-"), 17406);
    EXPECT_EQ(u().dateFormat.kind, DateFormatKind::Internal);
}

TEST_F(Assign, ThreeFreeMasksInOneCallAreTakenTogether)
{
    // The local name hides the fixture's set() in this test; the values come through the field
    // reader instead.
    ParameterSet set{};
    for (int n : {param::kDat, param::kTim, param::kTimStmp}) i08addparam(set, n);
    const std::vector<std::string> masks = {"DD.MM.YYYY", "HH:MM:SS", "DD.MM.YYYY HH:MM"};
    std::size_t next = 0;
    // Static, because the lambda handed to i08setfieldreader captures nothing and can reach only
    // static variables. The function stored in it refers to this test's locals.
    static std::function<void(InputField&, std::uint8_t&)> reader;
    reader = [&](InputField& field, std::uint8_t& found) {
        // Clearing found tells the parser that there are no more fields. Otherwise each call
        // delivers the next mask and moves on.
        found = next < masks.size() ? 1 : 0;
        if (!found) return;
        field.text = Text<141>(masks[next]);
        field.length = static_cast<std::int16_t>(masks[next].size());
        field.modified = 1;
        field.position = {1, 3, 33, static_cast<std::int16_t>(next + 1)};
        ++next;
    };
    i08setfieldreader([](InputField& f, std::uint8_t& found) { reader(f, found); });
    InputField field;
    ScreenPos error{};
    std::int32_t general = kNoError;
    std::int32_t format = kNoError;
    // The three kinds are compared after all the fields have been taken. Checked one by one, the
    // first free mask would meet two named formats and all three would go back to INTERNAL, as
    // with a single set() call.
    i08parseparams(set, field, error, general, format, true);
    EXPECT_EQ(general, kNoError);
    EXPECT_EQ(format, kNoError);
    for (const DateTimeFormat* f : {&u().dateFormat, &u().timeFormat, &u().stampFormat}) {
        EXPECT_EQ(f->kind, DateFormatKind::Free);
    }
    EXPECT_EQ(std::string(u().timeFormat.text.data(), 8), "HH:MM:SS");
    // i08setdatetime takes DAT and TIM, named kinds, in one step.
    std::int16_t message = -1;
    // Date and time are given together, so their kinds agree and no message results. The timestamp
    // format follows them without being named.
    i08setdatetime(Text<141>("EUR"), 3, Text<141>("EUR"), 3, message);
    EXPECT_EQ(message, 0);
    EXPECT_EQ(u().stampFormat.kind, DateFormatKind::Eur);
    // The keyword takes a field of 40 characters, 10 for the words and 30 blanks, before the
    // format's name.
    EXPECT_EQ(RequestText(server.requests.back()), std::string("SET FORMAT") + std::string(30, ' ') + "EUR");
}

TEST_F(Assign, OnTheScreenUnmodifiedFieldsArePassedOverAndTheErrorHasItsPosition)
{
    struct Field {
        std::string text;
        bool modified;
    };
    // The field list and its index are static so that the reader, a lambda without captures, can
    // use them. Both are set again before each run.
    static std::vector<Field> fields;
    static std::size_t next;
    // LANGUAGE unmodified, NULLVALUE "-", COPYVALUE "x1", then SYSEDITOR (never read).
    fields = {{"DEU", false}, {"-", true}, {"x1", true}, {"vi", true}};
    next = 0;
    i08setfieldreader([](InputField& field, std::uint8_t& found) {
        found = next < fields.size() ? 1 : 0;
        if (!found) return;
        field.text = Text<141>(fields[next].text);
        field.length = static_cast<std::int16_t>(fields[next].text.size());
        field.modified = fields[next].modified ? 1 : 0;
        // The last number is the row and 33 the column. The rows run from 2, so the third field,
        // the faulty COPYVALUE, lies in row 4.
        field.position = {1, 3, 33, static_cast<std::int16_t>(next + 2)};
        ++next;
    });
    ParameterSet set{};
    for (int n : {param::kLanguage, param::kNullValue, param::kCopyValue, param::kSysEditor})
        i08addparam(set, n);
    InputField field;
    ScreenPos error{};
    std::int32_t general = kNoError;
    std::int32_t format = kNoError;
    // The fields are matched to the parameters in order. The unmodified first field uses up its
    // parameter without changing it, and the failure at COPYVALUE stops the changes but keeps the
    // NULLVALUE already stored.
    i08parseparams(set, field, error, general, format, true);
    EXPECT_EQ(std::string(u().language.data(), 3), "ENG");
    EXPECT_EQ(Trimmed(u().nullValue), "-");
    EXPECT_EQ(general, kNotInteger);
    EXPECT_EQ(error.row, 4);
    EXPECT_EQ(error.column, 33);
    EXPECT_EQ(Trimmed(u().sysEditor), "NOTEPAD") << "parameters behind a failure are passed over";
    EXPECT_TRUE(server.requests.empty()) << "no language test for an unmodified field";

    // A mask error moves the column to the character in error.
    fields = {{"YYYY-MM-DD-", true}};
    next = 0;
    ParameterSet dat{};
    i08addparam(dat, param::kDat);
    // Both codes are cleared for the second run, since the first one left kNotInteger in general.
    general = format = kNoError;
    i08parseparams(dat, field, error, general, format, true);
    EXPECT_EQ(format, 17406);
    // The mask has 11 characters and the error lies at the last. With the field starting at column
    // 33 that is 33 + 11 - 1 = 43.
    EXPECT_EQ(error.column, 33 + 11 - 1);
}

TEST_F(Assign, SettingTheTlPresentationSelectsItAndSendsItToTheTerminal)
{
    // Set 2 starts as a copy of the default set, so only its name and the one element changed
    // below differ.
    u().presentations[1] = u().presentations[0];
    u().presentations[1].name = Text<18>("BLUE");
    // Both colours are 2, which would make the text unreadable on its background. This is the case
    // the last check is about.
    u().presentations[1].elements[2] = {kAttrUnderline, 2, 2};
    u().presentationCount = 2;
    static std::vector<std::array<int, 4>> slots;
    slots.clear();
    // RtSetTerminal returns the terminal that was in place. An empty one is set for a moment just
    // to get hold of it, and its copy then has only setAttribute replaced.
    const RtTerminal own = RtSetTerminal(RtTerminal{});
    RtTerminal terminal = own;
    terminal.setAttribute = [](std::int32_t slot, std::uint8_t a, std::int32_t fg, std::int32_t bg) {
        slots.push_back({slot, a, fg, bg});
    };
    RtSetTerminal(terminal);
    EXPECT_EQ(set(param::kTlPresentation2, "BLUE"), 0);
    // Put back before the checks, so that an ASSERT that leaves the test early cannot leave the
    // recording function installed.
    RtSetTerminal(own);
    EXPECT_EQ(Trimmed(u().tlPresentation), "BLUE");
    EXPECT_EQ(u().currentPresentation, 2);
    // This has to be an ASSERT, because slots[2] below would read past the end if too few
    // attributes had been sent.
    ASSERT_GE(slots.size(), 16u);
    // Foreground equal to background: bright is added.
    EXPECT_EQ(slots[2], (std::array<int, 4>{2, kAttrUnderline | kAttrBright, 2, 2}));
}

TEST_F(Assign, ApplyingARecordSendsOnlyWhatDiffers)
{
    UserSettings record = u();
    // The null value concerns only this side, so applying it changes the setting without a
    // request.
    record.nullValue = Text<20>("-");
    i08applysettings(record);
    EXPECT_EQ(Trimmed(u().nullValue), "-");
    EXPECT_TRUE(server.requests.empty());
    record.language = Text<3>("DEU");
    i08namedformat(record.dateFormat, DateFormatKind::Usa);
    record.dateFormat.kind = DateFormatKind::Usa;
    // Both the language and the date format differ from the session now, and each costs one
    // statement, the language first. Unlike set() with LANGUAGE, applying a record does not query
    // the message texts before, so SET LANGUAGE is the first request.
    i08applysettings(record);
    const std::vector<std::string> texts = requestTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].substr(0, 12), "SET LANGUAGE");
    EXPECT_EQ(texts[1], std::string("SET FORMAT") + std::string(30, ' ') + "USA");
}

} // namespace
