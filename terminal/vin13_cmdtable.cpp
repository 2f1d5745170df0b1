// vin13: the editor's command words and the readers of their arguments.
#include "vin13_cmdtable.h"

#include <algorithm>
#include <string_view>

namespace {

using enum EditorCommand;

// Turns the text of a command line into a command code and reads the arguments behind it.
// i13recognise finds the command and moves the position past it, so that i13readnumber or
// i13readfilename can go on from there. Positions count from 1, and length + 1 means that the line
// is used up. Words may be shortened as long as just one name fits, which i13recognise tests by
// asking i13commandname for each code in turn. i13editorprogram stands apart and takes a single
// program word out of a 40-character setting.
struct CommandName {
    EditorCommand code;
    std::string_view name;
};

// The name table by first letter; the letters of the single-letter entry.
constexpr std::array kNames = {
    CommandName{bottom, "BOTTOM"},   CommandName{close, "CLOSE"},
    CommandName{change, "CHANGE"},   CommandName{down, "DOWN"},
    CommandName{get, "GET"},         CommandName{join, "JOIN"},
    CommandName{left, "LEFT"},       CommandName{number, "NUMBER"},
    CommandName{put, "PUT"},         CommandName{print, "PRINT"},
    CommandName{right, "RIGHT"},     CommandName{reset, "RESET"},
    CommandName{red, "RED"},         CommandName{replace, "REPLACE"},
    CommandName{rand, "RAND"},       CommandName{switchPrefix, "SWITCH"},
    CommandName{sysedit, "SYSEDIT"}, CommandName{splitt, "SPLITT"},
    CommandName{top, "TOP"},         CommandName{up, "UP"},
    CommandName{ved, "VED"},         CommandName{vi, "VI"},
    CommandName{wrap, "WRAP"},       CommandName{xedit, "XEDIT"},
};
// The symbols that need no blank behind them; a second character makes the
// paired command (-/ and ==).
struct Symbol {
    char first;
    char second;
    EditorCommand alone;
    EditorCommand paired;
};
// A blank as second character means that the symbol has no pair, so both commands are the same.
constexpr std::array kSymbols = {
    Symbol{'+', ' ', plus, plus},
    Symbol{'/', ' ', search, search},
    Symbol{'-', '/', minus, searchBack},
    Symbol{'=', '=', recall, repeat},
};
// These letters each begin exactly one name in kNames. Typed alone, such a letter fits that name
// and this entry too, so it is ambiguous and gives no command. A new name with a new first letter
// needs its letter added here to be treated alike.
constexpr std::string_view kSingleLetters = "BDGJLNTUWX";
// No name is longer than 7 letters, so a word cut to 8 characters cannot fit any of them by
// accident.
constexpr int kWordLength = 8;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Does not check the position; callers test it against length first.
char at(std::span<const char> text, std::int16_t position)
{
    return text[static_cast<std::size_t>(position - 1)];
}

// Limits length to the span, so that a position up to length can be read.
std::int16_t usable(std::span<const char> text, std::int16_t length)
{
    return static_cast<std::int16_t>(std::clamp<int>(length, 0, static_cast<int>(text.size())));
}

void skipBlanks(std::span<const char> text, std::int16_t length, std::int16_t& position)
{
    while (position <= length && at(text, position) == ' ') ++position;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::array<char, 8> i13commandname(std::int16_t code, char firstLetter)
{
    std::array<char, 8> name;
    name.fill(' ');
    const char letter = upper(firstLetter);
    if (code == kCommandNames) {
        if (kSingleLetters.find(letter) != std::string_view::npos) name[0] = letter;
        return name;
    }
    // A code whose name starts with another letter gives blanks, which fit no typed word.
    for (const CommandName& entry : kNames) {
        if (static_cast<std::int16_t>(entry.code) == code && entry.name.front() == letter) {
            std::copy(entry.name.begin(), entry.name.end(), name.begin());
        }
    }
    return name;
}

EditorCommand i13recognise(std::span<const char> text, std::int16_t length, std::int16_t& position)
{
    length = usable(text, length);
    position = std::max<std::int16_t>(position, 1);
    skipBlanks(text, length, position);
    if (position > length) return none;
    const char first = at(text, position);
    const char next = position < length ? at(text, static_cast<std::int16_t>(position + 1)) : ' ';
    for (const Symbol& symbol : kSymbols) {
        if (first != symbol.first) continue;
        // The pair is tested before the single symbol: "-/abc" gives searchBack with position 3,
        // while "-5" gives minus with position 2.
        if (symbol.second != ' ' && next == symbol.second) {
            position = static_cast<std::int16_t>(position + 2);
            return symbol.paired;
        }
        ++position;
        return symbol.alone;
    }
    std::array<char, kWordLength> word;
    word.fill(' ');
    int wordLength = 0;
    // The whole word is passed over even when it is longer than the buffer, so the arguments start
    // at the right place.
    while (position <= length && at(text, position) != ' ') {
        if (wordLength < kWordLength)
            word[static_cast<std::size_t>(wordLength++)] = upper(at(text, position));
        ++position;
    }
    skipBlanks(text, length, position);
    int found = 0;
    for (int k = 1; k <= kCommandNames; ++k) {
        const std::array<char, 8> name = i13commandname(static_cast<std::int16_t>(k), word[0]);
        // Only the typed letters are compared, which allows short forms: "BO" gives BOTTOM, while
        // "RE" fits RESET, RED and REPLACE and is refused as ambiguous.
        if (!std::equal(word.begin(), word.begin() + wordLength, name.begin())) continue;
        if (found != 0) return none; // ambiguous
        found = k;
    }
    // The single-letter entry only makes a word ambiguous: it is no command.
    return found == kCommandNames ? none : static_cast<EditorCommand>(found);
}

bool i13restricted(EditorCommand command)
{
    // A new command counts as not restricted until it is listed here.
    switch (command) {
    case put:
    case recall:
    case repeat:
    case print:
    case close:
    case search:
    case searchBack:
    case top:
    case bottom:
    case up:
    case minus:
    case down:
    case plus:
    case left:
    case right: return true;
    default: return false;
    }
}

bool i13readnumber(std::span<const char> text, std::int16_t length, std::int16_t& position,
                   std::int16_t defaultValue, bool appAllowed, std::int16_t& value)
{
    length = usable(text, length);
    value = defaultValue;
    skipBlanks(text, length, position);
    if (position > length) return true;
    if (isDigit(at(text, position))) {
        int number = 0;
        // Reads at most 4 digits. "12345" stops after 1234 with a digit still ahead, so the result
        // is false, as it is for "12X"; value is set all the same.
        for (int digits = 0; digits < 4 && position <= length && isDigit(at(text, position)); ++digits) {
            number = number * 10 + (at(text, position) - '0');
            ++position;
        }
        value = static_cast<std::int16_t>(number);
        return position > length || at(text, position) == ' ';
    }
    if (appAllowed && upper(at(text, position)) == 'A') {
        const std::int16_t start = position;
        while (position <= length && at(text, position) != ' ') ++position;
        // Padded with blanks, so a word shorter than three letters cannot pass for APP. Longer
        // words such as "append" do.
        std::array<char, 3> three{' ', ' ', ' '};
        for (int i = 0; i < 3 && start + i < position; ++i) {
            three[static_cast<std::size_t>(i)] = upper(at(text, static_cast<std::int16_t>(start + i)));
        }
        if (std::string_view(three.data(), 3) == "APP") {
            // Digits cannot produce -1, so the caller can tell this answer from a number.
            value = -1;
            return true;
        }
    }
    position = static_cast<std::int16_t>(length + 1); // another word: the rest of the line is skipped
    return true;
}

bool i13readfilename(std::span<const char> text, std::int16_t length, std::int16_t& position,
                     std::array<char, 64>& name)
{
    length = usable(text, length);
    name.fill(' ');
    skipBlanks(text, length, position);
    std::size_t n = 0;
    // Characters beyond 64 are dropped while the position still moves on, so a long name is cut
    // and the rest of the line is read correctly.
    const auto take = [&](char c) {
        if (n < name.size()) name[n++] = c;
    };
    if (position <= length && at(text, position) == '\'') {
        // Between quotes a name may contain blanks; without them it ends at the first blank. A
        // line with no name left gives all blanks and true.
        ++position;
        while (position <= length && at(text, position) != '\'') take(at(text, position++));
        if (position > length) return false; // no closing quote
        ++position;
        return true;
    }
    while (position <= length && at(text, position) != ' ') take(at(text, position++));
    return true;
}

bool i13editorprogram(std::span<const char, 40> setting, std::array<char, 40>& program, std::int16_t& length)
{
    program.fill(' ');
    length = 0;
    const auto plain = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) ||
               std::string_view("._/+-").find(c) != std::string_view::npos;
    };
    std::size_t i = 0;
    while (i < setting.size() && setting[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < setting.size() && setting[i] != ' ') {
        // One character outside the plain set refuses the whole setting. The output is filled only
        // after all tests, so on false program is blank and length is 0.
        if (!plain(setting[i])) return false;
        ++i;
    }
    const std::size_t end = i;
    while (i < setting.size() && setting[i] == ' ') ++i;
    // "/usr/bin/vi" is taken with length 11, while "vi -R" is refused because a second word
    // follows.
    if (end == start || i < setting.size()) return false; // blank, or more than one word
    std::copy(setting.begin() + static_cast<std::ptrdiff_t>(start),
              setting.begin() + static_cast<std::ptrdiff_t>(end), program.begin());
    length = static_cast<std::int16_t>(end - start);
    return true;
}
