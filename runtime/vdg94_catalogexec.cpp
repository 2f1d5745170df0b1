// vdg94: executors of the catalog statements of module loading.
#include "vdg94_catalogexec.h"

#include <algorithm>
#include <string_view>

#include "korval_wire.h"
#include "vdg57_debughooks.h"
#include "vdg90_exchange.h"
#include "vdg92_catalogstmts.h"
#include "vin21_session.h"
#include "vsp41_tonumber.h"

namespace {

// Fills a fixed 18-character name from the left. A shorter text keeps the blanks of blankName18
// behind it, and a longer one is cut at 18 characters without notice.
Name18 text18(std::string_view text)
{
    Name18 name = blankName18();
    std::copy_n(text.begin(), std::min(text.size(), name.size()), name.begin());
    return name;
}

// Writes a character value at the position of parameter n of the slot.
void putChars(CommonState& cs, const ParseIdSlot& slot, int n, std::span<const char> value)
{
    // Parameters are counted from 1 and the slot's positions from 0, so parameter 1 takes
    // positions[0]. The full width of the value is sent, trailing blanks included.
    i21putchardata(cs, value, slot.positions[static_cast<std::size_t>(n - 1)],
                   static_cast<std::int32_t>(value.size()), false);
}

// Writes an integer as an 18-digit number at the position of parameter n.
void putNumber(CommonState& cs, const ParseIdSlot& slot, int n, std::int32_t value)
{
    // The conversion result is not looked at because an int32 has at most 10 digits, which fit in
    // the 18 the number holds.
    std::array<std::uint8_t, kDbNumberBytes> number{};
    NumResult result = NumResult::exact;
    s41int4tonum(number, 1, kDbNumberMaxDigits, 0, value, result);
    i21putdata(cs, number, slot.positions[static_cast<std::size_t>(n - 1)], kDbNumberBytes, false);
}

// The execution loop of an executor, the one bounded loop of the statement:
// prepare (which parses when needed, once a pass), write the values and
// execute, until done with a status other than 700, a status below -8, or the
// last pass. A pass after a transient failure sends the statement again.
template <class Prepare, class Write>
void executeLoop(ExecContext& ec, std::int16_t& status, Prepare prepare, Write write)
{
    status = 0;
    for (int pass = 0; pass < kCatalogTries; ++pass) {
        if (status != kw::kRcParseIdUnknown) status = 0; // -8 asks the preparer to parse again
        prepare(status);
        bool done = false;
        // The values are written only after a successful prepare, and again on every pass, because
        // each pass sends a newly prepared packet.
        if (status == 0) {
            write(*ec.commonState);
            d57hookbegin();
            done = d90sqlexecute(ec, status);
            d57hooklibsql();
        }
        // A failed prepare leaves done false, so a status of -8 or above leads to another pass and
        // anything lower returns at once. After the last pass the caller gets whatever status that
        // pass left.
        if ((done && status != kStatusReconnectFailed) || status < kw::kRcParseIdUnknown) return;
    }
}

// A statement without parameters, sent as it stands.
void direct(ExecContext& ec, std::string_view text, std::int16_t& status)
{
    CommonState& cs = *ec.commonState;
    // There is no parse id here that could be unknown, so no preparer is called. The packet is
    // built again on each pass, and the loop repeats while the execution is not done or the
    // reconnect failed.
    for (int pass = 0; pass < kCatalogTries; ++pass) {
        i21initpacket(cs, PacketKind::Statement);
        i21puttext4k(cs, text, static_cast<std::int32_t>(text.size()));
        d57hookbegin();
        const bool done = d90sqlexecute(ec, status);
        d57hooklibsql();
        if (done && status != kStatusReconnectFailed) return;
    }
}

} // namespace

std::int32_t d94linkcheck() { return 219020622; }

// All 18 characters go between the quotes, trailing blanks too, and a quote inside the name is
// doubled. A name with one quote in it therefore gives 2 + 18 + 1 = 21 characters.
std::string d94quotedname(const Name18& name)
{
    std::string text = "\"";
    for (char c : name) {
        text += c;
        if (c == '"') text += '"';
    }
    text += '"';
    return text;
}

