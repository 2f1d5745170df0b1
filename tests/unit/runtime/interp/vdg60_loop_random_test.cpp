// Programs made at random from the instructions the loop runs itself (the
// loop traces, the decoded steps and the plain cases), with variables whose
// values change kind from pass to pass, calls of a function and of a
// procedure that calls the function in its turn (now and then leaf routines,
// which their calls run in the caller's fast run, the function's calls in
// the procedure's run nested), dictionary reads and
// writes, and TRY blocks around statements that may fail, each run twice:
// as made, and with a no-op pair (push null, drop it) after every
// instruction, which keeps every instruction on its handler. Both runs must
// leave the same values, stack, message and a sound heap. The programs come
// from fixed seeds, so a failure names a program that fails again.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "testkit/harness.h"
#include "vdg65_calls.h"

namespace {

using interp::Machine;

// The variables the statements change: three frame slots of the main
// module and a program variable; 7 holds an array, 605 a dictionary and 9
// a log of values stored (10 counting its elements). 604
// counts the passes of the loop and 6 those of an inner loop; statements
// read them but never store into them. The routines called have their own
// 601 and 602.
constexpr std::array<std::int32_t, 4> kStored{601, 602, 603, 5};
constexpr std::array<std::int32_t, 6> kRead{601, 602, 603, 5, 604, 6};

constexpr std::array<std::string_view, 13> kIntegers{"0",    "1",     "-1",     "2",     "3",      "7", "100",
                                                     "1000", "16383", "-16384", "32767", "-32768", "12"};
constexpr std::array<std::string_view, 7> kNumbers{"0.25", "2.5", "4", "-5", "300", "123456789012", "0.1"};
constexpr std::array<std::string_view, 6> kLiterals{"abc", "five", "empty", "ab", "num", "blank"};
constexpr std::array<std::string_view, 3> kChars{"'AB'", "'ab'", "'5 '"};
constexpr std::array<std::string_view, 6> kCompares{"eq", "ne", "lt", "le", "gt", "ge"};
constexpr std::array<std::string_view, 5> kArith{"add", "sub", "mul", "add", "sub"};

constexpr const char* kLiteralTable = "abc: .literal \"abc\"\n"
                                      "five: .literal \"5\"\n"
                                      "empty: .literal \"\"\n"
                                      "ab: .literal \"AB\"\n"
                                      "num: .literal \"12.5\"\n"
                                      "blank: .literal \"ab \"\n";

// One program in both forms: the instructions as made, and each followed by
// the no-op pair (where the flow goes on after it).
class Program {
public:
    explicit Program(std::uint32_t seed)
        : random_(seed)
    {
    }

    std::string fast;
    std::string slow;

