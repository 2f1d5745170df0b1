// vdg65: control instructions and TRY, module calls, the system call and
// argument access.
#include "vdg65_calls.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "message_numbers.h"
#include "opcodes.h"
#include "talma_assert.h"
#include "vdg52_group16.h"
#include "vdg56_trace.h"
#include "vdg60_codeaccess.h"
#include "vdg60_loop.h"
#include "vdg60_plaincases.h"
#include "vdg61_codecache.h"
#include "vdg70_heap.h"
#include "vdg71_operands.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg75_heapstrings.h"
#include "vdg80_builtins.h"
#include "vdg81_windows.h"
#include "vdg82_files.h"
#include "vdg83_sql.h"
#include "vdg84_settings.h"
#include "vdg86_arith.h"
#include "vdg88_syscalls.h"
#include "vdg89_masks.h"
#include "vdg90_exchange.h"
#include "vdg91_loader.h"
#include "vfc60_dispatch.h"
#include "vin04_messagetexts.h"
#include "vin07_settings.h"
#include "vin21_session.h"
#include "vsp40_numconvert.h"
#include "vsp60_bytes.h"

namespace {

using Label = std::array<char, 10>;

constexpr Label label(std::string_view text)
{
    Label l{};
    l.fill(' ');
    for (std::size_t k = 0; k < text.size() && k < l.size(); ++k) l[k] = text[k];
    return l;
}

// The code as a 10-character label: its absolute value right-aligned, a
// minus sign in the first character when negative.
Label codeLabel(std::int32_t code)
{
    Label l = label("");
    std::int32_t v = std::abs(code);
    std::size_t at = l.size();
    do {
        l[--at] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && at > 1);
    if (code < 0) l[0] = '-';
    return l;
}

BlockType typeOf(const WorkHeap& heap, Handle h)
{
    std::int32_t length = 0;
    BlockType type = BlockType::null;
    d70info(heap, h, length, type);
    return type;
}

// Ends the current loop after this instruction.
void endBlock(RunContext& rc) { rc.running = 0; }

// The counter element i of the table; false after a reported failure.
bool counter(ExecContext& ec, RunContext& rc, std::int32_t i, Handle& value)
{
    HeapStatus status = HeapStatus::ok;
    value = d70getelement(rc, rc.counterTable, i, status);
    if (status != HeapStatus::ok) {
        d72heaperror(ec, rc, status);
        return false;
    }
    return true;
}

void setCounter(ExecContext& ec, RunContext& rc, std::int32_t i, std::int64_t value)
{
    HeapStatus status = HeapStatus::ok;
    const Handle h = d70makeint(value, status);
    if (status == HeapStatus::ok) d70putelement(rc, rc.counterTable, i, h, status);
    d72heaperror(ec, rc, status);
}

[[gnu::always_inline]] inline void returnValue(ExecContext& ec, RunContext& rc)
{
    Handle result = d72popvalue(rc);
    HeapStatus status = HeapStatus::ok;
    d70setlocal(rc, 0, result, status);
    if (status != HeapStatus::ok) {
        d70release(rc, result);
        d72heaperror(ec, rc, status);
    }
}

// The dictionary calls' subfunctions.
constexpr std::int16_t kDictNew = 1; // (d): a new dictionary
constexpr std::int16_t kDictGet = 2; // (d, key, value): the value under key
constexpr std::int16_t kDictPut = 3; // (d, key, value): value stored under key

// The arguments of a system call as its routines reach them: the elements
// of the heap array that the handlers take (HeapArgs), or, for the
// dictionary calls, which group 100 serves itself, a small array beside the
// call that no handler sees (LocalArgs). Both hold one reference to each
// argument; setting one releases the value it replaces.
class HeapArgs {
public:
    explicit HeapArgs(Handle array)
        : array_(array)
    {
    }
    std::int32_t count(const WorkHeap& heap) const { return d70count(heap, array_); }
    Handle get(const WorkHeap& heap, std::int32_t i) const { return d70element(heap, array_, i); }
    // Element i of a new array whose elements are all still null: no old
    // value to release and no index to drop.
    void setNew(WorkHeap& heap, std::int32_t i, Handle value) { d70word(heap, array_ + 2 + i) = value; }
    void put(WorkHeap& heap, std::int32_t i, Handle value, bool& ok)
    {
        HeapStatus status = HeapStatus::ok;
        d70putelement(heap, array_, i, value, status);
        ok = status == HeapStatus::ok;
        if (!ok) d70release(heap, value);
    }
    void release(WorkHeap& heap) { d70release(heap, array_); }

private:
    Handle array_;
};

class LocalArgs {
public:
    static constexpr std::int32_t kMost = 8;
    explicit LocalArgs(std::int32_t n)
        : count_(n)
    {
    }
    std::int32_t count(const WorkHeap&) const { return count_; }
    Handle get(const WorkHeap&, std::int32_t i) const { return values_[index(i)]; }
    void setNew(WorkHeap&, std::int32_t i, Handle value) { values_[index(i)] = value; }
    void put(WorkHeap& heap, std::int32_t i, Handle value, bool& ok)
    {
        d70assign(heap, values_[index(i)], value);
        ok = true;
    }
    void release(WorkHeap& heap)
    {
        for (Handle& value : std::span(values_).first(static_cast<std::size_t>(count_)))
            d70release(heap, value);
    }

private:
    static std::size_t index(std::int32_t i) { return static_cast<std::size_t>(i - 1); }
    std::int32_t count_;
    std::array<Handle, kMost> values_{};
};

// Argument i passed by reference to the variable or element at `entry`:
// the argument is its current value, and the reference is kept for the
// write-back. The reference block (entry.ref, or null) is released on
// failure.
template <typename Args>
HeapStatus takeReference(RunContext& rc, Args& args, SysRefs& refs, const SysRefs::Entry& entry)
{
    HeapStatus status = HeapStatus::ok;
    const Handle value = d73resolve(rc, entry.variable, entry.index, status);
    if (status != HeapStatus::ok) {
        Handle ref = entry.ref;
        d70release(rc, ref);
        return status;
    }
    refs.add(entry);
    args.setNew(rc, entry.position, d70addref(rc, value));
    return status;
}

// Argument i of a system call from the popped value h: a reference to a
// variable or element passes the variable's value and is kept for the
// write-back; a range cannot be passed. h is released on failure.
template <typename Args>
HeapStatus takeArgument(RunContext& rc, Args& args, SysRefs& refs, std::int32_t i, Handle h)
{
    if (typeOf(rc, h) != BlockType::reference) {
        args.setNew(rc, i, h);
        return HeapStatus::ok;
    }
    const std::int32_t variable = d70intvalue(d70element(rc, h, 1));
    const std::int32_t index = d70intvalue(d70element(rc, h, 2));
    const std::int32_t second = d70intvalue(d70element(rc, h, 3));
    if (second != -1) {
        d70release(rc, h);
        return HeapStatus::shared;
    }
    return takeReference(rc, args, refs, SysRefs::Entry{i, variable, index, h});
}

// Pops arguments n down to 1 into args (all null), `last` standing for
// argument n when given. On a failure the arguments not yet taken are
// dropped, args and refs are released and the status is returned.
template <typename Args>
HeapStatus takeArguments(RunContext& rc, std::int32_t n, Args& args, SysRefs& refs, const SysRefPlace* last)
{
    HeapStatus status = HeapStatus::ok;
    std::int32_t i = n;
    if (last != nullptr && i >= 1) {
        // The last argument is not on the stack.
        status = takeReference(rc, args, refs, SysRefs::Entry{i, last->variable, last->index, kNullHandle});
        --i;
    }
    for (; i >= 1 && status == HeapStatus::ok; --i) {
        status = takeArgument(rc, args, refs, i, d72popvalue(rc));
    }
    if (status != HeapStatus::ok) {
        // The arguments not yet taken are still on the stack.
        d70popn(rc, i);
        args.release(rc);
        d65releaserefs(rc, refs);
    }
    return status;
}

// The variable or element of a by-reference argument holds `value` already,
// so that storing it back would change nothing: a whole variable, or an
// element that exists (storing into an element past an array's end, or into
// a variable without an array, grows or makes the array).
bool holdsAlready(const WorkHeap& heap, const SysRefs::Entry& entry, Handle value)
{
    HeapStatus status = HeapStatus::ok;
    const Handle current = d73resolve(heap, entry.variable, entry.index, status);
    return status == HeapStatus::ok && current == value &&
           (entry.index == kWholeVariable || value != kNullHandle);
}

template <typename Args>
void writeBack(ExecContext& ec, RunContext& rc, const Args& args, const SysRefs& refs)
{
    // The arguments were taken from the last to the first: the references
    // stand in reverse order.
    const std::span<const SysRefs::Entry> entries = refs.entries();
    const std::int32_t n = args.count(rc);
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (e->position < 1 || e->position > n) continue;
        const Handle value = args.get(rc, e->position);
        if (holdsAlready(rc, *e, value)) continue;
        d73varset(ec, rc, e->variable, e->index, d70addref(rc, value));
    }
}

template <typename Args>
void dictCall(ExecContext& ec, RunContext& rc, Args& args, const SysRefs& refs, std::int16_t subfunction,
              std::int16_t count);

// A dictionary call with its arguments beside the call: taken, run, written
// back and released as with an argument array.
void localDictCall(ExecContext& ec, RunContext& rc, std::int16_t subfunction, std::int16_t count,
                   const SysRefPlace* last)
{
    LocalArgs args(count);
    SysRefs refs;
    const HeapStatus status = takeArguments(rc, count, args, refs, last);
    if (status != HeapStatus::ok) {
        d72heaperror(ec, rc, status);
        return;
    }
    dictCall(ec, rc, args, refs, subfunction, count);
    writeBack(ec, rc, args, refs);
    args.release(rc);
    d65releaserefs(rc, refs);
}

// The value a dictionary read found (with its reference) into the result, a
// call variable of the frame (storesInPlace), as the write-back of an
// argument array gives it: nothing when its slot holds the value already,
// else the slot takes it.
[[gnu::always_inline]] inline void storeFound(RunContext& rc, std::int32_t variable, Handle found)
{
    const HeapStack& vs = rc.valueStack;
    Handle& slot = d70word(rc, vs.firstEntry + vs.frameBase + d73slotnumber(variable));
    if (slot == found) {
        Handle drop = found;
        d70release(rc, drop);
    } else {
        d70assign(rc, slot, found);
    }
}

// The result of a read that makes no block: a whole call variable of the
// frame below the `above` entries at the top of the value stack (the
// arguments the read takes off it), whose slot takes the value.
bool storesInPlace(const WorkHeap& heap, const SysRefPlace& result, std::int32_t above)
{
    const HeapStack& vs = heap.valueStack;
    const std::int32_t slot = d73slotnumber(result.variable);
    return result.index == kWholeVariable && result.variable > kProgramVariables && vs.frameBase >= 0 &&
           slot >= 0 && slot <= vs.top - above - vs.frameBase;
}

// A key that the read compares as it is, without making its string.
bool plainKey(const WorkHeap& heap, Handle key)
{
    const BlockType type = typeOf(heap, key);
    return type == BlockType::integer || type == BlockType::string;
}

// The dictionary read d[k] as it compiles (subfunction 2 with three
// arguments: the dictionary, the key, the result passed by reference beside
// the value stack), run on the dictionary and the key where they lie on the
// stack, the value found going straight to the result's variable. It takes
// the steps of the argument array in the same order (the result written back
// unless its variable or element holds the value already, then the
// dictionary, the key and the dictionary's reference block released), with
// nothing made or stored that would only be undone. False, having done
// nothing, for any argument the general path has to see: a key passed by
// reference or one whose string the read would make, a dictionary passed by
// a range or by a reference that does not resolve or would be stored back, a
// result other than a call variable of the frame below the arguments.
bool dictRead(ExecContext& ec, RunContext& rc, const SysRefPlace& result)
{
    HeapStack& stack = rc.valueStack;
    if (stack.top < 1 || !storesInPlace(rc, result, 2)) return false;
    HeapStatus status = HeapStatus::ok;
    const Handle key = d70entryword(rc, stack, stack.top);
    const Handle passed = d70entryword(rc, stack, stack.top - 1);
    if (!plainKey(rc, key)) return false;
    Handle ref = kNullHandle;
    Handle dictionary = passed;
    if (typeOf(rc, passed) == BlockType::reference) {
        const std::int32_t variable = d70intvalue(d70element(rc, passed, 1));
        const std::int32_t index = d70intvalue(d70element(rc, passed, 2));
        if (d70intvalue(d70element(rc, passed, 3)) != -1) return false;
        dictionary = d73resolve(rc, variable, index, status);
        // A null element would be stored back (making or growing its array).
        if (status != HeapStatus::ok || (index != kWholeVariable && dictionary == kNullHandle)) return false;
        ref = passed;
        d70addref(rc, dictionary);
    }
    Handle taken = kNullHandle;
    d70pop(rc, taken, stack); // the key, whose reference is ours now
    d70pop(rc, taken, stack); // the dictionary or its reference block
    storeFound(rc, result.variable, d75dictget(ec.commonState, rc, dictionary, key));
    d70release(rc, dictionary);
    Handle ownKey = key;
    d70release(rc, ownKey);
    d70release(rc, ref, false); // three integers and no block
    return true;
}

// The system call of the group `subop` with its two operands read.
void sysCall(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop, std::int16_t subfunction,
             std::int16_t count)
{
    if (subop == opSub(Op::SysCallDict) && count >= 1 && count <= LocalArgs::kMost) {
        localDictCall(ec, rc, subfunction, count, nullptr);
        return;
    }
    const std::int32_t n = std::max<std::int32_t>(count, 0);
    Handle args = kNullHandle;
    SysRefs refs;
    if (!d65sysargs(ec, rc, n, args, refs)) return;

    switch (subop) {
    case opSub(Op::SysCallGroup1): d52syscall1(ec, rc, cache, args, subfunction); break;
    case opSub(Op::SysCallFiles): d82sysfiles(ec, rc, args, subfunction, count); break;
    case opSub(Op::SysCallGroup21): d88sysgroup21(ec, rc, args, subfunction, count); break;
    case opSub(Op::SysCallSaveRestore): d88syssaverestore(ec, rc, args, subfunction, count); break;
    case opSub(Op::SysCallNamedHandles): d88sysnamedhandles(ec, rc, args, subfunction, count); break;
    case opSub(Op::SysCallSettings): d88syssettings(ec, rc, args, subfunction, count); break;
    case opSub(Op::SysCallDict): d65sysdict(ec, rc, args, subfunction, count); break;
    case opSub(Op::SysCallDateTimeMask): d80sysdatetimemask(ec, rc, args, subfunction); break;
    case opSub(Op::SysCallEditText): d81sysedittext(ec, rc, args, subfunction, count); break;
    case opSub(Op::SysCallMask): d89sysmask(ec, rc, args, subfunction); break;
    case opSub(Op::SysCallRequest500): d88sysrequest500(ec, rc, args, subfunction); break;
    case opSub(Op::SysCallMisc): d88sysmisc(ec, rc, args, subfunction, count); break;
    default: d60unknownop(opGroup(OpGroup::SysCall), subop, ec, rc); break;
    }

    d65syswriteback(ec, rc, args, refs);
    d70release(rc, args);
    d65releaserefs(rc, refs);
}

} // namespace

std::int32_t d65linkcheck() { return 219020630; }

// --- group 8 -------------------------------------------------------------------------

void d65stmtcontrol(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop)
{
    switch (subop) {
    case opSub(Op::ControlTry): d65stmttry(ec, rc, cache); return;
    case opSub(Op::ControlTryEnd):
        d56tracelabel(rc, label("TRY END"), 7);
        endBlock(rc);
        return;
    case opSub(Op::ControlIfTruePopped):
    case opSub(Op::ControlIfFalsePopped): {
        const std::int32_t target = d72popint(rc);
        const bool truth = d72popbool(rc);
        if (truth == (subop == opSub(Op::ControlIfTruePopped))) d60jumpto(ec, rc, target);
        return;
    }
    case opSub(Op::ControlJumpPopped): d65jumppopped(ec, rc); return;
    case opSub(Op::ControlExec):
    case opSub(Op::ControlExec28):
    case opSub(Op::ControlExec29):
    case opSub(Op::ControlExec30): d84stmtexec(ec, rc, subop); return;
    case opSub(Op::ControlStop): d65stmtstop(ec, rc); return;
    case opSub(Op::ControlEndBlock): endBlock(rc); return;
    case opSub(Op::ControlReturn): d65stmtreturn(ec, rc); return;
    case opSub(Op::ControlCounters): {
        const std::int32_t n = d72popint(rc);
        HeapStatus status = HeapStatus::ok;
        const Handle table = n == kNotAnInteger ? kNullHandle : d70alloc(rc, n, BlockType::array, status);
        if (status != HeapStatus::ok) {
            d72heaperror(ec, rc, status);
            return;
        }
        d70assign(rc, rc.counterTable, table);
        return;
    }
    case opSub(Op::ControlCounterStart): {
        const std::int32_t start = d72popint(rc);
        rc.counterStart = static_cast<std::int16_t>(std::clamp<std::int32_t>(start, -32768, 32767));
        return;
    }
    case opSub(Op::ControlCountDown): {
        const std::int32_t i = d72popint(rc);
        Handle value = kNullHandle;
        if (!counter(ec, rc, i, value)) return;
        const std::int32_t n = value < 0 ? d70intvalue(value) : 0;
        if (n - 1 < 0) {
            d72rterror(msg::kLimitExceeded, ec, rc);
            return;
        }
        setCounter(ec, rc, i, n - 1);
        return;
    }
    case opSub(Op::ControlCounterReset): {
        const std::int32_t i = d72popint(rc);
        Handle value = kNullHandle;
        if (counter(ec, rc, i, value)) setCounter(ec, rc, i, rc.counterStart);
        return;
    }
    case opSub(Op::ControlIfTrue):
    case opSub(Op::ControlIfFalse):
    case opSub(Op::ControlJump): {
        std::int16_t target = 0;
        if (!d60operand(ec, rc, cache, 1, target)) return;
        bool jump = true;
        if (subop != opSub(Op::ControlJump)) {
            const bool truth = d72popbool(rc);
            jump = subop == opSub(Op::ControlIfTrue) ? truth : !truth;
        }
        if (jump) {
            d60jumpto(ec, rc, target);
        } else {
            rc.ip += 1;
        }
        return;
    }
    default: d60unknownop(opGroup(OpGroup::Control), subop, ec, rc); return;
    }
}

void d65stmttry(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    std::int16_t catchWord = 0;
    if (!d60operand(ec, rc, cache, 1, catchWord)) return;
    d56tracelabel(rc, label("TRY"), 3);
    rc.ip += 2;
    const std::int32_t height = rc.valueStack.top;

    d60execstatements(ec, rc, cache);
    // An operation this system does not provide is not the program's error
    // to handle: it ends the run.
    if (ec.errorFlag != 0 && ec.messageNumber == msg::kUnknownOp) return;

    const std::int32_t code = ec.messageNumber != 0 ? ec.messageNumber : ec.code;
    rc.running = 1;
    if (ec.errorFlag == 0) {
        rc.ip -= 1;
        return;
    }
    d56tracelabel(rc, label("TRY CATCH:"), 10);
    d56tracelabel(rc, codeLabel(code), 10);
    if (rc.valueStack.top > height) d70popn(rc, rc.valueStack.top - height);

    // The catch part runs without the error: clear it before pushing, so
    // that the pushes work and a failing one is reported as a new error.
    std::int32_t length = kMessageLineLength;
    while (length > 0 && ec.message[static_cast<std::size_t>(length - 1)] == ' ') --length;
    const MessageLine message = ec.message;
    ec.code = 0;
    ec.messageNumber = 0;
    ec.errorFlag = 0;
    if (length > 0) {
        d72pushfield(ec, rc, message, length);
    } else {
        d72pushnull(ec, rc);
    }
    for (int k = 0; k < 3; ++k) d72pushint(ec, rc, code);
    d60jumpto(ec, rc, catchWord);
    f60aftercall(ec, rc, cache);
}

void d65stmtstop(ExecContext& ec, RunContext& rc)
{
    std::int32_t code = 0;
    ec.code = d72popintconv(ec, rc, code)
                  ? static_cast<std::int16_t>(std::clamp<std::int32_t>(code, -32768, 32767))
                  : 0;
    ec.message = blankMessageLine();
    Handle text = kNullHandle;
    std::int32_t length = 0;
    if (d72popstring(ec, rc, text, length)) {
        const std::span<const unsigned char> bytes = d70valueaddr(rc, text);
        const std::size_t n = std::min(bytes.size(), ec.message.size());
        std::copy_n(bytes.begin(), n, ec.message.begin());
    }
    d70release(rc, text);
    ec.stopFlag = 1;
    ec.errorFlag = 1;
    rc.running = 0;
}

void d65jumppopped(ExecContext& ec, RunContext& rc) { d60jumpto(ec, rc, d72popint(rc)); }

void d65stmtreturn(ExecContext& ec, RunContext& rc)
{
    returnValue(ec, rc);
    endBlock(rc);
}

// --- group 15 ------------------------------------------------------------------------

namespace {

constexpr std::int32_t kLibraryEntries = 10;
constexpr std::size_t kLibraryKeyLength = 36;
constexpr std::int32_t kFormCallBufferSize = 2640;

// The call flags.
constexpr std::uint8_t kSameProgram = 0;
constexpr std::uint8_t kWithOwner = 1;
constexpr std::uint8_t kLibrary = 4;

bool isForm(std::uint8_t kind) { return kind == kKindForm || kind == kKindHelpForm; }

std::uint8_t nestingLimit(const ExecContext& ec)
{
    return ec.commonState != nullptr ? ec.commonState->settings.nesting : 20;
}

// True when some byte of the name is at least 'a' (a small letter or a byte
// above the ASCII range): eight bytes at a time, each byte's low seven bits
// plus 0x1F reaching bit 7 exactly when they are at least 0x61, with no
// carry into the next byte.
bool mayHoldSmallLetters(const Name18& name)
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kAdd = 0x1F1F1F1F1F1F1F1FULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    std::array<std::uint64_t, 3> words{};
    std::memcpy(words.data(), name.data(), name.size());
    // The six bytes past the name are zero and never reach bit 7.
    std::uint64_t any = 0;
    for (const std::uint64_t v : words) any |= (((v & kLow7) + kAdd) | v) & kHigh;
    return any != 0;
}

// a == b, compared in three loads each instead of a byte-wise compare.
bool sameName(const Name18& a, const Name18& b)
{
    static_assert(sizeof(Name18) == 18);
    std::array<std::uint64_t, 2> x{};
    std::array<std::uint64_t, 2> y{};
    std::uint16_t xTail = 0;
    std::uint16_t yTail = 0;
    std::memcpy(x.data(), a.data(), 16);
    std::memcpy(y.data(), b.data(), 16);
    std::memcpy(&xTail, a.data() + 16, 2);
    std::memcpy(&yTail, b.data() + 16, 2);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | static_cast<std::uint64_t>(xTail ^ yTail)) == 0;
}

} // namespace

void d65uppername(Name18& name)
{
    // Only small letters change; names are mostly blanks and capitals.
    if (!mayHoldSmallLetters(name)) return;
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 'a') c = static_cast<char>(s60toupper(byte));
    }
}

