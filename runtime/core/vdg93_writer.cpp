// vdg93: the module writer and the readers of program and library objects.
#include "vdg93_writer.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "korval_wire.h"
#include "message_numbers.h"
#include "vdg90_exchange.h"
#include "vdg92_catalogstmts.h"
#include "vdg94_catalogexec.h"
#include "version.h"
#include "vin21_session.h"

namespace {

// Composes module images and moves program and library objects between memory and the catalog.
// Statements with parameters go through d94executeloop with two steps: a vdg92 preparer, which
// parses if needed and starts the execute request, and a step that writes the values at the slot's
// positions. Those positions come from the parse reply, so values can be placed only after the
// preparer has run. The column handle ties the statements together: FREAD and OPEN COLUMN yield
// it, WRITE and CLOSE COLUMN send it back. d93storeobject ends its own work; d93readstored leaves
// that to the caller.
constexpr std::int16_t kUnknownOperation = 16507;
// Also the status for an object shorter than its identification text, so callers handle it like a
// NULL column.
constexpr std::int16_t kColumnNull = -11;

// Pads with blanks to the full width of a catalog name; longer text is cut off.
Name18 text18(std::string_view text)
{
    Name18 name = blankName18();
    std::copy_n(text.begin(), std::min(text.size(), name.size()), name.begin());
    return name;
}

// An all-blank name gives an empty view: find_last_not_of returns npos, and npos + 1 wraps to 0.
// The view points into the caller's name and must not outlive it.
std::string_view trimmed(std::span<const char> name)
{
    std::string_view text(name.data(), name.size());
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The seven key values of an object of kind D or L at parameters first to
// first + 6 of the slot.
void putKey(CommonState& cs, const ParseIdSlot& slot, int first, const ModuleKey& key, char kind,
            const std::array<char, 4>& version)
{
    // The order follows the key columns in the statement texts of vdg92. `first` is 1 where the
    // key leads (INSERT, OPEN, FREAD) and 5 in the UPDATE, whose SET values take parameters 1 to
    // 4.
    d94putchars(cs, slot, first, text18("PROGRAM"));
    d94putchars(cs, slot, first + 1, key.owner);
    d94putchars(cs, slot, first + 2, key.program);
    d94putchars(cs, slot, first + 3, key.module);
    d94putchars(cs, slot, first + 4, text18("KELTOR"));
    d94putchars(cs, slot, first + 5, text18(kind == 'L' ? "LIBRARY" : ""));
    d94putchars(cs, slot, first + 6, version);
}

// KIND, MODINDEX, CODETYPE and STRLENGTH of the row at parameters first to
// first + 3: the object kind, index 0, the character code of the image's
// header and the length of the column's bytes.
void putAttributes(CommonState& cs, const ParseIdSlot& slot, int first, char kind,
                   std::span<const std::uint8_t> object)
{
    const std::array<char, 1> kindText{kind};
    // Byte 20 is where d93writeimage puts the character code; an object too short to have it gets
    // a blank.
    const std::array<char, 1> codeType{object.size() > 20 ? static_cast<char>(object[20]) : ' '};
    d94putchars(cs, slot, first, kindText);
    d94putnumber(cs, slot, first + 1, 0);
    d94putchars(cs, slot, first + 2, codeType);
    d94putnumber(cs, slot, first + 3, static_cast<std::int32_t>(object.size()));
}

void putHandle(CommonState& cs, const ParseIdSlot& slot, int n, const ColumnHandle& handle)
{
    // Parameter numbers are 1-based and the positions array is 0-based, hence n - 1.
    i21putdata(cs, handle, slot.positions[static_cast<std::size_t>(n - 1)],
               static_cast<std::int32_t>(handle.size()), false);
}

// FREAD COLUMN ... FOR UPDATE of the object's row: status 0 with the column
// handle and the first piece, or 100 when there is no row.
void freadForUpdate(ExecContext& ec, const ModuleKey& key, char kind, const std::array<char, 4>& version,
                    ColumnHandle& handle, std::int16_t& status)
{
    handle.fill(0);
    d94executeloop(
        ec, status, [&](std::int16_t& s) { d92fufreadcl(ec, s); },
        [&](CommonState& c) { putKey(c, d92slot(ec, kSlotFreadForUpdate), 1, key, kind, version); });
    // Status 0 without a handle in the reply is turned into an error, since later statements would
    // have nothing to refer to.
    if (status == 0 && !i21getdata8(*ec.commonState, handle)) status = kw::kRcNotSent;
}

// Status is both input and output: a caller that must keep an earlier error passes a separate
// variable.
void closeColumn(ExecContext& ec, const ColumnHandle& handle, std::int16_t& status)
{
    d94executeloop(
        ec, status, [&](std::int16_t& s) { d92closecolm(ec, s); },
        [&](CommonState& c) { putHandle(c, d92slot(ec, kSlotCloseColumn), 1, handle); });
}

bool objectKind(char kind) { return kind == 'D' || kind == 'L'; }

// The statements of one store, in order; the first failure ends it.
std::int16_t storeColumn(ExecContext& ec, const ModuleKey& key, char kind, const std::array<char, 4>& version,
                         std::span<const std::uint8_t> object)
{
    CommonState& cs = *ec.commonState;
    std::int16_t status = 0;
    ColumnHandle handle{};
    freadForUpdate(ec, key, kind, version, handle, status);
    // Not found is an answer here, not a failure: it selects the INSERT below.
    if (status != 0 && status != kw::kRcNotFound) return status;
    const bool exists = status == 0;
    if (exists) {
        // The handle from the FREAD served only to find the row; it is closed before the row is
        // updated, and OPEN COLUMN yields a new one for writing.
        closeColumn(ec, handle, status);
        if (status != 0) return status;
        d94executeloop(
            ec, status, [&](std::int16_t& s) { d92updobject(ec, s); },
            [&](CommonState& c) {
                const ParseIdSlot& slot = d92slot(ec, kSlotUpdateObject);
                // UPDATE numbers its parameters in text order: attributes 1 to 4, then the key 5
                // to 11. INSERT below has the key at 1 to 7 and the attributes at 8 to 11. A
                // change to either statement text must be matched here.
                putAttributes(c, slot, 1, kind, object);
                putKey(c, slot, 5, key, kind, version);
            });
    } else {
        d94executeloop(
            ec, status, [&](std::int16_t& s) { d92insobject(ec, s); },
            [&](CommonState& c) {
                const ParseIdSlot& slot = d92slot(ec, kSlotInsertObject);
                putKey(c, slot, 1, key, kind, version);
                putAttributes(c, slot, 8, kind, object);
            });
    }
    if (status != 0) return status;

    d94executeloop(
        ec, status, [&](std::int16_t& s) { d92opencolmn(ec, s); },
        [&](CommonState& c) { putKey(c, d92slot(ec, kSlotOpenColumn), 1, key, kind, version); });
    if (status != 0) return status;
    if (!i21getdata8(cs, handle)) return kw::kRcNotSent;

    const std::vector<WritePiece> pieces = d93writepieces(static_cast<std::int32_t>(object.size()));
    // The loop stops at the first failed piece, but control still reaches the close below.
    for (std::size_t k = 0; k < pieces.size() && status == 0; ++k) {
        const WritePiece piece = pieces[k];
        // Only the first piece truncates, which drops the old column content; with the option on a
        // later piece, the pieces already written would be at risk.
        const bool trunc = k == 0;
        d94executeloop(
            ec, status, [&](std::int16_t& s) { d92writeclmn(ec, trunc, s); },
            [&](CommonState& c) {
                const ParseIdSlot& slot = d92slot(ec, kSlotWriteColumn);
                putHandle(c, slot, 1, handle);
                d94putnumber(c, slot, 2, piece.position);
                d94putnumber(c, slot, 3, piece.length);
                // Piece positions are 1-based as the server counts them, while the span starts at
                // 0.
                i21putdata(c,
                           object.subspan(static_cast<std::size_t>(piece.position - 1),
                                          static_cast<std::size_t>(piece.length)),
                           slot.positions[3], piece.length, false);
            });
        // The TRUNC form is parsed for its one use: the others parse their own.
        if (trunc) d92slot(ec, kSlotWriteColumn).parseId = kBlankParseId;
    }
    std::int16_t closed = 0;
    closeColumn(ec, handle, closed);
    // The write error wins over the close error, so the caller sees the first cause.
    return status != 0 ? status : closed;
}

} // namespace

std::int32_t d93linkcheck() { return 204420214; }

int d93writeimage(const ModuleHeader& header, const LanguageTable& languages,
                  std::span<const std::uint8_t> body, std::span<const std::uint8_t, 256> asciiToEbcdic,
                  std::vector<std::uint8_t>& image)
{
    image.clear();
    // The upper limit also keeps the loop over the entries inside the table. On either refusal the
    // image is already empty.
    if (languages.count != header.languageCount || languages.count > kMaxLanguageEntries)
        return msg::kBadCode;
    // Order 0 is resolved only for writing the numbers. Byte 21 below keeps the header's own
    // value, so an image that said 0 says 0 again.
    const std::uint8_t order = header.byteOrder == 0 ? kMachineByteOrder : header.byteOrder;
    if (order > 3) return msg::kBadCode;
    const std::size_t tableBytes = static_cast<std::size_t>(languages.count) * kLanguageEntryBytes;
    // Header and table are sized at once because the writes below go to fixed offsets; the body is
    // appended afterwards.
    image.assign(kModuleHeaderBytes + tableBytes, 0);
    d91putint4(image, 0, order, header.codeLength);
    image[4] = header.format;
    image[5] = header.paramCount;
    d91putint2(image, 6, order, header.frameSize);
    d91putint4(image, 8, order, header.reserved8);
    d91putint4(image, 12, order, header.literalUnits);
    d91putint4(image, 16, order, header.entryOffset);
    image[20] = static_cast<std::uint8_t>(header.charCode);
    image[21] = header.byteOrder;
    std::copy(header.reserved22.begin(), header.reserved22.end(), image.begin() + 22);
    image[24] = header.languageCount;
    image[25] = header.routineKind;
    d91putint2(image, 26, order, header.reserved26);
    std::copy(header.reserved28.begin(), header.reserved28.end(), image.begin() + 28);
    // Any code other than ASCII has its language letters translated through the table.
    const bool ebcdic = header.charCode != kAsciiCharCode;
    for (int k = 0; k < languages.count; ++k) {
        // Entry k starts k entry lengths behind the header: the start value in four bytes, then
        // three language letters.
        const std::size_t p = kModuleHeaderBytes + static_cast<std::size_t>(k) * kLanguageEntryBytes;
        d91putint4(image, p, order, languages.entry[k].start);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto c = static_cast<std::uint8_t>(languages.entry[k].language[i]);
            image[p + 4 + i] = ebcdic ? asciiToEbcdic[c] : c;
        }
    }
    image.insert(image.end(), body.begin(), body.end());
    return kLoadOk;
}