    void make()
    {
        // Two programs in five keep to what the loop traces take: integer
        // arithmetic, compares, logic, stores of any value, LENGTH and
        // element stores and loads.
        traced_ = chance(40);
        raw(".module T P MAIN\n.frame 5\n");
        raw(kLiteralTable);
        op("load.string 1");
        op("call.uselib");
        for (const std::int32_t v : kStored) {
            if (traced_ && chance(30)) {
                // a whole number that the variable alone holds, which a
                // trace keeps as a 64-bit value while v := v ± k
                op("load.number " + std::string(pick(kNumbers)));
                op("load.int 1");
                op("arith.add");
            } else {
                anyValue(0);
            }
            op("store.var " + std::to_string(v));
        }
        for (int i = 1; i <= 5; ++i) {
            anyValue(0);
            op("load.int " + std::to_string(i));
            op("store.elem 7");
        }
        op("load.ref 605");
        op("syscall.dict 1 1");
        op("load.int 0");
        op("store.var 10");
        const std::string passes(pick(std::array<std::string_view, 5>{"1", "2", "9", "10", "40"}));
        counted("604", passes, [&] {
            const int n = 1 + below(8);
            for (int i = 0; i < n; ++i) statement(2);
        });
        op("control.endblock");
        raw(".strings ENG\n        \"LIB\" \"F\" \"Q\"\n");

        // F(n): a library function of one parameter and one local (603
        // counts its loop).
        raw(".module T LIB F\n.kind function\n.params 1\n.frame 3\n");
        raw(kLiteralTable);
        inFunction_ = true;
        callsF_ = false;
        if (chance(40)) {
            leafBody(true);
        } else {
            for (int i = 0, n = below(4); i < n; ++i) statement(1);
            if (chance(30)) {
                // a loop of its own, counted by 603
                counted("603", std::to_string(1 + below(12)), [&] { statement(1); });
            }
            anyValue(2);
            op("control.return");
        }
        raw(".strings ENG\n        \"F\"\n");

        // Q(r, v): a procedure of the program; r by reference. It calls F
        // in its turn.
        raw(".module T P Q\n.kind procedure\n.params 2\n.frame 2\n");
        raw(kLiteralTable);
        callsF_ = true;
        if (chance(40)) {
            leafBody(false);
        } else {
            for (int i = 0, n = 1 + below(3); i < n; ++i) statement(1);
            op("control.endblock");
        }
        raw(".strings ENG\n        \"LIB\" \"F\"\n");
        inFunction_ = false;
    }

private:
    std::mt19937 random_;
    int labels_ = 0;
    bool inFunction_ = false; // in F or Q
    bool callsF_ = true;      // not in F
    bool inInner_ = false;
    bool traced_ = false;

    int below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <std::size_t N> std::string_view pick(const std::array<std::string_view, N>& a)
    {
        return a[static_cast<std::size_t>(below(static_cast<int>(N)))];
    }
    std::string label() { return "l" + std::to_string(labels_++); }

    void raw(std::string_view text)
    {
        fast += text;
        slow += text;
    }
    void op(const std::string& instruction)
    {
        fast += "        " + instruction + "\n";
        slow += "        " + instruction + "\n";
        const bool ends = instruction.starts_with("control.return") ||
                          instruction.starts_with("control.endblock") || instruction.starts_with("jump.go");
        if (!ends) slow += "        jump.null\n        store.drop\n";
    }
    void at(const std::string& name) { raw(name + ":\n"); }

    std::string variableRead()
    {
        if (inFunction_) return below(2) == 0 ? "601" : "602";
        return std::to_string(kRead[static_cast<std::size_t>(below(static_cast<int>(kRead.size())))]);
    }
    std::string variableStored()
    {
        if (inFunction_) return below(2) == 0 ? "601" : "602";
        return std::to_string(kStored[static_cast<std::size_t>(below(static_cast<int>(kStored.size())))]);
    }

    // counter := 0; REPEAT body; counter := counter + 1 UNTIL counter >= passes
    template <typename Body> void counted(const std::string& counter, const std::string& passes, Body body)
    {
        op("load.int 0");
        op("store.var " + counter);
        const std::string top = label();
        at(top);
        body();
        op("load.var " + counter);
        op("load.int 1");
        op("arith.add");
        op("store.var " + counter);
        op("load.var " + counter);
        if (chance(20)) {
            op("load.number " + passes);
        } else {
            op("load.int " + passes);
        }
        op("compare.lt");
        op("jump.iftrue " + top);
    }

    // One value of any kind; mostly of the kind the operators around it take,
    // now and then of another, so that both the plain paths and the handlers'
    // conversions and errors are reached.
    void anyValue(int depth)
    {
        switch (below(3)) {
        case 0: integer(depth); break;
        case 1: text(depth); break;
        default: truth(depth); break;
        }
    }

    void leaf()
    {
        switch (below(11)) {
        case 0:
        case 1:
        case 2: op("load.var " + variableRead()); break;
        case 3:
        case 4: op("load.int " + std::string(pick(kIntegers))); break;
        case 5: op("load.number " + std::string(pick(kNumbers))); break;
        case 6: op("load.lit " + std::string(pick(kLiterals))); break;
        case 7: op("load.chars " + std::string(pick(kChars))); break;
        case 8: op(chance(50) ? "load.null" : "jump.null"); break;
        case 9: op("load.true"); break;
        default:
            // the other forms of an integer literal
            op(std::string(chance(50) ? "jump.int " : "load.int10 ") + std::string(pick(kIntegers)));
            break;
        }
    }

