// vfc71 (field table): the operations on the current form's FormFieldTable
// and its working FormField (include/form_field.h), the layout instructions
// (group 30), the field-table queries (group 28), the order by screen
// position and the input filter.
//
// "Position" is a position n in the table's order list (1..lastField for
// fields, firstText..255 for display-only entries); "slot" is a slot number
// 1..255. Results of 0 mean "none" for both.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "exec_context.h"
#include "run_context.h"

std::int32_t f71linkcheck();

// A set of field kinds 0..3, kind k as bit k.
using FieldKindSet = std::uint8_t;
inline constexpr FieldKindSet kKindsDisplay = 0x01;
inline constexpr FieldKindSet kKindsInput = 0x02;
inline constexpr FieldKindSet kKindsProtected = 0x04;
inline constexpr FieldKindSet kKindsFields = kKindsInput | kKindsProtected;
inline constexpr FieldKindSet kKindsAll = 0x0F;

// Search modes of f71findfield.
enum class FieldMatch : std::uint8_t {
    exact,    // the slot's element equals the index
    relative, // the slot's element minus its index base equals the index
};

// Results of f71findfield.
inline constexpr int kFoundDisplay = 0;   // a display-only entry (backward search)
inline constexpr int kFoundInput = 1;     // an input field
inline constexpr int kFoundProtected = 2; // a field that is not an input field
inline constexpr int kFoundNone = 3;

// --- reset and the working field -------------------------------------------------------

// Every slot to its template, no formats, no fields or texts, order 0.
void f71tablereset(RunContext& rc);
// Releases the heap values of the formats (their entries keep value 0, so a
// second release does nothing).
void f71releaseformats(RunContext& rc);
// f71releaseformats, then f71tablereset.
void f71tableclear(RunContext& rc);
// FormField defaults; formatWord and extraByte keep their values; slotWord
// is 0 with the form-mode flag, else -1.
void f71fieldinit(RunContext& rc, std::uint8_t formModeFlag);

// --- storing and fetching ---------------------------------------------------------------

// The store step: allocates a slot for the FormField (a field from slot 1
// upward, a display-only entry from 255 downward) and stores it. Nothing
// when the run has an error; 16411 when the table is full.
void f71fieldadd(ExecContext& ec, RunContext& rc);
// Copies the FormField into the slot (ok false for a slot outside 1..255).
// An index of -1 and negative first and last indexes become 0 in the
// FormField first. Registers the format unless it is kind 1 with argument 1.
void f71fieldstore(ExecContext& ec, RunContext& rc, std::int32_t slot, bool& ok);
// The entry at position n into the FormField (nothing for a position that
// holds no entry).
void f71fieldfetch(RunContext& rc, std::int32_t n);
// Fetches position n when it is an input field in use; false otherwise.
bool f71fetchinput(RunContext& rc, std::int32_t n);
// Delivers the held FormField unchanged when n (above 1) is its position,
// the kind set is {1} and it carries the input display flag; otherwise
// fetches position n when its slot is in use and of a kind in the set.
bool f71fetchbykinds(RunContext& rc, std::int32_t n, FieldKindSet kinds, FormField& out);
// The number of the format entry with the same value, kind and argument
// (the word does not count), or the number of a new entry; 16338 and 0 when
// 20 are in use. A new entry takes a reference of its own to the value (the
// caller keeps its own); f71releaseformats drops them. A fetched FormField
// borrows the table's.
std::int16_t f71refregister(ExecContext& ec, RunContext& rc, const FieldFormat& format);
// For the screen statements: variable 0 gives the message area (area 6,
// row 1, column 1, element 4, the area's width); otherwise the exact search
// and a fetch when the slot's kind is in the set.
bool f71fetchvarfield(RunContext& rc, std::int32_t variable, std::int32_t index, FieldKindSet kinds);

// --- searches -----------------------------------------------------------------------------

