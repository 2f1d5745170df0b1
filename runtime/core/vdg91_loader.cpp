// vdg91: loading compiled modules from images and host code files.
#include "vdg91_loader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "message_numbers.h"
#include "vdg91_getcode.h"
#include "common_state.h"
#include "opcodes.h"
#include "rt.h"
#include "vdg61_codecache.h"
#include "vdg72_values.h"
#include "vdg90_exchange.h"
#include "vdg92_catalogstmts.h"
#include "vdg94_catalogexec.h"
#include "vin04_messagetexts.h"
#include "vin21_session.h"
#include "vsp40_numconvert.h"
#include "vsp60_bytes.h"

namespace {

// Order 0 stands for this machine's own order, so code that gets its order through here never
// passes 0 on as a swap kind.
constexpr std::uint8_t effectiveOrder(std::uint8_t order) { return order == 0 ? kMachineByteOrder : order; }

// 16-bit values are stored most significant byte first only in order 1.
constexpr bool int2Reversed(std::uint8_t order) { return order == 1; }

// Bytes that are not digits are passed over, so a blank-padded field "  120" gives 120 and a field
// of blanks gives 0. The callers pass at most 10 digits, which cannot overflow 64 bits.
std::int64_t digitsValue(std::span<const std::uint8_t> field)
{
    std::int64_t value = 0;
    for (std::uint8_t c : field)
        if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
    return value;
}

// The bytes are taken as they stand, padding included. The caller must already have checked that
// offset + N bytes exist.
template <std::size_t N>
void copyName(std::span<const std::uint8_t> bytes, std::size_t offset, std::array<char, N>& name)
{
    for (std::size_t i = 0; i < N; ++i) name[i] = static_cast<char>(bytes[offset + i]);
}

// Walks the instructions of a placed module, converting the operand words
// as it reads them and checking that each word it needs lies in the code.
class CodeWalker {
public:
    // entryWord is a 1-based word number. An odd last byte of the code part belongs to no word,
    // because codeLength / 2 drops it.
    CodeWalker(std::span<std::uint8_t> module, std::int32_t codeLength, std::int32_t entryWord, bool swap,
               bool convertChars, std::span<const std::uint8_t, 256> e2a)
        : m_(module)
        , codeLength_(codeLength)
        , words_(codeLength / 2)
        , entry_(entryWord)
        , swap_(swap)
        , chars_(convertChars)
        , e2a_(e2a)
    {
    }

    // Starts at the entry word and lets each instruction tell where the next one begins. The walk
    // ends past the last word or at the first fault, which is handed out only on failure.
    int run(CodeFault& fault)
    {
        std::int32_t w = entry_;
        while (w <= words_ && ok_) w = instruction(w, 0);
        if (!ok_) fault = fault_;
        return ok_ ? kLoadOk : msg::kBadCode;
    }

private:
    static constexpr int kMaxBlockDepth = 16;

    // Keeps the first fault only, since later ones may merely follow from it. The false result
    // lets the operand readers return it directly.
    bool fail(std::int32_t word, std::string_view reason)
    {
        if (ok_) fault_ = CodeFault{word, reason};
        ok_ = false;
        return false;
    }

    // Byte offset of a 1-based word: word 1 is at 0, word 5 at 8.
    std::size_t at(std::int32_t word) const { return static_cast<std::size_t>(word - 1) * 2; }

    // Operand word w of the instruction at `from`, as an integer (converted).
    bool integer(std::int32_t from, std::int32_t w, std::int16_t& value)
    {
        // The fault names the instruction's first word, not the operand word that is missing.
        if (w > words_) return fail(from, "operand words run past the end of the code");
        std::size_t p = at(w);
        // The swap happens in the module itself, so each operand word must be visited exactly
        // once. A second visit would put the foreign order back.
        if (swap_) std::swap(m_[p], m_[p + 1]);
        value = static_cast<std::int16_t>(m_[p] | (m_[p + 1] << 8));
        return true;
    }

    // Checks the bound only and leaves the bytes alone. Asking for the last word of a group is
    // enough, because the words before it then lie in the code too.
    bool raw(std::int32_t from, std::int32_t w)
    {
        if (w > words_) return fail(from, "operand words run past the end of the code");
        return true;
    }

    // The word holds two characters, so its bytes are translated one by one and never swapped.
    bool characters(std::int32_t from, std::int32_t w)
    {
        if (!raw(from, w)) return false;
        if (chars_) {
            std::size_t p = at(w);
            m_[p] = e2a_[m_[p]];
            m_[p + 1] = e2a_[m_[p + 1]];
        }
        return true;
    }

