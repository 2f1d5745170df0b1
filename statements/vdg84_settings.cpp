/*
 * Runs the user-setting instructions against the value stack and the shared CommonState. Operands
 * are popped and checked here, while the i07 and i08 routines read and change the settings
 * themselves. The setters and the SET screen report through rc.sqlCode and rc.sqlText, unless a
 * runtime error is already flagged in ec, in which case that result is left alone. A language
 * change, by statement or on the screen, also goes through d61reloadcurrent.
 */
#include "vdg84_settings.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "message_numbers.h"
#include "vdg60_codeaccess.h"
#include "vdg61_codecache.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vin04_messagetexts.h"
#include "vin07_setscreen.h"
#include "vin07_settings.h"
#include "vin08_assign.h"
#include "vin50_screen.h"
#include "vin51_popups.h"

namespace {

using SettingText = std::array<char, kMessageLineLength>;

// The result of a settings statement: 0 with blanks, else the message number
// and its text.
void setResult(ExecContext& ec, RunContext& rc, std::int16_t message)
{
    // The text is blanked first, so a result of 0 never keeps the text of an earlier statement.
    rc.sqlCode = message;
    rc.sqlText = blankMessageLine();
    if (message != 0) {
        MessageStatus status = MessageStatus::Found;
        i04rawmessage1(*ec.commonState, message, rc.sqlText, status);
    }
}

// Pops a value as a setting text; false when it is no string or too long.
bool popSettingText(ExecContext& ec, RunContext& rc, SettingText& text, std::int16_t& length)
{
    text.fill(' ');
    length = 0;
    return d72popcounted(ec, rc, length, text);
}

} // namespace

std::int16_t d84paramnumber(std::int32_t n)
{
    // 45 is the only number that is translated; 16, 44 and 46, for example, all give 0.
    if (n == 45) return param::kBool;
    if ((n >= 1 && n <= 15) || (n >= 17 && n <= 43)) return static_cast<std::int16_t>(n);
    return 0;
}

void d84getparam(ExecContext& ec, RunContext& rc)
{
    std::int32_t n = 0;
    if (!d72popintconv(ec, rc, n)) {
        // A failed pop still pushes NULL, so the instruction yields a value on this path too.
        d72pushnull(ec, rc);
        return;
    }
    const std::int16_t p = d84paramnumber(n);
    CommonState& cs = *ec.commonState;
    // The component name is shared state: it reads SET, padded with blanks, only during
    // i07paramtext and must be put back before anything else uses it.
    const std::array<char, 12> component = cs.componentName;
    constexpr std::string_view kSet = "SET";
    cs.componentName.fill(' ');
    std::copy(kSet.begin(), kSet.end(), cs.componentName.begin());
    std::array<char, 4096> text{};
    std::int16_t length = 0;
    i07paramtext(p, text, length);
    cs.componentName = component;
    if (length > 0) {
        d72pushfield(ec, rc, text, length);
    } else {
        // A setting with no text gives NULL, not an empty string.
        d72pushnull(ec, rc);
    }
}

void d84setparam(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    std::int32_t n = 0;
    const bool isInteger = d72popintconv(ec, rc, n);
    const std::int16_t p = isInteger ? d84paramnumber(n) : std::int16_t{0};
    SettingText text{};
    std::int16_t length = 0;
    // The text is popped even when the number was bad, so both operands leave the stack before the
    // statement is refused.
    const bool isText = popSettingText(ec, rc, text, length);
    if (ec.errorFlag != 0) return;
    std::int16_t message = settingmsg::kNotAccepted;
    if (isInteger && p != 0 && isText) {
        i08setparameter(p, text, length, message);
        // The reload gets the same message variable, so a failure there can become the statement's
        // result although the setting was accepted.
        if (message == 0 && n == param::kLanguage) d61reloadcurrent(ec, rc, cache, message);
    }
    setResult(ec, rc, message);
}

