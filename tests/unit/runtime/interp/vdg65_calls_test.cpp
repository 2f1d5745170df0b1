// Module calls (group 15): arguments by value, by reference and as ranges,
// library functions and the library list, the nesting limit, the caller's
// code evicted by the callee's load, a call site's callee loaded again after
// the cache was cleared, the names and kinds a call site remembers, SQL
// procedure blocks and missing WHENEVER handlers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "asm.h"
#include "message_numbers.h"
#include "testkit/harness.h"
#include "vdg61_codecache.h"
#include "vdg65_calls.h"
#include "vdg70_heap.h"
#include "vdg91_loader.h"
#include "vin07_settings.h"

namespace {

using interp::Machine;

TEST(Calls, ArgumentsByValueByReferenceAndAsARange)
{
    // CHANGE sets each of its three parameters; only the one passed by
    // reference as a whole variable is written back.
    Machine m(R"(
.module T P MAIN
.frame 3
        load.int 10
        store.var 601
        load.int 10
        store.var 602
        load.int 1
        load.int 1
        store.elem 603
        load.int 2
        load.int 2
        store.elem 603
        load.int 3
        call.begin
        load.var 601
        call.argval
        load.ref 602
        call.argref
        load.int 2
        load.int 1
        load.refrange 603
        call.argref
        load.string 1
        call.proc
        control.endblock
.strings ENG
        "CHANGE"
.module T P CHANGE
.params 3
.frame 3
        load.int 11
        store.var 601
        load.int 12
        store.var 602
        load.int 13
        store.var 603
        control.endblock
)");
    ASSERT_EQ(m.loadError(), "");
    const std::int32_t blocks = m.blocksInUse();
    ASSERT_TRUE(m.run());
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(601), "int:10");
    EXPECT_EQ(m.variable(602), "int:12");
    EXPECT_EQ(m.variable(603),
              "array[int:1,int:2,null,null,null,null,null,null,null,null,null,null,null,null,null,null]");
    EXPECT_EQ(m.stack(), "");
    EXPECT_TRUE(m.heapSound());
    EXPECT_EQ(m.blocksInUse(), blocks + 2); // the start frame's variables and the array of 603
}

constexpr const char* kLibrary = R"(
.module T P MAIN
.frame 2
        load.string 1           ; use the library LIB of the owner T
        call.uselib
        load.int 1
        call.begin
        load.int 21
        call.argval
        load.string 2
        call.libfunc            ; leaves its result
        store.var 601
        load.int 1
        call.begin
        load.int 4
        call.argval
        load.string 2
        call.libfunc
        store.var 602
        control.endblock
.strings ENG
        "LIB" "TWICE"
.module T LIB TWICE
.kind function
.params 1
.frame 1
        load.var 601            ; the library's own variable 1 keeps the last argument
        store.var 1
        load.var 601
        load.int 2
        arith.mul
        control.return
)";

TEST(Calls, LibraryFunctionLeavesItsResultAndKeepsItsVariables)
{
    Machine m(kLibrary);
    ASSERT_EQ(m.loadError(), "");
    d65initlibraries(m.ec, m.rc);
    ASSERT_TRUE(m.run());
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(601), "int:42");
    EXPECT_EQ(m.variable(602), "int:8");
    EXPECT_EQ(m.stack(), "");
    EXPECT_EQ(m.rc.libraryCount, 2);
    EXPECT_EQ(m.describe(d70element(m.rc, m.rc.libraryArrays, 2)).substr(0, 12), "array[int:4,");
    d65freelibraries(m.rc);
}

TEST(Calls, TheEleventhLibraryReplacesTheTenth)
{
    std::string code = ".module T P MAIN\n";
    std::string names = ".strings ENG\n";
    for (int i = 1; i <= 11; ++i) {
        code += "        load.string " + std::to_string(i) + "\n        call.uselib\n";
        names += "        \"L" + std::to_string(i) + "\"\n";
    }
    code += "        load.string 2\n        call.uselib\n        control.endblock\n";
    Machine m(code + names);
    ASSERT_EQ(m.loadError(), "");
    d65initlibraries(m.ec, m.rc);
    ASSERT_TRUE(m.run());
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.rc.libraryCount, 10);
    const std::string tenth = m.describe(d70element(m.rc, m.rc.libraryKeys, 10));
    EXPECT_NE(tenth.find("L11"), std::string::npos) << tenth;
    EXPECT_EQ(m.rc.libraryIndex, 3) << "L2 found again as entry 3";
    d65freelibraries(m.rc);
}

TEST(Calls, OneCallSiteFollowsTheLibraryInUse)
{
    // The same call of F runs under USE LIB1, then LIB2, then LIB1 again:
    // each pass calls the F of the library in use, not the one found before.
    Machine m(R"(
.module T P MAIN
.frame 2
        load.int 0
        store.var 601           ; s
        load.int 0
        store.var 602           ; pass
again:  load.var 602
        load.int 2
        arith.mod
        load.int 0
        compare.eq
        jump.iffalse two
        load.string 1
        call.uselib
        jump.go call
two:    load.string 2
        call.uselib
call:   load.int 0
        call.begin
        load.string 3
        call.libfunc
        load.var 601
        load.int 10
        arith.mul
        arith.add
        store.var 601
        load.var 602
        load.int 1
        arith.add
        store.var 602
        load.var 602
        load.int 3
        compare.lt
        jump.iftrue again
        control.endblock
.strings ENG
        "LIB1" "LIB2" "F"
.module T LIB1 F
.kind function
.frame 1
        load.int 1
        control.return
.module T LIB2 F
.kind function
.frame 1
        load.int 2
        control.return
)");
    ASSERT_EQ(m.loadError(), "");
    ASSERT_TRUE(m.run());
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(601), "int:121"); // F of LIB1, LIB2, LIB1: (1 * 10 + 2) * 10 + 1
    d65freelibraries(m.rc);
}

