// Checked moves and fills: ranges at the edges of their areas, the ABEND
// line with the seven arguments, and the fill that stops without a line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "vsp10_moves.h"
#include "vsp25_bufmove.h"

namespace {

constexpr int kAbortStatus = 134;

std::string abendLine(ConstByteArea src, std::int32_t srcPos, ConstByteArea dst, std::int32_t dstPos,
                      std::int32_t length, const char* name)
{
    char line[200];
    std::snprintf(line, sizeof line, "%zu %zu 0x%" PRIxPTR " %d 0x%" PRIxPTR " %d %d %s ABEND\n", src.size(),
                  dst.size(), reinterpret_cast<std::uintptr_t>(src.data()), srcPos,
                  reinterpret_cast<std::uintptr_t>(dst.data()), dstPos, length, name);
    return line;
}

std::string text(ConstByteArea a) { return std::string(a.begin(), a.end()); }

TEST(CheckedFill, FillsRangesThatEndInsideTheArea)
{
    std::array<char, 141> line;
    line.fill('x');
    s10fillchecked(line, 1, 141, ' ');
    EXPECT_EQ(text(line), std::string(141, ' '));

    s10fillchecked(line, 142, 0, '*');   // count 0 just past the end writes nothing
    s10fillchecked(line, 140, 2, 0x12A); // the low 8 bits of the fill
    EXPECT_EQ(text(line), std::string(139, ' ') + "**");
}

TEST(CheckedFillDeathTest, StopsWithoutALine)
{
    struct Case {
        std::int32_t position;
        std::int32_t count;
    };
    for (const Case c : {Case{2, 141}, Case{0, 0}, Case{1, -1}, Case{143, 0}}) {
        std::array<char, 141> line{};
        EXPECT_EXIT(s10fillchecked(line, c.position, c.count, ' '), testing::ExitedWithCode(kAbortStatus),
                    testing::IsEmpty())
            << "position " << c.position << " count " << c.count;
    }
}

TEST(CheckedMove, CopiesRangesAtTheEdgesOfBothAreas)
{
    const std::string_view src = "ABCDEFGH";
    std::array<unsigned char, 5> dst{'.', '.', '.', '.', '.'};
    s10mv(src, 9, dst, 6, 0); // length 0 from size + 1
    s10mv(src, 6, dst, 3, 3); // ends at the last byte of both areas
    EXPECT_EQ(text(dst), "..FGH");
    s10mv(src, 1, dst, 1, 2, MoveName::s10mv14);
    EXPECT_EQ(text(dst), "ABFGH");
}

TEST(CheckedMove, ShiftsInsideOneArea)
{
    std::array<char, 10> area{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
    s10mvr(area, 1, area, 2, 5);
    EXPECT_EQ(text(area), "1123457890");
    s10mv(area, 3, area, 1, 8); // to a lower address
    EXPECT_EQ(text(area), "2345789090");
}

TEST(CheckedMove, ViaBufferMovesOverlapsEitherWay)
{
    std::array<char, 10> area{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
    s25mvviabuf(area, 1, area, 3, 6);
    EXPECT_EQ(text(area), "1212345690");
    s25mvviabuf(area, 4, area, 2, 7);
    EXPECT_EQ(text(area), "1234569090");
}

TEST(CheckedMoveDeathTest, WritesTheAbendLineWithTheSevenArguments)
{
    struct Case {
        std::int32_t srcPos, dstPos, length;
        MoveName name;
        const char* printed;
    };
    const Case cases[] = {
        {7, 1, 3, MoveName::s10mv, "s10mv :"},  // source range one past the end
        {1, 4, 3, MoveName::s10mvc, "s10mvc"},  // destination range one past the end
        {1, 1, -1, MoveName::s10mv1, "s10mv1"}, // negative length
        {0, 1, 0, MoveName::s10mv14, "s10mv14"}, {1, 0, 0, MoveName::s10mv20, "s10mv20"},
    };
    const std::array<char, 8> src{};
    std::array<unsigned char, 5> dst{};
    for (const Case& c : cases) {
        EXPECT_EXIT(s10mv(src, c.srcPos, dst, c.dstPos, c.length, c.name),
                    testing::ExitedWithCode(kAbortStatus),
                    testing::Eq(abendLine(src, c.srcPos, dst, c.dstPos, c.length, c.printed)))
            << c.printed;
    }
    EXPECT_EXIT(s10mvr(src, 1, dst, 2, 5), testing::ExitedWithCode(kAbortStatus),
                testing::Eq(abendLine(src, 1, dst, 2, 5, "s10mvr")));
}

TEST(CheckedMoveDeathTest, ViaBufferRefusesMoreThanItsBuffer)
{
    const std::vector<char> src(5000, 'a');
    std::vector<char> dst(5000);
    // The line names the first move into the 4096-byte buffer; its address
    // is the buffer's, so only the rest of the line is fixed.
    EXPECT_EXIT(s25mvviabuf(src, 1, dst, 1, 4097), testing::ExitedWithCode(kAbortStatus),
                testing::ContainsRegex("^5000 4096 0x[0-9a-f]+ 1 0x[0-9a-f]+ 1 4097 s10mv : ABEND\n$"));
}

TEST(CaseErrorDeathTest, NamesModuleAndLine)
{
    EXPECT_EXIT(s10caseerror("vsp32", 2231), testing::ExitedWithCode(kAbortStatus),
                testing::Eq("CASE ERROR module vsp32 line 2231\n"));
}

TEST(CheckedMove, FromABlockIntoAShortArea)
{
    std::vector<char> block(4096, 'b');
    block[4095] = 'z';
    std::array<char, 256> shortArea{};
    s10mvto256(block, 4096, 1, shortArea);
    EXPECT_EQ(shortArea[0], 'z');
    s10mvto256(block, 3841, 256, shortArea); // ends at the last byte of both
    EXPECT_EQ(text(shortArea), std::string(255, 'b') + "z");
}

TEST(CheckedMoveDeathTest, FromABlockChecksTheShortArea)
{
    const std::vector<char> block(4096, 'b');
    std::array<char, 256> shortArea{};
    EXPECT_EXIT(s10mvto256(block, 1, 257, shortArea), testing::ExitedWithCode(kAbortStatus),
                testing::Eq(abendLine(block, 1, shortArea, 1, 257, "s10mv :")));
}

TEST(CheckedMove, ViaThePacketBufferOverlapsEitherWay)
{
    std::vector<char> area(9000, '.');
    for (std::size_t i = 0; i < 10; ++i) area[i] = static_cast<char>('0' + i);
    s25mvviabuf8280(area, 1, area, 3, 8280); // to the right, over its own source
    EXPECT_EQ(text(ConstByteArea(area).first(12)), "010123456789");
    s25mvviabuf8280(area, 3, area, 2, 10); // to the left
    EXPECT_EQ(text(ConstByteArea(area).first(12)), "001234567899");
}

TEST(CheckedMoveDeathTest, ViaThePacketBufferNamesS10mv1)
{
    const std::vector<char> src(9000, 'a');
    std::vector<char> dst(9000);
    EXPECT_EXIT(s25mvviabuf8280(src, 1, dst, 1, 8281), testing::ExitedWithCode(kAbortStatus),
                testing::ContainsRegex("^9000 8280 0x[0-9a-f]+ 1 0x[0-9a-f]+ 1 8281 s10mv1 ABEND\n$"));
}

} // namespace
