// LONG value descriptors: write and read requests, LONG parameters, and
// descriptors and pieces read from replies.
#include "session_fixture.h"

#include <gmock/gmock.h>

#include "vin22_longvalues.h"

namespace {

using LongValues = SessionTest;

// Builds LONG requests and decodes scripted replies through the i22 functions, then checks the
// bytes of the data part and the positions handed back. A request is started first and descriptors
// or pieces are added to it; a reply must arrive before a DescriptorHolder can be filled, its
// piece copied and the next descriptor looked up. The holder carries position, length, state and
// form from call to call. Positions in values and in the body count from 1.
int PieceAt(const DescriptorHolder& h) { return kw::GetI16(h.bytes, kw::kDescrOffDataPos); }

TEST_F(LongValues, WriteRequestWithOneSmallValue)
{
    i22startputlong(s());
    DescriptorHolder h;
    h.bytes[0] = 0xAB; // the server's identification travels unchanged
    std::array<char, 10> value;
    value.fill('v');
    std::int32_t q = 1;
    bool full = true;
    i22adddata(s(), h, value, q, 10, full);
    EXPECT_FALSE(full);
    EXPECT_EQ(q, 11);
    // The count takes 2 bytes, the marker 1, the descriptor 32 and the value 10, which makes 45.
    // The piece starts at index 35 of the data, so the descriptor gives position 36.
    EXPECT_EQ(dataLength(), 45);
    EXPECT_EQ(kw::GetI16(pkt().all(), kw::kOffKind), 28);
    const auto d = data();
    EXPECT_EQ(kw::GetI16(d, 0), 1); // count
    EXPECT_EQ(d[2], 0);             // marker
    EXPECT_EQ(d[3], 0xAB);
    EXPECT_EQ(d[3 + kw::kDescrOffState], kw::kLongWhole);
    EXPECT_EQ(kw::GetI16(d, 3 + kw::kDescrOffDataPos), 36);
    EXPECT_EQ(kw::GetI16(d, 3 + kw::kDescrOffDataLen), 10);
    EXPECT_EQ(std::string(d.begin() + 35, d.end()), std::string(10, 'v'));
}

TEST_F(LongValues, ALargeValueGoesInPieces)
{
    std::vector<char> value(20000, 'L');
    std::int32_t q = 1;
    std::vector<std::uint8_t> states;
    int requests = 0;
    // Each outer round makes one request, and the inner loop adds pieces until it is full or the
    // value ends. Only q carries the progress over, ending one past the last byte.
    while (q <= 20000) {
        i22startputlong(s());
        ++requests;
        bool full = false;
        while (!full && q <= 20000) {
            DescriptorHolder h;
            i22adddata(s(), h, value, q, 20000, full);
            states.push_back(h.bytes[kw::kDescrOffState]);
        }
        EXPECT_LE(textLength() + dataLength(), kSqlBodySize);
    }
    EXPECT_EQ(q, 20001);
    EXPECT_EQ(requests, 3);
    // Three requests hold one piece each: state 0 while more follows, 2 for the piece that ends
    // the value. A value sent in a single piece carries kLongWhole instead.
    EXPECT_THAT(states, ::testing::ElementsAre(0, 0, 2));
}

TEST_F(LongValues, LongParameterInlineAndByDescriptor)
{
    i21initpacket(s(), PacketKind::Execute);
    i21putparseid(s(), kBlankParseId);
    i22putlongparam(s(), 1, 0, false, true);
    EXPECT_EQ(data()[0], 252);
    EXPECT_EQ(data()[1 + kw::kDescrOffState], kw::kLongNew);
    std::array<char, 20> value;
    value.fill('x');
    std::int32_t q = 1;
    bool full = true;
    // The value takes the place of the descriptor at the start of the data: one blank, the 20
    // bytes, then 234 blanks of padding, 255 bytes in all.
    i22putlongdata(s(), 1, value, q, 20, ' ', full);
    EXPECT_EQ(q, 21);
    EXPECT_FALSE(full);
    const auto d = data();
    ASSERT_GE(d.size(), 255u);
    EXPECT_EQ(d[0], ' ');
    EXPECT_EQ(std::string(d.begin() + 1, d.begin() + 21), std::string(20, 'x'));
    EXPECT_EQ(std::string(d.begin() + 21, d.begin() + 255), std::string(234, ' '));

    // The short form: the piece follows the data part, described in place.
    i21initpacket(s(), PacketKind::Execute);
    i21putparseid(s(), kBlankParseId);
    i22putlongparam(s(), 1, 0, false, false);
    EXPECT_EQ(dataLength(), 33);
    std::vector<char> big(300, 'y');
    q = 1;
    i22putlongdata(s(), 1, big, q, 300, ' ', full);
    EXPECT_EQ(q, 301);
    const auto e = data();
    EXPECT_EQ(e[1 + kw::kDescrOffState], kw::kLongWhole);
    // Positions count from the start of the body, not of the data part. 12 bytes lie before that
    // part and marker and descriptor fill its first 33, so the piece starts at 46.
    EXPECT_EQ(kw::GetI16(e, 1 + kw::kDescrOffDataPos), 12 + 34);
    EXPECT_EQ(kw::GetI16(e, 1 + kw::kDescrOffDataLen), 300);
    EXPECT_EQ(dataLength(), 333);
}

// A reply of two descriptors with their pieces, then the end marker.
FakeReply TwoPieces()
{
    FakeReply r;
    r.data = {2, 0};
    auto descriptor = [&](std::uint8_t marker, int size, std::uint8_t state, std::string_view piece) {
        r.data.push_back(marker);
        std::vector<std::uint8_t> d(static_cast<std::size_t>(size), 0);
        d[kw::kDescrOffColumn] = 3;
        d[kw::kDescrOffState] = state;
        // The marker is already pushed here, so the first piece starts at 3 + 32 + 1 = 36 and ends
        // at 135. The second marker is at 136 and its piece starts at 136 + 48 + 1 = 185.
        const int at = static_cast<int>(r.data.size()) + size + 1; // body position of the piece
        kw::PutI16(d, kw::kDescrOffDataPos, static_cast<std::int16_t>(at));
        kw::PutI16(d, kw::kDescrOffDataLen, static_cast<std::int16_t>(piece.size()));
        r.data.insert(r.data.end(), d.begin(), d.end());
        r.data.insert(r.data.end(), piece.begin(), piece.end());
    };
    descriptor(0, 32, 0, std::string(100, 'a'));
    descriptor(252, 48, 2, "tail");
    r.data.push_back(255);
    return r;
}

TEST_F(LongValues, ReadingDescriptorsAndPieces)
{
    arrive(TwoPieces());
    EXPECT_EQ(i22descrcount(s()), 2);
    DescriptorHolder h;
    std::int32_t p = 0;
    ASSERT_TRUE(i22readdescrat(s(), h, p));
    EXPECT_EQ(h.form, DescriptorForm::Short);
    EXPECT_EQ(p, 36);
    EXPECT_EQ(i22descrcolumn(h), 3);
    EXPECT_EQ(i22descrlength(h), 100);

    std::array<char, 70> buffer{};
    std::int32_t at = 11;
    // With at on 11, only 60 of the 100 bytes fit. at still moves on by the whole piece, to 111,
    // and the state in the holder turns from 0 to kLongLast.
    ASSERT_TRUE(i22copydata(s(), h, buffer, at));
    EXPECT_EQ(std::string(buffer.begin() + 10, buffer.end()), std::string(60, 'a'));
    EXPECT_EQ(i22descrstate(h), kw::kLongLast);
    EXPECT_EQ(at, 111);

    ASSERT_TRUE(i22descrafter(s(), h));
    EXPECT_EQ(h.form, DescriptorForm::Long);
    EXPECT_EQ(i22descrlength(h), 4);
    std::array<char, 10> small{};
    at = 1;
    ASSERT_TRUE(i22copydata(s(), h, small, at));
    EXPECT_EQ(std::string(small.begin(), small.begin() + 4), "tail");

    bool end = false;
    DescriptorHolder next;
    // The second piece fills 185 to 188, so this looks at 189, the byte 255: the call succeeds and
    // sets end. Position 3 below is the first marker and gives a descriptor.
    ASSERT_TRUE(i22nextdescr(s(), next, PieceAt(h) + 4, end));
    EXPECT_TRUE(end);
    ASSERT_TRUE(i22nextdescr(s(), next, 3, end));
    EXPECT_FALSE(end);
    EXPECT_EQ(i22descrlength(next), 100);
}

TEST_F(LongValues, EntryPointsOfOneFormTakeTheHolderInThatForm)
{
    // Requests: the marker and size follow the entry point, not the holder.
    struct Case {
        bool longForm;
        std::uint8_t marker;
        int size;
    };
    for (const Case& c : {Case{false, 0, 32}, Case{true, 252, 48}}) {
        DescriptorHolder h;
        h.form = c.longForm ? DescriptorForm::Short : DescriptorForm::Long; // the other form
        i22startputlong(s());
        (c.longForm ? i22putdescr48 : i22putdescr32)(s(), h, 7);
        EXPECT_EQ(data()[2], c.marker);
        EXPECT_EQ(dataLength(), 2 + 1 + c.size);
        EXPECT_EQ(kw::GetI16(data(), 3 + kw::kDescrOffDataLen), 7);

        i22startputlong(s());
        std::array<char, 5> value;
        value.fill('v');
        std::int32_t q = 1;
        bool full = true;
        (c.longForm ? i22adddata48 : i22adddata32)(s(), h, value, q, 5, full);
        EXPECT_EQ(data()[2], c.marker);
        EXPECT_EQ(dataLength(), 2 + 1 + c.size + 5);

        i21initpacket(s(), PacketKind::Execute);
        i21putparseid(s(), kBlankParseId);
        (c.longForm ? i22putparam48 : i22putparam32)(s(), 1, 0, false);
        // A parameter has no count in front, so its marker is at index 0 and the length is 33 or
        // 49.
        EXPECT_EQ(data()[0], c.longForm ? 252 : 0);
        EXPECT_EQ(dataLength(), 1 + c.size);
    }
    // Replies: the piece of the first, short descriptor of TwoPieces.
    arrive(TwoPieces());
    DescriptorHolder h;
    std::int32_t p = 0;
    ASSERT_TRUE(i22readdescrat(s(), h, p));
    h.form = DescriptorForm::Long;
    std::array<char, 100> buffer{};
    std::int32_t at = 1;
    ASSERT_TRUE(i22copydata32(s(), h, buffer, at));
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(100, 'a'));
    EXPECT_EQ(h.form, DescriptorForm::Short);
    ASSERT_TRUE(i22descrafter(s(), h));
    at = 1;
    ASSERT_TRUE(i22copydata48(s(), h, buffer, at));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "tail");
}

