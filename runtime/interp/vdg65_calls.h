// vdg65: the control instructions (group 8: TRY with its catch, RETURN,
// STOP, block ends, computed and operand jumps, counters), module calls
// (group 15: arguments, frames, the nesting limit, the call privilege,
// SWITCH, libraries, SQL procedure blocks), and the system call (group
// 100): its argument and reference arrays, the dispatch by system-call
// group, the write-back of by-reference arguments, the dictionary system
// call, and the routines through which the system-call handlers read and
// set their arguments.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "dbnumber.h"
#include "exec_context.h"
#include "run_context.h"
#include "vdg65_args.h"

std::int32_t d65linkcheck();

// --- group 8 ---------------------------------------------------------------------

void d65stmtcontrol(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop);
// Runs the body of a TRY block in a nested loop and catches its error: the
// catch part receives the message line and the code three times.
void d65stmttry(ExecContext& ec, RunContext& rc, CodeCache& cache);
// Pops the code and the message of STOP and stops the run.
void d65stmtstop(ExecContext& ec, RunContext& rc);
// Pops a module word and jumps to it.
void d65jumppopped(ExecContext& ec, RunContext& rc);
// RETURN: the popped value becomes the routine's result (frame slot 0) and
// the loop ends after it.
void d65stmtreturn(ExecContext& ec, RunContext& rc);

// --- group 15 --------------------------------------------------------------------

// Module calls: argument counting (1 by reference, 3 by value), the call
// preparation (4, 5), the calls of procedures, forms, library functions,
// SQL procedure blocks and menu routines (6 to 21), SWITCH (15, 16) and the
// library choice (17); any other sub-op is an unknown operation.
void d65stmtcall(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop);

// The calls of d65stmtcall that name only the module (same program or
// current library; sub-ops 6, 8, 9, 10, 11 and 20), with the name given
// instead of popped as the string before the call: the same call without
// making that string. The name is cut or blank-padded as a popped one is,
// and put in upper case (d65uppername) by the caller, which keeps it so.
// False, doing nothing, for any other sub-op.
bool d65callnamed(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop,
                  const Name18& module);

// A leaf routine: a procedure or function with at most kLeafParameters
// parameters whose code holds only pushes, arithmetic, logic, compares,
// stores into its own variables, forward jumps, calls by value of routines
// it names in its code, and its end. Its calls may run it in the caller's
// fast run: the frame entered as any call enters it, the fast run goes from
// its entry, and the call ends as any other where that reaches its RETURN or
// ENDBLOCK. A call it makes runs its routine the same way, nested, where
// that routine is a leaf too and its code stands where the call and its
// return would leave it. Where the run stops anywhere else, what the frame
// holds is undone, since nothing outside it has changed, and the call is
// made as any other; after kLeafFailures of those in a row its site waits
// before it tries again.
inline constexpr std::int32_t kLeafParameters = 8;
inline constexpr std::uint8_t kLeafFailures = 8;

// A leaf call on its way: what its end or its undoing needs. Its fields are
// set by d65leafenter.
struct LeafCall {
    std::uint32_t generation;
    std::int32_t callerPosition;
    std::int32_t callOffset; // the call instruction, from the caller's code base
    std::uint8_t subop;
    std::uint8_t flag;
    bool saved;              // the parameters as passed are in `parameters`
    std::int32_t given;      // the arguments bound to parameters
    std::int32_t callerBase; // the caller's frame base and saved top
    std::int32_t savedTop;
    std::int32_t argumentsTop; // the value stack's top before the frame
    Handle height;             // the call's two frame-stack entries before it
    Handle writeBack;
    std::int32_t framesTop;           // the frame stack's top before the routine ran
    Handle variables;                 // frame slot 1 as prepared (library calls)
    bool moved;                       // the callee made current as a call makes it
    std::int32_t position;            // the callee's code position
    std::int32_t depth;               // its slot in the cache, counted from the top (1)
    const CodeCache::CallMemo* names; // the memo of the call's site
    std::int32_t stringBase;          // the caller's string and code base
    std::int32_t codeBase;
    std::int32_t cacheLookups; // the code cache's counts before the call
    std::int32_t cacheHits;
    std::array<Handle, kLeafParameters> parameters;
};

enum class LeafEntry : std::uint8_t {
    entered, // the routine's frame is entered
    notNow,  // the call is made as any other this time
    never,   // the site's routine is no leaf
};

// The call of sub-op 6 (procedure) or 10 (library function) of the routine
// `module`, rc.ip on the call instruction, when its site's memo knows the
// routine as a leaf and nothing asks for the call's other work (the
// debugger, the trace, a pending exception, the nesting limit): the run on
// the callee's code (`moved` where it was made current), its frame entered
// and bound, the nesting level one deeper, rc.ip on its entry. Otherwise
// nothing changes. A call that the leaf call `outer` makes, in its run, is
// entered only where its routine's code stands in the slot of the outer
// callee's (the same routine) or in the one below it, where the plain calls
// would leave it.
LeafEntry d65leafenter(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop,
                       const Name18& module, LeafCall& call, const LeafCall* outer = nullptr);
