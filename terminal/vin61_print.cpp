// vin61: print output over the runtime library's printer.
#include "vin61_print.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "common_state.h"
#include "print_job.h"
#include "rt.h"
#include "vin06_sets.h"
#include "vin41_datetime.h"

namespace {

// Prints text in pages with margins, header and footer, and keeps the position on the page in the
// shared print job. A printer must be opened before text is accepted; i61printwrap then begins the
// first page, starts a new one when the text needs more room than is left, and sends its lines,
// while i61closeprinter adds the last footer and resets the job. In the job, lineCount is the
// number of page lines used so far, 0 before a page has begun, and newPage marks a page change not
// yet sent, which the next line of the page routines carries as control 4. The geometry is read
// anew from the current print set at each use, so a changed set acts at once.
constexpr std::int16_t kHeader = 0;
constexpr std::int16_t kFooter = 1;
constexpr std::int32_t kMaxSpacing = 3; // of a page line
constexpr std::int32_t kNewPage = 4;
// Leaves at least one print position to the right of the margin.
constexpr int kMaxLeftMargin = kPrintLineSize - 1;

constexpr std::string_view kNotOpen = "no print destination open";
constexpr std::string_view kBadSpacing = "invalid line spacing";
constexpr std::string_view kBadMode = "invalid print mode";

// Dereferences the common state unchecked, so that state must exist before the print functions are
// called.
PrintJobState& job() { return gCommonState->print; }

// The page geometry of the current print-parameter set, made usable: a left
// margin within the line, a usable width of at least one character that
// ends within the line, and a usable height of at least one line.
struct Geometry {
    std::int32_t pageLength = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    std::int32_t left = 0;  // L
    std::int32_t width = 0; // W
    std::int32_t height() const { return pageLength - top - bottom; }
};

PrintParamSet* currentSet()
{
    UserSettings& s = gCommonState->settings;
    // The set number counts from 1 and is held against both the stored count and kMaxSets, so a
    // count that is too large cannot lead past the array. Readers replace a null result by the
    // default set.
    if (s.currentPrintSet < 1 || s.currentPrintSet > std::min(s.printSetCount, kMaxSets)) return nullptr;
    return &s.printSets[static_cast<std::size_t>(s.currentPrintSet - 1)];
}

Geometry geometry()
{
    PrintParamSet fallback;
    const PrintParamSet* set = currentSet();
    if (set == nullptr) {
        i06defaultprintset(fallback);
        set = &fallback;
    }
    Geometry g;
    g.left = std::clamp(set->leftMargin, 0, kMaxLeftMargin);
    // The left margin must be clamped first: it keeps the upper limit here at 1 or more, which
    // std::clamp needs. A page width of 80 with margins 5 and 5 gives left 5 and width 70, so text
    // stands in positions 6 to 75, if the print line is that long.
    g.width = std::clamp(set->pageWidth - set->leftMargin - set->rightMargin, 1, kPrintLineSize - g.left);
    g.top = std::max(set->topMargin, 0);
    g.bottom = std::max(set->bottomMargin, 0);
    // With top 3, bottom 4 and a stored length of 5, the length becomes 8, which leaves one usable
    // line.
    g.pageLength = std::max(set->pageLength, g.top + g.bottom + 1);
    return g;
}

PageLines& block(std::int16_t kind) { return kind == kHeader ? job().header : job().footer; }

// The height of a block: the spacings of its used lines.
std::int32_t blockHeight(const PageLines& lines)
{
    std::int32_t height = 0;
    for (int i = 0; i < kPageLines; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // A line with text but a spacing outside 1 to 3 adds nothing. i61setpageline stores only
        // spacings in that range, which keeps this sum equal to what printBlock uses up.
        if (lines.lengths[k] >= 1 && lines.spacings[k] >= 1 && lines.spacings[k] <= kMaxSpacing) {
            height += lines.spacings[k];
        }
    }
    return height;
}

bool pageInProgress() { return job().lineCount > 0; }

std::int32_t linesLeft(const Geometry& g)
{
    const std::int32_t footer = blockHeight(job().footer);
    const std::int32_t left = pageInProgress() ? g.pageLength - g.bottom - job().lineCount - footer
                                               : g.height() - blockHeight(job().header) - footer;
    return std::max(left, 0);
}

void clearField(PrintField& field) { field = PrintField{}; }

// The line count after a line sent with `control` that takes `spacing`
// lines: a new page starts the count again, the first line of a page counts
// one.
void countLine(std::int32_t control, std::int32_t spacing)
{
    std::int32_t count = control == kNewPage ? 0 : job().lineCount;
    // The first line counts one whatever its spacing. Later, count 10 and spacing 3 give 13, while
    // spacing 0 prints on the same line and leaves the count alone.
    if (count == 0) {
        count = 1;
    } else if (spacing >= 1 && spacing <= kMaxSpacing) {
        count += spacing;
    } else if (spacing == kNewPage) {
        count = 1;
    }
    job().lineCount = static_cast<std::int16_t>(std::min<std::int32_t>(count, INT16_MAX));
}

// One line to the runtime library; ok marks the job as printed.
bool send(std::span<const char> line, std::int32_t length, std::int32_t control, PrintErrorText& text)
{
    bool ok = false;
    RtPrintLine(line, static_cast<std::int16_t>(std::clamp(length, 0, kPrintLineSize)), control, text, ok);
    // This state makes i61closeprinter print a footer; a failed line leaves the state as it was.
    if (ok) job().state = PrintStatus::printed;
    return ok;
}

constexpr std::array<char, 1> kBlank{' '};

// Advances n lines with blank lines; the first one begins a new page when
// one is pending.
bool advance(std::int32_t n, PrintErrorText& text)
{
    // With nothing to advance, a pending new page stays pending, and the header or text line that
    // follows carries it.
    if (n < 1) return true;
    // The first blank line brings the page change, moves down one line, or uses the current line
    // at the very start. The rest goes in steps of at most 3: n = 8 on a page in progress is sent
    // as 1, 3, 3 and 1.
    const std::int32_t first = job().newPage ? kNewPage : pageInProgress() ? 1 : 0;
    if (!send(kBlank, 1, first, text)) return false;
    if (first == kNewPage) {
        job().lineCount = 0;
        job().newPage = false;
    }
    for (std::int32_t i = 0; i < (n - 1) / kMaxSpacing; ++i) {
        if (!send(kBlank, 1, kMaxSpacing, text)) return false;
    }
    if (const std::int32_t rest = (n - 1) % kMaxSpacing; rest > 0) {
        if (!send(kBlank, 1, rest, text)) return false;
    }
    // Counted only after all lines were sent, so a failure part of the way leaves these lines out
    // of the count.
    job().lineCount = static_cast<std::int16_t>(std::min<std::int32_t>(job().lineCount + n, INT16_MAX));
    return true;
}

std::string formattedField(const PrintField& field, const PrintField& pageField, const PrintField& dateField)
{
    // The field is recognised by its address, so callers must pass the job's own fields and not
    // copies. Whatever is neither the page nor the date field is shown as the time.
    if (&field == &pageField) return std::to_string(job().pageNumber);
    std::array<char, 8> date{};
    std::array<char, 8> time{};
    RtGetDateTime(date, time);
    DateTimeFormat shown;
    const UserSettings& s = gCommonState->settings;
    if (&field == &dateField) {
        i41formatdate(s.dateFormat, date, shown);
    } else {
        i41formattime(s.timeFormat, time, shown);
    }
    const auto n = static_cast<std::size_t>(std::clamp<int>(shown.length, 0, kDateTimeTextSize));
    return std::string(shown.text.data(), n);
}

// Writes the fields of this block and line into a copy of the line: from the
// field's column, moved left to end at the line's length, and never before
// position 1.
void insertFields(std::int16_t kind, int lineNo, std::array<char, kPrintLineSize>& line, std::int32_t length)
{
    const PrintJobState& j = job();
    for (const PrintField* field : {&j.pageField, &j.dateField, &j.timeField}) {
        if (field->line != lineNo || field->kind != kind) continue;
        std::string value = formattedField(*field, j.pageField, j.dateField);
        auto size = static_cast<std::int32_t>(value.size());
        std::int32_t from = field->column;
        // On a line of length 80, a value of 10 characters from column 80 would end at 89, so it
        // starts at 71 instead.
        if (from + size - 1 > length) from = length - size + 1;
        // A value longer than the line loses its front: 10 characters on a length of 5 give from =
        // -4, 5 characters are erased and the last 5 remain.
        if (from < 1) {
            value.erase(0, static_cast<std::size_t>(1 - from));
            from = 1;
            size = static_cast<std::int32_t>(value.size());
        }
        for (std::int32_t i = 0; i < size && from + i <= kPrintLineSize; ++i) {
            line[static_cast<std::size_t>(from + i - 1)] = value[static_cast<std::size_t>(i)];
        }
    }
}

// Prints the header (kind 0) or the footer (kind 1) lines. A line begins the
// page when a new one is pending; a header line is sent on the current line
// when nothing of the page has been printed (else below the top margin,
// with its spacing). The footer is first moved down to its place on a page
// in progress.
bool printBlock(std::int16_t kind, const Geometry& g, PrintErrorText& text)
{
    if (kind == kFooter) {
        // A pending new page: the page this footer belonged to has ended.
        // Without footer lines there is nothing to move down to.
        if (job().newPage || blockHeight(job().footer) == 0) return true;
        if (pageInProgress() &&
            !advance(g.pageLength - g.bottom - job().lineCount - blockHeight(job().footer), text)) {
            return false;
        }
    }
    for (int i = 0; i < kPageLines; ++i) {
        const PageLines& lines = block(kind);
        const auto k = static_cast<std::size_t>(i);
        const std::int32_t length = lines.lengths[k];
        if (length < 1) continue;
        const std::int32_t spacing = lines.spacings[k];
        // The values go into a copy, so the stored line keeps its blanks and each page gets its
        // own number and time.
        std::array<char, kPrintLineSize> line = lines.lines[k];
        insertFields(kind, i + 1, line, length);
        std::int32_t control = spacing;
        if (job().newPage) {
            control = kNewPage;
        } else if (kind == kHeader && !pageInProgress()) {
            control = 0;
        }
        if (!send(line, length, control, text)) return false;
        // Cleared only after a successful send, so a failed line leaves the new page pending.
        if (control == kNewPage) job().newPage = false;
        countLine(control, spacing);
    }
    return true;
}

void nextPageNumber()
{
    if (job().pageNumber < kMaxPageNumber) ++job().pageNumber;
}

// Ends the page in progress and begins the next: footer, page number, top
// margin and header of the new page.
bool newPage(const Geometry& g, PrintErrorText& text)
{
    // The footer comes before the page number rises, so it shows the number of the page it closes.
    // It also has to come before newPage is set, because a pending page makes printBlock skip the
    // footer.
    if (!printBlock(kFooter, g, text)) return false;
    nextPageNumber();
    job().lineCount = 0;
    job().newPage = true;
    return advance(g.top, text) && printBlock(kHeader, g, text);
}

// The top margin and the header of the first page.
bool firstPage(const Geometry& g, PrintErrorText& text)
{
    // No page change is sent here and the page number stays, so a number set beforehand applies to
    // this page.
    return advance(g.top, text) && printBlock(kHeader, g, text);
}

void setText(PrintErrorText& text, std::string_view why)
{
    text.fill(' ');
    std::copy_n(why.begin(), std::min(why.size(), text.size()), text.begin());
}

// Places a part of a page line at a 1-based position, cut to the width.
std::int32_t placePart(std::array<char, kPrintLineSize>& line, std::string_view part, std::int32_t from)
{
    // Bounds are not checked here; the caller's cut to the usable width keeps the part within the
    // line. The result is the last position filled: 10 characters from position 6 give 15, and an
    // empty part gives the position before from.
    for (std::size_t i = 0; i < part.size(); ++i) line[static_cast<std::size_t>(from - 1) + i] = part[i];
    return from + static_cast<std::int32_t>(part.size()) - 1;
}

// Records the first "%P", "%D" and "%T" of a prepared line and blanks them.
void recordFields(std::int16_t kind, std::int16_t lineNo, std::array<char, kPrintLineSize>& line,
                  std::int32_t length)
{
    PrintJobState& j = job();
    // A line prepared anew holds only the fields found in it now.
    for (PrintField* field : {&j.pageField, &j.dateField, &j.timeField}) {
        if (field->kind == kind && field->line == lineNo) clearField(*field);
    }
    const std::array<std::pair<char, PrintField*>, 3> fields{
        {{'P', &j.pageField}, {'D', &j.dateField}, {'T', &j.timeField}}};
    for (const auto& [letter, field] : fields) {
        // Stops one short of the length so that both characters of a marker lie within the line.
        for (std::int32_t p = 1; p < length; ++p) {
            const auto at = static_cast<std::size_t>(p - 1);
            // The value's column is the marker's second character: "%D" in positions 79 and 80 is
            // recorded as column 80. Each letter has one field for header and footer together, so
            // a marker in a line prepared later takes it away from the earlier line. A second
            // marker of the same letter in one line stays as text.
            if (line[at] == '%' && line[at + 1] == letter) {
                line[at] = ' ';
                line[at + 1] = ' ';
                *field = PrintField{static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(lineNo),
                                    static_cast<std::int16_t>(p + 1)};
                break;
            }
        }
    }
}

bool validSpacing(std::int32_t spacing) { return spacing >= 0 && spacing <= kNewPage; }

} // namespace

