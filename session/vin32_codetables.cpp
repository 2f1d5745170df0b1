// vin32: the session's character code and its translation tables.
#include "vin32_codetables.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "korval_wire.h"
#include "rt.h"
#include "vin21_session.h"
#include "vsp20_translate.h"

namespace {

// Changes case, converts between character codes, repairs cut double-byte sections and expands
// tabs, and loads the tables that this work rests on. Text case changes and code conversions
// choose up to three tables and hand them to moveAndTranslate, which copies first and then
// translates the destination in place. i32loadcodetables fills the tables of a CommonState from a
// server row by way of i32taketables; the other functions work on just the tables and bytes they
// are given. Text positions are 1-based, while table and array indexes start at 0.
constexpr int kTableBytes = 256;
// Size of the work buffer in i32expandtabs; expanded output beyond it is dropped.
constexpr int kTabWork = 4096;

bool isServerCode(std::uint8_t type) { return type >= kCodeServerFirst; }

const CodeTable& tableOf(const CodeTables& t, int which) { return t.table[static_cast<std::size_t>(which)]; }

// Translates count bytes of an area in place from position pos (1-based).
void translateInPlace(const CodeTable& table, ByteArea area, std::int32_t pos, std::int32_t count)
{
    s20translate(table, area, pos, area, pos, count);
}

// The range lies inside the area (count >= 0, pos >= 1).
bool rangeInside(std::size_t size, std::int32_t pos, std::int32_t count)
{
    // Added in 64 bits so that a large position cannot overflow. With size 10, position 8 and
    // count 3 end at 10 and pass, while count 4 ends at 11 and fails.
    return static_cast<std::int64_t>(pos) + count - 1 <= static_cast<std::int64_t>(size);
}

// Up to three tables applied one after the other; null entries are skipped.
using TableSteps = std::array<const CodeTable*, 3>;

// Moves the source range to the destination with the checked move, then runs
// the tables over the destination in order.
void moveAndTranslate(ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
                      std::int32_t count, const TableSteps& steps)
{
    // The copy comes first so that the tables touch the destination alone; the source changes only
    // where the two ranges overlap.
    s10mv(source, sourcePos, dest, destPos, count, MoveName::s10mv9);
    for (const CodeTable* t : steps) {
        // Each table reads what the one before it wrote, so the order of the steps is part of the
        // conversion.
        if (t != nullptr) translateInPlace(*t, dest, destPos, count);
    }
}

std::uint8_t changeCase(std::uint8_t codeType, const CodeTables& t, int caseTable, std::uint8_t c)
{
    const CodeTable& cases = tableOf(t, caseTable);
    if (codeType < kCodeNoConversion) return cases[c];
    // Read from the inside out: code to ASCII, case table, ASCII back to code. A character that
    // the case table leaves alone still makes the round trip, so it comes back unchanged only
    // where the two code tables undo each other.
    return tableOf(t, CodeTables::kAsciiToCode)[cases[tableOf(t, CodeTables::kCodeToAscii)[c]]];
}

void caseText(std::uint8_t codeType, const CodeTables& t, int caseTable, ConstByteArea source,
              std::int32_t sourcePos, ByteArea dest, std::int32_t destPos, std::int32_t count)
{
    // Tested before the exit for a zero count, so a bad position aborts even when nothing would be
    // written. The signs come first because rangeInside relies on them. A zero count one position
    // past the end still passes.
    if (count < 0 || sourcePos < 1 || destPos < 1 || !rangeInside(source.size(), sourcePos, count) ||
        !rangeInside(dest.size(), destPos, count)) {
        RtAbort();
    }
    if (count == 0) return;
    const CodeTable& cases = tableOf(t, caseTable);
    // The same choice as in changeCase, so that a text and its single characters come out alike.
    if (codeType < kCodeNoConversion) {
        moveAndTranslate(source, sourcePos, dest, destPos, count, {&cases, nullptr, nullptr});
    } else {
        moveAndTranslate(
            source, sourcePos, dest, destPos, count,
            {&tableOf(t, CodeTables::kCodeToAscii), &cases, &tableOf(t, CodeTables::kAsciiToCode)});
    }
}

// First position after `start` (1-based, start 0 for the whole text) up to n
// that holds the byte; n + 1 when there is none.
std::int32_t findAfter(ByteArea text, std::int32_t start, std::int32_t n, std::uint8_t b)
{
    for (std::int32_t p = start + 1; p <= n; ++p) {
        if (text[p - 1] == b) return p;
    }
    // One past the end lets i32fixshiftpairs compare positions directly: a missing byte sorts
    // after every byte that was found.
    return n + 1;
}

} // namespace

