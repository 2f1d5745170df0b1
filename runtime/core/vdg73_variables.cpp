// vdg73: variables and arrays.
#include "vdg73_variables.h"

#include <algorithm>

#include "vdg72_values.h"

namespace {

// Where a variable's handle lives: an element of the program-variable array,
// or a slot of the current frame.
struct Place {
    Handle array = kNullHandle; // the program-variable array, or null for a frame slot
    std::int32_t index = 0;     // element of the array, or frame slot
};

// Resolves a variable number to its place and proves that the place exists. The reads of the
// handle serve only as range checks, so their results are dropped. `status` is written on failure
// alone; a caller may go on with the place only after true.
bool locate(const WorkHeap& heap, std::int32_t variable, Place& place, HeapStatus& status)
{
    HeapStatus found = HeapStatus::ok;
    if (variable <= kProgramVariables) {
        if (variable < 1) {
            status = HeapStatus::badIndex;
            return false;
        }
        // Slot 1 of the current frame holds the array of program variables, so numbers up to
        // kProgramVariables are elements of that array, while higher numbers become frame slots
        // through d73slotnumber.
        const Handle programVariables = d70getlocal(heap, 1, found);
        if (found == HeapStatus::ok) {
            d70getelement(heap, programVariables, variable, found);
        }
        place = {programVariables, variable};
    } else {
        d70getlocal(heap, d73slotnumber(variable), found);
        place = {kNullHandle, d73slotnumber(variable)};
    }
    if (found != HeapStatus::ok) {
        status = found;
        return false;
    }
    return true;
}

// The handle is borrowed: no reference is added, so a caller that keeps it must take its own. The
// status is not passed on because callers come here with a place that locate has already checked.
Handle readPlace(const WorkHeap& heap, const Place& place)
{
    HeapStatus status = HeapStatus::ok;
    return place.array != kNullHandle ? d70getelement(heap, place.array, place.index, status)
                                      : d70getlocal(heap, place.index, status);
}

// Replaces the handle of the place, releasing the old one unless `release`
// is false (the old block has been moved into the new handle).
void writePlace(WorkHeap& heap, const Place& place, Handle v, bool release)
{
    HeapStatus status = HeapStatus::ok;
    if (place.array != kNullHandle) {
        // The releasing calls suit a slot whose old value is still live. After a resize the old
        // handle must not be released again, since its block already belongs to the new one.
        if (release)
            d70putelement(heap, place.array, place.index, v, status);
        else
            d70setnewelement(heap, place.array, place.index, v, status);
    } else {
        if (release)
            d70setlocal(heap, place.index, v, status);
        else
            d70setnewlocal(heap, place.index, v, status);
    }
}

BlockType typeOf(const WorkHeap& heap, Handle h)
{
    std::int32_t length = 0;
    BlockType type = BlockType::null;
    d70info(heap, h, length, type);
    return type;
}

// The decoded form of a slice block: element 1 is the viewed array, elements 2 and 3 are the first
// and last index, inclusive and counted from 1. The array handle is borrowed from the block.
struct Slice {
    Handle array = kNullHandle;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t length = 0; // number of elements the slice views
};

Slice sliceOf(const WorkHeap& heap, Handle s)
{
    Slice slice{d70element(heap, s, 1), d70intvalue(d70element(heap, s, 2)),
                d70intvalue(d70element(heap, s, 3)), 0};
    // Bounds 0 and 0 mark an empty slice. Bounds 3 and 7 give 7 - 3 + 1 = 5 elements; a last index
    // below the first gives 0 rather than a negative length.
    if (!(slice.first == 0 && slice.last == 0) && slice.first >= 1) {
        slice.length = std::max(slice.last - slice.first + 1, 0);
    }
    return slice;
}

// The element count an array grows to so that it covers index i.
std::int32_t grownCount(std::int32_t i)
{
    // Doubling keeps repeated appends from resizing at each new index: i = 17 gives 32, i = 100
    // goes 16, 32, 64, 128. The cap ends the loop, so for an i above kMaxBlockElements the result
    // stays below i.
    std::int32_t n = 16;
    while (n < i && n < kMaxBlockElements) n = std::min(2 * n, kMaxBlockElements);
    return n;
}

// Makes the place hold an array of at least i elements (a new one for a null
// place); returns its handle, or null with a status.
Handle growAt(WorkHeap& heap, const Place& place, Handle current, std::int32_t i, HeapStatus& status)
{
    const std::int32_t n = grownCount(i);
    if (current == kNullHandle) {
        const Handle array = d70alloc(heap, n, BlockType::array, status);
        if (array != kNullHandle) writePlace(heap, place, array, false);
        return array;
    }
    // The resize works on a local handle that it may replace, so the result is written back to the
    // place and callers must go on with the returned handle instead of `current`.
    Handle array = current;
    d70resize(heap, array, n, status);
    if (status != HeapStatus::ok) return kNullHandle;
    writePlace(heap, place, array, false);
    return array;
}

// Stores v into element i of a handle block, copying v first when it would
// come to contain the block.
void storeElement(WorkHeap& heap, Handle container, std::int32_t i, Handle v, HeapStatus& status)
{
    // Without the copy, storing an array into one of its own elements would make a reference
    // cycle, and the counts of its blocks could never fall to zero. The copy holds the old
    // contents and leaves the container free of itself.
    if (d70reaches(heap, v, container)) {
        const Handle copy = d70copy(heap, v, status);
        d70release(heap, v);
        if (status != HeapStatus::ok) return;
        v = copy;
    }
    d70putelement(heap, container, i, v, status);
    if (status != HeapStatus::ok) d70release(heap, v);
}

// Called by the typed get and set and by d73varinfo, after failures as well as successes;
// d73varget and d73varset do not count.
void count(ExecContext& ec)
{
    if (ec.countFlag != 0) ++ec.counter;
}

} // namespace

