// vdg85: host-variable binding and the execute step of the SQL statements.
// The records of one statement's host variables (HostVarList with its
// entries and its LONG list), the binding of one input value into the data
// part of a request by SQL data type, the conversion of one reply value into
// a program value, the LONG transfers in pieces, the execute step that every
// program statement goes through, and the exception kind of a return code.
//
// Positions are 1-based data positions, counted from the end of the command
// text of the current packet (in a reply: from its read position).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "dbnumber.h"
#include "exec_context.h"
#include "korval_wire.h"
#include "run_context.h"
#include "sql_packet.h"
#include "vdg70_heap.h"
#include "vdg73_variables.h"
#include "vdg90_exchange.h"

std::int32_t d85linkcheck();

// --- SQL data types -------------------------------------------------------------

// The data type of a parameter or result column, as the server describes it.
enum class SqlDataType : std::uint8_t {
    Fixed = 0,
    Float = 1,
    Char = 2,
    CharByte = 3,
    Date = 4,
    Time = 5,
    String = 6,
    Float7 = 7,
    Timestamp = 8,
    DbyteAscii = 9,
    DbyteEbcdic = 10,
    OldLong = 11, // 11..14: the 32-byte descriptor form
    OldLongByte = 12,
    OldLongDbyteAscii = 13,
    OldLongDbyteEbcdic = 14,
    SmallInt = 15,
    Int = 16,
    Varchar = 17,
    Unnamed18 = 18,
    Long = 19, // 19..22: the 48-byte descriptor form behind marker 252
    LongByte = 20,
    LongDbyteAscii = 21,
    LongDbyteEbcdic = 22,
    Boolean = 23,
};

constexpr bool d85isnumbertype(std::uint8_t t) { return t == 0 || t == 1 || t == 7 || t == 15 || t == 16; }
constexpr bool d85isoldlongtype(std::uint8_t t) { return t >= 11 && t <= 14; }
constexpr bool d85isnewlongtype(std::uint8_t t) { return t >= 19 && t <= 22; }
constexpr bool d85islongtype(std::uint8_t t) { return d85isoldlongtype(t) || d85isnewlongtype(t); }

// The classes of a data type as bits, for the passes over the host variables
// that ask several of them of every entry: one load instead of the range
// tests.
enum class SqlTypeClass : std::uint8_t { number = 1, longValue = 2, newLong = 4, floating = 8 };
inline constexpr std::array<std::uint8_t, 256> kSqlTypeClasses = [] {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        const auto type = static_cast<std::uint8_t>(i);
        std::uint8_t bits = 0;
        if (d85isnumbertype(type)) bits |= static_cast<std::uint8_t>(SqlTypeClass::number);
        if (d85islongtype(type)) bits |= static_cast<std::uint8_t>(SqlTypeClass::longValue);
        if (d85isnewlongtype(type)) bits |= static_cast<std::uint8_t>(SqlTypeClass::newLong);
        if (type == static_cast<std::uint8_t>(SqlDataType::Float) ||
            type == static_cast<std::uint8_t>(SqlDataType::Float7)) {
            bits |= static_cast<std::uint8_t>(SqlTypeClass::floating);
        }
        t[static_cast<std::size_t>(i)] = bits;
    }
    return t;
}();
constexpr bool d85typeis(std::uint8_t t, SqlTypeClass c)
{
    return (kSqlTypeClasses[t] & static_cast<std::uint8_t>(c)) != 0;
}

// io modes of a parameter.
inline constexpr std::uint8_t kIoModeIn = 0;
inline constexpr std::uint8_t kIoModeOut = 1;
inline constexpr std::uint8_t kIoModeInOut = 2;
constexpr bool d85isinput(std::uint8_t io) { return io == kIoModeIn || io == kIoModeInOut; }
constexpr bool d85isoutput(std::uint8_t io) { return io == kIoModeOut || io == kIoModeInOut; }

// Return codes the binding gives of its own.
inline constexpr std::int16_t kRcTooManyParams = -1002; // more parameters than host variables

// The longest string value of the work heap, and so of a LONG value.
inline constexpr std::int32_t kMaxLongValue = 24552;
inline constexpr int kMaxLongParams = 300;

// --- records --------------------------------------------------------------------

