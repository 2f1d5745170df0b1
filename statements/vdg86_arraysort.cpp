// vdg86 (array search and sort): instruction group 10 over a range of an
// array variable (a reference: variable, first index, last index).
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "opcodes.h"
#include "vdg60_codeaccess.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg80_builtins.h"
#include "vdg86_arith.h"

namespace {

// A range reference; a last index of -1 makes a range of the first element
// alone. A reference whose first index names no element is no range.
struct Range {
    std::int32_t variable = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    bool ok = false;
    std::int32_t size() const { return last - first + 1; }
};

Range popRange(RunContext& rc)
{
    std::int16_t variable = 0;
    std::int16_t index = 0;
    std::int16_t second = 0;
    Range r;
    r.ok = d72popref(rc, variable, index, second) && index >= 1;
    r.variable = variable;
    r.first = index;
    r.last = second == kWholeVariable ? index : second;
    return r;
}

// Sub-ops 1 (an element equal to the value) and 2 (one that is not): the
// range on top, the value below; pushes the first index that matches, or
// null. The walk goes downwards when the first index is above the last.
void search(ExecContext& ec, RunContext& rc, bool wantEqual)
{
    const Range range = popRange(rc);
    Handle value = d72popvalue(rc);
    std::optional<std::int32_t> found;
    if (range.ok) {
        const std::int32_t step = range.first <= range.last ? 1 : -1;
        for (std::int32_t i = range.first; ec.errorFlag == 0; i += step) {
            Handle element = d73varget(ec, rc, range.variable, i);
            bool equal = false;
            if (value == kNullHandle) {
                equal = element == kNullHandle;
            } else {
                Handle left = d70addref(rc, value);
                equal = d80comparevalues(ec, rc, left, element) == CompareResult::equal;
                d70release(rc, left);
            }
            d70release(rc, element);
            if (ec.errorFlag == 0 && equal == wantEqual) {
                found = i;
                break;
            }
            if (i == range.last) break;
        }
    }
    d70release(rc, value);
    if (found)
        d72pushint(ec, rc, *found);
    else
        d72pushnull(ec, rc);
}

// The sort keys of the elements: all numbers when every element converts
// to one, else the elements' strings (null where one does not convert).
class SortKeys {
public:
    SortKeys(ExecContext& ec, RunContext& rc, const std::vector<Handle>& elements)
        : rc_(rc)
    {
        numbers_.reserve(elements.size());
        for (Handle e : elements) {
            HeapStatus status = HeapStatus::ok;
            Handle n = d72convert(ec.commonState, rc, e, BlockType::number, status);
            if (status != HeapStatus::ok) {
                if (status != HeapStatus::conversion) d72heaperror(ec, rc, status);
                numbers_.clear();
                break;
            }
            DbNumber number;
            d70getbytes(rc, n, 1, number.bytes, 1, kDbNumberBytes);
            d70release(rc, n);
            numbers_.push_back(number);
        }
        if (numbers_.size() == elements.size()) return;
        numbers_.clear();
        for (Handle e : elements) {
            HeapStatus status = HeapStatus::ok;
            Handle s = d72convert(ec.commonState, rc, e, BlockType::string, status);
            if (status != HeapStatus::ok && status != HeapStatus::conversion) d72heaperror(ec, rc, status);
            strings_.push_back(status == HeapStatus::ok ? s : kNullHandle);
        }
    }
    ~SortKeys()
    {
        for (Handle& s : strings_) d70release(rc_, s);
    }
    SortKeys(const SortKeys&) = delete;
    SortKeys& operator=(const SortKeys&) = delete;

    // Ascending order: element b goes before the pivot a. Only the greater
    // pivot gives way, so equal keys keep their order; a null pivot gives way
    // to any key, a null key to none, so nulls end up last.
    bool before(std::int32_t b, std::int32_t a) const
    {
        if (strings_.empty()) return numbers_[index(a)].bytes > numbers_[index(b)].bytes;
        const Handle pivot = strings_[index(a)];
        const Handle key = strings_[index(b)];
        if (key == kNullHandle) return false;
        return pivot == kNullHandle || d80comparestrings(rc_, pivot, key) == CompareResult::greater;
    }

private:
    static std::size_t index(std::int32_t k) { return static_cast<std::size_t>(k); }