TEST(Calls, ReferencesAmongValuesAreWrittenBackInTheirPlaces)
{
    // SET4 sets its four parameters to 1 .. 4; the arguments are passed by
    // value and by reference in the orders of the table, and only the
    // variables passed by reference change. The argument count announces
    // the arguments; one announced and never passed counts for nothing.
    struct Case {
        const char* passing; // v by value, r by reference, per argument 1 .. 4
        const char* expected;
    };
    const Case cases[] = {
        {"vvvv", "0 0 0 0"}, {"rvvv", "1 0 0 0"}, {"vvvr", "0 0 0 4"},
        {"vrvr", "0 2 0 4"}, {"rrrr", "1 2 3 4"}, {"vvr", "0 0 3 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passing);
        std::string main = ".module T P MAIN\n.frame 4\n";
        for (int v = 1; v <= 4; ++v) main += "load.int 0\nstore.var " + std::to_string(600 + v) + "\n";
        main += "load.int 4\ncall.begin\n";
        const std::string passing = c.passing;
        for (std::size_t i = 0; i < passing.size(); ++i) {
            const std::string v = std::to_string(601 + i);
            main +=
                passing[i] == 'r' ? "load.ref " + v + "\ncall.argref\n" : "load.var " + v + "\ncall.argval\n";
        }
        main += "load.string 1\ncall.proc\ncontrol.endblock\n.strings ENG\n\"SET4\"\n";
        main += ".module T P SET4\n.params 4\n.frame 4\n";
        for (int v = 1; v <= 4; ++v)
            main += "load.int " + std::to_string(v) + "\nstore.var " + std::to_string(600 + v) + "\n";
        Machine m(main + "control.endblock\n");
        ASSERT_EQ(m.loadError(), "");
        const std::int32_t blocks = m.blocksInUse();
        ASSERT_TRUE(m.run());
        EXPECT_FALSE(m.failed()) << m.message();
        std::string got;
        for (int v = 601; v <= 604; ++v) got += (got.empty() ? "" : " ") + m.variable(v).substr(4);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(m.stack(), "");
        EXPECT_TRUE(m.heapSound());
        EXPECT_EQ(m.blocksInUse(), blocks + 1); // the start frame's variables
    }
}

// SETN with n parameters sets parameter k to k.
std::string setProcedure(int n)
{
    std::string source =
        ".module T P SETN\n.params " + std::to_string(n) + "\n.frame " + std::to_string(n) + "\n";
    for (int k = 1; k <= n; ++k)
        source += "load.int " + std::to_string(k) + "\nstore.var " + std::to_string(600 + k) + "\n";
    return source + "control.endblock\n";
}

TEST(Calls, EveryReferenceOfAWideCallIsWrittenBack)
{
    // More by-reference arguments than are kept beside the frame stack: the
    // rest go into the write-back array, and all come back, nested calls'
    // included.
    constexpr int kArguments = static_cast<int>(kCallWriteBacks) + 8;
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "nested" : "alone");
        std::string main = ".module T P MAIN\n.frame " + std::to_string(kArguments + 1) + "\n";
        main += "load.int " + std::to_string(kArguments) + "\ncall.begin\n";
        for (int k = 1; k <= kArguments; ++k) {
            main += "load.ref " + std::to_string(600 + k) + "\ncall.argref\n";
            if (nested && k == 3) {
                // A whole call of SETN prepared and run between two arguments.
                main += "load.int 1\ncall.begin\nload.ref " + std::to_string(601 + kArguments) +
                        "\ncall.argref\nload.string 1\ncall.proc\n";
            }
        }
        main += "load.string 1\ncall.proc\ncontrol.endblock\n.strings ENG\n\"SETN\"\n";
        Machine m(main + setProcedure(kArguments));
        ASSERT_EQ(m.loadError(), "");
        const std::int32_t blocks = m.blocksInUse();
        ASSERT_TRUE(m.run());
        EXPECT_FALSE(m.failed()) << m.message();
        for (int k = 1; k <= kArguments; ++k) EXPECT_EQ(m.variable(600 + k), "int:" + std::to_string(k)) << k;
        EXPECT_EQ(m.variable(601 + kArguments), nested ? "int:1" : "null");
        EXPECT_EQ(m.stack(), "");
        EXPECT_TRUE(m.heapSound());
        EXPECT_EQ(m.blocksInUse(), blocks + 1); // the start frame's variables
    }
}

// FAIL sets its parameter to 9 and then fails.
constexpr const char* kFailingProcedure = R"(
.module T P FAIL
.params 1
.frame 1
        load.int 9
        store.var 601
        load.int 0
        load.elem 601           ; not an array: fails
        control.endblock
)";

TEST(Calls, AReferenceCountedRightAfterItsLoadActsAsOneCountedApart)
{
    // Each program passes by reference right after the load (the pair run as
    // one step) and with a jump between the two (each through its handler);
    // both give the same variables, stack, heap and error.
    struct Case {
        const char* name;
        const char* setup;  // before the call
        const char* args;   // the announced count and the arguments; SEP between each load and count
        const char* callee; // the routine called
        int variable;       // its value after the call
        const char* expected;
    };
    const Case cases[] = {
        {"an integer", "load.int 1\nstore.var 601\n",
         "load.int 1\ncall.begin\nload.ref 601\nSEP\ncall.argref\n", "SET", 601, "int:5"},
        {"null", "", "load.int 1\ncall.begin\nload.ref 602\nSEP\ncall.argref\n", "SET", 602, "int:5"},
        {"a program variable", "", "load.int 1\ncall.begin\nload.ref 1\nSEP\ncall.argref\n", "SET", 1,
         "int:5"},
        {"a shared string", "load.string 3\nstore.var 601\nload.var 601\nstore.var 602\n",
         "load.int 1\ncall.begin\nload.ref 601\nSEP\ncall.argref\n", "SETSTR", 602, "str:OLD"},
        {"one more than announced", "",
         "load.int 1\ncall.begin\nload.ref 601\nSEP\ncall.argref\nload.ref 602\nSEP\ncall.argref\n", "SET2",
         602, "null"},
        {"none announced", "", "load.null\ncall.begin\nload.ref 601\nSEP\ncall.argref\n", "SET", 601, "null"},
        {"outside the frame", "", "load.int 1\ncall.begin\nload.ref 700\nSEP\ncall.argref\n", "SET", 601,
         "null"},
        {"a callee that fails", "", "load.int 1\ncall.begin\nload.ref 601\nSEP\ncall.argref\n", "FAIL", 601,
         "int:9"},
        // A handled drop before the reference: the loop's fast run starts at it.
        {"after a handled instruction", "load.int 1\nstore.var 601\n",
         "load.int 1\ncall.begin\nload.null\nstore.drop\nload.ref 601\nSEP\ncall.argref\n", "SET", 601,
         "int:5"},
    };
    const auto program = [](const Case& c, bool together) {
        std::string args = c.args;
        int jumps = 0;
        for (std::size_t at = args.find("SEP"); at != std::string::npos; at = args.find("SEP")) {
            const std::string label = "apart" + std::to_string(++jumps);
            args.replace(at, 3,
                         together ? std::string("; together") : "jump.go " + label + "\n" + label + ":");
        }
        return std::string(".module T P MAIN\n.frame 4\n") + c.setup + args + "load.string 1\ncall.proc\n" +
               "control.endblock\n.strings ENG\n\"" + c.callee + "\" \"NEW\" \"OLD\"\n" + R"(
.module T P SET
.params 1
.frame 1
        load.int 5
        store.var 601
        control.endblock
.module T P SET2
.params 2
.frame 2
        load.int 5
        store.var 601
        load.int 6
        store.var 602
        control.endblock
.module T P SETSTR
.params 1
.frame 1
        load.string 1
        store.var 601
        control.endblock
.strings ENG
        "NEW"
)" + std::string(kFailingProcedure);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> outcome;
        for (const bool together : {true, false}) {
            Machine m(program(c, together));
            ASSERT_EQ(m.loadError(), "");
            const std::int32_t blocks = m.blocksInUse();
            ASSERT_TRUE(m.run());
            EXPECT_EQ(m.variable(c.variable), c.expected);
            EXPECT_TRUE(m.heapSound());
            std::string seen = std::to_string(m.messageNumber()) + " " + m.stack() + " " +
                               std::to_string(m.blocksInUse() - blocks) + " " + m.variable(1);
            for (int v = 601; v <= 604; ++v) seen += " " + m.variable(v);
            outcome.push_back(seen);
        }
        EXPECT_EQ(outcome[0], outcome[1]);
    }
}

TEST(Calls, AnAbandonedPreparationWritesNothingBack)
{
    // The first preparation fails after a by-reference argument and is
    // caught; the call prepared after the catch writes back only its own
    // argument, and so does the one after the callee that fails.
    Machine m(R"(
.module T P MAIN
.frame 3
        control.try catch
        load.int 2
        call.begin
        load.ref 601
        call.argref
        load.int 0
        load.elem 603           ; index 0: 16020
        call.argval
        load.string 1
        call.proc
        control.tryend
catch:  load.int 1
        call.begin
        load.ref 602
        call.argref
        load.string 1
        call.proc
        load.int 1
        call.begin
        load.ref 603
        call.argref
        load.string 2
        call.proc
        control.endblock
.strings ENG
        "SETN" "FAIL"
)" + std::string(kFailingProcedure) +
              setProcedure(1));
    ASSERT_EQ(m.loadError(), "");
    ASSERT_TRUE(m.run());
    EXPECT_NE(m.messageNumber(), 0);
    EXPECT_EQ(m.variable(601), "null");
    EXPECT_EQ(m.variable(602), "int:1");
    EXPECT_EQ(m.variable(603), "int:9"); // changed by the callee before it failed
    EXPECT_TRUE(m.heapSound());
}

