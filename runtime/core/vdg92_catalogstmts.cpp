// vdg92: preparers of the catalog statements of module loading.
#include "vdg92_catalogstmts.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "korval_wire.h"
#include "vdg90_exchange.h"
#include "vdg94_catalogexec.h"
#include "vin21_session.h"

namespace {

constexpr int kMaxParams = 20;

// Blank (or never set) means not parsed.
bool blankId(const ParseId& id)
{
    return std::all_of(id.begin(), id.end(), [](std::uint8_t b) { return b == ' '; }) ||
           std::all_of(id.begin(), id.end(), [](std::uint8_t b) { return b == 0; });
}

std::array<char, 12> location(std::string_view name)
{
    std::array<char, 12> text;
    text.fill(' ');
    std::copy_n(name.begin(), std::min(name.size(), text.size()), text.begin());
    return text;
}

// The parameters' data positions and value lengths from the parse reply;
// false when it describes fewer than `count` parameters with a usable
// position.
bool takeDescriptions(const CommonState& cs, ParseIdSlot& slot, int count)
{
    slot.positions.fill(0);
    slot.lengths.fill(0);
    for (int n = 1; n <= kMaxParams; ++n) {
        std::array<std::uint8_t, 8> info{};
        bool ok = false;
        i21getparaminfo(cs, n, info, ok);
        if (!ok) break;
        const auto i = static_cast<std::size_t>(n - 1);
        slot.positions[i] = kw::GetI16(info, kw::kParamDataPos);
        const int shortLength = info[kw::kParamShortLength];
        slot.lengths[i] = static_cast<std::int16_t>(shortLength > 0 ? shortLength - 1
                                                                    : kw::GetI16(info, kw::kParamLength) - 1);
    }
    for (int n = 0; n < count; ++n) {
        if (slot.positions[static_cast<std::size_t>(n)] < 1) return false;
    }
    return true;
}

// Parses the statement that `build` writes when the slot needs it, then
// starts the execute request with the slot's parse id.
template <class Build>
void parseOnce(ExecContext& ec, int slotNumber, int params, bool again, std::string_view name,
               std::int16_t& status, Build build)
{
    CommonState& cs = *ec.commonState;
    ParseIdSlot& slot = d92slot(ec, slotNumber);
    if (blankId(slot.parseId) || status == kw::kRcParseIdUnknown || again) {
        slot.parseId = kBlankParseId;
        // One parse a pass: the executor's loop is the one that tries again.
        std::int16_t code = 0;
        i21initpacket(cs, PacketKind::Parse);
        build(cs);
        d90sqlexecute(ec, code);
        status = code;
        if (status == 0 && !(i21getparseid(cs, slot.parseId) && takeDescriptions(cs, slot, params))) {
            // A parse reply without the parse id or the parameters it must
            // describe: nothing can be executed.
            slot.parseId = kBlankParseId;
            status = kw::kRcNotSent;
        }
        if (status != 0) d90checkfatal(ec, location(name), status);
    }
    i21initpacket(cs, PacketKind::Execute);
    i21putparseid(cs, slot.parseId);
}

// Appends a text blank-padded to `width` characters.
void put(CommonState& cs, std::string_view text, std::size_t width)
{
    std::string piece(text);
    if (piece.size() < width) piece.append(width - piece.size(), ' ');
    i21puttext4k(cs, piece, static_cast<std::int32_t>(piece.size()));
}

// Keeps the new catalog owner; true when it differs from the kept one, so
// that the statements embedding it are parsed again.
bool ownerChanged(ExecContext& ec, const Name18& catalogOwner)
{
    if (ec.catalogOwner == catalogOwner) return false;
    d90setsysdbaname(ec, ec.catalogOwner, catalogOwner);
    ec.catalogOwner = catalogOwner;
    return true;
}

// The key of an object in SYSDBA.SYSKELTLIB, its values as parameters.
constexpr std::string_view kLibrary = "SYSDBA.SYSKELTLIB";
constexpr std::string_view kObjectKey = "OBJTYPE = :T, \"OWNER\" = :O, APPLICATION = :A, MODULE = :M, "
                                        "PROGLANG = :TL, SUBTYPE = :C, \"VERSION\" = :V";

void putText(CommonState& cs, std::string_view text)
{
    i21puttext4k(cs, text, static_cast<std::int32_t>(text.size()));
}

// The statement's verb, the OBJ column of the library by its key, the rest.
void putColumnKey(CommonState& cs, std::string_view verb, std::string_view rest)
{
    putText(cs, verb);
    putText(cs, kLibrary);
    putText(cs, ".OBJ KEY ");
    putText(cs, kObjectKey);
    putText(cs, rest);
}

} // namespace

