// vin19: the long-value browser.
#include "vin19_browse.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "korval_wire.h"
#include "message_numbers.h"
#include "rt.h"
#include "screen_access.h"
#include "version.h"
#include "vin03_messages.h"
#include "vin21_session.h"
#include "vin50_screen.h"
#include "vin51_popups.h"
#include "vin52_layoutkeys.h"
#include "vin56_decoration.h"
#include "vin57_keyloop.h"

namespace {

// Shows a long value from the server a page at a time as text or hex, moves through it by key, and
// writes it to a file. longRequest does the server traffic for length, pages, export and close,
// each time on a copy of the descriptor in BrowseState. pageStart is the 1-based place of the
// loaded page in the value, and top the 1-based place of the first shown byte in that page;
// i19move changes them together and i19formatline turns them into offsets. After a failed request
// the failed flag stops page loads and the closing request.
constexpr std::uint8_t kFileKey = 37;

constexpr std::uint8_t kPlainSlot = 0;
constexpr std::uint8_t kInfoSlot = 4;
constexpr std::uint8_t kFrameSlot = 6;
constexpr std::int16_t kTextLine = 64;
constexpr std::int16_t kHexLine = 16;
constexpr std::int16_t kNameLength = 64;

// found is returned apart from the text because a blank line cannot tell a missing message from an
// empty one; setLabel needs it to choose its fallback.
std::array<char, 141> messageText(std::int16_t number, bool& found)
{
    std::array<char, 141> line;
    line.fill(' ');
    MessageStatus status = MessageStatus::NotAvailable;
    i03rawmessage(number, line, status);
    found = status == MessageStatus::Found;
    if (!found) line.fill(' ');
    return line;
}

std::array<char, 141> messageText(std::int16_t number)
{
    bool found = false;
    return messageText(number, found);
}

// Keeps the message for the next draw, which shows it once; a second call before that replaces the
// first.
void setPending(BrowseState& b, std::int16_t number)
{
    b.message = messageText(number);
    b.messagePending = 1;
}

// One kind-29 request with the descriptor in the given state; the reply's
// first descriptor replaces it. A lost connection is reconnected, but the
// request is not repeated: the value belonged to the old server session, so
// the step ends as failed.
bool longRequest(DescriptorHolder& holder, std::uint8_t descrState, std::int32_t valuePosition,
                 std::int16_t length)
{
    CommonState& state = *gCommonState;
    // State and position go into a copy, so a failed request leaves the caller's descriptor as it
    // was.
    DescriptorHolder request = holder;
    request.bytes[kw::kDescrOffState] = descrState;
    kw::PutI32(request.bytes, kw::kDescrOffValuePos, valuePosition);
    i22startgetlong(state, 1);
    i22putdescr(state, request, length);
    SessionStatus status = SessionStatus::Ok;
    i21sendrequest(state, status);
    if (status == SessionStatus::Broken) {
        i21reconnect(state, status);
        return false;
    }
    if (status != SessionStatus::Ok) return false;
    std::int16_t rc = 0;
    std::int16_t errorPosition = 0;
    i21receivereply(state, status, rc, errorPosition);
    if (status != SessionStatus::Ok) {
        i21reconnect(state, status);
        return false;
    }
    if (rc != 0) return false;
    std::int32_t p = 0;
    DescriptorHolder reply = holder;
    // A reply without a readable descriptor is a failure even with rc 0; the holder is replaced
    // after this test.
    if (i22descrcount(state) < 1 || !i22readdescrat(state, reply, p)) return false;
    holder = reply;
    return true;
}

// The states that end the fetching of pieces in i19loadpage and i19writeblocks.
bool finalState(std::uint8_t st)
{
    return st == kw::kLongWhole || st == kw::kLongLast || st == kw::kLongComplete;
}

void closeValue(BrowseState& b)
{
    // After a failure the session may be a new one that does not know this value, so no close is
    // sent.
    if (b.failed == 1) return;
    DescriptorHolder d = b.value;
    longRequest(d, kw::kLongClose, 1, 1);
}

void hexByte(std::uint8_t byte, char* out)
{
    // High half first: 0xA7 gives 'A', then '7'.
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    out[0] = kDigits[byte >> 4];
    out[1] = kDigits[byte & 0x0F];
}

// The step: bytes per line times the body rows but one, at least one line.
std::int32_t step(const BrowseState& b) { return b.bytesPerLine * std::max(1, b.bodyRows - 1); }

void draw(BrowseState& b)
{
    i50cleararea(1, 3, 0);
    WindowTitle title;
    // The offsets follow the title as i19browselong builds it: the caller's title at 0, the
    // release at 8, the browser's own text at 20.
    std::copy_n(b.title.begin(), 8, title.name1.begin());
    std::copy_n(b.title.begin() + 8, 8, title.name2.begin());
    std::copy_n(b.title.begin() + 20, 12, title.field.begin());
    title.title.fill(' ');
    i56drawtitle(0, 1, title);
    i56drawheaders(1, 1);
    for (std::int32_t k = 0; k < b.bodyRows; ++k) {
        const std::array<char, 141> line = i19formatline(b, k);
        const std::int32_t n = std::min<std::int32_t>(b.bodyColumns, 141);
        i50writetext(line, n, ScreenPos{1, 3, 1, static_cast<std::int16_t>(k + 1)},
                     ScreenAttr{kPlainSlot, 0});
    }
    if (b.messagePending == 1) {
        i56writemessage(1, b.message, 141);
        b.messagePending = 0;
    } else {
        i56writemessage(1, b.message, 0);
    }
}

// Asks for the file name in a popup; blank when the user cancelled.
std::array<char, 64> askFileName()
{
    std::array<char, 64> name;
    name.fill(' ');
    ScreenState& s = screenState();
    for (std::uint8_t w = 1; w <= s.windowCount; ++w) i50cleararea(w, 5, 0);
    // The popup stands alone on the screen: the browser's areas come back
    // when it closes.
    const auto areas = s.areaRects;
    for (int a = 2; a <= 5; ++a) areaRect(1, a) = AreaRect{};
    s.drawFrames = 1;
    s.frameAttr = ScreenAttr{kFrameSlot, 0};
    s.popupAnchor = 0;
    s.surroundAttr = ScreenAttr{kPlainSlot, 0};
    PopupSpec spec;
    spec.height = 4;
    spec.width = 66;
    // On a terminal narrower than the box the difference is negative, so the position is held at
    // 1; 80 columns give (80 - 66) / 2 = 7.
    spec.pos = ScreenPos{1, 0, static_cast<std::int16_t>(std::max(1, (s.termInfo.columns - 66) / 2)),
                         static_cast<std::int16_t>(std::max(1, (s.termInfo.rows - 4) / 2))};
    std::uint8_t ok = 0;
    i51openpopup(1, spec, ok);
    if (!ok) {
        // The areas were emptied above and must come back on this path too. The name is still
        // blank, so writeToFile opens nothing.
        s.areaRects = areas;
        return name;
    }
    // Saved whole because the popup replaces the active set; without the restore at the end the
    // browser's own keys would stay switched off.
    const FunctionKeyBlock keys = s.keyBlock;
    s.keyBlock.active = {};
    i52addset(s.keyBlock.active, kKeyEnter);
    i52addset(s.keyBlock.active, kKeyCancel);
    i52addset(s.keyBlock.active, kKeyLeaveAll);
    i52addset(s.keyBlock.active, kKeyEnd);
    i50clearwindow(1, 1);
    const std::array<char, 141> prompt = messageText(msg::kBrowseFileName);
    i50writetext(prompt, 64, ScreenPos{1, 1, 1, 1}, ScreenAttr{kInfoSlot, 0});
    const std::array<char, 64> blank = name;
    i50writetext(blank, kNameLength, ScreenPos{1, 1, 1, 2}, ScreenAttr{kPlainSlot, kFlagInput0});
    ScreenPos cursor{1, 1, 1, 2};
    std::uint8_t key = 0;
    std::uint8_t modified = 0;
    i57readkey(cursor, key, modified);
    // Only ENTER writes: CANCEL, ENDKEY and a lost terminal write nothing.
    if (key == kKeyEnter && s.screenAvailable != 0) {
        InputField field;
        i50readfieldat(ScreenPos{1, 1, 1, 2}, kNameLength, field);
        // The typed text: the field's cells after it (markers included) are
        // not part of the name.
        const auto n = std::clamp<std::int16_t>(field.length, 0, kNameLength);
        std::copy_n(field.text.begin(), n, name.begin());
        // Control characters such as a tab become blanks. The cast keeps characters above 127,
        // which would compare as negative where char is signed.
        std::replace_if(
            name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }, ' ');
    }
    std::uint8_t wasOpen = 0;
    i51closepopup(wasOpen);
    s.areaRects = areas;
    s.keyBlock = keys;
    return name;
}