// One host variable; its parameter fields come from the parse reply.
struct HostVarEntry {
    std::int16_t var = 0;      // variable number; 0: an input value held in `values`
    std::int16_t index = -1;   // element index (-1 the whole variable); for var 0 the position in `values`
    std::int16_t length = 0;   // value bytes behind the defined byte
    std::int16_t position = 0; // data position of the defined byte; 0: no such parameter
    std::uint8_t type = 0;     // SqlDataType
    std::uint8_t iomode = 0;
    std::uint8_t fraction = 0; // 127: floating
    std::uint8_t digits = 0;   // numbers: digits; LONG types: the index in the LONG list
};

// The LONG parameters of a statement and the state of their transfer.
struct LongValueList {
    Handle kept = kNullHandle; // array of kept descriptors, rows x count
    std::int16_t incount = 0;
    std::int16_t outcount = 0;
    std::int16_t count = 0;  // LONG parameters per row
    std::int16_t column = 1; // the LONG being transferred
    std::int16_t row = 1;
    std::int32_t piecepos = 1;  // position in its value of the next piece
    Handle value = kNullHandle; // the value being assembled
    // Entry numbers of the LONG parameters, 1..incount or 1..outcount: each
    // is written before it is read, so a new list leaves them as they are
    // (clearing all of them would cost more than most statements' binding).
    std::array<std::int16_t, kMaxLongParams> entrynums;
    std::int32_t remaining = 0; // LONGs still to be transferred
};

// A LONG list with nothing listed, kept or being assembled, as room for no
// LONG leaves it: making that room again changes nothing.
inline bool d85nolongs(const LongValueList& longs)
{
    return longs.kept == kNullHandle && longs.value == kNullHandle && longs.count == 0 && longs.column == 1 &&
           longs.row == 1 && longs.piecepos == 1 && longs.remaining == 0;
}

// The host variables of the statement being executed.
struct HostVarList {
    std::uint8_t isproc = 0;
    std::array<std::int16_t, 4> procwords{}; // operands of a database-procedure call
    std::int16_t count = 0;                  // host variables of the statement
    std::uint8_t wantcount = 0;
    ParseId parseid = kBlankParseId;
    std::uint8_t intraced = 0;
    LongValueList longs;
    Handle stmtentry = kNullHandle;
    // Input values given as expressions, 1..valuecount, each held by one
    // reference: the first kFewValues inside the list (a statement gets them
    // without a heap block), the rest in the handle block `values`
    // (its element i is value kFewValues + i).
    static constexpr std::int32_t kFewValues = 8;
    std::array<Handle, kFewValues> fewValues{};
    Handle values = kNullHandle;
    std::int32_t valuecount = 0;
    // Entries 1..count. A statement names a few host variables as a rule:
    // up to kFewEntries stay inside the list, so that setting it up for a
    // statement allocates nothing; longer lists use `moreEntries`.
    static constexpr std::size_t kFewEntries = 8;
    std::array<HostVarEntry, kFewEntries> fewEntries{};
    std::vector<HostVarEntry> moreEntries;

    HostVarList() = default;
    // A new list of `n` host variables, as d83resethostvars leaves one (no
    // statement entry): the members start so already, and only the count
    // and the room for longer lists are set.
    explicit HostVarList(std::int16_t n)
        : count(n)
    {
        if (static_cast<std::size_t>(std::max<std::int16_t>(n, 0)) > kFewEntries)
            resetEntries(static_cast<std::size_t>(n));
    }

    // Room for `n` new entries 1..n.
    void resetEntries(std::size_t n);
    HostVarEntry& entry(std::int32_t n)
    {
        const auto i = static_cast<std::size_t>(n - 1);
        return moreEntries.empty() ? fewEntries[i] : moreEntries[i];
    }
    const HostVarEntry& entry(std::int32_t n) const
    {
        const auto i = static_cast<std::size_t>(n - 1);
        return moreEntries.empty() ? fewEntries[i] : moreEntries[i];
    }
    // Entries 1..count as one range (entry n at [n - 1]), for a pass over
    // all of them that leaves the count and the room as they are: where the
    // entries lie is found once, not for each entry.
    std::span<HostVarEntry> entries() { return entriesOf<HostVarEntry>(*this); }
    std::span<const HostVarEntry> entries() const { return entriesOf<const HostVarEntry>(*this); }

private:
    template <class Entry, class List> static std::span<Entry> entriesOf(List& list)
    {
        const auto n = static_cast<std::size_t>(std::max<std::int16_t>(list.count, 0));
        if (list.moreEntries.empty())
            return std::span<Entry>(list.fewEntries).first(std::min(n, kFewEntries));
        return std::span<Entry>(list.moreEntries).first(std::min(n, list.moreEntries.size()));
    }
};