    // A value of the instructions that a leaf routine holds, which its calls
    // run in the caller's fast run; in Q, now and then a call of F, which
    // runs nested where F is a leaf too.
    void leafValue(int depth)
    {
        if (depth <= 0 || chance(30)) {
            leaf();
            return;
        }
        switch (below(callsF_ ? 7 : 5)) {
        case 5:
        case 6:
            op("load.int 1");
            op("call.begin");
            leafValue(depth - 1);
            op("call.argval");
            op("load.string 2");
            op("call.libfunc");
            break;
        case 0:
        case 1:
            leafValue(depth - 1);
            leafValue(depth - 1);
            op("arith." + std::string(pick(kArith)));
            break;
        case 2:
            leafValue(depth - 1);
            leafValue(depth - 1);
            op("compare." + std::string(pick(kCompares)));
            break;
        case 3:
            // divisions that leave the integers, or divide by zero, now and
            // then: where the fast run stops in the routine, its call is
            // made again as any other
            leafValue(depth - 1);
            op("load.int " + std::string(pick(std::array<std::string_view, 3>{"3", "2", "0"})));
            op(std::string(pick(std::array<std::string_view, 3>{"arith.div", "arith.mod", "arith.idiv"})));
            break;
        default:
            leafValue(depth - 1);
            if (chance(50)) {
                op("logic.not");
            } else {
                leafValue(depth - 1);
                op(chance(50) ? "logic.and" : "logic.or");
            }
            break;
        }
    }

    // A leaf routine's body: stores into its parameters, now and then under
    // an IF (in Q, mostly a call of F first), and its end.
    void leafBody(bool function)
    {
        if (callsF_ && chance(60)) {
            // v := F(x) first, before anything that may stop the run
            op("load.int 1");
            op("call.begin");
            leafValue(1);
            op("call.argval");
            op("load.string 2");
            op("call.libfunc");
            op("store.var 602");
        }
        for (int i = 0, n = below(4); i < n; ++i) {
            const bool guarded = chance(40);
            const std::string skip = label();
            if (guarded) {
                leafValue(1);
                op((chance(50) ? "jump.iffalse " : "control.iftrue ") + skip);
            }
            leafValue(2);
            op("store.var " + variableStored());
            if (guarded) at(skip);
        }
        if (function) {
            leafValue(2);
            op("control.return");
        } else {
            op("control.endblock");
        }
    }

    void integer(int depth)
    {
        if (depth <= 0 || chance(30)) {
            if (chance(85)) {
                if (chance(50)) {
                    op("load.var " + variableRead());
                } else {
                    op("load.int " + std::string(pick(kIntegers)));
                }
            } else {
                leaf();
            }
            return;
        }
        switch (below(traced_ ? 6 : 9)) {
        case 0:
        case 1:
        case 2:
            integer(depth - 1);
            integer(depth - 1);
            op("arith." + std::string(pick(kArith)));
            break;
        case 3:
            // MOD and the divisions by a divisor that is mostly not zero
            integer(depth - 1);
            op("load.int " +
               std::string(chance(90) ? pick(std::array<std::string_view, 3>{"3", "7", "-2"}) : "0"));
            op(std::string(pick(std::array<std::string_view, 3>{"arith.mod", "arith.idiv", "arith.div"})));
            break;
        case 4:
            integer(depth - 1);
            op(chance(50) ? "numfunc.neg" : "numfunc.abs");
            break;
        case 5:
            if (traced_) {
                op("load.var " + variableRead());
            } else {
                text(depth - 1);
            }
            op("strfunc.length");
            break;
        case 6:
            text(depth - 1);
            text(depth - 1);
            op("load.int " + std::string(chance(80) ? "1" : "2"));
            op("strfunc.index");
            break;
        case 7: element(depth); break;
        default: call(depth); break;
        }
    }