namespace {

// Pops a name: a string becomes the name (cut or blank-padded to 18), any
// other value leaves it as it was (keep) or makes it blank.
void popName(RunContext& rc, Name18& name, bool keep, bool upper)
{
    Handle h = d72popvalue(rc);
    if (typeOf(rc, h) == BlockType::string) {
        d72valuetoname(rc, h, name);
        if (upper) d65uppername(name);
    } else if (!keep) {
        name = blankName18();
    }
    d70release(rc, h);
}

// The callee's names into the current ModuleKey: with owner and program
// (flag 1), the owner first (kept when not a string), then the program; in
// every case the module. A library call takes owner and program from the
// library key.
// A given module name (a call that names its routine in the code, already
// in upper case) stands for the popped one.
void d65popmodule(RunContext& rc, std::uint8_t flag, std::uint8_t kind, const Name18* module = nullptr)
{
    ModuleKey& key = rc.currentModule;
    if (flag == kWithOwner) {
        popName(rc, key.owner, true, false);
        popName(rc, key.program, false, true);
    }
    if (module != nullptr) {
        key.module = *module;
    } else {
        popName(rc, key.module, false, true);
    }
    if (flag == kLibrary) {
        key.owner = rc.libraryOwner;
        key.program = rc.libraryProgram;
    }
    key.kind = kind == kKindSqlBlock ? kKindProcedure : kind;
}

// A call site: the code position of the calling module (0 when the top
// slot is not the running module) and the call instruction from its code
// base; its callee is remembered in the memo of the site.
struct CallSite {
    std::int32_t callerPosition = 0;
    std::int32_t ipOffset = 0;
};

CallSite callSite(const RunContext& rc, const CodeCache& cache)
{
    const std::int32_t top = d61currentposition(cache);
    return CallSite{.callerPosition = top / 2 == rc.codeBase ? top : 0, .ipOffset = rc.ip - rc.codeBase};
}

CodeCache::CallMemo& siteMemo(CodeCache& cache, const CallSite& site)
{
    return cache
        .callMemos[static_cast<std::size_t>(site.ipOffset + site.callerPosition) % cache.callMemos.size()];
}

// The memo holds the callee of this site as learnt while the code is the
// same (its names still to be compared).
bool memoOfSite(const CodeCache::CallMemo& memo, const CodeCache& cache, const CallSite& site)
{
    return memo.generation == cache.generation && memo.caller == site.callerPosition &&
           memo.ip == site.ipOffset;
}

Handle popFrame(RunContext& rc)
{
    Handle h = kNullHandle;
    d70pop(rc, h, rc.frameStack);
    return h;
}

// The caller's state, kept across a call (the call-save record): its module,
// catalog owner, nesting level and value stack's saved top, which every call
// changes, always; the rest only where the routine called may change it
// (`kept`, see leavesCallerState). The place in the code is kept beside the
// record, as an offset that need not fit its 16 bits.
struct Caller {
    CallSave save;
    std::int32_t ipOffset = 0; // the instruction pointer from the code base
    bool kept = false;         // the rest of the record holds the caller's state
};

Caller d65savecaller(ExecContext& ec, RunContext& rc)
{
    Caller caller;
    caller.save.module = rc.currentModule;
    caller.save.catalogOwner = rc.catalogOwner;
    caller.save.nestingLevel = ec.nestingLevel;
    caller.save.savedTop = static_cast<std::int16_t>(rc.valueStack.savedTop);
    caller.ipOffset = rc.ip - rc.codeBase;
    return caller;
}

// Keeps the rest of the caller's state; the callee starts with empty special
// value slots.
void keepCallerState(ExecContext& ec, RunContext& rc, Caller& caller)
{
    CallSave& s = caller.save;
    // The callee may make a counter table of its own; the caller's keeps a
    // reference of the call so that it survives that.
    s.counterTable = d70addref(rc, rc.counterTable);
    s.referenceRegister = rc.referenceRegister;
    s.counterStart = rc.counterStart;
    s.callFlag = ec.callFlag;
    s.statementTrace = static_cast<std::uint8_t>(rc.traceFlags & 0x01);
    s.libraryIndex = rc.libraryIndex;
    s.formsWord = rc.formsWord;
    s.libraryOwner = rc.libraryOwner;
    s.libraryProgram = rc.libraryProgram;
    s.specialSlots = rc.specialSlots;
    caller.kept = true;
    rc.specialSlots.fill(kNullHandle);
}

void releaseSpecials(RunContext& rc, std::array<Handle, 6>& slots)
{
    // The slots are mostly all null: one test for them all.
    Handle any = kNullHandle;
    for (const Handle h : slots) any |= h;
    if (any == kNullHandle) return;
    for (Handle& h : slots) d70release(rc, h);
}

void d65restorecaller(ExecContext& ec, RunContext& rc, Caller& caller)
{
    CallSave& s = caller.save;
    ec.nestingLevel = s.nestingLevel;
    rc.ip = rc.codeBase + caller.ipOffset;
    rc.currentModule = s.module;
    rc.catalogOwner = s.catalogOwner;
    rc.valueStack.savedTop = s.savedTop;
    if (!caller.kept) return;
    d70release(rc, rc.counterTable);
    rc.counterTable = s.counterTable;
    rc.counterStart = s.counterStart;
    rc.libraryOwner = s.libraryOwner;
    rc.libraryProgram = s.libraryProgram;
    rc.libraryIndex = s.libraryIndex;
    ec.callFlag = s.callFlag;
    rc.referenceRegister = s.referenceRegister;
    releaseSpecials(rc, rc.specialSlots);
    rc.specialSlots = s.specialSlots;
    rc.traceFlags = static_cast<std::uint8_t>((rc.traceFlags & ~0x01) | s.statementTrace);
    rc.formsWord = s.formsWord;
}

// The instructions that change nothing of the caller's state and read no
// special value slot: operand pushes of literals and variables, stores,
// arithmetic, logic and comparisons, jumps to a fixed target, block ends and
// RETURN, and the calls that name their routine alone (which put back
// whatever their own routine changes).
constexpr bool keepsCallerState(std::uint16_t word)
{
    switch (static_cast<Op>(word)) {
    case Op::LoadRef:
    case Op::LoadRefElem:
    case Op::LoadRefRange:
    case Op::LoadLit:
    case Op::LoadInt:
    case Op::LoadNull:
    case Op::LoadNumber:
    case Op::LoadChars:
    case Op::LoadInt10:
    case Op::LoadInt2:
    case Op::LoadTrue:
    case Op::LoadString:
    case Op::LoadVar:
    case Op::LoadElem:
    case Op::ArithAdd:
    case Op::ArithSub:
    case Op::ArithMul:
    case Op::ArithDiv:
    case Op::ArithMod:
    case Op::ArithIDiv:
    case Op::LogicNot:
    case Op::LogicAnd:
    case Op::LogicOr:
    case Op::CompareEq:
    case Op::CompareNe:
    case Op::CompareGt:
    case Op::CompareGe:
    case Op::CompareLt:
    case Op::CompareLe:
    case Op::StoreDeref:
    case Op::StoreStoreRange:
    case Op::StoreCopyRange:
    case Op::StoreDup:
    case Op::StoreDrop:
    case Op::StoreDup2:
    case Op::StoreRef:
    case Op::StoreDropN:
    case Op::StoreVar:
    case Op::StoreElem:
    case Op::StoreStoreArray:
    case Op::ControlEndBlock:
    case Op::ControlReturn:
    case Op::ControlIfTrue:
    case Op::ControlIfFalse:
    case Op::ControlJump:
    case Op::JumpGo:
    case Op::JumpIfTrue:
    case Op::JumpIfFalse:
    case Op::JumpNull:
    case Op::JumpInt:
    case Op::JumpInt2:
    case Op::CallArgRef:
    case Op::CallArgVal:
    case Op::CallBegin:
    case Op::CallBegin5:
    case Op::CallProc:
    case Op::CallLibFunc: return true;
    default: return false;
    }
}

// The instructions after which the code never goes on at the next word.
constexpr bool endsFlow(std::uint16_t word)
{
    return word == opWord(Op::ControlEndBlock) || word == opWord(Op::ControlReturn) ||
           word == opWord(Op::JumpGo) || word == opWord(Op::ControlJump);
}

// The instructions of keepsCallerState that a routine running in its
// caller's fast run may hold: its end, and those the fast run executes
// (vdg60_plaincases.h) but the calls, the references and the element
// stores, so that nothing outside the routine's frame changes but through a
// store into one of its own variables (checked beside).
constexpr bool runsInCaller(std::uint16_t word)
{
    if (word == opWord(Op::ControlEndBlock) || word == opWord(Op::ControlReturn)) return true;
    switch (d60plaincase(word)) {
    case PlainCase::stop:
    case PlainCase::call:
    case PlainCase::loadRef:
    case PlainCase::storeElem: return false;
    default: return true;
    }
}

// The calls a routine running in its caller's fast run may make: their
// preparation, their arguments by value, and the call of a routine named by
// the Load.String right before it (`previous`), which runs nested in the
// same way (d65leafenter). The Load.String itself is one where the next
// word (`next`) is such a call.
constexpr bool callsInCaller(std::uint16_t word, std::uint16_t previous, std::uint16_t next)
{
    const auto namedCall = [](std::uint16_t w) {
        return w == opWord(Op::CallProc) || w == opWord(Op::CallLibFunc);
    };
    if (word == opWord(Op::LoadString)) return namedCall(next);
    if (namedCall(word)) return previous == opWord(Op::LoadString);
    return d60plaincase(word) == PlainCase::call;
}

// The first variable of a frame after its result and program-variable slots:
// the first parameter.
constexpr std::int32_t kFirstParameter = 601;

// What the code of a routine allows its calls to leave out.
struct RoutineShape {
    // The routine leaves the rest of its caller's state as it finds it
    // (keepCallerState): every instruction from its entry to the end of its
    // code (or to the zero words that pad a module without a string table,
    // behind an instruction that never goes on to them) is one of
    // keepsCallerState, read in the order of their operand words as the
    // loader checked them, and every jump lands on one of them. A call of
    // such a routine neither keeps nor puts back that state, and its special
    // value slots stay as the caller left them, which the routine never
    // reads.
    bool leavesCallerState = false;
    // Beyond that, every instruction is one of runsInCaller or
    // callsInCaller, every jump goes forward, every store goes to a variable
    // of the frame from the first parameter on, and the routine has at most
    // kLeafParameters parameters: it may run in its caller's fast run
    // (d65leafenter).
    bool leaf = false;
    // Some store of the leaf goes to one of its parameters.
    bool storesParameters = false;
};

// The shape of the current module, a procedure or a function just made
// current (the instruction pointer on its entry word).
RoutineShape routineShape(const CodeCache& cache, const RunContext& rc)
{
    RoutineShape shape;
    if (cache.slotsUsed < 1) return shape;
    const CodeSlot slot = d61slot(cache, cache.slotCapacity);
    if (slot.routineKind != kKindProcedure && slot.routineKind != kKindFunction) return shape;
    const std::int32_t bytes =
        slot.stringTableOffset > 0 ? std::min(slot.stringTableOffset, slot.codeLength) : slot.codeLength;
    const std::int32_t base = rc.codeBase;
    const std::int32_t last = std::min(base + bytes / 2, cache.codeBytesUsed / 2);
    const std::int32_t entry = rc.ip;
    if (entry <= base || entry > last) return shape;
    const auto* const code = reinterpret_cast<const unsigned char*>(cache.area);
    std::vector<bool> starts(static_cast<std::size_t>(last - entry + 1));
    std::vector<std::int32_t> targets;
    std::uint16_t previous = 0;
    bool leaf = slot.paramCount <= kLeafParameters;
    for (std::int32_t w = entry; w <= last;) {
        const auto word = static_cast<std::uint16_t>(d60codeword(code, w));
        if (word == 0 && endsFlow(previous)) {
            bool padding = true;
            for (std::int32_t k = w; k <= last && padding; ++k) padding = d60codeword(code, k) == 0;
            if (padding) break;
        }
        if (!keepsCallerState(word)) return shape;
        const auto next = static_cast<std::uint16_t>(w + 2 <= last ? d60codeword(code, w + 2) : 0);
        leaf = leaf && (runsInCaller(word) || callsInCaller(word, previous, next));
        previous = word;
        starts[static_cast<std::size_t>(w - entry)] = true;
        std::int32_t words = 1;
        switch (opOperandLayout(word & 0xFF, word >> 8)) {
        case OperandLayout::none: break;
        case OperandLayout::int1:
        case OperandLayout::literal:
        case OperandLayout::chars: words = 2; break;
        case OperandLayout::target:
            words = 2;
            if (w + 1 <= last) {
                targets.push_back(base + d60codeword(code, w + 1));
                leaf = leaf && targets.back() > w;
            }
            break;
        case OperandLayout::int2: words = 3; break;
        case OperandLayout::number: words = 6; break;
        default: return shape;
        }
        if (w + words - 1 > last) return shape;
        if (word == opWord(Op::StoreVar)) {
            const std::int32_t n = d60codeword(code, w + 1);
            leaf = leaf && n >= kFirstParameter;
            shape.storesParameters = shape.storesParameters || n < kFirstParameter + slot.paramCount;
        }
        w += words;
    }
    shape.leavesCallerState = std::all_of(targets.begin(), targets.end(), [&](std::int32_t t) {
        return t >= entry && t <= last && starts[static_cast<std::size_t>(t - entry)];
    });
    shape.leaf = shape.leavesCallerState && leaf;
    return shape;
}

// routineShape of the current module, read from its code once while the
// cache's generation holds, so that a call site whose routine changes from
// call to call does not read it again at every call. Out of line: only a
// call that finds no memo asks.
[[gnu::noinline]] const CodeCache::RoutineMark& markedShape(CodeCache& cache, const RunContext& rc)
{
    const std::int32_t position = d61currentposition(cache);
    CodeCache::RoutineMark& mark =
        cache.routineMarks[static_cast<std::size_t>(position) % cache.routineMarks.size()];
    if (mark.generation != cache.generation || mark.position != position || position < 1) {
        const RoutineShape shape = routineShape(cache, rc);
        mark = CodeCache::RoutineMark{.generation = cache.generation,
                                      .position = position,
                                      .leavesCallerState = shape.leavesCallerState,
                                      .leaf = shape.leaf,
                                      .storesParameters = shape.storesParameters};
    }
    return mark;
}

// The current library's program-variable array.
Handle libraryVariables(const RunContext& rc)
{
    HeapStatus status = HeapStatus::ok;
    const Handle h = d70getelement(rc, rc.libraryArrays, rc.libraryIndex, status);
    return status == HeapStatus::ok ? h : kNullHandle;
}

// Frame slot 1 of the new frame: the called program's own variables (flag
// 1), the library's (flag 4), or the caller's as prepared (flag 0).
void d65bindframe(ExecContext& ec, RunContext& rc, std::uint8_t flag)
{
    HeapStatus status = HeapStatus::ok;
    if (flag == kWithOwner) {
        const Handle variables = d70alloc(rc, kProgramVariables, BlockType::array, status);
        if (status == HeapStatus::ok) d70setlocal(rc, 1, variables, status);
    } else if (flag == kLibrary) {
        d70setlocal(rc, 1, d70addref(rc, libraryVariables(rc)), status);
    }
    if (status != HeapStatus::ok) d72heaperror(ec, rc, status);
}

// A write-back reference: its variable and index.
void referenceTarget(const RunContext& rc, Handle ref, std::int32_t& variable, std::int32_t& index)
{
    variable = d70intvalue(d70element(rc, ref, 1));
    index = d70intvalue(d70element(rc, ref, 2));
}

// The runtime's SQL procedure block: a sub-transaction around the nested
// loop, the parameters handed in and out with the statement trace off. The
// block never stops its caller: its error becomes the block's SQL code and
// text. Only an unknown operation ends the run.
void runSqlBlock(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    auto transfer = [&](std::int32_t phase) {
        const std::uint8_t trace = rc.traceFlags;
        rc.traceFlags = 0;
        d83procputparams(ec, rc, cache, phase);
        d83procgetparams(ec, rc, cache, phase);
        rc.traceFlags = trace;
    };
    d91subtrans(ec, SubtransKind::begin);
    transfer(0);
    if (ec.errorFlag == 0) {
        d60execstatements(ec, rc, cache);
        if (ec.errorFlag == 0) {
            d91subtrans(ec, SubtransKind::end);
            rc.sqlCode = 0;
            transfer(1);
            return;
        }
    }
    d91subtrans(ec, SubtransKind::rollback);
    // An operation this system does not provide is no error of the block:
    // it ends the run, the caller's included.
    if (ec.messageNumber == msg::kUnknownOp) return;
    if (ec.stopFlag != 0 && ec.code == 0) {
        ec.messageNumber = -503;
        ec.stopFlag = 0;
    }
    rc.sqlCode = ec.messageNumber != 0 ? ec.messageNumber : ec.code;
    rc.sqlText = blankMessageLine();
    if (ec.stopFlag != 0) {
        std::copy_n(ec.message.begin(), 70, rc.sqlText.begin());
    } else if (ec.commonState != nullptr) {
        MessageStatus found = MessageStatus::Found;
        i04rawmessage(*ec.commonState, static_cast<std::int16_t>(rc.sqlCode), rc.sqlText, found);
    }
    ec.errorFlag = 0;
    ec.messageNumber = 0;
    ec.code = 0;
    ec.stopFlag = 0;
    rc.running = 1;
}

// The 36-character key of the library list: owner and program.
std::array<char, kLibraryKeyLength> libraryKey(const RunContext& rc)
{
    std::array<char, kLibraryKeyLength> key{};
    std::copy(rc.libraryOwner.begin(), rc.libraryOwner.end(), key.begin());
    std::copy(rc.libraryProgram.begin(), rc.libraryProgram.end(), key.begin() + 18);
    return key;
}

// Adds the library key to the list (both arrays made when the list is
// empty; with ten entries the tenth is replaced) with a new variable array,
// and makes it current.
void addLibrary(ExecContext& ec, RunContext& rc, std::span<const char> key)
{
    HeapStatus status = HeapStatus::ok;
    if (rc.libraryCount == 0) {
        d70release(rc, rc.libraryKeys);
        d70release(rc, rc.libraryArrays);
        rc.libraryKeys = d70alloc(rc, kLibraryEntries, BlockType::array, status);
        if (status == HeapStatus::ok)
            rc.libraryArrays = d70alloc(rc, kLibraryEntries, BlockType::array, status);
    }
    Handle text = kNullHandle;
    Handle variables = kNullHandle;
    if (status == HeapStatus::ok) {
        text = d70newvalue(rc, std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()),
                           static_cast<std::int32_t>(key.size()), BlockType::string, status);
    }
    if (status == HeapStatus::ok) variables = d70alloc(rc, kProgramVariables, BlockType::array, status);
    const std::int32_t i = std::min<std::int32_t>(rc.libraryCount + 1, kLibraryEntries);
    if (status == HeapStatus::ok) d70putelement(rc, rc.libraryKeys, i, text, status);
    if (status == HeapStatus::ok) {
        text = kNullHandle;
        d70putelement(rc, rc.libraryArrays, i, variables, status);
    }
    if (status != HeapStatus::ok) {
        d70release(rc, text);
        d70release(rc, variables);
        d72heaperror(ec, rc, status);
        return;
    }
    rc.libraryCount = static_cast<std::int16_t>(i);
    rc.libraryIndex = static_cast<std::int16_t>(i);
}

