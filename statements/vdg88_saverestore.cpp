// vdg88: system-call group 22, save and restore. Utility, NOLOG and plain
// sessions are connected and released here; the save and restore media go
// through the host-file and tape layer (vdg88_hostfiles.h).
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>
#include <string_view>

#include "korval_wire.h"
#include "message_numbers.h"
#include "opcodes.h"
#include "vdg56_trace.h"
#include "vdg60_codeaccess.h"
#include "vdg65_args.h"
#include "vdg72_values.h"
#include "vdg83_sql.h"
#include "vdg85_binding.h"
#include "vdg85_sessions.h"
#include "vdg88_hostfiles.h"
#include "vdg88_requests.h"
#include "vdg88_syscalls.h"
#include "vin21_session.h"
#include "vsp60_bytes.h"

namespace {

// Runs save and restore for a program: it connects special sessions, opens and labels media, and
// moves pages between the server's packets and host files. d88syssaverestore blanks the SQL text,
// selects the session of argument 1 where the sub-function needs one, dispatches to a handler and
// goes back to the main session. A copy spans several calls: initCopy starts it, a transfer moves
// the pages and endCopy finishes it. The transfers alternate between two packets, so that file
// work is done while the server answers. Restore files share one global state, d88_fbi, which
// openRestoreFile fills and the reading calls depend on. Results go back through argument slots by
// way of Call, which ignores slots beyond the number passed.
enum class SaveRestoreOp : std::int16_t {
    command = 1,
    connectUtility = 2,
    releaseUtility = 3,
    request500 = 4,
    initCopy = 5,
    endCopy = 6,
    saveByName = 7,
    volumeInfo = 8,
    restore = 9,
    close = 10,
    connectNoLog = 11,
    releaseNoLog = 12,
    open = 13,
    saveByHandle = 14,
    quickSave = 15,
    restoreContinue = 16,
    connectPlain = 17,
    releasePlain = 18,
    kernelErrorLine = 19,
    writeLabel = 20,
    readLabel = 21,
    sessionOnly22 = 22,
    sessionOnly23 = 23,
    nextTape = 24,
    checkRestoreFile = 25,
    sessionOnly26 = 26,
    writeDummy = 27,
    readDummy = 28,
};

// Sub-functions that run without selecting the session of argument 1.
bool withoutSession(std::int16_t op)
{
    // 2, 11 and 17 connect the session that argument 1 names, so it cannot be selected yet, and 25
    // has a file name there. 8, 20 and 21 have a number in argument 1 but need no entry:
    // selectSession lets an argument that yields no text pass.
    constexpr std::array<std::int16_t, 9> kOwn{2, 10, 11, 13, 17, 19, 25, 27, 28};
    return std::find(kOwn.begin(), kOwn.end(), op) != kOwn.end();
}

// The argument access of one call. Each access tests the index against count, so a program may
// leave out trailing arguments: reading one gives blanks, false or null, and writing one does
// nothing.
struct Call {
    ExecContext& ec;
    RunContext& rc;
    Handle args;
    std::int16_t count;
    CommonState& cs;

