// The screen state of the CommonState and the batch rule, for the modules of
// the screen manager.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common_state.h"

inline ScreenState& screenState() { return gCommonState->screen; }
// True while the run has no screen: every drawing operation returns at once.
inline bool screenBatch() { return gCommonState->batchMode != 0; }

// The rectangle of area kind 1..6 of window 1 or 2.
inline AreaRect& areaRect(std::int32_t window, std::int32_t kind)
{
    return screenState().areaRects[static_cast<std::size_t>(window - 1)][static_cast<std::size_t>(kind - 1)];
}

// A blank-padded text without its trailing blanks and zero bytes.
inline std::string trimmedText(std::span<const char> text)
{
    std::size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    return std::string(text.data(), n);
}

// A tool that saved the screen state puts it back at its end; a terminal
// lost meanwhile stays lost.
inline void restoreToolScreen(const ScreenState& saved)
{
    ScreenState& s = screenState();
    const std::uint8_t available = s.screenAvailable;
    const std::int32_t termRef = s.termRef;
    const TermInfo info = s.termInfo;
    s = saved;
    s.screenAvailable = available;
    s.termRef = termRef;
    s.termInfo = info;
}
