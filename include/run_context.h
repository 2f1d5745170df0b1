// The per-run interpreter state: the work heap with its two stacks, the code
// cache, the instruction pointer, the current module, the run flags and the
// state areas of the statements and of the forms runtime. A RunContext is
// its own work heap: it derives from WorkHeap, so it is the heap argument of
// every heap operation (runtime/core/vdg70_heap.h).
//
// A record created with `{}` is the cleared record (every field zero, the
// ModuleKeys inside it initialised); the run initialisers of runtime/interp/vdg60_programrun.h
// set the run defaults.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "exec_context.h"
#include "form_field.h"
#include "form_menu.h"
#include "form_options.h"
#include "form_pick.h"
#include "form_window.h"

// A value of the work heap: > 0 a block (the 1-based index of its first
// word), 0 null, < 0 an immediate integer v stored as v - 2^30.
using Handle = std::int32_t;

inline constexpr Handle kNullHandle = 0;

// --- typed values -------------------------------------------------------------

inline constexpr int kTypedValueData = 24552; // the longest value a TypedValue holds

// One scalar value outside the heap: type 0 null, 1 string, 2 number (the 10
// bytes of a DbNumber), 3 integer (a 32-bit integer, least significant byte
// first); length 0 means null, 10 for a number, 4 for an integer.
struct TypedValue {
    std::int16_t length = 0;
    std::uint8_t type = 0;
    std::array<std::uint8_t, kTypedValueData> data{};
};

// --- work heap ----------------------------------------------------------------

// The value stack or the frame stack: an array block of the heap whose
// elements are the entries, entry 0 being element 1.
struct HeapStack {
    Handle block = kNullHandle;  // the array block holding the entries
    std::int32_t firstEntry = 0; // word of entry 0 (block + 3)
    std::int32_t frameBase = 0;  // entry of slot 0 of the current frame (value stack)
    std::int32_t savedTop = 0;   // top right after the current frame was opened
    std::int32_t top = -1;       // index of the top entry, -1 when empty
    std::int32_t capacity = 0;   // entries the block holds
};

// The work heap: one area of 32-bit words from the runtime library,
// addressed from word 1, holding every value of the run and both stacks.
struct WorkHeap {
    std::int32_t freeHead = 0;  // word of the first free block, 0 when none
    std::int32_t freeBytes = 0; // total size of the free blocks
    std::int32_t areaSize = 0;  // bytes, a multiple of 4
    std::byte* area = nullptr;  // from RtAlloc
    HeapStack valueStack{};
    HeapStack frameStack{};
    // The hash indexes beside large dictionaries (runtime/core/vdg70_dictindex.h);
    // null while there are none.
    mutable std::shared_ptr<struct DictIndexes> dictIndexes;
    // Where the free blocks start, beside the free list, so that neither a
    // release nor a first-fit search walks the list (runtime/core/vdg70_heap.cpp);
    // null on a heap not made by d70create, which walks the list.
    std::shared_ptr<struct FreeIndex> freeIndex;
    // With the free index: the first free block of at least the smallest
    // block's size, 0 when none. Every free block before it is a remnant no
    // request can take, so first fit starts here.
    std::int32_t fitHead = 0;
};

// --- code cache ---------------------------------------------------------------

inline constexpr std::int32_t kCodeSlotSize = 88;

