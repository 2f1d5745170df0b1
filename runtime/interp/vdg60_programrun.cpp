// vdg60: the program run: the run-start initialisers of the execution and
// run contexts, the areas, the start checks and parameters, the program
// loop with SWITCH, and the run's result.
#include "vdg60_programrun.h"

#include "vdg81_windows.h"
#include "vdg82_files.h"
#include "vfc60_dispatch.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "message_numbers.h"
#include "rt.h"
#include "vdg57_debughooks.h"
#include "vdg60_loop.h"
#include "vdg61_codecache.h"
#include "vdg65_calls.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg80_builtins.h"
#include "vdg91_loader.h"
#include "vfc30_hooks.h"
#include "vin07_settings.h"

namespace {

// Builds the contexts of a run, enters each program the way a called routine is entered, and takes
// everything down again. Both entry points, one for the catalog and one for a code file, obtain
// two areas and pass them to d60runinit, which sets the defaults before it makes the heap and the
// library list in it. Control then stays in d60runloop, where rc.currentModule names the program
// to start and rc.switchPending, set by the instruction loop, tells whether another follows.
// Errors travel in ec.errorFlag, and the outcome is copied into the CallRecord before
// d60runcleanup destroys the heap that the handles refer to.
constexpr std::array<char, 8> kUnknownKey{'U', 'N', 'K', 'N', 'O', 'W', 'N', ' '};
constexpr Name18 kStdlib{'S', 'T', 'D', 'L', 'I', 'B', ' ', ' ', ' ',
                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// The server user name of the current session, blank when there is none.
Name18 serverUser()
{
    const CommonState* cs = gCommonState;
    // The session number indexes the name array directly, so it is checked against 1 to
    // kMaxSessions first.
    if (cs == nullptr || cs->currentSession < 1 || cs->currentSession > kMaxSessions) {
        return blankName18();
    }
    return cs->serverUserName[static_cast<std::size_t>(cs->currentSession)];
}

} // namespace

std::int32_t d60linkcheck() { return 219020630; }

void d60initexeccontext(ExecContext& ec)
{
    // This pointer may be null; settingsOf and the other readers here test it and fall back to
    // fixed values.
    ec.commonState = gCommonState;
    ec.sessionUsable = 1;
    ec.sessionResetSeen = 0;
    ec.nestingLevel = 1;
    ec.errorFlag = 0;
    ec.messageNumber = 0;
    ec.message = blankMessageLine();
    ec.message[0] = '\0';
    ec.stopFlag = 0;
    ec.catalogOwner = blankName18();
    ec.code = 0;
    ec.noCommit = 0;
    ec.commitMode = 0;
    ec.noCatalogLoad = 0;
    ec.callFlag = 0;
    ec.ignoreInterrupt = 0;
    ec.countFlag = 0;
}

// Leaves ec.noCatalogLoad alone, so the value d60runfile sets before d60runinit survives this
// call.
void d60initrun(ExecContext& ec, RunContext& rc, const CallRecord& call, const Name18& startOwner)
{
    ec.countFlag = call.countFlag;
    // The flag is the inverse of the caller's: a commitFlag of 0 gives noCommit 1, any other value
    // gives 0.
    ec.noCommit = call.commitFlag != 0 ? 0 : 1;
    ec.commitMode = call.keepFrameFlag != 0 ? 2 : 0;
    ec.callFlag = 1;
    for (ParseIdSlot& slot : ec.parseIdSlots) {
        slot.parseId = kBlankParseId;
    }
    d60rundefaults(rc, call, startOwner);
}

// Overwrites the handle fields with kNullHandle without releasing what they held, so it belongs
// before the heap is made; on a live run the old blocks would lose their references. A caller that
// wants other values sets them after d60runinit, as d60runfile does with wheneverKinds.
void d60rundefaults(RunContext& rc, const CallRecord& call, const Name18& startOwner)
{
    // Hands the instruction loop to the forms runtime as a function pointer, through which it can
    // run nested loops.
    f60setstatementloop(d60execstatements);
    f60formsinit(rc);

    rc.specialSlots.fill(kNullHandle);
    rc.marker1 = -1;
    rc.marker2 = -1;
    rc.names.fill(blankName18());
    rc.statementWords.fill(0);
    rc.statementWord3 = 0;
    rc.statementWord4 = 0;
    rc.lastKeyName = kUnknownKey;
    rc.statementByte = 0;
    rc.statementWord5 = 0;
    rc.lastStatementError = 0;
    rc.lastStatementText = blankMessageLine();
    rc.sqlWarnings = 0;
    rc.sqlCode = 0;
    rc.rowCount = -1;
    rc.sqlText = blankMessageLine();
    rc.sqlErrorPosition = 0;
    rc.sqlFurtherWord = 0;
    rc.switchParameters = kNullHandle;
    rc.referenceRegister.fill(0);
    rc.runValues.fill(kNullHandle);
    rc.messageSlots.fill(kNullHandle);
    rc.counterTable = kNullHandle;
    // A counter reset stores this value unless ControlCounterStart has changed it.
    // ControlCountDown stores n - 1 while that is not negative, so from 99 the counter passes 99
    // countdowns, ending at 0, and the hundredth raises kLimitExceeded.
    rc.counterStart = 99;
    rc.inWheneverHandler = 0;
    rc.startOwner = startOwner;
    rc.currentModule = ModuleKey{};
    rc.catalogOwner = blankName18();
    rc.pendingSessions = 0x01;
    rc.codeBase = 0;
    rc.stringBase = 0;
    rc.wheneverKinds = kAllWheneverKinds;
    rc.running = 1;
    rc.catalogFlag = 0;
    rc.statementFlag = 0;
    rc.switchPending = 0;
    rc.pendingWhenever = 0;
    // d65initlibraries builds the first library key from this owner and the program below, so both
    // must stand before d60runinit calls it.
    rc.libraryOwner = serverUser();
    rc.libraryProgram = kStdlib;
    rc.libraryKeys = kNullHandle;
    rc.libraryArrays = kNullHandle;
    rc.libraryIndex = 0;
    rc.libraryCount = 0;
    rc.namedStatements = kNullHandle;
    const EditStatementPart part{0, {1, 1, 1}, 1, 4};
    rc.editState = EditStatementState{part, part, {2048, 0, 0}};
    rc.traceHandle = 0;
    rc.traceFlags = 0;
    rc.traceOpen = 0;
    rc.debugBytes.fill(call.debugFlag);
    rc.debuggerHandles.fill(kNullHandle);
    rc.windowStatementByte = 0;
    rc.switchCountReset = 0;
    rc.noPrivilegeCheck = call.noPrivilegeCheck;
    rc.formsRunByte = 0;
    // Blank for the first program; d65switch later puts the owner of the switching module here,
    // and d60startcheck reads it as the caller's owner.
    rc.switchOwner = blankName18();
    rc.environment = call.environment;

    d82initfiles(rc);
    d81initwindows(rc);
}

// --- the program run -------------------------------------------------------------------

namespace {

constexpr std::int32_t kFallbackAreaSize = 32000;
constexpr std::int32_t kCodeAreaStep = 1024;

UserSettings* settingsOf(const ExecContext& ec)
{
    return ec.commonState != nullptr ? &ec.commonState->settings : nullptr;
}

// A host code file, closed when it goes.
class OpenCodeFile {
public:
    OpenCodeFile(std::int32_t fileNo, std::int32_t poolRef)
        : fileNo_(fileNo)
        , poolRef_(poolRef)
    {
    }
    ~OpenCodeFile() { d91closecodefile(fileNo_, poolRef_); }
    // A copy would close the same file a second time from its own destructor.
    OpenCodeFile(const OpenCodeFile&) = delete;
    OpenCodeFile& operator=(const OpenCodeFile&) = delete;

private:
    std::int32_t fileNo_;
    std::int32_t poolRef_;
};

// Pushes the start marks of a program and its variable array: the argument
// count 0, then on the frame stack the value-stack height and a null
// write-back array, then the program-variable array (frame slot 1).
bool pushStartMarks(ExecContext& ec, RunContext& rc)
{
    HeapStatus status = HeapStatus::ok;
    d70push(rc, d70makeint(0, status), rc.valueStack, status);
    if (status == HeapStatus::ok) d70push(rc, d70makeint(rc.valueStack.top, status), rc.frameStack, status);
    if (status == HeapStatus::ok) d70push(rc, kNullHandle, rc.frameStack, status);
    Handle variables = kNullHandle;
    if (status == HeapStatus::ok) variables = d70alloc(rc, kProgramVariables, BlockType::array, status);
    if (status == HeapStatus::ok) d70push(rc, variables, rc.valueStack, status);
    if (status != HeapStatus::ok) {
        // A successful push hands the array's reference to the stack; only on a failure is it
        // still held here.
        d70release(rc, variables);
        d72heaperror(ec, rc, status);
        return false;
    }
    return true;
}

// Drops the start marks when the program could not be located.
void dropStartMarks(RunContext& rc)
{
    for (int k = 0; k < 2; ++k) {
        Handle h = kNullHandle;
        d70pop(rc, h, rc.frameStack);
        d70release(rc, h);
    }
    d70popn(rc, 2);
}

// The result of a run that could not get its areas, with its message line.
void areasFailed(ExecContext& ec, CallRecord& call)
{
    d72rterrorplain(msg::kAreasNotObtained, ec);
    call.resultCode = msg::kAreasNotObtained;
    call.message = ec.message;
}

// The two work values of a run (rc.workValue1 and rc.workValue2), 48 KB
// that most runs hardly touch.
struct WorkValues {
    TypedValue first;
    TypedValue second;
};

struct FreeWorkValues {
    // The memory comes from calloc, so it must go back through free; no destructor of the values
    // runs.
    void operator()(WorkValues* values) const noexcept { std::free(values); }
};
using WorkValuesPtr = std::unique_ptr<WorkValues, FreeWorkValues>;

// Work values as a TypedValue starts, all zeros, made by calloc. A request
// of this size is served by fresh pages from the system, which are zeros
// already and get touched only where the run writes; two values on the stack
// would be zero-filled, and faulted in, at every start. Empty when there is
// no memory.
WorkValuesPtr newWorkValues()
{
    constexpr std::size_t kMappedRequest = 128 * 1024; // the C library maps requests from here
    // The request is raised to 131072 bytes although the two values need far less; the surplus is
    // never used and only lifts the request to the size at which fresh pages are mapped.
    return WorkValuesPtr(
        static_cast<WorkValues*>(std::calloc(1, std::max(sizeof(WorkValues), kMappedRequest))));
}

// The defaults null these slots once per run, not once per program, so what one program leaves in
// them is released here before a SWITCH target starts.
void releaseSpecialSlots(RunContext& rc)
{
    for (Handle& h : rc.specialSlots) d70release(rc, h);
}

} // namespace

bool d60allocareas(std::int32_t dataSize, std::int32_t codeSize, std::byte*& dataArea, std::byte*& codeArea)
{
    dataArea = nullptr;
    codeArea = nullptr;
    bool ok = false;
    RtAlloc(dataSize, dataArea, ok);
    if (!ok) return false;
    RtAlloc(codeSize, codeArea, ok);
    if (!ok) {
        // The data area is given back when the code area fails, so a caller that gets false has
        // nothing to free.
        RtFree(dataArea);
        dataArea = nullptr;
        return false;
    }
    return true;
}

// Finds the code area through rc.codeCache, so d61initcache must have run; d60runinit calls it
// before d70create, which lets the callers use this function after a failed heap creation too.
void d60freeareas(RunContext& rc)
{
    d70destroy(rc);
    RtFree(rc.codeCache.area);
    rc.codeCache.area = nullptr;
}

bool d60runinit(ExecContext& ec, RunContext& rc, const CallRecord& call, const Name18& startOwner,
                std::byte* dataArea, std::int32_t dataSize, std::byte* codeArea, std::int32_t codeSize)
{
    d60initrun(ec, rc, call, startOwner);
    d61initcache(rc.codeCache, codeArea, codeSize);
    ec.codeCache = &rc.codeCache;
    HeapStatus status = HeapStatus::ok;
    d70create(rc, dataArea, dataSize, status);
    if (status != HeapStatus::ok) return false;
    // The library list is made of heap arrays and keyed by the run defaults, so it can only be
    // built after both exist.
    d65initlibraries(ec, rc);
    d57hookdebuginit();
    return true;
}

void d60runcleanup(ExecContext& ec, RunContext& rc)
{
    // The host files the run left open are closed, so that what they
    // buffered is written before anything else reads them.
    d82closerunfiles(ec, rc);
    // The library handles are released while the heap still stands; d60freeareas destroys it next.
    d65freelibraries(rc);
    d60freeareas(rc);
}

bool d60startcheck(ExecContext& ec, RunContext& rc, const CallRecord& call)
{
    std::int16_t status = 0;
    if (call.noPrivilegeCheck != 0 || rc.noPrivilegeCheck != 0) {
        if (ec.commonState != nullptr) rc.catalogOwner = ec.commonState->catalogOwner[kMainSession];
        return true;
    }
    // rc.currentModule is already the program about to start. The caller's key is a copy of it
    // with the owner replaced, so only the owner differs between the two keys given to the
    // privilege check.
    ModuleKey caller = rc.currentModule;
    caller.owner = rc.switchOwner;
    d61checkcallpriv(caller, rc.currentModule, ec, rc, rc.catalogOwner, status, true);
    if (status != 0) {
        d72rterror(status == 100 ? msg::kModuleNotInCatalog : status, ec, rc);
        return false;
    }
    // The check can report an error of its own while status stays 0, so the flag is tested as
    // well.
    return ec.errorFlag == 0;
}

// Positions count from 1. In X (12 'a b' the parenthesis is at 3, so the first item runs from 4 to
// the blank at 6 and gives 12 in variable 601; the quote at 7 sets the delimiter, and the
// characters 8 to 10 give a b in 602. Without an opening parenthesis p ends at L + 1 and nothing
// is stored. A quoted item that is never closed runs to the end of the text, and two quotes side
// by side give an empty string.
void d60parsestartparams(ExecContext& ec, RunContext& rc, std::span<const char> text, std::int32_t paramCount)
{
    const auto L = static_cast<std::int32_t>(text.size());
    auto at = [&](std::int32_t p) { return text[static_cast<std::size_t>(p - 1)]; };
    if (L < 1) return;
    std::int32_t p = 1;
    if (at(1) != '(') {
        while (p < L && at(p) != '(') ++p;
    }
    ++p;
    for (std::int32_t k = 1; k <= paramCount && p <= L; ++k) {
        while (p <= L && at(p) == ' ') ++p;
        char delimiter = ' ';
        if (p <= L && (at(p) == '\'' || at(p) == '"')) {
            delimiter = at(p);
            ++p;
        }
        // Only blanks were left, or the text ended with an opening quote: no item is made.
        if (p > L) break;
        std::int32_t end = p;
        while (end <= L && at(end) != delimiter) ++end;
        HeapStatus status = HeapStatus::ok;
        const std::int32_t n = end - p;
        Handle item = d70newvalue(rc,
                                  std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + (p - 1),
                                            static_cast<std::size_t>(n)),
                                  n, BlockType::string, status);
        if (status != HeapStatus::ok) {
            d72heaperror(ec, rc, status);
            return;
        }
        // The variable takes over the reference to the item, so it is not released here.
        d73varset(ec, rc, 600 + k, kWholeVariable, item);
        if (ec.errorFlag != 0) return;
        p = end + 1;
    }
}