// The end of an entered leaf call whose run stopped at `word`: a RETURN or
// ENDBLOCK ends the call as the callee's own would, the run on the caller's
// code again with rc.ip on the call instruction (true). Any other word, or
// none (0), undoes the call, leaving everything as it was before
// d65leafenter (false). Either way the nesting level is as before the call.
bool d65leafend(ExecContext& ec, RunContext& rc, CodeCache& cache, LeafCall& call, std::uint16_t word);

// A routine's name in upper case, as a call takes it: only the small letters
// a to z change.
void d65uppername(Name18& name);

// The call preparation: the argument count stays on the value stack; the
// frame stack gets the value-stack height and the write-back array (null
// without arguments; an integer, the arguments counted, until a
// by-reference argument is kept in it); the caller's program-variable array
// is pushed again.
void d65begincall(ExecContext& ec, RunContext& rc);

// Forgets the kept by-reference arguments of the calls whose frame starts at
// frame-stack entry `frame` or above: their frame-stack entries are gone.
inline void d65dropwritebacks(RunContext& rc, std::int32_t frame)
{
    std::size_t n = rc.callWriteBackCount;
    while (n > 0 && rc.callWriteBacks[n - 1].frame >= frame) --n;
    rc.callWriteBackCount = n;
}

// Counts one more argument. By reference (flag 1) a reference to a whole
// variable or element passes its value and its variable and index are kept
// for the write-back (beside the frame stack, or in the write-back array
// when that is full); one to a range passes a slice and is not written back.
void d65argcount(ExecContext& ec, RunContext& rc, std::uint8_t flag);

// A call of a routine of `kind` (1 form, 2 procedure, 7 help form, 8
// function, 12 SQL procedure block, 13 menu) named on the stack: the same
// program (flag 0), owner and program given (flag 1, with the call
// privilege checked), or the current library (flag 4). Above the nesting
// limit the call fails with 16024; a missing routine gives 16001 (nothing
// while a WHENEVER handler is being called). The caller's code is located
// again afterwards, since the callee's load may have evicted it.
// A given module name stands for the popped one (d65callnamed). The callee
// a call site found last is found again without a search while the code
// cache's generation holds; the caller's state is kept and put back whole
// unless that callee's code is known to leave it alone.
void d65callmodule(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t kind, std::uint8_t flag,
                   const Name18* module = nullptr);

// Load.Ref n at ip (in the instruction words 1 to `last` of code) right
// before the count of a by-reference argument: the variable's value is
// passed and its write-back kept beside the frame stack, without making the
// reference block the load would push; ip is left on the count. False, having
// done nothing, when the pair is not such a pair, the call's write-back
// targets must go into its heap array, the value stack has no room for the
// reference, the reference block would not be taken without a growth of the
// area (d70fitswithoutgrowth), or the variable cannot be read (the load then
// runs as usual).
bool d65refintoarg(RunContext& rc, const unsigned char* code, std::int32_t last, std::int32_t ip);

// The end of a call: the frame base back, the parameters written back to
// the variables passed by reference, the frame dropped; after a library
// function the result stays on the stack. `entered` tells that the frame was
// entered (d70frameenter took the prepared call's entries); a call that was
// not drops only its own two frame-stack entries and what was pushed since
// its preparation, writing nothing back.
void d65endcall(ExecContext& ec, RunContext& rc, std::int32_t count, std::uint8_t flag, bool entered = true);

// SWITCH to a procedure (sub-op 15) or form (16) of the owner and program
// on the stack: the arguments go into the SWITCH parameter array and every
// loop ends; the program run starts the target.
void d65switch(ExecContext& ec, RunContext& rc, std::uint8_t subop);

// Makes the library of the popped program name (and the current owner)
// current, adding it to the list of at most ten.
void d65uselibrary(ExecContext& ec, RunContext& rc);

// The library list of a run: at its start the one entry of the library key
// (the session's server user and STDLIB); at its end both arrays go.
void d65initlibraries(ExecContext& ec, RunContext& rc);
void d65freelibraries(RunContext& rc);

// True when the forms-active byte is set and the current routine is a form
// (kind 1 or 7).
bool d65formactive(const RunContext& rc);

// --- group 100 -------------------------------------------------------------------

void d65stmtsyscall(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t& ip, std::uint8_t subop);

// Load.Ref n at ip right before a dictionary read (system call `subop` 25,
// subfunction 2, three arguments): runs the read with variable n as its
// result, passed by reference, without making the reference block the load
// would push. False, having done nothing, for any other call, a read that
// would make a block or that its handler has to see (dictRead), a value
// stack without room for the reference, or a reference block that would not
// be taken without a growth of the area (the load then runs as usual).
bool d65stmtsyscallref(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t ip,
                       std::int16_t variable, std::uint8_t subop);