    // The instruction at word w; returns the word after it.
    std::int32_t instruction(std::int32_t w, int depth)
    {
        // Group and sub-operation are single bytes, so they need no conversion. The callers make
        // sure beforehand that w is not beyond the last word.
        std::uint8_t group = m_[at(w)];
        std::uint8_t subop = m_[at(w) + 1];
        std::int16_t v = 0;
        using L = OperandLayout;
        // The layout decides how many words follow and which of them are integers. After a fault
        // the returned word no longer matters, since ok_ stops the loops that would use it.
        switch (opOperandLayout(group, subop)) {
        case L::none: return w + 1;
        case L::int1: integer(w, w + 1, v); return w + 2;
        case L::int2:
            if (integer(w, w + 1, v)) integer(w, w + 2, v);
            return w + 3;
        case L::target:
            // A jump target uses the walker's own word numbers. It must lie from the entry word to
            // the last word, so a jump into the literals or descriptors before the entry is
            // refused.
            if (integer(w, w + 1, v) && (v < entry_ || v > words_))
                fail(w, "jump target outside the module's instructions");
            return w + 2;
        case L::literal:
            if (integer(w, w + 1, v)) {
                // v is the 1-based byte position of the literal's length.
                if (v < 1 || v + 1 > codeLength_) {
                    // Both length bytes must lie in the code. With v = 11 they are at offsets 10
                    // and 11, so the code part needs at least 12 bytes.
                    fail(w, "literal position outside the code part");
                } else {
                    std::size_t p = static_cast<std::size_t>(v - 1);
                    // This length is read without a swap because d61convertcode has already
                    // converted the literal area. The walker must therefore run after that step.
                    // For v = 11 and a length of 4, the literal ends at byte 16.
                    std::int32_t length = m_[p] | (m_[p + 1] << 8);
                    if (v + 1 + length > codeLength_) fail(w, "literal runs past the code part");
                }
            }
            return w + 2;
        // The five operand words are kept byte for byte, and only their presence is checked.
        case L::number: raw(w, w + 5); return w + 6;
        case L::chars: characters(w, w + 1); return w + 2;
        case L::countList: {
            if (!integer(w, w + 1, v)) return w + 2;
            // A negative count would move the walk backwards, so it is refused before it is used.
            if (v < 0) {
                fail(w, "negative operand count");
                return w + 2;
            }
            std::int32_t n = v;
            // With a count of 3 the words w + 2 to w + 4 are converted and the next instruction is
            // at w + 5.
            for (std::int32_t k = 1; k <= n && ok_; ++k) integer(w, w + 1 + k, v);
            return w + 2 + n;
        }
        case L::text:
            // Two integers are converted, while the third operand word stays as it is.
            if (integer(w, w + 1, v) && integer(w, w + 2, v)) raw(w, w + 3);
            return w + 4;
        case L::field: {
            if (!raw(w, w + 3)) return w + 4;
            // The attribute is the first byte of the first operand word. The first three operand
            // words are not swapped, and a fourth, an integer, follows only when the attribute
            // asks for it.
            std::uint8_t attr = m_[at(w + 1)];
            if (!fieldHasPiece(attr)) return w + 4;
            integer(w, w + 4, v);
            return w + 5;
        }
        case L::menu: return menu(w, depth);
        case L::unknown: break;
        }
        // The length of an unknown instruction cannot be told, so the walk cannot go on behind it
        // and the whole module is refused.
        fail(w, "instruction that cannot be converted");
        return w + 1;
    }

    // The layout flag number of a field turned into its set: member 2 (bit
    // value 4) adds the fourth word; 128 and above hold every member.
    static bool fieldHasPiece(std::uint8_t attr) { return attr >= 128 || (attr & kFieldPieceFlag) != 0; }

    // Instructions up to and including the first end-of-block (Control.EndBlock).
    std::int32_t block(std::int32_t from, std::int32_t w, int depth)
    {
        // A menu holds blocks and a block may hold menus, so these methods call each other. The
        // limit allows 16 nested levels and keeps damaged code from exhausting the stack.
        if (depth >= kMaxBlockDepth) {
            fail(from, "menu blocks nested too deeply");
            return w;
        }
        while (ok_) {
            // Tested before the opcode bytes are read, since a block that lacks its end would
            // otherwise run past the code.
            if (w > words_) {
                fail(from, "menu block without its end");
                return w;
            }
            // Decided before w moves on. The end instruction is still walked like any other, so
            // the returned word is the one after it.
            bool end =
                m_[at(w)] == opGroupOf(Op::ControlEndBlock) && m_[at(w) + 1] == opSub(Op::ControlEndBlock);
            w = instruction(w, depth + 1);
            if (end) return w;
        }
        return w;
    }

    // A menu definition: the count of items, then per item its flag words,
    // operands and code blocks.
    std::int32_t menu(std::int32_t w, int depth)
    {
        std::int16_t v = 0;
        // p is the running word while w stays on the menu instruction, so that faults inside the
        // definition name the menu.
        std::int32_t p = w + 1;
        if (!integer(w, p++, v)) return p;
        if (v < 0) {
            fail(w, "negative menu item count");
            return p;
        }
        std::int32_t items = v;
        for (std::int32_t i = 0; i < items && ok_; ++i) {
            if (!integer(w, p++, v)) break;
            // A separator consists of this one word, so the next item begins right behind it.
            if (v == 0) continue; // a separator line
            for (int k = 0; k < 2 && ok_; ++k) {
                // Each of these two words is followed by one more integer only when it is 0. The
                // words 5, 0, 12 are thus 5 alone and then 0 with its operand 12.
                if (integer(w, p++, v) && v == 0) integer(w, p++, v);
            }
            // One word that is not converted stands before the block. It is checked for presence,
            // and the instructions start behind it.
            if (!ok_ || !raw(w, p++)) break;
            p = block(w, p, depth);
            // Two optional blocks follow. A word of 0 announces a block, again with one
            // unconverted word before it; any other value means there is none.
            for (int k = 0; k < 2 && ok_; ++k) {
                if (integer(w, p++, v) && v == 0) {
                    if (!raw(w, p++)) break;
                    p = block(w, p, depth);
                }
            }
        }
        return p;
    }

    // A view of the caller's bytes: the walker converts in place and owns nothing.
    std::span<std::uint8_t> m_;
    std::int32_t codeLength_;
    std::int32_t words_;
    std::int32_t entry_;
    bool swap_;
    bool chars_;
    std::span<const std::uint8_t, 256> e2a_;
    // Once false it stays false, and the loops of the walk test it to stop.
    bool ok_ = true;
    CodeFault fault_;
};

// Adding 7 before the division rounds up: 13 gives 16, and 16 stays 16. The result fits 32 bits
// because d91placemodule has bounded the body before.
std::int32_t roundUp8(std::int64_t n) { return static_cast<std::int32_t>((n + 7) / 8 * 8); }

// The largest module body the loader accepts; code positions are 32-bit.
constexpr std::int64_t kMaxBody = std::int64_t{1} << 30;

} // namespace

// The result is a view, not a copy. With a state it lives as long as that state; without one it
// refers to a static set, which stays valid until the program ends.
std::span<const std::uint8_t, 256> d91ebcdictoascii(const CommonState* state)
{
    static const CodeTables defaults{};
    const CodeTables& tables = state != nullptr ? state->codeTables : defaults;
    return tables.table[CodeTables::kEbcdicToAscii];
}

