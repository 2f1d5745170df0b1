// vdg86: arithmetic operators and numeric functions.
#include "vdg86_arith.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "opcodes.h"
#include "vdg60_codeaccess.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg80_builtins.h"
#include "vsp32_bytestrings.h"
#include "vsp40_numconvert.h"
#include "vsp41_tonumber.h"
#include "vsp44_numparse.h"
#include "vsp49_numarith.h"

namespace {

constexpr int kFloating = kDbNumberFloating;

enum class ArithOp : std::uint8_t { add = 1, sub = 2, mul = 3, div = 4, mod = 5, idiv = 6 };

using Kind = NumOperand::Kind;

bool usable(NumResult r) { return r == NumResult::exact || r == NumResult::cut; }

// The integer as a number of 18 digits, fraction 0.
DbNumber widen(std::int32_t v)
{
    DbNumber n;
    NumResult r = NumResult::invalid;
    s41int4tonum(n.bytes, 1, kDbNumberMaxDigits, 0, v, r);
    return n;
}

DbNumber asNumber(const NumOperand& op) { return op.kind == Kind::integer ? widen(op.integer) : op.number; }

using BinaryNumOp = void (*)(std::span<const std::uint8_t>, int, int, std::span<const std::uint8_t>, int, int,
                             std::span<std::uint8_t>, int, int, int, int&, NumResult&);

// a OP b into 18 digits with a floating fraction; false unless the result
// code is exact or cut (the result is then not to be used). The result is
// none of the operands.
bool numBinary(BinaryNumOp op, const DbNumber& a, const DbNumber& b, DbNumber& result)
{
    int length = 0;
    NumResult r = NumResult::invalid;
    op(a.bytes, 1, kDbNumberBytes, b.bytes, 1, kDbNumberBytes, result.bytes, 1, kDbNumberMaxDigits, kFloating,
       length, r);
    return usable(r);
}

// Pushes an integer result; one outside the immediate range becomes a number.
void pushWhole(ExecContext& ec, RunContext& rc, std::int64_t v)
{
    if (v >= kImmediateMin && v <= kImmediateMax) {
        d72pushint(ec, rc, v);
        return;
    }
    DbNumber n;
    NumResult r = NumResult::invalid;
    s41int4tonum(n.bytes, 1, kDbNumberMaxDigits, 0, static_cast<std::int32_t>(v), r);
    if (usable(r))
        d72pushnumber(ec, rc, n);
    else
        d72pushnull(ec, rc);
}

void pushResult(ExecContext& ec, RunContext& rc, bool ok, const DbNumber& n)
{
    if (ok)
        d72pushnumber(ec, rc, n);
    else
        d72pushnull(ec, rc);
}

// A number block of 10 bytes, an 18-digit number as stored.
[[gnu::always_inline]] inline bool numberBlock(const RunContext& rc, Handle h)
{
    return d70isblock(rc, h) && d70word(rc, h + 1) == static_cast<std::int32_t>(BlockType::number) &&
           d70word(rc, h) == kDbNumberBytes;
}

// A popped operand's number block that nobody else holds (one reference,
// ten bytes): the result of the operation is written into it and pushed,
// instead of releasing it and making a new block of the same size.
[[gnu::always_inline]] inline bool reusable(const RunContext& rc, Handle h)
{
    return numberBlock(rc, h) && d70word(rc, h + 2) == 1;
}

// An operand that needs no conversion, as a number: an immediate integer
// (widened) or a number block of 10 bytes.
[[gnu::always_inline]] inline bool plainNumber(const RunContext& rc, Handle h, DbNumber& number)
{
    if (h < 0) {
        number = widen(d70intvalue(h));
        return true;
    }
    if (!numberBlock(rc, h)) return false;
    std::memcpy(number.bytes.data(), d70valueaddr(rc, h).data(), kDbNumberBytes);
    return true;
}

// x + y or x - y of two 10-byte numbers into 18 floating digits at out by
// the common sum (s49numadd18), the first thing s49numadd and s49numsub try
// with such operands: the result code, exact or cut, or -1 with nothing
// written when the general path has to compute it. out may be an operand.
[[gnu::always_inline]] inline int commonSum(ArithOp op, const std::uint8_t* x, const std::uint8_t* y,
                                            std::uint8_t* out)
{
    return op == ArithOp::add ? s49numadd18(x, y, out) : s49numsub18(x, y, out);
}

// pushResult into the spare block when there is one; the spare is used up
// or released either way.
void pushResultInto(ExecContext& ec, RunContext& rc, bool ok, const DbNumber& n, Handle& spare)
{
    if (spare == kNullHandle || !ok) {
        d70release(rc, spare);
        pushResult(ec, rc, ok, n);
        return;
    }
    std::memcpy(d70valueaddr(rc, spare).data(), n.bytes.data(), kDbNumberBytes);
    if (d72pushvalue(ec, rc, spare))
        spare = kNullHandle;
    else
        d70release(rc, spare);
}

// The operand reading of d86popoperand; a reusable number block is left in
// `spare` (when spare is still free) instead of being released.
NumOperand popOperand(ExecContext& ec, RunContext& rc, Handle& spare)
{
    NumOperand op;
    Handle h = d72popvalue(rc);
    if (h < 0) {
        op.kind = Kind::integer;
        op.integer = d70intvalue(h);
        return op;
    }
    switch (d70type(rc, h)) {
    case BlockType::number: {
        op.kind = Kind::number;
        const std::span<const unsigned char> bytes = d70valueaddr(rc, h);
        if (bytes.size() >= kDbNumberBytes) {
            std::memcpy(op.number.bytes.data(), bytes.data(), kDbNumberBytes);
        } else {
            std::copy(bytes.begin(), bytes.end(), op.number.bytes.begin());
        }
        if (spare == kNullHandle && reusable(rc, h)) {
            spare = h;
            return op;
        }
        break;
    }
    case BlockType::string: {
        HeapStatus status = HeapStatus::ok;
        const Handle i = d72convert(ec.commonState, rc, h, BlockType::integer, status);
        if (status == HeapStatus::ok) {
            op.kind = Kind::integer;
            op.integer = d70intvalue(i);
            break;
        }
        status = HeapStatus::ok;
        Handle n = d72convert(ec.commonState, rc, h, BlockType::number, status);
        if (status == HeapStatus::ok) {
            op.kind = Kind::number;
            d70getbytes(rc, n, 1, op.number.bytes, 1, kDbNumberBytes);
            d70release(rc, n);
        } else if (status != HeapStatus::conversion) {
            d72heaperror(ec, rc, status);
        }
        break;
    }
    default: break;
    }
    d70release(rc, h);
    return op;
}

inline bool integerPath(ArithOp op, std::int64_t a, std::int64_t b)
{
    return d86intpath(static_cast<std::uint8_t>(op), a, b);
}

inline std::int64_t integerResult(ArithOp op, std::int64_t a, std::int64_t b)
{
    return d86intresult(static_cast<std::uint8_t>(op), a, b);
}

void integerArith(ExecContext& ec, RunContext& rc, ArithOp op, std::int64_t a, std::int64_t b)
{
    pushWhole(ec, rc, integerResult(op, a, b));
}

// a OP b on the number path; the result goes into the spare block when there
// is one (the spare is used up or released).
// a OP b for + - * / MOD, whose result is a number; false when it is none.
bool numberResult(ArithOp op, const DbNumber& a, const DbNumber& b, DbNumber& r)
{
    switch (op) {
    case ArithOp::add: return numBinary(s49numadd, a, b, r);
    case ArithOp::sub: return numBinary(s49numsub, a, b, r);
    case ArithOp::mul: return numBinary(s49nummul, a, b, r);
    case ArithOp::div: return numBinary(s49numdiv, a, b, r);
    case ArithOp::mod: {
        // left - trunc(left / right) * right: the sign of the left operand.
        DbNumber q;
        if (!numBinary(s49numdiv, a, b, q)) return false;
        int length = 0;
        NumResult res = NumResult::invalid;
        DbNumber t;
        s49numtrunc(q.bytes, 1, kDbNumberBytes, 0, t.bytes, 1, kDbNumberMaxDigits, kFloating, length, res);
        return usable(res) && numBinary(s49nummul, t, b, q) && numBinary(s49numsub, a, q, r);
    }
    case ArithOp::idiv: break;
    }
    return false;
}

// left + right or left - right of a number block and an immediate integer
// (and integer + number) on 64-bit integers, read from the block without
// making the integer a number, when the exact sum is a whole number of at
// most 18 digits; false for everything else.
bool wholeSum(const RunContext& rc, ArithOp op, Handle left, Handle right, DbNumber& r)
{
    if (op != ArithOp::add && op != ArithOp::sub) return false;
    if (right < 0 && numberBlock(rc, left)) {
        const std::int64_t v = d70intvalue(right);
        return s49numaddint(d70valueaddr(rc, left).data(), op == ArithOp::add ? v : -v, r.bytes.data());
    }
    return op == ArithOp::add && left < 0 && numberBlock(rc, right) &&
           s49numaddint(d70valueaddr(rc, right).data(), d70intvalue(left), r.bytes.data());
}

void numberArith(ExecContext& ec, RunContext& rc, ArithOp op, const DbNumber& a, const DbNumber& b,
                 Handle& spare)
{
    DbNumber r;
    bool ok = false;
    switch (op) {
    case ArithOp::add:
    case ArithOp::sub:
    case ArithOp::mul:
    case ArithOp::div:
    case ArithOp::mod: ok = numberResult(op, a, b, r); break;
    case ArithOp::idiv: {
        d70release(rc, spare); // the quotient is pushed as an integer
        DbNumber q;
        if (!numBinary(s49numdiv, a, b, q)) {
            d72pushnull(ec, rc);
            return;
        }
        std::int32_t v = 0;
        NumResult res = NumResult::invalid;
        s40numtoint4(q.bytes, 1, kDbNumberMaxDigits, v, res);
        if (usable(res))
            pushWhole(ec, rc, v);
        else
            d72pushnull(ec, rc);
        return;
    }
    }
    pushResultInto(ec, rc, ok, r, spare);
}

// The spare block of a binary operation: the right operand's block when
// nothing else holds it, else the left one's, else none; the operand taken
// is cleared. Both are popped.
[[gnu::always_inline]] inline Handle takeSpare(const RunContext& rc, Handle& right, Handle& left)
{
    Handle spare = kNullHandle;
    if (reusable(rc, right))
        std::swap(spare, right);
    else if (reusable(rc, left))
        std::swap(spare, left);
    return spare;
}

// What a OP b gives for the two top entries (below OP top) read straight
// from their blocks, without a conversion: a number block times an
// immediate integer (in either order) without making the integer a number,
// the common sum or difference of two number blocks, a whole number plus or
// minus an integer on 64-bit integers, else + - * / MOD of any two plain
// operands that are not both integers. `r` holds a number result. None, with
// nothing computed, for other operands and DIV, which take the general path.
enum class PlainResult : std::uint8_t { none, number, null };

PlainResult plainResult(const RunContext& rc, ArithOp op, Handle top, Handle below, DbNumber& r)
{
    if (op == ArithOp::mul && (top < 0) != (below < 0)) {
        const Handle number = top < 0 ? below : top;
        if (numberBlock(rc, number) &&
            usable(s49nummulint(d70valueaddr(rc, number).data(), d70intvalue(top < 0 ? top : below),
                                r.bytes.data()))) {
            return PlainResult::number;
        }
    }
    if (wholeSum(rc, op, below, top, r)) return PlainResult::number;
    if ((op == ArithOp::add || op == ArithOp::sub) && numberBlock(rc, below) && numberBlock(rc, top) &&
        commonSum(op, d70valueaddr(rc, below).data(), d70valueaddr(rc, top).data(), r.bytes.data()) >= 0) {
        return PlainResult::number;
    }
    DbNumber a;
    DbNumber b;
    if ((top < 0 && below < 0) || op == ArithOp::idiv || !plainNumber(rc, below, a) ||
        !plainNumber(rc, top, b))
        return PlainResult::none;
    return numberResult(op, a, b, r) ? PlainResult::number : PlainResult::null;
}

// The two top entries popped for a plain result: the operand block that
// nobody else holds (takeSpare) is returned to take the result, the others
// are released.
Handle popForResult(RunContext& rc, Handle& top, Handle& below)
{
    Handle right = top;
    Handle left = below;
    top = kNullHandle;
    below = kNullHandle;
    rc.valueStack.top -= 2;
    Handle spare = takeSpare(rc, right, left);
    d70release(rc, right);
    d70release(rc, left);
    return spare;
}

// The operands that are not two integers: numbers, strings, null, and two
// integers whose result leaves the integer path.
[[gnu::noinline]] void arithValues(ExecContext& ec, RunContext& rc, ArithOp op)
{
    HeapStack& stack = rc.valueStack;
    if (stack.top >= 1) {
        // Numbers and integers: read straight from their blocks, the result
        // written into one of them when it has no other holder.
        Handle& top = d70entryword(rc, stack, stack.top);
        Handle& below = d70entryword(rc, stack, stack.top - 1);
        DbNumber r;
        if (const PlainResult p = plainResult(rc, op, top, below, r); p != PlainResult::none) {
            Handle spare = popForResult(rc, top, below);
            pushResultInto(ec, rc, p == PlainResult::number, r, spare);
            return;
        }
        DbNumber a;
        DbNumber b;
        if (plainNumber(rc, below, a) && plainNumber(rc, top, b)) {
            Handle right = top;
            Handle left = below;
            top = kNullHandle;
            below = kNullHandle;
            stack.top -= 2;
            if (right < 0 && left < 0) {
                // Two integers that the integer path does not take, or whose
                // result lies outside the immediate range.
                const std::int32_t x = d70intvalue(left);
                const std::int32_t y = d70intvalue(right);
                if (integerPath(op, x, y)) {
                    pushWhole(ec, rc, integerResult(op, x, y));
                    return;
                }
            }
            // (A whole number and an integer took plainResult's wholeSum.)
            Handle spare = takeSpare(rc, right, left);
            d70release(rc, right);
            d70release(rc, left);
            numberArith(ec, rc, op, a, b, spare);
            return;
        }
    }
    Handle spare = kNullHandle;
    const NumOperand right = popOperand(ec, rc, spare);
    if (right.kind == Kind::null) {
        d72popdiscard(rc, 1);
        d72pushnull(ec, rc);
        return;
    }
    const NumOperand left = popOperand(ec, rc, spare);
    switch (left.kind) {
    case Kind::null:
        d70release(rc, spare);
        d72pushnull(ec, rc);
        return;
    case Kind::number: numberArith(ec, rc, op, left.number, asNumber(right), spare); return;
    case Kind::integer:
        if (right.kind == Kind::number) {
            numberArith(ec, rc, op, widen(left.integer), right.number, spare);
        } else if (integerPath(op, left.integer, right.integer)) {
            d70release(rc, spare);
            integerArith(ec, rc, op, left.integer, right.integer);
        } else {
            numberArith(ec, rc, op, widen(left.integer), widen(right.integer), spare);
        }
        return;
    }
}

void arith(ExecContext& ec, RunContext& rc, ArithOp op)
{
    // Two integers, the operands of counting and indexing, with a result in
    // the immediate range: no block to read, make or release.
    HeapStack& stack = rc.valueStack;
    if (stack.top >= 1) {
        Handle& top = d70entryword(rc, stack, stack.top);
        Handle& below = d70entryword(rc, stack, stack.top - 1);
        if (top < 0 && below < 0) {
            const std::int32_t a = d70intvalue(below);
            const std::int32_t b = d70intvalue(top);
            if (integerPath(op, a, b)) {
                const std::int64_t r = integerResult(op, a, b);
                if (r >= kImmediateMin && r <= kImmediateMax) {
                    below = static_cast<Handle>(r - kImmediateOffset); // the left operand's entry
                    top = kNullHandle;
                    --stack.top;
                    return;
                }
            }
        }
    }
    arithValues(ec, rc, op);
}

// --- numeric functions -------------------------------------------------------------

void negateOrAbs(ExecContext& ec, RunContext& rc, bool negate)
{
    const NumOperand x = d86popoperand(ec, rc);
    switch (x.kind) {
    case Kind::null: d72pushnull(ec, rc); return;
    case Kind::integer: {
        const std::int64_t v = x.integer;
        pushWhole(ec, rc, negate ? -v : std::llabs(v));
        return;
    }
    case Kind::number: {
        DbNumber r;
        int length = 0;
        NumResult res = NumResult::invalid;
        (negate ? s49numneg : s49numabs)(x.number.bytes, 1, kDbNumberBytes, r.bytes, 1, kDbNumberMaxDigits,
                                         kFloating, length, res);
        pushResult(ec, rc, usable(res), r);
        return;
    }
    }
}

// ROUND and TRUNC: the places n (0..18) on top, x below it.
void roundOrTrunc(ExecContext& ec, RunContext& rc, bool round)
{
    std::int32_t places = 0;
    const bool placesOk = d72popintconv(ec, rc, places) && places >= 0 && places <= 18;
    const NumOperand x = d86popoperand(ec, rc);
    if (!placesOk || x.kind == Kind::null) {
        d72pushnull(ec, rc);
        return;
    }
    const DbNumber n = asNumber(x);
    DbNumber r;
    int length = 0;
    NumResult res = NumResult::invalid;
    (round ? s49numround : s49numtrunc)(n.bytes, 1, kDbNumberBytes, places, r.bytes, 1, kDbNumberMaxDigits,
                                        kFloating, length, res);
    pushResult(ec, rc, res == NumResult::exact, r);
}

void square(ExecContext& ec, RunContext& rc)
{
    const NumOperand x = d86popoperand(ec, rc);
    if (x.kind == Kind::null) {
        d72pushnull(ec, rc);
        return;
    }
    const DbNumber n = asNumber(x);
    DbNumber r;
    pushResult(ec, rc, numBinary(s49nummul, n, n, r), r);
}

enum class RealFn : std::uint8_t { sin = 6, cos = 7, atan = 8, exp = 9, ln = 10, sqrt = 11 };

// The real-valued functions: computed in double precision, the result
// written with x's fraction count + 15 - x's digit count fraction digits when
// x has a fixed fraction and that fits, else with a floating fraction.
void realFunction(ExecContext& ec, RunContext& rc, RealFn fn)
{
    const NumOperand x = d86popoperand(ec, rc);
    if (x.kind == Kind::null) {
        d72pushnull(ec, rc);
        return;
    }
    const DbNumber n = asNumber(x);
    int digits = 0;
    int fraction = 0;
    int bytes = 0;
    s44numprecision(n.bytes, 1, kDbNumberBytes, digits, fraction, bytes);
    double v = 0;
    NumResult res = NumResult::invalid;
    s40numtoreal8(n.bytes, 1, kDbNumberMaxDigits, v, res);
    if (!usable(res)) {
        d72pushnull(ec, rc);
        return;
    }
    double y = 0;
    bool defined = true;
    switch (fn) {
    case RealFn::sin: y = std::sin(v); break;
    case RealFn::cos: y = std::cos(v); break;
    case RealFn::atan: y = std::atan(v); break;
    case RealFn::exp:
        defined = v >= 0 && v <= 170;
        if (defined) y = std::exp(v);
        break;
    case RealFn::ln:
        defined = v > 0;
        if (defined) y = std::log(v);
        break;
    case RealFn::sqrt:
        defined = v >= 0;
        if (defined) y = std::sqrt(v);
        break;
    }
    if (!defined || !std::isfinite(y)) {
        d72pushnull(ec, rc);
        return;
    }
    DbNumber r;
    res = NumResult::invalid;
    const int fixed = fraction + 15 - digits;
    if (fraction >= 0 && s49capacityok(kDbNumberMaxDigits, fixed)) {
        s41real8tonum(r.bytes, 1, kDbNumberMaxDigits, fixed, y, res);
    }
    if (res != NumResult::exact) {
        res = NumResult::invalid;
        s41real8tonum(r.bytes, 1, kDbNumberMaxDigits, kFloating, y, res);
    }
    pushResult(ec, rc, usable(res), r);
}

void sign(ExecContext& ec, RunContext& rc)
{
    const NumOperand x = d86popoperand(ec, rc);
    switch (x.kind) {
    case Kind::null: d72pushnull(ec, rc); return;
    case Kind::integer: d72pushint(ec, rc, (x.integer > 0) - (x.integer < 0)); return;
    case Kind::number: {
        const std::uint8_t c = x.number.bytes[0];
        d72pushint(ec, rc, c > kDbNumberZeroChar ? 1 : (c == kDbNumberZeroChar ? 0 : -1));
        return;
    }
    }
}

// --- list functions ---------------------------------------------------------------

// The items of a list call, walked value by value: a plain value is one
// value; a reference to an array range yields its elements from the first
// index to the last. Null values are handed on too; the callers skip them.
template <class Visit> void walkItems(ExecContext& ec, RunContext& rc, std::int32_t count, Visit visit)
{
    for (std::int32_t item = 0; item < count; ++item) {
        Handle h = d72popvalue(rc);
        std::int32_t length = 0;
        BlockType type = BlockType::null;
        d70info(rc, h, length, type);
        if (type != BlockType::reference) {
            if (ec.errorFlag == 0) visit(h);
            d70release(rc, h);
            continue;
        }
        const std::int32_t variable = d70intvalue(d70element(rc, h, 1));
        const std::int32_t first = d70intvalue(d70element(rc, h, 2));
        std::int32_t last = d70intvalue(d70element(rc, h, 3));
        d70release(rc, h);
        if (last == kWholeVariable) last = first;
        const std::int32_t step = last < first ? -1 : 1;
        for (std::int32_t i = first; ec.errorFlag == 0; i += step) {
            Handle element = d73varget(ec, rc, variable, i);
            if (ec.errorFlag == 0) visit(element);
            d70release(rc, element);
            if (i == last) break;
        }
    }
}

// The count on top of the stack; at most the number of entries below it.
std::int32_t popCount(RunContext& rc)
{
    const std::int32_t n = d72popint(rc);
    if (n == kNotAnInteger || n < 0) return 0;
    return std::min(n, d72stacktop(rc) + 1);
}

void minMax(ExecContext& ec, RunContext& rc, bool wantMax)
{
    const std::int32_t count = popCount(rc);
    const CommonState* cs = ec.commonState;
    bool any = false;
    bool allNumeric = true;
    Handle best = kNullHandle; // the string candidate
    DbNumber bestNumber;
    if (wantMax)
        bestNumber.bytes.fill(0);
    else {
        bestNumber.bytes.fill(0x99);
        bestNumber.bytes[0] = 0xFF;
    }
    walkItems(ec, rc, count, [&](Handle v) {
        if (v == kNullHandle) return;
        HeapStatus status = HeapStatus::ok;
        Handle s = d72convert(cs, rc, v, BlockType::string, status);
        if (status != HeapStatus::ok) {
            d72heaperror(ec, rc, status);
            return;
        }
        if (!any) {
            best = s;
            any = true;
        } else {
            const CompareResult c = d80comparestrings(rc, s, best);
            if (c == (wantMax ? CompareResult::greater : CompareResult::less)) std::swap(best, s);
            d70release(rc, s);
        }
        if (!allNumeric) return;
        Handle n = d72convert(cs, rc, v, BlockType::number, status);
        if (status != HeapStatus::ok) {
            if (status != HeapStatus::conversion) d72heaperror(ec, rc, status);
            allNumeric = false;
            return;
        }
        DbNumber candidate;
        d70getbytes(rc, n, 1, candidate.bytes, 1, kDbNumberBytes);
        d70release(rc, n);
        const bool better = wantMax ? candidate.bytes > bestNumber.bytes : candidate.bytes < bestNumber.bytes;
        if (better) bestNumber = candidate;
    });
    if (ec.errorFlag != 0 || !any) {
        d70release(rc, best);
        d72pushnull(ec, rc);
    } else if (allNumeric) {
        d70release(rc, best);
        d72pushnumber(ec, rc, bestNumber);
    } else {
        if (!d72pushvalue(ec, rc, best)) d70release(rc, best);
    }
}

void average(ExecContext& ec, RunContext& rc)
{
    const std::int32_t count = popCount(rc);
    Handle sum = d72newnumber(ec, rc, DbNumber{});
    std::int32_t taken = 0;
    walkItems(ec, rc, count, [&](Handle v) {
        // item + running sum through the + operator; a null sum leaves both.
        if (!d72pushvalue(ec, rc, d70addref(rc, v))) return;
        if (!d72pushvalue(ec, rc, d70addref(rc, sum))) return;
        arith(ec, rc, ArithOp::add);
        Handle r = d72popvalue(rc);
        if (r == kNullHandle) return;
        d70assign(rc, sum, r);
        ++taken;
    });
    if (ec.errorFlag != 0 || taken == 0) {
        d70release(rc, sum);
        d72pushnull(ec, rc);
        return;
    }
    if (d72pushvalue(ec, rc, sum) && d72pushint(ec, rc, taken)) arith(ec, rc, ArithOp::div);
}

} // namespace