void d60passparams(ExecContext& ec, RunContext& rc, CodeCache& cache, CallRecord& call,
                   std::int32_t paramCount, bool afterSwitch)
{
    if (afterSwitch) {
        Handle parameters = rc.switchParameters;
        // The array is taken out of the run context first, so that this function alone owns it and
        // the release at the end of d60runloop does not meet it again.
        rc.switchParameters = kNullHandle;
        if (parameters == kNullHandle) return;
        HeapStatus status = HeapStatus::ok;
        const std::int32_t n = d70intvalue(d70getelement(rc, parameters, 1, status));
        if (status == HeapStatus::ok && n != kNotAnInteger) {
            // Slot 0 gets the count of arguments passed, even when the program declares fewer
            // parameters.
            d70setlocal(rc, 0, d70makeint(n, status), status);
            // Element 1 of the array is the count and the arguments start at element 2. With a
            // count of 2 in an array of three elements and paramCount 1, slot 0 becomes 2 and only
            // element 2 is stored, in variable 601.
            const std::int32_t given = std::min(n, d70count(rc, parameters) - 1);
            for (std::int32_t i = 1; i <= std::min(given, paramCount) && ec.errorFlag == 0; ++i) {
                // The array keeps its own reference to each element until it is released below, so
                // the variable needs another one.
                d73varset(ec, rc, 600 + i, kWholeVariable, d70addref(rc, d70element(rc, parameters, i + 1)));
            }
        }
        if (status != HeapStatus::ok) d72heaperror(ec, rc, status);
        d70release(rc, parameters);
        return;
    }
    f30starthook(ec, rc, cache, rc.currentModule, call, paramCount);
    // The clamp keeps a negative or oversized length from reaching outside parameterText. It is
    // read after the start hook, which receives the same CallRecord.
    const std::int32_t length = std::clamp<std::int32_t>(call.parameterLength, 0, kMessageLineLength);
    d60parsestartparams(ec, rc,
                        std::span<const char>(call.parameterText).first(static_cast<std::size_t>(length)),
                        paramCount);
}