// The number of arguments announced at the preparation of the call whose
// write-back entry is frame entry k (the value-stack height below it at
// k - 1); 0 when there is none.
std::int32_t announcedArguments(const RunContext& rc, std::int32_t k)
{
    if (k < 1) return 0;
    const std::int32_t height = d70intvalue(d70stackentry(rc, rc.frameStack, k - 1));
    const Handle announced = height == kNotAnInteger ? kNullHandle : d70stackentry(rc, rc.valueStack, height);
    const std::int32_t n = d70intvalue(announced);
    return n == kNotAnInteger || n <= 0 ? 0 : n;
}

// The write-back array of the call prepared at frame entry k: made from the
// bare count of arguments when it is one, with one element for the count and
// one per argument announced at the preparation, as the preparation would
// have made it. Null without arguments.
Handle writeBackArray(RunContext& rc, std::int32_t k, HeapStatus& status)
{
    const Handle count = d70stackentry(rc, rc.frameStack, k);
    if (count >= 0 || k < 1) return count < 0 ? kNullHandle : count;
    const std::int32_t n = announcedArguments(rc, k);
    if (n <= 0) return kNullHandle;
    Handle array = d70alloc(rc, n + 1, BlockType::array, status);
    if (status != HeapStatus::ok) return kNullHandle;
    d70setnewelement(rc, array, 1, count, status);
    // The allocation may have moved the heap: the entry is taken again.
    d70entryword(rc, rc.frameStack, k) = array;
    return array;
}

// Keeps by-reference argument c, a reference to variable `variable` and
// element `index`, for the write-back of the call prepared at the frame
// stack's top. While the call's write-back entry is the bare count, the
// target goes beside the frame stack and the reference is released; it goes
// into the write-back array when that is full or the array is already made.
// An argument beyond those announced is not written back.
void keepReference(RunContext& rc, std::int32_t c, Handle ref, std::int32_t variable, std::int32_t index,
                   HeapStatus& status)
{
    const std::int32_t k = rc.frameStack.top;
    // Entries of frames above this call's are left from abandoned
    // preparations; dropping them keeps the entries in the order of their
    // frames.
    d65dropwritebacks(rc, k);
    if (d70stackentry(rc, rc.frameStack, k) < 0 && k >= 1 && rc.callWriteBackCount < kCallWriteBacks) {
        if (c <= announcedArguments(rc, k)) {
            rc.callWriteBacks[rc.callWriteBackCount++] =
                CallWriteBack{.frame = k - 1, .position = c, .variable = variable, .index = index};
        }
        d70release(rc, ref);
        return;
    }
    const Handle array = writeBackArray(rc, k, status);
    if (array != kNullHandle && c + 1 <= d70count(rc, array)) {
        d70putelement(rc, array, c + 1, ref, status);
    } else {
        d70release(rc, ref);
    }
}

// The end of a call whose frame could not be entered: its own two
// frame-stack entries (the write-back entry and the value-stack height of the
// preparation) go, and with them whatever was pushed since the preparation,
// down to the result slot of a library function or below it otherwise.
// Nothing is written back, and the caller's frame stays as it is. Without
// two entries there was no preparation and the frame stack is left alone.
void dropUnenteredCall(RunContext& rc, std::uint8_t flag)
{
    HeapStack& frames = rc.frameStack;
    if (frames.top < 1) return;
    d65dropwritebacks(rc, frames.top - 1);
    Handle writeBack = popFrame(rc);
    d70release(rc, writeBack);
    Handle heightEntry = popFrame(rc);
    const std::int32_t height = d70intvalue(heightEntry);
    d70release(rc, heightEntry);
    if (height == kNotAnInteger) return;
    const std::int32_t keep = flag == kLibrary ? height : height - 1;
    if (rc.valueStack.top > keep) d70popn(rc, rc.valueStack.top - keep);
}

// After a procedure call the form that is active is brought up to date;
// without one (d65formactive, the test f60aftercall starts with) there is
// nothing to do.
void afterProcedureCall(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    if (d65formactive(rc)) f60aftercall(ec, rc, cache);
}

// A call that gives the callee a form-call buffer of its own; the caller's
// buffer comes back afterwards.
[[gnu::noinline]] void bufferedCall(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t kind,
                                    std::uint8_t flag, const Name18* module)
{
    std::byte* const saved = rc.formCallBuffer;
    std::array<std::byte, kFormCallBufferSize> buffer{};
    rc.formCallBuffer = buffer.data();
    d65callmodule(ec, rc, cache, kind, flag, module);
    rc.formCallBuffer = saved;
}

// A call with a buffer of its own for the callee (formBuffer) or with none.
// Inline, the buffer's case apart, so that a call passes through no frame of
// its own here.
[[gnu::always_inline]] inline void stmtCall(ExecContext& ec, RunContext& rc, CodeCache& cache,
                                            std::uint8_t kind, std::uint8_t flag, bool formBuffer,
                                            const Name18* module = nullptr)
{
    if (formBuffer) {
        bufferedCall(ec, rc, cache, kind, flag, module);
        return;
    }
    std::byte* const saved = rc.formCallBuffer;
    rc.formCallBuffer = nullptr;
    d65callmodule(ec, rc, cache, kind, flag, module);
    rc.formCallBuffer = saved;
}

} // namespace

void d65begincall(ExecContext& ec, RunContext& rc)
{
    Handle top = kNullHandle;
    d70top(rc, top, rc.valueStack);
    const std::int32_t n = d70intvalue(top) == kNotAnInteger ? 0 : d70intvalue(top);
    HeapStatus status = HeapStatus::ok;
    d65dropwritebacks(rc, rc.frameStack.top + 1);
    d70push(rc, d70makeint(rc.valueStack.top, status), rc.frameStack, status);
    // The write-back array starts as the bare count of arguments; it is made
    // when a by-reference argument must be kept (writeBackArray).
    if (status == HeapStatus::ok)
        d70push(rc, n > 0 ? d70makeint(0, status) : kNullHandle, rc.frameStack, status);
    if (status != HeapStatus::ok) {
        d72heaperror(ec, rc, status);
        return;
    }
    HeapStatus got = HeapStatus::ok;
    const Handle variables = d70getlocal(rc, 1, got);
    d72pushvalue(ec, rc, d70addref(rc, got == HeapStatus::ok ? variables : kNullHandle));
}

void d65argcount(ExecContext& ec, RunContext& rc, std::uint8_t flag)
{
    if (rc.frameStack.top < 0) return;
    Handle& writeBack = d70entryword(rc, rc.frameStack, rc.frameStack.top);
    std::int32_t c = 0;
    HeapStatus status = HeapStatus::ok;
    if (writeBack < 0) {
        c = d70intvalue(writeBack) + 1;
        writeBack = d70makeint(c, status);
    } else if (writeBack != kNullHandle) {
        c = d70intvalue(d70getelement(rc, writeBack, 1, status)) + 1;
        if (status == HeapStatus::ok) d70putelement(rc, writeBack, 1, d70makeint(c, status), status);
    }
    if (flag == 0 || status != HeapStatus::ok) {
        if (status != HeapStatus::ok) d72heaperror(ec, rc, status);
        return;
    }
    Handle ref = d72popvalue(rc);
    if (typeOf(rc, ref) != BlockType::reference) {
        // Not a reference: the value is passed as it is.
        d72pushvalue(ec, rc, ref);
        return;
    }
    std::int32_t variable = 0;
    std::int32_t index = 0;
    referenceTarget(rc, ref, variable, index);
    const std::int32_t second = d70intvalue(d70element(rc, ref, 3));
    if (second == -1) {
        const Handle value = d73varget(ec, rc, variable, index);
        keepReference(rc, c, ref, variable, index, status);
        if (status != HeapStatus::ok) d72heaperror(ec, rc, status);
        d72pushvalue(ec, rc, value);
    } else {
        d70release(rc, ref);
        Handle slice = d73makeslice(rc, variable, index, second, status);
        d72pushchecked(ec, rc, slice, status);
    }
}

