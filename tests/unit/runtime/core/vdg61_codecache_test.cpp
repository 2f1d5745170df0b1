// The code cache: placement, newest-first search, making a module current,
// growth and clearing of the area, removal, reload after a language change
// and the kind check. A fake catalog stands in for the catalog loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "message_numbers.h"
#include "rt.h"
#include "run_fixture.h"
#include "vdg61_codecache.h"

namespace {

using runtest::name18;

// Makes RtAlloc refuse every request while it lives.
struct NoMoreMemory {
    // The environment belongs to the whole process, so the guard must live in a block of its own:
    // allocations made while it stands, in whatever part of the test, are refused.
    NoMoreMemory() { setenv("TALMA_ALLOC_CAP", "1", 1); }
    ~NoMoreMemory() { unsetenv("TALMA_ALLOC_CAP"); }
};

// What the fake catalog knows of a module: the unpadded code bytes and the header that the loader
// hands back.
struct CatalogModule {
    std::vector<std::uint8_t> code;
    ModuleHeader header;
};

// Global because the loader is reached through a plain function pointer and cannot see the
// fixture. SetUp empties it for each test.
std::map<std::string, CatalogModule> gCatalog;
// Counts calls of fakeLoader, including those that find no module, so tests can tell a cache hit
// from a load.
int gLoads = 0;

// An all-blank name gives the empty string, because npos + 1 wraps to 0.
std::string trimmed(const Name18& name)
{
    std::string s(name.begin(), name.end());
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Answers 100 for a module that gCatalog does not hold. Otherwise it reserves room, copies the
// code there and returns header, position and padded length. It fills no slot; the module enters
// the directory after the loader has returned to d61locateorload.
void fakeLoader(const ModuleKey& key, const Name18&, ExecContext& ec, CodeCache& cache,
                const std::array<char, 4>&, ModuleHeader& header, std::int32_t& position,
                std::int32_t& length, std::int16_t& status)
{
    ++gLoads;
    const auto it = gCatalog.find(trimmed(key.module));
    if (it == gCatalog.end()) {
        status = 100;
        return;
    }
    const CatalogModule& m = it->second;
    // Rounded up to a multiple of 8: 1001 bytes take 1008, while 1000 stay 1000.
    length = static_cast<std::int32_t>((m.code.size() + 7) / 8 * 8);
    d61reserve(ec, length, cache, position, status);
    if (status != 0) return;
    // Worked out after the reserve, which may have replaced the area by a larger one. Positions
    // count from 1, so position 1 is the first byte.
    auto* at = reinterpret_cast<std::uint8_t*>(cache.area) + position - 1;
    // Zeroes the whole length first, so the padding behind the code has a known content.
    std::fill_n(at, length, 0);
    std::copy(m.code.begin(), m.code.end(), at);
    header = m.header;
}

// Sets nothing but the status, as a load that broke off would; position, length and header keep
// the caller's values.
void failingLoader(const ModuleKey&, const Name18&, ExecContext&, CodeCache&, const std::array<char, 4>&,
                   ModuleHeader&, std::int32_t&, std::int32_t&, std::int16_t& status)
{
    status = -8000;
}

// Reports success without a module, so the caller has to look at the header and not at the status
// alone.
void emptyLoader(const ModuleKey&, const Name18&, ExecContext&, CodeCache&, const std::array<char, 4>&,
                 ModuleHeader& header, std::int32_t& position, std::int32_t& length, std::int16_t& status)
{
    header = ModuleHeader{}; // format byte 0: no module
    position = 1;
    length = 0;
    status = 0;
}

// Owner and program are the same throughout, so the tests' modules differ by their module name
// alone.
ModuleKey key(const char* module)
{
    ModuleKey k;
    k.owner = name18("OWNER");
    k.program = name18("PROG");
    k.module = name18(module);
    return k;
}

// The expected values in the tests come from here: 2 parameters, a frame of 6, and an instruction
// pointer 11 above the code base, one more than the entry offset 10. A language count above 0
// marks a module with string tables.
ModuleHeader header(std::int32_t codeLength, bool stringTable, std::uint8_t kind = kKindProcedure)
{
    ModuleHeader h;
    h.codeLength = codeLength;
    h.format = kModuleFormat;
    h.paramCount = 2;
    h.frameSize = 6;
    h.entryOffset = 10;
    h.routineKind = kind;
    h.languageCount = stringTable ? 1 : 0;
    return h;
}

class CodeCacheTest : public runtest::RunFixture {
protected:
    CodeCache& cache = rc.codeCache;

    void SetUp() override
    {
        RunFixture::SetUp();
        gCatalog.clear();
        gLoads = 0;
        // The loader is a global pointer, so TearDown has to put the real one back for whatever
        // runs next in this process.
        d61catalogloader = &fakeLoader;
        ASSERT_TRUE(d61initcache(cache, nullptr, 32000));
    }

    void TearDown() override
    {
        d61catalogloader = &d91getcode;
        // The test may have let the area grow, so the pointer is taken from the cache as it stands
        // now.
        RtFree(cache.area);
        RunFixture::TearDown();
    }

    // Places a module whose code bytes all hold `fill`, the way a loader does.
    std::int32_t place(const char* module, std::int32_t length, std::uint8_t fill, bool stringTable = false)
    {
        // Reserves room, writes the code, fills the next free slot and makes it current, which
        // moves the slot to the top. Returns the code position, which later tests use as the
        // module's identity.
        std::int32_t position = 0;
        std::int16_t status = 0;
        d61reserve(ec, length, cache, position, status);
        EXPECT_EQ(status, 0);
        std::fill_n(reinterpret_cast<std::uint8_t*>(cache.area) + position - 1, length, fill);
        // Slots are used from the highest index downwards: with 363 slots and two in use, 363 and
        // 362 are taken and 361 is the next free one.
        const std::int32_t index = cache.slotCapacity - cache.slotsUsed;
        d61fillslot(cache, ec, rc, key(module), header(length, stringTable), position, index, length);
        std::int32_t params = 0, frame = 0;
        d61makecurrent(key(module), index, rc, params, frame, cache);
        return position;
    }

    // Makes the slot of a module the cache holds current, as a call does.
    void makeCurrent(const char* module)
    {
        // Goes through d61findslot, so each call also raises the lookup and hit counters in ec.
        // Tests that check those counters have to allow for it.
        std::int32_t index = 0;
        ASSERT_TRUE(d61findslot(ec, key(module), cache, index));
        std::int32_t params = 0, frame = 0;
        d61makecurrent(key(module), index, rc, params, frame, cache);
    }

    // Reads the module names from the top slot down, so the current module comes first: after
    // placing A, B and C the result is "CBA".
    std::string order() const
    {
        std::string names;
        for (std::int32_t k = cache.slotCapacity; k > cache.slotCapacity - cache.slotsUsed; --k) {
            names += trimmed(d61slot(cache, k).module);
        }
        return names;
    }

    // True if the module has a slot and its whole code holds the fill byte; false if no slot bears
    // the name. The slot's length includes padding, so a module loaded through fakeLoader must
    // have a length divisible by 8, or the zeroes at its end fail the check.
    bool codeHolds(const char* module, std::uint8_t fill) const
    {
        for (std::int32_t k = cache.slotCapacity; k > cache.slotCapacity - cache.slotsUsed; --k) {
            const CodeSlot slot = d61slot(cache, k);
            if (trimmed(slot.module) != module) continue;
            const auto* at = reinterpret_cast<const std::uint8_t*>(cache.area) + slot.codePosition - 1;
            return std::all_of(at, at + slot.codeLength, [&](std::uint8_t b) { return b == fill; });
        }
        return false;
    }

    // Locates the module or has it loaded, and returns the status. Parameter count and frame size
    // are dropped; a test that needs them calls d61locateorload itself.
    std::int16_t locate(const char* module)
    {
        std::int32_t params = 0, frame = 0;
        std::int16_t status = 0;
        d61locateorload(key(module), ec, rc, cache, params, frame, status);
        return status;
    }
};

TEST_F(CodeCacheTest, TheDirectoryCoversWholeSlots)
{
    // A slot takes 88 bytes: 32000 / 88 is 363 whole slots, and 363 * 88 = 31944. The 56 bytes
    // left over are not used. The area counts 15972 words of two bytes.
    EXPECT_EQ(cache.areaSize, 31944);
    EXPECT_EQ(cache.slotCapacity, 363);
    EXPECT_EQ(cache.areaWords, 15972);
    EXPECT_EQ(cache.slotsUsed, 0);
}

TEST_F(CodeCacheTest, MakingAModuleCurrentMovesOnlyItsSlot)
{
    place("A", 800, 1);
    place("B", 400, 2);
    place("C", 240, 3);
    EXPECT_EQ(order(), "CBA");
    std::int32_t params = 0, frame = 0;
    // C is on top already, so the order stays, but the run context is still set from its slot.
    d61makecurrent(key("C"), cache.slotCapacity, rc, params, frame, cache);
    EXPECT_EQ(order(), "CBA");
    EXPECT_EQ(rc.codeBase, 1200 / 2); // C lies at position 1201
    EXPECT_EQ(rc.stringBase, 1200);
    // The entry offset 10 and 1 give 11, and the code base is 600 words.
    EXPECT_EQ(rc.ip, 11 + 600);
    EXPECT_EQ(params, 2);
    EXPECT_EQ(frame, 6);

    // A lies two below the top. It moves up, and C and B each go one down without changing their
    // order.
    d61makecurrent(key("A"), cache.slotCapacity - 2, rc, params, frame, cache);
    EXPECT_EQ(order(), "ACB");
    EXPECT_EQ(rc.codeBase, 0);
    EXPECT_EQ(rc.ip, 11);
    std::int32_t index = 0;
    EXPECT_TRUE(d61findslot(ec, key("B"), cache, index));
    EXPECT_EQ(index, cache.slotCapacity - 2);
    EXPECT_FALSE(d61findslot(ec, key("D"), cache, index));
    // The search for D counts as a lookup but not as a hit.
    EXPECT_EQ(ec.cacheLookups, 2);
    EXPECT_EQ(ec.cacheHits, 1);
}

// A module is made current by its code position while the generation holds:
// at the top, one below it (a call's return) or deeper; an unknown position
// or another generation finds nothing and changes nothing.
TEST_F(CodeCacheTest, MakingCurrentByCodePosition)
{
    const std::int32_t a = place("A", 800, 1);
    place("B", 400, 2);
    const std::int32_t c = place("C", 240, 3);
    const std::int32_t d = place("D", 120, 4);
    // The cases below compare against this value; none of the moves may change it.
    const std::uint32_t generation = cache.generation;
    std::int32_t params = 0, frame = 0;
    struct Case {
        std::int32_t position;
        std::uint32_t generation;
        bool found;
        const char* order;
    };
    // Each case starts from the order the one before it left. Position a + 1 lies inside A's code
    // but is not its start, so it finds nothing.
    const Case cases[] = {
        {d, generation, true, "DCBA"},      {c, generation, true, "CDBA"},
        {d, generation, true, "DCBA"},      {a, generation, true, "ADCB"},
        {a + 1, generation, false, "ADCB"}, {0, generation, false, "ADCB"},
        {c, generation + 1, false, "ADCB"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.position) + " " + k.order);
        const std::int32_t hits = ec.cacheHits;
        // A value no module has, so a refused call that still wrote the code base would show.
        rc.codeBase = -1;
        EXPECT_EQ(d61makecurrentat(ec, rc, cache, k.generation, k.position, params, frame), k.found);
        EXPECT_EQ(order(), k.order);
        EXPECT_EQ(ec.cacheHits, hits + (k.found ? 1 : 0));
        if (k.found) {
            // Positions are odd, so the integer division gives the word base: position 1201 gives
            // 600.
            EXPECT_EQ(rc.codeBase, k.position / 2);
            EXPECT_EQ(rc.stringBase, k.position - 1);
            EXPECT_EQ(rc.ip, 11 + k.position / 2);
            EXPECT_EQ(params, 2);
            EXPECT_EQ(frame, 6);
        } else {
            EXPECT_EQ(rc.codeBase, -1);
        }
    }
    EXPECT_EQ(cache.generation, generation);
}

// The search below the two top slots finds only the modules there, each
// made current and counted; the two top ones are left to the caller.
TEST_F(CodeCacheTest, MakingCurrentBelowTheTwoTopSlots)
{
    const std::int32_t a = place("A", 800, 1);
    const std::int32_t b = place("B", 400, 2);
    const std::int32_t c = place("C", 240, 3);
    const std::int32_t d = place("D", 120, 4);
    std::int32_t params = 0, frame = 0;
    struct Case {
        std::int32_t position;
        bool found;
        const char* order;
    };
    // The cases build on each other. D and C are the two top slots of "DCBA" and are refused. A
    // comes up from the bottom, then B. By then A stands second, so the same position that was
    // found before is refused.
    const Case cases[] = {
        {d, false, "DCBA"}, {c, false, "DCBA"}, {a, true, "ADCB"}, {b, true, "BADC"}, {a, false, "BADC"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.position) + " " + k.order);
        const std::int32_t hits = ec.cacheHits;
        rc.codeBase = -1;
        EXPECT_EQ(d61makedeepercurrent(ec, rc, cache, k.position, params, frame), k.found);
        EXPECT_EQ(order(), k.order);
        EXPECT_EQ(ec.cacheHits, hits + (k.found ? 1 : 0));
        // A refused call must leave the -1 in place.
        EXPECT_EQ(rc.codeBase, k.found ? k.position / 2 : -1);
    }
}