// offset counts from 0, while the s60 routine counts from 1, hence the + 1. Order 0 is replaced by
// the machine's order first.
std::int32_t d91getint4(std::span<const std::uint8_t> bytes, std::size_t offset, std::uint8_t order)
{
    return s60getint4swap(bytes, static_cast<std::int32_t>(offset) + 1,
                          static_cast<SwapKind>(effectiveOrder(order)), SwapKind::lowFirst);
}

// The counterpart of d91getint4, with the same offsets and the same treatment of order 0.
void d91putint4(std::span<std::uint8_t> bytes, std::size_t offset, std::uint8_t order, std::int32_t value)
{
    s60putint4swap(value, SwapKind::lowFirst, bytes, static_cast<std::int32_t>(offset) + 1,
                   static_cast<SwapKind>(effectiveOrder(order)));
}

// The bytes 01 02 give 258 in order 1 and 513 in the other orders. The caller must make sure that
// offset + 1 is inside the span.
std::int16_t d91getint2(std::span<const std::uint8_t> bytes, std::size_t offset, std::uint8_t order)
{
    std::uint8_t lo = bytes[offset], hi = bytes[offset + 1];
    if (int2Reversed(order)) std::swap(lo, hi);
    return static_cast<std::int16_t>(lo | (hi << 8));
}

// Works on the unsigned form, so that the high byte of a negative value shifts out without its
// sign. d91getint2 with the same order reads the value back.
void d91putint2(std::span<std::uint8_t> bytes, std::size_t offset, std::uint8_t order, std::int16_t value)
{
    auto u = static_cast<std::uint16_t>(value);
    std::uint8_t lo = static_cast<std::uint8_t>(u), hi = static_cast<std::uint8_t>(u >> 8);
    if (int2Reversed(order)) std::swap(lo, hi);
    bytes[offset] = lo;
    bytes[offset + 1] = hi;
}

// The fields are filled before the format and order are judged, so a refused header still shows
// what was read. Only a span shorter than a header leaves it untouched.
int d91readheader(std::span<const std::uint8_t> bytes, ModuleHeader& header)
{
    if (bytes.size() < kModuleHeaderBytes) return msg::kBadCode;
    // The order byte stands behind several integers that depend on it, so it is fetched first.
    std::uint8_t order = bytes[21];
    std::uint8_t from = order == 0 ? kMachineByteOrder : order;
    if (from > 3) from = kMachineByteOrder; // refused below, after the format byte
    header.codeLength = d91getint4(bytes, 0, from);
    header.format = bytes[4];
    header.paramCount = bytes[5];
    header.frameSize = d91getint2(bytes, 6, from);
    header.reserved8 = d91getint4(bytes, 8, from);
    header.literalUnits = static_cast<std::int16_t>(d91getint4(bytes, 12, from));
    header.entryOffset = d91getint4(bytes, 16, from);
    header.charCode = static_cast<char>(bytes[20]);
    // Stored as found, 0 included, so later steps have to resolve 0 to the machine's order
    // themselves.
    header.byteOrder = order;
    header.reserved22 = {bytes[22], bytes[23]};
    header.languageCount = bytes[24];
    header.routineKind = bytes[25];
    header.reserved26 = d91getint2(bytes, 26, from);
    header.reserved28 = {bytes[28], bytes[29], bytes[30], bytes[31]};
    // A wrong format is reported before a bad order byte: bytes that fail both tests give
    // kInvalidObject, not kBadCode.
    if (header.format != kModuleFormat) return msg::kInvalidObject;
    if (order > 3) return msg::kBadCode;
    return kLoadOk;
}

// An entry is a 4-byte start followed by three language letters. The header must have passed
// d91readheader, because its byte order is used here without another check.
int d91readlanguages(std::span<const std::uint8_t> bytes, const ModuleHeader& header,
                     std::span<const std::uint8_t, 256> ebcdicToAscii, LanguageTable& table)
{
    table = LanguageTable{};
    int n = header.languageCount;
    // The count is tested before the loop, since the entries go into a table of fixed size.
    if (n > kMaxLanguageEntries) return msg::kBadCode;
    if (bytes.size() < static_cast<std::size_t>(n) * kLanguageEntryBytes) return msg::kBadCode;
    std::uint8_t from = header.byteOrder == 0 ? kMachineByteOrder : header.byteOrder;
    // The letters are brought into ASCII here, because d91placemodule compares them directly with
    // the language of the run.
    bool ebcdic = header.charCode != kAsciiCharCode;
    for (int k = 0; k < n; ++k) {
        std::size_t p = static_cast<std::size_t>(k) * kLanguageEntryBytes;
        table.entry[k].start = d91getint4(bytes, p, from);
        for (int i = 0; i < 3; ++i) {
            std::uint8_t c = bytes[p + 4 + i];
            table.entry[k].language[i] = static_cast<char>(ebcdic ? ebcdicToAscii[c] : c);
        }
    }
    table.count = n;
    return kLoadOk;
}

// Decides which bytes of the body are kept: the code part and at most one language section. For a
// body of 1000 with sections starting at 601 and 801, the code part is 600 bytes; choosing the
// second section gives start 800, length 200 and a placed length of 800.
int d91placemodule(const ModuleHeader& header, const LanguageTable& table, std::int64_t bodyLength,
                   std::span<const char> language, ModulePlacement& placement)
{
    placement = ModulePlacement{};
    if (bodyLength < 0 || bodyLength > kMaxBody) return msg::kBadCode;
    int n = table.count;
    // Without a language table the header's own code length counts, and the section number stays
    // 0, which later steps test.
    if (n == 0) {
        // A module without code gets its own status, which d91getcode tells apart from damaged
        // code.
        if (header.codeLength <= 0) return msg::kInvalidObject;
        if (header.codeLength > bodyLength) return msg::kBadCode;
        placement.codeLength = header.codeLength;
    } else {
        std::int64_t previous = 1;
        for (int k = 0; k < n; ++k) {
            std::int64_t start = table.entry[k].start;
            // Starts are 1-based and may not decrease. Equal starts, or a start one past the body,
            // describe an empty section and are allowed.
            if (start < previous || start > bodyLength + 1) return msg::kBadCode;
            previous = start;
        }
        // With a table the code part ends where the first section starts, and the length in the
        // header is not consulted.
        placement.codeLength = table.entry[0].start - 1;
        if (placement.codeLength == 0) return msg::kInvalidObject;
        // The first section is the fallback when no entry matches or when the given language has
        // fewer than 3 letters.
        int chosen = 0;
        for (int k = 0; k < n && language.size() >= 3; ++k) {
            if (std::equal(table.entry[k].language.begin(), table.entry[k].language.end(),
                           language.begin())) {
                chosen = k;
                break;
            }
        }
        // A section reaches to the start of the next one, and the last section to the end of the
        // body.
        std::int64_t end = chosen + 1 < n ? table.entry[chosen + 1].start - 1 : bodyLength;
        placement.section = chosen + 1;
        placement.sectionStart = table.entry[chosen].start - 1;
        placement.sectionLength = static_cast<std::int32_t>(end - placement.sectionStart);
    }
    placement.placedLength = roundUp8(std::int64_t{placement.codeLength} + placement.sectionLength);
    return kLoadOk;
}