TEST(Calls, NestingLimit)
{
    // DEEP calls itself while its argument is above 0.
    const char* source = R"(
.module T P MAIN
.params 1
.frame 1
        load.int 1
        call.begin
        load.int 3
        call.argval
        load.string 1
        call.proc
        control.endblock
.strings ENG
        "DEEP"
.module T P DEEP
.params 1
.frame 1
        load.var 601
        load.int 0
        compare.gt
        jump.iffalse out
        load.int 1
        call.begin
        load.var 601
        load.int 1
        arith.sub
        call.argval
        load.string 1
        call.proc
out:    control.endblock
.strings ENG
        "DEEP"
)";
    for (int limit : {4, 3}) {
        Machine m(source);
        ASSERT_EQ(m.loadError(), "");
        gCommonState->settings.nesting = static_cast<std::uint8_t>(limit);
        const std::int32_t blocks = m.blocksInUse();
        ASSERT_TRUE(m.run());
        // MAIN makes 4 calls in all: DEEP(3) .. DEEP(0).
        if (limit == 4) {
            EXPECT_FALSE(m.failed()) << m.message();
        } else {
            EXPECT_EQ(m.messageNumber(), msg::kLimitExceeded);
        }
        EXPECT_EQ(m.ec.nestingLevel, 1);
        EXPECT_EQ(m.stack(), "");
        EXPECT_TRUE(m.heapSound());
        EXPECT_EQ(m.blocksInUse(), blocks + 1); // the start frame's variables
        i07defaults(gCommonState->settings);
    }
}

TEST(Calls, ACallWhoseFrameCannotBeEnteredLeavesItsCallersFrame)
{
    // P prepares a call of Q, drops the variables that the preparation
    // pushed, and calls: the frame cannot be entered. TRY catches the error;
    // P's own frame, its by-reference parameter and MAIN's call must stay.
    Machine m(R"(
.module T P MAIN
.frame 1
        load.int 1
        store.var 601
        load.int 1
        call.begin
        load.ref 601
        call.argref
        load.string 1
        call.proc
        load.var 601            ; after the call
        load.int 10
        arith.add
        store.var 601
        control.endblock
.strings ENG
        "P"
.module T P P
.params 1
.frame 2
        load.int 5
        store.var 602
        control.try catch
        load.int 0
        call.begin
        store.drop              ; the preparation's variables
        load.string 1
        call.proc
        control.tryend
catch:  store.drop
        store.drop
        store.drop
        store.drop
        load.var 602
        load.int 2
        arith.add
        store.var 601
        control.endblock
.strings ENG
        "Q"
.module T P Q
        control.endblock
)");
    ASSERT_EQ(m.loadError(), "");
    const std::int32_t blocks = m.blocksInUse();
    ASSERT_TRUE(m.run());
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(601), "int:17");
    EXPECT_EQ(m.stack(), "");
    EXPECT_TRUE(m.heapSound());
    EXPECT_EQ(m.blocksInUse(), blocks + 1); // the start frame's variables
}

// A catalog of module images that the code cache loads from.
std::map<std::string, std::vector<std::uint8_t>>& images()
{
    static std::map<std::string, std::vector<std::uint8_t>> catalog;
    return catalog;
}
int loads = 0;

void loadImage(const ModuleKey& key, const Name18&, ExecContext& ec, CodeCache& cache,
               const std::array<char, 4>&, ModuleHeader& header, std::int32_t& position, std::int32_t& length,
               std::int16_t& status)
{
    ++loads;
    const std::string name(key.module.begin(), key.module.end());
    const auto found = images().find(name.substr(0, name.find(' ')));
    if (found == images().end()) {
        status = 100;
        return;
    }
    CodeReserve reserve = [&](std::int32_t n, std::span<std::uint8_t>& room) {
        std::int16_t reserved = 0;
        d61reserve(ec, n, cache, position, reserved);
        if (reserved != 0) return static_cast<int>(reserved);
        room = std::span(reinterpret_cast<std::uint8_t*>(cache.area) + (position - 1),
                         static_cast<std::size_t>(n));
        return 0;
    };
    ModulePlacement placement;
    CodeFault fault;
    status =
        static_cast<std::int16_t>(d91loadimage(found->second, std::array<char, 3>{'E', 'N', 'G'},
                                               d91ebcdictoascii(nullptr), reserve, header, placement, fault));
    length = placement.placedLength;
}

// Puts the modules of the sources into the catalog under their names.
void catalogModules(std::initializer_list<std::string_view> sources)
{
    for (const std::string_view source : sources) {
        const tasm::Result result = tasm::assemble(source, tasm::Options{});
        ASSERT_TRUE(result.errors.empty());
        for (const tasm::Module& module : result.modules) {
            const std::string name(module.module.begin(), module.module.end());
            images()[name.substr(0, name.find(' '))] = module.image;
        }
    }
}

// Runs m loading from the catalog, with a code area that cannot grow: the
// cache makes room by clearing itself.
bool runWithFixedArea(Machine& m, CatalogLoader loader = loadImage)
{
    m.ec.noCatalogLoad = 0;
    const CatalogLoader previous = d61catalogloader;
    d61catalogloader = loader;
    loads = 0;
    ::setenv("TALMA_ALLOC_CAP", "1", 1);
    const bool ran = m.run();
    ::unsetenv("TALMA_ALLOC_CAP");
    d61catalogloader = previous;
    return ran;
}

// ADD(k, total) adds k to total.
constexpr const char* kAddSource = R"(
.module T P ADD
.params 2
.frame 2
        load.var 602
        load.var 601
        arith.add
        store.var 602
        control.endblock
)";

// A module whose code fills most of a 2300-byte code area.
const std::string kBigSource = ".module T P BIG\n.frame 1\nt: .literal \"" + std::string(2100, 'x') +
                               "\"\n        load.lit t\n        store.var 1\n        control.endblock\n";

TEST(Calls, CallerEvictedByTheCalleesLoadContinuesAfterTheCall)
{
    const std::string mainSource = R"(
.module T P MAIN
.frame 1
        load.int 0
        call.begin
        load.string 1
        call.proc
        load.int 5              ; after the call
        store.var 601
        control.endblock
.strings ENG
        "BIG"
)";
    catalogModules({kBigSource, mainSource});

    interp::RunOptions options;
    options.codeSize = 2300; // room for BIG alone, not for both
    Machine m(mainSource, options);
    ASSERT_EQ(m.loadError(), "");
    ASSERT_TRUE(runWithFixedArea(m));
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(loads, 2) << "BIG, then MAIN again";
    EXPECT_EQ(m.variable(601), "int:5");
    EXPECT_EQ(m.variable(1).substr(0, 8), "str:xxxx");
}

