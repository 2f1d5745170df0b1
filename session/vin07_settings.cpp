// vin07: the user settings' defaults, their load after a connect, and one
// setting as text.
#include "vin07_settings.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "vin06_sets.h"
#include "vin08_assign.h"
#include "vin09_settingstable.h"
#include "vin60_hostnames.h"

namespace {

// Fills the user settings with defaults, loads them after a connect and turns single settings into
// text. All of it works on the settings record of the global CommonState, so that pointer must be
// set before a call. The load tries the user's own row, then the catalog owner's, then the
// defaults, and reads the presentation and print sets last, because they are looked up by names
// held in the record. The scalar defaults leave the set tables alone; callers that want fresh sets
// zero the counts and let the vin06 functions add a default set.
CommonState& state() { return *gCommonState; }

// Blank-pads the field and cuts a longer value to its size; there is no terminating zero, so
// readers must go by the field width.
template <std::size_t N> void setText(std::array<char, N>& field, std::string_view value)
{
    field.fill(' ');
    std::copy_n(value.begin(), std::min(value.size(), N), field.begin());
}

// The order matters: entry k becomes conditions[k], which belongs to parameter kFirstPattern + k.
// The eighth and ninth entries carry two marks, the others one.
constexpr std::array<std::string_view, kConditionPatterns> kDefaultPatterns{
    "< %1", "<= %1", "> %1", ">= %1", "= %1", "<> %1", "<> %1", "%1 | %2", "%1  ..  %2", ": %1"};

// Lets the loads skip the second attempt when the catalog owner is the user, since it would read
// the same rows again.
bool sameUser()
{
    const auto cs = static_cast<std::size_t>(state().currentSession);
    return state().userName[cs] == state().catalogOwner[cs];
}

// The text of a setting into the caller's buffer.
class TextOut {
public:
    TextOut(std::span<char, 4096> text, std::int16_t& length)
        : text_(text)
        , length_(length)
    {
        // The buffer is blanked and the length zeroed before any value arrives, so a number that
        // matches no case ends as blanks with length 0.
        std::fill(text_.begin(), text_.end(), ' ');
        length_ = 0;
    }
    void put(std::span<const char> value, std::size_t width)
    {
        // The length becomes the full width even when the value is shorter; the blanks laid down
        // by the constructor serve as padding. A second put on the same object could leave
        // characters of the first behind.
        std::copy_n(value.begin(), std::min(value.size(), width), text_.begin());
        length_ = static_cast<std::int16_t>(width);
    }
    // Digits, left-aligned in the width (longer numbers keep all digits).
    void digits(std::int64_t value, std::size_t width)
    {
        const std::string d = std::to_string(value);
        // With width 3, the value 7 gives "7" and two blanks, length 3; 12345 gives all five
        // digits and length 5.
        put(std::span<const char>(d.data(), d.size()), std::max(width, d.size()));
    }

private:
    std::span<char, 4096> text_;
    std::int16_t& length_;
};

} // namespace

std::int32_t i07linkcheck() { return 219020707; }

void i07defaults(UserSettings& u)
{
    u.changed = 0;
    setText(u.language, "ENG");
    setText(u.nullValue, "?");
    setText(u.boolTrue, "TRUE");
    setText(u.boolFalse, "FALSE");
    u.thousandsSign = ' ';
    u.decimalSign = '.';
    // The three formats start from one compiled-free copy of INTERNAL, so they agree in kind,
    // which i08checkformatkinds demands.
    u.dateFormat = DateTimeFormat{};
    i08namedformat(u.dateFormat, DateFormatKind::Internal);
    u.timeFormat = u.dateFormat;
    u.stampFormat = u.dateFormat;
    setText(u.sep, "STANDARD");
    // Must match the number of characters in "STANDARD": i07paramtext shows the separator by this
    // length, not by its blanks.
    u.sepLength = 8;
    setText(u.printFormat, "DEFAULT");
    u.copyValue = 1;
    setText(u.sysEditor, "NOTEPAD");
    u.prefix = PrefixKind::No;
    u.lineNumbers = 0;
    setText(u.loPresentation, "DEFAULT");
    i60hostfilename(HostFileKind::LoadProtocol, u.loadProt);
    u.tranSize = 100;
    setText(u.yePresentation, "DEFAULT");
    for (std::size_t k = 0; k < kDefaultPatterns.size(); ++k) setText(u.conditions[k], kDefaultPatterns[k]);
    u.delimiter = '/';
    u.fillChar = '.';
    u.graficChar = '|';
    u.ignoreCase = 0;
    u.actualize = 0;
    setText(u.quPresentation, "DEFAULT");
    i60hostfilename(HostFileKind::QueryProtocol, u.queryProt);
    u.autoProt = 0;
    u.sqlTime = 0;
    u.history = 0;
    setText(u.tlPresentation, "DEFAULT");
    i60hostfilename(HostFileKind::TalmaProtocol, u.tlProt);
    u.pretty = 0;
    u.nesting = 20;
    u.codeArea = 128000;
    u.dataArea = 128000;
    setText(u.kelVersion, "TEST");
    u.kelTargetLangs.fill(' ');
}