    std::string_view text(std::int32_t i, std::span<char> buffer, std::int32_t& used) const
    {
        used = 0;
        if (i > count) {
            std::fill(buffer.begin(), buffer.end(), ' ');
            return {};
        }
        d65getargstring(rc, args, i, buffer, used);
        // Blanked again when nothing was read, so callers that ignore the length, such as connect,
        // can use the buffer as a blank field.
        if (used == 0) std::fill(buffer.begin(), buffer.end(), ' ');
        return {buffer.data(), static_cast<std::size_t>(used)};
    }
    bool integer(std::int32_t i, std::int32_t& value) const
    {
        bool ok = false;
        // For an argument beyond count the value is not touched, so the default that the caller
        // set before stays in force.
        if (i <= count) d65getargint(rc, args, i, value, ok);
        return ok;
    }
    bool isNull(std::int32_t i) const
    {
        if (i > count) return true;
        Handle h = kNullHandle;
        bool ok = false;
        d65getargvalue(rc, args, i, h, ok);
        return !ok || h == kNullHandle;
    }
    void setInt(std::int32_t i, std::int32_t value) const
    {
        bool ok = true;
        if (i <= count) d65setargint(rc, args, i, value, ok);
    }
    void setNull(std::int32_t i) const
    {
        bool ok = true;
        if (i <= count) d65setargvalue(rc, args, i, kNullHandle, ok);
    }
    // The text without trailing blanks; an empty one is null.
    void setText(std::int32_t i, std::span<const char> value) const
    {
        std::size_t n = value.size();
        while (n > 0 && value[n - 1] == ' ') --n;
        if (n == 0) {
            setNull(i);
            return;
        }
        bool ok = true;
        if (i <= count) d65setargstring(rc, args, i, value.first(n), ok);
    }
    // The result text of a host-file call: null when the result is 0.
    void setResultText(std::int32_t i, HostFileResult result, const ReturnText& value) const
    {
        if (result == HostFileResult::ok) {
            setNull(i);
        } else {
            setText(i, value);
        }
    }
    std::int32_t pool() const { return cs.hostFilePool; }
};

// Connects the session of argument 1 for the user of argument 2, with the server database in 4 and
// the node in 5. Argument 6 tells how to read the password in 3: not null means it is already
// scrambled, null means it is clear and is scrambled here.
void connect(Call& c, SaveRestoreOp op)
{
    Name18 name{};
    Name18 user{};
    Name18 serverDb{};
    Node64 node{};
    std::int32_t used = 0;
    c.text(1, name, used);
    c.text(2, user, used);
    c.text(4, serverDb, used);
    c.text(5, node, used);
    ScrambledPassword scrambled{};
    if (!c.isNull(6)) {
        std::array<char, kScrambledPasswordLength> given{};
        c.text(3, given, used);
        std::copy(given.begin(), given.end(), scrambled.begin());
        d85wipe(given);
    } else {
        Name18 clear{};
        c.text(3, clear, used);
        d85scramble(c.ec, clear, scrambled);
    }
    // A plain session is connected under the application id CON, so the id has to be set before
    // the connect. release sets TLW afterwards.
    if (op == SaveRestoreOp::connectPlain) i21setappid(c.cs, std::string_view("CON"));
    d85connectsession(c.ec, c.rc, name, user, scrambled, serverDb, node, op == SaveRestoreOp::connectUtility,
                      op == SaveRestoreOp::connectNoLog);
    scrambled.fill(0);
}

void release(Call& c, SaveRestoreOp op)
{
    Name18 name{};
    std::int32_t used = 0;
    c.text(1, name, used);
    d85releasesession(c.ec, c.rc, name);
    // Only the plain connect changed the application id, so only its release sets it; while
    // noCatalogLoad is set, the id stays as it is.
    if (op == SaveRestoreOp::releasePlain && c.ec.noCatalogLoad == 0)
        i21setappid(c.cs, std::string_view("TLW"));
}

// --- the host files ----------------------------------------------------------------

// Opens the named file for restore in blocks of the given pages as
// d88_fbi's file; the message number of a failure.
std::int16_t openRestoreFile(Call& c, std::span<const char, 64> name, std::int16_t pages,
                             HostFileFormat format = HostFileFormat::record)
{
    // Page reads work on this shared state, so there is one current restore file. Opening another
    // replaces the state, and volumeInfo and restoreTransfer then refuse a handle that differs
    // from the latest one.
    d88initfbi();
    std::copy(name.begin(), name.end(), d88_fbi.filename.begin());
    d88_fbi.blocksize = pages;
    std::int32_t recordLength = kPageSize;
    std::int16_t messageNo = 0;
    d88hostfileopen(c.rc, d88_fbi.filename, HostFileMode::vread, 1, d88_fbi.hostfileno, format, recordLength,
                    c.pool(), pages, d88_fbi.blockptr, d88_fbi.fb_error, d88_fbi.returntext, messageNo);
    return messageNo;
}

// Sub-function 13: 0 write, 1 overwrite, any other mode restore.
void openFile(Call& c)
{
    HostFileName name{};
    std::int32_t used = 0;
    c.text(2, name, used);
    // Stays 0 when argument 3 is left out, so the file is then opened for writing.
    std::int32_t mode = 0;
    c.integer(3, mode);
    std::int16_t messageNo = 0;
    std::int32_t handle = 0;
    // A missing name or one over 64 characters is refused before the host is asked; the mode only
    // decides which of the two messages the program gets.
    if (used > 64 || used == 0) {
        messageNo = mode == 0 || mode == 1 ? msg::kFileNotForWriting : msg::kFileNotForReading;
    } else if (mode == 0 || mode == 1) {
        // Files for writing keep their handle and block pointer in local variables, so opening one
        // leaves the restore file in d88_fbi as it is.
        HostFileFormat format = HostFileFormat::record;
        std::int32_t recordLength = kPageSize;
        std::byte* block = nullptr;
        HostFileResult result = HostFileResult::ok;
        ReturnText text{};
        d88hostfileopen(c.rc, name, mode == 0 ? HostFileMode::vwrite : HostFileMode::voverwrite, 0, handle,
                        format, recordLength, c.pool(), 0, block, result, text, messageNo);
    } else {
        // One page per block. A medium written in larger blocks has to be opened through
        // volumeInfo, which takes the block size from its argument 1.
        messageNo = openRestoreFile(c, name, 1);
        handle = d88_fbi.hostfileno;
    }
    if (messageNo == 0) {
        c.setInt(4, handle);
    } else {
        c.setNull(4);
    }
    c.setInt(5, messageNo);
}

void closeFile(Call& c)
{
    std::int32_t handle = 0;
    if (!c.integer(2, handle)) {
        c.setInt(3, msg::kFileNotOpen);
        return;
    }
    HostFileResult result = HostFileResult::ok;
    ReturnText text{};
    d88hostfileclose(c.rc, handle, 0, c.pool(), 0, nullptr, result, text);
    // Argument 3 holds a host-file result here, but a message number when the handle was missing.
    // Both are 0 only on success.
    c.setInt(3, static_cast<std::int32_t>(result));
    c.setResultText(4, result, text);
}

void checkRestoreFile(Call& c)
{
    HostFileName name{};
    std::int32_t used = 0;
    c.text(1, name, used);
    std::int16_t messageNo = used == 0 || used > 64 ? msg::kFileNotForReading : std::int16_t{0};
    if (messageNo == 0) {
        // Tests the file by really opening it, in the 4K block format. This goes through d88_fbi,
        // so a restore file opened earlier is no longer the current one after the check.
        messageNo = openRestoreFile(c, name, 1, HostFileFormat::block4k);
        if (messageNo == 0) {
            // The outcome of the close is dropped; argument 2 tells only whether the file could be
            // opened.
            HostFileResult result = HostFileResult::ok;
            ReturnText text{};
            d88hostfileclose(c.rc, d88_fbi.hostfileno, 0, c.pool(), 0, nullptr, result, text);
        }
    }
    c.setInt(2, messageNo);
}

// A blank-padded field of the page (1-based positions first..last).
std::span<const char> pageField(const Page& page, std::size_t first, std::size_t last)
{
    // Positions count from 1 and include both ends: 125 to 140 becomes offset 124 and length 16.
    return std::span<const char>(page).subspan(first - 1, last - first + 1);
}

void traceVolume(Call& c, std::string_view label, std::span<const char> value)
{
    TraceLine line{};
    d56linestart(line, std::string_view("    "), 4);
    d56lineadd(line, label);
    d56lineaddtext(line, value, 1, static_cast<std::int32_t>(value.size()));
    d56tracewriteifon(c.rc, line);
}

// A trace line of four blanks, the label padded to `width` and the number.
void traceNumber(Call& c, std::string_view label, std::size_t width, std::int32_t value)
{
    std::string text(label);
    // Only pads: a label longer than the width stays whole, and the width 0 that some callers pass
    // leaves the label as it is.
    if (text.size() < width) text.resize(width, ' ');
    TraceLine line{};
    d56linestart(line, std::string_view("    "), 4);
    d56lineadd(line, text);
    d56lineaddint(line, value);
    d56tracewriteifon(c.rc, line);
}

void traceText(Call& c, std::string_view text) { traceVolume(c, text, {}); }

// The end of a transfer: the pages, the another-medium flag and the results.
void traceTransferEnd(Call& c, std::int32_t pages, bool another)
{
    traceText(c, "");
    traceNumber(c, "OUT Blockcount:", 15, pages);
    traceText(c, another ? "Another:  TRUE" : "Another:  FALSE");
}

// Reads a page of the restore medium and reports its header fields. An integer in argument 3 means
// the file is already open; otherwise the file of argument 2 is opened with the pages per block of
// argument 1, and its handle is returned in argument 3.
void volumeInfo(Call& c)
{
    const std::array<char, 10> label{'V', 'O', 'L', 'I', 'N', 'F', 'O', ' ', ' ', ' '};
    d56tracelabel(c.rc, label, 7);
    std::int32_t result = 0;
    std::int32_t handle = 0;
    if (c.integer(3, handle)) {
        // d88readpage works on d88_fbi, so the handle must be the one recorded there and the block
        // buffer must exist.
        if (handle != d88_fbi.hostfileno || d88_fbi.blockptr == nullptr) result = msg::kFileNotOpen;
    } else {
        std::int32_t pages = 0;
        HostFileName name{};
        std::int32_t used = 0;
        c.text(2, name, used);
        // The pool holds eight block buffers; a block has at least one page.
        if (!c.integer(1, pages) || pages < 1 || pages > 8 || used == 0 || used > 64) {
            result = msg::kFileNotForReading;
        } else {
            result = openRestoreFile(c, name, static_cast<std::int16_t>(pages));
            handle = d88_fbi.hostfileno;
        }
    }
    Page page{};
    if (result == 0) {
        c.setInt(3, handle);
        if (!d88readpage(c.rc, handle, d88_fbi, page)) {
            result = msg::kFileNotForReading;
            // The host's text goes into sqltext, where the program can read it and where the trace
            // of the failure below takes it from.
            std::copy(d88_fbi.returntext.begin(), d88_fbi.returntext.end(), c.rc.sqlText.begin());
        }
    }
    if (result == 0) {
        LabelRecord volumeLabel;
        d88getlabel(c.rc, page, volumeLabel);
        // Only a page with 11 in byte 4 has its header fields handed over. For another page
        // arguments 6 to 10 keep what the program passed.
        if (page[4] == 11) {
            // A 16-bit number with the low byte first. The bytes FF FF give -1, the volume number
            // that isEndPage looks for.
            const auto volume = static_cast<std::int16_t>(static_cast<unsigned char>(page[8]) |
                                                          static_cast<unsigned char>(page[9]) << 8);
            c.setText(6, pageField(page, 125, 140));
            c.setText(7, pageField(page, 141, 156));
            c.setInt(8, volume);
            c.setText(9, pageField(page, 157, 174));
            c.setText(10, pageField(page, 175, 238));
        }
        c.setInt(4, result);
        c.setText(
            11, std::span<const char>(volumeLabel.text).first(static_cast<std::size_t>(volumeLabel.length)));
        traceVolume(c, "Hndl", std::to_string(handle));
        traceVolume(c, "Crea", pageField(page, 125, 140));
        traceVolume(c, "Vers", pageField(page, 141, 156));
        traceVolume(c, "Srvr", pageField(page, 157, 174));
        traceVolume(c, "Node", pageField(page, 175, 238));
    } else {
        TraceLine line{};
        d56linestart(line, std::string_view("    Rc:    "), 10);
        d56lineaddint(line, result);
        d56tracewriteifon(c.rc, line);
        traceVolume(c, "Returntext:   ", std::span<const char>(c.rc.sqlText));
    }
    c.setInt(5, result);
}

LabelRecord labelArg(const Call& c, std::int32_t i)
{
    LabelRecord label;
    label.text.fill(' ');
    std::int32_t used = 0;
    c.text(i, label.text, used);
    // A label that is left out gets length 0, which saveTransfer takes as no label.
    label.length = used;
    return label;
}

void writeLabel(Call& c)
{
    std::int32_t handle = 0;
    if (!c.integer(1, handle)) {
        c.setInt(3, msg::kFileNotOpen);
        return;
    }
    std::int16_t messageNo = 0;
    d88writelabel(c.rc, handle, labelArg(c, 2), messageNo);
    c.setInt(3, messageNo);
}

void readLabel(Call& c)
{
    std::int32_t handle = 0;
    if (!c.integer(1, handle)) {
        c.setInt(3, msg::kFileNotOpen);
        return;
    }
    LabelRecord label;
    HostFileResult result = HostFileResult::ok;
    ReturnText text{};
    std::int16_t messageNo = 0;
    // The program gets only the message number; the host-file result and its text stay here.
    d88readlabel(c.rc, handle, label, result, text, messageNo);
    if (messageNo == 0) {
        c.setText(2, std::span<const char>(label.text).first(static_cast<std::size_t>(label.length)));
    } else {
        c.setNull(2);
    }
    c.setInt(3, messageNo);
}

void nextTape(Call& c)
{
    std::int32_t handle = 0;
    if (!c.integer(2, handle)) {
        c.setInt(3, msg::kFileNotOpen);
        return;
    }
    HostFileResult result = HostFileResult::ok;
    HostFileResult next = HostFileResult::ok;
    ReturnText text{};
    d88nexttape(c.rc, handle, result, next, text);
    c.setInt(3, static_cast<std::int32_t>(result));
    c.setInt(4, static_cast<std::int32_t>(next));
    // One text slot serves two results. The text is shown when either failed, and the first result
    // decides when both did.
    c.setResultText(5, result != HostFileResult::ok ? result : next, text);
}

// Writes or reads the dummy pages of the open file in argument 1. Both directions share the
// argument layout: 2 the result, 3 its text or null.
void dummyPages(Call& c, bool write)
{
    std::int32_t handle = 0;
    if (!c.integer(1, handle)) {
        c.setInt(2, msg::kFileNotOpen);
        c.setNull(3);
        return;
    }
    HostFileResult result = HostFileResult::ok;
    ReturnText text{};
    const std::array<char, 10> label{'D', 'U', 'M', 'M', 'Y', 'P', 'A', 'G', 'E', 'S'};
    d56tracelabel(c.rc, label, 10);
    if (write) {
        d88writedummy(c.rc, handle, result, text);
    } else {
        d88readdummy(c.rc, handle, result, text);
    }
    c.setInt(2, static_cast<std::int32_t>(result));
    c.setResultText(3, result, text);
}

void kernelErrorLine(Call& c)
{
    std::int32_t code = 0;
    // Tested before the narrowing to 16 bits: 70000 would otherwise be looked up as 4464.
    if (!c.integer(1, code) || code < INT16_MIN || code > INT16_MAX) {
        c.setNull(2);
        return;
    }
    KernelErrorLine line{};
    d88kernelerrorline(static_cast<std::int16_t>(code), line);
    c.setText(2, line);
}

// --- the copy ------------------------------------------------------------------------

constexpr PacketKind kInCopy = static_cast<PacketKind>(5);
constexpr PacketKind kEndCopy = static_cast<PacketKind>(6);
constexpr PacketKind kOutCopy = static_cast<PacketKind>(7);
constexpr PacketKind kEndOutCopy = static_cast<PacketKind>(8);
// Made up on this side when a request or its reply did not get through. As it is not 0, callers
// handle it like an error code of the server.
constexpr std::int16_t kNoReply = -8888;
// saveTransfer does not report this code or the next one as an error: it sets the another-medium
// flag and returns 0, so that the program can go on with a further medium.
constexpr std::int16_t kOtherMediumFull = -8020;
constexpr std::int16_t kMediumFull = -9201;
constexpr std::int32_t kTracedPages = 10;

std::span<std::uint8_t> packetBytes(CommonState& cs) { return cs.current().all(); }

// Sends the request of the current packet: 0, or -8888 when it could not
// be sent.
std::int16_t sendRequest(Call& c)
{
    SessionStatus status = SessionStatus::Ok;
    i21sendrequest(c.cs, status);
    return status == SessionStatus::Ok ? std::int16_t{0} : kNoReply;
}

// Receives the reply of the request sent in the current packet: its return
// code, -8888 when nothing came back.
std::int16_t receiveReply(Call& c)
{
    SessionStatus status = SessionStatus::Ok;
    std::int16_t code = 0;
    std::int16_t position = 0;
    i21receivereply(c.cs, status, code, position);
    return status == SessionStatus::Ok ? code : kNoReply;
}

// Sends the request of the current packet and receives its reply.
std::int16_t exchange(Call& c)
{
    // After a failed send there is no reply to take, so the receive is skipped and the send's code
    // stands.
    const std::int16_t code = sendRequest(c);
    return code != 0 ? code : receiveReply(c);
}

// The copy loops work on both packets: while the server answers the request
// of one, the pages of the other's reply are written or the next request is
// built in it.
void otherPacket(CommonState& cs) { cs.currentPacket = cs.currentPacket == 1 ? 2 : 1; }

// The page message: the count right-aligned in 8 columns, a blank and
// "pages transferred", in message slot 1 of the run. A running form shows
// it in its message area at once; a batch run never shows it.
void pageMessage(Call& c, std::int32_t pages)
{
    std::array<char, 12> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), pages);
    const std::string_view count(digits.data(), static_cast<std::size_t>(result.ptr - digits.data()));
    // A count of 150 gets five blanks in front. The test keeps the unsigned subtraction from
    // wrapping when the count has more than 8 digits.
    std::string text(count.size() < 8 ? 8 - count.size() : 0, ' ');
    text.append(count).append(" pages transferred");
    HeapStatus status = HeapStatus::ok;
    // The new text is made before the old one is released, so the slot keeps its earlier message
    // when the heap cannot supply a value.
    const Handle value = d70newvalue(c.rc, std::span<const char>(text),
                                     static_cast<std::int32_t>(text.size()), BlockType::string, status);
    if (status != HeapStatus::ok) {
        d72heaperror(c.ec, c.rc, status);
        return;
    }
    Handle& slot = c.rc.messageSlots[0];
    d70release(c.rc, slot);
    slot = value;
    const bool formRunning = c.rc.formsActive != 0 && (c.rc.currentModule.kind == kKindForm ||
                                                       c.rc.currentModule.kind == kKindHelpForm);
    // The forms runtime's display of a message slot is not part of the
    // system yet.
    if (c.cs.batchMode == 0 && formRunning)
        d60unknownop(opGroup(OpGroup::SysCall), opSub(Op::SysCallSaveRestore), c.ec, c.rc);
}