TEST(Calls, ACallSiteFindsItsCalleeAgainAfterTheCacheWasCleared)
{
    // MAIN calls ADD(i, total) and then BIG three times; BIG's load clears
    // the cache, so that ADD and MAIN are loaded again on every pass.
    const std::string mainSource = R"(
.module T P MAIN
.frame 2
        load.int 0
        store.var 601           ; i
        load.int 10
        store.var 602           ; total
again:  load.int 2
        call.begin
        load.var 601
        call.argval
        load.ref 602
        call.argref
        load.string 1
        call.proc
        load.int 0
        call.begin
        load.string 2
        call.proc
        load.var 601
        load.int 1
        arith.add
        store.var 601
        load.var 601
        load.int 3
        compare.lt
        jump.iftrue again
        control.endblock
.strings ENG
        "ADD" "BIG"
)";
    catalogModules({kBigSource, kAddSource, mainSource});

    interp::RunOptions options;
    options.codeSize = 2300; // room for BIG alone, or for MAIN and ADD
    Machine m(mainSource, options);
    ASSERT_EQ(m.loadError(), "");
    ASSERT_TRUE(runWithFixedArea(m));
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(loads, 9) << "ADD, BIG and MAIN on each pass";
    EXPECT_EQ(m.variable(601), "int:3");
    EXPECT_EQ(m.variable(602), "int:13");
    EXPECT_TRUE(m.heapSound());
}

// LIT(total, n) appends its literal twice to total (the second time in
// place, to a copy of the first) and adds its number literal to n; the text
// of the literal is the version's.
std::string litSource(std::string_view text, std::string_view number)
{
    return ".module T P LIT\n.params 2\n.frame 3\ntext:   .literal \"" + std::string(text) +
           "\"\n"
           "        load.lit text\n        store.var 603\n"
           "        load.lit text\n        load.ref 603\n        strfunc.append\n"
           "        load.var 603\n        load.ref 601\n        strfunc.append\n"
           "        load.var 602\n        load.number " +
           std::string(number) + "\n        arith.add\n        store.var 602\n        control.endblock\n";
}

// Loads from the catalog as loadImage does; once LIT has been loaded, the
// catalog holds its second version, which replaces it at its next load.
const std::string kLitReplacement = litSource("cd", "10");
void loadReplacing(const ModuleKey& key, const Name18& owner, ExecContext& ec, CodeCache& cache,
                   const std::array<char, 4>& environment, ModuleHeader& header, std::int32_t& position,
                   std::int32_t& length, std::int16_t& status)
{
    loadImage(key, owner, ec, cache, environment, header, position, length, status);
    if (std::string_view(key.module.data(), 3) == "LIT") catalogModules({kLitReplacement});
}

TEST(Calls, LiteralsServeEveryCallOfTheirModuleAndGoWithItsCode)
{
    // MAIN calls LIT(total, n) three times, and after each call appends its
    // own literal to total; with `clear`, a call of BIG after each LIT
    // clears the cache, so that LIT is loaded again (its second version) and
    // MAIN with it, both where they were before.
    const auto mainSource = [](bool clear) {
        return std::string(R"(
.module T P MAIN
.frame 3
bar:    .literal "|"
        load.int 0
        store.var 601           ; i
        load.null
        store.var 602           ; total
        load.int 0
        store.var 603           ; n
again:  load.int 2
        call.begin
        load.ref 602
        call.argref
        load.ref 603
        call.argref
        load.string 1
        call.proc
)") + (clear ? "        load.int 0\n        call.begin\n        load.string 2\n        call.proc\n" : "") +
               R"(
        load.lit bar
        load.ref 602
        strfunc.append
        load.var 601
        load.int 1
        arith.add
        store.var 601
        load.var 601
        load.int 3
        compare.lt
        jump.iftrue again
        control.endblock
.strings ENG
        "LIT" "BIG"
)";
    };
    struct Case {
        bool clear;
        const char* total;
        const char* n;
        int loads;
    };
    for (const Case c : {Case{false, "str:abab|abab|abab|", "num:C1450000000000000000", 1},
                         Case{true, "str:abab|cdcd|cdcd|", "num:C2215000000000000000", 9}}) {
        SCOPED_TRACE(c.clear ? "cleared" : "kept");
        const std::string source = mainSource(c.clear);
        catalogModules({kBigSource, litSource("ab", "1.5"), source});
        interp::RunOptions options;
        options.codeSize = 2300; // room for BIG alone, or for MAIN and LIT
        Machine m(source, options);
        ASSERT_EQ(m.loadError(), "");
        ASSERT_TRUE(runWithFixedArea(m, loadReplacing));
        EXPECT_FALSE(m.failed()) << m.message();
        EXPECT_EQ(loads, c.loads);
        EXPECT_EQ(m.variable(602), c.total);
        EXPECT_EQ(m.variable(603), c.n);
        EXPECT_TRUE(m.heapSound());
        // The run ends with no literal held.
        for (const CodeCache::LoopMemo& memo : m.rc.codeCache.loopMemos) EXPECT_EQ(memo.made, 0u);
    }
}

TEST(Calls, AnSqlProcedureBlockRunsAndItsCallerCarriesOn)
{
    // A block without parameters: nothing to transfer; the body runs and
    // the caller goes on with the block's SQL code 0.
    Machine m(R"(
.module T P MAIN
.frame 1
        load.int 0
        call.begin
        load.string 1
        load.string 2
        load.string 3
        call.sqlblock
        load.int 1
        store.var 601
        control.endblock
.strings ENG
        "BLOCK" "P" "T"
.module T P BLOCK
.kind sqlblock
        control.endblock
)");
    ASSERT_EQ(m.loadError(), "");
    ASSERT_TRUE(m.run());
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(601), "int:1");
    EXPECT_EQ(m.rc.sqlCode, 0);
}

TEST(Calls, SwitchPassesASliceAsTheArrayOfItsElements)
{
    // A slice of an array passes its elements; the empty slice (one of a
    // string variable) passes none.
    Machine m(R"(
.module T P MAIN
.frame 2
text:   .literal "abc"
        load.int 7
        load.int 2
        store.elem 601
        load.int 8
        load.int 3
        store.elem 601
        load.lit text
        store.var 602
        load.int 2
        call.begin
        load.int 3
        load.int 2
        load.refrange 601
        call.argref
        load.int 4
        load.int 1
        load.refrange 602
        call.argref
        load.string 1
        load.string 2
        load.string 3
        call.switchproc
        control.endblock
.strings ENG
        "NEXT" "P" "T"
)");
    ASSERT_EQ(m.loadError(), "");
    ASSERT_TRUE(m.run());
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.rc.switchPending, 1);
    EXPECT_EQ(m.describe(m.rc.switchParameters), "array[int:2,array[int:7,int:8],null]");
}

TEST(Calls, MissingRoutines)
{
    const char* source = R"(
.module T P MAIN
        load.int 0
        call.begin
        load.string 1
        call.proc
        control.endblock
.strings ENG
        "NOPE"
)";
    Machine m(source);
    ASSERT_TRUE(m.run());
    EXPECT_EQ(m.messageNumber(), msg::kRoutineNotFound);
    EXPECT_NE(m.message().find("PROC T.P.NOPE"), std::string::npos) << m.message();

    // A missing WHENEVER handler is no error: its kind is dropped.
    Machine w(R"(
.module T P MAIN
        jump.int 1
        store.drop
        control.endblock
)");
    w.rc.wheneverKinds = 0x02;
    w.rc.pendingWhenever = 1;
    ASSERT_TRUE(w.run());
    EXPECT_FALSE(w.failed()) << w.message();
    EXPECT_EQ(w.messageNumber(), 0);
    EXPECT_EQ(w.rc.wheneverKinds, 0);
    EXPECT_EQ(w.stack(), "");
}

