// vin10: the editor's message-line prompt.
#include "vin10_editor.h"

#include "screen_access.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"
#include "vin54_areas.h"
#include "vin56_decoration.h"
#include "vin57_keyloop.h"

namespace {

constexpr std::uint8_t kTitleSlot = 2;
constexpr std::int16_t kLabelColumn = 18;
constexpr std::uint8_t kTermKeyEsc = 15;

} // namespace

std::int32_t i10linkcheck() { return 220961216; }

std::uint8_t i10promptkey(const std::array<char, 12>& label, const std::array<char, 141>& message,
                          std::uint8_t restrict)
{
    if (screenBatch()) return kKeyEnter;
    ScreenState& s = screenState();
    const FunctionKeyBlock saved = s.keyBlock;
    if (restrict == 1) {
        i52addset(s.keyBlock.active, kKeyEnter);
    } else {
        s.keyBlock.active = {};
    }
    const KeyCodeSet ending = s.keyBlock.active;
    i50writetext(label, static_cast<std::int32_t>(label.size()), ScreenPos{1, 2, kLabelColumn, 1},
                 ScreenAttr{kTitleSlot, 0});
    i56refreshkeyline(kKeyCancel, 0);
    i56writemessage(1, message, static_cast<std::int32_t>(message.size()));
    // Keys are judged here, one terminal call each, so that without the
    // restrict flag every key ends the wait.
    std::uint8_t code = kKeyLeaveAll;
    ScreenPos cursor;
    i54defaultcursor(cursor);
    for (;;) {
        RtKeySet permitted{};
        i57permittedkeys(permitted);
        if (restrict != 1) i52addset(s.vtOptions.returnKeys, kTermKeyEsc);
        std::uint8_t modified = 0;
        i57terminalcall(cursor, s.descriptor, modified, 0);
        if (s.screenAvailable == 0) {
            code = kKeyLeaveAll;
            break;
        }
        const std::uint8_t key = s.lastKeyEvent[0];
        code = key <= kMaxTermKey ? i52termkeytocode(key) : kKeyCursor;
        if (code == kKeyCursor) code = kKeyEnter;
        if (restrict != 1 || (code <= kKeyEnd && i52inset(ending, code))) break;
    }
    i57resetoptions();
    i54defaultcursor(s.cursorPos);
    s.keyBlock = saved;
    return code;
}
