// vfc79 (forms utilities): attribute sets, clamps, the unknown-operation
// report, the message push and its built-in texts.
#include <algorithm>
#include <string_view>

#include "message_numbers.h"
#include "vdg72_values.h"
#include "vfc79_attributes.h"
#include "vin04_messagetexts.h"
#include "vin52_layoutkeys.h"
#include "vsp10_moves.h"

namespace {

// Members 0..6 fill bits 0..6 of the set byte, so bit 7 stays clear in a set built here.
constexpr int kAttrMembers = 7;
constexpr int kMessageTextLength = 40;

struct BuiltinText {
    std::int32_t number;
    std::string_view text;
};
// f79messagetext copies a text into a 40-character array without a length check, so no entry may
// be longer than kMessageTextLength; the PICK/PUT text fills it exactly.
constexpr std::array<BuiltinText, 9> kBuiltinTexts{{
    {msg::kPrinterNotAvailable, "The printer is not available"},
    {msg::kInterrupted, "User interrupt"},
    {msg::kFormBorder, "Border of form reached"},
    {msg::kInvalidInput, "Invalid Input"},
    {msg::kPickEmpty, "PICK buffer is empty"},
    {msg::kPickTooLong, "Value exceeds PICK buffer length"},
    {msg::kPickInvalidHere, "PICK/PUT invalid on this cursor position"},
    {msg::kTopOfList, "Top of list"},
    {msg::kBottomOfList, "Bottom of list"},
}};

} // namespace

std::int32_t f79linkcheck() { return 219020522; }
std::int32_t f65linkcheck() { return 219020421; }
std::int32_t f66linkcheck() { return 219020506; }

std::uint8_t f79attrtoset(std::uint8_t attribute)
{
    std::uint8_t set = 0;
    int rest = attribute;
    for (int k = kAttrMembers - 1; k >= 0; --k) {
        // Example: 5 takes members 2 and 0. 200 still has 136 left after member 6, so each later
        // test succeeds too; the set is 127 and the final rest of 73 is dropped.
        if (rest >= (1 << k)) {
            set = static_cast<std::uint8_t>(set | (1u << k));
            rest -= 1 << k;
        }
    }
    return set;
}

std::uint8_t f79attrtonumber(std::uint8_t set)
{
    // Member k is already stored as bit k, so the sum is the byte itself without bit 7. A number
    // of 128 or more therefore comes back from the round trip as 127.
    return static_cast<std::uint8_t>(set & ((1u << kAttrMembers) - 1));
}

std::int32_t f79clamp(std::int32_t value, std::int32_t low, std::int32_t high, std::int32_t fallback,
                      bool& inRange)
{
    inRange = low <= value && value <= high;
    // The fallback is returned as given, without a range check of its own.
    return inRange ? value : fallback;
}

void f79opbad(std::int32_t group, std::int32_t subop, ExecContext& ec, RunContext& rc)
{
    // Group 17 with sub-op 15 reports 1715; a sub-op above 99 would run into the numbers of the
    // next group.
    d72rterror(group * 100 + subop, ec, rc);
}

std::array<char, 40> f79messagetext(std::int32_t number)
{
    const auto* entry = std::find_if(kBuiltinTexts.begin(), kBuiltinTexts.end(),
                                     [number](const BuiltinText& t) { return t.number == number; });
    if (entry == kBuiltinTexts.end()) s10caseerror("vfc79", __LINE__);
    std::array<char, kMessageTextLength> text{};
    text.fill(' ');
    std::copy(entry->text.begin(), entry->text.end(), text.begin());
    return text;
}

bool f79hasbuiltintext(std::int32_t number)
{
    return std::any_of(kBuiltinTexts.begin(), kBuiltinTexts.end(),
                       [number](const BuiltinText& t) { return t.number == number; });
}

void f79pushmessage(ExecContext& ec, RunContext& rc, std::int32_t number)
{
    std::array<char, kMessageLineLength> line{};
    line.fill(' ');
    // This start value sends a run without a common state to the built-in text.
    MessageStatus status = MessageStatus::NotAvailable;
    if (ec.commonState != nullptr)
        i04rawmessage(*ec.commonState, static_cast<std::int16_t>(number), line, status);
    std::string_view text(line.data(), line.size());
    // Declared outside the branch because text becomes a view into it and is still read
    // afterwards.
    std::array<char, kMessageTextLength> builtin{};
    if (status != MessageStatus::Found) {
        // A number without a built-in text ends in the case error here; f79hasbuiltintext tells
        // beforehand.
        builtin = f79messagetext(number);
        text = std::string_view(builtin.data(), builtin.size());
    }
    const std::size_t end = text.find_last_not_of(' ');
    text = end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
    // The earlier content of work value 1 is lost, so a caller must be done with it.
    TypedValue& value = *rc.workValue1;
    std::copy(text.begin(), text.end(), value.data.begin());
    value.length = static_cast<std::int16_t>(text.size());
    // A message of blanks only has length 0 and gets type 0 instead of 1.
    value.type = text.empty() ? 0 : 1;
    d72pushtyped(ec, rc, value);
}

bool f79anyfunctionkey(const FunctionKeyBlock& keys)
{
    for (std::int32_t code = 0; code <= kKeyEnter; ++code) {
        if (i52inset(keys.active, code)) return true;
    }
    return false;
}
