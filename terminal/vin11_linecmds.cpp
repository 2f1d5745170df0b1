// vin11: executing the pending prefix line commands of a view: insert,
// delete, copy and move to a target, duplicate, shift, show and exclude,
// one entry or a block between two doubled entries.
#include "vin10_prefix.h"
#include "vin10_prefixparse.h"

#include <algorithm>

#include "vin11_keys.h"

namespace {

using enum PrefixCommand;
// Carries out the prefix commands waiting in display.pending, from the first entry to the last, on
// the line buffer. i11runlinecmds walks the list and hands each live entry to Walk::run, which
// works out the lines, has an i14 routine edit the text and then shifts the line numbers of the
// other entries to match. Used entries are blanked but stay in place during the walk, so indexes
// such as targetIndex remain valid. A copy or move takes a target met earlier or looks for one
// further on. The first failure stops the walk and shows the line of the failed entry.
constexpr std::array<char, kPrefixWidth> kNoCommand{'=', '=', '=', '='};

struct Walk {
    LineArea area;
    LineBuffer& text;
    EditorState& state;
    EditorDisplay& display;

    PendingPrefixList& list() { return display.pending; }
    PrefixEntry& entry(std::int16_t i) { return list().entries[static_cast<std::size_t>(i)]; }
    EditorView& view() { return state.view(display.viewNumber); }

    // Used entries: no command, the line kept (a target still names it).
    void reset(std::int16_t i)
    {
        PrefixEntry& e = entry(i);
        e.text = kNoCommand;
        e.kind = none;
        e.block = 0;
        e.count = 1;
    }

    // Lines first .. first + k - 1 were removed: entries inside are used up,
    // entries behind move up, excluded runs shrink.
    void linesRemoved(std::int16_t first, std::int16_t k)
    {
        const std::int16_t last = static_cast<std::int16_t>(first + k - 1);
        for (std::int16_t i = 0; i < list().count; ++i) {
            PrefixEntry& e = entry(i);
            if (e.kind == excluded) {
                const std::int16_t runLast = static_cast<std::int16_t>(e.line + e.count - 1);
                const std::int16_t overlap = static_cast<std::int16_t>(
                    std::max(0, std::min<int>(runLast, last) - std::max<int>(e.line, first) + 1));
                if (e.line > last) {
                    e.line = static_cast<std::int16_t>(e.line - k);
                } else if (e.line >= first) {
                    e.line = first;
                }
                e.count = static_cast<std::int16_t>(e.count - overlap);
                if (e.count <= 0) reset(i);
                continue;
            }
            if (e.line > last) {
                e.line = static_cast<std::int16_t>(e.line - k);
            } else if (e.line >= first) {
                reset(i);
            }
        }
    }

    // k lines were inserted before line `before`.
    void linesInserted(std::int16_t before, std::int16_t k)
    {
        for (std::int16_t i = 0; i < list().count; ++i) {
            PrefixEntry& e = entry(i);
            // Used entries are shifted too, because a waiting target is already reset while its
            // line is still needed by targetLine.
            if (e.line >= before) {
                e.line = static_cast<std::int16_t>(e.line + k);
            } else if (e.kind == excluded && e.line + e.count > before) {
                // Lines put inside a run join it: run 5 to 8 with 2 lines inserted before 7 gets
                // count 6. An insertion before 9 is just behind the run and leaves it alone.
                e.count = static_cast<std::int16_t>(e.count + k);
            }
        }
    }

    // The cursor goes to the line at the first text column; the view moves
    // when the line is not on the screen.
    void cursorTo(std::int16_t line)
    {
        line = std::max<std::int16_t>(line, 1);
        const std::int16_t shown = static_cast<std::int16_t>(view().firstLine + display.bodyRows - 1);
        if (line < view().firstLine || line > shown) i11showline(state, display, line);
        display.currentLine = line;
        display.currentColumn = view().firstColumn;
        display.cursorToText = 1;
    }

    // The failed entry is used up as well, so the same command is not run again by a later walk.
    void fail(std::int16_t i, EdMsg kind)
    {
        const std::int16_t line = entry(i).line;
        reset(i);
        i11seterror(state, display, kind, ErrorCursor::lineToShow);
        i11showline(state, display, line);
    }

    // The partner of a doubled entry: the next one of the same kind, also doubled.
    std::int16_t partner(std::int16_t i)
    {
        // The search only goes forward, so the entry the walk reaches first opens the block.
        // Single entries of the same kind in between are passed over.
        for (std::int16_t j = static_cast<std::int16_t>(i + 1); j < list().count; ++j) {
            if (entry(j).kind == entry(i).kind && entry(j).block != 0) return j;
        }
        return -1;
    }