bool blankName(const std::array<char, 64>& name)
{
    // NULs count as blank, so a name array that was just zeroed is no name either.
    return std::all_of(name.begin(), name.end(), [](char c) { return c == ' ' || c == '\0'; });
}

// Opens the file, writes the value, closes the file: the message of the
// outcome, 0 when the name was blank.
std::int16_t writeToFile(BrowseState& b, const std::array<char, 64>& name)
{
    if (blankName(name)) return 0;
    std::int32_t fileNo = 0;
    HostFileFormat format = HostFileFormat::stream;
    std::int32_t recordLength = 0;
    std::byte* block = nullptr;
    HostFileResult result = HostFileResult::notok;
    std::array<char, 40> text{};
    RtFileOpen(name, HostFileMode::voverwrite, 0, fileNo, format, recordLength, gCommonState->hostFilePool, 1,
               block, result, text);
    if (result != HostFileResult::ok) return msg::kBrowseNotWritten;
    // The file is open from here on, so a failed write still goes on to the close.
    bool ok = i19writeblocks(b, fileNo);
    RtFileClose(fileNo, 0, gCommonState->hostFilePool, 0, block, result, text);
    // A failed close makes the outcome a failure even after good writes, since the data may not
    // have reached the file.
    if (result != HostFileResult::ok) ok = false;
    return ok ? msg::kBrowseWritten : msg::kBrowseNotWritten;
}

