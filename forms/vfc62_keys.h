// vfc62 (key vocabulary): the names of the program key codes, the reverse
// table, the key numbers that form code pops, and the function-key labels
// of a form.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common_state.h"
#include "run_context.h"

std::int32_t f62linkcheck();

using KeyName = std::array<char, 8>;

// The second code of CANCEL (the first is 16).
inline constexpr std::uint8_t kKeyCancel2 = 33;

// The 8-character key name, blank-padded, of a program key code (the
// terminal key number is the sub-code for code 42): 0..11 "F1".."F12",
// 12 "HELPKEY", 13 "UPKEY", 14 "DOWNKEY", 15 and 45 "ENTER", 16 and 33
// "CANCEL" ("UNKNOWN" while the run hides CANCEL), 17 "LEFTKEY",
// 18 "RIGHTKEY", 35 "CMDKEY", 49 "ENDKEY", 46 and 47 "MOUSE", 42 with 53
// "CRSUP", 54 "CRSDOWN", 55 "CRSRIGHT", 56 "CRSLEFT", 59 "NEXTFLD",
// 60 "PREVFLD"; every other code "UNKNOWN".
KeyName f62keyname(const RunContext& rc, std::uint8_t code, std::uint8_t subcode);

// The reverse table: "F1".."F12", "HELPKEY", "UPKEY", "DOWNKEY", "ENTER",
// "LEFTKEY", "RIGHTKEY", "CMDKEY", "ENDKEY", and "CRSUP", "CRSDOWN",
// "CRSLEFT", "CRSRIGHT" as code 42 with sub-code 53, 54, 56, 55. The
// sub-code is 0 for every other name; a name the table does not know leaves
// the code as it is. Trailing blanks of the name do not count.
void f62keycode(std::span<const char> name, std::uint8_t& code, std::uint8_t& subcode);

// A key number of the program as a key code: 0..14 and 16..18 stay, 31 is
// CMDKEY (35), 42 ENDKEY (49), every other number ENTER (15).
std::uint8_t f62keynumber(std::int32_t number);

// Stores the name of the key that ended an input round into lastKeyName:
// "LOCAL" in place of "UNKNOWN" while the run is in form mode.
void f62setlastkeyname(RunContext& rc, std::uint8_t code, std::uint8_t subcode);

// The key labels of a form reset: the active keys are ENTER and CANCEL
// (15, 16, 33) and the 15 labels blank.
void f62keylabelsreset(FunctionKeyBlock& keys);

// F1..F12 whose label is blank leave the active keys.
void f62dropunlabelled(FunctionKeyBlock& keys);
