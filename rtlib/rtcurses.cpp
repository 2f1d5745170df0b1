// The real terminal: an ncursesw back end for the terminal operations.
//
// The screen manager owns nothing of the terminal; it hands over the two
// cell arrays that this back end allocates at the open and keeps for the
// whole run (the size chosen at the open never changes). Every terminal call
// draws the arrays, lets the user type into input cells and returns the key
// that ends the call. Inside, characters are ISO 8859-1 bytes; ncursesw
// converts them to and from the locale's encoding.
//
// The terminal is given back on every way out: the final message restores it
// before the line is written (so that the line stays on the normal screen),
// RtFinish and RtAbort restore it through the library's restore hook, and a
// fatal signal restores the saved terminal modes with async-signal-safe
// calls before the signal ends the process. A hang-up, the end of input or a
// terminal error counts as a lost terminal: the call returns null arrays and
// sets the interrupt byte, so the run stops instead of waiting for keys.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "rt.h"
#include "rtinternal.h"

// After the library's own headers: curses.h defines macros of common names.
#include <curses.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// --- the key table ------------------------------------------------------------

constexpr int kCtrlC = 3;
constexpr int kEsc = 27;
constexpr int kCtrl(char c) { return c & 0x1F; }

constexpr std::uint8_t kKeyEnter = 2;
constexpr std::uint8_t kKeyEsc = 15;
constexpr std::uint8_t kKeyEndKey = 44;
constexpr std::uint8_t kKeyLetter = 1; // a character typed outside an input cell, in key byte 1
constexpr std::uint8_t kKeyUp = 53;
constexpr std::uint8_t kKeyDown = 54;
constexpr std::uint8_t kKeyRight = 55;
constexpr std::uint8_t kKeyLeft = 56;
constexpr std::uint8_t kKeyTab = 59;
constexpr std::uint8_t kKeyBacktab = 60;
constexpr std::uint8_t kKeyHome = 72;
constexpr std::uint8_t kKeyEnd = 73;

// A key of the keyboard and the terminal key number it gives.
struct KeyBinding {
    int code;      // ncurses key code or character
    bool function; // a KEY_ code rather than a character
    std::uint8_t key;
};

// Everything but F1..F12 (n + 2), which the reader computes.
constexpr std::array<KeyBinding, 31> kBindings{{
    {'\r', false, kKeyEnter},    {'\n', false, kKeyEnter},      {KEY_ENTER, true, kKeyEnter},
    {kEsc, false, kKeyEsc},      {KEY_PPAGE, true, 27},         {KEY_NPAGE, true, 28},
    {KEY_SLEFT, true, 29},       {KEY_SRIGHT, true, 30},        {kCtrl('K'), false, 31}, // the command key
    {kCtrl('Y'), false, 32}, // the editor's block and file keys
    {kCtrl('V'), false, 33},     {kCtrl('B'), false, 34},       {kCtrl('N'), false, 38},
    {kCtrl('X'), false, 39},     {kCtrl('T'), false, 40},       {kCtrl('L'), false, 41},
    {kCtrl('R'), false, 47},     {kCtrl('W'), false, 48},       {kCtrl('Q'), false, 49},
    {kCtrl('P'), false, 50},     {kCtrlC, false, kKeyEndKey},   {KEY_UP, true, kKeyUp},
    {KEY_DOWN, true, kKeyDown},  {KEY_RIGHT, true, kKeyRight},  {KEY_LEFT, true, kKeyLeft},
    {'\t', false, kKeyTab},      {KEY_BTAB, true, kKeyBacktab}, {KEY_HOME, true, kKeyHome},
    {KEY_END, true, kKeyEnd},    {KEY_FIND, true, kKeyHome}, // Home and End of some terminal descriptions
    {KEY_SELECT, true, kKeyEnd},
}};

// The terminal key number of a key, or -1 for one that has none.
int keyNumber(int code, bool function)
{
    if (function && code >= KEY_F(1) && code <= KEY_F(12)) return code - KEY_F(0) + 2;
    for (const KeyBinding& b : kBindings) {
        if (b.code == code && b.function == function) return b.key;
    }
    return -1;
}