// Both sources must fit: the message needs 8 characters from the offset on, and a fallback may
// have at most 8, as the copy does not check the label's size.
void setLabel(std::array<char, 8>& label, const std::array<char, 141>& text, std::size_t from,
              std::string_view fallback, bool found)
{
    label.fill(' ');
    if (found) {
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(from), 8, label.begin());
    } else {
        std::copy(fallback.begin(), fallback.end(), label.begin());
    }
}

} // namespace

std::int32_t i19linkcheck() { return 220961216; }

bool i19displayable(std::uint8_t byte)
{
    // In ASCII this is blank to 'Z', the underscore and 'a' to 'z'. Codes such as '[' (91) and '{'
    // (123), and bytes from 128 up, become dots in i19formatline.
    return (byte >= 32 && byte <= 90) || byte == 95 || (byte >= 97 && byte <= 122);
}

std::int32_t i19parse9(std::span<const char, 9> text)
{
    // Leading blanks are skipped and the first blank after a digit ends the number, so "  120    "
    // gives 120. An all-blank text, or another character met before that end, gives -1. Nine
    // digits reach 999999999 at most, which fits in 32 bits.
    std::int32_t value = 0;
    bool digits = false;
    for (char c : text) {
        if (c == ' ' && !digits) continue;
        if (c < '0' || c > '9') return digits && c == ' ' ? value : -1;
        value = value * 10 + (c - '0');
        digits = true;
    }
    return digits ? value : -1;
}

// Half of n rounded up, plus one: 7 gives 5, 6 gives 4.
std::int32_t i19halfplus(std::int32_t n) { return (n + 1) / 2 + 1; }

void i19setpos(ScreenPos& pos, std::uint8_t window, std::uint8_t area, std::int16_t column, std::int16_t row)
{
    pos = ScreenPos{window, area, column, row};
}

void i19nothing() { }

bool i19readlength(BrowseState& b)
{
    DescriptorHolder d = b.value;
    if (!longRequest(d, kw::kLongComplete, 1, 1)) {
        // Length 0 together with failed makes pages and lines come out empty, so the caller can go
        // on drawing.
        b.failed = 1;
        b.valueLength = 0;
        return false;
    }
    // The reply carries the position just after the value: 5001 means 5000 bytes.
    b.valueLength = std::max(0, kw::GetI32(d.bytes, kw::kDescrOffValuePos) - 1);
    return true;
}