std::int32_t i61linkcheck() { return 219020710; }

// Also drops the header, the footer and their fields, so page lines have to be set again for the
// next job.
void i61resetprint() { job() = PrintJobState{}; }

void i61openprinter(PrintDestination destination, PrintErrorText& text, std::uint8_t& ok)
{
    text.fill(' ');
    PrintJobState& j = job();
    if (j.state != PrintStatus::closed) {
        // Opening the same destination again succeeds and leaves the running job and its page
        // untouched.
        if (std::equal(destination.begin(), destination.end(), j.destination.begin())) {
            ok = 1;
            return;
        }
        // Closing the other destination resets the job, so its page lines do not carry over. Lines
        // set while no printer is open are kept by the opening.
        i61closeprinter(1, text, ok);
    }
    bool opened = false;
    RtPrintOpen(destination, text, opened);
    ok = opened ? 1 : 0;
    if (!opened) return;
    std::copy(destination.begin(), destination.end(), j.destination.begin());
    j.state = PrintStatus::open;
}

std::uint8_t i61isprinteropen(PrintDestination destination)
{
    const PrintJobState& j = job();
    if (j.state == PrintStatus::closed) return 0;
    if (!std::equal(destination.begin(), destination.end(), j.destination.begin())) return 0;
    // The result is more than a yes or no: it is the number of the job's state, so a caller can
    // tell an opened printer from one that has printed.
    return static_cast<std::uint8_t>(j.state);
}

