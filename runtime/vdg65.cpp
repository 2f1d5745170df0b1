// vdg65: control instructions and TRY, module calls, the system call and
// argument access.
#include "vdg65.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "vdg52.h"
#include "vdg56.h"
#include "vdg60loop.h"
#include "vdg70.h"
#include "vdg71.h"
#include "vdg72.h"
#include "vdg73.h"
#include "vdg75.h"
#include "vdg80.h"
#include "vdg81.h"
#include "vdg82.h"
#include "vdg84.h"
#include "vdg88.h"
#include "vdg89.h"
#include "vfc60.h"
#include "vsp40.h"

namespace {

// Raised by sub-op 22 when taking one off a counter would go below zero, which covers a counter
// already at 0 and an element that holds no integer.
constexpr std::int32_t kCounterBelowZero = 16024;

using Label = std::array<char, 10>;

// Trace labels have a fixed width of ten: shorter text is padded with blanks and longer text is
// cut. "TRY CATCH:" just fits.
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
    // Digits are written from the right, and the loop runs at least once so that zero still shows
    // as "0". Index 0 is left free for the sign: -1403 gives a minus sign, five blanks and 1403.
    do {
        l[--at] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && at > 1);
    if (code < 0) l[0] = '-';
    return l;
}

// Asks d70info for the block's type and drops the length it also delivers. The type starts as
// null.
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

// Stores a new integer in element i only if making it succeeded. d72heaperror is called after a
// success too, so it has to accept an ok status.
void setCounter(ExecContext& ec, RunContext& rc, std::int32_t i, std::int64_t value)
{
    HeapStatus status = HeapStatus::ok;
    const Handle h = d70makeint(value, status);
    if (status == HeapStatus::ok) d70putelement(rc, rc.counterTable, i, h, status);
    d72heaperror(ec, rc, status);
}

// A function's result travels in local 0. If it cannot be stored there, nothing has taken over the
// popped value, so it is released here before the error is reported.
void returnValue(ExecContext& ec, RunContext& rc)
{
    Handle result = d72popvalue(rc);
    HeapStatus status = HeapStatus::ok;
    d70setlocal(rc, 0, result, status);
    if (status != HeapStatus::ok) {
        d70release(rc, result);
        d72heaperror(ec, rc, status);
    }
}

// Replaces element i of the argument array; the array takes over value.
void putArg(WorkHeap& heap, Handle args, std::int32_t i, Handle value, bool& ok)
{
    HeapStatus status = HeapStatus::ok;
    d70putelement(heap, args, i, value, status);
    ok = status == HeapStatus::ok;
    // A failed store leaves the value without an owner, so it is released here. Callers must
    // therefore treat value as given away whether ok comes back true or false.
    if (!ok) d70release(heap, value);
}

// Joins the creation of a value and its storing: the status from creating it is checked first, and
// after a failure element i keeps what it had.
void putArgChecked(WorkHeap& heap, Handle args, std::int32_t i, Handle value,
                   HeapStatus status, bool& ok)
{
    if (status != HeapStatus::ok) {
        d70release(heap, value);
        ok = false;
        return;
    }
    putArg(heap, args, i, value, ok);
}

// Argument i of a system call from the popped value h: a reference to a
// variable or element passes the variable's value and is kept for the
// write-back; a range cannot be passed. h is released on failure.
HeapStatus takeArgument(RunContext& rc, Handle args, Handle refs, std::int32_t i, Handle h)
{
    HeapStatus status = HeapStatus::ok;
    // An argument that is no reference goes straight into args and nothing is put into refs, which
    // is how d65syswriteback knows there is nothing to write back.
    if (typeOf(rc, h) != BlockType::reference) {
        d70setnewelement(rc, args, i, h, status);
        if (status != HeapStatus::ok) d70release(rc, h);
        return status;
    }
    // A reference block holds the variable, an index and a second index, where -1 means there is
    // no second one. So (5, 2, -1) is resolved to a value, while (5, 2, 4) is a range and is
    // refused with the status shared.
    const std::int32_t variable = d70intvalue(d70element(rc, h, 1));
    const std::int32_t index = d70intvalue(d70element(rc, h, 2));
    const std::int32_t second = d70intvalue(d70element(rc, h, 3));
    const Handle value = second == -1 ? d73resolve(rc, variable, index, status) : kNullHandle;
    if (second != -1) status = HeapStatus::shared;
    if (status != HeapStatus::ok) {
        d70release(rc, h);
        return status;
    }
    // The variable keeps its value, so args needs a reference of its own. The reference block h
    // itself moves into refs.
    d70setnewelement(rc, args, i, d70addref(rc, value), status);
    d70setnewelement(rc, refs, i, h, status);
    return status;
}

} // namespace