// Converts in place in a fixed order: literals, descriptors, instructions, string table. A failure
// can leave the module partly converted with its header unchanged, so the bytes must not be used
// then.
int d61convertcode(std::span<std::uint8_t> module, ModuleHeader& header, const ModulePlacement& placement,
                   std::span<const std::uint8_t, 256> ebcdicToAscii, CodeFault& fault)
{
    fault = CodeFault{};
    const std::int32_t codeLength = placement.codeLength;
    if (codeLength <= 0 || placement.sectionLength < 0 ||
        module.size() < static_cast<std::size_t>(codeLength) + placement.sectionLength) {
        fault.reason = "module shorter than its parts";
        return msg::kBadCode;
    }
    std::uint8_t order = header.byteOrder == 0 ? kMachineByteOrder : header.byteOrder;
    // Only the order of 16-bit values matters here. Two different order codes need no swap when
    // both store such values the same way.
    const bool swap = int2Reversed(order) != int2Reversed(kMachineByteOrder);
    const bool chars = header.charCode != kAsciiCharCode;
    const std::int32_t words = codeLength / 2;
    // The header counts words from 0 and the walker from 1. An entry beyond the last word is
    // refused, so at least one instruction word exists.
    const std::int32_t entry = header.entryOffset + 1;
    if (header.entryOffset < 0 || entry > words) {
        fault.reason = "entry outside the code part";
        return msg::kBadCode;
    }
    if (header.literalUnits < 0) {
        fault.reason = "negative literal area size";
        return msg::kBadCode;
    }

    // Swaps at every call, so each position may be passed only once.
    auto int2 = [&](std::size_t p) {
        if (swap) std::swap(module[p], module[p + 1]);
        return static_cast<std::int16_t>(module[p] | (module[p + 1] << 8));
    };
    // Converts the half-open range from..to, and does nothing when the module is already in ASCII.
    auto text = [&](std::size_t from, std::size_t to) {
        if (chars)
            for (std::size_t i = from; i < to; ++i) module[i] = ebcdicToAscii[module[i]];
    };

    // Literal area: items of a length, the characters and a fill byte when odd.
    const std::size_t firstInstruction = static_cast<std::size_t>(entry - 1) * 2;
    // The size is given in units of 8 bytes and is cut off at the first instruction: 5 units with
    // the entry at word 17 give min(40, 32) = 32.
    const std::size_t literalEnd =
        std::min<std::size_t>(static_cast<std::size_t>(header.literalUnits) * 8, firstInstruction);
    for (std::size_t p = 0; p + 2 <= literalEnd;) {
        // Read as unsigned, so that a length above 32767 does not turn negative.
        std::size_t length = static_cast<std::uint16_t>(int2(p));
        // Checked before the characters are touched, since a bad length would let the translation
        // overwrite descriptors or instructions.
        if (p + 2 + length > literalEnd) {
            fault.reason = "literal runs past the literal area";
            return msg::kBadCode;
        }
        text(p + 2, p + 2 + length);
        // Items start at even offsets: a length of 5 advances by 8, a length of 4 by 6.
        p += 2 + length + (length & 1);
    }

    // Descriptor table up to the first instruction.
    if (swap) {
        // A descriptor has 8 bytes. Its last two are a 16-bit value in each case, but bytes 4 and
        // 5 are one only when byte 3 is 0; otherwise they must keep their order.
        for (std::size_t p = literalEnd; p + 8 <= firstInstruction; p += 8) {
            int2(p + 6);
            if (module[p + 3] == 0) int2(p + 4);
        }
    }

    // Instructions.
    CodeWalker walker(module, codeLength, entry, swap, chars, ebcdicToAscii);
    // The walker has already put the word and the reason into fault.
    if (walker.run(fault) != kLoadOk) return msg::kBadCode;

    // String table: blocks of a count, count + 1 offsets and the characters.
    const std::size_t base = static_cast<std::size_t>(codeLength);
    const std::size_t length = static_cast<std::size_t>(placement.sectionLength);
    for (std::size_t b = 0; b + 2 <= length;) {
        std::int16_t count = int2(base + b);
        // A count of 0 or below ends the table, and what follows it in the section is left as it
        // is.
        if (count <= 0) break;
        std::size_t c = static_cast<std::size_t>(count);
        // The count and its count + 1 offsets must fit before they are read; a count of 2 needs 8
        // bytes.
        if (b + 2 + 2 * (c + 1) > length) {
            fault.reason = "string table offsets run past the section";
            return msg::kBadCode;
        }
        // Offsets count from 1 at the start of the block. With a count of 2 the count and three
        // offsets fill 8 bytes, so the characters can begin at 9 at the earliest.
        std::size_t previous = 2 * c + 5; // first position after the offsets
        std::size_t first = 0;
        for (std::size_t i = 0; i <= c; ++i) {
            std::size_t e = static_cast<std::uint16_t>(int2(base + b + 2 + 2 * i));
            // Offsets may not decrease, and the last one may point just behind the section,
            // because it marks the end of the last literal.
            if (e < previous || b + e - 1 > length) {
                fault.reason = "string table literal outside its block";
                return msg::kBadCode;
            }
            if (i == 0) first = e;
            previous = e;
        }
        // The literals lie one behind the other, so one pass from the first offset up to the last
        // covers them all.
        text(base + b + first - 1, base + b + previous - 1);
        // Blocks begin at even offsets, that is at odd 1-based positions. A last offset of 14 is
        // raised to 15 and b advances by 14; 13 stays and b advances by 12.
        std::size_t next = previous % 2 == 0 ? previous + 1 : previous;
        b += next - 1;
    }

    // Set only after the whole conversion has succeeded. With these values a further conversion
    // would neither swap nor translate.
    header.byteOrder = kMachineByteOrder;
    header.charCode = kAsciiCharCode;
    // The code-part length now describes the module as placed: where its
    // string table starts, or with the padding when it has none.
    header.codeLength = placement.section == 0 ? placement.placedLength : placement.codeLength;
    return kLoadOk;
}

