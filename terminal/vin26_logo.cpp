// vin26: the start logo.
#include "vin26_logo.h"

#include <algorithm>
#include <string_view>

#include "screen_access.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"

namespace {

// Block letters of the two product names, 80 characters a line; line 14 is
// blank from position 37 to 56 for the title.
constexpr std::array<std::string_view, 16> kKorvalLogo{{
    "        /\\                                                                      ",
    "       /  \\                                                                     ",
    "      / /\\ \\       ##    ##   ######   #######   ##    ##     ##     ##         ",
    "     / /  \\ \\      ##   ##   ##    ##  ##    ##  ##    ##    ####    ##         ",
    "    / / /\\ \\ \\     ##  ##    ##    ##  ##    ##  ##    ##   ##  ##   ##         ",
    "   / / /  \\ \\ \\    #####     ##    ##  #######   ##    ##  ##    ##  ##         ",
    "   \\ \\ \\  / / /    ##  ##    ##    ##  ##  ##     ##  ##   ########  ##         ",
    "    \\ \\ \\/ / /     ##   ##   ##    ##  ##   ##     ####    ##    ##  ##         ",
    "     \\ \\  / /      ##    ##   ######   ##    ##     ##     ##    ##  ########   ",
    "      \\ \\/ /                                                                    ",
    "       \\  /        ==========================================================   ",
    "        \\/                                                                      ",
    "                                                                                ",
    "                                                                                ",
    "                            Talma runtime for Linux                             ",
    "                                                                                ",
}};
constexpr std::array<std::string_view, 16> kPerlanLogo{{
    "        /\\                                                                      ",
    "       /  \\                                                                     ",
    "      / /\\ \\       #######   ########  #######   ##           ##     ##    ##   ",
    "     / /  \\ \\      ##    ##  ##        ##    ##  ##          ####    ###   ##   ",
    "    / / /\\ \\ \\     ##    ##  ##        ##    ##  ##         ##  ##   ####  ##   ",
    "   / / /  \\ \\ \\    #######   ######    #######   ##        ##    ##  ## ## ##   ",
    "   \\ \\ \\  / / /    ##        ##        ##  ##    ##        ########  ##  ####   ",
    "    \\ \\ \\/ / /     ##        ##        ##   ##   ##        ##    ##  ##   ###   ",
    "     \\ \\  / /      ##        ########  ##    ##  ########  ##    ##  ##    ##   ",
    "      \\ \\/ /                                                                    ",
    "       \\  /        ==========================================================   ",
    "        \\/                                                                      ",
    "                                                                                ",
    "                                                                                ",
    "                            Talma runtime for Linux                             ",
    "                                                                                ",
}};

// Overwrites both halves of all 16 lines and all 12 left parts, so whatever the table held before
// does not matter.
void fillTable(const std::array<std::string_view, 16>& picture, LogoTable& table)
{
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const std::string_view line = picture[i];
        std::copy_n(line.begin(), 40, table.lines[i].left.begin());
        std::copy_n(line.begin() + 40, 40, table.lines[i].right.begin());
        if (i < table.leftParts.size()) {
            // An entry is 20 bytes but only 18 are copied, so the blanks give the last two bytes a
            // defined value.
            table.leftParts[i].fill(' ');
            std::copy_n(line.begin(), kLogoLeftWidth, table.leftParts[i].begin());
        }
    }
}

// Line i (1-based) as one text of 80 characters, the title put into line 14.
std::array<char, 80> lineText(const LogoTable& table, int i, const std::array<char, 20>& title)
{
    std::array<char, 80> text{};
    const LogoTable::Line& line = table.lines[static_cast<std::size_t>(i - 1)];
    std::copy(line.left.begin(), line.left.end(), text.begin());
    std::copy(line.right.begin(), line.right.end(), text.begin() + 40);
    // Column 37 is index 36, so the 20 title characters fill positions 37 to 56. Blanks in the
    // title are copied too and replace what the picture has there.
    if (i == kLogoTitleLine) std::copy(title.begin(), title.end(), text.begin() + (kLogoTitleColumn - 1));
    return text;
}

// Takes the row before the column, while ScreenPos wants the column first; the swap happens here.
// The position is always in window 1, area 1.
void writeLine(std::span<const char> text, std::int32_t length, std::int32_t row, std::int32_t column,
               std::uint8_t slot)
{
    if (row < 1) return;
    i50writetext(text, length,
                 ScreenPos{1, 1, static_cast<std::int16_t>(column), static_cast<std::int16_t>(row)},
                 ScreenAttr{slot, 0});
}

constexpr std::uint8_t kPlain = 0;
constexpr std::uint8_t kBright = 1;

// Halving that rounds towards minus infinity.
std::int32_t halfDown(std::int32_t n) { return n >= 0 ? n / 2 : -((-n + 1) / 2); }

} // namespace

std::int32_t i26linkcheck() { return 219061216; }

void i26logotable(LogoTable& table)
{
    // The comparison is exact, including case, and any other product name gets the second picture.
    fillTable(i52productname() == "Korval" ? kKorvalLogo : kPerlanLogo, table);
}

void i26showlogo(const std::array<char, 20>& title, std::int32_t& top, std::int32_t& left)
{
    LogoTable table;
    i26logotable(table);
    std::int16_t rows = 0;
    std::int16_t columns = 0;
    i51winareasize(screenState().windowCount, 1, rows, columns);
    top = std::max(halfDown(rows - 24), -2);
    // With 132 columns this gives 26, so the lines start at column 27. An area narrower than 80
    // columns gives 0, and the picture starts at column 1 and is cut at the right.
    left = std::max(halfDown(columns - 80), 0);
    for (int i = 1; i <= 12; ++i) {
        writeLine(lineText(table, i, title), kLogoWidth, top + i + 2, left + 1, kBright);
        // Drawn after the full line, over its first 18 characters, which leaves the diamond plain
        // beside bright letters. In the reverse order the bright line would cover it again.
        writeLine(table.leftParts[static_cast<std::size_t>(i - 1)], kLogoLeftWidth, top + i + 2, left + 1,
                  kPlain);
    }
    // The lines under the diamond, with the title among them, have no left part and are written
    // once, in the plain slot.
    for (int i = 13; i <= kLogoLines; ++i) {
        writeLine(lineText(table, i, title), kLogoWidth, top + i + 2, left + 1, kPlain);
    }
}

// Needs no area size and reports no offsets: the rows are fixed, and the left parts in the table
// stay unused, so the diamond is as bright as the letters.
void i26showlogoplain(const std::array<char, 20>& title)
{
    LogoTable table;
    i26logotable(table);
    for (int i = 1; i <= kLogoLines; ++i) writeLine(lineText(table, i, title), kLogoWidth, i + 2, 1, kBright);
}