std::int32_t d65linkcheck() { return 219020630; }

// --- group 8 -------------------------------------------------------------------------

void d65stmtcontrol(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop)
{
    switch (subop) {
    case 1:
        d65stmttry(ec, rc, cache);
        return;
    // Ends the nested loop that d65stmttry started. With no error set, that method then continues
    // in the enclosing loop.
    case 2:
        d56tracelabel(rc, label("TRY END"), 7);
        endBlock(rc);
        return;
    case 13:
    case 14: {
        // The jump target lies on top of the stack and the condition below it, so they must be
        // popped in this order. Sub-op 13 jumps when the condition is true, 14 when it is false.
        const std::int32_t target = d72popint(rc);
        const bool truth = d72popbool(rc);
        if (truth == (subop == 13)) d60jumpto(ec, rc, target);
        return;
    }
    case 15:
        d65jumppopped(ec, rc);
        return;
    case 16:
    case 28:
    case 29:
    case 30:
        d84stmtexec(ec, rc, subop);
        return;
    case 17:
        d65stmtstop(ec, rc);
        return;
    case 18:
        endBlock(rc);
        return;
    case 19:
        // The value must leave the stack for local 0 before the loop ends. The loop ends even if
        // storing fails.
        returnValue(ec, rc);
        endBlock(rc);
        return;
    case 20: {
        const std::int32_t n = d72popint(rc);
        HeapStatus status = HeapStatus::ok;
        // A size that is not an integer allocates nothing, and the null handle then takes the
        // place of the current counter table.
        const Handle table =
            n == kNotAnInteger ? kNullHandle : d70alloc(rc, n, BlockType::array, status);
        if (status != HeapStatus::ok) {
            d72heaperror(ec, rc, status);
            return;
        }
        // Reached only after a successful allocation, so a failed one leaves the previous counter
        // table in place.
        d70assign(rc, rc.counterTable, table);
        return;
    }
    case 21: {
        const std::int32_t start = d72popint(rc);
        // The start value is kept in 16 bits, so it is limited rather than wrapped: 40000 becomes
        // 32767.
        rc.counterStart = static_cast<std::int16_t>(std::clamp<std::int32_t>(start, -32768, 32767));
        return;
    }
    case 22: {
        const std::int32_t i = d72popint(rc);
        Handle value = kNullHandle;
        if (!counter(ec, rc, i, value)) return;
        // Integers held directly in the handle are negative handles. Anything else, including
        // null, counts as 0 and so ends in the error below.
        const std::int32_t n = value < 0 ? d70intvalue(value) : 0;
        // A counter at 1 passes and is stored as 0. At 0 the error is raised and the element stays
        // unchanged.
        if (n - 1 < 0) {
            d72rterror(kCounterBelowZero, ec, rc);
            return;
        }
        setCounter(ec, rc, i, n - 1);
        return;
    }
    case 23: {
        const std::int32_t i = d72popint(rc);
        Handle value = kNullHandle;
        // Sets the counter back to the value last stored by sub-op 21. A failed read has already
        // been reported by counter, so nothing is written then.
        if (counter(ec, rc, i, value)) setCounter(ec, rc, i, rc.counterStart);
        return;
    }
    case 25:
    case 26:
    case 27: {
        std::int16_t target = 0;
        // The target is an operand word here, not a stack value as in 13 and 14. Sub-op 25 jumps
        // on true, 26 on false, and 27 always, without popping a condition.
        if (!d60operand(ec, rc, cache, 1, target)) return;
        bool jump = true;
        if (subop != 27) {
            const bool truth = d72popbool(rc);
            jump = subop == 25 ? truth : !truth;
        }
        if (jump) {
            d60jumpto(ec, rc, target);
        } else {
            // Without a jump the operand word has to be stepped over, or it would be executed as
            // an instruction.
            rc.ip += 1;
        }
        return;
    }
    default:
        d60unknownop(8, subop, ec, rc);
        return;
    }
}

