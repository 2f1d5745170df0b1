// vin09: the user-settings table and the SET statements.
#include "vin09_settingstable.h"

#include <algorithm>
#include <string>

#include "korval_wire.h"
#include "vin04_messagetexts.h"
#include "vin06_sets.h"
#include "vin07_settings.h"
#include "vin08_assign.h"
#include "vin21_session.h"
#include "vsp10_moves.h"

namespace {

// Entry n - 1 names parameter n, so one number serves as parameter, column name and position in
// the reply row: TIMSTMP at index 42 is param::kTimStmp, 43. Moving an entry would make
// i09decodesettings read one column's value into another setting. The second number of
// TL_PRESENTATION, 47, has no entry here.
constexpr std::array<std::string_view, kSettingsColumns> kColumns{"USERNAME",
                                                                  "LANGUAGE",
                                                                  "NULLVALUE",
                                                                  "DECIMALREP",
                                                                  "DAT",
                                                                  "TIM",
                                                                  "SEP",
                                                                  "L_SEP",
                                                                  "PRINTFORMAT",
                                                                  "COPYVALUE",
                                                                  "SYSEDITOR",
                                                                  "PREFIX",
                                                                  "LO_PRESENTATION",
                                                                  "LOADPROT",
                                                                  "TRANSIZE",
                                                                  "YE_PRESENTATION",
                                                                  "LT_PRES",
                                                                  "LE_PRES",
                                                                  "GT_PRES",
                                                                  "GE_PRES",
                                                                  "EQ_PRES",
                                                                  "NE_PRES",
                                                                  "NOT_PRES",
                                                                  "IN_PRES",
                                                                  "BETW_PRES",
                                                                  "SOUNDS_PRES",
                                                                  "DELIMITER",
                                                                  "FILLCHAR",
                                                                  "GRAFICCHAR",
                                                                  "IGNORECASE",
                                                                  "ACTUALIZE",
                                                                  "QU_PRESENTATION",
                                                                  "QUERYPROT",
                                                                  "AUTOPROT",
                                                                  "TL_PRESENTATION",
                                                                  "TLPROT",
                                                                  "PRETTY",
                                                                  "NESTING",
                                                                  "KEL_C_AREA",
                                                                  "KEL_V_AREA",
                                                                  "KEL_VERSION",
                                                                  "KEL_TARGET_LANGS",
                                                                  "TIMSTMP",
                                                                  "BOOL",
                                                                  "SQLTIME",
                                                                  "HISTORY"};

// The column order of the insert.
constexpr std::array<int, kSettingsColumns> kInsertOrder{param::kUserName,
                                                         param::kLanguage,
                                                         param::kNullValue,
                                                         param::kBool,
                                                         param::kDecimalRep,
                                                         param::kDat,
                                                         param::kTim,
                                                         param::kTimStmp,
                                                         param::kSep,
                                                         param::kLSep,
                                                         param::kPrintFormat,
                                                         param::kCopyValue,
                                                         param::kSysEditor,
                                                         param::kPrefix,
                                                         param::kLoPresentation,
                                                         param::kLoadProt,
                                                         param::kTranSize,
                                                         param::kYePresentation,
                                                         17,
                                                         18,
                                                         19,
                                                         20,
                                                         21,
                                                         22,
                                                         23,
                                                         24,
                                                         25,
                                                         26,
                                                         param::kDelimiter,
                                                         param::kFillChar,
                                                         param::kGraficChar,
                                                         param::kIgnoreCase,
                                                         param::kActualize,
                                                         param::kQuPresentation,
                                                         param::kQueryProt,
                                                         param::kAutoProt,
                                                         param::kTlPresentation,
                                                         param::kTlProt,
                                                         param::kPretty,
                                                         param::kNesting,
                                                         param::kKelCArea,
                                                         param::kKelVArea,
                                                         param::kKelVersion,
                                                         param::kKelTargetLangs,
                                                         param::kSqlTime,
                                                         param::kHistory};

// Indexed by the numeric value of PrefixKind when the row is written, while i09decodesettings
// compares the words themselves. The order must therefore follow the enumeration, or a stored
// prefix comes back as a different kind.
constexpr std::array<std::string_view, 4> kPrefixWords{"LEFT", "RIGHT", "NO", "VAX"};

std::span<const char> view(std::string_view s) { return {s.data(), s.size()}; }

// Removes trailing blanks only; leading ones stay, and a text of blanks gives an empty view. The
// result points into the caller's buffer, so that buffer must outlive it.
std::string_view trimmed(std::span<const char> text)
{
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return {text.data(), n};
}

// Blank-fills the whole field before copying, so nothing of a longer old value remains; a value
// longer than N is cut.
template <std::size_t N> void setText(std::array<char, N>& field, std::string_view value)
{
    field.fill(' ');
    std::copy_n(value.begin(), std::min(value.size(), N), field.begin());
}

// Writes the text length of the current packet, the same field textLength reads. Shortening it
// removes characters from the end of the request without touching the body bytes.
void setTextLength(CommonState& state, int value)
{
    kw::PutI16(state.current().all(), kw::kOffTextLength, static_cast<std::int16_t>(value));
}

int textLength(const CommonState& state) { return kw::GetI16(state.current().all(), kw::kOffTextLength); }

// The user-name piece " KEY USERNAME = '<user>'" padded to 40.
void putKey(CommonState& state, std::span<const char, 18> user)
{
    // The opening text has 17 characters, the name 18 and the closing quote one, so a name without
    // quotes gives 36 characters, padded to 40. The name goes in with its trailing blanks.
    std::string piece = " KEY USERNAME = '";
    for (char c : user) {
        piece += c;
        // A quote inside the name is doubled so that it does not end the literal. Each one
        // lengthens the piece; with more than four it passes 40 and is sent at its full length,
        // because i09putpadded does not cut.
        if (c == '\'') piece += '\'';
    }
    piece += '\'';
    i09putpadded(state, piece, 40);
}

// --- one column of the reply row ---------------------------------------------

// The value of column n cut or blank-padded to the field; false for NULL or
// a column the reply does not describe.
template <std::size_t N> bool readColumn(const CommonState& state, int n, std::array<char, N>& field)
{
    // Blanks come first because the value may be shorter than the field; they also stand in the
    // field when the function returns false. Callers that must keep a default therefore read into
    // a local array.
    field.fill(' ');
    std::array<std::uint8_t, kw::kColInfoSize> info{};
    bool ok = false;
    i21getcolinfo(state, n, info, ok);
    // The item length counts one byte more than the value, so anything below 1 describes no usable
    // column. A length of 1 is an empty value and, unless NULL, yields a blank field and true.
    if (!ok || info[kw::kColItemLength] < 1) return false;
    // An item length of 19 gives 18 value characters; with a field of 10 only the first 10 are
    // fetched.
    const std::int32_t length = std::min<std::int32_t>(info[kw::kColItemLength] - 1, N);
    const std::int32_t position = kw::GetI16(info, kw::kColDataPos);
    // Starts as NULL, so a fetch that does not set the flag is treated as no value.
    bool isNull = true;
    std::array<char, 64> value{};
    i21getvalueat(state, length, position, value, 1, isNull);
    if (isNull) return false;
    std::copy_n(value.begin(), length, field.begin());
    return true;
}

// A text value that holds no quote replaces the field; else it keeps its
// default.
template <std::size_t N> void takeText(const CommonState& state, int n, std::array<char, N>& field)
{
    // The value goes into a local array first, since readColumn blanks its target even when it
    // fails; reading straight into the field would destroy the default.
    std::array<char, N> value{};
    if (readColumn(state, n, value) && !i08hasquote(value, N)) field = value;
}

// An integer within min..max replaces the value; else it keeps its default.
template <class T>
void takeInteger(const CommonState& state, int n, T& value, std::int64_t min, std::int64_t max)
{
    std::array<char, 40> text{};
    std::int64_t read = 0;
    // The range is checked on the 64-bit number before the cast, so an oversized value is refused
    // and not wrapped: 1000 for a range of 1..999 keeps the default. A blank text reads as 0 and
    // is refused wherever min is 1. A minus sign is not a digit, so negative numbers fail in the
    // reader.
    if (readColumn(state, n, text) && i08readinteger(text, 40, read) == 0 && read >= min && read <= max) {
        value = static_cast<T>(read);
    }
}

void takeOnOff(const CommonState& state, int n, std::uint8_t& flag)
{
    std::array<char, 40> text{};
    // The comparison is exact: "OFF", a blank text and a lower-case "on" all give 0. Only a column
    // without a value leaves the flag at its default.
    if (readColumn(state, n, text)) flag = trimmed(text) == "ON" ? 1 : 0;
}

// A character of the first position; blank is refused where it is not
// allowed.
void takeChar(const CommonState& state, int n, char& value, bool blankAllowed)
{
    // Reads up to 40 characters, but only the first counts and the rest are ignored. A quote is
    // refused in that position whatever blankAllowed says.
    std::array<char, 40> text{};
    if (!readColumn(state, n, text) || text[0] == '\'') return;
    if (text[0] == ' ' && !blankAllowed) return;
    value = text[0];
}

// A format column: the mask compiled by its kind, INTERNAL when it does not
// compile or holds a quote.
void takeFormat(const CommonState& state, int n, DateTimeFormat& format, DatePart part)
{
    std::array<char, kDateTimeTextSize> text{};
    // Without a value the default format stays. From here on the format is replaced in every case,
    // by the mask or by INTERNAL.
    if (!readColumn(state, n, text)) return;
    DateTimeFormat read{};
    const std::string_view mask = trimmed(text);
    // Works on a fresh format and hands it over only at the end, so the settings never hold a
    // half-compiled mask.
    std::copy(mask.begin(), mask.end(), read.text.begin());
    read.length = static_cast<std::int16_t>(mask.size());
    std::int32_t message = 0;
    std::int16_t errorPos = 0;
    // A blank column gives length 0 and takes the failure path as well, so it ends as INTERNAL and
    // not as an empty mask.
    if (read.length > 0 && !i08hasquote(read.text, read.length)) {
        i08compileformat(read, part, message, errorPos);
    } else {
        message = settingmsg::kQuote;
    }
    // The fallback must be compiled too, because i08namedformat only supplies the text. The
    // message serves just to choose this path; the caller is not told that the stored mask was
    // dropped.
    if (message != 0) {
        i08namedformat(read, DateFormatKind::Internal);
        i08compileformat(read, part, message, errorPos);
    }
    format = read;
}

// --- sending within the store's unit of work -----------------------------------

} // namespace