void i19loadpage(BrowseState& b)
{
    // Cleared first, so an early return shows no bytes instead of the old page under a new
    // pageStart.
    b.pageLoaded = 0;
    if (b.failed == 1) return;
    // The bytes from pageStart to the end of the value, at most one page; 0 for an empty value,
    // which then sends no request.
    const std::int32_t wanted = std::clamp(b.valueLength - (b.pageStart - 1), 0, kBrowsePageSize);
    DescriptorHolder d = b.value;
    std::int32_t position = 1;
    std::int32_t valuePosition = b.pageStart;
    std::uint8_t st = kw::kLongMore;
    // Each piece must make progress, and no more than the value's rest is read.
    while (position - 1 < wanted && !finalState(st)) {
        const auto ask = static_cast<std::int16_t>(kBrowsePageSize - (position - 1));
        if (!longRequest(d, kw::kLongMore, valuePosition, ask)) {
            // Bytes from earlier pieces stay in the page and are still shown.
            b.failed = 1;
            break;
        }
        st = i22descrstate(d);
        const std::int32_t before = position;
        if (!i22copydata(*gCommonState, d, b.page, position)) break;
        if (position <= before) break;
        valuePosition += position - before;
        st = i22descrstate(d);
    }
    b.pageLoaded = std::clamp(position - 1, 0, kBrowsePageSize);
}

std::array<char, 141> i19formatline(const BrowseState& b, std::int32_t k)
{
    std::array<char, 141> line;
    line.fill(' ');
    const std::int32_t at = b.top + k * b.bytesPerLine; // page position
    // Both places count from 1, hence the 2: pageStart 609 with page position 17 is offset 624.
    const std::int32_t offset = at + b.pageStart - 2;   // 0-based in the value
    if (at < 1 || offset >= b.valueLength || at > b.pageLoaded) return line;
    // The last line may be short: of 40 bytes in hex, line k = 2 starts at offset 32 and shows 8.
    const std::int32_t n =
        std::min({static_cast<std::int32_t>(b.bytesPerLine), b.valueLength - offset, b.pageLoaded - at + 1});
    auto byteAt = [&](std::int32_t i) { return b.page[static_cast<std::size_t>(at - 1 + i)]; };
    if (b.textMode == 1) {
        const std::string digits = std::to_string(offset);
        // Text mode pads the offset to ten decimal digits, 128 becoming 0000000128. The characters
        // run from index 14 to 77 at most.
        const std::string ten = std::string(10 - std::min<std::size_t>(10, digits.size()), '0') + digits;
        std::copy(ten.begin(), ten.end(), line.begin() + 1);
        for (std::int32_t i = 0; i < n; ++i) {
            const std::uint8_t c = byteAt(i);
            line[static_cast<std::size_t>(14 + i)] = i19displayable(c) ? static_cast<char>(c) : '.';
        }
    } else {
        // Hex mode writes the offset as four bytes, highest first: 304 becomes 00000130.
        for (int d = 0; d < 4; ++d) {
            hexByte(static_cast<std::uint8_t>((static_cast<std::uint32_t>(offset) >> (24 - 8 * d)) & 0xFF),
                    line.data() + 1 + 2 * d);
        }
        for (std::int32_t i = 0; i < n; ++i) {
            const std::uint8_t c = byteAt(i);
            // A byte takes three places, so sixteen of them end at index 58, clear of the
            // characters that start at 62.
            hexByte(c, line.data() + 12 + 3 * i);
            line[static_cast<std::size_t>(62 + i)] = i19displayable(c) ? static_cast<char>(c) : '.';
        }
    }
    return line;
}