void d84setdatetime(ExecContext& ec, RunContext& rc)
{
    SettingText dateText{};
    SettingText timeText{};
    std::int16_t dateLength = 0;
    std::int16_t timeLength = 0;
    // The date text lies on top of the stack and the time text below it; both are popped before
    // either is judged.
    const bool dateOk = popSettingText(ec, rc, dateText, dateLength);
    const bool timeOk = popSettingText(ec, rc, timeText, timeLength);
    if (ec.errorFlag != 0) return;
    std::int16_t message = settingmsg::kNotAccepted;
    if (dateOk && timeOk) i08setdatetime(dateText, dateLength, timeText, timeLength, message);
    setResult(ec, rc, message);
}

void d84msgslot(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    switch (subop) {
    case 10:
    case 13: {
        Handle& slot = rc.messageSlots[subop == 10 ? 0 : 1];
        Handle value = d72popvalue(rc);
        // The slot takes over the popped handle without a new reference, so its former value must
        // be released first.
        d70release(rc, slot);
        slot = value;
        break;
    }
    case 11:
    // The slot keeps its own reference, so the pushed copy needs another one.
    case 14: d72pushvalue(ec, rc, d70addref(rc, rc.messageSlots[subop == 11 ? 0 : 1])); break;
    default: d60unknownop(18, subop, ec, rc); break;
    }
}

void d84stmtset(ExecContext& ec, RunContext& rc, std::uint8_t flag)
{
    CommonState& cs = *ec.commonState;
    if (cs.batchMode != 0) {
        d72rterror(msg::kNeedsTerminal, ec, rc);
        return;
    }
    // The parameters of the SET screen: the runtime's own, or the control
    // page's.
    static constexpr std::array kTalmaParams{
        param::kLanguage, param::kNullValue,   param::kDecimalRep, param::kDat,        param::kTim,
        param::kSep,      param::kPrintFormat, param::kCopyValue,  param::kSysEditor,  param::kTlPresentation,
        param::kTlProt,   param::kPretty,      param::kNesting,    param::kKelVersion, param::kTimStmp,
        param::kBool};
    // Compared with the list above, this one adds the Lo, Load, Qu, Query and Auto parameters and
    // drops kTlProt, kPretty, kNesting and kKelVersion.
    static constexpr std::array kControlParams{param::kLanguage,
                                               param::kNullValue,
                                               param::kDecimalRep,
                                               param::kDat,
                                               param::kTim,
                                               param::kSep,
                                               param::kPrintFormat,
                                               param::kCopyValue,
                                               param::kSysEditor,
                                               param::kLoPresentation,
                                               param::kLoadProt,
                                               param::kQuPresentation,
                                               param::kQueryProt,
                                               param::kAutoProt,
                                               param::kTlPresentation,
                                               param::kTimStmp,
                                               param::kBool};
    ParameterSet shown{};
    ComponentWord word{};
    constexpr std::string_view kTalma = "Talma   ";
    constexpr std::string_view kControl = "CONTROL ";
    const std::string_view key = flag == 0 ? kTalma : kControl;
    std::copy(key.begin(), key.end(), word.begin());
    if (flag == 0) {
        for (int n : kTalmaParams) i08addparam(shown, n);
    } else {
        for (int n : kControlParams) i08addparam(shown, n);
    }
    // Copied before the screen runs, as the user may change the language there and the comparison
    // below needs the old one.
    const std::array<char, 3> language = cs.settings.language;
    // The caller's function keys are saved because the settings screen works with its own key
    // setup; they are restored after it.
    const FunctionKeyBlock keys = cs.screen.keyBlock;
    i50initkeycodes();
    std::uint8_t wasOpen = 0;
    i51closepopup(wasOpen);
    std::uint8_t leftAll = 0;
    i07setscreen(word, shown, leftAll);
    std::int16_t message = 0;
    if (cs.settings.language != language) {
        // The cache of the execution context goes first; the run's own cache serves when none is
        // set.
        CodeCache& cache = ec.codeCache != nullptr ? *ec.codeCache : rc.codeCache;
        d61reloadcurrent(ec, rc, cache, message);
    }
    cs.screen.keyBlock = keys;
    if (ec.errorFlag == 0) setResult(ec, rc, message);
}
