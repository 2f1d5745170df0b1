#include "vin10_prefix.h"

#include <gtest/gtest.h>

#include <string>

#include "editor_state.h"
#include "screen_fixture.h"
#include "vin10_editor.h"
#include "vin51_popups.h"

namespace {

constexpr ScreenAttr kPrefixField{1, kFlagInput0};

// The prefix area on a screen: what the user typed over the prefix fields
// goes into the pending list.
class PrefixArea : public ScreenTest {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test goes on with a screen
    // that did not open.
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_TRUE(open());
        i51setlayout(1, 0, 1);
        gCommonState->settings.prefix = PrefixKind::Left;
        i10initeditor(state_);
        text_.capacity = static_cast<std::int16_t>(data_.size());
        i14initbuffer(text_);
        for (std::int16_t n = 1; n <= 30; ++n) {
            std::array<char, 141> line{};
            line.fill(' ');
            line[0] = 'x';
            bool err = false;
            i14putline(LineArea(data_), text_, line, n, 1, err);
        }
        const AreaRect& body = areaRect(1, 3);
        display_.bodyRows = static_cast<std::int16_t>(body.bottom - body.top + 1);
        // The 5 columns taken off are the 4-character prefix field and one column more.
        display_.visibleColumns = static_cast<std::int16_t>(body.right - body.left + 1 - 5);
        display_.viewNumber = 1;
        display_.windowNumber = 1;
        for (std::int16_t row = 1; row <= display_.bodyRows; ++row) show(row, "====");
    }
    void show(std::int16_t row, std::string_view text)
    {
        i50writetext(std::span<const char>(text.data(), text.size()), 4, ScreenPos{1, 3, 1, row},
                     kPrefixField);
    }
    // Types over the prefix field of a body row.
    void type(std::int16_t row, std::string_view typed)
    {
        const AreaRect& body = areaRect(1, 3);
        const int columns = screenState().termInfo.columns;
        for (std::size_t i = 0; i < typed.size(); ++i) {
            // body.top, body.left and row count from 1, cells from 0. With top 3, left 1, row 1
            // and 80 columns the first cell is (3 + 1 - 2) * 80 + 0 = 160, the start of the third
            // screen row.
            const auto cell = static_cast<std::size_t>((body.top + row - 2) * columns + body.left - 1 +
                                                       static_cast<int>(i));
            FakeTerminal::chars[cell] = static_cast<std::uint8_t>(typed[i]);
            // Or-ing the flag in keeps the cell's other attribute bits.
            FakeTerminal::attrs[cell] |= kCellModified;
        }
    }
    std::string pending(int i) const
    {
        const PrefixEntry& e = display_.pending.entries[static_cast<std::size_t>(i)];
        return std::to_string(e.line) + ":" + std::string(e.text.begin(), e.text.end());
    }
    void read() { i10readprefix(LineArea(data_), text_, state_, display_); }

    std::array<unsigned char, 2048> data_{};
    LineBuffer text_{};
    EditorState state_{};
    EditorDisplay display_{};
};

TEST_F(PrefixArea, TypedFieldsBecomePendingEntriesInLineOrder)
{
    read();
    EXPECT_EQ(display_.pending.count, 0) << "nothing was typed";
    // Row 7 is typed before row 3, so the order of the entries must come from the line numbers.
    // The "=" characters not typed over stay part of the entry.
    type(7, "d");
    type(3, "CC3");
    show(5, "****");
    type(5, "*"); // the marked line's stars are no command
    read();
    ASSERT_EQ(display_.pending.count, 2);
    EXPECT_EQ(pending(0), "3:CC3=");
    EXPECT_EQ(pending(1), "7:d===");
    // Typed again over an entry: the entry takes the new text.
    show(7, "d===");
    type(7, "D5");
    read();
    ASSERT_EQ(display_.pending.count, 2);
    EXPECT_EQ(pending(1), "7:D5==");
}

TEST_F(PrefixArea, AnOvertypedLineNumberKeepsOnlyWhatChanged)
{
    gCommonState->settings.lineNumbers = 1;
    show(12, "0012");
    // D over "0012" leaves "D012" in the field. The digits still match the number shown, so they
    // count as untouched and become "=".
    type(12, "D");
    read();
    ASSERT_EQ(display_.pending.count, 1);
    EXPECT_EQ(pending(0), "12:D===");
}

TEST_F(PrefixArea, MoreThanTwentyCommandsAreRefused)
{
    // 16 commands pending on lines below the screen, 5 more typed.
    for (std::int16_t i = 0; i < 16; ++i) {
        display_.pending.entries[static_cast<std::size_t>(i)] =
            PrefixEntry{{'D', '=', '=', '='}, PrefixCommand::none, 0, 1, static_cast<std::int16_t>(40 + i)};
    }
    display_.pending.count = 16;
    for (std::int16_t row = 1; row <= 5; ++row) type(row, "D");
    read();
    EXPECT_EQ(display_.pending.count, 20);
    EXPECT_EQ(display_.pendingError, 1);
    const std::string message(state_.views[0].message.begin(), state_.views[0].message.end());
    EXPECT_NE(message.find("17015"), std::string::npos) << message;
    EXPECT_EQ(pending(3), "4:D===");
    EXPECT_EQ(pending(4), "40:D===") << "line 5 was refused";
}

TEST_F(PrefixArea, NoPrefixAreaReadsNothing)
{
    gCommonState->settings.prefix = PrefixKind::No;
    type(2, "D");
    read();
    EXPECT_EQ(display_.pending.count, 0);
}

} // namespace