// The count starts at 1 for the first program, so with a limit of 20 nineteen switches bring it to
// 20 and pass, and the twentieth makes it 21 and is reported. The limit is 20 as well when there
// are no settings.
void d60switchlimit(ExecContext& ec, RunContext& rc, std::int32_t& count)
{
    if (rc.switchPending == 0) return;
    if (rc.switchCountReset != 0) {
        count = 1;
        rc.switchCountReset = 0;
    } else {
        ++count;
    }
    const UserSettings* settings = settingsOf(ec);
    if (count > (settings != nullptr ? settings->nesting : 20)) d72rterror(msg::kLimitExceeded, ec, rc);
}

void d60runend(ExecContext& ec, RunContext& rc, CodeCache& cache, CallRecord& call)
{
    if (call.endHookFlag != 0) f30endhook(ec, rc, cache, call, call.endHookFlag);
    call.resultCode = 0;
    call.commitFlag = 1;
}

// The result is written only after an error; otherwise it keeps the 0 that d60runend stored. A
// STOP also arrives here as an error: with messageNumber 0 and code 5 the result is 5.
void d60returnresult(ExecContext& ec, std::int16_t& result, MessageLine& message, std::uint8_t& stopFlag)
{
    stopFlag = ec.stopFlag;
    message = blankMessageLine();
    if (ec.errorFlag != 0) {
        result = ec.messageNumber != 0 ? ec.messageNumber : ec.code;
        message = ec.message;
    }
    ec.message = blankMessageLine();
}