// The directory of the code area: module code packed from the bottom, one
// 88-byte slot per module at the top, the top slot being the current module.
struct CodeCache {
    std::int32_t areaSize = 0;     // bytes, a multiple of 88
    std::int32_t areaWords = 0;    // areaSize / 2
    std::int32_t slotCapacity = 0; // areaSize / 88
    std::int32_t slotsUsed = 0;
    std::int32_t codeBytesUsed = 0; // code occupies positions 1 .. codeBytesUsed
    std::byte* area = nullptr;      // from RtAlloc
    // Changes whenever code is placed, moved or dropped (not when a module is
    // made current), so that what was learnt about a module's code can be
    // kept while it holds.
    std::uint32_t generation = 0;
    // The two top slots hold each other's bytes: a call or a return that
    // exchanged them only noted it here (runtime/core/vdg61_codecache.h reads
    // slot k where it stands, d61slotplace).
    bool topPairExchanged = false;
    // What the interpreter loop keeps of recently run modules, by the
    // module's code base, while the generation holds
    // (runtime/interp/vdg60_loop.cpp): the end of its executable words, what
    // it learnt of its loops' traces, and the blocks of the literals it pushed,
    // which the memo owns (one reference each) until it is dropped.
    struct LoopMemo {
        std::uint32_t generation = 0;
        std::int32_t base = -1;
        std::int32_t last = 0; // highest executable word index
        // What the loop learnt of the traces of its loop bodies, by the
        // body's start, direct-mapped by a hash of the start (traceSlot),
        // which keeps the starts of nested loops apart however far apart
        // their words lie. The fields' meaning is the loop's own.
        struct TraceDecision {
            std::int32_t start = 0; // 0: nothing learnt
            bool untraced = false;
            std::int32_t skips = 0;
            std::int32_t nextSkips = 0;
        };
        static constexpr std::size_t kTraceDecisions = 8;
        std::array<TraceDecision, kTraceDecisions> traces{};
        static constexpr std::size_t traceSlot(std::int32_t start)
        {
            static_assert(kTraceDecisions == 8, "the top 3 bits of the product");
            return (static_cast<std::uint32_t>(start) * 0x9E3779B1u) >> 29;
        }
        struct Literal {
            std::int32_t ip;
            Handle block;
        };
        static constexpr std::size_t kLiterals = 64;
        // Entries are read only where their bit in `made` is set.
        std::uint64_t made = 0;
        std::array<Literal, kLiterals> literals;
        // The block of the literal that the Load.Lit or Load.String at word
        // ip pushes, once the loop has made it; null before.
        [[gnu::always_inline]] Handle literal(std::int32_t ip) const
        {
            const std::size_t k = static_cast<std::size_t>(ip) % kLiterals;
            return (made & (std::uint64_t{1} << k)) != 0 && literals[k].ip == ip ? literals[k].block : 0;
        }
        // What follows an operand push at word `ip`, decoded once from the
        // code, which stays as it is while the memo holds; direct-mapped by
        // the push's word and read only where `ip` matches (0 never does).
        // The fields' meaning is the loop's own.
        struct PushPlan {
            std::int32_t ip = 0;
            std::int32_t right = 0;  // a second push's literal handle or variable number
            std::int16_t target = 0; // the idiom's variable stored or jump target
            std::uint8_t flags = 0;
            std::uint8_t idiom = 0;
            std::uint8_t compare = 0;
            std::uint8_t words = 0; // the idiom's instruction words
        };
        static constexpr std::size_t kPushPlans = 64;
        std::array<PushPlan, kPushPlans> pushPlans{};
        // The step the fast run decoded for a word of the code on its first
        // pass there, by the word's place from the code base (from 1 to
        // `last` - base); kind 0 where none is decoded yet. Made with the
        // memo, for the words up to `last`. The fields' meaning is the
        // loop's own.
        struct FastOp {
            std::int32_t value = 0;  // a literal's handle or a variable's number, or a named
                                     // call's tries still to wait
            std::int32_t right = 0;  // an idiom's second operand, as in its push's plan, or a
                                     // named call's last wait
            std::int16_t target = 0; // an idiom's target, or the variable stored after the step
            std::uint8_t flags = 0;  // the push's plan flags
            std::uint8_t idiom = 0;
            std::uint8_t compare = 0; // an idiom's compare, or the sub-op taken along
            std::uint8_t words = 0;   // an idiom's words
            std::uint8_t kind = 0;
            std::uint8_t misses = 0; // the passes that left the word to its plain case,
                                     // or a named call's failed tries to run its routine in the
                                     // fast run
        };
        std::vector<FastOp> fastOps;
        // The key code of a dictionary read d[k] or put d[k] := v after a
        // Load.Ref at word `ip` (runtime/interp/vdg65_calls.cpp), decoded
        // once: its loads and integer arithmetic in order, the values they
        // leave (the key, and the value of a put), a read's result variable
        // and the call's word; no steps where the code there is no such call.
        // Direct-mapped like the plans.
        struct KeyPlan {
            static constexpr std::size_t kMostSteps = 16;
            static constexpr std::size_t kMostValues = 4;
            std::int32_t ip = 0;
            std::int32_t call = 0;
            std::int16_t result = 0;
            std::uint8_t steps = 0;
            std::uint8_t depth = 0;  // the most values the loads stack
            std::uint8_t form = 0;   // how the steps are run
            std::uint8_t values = 0; // 1 for a read, 2 for a put
            std::uint8_t misses = 0; // a put's string keys found absent in a row
            std::uint8_t skips = 0;  // the puts left to the handlers before the next try
            std::array<std::uint8_t, kMostSteps> kinds{};
            std::array<std::int16_t, kMostSteps> operands{};
        };
        static constexpr std::size_t kKeyPlans = 16;
        std::array<KeyPlan, kKeyPlans> keyPlans{};
        // The routine names of the calls that name them in the code (the
        // string a Load.String at word `ip` pushes right before the call),
        // read once from the string table and kept in upper case, as the
        // call takes them; direct-mapped like the plans.
        struct CodeName {
            std::int32_t ip = 0;
            Name18 name{};
        };
        static constexpr std::size_t kCodeNames = 8;
        std::array<CodeName, kCodeNames> codeNames{};
        // The Load.Ref words found to start no SQL statement with its host
        // variables pushed (runtime/interp/vdg60_loop.cpp), so that the code
        // after them is not read again at every pass; direct-mapped like the
        // plans.
        static constexpr std::size_t kNoSqlRefs = 16;
        std::array<std::int32_t, kNoSqlRefs> noSqlRefs{};
    };
    std::array<LoopMemo, 8> loopMemos{};
    std::uint32_t nextLoopMemo = 0;
    std::uint32_t lastLoopMemo = 0; // the memo found or given last, looked at first
    std::uint32_t memoEpoch = 0;    // changes whenever a memo is given to a module
    std::int32_t loopDepth = 0;     // interpreter loops running on this cache
    // The callees of recent calls, by call site (runtime/interp/vdg65_calls.cpp):
    // kept while the generation holds, so that a call of the same routine
    // from there finds it without a search by name.
    struct CallMemo {
        std::uint32_t generation = 0;
        std::int32_t caller = 0; // code position of the calling module
        std::int32_t ip = 0;     // the call instruction, from the caller's code base
        std::int32_t callee = 0; // code position of the routine called
        Name18 owner{};          // the routine's owner, program and module
        Name18 program{};
        Name18 module{};
        std::uint8_t kind = 0; // the call's routine kind, which the routine was found to have
        // The routine leaves the rest of its caller's state as it finds it
        // (runtime/interp/vdg65_calls.cpp): a call of it need not keep that.
        bool leavesCallerState = false;
        // The routine may run in its caller's fast run (d65leafenter), saving
        // its parameters first when it stores into them.
        bool leaf = false;
        bool leafStoresParameters = false;
    };
    std::array<CallMemo, 16> callMemos{};
    // What the calls of the routine at a code position may leave out, read
    // once from its code while the generation holds; direct-mapped by the
    // position.
    struct RoutineMark {
        std::uint32_t generation = 0;
        std::int32_t position = 0;
        bool leavesCallerState = false;
        bool leaf = false;             // it may run in its caller's fast run
        bool storesParameters = false; // it stores into a parameter
    };
    std::array<RoutineMark, 16> routineMarks{};
};

