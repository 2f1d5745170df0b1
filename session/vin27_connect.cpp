// vin27: connecting the current session and reading the connect reply.
#include "vin27_connect.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "korval_wire.h"
#include "vin20_sessionops.h"
#include "vin07_settings.h"
#include "vin09_settingstable.h"
#include "vin32_codetables.h"

namespace {

// Reads the items of the connect reply between the read position and its limit.
class ReplyItems {
public:
    // Keeps a view, not a copy: the packet body must stay unchanged while the items are read.
    explicit ReplyItems(std::span<const std::uint8_t> text)
        : text_(text)
    {
    }

    // at, skip and bytes do not check the limit themselves, so callers ask this first.
    bool fits(std::size_t n) const { return pos_ + n <= text_.size(); }
    std::uint8_t at(std::size_t i) const { return text_[pos_ + i]; }
    void skip(std::size_t n) { pos_ += n; }
    std::size_t position() const { return pos_; }

    // A defined byte and `field.size()` characters; blanks for NULL or when
    // the item does not fit.
    void name(std::span<char> field)
    {
        std::fill(field.begin(), field.end(), ' ');
        // The defined byte counts too: a field of 18 characters needs 19 bytes. When they are not
        // there, the read position stays where it is.
        if (!fits(field.size() + 1)) return;
        if (at(0) != kw::kDefNull) {
            std::copy_n(text_.begin() + static_cast<long>(pos_) + 1, field.size(), field.begin());
        }
        // A NULL item occupies its full width as well, so it is skipped like a filled one.
        skip(field.size() + 1);
    }

    std::span<const std::uint8_t> bytes(std::size_t n) const { return text_.subspan(pos_, n); }

private:
    std::span<const std::uint8_t> text_;
    std::size_t pos_ = 0;
};

bool blank(std::span<const char> text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

} // namespace

std::int32_t i27linkcheck() { return 219020612; }

void i27userclass(std::span<const char> userKind, std::uint8_t& userClass, bool& superUser)
{
    std::array<char, 8> kind;
    kind.fill(' ');
    // Padding to 8 characters lets a short "DBA" match; a longer kind is cut. SUPERDBA gets class
    // 2 like DBA and differs only in the superUser flag, and an unknown kind gets class 0.
    std::copy_n(userKind.begin(), std::min<std::size_t>(userKind.size(), kind.size()), kind.begin());
    const std::string_view k(kind.data(), kind.size());
    superUser = k == "SUPERDBA";
    if (k == "RESOURCE") {
        userClass = 1;
    } else if (k == "DBA     " || superUser) {
        userClass = 2;
    } else {
        userClass = 0;
    }
}

void i27readconnreply()
{
    CommonState& s = *gCommonState;
    const int cs = s.currentSession;
    SqlPacket& packet = s.current();
    // The length comes from the reply and is forced into 0 to kSqlBodySize, so that the view below
    // cannot reach outside the body.
    const int limit = std::clamp<int>(kw::GetI16(packet.all(), kw::kOffTextLength), 0, kSqlBodySize);
    // The read position starts at the body's first byte, the limit is the text part.
    kw::PutI16(packet.all(), kw::kOffTextLength, 0);
    kw::PutI16(packet.all(), kw::kOffDataLength, static_cast<std::int16_t>(limit));
    ReplyItems items(packet.body().first(static_cast<std::size_t>(limit)));

    // The items have no names and are known only by their order, so these reads must not be
    // rearranged.
    items.name(s.catalogOwner[0]);
    items.name(s.catalogOwner[cs]);
    std::array<char, 8> userKind{};
    items.name(userKind);
    items.name(s.serverUserName[cs]);
    // This item is optional and recognised by its first byte. A code outside the server range is
    // ignored, but the item is still skipped to keep the position right.
    if (items.fits(kw::kConnCodeTypeItem) && items.at(0) == kw::kDefNumber) {
        const std::uint8_t code = items.at(1);
        if (code >= kCodeServerFirst && code <= kCodeServerLast) s.codeType = code;
        items.skip(kw::kConnCodeTypeItem);
    }
    if (items.fits(1)) {
        items.skip(1);
        // Depends on codeType, which the item above may just have changed. A table that does not
        // fit completely ends the loop and keeps its old contents.
        const int tables = s.codeType > 2 ? 6 : 4;
        for (int t = 0; t < tables && items.fits(kw::kCodeTableSize); ++t) {
            const auto row = items.bytes(kw::kCodeTableSize);
            std::copy(row.begin(), row.end(), s.codeTables.table[static_cast<std::size_t>(t)].begin());
            items.skip(kw::kCodeTableSize);
        }
    }
    // Text length becomes the part consumed and data length the rest; with a limit of 600 and 500
    // bytes read they are 500 and 100.
    kw::PutI16(packet.all(), kw::kOffTextLength, static_cast<std::int16_t>(items.position()));
    kw::PutI16(packet.all(), kw::kOffDataLength,
               static_cast<std::int16_t>(limit - static_cast<int>(items.position())));

    bool superUser = false;
    i27userclass(userKind, s.userClass[cs], superUser);
    if (superUser) {
        constexpr std::string_view kSuper = "SUPERDBA          ";
        std::copy(kSuper.begin(), kSuper.end(), s.userName[cs].begin());
    }
    // Comes after the SUPERDBA replacement, so that name is the fallback for a super user.
    if (blank(s.serverUserName[cs])) s.serverUserName[cs] = s.userName[cs];
}

void i27connect(std::uint8_t /*componentType*/, std::span<const char> termCharSet, SessionStatus& status)
{
    i20connect(termCharSet, status);
    if (status != SessionStatus::Ok) return;
    auto& toLower = gCommonState->codeTables.table[CodeTables::kToLower];
    // Cleared before the reply is read, because an 'a' left from an earlier connect would hide
    // that this reply brought no tables.
    toLower['A'] = 0;
    i27readconnreply();
    // Without tables in the reply toLower['A'] is still 0: load them by query.
    if (toLower['A'] != 'a') i32loadcodetables(*gCommonState);
    i07loadsettings(gCommonState->componentKind);
}

// Unlike i27connect, this neither reads reply items nor reloads the settings.
void i27reconnect(SessionStatus& status) { i20reconnect(status); }

void i27endsession(bool rollback)
{
    CommonState& s = *gCommonState;
    // Settings can be stored only through an open session, and unchanged ones need no trip to the
    // server.
    if (s.settings.changed != 0 && s.sessionOpen[static_cast<std::size_t>(s.currentSession)] != 0) {
        // An interrupted run's work is undone first, so that the settings
        // are stored and committed without it.
        if (rollback) {
            i21initpacket(s, PacketKind::Statement);
            i09putpadded(s, "ROLLBACK WORK", 13);
            // Once the step has succeeded the work is undone, so the release must not roll back
            // again and lose the stored settings; after a failed step the request stays.
            rollback = !i09sendstep(s, nullptr, false);
        }
        bool stored = false;
        i09storesettings(s, stored);
    }
    // Reached whether or not the settings could be stored, so a failure there does not keep the
    // session open.
    i20release(rollback);
}