void d60runloop(const ModuleKey& start, CodeCache& cache, ExecContext& ec, RunContext& rc, CallRecord& call)
{
    rc.environment = call.environment;
    ec.noCommit = call.commitFlag != 0 ? 0 : 1;
    rc.currentModule = start;
    std::int32_t switchCount = 1;
    bool afterSwitch = false;
    do {
        bool framed = false;
        if (d60startcheck(ec, rc, call) && pushStartMarks(ec, rc)) {
            ec.nestingLevel = 1;
            // Stays -1 unless the routine is found, and a negative count is treated as a failure
            // below even when status is 0.
            std::int32_t paramCount = -1;
            std::int32_t frameSize = 0;
            std::int16_t status = 0;
            d61locateorload(rc.currentModule, ec, rc, cache, paramCount, frameSize, status);
            if (status != 0 || paramCount < 0 || ec.errorFlag != 0) {
                if (status != 0) d72rterror(status == 100 ? msg::kModuleNotInCatalog : status, ec, rc);
                dropStartMarks(rc);
            } else {
                HeapStatus heap = HeapStatus::ok;
                std::int32_t bound = paramCount;
                d70frameenter(rc, frameSize, bound, heap);
                framed = heap == HeapStatus::ok;
                if (!framed) {
                    d72heaperror(ec, rc, heap);
                    dropStartMarks(rc);
                } else {
                    // Limited to the frame size, so that no parameter is stored in a slot the
                    // frame does not have.
                    d60passparams(ec, rc, cache, call, std::min(paramCount, frameSize), afterSwitch);
                }
            }
            if (framed && ec.errorFlag == 0) {
                // Cleared only now, after the target has been checked, loaded and given its
                // parameters. From here on a set flag means that the program about to run asked
                // for a SWITCH of its own.
                rc.switchPending = 0;
                rc.switchCountReset = 0;
                rc.formsRunByte = 0;
                d60execstatements(ec, rc, cache);
                releaseSpecialSlots(rc);
                d60switchlimit(ec, rc, switchCount);
                if (rc.switchPending == 0) d60runend(ec, rc, cache, call);
            }
        }
        // Takes down the frame, the program variables and the count, so that the next target
        // pushes its marks on stacks as they were before. With keepFrameFlag set they stay. The
        // SWITCH parameters survive this because rc.switchParameters holds them.
        if (framed && call.keepFrameFlag == 0) d65endcall(ec, rc, 0, 0);
        call.sessionUsable = ec.sessionUsable;
        afterSwitch = true;
    } while (rc.switchPending != 0 && ec.errorFlag == 0);
    rc.switchPending = 0;
    // Parameters are still here when a SWITCH was refused or its target failed before
    // d60passparams took them.
    d70release(rc, rc.switchParameters);
    d60returnresult(ec, call.resultCode, call.message, call.stopFlag);
    d80clearresults(ec, rc);
    for (Handle& h : rc.runValues) d70release(rc, h);
    for (Handle& h : rc.messageSlots) d70release(rc, h);
    d70release(rc, rc.namedStatements);
}