// --- call-save record ---------------------------------------------------------

// The caller's state kept across a module call.
struct CallSave {
    Handle counterTable = kNullHandle;
    std::array<std::int16_t, 2> referenceRegister{};
    std::int16_t ipOffset = 0; // instruction pointer minus code base
    std::int16_t nestingLevel = 0;
    std::int16_t counterStart = 0;
    Name18 libraryOwner{};
    Name18 libraryProgram{};
    std::array<Handle, 6> specialSlots{};
    ModuleKey module{};
    Name18 catalogOwner{};
    std::uint8_t callFlag = 0;
    std::uint8_t statementTrace = 0; // bit 0 of the trace flags
    std::int16_t savedTop = 0;       // the value stack's saved top
    std::int16_t libraryIndex = 0;
    std::int16_t formsWord = 0;
};

// A by-reference argument of a prepared call, kept beside the frame stack
// instead of in a heap array: the frame-stack entry where the call's frame
// starts (the value-stack height of its preparation), the argument's position
// and the variable and index that its reference named. The entries of
// nested calls follow each other from the outermost on; they hold no heap
// value, so an abandoned preparation leaves nothing to release.
struct CallWriteBack {
    std::int32_t frame = 0;
    std::int32_t position = 0;
    std::int32_t variable = 0;
    std::int32_t index = 0;
};