bool inSet(const RtKeySet& set, int k)
{
    return k >= 0 && k < 80 && ((set[static_cast<std::size_t>(k / 8)] >> (k % 8)) & 1) != 0;
}
void addSet(RtKeySet& set, int k)
{
    set[static_cast<std::size_t>(k / 8)] |= static_cast<std::uint8_t>(1u << (k % 8));
}

// --- cell coding -----------------------------------------------------------------

constexpr std::uint8_t kFlagInput = 0x80;
constexpr std::uint8_t kModified = 0x10;
constexpr std::uint8_t kElement = 0x0F;
constexpr std::uint8_t kLastMarker = 2;
constexpr std::uint8_t kShowsBright = 0x01;
constexpr std::uint8_t kShowsInverse = 0x02;
constexpr std::uint8_t kShowsUnderline = 0x04;
constexpr std::uint8_t kShowsBlink = 0x08;
constexpr std::uint8_t kShowsInvisible = 0x10;
constexpr std::uint8_t kShowsGrayed = 0x40;
// The AttributeSet bits this terminal renders (mixed is not one of them).
constexpr std::uint8_t kProperties =
    kShowsBright | kShowsInverse | kShowsUnderline | kShowsBlink | kShowsInvisible | kShowsGrayed;
// Capability 3 on a colour terminal: colours can be chosen.
constexpr std::uint16_t kColourCapability = 1u << 3;

// The largest screen the system accepts (columns, cells).
constexpr int kMaxColumns = 142;
constexpr int kMaxCells = 7560;

// Colour numbers of the system: 0 default, 1 white, 2 black, 3 red, 4 green,
// 5 yellow, 6 blue, 7 pink, 8 light blue.
constexpr std::array<short, 9> kColours = {-1,           COLOR_WHITE, COLOR_BLACK,   COLOR_RED, COLOR_GREEN,
                                           COLOR_YELLOW, COLOR_BLUE,  COLOR_MAGENTA, COLOR_CYAN};
short colourOf(std::int32_t n) { return n >= 0 && n < 9 ? kColours[static_cast<std::size_t>(n)] : -1; }

// --- restoring the terminal --------------------------------------------------------

// What a fatal signal needs to give the terminal back, prepared at the open.
termios savedModes{};
std::array<char, 128> leaveSequence{};
std::size_t leaveLength = 0;
std::atomic<bool> cursesActive{false};
volatile std::sig_atomic_t hangUp = 0;

// Normal restore: ncurses ends the screen and puts the saved modes back.
void restoreNormally() noexcept
{
    if (cursesActive.exchange(false)) {
        endwin();
        std::fflush(stdout);
    }
}

// Restore from a signal handler: only write(2) and tcsetattr(3).
void restoreFromSignal() noexcept
{
    if (cursesActive.exchange(false)) {
        if (leaveLength > 0) {
            [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, leaveSequence.data(), leaveLength);
        }
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
    }
}

extern "C" void onFatalSignal(int signal)
{
    restoreFromSignal();
    // The handler was installed once (SA_RESETHAND): the signal now ends
    // the process as it would have without us.
    ::raise(signal);
}

extern "C" void onHangUp(int)
{
    hangUp = 1;
    if (volatile std::uint8_t* byte = rtInterruptByte()) *byte = 1;
}