void i61closeprinter(std::int32_t option, PrintErrorText& text, std::uint8_t& ok)
{
    text.fill(' ');
    ok = 1;
    PrintJobState& j = job();
    // A job that was opened but never printed gets no footer and so no otherwise empty page.
    if (j.state == PrintStatus::pageEnded || j.state == PrintStatus::printed) {
        if (!printBlock(kFooter, geometry(), text)) ok = 0;
    }
    if (j.state != PrintStatus::closed) {
        PrintErrorText closeText{};
        bool closed = false;
        RtPrintClose(option, closeText, closed);
        // The first error wins: a failed footer keeps its text, and the printer is closed all the
        // same.
        if (!closed && ok) {
            text = closeText;
            ok = 0;
        }
    }
    // Runs whatever the outcome, so even a failed close leaves the job closed.
    i61resetprint();
}

void i61setpageline(std::span<const char> text, std::int16_t length, std::int16_t lineNo,
                    std::int16_t spacing, std::int16_t kind)
{
    // Arguments out of range are ignored without a sign to the caller, and the line stored before
    // stays in place.
    if (lineNo < 1 || lineNo > kPageLines || spacing < 1 || spacing > kMaxSpacing) return;
    if ((kind != kHeader && kind != kFooter) || length <= 0) return;
    const auto n =
        static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(length), text.size()));
    const std::string_view source(text.data(), static_cast<std::size_t>(n));
    // The line is laid out with the margins valid now; a later change of the print set does not
    // move it.
    const Geometry g = geometry();
    std::array<char, kPrintLineSize> line = blankPrintLine();
    std::int32_t lineLength = 0;
    auto cut = [&](std::string_view part) { return part.substr(0, static_cast<std::size_t>(g.width)); };
    if (source.empty() || source.front() != '$') {
        lineLength = placePart(line, cut(source), g.left + 1);
    } else {
        // Up to three parts from position 2, each ended by '$' or by the
        // text's last character, which is not printed.
        std::array<std::string_view, 3> parts{};
        std::size_t pos = 1;
        for (std::string_view& part : parts) {
            if (pos >= source.size()) break;
            std::size_t end = source.find('$', pos);
            // Here pos is below the size, so the last character's index is at least pos and the
            // part's length cannot be negative. In "$Title$$%D$" the parts are "Title", an empty
            // one and "%D".
            if (end == std::string_view::npos) end = source.size() - 1;
            part = cut(source.substr(pos, end - pos));
            pos = end + 1;
        }
        const auto w = [](std::string_view p) { return static_cast<std::int32_t>(p.size()); };
        std::int32_t ends = 0;
        if (!parts[0].empty()) ends = placePart(line, parts[0], g.left + 1);
        // With left 5 and width 70, a centre part of 10 characters starts at 5 + 1 + 30 = 36, and
        // a right part of 2 takes positions 74 and 75.
        if (!parts[1].empty()) ends = placePart(line, parts[1], g.left + 1 + (g.width - w(parts[1])) / 2);
        if (!parts[2].empty()) ends = placePart(line, parts[2], g.left + g.width - w(parts[2]) + 1);
        lineLength = ends;
    }
    // A line without printable text becomes one blank, because a length of 0 would mark it unused
    // and it would take no room on the page.
    if (lineLength < 1) {
        line = blankPrintLine();
        lineLength = 1;
    }
    PageLines& lines = block(kind);
    const auto k = static_cast<std::size_t>(lineNo - 1);
    // Must come before the line is stored, since it blanks the markers in it.
    recordFields(kind, lineNo, line, lineLength);
    lines.lines[k] = line;
    lines.lengths[k] = static_cast<std::int16_t>(lineLength);
    lines.spacings[k] = static_cast<std::uint8_t>(spacing);
}

