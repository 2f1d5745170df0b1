// vin07 (screen part): the SET screen.
#include "vin07_setscreen.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "message_numbers.h"
#include "screen_access.h"
#include "vin04_messagetexts.h"
#include "vin06_sets.h"
#include "vin07_settings.h"
#include "vin09_messagebox.h"
#include "vin09_settingstable.h"
#include "vin21_session.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"
#include "vin56_decoration.h"

namespace {

using namespace msg::setting;

constexpr std::uint8_t kKeyF11 = 10;
constexpr std::uint8_t kKeyF12 = 11;
// Labels are written from column 1 with width 30, so columns 31 and 32 stay free between a label
// and its value.
constexpr std::int16_t kValueColumn = 33;
constexpr std::int32_t kLabelWidth = 30;
constexpr std::int16_t kRestOfArea = 999;

// The global pointer is dereferenced without a check, so it must be set before the SET screen is
// opened.
CommonState& state() { return *gCommonState; }

// The rows of a page in the order of the assignment, which is also the order
// in which it reads the fields. TL_PRESENTATION (35) and its second number
// (47) share one row.
constexpr std::array<int, 44> kRowOrder{2,  3,  44, 4,  5,  6,  43, 7,  9,  10, 11, 13, 14, 15, 16,
                                        17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                        32, 33, 34, 45, 46, 35, 36, 37, 38, 39, 40, 41, 42, 47};

bool isPattern(int n) { return n >= param::kFirstPattern && n <= param::kLastPattern; }
bool isPresentationName(int n)
{
    return n == param::kLoPresentation || n == param::kYePresentation || n == param::kQuPresentation ||
           n == param::kTlPresentation || n == param::kTlPresentation2;
}

// The two members answer different questions and can differ in size: with 35 and 47 both in the
// set, rows holds only 35. Ask set whether a parameter is on the page, and rows where it stands on
// the screen.
struct Page {
    ParameterSet set{};
    std::vector<int> rows; // the parameter of each row, top down