void d60runprogram(const ModuleKey& start, CallRecord& call)
{
    ExecContext ec{};
    RunContext rc{};
    // rc gets plain pointers into this memory, so its owner must outlive the program loop.
    const WorkValuesPtr work = newWorkValues();
    d60initexeccontext(ec);
    if (!work) {
        areasFailed(ec, call);
        return;
    }
    TypedValue& work1 = work->first;
    TypedValue& work2 = work->second;
    rc.noPrivilegeCheck = call.noPrivilegeCheck;
    rc.workValue1 = &work1;
    rc.workValue2 = &work2;
    UserSettings* settings = settingsOf(ec);
    const std::int32_t dataSize = settings != nullptr ? settings->dataArea : 128000;
    const std::int32_t codeSize = settings != nullptr ? settings->codeArea : 128000;
    std::byte* dataArea = nullptr;
    std::byte* codeArea = nullptr;
    if (!d60allocareas(dataSize, codeSize, dataArea, codeArea)) {
        areasFailed(ec, call);
        if (settings != nullptr) {
            // The smaller sizes are stored in the shared settings, not used for a second attempt
            // here: this run still fails, and a later one reads them.
            settings->dataArea = kFallbackAreaSize;
            settings->codeArea = kFallbackAreaSize;
            settings->changed = 1;
        }
        return;
    }
    if (!d60runinit(ec, rc, call, start.owner, dataArea, dataSize, codeArea, codeSize)) {
        areasFailed(ec, call);
        d60freeareas(rc);
        return;
    }
    rc.workValue1 = &work1;
    rc.workValue2 = &work2;
    d60runloop(start, rc.codeCache, ec, rc, call);
    d60runcleanup(ec, rc);
}