// Sends the packet already built and reports success as one flag. Passing `lost` changes the
// exchange: i04exchange is told whether the pointer is null, and a reconnect is recorded through
// it. The flag is only set here and never cleared, so one variable can gather a loss over several
// steps. When the session is not usable nothing is sent and the flag stays as it was.
bool i09sendstep(CommonState& state, bool* lost, bool acceptNotFound)
{
    if (!i21sessionok(state)) return false;
    SessionStatus status = SessionStatus::Ok;
    std::int16_t rc = 0;
    std::int16_t errorPosition = 0;
    bool reconnected = false;
    i04exchange(state, lost == nullptr, status, rc, errorPosition, reconnected);
    if (lost != nullptr && reconnected) *lost = true;
    // With acceptNotFound the not-found code counts as success; any other nonzero code, or a
    // failed exchange, is a failure.
    return status == SessionStatus::Ok && (rc == 0 || (acceptNotFound && rc == kw::kRcNotFound));
}

namespace {

// Builds a packet of its own for the statement, so whatever was being built before is given up.
// Not found is no success here.
bool unitStatement(CommonState& state, std::string_view text, bool* lost)
{
    i21initpacket(state, PacketKind::Statement);
    i09putpadded(state, text, 40);
    return i09sendstep(state, lost, false);
}

// Removes the row of the current session's user before the insert. A user who has never stored
// settings has no row, so not found is accepted; otherwise the first store could not succeed.
bool deleteRow(CommonState& state, bool* lost)
{
    i21initpacket(state, PacketKind::Statement);
    i09putpadded(state, "DELETE", 40);
    i09putowner(state, ".SYSSET_W", 40);
    putKey(state, state.userName[static_cast<std::size_t>(state.currentSession)]);
    return i09sendstep(state, lost, true);
}

// The value of column n as the insert writes it, into `value` with its width.
std::size_t insertValue(const CommonState& state, int n, std::array<char, 64>& value)
{
    const UserSettings& u = state.settings;
    // Every value starts as 64 blanks, so a text shorter than its width is already padded. The
    // returned width, not the text length, decides how much i09putvalue writes.
    value.fill(' ');
    auto put = [&](std::span<const char> text, std::size_t width) {
        std::copy_n(text.begin(), std::min(text.size(), width), value.begin());
        return width;
    };
    // Left-justified digits with blanks up to 40, a form i08readinteger accepts when the row is
    // read back, since it allows trailing blanks.
    auto digits = [&](std::int64_t number) {
        std::array<char, 40> text{};
        i09inttotext(number, text);
        return put(text, 40);
    };
    auto onOff = [&](std::uint8_t flag) { return put(view(flag != 0 ? "ON" : "OFF"), 40); };
    // A format is written at its own length and not at a fixed column width: a text "ISO" of
    // length 3 gives width 3. The clamp keeps a length outside the text buffer from reaching
    // first().
    auto format = [&](const DateTimeFormat& f) {
        const auto length = static_cast<std::size_t>(std::clamp<int>(f.length, 0, kDateTimeTextSize));
        return put(std::span<const char>(f.text).first(length), length);
    };
    switch (n) {
    case param::kUserName: return put(state.userName[static_cast<std::size_t>(state.currentSession)], 18);
    case param::kLanguage: return put(u.language, 3);
    case param::kNullValue: return put(u.nullValue, 20);
    case param::kBool:
        // Both words share one column: the true word in positions 0 to 9, the false word in 10 to
        // 19. i09decodesettings splits at the same place, so the widths must change together.
        put(u.boolTrue, 10);
        std::copy(u.boolFalse.begin(), u.boolFalse.end(), value.begin() + 10);
        return 20;
    case param::kDecimalRep:
        // Thousands sign first, decimal sign second, the order in which the decoding checks and
        // takes the pair.
        value[0] = u.thousandsSign;
        value[1] = u.decimalSign;
        return 2;
    case param::kDat: return format(u.dateFormat);
    case param::kTim: return format(u.timeFormat);
    case param::kTimStmp: return format(u.stampFormat);
    case param::kSep: return put(u.sep, 20);
    case param::kLSep: return digits(u.sepLength);
    case param::kPrintFormat:
        // The name of the selected print set takes precedence over the printFormat text.
        // currentPrintSet counts from 1, so set 1 is element 0; when there are no sets or the
        // number is out of range, the text is written instead.
        if (u.printSetCount >= 1 && u.currentPrintSet >= 1 && u.currentPrintSet <= u.printSetCount) {
            return put(u.printSets[static_cast<std::size_t>(u.currentPrintSet - 1)].name, 18);
        }
        return put(u.printFormat, 18);
    case param::kCopyValue: return digits(u.copyValue);
    case param::kSysEditor: return put(u.sysEditor, 40);
    case param::kPrefix: {
        const auto k = static_cast<std::size_t>(u.prefix);
        // A value with no word in the table is reported as a case error before it is used as an
        // index.
        if (k >= kPrefixWords.size()) s10caseerror("vin09", __LINE__);
        put(view(kPrefixWords[k]), 40);
        return 40;
    }
    case param::kLoPresentation: return put(u.loPresentation, 18);
    case param::kLoadProt: return put(u.loadProt, 64);
    case param::kTranSize: return digits(u.tranSize);
    case param::kYePresentation: return put(u.yePresentation, 18);
    case param::kDelimiter: return put(std::span<const char>(&u.delimiter, 1), 1);
    case param::kFillChar: return put(std::span<const char>(&u.fillChar, 1), 1);
    case param::kGraficChar: return put(std::span<const char>(&u.graficChar, 1), 1);
    case param::kIgnoreCase: return onOff(u.ignoreCase);
    case param::kActualize: return onOff(u.actualize);
    case param::kQuPresentation: return put(u.quPresentation, 18);
    case param::kQueryProt: return put(u.queryProt, 64);
    case param::kAutoProt: return onOff(u.autoProt);
    case param::kTlPresentation: return put(u.tlPresentation, 18);
    case param::kTlProt: return put(u.tlProt, 64);
    case param::kPretty: return onOff(u.pretty);
    case param::kNesting: return digits(u.nesting);
    case param::kKelCArea: return digits(u.codeArea);
    case param::kKelVArea: return digits(u.dataArea);
    case param::kKelVersion: return put(u.kelVersion, 4);
    case param::kKelTargetLangs: return put(u.kelTargetLangs, 24);
    case param::kSqlTime: return onOff(u.sqlTime);
    case param::kHistory: return onOff(u.history);
    default:
        // The ten condition patterns share this branch: parameters 17 to 26 are elements 0 to 9 of
        // conditions. Number 47 has no case of its own and ends in the case error below.
        if (n >= param::kFirstPattern && n <= param::kLastPattern) {
            return put(u.conditions[static_cast<std::size_t>(n - param::kFirstPattern)], 40);
        }
        s10caseerror("vin09", __LINE__);
    }
    return 0;
}

// Only fills the packet; the exchange is left to the caller. That lets i09setlanguage and
// i09sendsessionsettings share the text while sending it in different ways.
void sendSetLanguage(CommonState& state)
{
    i21initpacket(state, PacketKind::Statement);
    i09putpadded(state, "SET LANGUAGE", 40);
    i21adddata(state, state.settings.language, 3, false);
}

// Like sendSetLanguage, this builds the request without sending it. The date format alone decides
// what is sent; the time and timestamp formats are not looked at.
void sendSetFormat(CommonState& state)
{
    const DateTimeFormat& dat = state.settings.dateFormat;
    i21initpacket(state, PacketKind::Statement);
    i09putpadded(state, "SET FORMAT", 40);
    // The range test relies on the named kinds lying together from Iso to Jis in the enumeration.
    // A free mask falls outside it and is announced as INTERNAL, so its text does not go out.
    const bool named = dat.kind >= DateFormatKind::Iso && dat.kind <= DateFormatKind::Jis;
    if (named) {
        i21puttext4k(state, dat.text, std::clamp<std::int16_t>(dat.length, 0, kDateTimeTextSize));
    } else {
        i21puttext4k(state, view("INTERNAL"), 8);
    }
}

// Every open session in turn, session 1 current afterwards.
template <class F> void onEverySession(CommonState& state, F statement)
{
    for (int n = 1; n <= kMaxSessions; ++n) {
        // Session numbers index the array directly, starting at 1. Closed sessions are skipped
        // without an error.
        if (state.sessionOpen[static_cast<std::size_t>(n)] == 0) continue;
        // The session must be made current before the statement is built, because packet and
        // exchange both belong to the current session.
        state.currentSession = n;
        statement(state);
    }
    // The session that was current before the call is not restored, so a caller working on another
    // one must select it again.
    i21mainsession(state);
}

} // namespace

