// vfc64 (form printing): the print image, the line-graphics map, the page
// logic and group 25.
#include "vfc64_print.h"

#include <algorithm>

#include "common_state.h"
#include "message_numbers.h"
#include "vdg72_values.h"
#include "vfc61_options.h"
#include "vfc79_attributes.h"
#include "vin06_sets.h"
#include "vin61_print.h"

namespace {

constexpr std::int32_t kPrintGroup = 25;
// Goes to the print output in the same argument as the line advance, whose values here are 0 to 3,
// so it must stay distinct from those.
constexpr std::int32_t kNewPageControl = 4;
constexpr std::int32_t kCloseOption = 1;

enum class PrintOp : std::uint8_t {
    nextPage = 1,
    endPrint = 2,
    startPrint = 3,
};

// The image of a form called without a form call buffer.
std::array<std::uint8_t, kPrintImageSize> gOwnImage = [] {
    // Braces alone would give zero bytes, so the image is filled with blanks before its first use.
    // Calls without a form call buffer share this one image, and it keeps its contents until it is
    // cleared or overwritten.
    std::array<std::uint8_t, kPrintImageSize> image{};
    image.fill(' ');
    return image;
}();

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536 and
// turn a row or line count negative.
std::int16_t i16(std::int32_t v)
{
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

bool printed(const RunContext& rc) { return rc.formOptions.has(FormOption::printForm); }

// The mark is sticky: f64printimage skips printing while it is set, and f64formprint turns it into
// the result message.
void markFailed(FormOptions& o) { setPrintOption(o, PrintOption::failed); }

// The current print-parameter set; the defaults (with a blank name) while
// the settings hold none.
PrintParamSet currentPrintSet()
{
    PrintParamSet set{};
    set.name.fill(' ');
    i06defaultprintset(set);
    if (gCommonState == nullptr) return set;
    const UserSettings& u = gCommonState->settings;
    // The set number counts from 1, so set 1 is element 0. The count is capped at kMaxSets as
    // well, which keeps a too large stored count from leading past the array.
    if (u.currentPrintSet >= 1 && u.currentPrintSet <= std::min(u.printSetCount, kMaxSets))
        set = u.printSets[static_cast<std::size_t>(u.currentPrintSet - 1)];
    return set;
}

PrintImageLine blankLine()
{
    PrintImageLine line{};
    line.fill(' ');
    return line;
}

// The error text of the print output is dropped; callers learn just success or failure, and the
// message is chosen later in f64formprint.
bool printLine(const PrintImageLine& line, std::int32_t width, std::int32_t control)
{
    PrintErrorText text{};
    std::uint8_t ok = 0;
    i61printtext(line, i16(width), control, text, ok);
    return ok != 0;
}

// Opens the printer of the current print set unless it is open; false when
// it cannot be opened.
bool openCurrentPrinter()
{
    std::array<char, kPrintDestinationSize> printer{};
    i61printername(printer);
    // A printer that is already open is used as it is, so successive forms can continue on the
    // same page.
    if (i61isprinteropen(printer) != 0) return true;
    PrintErrorText text{};
    std::uint8_t ok = 0;
    i61openprinter(printer, text, ok);
    return ok != 0;
}

// A blank name stands for no saved print set; f64formprint then leaves the current set alone.
bool blankName(const std::array<char, 18>& name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
}

} // namespace

std::int32_t f64linkcheck() { return 219020708; }

void f64unused() { }

void f64opprint(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    // The enum has a fixed underlying type, so casting an unknown sub-op is well defined and it
    // reaches the default branch.
    switch (static_cast<PrintOp>(subop)) {
    case PrintOp::nextPage: f64nextpage(ec, rc); break;
    case PrintOp::endPrint: f64formprint(ec, rc); break;
    case PrintOp::startPrint: f64openprinter(rc); break;
    default: f79opbad(kPrintGroup, subop, ec, rc); break;
    }
}

// --- the print image ----------------------------------------------------------------

PrintImage f64image(RunContext& rc)
{
    // The buffer of the call is used in place, not copied, so it must hold at least
    // kPrintImageSize bytes. The choice is made anew on each call, so the window's pointer follows
    // the running form.
    std::uint8_t* const image =
        rc.formCallBuffer != nullptr ? reinterpret_cast<std::uint8_t*>(rc.formCallBuffer) : gOwnImage.data();
    rc.formScreen.window.printImage = image;
    return PrintImage(image, kPrintImageSize);
}

void f64clearimage(PrintImage image) { std::fill(image.begin(), image.end(), ' '); }

std::uint8_t f64linegraphics(std::uint8_t c)
{
    switch (c) {
    case 8:
    case 18:
    case 19: return '|';
    case 11:
    case 12:
    case 16:
    case 17: return '*';
    case 20:
    case 28:
    case 29: return '-';
    case 30: return '+';
    default: return c;
    }
}

void f64puttext(PrintImage image, std::span<const char> text, std::int32_t n, std::int32_t row,
                std::int32_t column)
{
    if (row < 1 || row > kImageLines) return;
    // The length is capped at the text's own size; a zero or negative n leaves the loop without a
    // pass.
    const std::int32_t count = std::min<std::int32_t>(n, static_cast<std::int32_t>(text.size()));
    // Rows lie one after another without separators: row 3, column 5 with a width of 256 is index
    // 2 * 256 + 4 = 516.
    const std::size_t line = static_cast<std::size_t>(row - 1) * kImageWidth;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t c = column + i;
        // Clips character by character, so text starting left of the image keeps its place: with
        // column -2 the first three characters are skipped and the fourth lands in column 1.
        if (c < 1 || c > kImageWidth) continue;
        image[line + static_cast<std::size_t>(c - 1)] =
            f64linegraphics(static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]));
    }
}