    void text(int depth)
    {
        if (depth <= 0 || traced_ || chance(35)) {
            switch (below(4)) {
            case 0: op("load.lit " + std::string(pick(kLiterals))); break;
            case 1: op("load.chars " + std::string(pick(kChars))); break;
            case 2: op("load.var " + variableRead()); break;
            default: leaf(); break;
            }
            return;
        }
        switch (below(3)) {
        case 0:
            // a concatenation, cut to at most 12 characters so that no
            // variable grows without bound over the passes
            text(depth - 1);
            text(depth - 1);
            op("strfunc.concat");
            op("load.int 1");
            op("load.int 12");
            op("strfunc.substr");
            break;
        case 1:
            text(depth - 1);
            op("load.int " + std::string(pick(std::array<std::string_view, 4>{"1", "2", "3", "0"})));
            op("load.int " + std::string(pick(std::array<std::string_view, 4>{"1", "2", "5", "0"})));
            op("strfunc.substr");
            break;
        default: element(depth); break;
        }
    }

    void truth(int depth)
    {
        if (depth <= 0 || chance(20)) {
            if (chance(70)) {
                op("load.var " + variableRead());
                op("typetest.null");
            } else {
                leaf();
            }
            return;
        }
        switch (below(5)) {
        case 0:
        case 1:
            integer(depth - 1);
            integer(depth - 1);
            op("compare." + std::string(pick(kCompares)));
            break;
        case 2:
            text(depth - 1);
            text(depth - 1);
            op("compare." + std::string(pick(kCompares)));
            break;
        case 3:
            truth(depth - 1);
            truth(depth - 1);
            op(chance(50) ? "logic.and" : "logic.or");
            break;
        default:
            truth(depth - 1);
            op("logic.not");
            break;
        }
    }

    // a[i] with i mostly within the array's elements
    void element(int depth)
    {
        if (chance(95)) {
            op("load.int " + std::to_string(1 + below(5)));
        } else {
            integer(depth - 1);
        }
        op("load.elem " + arrayVariable());
    }

    // a[i] := a[i] op x, i a literal or a variable and now and then
    // another index in the store; a number in the element after the first
    // pass mostly, which nothing else holds.
    void elementAssignment()
    {
        const std::string a = arrayVariable();
        const std::string i =
            chance(60) ? "load.int " + std::to_string(1 + below(5)) : "load.var " + variableRead();
        op(i);
        op("load.elem " + a);
        switch (below(3)) {
        case 0: op("load.int " + std::string(pick(kIntegers))); break;
        case 1: op("load.number " + std::string(pick(kNumbers))); break;
        default: op("load.var " + variableRead()); break;
        }
        op("arith." +
           std::string(pick(std::array<std::string_view, 6>{"add", "sub", "mul", "add", "div", "mod"})));
        op(chance(90) ? i : "load.int " + std::to_string(1 + below(5)));
        op("store.elem " + a);
    }

    // The array of the main module (7), now and then another variable; in
    // a routine its own two.
    std::string arrayVariable()
    {
        if (inFunction_) return variableStored();
        return chance(97) ? "7" : variableStored();
    }

    // A statement that fails now and then: an element of any variable at an
    // index that may be outside it, a division by what may be zero, a
    // concatenation or a sum of what may not be strings or numbers.
    void risky()
    {
        const std::string v = variableStored();
        switch (below(4)) {
        case 0:
            integer(1);
            op("load.elem " + variableRead());
            break;
        case 1:
            integer(1);
            integer(1);
            op("arith." + std::string(pick(std::array<std::string_view, 3>{"div", "mod", "idiv"})));
            break;
        case 2:
            op("load.var " + variableRead());
            op("load.var " + variableRead());
            op("strfunc.concat");
            op("load.int 1");
            op("load.int 12");
            op("strfunc.substr");
            break;
        default:
            op("load.var " + variableRead());
            op("load.var " + variableRead());
            op("arith." + std::string(pick(kArith)));
            break;
        }
        op("store.var " + v);
    }