// After each exchange of a loop: the page message when the count is a
// multiple of 50 or one more (an exchange adds up to two pages). True when
// it was shown.
bool pageMessageDue(Call& c, std::int32_t pages)
{
    // As the count may grow by two, it can step over a multiple of 50: 49 followed by 51 is still
    // caught by the remainder 1. A count of 0 also qualifies.
    if (pages % 50 > 1) return false;
    pageMessage(c, pages);
    return true;
}

// The error line of the reply into sqltext.
void replyError(Call& c) { i21errortext(c.cs, c.rc.sqlText); }

// Puts a 4,096-byte page as the request's data part, behind its text part.
void putDataPage(CommonState& cs, const Page& page)
{
    const std::span<std::uint8_t> p = packetBytes(cs);
    // The text part has to be in the packet already, because its length decides where the data
    // begins. Behind a 4,096-byte text page the data starts 4,096 bytes into the body.
    const auto textLength = static_cast<std::size_t>(kw::GetI16(p, kw::kOffTextLength));
    std::copy(page.begin(), page.end(), p.begin() + static_cast<std::ptrdiff_t>(kw::kOffBody + textLength));
    kw::PutI16(p, kw::kOffDataLength, static_cast<std::int16_t>(kPageSize));
}

// The text and data parts of the reply in the current packet.
std::span<const std::uint8_t> replyText(CommonState& cs)
{
    const std::span<std::uint8_t> p = packetBytes(cs);
    // The length comes from the received packet, so it is held between 0 and the body size;
    // otherwise a negative or too large value would take the span outside the packet.
    const auto n = std::clamp<std::int32_t>(kw::GetI16(p, kw::kOffTextLength), 0, kw::kBodySize);
    return std::span<const std::uint8_t>(p).subspan(kw::kOffBody, static_cast<std::size_t>(n));
}
std::span<const std::uint8_t> replyData(CommonState& cs)
{
    const std::span<std::uint8_t> p = packetBytes(cs);
    const auto t = std::clamp<std::int32_t>(kw::GetI16(p, kw::kOffTextLength), 0, kw::kBodySize);
    // Limited to what the text part leaves over, so both parts together stay within the body.
    const auto n = std::clamp<std::int32_t>(kw::GetI16(p, kw::kOffDataLength), 0, kw::kBodySize - t);
    return std::span<const std::uint8_t>(p).subspan(kw::kOffBody + static_cast<std::size_t>(t),
                                                    static_cast<std::size_t>(n));
}