std::int32_t i32linkcheck() { return 219120707; }

std::uint8_t i32hostcodetype() { return kCodeAscii; }

void i32casetables(CodeTables& tables)
{
    // A fresh CodeTables supplies the defaults. Only the two case tables are copied, so the
    // conversion tables already in place survive.
    const CodeTables defaults;
    tables.table[CodeTables::kToLower] = defaults.table[CodeTables::kToLower];
    tables.table[CodeTables::kToUpper] = defaults.table[CodeTables::kToUpper];
}

void i32loadcodetables(CommonState& state)
{
    // Done before any exchange, so that the default case tables stand when the loading ends early.
    i32casetables(state.codeTables);
    // The decision is kept in a variable so that the call at the end undoes only a swap made here,
    // not one that was already in effect.
    const bool swap = state.packetSwapped == 0;
    if (swap) i21swappacket(state, 0);

    SessionStatus status = SessionStatus::Ok;
    std::int16_t returnCode = 0;
    std::int16_t errorPos = 0;
    auto exchange = [&] { i21exchange(state, status, returnCode, errorPos); };
    // Being a lambda, each early return leaves just the loading and still reaches the swap back at
    // the end.
    auto load = [&] {
        i21initpacket(state, PacketKind::Service);
        exchange();
        // Only these two states lead to a reconnect. It is handed the same status variable, so the
        // test after it serves both a good first exchange and a reconnect.
        if (status == SessionStatus::Broken || status == SessionStatus::ReconnectNeeded) {
            i21reconnect(state, status);
        }
        if (status != SessionStatus::Ok) return;

        constexpr std::string_view kShow = "SHOW (SYSRES_VIN32      ) VALUES   ";
        i21initpacket(state, PacketKind::Statement);
        i21puttext4k(state, kShow, static_cast<std::int32_t>(kShow.size()));
        exchange();
        if (status != SessionStatus::Ok) return;

        constexpr std::string_view kFetch = "FETCH     SYSRES_VIN32      ";
        i21initpacket(state, PacketKind::Statement);
        i21puttext4k(state, kFetch, static_cast<std::int32_t>(kFetch.size()));
        exchange();
        // Unlike after the SHOW, the return code must be 0 as well, because the row is read from
        // the reply next.
        if (status != SessionStatus::Ok || returnCode != 0) return;

        // The row: the result count, the column's defined byte, the tables.
        i21skipresultcount(state);
        const auto all = state.current().all();
        const int readPos = kw::GetI16(all, kw::kOffTextLength);
        const int unread = kw::GetI16(all, kw::kOffDataLength);
        const auto body = state.current().body();
        // At least the defined byte must be unread and readPos must lie inside the body; otherwise
        // the subtractions below would go under zero.
        if (readPos < 0 || unread < 1 || readPos >= static_cast<int>(body.size())) return;
        // The count in the packet is capped by the bytes that the body really has after readPos.
        const auto available = std::min<std::size_t>(static_cast<std::size_t>(unread),
                                                     body.size() - static_cast<std::size_t>(readPos));
        // Skips the defined byte. With readPos 20 and 1,025 bytes available, the row starts at
        // offset 21 and holds 1,024 bytes, which is four whole tables.
        i32taketables(state.codeType, state.codeTables,
                      body.subspan(static_cast<std::size_t>(readPos) + 1, available - 1));
    };
    load();
    if (swap) i21swappacket(state, 1);
}

