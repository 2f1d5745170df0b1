// The form context that nested code must not disturb: what a nested block,
// a called routine or a TRY catch keeps of the current form while it runs
// and puts back when it returns (forms/vfc60_context.h). A local of the
// caller. The form window is not part of it.
#pragma once

#include <array>
#include <cstdint>

#include "form_field.h"
#include "form_options.h"

struct FormContextSave {
    FormField field{};
    std::int16_t currentField = 0;
    std::int32_t layoutBlock = 0;
    FormOptions options{};
    std::array<std::int32_t, 6> specialSlots{}; // heap handles, owned by the record while saved
    std::array<std::int16_t, 2> referenceRegister{};
    std::int16_t savedFieldVariable = 0;
    std::int16_t savedFieldIndex = 0;
    std::int16_t lastField = 0;
    std::array<std::uint8_t, kFieldSlots> stateFlags{}; // slots 1..lastField
    std::array<std::int16_t, kFieldSlots> slotCodeWords{};
    std::uint8_t formShown = 0;
    std::uint8_t skipRebuild = 0;
    std::uint8_t formMode = 0;
    std::int16_t pendingNumberJump = 0;
    std::int16_t pendingFieldJump = 0;
    std::int16_t pendingFieldPosition = 0;
    std::int16_t stepState = 0;
    std::uint8_t checkNumber = 0;
    std::uint8_t navigationWrap = 0;
    // Menus: the code offset of the form's menu definitions.
    std::int32_t menuDefOffset = 0;
};