std::int32_t d73linkcheck() { return 219020522; }

// Returns a borrowed handle. Null with an unchanged status means an unset value: a null variable,
// an index below 1 or one past the end of an array. An index past the end of a slice is an error
// instead, as is an index into a value without elements.
Handle d73resolveany(const WorkHeap& heap, std::int32_t variable, std::int32_t index, HeapStatus& status)
{
    Place place;
    if (!locate(heap, variable, place, status)) {
        return kNullHandle;
    }
    Handle h = readPlace(heap, place);
    if (index == kWholeVariable) {
        return h;
    }
    if (index < 1 || h == kNullHandle) {
        return kNullHandle;
    }
    BlockType type = typeOf(heap, h);
    if (type == BlockType::slice) {
        const Slice slice = sliceOf(heap, h);
        if (index > slice.length) {
            status = HeapStatus::badIndex;
            return kNullHandle;
        }
        // Translates the slice index into one of the array: in a slice that starts at 3, index 2
        // is element 3 + 2 - 1 = 4. One step is enough, because d73makeslice records the
        // underlying array even when it slices a slice.
        h = slice.array;
        index = slice.first + index - 1;
        type = typeOf(heap, h);
    }
    if (type != BlockType::array) {
        status = HeapStatus::notBlock;
        return kNullHandle;
    }
    if (index > d70count(heap, h)) {
        return kNullHandle;
    }
    return d70element(heap, h, index);
}

Handle d73varget(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index)
{
    HeapStatus status = HeapStatus::ok;
    const Handle h = d73resolve(rc, variable, index, status);
    if (status != HeapStatus::ok) {
        d72heaperror(ec, rc, status);
        return kNullHandle;
    }
    // The resolved handle belongs to the variable; the added reference is the caller's, who must
    // release it.
    return d70addref(rc, h);
}