// Recognizes the page that ends a restore, as opposed to the end of one medium. Two forms count:
// 11 in byte 4 with the volume number -1, or 3 in byte 5 with equal 16-bit numbers at bytes 8 and
// 10, for example 05 00 in both places.
bool isEndPage(const Page& page)
{
    const auto volume = static_cast<std::int16_t>(static_cast<unsigned char>(page[8]) |
                                                  static_cast<unsigned char>(page[9]) << 8);
    const auto echo = static_cast<std::int16_t>(static_cast<unsigned char>(page[10]) |
                                                static_cast<unsigned char>(page[11]) << 8);
    return (page[4] == 11 && volume == -1) || (page[5] == 3 && echo == volume);
}

// The first ten pages of a transfer in the trace: their number, the first
// 20 bytes in hexadecimal and as characters; "..." after the tenth.
void tracePage(Call& c, std::int32_t number, const Page& page)
{
    // Callers keep counting past the limit: pages 1 to 10 are dumped, 11 gives the dots, and 12
    // onward leaves no line.
    if (number > kTracedPages + 1) return;
    TraceLine line{};
    if (number == kTracedPages + 1) {
        d56linestart(line, std::string_view("    ..."), 7);
        d56tracewriteifon(c.rc, line);
        return;
    }
    constexpr std::string_view kHex = "0123456789ABCDEF";
    d56linestart(line, std::string_view("    "), 4);
    d56lineaddint(line, number);
    d56lineadd(line, ". PAGE:");
    TraceLine chars{};
    d56linestart(chars, std::string_view("            "), 12);
    // Builds two lines side by side. A byte takes two columns in each, two hex digits above and a
    // character with a blank below, so the groups of four keep the same width.
    for (std::size_t k = 0; k < 20; ++k) {
        if (k % 4 == 0) {
            d56lineadd(line, "  ");
            d56lineadd(chars, "  ");
        }
        const auto b = static_cast<unsigned char>(page[k]);
        d56lineaddchar(line, kHex[b >> 4]);
        d56lineaddchar(line, kHex[b & 0x0F]);
        d56lineaddchar(chars, b >= 32 && b < 127 ? static_cast<char>(b) : '.');
        d56lineaddchar(chars, ' ');
    }
    d56lineadd(line, "...");
    d56lineadd(chars, "...");
    d56tracewriteifon(c.rc, line);
    d56tracewriteifon(c.rc, chars);
}

