// vin07: the user settings' defaults, their load after a connect (the
// user's own row, else the catalog owner's row as a template, else the
// defaults; then the sets, the presentation, SET LANGUAGE and SET FORMAT),
// and one setting as text. The record is CommonState::settings
// (include/user_settings.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common_state.h"

std::int32_t i07linkcheck();

// The defaults of every setting; both set tables stay as they are.
void i07defaults();
void i07defaults(UserSettings& settings);

// The defaults for a run that does not connect: no presentation set but the
// component's default one, one default print-parameter set, the
// presentation sent to the terminal.
void i07batchdefaults(std::uint8_t componentKind);

// The presentation-name setting of a component kind (2 YE_PRESENTATION, 3
// QU_PRESENTATION, 4 and 5 TL_PRESENTATION, 6 LO_PRESENTATION); null for
// other kinds.
std::array<char, 18>* i07presentationname(UserSettings& settings, std::uint8_t componentKind);

// The load after a connect of the current session.
void i07loadsettings(std::uint8_t componentKind);
// The presentation sets of the component and the print-parameter sets.
void i07loadsets(std::uint8_t componentKind);
void i07loadpresentations(std::uint8_t componentKind);
// SET LANGUAGE and SET FORMAT on the current session.
void i07setlanguageformat();

// The value of one setting as text; length 0 for numbers without a text form.
void i07paramtext(std::int16_t n, std::span<char, 4096> text, std::int16_t& length);
