// vin05: the help viewer.
#include "vin05_help.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "korval_wire.h"
#include "message_numbers.h"
#include "screen_access.h"
#include "version.h"
#include "vin03_messages.h"
#include "vin04_messagetexts.h"
#include "vin21_session.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"
#include "vin56_decoration.h"
#include "vin57_keyloop.h"
#include "vsp40_numconvert.h"

namespace {

// Shows help topics page by page in area 3 of window 1, reading their lines from the SYSHELP
// table, and copies example lines into an editor buffer. i05showhelp prepares keys and layout and
// runs showTopic, which calls itself for followed links and for the remembered topic; showPage
// fetches and draws a page and records its links. All levels share one HelpViewState: leave
// unwinds them together, and restart makes i05showhelp begin again at the home topic. The queries
// go through runHelpQuery and exchange. F4 notes the example's place in gCommonState->help, and
// i05takeexample copies only while exampleAvailable is 1 there.
constexpr std::uint8_t kPlainSlot = 0;
constexpr std::uint8_t kLinkSlot = 1;
constexpr std::uint8_t kExampleSlot = 4;
constexpr std::int16_t kRcRetry = 500;
constexpr int kMaxTries = 5;
constexpr std::int16_t kRcFailed = 100;
constexpr std::int16_t kRcNotSent = 1;
constexpr int kLastFirstLine = kHelpLastLine - kHelpPageSize + 1; // f + 17 stays four digits
// The largest std::int16_t, because runHelpQuery narrows the rows wanted per fetch to that type.
constexpr int kMaxExampleRows = 32767;

// Must name the same result as the select text in i05helpstatement; the mass fetch finds the rows
// by it.
constexpr std::string_view kResultName = "SYSHELPRESULT";

// The order of the labels in message 17981.
constexpr std::array<std::uint8_t, 9> kLabelOrder{kKeyUp, kKeyDown, kKeyF7, kKeyF9, kKeyHelp,
                                                  kKeyF8, kKeyF1,   kKeyF6, kKeyF4};

HelpTopic blankTopic()
{
    HelpTopic t;
    t.fill(' ');
    return t;
}

std::array<char, 141> messageText(std::int16_t number)
{
    std::array<char, 141> line;
    line.fill(' ');
    MessageStatus status = MessageStatus::NotAvailable;
    i03rawmessage(number, line, status);
    // Filled again because the call may have written to the line; a number without a text thus
    // gives 141 blanks, which trim to length 0.
    if (status != MessageStatus::Found) line.fill(' ');
    return line;
}

// There is one pending text: a second call before the key loop has written the first replaces it.
void setPending(HelpViewState& v, std::int16_t number)
{
    v.message = messageText(number);
    v.messagePending = 1;
}

bool isMarker(char c) { return c == '@' || c == '#'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::int32_t trimmedLength(std::span<const char> text)
{
    auto n = static_cast<std::int32_t>(text.size());
    while (n > 0 &&
           (text[static_cast<std::size_t>(n - 1)] == ' ' || text[static_cast<std::size_t>(n - 1)] == '\0'))
        --n;
    return n;
}

// ---- the statement --------------------------------------------------------------------------

void appendPiece(std::string& text, std::string_view piece, std::size_t width)
{
    // The width is a minimum: a longer piece is appended whole, so a long owner name is not cut.
    text += piece;
    if (piece.size() < width) text.append(width - piece.size(), ' ');
}

// A value between single quotes, its single quotes doubled.
void appendLiteral(std::string& text, std::span<const char> value)
{
    text += '\'';
    for (char c : value) {
        if (c == '\'') text += '\'';
        text += c;
    }
    text += '\'';
}

// Leading zeros make the number exactly four characters, so 19 becomes 0019. The clamp also keeps
// the digit count at four or less; without it the unsigned subtraction 4 - digits.size() could
// wrap.
void appendFourDigits(std::string& text, int n)
{
    const std::string digits = std::to_string(std::clamp(n, 0, kHelpLastLine));
    text.append(4 - digits.size(), '0');
    text += digits;
}

// ---- the exchange ------------------------------------------------------------------------------

// Sends the request that `build` makes and receives its reply. A lost
// connection is reconnected (the message query's parse id is then blanked)
// and the request built and sent again; a reply of 500 is repeated. At most
// five tries; the return code of the last, 1 when nothing could be sent.
template <class Build> std::int16_t exchange(CommonState& state, Build build)
{
    std::int16_t rc = kRcNotSent;
    for (int attempt = 0; attempt < kMaxTries; ++attempt) {
        // Built anew on each try, because the packet of the previous try cannot be counted on
        // after a reply or a reconnect.
        if (!build()) return kRcFailed;
        SessionStatus status = SessionStatus::Ok;
        i21sendrequest(state, status);
        bool lost = status == SessionStatus::Broken;
        // A send error other than a broken connection is not retried.
        if (!lost && status != SessionStatus::Ok) return kRcNotSent;
        if (!lost) {
            std::int16_t errorPosition = 0;
            i21receivereply(state, status, rc, errorPosition);
            // A failed receive counts as a lost connection, whatever its status, and takes the
            // same reconnect path.
            lost = status != SessionStatus::Ok;
        }
        if (lost) {
            i21reconnect(state, status);
            state.messageCache.msgParseId = kBlankParseId;
            if (status != SessionStatus::Ok) return kRcFailed;
            // Set so that a fifth try that ends in a lost connection returns 100 and not the code
            // of an earlier reply.
            rc = kRcFailed;
            continue;
        }
        if (rc != kRcRetry) return rc;
    }
    return rc;
}

std::array<char, 18> resultName()
{
    std::array<char, 18> name;
    name.fill(' ');
    std::copy(kResultName.begin(), kResultName.end(), name.begin());
    return name;
}

// Reads up to `rows` lines of a statement into `out` (the rows of every
// mass fetch until a short block); false when the statement failed.
bool runHelpQuery(CommonState& state, const std::string& statement, std::int32_t rows,
                  std::vector<HelpLine>& out)
{
    const std::int16_t rc = exchange(state, [&] {
        i21initpacket(state, PacketKind::Statement);
        i21puttext4k(state, statement, static_cast<std::int32_t>(statement.size()));
        return true;
    });
    // A 500 that lasts through all five tries also ends here, since exchange then returns it as it
    // is.
    if (rc != 0) return false;
    // The item lengths of lineno, line and help_mode from the description.
    std::array<std::int32_t, 3> lengths{};
    std::int16_t columns = 0;
    i21columncount(state, columns);
    // The select list has three columns, and the reading below relies on their order: lineno,
    // line, help_mode.
    if (columns != 3) return false;
    for (std::int32_t n = 1; n <= 3; ++n) {
        std::array<std::uint8_t, kw::kColInfoSize> info{};
        bool ok = false;
        i21getcolinfo(state, n, info, ok);
        // An item holds one leading byte before its value, so a length under 2 would leave no
        // value to read.
        if (!ok || info[kw::kColItemLength] < 2) return false;
        lengths[static_cast<std::size_t>(n - 1)] = info[kw::kColItemLength] - 1;
    }
    // The 3 puts back the leading byte of each column. Item lengths of 4, 73 and 3, for instance,
    // give 3 + 72 + 2 + 3 = 80 bytes a row.
    const std::int32_t rowLength = lengths[0] + lengths[1] + lengths[2] + 3;
    // As many rows as fit one reply beside its two counts. At least 1, or a very long row would
    // make every fetch ask for nothing.
    const std::int32_t perBlock =
        std::max(1, (kSqlBodySize - kw::kResultCountItemSize - kw::kRowCountSize) / rowLength);
    const auto name = resultName();
    // Every block but the last is full; the number of blocks is bounded by
    // the rows asked for.
    for (std::int32_t left = rows; left > 0;) {
        const auto want = static_cast<std::int16_t>(std::min(left, perBlock));
        const std::int16_t frc =
            exchange(state, [&] { return i21mfetch(state, PacketKind::Statement, want, 2, name); });
        // The end of the rows, not an error: lines of earlier blocks stay in `out` and still count
        // as success.
        if (frc == kw::kRcNotFound) break;
        if (frc != 0) return false;
        i21skipresultcount(state);
        std::int16_t count = 0;
        i21fetchcount(state, count);
        // Held to the range asked for, so that a wrong count in the reply cannot drive the row
        // loop past the block.
        count = std::clamp<std::int16_t>(count, 0, want);
        for (std::int16_t r = 0; r < count; ++r) {
            std::array<std::uint8_t, 20> number{};
            HelpLine line;
            bool numberNull = false;
            bool textNull = false;
            bool modeNull = false;
            // i21nextvalue is given this length together with the 20-byte buffer, so a longer
            // number column must be refused first.
            if (lengths[0] > static_cast<std::int32_t>(number.size())) return false;
            i21nextvalue(state, lengths[0], number, numberNull);
            std::array<std::uint8_t, 256> text{};
            i21nextvalue(state, std::min<std::int32_t>(lengths[1], 256), text, textNull);
            std::array<std::uint8_t, 8> mode{};
            i21nextvalue(state, std::min<std::int32_t>(lengths[2], 8), mode, modeNull);
            // Tested only after all three values have been read, so that a skipped row still
            // leaves the next read at the start of the following row.
            if (numberNull) continue;
            NumResult result = NumResult::exact;
            // The first byte of the number is not a digit pair; the others hold two digits each. A
            // value length of 3 gives (3 - 1) * 2 = 4 digits.
            s40numtoint2(number, 1, (lengths[0] - 1) * 2, line.number, result);
            if (result != NumResult::exact) continue;
            line.text.fill(' ');
            if (!textNull) {
                // A column shorter than the line leaves the rest blank; a longer one is cut.
                std::copy_n(text.begin(), std::min<std::int32_t>(lengths[1], kHelpLineLength),
                            line.text.begin());
            }
            if (!modeNull)
                std::copy_n(mode.begin(), std::min<std::int32_t>(lengths[2], 2), line.mode.begin());
            out.push_back(line);
        }
        // A block that is not full is the last. An empty one ends the loop here too, where `left`
        // would otherwise not shrink.
        if (count < want) break;
        left -= count;
    }
    // No rows at all is reported like a failure, so callers need no separate test for an empty
    // result.
    return !out.empty();
}

// ---- drawing a page -----------------------------------------------------------------------------

struct LinkScan {
    std::span<const char> line;
    std::int32_t length = 0; // without trailing blanks

    // Positions outside the trimmed line read as blank, which lets linkMarker look ahead without
    // range tests of its own.
    char at(std::int32_t i) const { return i >= 0 && i < length ? line[static_cast<std::size_t>(i)] : ' '; }
    // The marker that a link starting at i uses (the second of a doubled
    // one); -1 when no link starts there: a link is a marker followed by one
    // to twelve digits, the first two of them digits.
    std::int32_t linkMarker(std::int32_t i) const
    {
        if (!isMarker(at(i))) return -1;
        std::int32_t p = i;
        // For @@12 the link starts at 0 and the result is 1. For @@@12 nothing starts at 0, since
        // no digit follows the second marker; the link is found at 1.
        if (isMarker(at(i + 1))) p = i + 1;
        if (!isDigit(at(p + 1)) || !isDigit(at(p + 2))) return -1;
        std::int32_t n = 0;
        while (isDigit(at(p + 1 + n))) ++n;
        // Longer digit runs are plain text. The limit also bounds the copy into the HelpTopic in
        // renderLinkLine.
        return n <= 12 ? p : -1;
    }
    // Returns the trimmed length when no link follows, which ends the loop in renderLinkLine.
    std::int32_t nextLink(std::int32_t from) const
    {
        for (std::int32_t i = from; i < length; ++i) {
            if (linkMarker(i) >= 0) return i;
        }
        return length;
    }
};

void writePiece(std::span<const char> text, std::int32_t length, std::int32_t row, std::int32_t column,
                ScreenAttr attr)
{
    if (length <= 0) return;
    i50writetext(text, length,
                 ScreenPos{1, 3, static_cast<std::int16_t>(column), static_cast<std::int16_t>(row)}, attr);
}

// Draws the line piece by piece without markers and target digits; `cur` is the last column used,
// so a piece starts at cur + 1. For See @12 Menu now: "See " takes columns 1 to 4, the blank
// column 5, column 6 stays free, Menu takes 7 to 10 and is recorded so, column 11 stays free and
// now starts at 12.
void renderLinkLine(HelpViewState& v, const HelpLine& line, std::int32_t pageRow, std::int32_t row)
{
    const LinkScan scan{line.text, trimmedLength(line.text)};
    const bool wholeId = line.mode[1] == 'I' || line.mode[1] == 'i';
    std::int32_t cur = 0;
    bool first = true;
    std::int32_t i = scan.nextLink(0);
    if (i >= scan.length) { // no link at all: the line as it stands
        writePiece(line.text, scan.length, row, 1, ScreenAttr{kPlainSlot, 0});
        return;
    }
    while (i < scan.length) {
        const std::int32_t p = scan.linkMarker(i);
        const bool doubled = p != i;
        if (first) {
            // With the used marker at position 0 or 1 nothing is written before the link, and cur
            // stays 0.
            if (p + 1 > 2) {
                writePiece(line.text, p, row, 1, ScreenAttr{kPlainSlot, 0});
                // Of a doubled marker the first one has just been written with the text; stepping
                // back one column lets the next piece overwrite it.
                cur = doubled ? p - 1 : p;
            }
            first = false;
        } else if (scan.at(i - 1) == ' ') {
            // The blank before this link already separates it, so the free column added after the
            // last piece is taken back.
            cur = cur - 1;
        }
        // The target: the digits after the marker.
        std::int32_t q = p + 1;
        HelpTopic target = blankTopic();
        // Between two and twelve digits, as linkMarker has checked.
        std::int32_t n = 0;
        while (isDigit(scan.at(q))) target[static_cast<std::size_t>(n++)] = scan.at(q++);
        const std::int32_t blanksFrom = q;
        while (q < scan.length && scan.at(q) == ' ') ++q;
        const std::int32_t blanks = q - blanksFrom;
        const std::int32_t labelFrom = q;
        while (q < scan.length && scan.at(q) != ' ' && !isMarker(scan.at(q))) ++q;
        const std::int32_t labelLength = q - labelFrom;
        if (blanks > 0) {
            writePiece(std::span<const char>(line.text).subspan(static_cast<std::size_t>(blanksFrom)), blanks,
                       row, cur + 1, ScreenAttr{kPlainSlot, 0});
            // One more than the blanks, to leave a free column before the label.
            cur += blanks + 1;
        }
        std::array<char, kHelpLineLength> label{};
        for (std::int32_t k = 0; k < labelLength; ++k) {
            const char c = scan.at(labelFrom + k);
            label[static_cast<std::size_t>(k)] = c == '^' ? ' ' : c;
        }
        // Decided before linkCount grows, so that the attribute and the recording below agree: a
        // link is drawn as input exactly when it has an entry in v.links.
        const bool recorded = v.linkCount < kHelpMaxLinks;
        const std::uint8_t slot = scan.at(p) == '#' ? kLinkSlot : kPlainSlot;
        // Links past the page's limit are plain text: drawn, but not chosen.
        writePiece(label, labelLength, row, cur + 1,
                   ScreenAttr{slot, recorded ? kFlagInput0 : std::uint8_t{0}});
        if (recorded) {
            HelpLink& link = v.links[static_cast<std::size_t>(v.linkCount++)];
            // The row within the page, without rowOffset; firstLinkCursor adds the offset and
            // linkUnderCursor subtracts it.
            link.row = static_cast<std::uint8_t>(pageRow);
            // The columns are stored in single bytes, hence the clamp; they are those of the drawn
            // label, not of the source text.
            link.firstColumn = static_cast<std::uint8_t>(std::clamp(cur + 1, 0, 255));
            link.lastColumn = static_cast<std::uint8_t>(std::clamp(cur + labelLength, 0, 255));
            link.target = target;
            link.wholeId = wholeId ? 1 : 0;
        }
        cur += labelLength + 1;
        // The text after the label, up to the next link.
        const std::int32_t after = labelFrom + labelLength;
        std::int32_t next = scan.nextLink(after);
        if (after < scan.length && !isMarker(scan.at(after)) && after != scan.length - 1) {
            // The blank that ended the label is not written, since the free column already stands
            // for it. If the next link follows at once, the piece has length 0, cur still grows by
            // one, and the next pass takes that back.
            const std::int32_t from = after + 1;
            writePiece(std::span<const char>(line.text).subspan(static_cast<std::size_t>(from)), next - from,
                       row, cur + 1, ScreenAttr{kPlainSlot, 0});
            cur += next - from + 1;
        } else if (after < scan.length && isMarker(scan.at(after))) {
            next = scan.nextLink(after);
        }
        // Progress is certain: `next` lies past at least the marker and two digits of this link.
        i = next;
    }
}

// Starts from all keys of the viewer and takes away those without a use on this page. It reads
// lastPage, linkLine and exampleFound, so showPage calls it after its line loop.
void setActive(HelpViewState& v, const HelpTopic& topic, std::int32_t first)
{
    ScreenState& s = screenState();
    const HelpPosition& h = gCommonState->help;
    KeyCodeSet& active = s.keyBlock.active;
    active = {};
    for (std::uint8_t c : {kKeyF1, kKeyF4, kKeyF6, kKeyF7, kKeyF8, kKeyF9, kKeyHelp, kKeyUp, kKeyDown,
                           kKeyValue2, kKeyMouseEnter, kKeyEnd}) {
        i52addset(active, c);
    }
    if (first <= 1) i52removeset(active, kKeyUp);
    // At the last possible first line Down is off even if the page says that more follows, because
    // a further page would need five-digit line numbers.
    if (v.lastPage == 1 || first >= kLastFirstLine) i52removeset(active, kKeyDown);
    if (v.linkLine == 0) {
        i52removeset(active, kKeyHelp);
        i52removeset(active, kKeyMouseEnter);
    }
    if (v.exampleFound == 0) i52removeset(active, kKeyF4);
    // At depth 1 there is no topic to go back to.
    if (v.depth <= 1) i52removeset(active, kKeyF7);
    if (topic == v.homeTopic) i52removeset(active, kKeyF6);
    if (h.topicRemembered == 0) i52removeset(active, kKeyF1);
    // The topic on screen is the remembered one: going to it or remembering it again would change
    // nothing.
    if (h.topicRemembered == 1 && topic == h.rememberedTopic) {
        i52removeset(active, kKeyF1);
        i52removeset(active, kKeyF8);
    }
    // Written by the key loop of showTopic before it reads the next key.
    if (i52inset(active, kKeyDown)) setPending(v, msg::kHelpMorePages);
    i52drawkeyline(kKeyCancel, 0);
}

// Shows the page of line `first`; false when it has no lines.
bool showPage(HelpViewState& v, const HelpTopic& topic, std::int32_t first)
{
    // While the levels unwind nothing is read or drawn; true keeps the caller from reporting a
    // missing topic.
    if (v.leave == 1) return true;
    std::int32_t count = 0;
    std::int16_t rc = 0;
    i05readhelplines(v, topic, first, count, rc);
    // Left before anything is cleared, so the old page, its links and its key set remain in use.
    if (rc != 0) return false;
    v.linkCount = 0;
    v.linkLine = 0;
    // A page without an S mark counts as the last one. If S and R both occur, the later line
    // decides.
    v.lastPage = 1;
    i50clearwindow(1, 1);
    i51setlayout(1, 0, 1);
    WindowTitle title;
    title.name1 = v.name1;
    title.name2 = v.name2;
    title.field = v.field;
    title.title.fill(' ');
    i56drawtitle(0, 1, title);
    i56drawheaders(1, 1);
    for (std::int32_t k = 0; k < count; ++k) {
        const HelpLine& line = v.page[static_cast<std::size_t>(k)];
        const char more = line.mode[0];
        if (more == 'S' || more == 's') v.lastPage = 0;
        if (more == 'R' || more == 'r') v.lastPage = 1;
        const char kind = line.mode[1];
        const bool example = kind == 'E' || kind == 'e';
        if (example) {
            // The first example line fixes topic and start. Later ones, also on further pages of
            // the topic, only move exampleLast.
            if (v.exampleFound == 0) {
                v.exampleTopic = topic;
                v.exampleFirst = line.number;
            }
            v.exampleFound = 1;
            v.exampleLast = line.number;
        }
        const std::int32_t pageRow =
            line.number % kHelpPageSize == 0 ? kHelpPageSize : line.number % kHelpPageSize;
        const std::int32_t row = pageRow + v.rowOffset;
        if (kind == 'I' || kind == 'i' || kind == 'M' || kind == 'm') {
            v.linkLine = 1;
            renderLinkLine(v, line, pageRow, row);
        } else {
            writePiece(line.text, trimmedLength(line.text), row, 1,
                       ScreenAttr{example ? kExampleSlot : kPlainSlot, 0});
        }
    }
    // Drawn last, when the marks of all lines on the page are known.
    setActive(v, topic, first);
    return true;
}

ScreenPos firstLinkCursor(const HelpViewState& v)
{
    if (v.linkCount == 0) return ScreenPos{1, 3, 1, 1};
    const HelpLink& l = v.links[0];
    return ScreenPos{1, 3, static_cast<std::int16_t>(l.firstColumn),
                     static_cast<std::int16_t>(l.row + v.rowOffset)};
}

// The topic that the links under the cursor lead to; false when none is
// there (or an appended target would not fit the help id).
bool linkUnderCursor(const HelpViewState& v, const HelpTopic& current, const ScreenPos& cursor,
                     HelpTopic& target)
{
    if (cursor.area != 3) return false;
    bool found = false;
    // Starts from the current topic, so that a link without a whole id extends it: topic 12 with
    // target 34 leads to 1234.
    HelpTopic t = current;
    for (std::int32_t k = 0; k < v.linkCount; ++k) {
        const HelpLink& l = v.links[static_cast<std::size_t>(k)];
        if (l.row != cursor.row - v.rowOffset || cursor.column < l.firstColumn ||
            cursor.column > l.lastColumn) {
            continue;
        }
        if (l.wholeId == 1) {
            t = l.target;
        } else {
            const std::int32_t end = trimmedLength(t);
            // Two more characters must fit; otherwise this link is passed over and, if no other
            // matches, the result is false.
            if (end + 2 > static_cast<std::int32_t>(t.size())) continue;
            t[static_cast<std::size_t>(end)] = l.target[0];
            t[static_cast<std::size_t>(end + 1)] = l.target[1];
        }
        found = true;
    }
    if (found) target = t;
    return found;
}

void showTopic(HelpViewState& v, const HelpTopic& topic, std::int32_t first);

// After a nested topic: this page again.
void againAfter(HelpViewState& v, const HelpTopic& topic, std::int32_t first, ScreenPos& cursor)
{
    // F6, F9 or a lost terminal inside the nested topic ends this level too, so its page is not
    // drawn again.
    if (v.leave == 1) return;
    // The nested topic overwrote the window, the links and the key set in the shared state.
    showPage(v, topic, first);
    cursor = firstLinkCursor(v);
}

// One call is one level of nesting. It returns with depth as it found it: F7 and End go back one
// level with leave still 0, so the caller redraws its page, while leave = 1 ends the callers'
// loops as well.
void showTopic(HelpViewState& v, const HelpTopic& topic, std::int32_t first)
{
    // Nesting is bounded: a link at the deepest level is not followed.
    if (v.depth >= kHelpMaxDepth) return;
    ++v.depth;
    v.exampleFound = 0;
    const bool found = showPage(v, topic, first);
    ScreenPos cursor = firstLinkCursor(v);
    // No page of this topic could be read. The message stays pending for the loop of an outer
    // level, which still has its own page.
    if (!found) {
        setPending(v, msg::kHelpNotFound);
        --v.depth;
        return;
    }
    ScreenState& s = screenState();
    std::int32_t f = first;
    while (v.leave == 0) {
        if (v.messagePending == 1) {
            i56writemessage(1, v.message, std::min<std::int32_t>(80, trimmedLength(v.message)));
            v.messagePending = 0;
        }
        std::uint8_t key = 0;
        std::uint8_t modified = 0;
        i57readkey(cursor, key, modified);
        // Tested before the key is used: without a terminal there is no valid input, and waiting
        // again would not end.
        if (s.screenAvailable == 0) {
            v.leave = 1;
            break;
        }
        HelpTopic target = blankTopic();
        // Also fills `target` for the case below. With the cursor beside the labels the key has no
        // effect.
        if ((key == kKeyHelp || key == kKeyMouseEnter) && !linkUnderCursor(v, topic, cursor, target))
            continue;
        std::int32_t next = f;
        switch (key) {
        case kKeyF1:
            showTopic(v, gCommonState->help.rememberedTopic, 1);
            againAfter(v, topic, f, cursor);
            continue;
        case kKeyF4: {
            HelpPosition& h = gCommonState->help;
            // Only the place of the example is noted here; its lines are read later by
            // i05takeexample.
            if (v.exampleFound == 1) {
                h.exampleTopic = v.exampleTopic;
                h.exampleFirst = v.exampleFirst;
                h.exampleLast = v.exampleLast;
                h.exampleAvailable = 1;
                setPending(v, msg::kHelpExampleTaken);
            } else {
                h.exampleTopic = blankTopic();
                h.exampleFirst = 0;
                h.exampleLast = 0;
                h.exampleAvailable = 0;
            }
            continue;
        }
        case kKeyF6:
            // Both flags are needed: leave unwinds the levels, and restart tells i05showhelp to
            // open the home topic and not to finish.
            v.leave = 1;
            v.restart = 1;
            continue;
        case kKeyF7:
        case kKeyEnd: --v.depth; return;
        case kKeyF8:
            gCommonState->help.rememberedTopic = topic;
            gCommonState->help.topicRemembered = 1;
            setPending(v, msg::kHelpRemembered);
            // The topic shown is now the remembered one, so F1 and F8 have to go from the key
            // line.
            setActive(v, topic, f);
            continue;
        case kKeyF9: v.leave = 1; continue;
        case kKeyHelp:
        case kKeyMouseEnter:
            showTopic(v, target, 1);
            againAfter(v, topic, f, cursor);
            continue;
        case kKeyUp: next = f - kHelpPageSize; break;
        case kKeyDown: next = f + kHelpPageSize; break;
        // The sign of the value gives the direction; its size is ignored, so one event moves one
        // page.
        case kKeyValue2: next = s.valueKeyValue < 0 ? f - kHelpPageSize : f + kHelpPageSize; break;
        default: continue;
        }
        // Line numbers are four digits: the last page starts at 9982.
        next = std::clamp(next, 1, kLastFirstLine);
        if (next == f) continue;
        f = next;
        if (showPage(v, topic, f)) cursor = firstLinkCursor(v);
    }
    // Reached through leave; the F7 and End case counts down for itself.
    --v.depth;
}

} // namespace

std::int32_t i05linkcheck() { return 220561216; }

std::array<char, 3> i05language(const CommonState& state) { return i04language(state); }

void i05resethelp(CommonState& state) { resetHelpPosition(state.help); }

std::uint8_t i05exampleavailable() { return gCommonState->help.exampleAvailable; }

// Builds the part shared by page reading and example taking, up to the topic; callers append their
// own condition on lineno or help_mode. Shorter pieces are padded to fixed widths, which also
// keeps the words apart.
void i05helpstatement(const CommonState& state, const HelpTopic& topic, std::string& text)
{
    text.clear();
    appendPiece(text, "select  syshelpresult (lineno,", 30);
    appendPiece(text, "       line, help_mode ) from ", 30);
    std::string owner = "\"";
    // A double quote within the quoted owner name is doubled, or it would end the name early.
    for (char c : state.catalogOwner[0]) {
        if (c == '"') owner += '"';
        owner += c;
    }
    owner += "\".SYSHELP";
    appendPiece(text, owner, 40);
    appendPiece(text, " where   language =           ", 30);
    appendLiteral(text, i05language(state));
    appendPiece(text, " and    help_id =             ", 30);
    appendLiteral(text, topic);
}

void i05readhelplines(HelpViewState& view, const HelpTopic& topic, std::int32_t first, std::int32_t& count,
                      std::int16_t& returnCode)
{
    count = 0;
    // Set first, so that each early return reports 100; a failed query and a topic without lines
    // give the same code.
    returnCode = kRcFailed;
    CommonState& state = *gCommonState;
    if (first < 1 || first > kLastFirstLine) return;
    std::string text;
    i05helpstatement(state, topic, text);
    appendPiece(text, "  and   lineno between        ", 30);
    appendFourDigits(text, first);
    appendPiece(text, " and                          ", 30);
    // The range is inclusive: a start of 19 asks for 0019 to 0036, 18 lines.
    appendFourDigits(text, first + kHelpPageSize - 1);
    std::vector<HelpLine> lines;
    if (!runHelpQuery(state, text, kHelpPageSize, lines)) return;
    for (const HelpLine& l : lines) {
        // Rows outside the range are dropped and the count is capped, so that the reply cannot
        // write past view.page.
        if (count >= kHelpPageSize || l.number < first || l.number > first + kHelpPageSize - 1) continue;
        view.page[static_cast<std::size_t>(count++)] = l;
    }
    returnCode = count > 0 ? 0 : kRcFailed;
}

// Runs the viewer from the start topic until the user leaves it or the terminal is lost; F6
// repeats the loop with the home topic. `connected` is set at entry, so that it also holds in a
// batch run, and again at the end, since the queries may have lost or renewed the session.
void i05showhelp(const HelpTopic& startTopic, const HelpTopic& homeTopic, const std::array<char, 8>& name,
                 std::uint8_t& connected)
{
    CommonState& state = *gCommonState;
    connected = i21sessionok(state) ? 1 : 0;
    if (screenBatch()) return;
    ScreenState& s = screenState();
    // Taken before the first change to labels, options and layout, so that the caller's screen
    // state can be put back.
    const ScreenState saved = s;
    HelpViewState v;
    v.name1 = name;
    versioncopy(VersionField::release, v.name2);
    v.homeTopic = homeTopic;
    HelpTopic topic = startTopic;
    for (;;) {
        const std::array<char, 141> labels = messageText(msg::kHelpKeyLabels);
        for (std::size_t k = 0; k < kLabelOrder.size(); ++k) {
            // Each label takes 8 characters of the message, in the order of kLabelOrder: label 0
            // at 0 to 7, label 8 at 64 to 71.
            std::copy_n(labels.begin() + static_cast<std::ptrdiff_t>(8 * k), 8,
                        s.keyBlock.labels[kLabelOrder[k]].begin());
        }
        const std::array<char, 141> field = messageText(msg::kHelpTitle);
        std::copy_n(field.begin(), 12, v.field.begin());
        VtOptions& o = s.vtOptions;
        o.inputMode = 1;
        o.nextFieldIsEnter = 0;
        o.acceptForwardKeys = 0;
        o.acceptBackwardKeys = 0;
        o.returnKeys = {};
        o.secondKeys = {};
        o.messagePending = 0;
        v.leave = 0;
        v.messagePending = 0;
        // A restart begins with no nesting and no leave request; otherwise the loop in showTopic
        // would end at once.
        v.depth = 0;
        i51setlayout(1, 0, 1);
        v.pageSize = kHelpPageSize;
        std::int16_t rows = 0;
        // Asked after the layout is set, since the row count decides rowOffset. With more than 18
        // rows the text moves down one row.
        i51areasize(3, rows, v.bodyColumns);
        v.rowOffset = rows > kHelpPageSize ? 1 : 0;
        i50initkeycodes();
        v.restart = 0;
        showTopic(v, topic, 1);
        // A lost terminal ends the viewer even when a restart was requested.
        if (v.restart != 1 || s.screenAvailable == 0) break;
        topic = homeTopic;
    }
    connected = i21sessionok(state) ? 1 : 0;
    // The windows, keys and options as they were.
    restoreToolScreen(saved);
}

void i05showhelptopic(const HelpTopic& topic, std::span<const char> editorState, std::uint8_t& connected)
{
    std::array<char, 8> name;
    name.fill(' ');
    std::copy_n(editorState.begin(), std::min<std::size_t>(8, editorState.size()), name.begin());
    // The topic is start and home alike, so F6 leads back to it from a nested topic and is off
    // while it is shown.
    i05showhelp(topic, topic, name, connected);
}

// Copies the example marked with F4 into the buffer, without gaps in numbering or common
// indentation. An example can be taken once; after a failed query it stays available and `ok` is
// 0.
void i05takeexample(LineArea data, LineBuffer& buffer, std::uint8_t reset, std::uint8_t& ok)
{
    ok = 0;
    CommonState& state = *gCommonState;
    HelpPosition& h = state.help;
    if (h.exampleAvailable != 1) return;
    // Without a reset the lines are added after those already in the buffer. The reset comes
    // before the query, so it takes effect even if the query fails.
    if (reset == 1) {
        buffer.capacity = static_cast<std::int16_t>(std::min<std::size_t>(kExampleCapacity, data.size()));
        i14initbuffer(buffer);
    }
    std::string text;
    i05helpstatement(state, h.exampleTopic, text);
    // Upper- and lower-case example marks alike, so that what F4 offers is
    // what is taken.
    text += " and (help_mode like '?E' or help_mode like '?e')";
    std::vector<HelpLine> lines;
    if (!runHelpQuery(state, text, kMaxExampleRows, lines)) return;
    std::int16_t width = 0;
    std::int16_t rows = 0;
    i51areasize(3, rows, width);
    // At least 1, so that a blank line has a character, and at most what one buffer line holds.
    width = std::clamp<std::int16_t>(width, 1, kLineTextLength);
    // The statement asks for no order, and the gap test below needs rising numbers.
    std::sort(lines.begin(), lines.end(),
              [](const HelpLine& a, const HelpLine& b) { return a.number < b.number; });
    std::vector<std::string> out;
    std::int32_t expected = -1;
    for (const HelpLine& l : lines) {
        if (expected >= 0 && l.number > expected) {
            // A gap of missing numbers: body-wide blank lines, bounded by the
            // buffer's capacity.
            const std::int32_t gap = std::min<std::int32_t>(l.number - expected, kExampleCapacity / 3);
            for (std::int32_t k = 0; k < gap; ++k) out.emplace_back(static_cast<std::size_t>(width), ' ');
        }
        const std::int32_t n = trimmedLength(l.text);
        // An empty line becomes body-wide blanks, so that it is not passed on with length 0.
        out.push_back(n == 0 ? std::string(static_cast<std::size_t>(width), ' ')
                             : std::string(l.text.data(), static_cast<std::size_t>(n)));
        expected = l.number + 1;
    }
    // The smallest indentation of the lines that have text; blank lines do not count. Indents of 4
    // and 6 give 4, leaving 0 and 2, so the inner layout is kept.
    std::size_t indent = std::string::npos;
    for (const std::string& line : out) {
        const std::size_t lead = line.find_first_not_of(' ');
        if (lead != std::string::npos) indent = std::min(indent, lead);
    }
    std::int16_t n = buffer.count;
    for (std::string& line : out) {
        if (indent != std::string::npos && indent >= 1 && line.find_first_not_of(' ') != std::string::npos) {
            line.erase(0, indent);
        }
        std::array<char, kLineTextLength> t;
        t.fill(' ');
        const auto len = static_cast<std::int16_t>(std::min<std::size_t>(line.size(), kLineTextLength));
        std::copy_n(line.begin(), len, t.begin());
        bool err = false;
        // Numbers continue from the count at entry. When a line is refused the copying stops, the
        // lines already put remain, and `ok` still becomes 1.
        i14putline(data, buffer, t, ++n, len, err);
        if (err) break;
    }
    h.exampleAvailable = 0;
    ok = 1;
}