// Decodes into plan the code after Load.Ref at ip (in the instruction words
// 1 to `last` of code) as the dictionary of a read d[k] (system call 25,
// subfunction 2, with the result passed by Load.Ref right before the call)
// or of a put d[k] := v (subfunction 3 right after the code) whose key and
// value the code between computes: loads of integers and variables
// (Load.Int, Load.Int10, Load.Var) and integer arithmetic (add to integer
// division), and for a read's key also string literals (Load.Lit) and one
// concatenation, leaving one value for a read, two for a put, at most four
// stacked and sixteen words. The plan has no steps for any other code.
void d65keyplan(const unsigned char* code, std::int32_t last, std::int32_t ip,
                CodeCache::LoopMemo::KeyPlan& plan);

// Load.Ref n at ip as the dictionary of the read its plan (decoded by
// d65keyplan when it is not the plan of ip) shows: the read with the key
// computed here, without making the reference block or pushing a value; ip
// is left on the call. An integer key is found by its value; a string key
// (a variable's string, a literal the loop has made, or a concatenation of
// two such strings or integers) by its bytes, without making its string.
// False, having done nothing, for any other code, a key variable that holds
// neither or that the loads' pushes would lie under, a literal not made
// yet, arithmetic that would take its handler, a result other than a call
// variable of the frame, a value stack without room for the loads, blocks
// that would not be taken without a growth of the area (the reference
// block, and the concatenation's string: d70fitswithoutgrowth,
// d70pairfitswithoutgrowth), or a variable that cannot be read.
// It reports nothing, so that the fast run of the loop runs it as well as
// the loop's own step. `memo` holds the loop's literals.
bool d65refdictread(RunContext& rc, const unsigned char* code, std::int32_t last, std::int32_t ip,
                    CodeCache::LoopMemo::KeyPlan& plan, const CodeCache::LoopMemo& memo);

// Load.Ref n at ip as the dictionary of the put d[k] := v its plan (decoded
// by d65keyplan when it is not the plan of ip) shows, the key and the value
// computed from integers, or the key a string as a read's plan makes it
// (`memo` holds the loop's literals) whose pair the dictionary has, its old
// value and the new one integers or null: the put with the steps of the
// call and nothing pushed; ip is left on the call. The reference block the load would make is
// made and released around a put that makes the key's string, and left out
// of one that makes nothing where it would be taken without a growth of the
// area, so that the heap ends as the load and the call would leave it. False, having done nothing, for any other code, values
// the steps do not give, a value stack without room for the loads, a
// variable that holds no dictionary or cannot be read, a full dictionary
// that the put would have to grow, or a reference block that cannot be made
// (the load then runs as usual).
bool d65refdictput(ExecContext& ec, RunContext& rc, const unsigned char* code, std::int32_t last,
                   std::int32_t ip, CodeCache::LoopMemo::KeyPlan& plan, const CodeCache::LoopMemo& memo);

// The by-reference arguments of one system call: the argument's position,
// the variable and index it was passed by, and the reference block it came
// in (null for a reference taken without one). Calls pass few of them, so
// they are kept beside the call instead of in a heap array; the blocks are
// the holder's to release (d65releaserefs).
class SysRefs {
public:
    struct Entry {
        std::int32_t position = 0;
        std::int32_t variable = 0;
        std::int32_t index = 0;
        Handle ref = kNullHandle;
    };

    void add(const Entry& entry)
    {
        if (size_ < inline_.size()) {
            inline_[size_] = entry;
        } else {
            if (size_ == inline_.size()) more_.assign(inline_.begin(), inline_.end());
            more_.push_back(entry);
        }
        ++size_;
    }
    std::span<const Entry> entries() const
    {
        return size_ <= inline_.size() ? std::span<const Entry>(inline_.data(), size_)
                                       : std::span<const Entry>(more_);
    }
    void clear()
    {
        size_ = 0;
        more_.clear();
    }

private:
    std::array<Entry, 4> inline_{};
    std::vector<Entry> more_;
    std::size_t size_ = 0;
};

// A reference to a variable (index -1 for the whole variable) passed
// without a reference block.
struct SysRefPlace {
    std::int32_t variable = 0;
    std::int32_t index = -1;
};

// Pops n arguments into a new argument array; the reference of each
// argument passed by reference goes to refs. `last`, when given, is argument
// n passed by reference, which is then not on the value stack. False after a
// reported failure; the array is then null, refs empty and the arguments
// dropped.
bool d65sysargs(ExecContext& ec, RunContext& rc, std::int32_t n, Handle& args, SysRefs& refs,
                const SysRefPlace* last = nullptr);
// Stores each by-reference argument back into its variable or element, in
// the order of the arguments.
void d65syswriteback(ExecContext& ec, RunContext& rc, Handle args, const SysRefs& refs);
// Releases the references and empties refs.
void d65releaserefs(RunContext& rc, SysRefs& refs);
// System-call group 25: 1 a new dictionary into argument 1; 2 argument 3 :=
// the value under key argument 2 of dictionary argument 1; 3 store value
// argument 3 under key argument 2 (an enlarged dictionary replaces argument
// 1). With fewer arguments than that the call does nothing.
void d65sysdict(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction, std::int16_t count);
