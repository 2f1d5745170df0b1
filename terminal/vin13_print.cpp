// vin13: PRINT and CLOSE of the editor's command line and of its print key:
// the whole text to the printer of the current print-parameter set, the job
// kept open for further prints until CLOSE.
#include <algorithm>

#include "print_job.h"
#include "vin11_keys.h"
#include "vin13_commands.h"
#include "vin61_print.h"

// Runs either a close or a print; ok stays 0 until the chosen path has succeeded, so each early
// return reports failure together with its message. CLOSE asks first whether the printer has a
// job. PRINT refuses an empty text before opening anything, sets a default frame from the view's
// title and then hands over the lines one by one. A successful print returns without closing,
// which leaves the job for a later CLOSE.
void i13printcommand(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display,
                     std::uint8_t close, std::uint8_t fromKey, std::uint8_t& ok)
{
    ok = 0;
    std::array<char, 64> printer{};
    i61printername(printer);
    PrintErrorText libraryText{};
    if (close == 1) {
        const auto status = static_cast<PrintStatus>(i61isprinteropen(printer));
        if (status == PrintStatus::closed) {
            i11showmessage(state, display, EdMsg::noPrintJob);
            return;
        }
        std::uint8_t closed = 0;
        i61closeprinter(0, libraryText, closed);
        if (closed == 0) {
            i11seterror(state, display, EdMsg::printFailed, ErrorCursor::commandStart);
            return;
        }
        i11showmessage(state, display, EdMsg::printClosed);
        ok = 1;
        return;
    }
    if (text.count <= 0) {
        i11showmessage(state, display, EdMsg::nothingToPrint);
        return;
    }
    std::uint8_t opened = 0;
    i61openprinter(printer, libraryText, opened);
    if (opened == 0) {
        i11seterror(state, display, EdMsg::printFailed, ErrorCursor::commandStart);
        return;
    }
    std::array<char, 12> title{};
    title.fill(' ');
    const WindowTitle& names = state.view(display.viewNumber).title;
    std::copy(names.name1.begin(), names.name1.end(), title.begin());
    std::replace(title.begin(), title.end(), '\0', ' ');
    i61defaultframe(title);
    EditorLine line{};
    for (std::int16_t n = 1; n <= text.count; ++n) {
        // The line is blanked on each pass because i14getline fills only the first length
        // characters; the rest of a longer line would otherwise stay behind the end.
        line.fill(' ');
        std::int16_t length = 0;
        bool err = false;
        i14getline(area, text, line, n, length, err);
        std::uint8_t printed = 0;
        // An empty line goes out with length 1, which is one blank from the fill above.
        i61printtext(line, std::max<std::int16_t>(length, 1), 1, libraryText, printed);
        if (err || printed == 0) {
            i11seterror(state, display, EdMsg::printFailed, ErrorCursor::commandStart);
            return;
        }
    }
    i11showmessage(state, display, fromKey == 1 ? EdMsg::printedByKey : EdMsg::printed);
    ok = 1;
}