// A reader can only move forward, so bytes are skipped by reading them into a scratch buffer. A
// length of 0 or less reads nothing and succeeds.
bool d91skip(const CodeFileReader& read, std::int64_t length)
{
    std::array<std::uint8_t, kCodeFileReadBytes> scratch{};
    while (length > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(length, kCodeFileReadBytes));
        if (!read(std::span(scratch).first(n))) return false;
        length -= static_cast<std::int64_t>(n);
    }
    return true;
}

namespace {

// Splits the request so that no single read exceeds kCodeFileReadBytes. An empty destination
// succeeds without a read.
bool readInto(const CodeFileReader& read, std::span<std::uint8_t> dest)
{
    while (!dest.empty()) {
        std::size_t n = std::min<std::size_t>(dest.size(), kCodeFileReadBytes);
        if (!read(dest.first(n))) return false;
        dest = dest.subspan(n);
    }
    return true;
}

// Room for a module's code in the code cache (d61reserve); the room's
// 1-based position goes to codePosition.
CodeReserve cacheReserve(ExecContext& ec, CodeCache& cache, std::int32_t& codePosition)
{
    // The captures are references, so the result may be used only while the context, the cache and
    // codePosition of the caller exist.
    return [&ec, &cache, &codePosition](std::int32_t n, std::span<std::uint8_t>& room) {
        std::int32_t position = -1;
        std::int16_t reserved = 0;
        d61reserve(ec, n, cache, position, reserved);
        if (reserved != 0) return static_cast<int>(reserved);
        // Positions are 1-based, so the room ends at position - 1 + n. The sum is formed in 64
        // bits so that it cannot overflow before the comparison.
        if (position < 1 || std::int64_t{position} - 1 + n > cache.areaSize) return int{msg::kCodeAreaFull};
        room = std::span(reinterpret_cast<std::uint8_t*>(cache.area) + (position - 1),
                         static_cast<std::size_t>(n));
        // Written only when the room was obtained; until then the callers' -1 stands.
        codePosition = position;
        return kLoadOk;
    };
}

} // namespace

// Reads strictly forward: header, language table, code part, chosen section. On success exactly
// moduleLength bytes have been consumed, so a reader over a code file then stands at the next
// record.
int d91loadmodule(const CodeFileReader& read, std::int64_t moduleLength, std::span<const char> language,
                  std::span<const std::uint8_t, 256> ebcdicToAscii, const CodeReserve& reserve,
                  ModuleHeader& header, ModulePlacement& placement, CodeFault& fault)
{
    fault = CodeFault{};
    header = ModuleHeader{};
    placement = ModulePlacement{};
    std::array<std::uint8_t, kModuleHeaderBytes> head{};
    if (moduleLength < kModuleHeaderBytes || !readInto(read, head)) {
        fault.reason = "module shorter than its header";
        return msg::kBadCode;
    }
    int status = d91readheader(head, header);
    if (status != kLoadOk) return status;

    std::int64_t tableBytes = std::int64_t{header.languageCount} * kLanguageEntryBytes;
    // The count must be checked before the table is read, because the buffer has room for
    // kMaxLanguageEntries entries only.
    if (header.languageCount > kMaxLanguageEntries || moduleLength - kModuleHeaderBytes < tableBytes) {
        fault.reason = "language table larger than the module allows";
        return msg::kBadCode;
    }
    std::array<std::uint8_t, kMaxLanguageEntries * kLanguageEntryBytes> tableBuf{};
    auto tableSpan = std::span(tableBuf).first(static_cast<std::size_t>(tableBytes));
    if (!readInto(read, tableSpan)) {
        fault.reason = "module cut in its language table";
        return msg::kBadCode;
    }
    LanguageTable table;
    status = d91readlanguages(tableSpan, header, ebcdicToAscii, table);
    if (status != kLoadOk) return status;

    std::int64_t bodyLength = moduleLength - kModuleHeaderBytes - tableBytes;
    status = d91placemodule(header, table, bodyLength, language, placement);
    if (status != kLoadOk) {
        // Only damaged code gets a reason; a module without code is reported by its status alone.
        if (status == msg::kBadCode) fault.reason = "section or code part outside the module";
        return status;
    }

    std::span<std::uint8_t> room;
    // Room is requested only after the sizes have been checked, so a module refused earlier takes
    // none from the cache.
    status = reserve(placement.placedLength, room);
    if (status != kLoadOk) return status;
    if (room.size() < static_cast<std::size_t>(placement.placedLength)) {
        fault.reason = "reserved room too small";
        return msg::kBadCode;
    }
    // The reservation may be larger than asked for; the module and its padding use just the placed
    // length.
    room = room.first(static_cast<std::size_t>(placement.placedLength));

    auto code = room.first(static_cast<std::size_t>(placement.codeLength));
    auto section = room.subspan(code.size(), static_cast<std::size_t>(placement.sectionLength));
    // The gap holds the sections before the chosen one, the rest those behind it. For a body of
    // 1000, code of 600 and a section of 200 at 600, the gap is 0 and the rest 200. Without a
    // section the gap is not used.
    std::int64_t gap = std::int64_t{placement.sectionStart} - placement.codeLength;
    std::int64_t rest = bodyLength - (placement.section == 0
                                          ? placement.codeLength
                                          : std::int64_t{placement.sectionStart} + placement.sectionLength);
    // The left-to-right evaluation does the reads in file order: code, gap, section, rest.
    // Reordering the conditions would place the wrong bytes.
    if (!readInto(read, code) ||
        (placement.section != 0 && (!d91skip(read, gap) || !readInto(read, section))) ||
        !d91skip(read, rest)) {
        fault.reason = "module cut before its end";
        return msg::kBadCode;
    }
    // The up to 7 padding bytes are cleared, since the reserved room may still hold earlier
    // contents.
    std::fill(room.begin() + static_cast<std::ptrdiff_t>(code.size() + section.size()), room.end(),
              std::uint8_t{0});
    return d61convertcode(room, header, placement, ebcdicToAscii, fault);
}