bool d65refintoarg(RunContext& rc, const unsigned char* code, std::int32_t last, std::int32_t ip)
{
    // The load's operand is word ip + 1, the argument count word ip + 2.
    if (ip < 1 || ip + 2 > last) return false;
    const unsigned char* const count = code + 2 * static_cast<std::size_t>(ip + 1);
    if (count[0] != opGroup(OpGroup::Call) || count[1] != opSub(Op::CallArgRef)) return false;
    const std::int32_t variable = d60codeword(code, ip + 1);
    // The call's count is still the bare integer and the value stack has
    // room for the load's push, which the count would pop again.
    const std::int32_t k = rc.frameStack.top;
    if (k < 1 || rc.valueStack.top + 1 >= rc.valueStack.capacity) return false;
    Handle& counted = d70entryword(rc, rc.frameStack, k);
    if (counted >= 0 || d70intvalue(counted) >= kImmediateMax) return false;
    // A variable the count could not read is left to the handlers, which
    // report it.
    // The reference block the load would make and the count release at once
    // is left out only where it would be taken without a growth of the area
    // (then it would leave the free blocks as they were); elsewhere (a long
    // search, a growth, an exhausted heap) the load runs.
    if (!d70fitswithoutgrowth(rc, kReferenceBlockParts, BlockType::reference)) return false;
    HeapStatus status = HeapStatus::ok;
    const Handle value = d73resolve(rc, variable, kWholeVariable, status);
    if (status != HeapStatus::ok) return false;
    d65dropwritebacks(rc, k);
    if (rc.callWriteBackCount >= kCallWriteBacks) return false;

    const std::int32_t c = d70intvalue(counted) + 1;
    counted = d70makeint(c, status);
    if (c <= announcedArguments(rc, k)) {
        rc.callWriteBacks[rc.callWriteBackCount++] =
            CallWriteBack{.frame = k - 1, .position = c, .variable = variable, .index = kWholeVariable};
    }
    // The stack has room (above): the push cannot fail, and needs no report.
    d70push(rc, d70addref(rc, value), rc.valueStack, status);
    TALMA_ASSERT(status == HeapStatus::ok);
    rc.ip = ip + 2; // where the count's own handler leaves it
    return true;
}

namespace {

// d65endcall, inlined where a call whose routine ran ends: every call and
// return goes through it.
[[gnu::always_inline]] inline void endCall(ExecContext& ec, RunContext& rc, std::int32_t count,
                                           std::uint8_t flag, bool entered)
{
    HeapStack& values = rc.valueStack;
    if (!entered) {
        dropUnenteredCall(rc, flag);
        return;
    }
    const std::int32_t calleeBase = values.frameBase;
    Handle entry = popFrame(rc);
    if (d70intvalue(entry) != kNotAnInteger) values.frameBase = d70intvalue(entry);
    // The call's kept targets: those of its frame entry, in the order of
    // their positions (entries of later frames are left over from
    // preparations that were abandoned).
    const std::int32_t frame = rc.frameStack.top;
    std::size_t first = rc.callWriteBackCount;
    while (first > 0 && rc.callWriteBacks[first - 1].frame >= frame) --first;
    std::size_t kept = first;
    while (kept < rc.callWriteBackCount && rc.callWriteBacks[kept].frame == frame) ++kept;
    Handle writeBack = popFrame(rc);

    count = std::max(count, 0);
    const std::int32_t keep = calleeBase + 1 + count;
    if (values.top > keep) d70popn(rc, values.top - keep);
    // Without a write-back array or kept targets every argument just goes.
    if (writeBack <= 0 && kept == first) {
        d70popn(rc, count);
        count = 0;
    }
    for (std::int32_t i = count; i >= 1; --i) {
        Handle value = d72popvalue(rc);
        HeapStatus status = HeapStatus::ok;
        const Handle ref = writeBack > 0 && i + 1 <= d70count(rc, writeBack)
                               ? d70getelement(rc, writeBack, i + 1, status)
                               : kNullHandle;
        while (kept > first && rc.callWriteBacks[kept - 1].position > i) --kept;
        if (ref != kNullHandle && typeOf(rc, ref) == BlockType::reference) {
            std::int32_t variable = 0;
            std::int32_t index = 0;
            referenceTarget(rc, ref, variable, index);
            d73varset(ec, rc, variable, index, value);
        } else if (kept > first && rc.callWriteBacks[kept - 1].position == i) {
            const CallWriteBack target = rc.callWriteBacks[--kept];
            d73varset(ec, rc, target.variable, target.index, value);
        } else {
            d70release(rc, value);
        }
    }
    d65dropwritebacks(rc, frame);
    d70release(rc, writeBack);
    Handle variables = d72popvalue(rc);
    d70release(rc, variables);
    if (flag != kLibrary) {
        Handle below = d72popvalue(rc);
        d70release(rc, below);
    }
}

} // namespace

void d65endcall(ExecContext& ec, RunContext& rc, std::int32_t count, std::uint8_t flag, bool entered)
{
    endCall(ec, rc, count, flag, entered);
}

void d65callmodule(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t kind, std::uint8_t flag,
                   const Name18* module)
{
    if (ec.nestingLevel > nestingLimit(ec)) {
        // The prepared call is discarded: its frame-stack entries and
        // everything pushed since the preparation.
        d65dropwritebacks(rc, rc.frameStack.top - 1);
        Handle writeBack = popFrame(rc);
        d70release(rc, writeBack);
        Handle height = popFrame(rc);
        if (d70intvalue(height) != kNotAnInteger && rc.valueStack.top > d70intvalue(height)) {
            d70popn(rc, rc.valueStack.top - d70intvalue(height));
        }
        d72rterror(msg::kLimitExceeded, ec, rc);
        return;
    }
    Caller caller = d65savecaller(ec, rc);
    // A call that names an owner keeps the caller's state before the
    // privilege check; the others once the routine is found.
    if (flag == kWithOwner) keepCallerState(ec, rc, caller);
    d65popmodule(rc, flag, kind, module);

    std::int16_t status = 0;
    std::int32_t paramCount = -1;
    std::int32_t frameSize = 0;
    const bool checkPrivilege = flag == kWithOwner && rc.noPrivilegeCheck == 0;
    if (checkPrivilege) {
        d61checkcallpriv(caller.save.module, rc.currentModule, ec, rc, rc.catalogOwner, status, false);
    }
    // A call finds the routine where the same call site found it last time,
    // while no code has been placed, moved or dropped and the names are the
    // same (a name from the stack may change from one call to the next).
    const CallSite site{.callerPosition = callSite(rc, cache).callerPosition, .ipOffset = caller.ipOffset};
    const std::int32_t callerPosition = site.callerPosition;
    const std::uint32_t generation = cache.generation;
    CodeCache::CallMemo& memo = siteMemo(cache, site);
    if (status == 0 && ec.errorFlag == 0) {
        const ModuleKey& key = rc.currentModule;
        // The memo's routine was found to be of the kind of this call when
        // the memo was made: its kind is not checked again.
        const bool known = memoOfSite(memo, cache, site) && memo.kind == kind &&
                           sameName(memo.module, key.module) && sameName(memo.owner, key.owner) &&
                           sameName(memo.program, key.program);
        const bool found =
            known && d61makecurrentat(ec, rc, cache, generation, memo.callee, paramCount, frameSize);
        // Under the debugger or the trace the caller's state is always kept.
        if (!caller.kept && !(found && memo.leavesCallerState && rc.debugBytes[0] == 0 && rc.traceOpen == 0))
            keepCallerState(ec, rc, caller);
        if (!found) {
            d61locateorload(key, ec, rc, cache, paramCount, frameSize, status);
            if (status == 0 && paramCount >= 0) status = d61checkkind(cache, kind);
            if (status == 0 && paramCount >= 0) {
                const CodeCache::RoutineMark& mark = markedShape(cache, rc);
                memo = CodeCache::CallMemo{.generation = cache.generation,
                                           .caller = callerPosition,
                                           .ip = caller.ipOffset,
                                           .callee = d61currentposition(cache),
                                           .owner = key.owner,
                                           .program = key.program,
                                           .module = key.module,
                                           .kind = kind,
                                           .leavesCallerState = mark.leavesCallerState,
                                           .leaf = mark.leaf,
                                           .leafStoresParameters = mark.storesParameters};
            }
        }
    } else if (!caller.kept) {
        keepCallerState(ec, rc, caller);
    }

    std::int32_t bound = 0;
    if (status != 0 || paramCount < 0 || ec.errorFlag != 0) {
        if (status == 100) {
            if (rc.inWheneverHandler == 0) {
                d72rterror(msg::kRoutineNotFound, ec, rc);
            } else if (ec.commonState != nullptr && i21sessionok(*ec.commonState)) {
                ec.messageNumber = msg::kMissingHandler;
            }
        } else if (status != 0) {
            d72rterror(status, ec, rc);
        }
        HeapStatus heap = HeapStatus::ok;
        std::int32_t none = 0;
        const std::int32_t callerBase = rc.valueStack.frameBase;
        d70frameenter(rc, 0, none, heap);
        const bool entered = rc.valueStack.frameBase != callerBase;
        d70setlocal(rc, 1, kNullHandle, heap);
        d65endcall(ec, rc, 0, flag, entered);
    } else {
        if (rc.debugBytes[0] != 0) d56dbgpushcall(ec, rc);
        ++ec.nestingLevel;
        HeapStatus heap = HeapStatus::ok;
        bound = paramCount;
        const std::int32_t callerBase = rc.valueStack.frameBase;
        d70frameenter(rc, frameSize, bound, heap);
        const bool entered = rc.valueStack.frameBase != callerBase;
        if (heap != HeapStatus::ok) {
            d72heaperror(ec, rc, heap);
        } else {
            d65bindframe(ec, rc, flag);
        }
        if (ec.errorFlag == 0) {
            if (kind == kKindSqlBlock) {
                runSqlBlock(ec, rc, cache);
            } else {
                d60execroutine(ec, rc, cache);
            }
        }
        // Neither the frame's end nor the debugger's call stack changes the
        // current module: it is still the callee for the trace line.
        endCall(ec, rc, bound, flag, entered);
        if (rc.debugBytes[0] != 0) d56dbgpopcall(ec, rc);
        if (rc.traceOpen != 0) d56tracecall(ec, rc, rc.currentModule, flag);
    }

    if (flag == kWithOwner) d90setsysdbaname(ec, ec.catalogOwner, caller.save.catalogOwner);
    rc.catalogOwner = caller.save.catalogOwner;
    if (rc.switchPending == 0) {
        // The caller is found where its code stands while the code has not
        // moved since the call; searched for by name otherwise.
        std::int16_t located = 0;
        std::int32_t params = 0;
        std::int32_t slots = 0;
        if (!d61makecurrentat(ec, rc, cache, generation, callerPosition, params, slots)) {
            d61locateorload(caller.save.module, ec, rc, cache, params, slots, located);
        }
        if (located != 0) d72rterror(located == 100 ? msg::kModuleNotInCatalog : located, ec, rc);
    }
    if (rc.switchPending != 0) {
        if (caller.kept) {
            releaseSpecials(rc, caller.save.specialSlots);
            d70release(rc, caller.save.counterTable);
        }
        return;
    }
    rc.running = isForm(kind) ? 0 : 1;
    d65restorecaller(ec, rc, caller);
}

void d65switch(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    rc.switchOwner = rc.currentModule.owner;
    d65popmodule(rc, kWithOwner, subop == 15 ? kKindProcedure : kKindForm);
    rc.switchPending = 1;
    d70release(rc, rc.switchParameters);
    HeapStatus made = HeapStatus::ok;
    if (rc.frameStack.top >= 0) writeBackArray(rc, rc.frameStack.top, made);
    if (made != HeapStatus::ok) d72heaperror(ec, rc, made);
    // The arguments take the places of the kept references in the array.
    d65dropwritebacks(rc, rc.frameStack.top - 1);
    rc.switchParameters = popFrame(rc);
    if (rc.switchParameters < 0) rc.switchParameters = kNullHandle;
    const Handle parameters = rc.switchParameters;
    if (parameters != kNullHandle) {
        HeapStatus status = HeapStatus::ok;
        const std::int32_t n =
            std::min(d70intvalue(d70getelement(rc, parameters, 1, status)), d70count(rc, parameters) - 1);
        for (std::int32_t i = n; i >= 1 && status == HeapStatus::ok; --i) {
            Handle value = d72popvalue(rc);
            if (typeOf(rc, value) == BlockType::slice) {
                // A slice passes its elements as an array of their own.
                const Handle array = d70element(rc, value, 1);
                const std::int32_t from = d70intvalue(d70element(rc, value, 2));
                const std::int32_t length =
                    std::max(std::min(d73slicelength(rc, value), d70count(rc, array) - from + 1), 0);
                Handle copy = d70alloc(rc, length, BlockType::array, status);
                for (std::int32_t k = 1; k <= length && status == HeapStatus::ok; ++k) {
                    d70setnewelement(rc, copy, k, d70addref(rc, d70element(rc, array, from + k - 1)), status);
                }
                d70release(rc, value);
                value = copy;
            }
            d70putelement(rc, parameters, i + 1, value, status);
        }
        if (status != HeapStatus::ok) d72heaperror(ec, rc, status);
    }
    d72popdiscard(rc, 2);
    Handle height = popFrame(rc);
    d70release(rc, height);
}

