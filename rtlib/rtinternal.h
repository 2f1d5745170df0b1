// Helpers shared by the modules of the runtime library; not part of rt.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The interrupt byte registered with RtInit, or null before it.
volatile std::uint8_t* rtInterruptByte() noexcept;

// Restores the terminal's state; set by the terminal layer while it has the
// terminal open, called by RtFinish and RtAbort.
using RtRestoreHook = void (*)() noexcept;
void rtSetTerminalRestore(RtRestoreHook hook) noexcept;
void rtRestoreTerminal() noexcept;

// A display slot as RtTermSetAttribute defined it.
struct RtSlot {
    std::uint8_t attributes = 0;
    std::int32_t foreground = 0;
    std::int32_t background = 0;
};
// Slot 0..15 (others give slot 0).
const RtSlot& rtTermSlot(int slot) noexcept;

// The real terminal (rtcurses.cpp): usable when standard input and output
// are a terminal and TERM names one.
struct TermInfo;
struct ScreenDescriptor;
struct VtOptions;
struct TermEvent;
bool rtCursesUsable();
bool rtCursesOpen(TermInfo& info);
void rtCursesIo(std::uint8_t*& chars, std::uint8_t*& attrs, std::int16_t& row, std::int16_t& column,
                const ScreenDescriptor& descriptor, const VtOptions& options, TermEvent& event, bool& ok);
void rtCursesMessage(std::span<const char> text);
// While a waiting command runs, the real terminal is given back to the shell
// (its modes as before the open, the normal screen) and taken again after,
// with the screen redrawn. Nothing happens when it is not active.
bool rtCursesActive() noexcept;
void rtCursesSuspend() noexcept;
void rtCursesResume() noexcept;

// A screen is open: the real terminal is active or a key script is running
// (rtterminal.cpp). Commands started then keep away from it.
bool rtScreenOpen() noexcept;

// Closes every open host file (RtFinish).
void rtFilesCloseAll() noexcept;

// Under TALMA_ALLOC_FAIL_AT, writes a diagnostic line when areas of RtAlloc
// are still held (RtFinish): a refused area must not leave others behind.
void rtMemoryEndCheck() noexcept;

// A blank-padded text without its trailing blanks (and zero bytes).
inline std::string_view rtTrimmed(std::span<const char> text) noexcept
{
    std::size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) {
        --n;
    }
    return {text.data(), n};
}

// Puts a text into a fixed-length field, cut or padded with blanks.
inline void rtPutText(std::span<char> field, std::string_view text) noexcept
{
    const std::size_t n = std::min(field.size(), text.size());
    std::copy_n(text.begin(), n, field.begin());
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), ' ');
}