// The position is shared, so copies of the reader continue where another one stopped. The bytes
// are not copied and must outlive every copy.
CodeFileReader d91memoryreader(std::span<const std::uint8_t> bytes)
{
    auto position = std::make_shared<std::size_t>(0);
    return [bytes, position](std::span<std::uint8_t> dest) {
        // A request beyond the end delivers nothing, not a partial piece, and moves to the end, so
        // that later reads of one byte or more fail too.
        if (bytes.size() - *position < dest.size()) {
            *position = bytes.size();
            return false;
        }
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(*position), dest.size(), dest.begin());
        *position += dest.size();
        return true;
    };
}

// The image's size serves as the module length, so the image must hold one module and nothing
// before it.
int d91loadimage(std::span<const std::uint8_t> image, std::span<const char> language,
                 std::span<const std::uint8_t, 256> ebcdicToAscii, const CodeReserve& reserve,
                 ModuleHeader& header, ModulePlacement& placement, CodeFault& fault)
{
    return d91loadmodule(d91memoryreader(image), static_cast<std::int64_t>(image.size()), language,
                         ebcdicToAscii, reserve, header, placement, fault);
}

// Fixed layout: a flag byte, two sizes of 10 digits, a count of 4 digits, then three names at
// offsets 25, 43 and 61.
int d91readfileheader(std::span<const std::uint8_t> bytes, CodeFileHeader& header)
{
    header = CodeFileHeader{};
    if (bytes.size() < kCodeFileHeaderBytes) return msg::kFileUnusable;
    // Any character other than a blank sets the flag.
    header.flag = bytes[0] != ' ';
    header.codeSize = digitsValue(bytes.subspan(1, 10));
    header.dataSize = digitsValue(bytes.subspan(11, 10));
    header.moduleCount = static_cast<std::int32_t>(digitsValue(bytes.subspan(21, 4)));
    copyName(bytes, 25, header.owner);
    copyName(bytes, 43, header.program);
    copyName(bytes, 61, header.module);
    return kLoadOk;
}

// The record stands before each module: three names, then the length in 10 digits, 64 bytes up to
// its end.
int d91readrecord(std::span<const std::uint8_t> bytes, CodeFileRecord& record)
{
    record = CodeFileRecord{};
    if (bytes.size() < kCodeFileRecordBytes) return msg::kFileUnusable;
    copyName(bytes, 0, record.owner);
    copyName(bytes, 18, record.program);
    copyName(bytes, 36, record.module);
    // This length covers the module with its header and language table, as d91loadmodule expects
    // it.
    record.length = digitsValue(bytes.subspan(54, 10));
    return kLoadOk;
}

// The reader keeps only the file number; the place in the file is kept by the host file itself.
// Readers made anew for the same number therefore continue one another.
CodeFileReader d91filereader(std::int32_t fileNo)
{
    return [fileNo](std::span<std::uint8_t> dest) {
        std::array<char, 40> text{};
        while (!dest.empty()) {
            // Carries the wanted size in and the size read out, so it is set again for every pass.
            std::int32_t length = static_cast<std::int32_t>(dest.size());
            HostFileResult result = HostFileResult::ok;
            RtFileRead(fileNo, std::span(reinterpret_cast<char*>(dest.data()), dest.size()), length, result,
                       text);
            // A read of no bytes counts as a failure; otherwise the loop would never end at the
            // end of the file.
            if (result != HostFileResult::ok || length <= 0) return false;
            // The host may deliver less than asked, so the loop goes on with what is left. The
            // minimum keeps a larger reported length from running past the buffer.
            dest = dest.subspan(static_cast<std::size_t>(
                std::min<std::int32_t>(length, static_cast<std::int32_t>(dest.size()))));
        }
        return true;
    };
}

// On success the file stays open and the caller closes it with d91closecodefile.
void d91opencodefile(CodeFileHeader& header, std::int32_t& fileNo, std::span<const char> fileName,
                     std::int32_t poolRef, int& status)
{
    header = CodeFileHeader{};
    fileNo = 0;
    HostFileFormat format = HostFileFormat::stream;
    std::int32_t recordLength = 0;
    std::byte* blockPtr = nullptr;
    HostFileResult result = HostFileResult::ok;
    std::array<char, 40> text{};
    RtFileOpen(fileName, HostFileMode::vread, 0, fileNo, format, recordLength, poolRef, 0, blockPtr, result,
               text);
    if (result != HostFileResult::ok) {
        status = msg::kFileUnusable;
        return;
    }
    std::array<std::uint8_t, kCodeFileHeaderBytes> bytes{};
    if (!d91filereader(fileNo)(bytes)) {
        // The file was opened but its header cannot be read, so it is closed here; the caller gets
        // only the status.
        d91closecodefile(fileNo, poolRef);
        status = msg::kFileUnusable;
        return;
    }
    status = d91readfileheader(bytes, header);
}

// The result of closing is not reported, as the signature has no status for it.
void d91closecodefile(std::int32_t fileNo, std::int32_t poolRef)
{
    HostFileResult result = HostFileResult::ok;
    std::array<char, 40> text{};
    RtFileClose(fileNo, 0, poolRef, 0, nullptr, result, text);
}

