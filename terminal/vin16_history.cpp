// vin16: the command history.
#include "vin16_history.h"

#include <algorithm>

#include "common_state.h"
#include "vin14_linebuffer.h"

namespace {

CommandHistory& history() { return gCommonState->history; }
LineArea historyArea() { return LineArea(history().data); }

} // namespace

std::int32_t i16linkcheck() { return 220961216; }

void i16historystore(const CommandLine& command)
{
    // A line longer than a buffer line is stored cut: the put would report
    // the cut as a failure, and no deletion of old lines could cure it.
    const auto length = std::clamp<std::int16_t>(command.length, 0, kLineTextLength);
    const auto begin = command.text.begin();
    if (std::all_of(begin, begin + length, [](char c) { return c == ' '; })) return;
    CommandHistory& h = history();
    bool err = false;
    for (;;) {
        i14putline(historyArea(), h.lines, command.text, static_cast<std::int16_t>(h.lines.count + 1), length,
                   err);
        // Old lines make room; once the history is empty a line that still
        // does not fit is not stored.
        if (!err || h.lines.count == 0) break;
        i14deletelines(historyArea(), h.lines, 1, 1);
    }
    h.index = static_cast<std::int16_t>(h.lines.count + 1);
}

void i16historyprev(CommandLine& command, bool& found)
{
    CommandHistory& h = history();
    found = false;
    if (h.lines.count <= 0) return;
    h.index = h.index < 2 ? h.lines.count : static_cast<std::int16_t>(h.index - 1);
    EditorLine line{};
    line.fill(' ');
    std::int16_t length = 0;
    bool err = false;
    i14getline(historyArea(), h.lines, line, h.index, length, err);
    if (err) return;
    command.text = line;
    command.length = length;
    found = true;
}