bool interrupted(Call& c)
{
    // A null pointer means that the run has no interrupt flag, so a transfer there is not
    // interrupted.
    if (c.cs.interruptFlag == nullptr || *c.cs.interruptFlag == 0) return false;
    *c.cs.interruptFlag = 0;
    // The flag was cleared when it was read, so one interrupt stops one transfer and is not seen
    // again by the next.
    return true;
}

std::int16_t writeFailure(HostFileResult result)
{
    return result == HostFileResult::eof ? msg::kEndOfFile : msg::kFileNotForWriting;
}

// What a save hands to putSaveResults. The server's errors and those of the first file share
// result, while second belongs to the second file alone. A full medium is no error: another is
// true and result is 0.
struct SaveResult {
    std::int32_t pages = 0;
    bool another = false;
    std::int32_t result = 0;
    std::int32_t second = 0;
};

// The save loop on one or two open files (second 0: none). Each round sends
// the next OUTCOPY request in one packet and, before its reply is taken,
// writes the pages of the previous reply from the other.
SaveResult saveTransfer(Call& c, std::int32_t first, std::int32_t second, const LabelRecord& label,
                        std::int32_t pages)
{
    SaveResult out;
    // Counts on from the number passed in, so a save over several media reports the total when the
    // program feeds the count back.
    out.pages = pages;
    if (second != 0) {
        traceNumber(c, "Hostfileno1:", 15, first);
        traceNumber(c, "Hostfileno2:", 15, second);
    } else {
        traceNumber(c, "Hostfileno:", 15, first);
    }
    traceVolume(c, "Label:", std::span<const char>(label.text).first(static_cast<std::size_t>(label.length)));
    traceNumber(c, "IN Blockcount:", 0, pages);
    traceText(c, "");
    // An empty label, or one that fills the whole label text, is not put in; the first page then
    // goes out as the server sent it.
    const bool withLabel = label.length >= 1 && label.length <= kLabelTextLength - 1;
    c.rc.sqlText = blankMessageLine();
    // The loop switches between packets 1 and 2 and can end on either, so the caller's packet is
    // remembered and set again afterwards.
    const std::int16_t packet = c.cs.currentPacket;
    HostFileResult failed1 = HostFileResult::ok;
    HostFileResult failed2 = HostFileResult::ok;
    ReturnText text{};
    std::int32_t traced = 0;
    // Writes one page to the first file and then to the second. It counts the page only when no
    // write has failed, so the count covers pages that are complete on each file in use.
    auto writePage = [&](std::span<const std::uint8_t> part, bool putLabel) {
        Page page{};
        // The copy has no bound of its own; both callers first check that the part is exactly one
        // page long.
        std::copy(part.begin(), part.end(), page.begin());
        // The label goes into the page before either write, so both files start with the same
        // label.
        if (putLabel) d88putlabel(page, label);
        d88hostfilewrite(c.rc, first, page, failed1, text);
        if (failed1 == HostFileResult::ok && second != 0) d88hostfilewrite(c.rc, second, page, failed2, text);
        if (failed1 == HostFileResult::ok && failed2 == HostFileResult::ok) {
            ++out.pages;
            tracePage(c, ++traced, page);
        }
    };
    c.cs.currentPacket = 1;
    i21initpacket(c.cs, kOutCopy);
    // The first request is exchanged completely, so that the loop starts with a reply waiting in
    // packet 1.
    out.result = exchange(c);
    traceText(c, "OUTCOPY");
    bool firstPage = true;
    bool end = false;
    // A runtime error (the run stops after the call) ends the loop too.
    while (out.result == 0 && failed1 == HostFileResult::ok && failed2 == HostFileResult::ok && !end &&
           c.ec.errorFlag == 0) {
        // In the first round packet 2 is sent, the reply in packet 1 is written to the file, and
        // then the reply in packet 2 is received. In the next round the packets change roles.
        otherPacket(c.cs);
        i21initpacket(c.cs, kOutCopy);
        out.result = sendRequest(c);
        if (out.result != 0) break;
        otherPacket(c.cs); // the previous reply
        const std::span<const std::uint8_t> textPart = replyText(c.cs);
        const std::span<const std::uint8_t> dataPart = replyData(c.cs);
        // A reply can hold two pages, the text part first and then the data part. A part of any
        // other size is passed over.
        if (textPart.size() == static_cast<std::size_t>(kPageSize))
            writePage(textPart, firstPage && withLabel);
        firstPage = false;
        // After a failed write the second page is not tried, so the file gets no page behind a
        // missing one.
        if (failed1 == HostFileResult::ok && failed2 == HostFileResult::ok &&
            dataPart.size() == static_cast<std::size_t>(kPageSize))
            writePage(dataPart, false);
        // A reply without a data part is taken as the last. The request already sent is still
        // answered below, so no reply is left waiting on the session.
        end = dataPart.empty();
        otherPacket(c.cs);
        out.result = receiveReply(c);
        // An interrupt is looked at only when the server reported no error, so it cannot hide one.
        if (out.result == 0 && interrupted(c)) out.result = msg::kInterrupted;
        pageMessageDue(c, out.pages);
    }
    // At most one file can have failed here: a failed first write keeps the second from being
    // tried, and either failure ends the loop. The text therefore belongs to the failed file. An
    // error of the server goes before both.
    if (out.result == 0 && failed2 != HostFileResult::ok) {
        out.second = writeFailure(failed2);
        std::copy(text.begin(), text.end(), c.rc.sqlText.begin());
    }
    if (out.result == 0 && failed1 != HostFileResult::ok) {
        out.result = writeFailure(failed1);
        std::copy(text.begin(), text.end(), c.rc.sqlText.begin());
    } else if (out.result != 0 && out.result != msg::kInterrupted) {
        // The error line is read from the reply in the current packet, so this has to come before
        // the caller's packet is set again.
        replyError(c);
    }
    c.cs.currentPacket = packet;
    out.another = out.result == kOtherMediumFull || out.result == kMediumFull;
    // Set to 0 only after the error line was fetched, so sqltext still tells why the medium ended.
    if (out.another) out.result = 0;
    // Shows the final count, which need not be near a multiple of 50, but only if this call moved
    // a page.
    if (out.pages > pages) pageMessage(c, out.pages);
    traceTransferEnd(c, out.pages, out.another);
    if (second != 0) {
        traceNumber(c, "Rc1:", 6, out.result);
        traceNumber(c, "Rc2:", 6, out.second);
    } else {
        traceNumber(c, "Rc:", 6, out.result);
    }
    return out;
}

// Opens a file for saving without a block buffer. The returned handle counts only when messageNo
// is 0.
std::int32_t openSavePlain(Call& c, std::span<const char, 64> name, bool overwrite, std::int16_t& messageNo)
{
    HostFileFormat format = HostFileFormat::record;
    std::int32_t recordLength = kPageSize;
    std::int32_t handle = 0;
    std::byte* block = nullptr;
    HostFileResult result = HostFileResult::ok;
    ReturnText text{};
    d88hostfileopen(c.rc, name, overwrite ? HostFileMode::voverwrite : HostFileMode::vwrite, 0, handle,
                    format, recordLength, c.pool(), 0, block, result, text, messageNo);
    return handle;
}