std::array<char, 3> d91language(const ExecContext& ec)
{
    // The user setting LANGUAGE; ENG when the run has no common state.
    if (ec.commonState == nullptr) return {'E', 'N', 'G'};
    return ec.commonState->settings.language;
}

// key is both input and output: it comes in as the running module and goes out as the module named
// in the record.
void d91loadcodefile(const CodeFileReader& read, ExecContext& ec, CodeCache& cache, bool replace,
                     ModuleKey& key, ModuleHeader& header, std::int32_t& codePosition, std::int32_t& length,
                     std::int16_t& status)
{
    header = ModuleHeader{};
    codePosition = -1;
    length = 0;
    std::array<std::uint8_t, kCodeFileRecordBytes> bytes{};
    CodeFileRecord record;
    if (!read(bytes)) {
        status = msg::kBadCode;
        return;
    }
    // The status can be ignored here, since the buffer has exactly the size the function demands.
    d91readrecord(bytes, record);
    // The comparison has to come before the key is overwritten with the names of the record.
    const bool running =
        key.owner == record.owner && key.program == record.program && key.module == record.module;
    key.owner = record.owner;
    key.program = record.program;
    key.module = record.module;
    if (replace && running) {
        // The running module is not replaced while it runs.
        status = d91skip(read, record.length) ? kLoadSkipped : msg::kBadCode;
        return;
    }
    // The removal comes before the load and is not undone here when the load fails afterwards.
    if (replace) d61removebykey(ec, cache, key);

    const CodeReserve reserve = cacheReserve(ec, cache, codePosition);
    ModulePlacement placement;
    CodeFault fault;
    const std::array<char, 3> language = d91language(ec);
    status = static_cast<std::int16_t>(d91loadmodule(
        read, record.length, language, d91ebcdictoascii(ec.commonState), reserve, header, placement, fault));
    // length stays 0 on failure, though codePosition may already name reserved room. The status,
    // not the position, tells whether a module was loaded.
    if (status == kLoadOk) length = placement.placedLength;
}

void d91loadcodefile(std::int32_t fileNo, ExecContext& ec, CodeCache& cache, bool replace, ModuleKey& key,
                     ModuleHeader& header, std::int32_t& codePosition, std::int32_t& length,
                     std::int16_t& status)
{
    d91loadcodefile(d91filereader(fileNo), ec, cache, replace, key, header, codePosition, length, status);
}

// Loads the modules one after another and enters each into the cache. The first failure ends the
// loop and raises a runtime error; modules entered before it stay.
void d61loadfromfile(ExecContext& ec, RunContext& rc, CodeCache& cache, const CodeFileReader& read,
                     std::int32_t moduleCount, bool replace, std::int16_t& status)
{
    status = kLoadOk;
    bool skipped = false;
    for (std::int32_t i = 0; i < moduleCount; ++i) {
        // The key is set anew for every module, because d91loadcodefile overwrites it with the
        // names of the record.
        ModuleKey key = replace ? rc.currentModule : ModuleKey{};
        ModuleHeader header;
        std::int32_t position = 0;
        std::int32_t length = 0;
        std::int16_t loaded = 0;
        d91loadcodefile(read, ec, cache, replace, key, header, position, length, loaded);
        // A skipped module takes no slot and does not stop the others; it is only remembered for
        // the final status.
        if (loaded == kLoadSkipped) {
            skipped = true;
            continue;
        }
        if (loaded != kLoadOk) {
            status = loaded;
            d72rterror(loaded, ec, rc);
            return;
        }
        // Slots are taken from the high end downwards: a capacity of 100 with 3 used gives index
        // 97. This is worked out after the load, because loading works on the same cache and may
        // remove a module.
        const std::int32_t index = cache.slotCapacity - cache.slotsUsed;
        d61fillslot(cache, ec, rc, key, header, position, index, length);
        // d61makecurrent gives these two values back, but they are not needed here.
        std::int32_t paramCount = 0;
        std::int32_t frameSize = 0;
        d61makecurrent(key, index, rc, paramCount, frameSize, cache);
    }
    // Reached only when no module failed, so a failure status is never replaced by the skip
    // status.
    if (skipped) status = kLoadSkipped;
}

void d61loadfromfile(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t fileNo,
                     std::int32_t moduleCount, bool replace, std::int16_t& status)
{
    d61loadfromfile(ec, rc, cache, d91filereader(fileNo), moduleCount, replace, status);
}

// --- the catalog side ----------------------------------------------------------------

std::int32_t d91linkcheck() { return 204420623; }

void d91subtrans(ExecContext& ec, SubtransKind kind)
{
    std::string_view text;
    switch (kind) {
    case SubtransKind::begin: text = "SUBTRANS BEGIN"; break;
    case SubtransKind::end: text = "SUBTRANS END"; break;
    case SubtransKind::rollback: text = "SUBTRANS ROLLBACK"; break;
    default: s10caseerror("vdg91", __LINE__);
    }
    CommonState& cs = *ec.commonState;
    // The request goes out on the other packet, and the swap at the end restores the first. Both
    // swaps must stay paired, or a statement in progress would lose its packet.
    i21swappacket(cs, 0);
    std::int16_t code = 0;
    for (int tries = 0; tries < kCatalogTries; ++tries) {
        // The packet is rebuilt for every attempt, since the exchange works on the same packet.
        // The loop ends when the exchange reports done, whatever the code; the code is not handed
        // to the caller.
        i21initpacket(cs, PacketKind::Statement);
        i21puttext4k(cs, text, static_cast<std::int32_t>(text.size()));
        if (d90sqlexecute(ec, code)) break;
    }
    i21swappacket(cs, 1);
}

