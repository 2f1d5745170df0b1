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

// Runs the catalog statements that locate, read and authorize modules. Statements with parameters
// go through d94executeloop with a vdg92 preparer and a step that fills in the values; fixed texts
// go through d94direct. Values land at the data positions kept in the parse-id slot, so a fill
// step must use the same slot as its preparer. Column handles and the catalog owner are taken out
// of the reply here, while column bytes and the call privilege are left there for the caller.
Name18 text18(std::string_view text)
{
    Name18 name = blankName18();
    std::copy_n(text.begin(), std::min(text.size(), name.size()), name.begin());
    return name;
}

} // namespace

std::int32_t d94linkcheck() { return 219020622; }

// Writes a character value at the position of parameter n of the slot.
void d94putchars(CommonState& cs, const ParseIdSlot& slot, int n, std::span<const char> value)
{
    i21putchardata(cs, value, slot.positions[static_cast<std::size_t>(n - 1)],
                   static_cast<std::int32_t>(value.size()), false);
}

// Writes an integer as an 18-digit number at the position of parameter n.
void d94putnumber(CommonState& cs, const ParseIdSlot& slot, int n, std::int32_t value)
{
    // Integers travel in the database's number format, not as binary, so the buffer has the fixed
    // number length whatever the value.
    std::array<std::uint8_t, kDbNumberBytes> number{};
    NumResult result = NumResult::exact;
    s41int4tonum(number, 1, kDbNumberMaxDigits, 0, value, result);
    i21putdata(cs, number, slot.positions[static_cast<std::size_t>(n - 1)], kDbNumberBytes, false);
}

// A statement without parameters, sent as it stands.
void d94direct(ExecContext& ec, std::string_view text, std::int16_t& status)
{
    CommonState& cs = *ec.commonState;
    // Another pass follows only when d90sqlexecute reports the exchange as not done or the
    // reconnect failed. Any other return code, errors included, goes straight to the caller. After
    // the last try the status of that try stands.
    for (int pass = 0; pass < kCatalogTries; ++pass) {
        i21initpacket(cs, PacketKind::Statement);
        i21puttext4k(cs, text, static_cast<std::int32_t>(text.size()));
        d57hookbegin();
        const bool done = d90sqlexecute(ec, status);
        d57hooklibsql();
        if (done && status != kStatusReconnectFailed) return;
    }
}

std::string d94quotedname(const Name18& name)
{
    std::string text = "\"";
    for (char c : name) {
        text += c;
        // A quote inside the name is doubled so that it does not end the identifier: A"B becomes
        // "A""B". The padding blanks stay inside the quotes.
        if (c == '"') text += '"';
    }
    text += '"';
    return text;
}

bool d94freadobject(const ModuleKey& key, ExecContext& ec, const Name18& catalogOwner, ColumnHandle& handle,
                    char objectKind, const std::array<char, 4>& version, std::int16_t& status)
{
    handle.fill(0);
    std::string_view objtype = "MODULE";
    std::string_view subtype = "CODE";
    // S selects MODULE rows of subtype SOURCE, D and L select PROGRAM rows, and any other kind
    // falls back to MODULE with CODE.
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
    // Sources have a slot of their own, so reading them does not replace the parse id used for the
    // other kinds. Both slots hold the same statement text.
    const int slotNumber = objectKind == 'S' ? kSlotFreadSource : kSlotFreadColumn;
    const Name18 t = text18(objtype);
    const Name18 c = text18(subtype);
    const Name18 language = text18("KELTOR");
    d94executeloop(
        ec, status, [&](std::int16_t& s) { d92freadclmn(ec, catalogOwner, slotNumber, s); },
        [&](CommonState& cs) {
            const ParseIdSlot& slot = d92slot(ec, slotNumber);
            // Only the seven key values are sent; the remaining parameters of the FREAD, from the
            // handle on, are not filled here.
            d94putchars(cs, slot, 1, t);
            d94putchars(cs, slot, 2, key.owner);
            d94putchars(cs, slot, 3, key.program);
            d94putchars(cs, slot, 4, key.module);
            d94putchars(cs, slot, 5, language);
            d94putchars(cs, slot, 6, c);
            d94putchars(cs, slot, 7, version);
        });
    if (status != 0) return false;
    // Success requires the handle as well, because the following READ COLUMN calls depend on it.
    if (!i21getdata8(*ec.commonState, handle)) {
        status = kw::kRcNotSent;
        return false;
    }
    return true;
}

void d94readchunk(ExecContext& ec, const ColumnHandle& handle, std::int32_t position, std::int16_t& status)
{
    d94executeloop(
        ec, status, [&](std::int16_t& s) { d92readcolmn(ec, s); },
        [&](CommonState& cs) {
            const ParseIdSlot& slot = d92slot(ec, kSlotReadColumn);
            i21putdata(cs, handle, slot.positions[0], static_cast<std::int32_t>(handle.size()), false);
            d94putnumber(cs, slot, 2, position);
            // The full piece size is requested even near the end of the column. Parameters 4 and
            // 5, the length read and the buffer, are outputs and are not written.
            d94putnumber(cs, slot, 3, kReadPiece);
        });
}

void d94showsysdba(ExecContext& ec, const Name18& userName, Name18& catalogOwner, std::int16_t& status)
{
    // Cleared first, so a failed call leaves a blank owner instead of an old one.
    catalogOwner = blankName18();
    std::string text = "SHOW SYSDBA OF";
    text.resize(29, ' ');
    text += d94quotedname(userName);
    d94direct(ec, text, status);
    // SHOW only builds the result; this FETCH brings the owner into the reply that is read below.
    d94direct(ec, "FETCH SHOW INTO :X", status);
    if (status != 0) return;
    CommonState& cs = *ec.commonState;
    // The result count comes before the value and has to be passed over first.
    i21skipresultcount(cs);
    bool isNull = false;
    i21nextvalue(cs, static_cast<std::int32_t>(catalogOwner.size()), catalogOwner, isNull);
    if (isNull) catalogOwner = blankName18();
}

void d94selcallpriv(ExecContext& ec, const Name18& owner, const Name18& program, const Name18& catalogOwner,
                    std::int16_t& status)
{
    d94executeloop(
        ec, status, [&](std::int16_t& s) { d92selcllprv(ec, catalogOwner, s); },
        [&](CommonState& cs) {
            const ParseIdSlot& slot = d92slot(ec, kSlotCallPrivilege);
            // Parameter 1 is the output :priv, so the inputs start at 2.
            d94putchars(cs, slot, 2, owner);
            d94putchars(cs, slot, 3, program);
        });
}