bool d94freadobject(const ModuleKey& key, ExecContext& ec, const Name18& catalogOwner, ColumnHandle& handle,
                    char objectKind, const std::array<char, 4>& version, std::int16_t& status)
{
    // The handle is cleared first, so a caller that gets false is not left with the handle of an
    // earlier object.
    handle.fill(0);
    std::string_view objtype = "MODULE";
    std::string_view subtype = "CODE";
    // An object kind that is not listed keeps the defaults and is looked up as MODULE with subtype
    // CODE.
    switch (objectKind) {
    case 'S': subtype = "SOURCE"; break;
    case 'D':
        objtype = "PROGRAM";
        subtype = "";
        break;
    case 'L':
        objtype = "PROGRAM";
        subtype = "LIBRARY";
        break;
    default: break;
    }
    // Source has a slot of its own. Preparer and writer must use the same slot number, or values
    // would go to the positions of another statement.
    const int slotNumber = objectKind == 'S' ? kSlotFreadSource : kSlotFreadColumn;
    const Name18 t = text18(objtype);
    const Name18 c = text18(subtype);
    const Name18 language = text18("KELTOR");
    executeLoop(
        ec, status, [&](std::int16_t& s) { d92freadclmn(ec, catalogOwner, slotNumber, s); },
        [&](CommonState& cs) {
            // The slot is looked up inside the writer, after the preparer has run, so that a
            // statement parsed again in this pass is written with its current positions.
            const ParseIdSlot& slot = d92slot(ec, slotNumber);
            putChars(cs, slot, 1, t);
            putChars(cs, slot, 2, key.owner);
            putChars(cs, slot, 3, key.program);
            putChars(cs, slot, 4, key.module);
            putChars(cs, slot, 5, language);
            putChars(cs, slot, 6, c);
            putChars(cs, slot, 7, version);
        });
    if (status != 0) return false;
    // A reply without the handle is turned into an error status, so true is returned only with
    // status 0 and a handle read from the reply.
    if (!i21getdata8(*ec.commonState, handle)) {
        status = kw::kRcNotSent;
        return false;
    }
    return true;
}

void d94readchunk(ExecContext& ec, const ColumnHandle& handle, std::int32_t position, std::int16_t& status)
{
    // Only the request is made here: the handle goes in as parameter 1, the position as 2 and the
    // piece length as 3. The reply stays in the packet for the caller to read.
    executeLoop(
        ec, status, [&](std::int16_t& s) { d92readcolmn(ec, s); },
        [&](CommonState& cs) {
            const ParseIdSlot& slot = d92slot(ec, kSlotReadColumn);
            i21putdata(cs, handle, slot.positions[0], static_cast<std::int32_t>(handle.size()), false);
            putNumber(cs, slot, 2, position);
            putNumber(cs, slot, 3, kReadPiece);
        });
}

void d94showsysdba(ExecContext& ec, const Name18& userName, Name18& catalogOwner, std::int16_t& status)
{
    catalogOwner = blankName18();
    std::string text = "SHOW SYSDBA OF";
    // The 14 characters of the command are filled up to 29, so the quoted name starts at character
    // 30.
    text.resize(29, ' ');
    text += d94quotedname(userName);
    direct(ec, text, status);
    direct(ec, "FETCH SHOW INTO :X", status);
    if (status != 0) return;
    CommonState& cs = *ec.commonState;
    i21skipresultcount(cs);
    bool isNull = false;
    // The owner is blank from the start and is set back to blank on NULL, so a caller sees either
    // a fetched name or blanks.
    i21nextvalue(cs, static_cast<std::int32_t>(catalogOwner.size()), catalogOwner, isNull);
    if (isNull) catalogOwner = blankName18();
}

void d94selcallpriv(ExecContext& ec, const Name18& owner, const Name18& program, const Name18& catalogOwner,
                    std::int16_t& status)
{
    // No row is read here, so the status is the whole answer. Values are written for parameters 2
    // and 3 only.
    executeLoop(
        ec, status, [&](std::int16_t& s) { d92selcllprv(ec, catalogOwner, s); },
        [&](CommonState& cs) {
            const ParseIdSlot& slot = d92slot(ec, kSlotCallPrivilege);
            putChars(cs, slot, 2, owner);
            putChars(cs, slot, 3, program);
        });
}