std::int32_t i09linkcheck() { return 219020709; }

std::string_view i09columnname(int column)
{
    // Columns count from 1; a number outside the table gives an empty view, not an error.
    if (column < 1 || column > kSettingsColumns) return {};
    return kColumns[static_cast<std::size_t>(column - 1)];
}

// --- request pieces ---------------------------------------------------------------

void i09putpadded(CommonState& state, std::string_view text, std::size_t width)
{
    // The width is a minimum: a shorter text is filled with blanks, a longer one goes out whole.
    // Callers with a variable part, such as an owner or user name, depend on its end not being cut
    // off.
    std::string piece(text);
    if (piece.size() < width) piece.resize(width, ' ');
    i21puttext4k(state, view(piece), static_cast<std::int32_t>(piece.size()));
}

void i09putowner(CommonState& state, std::string_view table, std::size_t width)
{
    // The owner becomes a quoted name with inner double quotes doubled: A"B with ".SYSSET_R" gives
    // "A""B".SYSSET_R. The table argument must bring its own leading dot. The owner is that of the
    // current session.
    std::string piece = "\"";
    for (char c : state.catalogOwner[static_cast<std::size_t>(state.currentSession)]) {
        piece += c;
        if (c == '"') piece += '"';
    }
    piece += '"';
    piece += table;
    i09putpadded(state, piece, width);
}