    bool has(int n) const { return i08hasparam(set, n); }
    bool empty() const { return rows.empty(); }
};

// Page 1 the parameters other than the condition patterns, at most body
// rows + 1 of them; page 2 the patterns.
void splitPages(const ParameterSet& shown, std::int32_t bodyRows, Page& first, Page& second)
{
    // Counts the rows used on page 1, not its parameters. The loop runs upward by number, so 35 is
    // met before 47 and the shared row is counted once.
    std::int32_t count = 0;
    for (int n = 1; n <= param::kLast; ++n) {
        // These three get no row on either page, even when the caller's set contains them.
        if (!i08hasparam(shown, n) || n == param::kUserName || n == param::kLSep || n == param::kPrefix)
            continue;
        if (isPattern(n)) {
            i08addparam(second.set, n);
        } else if (n == param::kTlPresentation2 && first.has(param::kTlPresentation)) {
            i08addparam(first.set, n);
        } else if (count < bodyRows + 1) {
            i08addparam(first.set, n);
            ++count;
        }
    }
    // Turns each set into screen order. A parameter that is in a page's set but not in kRowOrder
    // would get no row, so a new parameter has to be entered there as well.
    for (Page* page : {&first, &second}) {
        for (int n : kRowOrder) {
            if (!page->has(n)) continue;
            if (n == param::kTlPresentation2 && page->has(param::kTlPresentation)) continue;
            page->rows.push_back(n);
        }
    }
}

// The label's parameter of a row: TL_PRESENTATION shows the label of 47
// when 47 is in the set.
int labelOf(const Page& page, int n)
{
    return n == param::kTlPresentation && page.has(param::kTlPresentation2) ? param::kTlPresentation2 : n;
}

std::int32_t fieldWidth(int n)
{
    switch (n) {
    case param::kLanguage: return 3;
    case param::kNullValue:
    case param::kSep: return 20;
    case param::kBool: return 21;
    case param::kDecimalRep:
    case param::kIgnoreCase:
    case param::kActualize:
    case param::kAutoProt:
    case param::kPretty:
    case param::kSqlTime:
    case param::kHistory: return 5;
    case param::kCopyValue:
    case param::kNesting: return 3;
    case param::kTranSize:
    case param::kKelCArea:
    case param::kKelVArea: return 9;
    case param::kDelimiter:
    case param::kFillChar:
    case param::kGraficChar: return 1;
    case param::kKelVersion: return 4;
    case param::kKelTargetLangs: return 24;
    case param::kPrintFormat:
    case param::kLoPresentation:
    case param::kYePresentation:
    case param::kQuPresentation:
    case param::kTlPresentation:
    case param::kTlPresentation2: return 18;
    default: return 40; // formats, SYSEDITOR, protocol files, patterns
    }
}

// The value of a parameter as its field shows it.
std::array<char, 4096> fieldValue(int n)
{
    const UserSettings& u = state().settings;
    // The unused rest of the array stays blank, so draw can write the full field width whatever
    // the length of the value. The put helper does no bounds check; its source must fit into the
    // 4096 characters.
    std::array<char, 4096> text{};
    text.fill(' ');
    auto put = [&](std::span<const char> value) { std::copy(value.begin(), value.end(), text.begin()); };
    switch (n) {
    case param::kLoPresentation: put(u.loPresentation); break;
    case param::kYePresentation: put(u.yePresentation); break;
    case param::kQuPresentation: put(u.quPresentation); break;
    case param::kSep: {
        const auto length = std::min<std::size_t>(u.sepLength, u.sep.size());
        const std::span<const char> sep(u.sep.data(), length);
        // A separator that ends in a blank is put in quotes, since its last character could not be
        // told from the padding of the field. A comma and a blank, length 2, become four
        // characters: the quote at index 0, the separator at 1 and 2, the closing quote at 3.
        if (length > 0 && sep[length - 1] == ' ') {
            text[0] = '\'';
            std::copy(sep.begin(), sep.end(), text.begin() + 1);
            text[length + 1] = '\'';
        } else {
            put(sep);
        }
        break;
    }
    case param::kBool: {
        // The true text is trimmed so that the slash follows it directly. With a true text of four
        // characters the slash stands at index 4 and the false text starts at index 5.
        const std::string t = trimmedText(u.boolTrue);
        put(t);
        text[t.size()] = '/';
        std::copy(u.boolFalse.begin(), u.boolFalse.end(),
                  text.begin() + static_cast<std::ptrdiff_t>(t.size() + 1));
        break;
    }
    default: {
        std::int16_t length = 0;
        i07paramtext(static_cast<std::int16_t>(n), text, length);
        break;
    }
    }
    return text;
}

// One run of the screen. Each turn of run draws the page from the live settings, reads a key,
// takes over the typed values and then acts on the key; saved_ holds the state to return to on
// cancel. The word and the parameter set are kept as references, so the caller's objects must
// outlive this one.
class SetScreen {
public:
    SetScreen(const ComponentWord& word, const ParameterSet& shown)
        : word_(word)
        , shown_(shown)
    {
    }

    void run(std::uint8_t& leftAll);

private:
    const Page& page() const { return pageNumber_ == 1 ? first_ : second_; }
    bool shownAnywhere(int n) const { return first_.has(n) || second_.has(n); }
    // Maps the running component to the parameter that names its presentation; kinds 4 and 5 share
    // one. The result 0 stands for a kind without a presentation, for which F5 does nothing.
    std::uint8_t ownPresentation() const
    {
        const std::uint8_t kind = state().componentKind;
        switch (kind) {
        case 2: return param::kYePresentation;
        case 3: return param::kQuPresentation;
        case 4:
        case 5: return param::kTlPresentation;
        case 6: return param::kLoPresentation;
        default: return 0;
        }
    }
    bool ownPresentationShown() const
    {
        const std::uint8_t own = ownPresentation();
        if (own == 0) return false;
        if (own == param::kTlPresentation) {
            return shownAnywhere(param::kTlPresentation) || shownAnywhere(param::kTlPresentation2);
        }
        return shownAnywhere(own);
    }
    // Centres the rows of the page in the body. Ten rows in a body of 20 give 10 - 5 = 5, so they
    // fill rows 5 to 14; a page with as many rows as the body, or more, starts at row 1. It
    // depends on the page and must be called again after each page change.
    void firstRow()
    {
        const auto count = static_cast<std::int32_t>(page().rows.size());
        firstRow_ = count / 2 < bodyRows_ / 2 ? bodyRows_ / 2 - count / 2 : 1;
    }
    void draw();
    void setKeys();
    void readValues(bool modified);
    void printSets(std::uint8_t& leftAll);
    void presentations(const ScreenPos& cursor, std::uint8_t& leftAll);
    void editPresentations(const ComponentWord& word, const std::vector<int>& names, std::uint8_t& leftAll);