// --- parameter descriptions ------------------------------------------------------

// The value length of an 8-byte parameter description.
std::int32_t d85paramlength(const std::array<std::uint8_t, 8>& info);

// --- binding ----------------------------------------------------------------------

// Binds one input value at the entry's position: into the current packet's
// data part (buffer empty; the data length covers the item afterwards) or
// into a caller's buffer. Numbers are rounded to the parameter's capacity;
// a value that does not fit it, or does not convert, is a conversion failure
// (runtime error). A character value whose characters do not fit the
// parameter is refused with msg::kValueTooLong. After a runtime error the code
// becomes its message number.
void d85bindhostvar(RunContext& rc, ExecContext& ec, Handle value, std::span<std::uint8_t> buffer,
                    const HostVarEntry& entry, std::int16_t& code);

// One reply value (type, entry length, data position) as a program value;
// null for a NULL item. Types that the binding does not take give
// msg::kTypeRefused and null; after a runtime error the code becomes its
// message number.
Handle d85convertout(ExecContext& ec, RunContext& rc, std::uint8_t type, std::int32_t length,
                     std::int32_t position, std::int16_t& code);

// Stores a value into a variable or element (the variable takes over the
// reference); while a form is active the fields that show the element are
// repainted through the field display hook.
void d85storevar(ExecContext& ec, RunContext& rc, std::int32_t var, std::int32_t index, Handle value);

// The output of entry e stored as d85convertout and d85storevar store it,
// where that needs no new value: a number into the number block, a
// character value into the string, that a whole variable alone holds, when
// it takes the same room. True
// when so stored; false, changing nothing, otherwise (also while a form
// shows its fields, which the store repaints).
bool d85storeoutinplace(ExecContext& ec, RunContext& rc, const HostVarEntry& e);

// False after a runtime error and while a form shows the variables' fields,
// which a store repaints: no output is stored in place then.
bool d85inplaceallowed(const ExecContext& ec, const RunContext& rc);

// The number of a reply item of `length` value bytes at `item` (its defined
// byte first) into the 10 bytes at `out`: its bytes, zeros after a short
// one. Where the body holds a number's worth of bytes behind the defined
// byte (`wholeNumberInside`), they are read as two words and those past the
// item cleared by masks.
inline void d85itemnumber(const std::uint8_t* item, std::int32_t length, bool wholeNumberInside,
                          std::uint8_t* out)
{
    static_assert(kDbNumberBytes == 10, "a number is read as a word of 8 bytes and one of 2");
    const auto n = static_cast<unsigned>(std::clamp<std::int32_t>(length, 0, kDbNumberBytes));
    if constexpr (std::endian::native == std::endian::little) {
        if (wholeNumberInside) {
            std::uint64_t low = 0;
            std::uint16_t high = 0;
            std::memcpy(&low, item + 1, sizeof low);
            std::memcpy(&high, item + 1 + sizeof low, sizeof high);
            if (n < 8) {
                low &= (1ULL << (8 * n)) - 1;
                high = 0;
            } else if (n < 10) {
                high = static_cast<std::uint16_t>(high & ((1u << (8 * (n - 8))) - 1));
            }
            std::memcpy(out, &low, sizeof low);
            std::memcpy(out + sizeof low, &high, sizeof high);
            return;
        }
    }
    std::fill_n(out, kDbNumberBytes, std::uint8_t{0});
    std::copy_n(item + 1, n, out);
}