void i09putvalue(CommonState& state, std::span<const char> value, std::size_t width)
{
    // Unlike i09putpadded, this cuts as well as pads, so the value handed over for quoting has
    // exactly `width` characters.
    std::string text(width, ' ');
    std::copy_n(value.begin(), std::min(value.size(), width), text.begin());
    i21putquoted(state, view(text), static_cast<std::int32_t>(width));
}

void i09dropcomma(CommonState& state)
{
    // In any other packet state the length field is not that of a request under construction, so
    // it is left alone.
    if (state.currentState() != PacketState::Building) return;
    const int length = textLength(state);
    // The length test comes first because an empty text would index the body at -1. One comma at
    // most is removed.
    if (length > 0 && state.current().body()[static_cast<std::size_t>(length - 1)] == ',') {
        setTextLength(state, length - 1);
    }
}

void i09inttotext(std::int64_t value, std::span<char, 40> text)
{
    // The longest 64-bit number has 20 characters including its sign, so the 40-character field
    // never cuts one.
    std::fill(text.begin(), text.end(), ' ');
    const std::string digits = std::to_string(value);
    std::copy_n(digits.begin(), std::min<std::size_t>(digits.size(), text.size()), text.begin());
}

// --- the settings row ----------------------------------------------------------------

void i09readsettings(CommonState& state, std::span<const char, 18> user, bool& found)
{
    i21initpacket(state, PacketKind::SettingsRead);
    i09putpadded(state, "SELECT DIRECT", 20);
    // The select list follows kColumns and not kInsertOrder: column n of the reply is then
    // parameter n, which is what i09decodesettings assumes.
    for (int n = 1; n <= kSettingsColumns; ++n) {
        i09putpadded(state, kColumns[static_cast<std::size_t>(n - 1)], 18);
        // The comma goes between names only; none follows the last one, so nothing has to be
        // removed before FROM.
        if (n < kSettingsColumns) i21putchar(state, ',');
    }
    i09putpadded(state, " FROM", 20);
    i09putowner(state, ".SYSSET_R", 40);
    putKey(state, user);
    i09putpadded(state, "WITH LOCK ISOLATION LEVEL 0", 40);
    std::int16_t rc = 0;
    // `found` is false for a missing row, but also for an unusable session, a failed exchange or
    // any other nonzero code. The return code that would tell them apart is not passed on.
    i09sendreceive(state, found, rc);
    if (found) i21skipresultcount(state);
}