    // The line range of entry i: count lines from it, or the block to its
    // partner (whose count, when given, is the block's); j the partner or -1.
    bool range(std::int16_t i, std::int16_t& first, std::int16_t& k, std::int16_t& count, std::int16_t& j,
               bool countIsLines)
    {
        const PrefixEntry& e = entry(i);
        first = e.line;
        j = -1;
        if (e.block != 0) {
            j = partner(i);
            if (j < 0) return false;
            k = static_cast<std::int16_t>(entry(j).line - first + 1);
            // The count may stand on either entry of the pair; the larger one is used.
            count = std::max(e.count, entry(j).count);
        } else {
            // For duplicate and shift the count is not a number of lines, so a single entry covers
            // just its own line.
            k = countIsLines ? e.count : 1;
            count = e.count;
        }
        // With 12 text lines and first 10 only 3 lines are left, so a count of 9 is cut to 3. An
        // entry behind the text gets 0.
        const std::int16_t available = static_cast<std::int16_t>(std::max(0, text.count - first + 1));
        k = std::min(k, available);
        return true;
    }

    // The next F or P entry behind i, made the target.
    bool findTarget(std::int16_t i)
    {
        // A target met earlier in the walk wins over one further on.
        if (display.targetPending != 0) return true;
        for (std::int16_t j = static_cast<std::int16_t>(i + 1); j < list().count; ++j) {
            const PrefixCommand kind = entry(j).kind;
            if (kind == following || kind == preceding) {
                display.targetPending = 1;
                display.targetIndex = j;
                display.targetFollowing = kind == following ? 1 : 0;
                // Used up here, so that the walk does not meet it again as a second target.
                reset(j);
                return true;
            }
        }
        return false;
    }

    std::int16_t targetLine()
    {
        const PrefixEntry& t = entry(display.targetIndex);
        return static_cast<std::int16_t>(display.targetFollowing != 0 ? t.line + 1 : t.line);
    }

    // Takes in the runs that overlap or touch run i. Run 5 with count 3 ends before 8, so a run on
    // 8 with count 2 touches it, and both become run 5 with count 5. The ends are worked out anew
    // for each entry because the run may just have grown.
    void merge(std::int16_t i)
    {
        PrefixEntry& run = entry(i);
        for (std::int16_t j = 0; j < list().count; ++j) {
            PrefixEntry& other = entry(j);
            if (j == i || other.kind != excluded) continue;
            const int end = run.line + run.count;
            const int otherEnd = other.line + other.count;
            if (other.line <= end && run.line <= otherEnd) {
                const int start = std::min<int>(run.line, other.line);
                run.count = static_cast<std::int16_t>(std::max(end, otherEnd) - start);
                run.line = static_cast<std::int16_t>(start);
                reset(j);
            }
        }
    }