void i61defaultframe(std::span<const char, 12> title)
{
    i61clearpagelines();
    std::string first = "$";
    first.append(title.begin(), title.end());
    // An empty centre part pushes the date to the right edge. A dollar sign within the title would
    // end the left part early and shift the others.
    first += "$$%D$";
    // As long as the whole print line; i61setpageline cuts it to the usable width.
    const std::string rule(kPrintLineSize, '-');
    constexpr std::string_view kPageRight = "$$$%P$";
    const auto len = [](std::string_view t) { return static_cast<std::int16_t>(t.size()); };
    i61setpageline(first, len(first), 1, 1, kHeader);
    i61setpageline(rule, len(rule), 2, 1, kHeader);
    i61setpageline(rule, len(rule), 1, 1, kFooter);
    i61setpageline(kPageRight, len(kPageRight), 2, 1, kFooter);
}

void i61clearpagelines()
{
    PrintJobState& j = job();
    j.header = PageLines{};
    j.footer = PageLines{};
    // The fields go with the lines, otherwise their values would be written into new lines at the
    // old places.
    clearField(j.pageField);
    clearField(j.dateField);
    clearField(j.timeField);
}

void i61printtext(std::span<const char> text, std::int16_t length, std::int32_t spacing,
                  PrintErrorText& text40, std::uint8_t& ok)
{
    i61printwrap(text, length, spacing, static_cast<std::int32_t>(PrintWrap::cut), text40, ok);
}

