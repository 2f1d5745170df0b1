/*
 * Fetches the label and the message text through i04rawmessage1, sets input mode 0 in the screen
 * state and hands both to i10promptkey, which draws them, makes the terminal call and returns the
 * key code.
 */
#include "vin09_messagebox.h"

#include <algorithm>
#include <array>

#include "message_numbers.h"
#include "vin04_messagetexts.h"
#include "vin10_editor.h"

std::uint8_t i09messagebox(CommonState& state, std::int16_t message)
{
    std::array<char, 141> line{};
    line.fill(' ');
    MessageStatus status = MessageStatus::Found;
    i04rawmessage1(state, msg::setting::kExecuteLabel, line, status);
    std::array<char, 12> label{};
    std::copy_n(line.begin(), label.size(), label.begin());
    line.fill(' ');
    if (message != msg::setting::kDuplicateSet) i04rawmessage1(state, message, line, status);
    // Shown without waiting: one terminal call that returns ENTER.
    state.screen.vtOptions.inputMode = 0;
    return i10promptkey(label, line, 0);
}
