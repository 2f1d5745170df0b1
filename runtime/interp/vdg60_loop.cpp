// vdg60 (interpreter loop): fetch, group 19 inline, dispatch, interrupt and
// WHENEVER steps, unknown operations.
#include "vdg60_loop.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

#include "message_numbers.h"
#include "opcodes.h"
#include "talma_assert.h"
#include "vdg52_group16.h"
#include "vdg60_codeaccess.h"
#include "vdg60_plaincases.h"
#include "vdg61_codecache.h"
#include "vdg65_calls.h"
#include "vdg70_heap.h"
#include "vdg71_operands.h"
#include "vdg72_values.h"
#include "vdg70_dictindex.h"
#include "vdg73_variables.h"
#include "vdg75_heapstrings.h"
#include "vdg56_trace.h"
#include "vdg80_builtins.h"
#include "vdg81_windows.h"
#include "vdg82_files.h"
#include "vdg83_sql.h"
#include "vdg84_settings.h"
#include "vdg86_arith.h"
#include "vsp40_numconvert.h"
#include "vsp49_numarith.h"
#include "vfc60_dispatch.h"

// A function GCC may not clone for constant arguments, where a clone's code
// would differ from one build to the next with unrelated changes around it.
#if __has_cpp_attribute(gnu::noclone)
#define TALMA_NOCLONE [[gnu::noclone]]
#else
#define TALMA_NOCLONE
#endif

namespace {

// The instruction words of the current module that the loop may execute:
// module words 1 up to the start of its string table (or its end). Taken
// again whenever the current module, or the code area under it, changes;
// what it keeps of a module from one loop to the next lives in the module's
// memo in the code cache.
struct CodeWindow {
    const unsigned char* code = nullptr; // word 1 of the code area
    std::int32_t first = 1;              // lowest executable word index
    std::int32_t last = 0;               // highest executable word index
    const std::byte* area = nullptr;     // what the window was taken from
    std::int32_t base = -1;
    // What the loop learnt of the trace of the body at `start`, kept in the
    // memo from one run of the loop to the next: a body found not traceable,
    // or one whose trace left before coming back to its start when last
    // tried (a variable did not hold an integer). The jumps back to the
    // latter skip `skips` tries, a number that doubles with each failed try,
    // so a loop whose variable left the integers is not decoded again on
    // every pass.
    using TraceDecision = CodeCache::LoopMemo::TraceDecision;
    [[gnu::always_inline]] TraceDecision& decision(std::int32_t start) const
    {
        return memo->traces[CodeCache::LoopMemo::traceSlot(start)];
    }

    // The start of the body last found not traceable, read first: most
    // jumps back that try no trace are those of such a body.
    std::int32_t untraced = 0;

    // No trace is tried on this jump back to `start`.
    [[gnu::always_inline]] bool skipTrace(std::int32_t start)
    {
        if (start == untraced) return true;
        TraceDecision& d = decision(start);
        if (d.start != start) return false;
        if (d.untraced) {
            untraced = start;
            return true;
        }
        if (d.skips == 0) return false;
        --d.skips;
        return true;
    }

    void notNow(std::int32_t start)
    {
        static constexpr std::int32_t kMostSkips = 1024;
        TraceDecision& d = decision(start);
        if (d.start != start || d.untraced) d = TraceDecision{.start = start, .nextSkips = 1};
        d.skips = d.nextSkips;
        d.nextSkips = std::min(2 * d.nextSkips, kMostSkips);
    }

    // The trace of the body at `start` came back to its start: it is tried
    // at every jump back again.
    void traced(std::int32_t start)
    {
        TraceDecision& d = decision(start);
        if (d.start == start && !d.untraced) d = TraceDecision{};
    }

    // The module's memo in the code cache: its literals and what the loop
    // learnt of it, kept there from one run of the loop to the next (every
    // call runs its routine in a loop of its own) while the module's code
    // stays where it is.
    CodeCache::LoopMemo* memo = nullptr;
    std::uint32_t generation = 0;
    std::uint32_t memoEpoch = 0;

    // The window no longer fits the code: another module is current, code
    // was placed, moved or dropped (every change of the code's place or
    // amount changes the generation), or a nested loop gave a memo to
    // another module, possibly this window's.
    bool stale(const RunContext& rc, const CodeCache& cache) const
    {
        return cache.area != area || rc.codeBase != base || cache.generation != generation ||
               cache.memoEpoch != memoEpoch;
    }

    // The literals of the module that the loop has pushed (numbers of
    // Load.Number, strings of Load.Lit, Load.String and Load.Chars), each made once when
    // first pushed and pushed as one more reference to that block: a value
    // a program changes in place has only one reference, so whatever changes
    // a pushed literal copies it first and the literal stays as it is. The
    // table is direct-mapped by the word of the instruction; a literal whose
    // place another takes is made again when next pushed. It lives in the
    // module's memo, which holds one reference to each block until the memo
    // is dropped (dropMemo).
    static constexpr std::size_t kLiterals = CodeCache::LoopMemo::kLiterals;

    // Pushes the block of the literal at ip, making it with `make` (which
    // returns null when it reported an error) on its first push.
    template <typename Make> void pushLiteral(ExecContext& ec, RunContext& rc, std::int32_t ip, Make make)
    {
        const std::size_t k = static_cast<std::size_t>(ip) % kLiterals;
        const std::uint64_t bit = std::uint64_t{1} << k;
        CodeCache::LoopMemo::Literal& l = memo->literals[k];
        if ((memo->made & bit) == 0 || l.ip != ip) {
            const Handle block = make();
            if (block == kNullHandle) return; // reported
            if ((memo->made & bit) != 0) d70release(rc, l.block);
            l = CodeCache::LoopMemo::Literal{ip, block};
            memo->made |= bit;
        }
        Handle h = d70addref(rc, l.block);
        if (!d72pushvalue(ec, rc, h)) d70release(rc, h);
    }

    // The block of the literal at ip once it has been made; null before.
    [[gnu::always_inline]] Handle madeLiteral(std::int32_t ip) const { return memo->literal(ip); }
    // The same for the instruction whose words start at p.
    [[gnu::always_inline]] Handle madeLiteralAt(const unsigned char* p) const
    {
        return madeLiteral(static_cast<std::int32_t>((p - code) / 2) + 1);
    }

    // Load.Number at ip: pushes its literal. False, doing nothing, when its
    // operands do not lie inside the window.
    bool pushNumber(ExecContext& ec, RunContext& rc, std::int32_t ip)
    {
        if (ip + 5 > last) return false;
        rc.ip = ip + 5;
        pushLiteral(ec, rc, ip, [&] {
            // The five words hold the number's bytes in their order.
            DbNumber number{};
            std::memcpy(number.bytes.data(), code + 2 * static_cast<std::size_t>(ip), kDbNumberBytes);
            return d72newnumber(ec, rc, number);
        });
        return true;
    }

    // Load.Chars at ip: pushes the string of its operand word's two
    // characters, as its handler makes it. False, doing nothing, for an
    // operand outside the window.
    bool pushChars(ExecContext& ec, RunContext& rc, std::int32_t ip)
    {
        if (ip + 1 > last) return false;
        const auto word = static_cast<std::uint16_t>(d60codeword(code, ip + 1));
        rc.ip = ip + 1;
        pushLiteral(ec, rc, ip, [&] {
            const std::array<unsigned char, 2> text{static_cast<unsigned char>(word & 0xFF),
                                                    static_cast<unsigned char>(word >> 8)};
            HeapStatus status = HeapStatus::ok;
            const Handle h = d70newvalue(rc, text, 2, BlockType::string, status);
            if (h == kNullHandle) d72heaperror(ec, rc, status);
            return h;
        });
        return true;
    }

    // Load.Lit or Load.String at ip: pushes its string. False, doing
    // nothing, for an operand outside the window or a string that is not
    // plainly there or is empty: the handler pushes those.
    bool pushString(ExecContext& ec, RunContext& rc, const CodeCache& cache, std::int32_t ip,
                    std::uint8_t subop)
    {
        if (ip + 1 > last) return false;
        std::int64_t offset = 0;
        std::int64_t length = 0;
        if (!d71literalbytes(cache, rc, subop, d60codeword(code, ip + 1), offset, length) || length <= 0 ||
            length > kMaxBlockElements) {
            return false;
        }
        rc.ip = ip + 1;
        pushLiteral(ec, rc, ip, [&] {
            HeapStatus status = HeapStatus::ok;
            const Handle h =
                d70newvalue(rc,
                            std::span(reinterpret_cast<const unsigned char*>(cache.area) + offset,
                                      static_cast<std::size_t>(length)),
                            static_cast<std::int32_t>(length), BlockType::string, status);
            if (h == kNullHandle) d72heaperror(ec, rc, status);
            return h;
        });
        return true;
    }

    // The routine name that Load.String at ip (string n of the module)
    // pushes, as d71codename reads it, in upper case as a call takes it:
    // taken from the memo after its first read. False where the string is
    // not plainly there.
    bool codeName(const CodeCache& cache, const RunContext& rc, std::int32_t ip, std::int32_t n,
                  Name18& name) const
    {
        CodeCache::LoopMemo::CodeName& kept =
            memo->codeNames[static_cast<std::size_t>(ip) % CodeCache::LoopMemo::kCodeNames];
        if (kept.ip != ip) {
            if (!d71codename(cache, rc, n, name)) return false;
            d65uppername(name);
            kept = CodeCache::LoopMemo::CodeName{.ip = ip, .name = name};
            return true;
        }
        name = kept.name;
        return true;
    }

    // The slot that records whether the Load.Ref at ip starts no SQL
    // statement with pushed host variables (refsIntoSql): it does not where
    // the slot holds ip.
    std::int32_t& noSqlRef(std::int32_t ip) const
    {
        return memo->noSqlRefs[static_cast<std::size_t>(ip) % CodeCache::LoopMemo::kNoSqlRefs];
    }

    // The key plan of a dictionary read after the Load.Ref at ip
    // (d65refdictread), decoded there on its first pass.
    CodeCache::LoopMemo::KeyPlan& keyPlan(std::int32_t ip) const
    {
        return memo->keyPlans[static_cast<std::size_t>(ip) % CodeCache::LoopMemo::kKeyPlans];
    }

    // The Load.Ref at ip starts a dictionary read whose plan has been
    // decoded: the fast run takes it; it leaves the first pass, which
    // decodes the plan, to the loop.
    [[gnu::always_inline]] bool plannedRead(std::int32_t ip) const
    {
        const CodeCache::LoopMemo::KeyPlan& plan = keyPlan(ip);
        return plan.ip == ip && plan.values == 1;
    }

    void markUntraced(std::int32_t start)
    {
        decision(start) = TraceDecision{.start = start, .untraced = true};
        untraced = start;
    }

    // Releases the literals a memo holds.
    static void dropMemo(WorkHeap& heap, CodeCache::LoopMemo& m)
    {
        for (std::size_t k = 0; m.made != 0; ++k, m.made >>= 1) {
            if ((m.made & 1u) != 0) d70release(heap, m.literals[k].block);
        }
    }

    // Releases the literals of every memo: when the outermost loop on the
    // cache ends, so that nothing the loop made outlives it.
    static void dropMemos(WorkHeap& heap, CodeCache& cache)
    {
        for (CodeCache::LoopMemo& m : cache.loopMemos) dropMemo(heap, m);
    }

    // The memo of the current module, made when there is none. Memos of
    // code that is no longer where it was release their literals here; a
    // new memo takes the place of one of those, else of the oldest.
    CodeCache::LoopMemo& findMemo(RunContext& rc, CodeCache& cache) const
    {
        CodeCache::LoopMemo* const found = foundMemo(cache);
        return found != nullptr ? *found : giveMemo(rc, cache);
    }

    // The memo of the code at `base`, null when it has none.
    CodeCache::LoopMemo* foundMemo(CodeCache& cache) const
    {
        const auto fits = [&](const CodeCache::LoopMemo& m) {
            return m.base == base && m.generation == generation;
        };
        // A call and its return go back and forth between two modules: the
        // memo found last is looked at first.
        CodeCache::LoopMemo& lastFound = cache.loopMemos[cache.lastLoopMemo % cache.loopMemos.size()];
        if (fits(lastFound)) return &lastFound;
        for (CodeCache::LoopMemo& m : cache.loopMemos) {
            if (fits(m)) {
                cache.lastLoopMemo = static_cast<std::uint32_t>(&m - cache.loopMemos.data());
                return &m;
            }
        }
        return nullptr;
    }

    // A memo given to the current module, which has none. Out of line: only
    // the first run of a module in a while gives one.
    [[gnu::noinline]] CodeCache::LoopMemo& giveMemo(RunContext& rc, CodeCache& cache) const
    {
        CodeCache::LoopMemo* chosen = nullptr;
        for (CodeCache::LoopMemo& m : cache.loopMemos) {
            if (m.generation != generation && m.made != 0) dropMemo(rc, m);
            if (chosen == nullptr && m.made == 0 && m.generation != generation) chosen = &m;
        }
        if (chosen == nullptr) {
            chosen = &cache.loopMemos[cache.nextLoopMemo++ % cache.loopMemos.size()];
            dropMemo(rc, *chosen);
        }
        ++cache.memoEpoch;
        cache.lastLoopMemo = static_cast<std::uint32_t>(chosen - cache.loopMemos.data());
        chosen->generation = generation;
        chosen->base = base;
        chosen->traces.fill(CodeCache::LoopMemo::TraceDecision{});
        chosen->pushPlans.fill(CodeCache::LoopMemo::PushPlan{});
        chosen->keyPlans.fill(CodeCache::LoopMemo::KeyPlan{});
        chosen->codeNames.fill(CodeCache::LoopMemo::CodeName{});
        chosen->noSqlRefs.fill(0);
        chosen->last = windowEnd(cache);
        chosen->fastOps.assign(static_cast<std::size_t>(chosen->last - base + 1),
                               CodeCache::LoopMemo::FastOp{});
        return *chosen;
    }

    // The highest word of the current module the loop may execute.
    std::int32_t windowEnd(const CodeCache& cache) const
    {
        if (cache.area == nullptr || cache.slotsUsed < 1) return base;
        const CodeSlot slot = d61slot(cache, cache.slotCapacity);
        const std::int32_t bytes =
            slot.stringTableOffset > 0 ? std::min(slot.stringTableOffset, slot.codeLength) : slot.codeLength;
        // Never beyond the code the area holds.
        return std::min(base + bytes / 2, cache.codeBytesUsed / 2);
    }

    void take(RunContext& rc, CodeCache& cache)
    {
        aim(rc, cache);
        memo = &findMemo(rc, cache);
        taken(cache);
    }

    // take for code that is not the current module's (a leaf routine run
    // in its caller's fast run): only where the code has its memo already,
    // since a memo given here would read the window's end from the current
    // module. False otherwise.
    bool takeFound(const RunContext& rc, CodeCache& cache)
    {
        aim(rc, cache);
        memo = foundMemo(cache);
        if (memo == nullptr) return false;
        taken(cache);
        return true;
    }

    // The window's code, before its memo is found.
    void aim(const RunContext& rc, const CodeCache& cache)
    {
        area = cache.area;
        base = rc.codeBase;
        generation = cache.generation;
        code = reinterpret_cast<const unsigned char*>(cache.area);
        first = base + 1;
    }