// Moving a slot to the top, by exchanging the two top slots or by moving the
// slots above it down, keeps every byte of every slot.
TEST_F(CodeCacheTest, MovingSlotsKeepsTheirBytes)
{
    for (const char* module : {"A", "B", "C", "D"}) place(module, 120, 1);
    const auto bytesOf = [&](std::int32_t k) {
        const auto bytes = d61slotbytes(cache, k);
        return std::vector<std::byte>(bytes.begin(), bytes.end());
    };
    // Keyed by module name, because the slot index of a module changes with each move.
    std::map<std::string, std::vector<std::byte>> before;
    for (std::int32_t k = cache.slotCapacity; k > cache.slotCapacity - 4; --k) {
        before[trimmed(d61slot(cache, k).module)] = bytesOf(k);
    }
    std::int32_t params = 0, frame = 0;
    // From "DCBA" the steps give "CDBA", "ACDB", "CADB" and "DCAB"; the last, 0, picks the top
    // slot and moves nothing. Both kinds of move occur, with exchanged top slots before a deeper
    // one is moved.
    for (const std::int32_t below : {1, 3, 1, 2, 0}) {
        SCOPED_TRACE(below);
        // The index chooses the slot. The key matches no module, so the comparison below would
        // fail if it were written into the slot.
        d61makecurrent(key("?"), cache.slotCapacity - below, rc, params, frame, cache);
        for (std::int32_t k = cache.slotCapacity; k > cache.slotCapacity - 4; --k) {
            EXPECT_EQ(bytesOf(k), before[trimmed(d61slot(cache, k).module)]);
        }
    }
    EXPECT_EQ(order(), "DCAB");
}