// A call right after the string of its routine's name takes the name from
// the string table without making the string; the same program with the
// string pushed apart from the call (a push and drop between them) must end
// the same way.
TEST(Calls, ANameReadFromTheCodeCallsAsThePushedNameDoes)
{
    struct Case {
        const char* what;
        const char* main; // the main module's code; its string 1 names the routine
        const char* name;
        std::int32_t message;
    };
    const std::string callees = std::string(kAddSource) + R"(
.module T P ABCDEFGHIJKLMNOPQR
.params 1
.frame 1
        load.int 7
        store.var 601
        control.endblock
.module T P DEEP
.params 1
.frame 1
        load.int 1
        call.begin
        load.int 0
        call.argval
        load.string 1
        call.proc
        control.endblock
.strings ENG
        "deep"
)";
    const char* const twoArgs = "load.int 5\nstore.var 602\nload.int 2\ncall.begin\nload.int 3\ncall.argval\n"
                                "load.ref 602\ncall.argref\n";
    const char* const oneArg = "load.int 1\ncall.begin\nload.ref 602\ncall.argref\n";
    const Case cases[] = {
        {"lower case", twoArgs, "add", 0},
        {"cut to 18", oneArg, "abcdefghijklmnopqrST", 0},
        {"small letter last", oneArg, "ABCDEFGHIJKLMNOPQr", 0},
        {"blanks behind", twoArgs, "ADD  ", 0},
        {"missing", oneArg, "NOPE", msg::kRoutineNotFound},
        {"nesting limit", oneArg, "DEEP", msg::kLimitExceeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string results[2];
        for (int pushed = 0; pushed < 2; ++pushed) {
            const std::string source = std::string(".module T P MAIN\n.params 1\n.frame 2\n") + c.main +
                                       "load.string 1\n" + (pushed ? "jump.null\nstore.drop\n" : "") +
                                       "call.proc\nload.var 602\ncontrol.endblock\n.strings ENG\n\"" +
                                       c.name + "\"\n" + callees;
            Machine m(source);
            ASSERT_EQ(m.loadError(), "");
            ASSERT_TRUE(m.run());
            EXPECT_EQ(m.messageNumber(), c.message) << m.message();
            EXPECT_TRUE(m.heapSound());
            results[pushed] = m.stack() + "|" + m.variable(602) + "|" + m.message();
        }
        EXPECT_EQ(results[0], results[1]);
    }
}

TEST(Calls, NamesReadFromTheCodeStayWithTheirOwnCallSites)
{
    // Nine calls of nine words each, every one naming its routine in the
    // code: the first and the ninth name stand a multiple of eight words
    // apart. Three passes each make total 123456789 (Rk: total := total *
    // 10 + k), and s adds them up.
    std::string source = R"(
.module T P MAIN
.frame 3
        load.int 0
        store.var 601           ; s
        load.int 0
        store.var 603           ; pass
again:  load.int 0
        store.var 602           ; total
)";
    for (int k = 1; k <= 9; ++k) {
        source += "        load.int 1\n        call.begin\n        load.ref 602\n        call.argref\n"
                  "        load.string " +
                  std::to_string(k) + "\n        call.proc\n";
    }
    source += R"(        load.var 601
        load.var 602
        arith.add
        store.var 601
        load.var 603
        load.int 1
        arith.add
        store.var 603
        load.var 603
        load.int 3
        compare.lt
        jump.iftrue again
        control.endblock
.strings ENG
       )";
    for (int k = 1; k <= 9; ++k) source += " \"R" + std::to_string(k) + "\"";
    source += "\n";
    for (int k = 1; k <= 9; ++k) {
        source += ".module T P R" + std::to_string(k) +
                  "\n.params 1\n.frame 1\n        load.var 601\n        load.int 10\n        arith.mul\n"
                  "        load.int " +
                  std::to_string(k) +
                  "\n        arith.add\n        store.var 601\n        control.endblock\n";
    }
    Machine m(source);
    ASSERT_EQ(m.loadError(), "");
    ASSERT_TRUE(m.run());
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(601), "int:370370367");
    EXPECT_TRUE(m.heapSound());
}

TEST(Calls, OneCallSiteFollowsANameFromTheStack)
{
    // The same call instruction calls A, B, A, then the missing C: the name
    // taken from a variable decides every time, not the routine found before.
    Machine m(R"(
.module T P MAIN
.frame 3
        load.int 0
        store.var 601           ; s
        load.int 0
        store.var 602           ; pass
again:  load.var 602
        load.int 4
        compare.lt
        jump.iffalse done
        load.var 602
        load.int 1
        arith.add
        store.var 602
        load.var 602
        load.int 2
        compare.eq
        jump.iftrue b
        load.var 602
        load.int 4
        compare.eq
        jump.iftrue c
        load.string 1
        jump.go call
b:      load.string 2
        jump.go call
c:      load.string 3
call:   store.var 603
        load.int 1
        call.begin
        load.ref 601
        call.argref
        load.var 603
        call.proc
        jump.go again
done:   control.endblock
.strings ENG
        "A" "b" "C"
.module T P A
.params 1
.frame 1
        load.var 601
        load.int 10
        arith.mul
        load.int 1
        arith.add
        store.var 601
        control.endblock
.module T P B
.params 1
.frame 1
        load.var 601
        load.int 10
        arith.mul
        load.int 2
        arith.add
        store.var 601
        control.endblock
)");
    ASSERT_EQ(m.loadError(), "");
    ASSERT_TRUE(m.run());
    EXPECT_EQ(m.messageNumber(), msg::kRoutineNotFound) << "C is called at the fourth pass";
    EXPECT_EQ(m.variable(601), "int:121"); // A, B, A: (1 * 10 + 2) * 10 + 1
    EXPECT_TRUE(m.heapSound());
}

// The procedure NAME with one parameter, total: total := total * 10 + k.
std::string appendDigit(std::string_view name, int k)
{
    return ".module T P " + std::string(name) +
           "\n.params 1\n.frame 1\nload.var 601\nload.int 10\narith.mul\nload.int " + std::to_string(k) +
           "\narith.add\nstore.var 601\ncontrol.endblock\n";
}

// What a call site remembers of the routine it found holds only for the same
// name and kind: the same site naming a function where it called a
// procedure before reports the wrong kind, and a name in small letters in
// the code finds its routine, named in capitals, on every pass.
TEST(Calls, ACallSiteKeepsItsRoutineOnlyForTheSameNameAndKind)
{
    struct Case {
        const char* what;
        const char* main; // the loop's body before the jump back
        std::int32_t message;
        const char* total;
    };
    const Case cases[] = {
        {"a function named at the third pass", R"(
        load.int 1
        call.begin
        load.ref 601
        call.argref
        load.string 1
        load.var 602
        load.int 3
        compare.eq
        jump.iffalse call
        store.drop
        load.string 2
call:   call.proc
)",
         msg::kWrongKind, "int:11"},
        {"a name in small letters in the code", R"(
        load.int 1
        call.begin
        load.ref 601
        call.argref
        load.string 3
        call.proc
        load.var 602
        load.int 3
        compare.lt
        jump.iffalse done
)",
         0, "int:111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m(std::string(R"(
.module T P MAIN
.frame 3
        load.int 0
        store.var 601           ; total
        load.int 0
        store.var 602           ; pass
again:  load.var 602
        load.int 1
        arith.add
        store.var 602
)") + c.main + R"(
        jump.go again
done:   control.endblock
.strings ENG
        "A" "F" "a"
.module T P F
.kind function
.params 1
.frame 1
        load.var 601
        control.return
)" + appendDigit("A", 1));
        ASSERT_EQ(m.loadError(), "");
        ASSERT_TRUE(m.run());
        EXPECT_EQ(m.messageNumber(), c.message) << m.message();
        EXPECT_EQ(m.variable(601), c.total);
        EXPECT_TRUE(m.heapSound());
    }
}