void i61printwrap(std::span<const char> text, std::int16_t length, std::int32_t spacing, std::int32_t mode,
                  PrintErrorText& text40, std::uint8_t& ok)
{
    text40.fill(' ');
    ok = 0;
    if (job().state == PrintStatus::closed) return setText(text40, kNotOpen);
    if (!validSpacing(spacing)) return setText(text40, kBadSpacing);
    if (mode < 0 || mode > static_cast<std::int32_t>(PrintWrap::cutRoom)) return setText(text40, kBadMode);
    const auto wrap = static_cast<PrintWrap>(mode);
    const Geometry g = geometry();
    // A negative length counts as 0, and text beyond the size of a print line is dropped, also
    // when wrapping.
    const auto n = static_cast<std::int32_t>(
        std::min<std::size_t>({static_cast<std::size_t>(std::max<std::int16_t>(length, 0)), text.size(),
                               static_cast<std::size_t>(kPrintLineSize)}));
    if (!pageInProgress()) {
        if (!firstPage(g, text40)) return;
    } else {
        std::int32_t needed = 0;
        if (spacing != 0 && spacing != kNewPage) {
            // Rounds up: 150 characters at width 70 need 3 lines, which at spacing 2 is 6 lines of
            // room. The mode cutRoom reserves this room too but prints only the first line.
            const std::int32_t lines = wrap == PrintWrap::cut ? 1 : std::max(1, (n + g.width - 1) / g.width);
            needed = lines * spacing;
        }
        // The room is checked once, before the first line, so a text that fits on the page is not
        // split by a page change.
        if (spacing == kNewPage || needed > linesLeft(g)) {
            if (!newPage(g, text40)) return;
        }
    }
    // Spacing 4 asked for the new page, which has begun: the text takes the
    // next line of it.
    const std::int32_t lineSpacing = spacing == kNewPage ? 1 : spacing;
    std::int32_t from = 0;
    // Runs at least once, so an empty text still prints one blank line.
    do {
        const std::int32_t count = std::min(g.width, n - from);
        std::array<char, kPrintLineSize> line = blankPrintLine();
        std::copy_n(text.begin() + from, std::max(count, 0), line.begin() + g.left);
        const std::int32_t control = job().newPage ? kNewPage : pageInProgress() ? lineSpacing : 0;
        if (!send(line, g.left + std::max(count, 0), control, text40)) return;
        if (control == kNewPage) job().newPage = false;
        countLine(control, lineSpacing);
        from += g.width;
    } while (wrap == PrintWrap::wrap && from < n);
    ok = 1;
}