void d65uselibrary(ExecContext& ec, RunContext& rc)
{
    Name18 program = blankName18();
    popName(rc, program, false, true);
    rc.libraryProgram = program;
    rc.libraryOwner = rc.currentModule.owner;
    const std::array<char, kLibraryKeyLength> key = libraryKey(rc);
    for (std::int32_t i = 1; i <= rc.libraryCount; ++i) {
        HeapStatus status = HeapStatus::ok;
        const Handle entry = d70getelement(rc, rc.libraryKeys, i, status);
        const std::span<const unsigned char> bytes = d70valueaddr(static_cast<const WorkHeap&>(rc), entry);
        if (status == HeapStatus::ok && bytes.size() == key.size() &&
            std::equal(key.begin(), key.end(), bytes.begin(),
                       [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; })) {
            rc.libraryIndex = static_cast<std::int16_t>(i);
            return;
        }
    }
    addLibrary(ec, rc, key);
}

void d65initlibraries(ExecContext& ec, RunContext& rc)
{
    rc.libraryCount = 0;
    rc.libraryIndex = 0;
    addLibrary(ec, rc, libraryKey(rc));
}

void d65freelibraries(RunContext& rc)
{
    d70release(rc, rc.libraryKeys);
    d70release(rc, rc.libraryArrays);
    rc.libraryCount = 0;
    rc.libraryIndex = 0;
}

void d65stmtcall(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop)
{
    switch (subop) {
    case opSub(Op::CallArgRef): d65argcount(ec, rc, 1); return;
    case opSub(Op::CallArgVal): d65argcount(ec, rc, 0); return;
    case opSub(Op::CallBegin):
    case opSub(Op::CallBegin5): d65begincall(ec, rc); return;
    case opSub(Op::CallProc):
        stmtCall(ec, rc, cache, kKindProcedure, kSameProgram, false);
        afterProcedureCall(ec, rc, cache);
        return;
    case opSub(Op::CallForm): stmtCall(ec, rc, cache, kKindForm, kSameProgram, false); return;
    case opSub(Op::CallLibFunc): stmtCall(ec, rc, cache, kKindFunction, kLibrary, false); return;
    case opSub(Op::CallForm7): stmtCall(ec, rc, cache, kKindHelpForm, kSameProgram, false); return;
    case opSub(Op::CallFormBuf): stmtCall(ec, rc, cache, kKindForm, kSameProgram, true); return;
    case opSub(Op::CallProcExt):
        stmtCall(ec, rc, cache, kKindProcedure, kWithOwner, false);
        afterProcedureCall(ec, rc, cache);
        return;
    case opSub(Op::CallFormExt): stmtCall(ec, rc, cache, kKindForm, kWithOwner, false); return;
    case opSub(Op::CallFormExtBuf): stmtCall(ec, rc, cache, kKindForm, kWithOwner, true); return;
    case opSub(Op::CallSwitchProc):
    case opSub(Op::CallSwitchForm): d65switch(ec, rc, subop); return;
    case opSub(Op::CallUseLib): d65uselibrary(ec, rc); return;
    case opSub(Op::CallSqlBlock): stmtCall(ec, rc, cache, kKindSqlBlock, kWithOwner, false); return;
    case opSub(Op::CallForm7Ext): stmtCall(ec, rc, cache, kKindHelpForm, kWithOwner, false); return;
    case opSub(Op::CallKind13): stmtCall(ec, rc, cache, kKindMenu, kSameProgram, false); return;
    case opSub(Op::CallKind13Ext): stmtCall(ec, rc, cache, kKindMenu, kWithOwner, false); return;
    default: d60unknownop(opGroup(OpGroup::Call), subop, ec, rc); return;
    }
}

bool d65callnamed(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop, const Name18& module)
{
    switch (subop) {
    case opSub(Op::CallProc):
        stmtCall(ec, rc, cache, kKindProcedure, kSameProgram, false, &module);
        afterProcedureCall(ec, rc, cache);
        return true;
    case opSub(Op::CallForm): stmtCall(ec, rc, cache, kKindForm, kSameProgram, false, &module); return true;
    case opSub(Op::CallLibFunc):
        stmtCall(ec, rc, cache, kKindFunction, kLibrary, false, &module);
        return true;
    case opSub(Op::CallForm7):
        stmtCall(ec, rc, cache, kKindHelpForm, kSameProgram, false, &module);
        return true;
    case opSub(Op::CallFormBuf): stmtCall(ec, rc, cache, kKindForm, kSameProgram, true, &module); return true;
    case opSub(Op::CallKind13): stmtCall(ec, rc, cache, kKindMenu, kSameProgram, false, &module); return true;
    default: return false;
    }
}

namespace {

// The caller's code current again after a leaf call whose callee was made
// current, as d65callmodule makes it current again.
[[gnu::noinline]] void makeCallerCurrent(ExecContext& ec, RunContext& rc, CodeCache& cache,
                                         const LeafCall& call)
{
    std::int32_t params = 0;
    std::int32_t slots = 0;
    if (d61makecurrentat(ec, rc, cache, call.generation, call.callerPosition, params, slots)) return;
    std::int16_t located = 0;
    d61locateorload(rc.currentModule, ec, rc, cache, params, slots, located);
    if (located != 0) d72rterror(located == 100 ? msg::kModuleNotInCatalog : located, ec, rc);
}

// The code of a leaf call's callee, not in the slot below the caller's:
// from deeper down, moved to that slot and read there (`moved` cleared);
// else made current as a call makes it. False, having changed nothing,
// where the cache no longer holds it.
[[gnu::noinline]] bool placeCallee(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t position,
                                   std::uint32_t generation, std::int32_t& paramCount,
                                   std::int32_t& frameSize, bool& moved)
{
    if (cache.slotsUsed >= 3 && d61makesecondat(cache, generation, position)) {
        d61takeslot(d61secondslot(cache), rc, paramCount, frameSize);
        moved = false;
        return true;
    }
    return d61makecurrentat(ec, rc, cache, generation, position, paramCount, frameSize);
}

// The run on the caller's code again after a leaf call.
[[gnu::always_inline]] inline void giveBackPlace(ExecContext& ec, RunContext& rc, CodeCache& cache,
                                                 const LeafCall& call)
{
    if (call.moved) {
        makeCallerCurrent(ec, rc, cache, call);
    } else {
        rc.stringBase = call.stringBase;
        rc.codeBase = call.codeBase;
    }
    rc.ip = rc.codeBase + call.callOffset;
}

} // namespace

LeafEntry d65leafenter(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop,
                       const Name18& module, LeafCall& call, const LeafCall* outer)
{
    const bool library = subop == opSub(Op::CallLibFunc);
    if (!library && subop != opSub(Op::CallProc)) return LeafEntry::never;
    if (ec.nestingLevel > nestingLimit(ec) || ec.errorFlag != 0 || ec.sessionResetSeen != 0 ||
        rc.debugBytes[0] != 0 || rc.traceOpen != 0 || rc.pendingWhenever != 0 || rc.switchPending != 0) {
        return LeafEntry::notNow;
    }
    // The routine the site's memo knows, found by the same names as
    // d65callmodule finds it. A call made in an outer leaf call's run is
    // one of the outer callee's code, which the current module's names
    // stand for where that callee runs as any other: the outer site's memo
    // holds them.
    CallSite site = callSite(rc, cache);
    const Name18* owner = &rc.libraryOwner;
    const Name18* program = &rc.libraryProgram;
    if (!library) {
        owner = &rc.currentModule.owner;
        program = &rc.currentModule.program;
    }
    if (outer != nullptr) {
        site.callerPosition = outer->position;
        if (!library) {
            owner = &outer->names->owner;
            program = &outer->names->program;
        }
    }
    const CodeCache::CallMemo& memo = siteMemo(cache, site);
    if (site.callerPosition < 1 || !memoOfSite(memo, cache, site) ||
        memo.kind != (library ? kKindFunction : kKindProcedure) || !sameName(memo.module, module) ||
        !sameName(memo.owner, *owner) || !sameName(memo.program, *program)) {
        return LeafEntry::notNow;
    }
    if (!memo.leaf) return LeafEntry::never;
    // The frame is entered as d70frameenter enters it without growing the
    // stack or dropping arguments.
    HeapStack& values = rc.valueStack;
    HeapStack& frames = rc.frameStack;
    if (frames.top < 1) return LeafEntry::notNow;
    const Handle height = d70entryword(rc, frames, frames.top - 1);
    const std::int32_t base = d70intvalue(height);
    if (height >= 0 || base < 0 || base + 1 > values.top) return LeafEntry::notNow;
    const std::int32_t given = values.top - base - 1;
    if (given > kLeafParameters) return LeafEntry::notNow;

    call.generation = cache.generation;
    call.callerPosition = site.callerPosition;
    call.callOffset = site.ipOffset;
    call.subop = subop;
    call.flag = library ? kLibrary : kSameProgram;
    call.callerBase = values.frameBase;
    call.savedTop = values.savedTop;
    call.argumentsTop = values.top;
    call.height = height;
    call.writeBack = d70entryword(rc, frames, frames.top);
    call.framesTop = frames.top;
    // The callee's code in the slot below the caller's is read where it
    // stands: a call would make that slot current and its return would give
    // the top back to the caller, the two exchanges cancelling out (their
    // counts are made at the end). A callee deeper down goes to that slot
    // first, where the call and the return would leave it (d61makesecondat).
    // A callee the cache no longer holds there is made current as a call
    // makes it (`moved`), on the top. A nested call's routine must stand
    // where its calls would leave it already: in the outer callee's slot (the
    // outer routine calls itself) or in the one below.
    call.cacheLookups = ec.cacheLookups;
    call.cacheHits = ec.cacheHits;
    call.stringBase = rc.stringBase;
    call.codeBase = rc.codeBase;
    call.position = memo.callee;
    call.names = &memo;
    const std::byte* slot = nullptr;
    if (outer == nullptr) {
        call.depth = 2;
        if (cache.slotsUsed >= 2) slot = d61secondslot(cache);
    } else {
        call.depth = outer->depth + (memo.callee == outer->position ? 0 : 1);
        if (cache.slotsUsed >= call.depth)
            slot = d61slotbytes(cache, cache.slotCapacity - call.depth + 1).data();
    }
    std::int32_t paramCount = -1;
    std::int32_t frameSize = 0;
    std::int32_t position = 0;
    if (slot != nullptr) std::memcpy(&position, slot + offsetof(CodeSlot, codePosition), sizeof position);
    call.moved = position != memo.callee;
    if (!call.moved) {
        d61takeslot(slot, rc, paramCount, frameSize);
    } else if (outer != nullptr ||
               !placeCallee(ec, rc, cache, memo.callee, call.generation, paramCount, frameSize, call.moved)) {
        return LeafEntry::notNow;
    } else if (call.moved) {
        call.depth = 1;
    }
    if (paramCount < given || base + 1 + std::max(frameSize, 0) >= values.capacity) {
        giveBackPlace(ec, rc, cache, call);
        ec.cacheLookups = call.cacheLookups;
        ec.cacheHits = call.cacheHits;
        return LeafEntry::notNow;
    }
    HeapStatus heap = HeapStatus::ok;
    std::int32_t bound = paramCount;
    d70frameenter(rc, frameSize, bound, heap);
    TALMA_ASSERT(heap == HeapStatus::ok && values.frameBase == base && bound == given);
    call.given = bound;
    // The parameters as passed, for an undoing after the routine stored
    // into them.
    call.saved = memo.leafStoresParameters;
    if (call.saved) {
        for (std::int32_t i = 0; i < bound; ++i) {
            call.parameters[static_cast<std::size_t>(i)] =
                d70addref(rc, d70entryword(rc, values, base + 2 + i));
        }
    }
    // Frame slot 1 as d65bindframe sets it, the prepared one kept.
    call.variables = kNullHandle;
    if (library) {
        Handle& slot = d70entryword(rc, values, base + 1);
        call.variables = slot;
        slot = d70addref(rc, libraryVariables(rc));
    }
    ++ec.nestingLevel;
    return LeafEntry::entered;
}

