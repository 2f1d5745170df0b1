// The fast run's case of every instruction word: exactly the instructions it
// executes have a case, each reading the operand layout of its words, and
// the fast run starts only at those it executes at once.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "opcodes.h"
#include "vdg60_plaincases.h"

namespace {

// Walks the instruction words by number and asks d60plaincase which case each falls into, then
// checks the answers three ways: by instruction name, by operand layout, and by whether
// d60plainstart accepts the word as a first instruction. nameOf turns a word into "group.subop"
// text, so the expected table can be read and a mismatch shows names instead of numbers. Having a
// case and being a start are separate questions: words that share a case can differ in whether a
// run may begin at them.
std::string nameOf(std::uint16_t word)
{
    // The low byte is the group and the high byte the sub-operation, the same split the layout
    // test makes below.
    const auto group = static_cast<std::uint8_t>(word & 0xFF);
    const auto subop = static_cast<std::uint8_t>(word >> 8);
    return std::string(opGroupName(group)) + "." + std::string(opSubOpName(group, subop));
}

// Whole maps are compared, so the test fails in both directions: when a listed instruction loses
// its case, and when a word outside the table gains one. Adding a case to the fast run means
// adding its names here.
TEST(PlainCases, ExactlyTheInstructionsTheFastRunExecutesHaveACase)
{
    const std::map<PlainCase, std::set<std::string>> expected{
        {PlainCase::loadVar, {"load.var"}},
        {PlainCase::loadInt, {"load.int", "load.int10", "jump.int"}},
        {PlainCase::loadNumber, {"load.number"}},
        {PlainCase::loadElem, {"load.elem"}},
        {PlainCase::storeVar, {"store.var"}},
        {PlainCase::storeElem, {"store.elem"}},
        {PlainCase::jumpGo, {"jump.go", "control.jump"}},
        {PlainCase::jumpIf, {"jump.iftrue", "jump.iffalse", "control.iftrue", "control.iffalse"}},
        {PlainCase::arith, {"arith.add", "arith.sub", "arith.mul", "arith.div", "arith.mod", "arith.idiv"}},
        {PlainCase::compare,
         {"compare.eq", "compare.ne", "compare.gt", "compare.ge", "compare.lt", "compare.le"}},
        {PlainCase::loadLit, {"load.lit"}},
        {PlainCase::loadChars, {"load.chars"}},
        {PlainCase::call, {"call.begin", "call.begin5", "call.argval"}},
        {PlainCase::loadRef, {"load.ref"}},
        {PlainCase::logic, {"logic.not", "logic.and", "logic.or"}},
        {PlainCase::loadConst, {"load.true", "load.null", "jump.null"}},
        {PlainCase::isNull, {"typetest.null"}},
        {PlainCase::negate, {"numfunc.neg", "numfunc.abs"}},
        {PlainCase::dup, {"store.dup"}},
    };
    std::map<PlainCase, std::set<std::string>> found;
    // String functions are counted, not named, because their case covers the group without regard
    // to which sub-operations run.
    int strFuncs = 0;
    for (std::size_t w = 0; w < kOpWordCount; ++w) {
        const auto word = static_cast<std::uint16_t>(w);
        const PlainCase kind = d60plaincase(word);
        if (kind == PlainCase::strFunc) {
            // The whole group: the quick built-ins decide which of them run.
            EXPECT_EQ(word & 0xFF, opGroup(OpGroup::StrFunc)) << word;
            // Each word is visited once and its low byte must be the string group, so a final
            // count of 256 means that all values of the high byte were seen.
            ++strFuncs;
        } else if (kind != PlainCase::stop) {
            found[kind].insert(nameOf(word));
        }
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(strFuncs, 256);
}

// A case shared by several words can read its operand in just one way, so all its words must have
// the same layout. For example, jump.int has to carry the same int1 operand as load.int, and
// control.iftrue the same target as jump.iftrue.
TEST(PlainCases, EachCaseReadsTheOperandLayoutOfItsWords)
{
    const auto layoutRead = [](PlainCase kind) {
        switch (kind) {
        case PlainCase::loadVar:
        case PlainCase::loadInt:
        case PlainCase::loadElem:
        case PlainCase::loadRef:
        case PlainCase::storeVar:
        case PlainCase::storeElem: return OperandLayout::int1;
        case PlainCase::jumpGo:
        case PlainCase::jumpIf: return OperandLayout::target;
        case PlainCase::loadNumber: return OperandLayout::number;
        case PlainCase::loadLit: return OperandLayout::literal;
        case PlainCase::loadChars: return OperandLayout::chars;
        // The default takes the cases that read no operand from the code, such as arith, compare,
        // call and dup. The strFunc case lands here too, so its 256 words must all have the layout
        // none.
        default: return OperandLayout::none;
        }
    };
    for (std::size_t w = 0; w < kOpWordCount; ++w) {
        const PlainCase kind = d60plaincase(static_cast<std::uint16_t>(w));
        // Words without a case are skipped: the fast run reads no operand of theirs, so their
        // layout is of no concern here.
        if (kind == PlainCase::stop) continue;
        EXPECT_EQ(opOperandLayout(static_cast<int>(w & 0xFF), static_cast<int>(w >> 8)), layoutRead(kind))
            << w;
    }
}

// The start set is narrower than the set of cases. JumpIfFalse starts a run but ControlIfTrue does
// not, though both have the case jumpIf; likewise LoadInt10 starts one and LoadNull does not,
// though both have a case.
TEST(PlainCases, TheFastRunStartsOnlyAtWhatItExecutesAtOnce)
{
    const struct {
        Op op;
        bool starts;
    } cases[] = {
        {Op::LoadVar, true},       {Op::LoadInt10, true},      {Op::LoadNumber, true},
        {Op::LoadElem, true},      {Op::StoreVar, true},       {Op::JumpIfFalse, true},
        {Op::JumpInt, true},       {Op::ArithIDiv, true},      {Op::CompareLe, true},
        {Op::CallBegin5, true},    {Op::CallArgVal, true},     {Op::LoadRef, false},
        {Op::LoadString, false},   {Op::LoadLit, false},       {Op::StrFuncConcat, false},
        {Op::CallProc, false},     {Op::CallArgRef, false},    {Op::JumpInt2, false},
        {Op::StoreElem, false},    {Op::ControlJump, false},   {Op::LogicNot, false},
        {Op::LogicOr, false},      {Op::LoadTrue, false},      {Op::LoadNull, false},
        {Op::TypeTestNull, false}, {Op::NumFuncNeg, false},    {Op::NumFuncAbs, false},
        {Op::StoreDup, false},     {Op::ControlIfTrue, false}, {Op::LoadChars, false},
    };
    for (const auto& c : cases) EXPECT_EQ(d60plainstart(opWord(c.op)), c.starts) << opWord(c.op);
    // Sub-operations next to the ranges of arithmetic and compares.
    for (const OpGroup group : {OpGroup::Arith, OpGroup::Compare}) {
        // The table of cases names six operations for each of these groups, so 0 and 7 lie just
        // outside 1 to 6. An off-by-one in a range check would let one of them through.
        EXPECT_FALSE(d60plainstart(opWord(group, 0)));
        EXPECT_FALSE(d60plainstart(opWord(group, 7)));
    }
    // Logic has three named operations, which makes 0 and 4 its neighbours.
    EXPECT_FALSE(d60plainstart(opWord(OpGroup::Logic, 0)));
    EXPECT_FALSE(d60plainstart(opWord(OpGroup::Logic, 4)));
}

} // namespace
