// vin07: the user settings of the main session. The runtime core reads the
// sizes of a run's areas, the nesting limit and the catalog version from
// here; LANGUAGE is read through i04language (vin04_messagetexts.h).
#pragma once

#include <array>
#include <cstdint>

#include "common_state.h"

// The settings that the start-up and the program run read and change.
struct RunSettings {
    std::uint8_t changed = 0;                           // to be stored at session end
    std::uint8_t nesting = 20;                          // NESTING, 1..99
    std::int32_t codeArea = 128000;                     // KEL_C_AREA, bytes
    std::int32_t dataArea = 128000;                     // KEL_V_AREA, bytes
    std::array<char, 4> kelVersion{'T', 'E', 'S', 'T'}; // KEL_VERSION
};

// The settings of the record.
RunSettings& i07settings(CommonState& state);

// The defaults of every setting.
void i07defaults();

// The defaults for a run that does not connect through the logon screen.
void i07batchdefaults(std::uint8_t componentKind);