inline constexpr std::size_t kCallWriteBacks = 32;

// --- run context --------------------------------------------------------------

// The editor statement's small state record (two copies of its first part).
struct EditStatementPart {
    std::int16_t word0 = 0;
    std::array<std::int16_t, 3> words{};
    std::uint8_t byte1 = 0;
    std::uint8_t byte2 = 0;
};

struct EditStatementState {
    EditStatementPart current{};
    EditStatementPart saved{};
    std::array<std::int16_t, 3> tail{};
};

// The stopwatch of group 7: the clock reading of its start and the interval
// of its last stop (system values 19 and 20).
struct Stopwatch {
    std::int32_t startSeconds = 0;
    std::int32_t startMicroseconds = 0;
    std::int32_t elapsedSeconds = 0;
    std::int32_t elapsedMicroseconds = 0;
};

// The file statements' table (statements/vdg82_files.h): eight entries, and
// the runtime-library file numbers that system-call group 20 opened in this
// run (0 marks a free slot), so that it acts on those files only and the
// run's end closes them.
inline constexpr int kFileEntries = 8;
inline constexpr int kSysFileSlots = 16;

struct FileEntry {
    Name18 identifier = blankName18(); // the program's name; blanks when free
    std::int16_t mode = 0;             // 1 read, 2 write, 3 append
    std::int32_t fileNo = 0;           // from RtFileOpen
    std::uint8_t free = 1;
    std::uint8_t endOfFile = 0;
};

struct FileTable {
    std::array<FileEntry, kFileEntries> entries{};
    std::array<std::int32_t, kSysFileSlots> sysFiles{};
};

// WHENEVER kinds: 1 SQLNOTFOUND, 2 SQLERROR, 3 SQLWARNING, 4 SQLEXCEPTION,
// 5 SQLTIMEOUT; the set keeps kind k as bit k.
inline constexpr std::uint8_t kAllWheneverKinds = 0x3E;

// The statements and the forms runtime number the six special value slots
// 3 to 8; the operand instructions count the same slots 1 to 6. Slot n of the
// former is specialSlots[specialSlotIndex(n)].
consteval std::size_t specialSlotIndex(int n)
{
    if (n < 3 || n > 8) throw "special value slots are numbered 3 to 8";
    return static_cast<std::size_t>(n - 3);
}