void i07defaults() { i07defaults(state().settings); }

// The result points into the record passed in, so writing through it changes the setting itself,
// and it lives no longer than that record.
std::array<char, 18>* i07presentationname(UserSettings& u, std::uint8_t componentKind)
{
    switch (componentKind) {
    case 2: return &u.yePresentation;
    case 3: return &u.quPresentation;
    case 4:
    case 5: return &u.tlPresentation;
    case 6: return &u.loPresentation;
    default: return nullptr;
    }
}

void i07batchdefaults(std::uint8_t componentKind)
{
    UserSettings& u = state().settings;
    i07defaults();
    // The count goes to zero before the default set is added; otherwise the new set would join the
    // old ones or replace the eighth.
    u.presentationCount = 0;
    u.currentPresentation = 0;
    if (std::array<char, 18>* name = i07presentationname(u, componentKind)) i06newpresentation(*name);
    u.printSetCount = 0;
    i06newprintset();
    // currentPrintSet counts from one, hence the subtraction. It must follow i06newprintset, which
    // guarantees a current set.
    u.printFormat = u.printSets[static_cast<std::size_t>(u.currentPrintSet - 1)].name;
    i06applycurrent();
}

// --- the load after a connect ------------------------------------------------------------

void i07loadpresentations(std::uint8_t componentKind)
{
    UserSettings& u = state().settings;
    std::array<char, 18>* name = i07presentationname(u, componentKind);
    // A component kind without a presentation setting leaves the presentation table untouched.
    if (name == nullptr) return;
    bool found = false;
    i06loadpresentations(*name, false, found);
    if (!found && !sameUser()) i06loadpresentations(*name, true, found);
    if (found) return;
    // Neither the user nor the owner supplied sets, so what the table still holds is dropped and a
    // single default set takes its place.
    u.presentationCount = 0;
    i06newpresentation(*name);
}

void i07loadsets(std::uint8_t componentKind)
{
    UserSettings& u = state().settings;
    i07loadpresentations(componentKind);
    bool found = false;
    i06loadprintsets(u.printFormat, false, found);
    if (!found && !sameUser()) i06loadprintsets(u.printFormat, true, found);
    if (found) return;
    u.printSetCount = 0;
    i06newprintset();
    u.printFormat = u.printSets[static_cast<std::size_t>(u.currentPrintSet - 1)].name;
}

void i07loadsettings(std::uint8_t componentKind)
{
    CommonState& s = state();
    const auto cs = static_cast<std::size_t>(s.currentSession);
    s.settings.changed = 0;
    bool found = false;
    i09readsettings(s, s.userName[cs], found);
    if (found) i09decodesettings(s);
    // The owner's row serves as a template here; it is decoded into the same record, and nothing
    // is written back.
    if (!found && !sameUser()) {
        i09readsettings(s, s.catalogOwner[cs], found);
        if (found) i09decodesettings(s);
    }
    if (!found) i07defaults();
    // Cleared again after the decode, so that a freshly loaded record counts as unchanged.
    s.settings.changed = 0;
    // Has to come after the record is settled, because the presentation and print format names in
    // it choose the current sets.
    i07loadsets(componentKind);
    i06applycurrent();
    i09setlanguage(s);
    i09setformat(s);
}

