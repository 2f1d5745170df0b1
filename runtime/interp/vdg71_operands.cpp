// vdg71: operand instructions (groups 0, 1 and 9) and their services.
#include "vdg71_operands.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "message_numbers.h"
#include "opcodes.h"
#include "rt.h"
#include "vdg57_debughooks.h"
#include "vdg60_loop.h"
#include "vdg61_codecache.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg80_builtins.h"
#include "vsp10_moves.h"
#include "vsp41_tonumber.h"
#include "vsp44_numparse.h"

namespace {

// 3.14159265358979323, 18 digits.
constexpr DbNumber kPi{{0xC1, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97, 0x93, 0x23}};

// The type is preset to null, so that is the answer wherever d70info leaves it untouched.
BlockType typeOf(const WorkHeap& heap, Handle h)
{
    std::int32_t length = 0;
    BlockType type = BlockType::null;
    d70info(heap, h, length, type);
    return type;
}

// Pushes a handle the caller owns; released when the push fails.
void pushOwned(ExecContext& ec, RunContext& rc, Handle h)
{
    // A successful push hands the reference over to the stack. On failure it is still held here
    // and has to be given back, or the block would stay allocated.
    if (!d72pushvalue(ec, rc, h)) {
        d70release(rc, h);
    }
}

// Pops an element index: converted to an integer and checked to be 1..255.
bool popIndex(ExecContext& ec, RunContext& rc, std::int32_t& index)
{
    index = 0;
    const bool converted = d72popintconv(ec, rc, index);
    // A failed conversion and a number outside the range go through the same check, so both are
    // reported as kBadIndex. Callers test the result before they pop anything more or touch a
    // variable.
    return d71checkindex(ec, rc, index, converted);
}

// The special value slot k (1..6), or null with 16020.
Handle* specialSlot(ExecContext& ec, RunContext& rc, std::int32_t k)
{
    if (k < 1 || k > kSpecialSlots) {
        d72rterror(msg::kBadIndex, ec, rc);
        return nullptr;
    }
    // Slots are numbered from 1 in the code but stored from 0, so slot 1 is entry 0. The pointer
    // goes to the live slot, and a write through it changes the run.
    return &rc.specialSlots[static_cast<std::size_t>(k - 1)];
}

// A reference block's variable, index and second index.
void referenceParts(const WorkHeap& heap, Handle ref, std::int32_t& variable, std::int32_t& index,
                    std::int32_t& second)
{
    variable = d70intvalue(d70element(heap, ref, 1));
    index = d70intvalue(d70element(heap, ref, 2));
    second = d70intvalue(d70element(heap, ref, 3));
}

// Pops a reference; a value that is not one ends the run (type status).
bool popReference(ExecContext& ec, RunContext& rc, std::int32_t& variable, std::int32_t& index,
                  std::int32_t& second)
{
    // d72popref fills 16-bit values, so they are read into locals of that size and widened
    // afterwards. The caller's three variables keep their old contents when the pop fails.
    std::int16_t v = 0;
    std::int16_t i = -1;
    std::int16_t j = -1;
    if (!d72popref(rc, v, i, j)) {
        d72heaperror(ec, rc, HeapStatus::notBlock);
        return false;
    }
    variable = v;
    index = i;
    second = j;
    return true;
}

// A string from the code area: 0-based offset, length bytes, all inside the
// code the area holds.
void pushCodeBytes(ExecContext& ec, RunContext& rc, const CodeCache& cache, std::int64_t offset,
                   std::int64_t length)
{
    // The sum is formed in 64 bits, so a large offset plus a large length cannot wrap round and
    // pass the test. A length of zero is accepted.
    if (offset < 0 || length < 0 || offset + length > cache.codeBytesUsed) {
        d72rterror(msg::kBadCode, ec, rc);
        return;
    }
    // The span is limited to the bytes in use rather than the whole area, and the test above keeps
    // the subspan inside it.
    const auto bytes = std::span<const std::byte>(cache.area, static_cast<std::size_t>(cache.codeBytesUsed))
                           .subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    // The status of the allocation travels with the handle, so d72pushchecked deals with a failed
    // allocation as well as with the push.
    HeapStatus status = HeapStatus::ok;
    Handle h = d70newvalue(rc, std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
                           static_cast<std::int32_t>(length), BlockType::string, status);
    d72pushchecked(ec, rc, h, status);
}

// Reads two bytes, the low one first, as a signed number: 2C 01 gives 300 and FF FF gives -1.
// There is no bounds check here, so each caller first proves that both bytes lie inside the code.
std::int16_t codeInt16(const CodeCache& cache, std::int64_t offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(cache.area) + offset;
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

// One field of the current module's slot (the top one), read where it
// stands without copying the slot.
template <typename T> T topSlotField(const CodeCache& cache, std::size_t offset)
{
    // T has to be the field's exact type, since its size decides how many bytes are copied. The
    // copy also avoids any demand on the alignment of the slot's bytes.
    T value{};
    std::memcpy(&value, d61topslot(cache) + offset, sizeof value);
    return value;
}

// Where string literal n of the current module lies in the code area:
// 0-based offset and length; false when the module has no such literal.
bool findCodeString(const CodeCache& cache, const RunContext& rc, std::int32_t n, std::int64_t& offset,
                    std::int64_t& length)
{
    // Without a slot in use there is no top slot to read, so this test has to come before the
    // field reads.
    if (cache.area == nullptr || cache.slotsUsed < 1) return false;
    // Only the slot's fields that place the table are read.
    const auto flags = topSlotField<std::uint8_t>(cache, offsetof(CodeSlot, flags));
    const auto tableOffset = topSlotField<std::int32_t>(cache, offsetof(CodeSlot, stringTableOffset));
    if ((flags & kSlotHasStringTable) == 0 || tableOffset <= 0) return false;
    const auto codeLength = topSlotField<std::int32_t>(cache, offsetof(CodeSlot, codeLength));
    const std::int64_t moduleStart = rc.stringBase;
    const std::int64_t tableStart = moduleStart + tableOffset;
    // The end is the nearer of the module's own end and the end of the bytes in use, so a wrong
    // length in the slot cannot lead the reads past the loaded code.
    const std::int64_t moduleEnd = std::min<std::int64_t>(moduleStart + codeLength, cache.codeBytesUsed);
    // The lower bound is the table's start, not the module's, so an entry cannot point back into
    // the instructions before the table.
    auto inTable = [&](std::int64_t at, std::int64_t bytes) {
        return at >= tableStart && at + bytes <= moduleEnd;
    };
    if (!inTable(tableStart, 2)) return false;
    const std::int32_t count = codeInt16(cache, tableStart);
    if (n < 1 || n > count) return false;
    // Offsets e(i) are block positions, position 1 being the count's first byte.
    const std::int64_t entry = tableStart + 2 + 2 * static_cast<std::int64_t>(n - 1);
    // Four bytes are needed because a literal's end is the start of the next one; a table of n
    // strings therefore has n + 1 offsets. With "AB" and "C" the count takes positions 1 and 2,
    // the offsets 9, 11 and 12 take positions 3 to 8, and the text begins at 9.
    if (!inTable(entry, 4)) return false;
    const std::int32_t from = codeInt16(cache, entry);
    const std::int32_t to = codeInt16(cache, entry + 2);
    // Equal offsets are allowed and mean an empty string. In the example above, literal 2 has from
    // 11 and to 12, which gives offset tableStart + 10 and length 1.
    if (from < 1 || to < from) return false;
    offset = tableStart + from - 1;
    length = to - from;
    // The entry's own position was checked before, but the text it points to is a separate place
    // and needs its own check. On false the two outputs may already be set, so callers must not
    // use them.
    return inTable(offset, length);
}

// The key names of group 0 sub-op 13.
constexpr std::array<std::string_view, 25> kKeyNames{
    "ENDKEY", "F1",      "F2",    "F3",      "F4",      "F5",      "F6",       "F7",     "F8",
    "F9",     "HELPKEY", "UPKEY", "DOWNKEY", "ENTER",   "LEFTKEY", "RIGHTKEY", "CMDKEY", "ENDKEY",
    "F10",    "F11",     "F12",   "CRSUP",   "CRSDOWN", "CRSLEFT", "CRSRIGHT"};

// A 16-bit item of the run; null when the condition says so.
void pushIntOrNull(ExecContext& ec, RunContext& rc, std::int32_t value, bool null)
{
    if (null) {
        d72pushnull(ec, rc);
    } else {
        d72pushint(ec, rc, value);
    }
}

} // namespace

std::int32_t d71linkcheck() { return 219020624; }

// --- group 0 -------------------------------------------------------------------

void d71opload(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t& ip, std::uint8_t subop)
{
    // Operand numbers count from the instruction word, so ip stays there until the operands have
    // been read and then moves onto the last of them. A failed read returns with ip unchanged.
    std::int16_t n = 0;
    switch (subop) {
    case opSub(Op::LoadNull): d72pushnull(ec, rc); return;
    case opSub(Op::LoadTrue): d72pushbool(ec, rc, true); return;
    case opSub(Op::LoadMarker): d80stmtmarker(ec, rc, cache, ip); return;
    case opSub(Op::LoadNumber): {
        DbNumber number{};
        // Five words carry the ten bytes of the number, each word's low byte first: 0x31C1 gives
        // the bytes C1 and 31, the way the constant kPi begins.
        for (int k = 0; k < 5; ++k) {
            std::int16_t w = 0;
            if (!d60operand(ec, rc, cache, k + 1, w)) return;
            // The words hold the number's bytes in their order, never swapped.
            const auto u = static_cast<std::uint16_t>(w);
            number.bytes[static_cast<std::size_t>(2 * k)] = static_cast<std::uint8_t>(u & 0xFF);
            number.bytes[static_cast<std::size_t>(2 * k + 1)] = static_cast<std::uint8_t>(u >> 8);
        }
        ip += 5;
        d72pushnumber(ec, rc, number);
        return;
    }
    case opSub(Op::LoadInt2): {
        std::int16_t m = 0;
        if (!d60operand(ec, rc, cache, 1, n) || !d60operand(ec, rc, cache, 2, m)) return;
        ip += 2;
        // The first operand is pushed first, so the second ends on top. It is skipped when the
        // first push fails.
        if (d72pushint(ec, rc, n)) d72pushint(ec, rc, m);
        return;
    }
    case opSub(Op::LoadRef):
        // The most common load with an operand, taken before the checks of
        // the others.
        if (!d60operand(ec, rc, cache, 1, n)) return;
        ip += 1;
        d72pushref(ec, rc, n, -1, -1);
        return;
    default: break;
    }
    // Tested before the operand is read, so an unknown sub-op is reported as such and does not
    // take the following word for its operand.
    if (subop == 0 || subop == 15 || subop > opSub(Op::LoadElem)) {
        d60unknownop(opGroup(OpGroup::Load), subop, ec, rc);
        return;
    }
    // Every other sub-op has one operand word.
    if (!d60operand(ec, rc, cache, 1, n)) return;
    ip += 1;
    switch (subop) {
    case opSub(Op::LoadRefElem): {
        std::int32_t i = 0;
        if (popIndex(ec, rc, i)) d72pushref(ec, rc, n, i, -1);
        break;
    }
    case opSub(Op::LoadRefRange): {
        std::int32_t i = 0;
        std::int32_t j = 0;
        // The first bound is on top of the stack and the second lies under it. Both are checked
        // before the reference is made, but their order is free: a descending range keeps its
        // direction for the stores that use it.
        if (popIndex(ec, rc, i) && popIndex(ec, rc, j)) d72pushref(ec, rc, n, i, j);
        break;
    }
    case opSub(Op::LoadLit): {
        std::int64_t offset = 0;
        std::int64_t length = 0;
        // Here n is the byte position of the literal in the module, while LoadString below passes
        // the number of an entry in the module's string table. d71literalbytes tells them apart by
        // the sub-op.
        if (!d71literalbytes(cache, rc, opSub(Op::LoadLit), n, offset, length)) {
            d72rterror(msg::kBadCode, ec, rc);
            break;
        }
        pushCodeBytes(ec, rc, cache, offset, length);
        break;
    }
    case opSub(Op::LoadInt):
    case opSub(Op::LoadInt10): d72pushint(ec, rc, n); break;
    case opSub(Op::LoadSlot):
        // A slot that holds a reference pushes the value of the variable it names, not the
        // reference itself.
        if (const Handle* slot = specialSlot(ec, rc, n)) d71pushderef(ec, rc, *slot);
        break;
    // The cast keeps the word's bit pattern, so a high byte of 0x80 or more does not turn the
    // value negative.
    case opSub(Op::LoadChars): d72pushstr2(ec, rc, static_cast<std::uint16_t>(n)); break;
    // Just the low byte of the operand chooses the item: 0x010C selects the same one as 12.
    case opSub(Op::LoadSysValue): d71pushsysvalue(ec, rc, n & 0xFF); break;
    case opSub(Op::LoadKeyName): d71pushkeyname(ec, rc, n & 0xFF); break;
    case opSub(Op::LoadString): {
        std::int64_t offset = 0;
        std::int64_t length = 0;
        if (!d71literalbytes(cache, rc, opSub(Op::LoadString), n, offset, length)) {
            d72rterror(msg::kBadCode, ec, rc);
            break;
        }
        pushCodeBytes(ec, rc, cache, offset, length);
        break;
    }
    case opSub(Op::LoadVar): d71pushvar(ec, rc, n, kWholeVariable); break;
    case opSub(Op::LoadElem): {
        std::int32_t i = 0;
        if (popIndex(ec, rc, i)) d71pushvar(ec, rc, n, i);
        break;
    }
    default: break;
    }
}

// --- group 1 -------------------------------------------------------------------

void d71opgroup1(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    switch (subop) {
    case opSub(Op::SlotSet): {
        // The slot number is on top and the value under it. With a bad number the method returns
        // before the value is popped.
        Handle* slot = specialSlot(ec, rc, d72popint(rc));
        if (slot == nullptr) return;
        // The old value is released before the slot is overwritten. The popped handle then moves
        // in with its reference, so no reference is added.
        d70release(rc, *slot);
        *slot = d72popvalue(rc);
        return;
    }
    case opSub(Op::SlotClear): d80clearresults(ec, rc); return;
    case opSub(Op::SlotIncr): {
        Handle* slot = specialSlot(ec, rc, d72popint(rc));
        if (slot == nullptr) return;
        // Integers are kept in the handle itself as negative numbers, so a handle of zero or more
        // is something else.
        if (*slot >= 0) {
            // Only an integer can be counted up.
            d72heaperror(ec, rc, HeapStatus::conversion);
        } else if (d70intvalue(*slot) == kImmediateMax) {
            d72heaperror(ec, rc, HeapStatus::intRange);
        } else {
            // Adding one to the handle adds one to the integer it encodes. The test for
            // kImmediateMax above keeps it from stepping out of the range that a handle can
            // encode.
            ++*slot;
        }
        return;
    }
    case opSub(Op::SlotRefReg):
        // The top is tested before popping, so a value that is no reference clears the register
        // and is not popped here. The second index of a range is not kept.
        if (d72topisref(rc)) {
            std::int16_t variable = 0;
            std::int16_t index = 0;
            std::int16_t second = 0;
            d72popref(rc, variable, index, second);
            rc.referenceRegister = {variable, index};
        } else {
            rc.referenceRegister = {0, 0};
        }
        return;
    default: d60unknownop(opGroup(OpGroup::Slot), subop, ec, rc); return;
    }
}

// --- group 9 -------------------------------------------------------------------

void d71opstore(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t& ip, std::uint8_t subop)
{
    switch (subop) {
    case opSub(Op::StoreDeref): {
        std::int32_t v = 0;
        std::int32_t i = 0;
        std::int32_t j = 0;
        // The second index is not used, so a reference to elements 3 to 5 pushes element 3.
        if (popReference(ec, rc, v, i, j)) d71pushvar(ec, rc, v, i);
        return;
    }
    case opSub(Op::StoreStoreRange): d71storerange(ec, rc); return;
    case opSub(Op::StoreCopyRange): d71copyrange(ec, rc); return;
    case opSub(Op::StoreDup): d71dup(ec, rc); return;
    case opSub(Op::StoreDrop): d72popdiscard(rc, 1); return;
    case opSub(Op::StoreDup2): d71dup2(ec, rc); return;
    case opSub(Op::StoreRef): {
        // The operands come from the stack instead of the code: the variable number on top, the
        // element index under it.
        const std::int32_t v = d72popint(rc);
        std::int32_t i = 0;
        if (popIndex(ec, rc, i)) d72pushref(ec, rc, v, i, -1);
        return;
    }
    case opSub(Op::StoreDropN): {
        const std::int32_t k = d72popint(rc);
        // A count that is no integer drops nothing more; the marker value must not reach
        // d72popdiscard as a count.
        if (k != kNotAnInteger) d72popdiscard(rc, k);
        return;
    }
    case opSub(Op::StoreVar):
    case opSub(Op::StoreElem): {
        std::int16_t n = 0;
        if (!d60operand(ec, rc, cache, 1, n)) return;
        ip += 1;
        std::int32_t i = kWholeVariable;
        // The index lies above the value and has to be popped first. When it is bad, the value
        // stays on the stack and the variable is untouched.
        if (subop == opSub(Op::StoreElem) && !popIndex(ec, rc, i)) return;
        d73varset(ec, rc, n, i, d72popvalue(rc));
        return;
    }
    case opSub(Op::StoreStoreArray): d71storearray(ec, rc); return;
    default: d60unknownop(opGroup(OpGroup::Store), subop, ec, rc); return;
    }
}

// The reference is on top and the value under it. d73varset takes over the handle it is given, and
// the reference counting below rests on that.
void d71storerange(ExecContext& ec, RunContext& rc)
{
    std::int32_t v = 0;
    std::int32_t i = 0;
    std::int32_t j = 0;
    if (!popReference(ec, rc, v, i, j)) return;
    Handle value = d72popvalue(rc);
    if (j == -1) {
        d73varset(ec, rc, v, i, value);
        return;
    }
    // The range is walked upwards whichever bound is larger, so 5 to 2 stores into 2, 3, 4 and 5.
    // This is harmless here because every element gets the same value.
    for (std::int32_t k = std::min(i, j); k <= std::max(i, j) && ec.errorFlag == 0; ++k) {
        // Each store uses up one reference, so one is added per element. The popped one is
        // released after the loop, also when an error ends it early.
        d73varset(ec, rc, v, k, d70addref(rc, value));
    }
    d70release(rc, value);
}

// The destination reference is on top and the source under it. Each range is walked from its first
// bound to its second: copying 5 to 7 into 3 to 1 puts 5 into 3, 6 into 2 and 7 into 1.
void d71copyrange(ExecContext& ec, RunContext& rc)
{
    std::int32_t d = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t s = 0;
    std::int32_t e = 0;
    std::int32_t f = 0;
    if (!popReference(ec, rc, d, a, b) || !popReference(ec, rc, s, e, f)) return;
    const std::int32_t destStep = a > b ? -1 : 1;
    const std::int32_t sourceStep = e > f ? -1 : 1;
    const std::int32_t k = std::max(std::abs(b - a), std::abs(f - e));
    for (std::int32_t t = 0; t <= k && ec.errorFlag == 0; ++t) {
        // Elements are copied one at a time, so where source and destination overlap, a later step
        // reads what an earlier one has stored.
        Handle h = d73varget(ec, rc, s, e + t * sourceStep);
        if (ec.errorFlag != 0) {
            // d73varset would have taken the handle over; when the read fails it is not called, so
            // the handle is released here.
            d70release(rc, h);
            break;
        }
        d73varset(ec, rc, d, a + t * destStep, h);
    }
}

// Spreads an array over a range of elements, or clears the range when the value is no array. The
// reference is on top and the value under it.
void d71storearray(ExecContext& ec, RunContext& rc)
{
    std::int32_t d = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    if (!popReference(ec, rc, d, a, b)) return;
    Handle x = d72popvalue(rc);
    const std::int32_t step = b < a ? -1 : 1;
    const std::int32_t span = std::abs(b - a);
    if (typeOf(rc, x) == BlockType::array) {
        const std::int32_t m = d70count(rc, x);
        // The shorter side decides. For the range 2 to 5 and an array of two, span is 3 and m - 1
        // is 1, so elements 2 and 3 are set while 4 and 5 keep their values. An empty array gives
        // the limit -1 and stores nothing.
        for (std::int32_t t = 0; t <= std::min(span, m - 1) && ec.errorFlag == 0; ++t) {
            // Array elements count from 1 while t counts from 0. The element still belongs to the
            // array, so the store needs a reference of its own.
            d73varset(ec, rc, d, a + t * step, d70addref(rc, d70element(rc, x, t + 1)));
        }
    } else {
        for (std::int32_t t = 0; t <= span && ec.errorFlag == 0; ++t) {
            d73varset(ec, rc, d, a + t * step, kNullHandle);
        }
    }
    d70release(rc, x);
}

void d71dup(ExecContext& ec, RunContext& rc) { d72dup(ec, rc); }

void d71dup2(ExecContext& ec, RunContext& rc)
{
    // a b becomes a b a b.
    const std::int32_t top = rc.valueStack.top;
    // The position of b is fixed before the first push. Read through the moved top, the second
    // copy would be a again instead of b.
    Handle a = d70addref(rc, d70stackentry(rc, rc.valueStack, top - 1));
    if (!d72pushvalue(ec, rc, a)) {
        d70release(rc, a);
        return;
    }
    Handle b = d70addref(rc, d70stackentry(rc, rc.valueStack, top));
    if (!d72pushvalue(ec, rc, b)) d70release(rc, b);
}

// --- services -------------------------------------------------------------------

void d71pushsysvalue(ExecContext& ec, RunContext& rc, std::int32_t kind)
{
    // Runs ahead of every kind, the unknown ones included.
    d57hookvalue();
    // Names are padded with blanks, and d71pushtext cuts these; a name of blanks alone is pushed
    // as null.
    auto pushName = [&](std::size_t k) {
        const Name18& name = rc.names[k];
        d71pushtext(name, static_cast<std::int32_t>(name.size()), ec, rc);
    };
    switch (kind) {
    case 1: d72pushnumber(ec, rc, kPi); break;
    case 2: d72pushint(ec, rc, kTypedValueData); break;
    case 7: d72pushint(ec, rc, rc.sqlCode); break;
    // Zero rows is a real result and is pushed as 0, so just a negative count stands for null. The
    // input field and the error position below treat zero as null too.
    case 8: pushIntOrNull(ec, rc, rc.rowCount, rc.rowCount < 0); break;
    case 9: d71pushtext(rc.sqlText, kMessageLineLength, ec, rc); break;
    case 10: d71pushtext(rc.lastStatementText, kMessageLineLength, ec, rc); break;
    case 11: d72pushint(ec, rc, rc.lastStatementError); break;
    case 12: pushIntOrNull(ec, rc, rc.marker1, rc.marker1 < 0); break;
    case 13: pushIntOrNull(ec, rc, rc.marker2, rc.marker2 < 0); break;
    case 15: pushIntOrNull(ec, rc, rc.lastInputField, rc.lastInputField <= 0); break;
    case 16: d71pushtext(rc.lastKeyName, static_cast<std::int32_t>(rc.lastKeyName.size()), ec, rc); break;
    case 18:
        if (rc.workValue1 == nullptr) {
            d72pushnull(ec, rc);
        } else {
            // The type is set in the run's work value itself, not in a copy, so it remains 1 after
            // the push.
            rc.workValue1->type = 1;
            d72pushtyped(ec, rc, *rc.workValue1);
        }
        break;
    case 19: d72pushint(ec, rc, rc.stopwatch.elapsedSeconds); break;
    case 20: d72pushint(ec, rc, rc.stopwatch.elapsedMicroseconds); break;
    case 21: d80pushusername(ec, rc); break;
    case 22: d80pushserveruser(ec, rc); break;
    case 23: d72pushchar(ec, rc, ' '); break;
    case 24: d80pushserverdb(ec, rc); break;
    case 29: d80pushuserkind(ec, rc); break;
    case 30: pushName(0); break;
    case 31: pushName(5); break;
    case 32: d80pushrtname(ec, rc); break;
    case 33: d80pushosname(ec, rc); break;
    case 34: pushIntOrNull(ec, rc, rc.sqlErrorPosition, rc.sqlErrorPosition <= 0); break;
    case 35: pushName(1); break;
    case 36: pushName(2); break;
    case 37: pushName(3); break;
    case 38: pushName(4); break;
    case 39: d72pushint(ec, rc, rc.statementWord5); break;
    case 40: {
        std::int32_t pid = 0;
        RtGetProcessId(pid);
        d72pushint(ec, rc, pid);
        break;
    }
    default:
        // Also the screen sizes and terminal kinds (3 to 6, 25, 26) and the
        // items of the editor (14, 17, 27, 28), until the screen and the
        // editor keep them.
        d60unknownop(0, 12, ec, rc);
        break;
    }
}

void d71pushkeyname(ExecContext& ec, RunContext& rc, std::int32_t key)
{
    // Zero and numbers past the table fall back to the first name: 12 gives DOWNKEY, while 0 and
    // 40 both give ENDKEY. The caller in d71opload has already cut the number to one byte.
    const std::string_view name = key >= 1 && key < static_cast<std::int32_t>(kKeyNames.size())
                                      ? kKeyNames[static_cast<std::size_t>(key)]
                                      : kKeyNames[0];
    d72pushfield(ec, rc, name, static_cast<std::int32_t>(name.size()));
}

void d71pushvar(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index)
{
    // d73varget returns a handle with a reference for the caller, which pushOwned either passes to
    // the stack or releases.
    pushOwned(ec, rc, d73varget(ec, rc, variable, index));
}

// Follows one reference and uses its variable and first index. Any other value is shared with its
// holder, so it gets an added reference before the push.
void d71pushderef(ExecContext& ec, RunContext& rc, Handle h)
{
    if (typeOf(rc, h) == BlockType::reference) {
        std::int32_t variable = 0;
        std::int32_t index = 0;
        std::int32_t second = 0;
        referenceParts(rc, h, variable, index, second);
        d71pushvar(ec, rc, variable, index);
    } else {
        pushOwned(ec, rc, d70addref(rc, h));
    }
}

void d71pushtext(std::span<const char> text, std::int32_t length, ExecContext& ec, RunContext& rc)
{
    // The length is forced into the text's bounds before the scan from the end. "AB" followed by
    // two blanks with length 4 is pushed as two characters, and text of blanks alone becomes null
    // instead of an empty string.
    std::int32_t n = std::clamp<std::int32_t>(length, 0, static_cast<std::int32_t>(text.size()));
    while (n > 0 && text[static_cast<std::size_t>(n - 1)] == ' ') --n;
    if (n == 0) {
        d72pushnull(ec, rc);
    } else {
        d72pushfield(ec, rc, text, n);
    }
}

void d71popconvert(ExecContext& ec, RunContext& rc, std::int32_t conversion, std::int32_t destination,
                   HeapStatus& status)
{
    status = HeapStatus::ok;
    // Both selectors are checked before the pop. They are fixed by the calling code, so a wrong
    // one is reported as a case error and not as an error of the running program.
    if (conversion < 0 || conversion > 3 || destination < 0 || destination > 2) {
        s10caseerror("vdg71", __LINE__);
    }
    Handle h = d72popvalue(rc);
    if (conversion != 0) {
        static constexpr std::array<BlockType, 4> kTarget{BlockType::null, BlockType::number,
                                                          BlockType::string, BlockType::integer};
        // The result of the conversion goes back through status and is not tested here: the value
        // is delivered to its destination either way, so the caller has to look at status.
        d72convertinplace(ec.commonState, rc, h, kTarget[static_cast<std::size_t>(conversion)], status);
    }
    if (destination == 0) {
        if (!d72pushvalue(ec, rc, h)) d70release(rc, h);
        return;
    }
    // A typed value receives the contents and not the handle, so the handle is released
    // afterwards, even when the work value does not exist and nothing was stored.
    TypedValue* value = destination == 1 ? rc.workValue1 : rc.workValue2;
    if (value != nullptr) d72valuetotyped(rc, h, *value);
    d70release(rc, h);
}

void d71storeelement(ExecContext& ec, RunContext& rc)
{
    std::int32_t v = 0;
    std::int32_t i = 0;
    std::int32_t j = 0;
    if (!popReference(ec, rc, v, i, j)) return;
    // A whole variable has no element index to check. Otherwise the index comes from the reference
    // as an integer already, hence the fixed true. A bad one returns with the value still on the
    // stack.
    if (i != kWholeVariable && !d71checkindex(ec, rc, i, true)) return;
    d73varset(ec, rc, v, i, d72popvalue(rc));
}

void d71codestring(ExecContext& ec, RunContext& rc, const CodeCache& cache, TypedValue& value, std::int32_t n)
{
    // Emptied first, so that after a failure the caller finds a value of length 0 and not the
    // previous string.
    value.length = 0;
    value.type = 0;
    std::int64_t offset = 0;
    std::int64_t length = 0;
    // A literal longer than the value's data is an error here and is not shortened, unlike in
    // d71codename.
    if (!findCodeString(cache, rc, n, offset, length) || length > kTypedValueData) {
        d72rterror(msg::kBadCode, ec, rc);
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(cache.area);
    // s10mv counts positions from 1 on both sides, while offset counts from 0, hence the added
    // one.
    s10mv(std::span(bytes, static_cast<std::size_t>(cache.codeBytesUsed)),
          static_cast<std::int32_t>(offset + 1), value.data, 1, static_cast<std::int32_t>(length));
    value.length = static_cast<std::int16_t>(length);
    value.type = 1;
}

bool d71literalbytes(const CodeCache& cache, const RunContext& rc, std::uint8_t subop, std::int32_t n,
                     std::int64_t& offset, std::int64_t& length)
{
    // The two kinds of literal differ in how they are found: one through the string table, the
    // other by its place in the module with its length in front.
    if (subop == opSub(Op::LoadString)) return findCodeString(cache, rc, n, offset, length);
    if (subop != opSub(Op::LoadLit)) return false;
    // The literal's length word stands at module byte position n; its bytes
    // follow it and lie inside the code the area holds.
    const std::int64_t at = static_cast<std::int64_t>(rc.stringBase) + n - 1;
    // With stringBase 100 and n 5, the length word is at 104 and 105 and the text starts at 106.
    // Both bytes of the word have to be inside the used code before it is read.
    if (n < 1 || at < 0 || at + 2 > cache.codeBytesUsed) return false;
    offset = at + 2;
    length = codeInt16(cache, at);
    // The length word is signed, so a negative one is refused here. On false, offset and length
    // may already be set and are not to be used.
    return length >= 0 && offset + length <= cache.codeBytesUsed;
}

// Leaves name unchanged when there is no such literal. Otherwise a long literal is cut to the size
// of the name and a short one is followed by blanks.
bool d71codename(const CodeCache& cache, const RunContext& rc, std::int32_t n, Name18& name)
{
    std::int64_t offset = 0;
    std::int64_t length = 0;
    if (!findCodeString(cache, rc, n, offset, length)) return false;
    name.fill(' ');
    const auto* bytes = reinterpret_cast<const char*>(cache.area) + offset;
    std::copy_n(bytes, std::min<std::int64_t>(length, static_cast<std::int64_t>(name.size())), name.begin());
    return true;
}

// Writes up to 70 blanks behind the contents, or fewer where the data ends sooner, and leaves the
// length as it is. The length is clamped first, so a negative one starts the blanks at the first
// byte.
void d71padvalue(TypedValue& value)
{
    const std::int32_t from = std::clamp<std::int32_t>(value.length, 0, kTypedValueData);
    const std::int32_t count = std::min<std::int32_t>(70, kTypedValueData - from);
    std::fill_n(value.data.begin() + from, count, static_cast<std::uint8_t>(' '));
}

bool d71checkindex(ExecContext& ec, RunContext& rc, std::int32_t index, bool converted)
{
    // When the conversion failed, the index has no meaning and is not looked at.
    if (converted && index >= 1 && index <= kMaxElementIndex) {
        return true;
    }
    d72rterror(msg::kBadIndex, ec, rc);
    return false;
}

// Moves the slots into area without adding references. Clearing them afterwards leaves area as the
// one holder, and the called routine starts with empty slots. Each save is ended by
// d71restoreresults or d71releasesaved.
void d71saveresults(RunContext& rc, std::array<Handle, kSpecialSlots>& area, CallSave& save)
{
    area = rc.specialSlots;
    save.referenceRegister = rc.referenceRegister;
    rc.specialSlots.fill(kNullHandle);
}

void d71restoreresults(RunContext& rc, std::array<Handle, kSpecialSlots>& area, const CallSave& save)
{
    rc.referenceRegister = save.referenceRegister;
    for (std::size_t k = 0; k < area.size(); ++k) {
        d70assign(rc, rc.specialSlots[k], area[k]);
        // The handle has moved into the slot, so it is cleared here to keep a later
        // d71releasesaved from releasing it a second time.
        area[k] = kNullHandle;
    }
}

// For a save that is given up: the values go, and neither the slots nor the reference register of
// the run are changed.
void d71releasesaved(WorkHeap& heap, std::array<Handle, kSpecialSlots>& area)
{
    for (Handle& h : area) d70release(heap, h);
}

// Gives the words that follow an instruction, for code that steps over it without running it. The
// counts have to agree with what d71opload and d71opstore add to ip, such as 5 for a number;
// otherwise an operand would be taken for the next instruction.
std::int32_t d71operandcount(std::uint8_t group, std::uint8_t subop)
{
    switch (group) {
    case 0:
        if (subop == 6 || subop == 16) return 0;
        if (subop == 7) return 5;
        if (subop == 11) return 2;
        return 1;
    case 8: return subop == 1 || subop == 25 || subop == 26 || subop == 27 ? 1 : 0;
    case 9: return subop == 9 || subop == 10 ? 1 : 0;
    case 19:
        if (subop == 4) return 0;
        if (subop == 6) return 2;
        return 1;
    default: return 0;
    }
}