std::int32_t d86linkcheck() { return 219020520; }

NumOperand d86popoperand(ExecContext& ec, RunContext& rc)
{
    Handle spare = kNullHandle;
    const NumOperand op = popOperand(ec, rc, spare);
    d70release(rc, spare);
    return op;
}

void d86oparith(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    if (subop < opSub(Op::ArithAdd) || subop > opSub(Op::ArithIDiv)) {
        d60unknownop(opGroup(OpGroup::Arith), subop, ec, rc);
        return;
    }
    arith(ec, rc, static_cast<ArithOp>(subop));
}

bool d86arithquick(RunContext& rc, std::uint8_t subop)
{
    HeapStack& stack = rc.valueStack;
    if (subop < opSub(Op::ArithAdd) || subop > opSub(Op::ArithIDiv) || stack.top < 1) return false;
    Handle& top = d70entryword(rc, stack, stack.top);
    Handle& below = d70entryword(rc, stack, stack.top - 1);
    DbNumber r;
    const PlainResult p = plainResult(rc, static_cast<ArithOp>(subop), top, below, r);
    if (p == PlainResult::none) return false;
    // A new block for the result must come without growing the area, whose
    // failure only the handler can report.
    if (p == PlainResult::number && !reusable(rc, top) && !reusable(rc, below) &&
        !d70fitsatfront(rc, kDbNumberBytes, BlockType::number)) {
        return false;
    }
    Handle spare = popForResult(rc, top, below);
    Handle result = kNullHandle;
    if (p == PlainResult::null) {
        d70release(rc, spare);
    } else if (spare != kNullHandle) {
        result = spare;
        std::memcpy(d70valueaddr(rc, result).data(), r.bytes.data(), kDbNumberBytes);
    } else {
        HeapStatus status = HeapStatus::ok;
        result = d70newvalue(rc, r.bytes, kDbNumberBytes, BlockType::number, status);
    }
    // Two entries popped: the push has room.
    d70entryword(rc, stack, ++stack.top) = result;
    return true;
}