constexpr std::array<int, 7> kFatalSignals = {SIGTERM, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void installSignals()
{
    struct sigaction fatal { };
    fatal.sa_handler = onFatalSignal;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = static_cast<int>(SA_RESETHAND);
    for (int s : kFatalSignals) sigaction(s, &fatal, nullptr);
    struct sigaction hup { };
    hup.sa_handler = onHangUp;
    sigemptyset(&hup.sa_mask);
    sigaction(SIGHUP, &hup, nullptr);
}

void appendCapability(const char* name)
{
    char* text = tigetstr(const_cast<char*>(name));
    if (text == nullptr || text == reinterpret_cast<char*>(-1)) return;
    const std::size_t n = std::strlen(text);
    if (leaveLength + n > leaveSequence.size()) return;
    std::memcpy(leaveSequence.data() + leaveLength, text, n);
    leaveLength += n;
}

// --- the terminal ---------------------------------------------------------------------

class CursesTerminal {
public:
    bool open(TermInfo& info)
    {
        if (::tcgetattr(STDIN_FILENO, &savedModes) != 0) return false;
        // Only the character type follows the locale: numbers keep the C
        // locale's forms everywhere else in the system.
        std::setlocale(LC_CTYPE, "");
        installSignals();
        screen_ = newterm(nullptr, stdout, stdin);
        if (screen_ == nullptr) return false;
        cursesActive = true;
        leaveLength = 0;
        appendCapability("sgr0");
        appendCapability("cnorm");
        appendCapability("rmcup");
        raw();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        set_escdelay(25);
        colours_ = has_colors();
        if (colours_) {
            start_color();
            use_default_colors();
        }
        columns_ = std::clamp(COLS, 1, kMaxColumns);
        rows_ = std::clamp(LINES, 1, kMaxCells / columns_);
        const auto cells = static_cast<std::size_t>(rows_ * columns_);
        chars_.assign(cells, ' ');
        attrs_.assign(cells, 0);
        info.charBuffer = chars_.data();
        info.attrBuffer = attrs_.data();
        info.rows = static_cast<std::int16_t>(rows_);
        info.columns = static_cast<std::int16_t>(columns_);
        info.terminalKeys = {};
        for (int k = 3; k <= 14; ++k) addSet(info.terminalKeys, k);
        for (const KeyBinding& b : kBindings) addSet(info.terminalKeys, b.key);
        info.properties = kProperties;
        info.capabilities = colours_ ? kColourCapability : 0;
        info.ownMessageLine = 0;
        info.terminalVariant = 0;
        rtSetTerminalRestore(restoreNormally);
        return true;
    }

    void io(std::uint8_t*& chars, std::uint8_t*& attrs, std::int16_t& row, std::int16_t& column,
            const ScreenDescriptor& descriptor, const VtOptions& options, TermEvent& event, bool& ok)
    {
        ok = true;
        event.changed = 0;
        if (lost_ || !cursesActive) return lose(chars, attrs, ok);
        // A Ctrl-C that the key loop did not take: the run is stopping, so
        // the terminal is given up rather than asked again.
        if (interrupted_) {
            volatile std::uint8_t* byte = rtInterruptByte();
            if (byte == nullptr || *byte != 0) return lose(chars, attrs, ok);
            interrupted_ = false;
        }
        cursorRow_ = std::clamp<int>(row, 1, rows_);
        cursorColumn_ = std::clamp<int>(column, 1, columns_);
        bool redraw = true;
        for (;;) {
            if (redraw || resized_) draw(descriptor);
            redraw = false;
            resized_ = false;
            if (options.inputMode == 0) {
                event.key[0] = kKeyEnter;
                break;
            }
            const int k = readKey();
            if (k == kLost) return lose(chars, attrs, ok);
            if (k == kNone) continue;
            redraw = true;
            if (k == kKeyEndKey) {
                // Ctrl-C: the interrupt byte, and the call ends with ENDKEY.
                if (volatile std::uint8_t* byte = rtInterruptByte()) *byte = 1;
                interrupted_ = true;
                event.key[0] = kKeyEndKey;
                break;
            }
            if (k >= 0 && inSet(options.returnKeys, k)) {
                event.key[0] = static_cast<std::uint8_t>(k);
                event.key[1] = 0;
                break;
            }
            if (k == kTyped && typed_ <= 0xFF && !inputCell(cursorRow_, cursorColumn_) &&
                inSet(options.returnKeys, kKeyLetter)) {
                event.key[0] = kKeyLetter;
                event.key[1] = static_cast<std::uint8_t>(typed_);
                break;
            }
            if (!local(k, event)) beep();
        }
        event.data = {};
        event.rows = static_cast<std::int16_t>(rows_);
        event.columns = static_cast<std::int16_t>(columns_);
        row = static_cast<std::int16_t>(cursorRow_);
        column = static_cast<std::int16_t>(cursorColumn_);
    }

    // A waiting command gets the terminal as the shell had it; after it the
    // program modes come back and the whole screen is drawn again.
    void suspend() noexcept
    {
        if (!cursesActive || suspended_) return;
        def_prog_mode();
        endwin();
        std::fflush(stdout);
        suspended_ = true;
    }
    void resume() noexcept
    {
        if (!suspended_) return;
        suspended_ = false;
        if (!cursesActive) return;
        reset_prog_mode();
        clearok(curscr, TRUE);
        refresh();
    }

    // The final line: the terminal is given back first, so that the line
    // is written on the normal screen and stays there.
    void message(std::span<const char> text)
    {
        restoreNormally();
        rtSetTerminalRestore(nullptr);
        // The line in the locale's encoding, as the screen showed it.
        std::string line;
        std::mbstate_t state{};
        std::array<char, MB_LEN_MAX> bytes{};
        for (char c : rtTrimmed(text)) {
            const std::size_t n =
                std::wcrtomb(bytes.data(), static_cast<wchar_t>(static_cast<unsigned char>(c)), &state);
            if (n == static_cast<std::size_t>(-1)) {
                line += '?';
                state = {};
            } else {
                line.append(bytes.data(), n);
            }
        }
        line += '\n';
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }

private:
    static constexpr int kNone = -2;   // nothing to act on (a timeout, a resize)
    static constexpr int kLost = -3;   // the terminal is gone
    static constexpr int kInsert = -4; // the insert key
    static constexpr int kDelete = -5;
    static constexpr int kBackspace = -6;
    static constexpr int kOther = -7; // a key without a number
    static constexpr int kTyped = -8; // a character, in typed_
    static constexpr int kPollMs = 250;

    void lose(std::uint8_t*& chars, std::uint8_t*& attrs, bool& ok)
    {
        if (volatile std::uint8_t* byte = rtInterruptByte()) *byte = 1;
        if (!lost_) {
            lost_ = true;
            if (hangUp == 0) restoreNormally();
        }
        chars = nullptr;
        attrs = nullptr;
        ok = false;
    }

    // Waits for one key; polls so that a hang-up or the end of input ends
    // the wait instead of spinning.
    int readKey()
    {
        if (hangUp != 0) return kLost;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, kPollMs);
        if (hangUp != 0) return kLost;
        if (ready < 0 && errno != EINTR) return kLost;
        if (ready > 0 && (input.revents & (POLLERR | POLLNVAL)) != 0) return kLost;
        nodelay(stdscr, TRUE);
        wint_t ch = 0;
        const int kind = wget_wch(stdscr, &ch);
        if (kind == ERR) {
            // Readable (or hung up) and yet nothing to read: end of input.
            if (ready > 0 && (input.revents & (POLLIN | POLLHUP)) != 0 && ++emptyReads_ >= 3) return kLost;
            return kNone;
        }
        emptyReads_ = 0;
        if (kind == KEY_CODE_YES) {
            const auto code = static_cast<int>(ch);
            if (code == KEY_RESIZE) {
                // The size stays the one of the open: draw what fits.
                clearok(stdscr, TRUE);
                resized_ = true;
                return kNone;
            }
            if (code == KEY_IC) return kInsert;
            if (code == KEY_DC) return kDelete;
            if (code == KEY_BACKSPACE) return kBackspace;
            const int k = keyNumber(code, true);
            return k >= 0 ? k : kOther;
        }
        if (ch == 127 || ch == kCtrl('H')) return kBackspace;
        const int k = keyNumber(static_cast<int>(ch), false);
        if (k >= 0) return k;
        if (ch < 32) return kOther;
        typed_ = ch;
        return kTyped;
    }

    std::size_t cell(int r, int c) const { return static_cast<std::size_t>((r - 1) * columns_ + c - 1); }
    bool inputCell(int r, int c) const
    {
        if (r < 1 || r > rows_ || c < 1 || c > columns_) return false;
        const std::size_t i = cell(r, c);
        return (attrs_[i] & kFlagInput) != 0 && chars_[i] > kLastMarker;
    }
    // The first and last column of the input field under (r, c).
    std::pair<int, int> field(int r, int c) const
    {
        int first = c;
        int last = c;
        while (inputCell(r, first - 1)) --first;
        while (inputCell(r, last + 1)) ++last;
        return {first, last};
    }

    void put(int r, int c, std::uint8_t ch, TermEvent& event)
    {
        const std::size_t i = cell(r, c);
        chars_[i] = ch;
        attrs_[i] = static_cast<std::uint8_t>(attrs_[i] | kModified);
        event.changed = 1;
    }

    // Moves the cursor to the first cell of the next (or previous) input
    // field; false when the screen has none.
    bool moveToField(bool forward)
    {
        const int total = rows_ * columns_;
        int here = (cursorRow_ - 1) * columns_ + cursorColumn_ - 1;
        if (!forward && inputCell(cursorRow_, cursorColumn_)) {
            here = (cursorRow_ - 1) * columns_ + field(cursorRow_, cursorColumn_).first - 1;
        }
        for (int step = 0; step < total; ++step) {
            here = forward ? (here + 1) % total : (here + total - 1) % total;
            const int r = here / columns_ + 1;
            const int c = here % columns_ + 1;
            if (inputCell(r, c) && !inputCell(r, c - 1)) {
                cursorRow_ = r;
                cursorColumn_ = c;
                return true;
            }
        }
        return false;
    }

    // Keys the terminal handles itself when the call does not end on them.
    bool local(int k, TermEvent& event)
    {
        const int r = cursorRow_;
        const int c = cursorColumn_;
        switch (k) {
        case kKeyUp: cursorRow_ = r > 1 ? r - 1 : rows_; return true;
        case kKeyDown: cursorRow_ = r < rows_ ? r + 1 : 1; return true;
        case kKeyLeft: cursorColumn_ = c > 1 ? c - 1 : columns_; return true;
        case kKeyRight: cursorColumn_ = c < columns_ ? c + 1 : 1; return true;
        case kKeyTab: return moveToField(true);
        case kKeyBacktab: return moveToField(false);
        case kInsert: insert_ = !insert_; return true;
        case kKeyHome:
        case kKeyEnd: {
            if (!inputCell(r, c)) return false;
            const auto [first, last] = field(r, c);
            int to = first;
            if (k == kKeyEnd) {
                to = last;
                while (to > first && chars_[cell(r, to)] == ' ') --to;
                if (chars_[cell(r, to)] != ' ' && to < last) ++to;
            }
            cursorColumn_ = to;
            return true;
        }
        case kDelete:
        case kBackspace: {
            int at = c;
            if (k == kBackspace) {
                if (!inputCell(r, c - 1)) return false;
                at = c - 1;
                cursorColumn_ = at;
            }
            if (!inputCell(r, at)) return false;
            const int last = field(r, at).second;
            for (int x = at; x < last; ++x) put(r, x, chars_[cell(r, x + 1)], event);
            put(r, last, ' ', event);
            return true;
        }
        case kTyped: return type(event);
        default: return false;
        }
    }

    bool type(TermEvent& event)
    {
        // ISO 8859-1 inside: a character beyond it cannot be typed.
        if (typed_ > 0xFF || !inputCell(cursorRow_, cursorColumn_)) return false;
        const auto ch = static_cast<std::uint8_t>(typed_);
        const int r = cursorRow_;
        const int c = cursorColumn_;
        if (insert_) {
            const int last = field(r, c).second;
            if (chars_[cell(r, last)] != ' ') return false; // no room left in the field
            for (int x = last; x > c; --x) put(r, x, chars_[cell(r, x - 1)], event);
        }
        put(r, c, ch, event);
        if (inputCell(r, c + 1)) {
            cursorColumn_ = c + 1;
        } else {
            moveToField(true);
        }
        return true;
    }

    attr_t look(std::uint8_t attribute, short& pair)
    {
        const std::uint8_t slot = attribute & kElement;
        const RtSlot& s = rtTermSlot(slot);
        attr_t a = A_NORMAL;
        if (s.attributes & kShowsBright) a |= A_BOLD;
        if (s.attributes & kShowsInverse) a |= A_REVERSE;
        if (s.attributes & kShowsUnderline) a |= A_UNDERLINE;
        if (s.attributes & kShowsBlink) a |= A_BLINK;
        if (s.attributes & kShowsGrayed) a |= A_DIM;
        // Input cells are underlined, so that a field of blanks can be seen.
        if (attribute & kFlagInput) a |= A_UNDERLINE;
        pair = colours_ ? static_cast<short>(slot + 1) : 0;
        return a;
    }

    void definePairs()
    {
        if (!colours_) return;
        for (int slot = 0; slot < 16; ++slot) {
            const RtSlot& s = rtTermSlot(slot);
            init_pair(static_cast<short>(slot + 1), colourOf(s.foreground), colourOf(s.background));
        }
    }

    static const cchar_t* lineCharacter(std::uint8_t c)
    {
        switch (c) {
        case 8: return WACS_VLINE;
        case 11: return WACS_LRCORNER;
        case 12: return WACS_URCORNER;
        case 16: return WACS_LLCORNER;
        case 17: return WACS_ULCORNER;
        case 20: return WACS_HLINE;
        default: return nullptr;
        }
    }

    void drawCell(int y, int x, std::uint8_t ch, std::uint8_t attribute)
    {
        short pair = 0;
        const attr_t a = look(attribute, pair);
        const bool hidden = (rtTermSlot(attribute & kElement).attributes & kShowsInvisible) != 0;
        if (!hidden && ch > kLastMarker && ch < 32) {
            if (const cchar_t* line = lineCharacter(ch)) {
                // The line character as ncurses gives it (a Unicode box
                // character, or the alternate character set), in the cell's look.
                std::array<wchar_t, CCHARW_MAX + 1> text{};
                attr_t lineAttr = A_NORMAL;
                short linePair = 0;
                getcchar(line, text.data(), &lineAttr, &linePair, nullptr);
                cchar_t shown{};
                setcchar(&shown, text.data(), (lineAttr & A_ALTCHARSET) | a, pair, nullptr);
                mvadd_wch(y, x, &shown);
                return;
            }
        }
        wchar_t text[2] = {L' ', L'\0'};
        if (!hidden && ch > kLastMarker) text[0] = (ch < 32 || ch == 127) ? L'?' : static_cast<wchar_t>(ch);
        cchar_t shown{};
        setcchar(&shown, text, a, pair, nullptr);
        mvadd_wch(y, x, &shown);
    }

    void draw(const ScreenDescriptor& descriptor)
    {
        definePairs();
        const int rows = std::min(rows_, LINES);
        const int columns = std::min(columns_, COLS);
        erase();
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= columns; ++c) drawCell(r - 1, c - 1, chars_[cell(r, c)], attrs_[cell(r, c)]);
        }
        // The mode tag shows while the user types in insert mode.
        if (insert_ && descriptor.modeTagRow > 0 && descriptor.modeTagColumn > 0) {
            for (std::size_t i = 0; i < descriptor.modeTag.size(); ++i) {
                const int c = descriptor.modeTagColumn + static_cast<int>(i);
                if (descriptor.modeTagRow > rows || c > columns) break;
                drawCell(descriptor.modeTagRow - 1, c - 1, static_cast<std::uint8_t>(descriptor.modeTag[i]),
                         descriptor.modeTagAttr & kElement);
            }
        }
        move(std::min(cursorRow_, rows) - 1, std::min(cursorColumn_, columns) - 1);
        refresh();
    }

    SCREEN* screen_ = nullptr;
    bool colours_ = false;
    bool lost_ = false;
    bool insert_ = false;
    bool interrupted_ = false;
    bool resized_ = false;
    bool suspended_ = false;
    int emptyReads_ = 0;
    int rows_ = 24;
    int columns_ = 80;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    wint_t typed_ = 0;
    std::vector<std::uint8_t> chars_;
    std::vector<std::uint8_t> attrs_;
};

CursesTerminal& terminal()
{
    static CursesTerminal t;
    return t;
}

bool opened = false;

} // namespace

bool rtCursesUsable()
{
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::string_view(term) != "dumb" && ::isatty(STDIN_FILENO) &&
           ::isatty(STDOUT_FILENO);
}

bool rtCursesOpen(TermInfo& info)
{
    if (opened) return false;
    opened = terminal().open(info);
    return opened;
}

void rtCursesIo(std::uint8_t*& chars, std::uint8_t*& attrs, std::int16_t& row, std::int16_t& column,
                const ScreenDescriptor& descriptor, const VtOptions& options, TermEvent& event, bool& ok)
{
    terminal().io(chars, attrs, row, column, descriptor, options, event, ok);
}

void rtCursesMessage(std::span<const char> text) { terminal().message(text); }

bool rtCursesActive() noexcept { return cursesActive; }
void rtCursesSuspend() noexcept { terminal().suspend(); }
void rtCursesResume() noexcept { terminal().resume(); }