void i09decodesettings(CommonState& state)
{
    UserSettings& u = state.settings;
    const std::uint8_t changed = u.changed;
    // Defaults go in first and each column then replaces its setting only when the value passes
    // its check, so a NULL or invalid column costs that one setting and not the whole row. The
    // changed mark is saved around this call and keeps its value.
    i07defaults(u);
    u.changed = changed;

    std::array<char, 3> language{};
    if (readColumn(state, param::kLanguage, language) && !i08hasquote(language, 3)) {
        bool letters = true;
        // Lower-case letters are raised before the test, so "de " becomes "DE ". A digit, as in
        // "D1 ", or a blank first character leaves the default language.
        for (char& c : language) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            letters = letters && ((c >= 'A' && c <= 'Z') || c == ' ');
        }
        if (letters && language[0] != ' ') u.language = language;
    }
    takeText(state, param::kNullValue, u.nullValue);
    std::array<char, 20> boolText{};
    if (readColumn(state, param::kBool, boolText) && !i08hasquote(boolText, 20)) {
        std::copy_n(boolText.begin(), 10, u.boolTrue.begin());
        std::copy_n(boolText.begin() + 10, 10, u.boolFalse.begin());
    }
    std::array<char, 2> decimal{};
    if (readColumn(state, param::kDecimalRep, decimal) && i08validdecimalpair(decimal[0], decimal[1])) {
        u.thousandsSign = decimal[0];
        u.decimalSign = decimal[1];
    }
    takeFormat(state, param::kDat, u.dateFormat, DatePart::Date);
    takeFormat(state, param::kTim, u.timeFormat, DatePart::Time);
    takeFormat(state, param::kTimStmp, u.stampFormat, DatePart::Stamp);
    bool reset = false;
    // Has to follow all three formats, because it judges them together: each can be valid alone
    // while named kinds and free masks are mixed. The reset flag is not passed on.
    i08checkformatkinds(u, reset);

    std::array<char, 20> sep{};
    if (readColumn(state, param::kSep, sep)) {
        std::array<char, 40> lengthText{};
        std::int64_t read = 0;
        // Separator and length are taken together or not at all, since one without the other would
        // describe a different text. A blank length reads as 0 and is valid. The quote test covers
        // only the used part: with length 2, a quote in the third position does no harm.
        const bool lengthOk = readColumn(state, param::kLSep, lengthText) &&
                              i08readinteger(lengthText, 40, read) == 0 && read >= 0 && read <= 20;
        if (lengthOk && !i08hasquote(sep, static_cast<std::int32_t>(read))) {
            u.sep = sep;
            u.sepLength = static_cast<std::uint8_t>(read);
        }
    }
    takeText(state, param::kPrintFormat, u.printFormat);
    takeInteger(state, param::kCopyValue, u.copyValue, 1, 999);
    takeText(state, param::kSysEditor, u.sysEditor);
    std::array<char, 40> prefix{};
    if (readColumn(state, param::kPrefix, prefix)) {
        const std::string_view word = trimmed(prefix);
        // Any word other than RIGHT, NO and VAX means Left, blank included; only a column without
        // a value keeps the default.
        u.prefix = word == "RIGHT" ? PrefixKind::Right
                   : word == "NO"  ? PrefixKind::No
                   : word == "VAX" ? PrefixKind::Vax
                                   : PrefixKind::Left;
    }
    takeText(state, param::kLoPresentation, u.loPresentation);
    takeText(state, param::kLoadProt, u.loadProt);
    // The upper bound keeps the number within 32 bits before takeInteger casts it. The two area
    // sizes below use the same limits.
    takeInteger(state, param::kTranSize, u.tranSize, 1, INT32_MAX);
    takeText(state, param::kYePresentation, u.yePresentation);
    for (int n = param::kFirstPattern; n <= param::kLastPattern; ++n) {
        std::array<char, 40> pattern{};
        // A pattern must also have the right placeholders for its own parameter, so the number
        // goes into the check along with the text. A rejected pattern leaves its default and does
        // not affect the others.
        if (readColumn(state, n, pattern) && !i08hasquote(pattern, 40) && i08countmarks(n, pattern) == 0) {
            u.conditions[static_cast<std::size_t>(n - param::kFirstPattern)] = pattern;
        }
    }
    // A blank delimiter is refused and keeps the default, whereas the fill and graphic characters
    // may be blank.
    takeChar(state, param::kDelimiter, u.delimiter, false);
    takeChar(state, param::kFillChar, u.fillChar, true);
    takeChar(state, param::kGraficChar, u.graficChar, true);
    takeOnOff(state, param::kIgnoreCase, u.ignoreCase);
    takeOnOff(state, param::kActualize, u.actualize);
    takeText(state, param::kQuPresentation, u.quPresentation);
    takeText(state, param::kQueryProt, u.queryProt);
    takeOnOff(state, param::kAutoProt, u.autoProt);
    takeText(state, param::kTlPresentation, u.tlPresentation);
    takeText(state, param::kTlProt, u.tlProt);
    takeOnOff(state, param::kPretty, u.pretty);
    takeInteger(state, param::kNesting, u.nesting, 1, 99);
    takeInteger(state, param::kKelCArea, u.codeArea, 1, INT32_MAX);
    takeInteger(state, param::kKelVArea, u.dataArea, 1, INT32_MAX);
    std::array<char, 4> version{};
    // i08kelversion raises the letters in place, so the settings receive the upper-case form even
    // when the row holds lower case.
    if (readColumn(state, param::kKelVersion, version) && i08kelversion(version)) u.kelVersion = version;
    takeText(state, param::kKelTargetLangs, u.kelTargetLangs);
    takeOnOff(state, param::kSqlTime, u.sqlTime);
    takeOnOff(state, param::kHistory, u.history);

    // The row has been read: the packet is free for the language test.
    if (trimmed(u.language) != "ENG") {
        // ENG is the fallback and is not looked up itself. The flag starts false, so a lookup that
        // leaves it unset also leads to ENG.
        bool exists = false;
        i04languageexists(state, u.language, exists);
        if (!exists) setText(u.language, "ENG");
    }
}