void closePlain(Call& c, std::int32_t handle)
{
    HostFileResult result = HostFileResult::ok;
    ReturnText text{};
    d88hostfileclose(c.rc, handle, 0, c.pool(), 0, nullptr, result, text);
}

void putSaveResults(Call& c, const SaveResult& r, std::int32_t pagesArg, bool twoFiles,
                    std::int32_t resultArg, std::int32_t secondArg)
{
    c.setInt(pagesArg, r.pages);
    // The flag uses the slot right behind the page count: 5 and 6 for saveByName, 4 and 5 for
    // saveByHandle. It is 1 or null, not 1 or 0.
    if (r.another) {
        c.setInt(pagesArg + 1, 1);
    } else {
        c.setNull(pagesArg + 1);
    }
    c.setInt(resultArg, r.result);
    if (twoFiles) c.setInt(secondArg, r.second);
}

// Sub-function 7: save into the named file(s).
void saveByName(Call& c)
{
    const std::array<char, 10> label{'D', 'O', 'S', 'A', 'V', 'E', ' ', 'F', 'N', ' '};
    d56tracelabel(c.rc, label, 9);
    HostFileName first{};
    HostFileName second{};
    std::int32_t used1 = 0;
    std::int32_t used2 = 0;
    c.text(2, first, used1);
    c.text(8, second, used2);
    std::int32_t pages = 0;
    c.integer(5, pages);
    // Whatever non-null value argument 4 has allows an existing file to be overwritten.
    const bool overwrite = !c.isNull(4);
    std::int16_t message1 = used1 == 0 || used1 > 64 ? msg::kFileNotForWriting : std::int16_t{0};
    std::int32_t handle1 = message1 == 0 ? openSavePlain(c, first, overwrite, message1) : 0;
    // When the first file cannot be opened, only argument 7 is set; the count and the flag keep
    // what the program passed.
    if (message1 != 0) {
        c.setInt(7, message1);
        return;
    }
    std::int32_t handle2 = 0;
    if (used2 > 0) {
        std::int16_t message2 = used2 > 64 ? msg::kFileNotForWriting : std::int16_t{0};
        if (message2 == 0) handle2 = openSavePlain(c, second, overwrite, message2);
        if (message2 != 0) {
            // Nothing is saved; the first file is closed.
            closePlain(c, handle1);
            // The first file had no error of its own, so its result is 0 and the failure appears
            // in argument 9 alone.
            c.setInt(7, 0);
            c.setInt(9, message2);
            return;
        }
    }
    const SaveResult r = saveTransfer(c, handle1, handle2, labelArg(c, 3), pages);
    // Closed whatever the transfer returned, because the program never gets these handles and
    // could not close them itself.
    closePlain(c, handle1);
    if (handle2 != 0) closePlain(c, handle2);
    putSaveResults(c, r, 5, handle2 != 0, 7, 9);
}

// Sub-function 14: save into the open file(s).
void saveByHandle(Call& c)
{
    const std::array<char, 10> label{'D', 'O', 'S', 'A', 'V', 'E', ' ', 'H', 'N', 'D'};
    d56tracelabel(c.rc, label, 10);
    std::int32_t handle1 = 0;
    if (!c.integer(2, handle1)) return;
    std::int32_t handle2 = 0;
    const bool two = c.integer(7, handle2);
    std::int32_t pages = 0;
    c.integer(4, pages);
    const SaveResult r = saveTransfer(c, handle1, two ? handle2 : 0, labelArg(c, 3), pages);
    // The files stay open for the program to close. Argument 4 is both the starting count and the
    // new one, so repeated calls add up.
    putSaveResults(c, r, 4, two, 6, 8);
}

// One INCOPY request in the current packet: the next page of the restore
// file as its text part and, unless that one is the end page (tested only
// when `testFirst`), the next as its data part. The pages it holds.
int buildInCopy(Call& c, std::int32_t handle, bool testFirst, std::int32_t& pages, std::int32_t& traced,
                bool& end)
{
    i21initpacket(c.cs, kInCopy);
    Page page{};
    int held = 0;
    // The text part has to be filled first, as putDataPage places its page by the length of the
    // text.
    for (const bool dataPart : {false, true}) {
        if (!d88readpage(c.rc, handle, d88_fbi, page)) break;
        // Counted when it is read, not when it is sent, so after an error the count still follows
        // the file.
        ++pages;
        ++held;
        tracePage(c, ++traced, page);
        if (dataPart) {
            putDataPage(c.cs, page);
        } else {
            i21puttext4k(c.cs, page, kPageSize);
        }
        // The first request of a transfer goes out without this test on its opening page; its
        // second page is tested as usual.
        if (dataPart || testFirst) end = isEndPage(page);
        if (end) break;
    }
    // With 0 the packet is initialized but holds no page, and restoreTransfer does not send it.
    return held;
}

// Sub-function 9: the restore loop on the open restore file. Each round
// sends the request built in one packet and, before its reply is taken,
// builds the next in the other. After the first error nothing more is sent,
// but the file is read to its end.
void restoreTransfer(Call& c)
{
    const std::array<char, 10> label{'D', 'O', 'R', 'E', 'S', 'T', 'O', 'R', 'E', ' '};
    d56tracelabel(c.rc, label, 9);
    std::int32_t handle = 0;
    if (!c.integer(2, handle) || handle != d88_fbi.hostfileno || d88_fbi.blockptr == nullptr) {
        c.setInt(6, msg::kFileNotOpen);
        return;
    }
    std::int32_t pages = 0;
    c.integer(4, pages);
    c.rc.sqlText = blankMessageLine();
    traceNumber(c, "Hostfileno:", 15, handle);
    traceNumber(c, "IN Blockcount:", 0, pages);
    traceText(c, "");
    traceText(c, "INCOPY");
    const std::int16_t packet = c.cs.currentPacket;
    std::int32_t recorded = 0;
    // Keeps the first error only. The error line is fetched at once, because the failed reply is
    // in the current packet now and the next round reuses that packet. An interrupt has no reply
    // to take a text from.
    auto record = [&c, &recorded](std::int16_t code) {
        if (recorded != 0 || code == 0 || code == msg::kFileNotForReading) return;
        recorded = code;
        if (code != msg::kInterrupted) replyError(c);
    };
    bool end = false;
    bool shown = false;
    std::int32_t traced = 0;
    c.cs.currentPacket = 2;
    // Every request that holds pages is sent, the last one before the end of
    // the medium too, so that no page of a medium is left out.
    int held = buildInCopy(c, handle, false, pages, traced, end);
    while (held > 0 && c.ec.errorFlag == 0) {
        // False once an error is recorded: the rounds then go on reading pages without sending
        // them.
        const bool send = recorded == 0;
        std::int16_t code = send ? sendRequest(c) : std::int16_t{0};
        otherPacket(c.cs);
        int next = 0;
        // After the end page or a file error nothing more is read; next stays 0 and the loop ends
        // once the reply still open has been taken.
        if (!end && d88_fbi.fb_error == HostFileResult::ok)
            next = buildInCopy(c, handle, true, pages, traced, end);
        otherPacket(c.cs);
        if (send && code == 0) code = receiveReply(c);
        record(code);
        shown = pageMessageDue(c, pages);
        if (!end) {
            // An interrupt is only recorded here. It stops the sending from the next round on, not
            // the reading.
            if (send && code == 0 && interrupted(c)) record(msg::kInterrupted);
        } else if (next > 0) {
            // The end page is in the new request: it goes at once.
            otherPacket(c.cs);
            // Sent only if no error came before it. Setting next to 0 keeps the loop from handling
            // this packet a second time.
            if (recorded == 0) record(exchange(c));
            otherPacket(c.cs);
            next = 0;
        }
        otherPacket(c.cs);
        held = next;
    }
    // Only a real read failure is an error. When the medium merely ends without an end page, the
    // result stays 0 and argument 5 asks for another medium.
    if (recorded == 0 && !end && d88_fbi.fb_error == HostFileResult::notok)
        recorded = msg::kFileNotForReading;
    // Left out when the last round has just shown this same count.
    if (!shown) pageMessage(c, pages);
    c.cs.currentPacket = packet;
    traceTransferEnd(c, pages, !end);
    traceNumber(c, "Rc:", 0, recorded);
    c.setInt(4, pages);
    if (!end) {
        c.setInt(5, 1);
    } else {
        c.setNull(5);
    }
    c.setInt(6, recorded);
}