// Runs the TRY part in a nested statement loop and looks at the error flag once that loop has
// ended. The catch part is not nested: it runs in the enclosing loop after a jump.
void d65stmttry(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    std::int16_t catchWord = 0;
    if (!d60operand(ec, rc, cache, 1, catchWord)) return;
    d56tracelabel(rc, label("TRY"), 3);
    // Steps over the instruction and its operand word, so that the nested loop starts at the first
    // statement of the TRY part. The catch address must be read before this.
    rc.ip += 2;
    // Remembered so that values left behind by an interrupted statement can be dropped before the
    // catch part starts.
    const std::int32_t height = rc.valueStack.top;

    d60execstatements(ec, rc, cache);

    // Must be read before the error fields are cleared below. A message number, if set, takes
    // precedence over the plain code.
    const std::int32_t code = ec.messageNumber != 0 ? ec.messageNumber : ec.code;
    // Whatever ended the nested loop cleared this flag. It is set again because the enclosing loop
    // tests the same one and would otherwise stop too.
    rc.running = 1;
    if (ec.errorFlag == 0) {
        rc.ip -= 1;
        return;
    }
    d56tracelabel(rc, label("TRY CATCH:"), 10);
    d56tracelabel(rc, codeLabel(code), 10);
    // With a height of 3 on entry and 5 now, two values are popped. A stack at or below the old
    // height is left alone.
    if (rc.valueStack.top > height) d70popn(rc, rc.valueStack.top - height);

    // The catch part runs without the error: clear it before pushing, so
    // that the pushes work and a failing one is reported as a new error.
    std::int32_t length = kMessageLineLength;
    while (length > 0 && ec.message[static_cast<std::size_t>(length - 1)] == ' ') --length;
    // A copy keeps the text to be pushed apart from ec.message, which a new error raised during
    // the push could overwrite.
    const MessageLine message = ec.message;
    ec.code = 0;
    ec.messageNumber = 0;
    ec.errorFlag = 0;
    // A message of blanks only is pushed as null, so the number of values handed to the catch part
    // does not depend on whether there was a text.
    if (length > 0) {
        d72pushfield(ec, rc, message, length);
    } else {
        d72pushnull(ec, rc);
    }
    // Together with the message this makes four values: the message lowest, then the code three
    // times.
    for (int k = 0; k < 3; ++k) d72pushint(ec, rc, code);
    d60jumpto(ec, rc, catchWord);
    f60aftercall(ec, rc, cache);
}