    // The rest of the window, from its memo.
    void taken(const CodeCache& cache)
    {
        memoEpoch = cache.memoEpoch;
        last = memo->last;
        untraced = 0;
        TALMA_ASSERT(first >= 1 && (last == base || last <= cache.codeBytesUsed / 2));
    }
};

// Names of the routines that serve WHENEVER kinds 1 to 5.
constexpr std::array<std::string_view, 6> kWheneverRoutine{"",           "SQLNOTFOUND",  "SQLERROR",
                                                           "SQLWARNING", "SQLEXCEPTION", "SQLTIMEOUT"};

bool fatalSqlCode(std::int32_t code)
{
    return code == -8888 || code == -8001 || code == -8000 || code == -902 || code == -901 || code == -900;
}

// --- the plain cases of the commonest instructions ------------------------------
// Immediate integers and null hold no reference, so moving them between the
// value stack and a variable that holds one of them needs no reference
// counting. The fast run below keeps the value stack's top and the heap's
// address in locals and executes these cases on the words directly; it
// stops, having changed nothing for it, at the first instruction that is not
// such a case, and the loop gives that one to its handler.

// The instruction word of a named instruction (runtime/core/opcodes.h).
constexpr std::uint16_t op(Op o) { return opWord(o); }

// A string literal push whose block the loop makes once (Load.Lit,
// Load.Chars) and pushes as one more reference to it after that.
constexpr bool madeOncePush(std::uint16_t word)
{
    return word == op(Op::LoadLit) || word == op(Op::LoadChars);
}

[[gnu::always_inline]] inline std::uint16_t codeWord(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

struct PlainOperand;

// Above every value-stack entry that a variable number can name.
constexpr std::int32_t kNoFrameOffset = 1 << 30;

struct Registers {
    std::int32_t* w = nullptr; // heap words, word 1 at w[1]
    std::int32_t areaWords = 0;
    std::int32_t* entries = nullptr; // value-stack entry 0
    std::int32_t top = -1;
    std::int32_t capacity = 0;
    std::int32_t frameBase = -1;
    // Call variable n (599 and up) is entry n + callOffset; it exists while
    // that entry is at most the top. Without a frame the offset puts every
    // such entry above any top.
    std::int32_t callOffset = 0;

    void load(const RunContext& rc)
    {
        w = reinterpret_cast<std::int32_t*>(rc.area) - 1;
        // The area's size is never negative: a shift, not a signed division.
        areaWords = static_cast<std::int32_t>(static_cast<std::uint32_t>(rc.areaSize) / 4u);
        entries = w + rc.valueStack.firstEntry;
        top = rc.valueStack.top;
        capacity = rc.valueStack.capacity;
        frameBase = rc.valueStack.frameBase;
        callOffset = frameBase < 0 ? kNoFrameOffset : frameBase - 599;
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
    [[gnu::always_inline]] std::int32_t* variable(std::int16_t n, std::int32_t stackTop) const
    {
        if (n > kProgramVariables) {
            // Frame slot n - 599: slots below 0 belong to the caller.
            if (n < 599 || n + callOffset > stackTop) return nullptr;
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
    // or number literal) would push, without pushing it, and the push's words;
    // false for anything else.
    [[gnu::always_inline]] bool operand(const unsigned char* p, std::int32_t available, Handle& value,
                                        PlainOperand& o) const;
};

// A value a store may move into a variable or an element as it is: no block,
// or a value block inside the area. A handle block could come to contain
// the place it goes to; its handler copies it then.
[[gnu::always_inline]] inline bool storedAsItIs(const Registers& regs, Handle h)
{
    return h <= 0 || (h + 2 <= regs.areaWords && regs.w[h + 1] >= 0);
}

// The element index 1 to 255 that an immediate integer holds, less one, as
// an unsigned number: 255 or more for any other handle (a block, null, an
// integer outside that range), so that one comparison refuses them all.
constexpr std::uint32_t elementSlot(Handle index)
{
    return static_cast<std::uint32_t>(index) + static_cast<std::uint32_t>(kImmediateOffset - 1);
}

// The handle is an array block inside the area (one unsigned comparison for
// its place), and the number of its elements.
[[gnu::always_inline]] inline bool arrayBlock(const Registers& regs, Handle array, std::uint32_t& count)
{
    if (static_cast<std::uint32_t>(array) - 1u >= static_cast<std::uint32_t>(regs.areaWords - 2) ||
        regs.w[array + 1] != static_cast<std::int32_t>(BlockType::array)) {
        return false;
    }
    count = static_cast<std::uint32_t>(regs.w[array]) / 4u;
    return true;
}

// Element i of the array that a variable holds (Load.Elem without a new
// reference): false when the handler must read it (the index not an integer
// of 1 to 255, the variable holding no array). An index past the array's
// elements gives null.
[[gnu::always_inline]] inline bool arrayElement(const Registers& regs, Handle array, Handle index,
                                                Handle& element)
{
    const std::uint32_t slot = elementSlot(index);
    std::uint32_t count = 0;
    if (slot >= static_cast<std::uint32_t>(kMaxElementIndex) || !arrayBlock(regs, array, count)) return false;
    element = slot >= count ? kNullHandle : regs.w[array + 3 + static_cast<std::int32_t>(slot)];
    return true;
}

// The word of element i of the array that a variable holds, for a store of
// Store.Elem into it in place: null where the handler must store it (the
// index not an integer of 1 to 255 or past the array's elements, the
// variable holding no array: a slice, or a value the handler grows into one).
[[gnu::always_inline]] inline Handle* elementToStore(const Registers& regs, Handle array, Handle index)
{
    const std::uint32_t slot = elementSlot(index);
    std::uint32_t count = 0;
    if (slot >= static_cast<std::uint32_t>(kMaxElementIndex) || !arrayBlock(regs, array, count) ||
        slot >= count) {
        return nullptr;
    }
    return &regs.w[array + 3 + static_cast<std::int32_t>(slot)];
}

// --- decoding the plain cases ------------------------------------------------------
// The fast run and the loop traces read the same instructions; both decode
// them here.

// An operand push of a plain case: the value of variable n (Load.Var), an
// integer literal (Load.Int, Load.Int10, Jump.Int), or a number literal
// (Load.Number) whose value is an integer of the immediate range. A number
// literal is a number, not an integer, everywhere but in a comparison with an
// integer, where both compare as integers; only the comparison idiom takes it.
struct PlainOperand {
    enum class Kind : std::uint8_t { none, variable, literal, number } kind = Kind::none;
    std::int16_t n = 0;           // the variable's number
    Handle literal = kNullHandle; // the literal's handle (a number's as an integer)
    std::int32_t words = 2;       // the instruction's words
};

// The integer handle of the DbNumber in the five words behind p when it is
// an integer of the immediate range; false for any other number.
[[gnu::noinline]] bool integralNumber(const unsigned char* p, Handle& value)
{
    const std::span<const std::uint8_t> bytes(p + 2, kDbNumberBytes);
    std::int32_t v = 0;
    NumResult result = NumResult::invalid;
    s40numtoint4(bytes, 1, kDbNumberMaxDigits, v, result);
    if (result != NumResult::exact || v < kImmediateMin || v > kImmediateMax) return false;
    value = v - kImmediateOffset;
    return true;
}

// p's instruction has `available` words from p on inside the window.
[[gnu::always_inline]] inline PlainOperand plainOperand(const unsigned char* p, std::int32_t available)
{
    const std::uint16_t instruction = codeWord(p);
    PlainOperand o;
    if (available < 2) return o;
    const auto n = static_cast<std::int16_t>(codeWord(p + 2));
    if (instruction == op(Op::LoadVar)) {
        o.kind = PlainOperand::Kind::variable;
        o.n = n;
    } else if (instruction == op(Op::LoadInt) || instruction == op(Op::JumpInt) ||
               instruction == op(Op::LoadInt10)) {
        o.kind = PlainOperand::Kind::literal;
        o.literal = n - kImmediateOffset;
    } else if (instruction == op(Op::LoadNumber) && available >= 6 && integralNumber(p, o.literal)) {
        o.kind = PlainOperand::Kind::number;
        o.words = 6;
    }
    return o;
}

// The rest of an idiom after its two operand pushes (words p .. p + 2): an
// assignment v := a + b or a - b (Arith.Add or Arith.Sub, then Store.Var v),
// or a conditional jump on a comparison (Compare sub-ops 1 to 6: =, <>, >,
// >=, <, <=, then Jump.IfTrue or Jump.IfFalse to a target of at least 1).
struct Idiom {
    enum class Kind : std::uint8_t { none, add, subtract, compare } kind = Kind::none;
    std::uint8_t compare = 0; // the Compare sub-op
    bool onTrue = false;      // Jump.IfTrue (else Jump.IfFalse)
    std::int16_t target = 0;  // the variable stored, or the jump target
};

[[gnu::always_inline]] inline Idiom idiom(const unsigned char* p)
{
    const std::uint16_t middle = codeWord(p);
    const std::uint16_t next = codeWord(p + 2);
    Idiom i;
    i.target = static_cast<std::int16_t>(codeWord(p + 4));
    if ((middle == op(Op::ArithAdd) || middle == op(Op::ArithSub)) && next == op(Op::StoreVar)) {
        i.kind = middle == op(Op::ArithAdd) ? Idiom::Kind::add : Idiom::Kind::subtract;
        return i;
    }
    const auto subop = static_cast<std::uint8_t>(middle >> 8);
    if ((middle & 0xFF) == opGroup(OpGroup::Compare) && subop >= opSub(Op::CompareEq) &&
        subop <= opSub(Op::CompareLe) && (next == op(Op::JumpIfTrue) || next == op(Op::JumpIfFalse)) &&
        i.target >= 1) {
        i.kind = Idiom::Kind::compare;
        i.compare = subop;
        i.onTrue = next == op(Op::JumpIfTrue);
    }
    return i;
}

[[gnu::always_inline]] inline bool Registers::operand(const unsigned char* p, std::int32_t available,
                                                      Handle& value, PlainOperand& o) const
{
    o = plainOperand(p, available);
    if (o.kind == PlainOperand::Kind::variable) {
        const std::int32_t* const place = variable(o.n, top);
        if (place == nullptr || *place > 0) return false;
        value = *place;
        return true;
    }
    if (o.kind == PlainOperand::Kind::literal || o.kind == PlainOperand::Kind::number) {
        value = o.literal;
        return true;
    }
    return false;
}

[[gnu::always_inline]] inline bool compareIntegers(std::uint8_t subop, std::int32_t a, std::int32_t b)
{
    switch (subop) {
    case opSub(Op::CompareEq): return a == b;
    case opSub(Op::CompareNe): return a != b;
    case opSub(Op::CompareGt): return a > b;
    case opSub(Op::CompareGe): return a >= b;
    case opSub(Op::CompareLt): return a < b;
    default: return a <= b;
    }
}

// --- operand pushes decoded once ---------------------------------------------
// Which of the fast run's cases may follow an operand push (Load.Var,
// Load.Int, Load.Int10, Jump.Int) depends on the code alone: whether
// arithmetic or a compare follows (the operand taken on the top), whether a
// second operand push and the rest of an idiom follow, whether a Load.Var
// follows a Load.Var (v := x OP v in place). The first pass over a push
// decodes that into its plan in the module's memo; later passes read the
// plan and only check the values. A plan is kept by the push's own word, so
// a jump into the middle of an idiom finds the plan of the push it lands on,
// and the memo, with its plans, holds only while the module's code stays
// where it is.
using PushPlan = CodeCache::LoopMemo::PushPlan;

namespace planFlag {
constexpr std::uint8_t kOnTop = 0x01;         // arithmetic or a compare follows
constexpr std::uint8_t kIdiom = 0x02;         // a second operand push and the rest of an idiom follow
constexpr std::uint8_t kInPlace = 0x04;       // Load.Var, then Load.Var
constexpr std::uint8_t kRightVariable = 0x08; // the second push is Load.Var `right`
constexpr std::uint8_t kRightNumber = 0x10;   // the second push is a number literal
constexpr std::uint8_t kOnTrue = 0x20;        // the idiom jumps on true
constexpr std::uint8_t kThenStore = 0x40;     // Store.Var follows the arithmetic or compare
constexpr std::uint8_t kRightString = 0x80;   // a compare-and-jump on Load.Lit at word `right` follows
} // namespace planFlag

// The plan of the operand push `instruction` at word ip (at p), with
// `available` words (at least 2) from ip to the window's end.
[[gnu::noinline]] PushPlan makePushPlan(const unsigned char* p, std::int32_t ip, std::int32_t available,
                                        std::uint16_t instruction)
{
    PushPlan result;
    result.ip = ip;
    const unsigned char* const next = p + 4;
    // The idiom i after the push, its second operand `right`, `words` words
    // from the push on.
    const auto take = [&result](const Idiom& i, std::int32_t right, std::int32_t words) {
        if (i.onTrue) result.flags |= planFlag::kOnTrue;
        result.right = right;
        result.idiom = static_cast<std::uint8_t>(i.kind);
        result.compare = i.compare;
        result.target = i.target;
        result.words = static_cast<std::uint8_t>(words);
    };
    if (available > 2 && (next[0] == opGroup(OpGroup::Arith) || next[0] == opGroup(OpGroup::Compare))) {
        result.flags |= planFlag::kOnTop;
        if (available >= 5 && codeWord(next + 2) == op(Op::StoreVar)) result.flags |= planFlag::kThenStore;
    }
    if (available >= 7 && (next[0] == opGroup(OpGroup::Load) || next[0] == opGroup(OpGroup::Jump))) {
        const PlainOperand o = plainOperand(next, available - 2);
        if (o.kind != PlainOperand::Kind::none && available >= o.words + 5) {
            const Idiom i = idiom(next + 2 * o.words);
            if (i.kind != Idiom::Kind::none) {
                result.flags |= planFlag::kIdiom;
                if (o.kind == PlainOperand::Kind::variable) result.flags |= planFlag::kRightVariable;
                if (o.kind == PlainOperand::Kind::number) result.flags |= planFlag::kRightNumber;
                take(i, o.kind == PlainOperand::Kind::variable ? o.n : o.literal, o.words + 5);
            }
        }
    }
    if (available >= 7 && madeOncePush(codeWord(next))) {
        // A variable compared with a string literal: the jump on the
        // comparison of the two string blocks as they lie.
        const Idiom i = idiom(next + 4);
        if (i.kind == Idiom::Kind::compare) {
            result.flags |= planFlag::kRightString;
            take(i, ip + 2, 7);
        }
    }
    if (instruction == op(Op::LoadVar) && available >= 7 && codeWord(next) == op(Op::LoadVar)) {
        result.flags |= planFlag::kInPlace;
    }
    return result;
}

// The plan of the operand push at ip, decoded on its first pass; `plans` are
// those of the window's memo.
[[gnu::always_inline]] inline const PushPlan& pushPlan(PushPlan* plans, const unsigned char* p,
                                                       std::int32_t ip, std::int32_t available,
                                                       std::uint16_t instruction)
{
    PushPlan& kept = plans[static_cast<std::size_t>(ip) % CodeCache::LoopMemo::kPushPlans];
    if (kept.ip != ip) [[unlikely]]
        kept = makePushPlan(p, ip, available, instruction);
    return kept;
}

// --- steps decoded once per word ----------------------------------------------
// What the fast run does with an instruction depends on its code for most
// of its cases: an operand push alone, a push taken by the arithmetic or
// compare after it (and the store after that), an idiom, a store, a jump,
// the arithmetic or compare of the two top entries, a string built-in, a
// literal the loop made, a call's preparation and arguments. The first pass
// over a word decodes that into the word's step in the module's memo;
// later passes go straight to the step, which only checks the values. A
// step whose values are not those it takes leaves the word to its plain
// case, which decides afresh and does what it does without the step; a
// step that does so again and again is not tried there any more.
using FastOp = CodeCache::LoopMemo::FastOp;

enum class FastKind : std::uint8_t {
    undecoded, // not decoded yet
    plain,     // the plain case decides
    stop,      // the fast run stops: the handler executes it
    namedCall, // Load.String right before a call that pops only the name: the steps alone make the call
    pushInt,   // an integer literal pushed
    pushVar,   // a variable's value pushed (a block only where `words` is 2)
    intAdd,    // the top + an integer literal, and the store after it (kThenStore)
    intSub,
    intMul,
    intArith,   // the other arithmetic, by sub-op
    intCompare, // the top compared with an integer literal by sub-op
    varAdd,     // the same with a variable's integer
    varSub,
    varMul,
    varArith,
    varCompare,
    idiomInt,    // the plan's idiom, its first operand an integer literal
    idiomVar,    // the same with a variable's integer, or two variables' strings compared
    stringIdiom, // a variable compared with a string literal and jumped on (kRightString)
    storeVar,    // Store.Var
    callBegin,   // Call.Begin, Call.Begin5
    argVal,      // Call.ArgVal
    jumpGo,      // Jump.Go, Control.Jump to a target of at least 1
    jumpIf,      // the conditional jumps to such a target, kOnTrue for those on true
    literal,     // Load.Lit, Load.Chars: the literal the loop made
    topArith,    // the arithmetic of the two top entries, by sub-op
    topCompare,  // the compare of the two top entries, by sub-op
    strFunc,     // a string built-in, by sub-op, and the store after it (kThenStore)
    element,     // Load.Elem of variable `target`
    storeElem,   // Store.Elem into variable `target`
    reference,   // Load.Ref: a planned dictionary read, or an argument by reference
    logic,       // Logic.Not, And, Or, by sub-op
    constant,    // Load.True, Load.Null, Jump.Null: `value`
    isNull,      // TypeTest.Null
    negate,      // NumFunc.Neg (sub-op 1), NumFunc.Abs
    dup,         // Store.Dup
};

// Whole numbers of at most 18 digits: the range of the arithmetic that adds
// an integer to a whole number in place.
constexpr std::int64_t kTen18 = 1'000'000'000'000'000'000;

// The bytes of the 18-digit floating number of the whole number v (not 0,
// less than 10^18 in magnitude), as the arithmetic writes them.
void storeWhole(std::int64_t v, std::span<std::uint8_t, kDbNumberBytes> bytes)
{
    const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    s49numstore(v < 0, magnitude, s49digitcount(magnitude), bytes, kDbNumberMaxDigits);
}

// Integer addition and subtraction stay integers strictly inside the
// immediate range; the arithmetic makes a number of any other result.
[[gnu::always_inline]] inline bool addIntegers(bool subtract, std::int32_t a, std::int32_t b, Handle& result)
{
    const std::int64_t r = subtract ? std::int64_t{a} - b : std::int64_t{a} + b;
    if (r <= kImmediateMin || r > kImmediateMax) return false;
    result = static_cast<Handle>(r - kImmediateOffset);
    return true;
}

// The top OP x, x an integer, by the arithmetic or compare that `sub`
// gives (sub-op 1 to 6), replacing the top, as the push of x and the
// instruction after it give one by one when the result is an integer of
// the immediate range. False, changing nothing, for anything else.
template <typename Sub>
[[gnu::always_inline]] inline bool onTopOf(Registers& regs, Handle x, Sub sub, bool compare)
{
    // The push must have had room, as it has one by one.
    if (regs.top < 0 || regs.top + 1 >= regs.capacity) return false;
    Handle& top = regs.entries[regs.top];
    if (top >= 0) return false;
    if (compare) {
        top = compareIntegers(sub(), top, x) ? -kImmediateOffset : kNullHandle;
        return true;
    }
    std::int64_t r = 0;
    if (!d86intarith(sub(), d70intvalue(top), d70intvalue(x), r)) return false;
    top = static_cast<Handle>(r - kImmediateOffset);
    return true;
}

// Store.Var n of the value on the stack's top: false, changing nothing,
// where its handler stores it.
[[gnu::always_inline]] inline bool storeTopOf(WorkHeap& heap, Registers& regs, std::int16_t n)
{
    if (regs.top < 0) return false;
    std::int32_t& value = regs.entries[regs.top];
    // The variable must still exist once the value is popped.
    std::int32_t* const place = regs.variable(n, regs.top - 1);
    if (place == nullptr || !storedAsItIs(regs, value)) return false;
    Handle old = *place;
    *place = value;
    value = kNullHandle;
    --regs.top;
    if (old > 0) d70release(heap, old);
    return true;
}

// What the idiom planned for a push did with its values (idiomOf).
enum class IdiomDone : std::uint8_t { no, stored, compared };

// The idiom planned for a push whose first operand `left` is an integer, as
// the pushes and the instructions after them give one by one: the
// assignment stored, or the comparison's truth for its jump. no, changing
// nothing, where the values take the general way.
template <typename Plan>
[[gnu::always_inline]] inline IdiomDone idiomOf(Registers& regs, const Plan& plan, Handle left, bool& truth)
{
    Handle right = plan.right;
    if ((plan.flags & planFlag::kRightVariable) != 0) {
        const std::int32_t* const place = regs.variable(static_cast<std::int16_t>(plan.right), regs.top);
        if (place == nullptr || *place > 0) return IdiomDone::no;
        right = *place;
    }
    if (right >= 0) return IdiomDone::no;
    const std::int32_t a = d70intvalue(left);
    const std::int32_t b = d70intvalue(right);
    const auto kind = static_cast<Idiom::Kind>(plan.idiom);
    if (kind == Idiom::Kind::compare) {
        truth = compareIntegers(plan.compare, a, b);
        return IdiomDone::compared;
    }
    // Arithmetic on a number literal makes a number.
    if ((plan.flags & planFlag::kRightNumber) != 0) return IdiomDone::no;
    std::int32_t* const place = regs.variable(plan.target, regs.top);
    Handle result = kNullHandle;
    if (place == nullptr || *place > 0 || !addIntegers(kind == Idiom::Kind::subtract, a, b, result)) {
        return IdiomDone::no;
    }
    *place = result;
    return IdiomDone::stored;
}

// Call.ArgVal: one more argument by value, the bare count going up. False
// where the handler counts it (a write-back array, or a count at its most).
[[gnu::always_inline]] inline bool countArgument(const RunContext& rc, const Registers& regs)
{
    if (rc.frameStack.top < 0) return true;
    std::int32_t& count = regs.w[rc.frameStack.firstEntry + rc.frameStack.top];
    if (count < 0 && count != kImmediateMax - kImmediateOffset) {
        ++count;
        return true;
    }
    return count == kNullHandle;
}

// The truth a conditional jump pops (none on an empty stack: false). False
// where a block on the top takes the handler, which releases it.
[[gnu::always_inline]] inline bool popTruth(Registers& regs, bool& truth)
{
    if (regs.top < 0) return true;
    const Handle h = regs.entries[regs.top];
    if (h > 0) return false;
    regs.entries[regs.top--] = kNullHandle;
    truth = h != kNullHandle;
    return true;
}

// An integer operand x followed by integer arithmetic or a comparison
// (`next`) with an integer on the value stack's top: top OP x replaces the
// top, as the push and the instruction after it give one by one when the
// result is an integer of the immediate range. False, changing nothing, for
// anything else: x is then pushed, and the instruction goes its usual way.
[[gnu::always_inline]] inline bool operandOnTop(Registers& regs, const unsigned char* next, Handle x)
{
    const std::uint8_t group = next[0];
    const std::uint8_t subop = next[1];
    if (x >= 0) return false;
    const auto bySubop = [subop] { return subop; };
    if (group == opGroup(OpGroup::Arith) && subop >= opSub(Op::ArithAdd) && subop <= opSub(Op::ArithIDiv)) {
        return onTopOf(regs, x, bySubop, false);
    }
    if (group == opGroup(OpGroup::Compare) && subop >= opSub(Op::CompareEq) &&
        subop <= opSub(Op::CompareLe)) {
        return onTopOf(regs, x, bySubop, true);
    }
    return false;
}

// --- loop traces --------------------------------------------------------------------
// When the fast run takes the jump back to the start of a loop whose body is
// nothing but plain cases (operand pushes of variables and literals, integer
// arithmetic including MOD and DIV, comparisons, stores into variables and
// jumps), the body is decoded once into steps that hold the places of its
// variables and its literals. Such a body leaves the value stack and the
// frames as they are, so those places stay where they are while it runs.
// The steps keep their operands on a small stack of their own; the two
// idioms of counting loops (v := a + b or a - b; a conditional jump on a
// comparison) are one step each. Every step checks its values as the fast
// run does: at the first value that is not an integer (or null, where a
// value passes unchanged), at a result outside the immediate range, at a
// jump out of the body or when the interrupt byte is set, the trace leaves
// at that step's instruction with its pending operands pushed onto the
// value stack, so every instruction executes exactly as it would have one
// by one.
//
// A number literal whose value is an integer of the immediate range is an
// integer only to a comparison: while one is pending, nothing is stored or
// jumped, and leaving goes back to that literal's push (the pushes after it
// change nothing), so that its handler pushes the number.

// The whole number of at most 18 digits that the ten bytes of a number hold,
// when they are exactly the bytes the arithmetic makes of that value (the
// value read back and written again gives the same bytes); false for any
// other number, which the trace leaves to the handlers.
bool wholeNumber(std::span<const std::uint8_t, kDbNumberBytes> bytes, std::int64_t& value)
{
    const std::uint8_t c = bytes[0];
    if (c == kDbNumberZeroChar) {
        value = 0;
        return std::all_of(bytes.begin() + 1, bytes.end(), [](std::uint8_t b) { return b == 0; });
    }
    std::uint64_t m = 0;
    for (const std::uint8_t b : bytes.subspan<1>()) {
        if ((b >> 4) > 9 || (b & 0x0F) > 9) return false;
        m = m * 100 + (b >> 4) * 10 + (b & 0x0F);
    }
    const bool negative = c < kDbNumberZeroChar;
    const int e = negative ? 0x40 - static_cast<int>(c) : static_cast<int>(c) - 0xC0;
    if (m == 0 || e < 1 || e > kDbNumberMaxDigits) return false;
    if (negative) m = kTen18 - m; // the ten's complement
    std::uint64_t scale = 1;
    for (int k = e; k < kDbNumberMaxDigits; ++k) scale *= 10;
    if (m % scale != 0) return false;
    const std::uint64_t whole = m / scale;
    value = negative ? -static_cast<std::int64_t>(whole) : static_cast<std::int64_t>(whole);
    std::array<std::uint8_t, kDbNumberBytes> again{};
    storeWhole(value, again);
    return std::equal(again.begin(), again.end(), bytes.begin());
}

// A variable of a trace as the steps see it while the trace runs: its handle,
// read when the trace starts and written back whenever it leaves. A variable
// holding a number block that nothing else holds, whose value is a whole
// number of at most 18 digits, is `wide`: its value is kept as a 64-bit
// integer while the trace runs, and its block gets the bytes of the last
// value when the trace leaves.
struct TraceCell {
    Handle h = kNullHandle;
    bool wide = false;
    std::int64_t value = 0;   // wide: the number's value
    std::int64_t entered = 0; // wide: its value when the trace started
};

// A literal's cell.
constexpr TraceCell literalCell(Handle h) { return TraceCell{.h = h}; }

struct TraceStep {
    enum class Kind : std::uint8_t {
        add,
        subtract, // v := a + b, a - b
        jumpEq,
        jumpNe,
        jumpGt,
        jumpGe,
        jumpLt,
        jumpLe,      // jump when a op b
        push,        // an operand onto the trace's stack
        element,     // the top (an index) replaced by that element of the array in a variable
        arith,       // the top two by sub-op 1 to 6
        compare,     // the top two by sub-op 1 to 6
        arithWith,   // the top and an operand (b) by sub-op 1 to 6: a push and the arithmetic
        compareWith, // the top and an operand (b) by sub-op 1 to 6: a push and the compare
        move,        // v := a: a push and the store, with nothing pending
        elementOf,   // element a (an operand) of the array in variable b: a push and Load.Elem
        arithOf,     // operands a and b by sub-op 1 to 6 onto the stack: two pushes and the arithmetic
        jumpWith,    // pops the top and jumps when its compare with an operand (b) by sub-op 1
                     // to 6 is `onTrue`: a push, the compare and Jump.IfTrue or Jump.IfFalse
        store,       // the top into a variable
        jumpIf,      // pops the top; jumps when its truth is `onTrue`
        jump,
        wideAdd,      // v := v + x or x + v, v wide (result, a variable) and x an operand (b)
        wideSubtract, // v := v - x, v wide (result) and x an operand (b)
        dictOf,       // Load.Ref of the dictionary (a) of a planned read d[k]: nothing to do
        dictGet,      // the read's Load.Ref of its result and the call: result := d[top], popped
        dictRead,     // a whole read d[k] whose key k is an operand (a): result := d[a]
        dictReadOf,   // the same whose key is operands a and b by sub-op 1 to 6: result := d[a op b]
        compareOf,    // operands a and b compared by sub-op 1 to 6 onto the stack: two pushes and the compare
        logicNot,     // NOT of the top
        logicAnd,     // AND of the top two
        logicOr,      // OR of the top two
        isNull,       // the truth of the top being null
        negate,       // -top (sub 0) or its absolute value (sub 1), an integer or null
        dup,          // the top pushed again
        storeElem,    // the value under the top (an index) into that element of the array in a variable (a)
        lengthOf,     // the length of variable a's string or null: a push and StrFunc.Length
        arithCompare, // a op b (sub) compared by sub-op `compare` with operand c onto the stack: an
                      // arithOf and the compareWith after it
        arithJump,    // jumps when a op b (sub) compared by sub-op `compare` with operand c is
                      // `onTrue`: an arithOf and the jumpWith after it
        jumpAnd,      // pops the top two; jumps when their AND (jumpAnd) or OR (jumpOr) is `onTrue`:
        jumpOr,       // a logicAnd or logicOr and the jumpIf after it
        elementUpdate, // a[k] := a[k] op x (sub-op 1 to 6), k an operand (a), x an operand (b) and
                       // the array's variable c: six instructions with nothing pending
        leave          // leave the trace at ip
    };
    Kind kind;
    std::uint8_t sub = 0;     // arith, compare: the sub-op
    std::uint8_t compare = 0; // arithCompare, arithJump: the compare's sub-op
    bool onTrue = false;      // jumpIf
    std::uint8_t depth = 0;   // operands pending before the step
    std::uint8_t resumeDepth; // leaving: the operands pushed onto the value stack
    bool inRead = false;      // a step of a dictionary read after its dictOf: no jump lands there
    const TraceCell* a;       // the operands: a variable's cell, or the literal below
    const TraceCell* b;
    const TraceCell* c;      // arithCompare, arithJump: the operand compared with
    TraceCell* result;       // add, subtract, store: the variable stored into
    const TraceStep* target; // the jumps: the step jumped to
    TraceCell literalA;
    TraceCell literalB;
    TraceCell literalC;
    std::int32_t ip;             // the step's first instruction
    std::int32_t jumpIp;         // the jumps: the target's ip
    std::int32_t words;          // the step's instruction words
    std::int32_t resumeIp;       // leaving: the instruction to go on from
    const TraceCell* dictionary; // dictGet, dictRead, dictReadOf: the dictionary's variable
};

class LoopTrace {
public:
    enum class Built : std::uint8_t { yes, never };

    LoopTrace() = default;
    LoopTrace(const LoopTrace&) = delete; // the steps point into themselves
    LoopTrace& operator=(const LoopTrace&) = delete;

    // Decodes the body from `start` up to the instruction at `end` (the one
    // that jumped back). never: some instruction of it is not a plain case,
    // or the body does not keep its operands balanced at its jumps.
    Built build(const Registers& regs, const CodeWindow& window, std::int32_t start, std::int32_t end)
    {
        count_ = 0;
        cellCount_ = 0;
        std::int32_t ip = start;
        std::int32_t depth = 0;
        // The pending number literals: the depth and ip of the lowest.
        std::int32_t numberDepth = -1;
        std::int32_t numberIp = 0;
        std::array<bool, kDepth + 1> numberAt{};
        // A planned dictionary read being decoded: the ip of its dictionary's
        // Load.Ref (0 outside a read), that of its result's, the depth before
        // it and the dictionary's cell. A step of the read that leaves goes
        // on at the dictionary's load, as nothing of the read has been pushed.
        std::int32_t readIp = 0;
        std::int32_t readEnd = 0;
        std::int32_t readDepth = 0;
        int readStep = 0;
        const TraceCell* readDictionary = nullptr;
        while (ip <= end) {
            // Room for this step, the leave after the last and one per jump.
            if (2 * count_ + 3 > kSteps) return Built::never;
            TraceStep& s = steps_[static_cast<std::size_t>(count_++)];
            bool number = false;
            if (readIp == 0 && decodeReadStart(regs, window, ip, s)) {
                readIp = ip;
                readEnd = window.keyPlan(ip).call - 2;
                readDepth = depth;
                readStep = count_ - 1;
                readDictionary = s.a;
            } else if (readIp != 0 && ip == readEnd) {
                if (depth != readDepth + 1 || !decodeReadEnd(regs, window, readIp, s)) return Built::never;
                s.dictionary = readDictionary;
            } else if (readIp != 0 && ip > readEnd) {
                return Built::never;
            } else if (!decode(regs, window, ip, depth, s, number)) {
                return Built::never;
            }
            const std::int32_t resumeIp = readIp != 0 ? readIp : ip;
            const std::int32_t resumeDepth = readIp != 0 ? readDepth : depth;
            s.depth = static_cast<std::uint8_t>(depth);
            s.resumeIp = numberDepth >= 0 ? numberIp : resumeIp;
            s.resumeDepth = static_cast<std::uint8_t>(numberDepth >= 0 ? numberDepth : resumeDepth);
            s.inRead = readIp != 0 && ip != readIp;
            switch (s.kind) {
            case TraceStep::Kind::dictGet:
                // The key is an integer (the plan loads nothing else).
                --depth;
                numberAt[static_cast<std::size_t>(depth)] = false;
                readIp = 0;
                break;
            case TraceStep::Kind::elementOf:
            case TraceStep::Kind::arithOf:
            case TraceStep::Kind::compareOf:
            case TraceStep::Kind::lengthOf:
                if (depth + 1 > kDepth) return Built::never;
                numberAt[static_cast<std::size_t>(depth)] = false;
                ++depth;
                break;
            case TraceStep::Kind::push:
                if (depth + 1 > kDepth) return Built::never;
                numberAt[static_cast<std::size_t>(depth)] = number;
                if (number && numberDepth < 0) {
                    numberDepth = depth;
                    numberIp = ip;
                }
                ++depth;
                break;
            case TraceStep::Kind::arith:
            case TraceStep::Kind::compare:
                if (depth < 2) return Built::never;
                // Arithmetic on a number literal makes a number.
                if (s.kind == TraceStep::Kind::arith && (numberAt[static_cast<std::size_t>(depth - 1)] ||
                                                         numberAt[static_cast<std::size_t>(depth - 2)])) {
                    return Built::never;
                }
                --depth;
                numberAt[static_cast<std::size_t>(depth - 1)] = false;
                if (numberDepth >= depth - 1) numberDepth = -1;
                break;
            case TraceStep::Kind::arithWith:
            case TraceStep::Kind::compareWith:
                if (depth < 1) return Built::never;
                if (s.kind == TraceStep::Kind::arithWith && numberAt[static_cast<std::size_t>(depth - 1)]) {
                    return Built::never;
                }
                numberAt[static_cast<std::size_t>(depth - 1)] = false;
                if (numberDepth >= depth - 1) numberDepth = -1;
                break;
            case TraceStep::Kind::dup:
                // A number literal's copy is left to the handler, which
                // pushes the number itself.
                if (depth < 1 || depth + 1 > kDepth || numberAt[static_cast<std::size_t>(depth - 1)]) {
                    return Built::never;
                }
                numberAt[static_cast<std::size_t>(depth)] = false;
                ++depth;
                break;
            case TraceStep::Kind::isNull:
            case TraceStep::Kind::negate:
            case TraceStep::Kind::logicNot:
            case TraceStep::Kind::logicAnd:
            case TraceStep::Kind::logicOr: {
                // A number literal's truth or negation is left to the
                // handler, which pushes the number itself.
                const std::int32_t operands =
                    s.kind == TraceStep::Kind::logicAnd || s.kind == TraceStep::Kind::logicOr ? 2 : 1;
                if (depth < operands || numberAt[static_cast<std::size_t>(depth - 1)] ||
                    numberAt[static_cast<std::size_t>(depth - operands)]) {
                    return Built::never;
                }
                depth -= operands - 1;
                break;
            }
            case TraceStep::Kind::element:
                // An element of an array: its index must be an integer.
                if (depth < 1 || numberAt[static_cast<std::size_t>(depth - 1)]) return Built::never;
                break;
            case TraceStep::Kind::store:
            case TraceStep::Kind::jumpIf:
                if (depth < 1 || numberDepth >= 0) return Built::never;
                --depth;
                break;
            case TraceStep::Kind::storeElem:
                if (depth < 2 || numberDepth >= 0) return Built::never;
                depth -= 2;
                break;
            case TraceStep::Kind::jumpWith:
                // The compare takes the top, a number literal as an integer;
                // a number literal below it may not be jumped with.
                if (depth < 1 || (numberDepth >= 0 && numberDepth < depth - 1)) return Built::never;
                numberAt[static_cast<std::size_t>(depth - 1)] = false;
                numberDepth = -1;
                --depth;
                break;
            default: // the idioms and the plain jump
                break;
            }
            // Every jump leaves the trace's stack empty.
            if (s.kind != TraceStep::Kind::push && s.kind != TraceStep::Kind::arith &&
                s.kind != TraceStep::Kind::compare && s.kind != TraceStep::Kind::store &&
                s.kind != TraceStep::Kind::element && s.kind != TraceStep::Kind::arithWith &&
                s.kind != TraceStep::Kind::compareWith && s.kind != TraceStep::Kind::elementOf &&
                s.kind != TraceStep::Kind::arithOf && s.kind != TraceStep::Kind::dictOf &&
                s.kind != TraceStep::Kind::dictGet && s.kind != TraceStep::Kind::compareOf &&
                s.kind != TraceStep::Kind::logicNot && s.kind != TraceStep::Kind::logicAnd &&
                s.kind != TraceStep::Kind::logicOr && s.kind != TraceStep::Kind::isNull &&
                s.kind != TraceStep::Kind::negate && s.kind != TraceStep::Kind::dup &&
                s.kind != TraceStep::Kind::storeElem && s.kind != TraceStep::Kind::lengthOf && depth != 0) {
                return Built::never;
            }
            if ((s.kind == TraceStep::Kind::jump || s.kind == TraceStep::Kind::add ||
                 s.kind == TraceStep::Kind::subtract || isCompareJump(s.kind)) &&
                depth != 0) {
                return Built::never;
            }
            ip += s.words;
            if (s.kind == TraceStep::Kind::dictGet) fuseRead(readStep);
            fuseLastTwo();
        }
        // The last step holds the instruction that jumped back.
        if (count_ == 0 || depth != 0 || readIp != 0) return Built::never;
        const TraceStep& lastStep = steps_[static_cast<std::size_t>(count_ - 1)];
        if (lastStep.ip > end || lastStep.ip + lastStep.words <= end) return Built::never;
        // The value stack must hold what the trace pushes when it leaves.
        if (regs.top + kDepth + 1 >= regs.capacity) return Built::never;
        const int body = count_;
        // The step after the last leaves; so does a jump out of the body.
        leaveAt(ip);
        for (int i = 0; i < body; ++i) {
            TraceStep& s = steps_[static_cast<std::size_t>(i)];
            if (!isJump(s.kind)) continue;
            s.target = nullptr;
            for (int j = 0; j < body; ++j) {
                TraceStep& to = steps_[static_cast<std::size_t>(j)];
                if (to.ip == s.jumpIp) {
                    // A jump into the body lands where nothing is pending.
                    if (to.depth != 0 || to.inRead) return Built::never;
                    s.target = &to;
                }
            }
            if (s.target == nullptr) s.target = leaveAt(s.jumpIp);
        }
        return Built::yes;
    }

    // v := a where a or v holds a block, as the store's handler does it: the
    // block gains the variable's reference and v's old block loses one. A
    // handle block (its store copies it), a wide number (whose value lives
    // in its cell) and an old block that the store would free take the
    // general path: false, changing nothing.
    static bool moveBlock(const Registers& regs, const TraceCell& a, TraceCell& v)
    {
        const Handle h = a.h;
        const Handle old = v.h;
        if (a.wide || v.wide) return false;
        if (!storedAsItIs(regs, h)) return false;
        if (old > 0 && old != h && regs.w[old + 2] <= 1) return false;
        if (h > 0) ++regs.w[h + 2];
        if (old > 0) --regs.w[old + 2];
        v.h = h;
        return true;
    }

    // Runs the steps from the first, with the value stack's top in `top`;
    // returns the ip to go on from, having pushed the operands pending
    // there. `looped` tells whether the trace came back to its first step.
    // It starts on a line of the instruction cache of its own, so that where
    // its steps fall in those lines depends on its code alone, not on the
    // size of the code linked before it.
    TALMA_NOCLONE [[gnu::aligned(64)]] std::int32_t run(const WorkHeap& heap,
                                                        const volatile std::uint8_t* interrupt,
                                                        const Registers& regs, std::int32_t& top,
                                                        bool& looped)
    {
        Handle* const entries = regs.entries;
        std::array<Handle, kDepth> v{};
        std::size_t sp = 0;
        looped = false;
        const TraceStep* s = steps_.data();
        loadCells(regs);
        takeWideSums();
        reads_ = TraceReads{};
        const auto leave = [&](const TraceStep* at) {
            storeCells(regs);
            for (std::size_t i = 0; i < at->resumeDepth; ++i) entries[++top] = v[i];
            return at->resumeIp;
        };
        const TraceStep* next = s;
        // The step after a taken jump is its target.
        const auto jumpOn = [&](bool taken) {
            // Laid out for the jump back of a loop's end.
            if (taken) [[likely]] {
                next = s->target;
                looped |= next == steps_.data();
            }
        };
        // A compare-and-jump step by the relation rel; false to leave. Two
        // integers branch on their comparison itself, with no truth value
        // made and tested.
        const auto compareJump = [&](auto rel) {
            if (*interrupt != 0) return false;
            const Handle a = s->a->h;
            const Handle b = s->b->h;
            if (a < 0 && b < 0) [[likely]] {
                // Handles of immediate integers are ordered as the integers.
                jumpOn(rel(a, b));
                return true;
            }
            bool truth = false;
            if (!wideCompare(s->kind, *s->a, *s->b, truth) &&
                (a <= 0 || b <= 0 || !d80comparestringblocks(heap, a, b, compareSubop(s->kind), truth))) {
                return false;
            }
            jumpOn(truth);
            return true;
        };
        // arithCompare's and arithJump's truth: false to leave, where the
        // arithmetic is made again.
        const auto arithCompared = [&](bool& truth) {
            const Handle a = s->a->h;
            const Handle b = s->b->h;
            std::int64_t r = 0;
            if (a >= 0 || b >= 0 || !d86intarith(s->sub, d70intvalue(a), d70intvalue(b), r)) return false;
            const auto made = static_cast<Handle>(r - kImmediateOffset);
            const Handle c = s->c->h;
            if (c < 0) [[likely]] {
                truth = compareIntegers(s->compare, made, c);
                return true;
            }
            return wideCompare(compareKind(s->compare), literalCell(made), *s->c, truth);
        };
        // The steps are threaded: each ends by going straight to the code of
        // the next one through the table of their kinds' labels. Every
        // step's end is a branch of its own, which the processor predicts
        // from what follows that step, where one dispatch shared by all
        // steps would mix them.
        static void* const kStepLabels[] = {
            &&step_add,           &&step_subtract,    &&step_jumpEq,       &&step_jumpNe,
            &&step_jumpGt,        &&step_jumpGe,      &&step_jumpLt,       &&step_jumpLe,
            &&step_push,          &&step_element,     &&step_arith,        &&step_compare,
            &&step_arithWith,     &&step_compareWith, &&step_move,         &&step_elementOf,
            &&step_arithOf,       &&step_jumpWith,    &&step_store,        &&step_jumpIf,
            &&step_jump,          &&step_wideAdd,     &&step_wideSubtract, &&step_dictOf,
            &&step_dictGet,       &&step_dictRead,    &&step_dictReadOf,   &&step_compareOf,
            &&step_logicNot,      &&step_logicAnd,    &&step_logicOr,      &&step_isNull,
            &&step_negate,        &&step_dup,         &&step_storeElem,    &&step_lengthOf,
            &&step_arithCompare,  &&step_arithJump,   &&step_jumpAnd,      &&step_jumpOr,
            &&step_elementUpdate, &&step_leave};
        static_assert(std::size(kStepLabels) == static_cast<std::size_t>(TraceStep::Kind::leave) + 1);
#define TRACE_NEXT                                                                                           \
    do {                                                                                                     \
        s = next;                                                                                            \
        next = s + 1;                                                                                        \
        goto* kStepLabels[static_cast<std::size_t>(s->kind)];                                                \
    } while (false)
        next = s;
        TRACE_NEXT;
    step_add:
        if (!sumStep<false>(*s)) return leave(s);
        TRACE_NEXT;
    step_subtract:
        if (!sumStep<true>(*s)) return leave(s);
        TRACE_NEXT;
    step_jumpEq:
        if (!compareJump(std::equal_to<>{})) return leave(s);
        TRACE_NEXT;
    step_jumpNe:
        if (!compareJump(std::not_equal_to<>{})) return leave(s);
        TRACE_NEXT;
    step_jumpGt:
        if (!compareJump(std::greater<>{})) return leave(s);
        TRACE_NEXT;
    step_jumpGe:
        if (!compareJump(std::greater_equal<>{})) return leave(s);
        TRACE_NEXT;
    step_jumpLt:
        if (!compareJump(std::less<>{})) return leave(s);
        TRACE_NEXT;
    step_jumpLe:
        if (!compareJump(std::less_equal<>{})) return leave(s);
        TRACE_NEXT;
    step_push : {
        const Handle h = s->a->h;
        if (h > 0) return leave(s);
        v[sp++] = h;
        TRACE_NEXT;
    }
    step_arith : {
        const Handle a = v[sp - 2];
        const Handle b = v[sp - 1];
        std::int64_t r = 0;
        if (a >= 0 || b >= 0 || !d86intarith(s->sub, d70intvalue(a), d70intvalue(b), r)) return leave(s);
        v[sp - 2] = static_cast<Handle>(r - kImmediateOffset);
        --sp;
        TRACE_NEXT;
    }
    step_element : {
        Handle e = kNullHandle;
        if (!arrayElement(regs, s->a->h, v[sp - 1], e) || e > 0) return leave(s);
        v[sp - 1] = e;
        TRACE_NEXT;
    }
    step_compare : {
        const Handle a = v[sp - 2];
        const Handle b = v[sp - 1];
        if (a >= 0 || b >= 0) return leave(s);
        v[sp - 2] = compareIntegers(s->sub, a, b) ? -kImmediateOffset : kNullHandle;
        --sp;
        TRACE_NEXT;
    }
    step_arithWith : {
        const Handle a = v[sp - 1];
        const Handle b = s->b->h;
        std::int64_t r = 0;
        if (a >= 0 || b >= 0 || !d86intarith(s->sub, d70intvalue(a), d70intvalue(b), r)) return leave(s);
        v[sp - 1] = static_cast<Handle>(r - kImmediateOffset);
        TRACE_NEXT;
    }
    step_compareWith : {
        const Handle a = v[sp - 1];
        const Handle b = s->b->h;
        bool truth = false;
        if (a < 0 && b < 0) {
            truth = compareIntegers(s->sub, a, b);
        } else if (a >= 0 || !wideCompare(compareKind(s->sub), literalCell(a), *s->b, truth)) {
            return leave(s);
        }
        v[sp - 1] = truth ? -kImmediateOffset : kNullHandle;
        TRACE_NEXT;
    }
    step_arithOf : {
        const Handle a = s->a->h;
        const Handle b = s->b->h;
        std::int64_t r = 0;
        if (a >= 0 || b >= 0 || !d86intarith(s->sub, d70intvalue(a), d70intvalue(b), r)) return leave(s);
        v[sp++] = static_cast<Handle>(r - kImmediateOffset);
        TRACE_NEXT;
    }
    step_jumpWith : {
        const Handle a = v[sp - 1];
        const Handle b = s->b->h;
        bool truth = false;
        if (*interrupt != 0) return leave(s);
        if (a < 0 && b < 0) {
            truth = compareIntegers(s->sub, a, b);
        } else if (a >= 0 || !wideCompare(compareKind(s->sub), literalCell(a), *s->b, truth)) {
            return leave(s);
        }
        v[--sp] = kNullHandle;
        if (truth == s->onTrue) {
            next = s->target;
            looped |= next == steps_.data();
        }
        TRACE_NEXT;
    }
    step_lengthOf : {
        // As LENGTH's quick case: null's is 0, a string's its bytes.
        const Handle h = s->a->h;
        if (h < 0 || (h > 0 && (h + 2 > regs.areaWords ||
                                regs.w[h + 1] != static_cast<std::int32_t>(BlockType::string)))) {
            return leave(s);
        }
        v[sp++] = static_cast<Handle>((h > 0 ? regs.w[h] : 0) - kImmediateOffset);
        TRACE_NEXT;
    }
    step_elementOf : {
        Handle e = kNullHandle;
        if (!arrayElement(regs, s->b->h, s->a->h, e) || e > 0) return leave(s);
        v[sp++] = e;
        TRACE_NEXT;
    }
    step_move : {
        // A value without a reference; null passes as it is.
        const Handle h = s->a->h;
        TraceCell& result = *s->result;
        if (h > 0 || result.h > 0) [[unlikely]] {
            if (!moveBlock(regs, *s->a, result)) return leave(s);
            TRACE_NEXT;
        }
        result.h = h;
        TRACE_NEXT;
    }
    step_store:
        if (s->result->h > 0) return leave(s);
        s->result->h = v[--sp];
        TRACE_NEXT;
    step_storeElem : {
        // Into an element the array has that holds no block, as the
        // fast run stores it; the trace's values are no blocks.
        Handle* const element = elementToStore(regs, s->a->h, v[sp - 1]);
        if (element == nullptr || *element > 0) return leave(s);
        d70dictchanged(heap, s->a->h);
        *element = v[sp - 2];
        sp -= 2;
        TRACE_NEXT;
    }
    step_jumpIf:
        if (*interrupt != 0) return leave(s);
        if ((v[--sp] != kNullHandle) == s->onTrue) {
            next = s->target;
            looped |= next == steps_.data();
        }
        TRACE_NEXT;
    step_jump:
        if (*interrupt != 0) return leave(s);
        next = s->target;
        looped |= next == steps_.data();
        TRACE_NEXT;
    step_wideAdd:
        if (!wideStep<false>(*s)) return leave(s);
        TRACE_NEXT;
    step_wideSubtract:
        if (!wideStep<true>(*s)) return leave(s);
        TRACE_NEXT;
    step_dictOf:
        TRACE_NEXT;
    step_dictGet : {
        // As the fast run's read (d65refdictread), for an integer key
        // found through the dictionary's index, a value that is no
        // block and a result that holds none: nothing is made, kept
        // or released.
        const Handle key = v[sp - 1];
        if (key >= 0 || s->result->h > 0) return leave(s);
        const Handle found = readValue(heap, s->dictionary->h, key);
        if (found > 0) return leave(s);
        s->result->h = found;
        v[--sp] = kNullHandle;
        TRACE_NEXT;
    }
    step_dictRead : {
        // The push of the key and dictGet.
        const Handle key = s->a->h;
        if (key >= 0 || s->result->h > 0) return leave(s);
        const Handle found = readValue(heap, s->dictionary->h, key);
        if (found > 0) return leave(s);
        s->result->h = found;
        TRACE_NEXT;
    }
    step_dictReadOf : {
        // arithOf for the key and dictGet.
        const Handle a = s->a->h;
        const Handle b = s->b->h;
        std::int64_t r = 0;
        if (a >= 0 || b >= 0 || !d86intarith(s->sub, d70intvalue(a), d70intvalue(b), r) || s->result->h > 0)
            return leave(s);
        const Handle found = readValue(heap, s->dictionary->h, static_cast<Handle>(r - kImmediateOffset));
        if (found > 0) return leave(s);
        s->result->h = found;
        TRACE_NEXT;
    }
    step_compareOf : {
        const Handle a = s->a->h;
        const Handle b = s->b->h;
        bool truth = false;
        if (a < 0 && b < 0) {
            truth = compareIntegers(s->sub, a, b);
        } else if (!wideCompare(compareKind(s->sub), *s->a, *s->b, truth)) {
            return leave(s);
        }
        v[sp++] = truth ? -kImmediateOffset : kNullHandle;
        TRACE_NEXT;
    }
    // The values on the trace's stack are never blocks: null is false,
    // anything else true, and a truth made is the integer 0 or null.
    step_logicNot:
        v[sp - 1] = v[sp - 1] == kNullHandle ? -kImmediateOffset : kNullHandle;
        TRACE_NEXT;
    step_logicAnd:
        --sp;
        v[sp - 1] = v[sp - 1] != kNullHandle && v[sp] != kNullHandle ? -kImmediateOffset : kNullHandle;
        TRACE_NEXT;
    step_logicOr:
        --sp;
        v[sp - 1] = v[sp - 1] != kNullHandle || v[sp] != kNullHandle ? -kImmediateOffset : kNullHandle;
        TRACE_NEXT;
    step_isNull:
        v[sp - 1] = v[sp - 1] == kNullHandle ? -kImmediateOffset : kNullHandle;
        TRACE_NEXT;
    step_negate : {
        const Handle h = v[sp - 1];
        if (h < 0) {
            const std::int32_t x = d70intvalue(h);
            if (x == kImmediateMin) return leave(s);
            if (s->sub == 0 || x < 0) v[sp - 1] = static_cast<Handle>(-x - kImmediateOffset);
        }
        TRACE_NEXT;
    }
    step_dup:
        v[sp] = v[sp - 1];
        ++sp;
        TRACE_NEXT;
    step_arithCompare : {
        bool truth = false;
        if (!arithCompared(truth)) return leave(s);
        v[sp++] = truth ? -kImmediateOffset : kNullHandle;
        TRACE_NEXT;
    }
    step_arithJump : {
        bool truth = false;
        if (*interrupt != 0 || !arithCompared(truth)) return leave(s);
        if (truth == s->onTrue) {
            next = s->target;
            looped |= next == steps_.data();
        }
        TRACE_NEXT;
    }
    step_jumpAnd:
        if (*interrupt != 0) return leave(s);
        sp -= 2;
        jumpOn((v[sp] != kNullHandle && v[sp + 1] != kNullHandle) == s->onTrue);
        TRACE_NEXT;
    step_jumpOr:
        if (*interrupt != 0) return leave(s);
        sp -= 2;
        jumpOn((v[sp] != kNullHandle || v[sp + 1] != kNullHandle) == s->onTrue);
        TRACE_NEXT;
    step_elementUpdate:
        if (!updateElement(heap, regs, *s)) return leave(s);
        TRACE_NEXT;
    step_leave:
        return leave(s);
#undef TRACE_NEXT
    }

private:
    static constexpr int kSteps = 64;
    static constexpr int kDepth = 8;

    // What the dictionary reads of a run have learnt: the dictionary read
    // last through its index, and that index's table, which serve the
    // reads of that dictionary while the trace runs. No step makes, frees or
    // stores into a block, so what a read found holds for the run.
    struct TraceReads {
        // Wider than a handle, so that before the first read no handle is
        // the one indexed.
        std::int64_t indexed = std::numeric_limits<std::int64_t>::min();
        DictIntTable table;
        std::span<const Handle> elements; // the dictionary's
    };

    // A read's value, found through the index of its dictionary; 1 (a
    // block, which the trace does not read) where the read must take the
    // general path.
    static constexpr Handle kGeneralRead = 1;

    // The value under the integer key (a handle) of `dictionary`, as the
    // fast run's read finds it, or kGeneralRead.
    [[gnu::always_inline]] Handle readValue(const WorkHeap& heap, Handle dictionary, Handle key)
    {
        if (dictionary != reads_.indexed && !takeIndex(heap, dictionary)) [[unlikely]]
            return kGeneralRead;
        const std::int32_t at = d70dictfindint(reads_.table, d70intvalue(key));
        return at == 0 ? kNullHandle : reads_.elements[static_cast<std::size_t>(at)];
    }

    // The first read of `dictionary` in a run, or the first after one of
    // another: true when its index serves the reads, which need a
    // reference block that would be taken without a growth of the area.
    [[gnu::noinline]] bool takeIndex(const WorkHeap& heap, Handle dictionary)
    {
        if (!d70fitswithoutgrowth(heap, kReferenceBlockParts, BlockType::reference) || dictionary <= 0 ||
            !d75isdict(heap, dictionary))
            return false;
        const DictIndex* const index = d70dictindex(heap, dictionary);
        if (index == nullptr) return false;
        reads_ = TraceReads{.indexed = dictionary,
                            .table = d70dictinttable(*index),
                            .elements = d70elements(heap, dictionary)};
        return true;
    }

    static constexpr bool isCompareJump(TraceStep::Kind k)
    {
        return k >= TraceStep::Kind::jumpEq && k <= TraceStep::Kind::jumpLe;
    }
    static constexpr bool isJump(TraceStep::Kind k)
    {
        return isCompareJump(k) || k == TraceStep::Kind::jumpIf || k == TraceStep::Kind::jump ||
               k == TraceStep::Kind::jumpWith || k == TraceStep::Kind::arithJump ||
               k == TraceStep::Kind::jumpAnd || k == TraceStep::Kind::jumpOr;
    }

    // Handles of immediate integers compare as their values do.
    template <typename T> static bool compareValues(TraceStep::Kind k, T a, T b)
    {
        switch (k) {
        case TraceStep::Kind::jumpEq: return a == b;
        case TraceStep::Kind::jumpNe: return a != b;
        case TraceStep::Kind::jumpGt: return a > b;
        case TraceStep::Kind::jumpGe: return a >= b;
        case TraceStep::Kind::jumpLt: return a < b;
        default: return a <= b;
        }
    }

    // v := a + b or a - b into a variable holding no block: handles a - 2^30
    // and b - 2^30 give the handle of a ± b, kept when it lies strictly inside
    // the immediate range (a handle of -2^31 + 1 to -1). A wide v takes
    // wideSum. False, changing nothing, for anything else.
    template <bool Subtract> [[gnu::always_inline]] static bool sumStep(const TraceStep& s)
    {
        const Handle a = s.a->h;
        const Handle b = s.b->h;
        if (a >= 0 || b >= 0 || s.result->h > 0) [[unlikely]]
            return wideSum(s);
        const std::int64_t r =
            Subtract ? std::int64_t{a} - b - kImmediateOffset : std::int64_t{a} + b + kImmediateOffset;
        if (static_cast<std::uint64_t>(r + 2147483647) > 2147483646u) return false;
        s.result->h = static_cast<Handle>(r);
        return true;
    }

    // v := v + x or v - x, v wide (the step's result) and x an operand: a
    // wide variable stays wide while the trace runs, since nothing stores
    // into it but these steps. False, changing nothing, where the trace
    // leaves.
    template <bool Subtract> [[gnu::always_inline]] static bool wideStep(const TraceStep& s)
    {
        TraceCell& w = *s.result;
        const Handle x = s.b->h;
        if (x >= 0) return false;
        const std::int64_t sum = Subtract ? w.value - d70intvalue(x) : w.value + d70intvalue(x);
        if (sum == 0 || sum <= -kTen18 || sum >= kTen18) return false;
        w.value = sum;
        return true;
    }

    // The jump kind that jumps when Compare sub-op `subop` is true.
    static constexpr TraceStep::Kind compareKind(std::uint8_t subop)
    {
        return static_cast<TraceStep::Kind>(static_cast<int>(TraceStep::Kind::jumpEq) + subop -
                                            opSub(Op::CompareEq));
    }

    // The Compare sub-op whose truth the jump kind k jumps on.
    static constexpr std::uint8_t compareSubop(TraceStep::Kind k)
    {
        return static_cast<std::uint8_t>(static_cast<int>(k) - static_cast<int>(TraceStep::Kind::jumpEq) +
                                         opSub(Op::CompareEq));
    }

    // The value of an integer or of a wide variable.
    static bool wholeValue(const TraceCell& c, std::int64_t& value)
    {
        if (c.h < 0) {
            value = d70intvalue(c.h);
            return true;
        }
        value = c.value;
        return c.wide;
    }

    // A comparison of integers and wide variables, as the handler compares
    // an integer with a number (both as numbers) or two numbers: by their
    // values. False for any other operand.
    static bool wideCompare(TraceStep::Kind k, const TraceCell& a, const TraceCell& b, bool& truth)
    {
        std::int64_t x = 0;
        std::int64_t y = 0;
        if (!wholeValue(a, x) || !wholeValue(b, y)) return false;
        truth = compareValues(k, x, y);
        return true;
    }

    // v := v + x, v - x or x + v with v wide and x an integer: the value the
    // handler gives v by adding the integer to its number in place, while the
    // sum stays a whole number of at most 18 digits and not 0 (the handler
    // makes those otherwise). False for any other operands.
    static bool wideSum(const TraceStep& s)
    {
        TraceCell& v = *s.result;
        const bool subtract = s.kind == TraceStep::Kind::subtract;
        std::int64_t x = 0;
        if (!v.wide) return false;
        if (s.a == &v && s.b->h < 0) {
            x = d70intvalue(s.b->h);
            if (subtract) x = -x;
        } else if (s.b == &v && s.a->h < 0 && !subtract) {
            x = d70intvalue(s.a->h);
        } else {
            return false;
        }
        const std::int64_t sum = v.value + x;
        if (sum == 0 || sum <= -kTen18 || sum >= kTen18) return false;
        v.value = sum;
        return true;
    }

    // a[k] := a[k] op x (elementUpdate): an integer element as the steps
    // one by one would make it, a whole number that nothing else holds
    // plus or minus an integer in its block (elementInPlace). False,
    // changing nothing, for anything else. Out of line: the other steps'
    // code stays as it is.
    [[gnu::noinline]] static bool updateElement(const WorkHeap& heap, const Registers& regs,
                                                const TraceStep& s)
    {
        Handle* const element = elementToStore(regs, s.c->h, s.a->h);
        const Handle x = s.b->h;
        if (element == nullptr || x >= 0) return false;
        if (const Handle e = *element; e < 0) {
            std::int64_t r = 0;
            if (!d86intarith(s.sub, d70intvalue(e), d70intvalue(x), r)) return false;
            *element = static_cast<Handle>(r - kImmediateOffset);
        } else if (!wholeSumInPlace(regs, e, s.sub, x)) {
            return false;
        }
        d70dictchanged(heap, s.c->h);
        return true;
    }

    // Number block e plus or minus integer x in place where nothing else
    // holds e and the sum of its whole number and x stays one of at most 18
    // digits and not 0, as the handler's arithmetic gives it. False,
    // changing nothing, for anything else.
    static bool wholeSumInPlace(const Registers& regs, Handle e, std::uint8_t sub, Handle x)
    {
        if ((sub != opSub(Op::ArithAdd) && sub != opSub(Op::ArithSub)) || e <= 0 || e + 5 > regs.areaWords ||
            regs.w[e] != kDbNumberBytes || regs.w[e + 1] != static_cast<std::int32_t>(BlockType::number) ||
            regs.w[e + 2] != 1) {
            return false;
        }
        const std::int64_t v = d70intvalue(x);
        const std::span<std::uint8_t, kDbNumberBytes> bytes = numberBytes(regs, e);
        return s49numaddint(bytes.data(), sub == opSub(Op::ArithAdd) ? v : -v, bytes.data());
    }

    // The sums into wide variables, as the trace starts, as steps of their
    // own: v := v + x, v - x, x + v with x an operand other than v (the
    // sums that wideSum takes).
    void takeWideSums()
    {
        for (int k = 0; k < count_; ++k) {
            TraceStep& s = steps_[static_cast<std::size_t>(k)];
            if (s.kind != TraceStep::Kind::add && s.kind != TraceStep::Kind::subtract) continue;
            if (!s.result->wide || s.a == s.b) continue;
            const bool subtract = s.kind == TraceStep::Kind::subtract;
            if (s.a == s.result) {
                s.kind = subtract ? TraceStep::Kind::wideSubtract : TraceStep::Kind::wideAdd;
            } else if (s.b == s.result && !subtract) {
                s.kind = TraceStep::Kind::wideAdd;
                std::swap(s.a, s.b);
            }
        }
    }

    // The cell of the variable whose word is at `place`, one per variable;
    // null when there is no place or no more room.
    TraceCell* cellAt(Handle* place)
    {
        if (place == nullptr) return nullptr;
        for (int k = 0; k < cellCount_; ++k) {
            if (places_[static_cast<std::size_t>(k)] == place) return &cells_[static_cast<std::size_t>(k)];
        }
        if (cellCount_ == kCells) return nullptr;
        places_[static_cast<std::size_t>(cellCount_)] = place;
        return &cells_[static_cast<std::size_t>(cellCount_++)];
    }

    // The variables' values into their cells: a number block that nothing
    // else holds and that holds a whole number is read as its value.
    void loadCells(const Registers& regs) const
    {
        for (int k = 0; k < cellCount_; ++k) {
            TraceCell& c = cells_[static_cast<std::size_t>(k)];
            c = TraceCell{.h = *places_[static_cast<std::size_t>(k)]};
            c.wide = c.h > 0 && c.h + 5 <= regs.areaWords && regs.w[c.h] == kDbNumberBytes &&
                     regs.w[c.h + 1] == static_cast<std::int32_t>(BlockType::number) &&
                     regs.w[c.h + 2] == 1 && wholeNumber(numberBytes(regs, c.h), c.value);
            c.entered = c.value;
        }
    }

    // The cells back into their variables, a changed wide value as its bytes.
    void storeCells(const Registers& regs) const
    {
        for (int k = 0; k < cellCount_; ++k) {
            const TraceCell& c = cells_[static_cast<std::size_t>(k)];
            *places_[static_cast<std::size_t>(k)] = c.h;
            if (c.wide && c.value != c.entered) storeWhole(c.value, numberBytes(regs, c.h));
        }
    }

    // The ten bytes of the number block h (its payload after the three
    // header words).
    static std::span<std::uint8_t, kDbNumberBytes> numberBytes(const Registers& regs, Handle h)
    {
        return std::span<std::uint8_t, kDbNumberBytes>(reinterpret_cast<std::uint8_t*>(&regs.w[h + 3]),
                                                       kDbNumberBytes);
    }

    TraceStep* leaveAt(std::int32_t ip)
    {
        TraceStep& s = steps_[static_cast<std::size_t>(count_++)];
        s = TraceStep{};
        s.kind = TraceStep::Kind::leave;
        s.ip = ip;
        s.resumeIp = ip;
        s.resumeDepth = 0;
        return &s;
    }

    // Load.Ref n at ip starting a dictionary read whose plan is decoded
    // (CodeWindow::plannedRead) into a call variable other than n: the
    // read's dictOf step, the dictionary's cell in a.
    bool decodeReadStart(const Registers& regs, const CodeWindow& window, std::int32_t ip, TraceStep& s)
    {
        if (ip < window.first || ip + 1 > window.last || !window.plannedRead(ip)) return false;
        const unsigned char* const p = window.code + 2 * static_cast<std::size_t>(ip - 1);
        if (codeWord(p) != op(Op::LoadRef)) return false;
        const auto n = static_cast<std::int16_t>(codeWord(p + 2));
        const CodeCache::LoopMemo::KeyPlan& plan = window.keyPlan(ip);
        if (plan.result <= kProgramVariables || plan.result == n || plan.call - 2 <= ip + 1 ||
            plan.call + 2 > window.last) {
            return false;
        }
        s = TraceStep{};
        s.ip = ip;
        s.kind = TraceStep::Kind::dictOf;
        s.words = 2;
        s.literalA = literalCell(-1);
        s.literalB = literalCell(-1);
        s.b = &s.literalB;
        s.a = variableCell(regs, n);
        return s.a != nullptr;
    }

    // The Load.Ref of the result and the call that end the read whose
    // dictionary's load is at readIp: its dictGet step, the result's cell in
    // result.
    bool decodeReadEnd(const Registers& regs, const CodeWindow& window, std::int32_t readIp, TraceStep& s)
    {
        const CodeCache::LoopMemo::KeyPlan& plan = window.keyPlan(readIp);
        const std::int32_t ip = plan.call - 2;
        const unsigned char* const p = window.code + 2 * static_cast<std::size_t>(ip - 1);
        if (codeWord(p) != op(Op::LoadRef) || static_cast<std::int16_t>(codeWord(p + 2)) != plan.result) {
            return false;
        }
        s = TraceStep{};
        s.ip = ip;
        s.kind = TraceStep::Kind::dictGet;
        s.words = 5; // Load.Ref n, then the call and its two operands
        s.literalA = literalCell(-1);
        s.literalB = literalCell(-1);
        s.b = &s.literalB;
        s.result = variableCell(regs, plan.result);
        return s.result != nullptr;
    }

    // The read whose dictOf is step `first` has just been decoded: when its
    // key is one step, a push or an arithOf, the three steps become one,
    // dictRead or dictReadOf. It leaves where each of them left, at the
    // dictionary's load with nothing of the read pushed; a jump into it
    // lands on no step and leaves the trace there.
    void fuseRead(int first)
    {
        if (count_ - first != 3) return;
        TraceStep& fused = steps_[static_cast<std::size_t>(first)];
        const TraceStep& key = steps_[static_cast<std::size_t>(first + 1)];
        const TraceStep& get = steps_[static_cast<std::size_t>(first + 2)];
        if ((key.kind != TraceStep::Kind::push && key.kind != TraceStep::Kind::arithOf) ||
            key.resumeIp != get.resumeIp || key.resumeDepth != get.resumeDepth ||
            fused.resumeIp != get.resumeIp || fused.resumeDepth != get.resumeDepth) {
            return;
        }
        const auto moved = [&](const TraceCell* c) -> const TraceCell* {
            if (c == &key.literalA) return &fused.literalA;
            if (c == &key.literalB) return &fused.literalB;
            return c;
        };
        fused.kind =
            key.kind == TraceStep::Kind::push ? TraceStep::Kind::dictRead : TraceStep::Kind::dictReadOf;
        fused.sub = key.sub;
        fused.dictionary = get.dictionary;
        fused.result = get.result;
        fused.literalA = key.literalA;
        fused.literalB = key.literalB;
        fused.a = moved(key.a);
        fused.b = moved(key.b);
        fused.words = get.ip + get.words - fused.ip;
        count_ -= 2;
    }

    // The step just decoded and the one before it, where they make one of
    // these shapes, become one step, which leaves where the first of them
    // left; a jump to the second lands on no step and leaves the trace there.
    // - an arithOf and a compareWith or jumpWith: arithCompare or arithJump,
    //   with nothing of either pushed when it leaves;
    // - a compare of any kind and NOT: the opposite compare (the compare's
    //   truth is never null, as it leaves for anything it does not order, so
    //   NOT a < b is a >= b);
    // - an AND or OR and a jumpIf: jumpAnd or jumpOr, with both operands of
    //   the AND or OR still pushed when it leaves.
    void fuseLastTwo()
    {
        using K = TraceStep::Kind;
        if (count_ < 2) return;
        TraceStep& fused = steps_[static_cast<std::size_t>(count_ - 2)];
        const TraceStep& second = steps_[static_cast<std::size_t>(count_ - 1)];
        if (fused.inRead || second.inRead || second.ip != fused.ip + fused.words) return;
        switch (second.kind) {
        case K::compareWith:
        case K::jumpWith:
            if (fused.kind != K::arithOf) return;
            fused.kind = second.kind == K::jumpWith ? K::arithJump : K::arithCompare;
            fused.compare = second.sub;
            fused.onTrue = second.onTrue;
            fused.jumpIp = second.jumpIp;
            fused.literalC = second.literalB;
            fused.c = second.b == &second.literalB ? &fused.literalC : second.b;
            break;
        case K::logicNot:
            switch (fused.kind) {
            case K::compare:
            case K::compareWith:
            case K::compareOf: fused.sub = oppositeCompare(fused.sub); break;
            case K::arithCompare: fused.compare = oppositeCompare(fused.compare); break;
            default: return;
            }
            break;
        case K::jumpIf:
            if (fused.kind != K::logicAnd && fused.kind != K::logicOr) return;
            fused.kind = fused.kind == K::logicAnd ? K::jumpAnd : K::jumpOr;
            fused.onTrue = second.onTrue;
            fused.jumpIp = second.jumpIp;
            break;
        default: return;
        }
        fused.words += second.words;
        --count_;
    }

    // The Compare sub-op that holds where `subop` does not.
    static constexpr std::uint8_t oppositeCompare(std::uint8_t subop)
    {
        switch (subop) {
        case opSub(Op::CompareEq): return opSub(Op::CompareNe);
        case opSub(Op::CompareNe): return opSub(Op::CompareEq);
        case opSub(Op::CompareGt): return opSub(Op::CompareLe);
        case opSub(Op::CompareGe): return opSub(Op::CompareLt);
        case opSub(Op::CompareLt): return opSub(Op::CompareGe);
        default: return opSub(Op::CompareGt);
        }
    }

    // An operand push whose value can be read at a fixed place.
    bool operand(const Registers& regs, const unsigned char* p, std::int32_t available,
                 const TraceCell*& place, TraceCell& literal, PlainOperand& o)
    {
        o = plainOperand(p, available);
        if (const std::uint16_t word = codeWord(p);
            word == op(Op::LoadTrue) || word == op(Op::LoadNull) || word == op(Op::JumpNull)) {
            // A constant of one word; true is the integer 0.
            o = PlainOperand{.kind = PlainOperand::Kind::literal,
                             .literal = word == op(Op::LoadTrue) ? -kImmediateOffset : kNullHandle,
                             .words = 1};
        }
        if (o.kind == PlainOperand::Kind::variable) {
            place = cellAt(regs.variable(o.n, regs.top));
            return place != nullptr;
        }
        if (o.kind == PlainOperand::Kind::literal || o.kind == PlainOperand::Kind::number) {
            literal = literalCell(o.literal);
            return true;
        }
        return false;
    }

    TraceCell* variableCell(const Registers& regs, std::int16_t n)
    {
        return cellAt(regs.variable(n, regs.top));
    }

    // The cell of a variable whose array the steps read elements of. The
    // program variables' own array is none: its elements are cells.
    TraceCell* arrayCell(const Registers& regs, std::int16_t n)
    {
        Handle* const place = regs.variable(n, regs.top);
        if (place == nullptr || (regs.frameBase >= 0 && regs.top - regs.frameBase >= 1 &&
                                 *place == regs.entries[regs.frameBase + 1]))
            return nullptr;
        return cellAt(place);
    }

    // One step at ip with `depth` operands pending: an idiom when nothing is
    // pending and the instructions make one, otherwise one instruction.
    bool decode(const Registers& regs, const CodeWindow& window, std::int32_t ip, std::int32_t depth,
                TraceStep& s, bool& number)
    {
        s = TraceStep{};
        s.ip = ip;
        s.literalA = literalCell(-1);
        s.literalB = literalCell(-1);
        s.a = &s.literalA;
        s.b = &s.literalB;
        s.words = 1;
        if (ip < window.first || ip > window.last) return false;
        const unsigned char* const p = window.code + 2 * static_cast<std::size_t>(ip - 1);
        const std::int32_t available = window.last - ip + 1;
        if (depth == 0 && decodeElementUpdate(regs, p, available, s)) return true;
        if (depth == 0 && decodeIdiom(regs, window, p, available, s)) return true;
        if (decodePair(regs, p, available, s)) return true;
        if (decodeFused(regs, window, p, available, depth, s)) return true;
        const std::uint16_t instruction = codeWord(p);
        const std::uint8_t group = p[0];
        const std::uint8_t subop = p[1];
        if (group == opGroup(OpGroup::Arith) && subop >= opSub(Op::ArithAdd) &&
            subop <= opSub(Op::ArithIDiv)) {
            s.kind = TraceStep::Kind::arith;
            s.sub = subop;
            return true;
        }
        if (group == opGroup(OpGroup::Compare) && subop >= opSub(Op::CompareEq) &&
            subop <= opSub(Op::CompareLe)) {
            s.kind = TraceStep::Kind::compare;
            s.sub = subop;
            return true;
        }
        // The instructions of one word that work on the trace's stack alone.
        using K = TraceStep::Kind;
        static constexpr std::array<std::pair<Op, K>, 7> kStackSteps{{{Op::TypeTestNull, K::isNull},
                                                                      {Op::NumFuncNeg, K::negate},
                                                                      {Op::NumFuncAbs, K::negate},
                                                                      {Op::StoreDup, K::dup},
                                                                      {Op::LogicNot, K::logicNot},
                                                                      {Op::LogicAnd, K::logicAnd},
                                                                      {Op::LogicOr, K::logicOr}}};
        for (const auto& [o, k] : kStackSteps) {
            if (instruction == op(o)) {
                s.kind = k;
                s.sub = instruction == op(Op::NumFuncAbs) ? 1 : 0; // negate: the absolute value
                return true;
            }
        }
        if (available < 2) return false;
        const auto n = static_cast<std::int16_t>(codeWord(p + 2));
        s.words = 2;
        if (instruction == op(Op::StoreVar)) {
            s.kind = TraceStep::Kind::store;
            s.result = variableCell(regs, n);
            return s.result != nullptr;
        }
        if (instruction == op(Op::LoadElem) || instruction == op(Op::StoreElem)) {
            s.kind = instruction == op(Op::LoadElem) ? TraceStep::Kind::element : TraceStep::Kind::storeElem;
            s.a = arrayCell(regs, n);
            return s.a != nullptr;
        }
        if (instruction == op(Op::JumpGo) || instruction == op(Op::JumpIfTrue) ||
            instruction == op(Op::JumpIfFalse) || instruction == op(Op::ControlJump) ||
            instruction == op(Op::ControlIfTrue) || instruction == op(Op::ControlIfFalse)) {
            if (n < 1) return false;
            s.kind = instruction == op(Op::JumpGo) || instruction == op(Op::ControlJump)
                         ? TraceStep::Kind::jump
                         : TraceStep::Kind::jumpIf;
            s.onTrue = instruction == op(Op::JumpIfTrue) || instruction == op(Op::ControlIfTrue);
            s.jumpIp = n + window.base;
            return true;
        }
        PlainOperand o;
        if (!operand(regs, p, available, s.a, s.literalA, o)) return false;
        s.kind = TraceStep::Kind::push;
        s.words = o.words;
        number = o.kind == PlainOperand::Kind::number;
        return true;
    }

    // An operand push and the instruction after it as one step: the
    // arithmetic or compare of the top with that operand (not a number
    // literal, which would make a number), the element it indexes, or with
    // nothing pending a store of it into a variable.
    bool decodeFused(const Registers& regs, const CodeWindow& window, const unsigned char* p,
                     std::int32_t available, std::int32_t depth, TraceStep& s)
    {
        if (depth == 0 && available >= 4 && madeOncePush(codeWord(p)) &&
            codeWord(p + 4) == op(Op::StoreVar)) {
            // v := a string literal the loop has made: the store of one more
            // reference to its block, as a move. One not made yet leaves
            // the trace there, for the fast run to make it.
            s.words = 4;
            const Handle made = window.madeLiteralAt(p);
            if (made <= 0) {
                s.kind = TraceStep::Kind::leave;
                return true;
            }
            s.kind = TraceStep::Kind::move;
            s.result = variableCell(regs, static_cast<std::int16_t>(codeWord(p + 6)));
            s.literalA = literalCell(made);
            s.a = &s.literalA;
            return s.result != nullptr;
        }
        PlainOperand o;
        const TraceCell* place = nullptr;
        TraceCell literal = literalCell(-1);
        if (!operand(regs, p, available, place, literal, o) || o.kind == PlainOperand::Kind::number ||
            available < o.words + 1) {
            return false;
        }
        const unsigned char* const next = p + 2 * o.words;
        const std::uint8_t group = next[0];
        const std::uint8_t subop = next[1];
        const bool arith =
            group == opGroup(OpGroup::Arith) && subop >= opSub(Op::ArithAdd) && subop <= opSub(Op::ArithIDiv);
        const bool compare = group == opGroup(OpGroup::Compare) && subop >= opSub(Op::CompareEq) &&
                             subop <= opSub(Op::CompareLe);
        const std::uint16_t after = available >= o.words + 3 ? codeWord(next + 2) : 0;
        const auto target = static_cast<std::int16_t>(available >= o.words + 3 ? codeWord(next + 4) : 0);
        if (depth >= 1 && compare && (after == op(Op::JumpIfTrue) || after == op(Op::JumpIfFalse)) &&
            target >= 1) {
            s.kind = TraceStep::Kind::jumpWith;
            s.sub = subop;
            s.onTrue = after == op(Op::JumpIfTrue);
            s.jumpIp = target + window.base;
            s.words = o.words + 3;
        } else if (depth >= 1 && (arith || compare)) {
            s.kind = arith ? TraceStep::Kind::arithWith : TraceStep::Kind::compareWith;
            s.sub = subop;
            s.words = o.words + 1;
        } else if (codeWord(next) == op(Op::LoadElem) && available >= o.words + 2) {
            s.kind = TraceStep::Kind::elementOf;
            s.literalA = literal;
            s.a = place != nullptr ? place : &s.literalA;
            s.b = arrayCell(regs, static_cast<std::int16_t>(codeWord(next + 2)));
            s.words = o.words + 2;
            return s.b != nullptr;
        } else if (codeWord(next) == op(Op::StrFuncLength) && place != nullptr) {
            // A literal's length would convert it: the handler takes it.
            s.kind = TraceStep::Kind::lengthOf;
            s.a = place;
            s.words = o.words + 1;
            return true;
        } else if (depth == 0 && codeWord(next) == op(Op::StoreVar) && available >= o.words + 2) {
            s.kind = TraceStep::Kind::move;
            s.result = variableCell(regs, static_cast<std::int16_t>(codeWord(next + 2)));
            if (s.result == nullptr) return false;
            s.words = o.words + 2;
        } else {
            return false;
        }
        s.literalB = literal;
        s.literalA = literal;
        s.b = place != nullptr ? place : &s.literalB;
        s.a = place != nullptr ? place : &s.literalA;
        return true;
    }

    // Two operand pushes and the arithmetic or compare on them (neither a
    // number literal, which would make a number) as one step.
    bool decodePair(const Registers& regs, const unsigned char* p, std::int32_t available, TraceStep& s)
    {
        PlainOperand a;
        PlainOperand b;
        if (!operand(regs, p, available, s.a, s.literalA, a) || a.kind == PlainOperand::Kind::number ||
            !operand(regs, p + 2 * a.words, available - a.words, s.b, s.literalB, b) ||
            b.kind == PlainOperand::Kind::number || a.words + b.words + 1 > available) {
            resetOperands(s);
            return false;
        }
        const unsigned char* const next = p + 2 * (a.words + b.words);
        if (next[0] == opGroup(OpGroup::Arith) && next[1] >= opSub(Op::ArithAdd) &&
            next[1] <= opSub(Op::ArithIDiv)) {
            s.kind = TraceStep::Kind::arithOf;
        } else if (next[0] == opGroup(OpGroup::Compare) && next[1] >= opSub(Op::CompareEq) &&
                   next[1] <= opSub(Op::CompareLe)) {
            s.kind = TraceStep::Kind::compareOf;
        } else {
            resetOperands(s);
            return false;
        }
        s.sub = next[1];
        s.words = a.words + b.words + 1;
        return true;
    }

    // a[k] := a[k] op x: the push of k (an operand), Load.Elem a, the push
    // of x (an operand), the arithmetic, the push of k again (the same
    // variable or literal) and Store.Elem a, number literals none of them.
    bool decodeElementUpdate(const Registers& regs, const unsigned char* p, std::int32_t available,
                             TraceStep& s)
    {
        PlainOperand k;
        PlainOperand x;
        PlainOperand again;
        const TraceCell* place = nullptr;
        TraceCell literal = literalCell(-1);
        if (!operand(regs, p, available, s.a, s.literalA, k) || k.kind == PlainOperand::Kind::number ||
            available < k.words + 2 || codeWord(p + 2 * k.words) != op(Op::LoadElem)) {
            resetOperands(s);
            return false;
        }
        const auto array = static_cast<std::int16_t>(codeWord(p + 2 * k.words + 2));
        const unsigned char* const q = p + 2 * (k.words + 2);
        const std::int32_t rest = available - k.words - 2;
        if (!operand(regs, q, rest, s.b, s.literalB, x) || x.kind == PlainOperand::Kind::number ||
            rest < x.words + 1) {
            resetOperands(s);
            return false;
        }
        const unsigned char* const arith = q + 2 * x.words;
        const unsigned char* const r = arith + 2;
        if (arith[0] != opGroup(OpGroup::Arith) || arith[1] < opSub(Op::ArithAdd) ||
            arith[1] > opSub(Op::ArithIDiv) || !operand(regs, r, rest - x.words - 1, place, literal, again) ||
            again.kind == PlainOperand::Kind::number || rest < x.words + again.words + 3 ||
            codeWord(r + 2 * again.words) != op(Op::StoreElem) ||
            codeWord(r + 2 * again.words + 2) != static_cast<std::uint16_t>(array) ||
            (place != nullptr ? place != s.a : s.a != &s.literalA || literal.h != s.literalA.h)) {
            resetOperands(s);
            return false;
        }
        s.c = arrayCell(regs, array);
        if (s.c == nullptr) {
            resetOperands(s);
            return false;
        }
        s.kind = TraceStep::Kind::elementUpdate;
        s.sub = arith[1];
        s.words = k.words + x.words + again.words + 5;
        return true;
    }

    static void resetOperands(TraceStep& s)
    {
        s.a = &s.literalA;
        s.b = &s.literalB;
        s.literalA = literalCell(-1);
        s.literalB = literalCell(-1);
    }

    // v := a + b or a - b, or a conditional jump on a comparison of a and b.
    // The jump step of a compare-and-jump idiom, by its Compare sub-op; a
    // jump on false is the jump on the opposite compare.
    static constexpr TraceStep::Kind jumpKind(const Idiom& i)
    {
        using K = TraceStep::Kind;
        constexpr std::array<K, 7> onTrue{K::leave,  K::jumpEq, K::jumpNe, K::jumpGt,
                                          K::jumpGe, K::jumpLt, K::jumpLe};
        constexpr std::array<K, 7> onFalse{K::leave,  K::jumpNe, K::jumpEq, K::jumpLe,
                                           K::jumpLt, K::jumpGe, K::jumpGt};
        return i.onTrue ? onTrue[i.compare] : onFalse[i.compare];
    }

    bool decodeIdiom(const Registers& regs, const CodeWindow& window, const unsigned char* p,
                     std::int32_t available, TraceStep& s)
    {
        PlainOperand a;
        PlainOperand b;
        if (!operand(regs, p, available, s.a, s.literalA, a)) return false;
        if (const unsigned char* const q = p + 2 * a.words; available >= a.words + 5 &&
                                                            madeOncePush(codeWord(q)) &&
                                                            idiom(q + 4).kind == Idiom::Kind::compare) {
            // A variable compared with a string literal the loop has made,
            // and the jump on it; one not made yet leaves the trace there,
            // for the fast run to make it.
            const Idiom i = idiom(q + 4);
            const Handle made = window.madeLiteralAt(q);
            s.words = a.words + 5;
            s.literalB = literalCell(made);
            s.b = &s.literalB;
            s.kind = made <= 0 ? TraceStep::Kind::leave : jumpKind(i);
            s.jumpIp = i.target + window.base;
            return true;
        }
        if (!operand(regs, p + 2 * a.words, available - a.words, s.b, s.literalB, b) ||
            a.words + b.words + 3 > available) {
            return false;
        }
        const bool number = a.kind == PlainOperand::Kind::number || b.kind == PlainOperand::Kind::number;
        const Idiom i = idiom(p + 2 * (a.words + b.words));
        if ((i.kind == Idiom::Kind::add || i.kind == Idiom::Kind::subtract) && !number) {
            s.kind = i.kind == Idiom::Kind::add ? TraceStep::Kind::add : TraceStep::Kind::subtract;
            s.result = variableCell(regs, i.target);
            if (s.result == nullptr) return false;
        } else if (i.kind == Idiom::Kind::compare) {
            s.kind = jumpKind(i);
            s.jumpIp = i.target + window.base;
        } else {
            // Not an idiom: the steps are decoded one by one.
            resetOperands(s);
            return false;
        }
        s.words = a.words + b.words + 3;
        return true;
    }

    std::array<TraceStep, kSteps> steps_;
    int count_ = 0;
    TraceReads reads_;
    // The variables the steps read and store, each with its word's place.
    static constexpr int kCells = 32;
    mutable std::array<TraceCell, kCells> cells_;
    std::array<Handle*, kCells> places_{};
    int cellCount_ = 0;
};

// The jump back to `start` from the instruction at `end` has been taken,
// with the value stack's top at `top`: runs the loop's trace when its body
// has one; returns the ip to go on from (`top` then counts what the trace
// left on the value stack). A body without a trace is not decoded again
// while the module is current; a trace that leaves before coming back to
// its start is tried again only after a number of jumps back that doubles
// with each such try. The registers are read again here, so that the fast
// run's own stay in registers.
[[gnu::noinline]] std::int32_t loopTrace(const RunContext& rc, std::int32_t& top, CodeWindow& window,
                                         std::int32_t start, std::int32_t end,
                                         const volatile std::uint8_t* interrupt)
{
    Registers regs;
    regs.load(rc);
    regs.top = top;
    LoopTrace trace;
    if (trace.build(regs, window, start, end) == LoopTrace::Built::never) {
        window.markUntraced(start);
        return start;
    }
    bool looped = false;
    const std::int32_t ip = trace.run(rc, interrupt, regs, top, looped);
    if (looped) {
        window.traced(start);
    } else {
        window.notNow(start);
    }
    return ip;
}

// The words of the push at p (`available` words up to the window's end) are
// those of a number assignment in place (numberInPlace, below): a second
// push, an arithmetic, a store.
[[gnu::always_inline]] inline bool assignmentWords(const unsigned char* p, std::int32_t available)
{
    if (available < 7) return false;
    const std::int32_t secondWords = codeWord(p + 4) == op(Op::LoadNumber) ? 6 : 2;
    if (available < secondWords + 5) return false;
    const unsigned char* const arith = p + 4 + 2 * secondWords;
    return arith[0] == opGroup(OpGroup::Arith) && codeWord(arith + 2) == op(Op::StoreVar);
}

// v := v OP x (+ - * / MOD) or v := x OP v (+ *), written as Load.Var, an
// operand push, the arithmetic and Store.Var v, where v holds a number that
// nothing else holds and x is a variable or a literal: the result goes into
// v's block (d86numberinplace), the value the four instructions give v.
// False, having done nothing, for anything else; `words` counts the four.
[[gnu::noinline]] bool numberInPlace(RunContext& rc, const unsigned char* p, std::int32_t available,
                                     std::int32_t& words)
{
    // The words first: most pushes of a block are no such assignment.
    if (!assignmentWords(p, available)) return false;
    const std::uint16_t second = codeWord(p + 4);
    const std::int32_t secondWords = second == op(Op::LoadNumber) ? 6 : 2;
    const unsigned char* const arith = p + 4 + 2 * secondWords;
    const std::uint8_t subop = arith[1];
    Registers regs;
    regs.load(rc);
    const auto first = static_cast<std::int16_t>(codeWord(p + 2));
    const auto secondN = static_cast<std::int16_t>(codeWord(p + 6));
    const auto stored = static_cast<std::int16_t>(codeWord(arith + 4));
    const auto valueOf = [&](std::int16_t n, Handle& value) {
        const std::int32_t* const place = regs.variable(n, regs.top);
        if (place == nullptr) return false;
        value = *place;
        return true;
    };
    Handle target = kNullHandle;
    Handle other = kNullHandle;
    DbNumber number{};
    const DbNumber* otherNumber = nullptr;
    if (stored == first) {
        if (!valueOf(first, target)) return false;
        if (second == op(Op::LoadVar)) {
            if (!valueOf(secondN, other)) return false;
        } else if (second == op(Op::LoadInt) || second == op(Op::LoadInt10) || second == op(Op::JumpInt)) {
            other = secondN - kImmediateOffset;
        } else if (second == op(Op::LoadNumber)) {
            std::memcpy(number.bytes.data(), p + 6, kDbNumberBytes);
            otherNumber = &number;
        } else {
            return false;
        }
    } else if (second == op(Op::LoadVar) && stored == secondN &&
               (subop == opSub(Op::ArithAdd) || subop == opSub(Op::ArithMul))) {
        if (!valueOf(secondN, target) || !valueOf(first, other)) return false;
    } else {
        return false;
    }
    if (target <= 0 || !d86numberinplace(rc, subop, target, other, otherNumber, stored != first))
        return false;
    words = secondWords + 5;
    return true;
}

// The words of a[k] := a[k] OP x from the Load.Elem a at p (`available`
// words up to the window's end): Load.Elem a, the push of x (a variable, an
// integer or a number literal), + - * / or MOD, the push of k (a variable
// or an integer literal) and Store.Elem a. 0 for other words.
std::int32_t elementAssignmentWords(const unsigned char* p, std::int32_t available)
{
    const auto integerOrVariable = [](std::uint16_t word) {
        const PlainCase kind = d60plaincase(word);
        return kind == PlainCase::loadVar || kind == PlainCase::loadInt;
    };
    if (available < 9) return 0;
    const std::uint16_t second = codeWord(p + 4);
    const std::int32_t secondWords = second == op(Op::LoadNumber) ? 6 : 2;
    if (secondWords == 2 && !integerOrVariable(second)) return 0;
    const std::int32_t words = secondWords + 7;
    if (available < words) return 0;
    const unsigned char* const arith = p + 4 + 2 * secondWords;
    const std::uint8_t subop = arith[1];
    if (arith[0] != opGroup(OpGroup::Arith) || subop < opSub(Op::ArithAdd) || subop > opSub(Op::ArithMod) ||
        !integerOrVariable(codeWord(arith + 2)) || codeWord(arith + 6) != op(Op::StoreElem) ||
        codeWord(arith + 8) != codeWord(p + 2)) {
        return 0;
    }
    return words;
}

// a[k] := a[k] OP x (elementAssignmentWords, at p) with the index k on the
// stack's top, where element k of the array in variable a holds a number
// that nothing else holds: the result goes into the element's block
// (d86numberinplace), the value the instructions give the element, and the
// index is popped. False, having done nothing, for anything else (the
// second push of k not giving the index on the top among them).
[[gnu::noinline]] bool elementInPlace(RunContext& rc, Registers& regs, const unsigned char* p, Handle element)
{
    const Handle index = regs.entries[regs.top];
    const std::uint16_t second = codeWord(p + 4);
    const std::int32_t secondWords = second == op(Op::LoadNumber) ? 6 : 2;
    const unsigned char* const arith = p + 4 + 2 * secondWords;
    const auto valueOf = [&](std::uint16_t word, const unsigned char* operand, Handle& value) {
        const auto n = static_cast<std::int16_t>(codeWord(operand));
        if (d60plaincase(word) == PlainCase::loadInt) {
            value = n - kImmediateOffset;
            return true;
        }
        const std::int32_t* const place = regs.variable(n, regs.top);
        if (place == nullptr) return false;
        value = *place;
        return true;
    };
    Handle again = kNullHandle;
    if (!valueOf(codeWord(arith + 2), arith + 4, again) || again != index) return false;
    Handle other = kNullHandle;
    DbNumber number{};
    const DbNumber* otherNumber = nullptr;
    if (second == op(Op::LoadNumber)) {
        std::memcpy(number.bytes.data(), p + 6, kDbNumberBytes);
        otherNumber = &number;
    } else if (!valueOf(second, p + 6, other)) {
        return false;
    }
    if (!d86numberinplace(rc, arith[1], element, other, otherNumber, false)) return false;
    // The store's own change of the array.
    d70dictchanged(rc, *regs.variable(static_cast<std::int16_t>(codeWord(p + 2)), regs.top));
    regs.entries[regs.top--] = kNullHandle;
    return true;
}

// Load.Elem of variable n at p, the first word of an a[k] := a[k] OP x:
// the assignment in place where the element holds a block.
[[gnu::always_inline]] inline bool elementStepInPlace(RunContext& rc, Registers& regs, const unsigned char* p,
                                                      std::int16_t n)
{
    const std::int32_t* const place = regs.variable(n, regs.top);
    Handle e = kNullHandle;
    return place != nullptr && regs.top >= 0 && arrayElement(regs, *place, regs.entries[regs.top], e) &&
           e > 0 && elementInPlace(rc, regs, p, e);
}

// A call's preparation (d65begincall, Call.Begin or Call.Begin5) on the fast
// run's registers, where both stacks have room and the frame has its
// program variables: the value-stack height and the bare count of arguments
// (null when none are announced) onto the frame stack, the variables pushed
// again. False, having done nothing, for anything else.
[[gnu::always_inline]] inline bool beginCall(RunContext& rc, Registers& regs)
{
    HeapStack& frames = rc.frameStack;
    if (regs.top + 1 >= regs.capacity || frames.top + 2 >= frames.capacity || regs.frameBase < 0 ||
        regs.top - regs.frameBase < 1) {
        return false;
    }
    const Handle announced = regs.entries[regs.top];
    const Handle variables = regs.entries[regs.frameBase + 1];
    if (variables > 0 && variables + 2 > regs.areaWords) return false;
    if (rc.callWriteBackCount != 0) d65dropwritebacks(rc, frames.top + 1);
    std::int32_t* const frame = regs.w + frames.firstEntry;
    frame[++frames.top] = regs.top - kImmediateOffset;
    frame[++frames.top] = announced < 0 && d70intvalue(announced) > 0 ? -kImmediateOffset : kNullHandle;
    if (variables > 0) ++regs.w[variables + 2];
    regs.entries[++regs.top] = variables;
    return true;
}

// The slot of the Store.Var right after the string built-in at p (word
// ip), where that slot lies below the built-in's `operands`; null without
// such a store.
[[gnu::always_inline]] inline std::int32_t* storeTarget(const Registers& regs, const unsigned char* p,
                                                        std::int32_t ip, std::int32_t last,
                                                        std::int32_t operands)
{
    return ip + 2 <= last && codeWord(p + 2) == op(Op::StoreVar)
               ? regs.variable(static_cast<std::int16_t>(codeWord(p + 4)), regs.top - operands)
               : nullptr;
}

// Arithmetic on numbers that reports nothing (d86arithquick). Making its
// result may move the area: the registers are read again.
[[gnu::always_inline]] inline bool numbersArithOf(RunContext& rc, Registers& regs, std::uint8_t subop)
{
    regs.store(rc);
    if (!d86arithquick(rc, subop)) return false;
    regs.load(rc);
    return true;
}

// Arithmetic or a comparison (sub-op 1 to 6) of the two top entries:
// integers, numbers beside them, and comparisons of strings. False,
// changing nothing, where the handler runs it.
[[gnu::always_inline]] inline bool topTwoStep(RunContext& rc, Registers& regs, std::uint8_t subop,
                                              bool compare)
{
    if (regs.top < 1) return false;
    Handle& below = regs.entries[regs.top - 1];
    Handle& above = regs.entries[regs.top];
    if (below >= 0 || above >= 0) {
        if (!compare) return numbersArithOf(rc, regs, subop);
        // It allocates nothing: the area stays where it is.
        regs.store(rc);
        if (!d80comparequick(rc, subop)) return false;
        regs.top = rc.valueStack.top;
        return true;
    }
    if (!compare) {
        std::int64_t r = 0;
        if (!d86intarith(subop, d70intvalue(below), d70intvalue(above), r)) return false;
        below = static_cast<Handle>(r - kImmediateOffset);
    } else {
        below = compareIntegers(subop, below, above) ? -kImmediateOffset : kNullHandle;
    }
    above = kNullHandle;
    --regs.top;
    return true;
}

// A string built-in of the cases that need no conversion and report
// nothing, `target` the slot of the Store.Var right after a concatenation
// or a SUBSTR (storeTarget), which x := x || y may grow where it lies and
// x := SUBSTR(...) write into where x holds it alone: the words it executed,
// the store's among them; 0 where the handler runs it. Making its result may
// move the area: the registers are read again.
[[gnu::always_inline]] inline std::int32_t strFuncStep(RunContext& rc, Registers& regs, std::uint8_t subop,
                                                       Handle* target)
{
    regs.store(rc);
    if (subop == opSub(Op::StrFuncConcat) || subop == opSub(Op::StrFuncSubstr)) {
        const ConcatQuick done =
            subop == opSub(Op::StrFuncConcat) ? d80concatquick(rc, target) : d80substrquick(rc, target);
        if (done == ConcatQuick::no) return 0;
        regs.load(rc);
        return done == ConcatQuick::stored ? 3 : 1;
    }
    if (!d80strfuncquick(rc, subop)) return 0;
    regs.load(rc);
    return 1;
}

// The operands below a string built-in that a store after it finds beneath
// them (storeTarget): those of a concatenation and of a SUBSTR.
constexpr std::int32_t storedBeneath(std::uint8_t subop) { return subop == opSub(Op::StrFuncConcat) ? 2 : 3; }

// The literal's shared block, made once per loop run, pushed with one more
// reference: false where the loop has not made it yet.
[[gnu::always_inline]] inline bool pushMadeLiteral(Registers& regs, const CodeWindow& window, std::int32_t ip)
{
    const Handle block = window.madeLiteral(ip);
    if (block <= 0 || block + 2 > regs.areaWords || !regs.push(block)) return false;
    ++regs.w[block + 2];
    return true;
}

// Load.Elem n: the element of the array in variable n replaces the index
// on the stack, with one more reference when it is a block. False, changing
// nothing, where the handler reads it.
[[gnu::always_inline]] inline bool elementStep(Registers& regs, std::int16_t n)
{
    const std::int32_t* const place = regs.variable(n, regs.top);
    Handle e = kNullHandle;
    if (place == nullptr || regs.top < 0 || !arrayElement(regs, *place, regs.entries[regs.top], e)) {
        return false;
    }
    if (e > 0) ++regs.w[e + 2];
    regs.entries[regs.top] = e;
    return true;
}

// Store.Elem n: the value under the index goes into an element the array in
// variable n already has, as its handler stores it. False, changing
// nothing, where the handler stores it.
[[gnu::always_inline]] inline bool storeElemStep(RunContext& rc, Registers& regs, std::int16_t n)
{
    if (regs.top < 1) return false;
    const std::int32_t* const place = regs.variable(n, regs.top - 2);
    if (place == nullptr) return false;
    Handle* const element = elementToStore(regs, *place, regs.entries[regs.top]);
    const Handle value = regs.entries[regs.top - 1];
    if (element == nullptr || !storedAsItIs(regs, value)) return false;
    d70dictchanged(rc, *place);
    Handle old = *element;
    *element = value;
    regs.entries[regs.top] = kNullHandle;
    regs.entries[regs.top - 1] = kNullHandle;
    regs.top -= 2;
    if (old > 0) d70release(rc, old);
    return true;
}

// Load.Ref at ip: the dictionary read d[k] it starts, as the loop runs it
// (d65refdictread), or the reference counted at once as the call's next
// argument (d65refintoarg, which leaves ip on the count). Neither makes a
// block, so the area stays where it is. The ip to go on from; 0, changing
// nothing, where the handler runs it.
[[gnu::always_inline]] inline std::int32_t refStep(RunContext& rc, Registers& regs, CodeWindow& window,
                                                   std::int32_t ip)
{
    regs.store(rc);
    std::int32_t next = 0;
    if (window.plannedRead(ip)) {
        CodeCache::LoopMemo::KeyPlan& plan = window.keyPlan(ip);
        if (d65refdictread(rc, window.code, window.last, ip, plan, *window.memo)) {
            next = plan.call + 3; // the instruction after the call
        }
    } else if (d65refintoarg(rc, window.code, window.last, ip)) {
        next = ip + 3;
    }
    regs.top = rc.valueStack.top;
    return next;
}

// NOT, AND and OR (sub-op) of truth values that are no blocks (whose
// release the handler takes): null is false, anything else true, and the
// result true (the integer 0) or null. False, changing nothing, for blocks.
[[gnu::always_inline]] inline bool logicStep(Registers& regs, std::uint8_t subop)
{
    const std::int32_t operands = subop == opSub(Op::LogicNot) ? 1 : 2;
    if (regs.top < operands - 1) return false;
    Handle& below = regs.entries[regs.top - operands + 1];
    const Handle above = regs.entries[regs.top];
    if (below > 0 || above > 0) return false;
    bool truth = above == kNullHandle;
    if (operands == 2) {
        const bool left = below != kNullHandle;
        const bool right = above != kNullHandle;
        truth = subop == opSub(Op::LogicAnd) ? left && right : left || right;
        regs.entries[regs.top--] = kNullHandle;
    }
    below = truth ? -kImmediateOffset : kNullHandle;
    return true;
}

// The constant Load.True, Load.Null or Jump.Null pushes: true is the
// integer 0.
constexpr Handle constantOf(std::uint16_t word)
{
    return word == op(Op::LoadTrue) ? -kImmediateOffset : kNullHandle;
}

// IS NULL of the top: a block loses the stack's reference, where it has
// another. False, changing nothing, where the handler releases it.
[[gnu::always_inline]] inline bool isNullStep(Registers& regs)
{
    if (regs.top < 0) return false;
    Handle& h = regs.entries[regs.top];
    if (h > 0) {
        if (h + 2 > regs.areaWords || regs.w[h + 2] <= 1) return false;
        --regs.w[h + 2];
        h = kNullHandle;
    } else {
        h = h == kNullHandle ? -kImmediateOffset : kNullHandle;
    }
    return true;
}

// The negation (or else the absolute value) of an integer whose negation
// stays one, or of null. False, changing nothing, for anything else.
[[gnu::always_inline]] inline bool negateStep(Registers& regs, bool negation)
{
    if (regs.top < 0) return false;
    Handle& h = regs.entries[regs.top];
    const std::int32_t x = d70intvalue(h);
    if (h > 0 || (h < 0 && x == kImmediateMin)) return false;
    if (h < 0 && (negation || x < 0)) h = static_cast<Handle>(-x - kImmediateOffset);
    return true;
}

// Store.Dup: the top pushed again, a block with the copy's reference.
[[gnu::always_inline]] inline bool dupStep(Registers& regs)
{
    if (regs.top < 0) return false;
    const Handle h = regs.entries[regs.top];
    if (h > 0 && h + 2 > regs.areaWords) return false;
    if (!regs.push(h)) return false;
    if (h > 0) ++regs.w[h + 2];
    return true;
}

// The second string of the compare-and-jump planned for a push (a push's
// plan or its decoded step): the literal the loop made, or the value of a
// variable; false where the variable is not plainly there.
template <typename Plan>
[[gnu::always_inline]] inline bool stringRight(const Registers& regs, const CodeWindow& window,
                                               const Plan& plan, Handle& right)
{
    if ((plan.flags & planFlag::kRightString) != 0) {
        right = window.madeLiteral(plan.right);
        return true;
    }
    const std::int32_t* const place = regs.variable(static_cast<std::int16_t>(plan.right), regs.top);
    if (place == nullptr) return false;
    right = *place;
    return true;
}

// The step of the word at p (word ip, `available` words, at least 2, from
// there to the window's end).
[[gnu::noinline]] FastOp decodeFastOp(const unsigned char* p, std::int32_t ip, std::int32_t available)
{
    FastOp f;
    f.kind = static_cast<std::uint8_t>(FastKind::plain);
    const std::uint16_t instruction = codeWord(p);
    const PlainCase kind = d60plaincase(instruction);
    const auto n = static_cast<std::int16_t>(codeWord(p + 2));
    const auto take = [&f](FastKind k) { f.kind = static_cast<std::uint8_t>(k); };
    switch (kind) {
    case PlainCase::stop:
        take(instruction == op(Op::LoadString) && available >= 3 && p[4] == opGroup(OpGroup::Call)
                 ? FastKind::namedCall
                 : FastKind::stop);
        return f;
    case PlainCase::storeVar:
        f.target = n;
        take(FastKind::storeVar);
        return f;
    case PlainCase::call:
        take(instruction == op(Op::CallArgVal) ? FastKind::argVal : FastKind::callBegin);
        return f;
    case PlainCase::jumpGo:
    case PlainCase::jumpIf:
        if (n < 1) return f;
        f.target = n;
        if (instruction == op(Op::JumpIfTrue) || instruction == op(Op::ControlIfTrue)) {
            f.flags = planFlag::kOnTrue;
        }
        take(kind == PlainCase::jumpGo ? FastKind::jumpGo : FastKind::jumpIf);
        return f;
    case PlainCase::loadLit:
    case PlainCase::loadChars: take(FastKind::literal); return f;
    case PlainCase::arith:
    case PlainCase::compare:
        f.compare = p[1];
        take(kind == PlainCase::compare ? FastKind::topCompare : FastKind::topArith);
        return f;
    case PlainCase::strFunc:
        f.compare = p[1];
        if ((p[1] == opSub(Op::StrFuncConcat) || p[1] == opSub(Op::StrFuncSubstr)) && available >= 3 &&
            codeWord(p + 2) == op(Op::StoreVar)) {
            f.flags = planFlag::kThenStore;
            f.target = static_cast<std::int16_t>(codeWord(p + 4));
        }
        take(FastKind::strFunc);
        return f;
    case PlainCase::loadElem:
    case PlainCase::storeElem:
        f.target = n;
        // An element's assignment in place: its words.
        if (kind == PlainCase::loadElem)
            f.words = static_cast<std::uint8_t>(elementAssignmentWords(p, available));
        take(kind == PlainCase::loadElem ? FastKind::element : FastKind::storeElem);
        return f;
    case PlainCase::loadRef: take(FastKind::reference); return f;
    case PlainCase::logic:
        f.compare = p[1];
        take(FastKind::logic);
        return f;
    case PlainCase::loadConst:
        f.value = constantOf(instruction);
        take(FastKind::constant);
        return f;
    case PlainCase::isNull: take(FastKind::isNull); return f;
    case PlainCase::negate:
        f.compare = instruction == op(Op::NumFuncNeg) ? 1 : 0;
        take(FastKind::negate);
        return f;
    case PlainCase::dup: take(FastKind::dup); return f;
    case PlainCase::loadVar:
    case PlainCase::loadInt: break;
    default: return f;
    }
    const bool variable = kind == PlainCase::loadVar;
    const PushPlan plan = makePushPlan(p, ip, available, instruction);
    f.value = variable ? n : n - kImmediateOffset;
    f.flags = plan.flags;
    const std::uint8_t flags = plan.flags;
    // A block in the variable is pushed with one more reference where
    // neither an assignment in place nor a compare follows, which the plain
    // case looks for then: the push's words.
    if (variable && !assignmentWords(p, available) &&
        !(available >= 7 && p[8] == opGroup(OpGroup::Compare))) {
        f.words = 2;
    }
    if (flags == 0) {
        take(variable ? FastKind::pushVar : FastKind::pushInt);
    } else if ((flags & (planFlag::kIdiom | planFlag::kRightString)) != 0) {
        f.right = plan.right;
        f.target = plan.target;
        f.idiom = plan.idiom;
        f.compare = plan.compare;
        f.words = plan.words; // the block's case is the plain case's
        take((flags & planFlag::kRightString) != 0 ? (variable ? FastKind::stringIdiom : FastKind::plain)
             : variable                            ? FastKind::idiomVar
                                                   : FastKind::idiomInt);
    } else if ((flags & ~(planFlag::kOnTop | planFlag::kThenStore)) == 0) {
        // The operand taken on the top by the arithmetic or compare after it.
        const std::uint8_t group = p[4];
        const std::uint8_t subop = p[5];
        if ((flags & planFlag::kThenStore) != 0) f.target = static_cast<std::int16_t>(codeWord(p + 8));
        f.compare = subop;
        if (group == opGroup(OpGroup::Arith) && subop >= opSub(Op::ArithAdd) &&
            subop <= opSub(Op::ArithIDiv)) {
            switch (subop) {
            case opSub(Op::ArithAdd): take(variable ? FastKind::varAdd : FastKind::intAdd); break;
            case opSub(Op::ArithSub): take(variable ? FastKind::varSub : FastKind::intSub); break;
            case opSub(Op::ArithMul): take(variable ? FastKind::varMul : FastKind::intMul); break;
            default: take(variable ? FastKind::varArith : FastKind::intArith); break;
            }
        } else if (group == opGroup(OpGroup::Compare) && subop >= opSub(Op::CompareEq) &&
                   subop <= opSub(Op::CompareLe)) {
            take(variable ? FastKind::varCompare : FastKind::intCompare);
        }
    }
    return f;
}

// Where a run of decoded steps ended: the ip of the word it left to the
// plain case, the value stack's top, and whether the fast run stops there
// (the interrupt byte found set after a jump back).
struct StepsEnd {
    std::int32_t ip;
    std::int32_t top;
    bool stop;
};

// A step that leaves its word to the plain case this many times is not
// tried there again: the word's values are mostly not those it takes.
constexpr std::uint8_t kMostMisses = 8;

// Runs the words' decoded steps from ip on while each takes its values, as
// the plain cases would run them; stops at a word without a step (not
// decoded yet, or left to its plain case) and at a step whose values are
// not those it takes, changing nothing of that word.
[[gnu::always_inline]] inline StepsEnd runSteps(RunContext& rc, Registers& regs, CodeWindow& window,
                                                std::int32_t ip, const volatile std::uint8_t* interrupt)
{
    FastOp* const ops = window.memo->fastOps.data();
    const std::int32_t base = window.base;
    const std::int32_t last = window.last;
    const auto end = [&](bool stop) __attribute__((always_inline))
    {
        return StepsEnd{.ip = ip, .top = regs.top, .stop = stop};
    };
    // The step at ip leaves its word to its handler, as the plain case
    // would: the fast run stops there.
    const auto toHandler = [&]() __attribute__((always_inline)) { return end(true); };
    // The step at ip leaves its word to the plain case.
    const auto miss = [&](FastOp & f) __attribute__((always_inline))
    {
        if (++f.misses >= kMostMisses) f.kind = static_cast<std::uint8_t>(FastKind::plain);
        return end(false);
    };
    // The jump of the step at ip to word `to`: a jump back runs the loop's
    // trace when it has one. False where the fast run stops.
    const auto jump = [&](std::int32_t to) __attribute__((always_inline))
    {
        if (to > ip) {
            ip = to;
            return true;
        }
        if (!window.skipTrace(to)) {
            std::int32_t top = regs.top;
            to = loopTrace(rc, top, window, to, ip, interrupt);
            regs.top = top;
            TALMA_ASSERT(to >= window.first);
        }
        ip = to;
        return *interrupt == 0;
    };
    // The push of a block that the step's word pushes as it is, with one
    // more reference: false where the plain case decides.
    const auto pushBlock = [&](const FastOp& f, Handle h) __attribute__((always_inline))
    {
        if (f.words != 2 || h + 2 > regs.areaWords || !regs.push(h)) return false;
        ++regs.w[h + 2];
        ip += 2;
        return true;
    };
    // The arithmetic or compare of a push x on the top, and the store after
    // it; x pushed and the arithmetic on numbers after it where a block lies
    // on the top, as the plain case does them.
    const auto onTop = [&](const FastOp& f, Handle x, auto sub, bool compare) __attribute__((always_inline))
    {
        if (x < 0 && onTopOf(regs, x, sub, compare)) {
            const bool stored = (f.flags & planFlag::kThenStore) != 0 && storeTopOf(rc, regs, f.target);
            ip += stored ? 5 : 3;
            return true;
        }
        if (x > 0 || regs.top < 0 || regs.entries[regs.top] <= 0 || !regs.push(x)) return false;
        // The arithmetic runs where it lies before the window's last word.
        const bool inside = ip + 2 < last;
        ip += 2;
        if (!compare && inside && numbersArithOf(rc, regs, sub())) {
            ip += (f.flags & planFlag::kThenStore) != 0 && storeTopOf(rc, regs, f.target) ? 3 : 1;
        }
        return true;
    };
    // The variable of a step that pushes one: its value onto the top, a
    // block pushed as it is; false where the plain case decides.
    const auto onTopVar = [&](const FastOp& f, auto sub, bool compare) __attribute__((always_inline))
    {
        const std::int32_t* const place = regs.variable(static_cast<std::int16_t>(f.value), regs.top);
        if (place == nullptr) return false;
        return *place > 0 ? pushBlock(f, *place) : onTop(f, *place, sub, compare);
    };
    // The idiom of a push whose first operand is x: taken, left to the
    // plain case, or taken with the fast run stopping after it.
    enum class Taken : std::uint8_t { yes, no, stop };
    // The jump of a compare-and-jump idiom on its comparison's truth: past
    // its words, or to its target.
    const auto jumpOn = [&](const FastOp& f, bool truth) __attribute__((always_inline))
    {
        if (truth != ((f.flags & planFlag::kOnTrue) != 0)) {
            ip += f.words;
            return Taken::yes;
        }
        const std::int32_t at = ip;
        jump(f.target + base);
        // As the plain case: stopped for the interrupt where the trace (if
        // any) went on at or before the idiom.
        return ip <= at && *interrupt != 0 ? Taken::stop : Taken::yes;
    };
    const auto idiomStep = [&](const FastOp& f, Handle x) __attribute__((always_inline))
    {
        bool truth = false;
        const IdiomDone done = x < 0 ? idiomOf(regs, f, x, truth) : IdiomDone::no;
        if (done == IdiomDone::no) return Taken::no;
        if (done == IdiomDone::stored) {
            ip += f.words;
            return Taken::yes;
        }
        return jumpOn(f, truth);
    };
    // The compare-and-jump of a push of a block `left` with a literal the
    // loop made or a variable's value: the two string blocks compared as
    // they lie, nothing pushed and no reference taken. no for other values.
    const auto stringJump = [&](const FastOp& f, Handle left) __attribute__((always_inline))
    {
        Handle right = kNullHandle;
        if (!stringRight(regs, window, f, right)) return Taken::no;
        bool truth = false;
        if (!d80comparestringblocks(rc, left, right, f.compare, truth)) return Taken::no;
        return jumpOn(f, truth);
    };
    const auto bySub = [&ops, &ip, base] { return ops[ip - base].compare; };
    using Add = std::integral_constant<std::uint8_t, opSub(Op::ArithAdd)>;
    using Sub = std::integral_constant<std::uint8_t, opSub(Op::ArithSub)>;
    using Mul = std::integral_constant<std::uint8_t, opSub(Op::ArithMul)>;
    const std::int32_t* place = nullptr;
    while (ip < last) {
        FastOp& f = ops[ip - base];
        switch (static_cast<FastKind>(f.kind)) {
        case FastKind::undecoded:
        case FastKind::plain: return end(false);
        case FastKind::stop:
        case FastKind::namedCall: return end(true);
        case FastKind::pushInt:
            if (!regs.push(f.value)) return toHandler();
            ip += 2;
            continue;
        case FastKind::pushVar: {
            place = regs.variable(static_cast<std::int16_t>(f.value), regs.top);
            if (place == nullptr) return miss(f);
            if (*place > 0) {
                if (!pushBlock(f, *place)) return miss(f);
                continue;
            }
            if (!regs.push(*place)) return miss(f);
            ip += 2;
            continue;
        }
        case FastKind::intAdd:
            if (!onTop(f, f.value, Add{}, false)) return miss(f);
            continue;
        case FastKind::intSub:
            if (!onTop(f, f.value, Sub{}, false)) return miss(f);
            continue;
        case FastKind::intMul:
            if (!onTop(f, f.value, Mul{}, false)) return miss(f);
            continue;
        case FastKind::intArith:
            if (!onTop(f, f.value, bySub, false)) return miss(f);
            continue;
        case FastKind::intCompare:
            if (!onTop(f, f.value, bySub, true)) return miss(f);
            continue;
        case FastKind::varAdd:
            if (!onTopVar(f, Add{}, false)) return miss(f);
            continue;
        case FastKind::varSub:
            if (!onTopVar(f, Sub{}, false)) return miss(f);
            continue;
        case FastKind::varMul:
            if (!onTopVar(f, Mul{}, false)) return miss(f);
            continue;
        case FastKind::varArith:
            if (!onTopVar(f, bySub, false)) return miss(f);
            continue;
        case FastKind::varCompare:
            if (!onTopVar(f, bySub, true)) return miss(f);
            continue;
        case FastKind::idiomInt:
        case FastKind::idiomVar: {
            const bool fromVariable = f.kind == static_cast<std::uint8_t>(FastKind::idiomVar);
            Taken taken = Taken::no;
            if (!fromVariable) {
                taken = idiomStep(f, f.value);
            } else if (place = regs.variable(static_cast<std::int16_t>(f.value), regs.top);
                       place == nullptr) {
                return miss(f);
            } else if (*place <= 0) {
                taken = idiomStep(f, *place);
            } else if (f.idiom == static_cast<std::uint8_t>(Idiom::Kind::compare) &&
                       (f.flags & planFlag::kRightVariable) != 0) {
                // Two variables' strings compared.
                taken = stringJump(f, *place);
            }
            if (taken == Taken::no) return miss(f);
            if (taken == Taken::stop) return end(true);
            continue;
        }
        case FastKind::stringIdiom: {
            // A variable compared with a string literal and jumped on; its
            // value pushed (a block with one more reference) otherwise.
            place = regs.variable(static_cast<std::int16_t>(f.value), regs.top);
            if (place == nullptr) return miss(f);
            const Handle h = *place;
            if (h > 0) {
                const Taken taken = stringJump(f, h);
                if (taken == Taken::stop) return end(true);
                if (taken == Taken::yes) continue;
                if (h + 2 > regs.areaWords) return miss(f);
            }
            if (!regs.push(h)) return miss(f);
            if (h > 0) ++regs.w[h + 2];
            ip += 2;
            continue;
        }
        case FastKind::storeVar:
            if (!storeTopOf(rc, regs, f.target)) return toHandler();
            ip += 2;
            continue;
        case FastKind::callBegin:
            if (!beginCall(rc, regs)) return toHandler();
            ++ip;
            continue;
        case FastKind::argVal:
            if (!countArgument(rc, regs)) return toHandler();
            ++ip;
            continue;
        case FastKind::jumpGo:
            if (!jump(f.target + base)) return end(true);
            continue;
        case FastKind::jumpIf: {
            bool truth = false;
            if (!popTruth(regs, truth)) return toHandler();
            if (truth != ((f.flags & planFlag::kOnTrue) != 0)) {
                ip += 2;
            } else if (!jump(f.target + base)) {
                return end(true);
            }
            continue;
        }
        case FastKind::literal:
            if (!pushMadeLiteral(regs, window, ip)) return toHandler();
            ip += 2;
            continue;
        case FastKind::topArith:
        case FastKind::topCompare:
            if (!topTwoStep(rc, regs, f.compare, f.kind == static_cast<std::uint8_t>(FastKind::topCompare))) {
                return toHandler();
            }
            ++ip;
            continue;
        case FastKind::strFunc: {
            Handle* const target = (f.flags & planFlag::kThenStore) != 0
                                       ? regs.variable(f.target, regs.top - storedBeneath(f.compare))
                                       : nullptr;
            const std::int32_t words = strFuncStep(rc, regs, f.compare, target);
            if (words == 0) return toHandler();
            ip += words;
            continue;
        }
        case FastKind::element:
            if (f.words != 0 &&
                elementStepInPlace(rc, regs, window.code + 2 * static_cast<std::size_t>(ip - 1), f.target)) {
                ip += f.words;
                continue;
            }
            if (!elementStep(regs, f.target)) return toHandler();
            ip += 2;
            continue;
        case FastKind::storeElem:
            if (!storeElemStep(rc, regs, f.target)) return toHandler();
            ip += 2;
            continue;
        case FastKind::reference: {
            const std::int32_t next = refStep(rc, regs, window, ip);
            if (next == 0) return toHandler();
            ip = next;
            continue;
        }
        case FastKind::logic:
            if (!logicStep(regs, f.compare)) return toHandler();
            ++ip;
            continue;
        case FastKind::constant:
            if (!regs.push(f.value)) return toHandler();
            ++ip;
            continue;
        case FastKind::isNull:
            if (!isNullStep(regs)) return toHandler();
            ++ip;
            continue;
        case FastKind::negate:
            if (!negateStep(regs, f.compare != 0)) return toHandler();
            ++ip;
            continue;
        case FastKind::dup:
            if (!dupStep(regs)) return toHandler();
            ++ip;
            continue;
        }
        __builtin_unreachable(); // every kind has its case
    }
    return end(false);
}

// Runs plain cases from ip on; returns the ip of the first instruction it
// did not execute. It returns at once while the interrupt byte is set, and
// looks at it again after every jump back. The two idioms of every counting
// loop execute as one step each when their values are integers: an
// assignment v := a + b or a - b (two operand pushes, the arithmetic, the
// store) and a conditional jump on a comparison (two operand pushes, the
// compare, the jump). A jump back runs the loop's trace when it has one.
[[gnu::always_inline]] inline std::int32_t plainRun(RunContext& rc, Registers& regs, CodeWindow& window,
                                                    std::int32_t ip, const volatile std::uint8_t* interrupt)
{
    // A jump back to `to` from the step at ip. The lambdas here are inlined:
    // a call would take the address of the registers and of ip.
    const auto jumpBack = [&](std::int32_t to) __attribute__((always_inline))
    {
        if (!window.skipTrace(to)) {
            std::int32_t top = regs.top;
            to = loopTrace(rc, top, window, to, ip, interrupt);
            regs.top = top;
            // The trace goes on at one of its body's instructions or at a
            // jump target: inside the window, as the loop below takes for
            // granted.
            TALMA_ASSERT(to >= window.first);
        }
        return to;
    };
    // An out-of-line step works on the value stack as the run context holds
    // it: the fast run's top goes there first and comes back after it, so
    // that the fast run's registers never have their address taken.
    const auto outOfLine = [&](auto step) __attribute__((always_inline))
    {
        regs.store(rc);
        const bool done = step();
        regs.top = rc.valueStack.top;
        return done;
    };
    const unsigned char* const code = window.code;
    // The memo stays the window's while the fast run runs.
    PushPlan* const plans = window.memo->pushPlans.data();
    const std::int32_t first = window.first;
    const std::int32_t last = window.last;
    const std::int32_t base = window.base;
    // The jump of a compare-and-jump idiom planned for the push at ip, on the
    // comparison's truth: past the idiom's words, or to its target.
    const auto jumpOn = [&](const PushPlan& plan, bool truth) __attribute__((always_inline))
    {
        if (truth != ((plan.flags & planFlag::kOnTrue) != 0)) {
            ip += plan.words;
        } else {
            const std::int32_t to = plan.target + base;
            ip = to <= ip ? jumpBack(to) : to;
        }
    };
    // The idiom planned for the push at ip, its first operand `left` an
    // integer: as the pushes and the instructions after them give one by
    // one. False, changing nothing, where the values take the general way.
    const auto idiomStep = [&](const PushPlan& plan, Handle left) __attribute__((always_inline))
    {
        bool truth = false;
        switch (idiomOf(regs, plan, left, truth)) {
        case IdiomDone::no: return false;
        case IdiomDone::stored: ip += plan.words; return true;
        case IdiomDone::compared: jumpOn(plan, truth); return true;
        }
        return false;
    };
    // The compare-and-jump planned for the push at ip of a block `left`: the
    // two string blocks (the second a variable's, or a literal the loop has
    // made) compared as they lie, nothing pushed and no reference taken.
    // False, changing nothing, for any other operands.
    const auto stringIdiomStep = [&](const PushPlan& plan, Handle left) __attribute__((always_inline))
    {
        Handle right = kNullHandle;
        if (!stringRight(regs, window, plan, right)) return false;
        bool truth = false;
        if (!d80comparestringblocks(rc, left, right, plan.compare, truth)) return false;
        jumpOn(plan, truth);
        return true;
    };
    const auto storeTop = [&](std::int16_t n) __attribute__((always_inline))
    {
        return storeTopOf(rc, regs, n);
    };
    const auto numbersArith = [&](std::uint8_t subop) __attribute__((always_inline))
    {
        return numbersArithOf(rc, regs, subop);
    };
    // After a push: the arithmetic on numbers at `next` (with `available`
    // words from there to the window's end) and a Store.Var after it; the
    // words of those it executed.
    const auto arithThenStore = [&](const unsigned char* next, std::int32_t available)
        __attribute__((always_inline))
    {
        if (available < 2 || next[0] != opGroup(OpGroup::Arith) || !numbersArith(next[1])) return 0;
        return available >= 3 && codeWord(next + 2) == op(Op::StoreVar) &&
                       storeTop(static_cast<std::int16_t>(codeWord(next + 4)))
                   ? 3
                   : 1;
    };
    // Every case has at least one word after its instruction inside the
    // window: first <= ip < last. Every step goes forward or jumps to a
    // target of at least 1 (word base + 1, the window's first), so only the
    // window's end is checked after the entry. The interrupt byte is looked
    // at on entry and after every jump back, since straight code between two
    // of them never runs past the window's end; once it is set the run stops
    // at the instruction the jump leads to.
    FastOp* const ops = window.memo->fastOps.data();
    TALMA_ASSERT(window.memo->fastOps.size() == static_cast<std::size_t>(last - base + 1));
    if (ip < first || *interrupt != 0) return ip;
    while (ip < last) {
        // The word's decoded steps first, as far as they go; the plain case
        // where the word has none or its step leaves it to the case.
        if (FastOp& f = ops[ip - base]; f.kind != static_cast<std::uint8_t>(FastKind::plain)) {
            if (f.kind == static_cast<std::uint8_t>(FastKind::undecoded)) {
                f = decodeFastOp(code + 2 * static_cast<std::size_t>(ip - 1), ip, last - ip + 1);
                continue;
            }
            const StepsEnd end = runSteps(rc, regs, window, ip, interrupt);
            ip = end.ip;
            regs.top = end.top;
            if (end.stop) return ip;
            if (ip >= last) break;
            if (ops[ip - base].kind == static_cast<std::uint8_t>(FastKind::undecoded)) continue;
        }
        const unsigned char* const p = code + 2 * static_cast<std::size_t>(ip - 1);
        const std::uint16_t instruction = codeWord(p);
        const auto n = static_cast<std::int16_t>(codeWord(p + 2));

        Handle left = kNullHandle;
        std::int32_t leftWords = 2;
        bool leftNumber = false;
        const PlainCase kind = d60plaincase(instruction);
        // Every case has its label: the table holds nothing else, so the
        // switch needs no range check.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch-enum"
        switch (kind) {
        case PlainCase::stop: return ip;
        case PlainCase::loadVar: {
            const std::int32_t* const place = regs.variable(n, regs.top);
            if (place == nullptr) return ip;
            left = *place;
            if (left > 0) {
                std::int32_t words = 0;
                if (assignmentWords(p, last - ip + 1) &&
                    outOfLine([&] { return numberInPlace(rc, p, last - ip + 1, words); })) {
                    ip += words;
                    continue;
                }
                // A string compared with a literal or a variable, and the
                // jump on it (the compare's group at word ip + 4 looked at
                // first, so that other pushes read no plan).
                if (last - ip + 1 >= 7 && p[8] == opGroup(OpGroup::Compare)) {
                    const PushPlan& plan = pushPlan(plans, p, ip, last - ip + 1, instruction);
                    if (const std::int32_t at = ip;
                        plan.idiom == static_cast<std::uint8_t>(Idiom::Kind::compare) &&
                        (plan.flags & (planFlag::kRightString | planFlag::kRightVariable)) != 0 &&
                        stringIdiomStep(plan, left)) {
                        if (ip <= at && *interrupt != 0) return ip; // a jump back
                        continue;
                    }
                }
                // A block: pushed with one more reference.
                if (left + 2 > regs.areaWords || !regs.push(left)) return ip;
                ++regs.w[left + 2];
                ip += 2;
                continue;
            }
            break;
        }
        case PlainCase::loadInt: left = n - kImmediateOffset; break;
        case PlainCase::loadNumber:
            // Only the start of a comparison with an integer; the handler
            // pushes the number otherwise.
            if (last - ip < 5) return ip;
            if (Handle number = kNullHandle; integralNumber(p, number)) {
                left = number;
            } else {
                return ip;
            }
            leftWords = 6;
            leftNumber = true;
            break;
        case PlainCase::loadElem:
            if (!elementStep(regs, n)) return ip;
            ip += 2;
            continue;
        case PlainCase::storeVar:
            if (!storeTop(n)) return ip;
            ip += 2;
            continue;
        case PlainCase::storeElem:
            if (!storeElemStep(rc, regs, n)) return ip;
            ip += 2;
            continue;
        case PlainCase::jumpGo:
            if (n < 1) return ip;
            if (n + base > ip) {
                ip = n + base;
                continue;
            }
            ip = jumpBack(n + base);
            if (*interrupt != 0) return ip;
            continue;
        case PlainCase::jumpIf: {
            // A block's release, and a target below 1, take the handler.
            bool truth = false;
            if (n < 1 || !popTruth(regs, truth)) return ip;
            if (truth != (instruction == op(Op::JumpIfTrue) || instruction == op(Op::ControlIfTrue))) {
                ip += 2;
            } else if (n + base > ip) {
                ip = n + base;
            } else {
                ip = jumpBack(n + base);
                if (*interrupt != 0) return ip;
            }
            continue;
        }
        case PlainCase::loadLit:
        case PlainCase::loadChars:
            if (!pushMadeLiteral(regs, window, ip)) return ip;
            ip += 2;
            continue;
        case PlainCase::strFunc: {
            const bool takesStore = p[1] == opSub(Op::StrFuncConcat) || p[1] == opSub(Op::StrFuncSubstr);
            const std::int32_t words = strFuncStep(
                rc, regs, p[1], takesStore ? storeTarget(regs, p, ip, last, storedBeneath(p[1])) : nullptr);
            if (words == 0) return ip;
            ip += words;
            continue;
        }
        case PlainCase::call:
            if (p[1] == opSub(Op::CallArgVal)) {
                if (!countArgument(rc, regs)) return ip;
                ++ip;
                continue;
            }
            if (!beginCall(rc, regs)) return ip;
            ++ip;
            continue;
        case PlainCase::loadRef: {
            const std::int32_t next = refStep(rc, regs, window, ip);
            if (next == 0) return ip;
            ip = next;
            continue;
        }
        case PlainCase::arith:
        case PlainCase::compare:
            if (!topTwoStep(rc, regs, p[1], kind == PlainCase::compare)) return ip;
            ++ip;
            continue;
        case PlainCase::logic:
            if (!logicStep(regs, p[1])) return ip;
            ++ip;
            continue;
        case PlainCase::loadConst:
            if (!regs.push(constantOf(instruction))) return ip;
            ++ip;
            continue;
        case PlainCase::isNull:
            if (!isNullStep(regs)) return ip;
            ++ip;
            continue;
        case PlainCase::negate:
            if (!negateStep(regs, instruction == op(Op::NumFuncNeg))) return ip;
            ++ip;
            continue;
        case PlainCase::dup:
            if (!dupStep(regs)) return ip;
            ++ip;
            continue;
        default: __builtin_unreachable(); // the table holds cases only
        }
#pragma GCC diagnostic pop

        // An operand push: taken by the arithmetic or compare after it, the
        // start of an idiom, or pushed alone.
        const std::int32_t available = last - ip + 1; // words from ip to the window's end
        if (!leftNumber) {
            const PushPlan& plan = pushPlan(plans, p, ip, available, instruction);
            if ((plan.flags & planFlag::kOnTop) != 0) {
                if (operandOnTop(regs, p + 4, left)) {
                    // The store after it as well, as one step.
                    const bool stored = (plan.flags & planFlag::kThenStore) != 0 &&
                                        storeTop(static_cast<std::int16_t>(codeWord(p + 8)));
                    ip += stored ? 5 : 3;
                    continue;
                }
                if (regs.top >= 0 && regs.entries[regs.top] > 0) {
                    // Onto a block: pushed, and taken by the arithmetic after it.
                    if (!regs.push(left)) return ip;
                    ip += 2 + arithThenStore(p + 4, available - 2);
                    continue;
                }
            }
            if (const std::int32_t at = ip;
                (plan.flags & planFlag::kIdiom) != 0 && left < 0 && idiomStep(plan, left)) {
                if (ip <= at && *interrupt != 0) return ip; // a jump back
                continue;
            }
            if ((plan.flags & planFlag::kInPlace) != 0) {
                // x := v + x or v * x, v holding a number.
                std::int32_t words = 0;
                if (outOfLine([&] { return numberInPlace(rc, p, available, words); })) {
                    ip += words;
                    continue;
                }
            }
            if (!regs.push(left)) return ip;
            ip += 2;
            continue;
        }
        // A number literal (leftWords 6): only the start of a comparison
        // with an integer; its handler pushes the number otherwise.
        Handle right = kNullHandle;
        PlainOperand o;
        const std::uint8_t nextGroup = available > leftWords ? p[2 * leftWords] : 0xFF;
        if (available >= leftWords + 5 &&
            (nextGroup == opGroup(OpGroup::Load) || nextGroup == opGroup(OpGroup::Jump)) &&
            regs.operand(p + 2 * leftWords, available - leftWords, right, o) && right < 0 &&
            available >= leftWords + o.words + 3) {
            const Idiom i = idiom(p + 2 * (leftWords + o.words));
            if (i.kind == Idiom::Kind::compare) {
                if (compareIntegers(i.compare, d70intvalue(left), d70intvalue(right)) != i.onTrue) {
                    ip += leftWords + o.words + 3;
                } else {
                    if (i.target + base > ip) {
                        ip = i.target + base;
                        continue;
                    }
                    ip = jumpBack(i.target + base);
                    if (*interrupt != 0) return ip;
                }
                continue;
            }
        }
        return ip;
    }
    return ip;
}

// The fast run is entered only at an instruction it executes.
[[gnu::always_inline]] inline bool mayRunFast(const CodeWindow& window, std::int32_t ip)
{
    if (ip < window.first || ip > window.last) return true; // the fast run stops there at once
    const unsigned char* const p = window.code + 2 * static_cast<std::size_t>(ip - 1);
    const std::uint16_t word = codeWord(p);
    if (madeOncePush(word)) return window.madeLiteral(ip) != kNullHandle;
    if (word == op(Op::LoadRef)) {
        return window.plannedRead(ip) || (ip + 2 <= window.last && codeWord(p + 4) == op(Op::CallArgRef));
    }
    return d60plainstart(word);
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
    case opSub(Op::JumpGo):
    case opSub(Op::JumpIfTrue):
    case opSub(Op::JumpIfFalse): {
        if (ip + 1 > window.last) {
            d72rterror(msg::kBadCode, ec, rc);
            return;
        }
        bool jump = true;
        if (subop != opSub(Op::JumpGo)) {
            const bool truth = d72popbool(rc);
            jump = subop == opSub(Op::JumpIfTrue) ? truth : !truth;
        }
        if (jump) {
            d60jumpto(ec, rc, d60codeword(window.code, ip + 1));
        } else {
            rc.ip = ip + 1;
        }
        return;
    }
    case opSub(Op::JumpNull): d72pushnull(ec, rc); return;
    case opSub(Op::JumpInt):
        if (ip + 1 > window.last) {
            d72rterror(msg::kBadCode, ec, rc);
            return;
        }
        rc.ip = ip + 1;
        d72pushint(ec, rc, d60codeword(window.code, ip + 1));
        return;
    case opSub(Op::JumpInt2):
        if (ip + 2 > window.last) {
            d72rterror(msg::kBadCode, ec, rc);
            return;
        }
        rc.ip = ip + 2;
        if (d72pushint(ec, rc, d60codeword(window.code, ip + 1))) {
            d72pushint(ec, rc, d60codeword(window.code, ip + 2));
        }
        return;
    default:
        // Compiled code never holds another jump; a damaged module ends its
        // run instead of the process.
        d60unknownop(opGroup(OpGroup::Jump), subop, ec, rc);
        return;
    }
}

// The byte an interrupt sets, or `fallback` without one.
[[gnu::always_inline]] inline volatile std::uint8_t* interruptByte(const ExecContext& ec,
                                                                   volatile std::uint8_t& fallback)
{
    return ec.commonState != nullptr && ec.commonState->interruptFlag != nullptr
               ? ec.commonState->interruptFlag
               : &fallback;
}

// The tries of a named call's step (FastKind::namedCall) to run its routine
// as a leaf call: `misses` counts the tries that failed in a row, and after
// kLeafFailures of them the step waits `value` calls before it tries once
// more, a wait (`right`) that doubles with every failed try after that,
// from kFirstLeafWait up to kLongestLeafWait. A routine whose runs fail only
// now and then, or only while the calls it makes have no memo yet, is so
// tried again; one that is no leaf never is (kLeafNever).
constexpr std::uint8_t kLeafNever = 255;
constexpr std::int32_t kFirstLeafWait = 16;
constexpr std::int32_t kLongestLeafWait = 1 << 16;

[[gnu::always_inline]] inline bool leafTry(FastOp& step)
{
    if (step.misses < kLeafFailures) [[likely]]
        return true;
    if (step.misses == kLeafNever) return false;
    if (step.value > 0) {
        --step.value;
        return false;
    }
    step.misses = kLeafFailures - 1;
    return true;
}

void leafFailed(FastOp& step)
{
    if (++step.misses < kLeafFailures) return;
    step.right = std::clamp(2 * step.right, kFirstLeafWait, kLongestLeafWait);
    step.value = step.right;
}

bool leafCall(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop, const Name18& name,
              FastOp& step, const LeafCall* outer = nullptr);

// The call by name at ip, a Load.String inside the window where the run of
// the leaf call `outer` stopped: its routine run nested in the same way
// (leafCall), rc.ip past the call as the loop leaves it after the call
// instruction. False, rc.ip as it was, where it does not run so, or where an
// interrupt or a pending exception would be seen after it: the outer call is
// undone then, and made as any other.
bool nestedCall(ExecContext& ec, RunContext& rc, CodeCache& cache, const CodeWindow& window, std::int32_t ip,
                const volatile std::uint8_t* interrupt, const LeafCall& outer)
{
    if (ip + 2 > window.last) return false;
    FastOp& step = window.memo->fastOps[static_cast<std::size_t>(ip - window.base)];
    if (step.kind == static_cast<std::uint8_t>(FastKind::undecoded)) {
        step = decodeFastOp(window.code + 2 * static_cast<std::size_t>(ip - 1), ip, window.last - ip + 1);
    }
    if (step.kind != static_cast<std::uint8_t>(FastKind::namedCall) || !leafTry(step)) return false;
    const unsigned char* const p = window.code + 2 * static_cast<std::size_t>(ip - 1);
    Name18 name;
    if (!window.codeName(cache, rc, ip, d60codeword(window.code, ip + 1), name)) return false;
    const std::int32_t before = rc.ip;
    rc.ip = ip + 2;
    if (!leafCall(ec, rc, cache, p[5], name, step, &outer) || *interrupt != 0 || rc.pendingWhenever != 0) {
        rc.ip = before;
        return false;
    }
    ++rc.ip;
    return true;
}

// A call of a leaf routine run in its caller's fast run (d65leafenter),
// rc.ip on the call instruction, `step` the call's step, which counts its
// tries (leafTry): the callee's fast run from its entry to its RETURN or
// ENDBLOCK, the calls by name it makes run nested (nestedCall). False,
// having changed nothing, where the site knows no leaf or the run stops
// anywhere else; the call is then made as any other.
[[gnu::noinline]] bool leafCall(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop,
                                const Name18& name, FastOp& step, const LeafCall* outer)
{
    LeafCall call;
    switch (d65leafenter(ec, rc, cache, subop, name, call, outer)) {
    case LeafEntry::entered: break;
    case LeafEntry::notNow: return false;
    case LeafEntry::never: step.misses = kLeafNever; return false;
    }
    volatile std::uint8_t none = 0;
    volatile std::uint8_t* const interrupt = interruptByte(ec, none);
    // As the run of every routine starts (startRun).
    *interrupt = 0;
    rc.inWheneverHandler = 0;
    // The callee's window: on code the run made current, as any routine's
    // run takes it; else only where the code has its memo.
    const std::uint32_t epoch = cache.memoEpoch;
    CodeWindow window;
    if (call.moved) {
        window.take(rc, cache);
    } else if (!window.takeFound(rc, cache)) {
        d65leafend(ec, rc, cache, call, 0);
        return false;
    }
    // The decoded steps alone, as far as they go; the plain cases only where
    // one of them is asked for, since their entry costs more.
    Registers regs;
    regs.load(rc);
    FastOp* const ops = window.memo->fastOps.data();
    std::int32_t ip = rc.ip;
    std::uint16_t word = 0; // where the run stopped, 0 outside the code or for an interrupt
    for (;;) {
        bool stopped = false;
        while (ip >= window.first && ip < window.last) {
            FastOp& f = ops[ip - window.base];
            if (f.kind == static_cast<std::uint8_t>(FastKind::undecoded)) {
                f = decodeFastOp(window.code + 2 * static_cast<std::size_t>(ip - 1), ip,
                                 window.last - ip + 1);
                continue;
            }
            const StepsEnd end = runSteps(rc, regs, window, ip, interrupt);
            regs.top = end.top;
            ip = end.ip;
            stopped = end.stop;
            if (stopped || ip >= window.last ||
                ops[ip - window.base].kind != static_cast<std::uint8_t>(FastKind::undecoded)) {
                break;
            }
        }
        regs.store(rc);
        if (!stopped && ip >= window.first && ip < window.last) ip = fastRun(rc, window, ip, interrupt);
        word = 0;
        if (ip >= window.first && ip <= window.last && *interrupt == 0) {
            word = codeWord(window.code + 2 * static_cast<std::size_t>(ip - 1));
        }
        if (word != op(Op::LoadString) || !nestedCall(ec, rc, cache, window, ip, interrupt, call)) break;
        ip = rc.ip;
        regs.load(rc);
    }
    const bool ended = d65leafend(ec, rc, cache, call, word);
    // A memo given to the callee may have taken the caller's, and the step
    // with it.
    if (cache.memoEpoch == epoch) {
        if (ended) {
            step.misses = 0;
        } else {
            leafFailed(step);
        }
    }
    return ended;
}

// Load.String n right before a call that pops only the routine's name: the
// call with the name read from the string table, without making the string.
// False, having done nothing, for any other pair.
// The pair's step in the window's memo counts its tries to run a leaf
// routine in the fast run.
bool namedCall(ExecContext& ec, RunContext& rc, CodeCache& cache, const CodeWindow& window, std::int32_t ip,
               FastOp* step = nullptr)
{
    if (ip + 2 > window.last) return false;
    const unsigned char* const p = window.code + 2 * static_cast<std::size_t>(ip - 1);
    if (p[4] != opGroup(OpGroup::Call)) return false;
    Name18 name;
    if (!window.codeName(cache, rc, ip, d60codeword(window.code, ip + 1), name)) return false;
    rc.ip = ip + 2;
    if (step != nullptr && leafTry(*step) && leafCall(ec, rc, cache, p[5], name, *step)) {
        return true;
    }
    if (d65callnamed(ec, rc, cache, p[5], name)) return true;
    rc.ip = ip;
    return false;
}

// Load.Ref n right before a system call: the call with the reference passed
// beside the value stack (d65stmtsyscallref), without making its block.
// False, having done nothing, for any other pair.
bool refIntoSysCall(ExecContext& ec, RunContext& rc, CodeCache& cache, const CodeWindow& window,
                    std::int32_t ip)
{
    if (ip + 2 > window.last) return false;
    const unsigned char* const p = window.code + 2 * static_cast<std::size_t>(ip - 1);
    if (p[4] != opGroup(OpGroup::SysCall)) return false;
    return d65stmtsyscallref(ec, rc, cache, ip, d60codeword(window.code, ip + 1), p[5]);
}

// Load.Ref n starting the host variables of an SQL statement with INTO
// whose text is in a variable or a literal the loop has made: the statement
// with the host variables passed beside the value stack
// (d83execpushedhostvars), without making their reference blocks. False,
// having done nothing, otherwise.
bool refsIntoSql(ExecContext& ec, RunContext& rc, const CodeWindow& window, std::int32_t ip)
{
    std::int32_t& noSql = window.noSqlRef(ip);
    if (noSql == ip) return false;
    PushedHostVars vars;
    if (!d83matchpushedhostvars(window.code, window.last, ip, vars)) {
        noSql = ip;
        return false;
    }
    const Handle literal = vars.textInVariable ? kNullHandle : window.madeLiteral(vars.textIp);
    return (vars.textInVariable || literal != kNullHandle) && d83execpushedhostvars(ec, rc, vars, literal);
}

// The instructions the loop runs itself, where their operands allow: jumps,
// a routine's name right before its call, the references, numbers and
// strings it passes on or makes once, system values, and the ends of a
// routine or block. False, having done nothing, where the handler runs the
// instruction.
[[gnu::always_inline]] inline bool loopCase(ExecContext& ec, RunContext& rc, CodeCache& cache,
                                            CodeWindow& window, std::int32_t ip, std::uint8_t group,
                                            std::uint8_t subop, bool single)
{
    switch (static_cast<OpGroup>(group)) {
    case OpGroup::Jump: jumpGroup(ec, rc, window, subop); return true;
    case OpGroup::Control:
        if (subop == opSub(Op::ControlEndBlock)) {
            // The end of the routine or block: this loop ends after it.
            rc.running = 0;
            return true;
        }
        if (subop == opSub(Op::ControlReturn)) {
            d65stmtreturn(ec, rc);
            return true;
        }
        return false;
    case OpGroup::Load:
        switch (subop) {
        // The call after the routine's name.
        case opSub(Op::LoadString):
            return namedCall(ec, rc, cache, window, ip,
                             &window.memo->fastOps[static_cast<std::size_t>(ip - window.base)]) ||
                   window.pushString(ec, rc, cache, ip, subop);
        case opSub(Op::LoadLit): return window.pushString(ec, rc, cache, ip, subop);
        // The two characters' string, made once.
        case opSub(Op::LoadChars): return window.pushChars(ec, rc, ip);
        // The number literal, made once.
        case opSub(Op::LoadNumber): return window.pushNumber(ec, rc, ip);
        // A system value, as the SQL code after a statement.
        case opSub(Op::LoadSysValue):
            if (ip + 1 > window.last) return false;
            rc.ip = ip + 1;
            d71pushsysvalue(ec, rc, d60codeword(window.code, ip + 1) & 0xFF);
            return true;
        // The SQL statement after its host variables, the system call
        // after the reference, the argument it starts, or the dictionary
        // read or put it starts.
        case opSub(Op::LoadRef):
            return !single &&
                   (refsIntoSql(ec, rc, window, ip) || refIntoSysCall(ec, rc, cache, window, ip) ||
                    d65refintoarg(rc, window.code, window.last, ip) ||
                    d65refdictread(rc, window.code, window.last, ip, window.keyPlan(ip), *window.memo) ||
                    d65refdictput(ec, rc, window.code, window.last, ip, window.keyPlan(ip), *window.memo));
        default: return false;
        }
    default: return false;
    }
}

} // namespace

namespace {

// The literals the loops made are released when the outermost loop on the
// cache ends, however it ends.
struct LoopDepth {
    RunContext& rc;
    CodeCache& cache;
    explicit LoopDepth(RunContext& r, CodeCache& c)
        : rc(r)
        , cache(c)
    {
        ++cache.loopDepth;
    }
    LoopDepth(const LoopDepth&) = delete;
    LoopDepth& operator=(const LoopDepth&) = delete;
    ~LoopDepth()
    {
        if (--cache.loopDepth == 0) CodeWindow::dropMemos(rc, cache);
    }
};

// What follows every instruction the loop runs: the interrupt byte and a
// pending WHENEVER looked at, ip past the instruction.
[[gnu::always_inline]] inline void afterInstruction(ExecContext& ec, RunContext& rc, CodeCache& cache,
                                                    volatile std::uint8_t* interrupt)
{
    if (*interrupt != 0) d60cancel(ec);
    if (rc.pendingWhenever != 0) d60raisewhenever(ec, rc, cache);
    ++rc.ip;
}

// Where the steps alone ran to: the ip, whether the plain cases go on from
// there, and whether the loop ends there (a call made by the steps ended
// it) or its window no longer fits (a call made by the steps changed it).
struct StepsRun {
    std::int32_t ip;
    bool plain;
    bool ended = false;
    bool stale = false;
};

// The fast run of the decoded steps alone, tried first: a run that goes
// from its start to an instruction the handler executes on the steps alone
// (a routine's body up to its return, mostly) never enters the code of the
// plain cases, whose entry costs more. Its registers, as fastRun's, are
// locals of its own. A call by name that the steps reach is made here as
// the loop makes it (namedCall, then what follows every instruction), and
// the steps go on after it while the loop would.
[[gnu::noinline]] StepsRun stepsRun(ExecContext& ec, RunContext& rc, CodeCache& cache, CodeWindow& window,
                                    std::int32_t ip, volatile std::uint8_t* interrupt)
{
    if (ip < window.first || *interrupt != 0) return StepsRun{.ip = ip, .plain = false};
    Registers local;
    local.load(rc);
    for (;;) {
        const StepsEnd end = runSteps(rc, local, window, ip, interrupt);
        local.top = end.top;
        local.store(rc);
        FastOp* const step = end.ip < window.last
                                 ? &window.memo->fastOps[static_cast<std::size_t>(end.ip - window.base)]
                                 : nullptr;
        if (!end.stop || step == nullptr || step->kind != static_cast<std::uint8_t>(FastKind::namedCall) ||
            !namedCall(ec, rc, cache, window, end.ip, step)) {
            return StepsRun{.ip = end.ip, .plain = !end.stop && end.ip < window.last};
        }
        afterInstruction(ec, rc, cache, interrupt);
        if (rc.running == 0 || rc.switchPending != 0 || ec.errorFlag != 0) {
            return StepsRun{.ip = rc.ip, .plain = false, .ended = true};
        }
        if (window.stale(rc, cache)) return StepsRun{.ip = rc.ip, .plain = false, .stale = true};
        ip = rc.ip;
        if (!mayRunFast(window, ip) || ip < window.first || *interrupt != 0) {
            return StepsRun{.ip = ip, .plain = false};
        }
        local.load(rc);
    }
}

// The fast run from rc.ip, where it can start there; false where the
// interrupt it stopped for, or a call that its steps made, ends the run.
[[gnu::always_inline]] inline bool runFast(ExecContext& ec, RunContext& rc, CodeCache& cache,
                                           CodeWindow& window, volatile std::uint8_t* interrupt)
{
    while (mayRunFast(window, rc.ip)) {
        const StepsRun steps = stepsRun(ec, rc, cache, window, rc.ip, interrupt);
        if (steps.ended) return false;
        if (steps.stale) {
            // A call changed the code under the window: taken again, and
            // the fast run tried again after the call.
            window.take(rc, cache);
            continue;
        }
        rc.ip = steps.plain ? fastRun(rc, window, steps.ip, interrupt) : steps.ip;
        if (*interrupt != 0) {
            d60cancel(ec);
            if (ec.errorFlag != 0) return false;
        }
        break;
    }
    return true;
}

// The loop itself, on a window already taken: runs until running is
// cleared, SWITCH is pending or the error flag is set.
[[gnu::noinline]] void runLoop(ExecContext& ec, RunContext& rc, CodeCache& cache, CodeWindow& window,
                               volatile std::uint8_t* interrupt, bool single)
{
    LoopDepth depth{rc, cache};
    for (;;) {
        // Every change of the module or of the code area under it is seen.
        TALMA_ASSERT(!window.stale(rc, cache));
        if (!single && !runFast(ec, rc, cache, window, interrupt)) break;

        // One instruction through its handler.
        const std::int32_t ip = rc.ip;
        if (ip < window.first || ip > window.last) {
            d72rterror(msg::kBadCode, ec, rc);
            break;
        }
        const unsigned char* const word = window.code + 2 * static_cast<std::size_t>(ip - 1);
        const std::uint8_t group = word[0];
        const std::uint8_t subop = word[1];
        if (!loopCase(ec, rc, cache, window, ip, group, subop, single)) {
            d60execinstruction(ec, rc, cache, rc.ip, static_cast<std::uint16_t>(group | (subop << 8)));
        }
        afterInstruction(ec, rc, cache, interrupt);
        if (single || rc.running == 0 || rc.switchPending != 0 || ec.errorFlag != 0) break;
        if (window.stale(rc, cache)) window.take(rc, cache);
    }
}

// The start of a run: the interrupt byte cleared, running set and the
// window on the current module taken. True for a run started while SWITCH is
// pending, which executes one instruction.
[[gnu::always_inline]] inline bool startRun(RunContext& rc, CodeCache& cache, CodeWindow& window,
                                            volatile std::uint8_t* interrupt)
{
    *interrupt = 0;
    rc.running = rc.switchPending == 0 ? 1 : 0;
    rc.inWheneverHandler = 0;
    window.take(rc, cache);
    return rc.running == 0;
}

} // namespace

void d60execstatements(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    volatile std::uint8_t noInterrupt = 0;
    volatile std::uint8_t* const interrupt = interruptByte(ec, noInterrupt);
    CodeWindow window;
    const bool single = startRun(rc, cache, window, interrupt);
    runLoop(ec, rc, cache, window, interrupt, single);
}

void d60execroutine(ExecContext& ec, RunContext& rc, CodeCache& cache)
{
    volatile std::uint8_t noInterrupt = 0;
    volatile std::uint8_t* const interrupt = interruptByte(ec, noInterrupt);
    CodeWindow window;
    const bool single = startRun(rc, cache, window, interrupt);
    // Inside another loop (whose end releases what this one makes), a
    // routine that the fast run takes from its entry to its end ends here:
    // its last instruction, ENDBLOCK or RETURN, is run as the loop runs it.
    if (!single && cache.loopDepth > 0) {
        if (!runFast(ec, rc, cache, window, interrupt)) return;
        const std::int32_t ip = rc.ip;
        if (ip >= window.first && ip <= window.last) {
            const std::uint16_t word = codeWord(window.code + 2 * static_cast<std::size_t>(ip - 1));
            if (word == op(Op::ControlEndBlock) || word == op(Op::ControlReturn)) {
                loopCase(ec, rc, cache, window, ip, opGroup(OpGroup::Control),
                         static_cast<std::uint8_t>(word >> 8), false);
                afterInstruction(ec, rc, cache, interrupt);
                return;
            }
        }
    }
    runLoop(ec, rc, cache, window, interrupt, single);
}

void d60execinstruction(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t& ip,
                        std::uint16_t word)
{
    const auto group = static_cast<std::uint8_t>(word & 0xFF);
    const auto subop = static_cast<std::uint8_t>(word >> 8);
    switch (static_cast<OpGroup>(group)) {
    case OpGroup::Load: d71opload(ec, rc, cache, ip, subop); break;
    case OpGroup::Slot: d71opgroup1(ec, rc, subop); break;
    case OpGroup::Arith: d86oparith(ec, rc, subop); break;
    case OpGroup::NumFunc: d86opnumfunc(ec, rc, subop); break;
    case OpGroup::Logic: d80oplogic(ec, rc, subop); break;
    case OpGroup::Compare: d80opcompare(ec, rc, subop); break;
    case OpGroup::StrFunc: d80opstrfunc(ec, rc, subop); break;
    case OpGroup::DateTime: d86opdatetime(ec, rc, subop); break;
    case OpGroup::Control: d65stmtcontrol(ec, rc, cache, subop); break;
    case OpGroup::Store: d71opstore(ec, rc, cache, ip, subop); break;
    case OpGroup::Array: d86oparraysearch(ec, rc, subop); break;
    case OpGroup::TypeTest: d80optypetest(ec, rc, subop); break;
    case OpGroup::File: d82stmtfile(ec, rc, subop); break;
    case OpGroup::Call: d65stmtcall(ec, rc, cache, subop); break;
    case OpGroup::Release: d52opgroup16(ec, rc, cache, subop); break;
    case OpGroup::Sql: d83opsql(ec, rc, cache, subop); break;
    case OpGroup::Stmt: d60execgroup18(ec, rc, cache, subop); break;
    case OpGroup::SysCall: d65stmtsyscall(ec, rc, cache, ip, subop); break;
    // Group 19 runs in the loop itself; the forms groups (20 to 31) and
    // every group without a name go to the forms runtime.
    default: f60opform(ec, cache, rc); break;
    }
}

void d60execgroup18(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int16_t subop)
{
    switch (subop) {
    case opSub(Op::StmtGetParam): d84getparam(ec, rc); break;
    case opSub(Op::StmtSetParam): d84setparam(ec, rc, cache); break;
    case opSub(Op::StmtReport): d84stmtreport(ec, rc, cache); break;
    case opSub(Op::StmtEdit): d81stmtedit(ec, rc); break;
    case opSub(Op::StmtWinWrite): d81stmtwinwrite(ec, rc); break;
    case opSub(Op::StmtWinRead): d81stmtwinread(ec, rc); break;
    case opSub(Op::StmtQuery): d84stmtquery(ec, rc, cache); break;
    case opSub(Op::StmtEditTwo): d81stmtedittwo(ec, rc); break;
    case opSub(Op::StmtMsgSlot10):
    case opSub(Op::StmtMsgSlot11):
    case opSub(Op::StmtMsgSlot13):
    case opSub(Op::StmtMsgSlot14): d84msgslot(ec, rc, static_cast<std::uint8_t>(subop)); break;
    case opSub(Op::StmtSet): d84stmtset(ec, rc, 0); break;
    case opSub(Op::StmtSet1): d84stmtset(ec, rc, 1); break;
    case opSub(Op::StmtTraceWrite): d56stmttracewrite(ec, rc); break;
    case opSub(Op::StmtTraceOpen): d72pushbool(ec, rc, rc.traceOpen != 0); break;
    case opSub(Op::StmtSetDateTime): d84setdatetime(ec, rc); break;
    default: d60unknownop(opGroup(OpGroup::Stmt), subop, ec, rc); break;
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
        d65stmtcall(ec, rc, cache, opSub(Op::CallBegin));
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
        d65stmtcall(ec, rc, cache, opSub(Op::CallArgVal));
    }
    if (ec.errorFlag == 0) {
        const std::string_view routine = kWheneverRoutine[kind];
        if (d72pushfield(ec, rc, routine, static_cast<std::int32_t>(routine.size()))) {
            rc.inWheneverHandler = 1;
            d65stmtcall(ec, rc, cache, opSub(Op::CallProc));
        }
    }
    if (ec.messageNumber == msg::kMissingHandler) {
        ec.messageNumber = 0;
        rc.wheneverKinds = static_cast<std::uint8_t>(rc.wheneverKinds & ~(1u << kind));
    }
    if (rc.switchPending == 0) {
        rc.running = ec.errorFlag == 0 ? 1 : 0;
    }
    rc.inWheneverHandler = 0;
}
