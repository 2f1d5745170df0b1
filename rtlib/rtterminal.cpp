// The virtual terminal: RtTermOpen, RtTermIo, RtTermMessage and
// RtTermSetAttribute, with a hook that lets tests put their own terminal in
// place.
//
// The library has two terminals. The scripted one (TALMA_KEYS=FILE) takes
// each terminal call's steps from the script, and TALMA_SCREEN_LOG=FILE
// receives a text dump of every screen shown; rtlib/README.md documents both
// formats. Without a script, the real terminal (rtcurses.cpp) serves when
// standard input and output are a terminal; else the open fails.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt.h"
#include "rtinternal.h"

namespace {

// Passes the terminal calls through one replaceable set of functions. The built-in set chooses on
// opening: a script if TALMA_KEYS names one, else the curses terminal, and the reference it
// returns routes later input and message calls. A script terminal owns the character and attribute
// cells and lends them to the caller, who draws there; each waiting call then takes steps from the
// script until one ends it. The table of attribute slots is shared by the setter, the screen dump
// and rtTermSlot. Opening has to come before input.
constexpr int kMaxKey = 74;
// Not only the key of a shown screen: the dump in the log names it as well.
constexpr std::uint8_t kShownKey = 2;         // ENTER: the key of a call that only shows the screen
constexpr std::uint8_t kLetterKey = 1;        // a character typed outside an input field
constexpr std::int64_t kMaxCells = 1'000'000; // rows x columns of a script's screen

// Built on first use, so no order of initialization between source files matters. All slots start
// as zero.
std::array<RtSlot, 16>& slots()
{
    static std::array<RtSlot, 16> table{};
    return table;
}

// Key k is bit k % 8 of byte k / 8: key 44 is bit 4 of byte 5. The bound of 80 keeps the byte
// index at 9 or below, and a key outside it is simply not in the set.
bool inSet(const RtKeySet& set, int k)
{
    return k >= 0 && k < 80 && (set[static_cast<std::size_t>(k / 8)] >> (k % 8)) & 1;
}
void addSet(RtKeySet& set, int k)
{
    if (k >= 0 && k < 80) set[static_cast<std::size_t>(k / 8)] |= static_cast<std::uint8_t>(1u << (k % 8));
}

// Key names of the script, and of the real terminal's keys.
struct KeyName {
    std::string_view name;
    int key;
};
// Names are stored in upper case because keyNumber converts its input before comparing. Function
// keys are missing here since their numbers are calculated.
constexpr std::array<KeyName, 16> kKeyNames{{
    {"ENTER", 2},
    {"ESC", 15},
    {"HELP", 26},
    {"PGUP", 27},
    {"PGDN", 28},
    {"CMD", 31},
    {"ENDKEY", 44},
    {"UP", 53},
    {"DOWN", 54},
    {"RIGHT", 55},
    {"LEFT", 56},
    {"TAB", 59},
    {"BACKTAB", 60},
    {"HOME", 72},
    {"END", 73},
    {"CANCEL", 0},
}};

// The whole text has to be a number: from_chars accepts no leading blank or plus sign, and
// anything left over or out of range gives nullopt. "0x1F" gives 31; a bare "0x" is too short for
// the prefix and fails as decimal at the x.
std::optional<long> number(std::string_view text)
{
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Tries a number, then a name from the table, then a function key. A number outside 0 to 74 is
// refused at once.
std::optional<int> keyNumber(std::string_view name)
{
    if (auto n = number(name)) {
        if (*n >= 0 && *n <= kMaxKey) return static_cast<int>(*n);
        return std::nullopt;
    }
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    for (const KeyName& k : kKeyNames) {
        if (k.name == upper) return k.key;
    }
    std::string_view u = upper;
    if (u.starts_with("PF"))
        u.remove_prefix(2);
    else if (u.starts_with("F"))
        u.remove_prefix(1);
    else
        return std::nullopt;
    // Function keys follow on from 3: F1 and PF1 give 3, F12 gives 14.
    if (auto n = number(u); n && *n >= 1 && *n <= 12) return static_cast<int>(*n) + 2;
    return std::nullopt;
}

// Splits at runs of blanks, but the item that reaches the limit takes the rest of the line with
// its blanks. With limit 4, "type 3 5  ab c" ends in " ab c": one blank separates, the second
// belongs to the text. The results are views, so the line must outlive them.
std::vector<std::string_view> words(std::string_view line, std::size_t limit)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size() && out.size() + 1 < limit) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        out.push_back(line.substr(start, i - start));
    }
    if (i < line.size() && out.size() + 1 == limit) {
        if (line[i] == ' ') ++i;
        out.push_back(line.substr(i));
    }
    return out;
}

