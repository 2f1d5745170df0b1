// TALMA_ASSERT(condition): an invariant check of the Debug and sanitizer
// builds (TALMA_ASSERTIONS, set by the build). A false condition writes the
// condition and its place to standard error and ends the process through
// RtAbort. Release builds compile the check out without evaluating it.
#pragma once

#include <string>
#include <string_view>

#include "rt.h"

[[noreturn]] inline void talmaAssertFailed(std::string_view condition, std::string_view file, int line)
{
    RtDiagLine("invariant broken: " + std::string(condition) + " at " + std::string(file) + ":" +
               std::to_string(line) + "\n");
    RtAbort();
}

#if defined(TALMA_ASSERTIONS)
#define TALMA_ASSERT(condition)                                                                              \
    (static_cast<bool>(condition) ? static_cast<void>(0) : talmaAssertFailed(#condition, __FILE__, __LINE__))
#else
#define TALMA_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif
