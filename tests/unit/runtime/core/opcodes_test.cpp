// The one instruction table: the enum's values are the instruction words,
// names and sub-operations find each other, every instruction has a meaning,
// and the layouts the loader walks come from the table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "opcodes.h"

namespace {

TEST(Opcodes, EnumValueIsTheInstructionWord)
{
    for (const OpInfo& o : kOps) {
        EXPECT_EQ(opWord(o.op), opWord(o.group, o.subop)) << o.name;
        EXPECT_EQ(opGroupOf(o.op), o.group);
        EXPECT_EQ(opSub(o.op), o.subop);
        EXPECT_FALSE(opGroupName(o.group).empty()) << "group " << int(o.group) << " has no entry";
    }
    EXPECT_EQ(opWord(Op::CallArgRef), 15 | (1 << 8));
    EXPECT_EQ(opGroup(OpGroup::SysCall), 100);
}

TEST(Opcodes, NamesAndSubOperationsFindEachOther)
{
    std::set<std::string> seen;
    for (const OpInfo& o : kOps) {
        EXPECT_FALSE(o.meaning.empty()) << int(o.group) << "/" << int(o.subop);
        ASSERT_EQ(opInfo(o.group, o.subop), &o);
        if (o.name.empty()) {
            EXPECT_EQ(opSubOpName(o.group, o.subop), "");
            continue;
        }
        EXPECT_TRUE(seen.insert(std::to_string(o.group) + "." + std::string(o.name)).second) << o.name;
        EXPECT_EQ(opSubOpByName(o.group, o.name), o.subop) << o.name;
        EXPECT_EQ(opSubOpName(o.group, o.subop), o.name);
    }
    EXPECT_FALSE(opSubOpByName(0, "").has_value());
    for (const OpGroupInfo& g : kOpGroups) {
        EXPECT_EQ(opGroupByName(g.name), g.group);
        EXPECT_FALSE(g.meaning.empty());
    }
}

TEST(Opcodes, LayoutsComeFromTheTable)
{
    for (const OpInfo& o : kOps) EXPECT_EQ(opOperandLayout(o.group, o.subop), o.layout) << o.name;
    // Sub-operations the table does not hold take their group's layout.
    EXPECT_EQ(opOperandLayout(0, 15), OperandLayout::unknown);
    EXPECT_EQ(opOperandLayout(0, 20), OperandLayout::unknown);
    EXPECT_EQ(opOperandLayout(19, 7), OperandLayout::int1);
    EXPECT_EQ(opOperandLayout(100, 99), OperandLayout::int2);
    EXPECT_EQ(opOperandLayout(30, 9), OperandLayout::unknown);
    EXPECT_EQ(opOperandLayout(9, 3), OperandLayout::none);
    // Groups without an entry have no operand words.
    EXPECT_EQ(opOperandLayout(13, 1), OperandLayout::none);
    EXPECT_EQ(opOperandLayout(77, 0), OperandLayout::none);
}

} // namespace
