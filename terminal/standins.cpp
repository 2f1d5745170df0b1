// Stand-ins for the screen manager and print output until their modules are
// part of the system: there is no screen, so the final message goes to the
// console, and there is never a print job or a popup to close. Each
// definition leaves this file when its module provides it.
#include <algorithm>

#include "rt.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin61_print.h"

void i50openscreen(std::uint8_t& ok) { ok = 0; }

void i50finalmessage(const std::array<char, 141>& text)
{
    std::array<char, 132> line;
    std::copy_n(text.begin(), line.size(), line.begin());
    RtConsoleLine(line);
}

void i50clearscreen(std::uint8_t) { }

void i50initkeycodes() { }

void i51closepopup(std::uint8_t& wasOpen) { wasOpen = 0; }

void i61closeprinter(std::int32_t, std::array<char, 40>& text, std::uint8_t& ok)
{
    text.fill(' ');
    ok = 1;
}
