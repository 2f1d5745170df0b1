// Console and diagnostic lines.
#include "rt.h"
#include "rtinternal.h"

#include <cstdio>

void RtConsoleLine(std::span<const char> line)
{
    const std::string_view text = rtTrimmed(line);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // Console lines are few; flushing keeps them in order with standard error.
    std::fflush(stdout);
}

void RtDiagLine(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