bool i19writeblocks(BrowseState& b, std::int32_t fileNo)
{
    std::array<std::uint8_t, kExportBlock> block{};
    std::int32_t valuePosition = 1;
    // Every block must make progress; no more blocks than the value needs.
    for (;;) {
        // A block starts from the original descriptor; the place in the value is carried by
        // valuePosition, not by an earlier reply.
        DescriptorHolder d = b.value;
        std::int32_t position = 1;
        std::uint8_t st = kw::kLongNew;
        std::uint8_t request = kw::kLongNew;
        while (position - 1 < kExportBlock) {
            const auto ask = static_cast<std::int16_t>(kExportBlock - (position - 1));
            if (!longRequest(d, request, valuePosition + position - 1, ask)) {
                // Recorded in the browser's state too: later moves then load no page, and
                // closeValue sends nothing.
                b.failed = 1;
                return false;
            }
            request = kw::kLongNew;
            st = i22descrstate(d);
            const std::int32_t before = position;
            if (!i22copydata(*gCommonState, d, block, position)) return false;
            // Holds n at kExportBlock or less, so the write below stays inside the block.
            position = std::min(position, kExportBlock + 1);
            if (position <= before || finalState(st)) break;
        }
        const std::int32_t n = position - 1;
        if (n > 0) {
            HostFileResult result = HostFileResult::notok;
            std::array<char, 40> text{};
            RtFileWrite(fileNo,
                        std::span<const char>(reinterpret_cast<const char*>(block.data()),
                                              static_cast<std::size_t>(n)),
                        result, text);
            if (result != HostFileResult::ok) return false;
        }
        valuePosition += n;
        if (st == kw::kLongWhole || st == kw::kLongLast || n == 0) return true;
        // A second test for the end, by length. It is skipped for 0, which is also the length left
        // behind when it could not be read.
        if (b.valueLength > 0 && valuePosition > b.valueLength) return true;
    }
}

void i19move(BrowseState& b, std::uint8_t key)
{
    // With 20 body rows a step is 16 * 19 = 304 bytes in hex and 64 * 19 = 1216 in text, so the
    // last line of one screen is the first of the next.
    const std::int32_t s = step(b);
    const std::int32_t bpl = b.bytesPerLine;
    const std::int32_t length = b.valueLength;
    switch (key) {
    case kKeyF4:
        b.pageStart = 1;
        b.top = 1;
        i19loadpage(b);
        return;
    case kKeyF5: {
        // The last screen: the first byte shown starts the value's last
        // (partial) step; the page is loaded at or before it.
        const std::int32_t rest = length % s == 0 ? s : length % s;
        // 5000 bytes with s 304 leave a rest of 136, so first is 4864. An exact multiple takes a
        // whole step as its rest, and an empty value is held at 0.
        const std::int32_t first = std::max(0, length - rest); // 0-based
        std::int32_t start = length - length % kBrowsePageSize;
        if (start == 0) start = 1;
        // The last step may begin before the last page boundary. The page then moves back so that
        // it ends at the value's last byte, or starts at 1 for a short value.
        if (start - 1 > first) start = std::max(1, length - kBrowsePageSize + 1);
        b.pageStart = start;
        // Turns the offset back into a place in the page: start 1 and first 4864 give top 4865.
        b.top = std::max(1, first - (start - 1) + 1);
        i19loadpage(b);
        return;
    }
    case kKeyDown:
        // With two or more body rows the screen shows one line more than a step, so the bytes this
        // limit leaves out are already visible. From pageStart 1 and top 1 with s 304, a length of
        // 306 stays and 307 moves on.
        if (b.pageStart + b.top + s >= length) {
            setPending(b, msg::kBrowseAtEnd);
        } else if (b.top + 2 * s + bpl - 1 > kBrowsePageSize) {
            // The next screen would read past the loaded page.
            b.pageStart = b.pageStart + b.top + s - 1;
            // pageStart has taken over the old top, so the first byte shown is the one a plain
            // step would give: pageStart 1 and top 305 with s 304 become 609 and 1.
            b.top = 1;
            i19loadpage(b);
        } else {
            b.top += s;
        }
        return;
    case kKeyUp:
        if (b.top <= 1 && b.pageStart == 1) {
            setPending(b, msg::kBrowseAtTop);
        } else if (b.top - s >= 1) {
            b.top -= s;
        } else if (b.pageStart == 1) {
            // Less than a step is left above, so the move stops at the value's first byte.
            b.top = 1;
        } else {
            // Chooses a page that ends just past the present top line, so further steps up can do
            // without a load. Together start and top still name the byte one step back.
            std::int32_t start = b.pageStart + bpl + b.top - kBrowsePageSize;
            std::int32_t top = kBrowsePageSize - bpl - s;
            if (start < 1) {
                // What start gains, top loses, which keeps the shown byte the same: from pageStart
                // 609 and top 1 with s 304 and bpl 16, a start held at 1 gives top 305.
                top -= 1 - start;
                start = 1;
            }
            b.pageStart = start;
            b.top = std::max(1, top);
            i19loadpage(b);
        }
        return;
    default: return;
    }
}

