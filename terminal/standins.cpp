// Stand-in for print output until its module is part of the system: there
// is never a print job to close.
#include "vin61_print.h"

void i61closeprinter(std::int32_t, std::array<char, 40>& text, std::uint8_t& ok)
{
    text.fill(' ');
    ok = 1;
}