// A slot deeper than the two top ones made current while they stand
// exchanged: it goes to the top, the slots above it one down, the two top
// ones in their own order.
TEST_F(CodeCacheTest, ADeepSlotMadeCurrentOverExchangedTopSlots)
{
    // Different lengths and fill bytes, so a slot that ended up with another module's position or
    // length fails codeHolds.
    place("A", 800, 1);
    place("B", 400, 2);
    place("C", 240, 3);
    place("D", 120, 4);
    place("E", 80, 5);
    makeCurrent("D");
    ASSERT_TRUE(cache.topPairExchanged);
    ASSERT_EQ(order(), "DECBA");
    // From "DECBA", B gives "BDECA" and then D "DBECA", exchanged again. A now comes up over that
    // pair and gives "ADBEC", and B as the third one ends the run with "BADEC".
    for (const char* step : {"B", "A"}) {
        makeCurrent(step);
        EXPECT_FALSE(cache.topPairExchanged);
        makeCurrent(step[0] == 'B' ? "D" : "B");
    }
    EXPECT_EQ(order(), "BADEC");
    for (const char* module : {"A", "B", "C", "D", "E"}) {
        const std::uint8_t fill = static_cast<std::uint8_t>(module[0] - 'A' + 1);
        EXPECT_TRUE(codeHolds(module, fill)) << module;
        std::int32_t index = 0;
        EXPECT_TRUE(d61findslot(ec, key(module), cache, index)) << module;
        EXPECT_EQ(trimmed(d61slot(cache, index).module), module);
    }
    EXPECT_EQ(d61currentposition(cache), d61slot(cache, cache.slotCapacity).codePosition);
}

