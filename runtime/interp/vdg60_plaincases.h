// vdg60 (plain cases): what the loop's fast run does with each instruction
// word, as one small number. The words it executes lie far apart in the
// 16-bit range (group in the low byte, sub-operation in the high byte), and
// a switch on the case number is a jump table where a switch on the word is
// a tree of compares.
#pragma once

#include <array>
#include <cstdint>

#include "opcodes.h"

enum class PlainCase : std::uint8_t {
    stop,       // the handler executes it
    loadVar,    // Load.Var
    loadInt,    // Load.Int, Load.Int10, Jump.Int
    loadNumber, // Load.Number
    loadElem,   // Load.Elem
    storeVar,   // Store.Var
    storeElem,  // Store.Elem
    jumpGo,     // Jump.Go, Control.Jump
    jumpIf,     // Jump.IfTrue, Jump.IfFalse, Control.IfTrue, Control.IfFalse
    arith,      // Arith.Add to Arith.IDiv
    compare,    // Compare.Eq to Compare.Le
    loadLit,    // Load.Lit, once its literal is made
    loadChars,  // Load.Chars, once its literal is made
    strFunc,    // every string built-in; the quick ones run
    call,       // Call.Begin, Call.Begin5, Call.ArgVal
    loadRef,    // Load.Ref: a planned dictionary read, or an argument by reference
    logic,      // Logic.Not, Logic.And, Logic.Or
    loadConst,  // Load.True, Load.Null, Jump.Null
    isNull,     // TypeTest.Null
    negate,     // NumFunc.Neg, NumFunc.Abs
    dup,        // Store.Dup
};

namespace plaincases_detail {

using Table = std::array<PlainCase, kOpWordCount>;

constexpr Table makeTable()
{
    Table cases{}; // every word: stop
    const auto subops = [&](Op from, Op to, PlainCase c) {
        for (int subop = opSub(from); subop <= opSub(to); ++subop) {
            cases[opWord(opGroupOf(from), static_cast<std::uint8_t>(subop))] = c;
        }
    };
    cases[opWord(Op::LoadVar)] = PlainCase::loadVar;
    cases[opWord(Op::LoadInt)] = PlainCase::loadInt;
    cases[opWord(Op::LoadInt10)] = PlainCase::loadInt;
    cases[opWord(Op::JumpInt)] = PlainCase::loadInt;
    cases[opWord(Op::LoadNumber)] = PlainCase::loadNumber;
    cases[opWord(Op::LoadElem)] = PlainCase::loadElem;
    cases[opWord(Op::StoreVar)] = PlainCase::storeVar;
    cases[opWord(Op::StoreElem)] = PlainCase::storeElem;
    cases[opWord(Op::JumpGo)] = PlainCase::jumpGo;
    cases[opWord(Op::ControlJump)] = PlainCase::jumpGo;
    cases[opWord(Op::JumpIfTrue)] = PlainCase::jumpIf;
    cases[opWord(Op::JumpIfFalse)] = PlainCase::jumpIf;
    cases[opWord(Op::ControlIfTrue)] = PlainCase::jumpIf;
    cases[opWord(Op::ControlIfFalse)] = PlainCase::jumpIf;
    cases[opWord(Op::LoadTrue)] = PlainCase::loadConst;
    cases[opWord(Op::LoadNull)] = PlainCase::loadConst;
    cases[opWord(Op::JumpNull)] = PlainCase::loadConst;
    cases[opWord(Op::TypeTestNull)] = PlainCase::isNull;
    cases[opWord(Op::NumFuncNeg)] = PlainCase::negate;
    cases[opWord(Op::NumFuncAbs)] = PlainCase::negate;
    cases[opWord(Op::StoreDup)] = PlainCase::dup;
    subops(Op::ArithAdd, Op::ArithIDiv, PlainCase::arith);
    subops(Op::CompareEq, Op::CompareLe, PlainCase::compare);
    subops(Op::LogicNot, Op::LogicOr, PlainCase::logic);
    cases[opWord(Op::LoadLit)] = PlainCase::loadLit;
    cases[opWord(Op::LoadChars)] = PlainCase::loadChars;
    for (int subop = 0; subop <= 0xFF; ++subop) {
        cases[opWord(OpGroup::StrFunc, static_cast<std::uint8_t>(subop))] = PlainCase::strFunc;
    }
    cases[opWord(Op::CallBegin)] = PlainCase::call;
    cases[opWord(Op::CallBegin5)] = PlainCase::call;
    cases[opWord(Op::CallArgVal)] = PlainCase::call;
    cases[opWord(Op::LoadRef)] = PlainCase::loadRef;
    return cases;
}

inline constexpr Table kTable = makeTable();

} // namespace plaincases_detail

// The fast run's case of an instruction word.
constexpr PlainCase d60plaincase(std::uint16_t word) { return plaincases_detail::kTable[word]; }

// The instructions with which the fast run can start: those its switch
// executes, not those it stops at at once. A call's preparation and its
// arguments by value are executed there, the other calls never; of the
// loads, the string literals only once made and the references only as the
// start of a planned dictionary read or of an argument by reference (the
// loop asks the module's memo and looks at the next word), routine names
// never; the string built-ins, NOT, AND and OR, the constants, the null
// test, the negation, the copy of the top and the jumps of the control group
// only after another plain case (the loop that reaches one after a handler
// gives it to its handler). Every other instruction goes straight to its
// handler, without entering and leaving the fast run for nothing.
constexpr bool d60plainstart(std::uint16_t word)
{
    const PlainCase kind = d60plaincase(word);
    return kind != PlainCase::stop && kind != PlainCase::loadLit && kind != PlainCase::loadChars &&
           kind != PlainCase::loadRef && kind != PlainCase::strFunc && kind != PlainCase::logic &&
           kind != PlainCase::loadConst && kind != PlainCase::isNull && kind != PlainCase::negate &&
           kind != PlainCase::dup && kind != PlainCase::storeElem &&
           (word & 0xFF) != opGroup(OpGroup::Control);
}