void i32taketables(std::uint8_t codeType, CodeTables& tables, ConstByteArea row)
{
    const std::size_t wanted = isServerCode(codeType) ? 6 : 4;
    // The division drops an incomplete table: a row of 1,100 bytes gives 4, and the last 76 bytes
    // are ignored.
    const std::size_t present = std::min(wanted, row.size() / kTableBytes);
    for (std::size_t i = 0; i < present; ++i) {
        std::copy_n(row.begin() + static_cast<std::ptrdiff_t>(i * kTableBytes), kTableBytes,
                    tables.table[i].begin());
    }
}

std::uint8_t i32upperchar(std::uint8_t codeType, const CodeTables& tables, std::uint8_t c)
{
    return changeCase(codeType, tables, CodeTables::kToUpper, c);
}

std::uint8_t i32lowerchar(std::uint8_t codeType, const CodeTables& tables, std::uint8_t c)
{
    return changeCase(codeType, tables, CodeTables::kToLower, c);
}

bool i32islower(std::uint8_t codeType, const CodeTables& tables, std::uint8_t c)
{
    // Decided by the mapping, not by a range of codes, so the answer follows the loaded tables.
    return i32upperchar(codeType, tables, c) != c;
}

bool i32isupper(std::uint8_t codeType, const CodeTables& tables, std::uint8_t c)
{
    return i32lowerchar(codeType, tables, c) != c;
}

void i32uppertext(std::uint8_t codeType, const CodeTables& tables, ConstByteArea source,
                  std::int32_t sourcePos, ByteArea dest, std::int32_t destPos, std::int32_t count)
{
    caseText(codeType, tables, CodeTables::kToUpper, source, sourcePos, dest, destPos, count);
}

void i32lowertext(std::uint8_t codeType, const CodeTables& tables, ConstByteArea source,
                  std::int32_t sourcePos, ByteArea dest, std::int32_t destPos, std::int32_t count)
{
    caseText(codeType, tables, CodeTables::kToLower, source, sourcePos, dest, destPos, count);
}

std::int32_t i32convertcode(const CodeTables& tables, std::uint8_t from, std::uint8_t to,
                            ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
                            std::int32_t count)
{
    const CodeTable& a2e = tableOf(tables, CodeTables::kAsciiToEbcdic);
    const CodeTable& e2a = tableOf(tables, CodeTables::kEbcdicToAscii);
    const CodeTable& c2a = tableOf(tables, CodeTables::kCodeToAscii);
    const CodeTable& a2c = tableOf(tables, CodeTables::kAsciiToCode);

    TableSteps steps{};
    // Tested first so that two equal server codes are copied; further down they would end in the
    // -1 branch.
    if (from == to || from == kCodeNoConversion || to == kCodeNoConversion) {
        // a plain copy
    } else if (from == kCodeAscii && to == kCodeEbcdic) {
        steps = {&a2e, nullptr, nullptr};
    } else if (from == kCodeEbcdic && to == kCodeAscii) {
        steps = {&e2a, nullptr, nullptr};
    } else if (isServerCode(from) && to == kCodeAscii) {
        steps = {&c2a, nullptr, nullptr};
    } else if (from == kCodeAscii && isServerCode(to)) {
        steps = {&a2c, nullptr, nullptr};
    } else if (isServerCode(from) && to == kCodeEbcdic) {
        // No table leads straight from a server code to EBCDIC, so ASCII is the step between; the
        // opposite direction below does the same.
        steps = {&c2a, &a2e, nullptr};
    } else if (from == kCodeEbcdic && isServerCode(to)) {
        steps = {&e2a, &a2c, nullptr};
    } else {
        return -1; // two different server codes
    }
    // A count of 0 or less moves nothing and still reports success.
    if (count > 0) moveAndTranslate(source, sourcePos, dest, destPos, count, steps);
    return 0;
}

bool i32isidentchar(std::uint8_t c, bool doubleByteMode, std::uint8_t shiftOut)
{
    if (c >= 'A' && c <= 'Z') return true;
    // The gap at 215 is the Latin-1 multiplication sign, which is not a letter.
    if ((c >= 192 && c <= 214) || (c >= 216 && c <= 222)) return true;
    if (c == '#' || c == '$' || c == '@' || c == '"') return true;
    return doubleByteMode && c == shiftOut;
}

