// A CommonState with a screen opened on a fake terminal (RtSetTerminal): its
// arrays, the slot definitions it receives, and a queue of the keys that its
// terminal calls return.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "rt.h"
#include "screen_access.h"
#include "vin02_commonstate.h"
#include "vin50_screen.h"
#include "vin52_layoutkeys.h"
#include "vin53_cells.h"

// Replaces the terminal by static functions that record what they receive and answer from a queue
// of FakeSteps. ScreenTest resets the fake, installs it and initialises the common state; open
// then sets the size and lets i50openscreen call FakeTerminal::open, which hands out the character
// and attribute buffers. A later terminal call takes one step from the queue. Tests read the
// buffers back by row and column, counted from 1.
struct FakeStep {
    std::uint8_t key = 2;
    bool ok = true;
    bool lose = false;
    std::uint8_t changed = 0;
    std::int16_t row = -1; // the cursor returned; -1 leaves it
    std::int16_t column = -1;
    std::int32_t data = 0;
    char letter = 0; // key byte 1: the character of key 1
};

// The comparison covers the four fields, so a test can compare a list of slot definitions in one
// step.
struct FakeSlot {
    std::int32_t slot;
    std::uint8_t attributes;
    std::int32_t foreground;
    std::int32_t background;
    bool operator==(const FakeSlot&) const = default;
};

// RtSetTerminal receives plain functions without an object, so the state has to be static. It
// therefore outlives a test, and reset must bring it back to the defaults.
struct FakeTerminal {
    static inline int rows = 24;
    static inline int columns = 80;
    static inline RtKeySet keys{};
    static inline std::uint8_t ownMessageLine = 0;
    static inline std::uint8_t properties = 0;
    static inline std::uint16_t capabilities = 0;
    static inline bool openOk = true;
    static inline int opens = 0;
    static inline std::vector<std::uint8_t> chars;
    static inline std::vector<std::uint8_t> attrs;
    static inline std::vector<FakeSlot> slots;
    static inline std::deque<FakeStep> steps;
    static inline std::vector<VtOptions> seen; // the options of every call
    static inline std::vector<std::string> messages;

    static void reset()
    {
        rows = 24;
        columns = 80;
        keys = {};
        // The keys 0 to 74 are present by default. A test that wants fewer has to change the set
        // before opening, because open copies it.
        for (int k = 0; k <= 74; ++k) i52addset(keys, k);
        ownMessageLine = 0;
        properties = 0;
        capabilities = 0;
        openOk = true;
        opens = 0;
        chars.clear();
        attrs.clear();
        slots.clear();
        steps.clear();
        seen.clear();
        messages.clear();
    }

    // Size, keys and capabilities are read at this moment, so later changes do not reach info. A
    // refused open still counts in opens but leaves ref and info as they were.
    static void open(std::int32_t, std::int32_t& ref, TermInfo& info, bool& ok)
    {
        ++opens;
        ok = openOk;
        if (!ok) return;
        // The filling 0xEE makes cells that the screen code has not written recognisable.
        chars.assign(static_cast<std::size_t>(rows * columns), 0xEE);
        attrs.assign(static_cast<std::size_t>(rows * columns), 0xEE);
        ref = 7;
        // These pointers lead into the vectors, so chars and attrs must not be resized while the
        // screen is in use.
        info.charBuffer = chars.data();
        info.attrBuffer = attrs.data();
        info.rows = static_cast<std::int16_t>(rows);
        info.columns = static_cast<std::int16_t>(columns);
        info.terminalKeys = keys;
        info.ownMessageLine = ownMessageLine;
        info.properties = properties;
        info.capabilities = capabilities;
    }

    // The options are recorded before the queue is examined, so a call that fails for lack of
    // steps is also found in seen.
    static void io(std::int32_t, std::uint8_t*& c, std::uint8_t*& a, std::int32_t, std::int16_t& row,
                   std::int16_t& column, const ScreenDescriptor&, VtOptions& options, TermEvent& event,
                   bool& ok)
    {
        seen.push_back(options);
        // An empty queue reports failure and leaves the event alone, so a script that is too short
        // does not deliver invented keys.
        if (steps.empty()) {
            ok = false;
            return;
        }
        // The step is copied, since a reference to the front would be invalid after pop_front.
        const FakeStep step = steps.front();
        steps.pop_front();
        // A step with ok false still delivers its key, data and cursor.
        ok = step.ok;
        // Setting both pointers to null tells the caller that the buffers are lost; the vectors
        // themselves keep their contents.
        if (step.lose) {
            c = nullptr;
            a = nullptr;
        }
        event.key[0] = step.key;
        event.key[1] = static_cast<std::uint8_t>(step.letter);
        // The number fills the first four bytes of data in machine order.
        std::memcpy(event.data.data(), &step.data, 4);
        event.changed = step.changed;
        // Zero is passed on as a position; negative values leave the caller's cursor unchanged.
        if (step.row >= 0) row = step.row;
        if (step.column >= 0) column = step.column;
    }

    static void message(std::int32_t, const std::uint8_t*, const std::uint8_t*, std::span<const char> text)
    {
        // The text is copied, so messages remains valid after the caller's buffer is gone.
        messages.emplace_back(text.data(), text.size());
    }

    static void setAttribute(std::int32_t slot, std::uint8_t attributes, std::int32_t fg, std::int32_t bg)
    {
        slots.push_back({slot, attributes, fg, bg});
    }
};

class ScreenTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The reset comes before the installation, so no call can meet the state of the previous
        // test.
        FakeTerminal::reset();
        previous_ = RtSetTerminal(
            {FakeTerminal::open, FakeTerminal::io, FakeTerminal::message, FakeTerminal::setAttribute});
        i02initstate(gCommonState);
    }
    void TearDown() override
    {
        // The common state is freed while the fake is still installed; a terminal call made on the
        // way would not reach the previous terminal.
        i02freestate(gCommonState);
        RtSetTerminal(previous_);
    }

    // Opens a screen of the given size; ok as i50openscreen reports it.
    bool open(int rows = 24, int columns = 80)
    {
        // The size must be set before i50openscreen, which reaches FakeTerminal::open and takes it
        // from there.
        FakeTerminal::rows = rows;
        FakeTerminal::columns = columns;
        std::uint8_t ok = 0;
        i50openscreen(ok);
        return ok == 1;
    }

    ScreenState& s() { return screenState(); }

    // Row r as text: markers 0, 1, 2 as '.', ':', '['.
    static std::string row(int r)
    {
        std::string out;
        const int columns = screenState().termInfo.columns;
        for (int c = 1; c <= columns; ++c) {
            // Rows and columns count from 1: on 80 columns, row 2 column 1 is index 80.
            const std::uint8_t ch = FakeTerminal::chars[static_cast<std::size_t>((r - 1) * columns + c - 1)];
            out += ch == 0 ? '.' : ch == 1 ? ':' : ch == 2 ? '[' : static_cast<char>(ch);
        }
        return out;
    }
    static std::uint8_t attrAt(int r, int c)
    {
        // The width comes from the open screen, so a screen must have been opened before.
        return FakeTerminal::attrs[static_cast<std::size_t>((r - 1) * screenState().termInfo.columns + c -
                                                            1)];
    }
    static std::uint8_t charAt(int r, int c)
    {
        return FakeTerminal::chars[static_cast<std::size_t>((r - 1) * screenState().termInfo.columns + c -
                                                            1)];
    }

private:
    RtTerminal previous_{};
};
