// vfc62 (key vocabulary): key names, the reverse table, key numbers and
// the function-key labels.
#include "vfc62_keys.h"

#include <algorithm>
#include <string_view>

#include "vin52_layoutkeys.h"

namespace {

// Translates terminal key codes into the names and numbers a program sees, and back, and maintains
// the function-key labels. One lookup, nameOf, serves both f62keyname and f62setlastkeyname, while
// f62keycode searches the same tables in the other direction. The reverse flags in the tables
// decide which names are accepted there, so a name can be reported without being understood on the
// way back. The label functions change only the FunctionKeyBlock passed to them.
constexpr std::uint8_t kCodeMouseRelease = 46;
constexpr std::uint8_t kCodeMouseButton = 47;
constexpr std::uint8_t kCodeLeft = 17;
constexpr std::uint8_t kCodeRight = 18;
constexpr std::uint8_t kLastFunctionKey = 11; // F12
constexpr std::int32_t kNumberCmd = 31;       // key numbers of the program
constexpr std::int32_t kNumberEnd = 42;

// The position in this table is the key code, in both directions: "F1" is 0, "HELPKEY" is 12 and
// "DOWNKEY" is 14. Inserting or reordering a name shifts the codes after it.
constexpr std::array<std::string_view, 15> kFunctionKeyNames{
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "HELPKEY", "UPKEY", "DOWNKEY"};

// The cursor and field keys of code 42 by their terminal key numbers.
struct SubKey {
    std::uint8_t subcode;
    std::string_view name;
    bool reverse; // the reverse table knows it
};
constexpr std::array<SubKey, 6> kSubKeys{{{53, "CRSUP", true},
                                          {54, "CRSDOWN", true},
                                          {55, "CRSRIGHT", true},
                                          {56, "CRSLEFT", true},
                                          {59, "NEXTFLD", false},
                                          {60, "PREVFLD", false}}};

// The other named codes; `reverse` marks the names that map back.
struct NamedKey {
    std::uint8_t code;
    std::string_view name;
    bool reverse;
};
// Several codes share a name, so at most one row per name may carry the reverse flag. "ENTER" maps
// back to kKeyEnter, not to the mouse variant; "CANCEL" and "MOUSE" do not map back.
constexpr std::array<NamedKey, 10> kNamedKeys{{{kKeyEnter, "ENTER", true},
                                               {kKeyMouseEnter, "ENTER", false},
                                               {kKeyCancel, "CANCEL", false},
                                               {kKeyCancel2, "CANCEL", false},
                                               {kCodeLeft, "LEFTKEY", true},
                                               {kCodeRight, "RIGHTKEY", true},
                                               {kKeyCmd, "CMDKEY", true},
                                               {kKeyEnd, "ENDKEY", true},
                                               {kCodeMouseRelease, "MOUSE", false},
                                               {kCodeMouseButton, "MOUSE", false}}};

constexpr std::string_view kUnknown = "UNKNOWN";
constexpr std::string_view kLocal = "LOCAL";

KeyName padded(std::string_view name)
{
    KeyName result{};
    result.fill(' ');
    // A name longer than eight characters is cut, and a full one has no terminating zero.
    std::copy_n(name.begin(), std::min(name.size(), result.size()), result.begin());
    return result;
}

std::string_view nameOf(const RunContext& rc, std::uint8_t code, std::uint8_t subcode)
{
    if (code < kFunctionKeyNames.size()) return kFunctionKeyNames[code];
    if (code == kKeyCursor) {
        for (const SubKey& k : kSubKeys) {
            if (k.subcode == subcode) return k.name;
        }
        return kUnknown;
    }
    // This test must precede the table search, which would otherwise return "CANCEL" for both
    // codes.
    if ((code == kKeyCancel || code == kKeyCancel2) && rc.cancelHidden != 0) return kUnknown;
    for (const NamedKey& k : kNamedKeys) {
        if (k.code == code) return k.name;
    }
    return kUnknown;
}

} // namespace

std::int32_t f62linkcheck() { return 219020525; }

KeyName f62keyname(const RunContext& rc, std::uint8_t code, std::uint8_t subcode)
{
    return padded(nameOf(rc, code, subcode));
}

void f62keycode(std::span<const char> name, std::uint8_t& code, std::uint8_t& subcode)
{
    std::string_view text(name.data(), name.size());
    const std::size_t end = text.find_last_not_of(' ');
    // A name of blanks only becomes empty text, which matches no row.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
    // The sub-code is cleared before the search, so an unknown name still resets it although it
    // leaves the code alone.
    subcode = 0;
    for (std::size_t c = 0; c < kFunctionKeyNames.size(); ++c) {
        if (kFunctionKeyNames[c] == text) {
            code = static_cast<std::uint8_t>(c);
            return;
        }
    }
    for (const NamedKey& k : kNamedKeys) {
        if (k.reverse && k.name == text) {
            code = k.code;
            return;
        }
    }
    for (const SubKey& k : kSubKeys) {
        if (k.reverse && k.name == text) {
            code = kKeyCursor;
            subcode = k.subcode;
            return;
        }
    }
}

std::uint8_t f62keynumber(std::int32_t number)
{
    // Number 15 fails this test but still ends as ENTER through the last return. Number 42 below
    // is a program number and means ENDKEY, unlike key code 42, which stands for the cursor keys.
    if ((number >= 0 && number <= kKeyDown) || (number >= kKeyCancel && number <= kCodeRight)) {
        return static_cast<std::uint8_t>(number);
    }
    if (number == kNumberCmd) return kKeyCmd;
    if (number == kNumberEnd) return kKeyEnd;
    return kKeyEnter;
}

void f62setlastkeyname(RunContext& rc, std::uint8_t code, std::uint8_t subcode)
{
    std::string_view name = nameOf(rc, code, subcode);
    // A CANCEL that nameOf hides as "UNKNOWN" is therefore also stored as "LOCAL" in form mode.
    if (name == kUnknown && rc.formMode != 0) name = kLocal;
    rc.lastKeyName = padded(name);
}

void f62keylabelsreset(FunctionKeyBlock& keys)
{
    keys.active.fill(0);
    i52addset(keys.active, kKeyEnter);
    i52addset(keys.active, kKeyCancel);
    i52addset(keys.active, kKeyCancel2);
    for (auto& label : keys.labels) label.fill(' ');
}

void f62dropunlabelled(FunctionKeyBlock& keys)
{
    // The loop ends at F12, so HELPKEY, UPKEY and DOWNKEY stay active even without a label.
    for (std::uint8_t c = 0; c <= kLastFunctionKey; ++c) {
        const auto& label = keys.labels[c];
        if (std::all_of(label.begin(), label.end(), [](char ch) { return ch == ' '; })) {
            i52removeset(keys.active, c);
        }
    }
}