// The slot of a code position below the two top ones moves to the place
// below the top one, where a call of its code and the return would leave
// it, with the two top slots exchanged or not; the current module stays.
// A position the top slots hold, no slot holds, or of another generation
// changes nothing.
TEST_F(CodeCacheTest, ASlotMadeSecondStandsWhereACallAndItsReturnLeaveIt)
{
    struct Case {
        bool exchanged;
        const char* module; // made second
        bool moved;
        const char* order;
    };
    // Starts from "EDCBA", or from "DECBA" when exchanged. The top module stays first and the
    // chosen one goes behind it: with C, "ECDBA". D is one of the two top slots either way, so it
    // is refused.
    const Case cases[] = {
        {false, "C", true, "ECDBA"}, {false, "A", true, "EADCB"},  {true, "B", true, "DBECA"},
        {true, "A", true, "DAECB"},  {false, "D", false, "EDCBA"}, {true, "D", false, "DECBA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + (c.exchanged ? " exchanged" : ""));
        // Emptied for each case, so the five modules lie at the same positions again: 1, 81, 201,
        // 361 and 561.
        d61clearcache(cache);
        std::int32_t positions[5] = {};
        for (int k = 0; k < 5; ++k) {
            const std::string module(1, static_cast<char>('A' + k));
            positions[k] = place(module.c_str(), 80 + 40 * k, static_cast<std::uint8_t>(k + 1));
        }
        if (c.exchanged) makeCurrent("D");
        ASSERT_EQ(cache.topPairExchanged, c.exchanged);
        const std::int32_t position = positions[c.module[0] - 'A'];
        EXPECT_EQ(d61makesecondat(cache, cache.generation, position), c.moved);
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(d61currentposition(cache), d61slot(cache, cache.slotCapacity).codePosition);
        for (int k = 0; k < 5; ++k) {
            const std::string module(1, static_cast<char>('A' + k));
            EXPECT_TRUE(codeHolds(module.c_str(), static_cast<std::uint8_t>(k + 1))) << module;
        }
    }
    // Position 1 is A's, so the wrong generation alone causes the refusal. In the next line the
    // generation is right and no slot has the position.
    EXPECT_FALSE(d61makesecondat(cache, cache.generation + 1, 1));
    EXPECT_FALSE(d61makesecondat(cache, cache.generation, 99999));
}

// A call or a return exchanges the two top slots by a note alone; every
// read sees the new order, and every change that moves slots starts from it.
TEST_F(CodeCacheTest, ExchangedTopSlotsKeepTheirOrderThroughEveryChange)
{
    const auto remove = [&](const char* module) { d61removebykey(ec, cache, key(module)); };
    struct Case {
        const char* what;
        std::function<void()> step;
        const char* order;
    };
    // Each step starts from "BCA", where B and C stand exchanged by the note alone. A step that
    // moved slots without regard to the note would work from "CBA" and leave another order.
    const Case cases[] = {
        {"nothing", [] {}, "BCA"},
        {"exchange back", [&] { makeCurrent("C"); }, "CBA"},
        {"make the lowest current", [&] { makeCurrent("A"); }, "ABC"},
        {"place", [&] { place("D", 120, 4); }, "DBCA"},
        {"remove below", [&] { remove("C"); }, "BA"},
        {"remove the current one", [&] { remove("B"); }, "CA"},
        {"grow",
         [&] {
             std::int32_t position = 0;
             std::int16_t status = 0;
             // 40000 bytes are more than the whole area of 31944, so the reserve has to grow it
             // and move the directory.
             d61reserve(ec, 40000, cache, position, status);
         },
         "BCA"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The steps change the cache, so each case builds the exchanged state anew.
        d61clearcache(cache);
        place("A", 800, 1);
        place("B", 400, 2);
        place("C", 240, 3);
        makeCurrent("B");
        ASSERT_TRUE(cache.topPairExchanged);
        k.step();
        EXPECT_EQ(order(), k.order);
        const CodeSlot top = d61slot(cache, cache.slotCapacity);
        EXPECT_EQ(d61currentposition(cache), top.codePosition);
        for (const char* module : {"A", "B", "C", "D"}) {
            // Modules that the step removed or never placed are not looked for.
            if (std::string(k.order).find(module) == std::string::npos) continue;
            const std::uint8_t fill = static_cast<std::uint8_t>(module[0] - 'A' + 1);
            EXPECT_TRUE(codeHolds(module, fill)) << module;
            std::int32_t index = 0;
            EXPECT_TRUE(d61findslot(ec, key(module), cache, index)) << module;
            EXPECT_EQ(trimmed(d61slot(cache, index).module), module);
        }
    }
}

// What the interpreter keeps about a module's code holds while the cache's
// generation stays: making modules current (a call and its return swap the
// two top slots) keeps it; placing, removing, growing and clearing change it.
TEST_F(CodeCacheTest, TheGenerationChangesWithTheCodeAndNotWithTheCurrentModule)
{
    place("A", 800, 1);
    place("B", 400, 2);
    std::uint32_t generation = cache.generation;
    std::int32_t params = 0, frame = 0;
    for (int k = 0; k < 3; ++k) {
        // After each exchange the other module stands one below the top, so the same index serves
        // both calls.
        d61makecurrent(key("A"), cache.slotCapacity - 1, rc, params, frame, cache);
        EXPECT_EQ(order(), "AB");
        EXPECT_EQ(rc.codeBase, 0);
        d61makecurrent(key("B"), cache.slotCapacity - 1, rc, params, frame, cache);
        EXPECT_EQ(order(), "BA");
        // B follows A's 800 bytes at position 801, which is word 400.
        EXPECT_EQ(rc.codeBase, 400);
    }
    EXPECT_TRUE(codeHolds("A", 1));
    EXPECT_TRUE(codeHolds("B", 2));
    EXPECT_EQ(cache.generation, generation);

    // Takes over the new generation after each step, so that a step which leaves it alone is
    // caught even though an earlier one changed it.
    const auto changes = [&](const char* what, auto&& step) {
        step();
        EXPECT_NE(cache.generation, generation) << what;
        generation = cache.generation;
    };
    changes("place", [&] { place("C", 240, 3); });
    changes("remove", [&] { d61removebykey(ec, cache, key("A")); });
    changes("grow", [&] {
        std::int32_t position = 0;
        std::int16_t status = 0;
        d61reserve(ec, 40000, cache, position, status);
        EXPECT_EQ(status, 0);
    });
    changes("clear", [&] { d61clearcache(cache); });
}

TEST_F(CodeCacheTest, AFullAreaGrowsByItsOwnSize)
{
    // One slot of 88 bytes and 31856 bytes of code fill the area to the last byte.
    place("BIG", 31944 - 88, 7); // exactly full
    std::int32_t position = 0;
    std::int16_t status = 0;
    d61reserve(ec, 1000, cache, position, status);
    EXPECT_EQ(status, 0);
    // Directly behind BIG's code, which kept its place at the start of the area.
    EXPECT_EQ(position, 31857);
    // Twice 31944 is 63888; 65536 bytes hold 744 slots of 88, which makes 65472.
    EXPECT_EQ(cache.areaSize, 65472); // 63,888 asked for as 65,536, in whole slots
    EXPECT_EQ(cache.slotCapacity, 744);
    EXPECT_EQ(order(), "BIG");
    // The directory stands at the end of the area, so BIG's slot moved from index 363 to 744 while
    // its code stayed at 1.
    EXPECT_EQ(d61slot(cache, 744).codePosition, 1);
    EXPECT_TRUE(codeHolds("BIG", 7));
}

TEST_F(CodeCacheTest, WhenTheAreaCannotGrowTheCacheIsClearedOrTheLoadRefused)
{
    // 31000 bytes of code and two slots of 88 leave 768 bytes free.
    place("A", 20000, 1);
    place("B", 11000, 2);
    std::int32_t position = 0;
    std::int16_t status = 0;
    {
        NoMoreMemory refuse;
        d61reserve(ec, 40000, cache, position, status); // not even the empty area holds it
        EXPECT_EQ(status, msg::kCodeAreaFull);
        EXPECT_EQ(position, -1);
        // A request that clearing could not satisfy leaves the cached modules in place.
        EXPECT_EQ(cache.slotsUsed, 2);

        // 5000 bytes do not fit into the 768 left but do fit into an empty area, so the cache
        // gives up A and B and starts again at position 1.
        d61reserve(ec, 5000, cache, position, status);
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(cache.slotsUsed, 0);
    EXPECT_EQ(cache.codeBytesUsed, 0);
    EXPECT_EQ(cache.areaSize, 31944);
}

TEST_F(CodeCacheTest, RemovingAModuleClosesItsCodeAndItsSlot)
{
    place("A", 800, 1);
    place("B", 400, 2);
    place("C", 240, 3);
    std::int32_t index = 0;
    ASSERT_TRUE(d61findslot(ec, key("A"), cache, index));
    d61removeslot(ec, cache, index, true);
    EXPECT_EQ(order(), "CB");
    // B's 400 and C's 240 bytes remain. Both moved down by A's 800, B from 801 to 1 and C from
    // 1201 to 401.
    EXPECT_EQ(cache.codeBytesUsed, 640);
    std::int32_t b = 0, c = 0;
    d61findslot(ec, key("B"), cache, b);
    d61findslot(ec, key("C"), cache, c);
    EXPECT_EQ(d61slot(cache, b).codePosition, 1);
    EXPECT_EQ(d61slot(cache, c).codePosition, 401);
    EXPECT_TRUE(codeHolds("B", 2));
    EXPECT_TRUE(codeHolds("C", 3));
    EXPECT_EQ(ec.cacheRemovals, 1);

    d61removebykey(ec, cache, key("C")); // the current one
    EXPECT_EQ(order(), "B");
    d61removebykey(ec, cache, key("X"));
    EXPECT_EQ(order(), "B");
    // Removing a module the cache does not hold changes nothing and is not counted.
    EXPECT_EQ(ec.cacheRemovals, 2);
}

TEST_F(CodeCacheTest, LocatingFindsLoadsOrReports)
{
    gCatalog["MAIN"] = {std::vector<std::uint8_t>(1001, 9), header(1001, false, kKindFunction)};
    EXPECT_EQ(locate("MAIN"), 0);
    EXPECT_EQ(gLoads, 1);
    EXPECT_EQ(order(), "MAIN");
    EXPECT_EQ(d61slot(cache, cache.slotCapacity).codeLength, 1008); // padded to 8
    EXPECT_EQ(rc.ip, rc.codeBase + 11);
    EXPECT_EQ(d61checkkind(cache, kKindFunction), 0);

    EXPECT_EQ(locate("MAIN"), 0); // a hit loads nothing
    EXPECT_EQ(gLoads, 1);
    EXPECT_EQ(ec.cacheHits, 1);

    EXPECT_EQ(locate("NONE"), 100); // not in the catalog
    EXPECT_EQ(ec.errorFlag, 0);
    ec.noCatalogLoad = 1;
    // The module is in the catalog, so the 100 below comes from the flag; the load count shows
    // that the loader was not even called.
    gCatalog["OTHER"] = gCatalog["MAIN"];
    EXPECT_EQ(locate("OTHER"), 100);
    EXPECT_EQ(gLoads, 2);
    ec.noCatalogLoad = 0;

    d61catalogloader = &emptyLoader;
    std::int32_t params = 0, frame = 0;
    std::int16_t status = 0;
    // Called directly because the test needs the parameter count and the frame size. The status is
    // 0 although no module came, so the -1 in both and the message are what tell the caller.
    d61locateorload(key("EMPTY"), ec, rc, cache, params, frame, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(params, -1);
    EXPECT_EQ(frame, -1);
    EXPECT_EQ(ec.messageNumber, msg::kInvalidObject);

    // Cleared so that the failing load below starts without a pending error.
    ec.errorFlag = 0;
    d61catalogloader = &failingLoader;
    // A database error passes through as the status and sets a message as well, unlike 100, which
    // leaves the error flag at 0.
    EXPECT_EQ(locate("ANY"), -8000);
    EXPECT_EQ(ec.messageNumber, msg::kInternalDbError);

    ec.sessionResetSeen = 1;
    std::int16_t ignored = 0;
    EXPECT_TRUE(d61locateorload(key("MAIN"), ec, rc, cache, params, frame, ignored));
    EXPECT_EQ(rc.pendingWhenever, 5);
}

TEST_F(CodeCacheTest, ALanguageChangeReloadsTheModulesWithStringTables)
{
    gCatalog["X"] = {std::vector<std::uint8_t>(600, 4), header(600, true)};
    // Z lies at 1, Y at 305 and X at 705. Z and X have string tables, Y has none.
    place("Z", 304, 6, true);
    place("Y", 400, 5);
    ASSERT_EQ(locate("X"), 0);
    // Set by hand, as the reload has to know which module is running. The pointer 57 into its code
    // stands for a run in progress.
    rc.currentModule = key("X");
    rc.ip = rc.codeBase + 57;
    ASSERT_EQ(gLoads, 1);

    std::int16_t status = 0;
    d61reloadcurrent(ec, rc, cache, status);
    EXPECT_EQ(status, 0);
    // X alone is loaded again. Z is dropped too but is not the current module, so it waits for its
    // next call.
    EXPECT_EQ(gLoads, 2);
    EXPECT_EQ(order(), "XY");
    // Y's 400 bytes put X at position 401, which is word 200.
    EXPECT_EQ(rc.codeBase, 400 / 2); // Y moved to the bottom, X right behind it
    EXPECT_EQ(rc.ip, rc.codeBase + 57);
    EXPECT_TRUE(codeHolds("X", 4));
    EXPECT_TRUE(codeHolds("Y", 5));
    EXPECT_EQ(ec.cacheRemovals, 2);
}

TEST_F(CodeCacheTest, ACallerEvictedByItsCalleeIsLoadedAgain)
{
    // SetUp's area is freed first, because d61initcache puts a new, smaller one in its place.
    RtFree(cache.area);
    ASSERT_TRUE(d61initcache(cache, nullptr, 2000)); // 1,936 bytes
    // With a slot each, the caller takes 1088 of the 1936 bytes and leaves 848, while the callee
    // needs 888, so the two never fit together.
    gCatalog["CALLER"] = {std::vector<std::uint8_t>(1000, 1), header(1000, false)};
    gCatalog["CALLEE"] = {std::vector<std::uint8_t>(800, 2), header(800, false)};
    ASSERT_EQ(locate("CALLER"), 0);
    {
        NoMoreMemory refuse;
        ASSERT_EQ(locate("CALLEE"), 0); // no room and no growth: the cache is cleared
        EXPECT_EQ(order(), "CALLEE");
        EXPECT_EQ(locate("CALLER"), 0); // the return locates the caller again
    }
    EXPECT_EQ(order(), "CALLER");
    // The caller, the callee and the caller once more.
    EXPECT_EQ(gLoads, 3);
    EXPECT_TRUE(codeHolds("CALLER", 1));
    EXPECT_EQ(rc.codeBase, 0); // at the bottom again, where the callee was
}

TEST(CodeCacheKinds, CheckKindMessages)
{
    // Runs without the fixture, so it makes a small cache of its own, ten slots of 88 bytes, and
    // fills the top slot directly; the check reads the current module's kind there.
    CodeCache cache;
    ASSERT_TRUE(d61initcache(cache, nullptr, 880));
    ExecContext ec;
    RunContext rc;
    ModuleHeader h;
    h.routineKind = kKindProcedure;
    d61fillslot(cache, ec, rc, ModuleKey{}, h, 1, cache.slotCapacity, 8);
    // The stored module is a procedure throughout. The message follows the kind that was expected,
    // and the matching kind gives 0.
    const std::pair<std::uint8_t, std::int16_t> cases[] = {{kKindProcedure, 0},    {kKindForm, 16052},
                                                           {kKindHelpForm, 16053}, {kKindFunction, 16051},
                                                           {kKindMenu, 16054},     {kKindSqlBlock, 16050}};
    for (const auto& [expected, message] : cases) {
        EXPECT_EQ(d61checkkind(cache, expected), message) << int(expected);
    }
    // No TearDown does it here. The loop uses EXPECT, so a wrong message does not skip this line.
    RtFree(cache.area);
}

} // namespace