std::int32_t d92linkcheck() { return 219020515; }

ParseIdSlot& d92slot(ExecContext& ec, int slot)
{
    return ec.parseIdSlots[static_cast<std::size_t>(std::clamp(slot, 1, kParseIdSlots) - 1)];
}

void d92readcolmn(ExecContext& ec, std::int16_t& status)
{
    parseOnce(ec, kSlotReadColumn, 5, false, "d92readcolmn", status, [](CommonState& cs) {
        put(cs, "READ COLUMN :P POS :pos LENGTH", 30);
        put(cs, " IN :li LENGTH OUT :lo BUFFER ", 30);
        put(cs, ":buf", 30);
    });
}

void d92freadclmn(ExecContext& ec, const Name18& catalogOwner, int slot, std::int16_t& status)
{
    const bool again = ownerChanged(ec, catalogOwner);
    parseOnce(ec, slot, 11, again, "d92freadclmn", status, [&](CommonState& cs) {
        put(cs, "FREAD COLUMN", 29);
        put(cs, d94quotedname(catalogOwner), 0);
        put(cs, ".SYSKELTORLIBRARY.OBJ KEY", 29);
        put(cs, "OBJTYPE = :T, \"OWNER\" = :O,", 30);
        put(cs, "APPLICATION = :A, MODULE = :M,", 30);
        put(cs, "PROGLANG = :TL, SUBTYPE = :C, ", 30);
        put(cs, "\"VERSION\" = :V AS :P LENGTH", 30);
        put(cs, "OUT :lo LENGTH :l BUFFER :b", 30);
    });
}

void d92selcllprv(ExecContext& ec, const Name18& catalogOwner, std::int16_t& status)
{
    const bool again = ownerChanged(ec, catalogOwner);
    parseOnce(ec, kSlotCallPrivilege, 3, again, "d92selcllprv", status, [&](CommonState& cs) {
        put(cs, "SELECT FIRST  PRIVILEGE", 30);
        put(cs, "INTO :priv    FROM", 29);
        put(cs, d94quotedname(catalogOwner), 0);
        put(cs, ".SYSKELTCALL WHERE  \"OWNER\"  ", 29);
        put(cs, "    = :o AND APPLICATION = :a ", 30);
    });
}

void d92insobject(ExecContext& ec, std::int16_t& status)
{
    parseOnce(ec, kSlotInsertObject, 11, false, "d92insobject", status, [](CommonState& cs) {
        putText(cs, "INSERT INTO ");
        putText(cs, kLibrary);
        putText(cs, " (OBJTYPE, \"OWNER\", APPLICATION, MODULE, PROGLANG, SUBTYPE, \"VERSION\", "
                    "KIND, MODINDEX, CODETYPE, STRLENGTH) VALUES "
                    "(:T, :O, :A, :M, :TL, :C, :V, :K, :I, :CT, :SL)");
    });
}

void d92updobject(ExecContext& ec, std::int16_t& status)
{
    parseOnce(ec, kSlotUpdateObject, 11, false, "d92updobject", status, [](CommonState& cs) {
        putText(cs, "UPDATE ");
        putText(cs, kLibrary);
        putText(cs, " SET KIND = :K, MODINDEX = :I, CODETYPE = :CT, STRLENGTH = :SL, "
                    "UPDATEDATE = DATE, UPDATETIME = TIME KEY ");
        putText(cs, kObjectKey);
    });
}

void d92opencolmn(ExecContext& ec, std::int16_t& status)
{
    parseOnce(ec, kSlotOpenColumn, 8, false, "d92opencolmn", status,
              [](CommonState& cs) { putColumnKey(cs, "OPEN COLUMN ", " AS :P IN WRITE MODE"); });
}

void d92writeclmn(ExecContext& ec, bool trunc, std::int16_t& status)
{
    parseOnce(ec, kSlotWriteColumn, 4, trunc, "d92writeclmn", status, [trunc](CommonState& cs) {
        putText(cs, "WRITE COLUMN :P POS :po LENGTH :l BUFFER :b");
        if (trunc) putText(cs, " WITH TRUNC OPTION");
    });
}

void d92fufreadcl(ExecContext& ec, std::int16_t& status)
{
    parseOnce(ec, kSlotFreadForUpdate, 11, false, "d92fufreadcl", status, [](CommonState& cs) {
        putColumnKey(cs, "FREAD COLUMN ", " AS :P LENGTH OUT :lo LENGTH :l BUFFER :b FOR UPDATE");
    });
}

void d92closecolm(ExecContext& ec, std::int16_t& status)
{
    parseOnce(ec, kSlotCloseColumn, 1, false, "d92closecolm", status,
              [](CommonState& cs) { putText(cs, "CLOSE COLUMN :p"); });
}
