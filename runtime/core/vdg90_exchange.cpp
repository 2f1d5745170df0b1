// vdg90: the exchange core, the catalog-statement path and the parse-id slots.
#include "vdg90_exchange.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "korval_wire.h"
#include "vin04_messagetexts.h"
#include "vin21_session.h"

namespace {

// DESIGN: every retry loop that the statements leave open gives up after 5.
constexpr int kMaxTries = 5;

// The parse-id slots whose statement texts name the catalog owner (1-based).
constexpr std::array<int, 3> kOwnerSlots{7, 9, 12};

// The text of a DROP PARSEID request: the words, blank-padded to 30.
constexpr std::array<char, 30> kDropText = [] {
    constexpr std::string_view words = "DROP PARSEID";
    auto t = blankChars<30>();
    std::copy(words.begin(), words.end(), t.begin());
    return t;
}();

// A blank parse id (no statement to drop), tested by its words: the
// comparison with kBlankParseId would call the library's memcmp for 12 bytes.
bool isBlank(const ParseId& id)
{
    constexpr std::uint64_t kBlanks8 = 0x2020202020202020ULL;
    std::uint64_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, id.data(), sizeof head);
    std::memcpy(&tail, id.data() + sizeof head, sizeof tail);
    return head == kBlanks8 && tail == static_cast<std::uint32_t>(kBlanks8);
}

} // namespace

std::int32_t d90linkcheck() { return 219020416; }

bool d90iscommit(const CommonState& cs)
{
    const auto body = cs.current().body();
    const int tl = std::clamp<int>(kw::GetI16(cs.current().all(), kw::kOffTextLength), 0, kSqlBodySize);
    int i = 0;
    while (i < tl && body[static_cast<std::size_t>(i)] == ' ') ++i;
    if (tl - i < 3) return false;
    auto up = [&](int k) {
        const unsigned char c = body[static_cast<std::size_t>(i + k)];
        return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    };
    return (up(0) == 'C' || up(0) == 'R') && up(1) == 'O' && (up(2) == 'L' || up(2) == 'M');
}

bool d90sqlexecute(ExecContext& ec, std::int16_t& code)
{
    std::int16_t errorPosition = 0;
    return d90sqlexecctx(ec, code, errorPosition);
}

bool d90sqlexecplain(CommonState& cs, std::int16_t& code)
{
    bool reparse = false;
    std::int16_t errorPosition = 0;
    std::uint8_t workdone = 0;
    return d90sqlexeccore(cs, true, code, errorPosition, false, reparse, workdone);
}

std::int16_t d90checkfatal(ExecContext& ec, const std::array<char, 12>&, std::int16_t code)
{
    const bool fatal = code == -8888 || code == -8001 || code == -8000 || code == -900 || code == -901 ||
                       code == -902 || code < -8999;
    if (fatal) {
        ec.messageNumber = code;
        ec.errorFlag = 1;
        ec.sessionUsable = 0;
    }
    return code;
}

void d90clearparseids(ExecContext& ec)
{
    ec.reparse = 1;
    if (ec.commonState != nullptr) i04cache(*ec.commonState).msgParseId = kBlankParseId;
    for (ParseIdSlot& slot : ec.parseIdSlots) slot.parseId = kBlankParseId;
}

void d90setsysdbaname(ExecContext& ec, Name18& keptOwner, const Name18& newOwner)
{
    if (keptOwner == newOwner) return;
    keptOwner = newOwner;
    for (int slot : kOwnerSlots) {
        d90dropparseid(ec, ec.parseIdSlots[static_cast<std::size_t>(slot - 1)].parseId);
    }
}

void d90putparseid(CommonState& cs, const ParseId& id)
{
    if (cs.currentState() != PacketState::Building) return;
    auto all = cs.current().all();
    const int tl = kw::GetI16(all, kw::kOffTextLength);
    i21copyparseid(cs, id, tl + 1);
    kw::PutI16(all, kw::kOffDataLength, static_cast<std::int16_t>(kParseIdSize));
}

void d90dropparseid(ExecContext& ec, ParseId& id)
{
    if (ec.commonState == nullptr || isBlank(id)) return;
    CommonState& cs = *ec.commonState;
    // The id is copied first: a re-parse answer blanks the slot it came from.
    const ParseId dropped = id;
    for (int tries = 0; tries < kMaxTries; ++tries) {
        i21initpacket(cs, PacketKind::Statement);
        i21puttext30(cs, kDropText);
        d90putparseid(cs, dropped);
        std::int16_t code = 0;
        if (d90sqlexecute(ec, code)) break;
    }
    id = kBlankParseId;
}