struct RunContext : WorkHeap {
    CodeCache codeCache{};
    TypedValue* workValue1 = nullptr;
    TypedValue* workValue2 = nullptr;
    std::array<Handle, 6> specialSlots{}; // result slots of the operand instructions
    std::int32_t marker1 = 0;             // statements
    std::int32_t marker2 = 0;
    std::array<Name18, 6> names{};                // set by the forms runtime, read as system values
    std::array<std::int16_t, 2> statementWords{}; // editor and window statements
    std::int16_t statementWord3 = 0;
    std::int16_t statementWord4 = 0;
    std::array<char, 8> lastKeyName{}; // key that ended the last input
    std::uint8_t statementByte = 0;
    std::int16_t statementWord5 = 0;
    std::int16_t lastStatementError = 0; // last failed file, EXEC or tool statement
    MessageLine lastStatementText{};
    std::int16_t sqlWarnings = 0; // SQL warning set
    std::int16_t sqlCode = 0;     // last SQL code
    std::int32_t rowCount = 0;    // rows of the last SQL statement, -1 = none
    MessageLine sqlText{};
    std::int16_t sqlErrorPosition = 0;
    std::int16_t sqlFurtherWord = 0;
    Stopwatch stopwatch{};
    Handle switchParameters = kNullHandle; // element 1 the count, 2.. the values
    // The kept by-reference arguments of the prepared and running calls; a
    // call that finds them full keeps its references in a heap array.
    std::array<CallWriteBack, kCallWriteBacks> callWriteBacks{};
    std::size_t callWriteBackCount = 0;
    std::array<std::int16_t, 2> referenceRegister{};
    std::array<Handle, 2> runValues{};
    std::int32_t ip = 0; // 1-based word index into the code area
    Handle counterTable = kNullHandle;
    std::int16_t counterStart = 0;
    std::uint8_t inWheneverHandler = 0;
    Name18 startOwner{};
    ModuleKey currentModule{};
    Name18 catalogOwner{};            // owner of the catalog holding the current module
    std::uint8_t pendingSessions = 0; // bit n - 1 for session n
    std::int32_t codeBase = 0;        // word index of the current module's word 1, minus 1
    std::int32_t stringBase = 0;      // 0-based byte offset of the current module
    std::uint8_t wheneverKinds = 0;
    std::uint8_t running = 0;
    std::uint8_t catalogFlag = 0;
    std::uint8_t statementFlag = 0;
    std::uint8_t switchPending = 0;
    std::uint8_t pendingWhenever = 0;
    Name18 libraryOwner{};
    Name18 libraryProgram{};
    Handle libraryKeys = kNullHandle;
    Handle libraryArrays = kNullHandle;
    std::int16_t libraryIndex = 0;
    std::int16_t libraryCount = 0;
    Handle namedStatements = kNullHandle;
    EditStatementState editState{};

    // Forms runtime.
    std::uint8_t formsActive = 0;
    std::byte* formCallBuffer = nullptr;
    std::int16_t formsWord = 0;
    std::int16_t lastInputField = 0;
    FormField formField{};                                    // the field or text being laid out or fetched
    FormFieldTable fieldTable{};                              // everything the current form shows
    std::array<std::int16_t, kFormCodeWords> formCodeWords{}; // words 1..10 from the form's code
    FormOptions formOptions{};                                // the clauses of the form statement
    std::uint8_t formMode = 0;                                // form mode: input field by field
    std::uint8_t cancelHidden = 0;                            // CANCEL is named "UNKNOWN"
    std::uint8_t formShown = 0;                               // the form's shown flag
    std::int16_t cursorField = 0;                             // order position of the cursor's field, 0 none
    FormScreenState formScreen{}; // the window, input state and save stack of the forms

    // Trace and debugger.
    std::int32_t traceHandle = 0;
    std::uint8_t traceFlags = 0;
    std::uint8_t traceOpen = 0;
    std::array<std::uint8_t, 2> debugBytes{};
    std::array<Handle, 3> debuggerHandles{};

    std::uint8_t windowStatementByte = 0;
    std::uint8_t switchCountReset = 0;
    std::uint8_t noPrivilegeCheck = 0;
    std::uint8_t formsRunByte = 0;
    Name18 switchOwner{};
    std::array<char, 4> environment{}; // "PROD" or "TEST"

    FileTable files{}; // the file statements and system-call group 20

    // Message slots 1 and 2: the texts a program puts into a form's message
    // area (group 18 sub-ops 10, 11, 13, 14).
    std::array<Handle, 2> messageSlots{kNullHandle, kNullHandle};

    // Forms, PICK/PUT: the picked value (its filled flag is formScreen.pickFilled).
    PickBuffer pickBuffer{};
    // Menus and the action bar (forms/vfc67_menus.h, forms/vfc67_menuinteract.h).
    FormMenu formMenu{};
    std::int32_t menuDefOffset = 0; // code offset of the form's menu definitions
};