std::array<char, kObjectIdentBytes> d93objectident(const ModuleKey& key)
{
    std::string text = "@(#) ";
    text += trimmed(key.program);
    text += ' ';
    text += trimmed(key.owner);
    text += ' ';
    text += versionprodnamestr();
    text += ' ';
    text += versionreleasestr();
    text += " Build ";
    text += versionbuildstr();
    text += " Date ";
    text += versiondatestr();
    std::array<char, kObjectIdentBytes> ident;
    ident.fill(' ');
    // Text beyond 100 characters is cut, so the identification has a fixed length that readers can
    // remove without parsing it.
    std::copy_n(text.begin(), std::min(text.size(), ident.size()), ident.begin());
    return ident;
}

std::vector<std::uint8_t> d93objectbytes(std::span<const std::uint8_t> image, const ModuleKey& key)
{
    std::vector<std::uint8_t> object(image.begin(), image.end());
    const std::array<char, kObjectIdentBytes> ident = d93objectident(key);
    object.insert(object.end(), ident.begin(), ident.end());
    return object;
}

std::vector<WritePiece> d93writepieces(std::int32_t length)
{
    std::vector<WritePiece> pieces;
    std::int32_t position = 1;
    while (position <= length) {
        // For 20,000 bytes the pieces are 7,829 at 1, 8,084 at 7,830 and 4,087 at 15,914. A length
        // of 0 gives no pieces.
        const std::int32_t most = pieces.empty() ? kFirstWritePiece : kWritePiece;
        const std::int32_t n = std::min(most, length - position + 1);
        pieces.push_back({position, n});
        position += n;
    }
    return pieces;
}

