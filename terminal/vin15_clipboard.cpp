// vin15: the clipboard lines and the help example.
#include "vin15_clipboard.h"

#include <algorithm>
#include <vector>

#include "vin05_help.h"
#include "vin11_keys.h"

namespace {

LineArea clipArea(EditorState& state) { return LineArea(state.clipboardData); }

} // namespace

std::int32_t i15linkcheck() { return 220961216; }

// Refills the clipboard with the example's lines. When no example is available the old contents
// survive; when fetching it fails they are already gone and the clipboard stays empty.
void i15loadhelptext(EditorState& state)
{
    if (i05exampleavailable() == 0) return;
    i14initbuffer(state.clipboard);
    // i14initbuffer leaves the capacity as it was, so it is set here.
    state.clipboard.capacity = kClipboardCapacity;
    // Width 0 makes i15clipput store whole lines instead of cutting a column block.
    state.clipboardWidth = 0;
    std::vector<unsigned char> data(static_cast<std::size_t>(kExampleCapacity));
    LineBuffer example{kExampleCapacity};
    std::uint8_t ok = 0;
    i05takeexample(LineArea(data), example, 1, ok);
    if (ok == 0) return;
    EditorLine line{};
    for (std::int16_t n = 1; n <= example.count; ++n) {
        std::int16_t length = 0;
        bool err = false;
        line.fill(' ');
        i14getline(LineArea(data), example, line, n, length, err);
        if (err) break;
        // An empty line in between comes back as the gap before the next
        // line that is stored.
        i15clipput(state, line, n, length, 1, err);
        if (err) break;
    }
    // Lines stored before a failed one are kept, so the message appears even after a partial copy.
    if (state.clipboard.count > 0) {
        EditorView& view = state.view(state.currentView);
        i11editormessage(EdMsg::clipFilled, view.message, view.messageIsError);
    }
}

void i15clipput(EditorState& state, ConstLineText text, std::int16_t line, std::int16_t length,
                std::int16_t firstColumn, bool& err)
{
    const std::int16_t width = state.clipboardWidth;
    if (width == 0) {
        i14putline(clipArea(state), state.clipboard, text, line, length, err);
        return;
    }
    EditorLine part{};
    part.fill(' ');
    const std::int16_t from = std::max<std::int16_t>(firstColumn, 1);
    // With width 5, firstColumn 3 and length 4, columns 3 and 4 are copied and the other three
    // positions stay blank.
    for (std::int16_t k = 0; k < width && k < kLineTextLength; ++k) {
        const std::int32_t at = from + k; // 1-based column of the text
        if (at <= length && at <= kLineTextLength)
            part[static_cast<std::size_t>(k)] = text[static_cast<std::size_t>(at - 1)];
    }
    // The full width is passed, not the number of characters copied; a width above 141 makes
    // i14putline cut the text and set err.
    i14putline(clipArea(state), state.clipboard, part, line, width, err);
}

void i15clipget(EditorState& state, LineText text, std::int16_t line, std::int16_t& length, bool& err)
{
    i14getline(clipArea(state), state.clipboard, text, line, length, err);
}
