// A help example offered by the help viewer goes into the editor's
// clipboard, whole lines cut at the last one that fits.
#include <gtest/gtest.h>

#include <string>

#include "help_fixture.h"
#include "message_numbers.h"
#include "vin05_help.h"
#include "vin10_editor.h"
#include "vin15_clipboard.h"

namespace {

class HelpExample : public HelpFixture {
public:
    EditorState state{};

    void offer(const std::string& topic, std::int16_t first, std::int16_t last)
    {
        HelpPosition& h = gCommonState->help;
        h.exampleTopic.fill(' ');
        std::copy(topic.begin(), topic.end(), h.exampleTopic.begin());
        h.exampleFirst = first;
        h.exampleLast = last;
        h.exampleAvailable = 1;
    }
    std::string clip(std::int16_t n)
    {
        EditorLine t{};
        t.fill(' ');
        std::int16_t length = 0;
        bool err = false;
        i15clipget(state, t, n, length, err);
        return err ? "<none>" : std::string(t.data(), static_cast<std::size_t>(length));
    }
};

TEST_F(HelpExample, LandsInTheClipboardWith17209)
{
    helpLine("EX", 1, "a := 1", " E");
    helpLine("EX", 2, "b := 2", " E");
    message(msg::kEdClipFilled, "Lines copied into the clipboard");
    i10initeditor(state);
    state.clipboardWidth = 4;
    offer("EX", 1, 2);
    i15loadhelptext(state);
    EXPECT_EQ(state.clipboard.count, 2);
    EXPECT_EQ(state.clipboardWidth, 0);
    EXPECT_EQ(clip(2), "b := 2");
    EXPECT_EQ(trimmedText(state.views[0].message), "Lines copied into the clipboard");
    EXPECT_EQ(i05exampleavailable(), 0);
    // Nothing offered: the clipboard stays as it is.
    i15loadhelptext(state);
    EXPECT_EQ(state.clipboard.count, 2);
}

TEST_F(HelpExample, ALongExampleIsCutAtTheLastLineThatFits)
{
    for (int n = 1; n <= 30; ++n) helpLine("BIG", n, std::string(100, 'x'), " E");
    i10initeditor(state);
    offer("BIG", 1, 30);
    i15loadhelptext(state);
    // 20 lines of 102 bytes fit into 2048, the 21st does not.
    EXPECT_EQ(state.clipboard.count, 20);
}

} // namespace