    // The value of v written to the main module's log (9), an array whose
    // next element 10 counts through 1 to 250, so that what a statement
    // stored shows even where a later one stores over it.
    void logged(const std::string& v)
    {
        if (inFunction_) return;
        op("load.var 10");
        op("load.int 250");
        op("arith.mod");
        op("load.int 1");
        op("arith.add");
        op("store.var 10");
        op("load.var " + v);
        op("load.var 10");
        op("store.elem 9");
    }

    // A dictionary key: mostly an integer of a few values, a literal, or a
    // literal joined to a value.
    void key()
    {
        switch (below(7)) {
        case 0:
        case 1:
            op("load.var " + variableRead());
            op("load.int 5");
            op("arith.mod");
            break;
        case 2: op("load.int " + std::string(pick(kIntegers))); break;
        case 3: op("load.lit " + std::string(pick(kLiterals))); break;
        case 4:
        case 5:
            // a literal joined to another or to a variable's value, of a
            // few keys, so that reads find what writes stored
            op("load.lit abc");
            op(chance(70) ? "load.lit five" : "load.var " + variableRead());
            op("strfunc.concat");
            break;
        default: op("load.var " + variableRead()); break;
        }
    }

    // F(x): the library function, from the main module and from Q
    void call(int depth)
    {
        if (!callsF_) {
            op("load.var " + variableRead());
            return;
        }
        op("load.int 1");
        op("call.begin");
        anyValue(depth - 1);
        op("call.argval");
        op("load.string 2");
        op("call.libfunc");
    }