// The number output of entry e (a number type, a whole variable) stored in
// place as d85storeoutinplace stores it, from the reply in `packet`; the
// caller has asked d85inplaceallowed. Inline: the output pass of every
// fetch runs it for each number.
inline bool d85storenumberinplace(RunContext& rc, const SqlPacket& packet, const HostVarEntry& e)
{
    if (e.var == 0 || e.index != kWholeVariable) return false;
    const int tl = kw::GetI16(packet.all(), kw::kOffTextLength);
    const std::int32_t length = std::max<std::int32_t>(e.length, 0);
    const long at = static_cast<long>(tl) + e.position - 1;
    if (e.position < 1 || at < 0 || at + 1 + length > kSqlBodySize) return false;
    const std::uint8_t* item = packet.body().data() + at;
    if (item[0] == kw::kDefNull) return false;
    HeapStatus status = HeapStatus::ok;
    const Handle held = d73resolve(rc, e.var, kWholeVariable, status);
    if (status != HeapStatus::ok || d70type(rc, held) != BlockType::number) return false;
    const bool wholeNumberInside = at + 1 + kDbNumberBytes <= kSqlBodySize;
    // A number block of a number's size that the variable alone holds takes
    // the bytes where they are, as d70rewritebytes writes them, with a copy
    // of a fixed size instead of a call.
    if (d70length(rc, held) == kDbNumberBytes && d70refcount(rc, held) == 1) {
        d85itemnumber(item, length, wholeNumberInside, d70valueaddr(rc, held).data());
        return true;
    }
    DbNumber number;
    d85itemnumber(item, length, wholeNumberInside, number.bytes.data());
    return d70rewritebytes(rc, held, number.bytes, kDbNumberBytes);
}

// The forms runtime's repaint of the fields of a variable element; set at
// start-up by the layer that owns the forms. Unset, nothing is repainted.
using FieldShow = void (*)(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index);
void d85setfieldshow(FieldShow show);

// The current value of host variable n, with a reference taken.
Handle d85hostvarvalue(ExecContext& ec, RunContext& rc, const HostVarList& list, std::int32_t n);

// --- LONG values --------------------------------------------------------------------

// The next LONG of the list: column + 1, past `count` the next row.
void d85nextlong(LongValueList& longs);
// Room for the kept descriptors of the listed inputs (msg::kNoHeapSpace when
// there is none).
void d85allocinputs(RunContext& rc, LongValueList& longs, std::int16_t& code);
// The same for the listed outputs.
void d85allocoutputs(RunContext& rc, LongValueList& longs, std::int16_t& code);
// Lists the LONG outputs of the entries and makes room for their descriptors.
void d85listlongouts(RunContext& rc, HostVarList& list, std::int16_t& code);
// The same; inline, since most statements have no LONG output and nothing
// kept or being assembled, which leaves nothing to do but the count.
// `anyLong` tells whether an entry is a LONG output.
inline void d85listlongs(RunContext& rc, HostVarList& list, bool anyLong, std::int16_t& code)
{
    if (!anyLong && d85nolongs(list.longs)) {
        list.longs.outcount = 0;
        return;
    }
    d85listlongouts(rc, list, code);
}
// Writes the listed LONG inputs, or as much as fits, into the execute request.
void d85putlonginputs(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code);
// After the execute: the rest of the LONG inputs in write requests.
void d85putlongrest(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code);
// Keeps the descriptor of the LONG output of entry n for the fetch.
void d85keeplongout(ExecContext& ec, RunContext& rc, HostVarList& list, std::int32_t n, std::int16_t& code);
// Room for the kept descriptors of `rows` rows of the listed outputs (the
// array fetch): count = outcount LONGs a row.
void d85allocrows(RunContext& rc, LongValueList& longs, std::int32_t rows, std::int16_t& code);
// Keeps the descriptor at data position p of the reply for LONG `column` of
// row `row`.
void d85keepcell(ExecContext& ec, RunContext& rc, LongValueList& longs, std::int32_t column, std::int32_t row,
                 std::int32_t p, std::int16_t& code);
// Fetches the LONG outputs whose descriptors were kept.
void d85readlongs(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code);
void d85freelongs(RunContext& rc, LongValueList& longs);

// --- the execute step ------------------------------------------------------------------

// One program statement's exchange of the current packet, with its trace
// lines, the SQL warning set, the error position, the exception kind and the
// pending-work marks.
void d85sqlexecstmt(ExecContext& ec, RunContext& rc, std::int16_t& code);

// The pending WHENEVER kind for a return code that is not 0.
void d85setsqlexcept(RunContext& rc, std::int16_t code);
constexpr bool d85mustretry(std::int16_t code) { return code == -8 || code == 500; }

// DROP PARSEID of a statement's parse id (the catalog path of vdg90).
inline void d85dropparseid(ExecContext& ec, ParseId& id) { d90dropparseid(ec, id); }