void d65stmtstop(ExecContext& ec, RunContext& rc)
{
    std::int32_t code = 0;
    // The code is on top of the stack and the text below it. A code that cannot be converted
    // becomes 0, and one outside 16 bits is limited, so 70000 becomes 32767.
    ec.code = d72popintconv(ec, rc, code)
                  ? static_cast<std::int16_t>(std::clamp<std::int32_t>(code, -32768, 32767))
                  : 0;
    // Blanked first, so that a shorter text is padded and no rest of an earlier message remains.
    // If no string can be popped, the message stays blank.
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

// --- group 15 ------------------------------------------------------------------------

// Module calls are not part of this build yet: every call sub-op ends the
// run as an unknown operation.
void d65stmtcall(ExecContext& ec, RunContext& rc, CodeCache&, std::uint8_t subop)
{
    d60unknownop(15, subop, ec, rc);
}

// Both conditions are needed: forms must be switched on for the run, and the module now executing
// must itself be a form or help form.
bool d65formactive(const RunContext& rc)
{
    return rc.formsActive != 0 &&
           (rc.currentModule.kind == kKindForm || rc.currentModule.kind == kKindHelpForm);
}

// --- group 100 -----------------------------------------------------------------------

void d65stmtsyscall(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t& ip,
                    std::uint8_t subop)
{
    std::int16_t subfunction = 0;
    std::int16_t count = 0;
    if (!d60operand(ec, rc, cache, 1, subfunction) || !d60operand(ec, rc, cache, 2, count)) {
        return;
    }
    // Steps over the two operand words. This is done before the arguments are taken, so ip has
    // moved on even if the call then fails.
    ip += 2;
    // A negative count takes no arguments from the stack, but most handlers still receive the
    // count as it was coded.
    const std::int32_t n = std::max<std::int32_t>(count, 0);
    Handle args = kNullHandle;
    Handle refs = kNullHandle;
    // On failure d65sysargs has already released both arrays and reported the error, so there is
    // nothing to clean up here.
    if (!d65sysargs(ec, rc, n, args, refs)) return;

    switch (subop) {
    case 1: d52syscall1(ec, rc, cache, args, subfunction); break;
    case 20: d82sysfiles(rc, args, subfunction, count); break;
    case 21: d88sysgroup21(ec, rc, args, subfunction, count); break;
    case 22: d88syssaverestore(ec, rc, args, subfunction, count); break;
    case 23: d88sysnamedhandles(ec, rc, args, subfunction, count); break;
    case 24: d88syssettings(ec, rc, args, subfunction, count); break;
    case 25: d65sysdict(ec, rc, args, subfunction, count); break;
    case 26: d80sysdatetimemask(ec, rc, args, subfunction); break;
    case 27: d81sysedittext(rc, args, subfunction, count); break;
    case 30: d89sysmask(ec, rc, args, subfunction); break;
    case 40: d88sysrequest500(ec, rc, args, subfunction); break;
    case 41: d88sysmisc(ec, rc, args, subfunction, count); break;
    // An unknown sub-op leaves the switch like the others, so its argument arrays are released
    // below as well.
    default: d60unknownop(100, subop, ec, rc); break;
    }

    // Handlers return results by replacing elements of args. These must be copied to the variables
    // before the arrays are released.
    d65syswriteback(ec, rc, args, refs, n);
    d70release(rc, args);
    d70release(rc, refs);
}

bool d65sysargs(ExecContext& ec, RunContext& rc, std::int32_t n, Handle& args, Handle& refs)
{
    HeapStatus status = HeapStatus::ok;
    refs = d70alloc(rc, n, BlockType::array, status);
    args = status == HeapStatus::ok ? d70alloc(rc, n, BlockType::array, status) : kNullHandle;
    // The last argument is on top of the stack, so the slots are filled from the end: with n = 3
    // the first value popped becomes argument 3.
    for (std::int32_t i = n; i >= 1 && status == HeapStatus::ok; --i) {
        status = takeArgument(rc, args, refs, i, d72popvalue(rc));
        if (status != HeapStatus::ok) {
            // The arguments not yet taken are still on the stack.
            d70popn(rc, i - 1);
        }
    }
    if (status == HeapStatus::ok) return true;
    d70release(rc, args);
    d70release(rc, refs);
    d72heaperror(ec, rc, status);
    return false;
}

void d65syswriteback(ExecContext& ec, RunContext& rc, Handle args, Handle refs, std::int32_t n)
{
    for (std::int32_t i = 1; i <= n; ++i) {
        HeapStatus status = HeapStatus::ok;
        const Handle ref = d70getelement(rc, refs, i, status);
        // A null element in refs means the argument was passed as a plain value. An element that
        // cannot be read is skipped without ending the loop.
        if (status != HeapStatus::ok || ref == kNullHandle) continue;
        const Handle value = d70getelement(rc, args, i, status);
        if (status != HeapStatus::ok) continue;
        const std::int32_t variable = d70intvalue(d70element(rc, ref, 1));
        const std::int32_t index = d70intvalue(d70element(rc, ref, 2));
        // The variable gets a reference of its own, because args still holds one until the caller
        // releases the array. If a variable was passed twice, the later argument is set last and
        // wins.
        d73varset(ec, rc, variable, index, d70addref(rc, value));
    }
}

void d65sysdict(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction,
                std::int16_t count)
{
    const CommonState* cs = ec.commonState;
    HeapStatus status = HeapStatus::ok;
    bool ok = true;
    switch (subfunction) {
    case 1: {
        // With too few arguments each dictionary call returns without an error and leaves args as
        // it was.
        if (count < 1) return;
        Handle dictionary = d75dictnew(rc, status);
        if (status != HeapStatus::ok) {
            d72heaperror(ec, rc, status);
            return;
        }
        putArg(rc, args, 1, dictionary, ok);
        return;
    }
    case 2: {
        if (count < 3) return;
        const Handle dictionary = d70getelement(rc, args, 1, status);
        const Handle key = d70getelement(rc, args, 2, status);
        if (status != HeapStatus::ok) return;
        // The result of the lookup replaces argument 3, and the write-back then carries it to the
        // variable passed there.
        putArg(rc, args, 3, d75dictget(cs, rc, dictionary, key), ok);
        return;
    }
    case 3: {
        if (count < 3) return;
        const Handle original = d70getelement(rc, args, 1, status);
        const Handle key = d70getelement(rc, args, 2, status);
        const Handle value = d70getelement(rc, args, 3, status);
        if (status != HeapStatus::ok) return;
        // d75dictput may change this handle, so the original is kept to tell whether the
        // dictionary was replaced.
        Handle dictionary = original;
        // The added reference is for the dictionary, since args goes on holding the value as
        // argument 3.
        d75dictput(cs, rc, dictionary, key, d70addref(rc, value), status);
        if (dictionary != original) {
            // The enlarged copy replaces the argument; the write-back gives it
            // to the program's variable.
            putArg(rc, args, 1, dictionary, ok);
        }
        d72heaperror(ec, rc, status);
        return;
    }
    default:
        // Compiled code holds no other dictionary call.
        d60unknownop(100, 25, ec, rc);
        return;
    }
}

// --- argument access ------------------------------------------------------------------

void d65getargstring(WorkHeap& heap, Handle args, std::int32_t i, std::span<char> buffer,
                     std::int32_t& used)
{
    // Zero is also the answer for a missing element or one that is no string, and the buffer is
    // then left untouched.
    used = 0;
    HeapStatus status = HeapStatus::ok;
    const Handle h = d70getelement(heap, args, i, status);
    if (status != HeapStatus::ok || typeOf(heap, h) != BlockType::string) return;
    const std::span<const unsigned char> bytes = d70valueaddr(heap, h);
    const std::size_t n = std::min(bytes.size(), buffer.size());
    std::copy_n(bytes.begin(), n, buffer.begin());
    // The rest of the buffer is filled with blanks: "ABC" in a buffer of 8 gives five blanks and
    // used = 3, while a text of 12 is cut to 8.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), ' ');
    used = static_cast<std::int32_t>(n);
}

void d65getargint(WorkHeap& heap, Handle args, std::int32_t i, std::int32_t& value, bool& ok)
{
    // Accepts integers, strings that convert and database numbers. While ok is false, value keeps
    // what the caller had in it.
    ok = false;
    HeapStatus status = HeapStatus::ok;
    const Handle h = d70getelement(heap, args, i, status);
    if (status != HeapStatus::ok) return;
    switch (typeOf(heap, h)) {
    case BlockType::integer:
        value = d70intvalue(h);
        ok = true;
        return;
    case BlockType::string: {
        Handle converted = d72convert(nullptr, heap, h, BlockType::integer, status);
        // Only a result held directly in the handle, which is negative, is taken as an integer.
        if (status == HeapStatus::ok && converted < 0) {
            value = d70intvalue(converted);
            ok = true;
        }
        return;
    }
    case BlockType::number: {
        const std::span<const unsigned char> bytes = d70valueaddr(heap, h);
        // A block shorter than a full database number is refused before the conversion reads it.
        if (bytes.size() < static_cast<std::size_t>(kDbNumberBytes)) return;
        std::int32_t v = 0;
        NumResult result = NumResult::invalid;
        s40numtoint4(bytes, 1, kDbNumberMaxDigits, v, result);
        // A cut result is accepted as well as an exact one. With any other result ok stays false.
        if (result == NumResult::exact || result == NumResult::cut) {
            value = v;
            ok = true;
        }
        return;
    }
    default:
        return;
    }
}

// Hands out the element without adding a reference, so a caller that stores the handle elsewhere
// must add one with d70addref.
void d65getargvalue(WorkHeap& heap, Handle args, std::int32_t i, Handle& value, bool& ok)
{
    HeapStatus status = HeapStatus::ok;
    value = d70getelement(heap, args, i, status);
    ok = status == HeapStatus::ok;
}

void d65getargnumber(WorkHeap& heap, Handle args, std::int32_t i, DbNumber& number, bool& ok)
{
    // Unlike d65getargint, this converts nothing: an integer or a string leaves ok false and
    // number unchanged.
    ok = false;
    HeapStatus status = HeapStatus::ok;
    const Handle h = d70getelement(heap, args, i, status);
    if (status != HeapStatus::ok || typeOf(heap, h) != BlockType::number) return;
    const std::span<const unsigned char> bytes = d70valueaddr(heap, h);
    if (bytes.size() < number.bytes.size()) return;
    std::copy_n(bytes.begin(), number.bytes.size(), number.bytes.begin());
    ok = true;
}

void d65setargstring(WorkHeap& heap, Handle args, std::int32_t i, std::span<const char> text,
                     bool& ok)
{
    // Text longer than one typed value can hold is cut here, and ok does not show that.
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), kTypedValueData));
    HeapStatus status = HeapStatus::ok;
    const Handle h = d70newvalue(heap, text, n, BlockType::string, status);
    putArgChecked(heap, args, i, h, status, ok);
}

