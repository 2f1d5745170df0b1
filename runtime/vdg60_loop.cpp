// vdg60 (interpreter loop): fetch, group 19 inline, dispatch, interrupt and
// WHENEVER steps, unknown operations.
#include "vdg60_loop.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "talma_assert.h"
#include "vdg52_group16.h"
#include "vdg61_codecache.h"
#include "vdg65_calls.h"
#include "vdg70_heap.h"
#include "vdg71_operands.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg56_trace.h"
#include "vdg80_builtins.h"
#include "vdg81_windows.h"
#include "vdg82_files.h"
#include "vdg83_sql.h"
#include "vdg84_settings.h"
#include "vdg86_arith.h"
#include "vfc60_dispatch.h"

namespace {

constexpr std::int32_t kBadCode = 16501; // the code cannot be executed
constexpr std::int32_t kUnknownOp = 16507;
constexpr std::int32_t kInterrupted = 16801;

// The instruction words of the current module that the loop may execute:
// module words 1 up to the start of its string table (or its end). Taken
// again whenever the current module, or the code area under it, changes.
struct CodeWindow {
    const unsigned char* code = nullptr; // word 1 of the code area
    std::int32_t first = 1;              // lowest executable word index
    std::int32_t last = 0;               // highest executable word index
    const std::byte* area = nullptr;     // what the window was taken from
    std::int32_t base = -1;
    std::int32_t used = -1;
    std::int32_t untraced = 0; // start of a loop body found not traceable

    bool stale(const RunContext& rc, const CodeCache& cache) const
    {
        return cache.area != area || rc.codeBase != base || cache.codeBytesUsed != used;
    }