    RunContext& rc_;
    std::vector<DbNumber> numbers_;
    std::vector<Handle> strings_;
};

// The permutation table of a selection sort with shifting: table[i] is the
// element that ends at position i. Descending inverts the test, so nulls
// come first and equal keys do not keep their order.
std::vector<std::int32_t> permutation(const SortKeys& keys, std::int32_t count, bool ascending)
{
    std::vector<std::int32_t> table(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k) table[static_cast<std::size_t>(k)] = k;
    for (std::size_t i = 0; i + 1 < table.size(); ++i) {
        for (std::size_t j = i + 1; j < table.size(); ++j) {
            if (keys.before(table[j], table[i]) == ascending) {
                // table[i .. j-1] move up by one; table[j] comes to i.
                std::rotate(table.begin() + static_cast<std::ptrdiff_t>(i),
                            table.begin() + static_cast<std::ptrdiff_t>(j),
                            table.begin() + static_cast<std::ptrdiff_t>(j) + 1);
            }
        }
    }
    return table;
}

std::vector<Handle> readElements(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t first,
                                 std::int32_t count)
{
    std::vector<Handle> elements;
    elements.reserve(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count && ec.errorFlag == 0; ++k)
        elements.push_back(d73varget(ec, rc, variable, first + k));
    return elements;
}

void releaseAll(RunContext& rc, std::vector<Handle>& handles)
{
    for (Handle& h : handles) d70release(rc, h);
}

// Position first + k of the variable receives the element that was at
// first + table[k]; positions that keep their element are not stored.
void rearrange(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t first,
               const std::vector<std::int32_t>& table, std::vector<Handle>& elements)
{
    for (std::size_t k = 0; k < table.size() && k < elements.size() && ec.errorFlag == 0; ++k) {
        const auto from = static_cast<std::size_t>(table[k]);
        if (from != k)
            d73varset(ec, rc, variable, first + static_cast<std::int32_t>(k), d70addref(rc, elements[from]));
    }
    releaseAll(rc, elements);
}

// Sub-ops 3 and 4: the count n of companions on top, then the range of the
// array to sort, then the n companion references, whose arrays get the same
// rearrangement over the same positions.
void sort(ExecContext& ec, RunContext& rc, bool ascending)
{
    std::int32_t companions = 0;
    if (!d72popintconv(ec, rc, companions)) companions = 0;
    const Range range = popRange(rc);
    // No more companions than operands above the frame.
    const HeapStack& stack = rc.valueStack;
    companions = std::clamp(companions, 0, std::max(0, stack.top - stack.savedTop));
    std::vector<std::int32_t> table;
    if (range.ok && range.first <= range.last) {
        std::vector<Handle> elements = readElements(ec, rc, range.variable, range.first, range.size());
        if (ec.errorFlag == 0) {
            const SortKeys keys(ec, rc, elements);
            if (ec.errorFlag == 0) table = permutation(keys, range.size(), ascending);
        }
        rearrange(ec, rc, range.variable, range.first, table, elements);
    }
    for (std::int32_t c = 0; c < companions; ++c) {
        std::int16_t variable = 0;
        std::int16_t index = 0;
        std::int16_t second = 0;
        if (!d72popref(rc, variable, index, second) || table.empty() || ec.errorFlag != 0) continue;
        std::vector<Handle> elements = readElements(ec, rc, variable, range.first, range.size());
        rearrange(ec, rc, variable, range.first, table, elements);
    }
}

} // namespace

void d86oparraysearch(ExecContext& ec, RunContext& rc, std::uint8_t subop)
{
    switch (subop) {
    case opSub(Op::ArrayFindEq): search(ec, rc, true); return;
    case opSub(Op::ArrayFindNe): search(ec, rc, false); return;
    case opSub(Op::ArraySortAsc): sort(ec, rc, true); return;
    case opSub(Op::ArraySortDesc): sort(ec, rc, false); return;
    default: d60unknownop(opGroup(OpGroup::Array), subop, ec, rc); return;
    }
}