bool d65leafend(ExecContext& ec, RunContext& rc, CodeCache& cache, LeafCall& call, std::uint16_t word)
{
    HeapStack& values = rc.valueStack;
    const std::span<Handle> saved(call.parameters.data(),
                                  call.saved ? static_cast<std::size_t>(call.given) : 0);
    const bool returned = word == opWord(Op::ControlReturn);
    --ec.nestingLevel;
    if (returned || word == opWord(Op::ControlEndBlock)) {
        // The routine's end as its own loop runs it, then the call's.
        if (returned) returnValue(ec, rc);
        for (Handle& h : saved) d70release(rc, h);
        d70release(rc, call.variables);
        endCall(ec, rc, call.given, call.flag, true);
        values.savedTop = call.savedTop;
        giveBackPlace(ec, rc, cache, call);
        // The callee's and the caller's code found in the cache count.
        if (!call.moved) {
            ec.cacheLookups += 2;
            ec.cacheHits += 2;
        }
        rc.running = 1;
        if (call.subop == opSub(Op::CallProc)) afterProcedureCall(ec, rc, cache);
        return true;
    }
    // Undone: the frame's variables and whatever the steps pushed go, the
    // parameters and slot 1 are as passed, the frame stack as prepared.
    const std::int32_t base = values.frameBase;
    if (values.top > call.argumentsTop) d70popn(rc, values.top - call.argumentsTop);
    // Steps that took more than the routine pushed leave nulls in its place.
    HeapStatus status = HeapStatus::ok;
    while (values.top < call.argumentsTop && status == HeapStatus::ok)
        d70push(rc, kNullHandle, values, status);
    for (std::size_t i = 0; i < saved.size(); ++i) {
        Handle& parameter = d70entryword(rc, values, base + 2 + static_cast<std::int32_t>(i));
        d70release(rc, parameter);
        parameter = saved[i];
    }
    if (call.flag == kLibrary) {
        Handle& slot = d70entryword(rc, values, base + 1);
        d70release(rc, slot);
        slot = call.variables;
    }
    // The entries of calls the routine prepared and did not make.
    HeapStack& frames = rc.frameStack;
    while (frames.top > call.framesTop) {
        Handle entry = popFrame(rc);
        d70release(rc, entry);
    }
    d70entryword(rc, frames, frames.top - 1) = call.height;
    d70entryword(rc, frames, frames.top) = call.writeBack;
    values.frameBase = call.callerBase;
    values.savedTop = call.savedTop;
    giveBackPlace(ec, rc, cache, call);
    ec.cacheLookups = call.cacheLookups;
    ec.cacheHits = call.cacheHits;
    return false;
}

bool d65formactive(const RunContext& rc)
{
    return rc.formsActive != 0 &&
           (rc.currentModule.kind == kKindForm || rc.currentModule.kind == kKindHelpForm);
}

// --- group 100 -----------------------------------------------------------------------

void d65stmtsyscall(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t& ip, std::uint8_t subop)
{
    std::int16_t subfunction = 0;
    std::int16_t count = 0;
    if (!d60operand(ec, rc, cache, 1, subfunction) || !d60operand(ec, rc, cache, 2, count)) {
        return;
    }
    ip += 2;
    sysCall(ec, rc, cache, subop, subfunction, count);
}

bool d65stmtsyscallref(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t ip,
                       std::int16_t variable, std::uint8_t subop)
{
    // The load's operand is word ip + 1; the call's instruction word is
    // ip + 2, its operands ip + 3 and ip + 4.
    const std::int32_t call = ip + 2;
    if (cache.area == nullptr || call + 2 > cache.codeBytesUsed / 2) return false;
    // Where the load's push would have to grow the stack, the load runs.
    const HeapStack& stack = rc.valueStack;
    if (stack.top + 1 >= stack.capacity) return false;
    // Both operand words lie inside the code (checked above).
    const auto* const code = reinterpret_cast<const unsigned char*>(cache.area);
    const std::int16_t subfunction = d60codeword(code, call + 1);
    const std::int16_t count = d60codeword(code, call + 2);
    // Only a dictionary read makes no block while the reference block would
    // exist, so only there, where the block would be taken without a growth
    // of the area, is the heap left as the load and the call would leave it.
    if (subop != opSub(Op::SysCallDict) || subfunction != kDictGet || count != 3 ||
        !d70fitswithoutgrowth(rc, kReferenceBlockParts, BlockType::reference) ||
        !dictRead(ec, rc, SysRefPlace{variable, kWholeVariable})) {
        return false;
    }
    rc.ip = call + 2; // where the call's own handler leaves it
    return true;
}

using KeyPlan = CodeCache::LoopMemo::KeyPlan;

namespace {

// What a step of a key plan does.
enum class KeyStep : std::uint8_t {
    integer,  // pushes its operand, the word of Load.Int or Load.Int10
    variable, // pushes the integer its operand's variable holds (Load.Var)
    arith,    // integer arithmetic of its operand's sub-operation
    literal,  // pushes the string of the Load.Lit at the plan's word plus its operand
    concat,   // joins the two top values (Strfunc.Concat), the top on the left
};

// The steps of a key plan as they are run.
enum class KeyForm : std::uint8_t {
    steps,           // one by one
    variable,        // d[v]
    variableLiteral, // d[v OP literal]: a variable, an integer, the arithmetic
    text,            // a key of string literals or a concatenation
};

// The integer a key's Load.Var pushes: null for a variable that the value
// stack as it stands does not show (one the load's push would lie under) or
// that holds no integer.
Handle planVariable(const RunContext& rc, std::int16_t variable)
{
    HeapStatus status = HeapStatus::ok;
    const Handle h = d73resolve(rc, variable, kWholeVariable, status);
    return status != HeapStatus::ok || h >= 0 ? kNullHandle : h;
}

// a OP b of integer handles as the arithmetic's handler gives it when no
// other path is taken; null where it would take one (an overflow, a division
// by zero).
[[gnu::always_inline]] inline Handle planArith(std::int16_t subop, Handle a, Handle b)
{
    std::int64_t r = 0;
    if (!d86intarith(static_cast<std::uint8_t>(subop), d70intvalue(a), d70intvalue(b), r)) return kNullHandle;
    return static_cast<Handle>(r - kImmediateOffset);
}

using PlanValues = std::array<Handle, KeyPlan::kMostValues>;

// The values a plan's steps leave (the key first), as the loads and the
// arithmetic would: false where a variable gives none (planVariable) or the
// arithmetic would take its handler.
bool planSteps(const RunContext& rc, const KeyPlan& plan, PlanValues& values)
{
    std::size_t n = 0;
    for (std::size_t s = 0; s < plan.steps; ++s) {
        const std::int16_t operand = plan.operands[s];
        switch (static_cast<KeyStep>(plan.kinds[s])) {
        case KeyStep::integer: values[n++] = operand - kImmediateOffset; break;
        case KeyStep::variable:
            values[n] = planVariable(rc, operand);
            if (values[n++] == kNullHandle) return false;
            break;
        case KeyStep::arith:
            --n;
            values[n - 1] = planArith(operand, values[n - 1], values[n]);
            if (values[n - 1] == kNullHandle) return false;
            break;
        case KeyStep::literal:
        case KeyStep::concat: return false; // strings: planText
        }
    }
    return true;
}

// The longest key planText joins.
constexpr std::size_t kTextKeyBytes = 256;

// A string key of a read's plan (ip its Load.Ref): its bytes, in `joined`
// where a concatenation made them, else in the block `block` (a variable's
// string or a literal the loop made), which the read leaves where it is.
struct TextKey {
    std::array<unsigned char, kTextKeyBytes> joined;
    std::int32_t joinedLength = -1; // -1: the key is the block's
    Handle block = kNullHandle;
};

// The string key a plan's steps give, as the loads, the arithmetic and the
// concatenation would, and for a put (`value` given) the integer value:
// false where a value is neither an integer nor a string (null, a number),
// a literal is not made yet, the arithmetic would take its handler, the key
// is an integer or empty, it is longer than kTextKeyBytes, or a put's value
// is no integer.
// Inline: a read and a put take their own copies.
template <bool Put>
[[gnu::always_inline]] inline bool planText(const RunContext& rc, const CodeCache::LoopMemo& memo,
                                            std::int32_t ip, const KeyPlan& plan, TextKey& key,
                                            [[maybe_unused]] Handle& value)
{
    constexpr std::size_t kNone = KeyPlan::kMostValues;
    PlanValues values{};
    std::size_t n = 0;
    std::size_t joinedAt = kNone; // the value the concatenation made
    for (std::size_t s = 0; s < plan.steps; ++s) {
        const std::int16_t operand = plan.operands[s];
        switch (static_cast<KeyStep>(plan.kinds[s])) {
        case KeyStep::integer: values[n++] = operand - kImmediateOffset; break;
        case KeyStep::variable: {
            HeapStatus status = HeapStatus::ok;
            const Handle h = d73resolve(rc, operand, kWholeVariable, status);
            if (status != HeapStatus::ok || h == kNullHandle ||
                (h > 0 && d70type(rc, h) != BlockType::string)) {
                return false;
            }
            values[n++] = h;
            break;
        }
        case KeyStep::literal:
            values[n] = memo.literal(ip + operand);
            if (values[n++] <= 0) return false;
            break;
        case KeyStep::arith:
            // Integers only: a string's arithmetic takes its handler.
            // A put's value may be computed after its key is joined.
            if ((Put ? joinedAt != kNone && joinedAt + 2 >= n : joinedAt != kNone) || values[n - 2] > 0 ||
                values[n - 1] > 0)
                return false;
            --n;
            values[n - 1] = planArith(operand, values[n - 1], values[n]);
            if (values[n - 1] == kNullHandle) return false;
            break;
        case KeyStep::concat: {
            // The plan joins once: both values are integers or blocks.
            --n;
            const std::int32_t length = d80concatinto(rc, values[n], values[n - 1], key.joined);
            if (length <= 0) return false;
            key.joinedLength = length;
            joinedAt = n - 1;
            break;
        }
        }
    }
    if constexpr (Put) {
        if (n != 2 || joinedAt == 1 || values[1] >= 0) return false;
        value = values[1];
    }
    if (joinedAt == 0) return true;
    key.block = values[0];
    return key.block > 0 && d70length(rc, key.block) > 0 &&
           static_cast<std::size_t>(d70length(rc, key.block)) <= kTextKeyBytes;
}

// The key a read's plan computes; null where its steps give none. The two
// most usual keys, a variable and a variable with a literal, take their
// steps directly.
Handle planKey(const RunContext& rc, const KeyPlan& plan)
{
    const auto& operands = plan.operands;
    switch (static_cast<KeyForm>(plan.form)) {
    case KeyForm::variable: return planVariable(rc, operands[0]);
    case KeyForm::variableLiteral: {
        const Handle v = planVariable(rc, operands[0]);
        return v == kNullHandle ? kNullHandle : planArith(operands[2], v, operands[1] - kImmediateOffset);
    }
    case KeyForm::steps: break;
    case KeyForm::text: return kNullHandle; // strings: planText
    }
    PlanValues values{};
    return planSteps(rc, plan, values) ? values[0] : kNullHandle;
}

// The form of a plan's steps.
KeyForm formOf(const KeyPlan& plan)
{
    const auto kind = [&](std::size_t s) { return static_cast<KeyStep>(plan.kinds[s]); };
    if (plan.steps == 1 && kind(0) == KeyStep::variable) return KeyForm::variable;
    if (plan.steps == 3 && kind(0) == KeyStep::variable && kind(1) == KeyStep::integer &&
        kind(2) == KeyStep::arith) {
        return KeyForm::variableLiteral;
    }
    return KeyForm::steps;
}

} // namespace