void f64imageline(ConstPrintImage image, std::int32_t line, PrintImageLine& out)
{
    // Blanked before the range test, so a line number outside the image still leaves a defined
    // result in out.
    out = blankLine();
    if (line < 1 || line > kImageLines) return;
    const auto from = image.begin() + static_cast<std::ptrdiff_t>(line - 1) * kImageWidth;
    std::transform(from, from + kImageWidth, out.begin(),
                   [](std::uint8_t c) { return static_cast<char>(c); });
}

// --- printing -----------------------------------------------------------------------

bool f64printlines(ConstPrintImage image, const PrintLinesRequest& request, std::int16_t& counter)
{
    // Counted in 32 bits so that the sums compared with the page length cannot overflow the 16-bit
    // counter; it is narrowed once at the end.
    std::int32_t count = counter;
    bool newPageDue = false;
    bool ok = true;
    const PrintImageLine blank = blankLine();
    // Each result is kept in ok, which the loops test, so the first failure stops all later
    // output. The count moves on after a successful send, so a failed line is not counted.
    auto send = [&](const PrintImageLine& line, std::int32_t control) {
        ok = printLine(line, request.lineWidth, control);
        return ok;
    };

    // 1. The blank lines before the form.
    if (request.blankLines > 0) {
        if (request.newPage) {
            if (send(blank, kNewPageControl)) count = 1;
            for (std::int32_t k = 1; k < request.blankLines && ok; ++k) {
                if (send(blank, 1)) ++count;
            }
        } else if (count + request.blankLines > request.pageLength) {
            // With a page length of 60, a count of 58 and 3 blank lines, 61 passes the page: the
            // blank lines are dropped.
            newPageDue = true; // they would pass the page: the form begins the next one
        } else {
            for (std::int32_t k = 0; k < request.blankLines && ok; ++k) {
                if (send(blank, 1)) ++count;
            }
        }
    } else {
        newPageDue = request.newPage;
    }

    // 2. The advance of the spacing code.
    std::int32_t advance = 1;
    // Any other code means single spacing. With 0 the count does not move, so such lines take no
    // room on the page.
    if (request.spacing == 0 || request.spacing == 2 || request.spacing == 3) advance = request.spacing;

    // 3. The image lines.
    const std::int32_t lines = std::clamp(request.lines, 0, kImageLines);
    PrintImageLine line{};
    for (std::int32_t i = 1; i <= lines && ok; ++i) {
        f64imageline(image, i, line);
        if (newPageDue || count + advance > request.pageLength) {
            if (send(line, kNewPageControl)) count = 1;
            newPageDue = false;
        } else if (send(line, advance)) {
            count += advance;
        }
    }
    // Written back after a failure too, so the counter matches the lines that were accepted.
    counter = i16(count);
    return ok;
}

