// The program-run harness (harness.h), built into the testkit library.
#include "harness.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "asm.h"
#include "rt.h"
#include "vdg60_programrun.h"
#include "vdg60_loop.h"
#include "vdg61_codecache.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vdg73_variables.h"
#include "vdg91_loader.h"
#include "vin02_commonstate.h"

namespace interp {

namespace {

// A short text keeps the blanks of blankName18 behind it, and a text longer than the field is cut
// to its size.
Name18 name18(std::string_view text)
{
    Name18 name = blankName18();
    std::memcpy(name.data(), text.data(), std::min(text.size(), name.size()));
    return name;
}

std::string hex(std::span<const unsigned char> bytes)
{
    std::string s;
    // Two digits and the terminating NUL: the byte 10 becomes "0A", so every byte takes exactly
    // two characters.
    char buffer[3];
    for (unsigned char b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", b);
        s += buffer;
    }
    return s;
}

} // namespace

// Nothing is thrown for a failed step: its reason goes into loadError_ and the constructor returns
// early. run() then refuses to start, so a caller can test loadError() or the result of run().
Machine::Machine(std::string_view source, RunOptions options)
{
    // A common state that already exists is shared, and only the machine that created one frees it
    // in its destructor.
    if (gCommonState == nullptr) {
        i02initstate(gCommonState);
        ownsState_ = true;
    }
    // The common state and the run context now hold addresses of this object's own members, so the
    // machine must stay where it is while they are in use.
    gCommonState->interruptFlag = &interruptByte;

    d60initexeccontext(ec);
    CallRecord call{};
    call.commitFlag = 1;
    call.noPrivilegeCheck = 1;
    d60initrun(ec, rc, call, blankName18());
    ec.noCatalogLoad = 1;
    rc.wheneverKinds = 0;
    rc.workValue1 = &work1;
    rc.workValue2 = &work2;

    if (!d61initcache(rc.codeCache, nullptr, options.codeSize)) {
        loadError_ = "no code area";
        return;
    }
    ec.codeCache = &rc.codeCache;
    HeapStatus status = HeapStatus::ok;
    d70create(rc, nullptr, options.dataSize, status);
    if (status != HeapStatus::ok) {
        loadError_ = "no work heap";
        return;
    }
    // Set only after the create succeeded, so that the destructor never destroys a heap that was
    // not made.
    heapCreated_ = true;

    const tasm::Result assembled = tasm::assemble(source, tasm::Options{options.byteOrder, options.ebcdic});
    // Gathers all assembler errors, one to a line, before giving up, so a bad source shows its
    // faults together.
    for (const tasm::Error& e : assembled.errors) {
        loadError_ += "line " + std::to_string(e.line) + ": " + e.reason + "\n";
    }
    if (!loadError_.empty()) return;
    const std::vector<std::uint8_t> file = tasm::codeFile(assembled);
    CodeFileHeader header;
    if (d91readfileheader(std::span(file).first(kCodeFileHeaderBytes), header) != 0) {
        loadError_ = "code file header unreadable";
        return;
    }
    startKey.owner = header.owner;
    startKey.program = header.program;
    startKey.module = header.module;
    // The header was read above, so the reader starts right behind it, at the first module record.
    std::int16_t loaded = 0;
    d61loadfromfile(ec, rc, rc.codeCache, d91memoryreader(std::span(file).subspan(kCodeFileHeaderBytes)),
                    header.moduleCount, false, loaded);
    if (loaded != 0) {
        loadError_ = "load status " + std::to_string(loaded);
    }
}

Machine::~Machine()
{
    if (heapCreated_) d70destroy(rc);
    if (rc.codeCache.area != nullptr) RtFree(rc.codeCache.area);
    // A shared common state can outlive this machine and must not keep a pointer to its interrupt
    // byte.
    if (gCommonState != nullptr) gCommonState->interruptFlag = nullptr;
    if (ownsState_) i02freestate(gCommonState);
}

bool Machine::run() { return run({}); }

bool Machine::runInterrupted()
{
    // Clears the mark of an earlier interrupted run, which would otherwise still be set when this
    // one starts.
    interruptByte = 0;
    std::thread stop([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        interruptByte = 1;
    });
    const bool ran = run();
    // The thread writes to this object, so it must end before the caller can destroy the machine.
    // A program that finishes early still waits out the 20 ms.
    stop.join();
    return ran;
}

// True means that the program was started and came back, not that it ended without error; result()
// tells that. An empty module name starts the module named in the code file header.
bool Machine::run(std::string_view module)
{
    auto refuse = [this](std::string reason) {
        // The first reason is kept, and since it stays in loadError_, every later run is refused
        // too.
        if (loadError_.empty()) loadError_ = std::move(reason);
        std::fprintf(stderr, "program not started: %s\n", loadError_.c_str());
        return false;
    };
    if (!loadError_.empty()) return refuse({});
    ModuleKey key = startKey;
    if (!module.empty()) key.module = name18(module);
    rc.currentModule = key;

    // The start marks and the program-variable array, as a program run sets
    // them up, then the module's frame.
    HeapStatus status = HeapStatus::ok;
    frameBase_ = rc.valueStack.top + 1;
    d70push(rc, d70makeint(0, status), rc.valueStack, status);
    d70push(rc, d70makeint(frameBase_, status), rc.frameStack, status);
    d70push(rc, kNullHandle, rc.frameStack, status);
    d70push(rc, d70alloc(rc, kProgramVariables, BlockType::array, status), rc.valueStack, status);
    if (status != HeapStatus::ok) return refuse("no room for the start frame");

    std::int32_t params = 0;
    std::int32_t frameSize = 0;
    std::int16_t located = 0;
    d61locateorload(key, ec, rc, rc.codeCache, params, frameSize, located);
    if (located != 0) return refuse("start module not found");
    // startKey has no kind from the file header, so it is filled in here once the module has been
    // located.
    rc.currentModule.kind = d61slot(rc.codeCache, rc.codeCache.slotCapacity).routineKind;
    // Drops the parameter count that the locate reported: no arguments were pushed for the start
    // module.
    params = 0;
    d70frameenter(rc, frameSize, params, status);
    if (status != HeapStatus::ok) return refuse("the frame cannot be opened");

    d60execstatements(ec, rc, rc.codeCache);
    return true;
}

std::string Machine::message() const
{
    // Trailing blanks and NULs are padding of the fixed field; an all-blank message gives an empty
    // string.
    std::size_t n = ec.message.size();
    while (n > 0 && (ec.message[n - 1] == ' ' || ec.message[n - 1] == '\0')) --n;
    return {ec.message.data(), n};
}

std::int32_t Machine::result() const
{
    if (ec.errorFlag == 0) return 0;
    // The message number wins, and the code stands in when there is none.
    return ec.messageNumber != 0 ? ec.messageNumber : ec.code;
}

std::vector<std::string> Machine::stackValues() const
{
    std::vector<std::string> values;
    // Lists bottom first what lies above savedTop: with savedTop 4 and top 6, entries 5 and 6.
    for (std::int32_t k = rc.valueStack.savedTop + 1; k <= rc.valueStack.top; ++k) {
        values.push_back(describe(d70stackentry(rc, rc.valueStack, k)));
    }
    return values;
}

std::string Machine::stack() const
{
    std::string s;
    for (const std::string& v : stackValues()) {
        if (!s.empty()) s += ' ';
        s += v;
    }
    return s;
}

std::string Machine::slot(std::int32_t n) const
{
    if (frameBase_ < 0) return "no frame";
    return describe(d70stackentry(rc, rc.valueStack, rc.valueStack.frameBase + n));
}

std::string Machine::variable(std::int32_t n, std::int32_t index) const
{
    HeapStatus status = HeapStatus::ok;
    const Handle h = d73resolve(rc, n, index, status);
    if (status != HeapStatus::ok) return "status " + std::to_string(static_cast<int>(status));
    return describe(h);
}

// Arrays and unlisted block types recurse through their elements, counted from 1: an array of 1
// and a null reads "array[int:1,null]". Numbers show their raw bytes in hex.
std::string Machine::describe(Handle h) const
{
    std::int32_t length = 0;
    BlockType type = BlockType::null;
    d70info(rc, h, length, type);
    switch (type) {
    case BlockType::null: return "null";
    case BlockType::integer: return "int:" + std::to_string(d70intvalue(h));
    case BlockType::string: {
        const auto bytes = d70valueaddr(rc, h);
        return "str:" + std::string(bytes.begin(), bytes.end());
    }
    case BlockType::number: return "num:" + hex(d70valueaddr(rc, h));
    case BlockType::reference:
        return "ref(" + std::to_string(d70intvalue(d70element(rc, h, 1))) + "," +
               std::to_string(d70intvalue(d70element(rc, h, 2))) + "," +
               std::to_string(d70intvalue(d70element(rc, h, 3))) + ")";
    default: {
        std::string s =
            type == BlockType::array ? "array[" : "block" + std::to_string(static_cast<int>(type)) + "[";
        const std::int32_t n = d70count(rc, h);
        for (std::int32_t i = 1; i <= n; ++i) {
            if (i > 1) s += ',';
            s += describe(d70element(rc, h, i));
        }
        return s + "]";
    }
    }
}

std::int32_t Machine::blocksInUse() const
{
    const HeapCheck check = d70checkheap(rc);
    // Two blocks are left out of the count: 5 used blocks give 3.
    return check.usedBlocks - 2;
}

bool Machine::heapSound() const { return d70checkheap(rc).ok; }

std::string moduleSource(std::string_view code, std::int32_t frame, std::string_view extra)
{
    std::string s = ".module KORVAL TEST MAIN\n.kind routine\n.frame " + std::to_string(frame) + "\n";
    s += code;
    // Ends the last code line, so that extra starts on a line of its own even when code lacks a
    // final newline.
    s += "\n";
    s += extra;
    return s;
}

} // namespace interp