void d93storeobject(ExecContext& ec, const ModuleKey& key, char kind, const std::array<char, 4>& version,
                    std::span<const std::uint8_t> image, std::int16_t& status)
{
    if (!objectKind(kind)) {
        status = kUnknownOperation;
        return;
    }
    const std::vector<std::uint8_t> object = d93objectbytes(image, key);
    CommonState& cs = *ec.commonState;
    // This swap is paired with the one after d93endwork; the statements of the store, COMMIT or
    // ROLLBACK included, run between the two. An early return added here must swap back.
    i21swappacket(cs, 0);
    status = storeColumn(ec, key, kind, version, object);
    std::int16_t ended = 0;
    d93endwork(ec, status == 0, ended);
    i21swappacket(cs, 1);
    // The result of the COMMIT counts only after a successful store; after a failure the original
    // code is kept rather than that of the ROLLBACK.
    if (status == 0) status = ended;
    if (status != 0) d90checkfatal(ec, {'d', '9', '3', 's', 't', 'o', 'r', 'e', ' ', ' ', ' ', ' '}, status);
}

void d93readobject(ExecContext& ec, const ModuleKey& key, const Name18& catalogOwner, char kind,
                   const std::array<char, 4>& version, std::vector<std::uint8_t>& image, std::int16_t& status)
{
    image.clear();
    if (!objectKind(kind)) {
        status = kUnknownOperation;
        return;
    }
    status = d91readobject(key, catalogOwner, ec, kind, version, image);
    if (status != 0) {
        image.clear();
        return;
    }
    // An object too short for its identification text holds no image.
    if (image.size() < static_cast<std::size_t>(kObjectIdentBytes)) {
        image.clear();
        status = kColumnNull;
        return;
    }
    // The identification is the last 100 bytes, so an object of 1,132 bytes leaves an image of
    // 1,032.
    image.resize(image.size() - kObjectIdentBytes);
}

void d93endwork(ExecContext& ec, bool commit, std::int16_t& status)
{
    d94direct(ec, commit ? "COMMIT WORK" : "ROLLBACK WORK", status);
}

void d93readstored(ExecContext& ec, const ModuleKey& key, char kind, const std::array<char, 4>& version,
                   std::vector<std::uint8_t>& object, std::int16_t& status)
{
    object.clear();
    if (!objectKind(kind)) {
        status = kUnknownOperation;
        return;
    }
    CommonState& cs = *ec.commonState;
    i21swappacket(cs, 0);
    ColumnHandle handle{};
    freadForUpdate(ec, key, kind, version, handle, status);
    // The first piece came with the FREAD reply, so d91readrest is given the FREAD's slot to
    // continue from it.
    if (status == 0) status = d91readrest(ec, handle, kSlotFreadForUpdate, object);
    std::int16_t closed = 0;
    // The close gets its own status, which is not reported: the bytes have already been read.
    if (status == 0) closeColumn(ec, handle, closed);
    i21swappacket(cs, 1);
    // A failure midway may leave some pieces in the buffer; the caller gets either the whole
    // object or none.
    if (status != 0) object.clear();
}
