// The run-start defaults of the execution and run contexts.
#include <gtest/gtest.h>

#include <string>

#include "vdg60_programrun.h"

namespace {

// Checks the values that d60initexeccontext, d60initrun and d60rundefaults leave in fresh or
// deliberately dirtied contexts, before a program has run. Settings that come from the caller
// travel in a CallRecord, and the tests follow them into the context fields. The text helper keeps
// the full width of a character field, so the expected strings must include the trailing blanks.
std::string text(std::span<const char> chars) { return {chars.begin(), chars.end()}; }

TEST(RunDefaults, TheExecContextStartsWithAnEmptyParameterItem)
{
    ExecContext ec;
    // Nonzero values go in first, so that the zeros expected below can come only from the
    // initialisation.
    ec.errorFlag = 1;
    ec.messageNumber = 7;
    ec.stopFlag = 1;
    d60initexeccontext(ec);
    EXPECT_EQ(ec.commonState, gCommonState);
    EXPECT_EQ(ec.nestingLevel, 1);
    EXPECT_EQ(ec.sessionUsable, 1);
    EXPECT_EQ(ec.errorFlag, 0);
    EXPECT_EQ(ec.messageNumber, 0);
    EXPECT_EQ(ec.stopFlag, 0);
    EXPECT_EQ(ec.message[0], '\0');
    // The message is a zero byte followed by 140 blanks, 141 characters in all, so it is empty as
    // a C string while the rest is blank-filled.
    EXPECT_EQ(text(std::span<const char>(ec.message).subspan(1)), std::string(140, ' '));
    EXPECT_EQ(ec.catalogOwner, blankName18());
}

TEST(RunDefaults, RunOptionsComeFromTheCallRecord)
{
    struct Case {
        std::uint8_t commit, keepFrame, count;
        std::uint8_t noCommit, commitMode;
    };
    // A commit flag of 1 gives noCommit 0 and mode 0; a commit flag of 0 together with keepFrame 1
    // gives noCommit 1 and mode 2. The two flags change together here, so mixed combinations are
    // not pinned down.
    for (const Case c : {Case{1, 0, 0, 0, 0}, Case{0, 1, 1, 1, 2}}) {
        ExecContext ec;
        RunContext rc;
        d60initexeccontext(ec);
        CallRecord call;
        call.commitFlag = c.commit;
        call.keepFrameFlag = c.keepFrame;
        call.countFlag = c.count;
        d60initrun(ec, rc, call, blankName18());
        EXPECT_EQ(ec.noCommit, c.noCommit);
        EXPECT_EQ(ec.commitMode, c.commitMode);
        EXPECT_EQ(ec.countFlag, c.count);
        EXPECT_EQ(ec.callFlag, 1);
        for (const ParseIdSlot& slot : ec.parseIdSlots) EXPECT_EQ(slot.parseId, kBlankParseId);
    }
}

TEST(RunDefaults, TheRunContextDefaults)
{
    RunContext rc;
    CallRecord call;
    call.debugFlag = 1;
    call.noPrivilegeCheck = 1;
    call.environment = {'T', 'E', 'S', 'T'};
    Name18 owner = blankName18();
    // One character apart from blank is enough to show that the owner passed in arrives in
    // startOwner.
    owner[0] = 'O';
    d60rundefaults(rc, call, owner);
    // 0x3E is 2 + 4 + 8 + 16 + 32: bit k stands for kind k, and bit 0 stays clear.
    EXPECT_EQ(rc.wheneverKinds, 0x3E); // kinds 1 to 5
    EXPECT_EQ(rc.marker1, -1);
    EXPECT_EQ(rc.marker2, -1);
    EXPECT_EQ(rc.rowCount, -1);
    EXPECT_EQ(text(rc.lastKeyName), "UNKNOWN ");
    EXPECT_EQ(rc.counterStart, 99);
    EXPECT_EQ(rc.running, 1);
    EXPECT_EQ(rc.pendingSessions, 1);
    EXPECT_EQ(text(rc.libraryProgram), "STDLIB            ");
    EXPECT_EQ(rc.startOwner, owner);
    EXPECT_EQ(rc.currentModule, ModuleKey{});
    EXPECT_EQ(rc.sqlText, blankMessageLine());
    EXPECT_EQ(rc.names[5], blankName18());
    EXPECT_EQ(rc.debugBytes[0], 1);
    EXPECT_EQ(rc.noPrivilegeCheck, 1);
    EXPECT_EQ(text(rc.environment), "TEST");
    EXPECT_EQ(rc.editState.current.words[2], 1);
    EXPECT_EQ(rc.editState.current.byte2, 4);
    EXPECT_EQ(rc.editState.saved.byte1, 1);
    EXPECT_EQ(rc.editState.tail[0], 2048);
}

} // namespace