// Sub-function 5: starts a copy with the program's command.
void initCopy(Call& c)
{
    const std::array<char, 10> label{'I', 'N', 'I', 'T', 'C', 'O', 'P', 'Y', ' ', ' '};
    d56tracelabel(c.rc, label, 8);
    std::array<char, kPageSize> command{};
    std::int32_t used = 0;
    c.text(2, command, used);
    // The command goes out as a utility request; the pages themselves follow in later calls with
    // their own packet kinds.
    i21initpacket(c.cs, PacketKind::Utility);
    i21puttext4k(c.cs, command, used);
    const std::int16_t code = exchange(c);
    if (code != 0) {
        replyError(c);
    } else {
        c.rc.sqlText = blankMessageLine();
    }
    traceVolume(c, "", std::span<const char>(command).first(70));
    traceNumber(c, "Rc :", 10, code);
    if (code != 0) traceVolume(c, "Returntext:   ", std::span<const char>(c.rc.sqlText).first(40));
    c.setInt(3, code);
}

// Sub-function 1: a kind-4 request of the command (argument 2) and the data
// bytes of argument 4 (cut to fit the packet); argument 3 := the reply's
// text and data parts as one text (null on an error).
void utilityCommand(Call& c)
{
    std::array<char, kPageSize> command{};
    std::int32_t used = 0;
    c.text(2, command, used);
    std::array<char, kw::kBodySize> bytes{};
    std::int32_t dataUsed = 0;
    c.text(4, bytes, dataUsed);
    i21initpacket(c.cs, PacketKind::Utility);
    i21puttext4k(c.cs, command, used);
    const std::span<std::uint8_t> p = packetBytes(c.cs);
    const auto textLength = static_cast<std::int32_t>(kw::GetI16(p, kw::kOffTextLength));
    // The data share the body with the command. Whatever does not fit behind the text is cut, and
    // without room no data part is set.
    const std::int32_t n = std::min(dataUsed, static_cast<std::int32_t>(kw::kBodySize) - textLength);
    if (n > 0) {
        std::copy_n(bytes.begin(), n, p.begin() + static_cast<std::ptrdiff_t>(kw::kOffBody) + textLength);
        kw::PutI16(p, kw::kOffDataLength, static_cast<std::int16_t>(n));
    }
    const std::int16_t code = exchange(c);
    c.rc.sqlCode = code;
    if (code != 0) {
        replyError(c);
        c.setNull(3);
        return;
    }
    std::vector<char> reply;
    for (std::span<const std::uint8_t> part : {replyText(c.cs), replyData(c.cs)})
        reply.insert(reply.end(), part.begin(), part.end());
    // setText cuts trailing blanks and turns an empty reply into null, as on an error. sqlCode
    // tells the two apart.
    c.setText(3, reply);
}

// The values a QUICKSAVE reply describes in its text part (8 bytes each),
// taken from its data part into arguments 4 onward: null without a
// description or with the defined byte 255, a number for the numeric types,
// else a text.
void d88quicksaveresults(Call& c, std::int16_t code)
{
    const std::span<const std::uint8_t> data = replyData(c.cs);
    // The values start at argument 4, so a call with 6 arguments takes at most three, into 4, 5
    // and 6.
    for (std::int32_t i = 1; i <= c.count - 3; ++i) {
        std::array<std::uint8_t, 8> info{};
        bool found = false;
        i21getparaminfo(c.cs, i, info, found);
        if (!found) break;
        HostVarEntry entry;
        d83convparaminfo(info, entry);
        // The position counts from 1 and points to the defined byte, with the value right behind
        // it. Position 1 and length 4 mean byte 0 for the defined byte and bytes 1 to 4 for the
        // value, so the data part needs 5 bytes.
        const std::int32_t at = entry.position - 1;
        const std::int32_t length = std::max<std::int32_t>(entry.length, 0);
        // The range is tested before the defined byte is read; a description that points outside
        // the data part gives null.
        if (at < 0 || at + 1 + length > static_cast<std::int32_t>(data.size()) ||
            data[static_cast<std::size_t>(at)] == kw::kDefNull) {
            c.setNull(3 + i);
            continue;
        }
        const auto value = data.subspan(static_cast<std::size_t>(at + 1), static_cast<std::size_t>(length));
        if (d85isnumbertype(entry.type)) {
            DbNumber number;
            number.bytes.fill(0);
            // A shorter number keeps the zero bytes set before it, and a longer one is cut to the
            // size of the type.
            std::copy_n(value.begin(), std::min<std::size_t>(value.size(), kDbNumberBytes),
                        number.bytes.begin());
            bool ok = true;
            d65setargnumber(c.rc, c.args, 3 + i, number, ok);
        } else {
            c.setText(3 + i,
                      std::span<const char>(reinterpret_cast<const char*>(value.data()), value.size()));
        }
    }
    // With these codes sqltext stays blank. The code itself still reaches the program in argument
    // 3.
    constexpr std::array<std::int16_t, 6> kQuiet{0, -9201, -8042, -8041, -8020, -3004};
    if (std::find(kQuiet.begin(), kQuiet.end(), code) != kQuiet.end()) {
        c.rc.sqlText = blankMessageLine();
    } else {
        replyError(c);
    }
}