// The field of a variable element: forward over the fields (kFoundInput or
// kFoundProtected), then backward over the display-only entries
// (kFoundDisplay); kFoundNone with position 0. An index of -1 or below
// counts as 0.
int f71findfield(const RunContext& rc, std::int32_t variable, std::int32_t index, FieldMatch mode,
                 std::int16_t& position);
inline int f71findfieldexact(const RunContext& rc, std::int32_t variable, std::int32_t index,
                             std::int16_t& position)
{
    return f71findfield(rc, variable, index, FieldMatch::exact, position);
}
// The screen position (area 1) of the input field at position n.
bool f71inputpos(const RunContext& rc, std::int32_t n, ScreenPos& pos);
// The screen position of the input field of a variable element.
bool f71varinputpos(const RunContext& rc, std::int32_t variable, std::int32_t index, ScreenPos& pos);
// The first input field on the screen row whose columns cover the column.
std::int16_t f71findatscreen(const RunContext& rc, std::int32_t row, std::int32_t column);
// The next position: a text position moves down toward firstText, a field
// position up toward lastField; 0 at the end and for positions above 255.
std::int16_t f71steppos(const RunContext& rc, std::int32_t position);
// Steps until an entry of the kinds lies on the form row.
std::int16_t f71nextonrow(const RunContext& rc, std::int32_t position, FieldKindSet kinds,
                          std::int32_t formRow);
// As f71nextonrow, until the entry's visible span (screen column, shown
// length) lies within the columns barColumn..barColumn + barWidth.
std::int16_t f71nextinbar(const RunContext& rc, std::int32_t position, FieldKindSet kinds,
                          std::int32_t formRow, std::int32_t barColumn, std::int32_t barWidth);
// Steps until an entry of the kinds shows a later piece (|occurrences| > 1)
// of the variable element.
std::int16_t f71nextpiece(const RunContext& rc, std::int32_t position, FieldKindSet kinds,
                          std::int32_t variable, std::int32_t index);
// The first input slot from `fromSlot` on (slot order, up to fieldCount) of
// the variable element whose |occurrences| is the one given; 0 when none.
std::int16_t f71findinputslot(const RunContext& rc, std::int32_t variable, std::int32_t index,
                              std::int32_t occurrences, std::int32_t fromSlot = 1);
// State bit 0 of the first-piece input slot of the variable element (type
// test 1 of the type-test group).
bool f71varflagtest(const RunContext& rc, std::int32_t variable, std::int32_t index);

// --- field state ---------------------------------------------------------------------------

// State code 0..5 on a slot: 0 adds bit 0 and removes bits 2..5; 1 adds bit
// 1; 2 adds bit 2 and removes bit 3; 3 removes bit 2 and adds bit 3; 4 adds
// bit 4; 5 adds bit 5 and removes bit 0; other codes change nothing.
void f71setstate(RunContext& rc, std::int32_t slot, std::int32_t code);
void f71setstatebypos(RunContext& rc, std::int32_t position, std::int32_t code);
// Removes bits 2..4 of the slot at the position.
void f71clearstatebits(RunContext& rc, std::int32_t position);
// Removes bit 4 of every field.
void f71clearbit4all(RunContext& rc);
// The extra byte of the entry of each element first..last of the variable.
void f71markrange(RunContext& rc, std::int32_t variable, std::int32_t first, std::int32_t last,
                  std::uint8_t value);
// The state flags of all slots, kept around nested code; the restore puts
// back slots 1..lastField.
using FieldStates = std::array<std::uint8_t, kFieldSlots>;
void f71savestates(const RunContext& rc, FieldStates& states);
void f71restorestates(RunContext& rc, const FieldStates& states);
// Sets slot flag bit 0 or 1 (kSlotFlagB0, kSlotFlagB1) in the held FormField
// and in its slot.
void f71setslotflag(RunContext& rc, std::uint8_t flag);
// State code 0 on the first-piece input slot of the variable element and
// the form's shown flag set; false when the variable has no input field.
bool f71markvartaken(RunContext& rc, std::int32_t variable, std::int32_t index);
// Piece lookup of the text repair: an index 0 of the held FormField becomes
// -1; the position is 0.
void f71piecelookup(RunContext& rc, std::int16_t& position);