    void statement(int depth)
    {
        // A traced program's statements stop at the inner loop: no
        // dictionary, TRY or procedure call, which no trace takes.
        const int kind = below(depth <= 0 ? 5 : traced_ ? 10 : 15);
        switch (kind) {
        case 0:
        case 1:
        case 2: {
            anyValue(2);
            const std::string v = variableStored();
            op("store.var " + v);
            if (chance(25)) logged(v);
            break;
        }
        case 3:
            // v := v ± k, the counting idiom, or v := w || "literal" (which
            // appends in place where v is w and holds the string alone)
            {
                const std::string v = variableStored();
                op("load.var " + (chance(70) ? v : variableRead()));
                if (traced_ || chance(60)) {
                    if (chance(80)) {
                        op("load.int " + std::string(pick(kIntegers)));
                    } else {
                        op("load.number " + std::string(pick(kNumbers)));
                    }
                    op("arith." + std::string(pick(kArith)));
                } else {
                    if (chance(50)) {
                        op("load.lit " + std::string(pick(kLiterals)));
                    } else {
                        op("load.chars " + std::string(pick(kChars)));
                    }
                    op("strfunc.concat");
                }
                op("store.var " + v);
            }
            break;
        case 4:
            if (chance(40)) {
                elementAssignment();
                break;
            }
            // v[i] := x
            anyValue(1);
            op("load.int " + std::to_string(1 + below(chance(97) ? 5 : 300)));
            op("store.elem " + arrayVariable());
            break;
        case 5:
        case 6:
            // IF c THEN s [ELSE s]
            {
                truth(2);
                const std::string skip = label();
                op(std::string(chance(50) ? "jump.iffalse " : "control.iffalse ") + skip);
                statement(depth - 1);
                if (chance(40)) {
                    const std::string end = label();
                    op("jump.go " + end);
                    at(skip);
                    statement(depth - 1);
                    at(end);
                } else {
                    at(skip);
                }
            }
            break;
        case 7:
            // IF a cmp b: the compare-and-jump idiom, or IF x op k cmp b,
            // or IF NOT of either
            {
                op("load.var " + variableRead());
                if (chance(40)) {
                    op("load.int " + std::string(pick(kIntegers)));
                    op("arith." + std::string(pick(kArith)));
                }
                if (chance(50)) {
                    op("load.int " + std::string(pick(kIntegers)));
                } else {
                    leaf();
                }
                op("compare." + std::string(pick(kCompares)));
                if (chance(25)) op("logic.not");
                const std::string skip = label();
                op(std::string(chance(50) ? "jump.iftrue " : "jump.iffalse ") + skip);
                statement(depth - 1);
                at(skip);
            }
            break;
        case 8:
            // x := y, copied through the stack's duplicate
            anyValue(1);
            op("store.dup");
            op("store.var " + variableStored());
            op("store.var " + variableStored());
            break;
        case 9:
            // an inner loop over 6
            if (inFunction_ || inInner_) {
                statement(depth - 1);
                break;
            }
            inInner_ = true;
            counted("6", std::to_string(1 + below(12)), [&] {
                for (int i = 0, n = 1 + below(3); i < n; ++i) statement(depth - 1);
            });
            inInner_ = false;
            break;
        case 11:
        case 12:
            // d[k] := x, or v := d[k], over a dictionary of the main module
            if (inFunction_) {
                statement(depth - 1);
                break;
            }
            op("load.ref 605");
            key();
            if (kind == 11) {
                anyValue(1);
                op("syscall.dict 3 3");
            } else {
                const std::string v = variableStored();
                op("load.ref " + v);
                op("syscall.dict 2 3");
                logged(v);
            }
            break;
        case 13:
        case 14:
            // TRY s CATCH: the message and the code stored, the two other
            // copies of the code dropped; s mostly one that may fail
            {
                const std::string caught = label();
                const std::string end = label();
                op("control.try " + caught);
                if (chance(70)) {
                    risky();
                } else {
                    statement(depth - 1);
                }
                op("control.tryend");
                op("jump.go " + end);
                at(caught);
                op("store.var " + variableStored());
                op("store.drop");
                op("store.drop");
                op("store.var " + variableStored());
                at(end);
            }
            break;
        default:
            // Q(v, x): v by reference
            if (inFunction_ || traced_) {
                statement(depth - 1);
                break;
            }
            op("load.int 2");
            op("call.begin");
            op("load.ref " + variableStored());
            op("call.argref");
            anyValue(1);
            op("call.argval");
            op("load.string 3");
            op("call.proc");
            break;
        }
    }
};

struct Outcome {
    std::string values;
    std::string stack;
    std::int32_t message = 0;
    bool sound = false;
};

Outcome run(const std::string& source)
{
    Machine m(source);
    EXPECT_EQ(m.loadError(), "") << source;
    d65initlibraries(m.ec, m.rc);
    m.run();
    Outcome o;
    for (const std::int32_t v : kRead) o.values += m.variable(v) + " ";
    o.values += m.variable(7) + " " + m.variable(605) + " " + m.variable(9) + " ";
    o.stack = m.stack();
    o.message = m.messageNumber();
    d65freelibraries(m.rc);
    o.sound = m.heapSound();
    return o;
}

TEST(FastPath, RandomProgramsGiveWhatTheHandlersGive)
{
    // TALMA_RANDOM_PROGRAMS runs more of them, for a longer search.
    const char* const more = std::getenv("TALMA_RANDOM_PROGRAMS");
    const std::uint32_t programs = more != nullptr ? static_cast<std::uint32_t>(std::atoi(more)) : 600;
    int failures = 0;
    for (std::uint32_t seed = 1; seed <= programs; ++seed) {
        Program p(seed);
        p.make();
        const Outcome fast = run(p.fast);
        const Outcome slow = run(p.slow);
        const bool same = fast.values == slow.values && fast.stack == slow.stack &&
                          fast.message == slow.message && fast.sound && slow.sound;
        EXPECT_TRUE(same) << "seed " << seed << "\nfast: " << fast.values << "| " << fast.stack << " | "
                          << fast.message << (fast.sound ? "" : " (heap unsound)")
                          << "\nslow: " << slow.values << "| " << slow.stack << " | " << slow.message
                          << (slow.sound ? "" : " (heap unsound)") << "\n"
                          << p.fast;
        if (!same && ++failures >= 5) break; // enough programs to look at
    }
}

} // namespace