void i61printline(std::span<const char> text, std::int16_t length, std::int32_t control,
                  PrintErrorText& text40, std::uint8_t& ok)
{
    text40.fill(' ');
    ok = 0;
    if (job().state == PrintStatus::closed) return setText(text40, kNotOpen);
    const auto n =
        std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int16_t>(length, 0)), text.size());
    bool sent = false;
    // Control goes to the runtime as given, and neither the line count nor a pending new page is
    // updated, so the page routines take no account of this line. The state still changes, which
    // brings a footer at closing.
    RtPrintLine(text.first(n), static_cast<std::int16_t>(n), control, text40, sent);
    if (!sent) return;
    job().state = PrintStatus::printed;
    ok = 1;
}

void i61printfooter(std::uint8_t clear)
{
    PrintErrorText text{};
    // The error text stays in this function, so the caller does not learn of a failed footer.
    if (job().state != PrintStatus::closed) printBlock(kFooter, geometry(), text);
    // Clearing also leaves i61closeprinter without footer lines, so it prints no second footer.
    if (clear != 0) i61clearpagelines();
}

std::int32_t i61bodylines()
{
    if (!pageInProgress()) return 0;
    const Geometry g = geometry();
    return std::max(job().lineCount - g.top - blockHeight(job().header), 0);
}

std::int32_t i61linesleft() { return linesLeft(geometry()); }

void i61blanklines(std::int32_t count, PrintErrorText& text, std::uint8_t& ok)
{
    ok = 1;
    text.fill(' ');
    // Each blank line is printed as text, so a full page is changed on the way, and the first
    // failure ends the loop. A count of 0 or less succeeds even with no printer open.
    for (std::int32_t i = 0; i < count && ok; ++i) i61printtext(kBlank, 1, 1, text, ok);
}

void i61keeptogether(std::int32_t count, PrintErrorText& text, std::uint8_t& ok)
{
    text.fill(' ');
    ok = 1;
    if (job().state == PrintStatus::closed) {
        ok = 0;
        return setText(text, kNotOpen);
    }
    const Geometry g = geometry();
    if (!pageInProgress() || count <= linesLeft(g)) return;
    const std::int32_t emptyPage = g.height() - blockHeight(job().header) - blockHeight(job().footer);
    // A block larger than an empty page would not fit after a page change either, so it starts
    // where it is. With room for 48 lines and 4 left, a count of 10 changes the page and a count
    // of 50 does not.
    if (count > emptyPage) return;
    if (!newPage(g, text)) ok = 0;
}

void i61setpagenumber(std::int32_t number)
{
    // Applies to the current page; the next page change adds one.
    job().pageNumber = static_cast<std::int16_t>(std::clamp<std::int32_t>(number, 1, kMaxPageNumber));
}

void i61storegeometry(std::int32_t pageLength, std::int32_t pageWidth, std::int32_t topMargin,
                      std::int32_t bottomMargin, std::int32_t leftMargin, std::int32_t rightMargin)
{
    PrintParamSet* set = currentSet();
    if (set == nullptr) return;
    // Stored as given; geometry() brings the values into range when they are read.
    set->pageLength = pageLength;
    set->pageWidth = pageWidth;
    set->topMargin = topMargin;
    set->bottomMargin = bottomMargin;
    set->leftMargin = leftMargin;
    set->rightMargin = rightMargin;
}

void i61printername(std::array<char, 64>& name)
{
    if (const PrintParamSet* set = currentSet()) {
        name = set->printer;
        return;
    }
    PrintParamSet fallback;
    i06defaultprintset(fallback);
    name = fallback.printer;
}

void i61markpageended()
{
    // Only a printed job changes state, and the next line sent makes it printed again. Closing
    // prints the footer in either state.
    if (job().state == PrintStatus::printed) job().state = PrintStatus::pageEnded;
}

bool i61nopending() { return false; }