void i19browselong(const DescriptorHolder& value, const std::array<char, 8>& title, std::uint8_t textMode,
                   std::uint8_t& abandoned, std::uint8_t& ok)
{
    ok = 1;
    abandoned = 0;
    if (screenBatch()) return;
    ScreenState& s = screenState();
    // A full copy, because labels, active keys and layout are changed below; it is handed to
    // restoreToolScreen at the end.
    const ScreenState saved = s;
    s.popupFramed = 0;
    auto b = std::make_unique<BrowseState>();
    b->value = value;
    b->title.fill(' ');
    std::copy(title.begin(), title.end(), b->title.begin());
    versioncopy(VersionField::release, std::span<char>(b->title).subspan(8, 8));
    std::copy_n(messageText(msg::kBrowseTitle).begin(), 12, b->title.begin() + 20);
    b->textMode = textMode == 1 ? 1 : 0;
    b->bytesPerLine = b->textMode == 1 ? kTextLine : kHexLine;
    b->message.fill(' ');
    i57resetoptions();
    i51setlayout(1, 0, 1);
    // Must follow the layout and precede the first draw, since draw and step count in bodyRows.
    i51areasize(3, b->bodyRows, b->bodyColumns);
    i50clearscreen(1);
    // The result is not tested: after a failure the loop still runs, with an empty body, until the
    // user leaves.
    i19readlength(*b);
    b->top = 1;
    b->pageStart = 1;
    bool found = false;
    const std::array<char, 141> labels = messageText(msg::kBrowseKeyLabels, found);
    FunctionKeyBlock& keys = s.keyBlock;
    for (auto& l : keys.labels) l.fill(' ');
    setLabel(keys.labels[kKeyF9], labels, 0, "END", found);
    setLabel(keys.labels[kKeyF2], labels, 32, "HEX/ASC", found);
    setLabel(keys.labels[kKeyF7], labels, 48, "FILE", found);
    setLabel(keys.labels[kKeyF4], labels, 56, "TOP", found);
    setLabel(keys.labels[kKeyF5], labels, 64, "BOTTOM", found);
    keys.active = {};
    for (std::uint8_t c :
         {kKeyF2, kKeyF4, kKeyF5, kKeyF7, kKeyF9, kKeyUp, kKeyDown, kKeyEnd, kFileKey, kKeyLeaveAll}) {
        i52addset(keys.active, c);
    }
    i19loadpage(*b);
    for (;;) {
        draw(*b);
        i52drawkeyline(kKeyCancel, 0);
        ScreenPos cursor{1, 3, 1, 1};
        std::uint8_t key = 0;
        std::uint8_t modified = 0;
        i57readkey(cursor, key, modified);
        // A lost terminal counts as leaving everything: the caller sees abandoned 1, and the key
        // is not acted on.
        if (s.screenAvailable == 0 || key == kKeyLeaveAll) {
            b->abandoned = 1;
            break;
        }
        if (key == kKeyF9 || key == kKeyEnd) break;
        if (key == kKeyF2) {
            // pageStart and top stay, so the other mode begins with the same byte.
            b->textMode = b->textMode == 1 ? 0 : 1;
            b->bytesPerLine = b->textMode == 1 ? kTextLine : kHexLine;
        } else if (key == kKeyF7 || key == kFileKey) {
            const std::array<char, 64> name = askFileName();
            const std::int16_t outcome = writeToFile(*b, name);
            if (outcome != 0) setPending(*b, outcome);
        } else {
            i19move(*b, key);
        }
    }
    // Each way out of the loop comes through here, so the value is closed before the screen is put
    // back.
    closeValue(*b);
    abandoned = b->abandoned;
    restoreToolScreen(saved);
}

void i19longtofile(const DescriptorHolder& value, const std::array<char, 64>& fileName, std::uint8_t& ok)
{
    ok = 0;
    auto b = std::make_unique<BrowseState>();
    b->value = value;
    // The length is read before the file is opened, so a value that cannot be reached does not
    // overwrite an existing file.
    if (!blankName(fileName) && i19readlength(*b))
        ok = writeToFile(*b, fileName) == msg::kBrowseWritten ? 1 : 0;
    // Runs for a blank name as well, so the value is given up on that path too.
    closeValue(*b);
}