void i09insertsettings(CommonState& state, bool& ok, bool* lost)
{
    i21initpacket(state, PacketKind::Statement);
    i09putpadded(state, "INSERT", 40);
    i09putowner(state, ".SYSSET_W", 40);
    i09putpadded(state, " SET", 5);
    // Name and value are both chosen by the same n, so the order of the list can change without
    // pairing a column with another's value. The list must still name each column once.
    for (int n : kInsertOrder) {
        i09putpadded(state, kColumns[static_cast<std::size_t>(n - 1)], 18);
        i21puttext4k(state, view("= "), 2);
        std::array<char, 64> value{};
        const std::size_t width = insertValue(state, n, value);
        i09putvalue(state, value, width);
    }
    // Must come after the last value and before sending: a comma left at the end of the text would
    // break the SET list.
    i09dropcomma(state);
    ok = i09sendstep(state, lost, false);
    // The presentations and print sets are saved only after the row itself was accepted, each step
    // only if the one before succeeded. They receive the same `lost` flag, so a connection lost in
    // either is seen by i09storesettings.
    if (ok) i06savepresentations(ok, lost);
    if (ok) i06saveprintsets(ok, lost);
}

void i09storesettings(CommonState& state, bool& ok)
{
    ok = false;
    // Replaces the row by delete and insert inside one subtransaction, so a failure between the
    // two does not cost the user the old settings. Only a lost connection leads to the second
    // round; after a second loss the loop ends with ok false.
    for (int round = 1; round <= 2; ++round) {
        // Cleared for each round, because the steps only ever set it; a loss in round one must not
        // be taken for one in round two.
        bool lost = false;
        // The && stops before the delete when the unit could not be opened, since a delete outside
        // it could not be undone by the rollback.
        ok = unitStatement(state, "SUBTRANS BEGIN", &lost) && deleteRow(state, &lost);
        if (ok) i09insertsettings(state, ok, &lost);
        if (ok) ok = unitStatement(state, "SUBTRANS END", &lost);
        if (ok) return;
        // A lost connection has rolled the unit back with it: one more try.
        if (lost) continue;
        // The rollback gets a flag of its own because its outcome changes nothing: the store has
        // already failed and ok stays false.
        bool ignored = false;
        unitStatement(state, "SUBTRANS ROLLBACK", &ignored);
        return;
    }
}