    void take(const RunContext& rc, const CodeCache& cache)
    {
        area = cache.area;
        untraced = 0;
        base = rc.codeBase;
        used = cache.codeBytesUsed;
        code = reinterpret_cast<const unsigned char*>(cache.area);
        first = base + 1;
        last = base;
        if (cache.area == nullptr || cache.slotsUsed < 1) {
            return;
        }
        const CodeSlot slot = d61slot(cache, cache.slotCapacity);
        const std::int32_t bytes =
            slot.stringTableOffset > 0 ? std::min(slot.stringTableOffset, slot.codeLength) : slot.codeLength;
        // Never beyond the code the area holds.
        last = std::min(base + bytes / 2, cache.codeBytesUsed / 2);
        TALMA_ASSERT(first >= 1 && last <= cache.codeBytesUsed / 2);
    }
};

constexpr std::int16_t wordAt(const unsigned char* code, std::int32_t index)
{
    const std::size_t at = 2 * static_cast<std::size_t>(index - 1);
    return static_cast<std::int16_t>(code[at] | (code[at + 1] << 8));
}

// Names of the routines that serve WHENEVER kinds 1 to 5.
constexpr std::array<std::string_view, 6> kWheneverRoutine{"",           "SQLNOTFOUND",  "SQLERROR",
                                                           "SQLWARNING", "SQLEXCEPTION", "SQLTIMEOUT"};

bool fatalSqlCode(std::int32_t code)
{
    return code == -8888 || code == -8001 || code == -8000 || code == -902 || code == -901 || code == -900;
}

// Appends the name without its blanks; returns the new position (0-based).
std::size_t appendName(MessageLine& line, std::size_t at, const Name18& name)
{
    for (char c : name) {
        if (c != ' ' && at < line.size()) line[at++] = c;
    }
    return at;
}

// --- the plain cases of the commonest instructions ------------------------------
// Immediate integers and null hold no reference, so moving them between the
// value stack and a variable that holds one of them needs no reference
// counting. The fast run below keeps the value stack's top and the heap's
// address in locals and executes these cases on the words directly; it
// stops, having changed nothing for it, at the first instruction that is not
// such a case, and the loop gives that one to its handler.

// An instruction word: group in the low byte, sub-op in the high byte.
constexpr std::uint16_t op(std::uint8_t group, std::uint8_t subop)
{
    return static_cast<std::uint16_t>(group | (subop << 8));
}

[[gnu::always_inline]] inline std::uint16_t codeWord(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

struct Registers {
    std::int32_t* w = nullptr; // heap words, word 1 at w[1]
    std::int32_t areaWords = 0;
    std::int32_t* entries = nullptr; // value-stack entry 0
    std::int32_t top = -1;
    std::int32_t capacity = 0;
    std::int32_t frameBase = -1;
    // Call variable n is entry n + callOffset; it exists while
    // n <= top + callLimit (never without a frame).
    std::int32_t callOffset = 0;
    std::int32_t callLimit = 0;

    void load(const RunContext& rc)
    {
        w = reinterpret_cast<std::int32_t*>(rc.area) - 1;
        areaWords = rc.areaSize / 4;
        entries = w + rc.valueStack.firstEntry;
        top = rc.valueStack.top;
        capacity = rc.valueStack.capacity;
        frameBase = rc.valueStack.frameBase;
        callOffset = frameBase - 599;
        callLimit = frameBase < 0 ? -kMaxBlockElements - 1000 : 599 - frameBase;
    }
    // The fast run changes only the top and the words.
    void store(RunContext& rc) const { rc.valueStack.top = top; }

    [[gnu::always_inline]] bool push(Handle h)
    {
        if (top + 1 >= capacity) return false;
        entries[++top] = h;
        return true;
    }

    // The word of variable n (the whole variable) with the stack's top at
    // stackTop: frame slot n - 599, or element n of the program-variable
    // array; null when it is not plainly there.
    [[gnu::always_inline]] std::int32_t* variable(std::int32_t n, std::int32_t stackTop) const
    {
        if (n > kProgramVariables) {
            // Frame slot n - 599: slots below 0 belong to the caller.
            if (n < 599 || n > stackTop + callLimit) return nullptr;
            return &entries[n + callOffset];
        }
        if (frameBase < 0 || n < 1 || stackTop - frameBase < 1) return nullptr;
        const Handle array = entries[frameBase + 1];
        if (array <= 0 || array + 2 > areaWords || w[array + 1] >= 0 || n > w[array] / 4) {
            return nullptr;
        }
        return &w[array + 2 + n];
    }

    // The value an operand push (a variable holding no reference, an integer
    // literal) would push, without pushing it; false for anything else.
    [[gnu::always_inline]] bool operand(const unsigned char* p, Handle& value) const
    {
        const std::uint16_t instruction = codeWord(p);
        const auto n = static_cast<std::int16_t>(codeWord(p + 2));
        if (instruction == op(0, 18)) {
            const std::int32_t* const place = variable(n, top);
            if (place == nullptr || *place > 0) return false;
            value = *place;
            return true;
        }
        if (instruction == op(0, 5) || instruction == op(19, 5) || instruction == op(0, 10)) {
            value = n - kImmediateOffset;
            return true;
        }
        return false;
    }
};

bool compareIntegers(std::uint8_t subop, std::int32_t a, std::int32_t b)
{
    switch (subop) {
    case 1: return a == b;
    case 2: return a != b;
    case 3: return a > b;
    case 4: return a >= b;
    case 5: return a < b;
    default: return a <= b;
    }
}

// Integer addition and subtraction stay integers strictly inside the
// immediate range; the arithmetic makes a number of any other result.
bool addIntegers(bool subtract, std::int32_t a, std::int32_t b, Handle& result)
{
    const std::int64_t r = subtract ? std::int64_t{a} - b : std::int64_t{a} + b;
    if (r <= kImmediateMin || r > kImmediateMax) return false;
    result = static_cast<Handle>(r - kImmediateOffset);
    return true;
}

// --- loops of idioms ---------------------------------------------------------------
// A loop whose body is nothing but idioms and plain jumps (a counting loop:
// v := v + 1, then a conditional jump back on v < n) leaves the stacks as
// they are, so the places of its variables stay where they are while it
// runs; and it stores only integers, so variables that hold integers when
// it starts hold integers throughout. When the fast run takes the jump back
// to the start of such a body and its variables hold integers, the body is
// decoded once into steps that hold those places and the literals, with the
// compare and the jump's sense as one kind. The steps then run until a
// result leaves the immediate range, a jump leaves the body or the interrupt
// byte is set; the fast run goes on at that step, so every instruction
// executes exactly as it would have one by one.

struct TraceStep {
    enum class Kind : std::uint8_t {
        add,
        subtract, // v := a + b, a - b
        jumpEq,
        jumpNe,
        jumpGt,
        jumpGe,
        jumpLt,
        jumpLe, // jump when a op b
        jump,
        leave // jump; leave the trace at ip
    };
    Kind kind;
    const Handle* a; // the operands: a variable's word, or the literal below
    const Handle* b;
    Handle* result;          // add, subtract: the variable stored into
    const TraceStep* target; // the jumps: the step jumped to
    Handle literalA;
    Handle literalB;
    std::int32_t ip;     // the step's first instruction
    std::int32_t jumpIp; // the jumps: the target's ip
};

class LoopTrace {
public:
    enum class Built : std::uint8_t { yes, notNow, never };

    LoopTrace() = default;
    LoopTrace(const LoopTrace&) = delete; // the steps point into themselves
    LoopTrace& operator=(const LoopTrace&) = delete;

    // Decodes the body from `start` up to the step at `end` (the one that
    // jumped back). never: some instruction of it is not a plain case;
    // notNow: a variable does not hold an integer (or null, for a result).
    Built build(const Registers& regs, const CodeWindow& window, std::int32_t start, std::int32_t end)
    {
        count_ = 0;
        std::int32_t ip = start;
        while (ip <= end) {
            // Room for this step, the leave after the last and one per jump.
            if (2 * count_ + 3 > kSteps) return Built::never;
            TraceStep& s = steps_[static_cast<std::size_t>(count_++)];
            if (!decode(regs, window, ip, s)) return Built::never;
            ip += s.kind == TraceStep::Kind::jump ? 2 : 7;
        }
        if (count_ == 0 || steps_[static_cast<std::size_t>(count_ - 1)].ip != end) return Built::never;
        const int body = count_;
        for (int i = 0; i < body; ++i) {
            const TraceStep& s = steps_[static_cast<std::size_t>(i)];
            if (*s.a >= 0 || *s.b >= 0 || (s.result != nullptr && *s.result > 0)) return Built::notNow;
        }
        // The step after the last leaves; so does a jump out of the body.
        leaveAt(ip);
        for (int i = 0; i < body; ++i) {
            TraceStep& s = steps_[static_cast<std::size_t>(i)];
            if (s.kind == TraceStep::Kind::add || s.kind == TraceStep::Kind::subtract) continue;
            s.target = nullptr;
            for (int j = 0; j < body; ++j) {
                TraceStep& to = steps_[static_cast<std::size_t>(j)];
                if (to.ip == s.jumpIp) s.target = &to;
            }
            if (s.target == nullptr) s.target = leaveAt(s.jumpIp);
        }
        return Built::yes;
    }

    // Runs the steps from the first; returns the ip to go on from.
    std::int32_t run(const volatile std::uint8_t* interrupt) const
    {
        const TraceStep* s = steps_.data();
        for (;;) {
            if (*interrupt != 0) return s->ip;
            const TraceStep* next = s + 1;
            switch (s->kind) {
            case TraceStep::Kind::add:
            case TraceStep::Kind::subtract: {
                // Handles a - 2^30 and b - 2^30 give the handle of a ± b.
                const std::int64_t r = s->kind == TraceStep::Kind::add
                                           ? std::int64_t{*s->a} + *s->b + kImmediateOffset
                                           : std::int64_t{*s->a} - *s->b - kImmediateOffset;
                // Strictly inside the immediate range: a handle of -2^31 + 1 to -1.
                if (static_cast<std::uint64_t>(r + 2147483647) > 2147483646u) return s->ip;
                *s->result = static_cast<Handle>(r);
                break;
            }
            // Handles of immediate integers are ordered as the integers.
            case TraceStep::Kind::jumpEq:
                if (*s->a == *s->b) next = s->target;
                break;
            case TraceStep::Kind::jumpNe:
                if (*s->a != *s->b) next = s->target;
                break;
            case TraceStep::Kind::jumpGt:
                if (*s->a > *s->b) next = s->target;
                break;
            case TraceStep::Kind::jumpGe:
                if (*s->a >= *s->b) next = s->target;
                break;
            case TraceStep::Kind::jumpLt:
                if (*s->a < *s->b) next = s->target;
                break;
            case TraceStep::Kind::jumpLe:
                if (*s->a <= *s->b) next = s->target;
                break;
            case TraceStep::Kind::jump: next = s->target; break;
            case TraceStep::Kind::leave: return s->ip;
            }
            s = next;
        }
    }

private:
    static constexpr int kSteps = 32;

    TraceStep* leaveAt(std::int32_t ip)
    {
        TraceStep& s = steps_[static_cast<std::size_t>(count_++)];
        s = TraceStep{};
        s.kind = TraceStep::Kind::leave;
        s.ip = ip;
        return &s;
    }

    // An operand push whose value can be read at a fixed place.
    static bool operand(const Registers& regs, const unsigned char* p, const Handle*& place, Handle& literal)
    {
        const std::uint16_t instruction = codeWord(p);
        const auto n = static_cast<std::int16_t>(codeWord(p + 2));
        if (instruction == op(0, 18)) {
            place = regs.variable(n, regs.top);
            return place != nullptr;
        }
        if (instruction == op(0, 5) || instruction == op(19, 5) || instruction == op(0, 10)) {
            literal = n - kImmediateOffset;
            return true;
        }
        return false;
    }

    static bool decode(const Registers& regs, const CodeWindow& window, std::int32_t ip, TraceStep& s)
    {
        s = TraceStep{};
        s.ip = ip;
        s.literalA = -1;
        s.literalB = -1;
        s.a = &s.literalA;
        s.b = &s.literalB;
        if (ip < window.first || ip + 1 > window.last) return false;
        const unsigned char* const p = window.code + 2 * static_cast<std::size_t>(ip - 1);
        if (codeWord(p) == op(19, 1)) {
            const auto n = static_cast<std::int16_t>(codeWord(p + 2));
            if (n < 1) return false;
            s.kind = TraceStep::Kind::jump;
            s.jumpIp = n + window.base;
            return true;
        }
        if (ip + 6 > window.last || !operand(regs, p, s.a, s.literalA) ||
            !operand(regs, p + 4, s.b, s.literalB)) {
            return false;
        }
        const std::uint16_t middle = codeWord(p + 8);
        const std::uint16_t next = codeWord(p + 10);
        const auto target = static_cast<std::int16_t>(codeWord(p + 12));
        if ((middle == op(2, 1) || middle == op(2, 2)) && next == op(9, 9)) {
            s.kind = middle == op(2, 1) ? TraceStep::Kind::add : TraceStep::Kind::subtract;
            s.result = regs.variable(target, regs.top);
            return s.result != nullptr;
        }
        const std::uint8_t subop = static_cast<std::uint8_t>(middle >> 8);
        if ((middle & 0xFF) == 5 && subop >= 1 && subop <= 6 && (next == op(19, 2) || next == op(19, 3)) &&
            target >= 1) {
            // Compare sub-ops 1 to 6: =, <>, >, >=, <, <=; a jump on false
            // is the jump on the opposite compare.
            using K = TraceStep::Kind;
            constexpr std::array<K, 7> onTrue{K::leave,  K::jumpEq, K::jumpNe, K::jumpGt,
                                              K::jumpGe, K::jumpLt, K::jumpLe};
            constexpr std::array<K, 7> onFalse{K::leave,  K::jumpNe, K::jumpEq, K::jumpLe,
                                               K::jumpLt, K::jumpGe, K::jumpGt};
            s.kind = next == op(19, 2) ? onTrue[subop] : onFalse[subop];
            s.jumpIp = target + window.base;
            return true;
        }
        return false;
    }

    std::array<TraceStep, kSteps> steps_;
    int count_ = 0;
};

// The jump back to `start` from the step at `end` has been taken, with the
// value stack's top at `top`: runs the loop's trace when its body has one;
// returns the ip to go on from. The registers are read again here, so that
// the fast run's own stay in registers.
[[gnu::noinline]] std::int32_t loopTrace(const RunContext& rc, std::int32_t top, CodeWindow& window,
                                         std::int32_t start, std::int32_t end,
                                         const volatile std::uint8_t* interrupt)
{
    Registers regs;
    regs.load(rc);
    regs.top = top;
    LoopTrace trace;
    switch (trace.build(regs, window, start, end)) {
    case LoopTrace::Built::yes: return trace.run(interrupt);
    case LoopTrace::Built::never: window.untraced = start; return start;
    case LoopTrace::Built::notNow: return start;
    }
    return start;
}

// Runs plain cases from ip on; returns the ip of the first instruction it
// did not execute. It returns after each instruction while the interrupt
// byte is set. The two idioms of every counting loop execute as one step
// each when their values are integers: an assignment v := a + b or a - b
// (two operand pushes, the arithmetic, the store) and a conditional jump on
// a comparison (two operand pushes, the compare, the jump). A jump back
// runs the loop's trace when it has one.
[[gnu::always_inline]] inline std::int32_t plainRun(const RunContext& rc, Registers& regs, CodeWindow& window,
                                                    std::int32_t ip, const volatile std::uint8_t* interrupt)
{
    // A jump back to `to` from the step at ip.
    const auto jumpBack = [&](std::int32_t to) {
        return window.untraced == to ? to : loopTrace(rc, regs.top, window, to, ip, interrupt);
    };
    const unsigned char* const code = window.code;
    const std::int32_t first = window.first;
    const std::int32_t last = window.last;
    const std::int32_t base = window.base;
    // Inside the window: first <= ip <= last, one unsigned compare.
    const auto span = static_cast<std::uint32_t>(last - first);
    while (static_cast<std::uint32_t>(ip - first) <= span && *interrupt == 0) {
        const unsigned char* const p = code + 2 * static_cast<std::size_t>(ip - 1);
        const std::uint16_t instruction = codeWord(p);
        const std::int32_t operandWords = last - ip; // words after the instruction
        if (operandWords < 1) return ip;
        const auto n = static_cast<std::int16_t>(codeWord(p + 2));

        Handle left = kNullHandle;
        switch (instruction) {
        case op(0, 18): {
            const std::int32_t* const place = regs.variable(n, regs.top);
            if (place == nullptr || *place > 0) return ip;
            left = *place;
            break;
        }
        case op(0, 5):
        case op(0, 10):
        case op(19, 5): left = n - kImmediateOffset; break;
        case op(9, 9): {
            if (regs.top < 0) return ip;
            std::int32_t& value = regs.entries[regs.top];
            // The variable must still exist once the value is popped.
            std::int32_t* const place = regs.variable(n, regs.top - 1);
            if (place == nullptr || *place > 0 || value > 0) return ip;
            *place = value;
            value = kNullHandle;
            --regs.top;
            ip += 2;
            continue;
        }
        case op(19, 1):
            if (n < 1) return ip;
            ip = n + base <= ip ? jumpBack(n + base) : n + base;
            continue;
        case op(19, 2):
        case op(19, 3): {
            // A block's release, and a target below 1, take the handler.
            bool truth = false;
            if (n < 1) return ip;
            if (regs.top >= 0) {
                const Handle h = regs.entries[regs.top];
                if (h > 0) return ip;
                regs.entries[regs.top--] = kNullHandle;
                truth = h != kNullHandle;
            }
            ip = truth == (instruction == op(19, 2)) ? n + base : ip + 2;
            continue;
        }
        default: return ip;
        }

        // An operand push: the start of an idiom, or pushed alone.
        Handle right = kNullHandle;
        if (left < 0 && operandWords >= 6 && regs.operand(p + 4, right) && right < 0) {
            const std::uint16_t middle = codeWord(p + 8);
            const std::uint16_t next = codeWord(p + 10);
            const auto target = static_cast<std::int16_t>(codeWord(p + 12));
            const std::int32_t a = d70intvalue(left);
            const std::int32_t b = d70intvalue(right);
            if ((middle == op(2, 1) || middle == op(2, 2)) && next == op(9, 9)) {
                std::int32_t* const place = regs.variable(target, regs.top);
                Handle result = kNullHandle;
                if (place != nullptr && *place <= 0 && addIntegers(middle == op(2, 2), a, b, result)) {
                    *place = result;
                    ip += 7;
                    continue;
                }
            } else if ((middle & 0xFF) == 5 && (middle >> 8) >= 1 && (middle >> 8) <= 6 &&
                       (next == op(19, 2) || next == op(19, 3)) && target >= 1) {
                const bool truth = compareIntegers(static_cast<std::uint8_t>(middle >> 8), a, b);
                if (truth != (next == op(19, 2))) {
                    ip += 7;
                } else {
                    ip = target + base <= ip ? jumpBack(target + base) : target + base;
                }
                continue;
            }
        }
        if (!regs.push(left)) return ip;
        ip += 2;
    }
    return ip;
}

// The registers live in locals while the plain cases run, so that stores
// into the heap's words cannot be taken to change them; they are read from
// the run context here, not copied from a record just written.
[[gnu::noinline]] std::int32_t fastRun(RunContext& rc, CodeWindow& window, std::int32_t ip,
                                       const volatile std::uint8_t* interrupt)
{
    Registers local;
    local.load(rc);
    ip = plainRun(rc, local, window, ip, interrupt);
    local.store(rc);
    return ip;
}

// Group 19 in full, for the cases the loop's registers do not serve.
void jumpGroup(ExecContext& ec, RunContext& rc, const CodeWindow& window, std::uint8_t subop)
{
    const std::int32_t ip = rc.ip;
    switch (subop) {
    case 1:
    case 2:
    case 3: {
        if (ip + 1 > window.last) {
            d72rterror(kBadCode, ec, rc);
            return;
        }
        bool jump = true;
        if (subop != 1) {
            const bool truth = d72popbool(rc);
            jump = subop == 2 ? truth : !truth;
        }
        if (jump) {
            d60jumpto(ec, rc, wordAt(window.code, ip + 1));
        } else {
            rc.ip = ip + 1;
        }
        return;
    }
    case 4: d72pushnull(ec, rc); return;
    case 5:
        if (ip + 1 > window.last) {
            d72rterror(kBadCode, ec, rc);
            return;
        }
        rc.ip = ip + 1;
        d72pushint(ec, rc, wordAt(window.code, ip + 1));
        return;
    case 6:
        if (ip + 2 > window.last) {
            d72rterror(kBadCode, ec, rc);
            return;
        }
        rc.ip = ip + 2;
        if (d72pushint(ec, rc, wordAt(window.code, ip + 1))) {
            d72pushint(ec, rc, wordAt(window.code, ip + 2));
        }
        return;
    default:
        // Compiled code never holds another jump; a damaged module ends its
        // run instead of the process.
        d60unknownop(19, subop, ec, rc);
        return;
    }
}

} // namespace

bool d60operand(ExecContext& ec, RunContext& rc, const CodeCache& cache, std::int32_t k, std::int16_t& value)
{
    const std::int32_t index = rc.ip + k;
    if (cache.area == nullptr || index < 1 || index > cache.codeBytesUsed / 2) {
        value = 0;
        d72rterror(kBadCode, ec, rc);
        return false;
    }
    value = wordAt(reinterpret_cast<const unsigned char*>(cache.area), index);
    return true;
}

bool d60jumpto(ExecContext& ec, RunContext& rc, std::int32_t target)
{
    // A target is a module word; the loop's step then reaches it. The fetch
    // refuses a target outside the module, a target that cannot even be an
    // index is refused here.
    if (target < 1 || target > 32767) {
        d72rterror(kBadCode, ec, rc);
        return false;
    }
    rc.ip = target + rc.codeBase - 1;
    return true;
}

void d60execstatements(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    volatile std::uint8_t noInterrupt = 0;
    volatile std::uint8_t* const interrupt =
        ec.commonState != nullptr && ec.commonState->interruptFlag != nullptr ? ec.commonState->interruptFlag
                                                                              : &noInterrupt;
    *interrupt = 0;
    rc.running = rc.switchPending == 0 ? 1 : 0;
    rc.inWheneverHandler = 0;
    // A loop started while SWITCH is pending executes one instruction.
    const bool single = rc.running == 0;

    CodeWindow window;
    window.take(rc, cache);
    for (;;) {
        // Every change of the module or of the code area under it is seen.
        TALMA_ASSERT(!window.stale(rc, cache));
        if (!single) {
            rc.ip = fastRun(rc, window, rc.ip, interrupt);
            if (*interrupt != 0) {
                d60cancel(ec);
                if (ec.errorFlag != 0) break;
            }
        }

        // One instruction through its handler.
        const std::int32_t ip = rc.ip;
        if (ip < window.first || ip > window.last) {
            d72rterror(kBadCode, ec, rc);
            break;
        }
        const unsigned char* const word = window.code + 2 * static_cast<std::size_t>(ip - 1);
        const std::uint8_t group = word[0];
        const std::uint8_t subop = word[1];
        if (group == 19) {
            jumpGroup(ec, rc, window, subop);
        } else {
            d60execinstruction(ec, rc, cache, rc.ip, static_cast<std::uint16_t>(group | (subop << 8)));
        }
        if (*interrupt != 0) d60cancel(ec);
        if (rc.pendingWhenever != 0) d60raisewhenever(ec, rc, cache);
        ++rc.ip;
        if (single || rc.running == 0 || rc.switchPending != 0 || ec.errorFlag != 0) break;
        if (window.stale(rc, cache)) window.take(rc, cache);
    }
}

void d60execinstruction(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t& ip,
                        std::uint16_t word)
{
    const auto group = static_cast<std::uint8_t>(word & 0xFF);
    const auto subop = static_cast<std::uint8_t>(word >> 8);
    switch (group) {
    case 0: d71opload(ec, rc, cache, ip, subop); break;
    case 1: d71opgroup1(ec, rc, subop); break;
    case 2: d86oparith(ec, rc, subop); break;
    case 3: d86opnumfunc(ec, rc, subop); break;
    case 4: d80oplogic(ec, rc, subop); break;
    case 5: d80opcompare(ec, rc, subop); break;
    case 6: d80opstrfunc(ec, rc, subop); break;
    case 7: d86opdatetime(ec, rc, subop); break;
    case 8: d65stmtcontrol(ec, rc, cache, subop); break;
    case 9: d71opstore(ec, rc, cache, ip, subop); break;
    case 10: d86oparraysearch(ec, rc, subop); break;
    case 11: d80optypetest(ec, rc, subop); break;
    case 12: d82stmtfile(ec, rc, subop); break;
    case 15: d65stmtcall(ec, rc, cache, subop); break;
    case 16: d52opgroup16(ec, rc, cache, subop); break;
    case 17: d83opsql(ec, rc, cache, subop); break;
    case 18: d60execgroup18(ec, rc, cache, subop); break;
    case 100: d65stmtsyscall(ec, rc, cache, ip, subop); break;
    default: f60opform(ec, cache, rc); break;
    }
}

void d60execgroup18(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int16_t subop)
{
    switch (subop) {
    case 1: d84getparam(ec, rc); break;
    case 2: d84setparam(ec, rc, cache); break;
    case 3: d84stmtreport(ec, rc, cache); break;
    case 4: d81stmtedit(ec, rc); break;
    case 5: d81stmtwinwrite(ec, rc); break;
    case 6: d81stmtwinread(ec, rc); break;
    case 8: d84stmtquery(ec, rc, cache); break;
    case 9: d81stmtedittwo(ec, rc); break;
    case 10:
    case 11:
    case 13:
    case 14: d84msgslot(ec, rc, static_cast<std::uint8_t>(subop)); break;
    case 12: d84stmtset(ec, rc, 0); break;
    case 15: d84stmtset(ec, rc, 1); break;
    case 16: d56stmttracewrite(ec, rc); break;
    case 17: d72pushbool(ec, rc, rc.traceOpen != 0); break;
    case 18: d84setdatetime(ec, rc); break;
    default: d60unknownop(18, subop, ec, rc); break;
    }
}

void d60unknownop(std::int32_t group, std::int32_t subop, ExecContext& ec, RunContext& rc)
{
    rc.running = 0;
    if (ec.errorFlag != 0) {
        return; // the first error of the run stands
    }
    ec.errorFlag = 1;
    ec.stopFlag = 1;
    ec.messageNumber = kUnknownOp;

    MessageLine& line = ec.message;
    line.fill(' ');
    constexpr std::string_view kUnknown = "UNKNOWN OP";
    std::copy(kUnknown.begin(), kUnknown.end(), line.begin());
    const std::int32_t number = group * 100 + subop;
    std::to_chars(line.data() + 13, line.data() + 18, number);
    line[18] = 'I';
    line[19] = 'N';
    std::size_t at = 22;
    at = appendName(line, at, rc.currentModule.owner);
    if (at < line.size()) line[at++] = '.';
    at = appendName(line, at, rc.currentModule.program);
    if (at < line.size()) line[at++] = '.';
    appendName(line, at, rc.currentModule.module);
}

void d60cancel(ExecContext& ec)
{
    // The first error of the run stands; an interrupt after it changes
    // nothing but the byte.
    if (ec.ignoreInterrupt == 0 && ec.errorFlag == 0) {
        ec.errorFlag = 1;
        ec.messageNumber = kInterrupted;
    }
    if (ec.commonState != nullptr && ec.commonState->interruptFlag != nullptr) {
        *ec.commonState->interruptFlag = 0;
    }
}

void d60raisewhenever(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    const std::uint8_t kind = rc.pendingWhenever;
    rc.pendingWhenever = 0;
    if (ec.errorFlag != 0) {
        return;
    }
    if (fatalSqlCode(rc.sqlCode)) {
        ec.messageNumber = rc.sqlCode;
        ec.errorFlag = 1;
        ec.sessionUsable = 0;
        return;
    }
    if (kind > 5 || (rc.wheneverKinds & (1u << kind)) == 0) {
        return;
    }

    // The handler routine is called as a procedure of the same program:
    // argument count 1, the call preparation, the current module's name as
    // the one argument, then the routine's name.
    if (d72pushint(ec, rc, 1)) {
        d65stmtcall(ec, rc, cache, 4);
    }
    if (ec.errorFlag == 0 && rc.currentModule.kind == kKindFunction) {
        HeapStatus status = HeapStatus::ok;
        Handle variables = d70alloc(rc, kProgramVariables, BlockType::array, status);
        if (status == HeapStatus::ok) {
            Handle old = d72popvalue(rc);
            d70release(rc, old);
            d72pushchecked(ec, rc, variables, status);
        } else {
            d72heaperror(ec, rc, status);
        }
    }
    if (ec.errorFlag == 0 && d72pushfield(ec, rc, rc.currentModule.module,
                                          static_cast<std::int32_t>(rc.currentModule.module.size()))) {
        d65stmtcall(ec, rc, cache, 3);
    }
    if (ec.errorFlag == 0) {
        const std::string_view routine = kWheneverRoutine[kind];
        if (d72pushfield(ec, rc, routine, static_cast<std::int32_t>(routine.size()))) {
            rc.inWheneverHandler = 1;
            d65stmtcall(ec, rc, cache, 6);
        }
    }
    if (ec.messageNumber == -16930) {
        ec.messageNumber = 0;
        rc.wheneverKinds = static_cast<std::uint8_t>(rc.wheneverKinds & ~(1u << kind));
    }
    if (rc.switchPending == 0) {
        rc.running = ec.errorFlag == 0 ? 1 : 0;
    }
    rc.inWheneverHandler = 0;
}