    // Runs entry i. False with the error set; restart is set when the walk
    // begins again at the first entry.
    bool run(std::int16_t i, bool& restart)
    {
        restart = false;
        // A reference into the list: reset(i) also changes e.kind, e.block and e.count, so a case
        // must take what it still needs from e before that call.
        PrefixEntry& e = entry(i);
        std::int16_t first = 0, k = 0, count = 0, j = -1;
        bool err = false;
        switch (e.kind) {
        case following:
        case preceding:
            if (display.targetPending != 0) {
                fail(i, EdMsg::secondTarget);
                return false;
            }
            display.targetPending = 1;
            display.targetIndex = i;
            display.targetFollowing = e.kind == following ? 1 : 0;
            reset(i);
            return true;
        case insert:
            first = static_cast<std::int16_t>(e.line + 1);
            count = e.count;
            reset(i);
            i14insertlines(area, text, first, count, err);
            if (err) break;
            if (first <= text.count) linesInserted(first, count);
            state.textChanged = 1;
            cursorTo(first);
            return true;
        case remove:
            if (!range(i, first, k, count, j, true)) {
                fail(i, EdMsg::unmatchedDelete);
                return false;
            }
            reset(i);
            if (j >= 0) reset(j);
            if (k > 0) {
                i14deletelines(area, text, first, k);
                linesRemoved(first, k);
                state.textChanged = 1;
            }
            cursorTo(std::min<std::int16_t>(first, std::max<std::int16_t>(text.count, 1)));
            restart = true;
            return true;
        case copy:
        case move: {
            const bool copying = e.kind == copy;
            if (!range(i, first, k, count, j, true)) {
                fail(i, copying ? EdMsg::noTargetCopy : EdMsg::noTargetMove);
                return false;
            }
            // The search starts behind the closing entry of a block, so a target between the two
            // halves is not picked up.
            if (!findTarget(j >= 0 ? j : i)) {
                fail(i, copying ? EdMsg::noTargetCopy : EdMsg::noTargetMove);
                return false;
            }
            std::int16_t to = targetLine();
            const bool block = e.block != 0;
            display.targetPending = 0;
            reset(i);
            if (j >= 0) reset(j);
            if (k <= 0) return true;
            if (copying) {
                // On a block the count repeats the copy; on a single entry it was already used as
                // the number of lines.
                const std::int16_t times = block ? count : 1;
                std::int16_t from = first;
                for (std::int16_t n = 0; n < times && !err; ++n) {
                    i14copylines(area, text, from, k, to, err);
                    if (err) break;
                    linesInserted(to, k);
                    if (to <= from) from = static_cast<std::int16_t>(from + k);
                }
            } else if (to > first && to < first + k) {
                return true; // into the block itself: nothing moves
            } else {
                i14movelines(area, text, first, to, k, err);
                if (!err) {
                    linesRemoved(first, k);
                    if (to > first) to = static_cast<std::int16_t>(to - k);
                    linesInserted(to, k);
                }
                restart = true;
            }
            if (err) break;
            state.textChanged = 1;
            cursorTo(to);
            return true;
        }
        case duplicate:
            if (!range(i, first, k, count, j, false)) {
                fail(i, EdMsg::unmatchedQuote);
                return false;
            }
            reset(i);
            if (j >= 0) reset(j);
            if (k <= 0) return true;
            // A block is repeated as a whole, one pass per count, while a single line hands its
            // count over in one call.
            if (j >= 0) {
                for (std::int16_t n = 0; n < count && !err; ++n) {
                    i14duplicatelines(area, text, first, k, true, err);
                    if (!err) linesInserted(static_cast<std::int16_t>(first + k), k);
                }
            } else {
                i14duplicatelines(area, text, first, count, false, err);
                if (!err) linesInserted(static_cast<std::int16_t>(first + 1), count);
            }
            if (err) break;
            state.textChanged = 1;
            cursorTo(static_cast<std::int16_t>(first + k));
            return true;
        case shiftRight:
        case shiftLeft: {
            if (!range(i, first, k, count, j, false)) {
                fail(i, EdMsg::unmatchedShift);
                return false;
            }
            const bool right = e.kind == shiftRight;
            reset(i);
            if (j >= 0) reset(j);
            if (k <= 0) return true;
            // No line is added or removed, so the other entries keep their line numbers.
            i14shiftlines(area, text, first, k, count, right, view().width, err);
            if (err) break;
            state.textChanged = 1;
            return true;
        }
        case show:
            first = e.line;
            reset(i);
            i11showline(state, display, first);
            display.currentLine = first;
            display.currentColumn = view().firstColumn;
            display.cursorToText = 1;
            return true;
        case excluded: {
            if (e.text == kNoCommand) return true; // a run kept from before
            if (!range(i, first, k, count, j, true)) {
                fail(i, EdMsg::unmatchedExclude);
                return false;
            }
            // Must come before merge, which takes every entry of kind excluded for a run.
            if (j >= 0) reset(j);
            if (k <= 0) {
                reset(i);
                return true;
            }
            // From here on the entry is a kept run: the kind stays, and the blank text makes the
            // walk skip it. With block 0 it cannot be taken as the partner of a later pair.
            e.text = kNoCommand;
            e.block = 0;
            e.line = first;
            e.count = k;
            merge(i);
            return true;
        }
        default: return true;
        }
        // Reached only through the breaks on err, when an i14 call reported failure; the other
        // paths return inside the switch.
        fail(i, EdMsg::noRoom);
        return false;
    }
};

} // namespace

void i11runlinecmds(LineArea area, LineBuffer& text, EditorState& state, EditorDisplay& display)
{
    PendingPrefixList& list = display.pending;
    if (display.pendingError != 0 || list.count == 0) return;
    Walk walk{area, text, state, display};
    display.targetPending = 0;
    bool executed = false;
    bool failed = false;
    for (std::int16_t i = 0; i < list.count && !failed;) {
        const PrefixEntry& e = list.entries[static_cast<std::size_t>(i)];
        // A kept run must be skipped here, since passing it to run would count as executed and
        // clear the mark.
        if (e.kind == none || e.kind == invalid || e.kind == showPart ||
            (e.kind == excluded && e.text == kNoCommand)) {
            ++i;
            continue;
        }
        bool restart = false;
        failed = !walk.run(i, restart);
        executed = true;
        // Deleting and moving renumber lines and can use up other entries, so the walk starts
        // over. It still ends, because used entries have kind none and are skipped.
        i = restart ? 0 : static_cast<std::int16_t>(i + 1);
    }
    // A target that no copy or move has used. Its line was kept by reset and has followed the
    // edits since.
    if (!failed && display.targetPending != 0) {
        walk.fail(display.targetIndex, EdMsg::targetAlone);
    }
    display.targetPending = 0;
    if (executed) display.markActive = 0;
    // Done last, because the walk and targetIndex rely on fixed places in the list.
    i10cleanprefixes(list);
}