void i32fixshiftpairs(ByteArea text, std::int32_t length, std::uint8_t shiftOut, std::uint8_t shiftIn)
{
    const auto n =
        static_cast<std::int32_t>(std::min<std::int64_t>(length, static_cast<std::int64_t>(text.size())));
    // Also catches a negative length; the repairs below write to position 1 and need at least one
    // byte.
    if (n < 1) return;
    auto at = [&](std::int32_t p) -> unsigned char& { return text[static_cast<std::size_t>(p - 1)]; };

    std::int32_t so = findAfter(text, 0, n, shiftOut);
    std::int32_t si = findAfter(text, 0, n, shiftIn);
    // A shift-in ahead of any shift-out means that the cut took the opening byte. When both are
    // missing, both positions are n + 1, and this block, the loop and the closing step are all
    // passed over.
    if (si < so) {
        // The text begins inside a section: open it so that the pairs stay whole.
        if (si == 1) {
            // Nothing of the section is left but its shift-in, so it becomes a blank.
            at(1) = ' ';
        } else if (si == 2) {
            at(1) = shiftOut;
        } else if (si % 2 == 1) {
            // An even number of bytes stands before the shift-in, so they are whole pairs and one
            // pair must give way to the shift-out. With si 5, positions 1 and 2 become blank and
            // shift-out, and the pair at 3 and 4 stays.
            at(1) = ' ';
            at(2) = shiftOut;
        } else {
            // An odd number of bytes means that position 1 is the second half of a cut pair and
            // can be replaced. With si 4, the pair at 2 and 3 stays.
            at(1) = shiftOut;
        }
        const std::int32_t from = si;
        so = findAfter(text, from, n, shiftOut);
        si = findAfter(text, from, n, shiftIn);
    }
    // Steps over complete sections. It ends once either byte is missing, so a shift-out still
    // found then has no shift-in after it.
    while (so <= n && si <= n) {
        const std::int32_t from = si;
        so = findAfter(text, from, n, shiftOut);
        si = findAfter(text, from, n, shiftIn);
    }
    if (so < si) {
        // The text ends inside a section: close it.
        if (so == n) {
            // The shift-out is the last byte and opens nothing, so it is blanked.
            at(n) = ' ';
        } else if ((n - so) % 2 == 1) {
            // The last byte is the first half of a cut pair. With so 3 and n 8, the pairs at 4 and
            // 6 stay and position 8 becomes the shift-in.
            at(n) = shiftIn;
        } else {
            // The pairs are whole, so the last one is given up for the shift-in and a blank. With
            // so 3 and n 7, the pair at 4 stays.
            at(n - 1) = shiftIn;
            at(n) = ' ';
        }
    }
}

void i32expandtabs(std::uint8_t codeType, std::int32_t maxLength, ByteArea text, std::int32_t& length)
{
    // A byte compares as 0 to 255, so -1 matches none and other code types keep their text as it
    // is.
    const int tab = codeType == kCodeAscii ? 9 : codeType == kCodeEbcdic ? 5 : -1;
    // Expansion goes to a separate buffer because growing the text in place would overwrite bytes
    // not yet read.
    std::array<unsigned char, kTabWork> work{};
    const auto n =
        static_cast<std::int32_t>(std::min<std::int64_t>(length, static_cast<std::int64_t>(text.size())));
    std::int32_t out = 0;
    for (std::int32_t i = 0; i < n && out < kTabWork; ++i) {
        const unsigned char c = text[static_cast<std::size_t>(i)];
        if (c == tab) {
            // A tab gives at least one blank: from column 3 the stop is 8, five blanks; from
            // column 8 it is 16, a full eight.
            const std::int32_t stop = std::min(kTabWork, (out / 8 + 1) * 8);
            std::fill(work.begin() + out, work.begin() + stop, ' ');
            out = stop;
        } else {
            work[static_cast<std::size_t>(out++)] = c;
        }
    }
    std::int32_t result = std::min(out, maxLength);
    if (result < 1) result = 0;
    // The result can be longer than the text was, so the area needs room for it beyond the old
    // length.
    s10mv(work, 1, text, 1, result, MoveName::s10mv9);
    length = result;
}