// --- kinds -----------------------------------------------------------------------------

// A protected field becomes an input field (false for any other kind).
bool f71makeinput(RunContext& rc, std::int32_t position);
// An input field becomes a protected field (false for any other kind).
bool f71makeprotected(RunContext& rc, std::int32_t position);
// Every field to the kind (1 input, 2 protected, 0 display-only).
void f71setallkinds(RunContext& rc, std::uint8_t kind);
// The input fields on a form row become protected fields.
void f71protectrow(RunContext& rc, std::int32_t formRow);
// Every field of (variable, index) gets the new variable and element.
void f71setvarofmatching(RunContext& rc, std::int32_t variable, std::int32_t index, std::int32_t newVariable,
                         std::int32_t newIndex);

// --- element access ----------------------------------------------------------------------

// The slot of a position, 0 outside 1..255.
std::int16_t f71orderentry(const RunContext& rc, std::int32_t position);
// The slot's kind, stored element byte (0 = none), variable (absolute) and
// state flags of a position; 0 for a position without a slot.
std::uint8_t f71poskind(const RunContext& rc, std::int32_t position);
std::int16_t f71posindex(const RunContext& rc, std::int32_t position);
std::int16_t f71posvariable(const RunContext& rc, std::int32_t position);
std::uint8_t f71posstate(const RunContext& rc, std::int32_t position);
void f71setposstate(RunContext& rc, std::int32_t position, std::uint8_t flags);
bool f71testposstate(const RunContext& rc, std::int32_t position, std::uint8_t bits);
// slotCodeWords entry of slot i (1..255) and formCodeWords entry i (1..10);
// 0 outside.
std::int16_t f71slotcodeword(const RunContext& rc, std::int32_t i);
std::int16_t f71formcodeword(const RunContext& rc, std::int32_t i);
// The lists of the form's code: the first 255 (slotCodeWords, as absolute
// values) or 10 (formCodeWords) words are stored, further words are not.
void f71setslotcodewords(RunContext& rc, std::span<const std::int16_t> words);
void f71setformcodewords(RunContext& rc, std::span<const std::int16_t> words);

// --- order and filter -------------------------------------------------------------------

// Sorts positions 1..lastField by form row * 1000 + form column.
void f71ordersort(RunContext& rc);
// Before each display, with filterMode 1 or 2: mode 1 makes a visible
// protected field listed (by position or variable) an input field, mode 2
// makes a listed input field protected.
void f71inputfilter(RunContext& rc);
// The re-filter of the field operations: modes 0, 1 and 2 with the
// protected-variable list.
void f71refilter(RunContext& rc);

// --- instruction groups -------------------------------------------------------------------

// Group 30 (layout) at ip; advances ip past its operand words. Sub-ops other
// than 1..4 do nothing and have no operand words.
void f71oplayout(ExecContext& ec, CodeCache& cache, RunContext& rc, std::uint8_t subop);
// Group 28 (field-table queries) sub-ops 1..6 (6 the option-field query of
// the PICK/PUT module); other sub-ops are runtime error 2800 + sub-op.
void f71opquery(ExecContext& ec, RunContext& rc, std::uint8_t subop);
// The operand words of an instruction of group 20, 30 or 31 whose operand
// words are `operands` (they may run to the end of the code); -1 when not
// known.
std::int32_t f71operandcount(std::int32_t group, std::int32_t subop, std::span<const std::int16_t> operands);

// String literal n of the current module into a typed value, as the
// interpreter's operand instructions read it; set at start-up by the layer
// that owns them. Unset, the text is empty.
using CodeStringReader = void (*)(ExecContext& ec, RunContext& rc, const CodeCache& cache, TypedValue& value,
                                  std::int32_t n);
void f71setcodestringreader(CodeStringReader reader);