// --- SET LANGUAGE and SET FORMAT ----------------------------------------------------------

void i09setlanguage(CommonState& state)
{
    // The outcome is dropped, as in i09setformat: a refused statement leaves the session as it was
    // and the caller hears nothing of it.
    sendSetLanguage(state);
    bool ok = false;
    std::int16_t rc = 0;
    i09sendreceive(state, ok, rc);
}

void i09setformat(CommonState& state)
{
    sendSetFormat(state);
    bool ok = false;
    std::int16_t rc = 0;
    i09sendreceive(state, ok, rc);
}

void i09setlanguageall(CommonState& state) { onEverySession(state, i09setlanguage); }

void i09setformatall(CommonState& state) { onEverySession(state, i09setformat); }

void i09sendsessionsettings(CommonState& state)
{
    // Runs both statements on the current session directly through the send and receive calls,
    // without the session test and the i04 exchange the other senders use. A failed transfer ends
    // the work at once, but a nonzero return code does not: SET FORMAT still goes out when SET
    // LANGUAGE was refused.
    for (void (*build)(CommonState&) : {sendSetLanguage, sendSetFormat}) {
        build(state);
        SessionStatus status = SessionStatus::Ok;
        i21sendrequest(state, status);
        if (status != SessionStatus::Ok) return;
        std::int16_t rc = 0;
        std::int16_t errorPosition = 0;
        i21receivereply(state, status, rc, errorPosition);
        if (status != SessionStatus::Ok) return;
    }
}