// The call of the procedure named by string n with variable 601 passed by
// reference.
std::string callWith601(int n)
{
    return "load.int 1\ncall.begin\nload.ref 601\ncall.argref\nload.string " + std::to_string(n) +
           "\ncall.proc\n";
}

// A routine of plain code (P) leaves the special value slots to its caller,
// which keeps them across the call, and a routine it calls that uses them
// (R) still starts with empty slots and leaves the caller's as they were, on
// the first pass and on the later ones that find P through the call site.
TEST(Calls, ACallThroughPlainCodeLeavesTheCallersSpecialSlotsAsTheyWere)
{
    const std::string source = R"(
.module T P MAIN
.frame 3
        load.int 7              ; special value slot 1 := 7
        load.int 1
        slot.set
        load.int 5
        store.var 601           ; what R finds
        load.int 0
        store.var 602           ; pass
        load.int 0
        store.var 603           ; total
again:
)" + callWith601(1) + R"(
        load.slot 1             ; total := total + slot 1, three times
        load.var 603
        arith.add
        store.var 603
        load.var 602
        load.int 1
        arith.add
        store.var 602
        load.int 3
        load.var 602
        compare.gt
        jump.iftrue again
        control.endblock
.strings ENG
        "P"
.module T P P
.params 1
.frame 1
)" + callWith601(1) + R"(
        control.endblock
.strings ENG
        "R"
.module T P R
.params 1
.frame 1
        load.slot 1             ; what R finds in slot 1, then slot 1 := 9
        store.var 601
        load.int 9
        load.int 1
        slot.set
        control.endblock
)";
    Machine m(source);
    ASSERT_EQ(m.loadError(), "");
    ASSERT_TRUE(m.run());
    EXPECT_FALSE(m.failed()) << m.message();
    EXPECT_EQ(m.variable(601), "null");
    EXPECT_EQ(m.variable(603), "int:21");
    EXPECT_TRUE(m.heapSound());
}

TEST(Calls, PreparationsOfEveryShapePassTheirArguments)
{
    // F(a, b) returns 10 a + b, a null argument counting as 0. The caller
    // announces as many, more, fewer or no arguments, prepares a call inside
    // another's arguments, and counts an argument with no preparation open
    // (it stays on the stack).
    const struct {
        const char* code;
        const char* result;
    } calls[] = {
        {"load.int 2\ncall.begin\nload.int 3\ncall.argval\nload.int 4\ncall.argval\nload.string "
         "1\ncall.libfunc",
         "int:34 null"},
        {"load.int 3\ncall.begin\nload.int 3\ncall.argval\nload.string 1\ncall.libfunc", "int:30 null"},
        {"load.int 1\ncall.begin\nload.int 3\ncall.argval\nload.int 4\ncall.argval\nload.string "
         "1\ncall.libfunc",
         "int:34 null"},
        {"load.int 0\ncall.begin\nload.int 3\ncall.argval\nload.string 1\ncall.libfunc", "int:30 null"},
        {"load.int 2\ncall.begin5\nload.int 5\ncall.argval\nload.int 2\ncall.begin\nload.int 1\ncall.argval\n"
         "load.int 2\ncall.argval\nload.string 1\ncall.libfunc\ncall.argval\nload.string 1\ncall.libfunc",
         "int:62 null"},
        {"load.int 9\ncall.argval\nstore.var 602\nload.int 2\ncall.begin\nload.int 1\ncall.argval\n"
         "load.string 1\ncall.libfunc",
         "int:10 int:9"},
    };
    const auto outcome = [](const std::string& call) {
        Machine m(R"(
.module T P MAIN
.frame 2
        load.string 2
        call.uselib
)" + call + R"(
        store.var 601
        control.endblock
.strings ENG
        "F" "LIB"
.module T LIB F
.kind function
.params 2
.frame 2
        load.var 601
        jump.iftrue a
        load.int 0
        store.var 601
a:      load.var 602
        jump.iftrue b
        load.int 0
        store.var 602
b:      load.var 601
        load.int 10
        arith.mul
        load.var 602
        arith.add
        control.return
)");
        EXPECT_EQ(m.loadError(), "") << call;
        m.run();
        EXPECT_TRUE(m.heapSound()) << call;
        return m.variable(601) + " " + m.variable(602) + " [" + m.stack() + "] " +
               std::to_string(m.messageNumber());
    };
    for (const auto& c : calls) {
        EXPECT_EQ(outcome(c.code), std::string(c.result) + " [] 0") << c.code;
    }
}

// A called routine that the fast run takes from its entry to its ENDBLOCK or
// RETURN ends without a loop of its own. Each body runs as written and with
// a handled pair (push null, drop it) in front, which takes it through the
// loop from its first instruction: both give the same variables, stack,
// message and heap. The bodies end in the fast run, stop inside it at an
// instruction its handler runs, loop, fail, or call on.
TEST(Calls, RoutinesTheFastRunEndsGiveWhatTheLoopGives)
{
    const struct {
        const char* name;
        const char* procedure; // R(k, total): k by value, total by reference
        const char* function;  // F(k): its result
    } bodies[] = {
        {"straight", "load.var 602\nload.var 601\narith.add\nstore.var 602\ncontrol.endblock",
         "load.var 601\nload.int 2\narith.mul\nload.int 1\narith.add\ncontrol.return"},
        {"branches",
         "load.var 601\nload.int 2\ncompare.lt\njump.iffalse d\nload.int 1\nstore.var 602\ncontrol.endblock\n"
         "d: load.int 2\nstore.var 602\ncontrol.endblock",
         "load.var 601\nload.int 2\ncompare.lt\njump.iffalse d\nload.var 601\ncontrol.return\n"
         "d: load.int 7\ncontrol.return"},
        {"a loop inside",
         "l: load.var 602\nload.int 3\narith.add\nstore.var 602\nload.var 601\nload.int 1\narith.sub\n"
         "store.var 601\nload.var 601\nload.int 0\ncompare.gt\njump.iftrue l\ncontrol.endblock",
         "load.int 0\nstore.var 602\nl: load.var 602\nload.int 1\narith.add\nstore.var 602\nload.var 602\n"
         "load.var 601\ncompare.lt\njump.iftrue l\nload.var 602\ncontrol.return"},
        {"a handler on the way", "load.var 601\nload.null\narith.add\nstore.var 602\ncontrol.endblock",
         "load.var 601\nload.null\narith.add\ncontrol.return"},
        {"a failure", "load.var 601\nload.int 0\narith.div\nstore.var 602\ncontrol.endblock",
         "load.var 601\nload.int 0\narith.div\ncontrol.return"},
        {"an end without a result", "control.endblock", "control.return"},
        {"a call on",
         "load.int 2\ncall.begin\nload.var 601\ncall.argval\nload.ref 602\ncall.argref\n"
         "load.string 1\ncall.proc\ncontrol.endblock",
         "load.int 1\ncall.begin\nload.var 601\ncall.argval\nload.string 1\ncall.libfunc\ncontrol.return"},
    };
    const auto outcome = [](const std::string& procedure, const std::string& function) {
        Machine m(R"(
.module T P MAIN
.frame 3
        load.string 2
        call.uselib
        load.int 0
        store.var 602
        load.int 0
        store.var 601
again:  load.int 2              ; R(k, total), then total := total + F(k)
        call.begin
        load.var 601
        call.argval
        load.ref 602
        call.argref
        load.string 1
        call.proc
        load.int 1
        call.begin
        load.var 601
        call.argval
        load.string 3
        call.libfunc
        load.var 602
        arith.add
        store.var 602
        load.var 601
        load.int 1
        arith.add
        store.var 601
        load.var 601
        load.int 4
        compare.lt
        jump.iftrue again
        control.endblock
.strings ENG
        "R" "LIB" "F"
.module T P R
.params 2
.frame 2
)" + procedure + R"(
.strings ENG
        "S"
.module T P S
.params 2
.frame 2
        load.var 602
        load.int 10
        arith.add
        store.var 602
        control.endblock
.module T LIB F
.kind function
.params 1
.frame 2
)" + function + R"(
.strings ENG
        "G"
.module T LIB G
.kind function
.params 1
.frame 1
        load.var 601
        load.int 100
        arith.add
        control.return
)");
        EXPECT_EQ(m.loadError(), "");
        m.run();
        EXPECT_TRUE(m.heapSound());
        return m.variable(601) + " " + m.variable(602) + " [" + m.stack() + "] " +
               std::to_string(m.messageNumber());
    };
    const std::string handled = "jump.null\nstore.drop\n";
    for (const auto& b : bodies) {
        const std::string fast = outcome(b.procedure, b.function);
        EXPECT_EQ(fast, outcome(handled + b.procedure, handled + b.function)) << b.name;
        EXPECT_EQ(fast, outcome(b.procedure, handled + b.function)) << b.name;
        EXPECT_EQ(fast, outcome(handled + b.procedure, b.function)) << b.name;
    }
    // What the straight bodies give, worked out: over k = 0 to 3 total
    // becomes 0 + 0 + 1, 1 + 1 + 3, 5 + 2 + 5 and 12 + 3 + 7.
    EXPECT_EQ(outcome(bodies[0].procedure, bodies[0].function), "int:4 int:22 [] 0");
}

