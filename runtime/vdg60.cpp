// vdg60: run-start initialisers of the execution and run contexts.
#include "vdg60.h"

#include "vdg81.h"
#include "vdg82.h"
#include "vfc60.h"

namespace {

// Gives both contexts of a run their starting values. The execution context is reset first; the
// run options from the call record then replace some of its zeroes, and the run context is filled
// last. That order matters, because a later reset would wipe the options. Handles are overwritten
// with null, not released, so the run context must not own heap blocks at that point.
constexpr std::array<char, 8> kUnknownKey{'U', 'N', 'K', 'N', 'O', 'W', 'N', ' '};
constexpr Name18 kStdlib{'S', 'T', 'D', 'L', 'I', 'B', ' ', ' ', ' ',
                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// The server user name of the current session, blank when there is none.
Name18 serverUser()
{
    const CommonState* cs = gCommonState;
    if (cs == nullptr || cs->currentSession < 1 || cs->currentSession > kMaxSessions) {
        return blankName18();
    }
    // The session number is the index itself, with no 1 subtracted: session 1 uses element 1.
    return cs->serverUserName[static_cast<std::size_t>(cs->currentSession)];
}

} // namespace

std::int32_t d60linkcheck() { return 219020630; }

void d60initexeccontext(ExecContext& ec)
{
    ec.commonState = gCommonState;
    ec.sessionUsable = 1;
    ec.sessionResetSeen = 0;
    ec.nestingLevel = 1;
    ec.errorFlag = 0;
    ec.messageNumber = 0;
    ec.message = blankMessageLine();
    // Must follow the blanking of the line, which would overwrite the zero byte.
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

// Sets only the options, the parse ids and the run context; the error flag, message and nesting
// level stay as d60initexeccontext left them.
void d60initrun(ExecContext& ec, RunContext& rc, const CallRecord& call, const Name18& startOwner)
{
    ec.countFlag = call.countFlag;
    // The sense is inverted: a commit flag of 0 in the call sets noCommit to 1.
    ec.noCommit = call.commitFlag != 0 ? 0 : 1;
    ec.commitMode = call.keepFrameFlag != 0 ? 2 : 0;
    ec.callFlag = 1;
    for (ParseIdSlot& slot : ec.parseIdSlots) {
        slot.parseId = kBlankParseId;
    }
    d60rundefaults(rc, call, startOwner);
}

// The value stack and the instruction pointer are not assigned here, yet d60execstatements reads
// both, so they must be set up separately.
void d60rundefaults(RunContext& rc, const CallRecord& call, const Name18& startOwner)
{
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
    rc.counterTable = kNullHandle;
    rc.counterStart = 99;
    rc.inWheneverHandler = 0;
    rc.startOwner = startOwner;
    rc.currentModule = ModuleKey{};
    rc.catalogOwner = blankName18();
    rc.pendingSessions = 0x01;
    // With base 0 the executable window starts at word 1, and a jump to module word 5 sets ip to
    // 4, which the loop's increment brings to 5.
    rc.codeBase = 0;
    rc.stringBase = 0;
    // d60raisewhenever tests the bit of a kind before calling its routine and clears it when the
    // call yields -16930, so each run starts with the full set again.
    rc.wheneverKinds = kAllWheneverKinds;
    rc.running = 1;
    rc.catalogFlag = 0;
    rc.statementFlag = 0;
    // A nonzero value would make d60execstatements stop after a single instruction.
    rc.switchPending = 0;
    rc.pendingWhenever = 0;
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
    // Group 18 sub-op 17 pushes this as a boolean, so it yields false until a trace is opened.
    rc.traceOpen = 0;
    rc.debugBytes.fill(call.debugFlag);
    rc.debuggerHandles.fill(kNullHandle);
    rc.windowStatementByte = 0;
    rc.switchCountReset = 0;
    rc.noPrivilegeCheck = call.noPrivilegeCheck;
    rc.formsRunByte = 0;
    rc.switchOwner = blankName18();
    rc.environment = call.environment;

    // These two come last, so no assignment above can overwrite what they set.
    d82initfiles(rc);
    d81initwindows(rc);
}