// --- messages -----------------------------------------------------------------------------

void i09builtinmessage(std::int32_t number, std::array<char, 141>& line)
{
    // A number that matches no branch leaves the line blank.
    line.fill(' ');
    // A message is two halves, the second starting at position 40. Longer texts are split after
    // exactly 40 characters so that they join without a gap: "ANY FU" and "NCTION KEY". A first
    // half over 40 characters would be overwritten.
    auto halves = [&](std::string_view first, std::string_view second) {
        std::copy(first.begin(), first.end(), line.begin());
        std::copy(second.begin(), second.end(), line.begin() + 40);
    };
    // Tested before the range, so the word pair is given even if its number lies between kFirst
    // and kLast. OFF has to start at position 40, because i08readonoff compares input against the
    // two halves.
    if (number == settingmsg::kOnOffWords) {
        halves("ON", "OFF");
    } else if (number >= settingmsg::kFirst && number <= settingmsg::kLast) {
        halves("INVALID INPUT", "");
    } else if (number == settingmsg::kNoError) {
        halves("OVERWRITE FOR NEW VALUE AND PRESS ANY FU", "NCTION KEY");
    } else if (number == settingmsg::kNotStored) {
        halves("CHANGES CANNOT BE STORED AND WILL BE LOS", "T AFTER SESSION END");
    } else if (number == settingmsg::kLoading) {
        halves("New parameter will be loaded", "");
    } else if (number == settingmsg::kExecuteLabel) {
        halves("EXECUTE", "");
    }
}

void i09messagetext(CommonState& state, std::int32_t number, std::array<char, 141>& line)
{
    // Starts as not available, so the built-in text is used unless the lookup reports Found. The
    // fallback blanks the line first and leaves nothing of an unsuccessful lookup behind.
    MessageStatus status = MessageStatus::NotAvailable;
    i04getmessage(state, static_cast<std::int16_t>(number), MessageParams{}, line, status);
    if (status != MessageStatus::Found) i09builtinmessage(number, line);
}

void i09sendreceive(CommonState& state, bool& ok, std::int16_t& returnCode)
{
    // Set before the session test, so an unusable session returns ok false with code 0. A caller
    // can then tell it from a refused statement, where ok is false and the code is not 0. Not
    // found is no success here, unlike in i09sendstep with acceptNotFound.
    returnCode = 0;
    if (!i21sessionok(state)) {
        ok = false;
        return;
    }
    SessionStatus status = SessionStatus::Ok;
    std::int16_t errorPosition = 0;
    i04sendreceive(state, status, returnCode, errorPosition);
    ok = status == SessionStatus::Ok && returnCode == 0;
}