void d60runfile(std::span<const char> fileName, CallRecord& call)
{
    ExecContext ec{};
    RunContext rc{};
    const WorkValuesPtr work = newWorkValues();
    d60initexeccontext(ec);
    if (!work) {
        areasFailed(ec, call);
        return;
    }
    TypedValue& work1 = work->first;
    TypedValue& work2 = work->second;
    rc.workValue1 = &work1;
    rc.workValue2 = &work2;
    ec.noCatalogLoad = 1;
    const std::int32_t poolRef = ec.commonState != nullptr ? ec.commonState->hostFilePool : 0;
    CodeFileHeader header;
    std::int32_t fileNo = 0;
    int opened = 0;
    d91opencodefile(header, fileNo, fileName, poolRef, opened);
    if (opened != 0) {
        call.resultCode = static_cast<std::int16_t>(opened);
        call.message = blankMessageLine();
        return;
    }
    // Made only once the file is open. From here on each return closes it, and on the normal path
    // that happens after d60runcleanup.
    OpenCodeFile file(fileNo, poolRef);
    ModuleKey start;
    start.owner = header.owner;
    start.program = header.program;
    start.module = header.module;
    // Computed in 64 bits, so that a large header cannot overflow before the comparison with
    // INT32_MAX below. Room for one code slot per module is added to the code itself.
    const std::int64_t codeBytes = header.codeSize + std::int64_t{kCodeSlotSize} * header.moduleCount;
    // Rounds up to the next step and always leaves at least one spare byte: 3000 bytes give 3072,
    // and exactly 1024 give 2048.
    const std::int64_t codeSize = (codeBytes / kCodeAreaStep + 1) * kCodeAreaStep;
    std::byte* dataArea = nullptr;
    std::byte* codeArea = nullptr;
    // The size tests come first, so the narrowing casts are evaluated only for values that fit.
    if (codeSize > INT32_MAX || header.dataSize > INT32_MAX ||
        !d60allocareas(static_cast<std::int32_t>(header.dataSize), static_cast<std::int32_t>(codeSize),
                       dataArea, codeArea)) {
        areasFailed(ec, call);
        return;
    }
    call.noPrivilegeCheck = 0;
    if (!d60runinit(ec, rc, call, start.owner, dataArea, static_cast<std::int32_t>(header.dataSize), codeArea,
                    static_cast<std::int32_t>(codeSize))) {
        areasFailed(ec, call);
        d60freeareas(rc);
        return;
    }
    rc.workValue1 = &work1;
    rc.workValue2 = &work2;
    std::int16_t loaded = 0;
    d61loadfromfile(ec, rc, rc.codeCache, fileNo, header.moduleCount, false, loaded);
    if (loaded != 0) {
        d60returnresult(ec, call.resultCode, call.message, call.stopFlag);
        // The load status replaces the result d60returnresult may have set, while its message is
        // kept.
        call.resultCode = loaded;
        call.sessionUsable = ec.sessionUsable;
    } else {
        // Set after d60runinit, which copied the 0 from above into rc. With both flags at 1,
        // d60startcheck and calls that name an owner skip the privilege check.
        call.noPrivilegeCheck = 1;
        rc.noPrivilegeCheck = 1;
        rc.wheneverKinds = 0;
        d60runloop(start, rc.codeCache, ec, rc, call);
    }
    d60runcleanup(ec, rc);
}