void d65keyplan(const unsigned char* code, std::int32_t last, std::int32_t ip, KeyPlan& plan)
{
    plan = KeyPlan{.ip = ip};
    // The load's operand is word ip + 1; the key's code starts at ip + 2.
    if (ip < 1 || ip + 2 > last) return;
    // Longer keys are rare; their loads run as usual.
    constexpr std::int32_t kMostWords = 16;
    static_assert(KeyPlan::kMostSteps >= kMostWords, "every step takes a word at least");
    std::size_t n = 0;
    std::uint8_t steps = 0;
    const auto step = [&](KeyStep kind, std::int16_t operand) {
        plan.kinds[steps] = static_cast<std::uint8_t>(kind);
        plan.operands[steps++] = operand;
    };
    const auto push = [&](KeyStep kind, std::int16_t operand) {
        if (n == KeyPlan::kMostValues) return false;
        ++n;
        plan.depth = std::max(plan.depth, static_cast<std::uint8_t>(n));
        step(kind, operand);
        return true;
    };
    bool text = false;       // strings among the values: a key only
    std::uint8_t textAt = 0; // the values that are strings, by their place
    int joins = 0;
    const std::int32_t from = ip + 2;
    for (std::int32_t w = from; w < from + kMostWords && w + 1 <= last;) {
        const unsigned char* const p = code + 2 * static_cast<std::size_t>(w - 1);
        const std::int16_t operand = d60codeword(code, w + 1);
        switch (static_cast<std::uint16_t>(p[0] | (p[1] << 8))) {
        case opWord(Op::LoadInt):
        case opWord(Op::LoadInt10):
            if (!push(KeyStep::integer, operand)) return;
            textAt &= static_cast<std::uint8_t>(~(1u << (n - 1)));
            w += 2;
            break;
        case opWord(Op::LoadVar):
            if (!push(KeyStep::variable, operand)) return;
            textAt &= static_cast<std::uint8_t>(~(1u << (n - 1)));
            w += 2;
            break;
        case opWord(Op::LoadLit):
            if (!push(KeyStep::literal, static_cast<std::int16_t>(w - ip))) return;
            text = true;
            textAt |= static_cast<std::uint8_t>(1u << (n - 1));
            w += 2;
            break;
        case opWord(Op::StrFuncConcat):
            // One concatenation of the two top values.
            if (n < 2 || joins++ > 0) return;
            --n;
            step(KeyStep::concat, 0);
            text = true;
            textAt = static_cast<std::uint8_t>((textAt & ~(1u << n)) | (1u << (n - 1)));
            w += 1;
            break;
        case opWord(Op::LoadRef): {
            // The result's reference, then the read: subfunction 2 of three
            // arguments.
            const std::int32_t call = w + 2;
            if (n != 1 || call + 2 > last ||
                code[2 * static_cast<std::size_t>(call - 1)] != opGroup(OpGroup::SysCall) ||
                code[2 * static_cast<std::size_t>(call - 1) + 1] != opSub(Op::SysCallDict) ||
                d60codeword(code, call + 1) != kDictGet || d60codeword(code, call + 2) != 3) {
                return;
            }
            plan.result = operand;
            plan.call = call;
            plan.steps = steps;
            plan.values = 1;
            plan.form = static_cast<std::uint8_t>(text ? KeyForm::text : formOf(plan));
            return;
        }
        default:
            if (p[0] == opGroup(OpGroup::SysCall) && p[1] == opSub(Op::SysCallDict)) {
                // A put: the key and the value (no string), then
                // subfunction 3 of three arguments.
                if (n != 2 || (textAt & 0x2) != 0 || w + 2 > last || d60codeword(code, w + 1) != kDictPut ||
                    d60codeword(code, w + 2) != 3) {
                    return;
                }
                plan.call = w;
                plan.steps = steps;
                plan.values = 2;
                plan.form = static_cast<std::uint8_t>(text ? KeyForm::text : KeyForm::steps);
                return;
            }
            if (p[0] != opGroup(OpGroup::Arith) || p[1] < opSub(Op::ArithAdd) ||
                p[1] > opSub(Op::ArithIDiv) || n < 2) {
                return;
            }
            --n;
            step(KeyStep::arith, p[1]);
            textAt &= static_cast<std::uint8_t>(~(3u << (n - 1)));
            w += 1;
            break;
        }
    }
}

bool d65refdictread(RunContext& rc, const unsigned char* code, std::int32_t last, std::int32_t ip,
                    KeyPlan& plan, const CodeCache::LoopMemo& memo)
{
    if (plan.ip != ip) [[unlikely]]
        d65keyplan(code, last, ip, plan);
    if (plan.values != 1) return false;
    // The loads' pushes, the reference's first, must not grow the stack.
    const HeapStack& stack = rc.valueStack;
    if (stack.top + 1 + plan.depth >= stack.capacity) return false;
    if (!storesInPlace(rc, SysRefPlace{plan.result, kWholeVariable}, 0)) return false;
    const Handle key =
        plan.form == static_cast<std::uint8_t>(KeyForm::text) ? kNullHandle : planKey(rc, plan);
    // A string key: its bytes, and the string the concatenation would make.
    TextKey text;
    Handle none = kNullHandle;
    if (key == kNullHandle && !planText<false>(rc, memo, ip, plan, text, none)) return false;
    // Nothing else is made while the reference block would exist (the key
    // is an integer or its string is made right after the block, the value
    // found is not copied), so leaving them out leaves the heap as it would
    // be where the blocks would be taken without a growth of the area.
    if (text.joinedLength > 0 ? !d70pairfitswithoutgrowth(rc, kReferenceBlockParts, BlockType::reference,
                                                          text.joinedLength, BlockType::string)
                              : !d70fitswithoutgrowth(rc, kReferenceBlockParts, BlockType::reference)) {
        return false;
    }
    HeapStatus status = HeapStatus::ok;
    const std::int16_t variable = d60codeword(code, ip + 1);
    const Handle dictionary = d73resolve(rc, variable, kWholeVariable, status);
    if (status != HeapStatus::ok) return false;
    // The steps of the read with the dictionary passed by reference
    // (dictRead). The reference the call holds to the dictionary matters only
    // where the result's store drops the variable's own.
    const bool intoDictionary = plan.result == variable;
    if (intoDictionary) d70addref(rc, dictionary);
    const Handle found =
        key != kNullHandle ? d75dictgetint(rc, dictionary, d70intvalue(key))
        : text.joinedLength > 0
            ? d75dictgetbytes(rc, dictionary,
                              std::span(text.joined.data(), static_cast<std::size_t>(text.joinedLength)))
            : d75dictgetbytes(rc, dictionary, d70valueaddr(static_cast<const WorkHeap&>(rc), text.block));
    storeFound(rc, plan.result, found);
    if (intoDictionary) {
        Handle own = dictionary;
        d70release(rc, own);
    }
    rc.ip = plan.call + 2; // where the call's own handler leaves it
    return true;
}

namespace {

// A put's string keys found absent this many times in a row leave the puts
// of their plan to the handlers for the next kSkippedPuts, which make the
// pairs: a loop that fills a dictionary seldom looks in vain.
constexpr std::uint8_t kMostAbsentKeys = 8;
constexpr std::uint8_t kSkippedPuts = 255;

// d65refdictput of a string key (a plan of the text form) whose pair the
// dictionary has, its old value no block: the value replaced, nothing made.
// The reference block the load would make and the string the concatenation
// would make are left out where they would be taken without a growth of the
// area, so that the heap ends as the handlers would leave it; a key the dictionary lacks (whose string the put keeps) takes
// the handlers.
bool textPut(RunContext& rc, const unsigned char* code, std::int32_t ip, KeyPlan& plan,
             const CodeCache::LoopMemo& memo)
{
    if (plan.skips != 0) {
        --plan.skips;
        return false;
    }
    TextKey text;
    Handle value = kNullHandle;
    if (!planText<true>(rc, memo, ip, plan, text, value)) return false;
    if (text.joinedLength > 0 ? !d70pairfitswithoutgrowth(rc, kReferenceBlockParts, BlockType::reference,
                                                          text.joinedLength, BlockType::string)
                              : !d70fitswithoutgrowth(rc, kReferenceBlockParts, BlockType::reference)) {
        return false;
    }
    HeapStatus status = HeapStatus::ok;
    const Handle dictionary = d73resolve(rc, d60codeword(code, ip + 1), kWholeVariable, status);
    if (status != HeapStatus::ok || !d75isdict(rc, dictionary)) return false;
    const DictSlot where =
        text.joinedLength > 0
            ? d75dictslotbytes(rc, dictionary,
                               std::span(text.joined.data(), static_cast<std::size_t>(text.joinedLength)))
            : d75dictslotbytes(rc, dictionary, d70valueaddr(static_cast<const WorkHeap&>(rc), text.block));
    if (where.found == 0) {
        if (++plan.misses >= kMostAbsentKeys) {
            plan.misses = kMostAbsentKeys - 1; // one more try after the skips
            plan.skips = kSkippedPuts;
        }
        return false;
    }
    plan.misses = 0;
    if (d70element(rc, dictionary, where.found + 1) > 0) return false;
    d75dictsetfound(rc, dictionary, where, value);
    rc.ip = plan.call + 2; // where the call's own handler leaves it
    return true;
}

} // namespace

bool d65refdictput(ExecContext& ec, RunContext& rc, const unsigned char* code, std::int32_t last,
                   std::int32_t ip, KeyPlan& plan, const CodeCache::LoopMemo& memo)
{
    if (plan.ip != ip) [[unlikely]]
        d65keyplan(code, last, ip, plan);
    if (plan.values != 2) return false;
    const HeapStack& stack = rc.valueStack;
    if (stack.top + 1 + plan.depth >= stack.capacity) return false;
    if (plan.form == static_cast<std::uint8_t>(KeyForm::text)) return textPut(rc, code, ip, plan, memo);
    PlanValues values{};
    // A key that gives no integer may be a string variable's: its put is a
    // string key's.
    if (!planSteps(rc, plan, values)) return textPut(rc, code, ip, plan, memo);
    HeapStatus status = HeapStatus::ok;
    const Handle dictionary = d73resolve(rc, d60codeword(code, ip + 1), kWholeVariable, status);
    if (status != HeapStatus::ok || !d75isdict(rc, dictionary)) return false;
    const std::int32_t key = d70intvalue(values[0]);
    const DictSlot where = d75dictslotint(rc, dictionary, key);
    // A full dictionary grows into a new block, which the write-back gives
    // to the variable: the general path.
    if (where.found == 0 && where.free == 0) return false;
    // The reference block the load would make and the call release: made
    // and released around a put that makes the key's string, so that the
    // string lies where it would; left out of one that makes nothing where
    // it would be taken without a growth of the area.
    Handle ref = kNullHandle;
    if (where.found == 0 || !d70fitswithoutgrowth(rc, kReferenceBlockParts, BlockType::reference)) {
        ref = d70alloc(rc, kReferenceBlockParts, BlockType::reference, status);
        if (ref == kNullHandle) return false; // the load reports it
    }
    d75dictputint(rc, dictionary, key, where, values[1], status);
    d70release(rc, ref, false); // three integers and no block
    rc.ip = plan.call + 2;      // where the call's own handler leaves it
    d72heaperror(ec, rc, status);
    return true;
}

bool d65sysargs(ExecContext& ec, RunContext& rc, std::int32_t n, Handle& args, SysRefs& refs,
                const SysRefPlace* last)
{
    HeapStatus status = HeapStatus::ok;
    refs.clear();
    args = d70alloc(rc, n, BlockType::array, status);
    HeapArgs array(args);
    if (status == HeapStatus::ok) status = takeArguments(rc, n, array, refs, last);
    if (status == HeapStatus::ok) return true;
    args = kNullHandle; // released with the arguments taken, or never made
    d72heaperror(ec, rc, status);
    return false;
}

void d65syswriteback(ExecContext& ec, RunContext& rc, Handle args, const SysRefs& refs)
{
    writeBack(ec, rc, HeapArgs(args), refs);
}

void d65releaserefs(RunContext& rc, SysRefs& refs)
{
    // A reference block holds three integers and no block, so its last
    // release frees it alone.
    for (SysRefs::Entry e : refs.entries()) d70release(rc, e.ref, false);
    refs.clear();
}

namespace {

// The references to argument i's value that go once a call replaces it: the
// argument's own, and that of the whole variable it was passed by reference
// from, which the write-back then replaces.
template <typename Args>
std::int32_t droppedOnReplace(const RunContext& rc, const Args& args, const SysRefs& refs, std::int32_t i)
{
    std::int32_t dropped = 1;
    for (const SysRefs::Entry& e : refs.entries()) {
        if (e.position != i || e.index != kWholeVariable) continue;
        HeapStatus status = HeapStatus::ok;
        if (d73resolve(rc, e.variable, e.index, status) == args.get(rc, i) && status == HeapStatus::ok) {
            ++dropped;
        }
    }
    return dropped;
}

template <typename Args>
void dictCall(ExecContext& ec, RunContext& rc, Args& args, const SysRefs& refs, std::int16_t subfunction,
              std::int16_t count)
{
    const CommonState* cs = ec.commonState;
    HeapStatus status = HeapStatus::ok;
    bool ok = true;
    switch (subfunction) {
    case kDictNew: {
        if (count < 1) return;
        Handle dictionary = d75dictnew(rc, status);
        if (status != HeapStatus::ok) {
            d72heaperror(ec, rc, status);
            return;
        }
        args.put(rc, 1, dictionary, ok);
        return;
    }
    case kDictGet: {
        if (count < 3 || args.count(rc) < 3) return;
        args.put(rc, 3, d75dictget(cs, rc, args.get(rc, 1), args.get(rc, 2)), ok);
        return;
    }
    case kDictPut: {
        if (count < 3 || args.count(rc) < 3) return;
        const Handle original = args.get(rc, 1);
        Handle dictionary = original;
        d75dictput(cs, rc, dictionary, args.get(rc, 2), d70addref(rc, args.get(rc, 3)), status,
                   droppedOnReplace(rc, args, refs, 1));
        if (dictionary != original) {
            // The enlarged copy replaces the argument; the write-back gives it
            // to the program's variable.
            args.put(rc, 1, dictionary, ok);
        }
        d72heaperror(ec, rc, status);
        return;
    }
    default:
        // Compiled code holds no other dictionary call.
        d60unknownop(opGroup(OpGroup::SysCall), opSub(Op::SysCallDict), ec, rc);
        return;
    }
}

} // namespace

void d65sysdict(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction, std::int16_t count)
{
    HeapArgs array(args);
    dictCall(ec, rc, array, SysRefs{}, subfunction, count);
}