void f64printimage(ExecContext&, RunContext& rc)
{
    FormOptions& o = rc.formOptions;
    // A reference, so f64printlines updates the run's counter directly and the next image
    // continues on the same page.
    std::int16_t& counter = rc.formScreen.input.printLineCount;
    if (!printOption(o, PrintOption::failed)) {
        const PrintParamSet set = currentPrintSet();
        PrintLinesRequest request;
        // Keep together: the form begins a new page when its lines do not
        // fit on what is left of this one.
        request.newPage = o.printWord4 > 0 && counter + o.printWord4 > set.pageLength;
        request.blankLines = o.printWord1;
        // At counter 0 nothing has been counted on the page yet, so leading blank lines are left
        // out unless the print option asks for them.
        if (!printOption(o, PrintOption::blankLines) && counter == 0) request.blankLines = 0;
        request.spacing = o.printWord2;
        request.lines = std::clamp<std::int32_t>(rc.formScreen.window.height, 0, kImageLines);
        request.pageLength = set.pageLength;
        request.lineWidth = std::clamp<std::int32_t>(set.pageWidth, 0, kImageWidth);
        if (!f64printlines(f64image(rc), request, counter)) markFailed(o);
    }
    // Reset even when printing was skipped or failed, so the blank lines apply to one image and do
    // not recur before the next ten rows.
    o.printWord1 = 0;
}

// --- group 25 -------------------------------------------------------------------------

void f64openprinter(RunContext& rc)
{
    FormOptions& o = rc.formOptions;
    if (!printed(rc) || printOption(o, PrintOption::ownSet)) return;
    if (!openCurrentPrinter()) {
        // The options are zeroed before the failure mark, since the other order would erase it.
        // This also drops the close request, so the end of print does not try to close a printer
        // that was not opened.
        o.printOptions = 0;
        markFailed(o);
    }
}

void f64nextpage(ExecContext& ec, RunContext& rc)
{
    FormOptions& o = rc.formOptions;
    const FormWindow& w = rc.formScreen.window;
    // With a form height of 25 and a first row of 1, the next rows are 11 and 21; 31 passes the
    // height and ends the form. A window lower than ten rows is taken as the last one.
    const std::int32_t nextRow = w.firstRow + kImageLines;
    if (!printed(rc) || w.height != kImageLines || nextRow > w.formHeight) {
        d72pushbool(ec, rc, false);
        return;
    }
    o.printWord3 = 0;
    f61setstartpos(rc, i16(nextRow), w.firstColumn);
    bool more = true;
    if (o.has(FormOption::windowSize)) {
        // The given height loses the rows just printed; the form goes on
        // while some of it remain.
        const std::int32_t remaining = o.windowHeight - kImageLines;
        if (remaining > 0) {
            f61setwindowsize(rc, o.windowWidth, i16(remaining));
        } else {
            more = false;
        }
    }
    d72pushbool(ec, rc, more);
}

void f64formprint(ExecContext& ec, RunContext& rc)
{
    FormOptions& o = rc.formOptions;
    // Cleared before the test for a printed form, so a form that was just shown also ends with an
    // empty result, but it keeps running.
    rc.lastStatementError = 0;
    rc.lastStatementText = blankMessageLine();
    if (!printed(rc)) return;
    if (!blankName(o.printSetSave)) {
        SetName name = o.printSetSave;
        bool found = false;
        i06selectprintset(name, found);
    }
    bool failed = printOption(o, PrintOption::failed);
    // Closing comes before the failure is reported, because a failed close counts as a failed
    // print and gives the same message.
    if (printOption(o, PrintOption::closeAfter)) {
        PrintErrorText text{};
        std::uint8_t ok = 0;
        i61closeprinter(kCloseOption, text, ok);
        failed = failed || ok == 0;
    }
    if (failed) {
        rc.lastStatementError = msg::kPrinterNotAvailable;
        bool found = false;
        d72lookupmessage(ec.commonState, msg::kPrinterNotAvailable, {}, rc.lastStatementText, found);
        if (!found) {
            const std::array<char, 40> builtin = f79messagetext(msg::kPrinterNotAvailable);
            // The line is blanked again because the lookup had access to it; the built-in text
            // fills just the first 40 characters.
            rc.lastStatementText = blankMessageLine();
            std::copy(builtin.begin(), builtin.end(), rc.lastStatementText.begin());
        }
    }
    rc.running = 0; // the form routine ends here
}

void f64printset(ExecContext& ec, RunContext& rc)
{
    FormOptions& o = rc.formOptions;
    // Makes a later f64openprinter return at once, as the printer is opened here.
    setPrintOption(o, PrintOption::ownSet);
    // The name must be saved before the selection below changes the current set; f64formprint
    // selects it again at the end.
    o.printSetSave = currentPrintSet().name;
    SetName name{};
    d72popname(ec, rc, name);
    bool found = false;
    i06selectprintset(name, found);
    if (!openCurrentPrinter()) markFailed(o);
}