void i07setlanguageformat()
{
    i09setlanguage(state());
    i09setformat(state());
}

// --- a setting as text -----------------------------------------------------------------------

void i07paramtext(std::int16_t n, std::span<char, 4096> text, std::int16_t& length)
{
    const UserSettings& u = state().settings;
    TextOut out(text, length);
    auto onOff = [&](std::uint8_t flag) {
        std::array<char, 141> words{};
        i09messagetext(state(), settingmsg::kOnOffWords, words);
        // The message text holds the word for on from position 0 and the word for off from
        // position 40; five characters of the chosen one are shown.
        out.put(std::span<const char>(words).subspan(flag != 0 ? 0 : 40, 5), 5);
    };
    auto format = [&](const DateTimeFormat& f) {
        out.put(f.text, static_cast<std::size_t>(std::clamp<int>(f.length, 0, 40)));
    };
    switch (n) {
    case param::kLanguage: out.put(u.language, 3); break;
    case param::kNullValue: out.put(u.nullValue, 20); break;
    case param::kDecimalRep: {
        // The two layouts are the ones i08decimalrep reads back. Blank and '.' give "/ /./"; with
        // 'N', no separator, the sign moves to the third place, as in "//./".
        const std::array<char, 5> rep =
            u.thousandsSign == 'N' ? std::array<char, 5>{'/', '/', u.decimalSign, '/', ' '}
                                   : std::array<char, 5>{'/', u.thousandsSign, '/', u.decimalSign, '/'};
        out.put(rep, 5);
        break;
    }
    case param::kDat: format(u.dateFormat); break;
    case param::kTim: format(u.timeFormat); break;
    case param::kTimStmp: format(u.stampFormat); break;
    case param::kSep: out.put(u.sep, std::min<std::size_t>(u.sepLength, u.sep.size())); break;
    case param::kPrintFormat: out.put(u.printFormat, 18); break;
    case param::kCopyValue: out.digits(u.copyValue, 3); break;
    case param::kSysEditor: out.put(u.sysEditor, 40); break;
    case param::kLoadProt: out.put(u.loadProt, 40); break;
    case param::kQueryProt: out.put(u.queryProt, 40); break;
    case param::kTlProt: out.put(u.tlProt, 40); break;
    case param::kTranSize: out.digits(u.tranSize, 9); break;
    case param::kKelCArea: out.digits(u.codeArea, 9); break;
    case param::kKelVArea: out.digits(u.dataArea, 9); break;
    case param::kDelimiter: out.put(std::span<const char>(&u.delimiter, 1), 1); break;
    case param::kFillChar: out.put(std::span<const char>(&u.fillChar, 1), 1); break;
    case param::kGraficChar: out.put(std::span<const char>(&u.graficChar, 1), 1); break;
    case param::kIgnoreCase: onOff(u.ignoreCase); break;
    case param::kActualize: onOff(u.actualize); break;
    case param::kAutoProt: onOff(u.autoProt); break;
    case param::kPretty: onOff(u.pretty); break;
    case param::kSqlTime: onOff(u.sqlTime); break;
    case param::kHistory: onOff(u.history); break;
    case param::kTlPresentation:
    case param::kTlPresentation2: out.put(u.tlPresentation, 18); break;
    case param::kNesting: out.digits(u.nesting, 3); break;
    case param::kKelVersion: out.put(u.kelVersion, 4); break;
    case param::kKelTargetLangs: out.put(u.kelTargetLangs, 24); break;
    case param::kBool: {
        std::array<char, 21> both{};
        std::copy(u.boolTrue.begin(), u.boolTrue.end(), both.begin());
        // The true word fills positions 0 to 9 and the false word starts at 11. The slash at index
        // 10 is the last place where the assignment in vin08 looks for it.
        both[10] = '/';
        std::copy(u.boolFalse.begin(), u.boolFalse.end(), both.begin() + 11);
        out.put(both, 21);
        break;
    }
    default:
        if (n >= param::kFirstPattern && n <= param::kLastPattern) {
            out.put(u.conditions[static_cast<std::size_t>(n - param::kFirstPattern)], 40);
        }
        break;
    }
}
