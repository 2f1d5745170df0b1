// A program run without a database or a screen, for the tests of the
// interpreter and of every instruction group: assembles talma-asm source
// text, loads its modules into a fresh run's code cache as a host-file run
// does, opens the start module's frame and runs the instruction loop. The
// results are the error state of the execution context, the values left on
// the value stack above the frame, the frame's slots and the program's
// variables, each readable as a short text:
//   null, int:5, str:abc, num:C13141..., array[int:1,null], ref(601,-1,-1)
//
// Every unit-test program links it (the testkit library, which links the
// assembler library talmaasm) and includes "testkit/harness.h". The
// interpreter benchmark compiles harness.cpp in, defining
// TALMA_HARNESS_NO_GTEST first: the harness itself needs no test framework.
#pragma once

#ifndef TALMA_HARNESS_NO_GTEST
#include <gtest/gtest.h>
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common_state.h"
#include "exec_context.h"
#include "run_context.h"

namespace interp {

struct RunOptions {
    std::int32_t codeSize = 64 * 1024; // bytes of the code area
    std::int32_t dataSize = 64 * 1024; // bytes of the work heap's first area
    std::uint8_t byteOrder = 2;        // of the assembled modules
    bool ebcdic = false;
};

class Machine {
public:
    explicit Machine(std::string_view source, RunOptions options = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Empty when the source assembled and every module loaded.
    const std::string& loadError() const { return loadError_; }

    // Makes the start module (or the named module of the start program)
    // current, opens its frame and runs the loop until it ends. False (with
    // the reason in loadError, also written to standard error) when the
    // program could not be loaded or started.
    bool run();
    bool run(std::string_view module);
    // run() with the interrupt byte set 20 ms after the start.
    bool runInterrupted();

    // The error state after the run.
    bool failed() const { return ec.errorFlag != 0; }
    bool stopped() const { return ec.stopFlag != 0; }
    std::int32_t messageNumber() const { return ec.messageNumber; }
    std::int32_t code() const { return ec.code; }
    // The message line without trailing blanks.
    std::string message() const;
    // The run's result as the start code sees it: the message number, or
    // the code when there is none; 0 without an error.
    std::int32_t result() const;

    // The values above the frame, bottom first, joined by blanks.
    std::string stack() const;
    std::vector<std::string> stackValues() const;
    // Frame slot n (0 the argument count or result, 1 the program
    // variables, 2.. the call variables 601..).
    std::string slot(std::int32_t n) const;
    // Variable n (1..512 program, 601.. call) or its element.
    std::string variable(std::int32_t n, std::int32_t index = -1) const;
    std::string describe(Handle h) const;

    // Blocks in use besides the two stacks, and whether the heap is sound.
    std::int32_t blocksInUse() const;
    bool heapSound() const;

    // The byte the loop tests for an interrupt.
    volatile std::uint8_t interruptByte = 0;

    ExecContext ec{};
    RunContext rc{};
    TypedValue work1{};
    TypedValue work2{};
    ModuleKey startKey{};

private:
    std::string loadError_;
    bool ownsState_ = false;
    bool heapCreated_ = false;
    std::int32_t frameBase_ = -1;
};

// A runner for one-module programs: wraps the instructions into a module
// (routine kind, frame of `frame` slots) and runs it. Stop instructions
// should end the code (control.return or control.endblock).
std::string moduleSource(std::string_view code, std::int32_t frame = 4, std::string_view extra = {});

} // namespace interp