bool d86numberinplace(RunContext& rc, std::uint8_t subop, Handle target, Handle other,
                      const DbNumber* otherNumber, bool otherOnLeft)
{
    if (subop < opSub(Op::ArithAdd) || subop > opSub(Op::ArithMod) || !reusable(rc, target)) return false;
    const std::span<unsigned char> bytes = d70valueaddr(rc, target);
    if (other < 0 && otherNumber == nullptr &&
        (subop == opSub(Op::ArithAdd) || subop == opSub(Op::ArithSub)) &&
        !(otherOnLeft && subop == opSub(Op::ArithSub))) {
        // A whole number and an integer: added on 64-bit integers.
        const std::int64_t v = d70intvalue(other);
        if (s49numaddint(bytes.data(), subop == opSub(Op::ArithAdd) ? v : -v, bytes.data())) return true;
    }
    if (other < 0 && otherNumber == nullptr && subop == opSub(Op::ArithMul)) {
        // A number times an integer, without making the integer a number.
        DbNumber product;
        if (!usable(s49nummulint(bytes.data(), d70intvalue(other), product.bytes.data()))) return false;
        std::memcpy(bytes.data(), product.bytes.data(), kDbNumberBytes);
        return true;
    }
    DbNumber o;
    if (otherNumber != nullptr) {
        o = *otherNumber;
    } else if (!plainNumber(rc, other, o)) {
        return false;
    }
    if (subop == opSub(Op::ArithAdd) || subop == opSub(Op::ArithSub)) {
        // The common sum, which numberResult tries first, written straight
        // into the block; the rest goes the general way.
        const std::uint8_t* x = otherOnLeft ? o.bytes.data() : bytes.data();
        const std::uint8_t* y = otherOnLeft ? bytes.data() : o.bytes.data();
        if (commonSum(static_cast<ArithOp>(subop), x, y, bytes.data()) >= 0) return true;
    }
    DbNumber t;
    plainNumber(rc, target, t);
    DbNumber r;
    if (!numberResult(static_cast<ArithOp>(subop), otherOnLeft ? o : t, otherOnLeft ? t : o, r)) return false;
    std::memcpy(bytes.data(), r.bytes.data(), kDbNumberBytes);
    return true;
}

void d86opnumfunc(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    switch (subop) {
    case opSub(Op::NumFuncNeg): negateOrAbs(ec, rc, true); return;
    case opSub(Op::NumFuncAbs): negateOrAbs(ec, rc, false); return;
    case opSub(Op::NumFuncRound): roundOrTrunc(ec, rc, true); return;
    case opSub(Op::NumFuncTrunc): roundOrTrunc(ec, rc, false); return;
    case opSub(Op::NumFuncSquare): square(ec, rc); return;
    case opSub(Op::NumFuncSin):
    case opSub(Op::NumFuncCos):
    case opSub(Op::NumFuncAtan):
    case opSub(Op::NumFuncExp):
    case opSub(Op::NumFuncLn):
    case opSub(Op::NumFuncSqrt): realFunction(ec, rc, static_cast<RealFn>(subop)); return;
    case opSub(Op::NumFuncMin): minMax(ec, rc, false); return;
    case opSub(Op::NumFuncMax): minMax(ec, rc, true); return;
    case opSub(Op::NumFuncAvg): average(ec, rc); return;
    case opSub(Op::NumFuncSign): sign(ec, rc); return;
    default: d60unknownop(opGroup(OpGroup::NumFunc), subop, ec, rc); return;
    }
}