// UTF-8 of the script to the system's ISO 8859-1; nullopt for a character
// outside it.
std::optional<std::string> toLatin1(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
            const auto d = static_cast<unsigned char>(text[++i]);
            // The lead bytes C2 and C3 cover exactly the characters 80 to FF, and a continuation
            // byte has to follow. C3 A9 becomes (3 << 6) | 29 = E9 in hexadecimal. A lead byte at
            // the end of the text takes the branch below and is refused.
            if ((d & 0xC0) != 0x80) return std::nullopt;
            out += static_cast<char>(((c & 0x03) << 6) | (d & 0x3F));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// The reverse of toLatin1 for a single character: E9 becomes C3 A9. No character of ISO 8859-1
// needs more than two bytes.
void appendUtf8(std::string& out, std::uint8_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Plays a script against the program. next_ moves forward only, so a step is used once, and lost_
// is never reset: once the terminal is gone, each further call fails.
class ScriptTerminal {
public:
    // Reads the whole script before anything is shown. Headers are checked here, but a faulty step
    // is noticed only when io reaches it. After a false result the object is not usable.
    bool open(const std::string& path, TermInfo& info)
    {
        std::ifstream in(path);
        if (!in) return error(0, "cannot read " + path);
        std::string line;
        int number = 0;
        bool steps = false;
        while (std::getline(in, line)) {
            // Comment and blank lines are counted too, so that messages give the line as an editor
            // shows it.
            ++number;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::string_view l = line;
            const auto first = l.find_first_not_of(' ');
            if (first == std::string_view::npos || l[first] == '#') continue;
            if (l[first] == '@') {
                if (steps) return error(number, "a header line after the first step");
                if (!header(number, l.substr(first))) return false;
                continue;
            }
            steps = true;
            // Leading blanks go, trailing ones stay, because they may belong to the text of a type
            // step. A stored line therefore has at least one word.
            lines_.push_back({number, line.substr(first)});
        }
        const std::int64_t cells = static_cast<std::int64_t>(rows_) * columns_;
        chars_.assign(static_cast<std::size_t>(cells), ' ');
        attrs_.assign(static_cast<std::size_t>(cells), 0);
        // The caller draws straight into these vectors. Nothing resizes them after this point, so
        // the pointers hold for as long as the terminal object lives.
        info.charBuffer = chars_.data();
        info.attrBuffer = attrs_.data();
        info.rows = static_cast<std::int16_t>(rows_);
        info.columns = static_cast<std::int16_t>(columns_);
        info.terminalKeys = keys_;
        info.properties = properties_;
        info.capabilities = capabilities_;
        info.ownMessageLine = ownMessageLine_;
        if (const char* log = std::getenv("TALMA_SCREEN_LOG"); log != nullptr && *log != '\0') {
            // Each successful open of the file discards the log of an earlier run.
            log_ = std::make_unique<std::ofstream>(log, std::ios::binary | std::ios::trunc);
            if (!*log_) return error(0, std::string("cannot write ") + log);
        }
        return true;
    }

    // A call that ends by a key returns ok true with the key in event.key[0]. A fail step returns
    // ok false but keeps the terminal. In other failures the interrupt byte is set as well and the
    // terminal is lost.
    void io(std::uint8_t*& chars, std::uint8_t*& attrs, std::int16_t& row, std::int16_t& column,
            const ScreenDescriptor& descriptor, const VtOptions& options, TermEvent& event, bool& ok)
    {
        ok = true;
        // Counts each call, also one that fails, so the number in a dump is that of the program's
        // terminal call.
        ++calls_;
        event.changed = 0;
        if (lost_) return gone(chars, attrs, event, ok);
        if (options.inputMode == 0) {
            // Shown once without waiting: the call returns ENTER and takes no step.
            event.key[0] = kShownKey;
            dump(descriptor, options, std::to_string(kShownKey), row, column);
            return;
        }
        // Steps of type and cursor only prepare and let the loop go on; every other step ends the
        // call.
        while (next_ < lines_.size()) {
            // The step is used up before it is carried out. The local name number hides the
            // parsing function, which is why that one is called as ::number below.
            const auto& [number, text] = lines_[next_++];
            const auto w = words(text, 4);
            const std::string_view verb = w[0];
            if (verb == "type" && w.size() == 4) {
                if (!type(number, w[1], w[2], w[3], event)) return gone(chars, attrs, event, ok);
            } else if (verb == "cursor" && w.size() == 3) {
                const auto r = ::number(w[1]);
                const auto c = ::number(w[2]);
                if (!r || !c)
                    return scriptError(number, "cursor needs a row and a column", chars, attrs, event, ok);
                row = static_cast<std::int16_t>(*r);
                column = static_cast<std::int16_t>(*c);
            } else if (verb == "fail" && w.size() == 1) {
                // The terminal stays usable, and the next waiting call goes on with the following
                // step.
                ok = false;
                dump(descriptor, options, "fail", row, column);
                return;
            } else if (verb == "lose" && w.size() == 1) {
                dump(descriptor, options, "lose", row, column);
                if (volatile std::uint8_t* flag = rtInterruptByte()) *flag = 1;
                // Here ok stays true and the null buffers tell the caller of the loss. Later calls
                // stop at the test of lost_ above and return false.
                lost_ = true;
                chars = nullptr;
                attrs = nullptr;
                return;
            } else if (verb == "interrupt" && w.size() == 1) {
                // Ctrl-C while the screen waits: the interrupt byte and ENDKEY.
                if (volatile std::uint8_t* flag = rtInterruptByte()) *flag = 1;
                // ENDKEY is delivered without asking whether the call's return keys contain it,
                // unlike the keys of the other steps.
                event.key[0] = 44;
                dump(descriptor, options, "44", row, column);
                return;
            } else if (verb == "letter" && w.size() == 2 && w[1].size() == 1) {
                // A character typed outside an input field: key 1, the character in key byte 1.
                if (!inSet(options.returnKeys, kLetterKey)) {
                    error(number, "key 1 does not end this terminal call");
                    return gone(chars, attrs, event, ok);
                }
                event.key[0] = kLetterKey;
                // The size test admits a single byte, so the character is ASCII; an accented
                // letter takes two bytes in the script and is refused as an unknown step.
                event.key[1] = static_cast<std::uint8_t>(w[1][0]);
                event.data = {};
                dump(descriptor, options, "1", row, column);
                return;
            } else if ((verb == "key" && w.size() == 2) || (verb == "mouse" && w.size() == 4) ||
                       (verb == "value" && w.size() == 3)) {
                if (!endingKey(number, w, options, event)) return gone(chars, attrs, event, ok);
                // The dump comes after the key has been accepted, because it prints the number
                // from the event.
                dump(descriptor, options, std::to_string(event.key[0]), row, column);
                return;
            } else {
                return scriptError(number, "unknown step: " + text, chars, attrs, event, ok);
            }
        }
        // The end of the script: the terminal is gone and the run stops.
        if (log_) *log_ << "end of script\n" << std::flush;
        // A script has to supply an ending step for each waiting call. When none is left, the
        // interrupt byte is set as for a loss, so that the program does not ask forever.
        if (volatile std::uint8_t* flag = rtInterruptByte()) *flag = 1;
        ok = false;
        lost_ = true;
    }

    // With a log the text goes there, trimmed and as UTF-8, and not to the console.
    void message(std::span<const char> text)
    {
        const std::string_view t = rtTrimmed(text);
        if (log_) {
            std::string line;
            for (char c : t) appendUtf8(line, static_cast<std::uint8_t>(c));
            *log_ << "final: " << line << "\n" << std::flush;
        } else {
            RtConsoleLine(text);
        }
    }

private:
    bool error(int line, const std::string& why)
    {
        std::string text = "TALMA_KEYS";
        if (line > 0) text += " line " + std::to_string(line);
        RtDiagLine(text + ": " + why + "\n");
        return false;
    }

    bool header(int line, std::string_view text)
    {
        const auto w = words(text, 99);
        // An index past the last word gives nullopt, so a missing value and an unreadable one fail
        // alike.
        auto num = [&](std::size_t i) { return i < w.size() ? ::number(w[i]) : std::nullopt; };
        if (w[0] == "@size" && w.size() == 3) {
            const auto r = num(1);
            const auto c = num(2);
            // Rows and columns are handed over as 16-bit values, hence 32767. The product is
            // formed after the single limits have been tested, so it is at most 1073676289 and
            // cannot overflow.
            if (!r || !c || *r < 1 || *c < 1 || *r > 32767 || *c > 32767 || *r * *c > kMaxCells) {
                return error(line, "@size needs rows and columns from 1 (at most 1000000 cells)");
            }
            rows_ = static_cast<int>(*r);
            columns_ = static_cast<int>(*c);
        } else if (w[0] == "@keys") {
            // The list replaces the default of all keys and that of an earlier @keys line; it does
            // not add to them.
            keys_ = {};
            for (std::size_t i = 1; i < w.size(); ++i) {
                const std::string_view item = w[i];
                const auto dash = item.find('-');
                // A single key is treated as a range of one. "53-56" and "UP-LEFT" both add 53,
                // 54, 55 and 56, and a range that runs downwards is refused.
                const auto lo =
                    dash == std::string_view::npos ? keyNumber(item) : keyNumber(item.substr(0, dash));
                const auto hi = dash == std::string_view::npos ? lo : keyNumber(item.substr(dash + 1));
                if (!lo || !hi || *lo > *hi)
                    return error(line, "@keys takes key numbers, names and ranges A-B");
                for (int k = *lo; k <= *hi; ++k) addSet(keys_, k);
            }
        } else if (w[0] == "@properties" && w.size() == 2 && num(1) && *num(1) >= 0 && *num(1) <= 255) {
            properties_ = static_cast<std::uint8_t>(*num(1));
        } else if (w[0] == "@capabilities" && w.size() == 2 && num(1) && *num(1) >= 0 && *num(1) <= 0xFFFF) {
            capabilities_ = static_cast<std::uint16_t>(*num(1));
        } else if (w[0] == "@ownmessageline" && w.size() == 2 && num(1) && (*num(1) == 0 || *num(1) == 1)) {
            ownMessageLine_ = static_cast<std::uint8_t>(*num(1));
        } else {
            return error(line, "unknown header: " + std::string(text));
        }
        return true;
    }

    // Puts text into the cells as if it had been typed. All checks run before the first cell is
    // written, so a refused step leaves the screen as it was.
    bool type(int line, std::string_view r, std::string_view c, std::string_view text, TermEvent& event)
    {
        const auto row = ::number(r);
        const auto column = ::number(c);
        const auto latin = toLatin1(text);
        if (!row || !column || *row < 1 || *row > rows_ || *column < 1 || *column > columns_) {
            return error(line, "type needs a row and a column on the screen");
        }
        if (!latin) return error(line, "type: a character outside ISO 8859-1");
        // Converts positions counted from 1 into a cell index counted from 0: row 3, column 5 on
        // 80 columns is 2 * 80 + 4 = 164.
        const long first = (*row - 1) * columns_ + *column - 1;
        // Only the end of the screen is a limit here; text may run on into the next row if the
        // cells there are input cells.
        if (first + static_cast<long>(latin->size()) > static_cast<long>(chars_.size())) {
            return error(line, "type: the text runs past the end of the screen");
        }
        for (std::size_t i = 0; i < latin->size(); ++i) {
            const auto cell = static_cast<std::size_t>(first) + i;
            if ((attrs_[cell] & 0x80) == 0) return error(line, "type: cell is not an input cell");
        }
        for (std::size_t i = 0; i < latin->size(); ++i) {
            const auto cell = static_cast<std::size_t>(first) + i;
            chars_[cell] = static_cast<std::uint8_t>((*latin)[i]);
            // The bit records that the cell was typed into; the log then shows it as m instead of
            // i.
            attrs_[cell] |= 0x10;
        }
        // Stays set over the following steps, so the key that ends this call reports the change
        // with it.
        event.changed = 1;
        return true;
    }

    bool endingKey(int line, const std::vector<std::string_view>& w, const VtOptions& options,
                   TermEvent& event)
    {
        const auto key = keyNumber(w[1]);
        if (!key) return error(line, "unknown key: " + std::string(w[1]));
        // A key that the program did not ask for counts as an error of the script and is not
        // skipped, so a script that has drifted from the program stops at once.
        if (!inSet(options.returnKeys, *key)) {
            return error(line, "key " + std::to_string(*key) + " does not end this terminal call");
        }
        event.key[0] = static_cast<std::uint8_t>(*key);
        // Cleared first, so that bytes which the step does not fill are zero and nothing from an
        // earlier call remains.
        event.data = {};
        if (w[0] == "mouse") {
            const auto r = ::number(w[2]);
            const auto c = ::number(w[3]);
            if (!r || !c) return error(line, "mouse needs a key, a row and a column");
            const auto col16 = static_cast<std::int16_t>(*c);
            const auto row16 = static_cast<std::int16_t>(*r);
            // The event holds the column before the row, the reverse of the script's order: "mouse
            // 2 5 10" puts 10 into bytes 0 and 1 and 5 into bytes 2 and 3.
            std::memcpy(event.data.data(), &col16, 2);
            std::memcpy(event.data.data() + 2, &row16, 2);
        } else if (w[0] == "value") {
            const auto v = ::number(w[2]);
            if (!v) return error(line, "value needs a key and a number");
            const auto v32 = static_cast<std::int32_t>(*v);
            std::memcpy(event.data.data(), &v32, 4);
        }
        return true;
    }

    void scriptError(int line, const std::string& why, std::uint8_t*& chars, std::uint8_t*& attrs,
                     TermEvent& event, bool& ok)
    {
        error(line, why);
        gone(chars, attrs, event, ok);
    }

    // A script that cannot go on counts as a lost terminal.
    void gone(std::uint8_t*&, std::uint8_t*&, TermEvent&, bool& ok)
    {
        // Logged only on the first loss. After a lose step or the end of the script, further calls
        // fail without another line, which is why lost_ is set after this test.
        if (!lost_ && log_) *log_ << "script error\n" << std::flush;
        if (volatile std::uint8_t* flag = rtInterruptByte()) *flag = 1;
        lost_ = true;
        ok = false;
    }

    // The character that stands for a cell in the log. A cell whose slot has attribute bit 0x10
    // appears blank, so its content does not reach the log.
    char shown(std::size_t cell) const
    {
        const std::uint8_t c = chars_[cell];
        const std::uint8_t slot = attrs_[cell] & 0x0F;
        if (c <= 2 || (slots()[slot].attributes & 0x10)) return ' ';
        // These codes are below 32 and have to be picked out before the test below, which turns
        // the remaining control codes into question marks.
        switch (c) {
        case 17:
        case 12:
        case 16:
        case 11: return '+';
        case 20: return '-';
        case 8: return '|';
        default: break;
        }
        if (c < 32 || c == 127) return '?';
        return static_cast<char>(c);
    }

    // One letter tells the kind of a cell: the codes 0 to 2 have signs of their own and win over
    // the attributes, then come input cells, then the slot as a hexadecimal digit. Attribute 0x0B
    // gives b.
    char layer(std::size_t cell) const
    {
        static constexpr std::string_view kHex = "0123456789abcdef";
        switch (chars_[cell]) {
        case 0: return '.';
        case 1: return ':';
        case 2: return '[';
        default: break;
        }
        const std::uint8_t a = attrs_[cell];
        if (a & 0x80) return (a & 0x10) ? 'm' : 'i';
        return kHex[a & 0x0F];
    }

    // Writes the characters as one grid and the layers as a second of the same size, so the two
    // can be compared cell by cell. The text is built completely, then written and flushed,
    // because RtAbort ends the process without flushing C++ streams.
    void dump(const ScreenDescriptor& d, const VtOptions& options, const std::string& key, std::int16_t row,
              std::int16_t column)
    {
        if (!log_) return;
        std::string out = "screen " + std::to_string(calls_) + ": key " + key + " cursor " +
                          std::to_string(row) + "," + std::to_string(column) + " changed " +
                          std::to_string(options.changedFirst) + ".." + std::to_string(options.changedLast) +
                          "\n";
        const auto cols = static_cast<std::size_t>(columns_);
        for (std::size_t r = 0; r < static_cast<std::size_t>(rows_); ++r) {
            for (std::size_t c = 0; c < cols; ++c)
                appendUtf8(out, static_cast<std::uint8_t>(shown(r * cols + c)));
            out += '\n';
        }
        for (std::size_t r = 0; r < static_cast<std::size_t>(rows_); ++r) {
            for (std::size_t c = 0; c < cols; ++c) out += layer(r * cols + c);
            out += '\n';
        }
        if (ownMessageLine_) {
            // Trailing blanks are removed below, including the one after the colon, so an empty
            // message gives "message:". The colon also ends that loop.
            out += "message: ";
            for (std::uint8_t c : d.messageChars) appendUtf8(out, c <= 2 ? ' ' : c);
            while (out.back() == ' ') out.pop_back();
            out += '\n';
        }
        if (d.modeTagRow > 0) {
            out += "mode " + std::to_string(d.modeTagRow) + "," + std::to_string(d.modeTagColumn) + ": " +
                   std::string(d.modeTag.data(), d.modeTag.size()) + "\n";
        }
        *log_ << out << std::flush;
    }

    int rows_ = 24;
    int columns_ = 80;
    // By default each key from 0 to 74 is announced, until an @keys line names others.
    RtKeySet keys_ = [] {
        RtKeySet all{};
        for (int k = 0; k <= kMaxKey; ++k) addSet(all, k);
        return all;
    }();
    std::uint8_t properties_ = 0x5F;
    std::uint16_t capabilities_ = 0;
    std::uint8_t ownMessageLine_ = 0;
    // The line number in the script file with the text of the step.
    std::vector<std::pair<int, std::string>> lines_;
    std::size_t next_ = 0;
    int calls_ = 0;
    bool lost_ = false;
    std::vector<std::uint8_t> chars_;
    std::vector<std::uint8_t> attrs_;
    std::unique_ptr<std::ofstream> log_;
};

// Null until a script has been opened successfully; its presence is also what rtScreenOpen tests.
std::unique_ptr<ScriptTerminal>& script()
{
    static std::unique_ptr<ScriptTerminal> terminal;
    return terminal;
}

// Both references differ from 0, which ownOpen returns when no terminal could be opened.
constexpr std::int32_t kScriptRef = 1;
constexpr std::int32_t kCursesRef = 2;

void ownOpen(std::int32_t, std::int32_t& termRef, TermInfo& info, bool& ok)
{
    ok = false;
    termRef = 0;
    const char* path = std::getenv("TALMA_KEYS");
    // A script wins over the real terminal even where one is available. If it cannot be opened,
    // the call fails and does not fall back to curses.
    if (path == nullptr || *path == '\0') {
        if (rtCursesUsable() && rtCursesOpen(info)) {
            termRef = kCursesRef;
            ok = true;
        }
        return;
    }
    auto terminal = std::make_unique<ScriptTerminal>();
    if (!terminal->open(path, info)) return;
    // Moving the pointer leaves the object where it is, so the cell buffers already handed out in
    // info stay valid. An earlier script terminal is destroyed here, and its buffers with it.
    script() = std::move(terminal);
    termRef = kScriptRef;
    ok = true;
}

void ownIo(std::int32_t termRef, std::uint8_t*& chars, std::uint8_t*& attrs, std::int32_t, std::int16_t& row,
           std::int16_t& column, const ScreenDescriptor& descriptor, VtOptions& options, TermEvent& event,
           bool& ok)
{
    if (termRef == kCursesRef) {
        rtCursesIo(chars, attrs, row, column, descriptor, options, event, ok);
        return;
    }
    // An unknown reference, or the script's before a script is open, fails without touching the
    // event.
    if (termRef != kScriptRef || !script()) {
        ok = false;
        return;
    }
    script()->io(chars, attrs, row, column, descriptor, options, event, ok);
}

void ownMessage(std::int32_t termRef, const std::uint8_t*, const std::uint8_t*, std::span<const char> text)
{
    if (termRef == kCursesRef) {
        rtCursesMessage(text);
    } else if (termRef == kScriptRef && script()) {
        script()->message(text);
    } else {
        // Without a usable terminal the text goes to the console, so a final message is shown even
        // when the open failed.
        RtConsoleLine(text);
    }
}

void ownSetAttribute(std::int32_t slot, std::uint8_t attributes, std::int32_t foreground,
                     std::int32_t background)
{
    // A slot number outside the table is ignored. The 16 slots match the low four bits of a cell's
    // attribute byte, which select one.
    if (slot < 0 || slot > 15) return;
    slots()[static_cast<std::size_t>(slot)] = RtSlot{attributes, foreground, background};
}

constexpr RtTerminal kOwn{ownOpen, ownIo, ownMessage, ownSetAttribute};

// Starts as the built-in set, so the calls work without RtSetTerminal.
RtTerminal& current()
{
    static RtTerminal terminal = kOwn;
    return terminal;
}

} // namespace

const RtSlot& rtTermSlot(int slot) noexcept
{
    // A number outside the table yields slot 0, so the reference is valid for any argument.
    return slots()[static_cast<std::size_t>(slot >= 0 && slot < 16 ? slot : 0)];
}

// Knows only the two built-in terminals; one put in place by RtSetTerminal does not count.
bool rtScreenOpen() noexcept { return script() != nullptr || rtCursesActive(); }

// Returns the functions used so far, so that a test can put them back. A null open function
// selects the built-in set; the other members are not tested, so a replacement has to supply all
// of them.
RtTerminal RtSetTerminal(RtTerminal terminal)
{
    const RtTerminal previous = current();
    current() = terminal.open == nullptr ? kOwn : terminal;
    return previous;
}

// This and the calls below go to whatever set is current at that moment, so replacing it while a
// terminal is open sends the old reference to the new functions.
void RtTermOpen(std::int32_t option, std::int32_t& termRef, TermInfo& info, bool& ok)
{
    current().open(option, termRef, info, ok);
}

void RtTermIo(std::int32_t termRef, std::uint8_t*& chars, std::uint8_t*& attrs, std::int32_t option,
              std::int16_t& cursorRow, std::int16_t& cursorColumn, const ScreenDescriptor& descriptor,
              VtOptions& options, TermEvent& event, bool& ok)
{
    current().io(termRef, chars, attrs, option, cursorRow, cursorColumn, descriptor, options, event, ok);
}

void RtTermMessage(std::int32_t termRef, const std::uint8_t* chars, const std::uint8_t* attrs,
                   std::span<const char> text)
{
    current().message(termRef, chars, attrs, text);
}

void RtTermSetAttribute(std::int32_t slot, std::uint8_t attributes, std::int32_t foreground,
                        std::int32_t background)
{
    current().setAttribute(slot, attributes, foreground, background);
}