// Sub-function 15: the QUICKSAVE command (argument 2) executed like a
// statement; its values into arguments 4 onward, 3 := its return code.
void quickSave(Call& c)
{
    const std::array<char, 10> label{'Q', 'U', 'I', 'C', 'K', 'S', 'A', 'V', 'E', ' '};
    d56tracelabel(c.rc, label, 9);
    Handle command = kNullHandle;
    bool ok = false;
    if (c.count >= 2) d65getargvalue(c.rc, c.args, 2, command, ok);
    ParseId parseId{};
    std::int16_t code = 0;
    bool done = false;
    bool prepared = false;
    d83parsestmt(c.ec, c.rc, command, PacketKind::Utility, parseId, code, done, prepared);
    // After a runtime error no argument is set. Otherwise the values are read from the reply in
    // the current packet, so no other request may come in between.
    if (c.ec.errorFlag != 0) return;
    d88quicksaveresults(c, code);
    c.setInt(3, code);
}

// Sub-function 16: one INCOPY request of the next two pages of the restore
// file, as a statement; argument 3 := its result.
void restoreContinue(Call& c)
{
    const std::array<char, 10> label{'R', 'E', 'S', 'T', 'O', 'R', 'E', 'C', 'O', 'N'};
    d56tracelabel(c.rc, label, 10);
    std::int32_t handle = 0;
    c.integer(2, handle);
    i21initpacket(c.cs, kInCopy);
    Page page{};
    std::int32_t result = 0;
    // Exchanges one request and waits for its reply, without the overlap of restoreTransfer. A
    // second page is optional; if the first cannot be read, nothing is sent.
    if (d88readpage(c.rc, handle, d88_fbi, page)) {
        i21puttext4k(c.cs, page, kPageSize);
        if (d88readpage(c.rc, handle, d88_fbi, page)) putDataPage(c.cs, page);
        result = exchange(c);
    } else if (d88_fbi.fb_error == HostFileResult::notok) {
        result = msg::kFileNotForReading;
    }
    // An error line exists only when the server answered with an error; a file that could not be
    // read leaves sqltext blank.
    if (result != 0 && result != msg::kFileNotForReading) {
        replyError(c);
    } else {
        c.rc.sqlText = blankMessageLine();
    }
    c.setInt(3, result);
}

// Sub-function 6: ends a save (kind 8) or a restore (kind 6); an abort sets
// the request's return-code field to -1.
void endCopy(Call& c)
{
    // Both arguments are flags by being non-null: 2 asks for an abort, 3 says that a save is ended
    // and not a restore.
    const bool abort = !c.isNull(2);
    const bool save = !c.isNull(3);
    TraceLine line{};
    d56linestart(line, std::string_view("CLOSE"), 5);
    d56lineadd(line, save ? "OUTCOPY" : "INCOPY");
    if (abort) d56lineadd(line, " ABORT");
    d56tracewriteifon(c.rc, line);
    i21initpacket(c.cs, save ? kEndOutCopy : kEndCopy);
    // Written after the packet is initialized and before it is sent, as the field is part of the
    // request itself.
    if (abort) kw::PutI16(packetBytes(c.cs), kw::kOffReturnCode, -1);
    const std::int16_t code = exchange(c);
    if (code != 0) replyError(c);
    traceNumber(c, "Rc :", 10, code);
    c.setInt(4, code);
}

// Selects the session of argument 1; false when that failed.
bool selectSession(Call& c)
{
    Name18 name{};
    std::int32_t used = 0;
    c.text(1, name, used);
    // Without a session name the current session stays selected. This also lets calls pass that
    // have a number in argument 1.
    if (used == 0) return true;
    std::int16_t code = 0;
    return d85selectsession(c.ec, c.rc, name, code);
}

} // namespace

void d88syssaverestore(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction,
                       std::int16_t count)
{
    // Call holds a reference to the common state, so the case without one has to leave before Call
    // is made.
    if (ec.commonState == nullptr) {
        d60unknownop(opGroup(OpGroup::SysCall), opSub(Op::SysCallSaveRestore), ec, rc);
        return;
    }
    Call c{ec, rc, args, count, *ec.commonState};
    // Reset on each call, so that a text or code of an earlier statement is not read as the
    // outcome of this one.
    rc.sqlText = blankMessageLine();
    rc.sqlCode = 0;
    // When the selection fails no handler runs and no result argument is set, but the main session
    // is still selected below.
    if (withoutSession(subfunction) || selectSession(c)) {
        switch (static_cast<SaveRestoreOp>(subfunction)) {
        case SaveRestoreOp::connectUtility:
        case SaveRestoreOp::connectNoLog:
        case SaveRestoreOp::connectPlain: connect(c, static_cast<SaveRestoreOp>(subfunction)); break;
        case SaveRestoreOp::releaseUtility:
        case SaveRestoreOp::releaseNoLog:
        case SaveRestoreOp::releasePlain: release(c, static_cast<SaveRestoreOp>(subfunction)); break;
        case SaveRestoreOp::volumeInfo: volumeInfo(c); break;
        case SaveRestoreOp::close: closeFile(c); break;
        case SaveRestoreOp::open: openFile(c); break;
        case SaveRestoreOp::kernelErrorLine: kernelErrorLine(c); break;
        case SaveRestoreOp::writeLabel: writeLabel(c); break;
        case SaveRestoreOp::readLabel: readLabel(c); break;
        case SaveRestoreOp::nextTape: nextTape(c); break;
        case SaveRestoreOp::checkRestoreFile: checkRestoreFile(c); break;
        case SaveRestoreOp::writeDummy: dummyPages(c, true); break;
        case SaveRestoreOp::readDummy: dummyPages(c, false); break;
        case SaveRestoreOp::command: utilityCommand(c); break;
        case SaveRestoreOp::restoreContinue: restoreContinue(c); break;
        case SaveRestoreOp::initCopy: initCopy(c); break;
        case SaveRestoreOp::endCopy: endCopy(c); break;
        case SaveRestoreOp::saveByName: saveByName(c); break;
        case SaveRestoreOp::restore: restoreTransfer(c); break;
        case SaveRestoreOp::saveByHandle: saveByHandle(c); break;
        case SaveRestoreOp::quickSave: quickSave(c); break;
        // Request 500 of the session (its return code is not the program's).
        case SaveRestoreOp::request500: d88request500(ec, rc, args); break;
        // These do no more than select the session above; they are listed so that they do not
        // count as unknown.
        case SaveRestoreOp::sessionOnly22:
        case SaveRestoreOp::sessionOnly23:
        case SaveRestoreOp::sessionOnly26: break;
        default:
            // A sub-function outside 1 to 28.
            d60unknownop(opGroup(OpGroup::SysCall), opSub(Op::SysCallSaveRestore), ec, rc);
            return;
        }
    }
    // A handler may have worked on another session, so the main one is made current again before
    // the program goes on.
    i21mainsession(c.cs);
    d72clearsessionerror(ec, rc);
}
