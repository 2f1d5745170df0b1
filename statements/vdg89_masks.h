// vdg89: picture masks, system-call group 30. A mask is expanded into a
// sequence of literal characters and placeholder positions, then applied to
// or taken off a text, or read as a numeric picture, or split at its first
// separator. Masks, values and expansions hold at most 253 characters.
//
// Mask elements: the placeholder character (one position); c(n), n copies
// of c in all (n of 0 or 1 gives one; the count is the decimal digits
// between the parentheses, an unclosed "(" runs to the end of the mask);
// ^ a blank; 'text' its characters as literals (an unclosed quote runs to
// the end; numeric pictures keep the quotes for their own parser); any
// other character itself. The placeholder is H for a text or hexadecimal
// mask that begins with H, else A for text masks, / for separator masks and
// none for numeric pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbnumber.h"
#include "exec_context.h"
#include "run_context.h"

inline constexpr std::size_t kMaskWorkSize = 253;

std::int32_t d89linkcheck();

// An entry that nothing calls: it calls the forms runtime's empty hook,
// which does nothing, so it does nothing itself (the forms runtime lies
// above the statements).
void d89formshook();

// System-call group 30: argument 1 the mask, argument 2 the value, argument
// 3 the result. Sub-functions 1 apply a text mask, 2 remove it, 3 apply a
// hexadecimal mask, 4 remove it, 5 a number through a numeric picture, 6 a
// number from a text so formatted, 11 a part of a separator mask, 12 the
// separator test. A mask that is no string or expands to nothing, and for
// 1 to 4 and 12 a value that is no string, stops the run with 16519; another
// sub-function with 16507.
void d89sysmask(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction);

struct MaskElement {
    char c = ' ';
    bool placeholder = false;
};
using ExpandedMask = std::vector<MaskElement>;

// The mask expanded (cut at 253 elements); placeholder '\0' for none.
ExpandedMask d89expandmask(std::string_view mask, char placeholder, bool keepQuotes);

// The placeholder of a text or hexadecimal mask: H when it begins with H.
char d89textplaceholder(std::string_view mask);

// Sub-functions 1 and 3: literals copied, each placeholder taking the next
// value byte (hex: as two upper-case hexadecimal digits); the walk stops at
// the end of the mask or after the last value byte.
std::string d89applymask(const ExpandedMask& mask, std::string_view value, bool hex);
// Sub-functions 2 and 4: a literal must match the value's character, a
// placeholder takes it (hex: two hexadecimal digits as one byte, 0 for a
// pair that is not hexadecimal); the walk ends at a mismatch or at the end
// of either.
std::string d89removemask(const ExpandedMask& mask, std::string_view value, bool hex);

// A number as the numeric picture writes it: the sign, the integer digits
// (at least one) and the fraction digits. Nothing for a value of more
// digits than the picture's working size, or that is not a number.
struct DecimalText {
    bool negative = false;
    std::string integer;
    std::string fraction;
};
std::optional<DecimalText> d89decimaltext(const DbNumber& number);
DecimalText d89decimaltext(std::int32_t value);

// Sub-function 5: the number through the picture (expanded with its quotes
// kept). Its positions are filled from the left, literals copied between
// them: a leading N or S sign; the integer positions the value leaves free
// (Z the fill character, 9 a zero), a floating sign right before the first
// digit shown; the integer digits (the most significant ones dropped when
// they are too many); the point; the fraction digits both have; a trailing
// sign. The text ends at the last position filled.
std::string d89formatpicture(const ExpandedMask& picture, const DecimalText& value);
// Sub-function 6: the number a text so formatted holds (18 digits), or
// nothing.
std::optional<DbNumber> d89readpicture(const ExpandedMask& picture, std::string_view text);

// Sub-function 11: the expanded text before its first separator, or after
// it; nothing for an empty part and for the part after a mask without one.
std::optional<std::string> d89separatorpart(const ExpandedMask& mask, bool after);