namespace {

constexpr std::int16_t kColumnNull = -11;
// Limits how far a column is read, so that an endless run of pieces cannot use up memory.
constexpr std::size_t kLargestImage = 16 * 1024 * 1024;

// Appends the bytes of the piece whose length and bytes stand at the
// positions of parameters lengthParam and bytesParam of the slot; false for
// a NULL value. pieceLength gives the bytes appended.
bool takePiece(const CommonState& cs, const ParseIdSlot& slot, int lengthParam, int bytesParam,
               std::vector<std::uint8_t>& image, std::int32_t& pieceLength)
{
    pieceLength = 0;
    std::array<std::uint8_t, kDbNumberBytes> number{};
    bool isNull = false;
    // Parameters are numbered from 1, while the positions array starts at 0.
    i21getvalue(cs, kDbNumberBytes, slot.positions[static_cast<std::size_t>(lengthParam - 1)], number,
                isNull);
    if (isNull) return false;
    NumResult result = NumResult::exact;
    s40numtoint4(number, 1, kDbNumberMaxDigits, pieceLength, result);
    // A length that is no usable number is treated as an empty piece, so the resize below never
    // sees a negative size.
    if (result == NumResult::overflow || result == NumResult::invalid || pieceLength < 0) pieceLength = 0;
    // The bytes go straight to the end of the image, at the offset where the earlier pieces stop.
    const std::size_t at = image.size();
    image.resize(at + static_cast<std::size_t>(pieceLength));
    i21getvalueat(cs, pieceLength, slot.positions[static_cast<std::size_t>(bytesParam - 1)],
                  std::span(image).subspan(at), 1, isNull);
    if (isNull) {
        // Takes back the extension, so that the image holds only bytes that were really delivered.
        image.resize(at);
        return false;
    }
    return true;
}

// The OBJ column of the module in the version: the first piece from FREAD
// COLUMN, the rest by READ COLUMN pieces until one comes back short. Status
// 0, 100 (no row), -11 (NULL) or the return code of a failed statement.
std::int16_t readColumn(const ModuleKey& key, const Name18& catalogOwner, ExecContext& ec, char kind,
                        const std::array<char, 4>& version, std::vector<std::uint8_t>& image)
{
    ColumnHandle handle{};
    std::int16_t status = 0;
    // On false there is no open column to read, and the status already says why.
    if (!d94freadobject(key, ec, catalogOwner, handle, kind, version, status)) return status;
    return d91readrest(ec, handle, kSlotFreadColumn, image);
}

} // namespace

// The first piece is taken from the answer still held for freadSlot, so no other statement may use
// that packet between the two steps.
std::int16_t d91readrest(ExecContext& ec, const ColumnHandle& handle, int freadSlot,
                         std::vector<std::uint8_t>& image)
{
    CommonState& cs = *ec.commonState;
    std::int16_t status = 0;
    std::int32_t piece = 0;
    if (!takePiece(cs, d92slot(ec, freadSlot), 9, 11, image, piece)) return kColumnNull;
    // An empty first piece means an empty column: status 0 with an empty image, which d91loadimage
    // then refuses as too short for a header.
    if (piece == 0) return 0;
    while (image.size() < kLargestImage) {
        // The next piece starts one behind the bytes collected so far; after 8000 bytes the
        // position is 8001.
        d94readchunk(ec, handle, static_cast<std::int32_t>(image.size()) + 1, status);
        if (status == 100) return 0;
        if (status != 0) return status;
        if (!takePiece(cs, d92slot(ec, kSlotReadColumn), 4, 5, image, piece)) return kColumnNull;
        // A short piece is the last one. When the column ends exactly on a full piece, one more
        // read is needed, which brings status 100 or an empty piece.
        if (piece < kReadPiece) return 0;
    }
    return msg::kCodeAreaFull;
}

std::int16_t d91readobject(const ModuleKey& key, const Name18& catalogOwner, ExecContext& ec, char kind,
                           const std::array<char, 4>& version, std::vector<std::uint8_t>& image)
{
    constexpr std::array<char, 4> kTest{'T', 'E', 'S', 'T'};
    constexpr std::array<char, 4> kProd{'P', 'R', 'O', 'D'};
    CommonState& cs = *ec.commonState;
    image.clear();
    // The catalog statements run on the second packet, so that a statement
    // in progress keeps the first.
    i21swappacket(cs, 0);
    std::int16_t status = readColumn(key, catalogOwner, ec, kind, version, image);
    // Only a missing row leads to PROD. A NULL column or a failed statement in TEST is returned as
    // it is.
    if (status == 100 && version == kTest) {
        image.clear();
        status = readColumn(key, catalogOwner, ec, kind, kProd, image);
    }
    // Both outcomes pass through here, as an early return above would leave the second packet
    // current.
    i21swappacket(cs, 1);
    return status;
}

void d91getcode(const ModuleKey& key, const Name18& catalogOwner, ExecContext& ec, CodeCache& cache,
                const std::array<char, 4>& version, ModuleHeader& header, std::int32_t& codePosition,
                std::int32_t& length, std::int16_t& status)
{
    header = ModuleHeader{};
    codePosition = -1;
    length = 0;
    std::vector<std::uint8_t> image;
    status = d91readobject(key, catalogOwner, ec, 'C', version, image);
    if (status != 0) {
        // Status 100 is an ordinary answer for the caller to handle. Other codes go through
        // d90checkfatal, which stops the run for the fatal ones.
        if (status != 100) {
            d90checkfatal(ec, {'d', '9', '1', 'g', 'e', 't', 'c', 'o', 'd', 'e', ' ', ' '}, status);
        }
        return;
    }
    const CodeReserve reserve = cacheReserve(ec, cache, codePosition);
    ModulePlacement placement;
    CodeFault fault;
    const int loaded = d91loadimage(image, d91language(ec), d91ebcdictoascii(ec.commonState), reserve, header,
                                    placement, fault);
    // The status stays 0 in this case; format 0 and position -1 are what tell the caller that
    // there is no code.
    if (loaded == msg::kInvalidObject) {
        // A module without code: the code cache reports it.
        header.format = 0;
        codePosition = -1;
        return;
    }
    status = static_cast<std::int16_t>(loaded);
    // length is the placed length with its padding, not the size of the image in the catalog.
    if (status == kLoadOk) length = placement.placedLength;
}