    const ComponentWord& word_;
    const ParameterSet& shown_;
    Page first_;
    Page second_;
    int pageNumber_ = 1;
    std::int32_t bodyRows_ = 0;
    std::int32_t firstRow_ = 1;
    std::int32_t message_ = kNoError;
    std::optional<ScreenPos> errorCursor_;
    UserSettings saved_{};
};

void SetScreen::setKeys()
{
    // The active keys depend on the parameters shown and on the current page, which is why draw
    // calls this on every turn. F11 is offered only on page 1 when page 2 has rows, F12 only on
    // page 2.
    std::vector<std::uint8_t> active{kKeyF1, kKeyF8, kKeyF9, kKeyLeaveAll, kKeyEnd};
    if (shownAnywhere(param::kPrintFormat)) active.push_back(kKeyF4);
    if (std::any_of(std::begin(kRowOrder), std::end(kRowOrder),
                    [&](int n) { return isPresentationName(n) && shownAnywhere(n); })) {
        active.push_back(kKeyF5);
    }
    if (pageNumber_ == 1 && !second_.empty()) active.push_back(kKeyF11);
    if (pageNumber_ == 2) active.push_back(kKeyF12);
    FunctionKeyBlock& keys = screenState().keyBlock;
    i06setkeys(kSetKeyLabels, {kKeyF1, kKeyF4, kKeyF5, kKeyF8, kKeyF9, kKeyF11, kKeyF12}, {});
    for (std::uint8_t code : active) i52addset(keys.active, code);
    i52drawkeyline(kKeyCancel, 0);
}

void SetScreen::draw()
{
    i06drawframe(word_);
    setKeys();
    i06showmessage(message_);
    const Page& p = page();
    for (std::size_t k = 0; k < p.rows.size(); ++k) {
        const int n = p.rows[k];
        // Row k of the page sits at firstRow_ + k. The method presentations uses the same sum to
        // find the row under the cursor, so both have to change together.
        const auto row = static_cast<std::int16_t>(firstRow_ + static_cast<std::int32_t>(k));
        std::array<char, 141> label{};
        i09messagetext(state(), kParamLabels + labelOf(p, n), label);
        i50writetext(label, kLabelWidth, ScreenPos{1, 3, 1, row}, ScreenAttr{0, 0});
        const std::array<char, 4096> value = fieldValue(n);
        i50writetext(value, fieldWidth(n), ScreenPos{1, 3, kValueColumn, row},
                     ScreenAttr{1, kFlagInput0 | kFlagField3});
    }
}

void SetScreen::readValues(bool modified)
{
    // Without typing there is nothing to parse, and message_ keeps the kNoError that run has just
    // set, which lets the key go ahead.
    if (!modified) return;
    std::uint8_t any = 0;
    i50scanfields(ScreenPos{1, 3, kValueColumn, static_cast<std::int16_t>(firstRow_)}, kRestOfArea,
                  kRestOfArea, any);
    InputField field;
    ScreenPos errorPos{};
    std::int32_t general = kNoError;
    std::int32_t format = kNoError;
    // Only the set of the current page is passed, because only its fields are on the screen.
    i08parseparams(page().set, field, errorPos, general, format, true);
    // A format error takes precedence over a general one when both are reported.
    message_ = format != kNoError ? format : general;
    // The cursor goes to the field in error.
    if (message_ != kNoError) errorCursor_ = errorPos;
}

// One set table of the settings copied into another record.
template <class Set>
void copyTable(const UserSettings& from, UserSettings& to, std::int32_t UserSettings::*count,
               std::int32_t UserSettings::*current, std::array<Set, kMaxSets> UserSettings::*sets)
{
    // The three members belong together: the current number is a 1-based index into the sets, so
    // copying the table without it could leave it pointing at another set.
    to.*count = from.*count;
    to.*current = from.*current;
    to.*sets = from.*sets;
}

void copyPrintSets(const UserSettings& from, UserSettings& to)
{
    copyTable(from, to, &UserSettings::printSetCount, &UserSettings::currentPrintSet,
              &UserSettings::printSets);
}

void copyPresentations(const UserSettings& from, UserSettings& to)
{
    copyTable(from, to, &UserSettings::presentationCount, &UserSettings::currentPresentation,
              &UserSettings::presentations);
}

void SetScreen::printSets(std::uint8_t& leftAll)
{
    UserSettings& u = state().settings;
    std::uint8_t stored = 0;
    i06printsetscreen(word_, u, stored, leftAll);
    if (stored) {
        // The stored table also goes into the saved copy. Cancelling the SET screen later puts
        // saved_ back, and without this step it would undo what the user stored in the editor.
        copyPrintSets(u, saved_);
        u.printFormat = u.printSets[static_cast<std::size_t>(u.currentPrintSet - 1)].name;
        saved_.printFormat = u.printFormat;
        u.changed = 1;
        saved_.changed = 1;
    } else {
        copyPrintSets(saved_, u);
    }
}

// The component kind whose presentation name a parameter is.
std::uint8_t kindOfName(int n)
{
    // The reverse of ownPresentation, except that 35 and 47 both give 4; kind 5 is not returned.
    switch (n) {
    case param::kLoPresentation: return 6;
    case param::kQuPresentation: return 3;
    case param::kYePresentation: return 2;
    default: return 4;
    }
}

// The presentation editor; stored, the names of the parameters get the name
// of the current set, in the settings and in the saved copy.
void SetScreen::editPresentations(const ComponentWord& word, const std::vector<int>& names,
                                  std::uint8_t& leftAll)
{
    UserSettings& u = state().settings;
    std::uint8_t stored = 0;
    i06presentationscreen(word, u, stored, leftAll);
    if (stored) {
        copyPresentations(u, saved_);
        const SetName name = u.presentations[static_cast<std::size_t>(u.currentPresentation - 1)].name;
        for (int n : names) {
            // Each name goes into the live and the saved record, so that the name and the table it
            // refers to still agree after the SET screen is cancelled.
            for (UserSettings* record : {&u, &saved_}) *i07presentationname(*record, kindOfName(n)) = name;
        }
        u.changed = 1;
        saved_.changed = 1;
    } else {
        copyPresentations(saved_, u);
    }
    // Needed on both paths, as the table and the current number may have been changed by the
    // editor or put back from the saved copy.
    i06applycurrent();
}

void SetScreen::presentations(const ScreenPos& cursor, std::uint8_t& leftAll)
{
    CommonState& s = state();
    const std::uint8_t kind = s.componentKind;
    const bool others = first_.has(param::kLoPresentation) || first_.has(param::kYePresentation) ||
                        first_.has(param::kQuPresentation);
    // Outside kinds 4 and 5, or when no other component's name is on page 1, there is nothing to
    // choose: the editor opens at once, and a stored set gives its name to the presentation
    // parameters of the current page.
    if ((kind != 4 && kind != 5) || !others) {
        std::vector<int> names;
        for (int n : page().rows) {
            if (isPresentationName(n)) names.push_back(n);
        }
        editPresentations(word_, names, leftAll);
        return;
    }
    struct Choice {
        int parameter;
        std::string_view word;
        std::uint8_t kind;
    };
    static constexpr std::array<Choice, 4> kChoices{{{param::kLoPresentation, "LOAD    ", 6},
                                                     {param::kQuPresentation, "QUERY   ", 3},
                                                     {param::kYePresentation, "KOVA    ", 2},
                                                     {param::kTlPresentation, "CONTROL ", 4}}};
    const Page& p = page();
    const Choice* choice = nullptr;
    for (const Choice& c : kChoices) {
        // The choice is the row the cursor stands on, and only in the body, area 3. The shared row
        // matches whether it is listed as 35 or as 47.
        for (std::size_t k = 0; k < p.rows.size() && choice == nullptr; ++k) {
            const bool match = p.rows[k] == c.parameter || (c.parameter == param::kTlPresentation &&
                                                            p.rows[k] == param::kTlPresentation2);
            if (match && cursor.area == 3 && cursor.row == firstRow_ + static_cast<std::int32_t>(k))
                choice = &c;
        }
        if (choice != nullptr) break;
    }
    if (choice == nullptr) {
        message_ = kNoPresentationRow;
        return;
    }
    const std::int32_t before = s.settings.currentPresentation;
    // The component kind is switched for the time of the editor, so the selected set and the
    // applied presentation are those of the chosen component. It has to be put back before the
    // last i06applycurrent, which applies the component's own presentation again.
    s.componentKind = choice->kind;
    bool found = false;
    i06selectpresent(*i07presentationname(s.settings, choice->kind), found);
    ComponentWord word{};
    std::copy(choice->word.begin(), choice->word.end(), word.begin());
    editPresentations(word, std::vector<int>{choice->parameter}, leftAll);
    s.componentKind = kind;
    // The editor may have left fewer sets than before. A former number 5 with three sets left
    // becomes 3, and an empty table gives 1.
    s.settings.currentPresentation = std::clamp(before, 1, std::max(s.settings.presentationCount, 1));
    i06applycurrent();
}

void SetScreen::run(std::uint8_t& leftAll)
{
    CommonState& s = state();
    std::int16_t rows = 0;
    std::int16_t columns = 0;
    i51areasize(3, rows, columns);
    bodyRows_ = rows;
    splitPages(shown_, bodyRows_, first_, second_);
    // Taken before the first key is read, so cancelling returns to the settings as they were on
    // entry, apart from tables stored in an editor meanwhile.
    saved_ = s.settings;
    firstRow();
    while (i21sessionok(s)) {
        draw();
        // After an input error the cursor starts once in the field concerned; the reset lets the
        // next turn start at the first value again.
        ScreenPos cursor =
            errorCursor_.value_or(ScreenPos{1, 3, kValueColumn, static_cast<std::int16_t>(firstRow_)});
        errorCursor_.reset();
        std::uint8_t key = 0;
        std::uint8_t modified = 0;
        i06readkey(cursor, key, modified);
        message_ = kNoError;
        // Handled before the fields are read, so values typed in this turn are dropped without
        // being checked.
        if (key == kKeyF9 || key == kKeyCancel || key == kKeyEnd || key == kKeyLeaveAll) {
            s.settings = saved_;
            leftAll = key == kKeyLeaveAll ? 1 : 0;
            return;
        }
        i09messagebox(s, kLoading);
        readValues(modified != 0);
        const bool ok = message_ == kNoError;
        std::uint8_t editorLeftAll = 0;
        switch (key) {
        case kKeyF8:
            // F8 does not ask for correct input, since the defaults replace what was typed. The
            // screen stays open and saved_ is untouched, so the defaults can still be cancelled.
            i07defaults();
            i07loadsets(s.componentKind);
            s.settings.changed = 1;
            break;
        case kKeyF1:
            if (!ok) break;
            i09setlanguage(s);
            i09setformat(s);
            s.settings.changed = 1;
            return;
        case kKeyF4:
            if (ok && shownAnywhere(param::kPrintFormat)) printSets(editorLeftAll);
            break;
        case kKeyF5:
            if (ok && ownPresentationShown()) presentations(cursor, editorLeftAll);
            break;
        case kKeyF11:
        case kKeyF12:
            if (!ok) break;
            // Either key switches to the other page: from 1 to 2 only if page 2 has rows, from 2
            // always back to 1.
            pageNumber_ = pageNumber_ == 1 && !second_.empty() ? 2 : 1;
            firstRow();
            break;
        default: break;
        }
        if (editorLeftAll) {
            s.settings = saved_;
            leftAll = 1;
            return;
        }
    }
}

} // namespace

void i07setscreen(const ComponentWord& word, const ParameterSet& shown, std::uint8_t& leftAll)
{
    // Set before the batch check, so the caller gets a defined flag even when no screen is shown.
    leftAll = 0;
    if (screenBatch()) return;
    CommonState& s = state();
    ScreenState& screen = screenState();
    const ScreenState savedScreen = screen;
    const std::array<char, 12> component = s.componentName;
    s.componentName.fill(' ');
    std::copy_n("SET", 3, s.componentName.begin());
    i51setlayout(1, 0, 1);
    i50clearscreen(1);
    MessageNumberList list;
    i04addmsgrange(kScreenTitle, kDuplicateSet, list);
    for (int n = 1; n <= param::kLast; ++n) {
        // This is the number draw asks for. The label of 47 is used for the shared row only when
        // 47 itself is shown, so it is in the list in that case.
        if (i08hasparam(shown, n)) i04listadd(static_cast<std::int16_t>(kParamLabels + n), list);
    }
    i04preloadmessages(s, list);
    SetScreen(word, shown).run(leftAll);
    restoreToolScreen(savedScreen);
    s.componentName = component;
}