// Takes over the reference to v, so callers must not release it after a failure. Storing past the
// end grows an array and turns a null variable into one, but a slice is a fixed window and gives
// badIndex.
void d73store(WorkHeap& heap, std::int32_t variable, std::int32_t index, Handle v, HeapStatus& status)
{
    // A whole call variable inside the frame, as most write-backs of
    // by-reference arguments name it: its slot takes v at once.
    if (variable > kProgramVariables && index == kWholeVariable &&
        d70validslot(heap, d73slotnumber(variable))) {
        d70setlocal(heap, d73slotnumber(variable), v, status);
        return;
    }
    Place place;
    if (!locate(heap, variable, place, status)) {
        d70release(heap, v);
        return;
    }
    if (index == kWholeVariable) {
        // A program variable is itself an element of a block, so a value that reaches the
        // program-variable array would close a cycle. A frame slot lies in no such array and needs
        // no check.
        if (place.array != kNullHandle && d70reaches(heap, v, place.array)) {
            const Handle copy = d70copy(heap, v, status);
            d70release(heap, v);
            if (status != HeapStatus::ok) return;
            v = copy;
        }
        writePlace(heap, place, v, true);
        return;
    }
    // The upper limit must be checked before growAt, whose element count is capped there and would
    // not cover a larger index.
    if (index < 1 || index > kMaxBlockElements) {
        status = HeapStatus::badIndex;
        d70release(heap, v);
        return;
    }
    const Handle h = readPlace(heap, place);
    const BlockType type = typeOf(heap, h);
    if (type == BlockType::slice) {
        const Slice slice = sliceOf(heap, h);
        const std::int32_t at = slice.first + index - 1;
        // The array is checked again besides the slice's own length, so that the bounds kept in
        // the slice are never trusted beyond the elements the array has now.
        if (index > slice.length || typeOf(heap, slice.array) != BlockType::array ||
            at > d70count(heap, slice.array)) {
            status = HeapStatus::badIndex;
            d70release(heap, v);
            return;
        }
        storeElement(heap, slice.array, at, v, status);
        return;
    }
    if (type == BlockType::array && index <= d70count(heap, h)) {
        storeElement(heap, h, index, v, status);
        return;
    }
    if (type == BlockType::array || h == kNullHandle) {
        const Handle array = growAt(heap, place, h, index, status);
        if (array == kNullHandle) {
            d70release(heap, v);
            return;
        }
        storeElement(heap, array, index, v, status);
        return;
    }
    // A string, number, integer or reference has no elements: dropped.
    d70release(heap, v);
}

void d73varset(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index, Handle v)
{
    HeapStatus status = HeapStatus::ok;
    d73store(rc, variable, index, v, status);
    // Reached on success too; an ok status reports nothing.
    d72heaperror(ec, rc, status);
}

void d73settyped(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index,
                 const TypedValue& value)
{
    HeapStatus status = HeapStatus::ok;
    const Handle v = d72typedtovalue(rc, value, status);
    // A value that could not be built leaves the variable as it was.
    if (status == HeapStatus::ok) {
        d73store(rc, variable, index, v, status);
    }
    d72heaperror(ec, rc, status);
    count(ec);
}

void d73gettyped(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index,
                 TypedValue& value)
{
    HeapStatus status = HeapStatus::ok;
    const Handle h = d73resolve(rc, variable, index, status);
    if (status != HeapStatus::ok) {
        // The buffer then looks the same as for a null value; only the reported error tells the
        // two apart.
        value.length = 0;
        value.type = 0;
        d72heaperror(ec, rc, status);
    } else {
        d72valuetotyped(rc, h, value);
    }
    count(ec);
}

