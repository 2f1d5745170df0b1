// Date, time and timestamp formats: names, compiled bytes, errors,
// formatting, reading and round trips.
#include "vin41_datetime.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "rt.h"
#include "vin42_calendar.h"

namespace {

// The whole area is filled with '#' before the mask is copied in, so bytes that a compile leaves
// alone stay recognisable. With end equal to length the compiled part starts out empty. The text
// has to fit the area; the longest mask used below has 48 characters.
DateTimeFormat mask(const std::string& text)
{
    DateTimeFormat f;
    f.text.fill('#');
    std::copy(text.begin(), text.end(), f.text.begin());
    f.length = static_cast<std::int16_t>(text.size());
    f.end = f.length;
    return f;
}

// Stops at length, so compiled bytes stored behind the text do not leak into comparisons.
std::string textOf(const DateTimeFormat& f) { return std::string(f.text.begin(), f.text.begin() + f.length); }

// The compiled part sits directly behind the mask text, from length up to end, so a mask that was
// refused gives an empty list. Going through unsigned char keeps byte values above 127 from
// turning negative.
std::vector<int> compiledBytes(const DateTimeFormat& f)
{
    std::vector<int> b;
    for (int i = f.length; i < f.end; ++i) b.push_back(static_cast<unsigned char>(f.text[i]));
    return b;
}

enum class Part { Date, Time, Stamp };

// Message and position start at -1, which is neither success nor an expected error, so a compile
// that leaves one of them unset shows up in the comparisons.
struct Compiled {
    DateTimeFormat format;
    std::int32_t message = -1;
    int position = -1;
};

// Works on its own copy of the mask. The position passes through a 16-bit local because the
// compile calls take it by reference in that type; it is widened afterwards to compare with plain
// ints.
Compiled compile(Part part, const std::string& text)
{
    Compiled c{mask(text)};
    std::int16_t pos = -1;
    if (part == Part::Date) i41compiledate(c.format, c.message, pos);
    if (part == Part::Time) i41compiletime(c.format, c.message, pos);
    if (part == Part::Stamp) i41compilestamp(c.format, c.message, pos);
    c.position = pos;
    return c;
}

// For masks that must compile. The check is EXPECT because gtest's ASSERT macros need a function
// returning void; after a failure the caller carries on with the refused format, and the output
// names mask and position.
DateTimeFormat compiled(Part part, const std::string& text)
{
    Compiled c = compile(part, text);
    EXPECT_EQ(c.message, 0) << text << " at " << c.position;
    return c.format;
}

// Takes exactly N characters, so the text must hold at least N and a longer one is cut: 8 for a
// date or a time, 20 for a timestamp.
template <std::size_t N> std::array<char, N> internal(const std::string& s)
{
    std::array<char, N> a{};
    std::copy_n(s.begin(), N, a.begin());
    return a;
}

// The formatted text comes back in a second DateTimeFormat whose length marks its end, which is
// why textOf can read results as well as masks.
std::string formatDate(const DateTimeFormat& f, const std::string& date)
{
    DateTimeFormat out;
    i41formatdate(f, internal<8>(date), out);
    return textOf(out);
}
std::string formatTime(const DateTimeFormat& f, const std::string& time)
{
    DateTimeFormat out;
    i41formattime(f, internal<8>(time), out);
    return textOf(out);
}
std::string formatStamp(const DateTimeFormat& f, const std::string& stamp)
{
    DateTimeFormat out;
    i41formatstamp(f, internal<20>(stamp), out);
    return textOf(out);
}

// The internal value read, or "#" and the message number.
std::string parseDate(const DateTimeFormat& f, const std::string& text)
{
    std::array<char, 8> d{};
    std::int32_t message = -1;
    i41parsedate(f, text, static_cast<std::int32_t>(text.size()), d, message);
    // A value read successfully starts with a digit in these tests, so the leading '#' keeps an
    // error from being mistaken for a date.
    return message == 0 ? std::string(d.begin(), d.end()) : "#" + std::to_string(message);
}
std::string parseTime(const DateTimeFormat& f, const std::string& text)
{
    std::array<char, 8> t{};
    std::int32_t message = -1;
    i41parsetime(f, text, static_cast<std::int32_t>(text.size()), t, message);
    return message == 0 ? std::string(t.begin(), t.end()) : "#" + std::to_string(message);
}
// The 20 characters are eight of date, six of time with a two-digit hour, and six of fraction.
std::string parseStamp(const DateTimeFormat& f, const std::string& text)
{
    std::array<char, 20> s{};
    std::int32_t message = -1;
    i41parsestamp(f, text, static_cast<std::int32_t>(text.size()), s, message);
    return message == 0 ? std::string(s.begin(), s.end()) : "#" + std::to_string(message);
}

// Leading blanks and letter case do not matter, and the text is rewritten to the full name, so
// "INT" grows from three characters to eight. Shortening works from three letters up: "IN" is too
// short and "INTO" departs from the word. A trailing blank is enough to make "ISO " a free mask,
// whose text stays as given.
TEST(Vin41Names, KindsAreRecognised)
{
    struct Case {
        std::string text;
        DateFormatKind kind;
        std::string canonical;
    };
    for (const Case& c :
         {Case{"iso", DateFormatKind::Iso, "ISO"}, Case{"  ISO", DateFormatKind::Iso, "ISO"},
          Case{"Usa", DateFormatKind::Usa, "USA"}, Case{"eur", DateFormatKind::Eur, "EUR"},
          Case{"JIS", DateFormatKind::Jis, "JIS"}, Case{"INT", DateFormatKind::Internal, "INTERNAL"},
          Case{"intern", DateFormatKind::Internal, "INTERNAL"},
          Case{"INTERNAL", DateFormatKind::Internal, "INTERNAL"}, Case{"IN", DateFormatKind::Free, "IN"},
          Case{"INTO", DateFormatKind::Free, "INTO"}, Case{"ISO ", DateFormatKind::Free, "ISO "}}) {
        DateTimeFormat f = mask(c.text);
        i41formatkind(f);
        EXPECT_EQ(f.kind, c.kind) << c.text;
        EXPECT_EQ(textOf(f), c.canonical) << c.text;
    }
    // Being free, "ISO " is then compiled letter by letter as a mask and refused, instead of
    // falling back to the named format.
    EXPECT_EQ(compile(Part::Date, "ISO ").message, 17405);
}

TEST(Vin41Compile, DateMasksAndTheirBytes)
{
    // The first byte packs the places of year, month and day as year * 16 + month * 4 + day. In
    // DD.MM.YYYY the year is third, the month second and the day first: 48 + 8 + 1 = 57. Then
    // follow the number of year digits, 4, and the width of a month name, 0 for a numeric month.
    const DateTimeFormat eur = compiled(Part::Date, "DD.MM.YYYY");
    EXPECT_EQ(compiledBytes(eur), (std::vector<int>{3 * 16 + 2 * 4 + 1, 4, 0}));
    // Mask letters are raised to upper case in the text. Three M ask for a name, so the last byte
    // is 3, while the year byte is 2 for YY.
    const DateTimeFormat named = compiled(Part::Date, "yy-mmm-dd");
    EXPECT_EQ(textOf(named), "YY-MMM-DD");
    EXPECT_EQ(compiledBytes(named), (std::vector<int>{1 * 16 + 2 * 4 + 3, 2, 3}));
    // A part that is absent gets place 0: the year is second, the month first and the day missing,
    // which makes 32 + 4 + 0 = 36.
    const DateTimeFormat partial = compiled(Part::Date, "MM/YYYY");
    EXPECT_EQ(compiledBytes(partial), (std::vector<int>{2 * 16 + 1 * 4 + 0, 4, 0}));
    const DateTimeFormat iso = compiled(Part::Date, "iso");
    EXPECT_EQ(iso.kind, DateFormatKind::Iso);
    // Three characters of name plus three compiled bytes: named date formats carry a compiled part
    // too.
    EXPECT_EQ(iso.end, 6);
}

// Positions count from 1. A run of the wrong length is reported at its first letter, as in "DD.M"
// at 4, and a doubled separator at the second one. A repeated part is reported where it recurs:
// the second year of "YYYY-MM-YY" at 9. Month names may be 12 wide, so 13 M fail. The 48-character
// mask has no room for three compiled bytes, since 48 + 3 exceeds 50.
TEST(Vin41Compile, DateMaskErrors)
{
    struct Case {
        std::string text;
        std::int32_t message;
        int position;
    };
    for (const Case& c :
         {Case{"YYY-MM-DD", 17404, 1}, Case{"YYYY--MM-DD", 17405, 6}, Case{"YYYY  MM", 17405, 6},
          Case{"-YYYY", 17406, 1}, Case{"YYYY-MM-DD-", 17406, 11}, Case{"YYYY-MM-DDHH", 17405, 11},
          Case{"YYYY-MM-", 17406, 8}, Case{"YYYY-MM-YY", 17405, 9}, Case{"DD.M", 17404, 4},
          Case{"MMMMMMMMMMMMM", 17404, 1}, Case{"DD9MM", 17405, 3}, Case{std::string(48, 'x'), 17408, 48}}) {
        const Compiled r = compile(Part::Date, c.text);
        EXPECT_EQ(r.message, c.message) << c.text;
        EXPECT_EQ(r.position, c.position) << c.text;
        // A refused mask keeps end at its own length, so no half-written compiled part is left
        // behind.
        EXPECT_EQ(r.format.end, static_cast<std::int16_t>(c.text.size()))
            << "compiled part written for " << c.text;
    }
}

// The first byte is the number of hour digits times 16 plus the number of time parts: HH:MM:SS
// gives 32 + 3 = 35, HHHH:MM gives 64 + 2 = 66. The second byte tells the marker's case, 2 for
// lower and 1 for upper, so the marker keeps its case in the text while the other letters are
// raised.
TEST(Vin41Compile, TimeMasks)
{
    const DateTimeFormat am = compiled(Part::Time, "hh:mm:ss am");
    EXPECT_EQ(textOf(am), "HH:MM:SS am");
    EXPECT_EQ(compiledBytes(am), (std::vector<int>{2 * 16 + 3, 2}));
    EXPECT_EQ(compiledBytes(compiled(Part::Time, "HHHH:MM PM")), (std::vector<int>{4 * 16 + 2, 1}));
    struct Case {
        std::string text;
        std::int32_t message;
        int position;
    };
    // Parts must come as hours, minutes, seconds, marker. Starting with MM or AM, or going from HH
    // straight to SS, gives 17407 at the part that is out of turn; a second HH after the seconds
    // is 17405 instead.
    for (const Case& c :
         {Case{"MM:HH", 17407, 1}, Case{"HHH", 17404, 1}, Case{"HH:SS", 17407, 4}, Case{"AM HH", 17407, 1},
          Case{"HH:MM:SS:HH", 17405, 10}, Case{"HH:MM:SS AM-", 17406, 12}, Case{"HH:MM.", 17406, 6},
          Case{"HH:XX", 17405, 4}}) {
        const Compiled r = compile(Part::Time, c.text);
        EXPECT_EQ(r.message, c.message) << c.text;
        EXPECT_EQ(r.position, c.position) << c.text;
    }
}

TEST(Vin41Compile, TimestampMasks)
{
    const DateTimeFormat iso = compiled(Part::Stamp, "yyyy-mm-dd-hh.mm.ss.nnnnnn");
    EXPECT_EQ(textOf(iso), "YYYY-MM-DD-HH.MM.SS.NNNNNN");
    // Date first: start 1, length 10, then its three bytes with 16 + 8 + 3 = 27. Time next: start
    // 12, length 8, then 2 * 16 + 3 = 35 and no marker. The fraction closes with start 21 and
    // length 6. Together that is 11 bytes.
    EXPECT_EQ(compiledBytes(iso), (std::vector<int>{1, 10, 27, 4, 0, 12, 8, 35, 0, 21, 6}));

    const DateTimeFormat timeFirst = compiled(Part::Stamp, "HH:MM DD.MM.YYYY");
    // The date block comes first in the compiled part even when the mask puts the time first; only
    // the start positions, 7 and 1, tell the order. Without a fraction its start and length are 0.
    EXPECT_EQ(compiledBytes(timeFirst),
              (std::vector<int>{7, 10, 3 * 16 + 2 * 4 + 1, 4, 0, 1, 5, 34, 0, 0, 0}));

    // A mask without a date has a zeroed date block and carries the current date as eight more
    // characters, 11 + 8 = 19 bytes. The date is fixed when the mask is compiled, and reading uses
    // it later.
    const DateTimeFormat alone = compiled(Part::Stamp, "HH:MM");
    std::array<char, 8> today{};
    std::array<char, 8> now{};
    RtGetDateTime(today, now);
    const std::vector<int> b = compiledBytes(alone);
    // Fatal on purpose: the slices below step 11 bytes into the list and need it to be that long.
    ASSERT_EQ(b.size(), 19u);
    EXPECT_EQ(std::vector<int>(b.begin(), b.begin() + 11),
              (std::vector<int>{0, 0, 0, 0, 0, 1, 5, 34, 0, 0, 0}));
    EXPECT_EQ(std::string(b.begin() + 11, b.end()), std::string(today.begin(), today.end()));

    EXPECT_EQ(compiled(Part::Stamp, "ISO").end, 3); // a named timestamp kind has no compiled part

    struct Case {
        std::string text;
        std::int32_t message;
    };
    // Two of these masks have 40 characters, one too many for the 11 compiled bytes. With trailing
    // x the bad letter is reported as 17405, with trailing blanks the size as 17408, so the
    // content error wins. A fraction must be exactly six N, and it cannot follow a date without a
    // time between them.
    for (const Case& c :
         {Case{"HH:MM:SS.NNNNNNN", 17408}, Case{"HH.MM.SS.NNNNN", 17404}, Case{"HH.MM.SS.NNNXNN", 17405},
          Case{"YYYY-MM-DD HH:MM X", 17405}, Case{"YYYY-MM-DD HH:MM-", 17406},
          Case{"YYYY-MM-DD HH.NNNNNN.", 17408}, Case{"YYYY-MM-DD-NNNNNN", 17405},
          Case{"DD.MM.YYYY HH:MM:SS" + std::string(21, 'x'), 17405},
          Case{"YYYY-MM-DD HH:MM:SS.NNNNNN" + std::string(14, ' '), 17408},
          Case{"HH:MM:SS" + std::string(24, '-'), 17405}, Case{"YYYYYYYY-MM-DD", 17404}}) {
        const Compiled r = compile(Part::Stamp, c.text);
        EXPECT_EQ(r.message, c.message) << c.text;
        EXPECT_EQ(r.format.end, static_cast<std::int16_t>(c.text.size())) << c.text;
    }
    // A mask of 39 characters with a date part still has room for its
    // compiled part in the 50-byte area; one of 40 is refused.
    const std::string fits = "DD - MMMMMMMMMMMM - YYYY - HH - MM - SS";
    const std::string over = "DD - MMMMMMMMMMMM - YYYY - HHHH - MM -SS";
    // Guards the two literals: 39 + 11 = 50 just fits and 40 + 11 = 51 does not, so an edit that
    // changes a length would make the checks below pointless.
    ASSERT_EQ(fits.size(), 39u);
    ASSERT_EQ(over.size(), 40u);
    const Compiled ok39 = compile(Part::Stamp, fits);
    EXPECT_EQ(ok39.message, 0);
    EXPECT_EQ(ok39.format.end, 50);
    const Compiled refused = compile(Part::Stamp, over);
    EXPECT_EQ(refused.message, 17408);
    EXPECT_EQ(refused.format.end, 40);
    // The second part may begin with its own separator.
    const std::string secondLeads = "MM/DD/YYYY  HH:MM:SS.NNNNNN";
    // Two blanks in a row are refused inside a date mask ("YYYY  MM" above) but accepted here,
    // between the date and the time.
    EXPECT_EQ(compile(Part::Stamp, secondLeads).message, 0);
}

// Month names are cut or padded to the number of M: MMM gives "Jun", and six M turn May into "May"
// plus three blanks, followed by the mask's own blank.
TEST(Vin41Format, DatesThroughNamedAndFreeMasks)
{
    const std::string june3 = "20040603";
    EXPECT_EQ(formatDate(compiled(Part::Date, "ISO"), june3), "2004-06-03");
    EXPECT_EQ(formatDate(compiled(Part::Date, "USA"), june3), "06/03/2004");
    EXPECT_EQ(formatDate(compiled(Part::Date, "EUR"), june3), "03.06.2004");
    EXPECT_EQ(formatDate(compiled(Part::Date, "JIS"), june3), "2004-06-03");
    EXPECT_EQ(formatDate(compiled(Part::Date, "INTERNAL"), june3), "20040603");
    EXPECT_EQ(formatDate(compiled(Part::Date, "DD-MMM-YY"), june3), "03-Jun-04");
    EXPECT_EQ(formatDate(compiled(Part::Date, "MMMMMMMMM DD, YYYY"), "20040903"), "September 03, 2004");
    EXPECT_EQ(formatDate(compiled(Part::Date, "MMMMMM YYYY"), "20040503"), "May    2004");
    EXPECT_EQ(formatDate(compiled(Part::Date, "MM/YY"), june3), "06/04");
}

TEST(Vin41Format, MonthNamesComeFromTheMessageLookup)
{
    // Compiled before the lookup is installed, which shows that names are fetched when a date is
    // formatted or read and not stored in the mask.
    const DateTimeFormat f = compiled(Part::Date, "DD MMMM YYYY");
    // Message 17402 holds January to June in columns of 12 characters, so Juni starts at offset
    // 60. For other numbers nothing is written and false is returned; formatting then puts dots in
    // the name's place, as July shows.
    i41setmessagelookup([](std::int32_t number, std::span<char, 141> line) {
        const std::string german =
            number == 17402 ? "Januar      Februar     Maerz       April       Mai         Juni        " : "";
        std::copy(german.begin(), german.end(), line.begin());
        return number == 17402;
    });
    EXPECT_EQ(formatDate(f, "20040603"), "03 Juni 2004");
    EXPECT_EQ(parseDate(f, "03 JUNI 2004"), "20040603");
    EXPECT_EQ(formatDate(f, "20040703"), "03 .... 2004"); // message 17403 not available
    // The lookup is shared by the whole process. Unless it is reset, later tests that expect
    // English names would get these.
    i41setmessagelookup(nullptr);
    EXPECT_EQ(formatDate(f, "20040603"), "03 June 2004");
}

// Internal times are four digits of hours, then minutes and seconds. On the 12-hour clock only
// exact midnight prints as 00:00 AM; half past midnight is 12:30 AM and noon is 12:00 PM. The
// marker follows the time, not the mask's letters.
TEST(Vin41Format, Times)
{
    const DateTimeFormat usa = compiled(Part::Time, "USA");
    struct Case {
        std::string time;
        std::string text;
    };
    for (const Case& c :
         {Case{"00000000", "00:00 AM"}, Case{"00003000", "12:30 AM"}, Case{"00120000", "12:00 PM"},
          Case{"00130500", "01:05 PM"}, Case{"00235959", "11:59 PM"}, Case{"00110000", "11:00 AM"}}) {
        EXPECT_EQ(formatTime(usa, c.time), c.text) << c.time;
    }
    // A two-digit hour shows the time of day, so 25 hours print as 01. HHHH and INTERNAL keep the
    // full count.
    EXPECT_EQ(formatTime(compiled(Part::Time, "HH"), "00250000"), "01");
    EXPECT_EQ(formatTime(compiled(Part::Time, "HHHH:MM"), "01000000"), "0100:00");
    EXPECT_EQ(formatTime(compiled(Part::Time, "HH.MM.SS pm"), "00133015"), "01.30.15 pm");
    EXPECT_EQ(formatTime(compiled(Part::Time, "ISO"), "00133015"), "13.30.15");
    EXPECT_EQ(formatTime(compiled(Part::Time, "INTERNAL"), "01233015"), "01233015");
}

TEST(Vin41Format, Timestamps)
{
    const std::string stamp = "20040603133015123456";
    EXPECT_EQ(formatStamp(compiled(Part::Stamp, "ISO"), stamp), "2004-06-03-13.30.15.123456");
    // For timestamps USA gives the same layout as ISO, unlike the USA date and time formats.
    EXPECT_EQ(formatStamp(compiled(Part::Stamp, "USA"), stamp), "2004-06-03-13.30.15.123456");
    EXPECT_EQ(formatStamp(compiled(Part::Stamp, "INTERNAL"), stamp), stamp);
    EXPECT_EQ(formatStamp(compiled(Part::Stamp, "DD.MM.YY HH:MM am"), stamp), "03.06.04 01:30 pm");
    EXPECT_EQ(formatStamp(compiled(Part::Stamp, "HH:MM:SS.NNNNNN DD-MMM-YYYY"), stamp),
              "13:30:15.123456 03-Jun-2004");
}

TEST(Vin41Read, Dates)
{
    const DateTimeFormat eur = compiled(Part::Date, "DD.MM.YYYY");
    struct Case {
        std::string text;
        std::string result;
    };
    // Separators are not compared, so blanks pass for dots. "3.6.2004" and "03.06.04" both have
    // eight characters but fail differently: the first has "3." where the day belongs, the second
    // has a good day and month and then a year that is too short.
    for (const Case& c :
         {Case{"3.6.2004", "#17414"}, Case{"03 06 2004", "20040603"}, Case{"31.02.2004", "#17414"},
          Case{"29.02.2004", "20040229"}, Case{"29.02.1900", "#17414"}, Case{"03.06.04", "#17412"},
          Case{"03.06.20045", "#17411"}, Case{"03.13.2004", "#17414"}, Case{"00.06.2004", "#17414"},
          Case{std::string(142, '1'), "#17411"}}) {
        EXPECT_EQ(parseDate(eur, c.text), c.result) << c.text;
    }
    // A two-digit year is read as 19xx, so 2004 written with YY does not come back as 2004.
    EXPECT_EQ(parseDate(compiled(Part::Date, "YY-MM-DD"), "04-06-03"), "19040603");
    EXPECT_EQ(parseDate(compiled(Part::Date, "DD-MMM-YYYY"), "03-jUn-2004"), "20040603");
    EXPECT_EQ(parseDate(compiled(Part::Date, "DD-MMM-YYYY"), "03-Jum-2004"), "#17415");
    // A mask without a day can be used to format but not to read, since no full date results.
    EXPECT_EQ(parseDate(compiled(Part::Date, "MM/YYYY"), "06/2004"), "#17410");
}

TEST(Vin41Read, Times)
{
    const DateTimeFormat usa = compiled(Part::Time, "USA");
    struct Case {
        std::string text;
        std::string result;
    };
    // 12:00 AM is read as hour 24 and 00:00 AM as hour 0, the only time accepted here with hour
    // 00. Formatting writes midnight as 00:00 AM, so that form reads back unchanged.
    for (const Case& c :
         {Case{"12:00 AM", "00240000"}, Case{"12:30 AM", "00003000"}, Case{"00:30 AM", "#17403"},
          Case{"00:00 AM", "00000000"}, Case{"12:00 PM", "00120000"}, Case{"01:05 pm", "00130500"},
          Case{"13:05 PM", "#17403"}, Case{"01:05 XM", "#17403"}}) {
        EXPECT_EQ(parseTime(usa, c.text), c.result) << c.text;
    }
    const DateTimeFormat internalTime = compiled(Part::Time, "INTERNAL");
    // Short input is filled with zeros on the left and input beyond eight characters is cut, so
    // "1234" means 12 minutes 34 seconds.
    EXPECT_EQ(parseTime(internalTime, "1234"), "00001234");
    EXPECT_EQ(parseTime(internalTime, "000012345"), "00001234");
    EXPECT_EQ(parseTime(internalTime, "99990000"), "99990000");
    const DateTimeFormat iso = compiled(Part::Time, "ISO");
    EXPECT_EQ(parseTime(iso, "10.20.60"), "#17413");
    EXPECT_EQ(parseTime(iso, "10.60.00"), "#17413");
    // Minutes and seconds stop at 59, but an hour of 99 passes because a time may also be a
    // duration. The timestamp test below refuses even hour 24.
    EXPECT_EQ(parseTime(iso, "99.20.30"), "00992030");
    EXPECT_EQ(parseTime(compiled(Part::Time, "HH:MM"), "10:20"), "00102000");
}

TEST(Vin41Read, Timestamps)
{
    const DateTimeFormat iso = compiled(Part::Stamp, "ISO");
    EXPECT_EQ(parseStamp(iso, "2004-06-03-13.30.15.123456"), "20040603133015123456");
    // Timestamps compare the separator between date and time, where a plain date lets any
    // separator through.
    EXPECT_EQ(parseStamp(iso, "2004-06-03 13.30.15.123456"), "#17405"); // literal differs
    EXPECT_EQ(parseStamp(iso, "2004-02-30-13.30.15.123456"), "#17413");
    EXPECT_EQ(parseStamp(iso, "2004-06-03-24.30.15.123456"), "#17413");
    EXPECT_EQ(parseStamp(iso, "2004-06-03-13.30.15.12345"), "#17412");
    const DateTimeFormat internalStamp = compiled(Part::Stamp, "INTERNAL");
    EXPECT_EQ(parseStamp(internalStamp, "20040603133015123456"), "20040603133015123456");

    const DateTimeFormat alone = compiled(Part::Stamp, "HH:MM");
    std::array<char, 8> today{};
    std::array<char, 8> now{};
    RtGetDateTime(today, now);
    // The date comes from the compiled mask; seconds and the six fraction digits, which the mask
    // lacks, become zero.
    EXPECT_EQ(parseStamp(alone, "13:30"), std::string(today.begin(), today.end()) + "133000000000");
}

// --- round trips ------------------------------------------------------------

std::vector<std::string> sampleDates()
{
    std::vector<std::string> dates;
    std::array<char, 8> d = internal<8>("16000101");
    // Texts of equal width compare like numbers. The limit has to leave room for one more step
    // below year 9999: an overflowing date turns into asterisks, which sort below digits, and the
    // loop would not end.
    while (std::string(d.begin(), d.end()) < "99800000") {
        dates.emplace_back(d.begin(), d.end());
        i42adddays(d, 6151); // about 17 years, landing on every day of the year in turn
    }
    for (const char* edge : {"20000229", "19000228", "19991231", "20000101", "00010101", "99991231"}) {
        dates.emplace_back(edge);
    }
    std::array<char, 8> day = internal<8>("20231220");
    // These 400 days run from 20 December 2023 into January 2025 and so take in the whole leap
    // year 2024 and both year ends.
    for (int i = 0; i < 400; ++i, i42adddays(day, 1)) dates.emplace_back(day.begin(), day.end());
    return dates;
}

// All samples stay below 24 hours, because a two-digit hour cannot give back more. The step of 397
// seconds, 6 minutes 37 seconds, varies minutes and seconds alike; the edges add midnight, noon
// and their surroundings.
std::vector<std::string> sampleTimes()
{
    std::vector<std::string> times;
    for (int s = 0; s < 86400; s += 397) {
        std::array<char, 8> t{};
        i42secondstotime(s, t);
        times.emplace_back(t.begin(), t.end());
    }
    for (const char* edge : {"00000000", "00235959", "00120000", "00003000", "00120100", "00115959"}) {
        times.emplace_back(edge);
    }
    return times;
}

TEST(Vin41RoundTrip, EveryNamedDateFormat)
{
    const auto dates = sampleDates();
    for (const char* name : {"ISO", "USA", "EUR", "JIS", "INTERNAL"}) {
        const DateTimeFormat f = compiled(Part::Date, name);
        for (const std::string& d : dates) {
            ASSERT_EQ(parseDate(f, formatDate(f, d)), d) << name << " " << formatDate(f, d);
        }
    }
    // Each free mask has a four-digit year and a day, as reading needs them to return the same
    // date. T and J are taken as day and year letters beside D and Y.
    for (const char* free :
         {"DD-MMM-YYYY", "MMMMMMMMM DD, YYYY", "YYYY/MM/DD", "TT.MM.JJJJ", "MMMM YYYY DD"}) {
        const DateTimeFormat f = compiled(Part::Date, free);
        for (const std::string& d : dates) {
            ASSERT_EQ(parseDate(f, formatDate(f, d)), d) << free << " " << formatDate(f, d);
        }
    }
}

TEST(Vin41RoundTrip, EveryNamedTimeFormat)
{
    const auto times = sampleTimes();
    for (const char* name : {"ISO", "USA", "EUR", "JIS", "INTERNAL"}) {
        const DateTimeFormat f = compiled(Part::Time, name);
        const bool minutesOnly = std::string(name) == "USA";
        for (const std::string& t : times) {
            // USA times show no seconds, so 00235959 is expected back as 00235900.
            const std::string expected = minutesOnly ? t.substr(0, 6) + "00" : t;
            ASSERT_EQ(parseTime(f, formatTime(f, t)), expected) << name << " " << formatTime(f, t);
        }
    }
    for (const char* free : {"HH:MM:SS am", "HH.MM.SS PM", "HHHH:MM:SS", "HH-MM-SS"}) {
        const DateTimeFormat f = compiled(Part::Time, free);
        for (const std::string& t : times) {
            ASSERT_EQ(parseTime(f, formatTime(f, t)), t) << free << " " << formatTime(f, t);
        }
    }
}

TEST(Vin41RoundTrip, EveryNamedTimestampFormat)
{
    const auto dates = sampleDates();
    const auto times = sampleTimes();
    std::vector<DateTimeFormat> formats;
    for (const char* name : {"ISO", "USA", "EUR", "JIS", "INTERNAL"})
        formats.push_back(compiled(Part::Stamp, name));
    for (const char* free : {"DD.MM.YYYY HH:MM:SS.NNNNNN", "HH:MM:SS.NNNNNN YYYY-MM-DD",
                             "YYYY-MM-DD-HH.MM.SS.NNNNNN", "DD-MMM-YYYY HH:MM:SS.NNNNNN"}) {
        formats.push_back(compiled(Part::Stamp, free));
    }
    for (const DateTimeFormat& f : formats) {
        for (std::size_t i = 0; i < dates.size(); ++i) {
            char fraction[8];
            // Multiplying by 7919 spreads the fractions over all six digits: index 1 gives 007919,
            // and index 127 gives 1005713, which wraps to 005713. Zero filling keeps the width
            // fixed.
            std::snprintf(fraction, sizeof fraction, "%06zu", (i * 7919) % 1000000);
            // Drops the two leading hour digits, so 8 + 6 + 6 characters make the 20 of a
            // timestamp. The times repeat once the longer list of dates has used them up.
            const std::string stamp = dates[i] + times[i % times.size()].substr(2) + fraction;
            ASSERT_EQ(parseStamp(f, formatStamp(f, stamp)), stamp)
                << textOf(f) << " " << formatStamp(f, stamp);
        }
    }
}

} // namespace