TEST_F(LongValues, DescriptorsOutsideTheBodyOrWithoutMarkerAreRefused)
{
    FakeReply r = TwoPieces();
    arrive(r);
    bool end = false;
    DescriptorHolder h;
    // Position 40 is the fifth byte of the piece that starts at 36. The refusal also sets end, so
    // a loop testing only end stops too.
    EXPECT_FALSE(i22nextdescr(s(), h, 40, end)); // inside a piece: no marker
    EXPECT_TRUE(end);
    std::int32_t p = 8230;
    EXPECT_FALSE(i22readdescrat(s(), h, p));
    EXPECT_EQ(p, 8230);
    // A descriptor whose piece lies past the body copies nothing.
    kw::PutI16(h.bytes, kw::kDescrOffDataPos, 8200);
    kw::PutI16(h.bytes, kw::kDescrOffDataLen, 100);
    h.bytes[kw::kDescrOffState] = kw::kLongWhole;
    std::array<char, 200> buffer{};
    std::int32_t at = 1;
    EXPECT_FALSE(i22copydata(s(), h, buffer, at));
    // A refusal moves neither at nor p, so the caller's position still holds.
    EXPECT_EQ(at, 1);
    EXPECT_FALSE(i22descrafter(s(), h));
}

TEST_F(LongValues, ReadRequestAndDescriptorLists)
{
    i22startgetlong(s(), 2);
    DescriptorHolder a, b;
    b.form = DescriptorForm::Long;
    a.bytes[kw::kDescrOffState] = kw::kLongComplete;
    i22putdescr(s(), a, 1000);
    i22putdescr(s(), b, 2000);
    EXPECT_EQ(kw::GetI16(pkt().all(), kw::kOffKind), 29);
    // After the count, the first marker and short descriptor take 33 bytes and the long pair 49.
    // The second marker is therefore at index 35 and its descriptor at 36.
    EXPECT_EQ(dataLength(), 2 + 33 + 49);
    const auto d = data();
    EXPECT_EQ(kw::GetI16(d, 0), 2);
    EXPECT_EQ(d[2], 0);
    EXPECT_EQ(kw::GetI16(d, 3 + kw::kDescrOffDataLen), 1000);
    EXPECT_EQ(d[35], 252);
    EXPECT_EQ(kw::GetI16(d, 36 + kw::kDescrOffDataLen), 2000);

    // Descriptors that follow each other without pieces.
    FakeReply r;
    r.data = {2, 0};
    for (std::uint8_t col : {7, 8}) {
        r.data.push_back(0);
        std::vector<std::uint8_t> desc(32, 0);
        desc[kw::kDescrOffColumn] = col;
        r.data.insert(r.data.end(), desc.begin(), desc.end());
    }
    arrive(r);
    DescriptorHolder h;
    // Descriptors are numbered from 1. With no piece in between, the second follows the first
    // directly, so number 2 is the one with column 8.
    ASSERT_TRUE(i22getdescr(s(), h, 2));
    EXPECT_EQ(i22descrcolumn(h), 8);
    i22setdescrstate(h, kw::kLongClose);
    EXPECT_EQ(i22descrstate(h), kw::kLongClose);
}

} // namespace