// Returns a new slice block owned by the caller. The range may create or grow the variable's
// array, so this can change the variable although it only asks for a view.
Handle d73makeslice(WorkHeap& heap, std::int32_t variable, std::int32_t first, std::int32_t last,
                    HeapStatus& status)
{
    first = std::max(first, 1);
    Place place;
    if (!locate(heap, variable, place, status)) {
        return kNullHandle;
    }
    // Allocated before the array is touched, so a failure here leaves the variable unchanged. A
    // later failure to grow has to release it.
    Handle slice = d70alloc(heap, 3, BlockType::slice, status);
    if (slice == kNullHandle) {
        return kNullHandle;
    }
    Handle array = kNullHandle;
    std::int32_t from = 0;
    std::int32_t to = 0;
    const Handle h = readPlace(heap, place);
    const BlockType type = typeOf(heap, h);
    if (type == BlockType::slice) {
        // A slice of a slice is cut to the outer one and rebased on its array. With outer bounds 3
        // to 7, a request for 2 to 9 gives from = 3 + 2 - 1 = 4 and to = 3 + min(9, 5) - 1 = 7.
        const Slice outer = sliceOf(heap, h);
        if (first <= outer.length) {
            array = outer.array;
            from = outer.first + first - 1;
            to = outer.first + std::min(last, outer.length) - 1;
        }
    } else if ((type == BlockType::array || h == kNullHandle) && last >= 1) {
        array = h;
        if (d70count(heap, h) < last) {
            array = growAt(heap, place, h, last, status);
            if (array == kNullHandle) {
                d70release(heap, slice);
                return kNullHandle;
            }
        }
        from = first;
        to = last;
    }
    if (array != kNullHandle) {
        // The slice holds its own reference, which keeps the array alive after the variable gets
        // another value. It is taken after growAt because growing may change the handle.
        d70setnewelement(heap, slice, 1, d70addref(heap, array), status);
        d70setnewelement(heap, slice, 2, d70makeint(from, status), status);
        d70setnewelement(heap, slice, 3, d70makeint(to, status), status);
    } else {
        // The empty slice: both bounds 0, which sliceOf reads as length 0.
        d70setnewelement(heap, slice, 2, d70makeint(0, status), status);
        d70setnewelement(heap, slice, 3, d70makeint(0, status), status);
    }
    return slice;
}

void d73newarray(WorkHeap& heap, std::int32_t variable, std::int32_t n, HeapStatus& status)
{
    const Handle array = d70alloc(heap, n, BlockType::array, status);
    // The old value is replaced only once the new array exists; d73store then takes over its
    // reference.
    if (status == HeapStatus::ok) {
        d73store(heap, variable, kWholeVariable, array, status);
    }
}

// Tells whether the access is valid, not whether a value is set: an element past the end of an
// array gives true, an index outside a slice or into a string gives false.
bool d73exists(const WorkHeap& heap, std::int32_t variable, std::int32_t index)
{
    HeapStatus status = HeapStatus::ok;
    d73resolve(heap, variable, index, status);
    return status == HeapStatus::ok;
}

void d73varinfo(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index,
                std::int32_t& length, std::int32_t& type)
{
    HeapStatus status = HeapStatus::ok;
    const Handle h = d73resolve(rc, variable, index, status);
    if (status != HeapStatus::ok) {
        // -1 sets a failed access apart from a null value, which has a type of its own.
        length = -1;
        type = -1;
    } else {
        BlockType t = BlockType::null;
        d70info(rc, h, length, t);
        type = static_cast<std::int32_t>(t);
    }
    count(ec);
}

std::int32_t d73slicelength(const WorkHeap& heap, Handle slice) { return sliceOf(heap, slice).length; }

std::int32_t d73vartype(const WorkHeap& heap, std::int32_t variable, std::int32_t index)
{
    HeapStatus status = HeapStatus::ok;
    const Handle h = d73resolve(heap, variable, index, status);
    if (status != HeapStatus::ok) return -1;
    const BlockType type = typeOf(heap, h);
    switch (type) {
    case BlockType::null:
    case BlockType::string:
    case BlockType::number:
    case BlockType::integer: return static_cast<std::int32_t>(type);
    // Arrays, slices and references give the same -1 as a failed access, so callers see plain
    // values only.
    default: return -1;
    }
}

void d73clear(WorkHeap& heap, std::int32_t variable, std::int32_t index, HeapStatus& status)
{
    // Clearing follows the rules of a store: the old value is released, and an index past the end
    // of an array still grows it.
    d73store(heap, variable, index, kNullHandle, status);
}