void d65setargnumber(WorkHeap& heap, Handle args, std::int32_t i, const DbNumber& number,
                     bool& ok)
{
    HeapStatus status = HeapStatus::ok;
    const Handle h = d70newvalue(heap, number.bytes, kDbNumberBytes, BlockType::number, status);
    putArgChecked(heap, args, i, h, status, ok);
}

void d65setargint(WorkHeap& heap, Handle args, std::int32_t i, std::int32_t value, bool& ok)
{
    HeapStatus status = HeapStatus::ok;
    // Values in this range fit into the handle itself. Larger or smaller ones are stored as a
    // database number, which d65getargint can read back.
    if (value >= kImmediateMin && value <= kImmediateMax) {
        putArg(heap, args, i, d70makeint(value, status), ok);
        return;
    }
    DbNumber number{};
    bool converted = false;
    d71inttonumber(value, number, converted);
    if (!converted) {
        // A value that cannot be converted is passed as null. Here ok says only that the null was
        // stored.
        putArg(heap, args, i, kNullHandle, ok);
        return;
    }
    d65setargnumber(heap, args, i, number, ok);
}

void d65setargmsgtext(WorkHeap& heap, Handle args, std::int32_t i, const CommonState* cs,
                      std::int32_t message, bool& ok)
{
    MessageLine line{};
    bool found = false;
    d72lookupmessage(cs, message, {}, line, found);
    std::size_t n = line.size();
    while (n > 0 && line[n - 1] == ' ') --n;
    // A text of blanks only is passed as null instead of an empty string.
    if (n == 0) {
        putArg(heap, args, i, kNullHandle, ok);
        return;
    }
    d65setargstring(heap, args, i, std::span<const char>(line).first(n), ok);
}

// The array takes over value, and a failed store releases it, so the caller must not release it
// afterwards.
void d65setargvalue(WorkHeap& heap, Handle args, std::int32_t i, Handle value, bool& ok)
{
    putArg(heap, args, i, value, ok);
}

void d65setargflag(WorkHeap& heap, Handle args, std::int32_t i, bool flag, bool& ok)
{
    HeapStatus status = HeapStatus::ok;
    // False is passed as null, not as 0, and true as the integer 1.
    putArg(heap, args, i, flag ? d70makeint(1, status) : kNullHandle, ok);
}
