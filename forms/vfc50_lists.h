// vfc50 (scrolling lists): an array variable shown in a field with an
// element range, whose visible rows start after the "top" offset held in a
// second variable element. The list step (group 20 sub-op 30) runs after an
// input round in form mode: by the ending key it scrolls by a line, a page
// or to an end, stores the new top, rebuilds the form so that the rows show
// the new elements, reports the ends of the list and puts the cursor on the
// row where the user expects it. Rows after the last element of a short
// list take no input.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

// Directions of a list step.
enum class ListDirection : std::int32_t {
    none = 0,
    lineUp = 1,
    lineDown = 2,
    pageDown = 3,
    pageUp = 4,
    first = 5,
    last = 6,
    backFromFirst = 7, // the cursor moves back from the first row of a short list
    onFromLast = 8,    // the cursor moves on from the last filled row of a short list
};

// Ends of the list reached by a step.
enum class ListBorder : std::uint8_t {
    none = 0,
    top = 1,
    bottom = 2,
};

inline constexpr std::int16_t kListElements = 255; // the element count when none is given
inline constexpr std::uint8_t kNoListKey = 33;     // the key code of a top or bottom key not given

// The working record of one list step.
struct ListRequest {
    std::int16_t topVariable = 0;
    std::int16_t topIndex = -1;
    std::int16_t oldTop = 0;
    std::int16_t newTop = 0;
    std::int16_t elementCount = kListElements;
    std::int16_t pageSize = 0;     // visible rows
    std::int16_t firstListRow = 0; // relative number of the first visible row
    std::int16_t currentRow = 0;   // relative number of the cursor's row
    std::int16_t cursorRow = 0;    // relative row for the cursor after the step; 0 leaves it
    std::uint8_t topKeyGiven = 0;
    std::uint8_t topKey = kNoListKey;
    std::uint8_t bottomKeyGiven = 0;
    std::uint8_t bottomKey = kNoListKey;
    ListBorder border = ListBorder::none;
    ListDirection direction = ListDirection::none;
};

// The request's defaults from the field under the cursor (the held
// FormField): the page size is its visible rows, the rows are counted from
// its index base.
void f50listrequest(const RunContext& rc, ListRequest& request);

// The scroll computation: the direction from the ending key, the new top,
// the border and the cursor row; the ends of the list put "Top of list" or
// "Bottom of list" into message slot 1. True when the top changed or the
// top variable did not hold an integer.
bool f50listscroll(ExecContext& ec, RunContext& rc, ListRequest& request);

// Group 20 sub-op 30: pops the reference to the top variable element, the
// count n of the optional operands, the element count (n >= 1) and the page
// size (n >= 2), each null for its default, and the top and bottom keys
// (program key numbers, null for none); scrolls, stores the new top,
// rebuilds the form, protects the rows after a short list's last element
// and sends the cursor to its row.
void f50liststep(ExecContext& ec, CodeCache& cache, RunContext& rc);