// Leaf routines (pushes, arithmetic, compares, stores into their own
// variables, forward jumps) run in their caller's steps from the second call
// of a site on; where their steps stop before the end, the call is undone
// and made as any other. Every body gives what it gives with a first
// instruction that no leaf holds, which makes every call a plain one: the
// variables, the stack, the message, the code cache's counts and the heap's
// blocks.
TEST(Calls, LeafRoutinesGiveWhatPlainCallsGive)
{
    const struct {
        const char* name;
        const char* argument;  // pushes the argument from k (variable 601)
        const char* procedure; // R(x, total): x by value, total by reference
        const char* function;  // F(x): its result
    } cases[] = {
        {"straight", "load.var 601", "load.var 602\nload.var 601\narith.add\nstore.var 602\ncontrol.endblock",
         "load.var 601\nload.int 2\narith.mul\nload.int 1\narith.add\ncontrol.return"},
        {"forward jumps", "load.var 601",
         "load.var 601\nload.int 2\ncompare.lt\njump.iffalse d\nload.int 1\nstore.var 602\ncontrol.endblock\n"
         "d: load.var 602\nload.int 2\narith.mul\nstore.var 602\ncontrol.endblock",
         "load.var 601\nload.int 2\ncompare.ge\nlogic.not\ncontrol.iffalse d\nload.var 601\ncontrol.return\n"
         "d: load.int 7\nload.var 601\ncompare.eq\njump.iftrue e\nload.int 5\ncontrol.return\n"
         "e: load.int 9\ncontrol.return"},
        // Halving an odd number leaves the steps after the parameter was
        // stored: the plain call must start from the parameter as passed.
        {"a parameter stored, then a stop", "load.var 601",
         "load.var 601\nload.int 5\narith.add\nstore.var 601\nload.var 601\nload.int 2\narith.div\n"
         "load.var 602\narith.add\nstore.var 602\ncontrol.endblock",
         "load.var 601\nload.int 3\narith.add\nstore.var 601\nload.var 601\nload.int 2\narith.div\n"
         "control.return"},
        {"the reference stored, then a stop", "load.var 601",
         "load.var 602\nload.var 601\narith.add\nstore.var 602\nload.var 602\nload.int 2\narith.div\n"
         "store.var 602\ncontrol.endblock",
         "load.var 601\nstore.var 602\nload.var 602\nload.int 3\narith.div\ncontrol.return"},
        // No leaf: a store into a program variable is not undone.
        {"a program variable stored, then a stop", "load.var 601",
         "load.var 3\nload.int 1\narith.add\nstore.var 3\nload.var 601\nload.int 2\narith.div\nload.var 602\n"
         "arith.add\nstore.var 602\ncontrol.endblock",
         "load.var 601\ncontrol.return"},
        {"locals", "load.var 601",
         "load.var 601\nstore.var 603\nload.var 603\nload.var 603\narith.mul\nload.var 602\narith.add\n"
         "store.var 602\ncontrol.endblock",
         "load.int 1\nstore.var 602\nload.var 602\nload.var 602\narith.add\nstore.var 602\nload.var 602\n"
         "load.var 601\narith.add\ncontrol.return"},
        // Program variable 3 of MAIN for R, library variable 1 (set by G)
        // for F.
        {"program variables", "load.var 601",
         "load.var 3\nload.var 601\narith.add\nload.var 602\narith.add\nstore.var 602\ncontrol.endblock",
         "load.var 1\nload.var 601\narith.sub\ncontrol.return"},
        {"numbers beyond the integers", "load.var 601\nload.number 700000000\narith.mul",
         "load.var 602\nload.var 601\narith.add\nstore.var 602\ncontrol.endblock",
         "load.var 601\nload.var 601\narith.add\ncontrol.return"},
        {"strings", "load.lit s",
         "load.var 601\nload.lit s\ncompare.eq\njump.iffalse d\nload.var 602\nload.int 1\narith.add\n"
         "store.var 602\nd: control.endblock",
         "load.var 601\nload.lit s\ncompare.eq\nload.null\ncompare.eq\nload.int 3\ncontrol.return"},
        {"null", "load.null", "load.var 601\nstore.var 602\ncontrol.endblock",
         "load.var 601\nload.int 1\narith.add\ncontrol.return"},
        // An element of an integer fails at k = 2, in F, whose module the
        // message names.
        {"a failure", "load.var 601", "load.var 602\nload.int 1\narith.add\nstore.var 602\ncontrol.endblock",
         "load.var 601\nload.int 2\ncompare.eq\njump.iffalse d\nload.int 9\nload.elem 601\ncontrol.return\n"
         "d: load.var 601\ncontrol.return"},
        {"more arguments than parameters", "load.var 601\ncall.argval\nload.int 4",
         "load.var 602\nload.var 601\narith.add\nstore.var 602\ncontrol.endblock",
         "load.var 601\ncontrol.return"},
        // Calls by name inside leaf routines run nested; a stop anywhere
        // undoes every call of the run, and a prepared call that was not
        // made leaves its frame entries behind.
        {"a nested call", "load.var 601",
         "load.int 1\ncall.begin\nload.var 601\ncall.argval\nload.string 1\ncall.libfunc\nload.var 602\n"
         "arith.add\nstore.var 602\ncontrol.endblock\n.strings ENG\n\"H\"",
         "load.int 1\ncall.begin\nload.var 601\ncall.argval\nload.string 1\ncall.libfunc\nload.int 1\n"
         "arith.add\ncontrol.return\n.strings ENG\n\"H\""},
        {"a nested procedure", "load.var 601",
         "load.int 1\ncall.begin\nload.var 601\ncall.argval\nload.string 1\ncall.proc\nload.var 602\n"
         "load.var 601\narith.add\nstore.var 602\ncontrol.endblock\n.strings ENG\n\"Q\"",
         "load.var 601\ncontrol.return"},
        {"recursion", "load.var 601", "load.var 602\nload.int 1\narith.add\nstore.var 602\ncontrol.endblock",
         "load.var 601\nload.int 1\ncompare.lt\njump.iffalse d\nload.int 0\ncontrol.return\n"
         "d: load.int 1\ncall.begin\nload.var 601\nload.int 1\narith.sub\ncall.argval\nload.string 1\n"
         "call.libfunc\nload.int 2\narith.add\ncontrol.return\n.strings ENG\n\"F\""},
        {"a stop at the bottom of a recursion", "load.var 601",
         "load.var 602\nload.int 1\narith.add\nstore.var 602\ncontrol.endblock",
         "load.var 601\nload.int 1\ncompare.lt\njump.iffalse d\nload.int 3\nload.int 2\narith.div\n"
         "control.return\nd: load.int 1\ncall.begin\nload.var 601\nload.int 1\narith.sub\ncall.argval\n"
         "load.string 1\ncall.libfunc\nload.int 2\narith.add\ncontrol.return\n.strings ENG\n\"F\""},
        {"a nested call, then a stop", "load.var 601",
         "load.var 602\nload.int 1\narith.add\nstore.var 602\ncontrol.endblock",
         "load.int 1\ncall.begin\nload.var 601\ncall.argval\nload.string 1\ncall.libfunc\nload.int 2\n"
         "arith.div\ncontrol.return\n.strings ENG\n\"H\""},
        {"a prepared call, then a stop", "load.var 601",
         "load.var 602\nload.int 1\narith.add\nstore.var 602\ncontrol.endblock",
         "load.int 1\ncall.begin\nload.var 601\nload.int 2\narith.div\ncall.argval\nload.string 1\n"
         "call.libfunc\ncontrol.return\n.strings ENG\n\"H\""},
        // G stores into a library variable: no leaf, and so neither is F.
        {"a call of no leaf", "load.var 601",
         "load.var 602\nload.int 1\narith.add\nstore.var 602\ncontrol.endblock",
         "load.int 1\ncall.begin\nload.var 601\ncall.argval\nload.string 1\ncall.libfunc\ncontrol.return\n"
         ".strings ENG\n\"G\""},
    };
    struct Outcome {
        std::string state;
        std::int32_t lookups = 0;
        std::int32_t hits = 0;
        std::int32_t blocks = 0;
        std::string order; // the code cache's modules, the current one first
    };
    // With R called before F in every pass, each call moves its routine up
    // in the code cache from below the slot under MAIN's; with F alone, F
    // stays in that slot.
    const auto outcome = [](std::string_view argument, const std::string& procedure,
                            const std::string& function, bool withProcedure = true,
                            const std::string& helpers = "") {
        const std::string procedureCall =
            withProcedure ? "load.int 2\ncall.begin\n" + std::string(argument) +
                                "\ncall.argval\nload.ref 602\ncall.argref\nload.string 1\ncall.proc"
                          : "";
        Machine m(R"(
.module T P MAIN
.frame 3
s:      .literal "abc"
        load.string 2
        call.uselib
        load.int 1              ; G(40) sets library variable 1
        call.begin
        load.int 40
        call.argval
        load.string 4
        call.libfunc
        store.drop
        load.int 100
        store.var 3
        load.int 7              ; MAIN's variable 1, not the library's
        store.var 1
        load.int 0
        store.var 602
        load.int 0
        store.var 601
again:  )" + procedureCall +
                  R"(
        load.int 1              ; total := total + F(arg)
        call.begin
        )" + std::string(argument) +
                  R"(
        call.argval
        load.string 3
        call.libfunc
        load.var 602
        arith.add
        store.var 602
        load.var 601
        load.int 1
        arith.add
        store.var 601
        load.var 601
        load.int 4
        compare.lt
        jump.iftrue again
        control.endblock
.strings ENG
        "R" "LIB" "F" "G"
.module T P R
.params 2
.frame 3
s:      .literal "abc"
)" + procedure + R"(
.module T LIB F
.kind function
.params 1
.frame 2
s:      .literal "abc"
)" + function + R"(
.module T LIB G
.kind function
.params 1
.frame 1
        load.var 601
        store.var 1
        load.int 0
        control.return
.module T LIB H
.kind function
.params 1
.frame 1
)" + helpers + R"(
        load.var 601
        load.int 100
        arith.add
        control.return
.module T P Q
.params 1
.frame 1
)" + helpers + R"(
        load.var 601
        load.int 1
        arith.add
        store.var 601
        control.endblock
)");
        EXPECT_EQ(m.loadError(), "");
        m.run();
        EXPECT_TRUE(m.heapSound());
        std::string order;
        const CodeCache& cache = m.rc.codeCache;
        for (std::int32_t k = cache.slotCapacity; k > cache.slotCapacity - cache.slotsUsed; --k) {
            const Name18 module = d61slot(cache, k).module;
            order += std::string(module.data(), module.size()).substr(0, 1);
        }
        return Outcome{.state = m.variable(601) + " " + m.variable(602) + " " + m.variable(3) + " [" +
                                m.stack() + "] " + std::to_string(m.messageNumber()) + " " + m.message(),
                       .lookups = m.ec.cacheLookups,
                       .hits = m.ec.cacheHits,
                       .blocks = m.blocksInUse(),
                       .order = order};
    };
    const std::string plain = "jump.null\nstore.drop\n";
    for (const auto& c : cases) {
        for (const bool withProcedure : {true, false}) {
            const Outcome leaf = outcome(c.argument, c.procedure, c.function, withProcedure);
            const Outcome handled =
                outcome(c.argument, plain + c.procedure, plain + c.function, withProcedure, plain);
            EXPECT_EQ(leaf.state, handled.state) << c.name << withProcedure;
            EXPECT_EQ(leaf.lookups, handled.lookups) << c.name << withProcedure;
            EXPECT_EQ(leaf.hits, handled.hits) << c.name << withProcedure;
            EXPECT_EQ(leaf.blocks, handled.blocks) << c.name << withProcedure;
            EXPECT_EQ(leaf.order, handled.order) << c.name << withProcedure;
        }
    }
    // The straight bodies, worked out: over k = 0 to 3 total becomes
    // 0 + 0 + 1, 1 + 1 + 3, 5 + 2 + 5 and 12 + 3 + 7.
    EXPECT_EQ(outcome(cases[0].argument, cases[0].procedure, cases[0].function).state,
              "int:4 int:22 int:100 [] 0 ");
}

// A routine whose loop runs in the fast run alone (its body is too long for
// a trace) sees the interrupt at its jump back: the program ends there with
// the interrupt's message, the call's frame released.
TEST(Calls, ARoutineInterruptedInTheFastRunEndsTheProgramThere)
{
    std::string body = "l: ";
    for (int i = 0; i < 40; ++i) body += "load.int " + std::to_string(i) + "\nstore.var 601\n";
    body += "jump.go l\ncontrol.endblock\n";
    Machine m(R"(
.module T P MAIN
.frame 2
        load.int 1
        call.begin
        load.ref 601
        call.argref
        load.string 1
        call.proc
        load.int 5
        store.var 602
        control.endblock
.strings ENG
        "R"
.module T P R
.params 1
.frame 1
)" + body);
    ASSERT_EQ(m.loadError(), "");
    m.runInterrupted();
    EXPECT_EQ(m.messageNumber(), msg::kInterrupted);
    EXPECT_EQ(m.variable(602), "null");
    EXPECT_TRUE(m.heapSound());
}

} // namespace
