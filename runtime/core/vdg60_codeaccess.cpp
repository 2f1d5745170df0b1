// vdg60 (code access): operand words, jumps, unknown operations and the
// interrupt, for the handlers of every instruction group.
#include "vdg60_codeaccess.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "message_numbers.h"
#include "vdg72_values.h"

namespace {

// Appends the name without its blanks; returns the new position (0-based).
std::size_t appendName(MessageLine& line, std::size_t at, const Name18& name)
{
    for (char c : name) {
        if (c != ' ' && at < line.size()) line[at++] = c;
    }
    return at;
}

} // namespace

bool d60operand(ExecContext& ec, RunContext& rc, const CodeCache& cache, std::int32_t k, std::int16_t& value)
{
    const std::int32_t index = rc.ip + k;
    if (cache.area == nullptr || index < 1 || index > cache.codeBytesUsed / 2) {
        value = 0;
        d72rterror(msg::kBadCode, ec, rc);
        return false;
    }
    value = d60codeword(reinterpret_cast<const unsigned char*>(cache.area), index);
    return true;
}

bool d60jumpto(ExecContext& ec, RunContext& rc, std::int32_t target)
{
    // A target is a module word; the loop's step then reaches it. The fetch
    // refuses a target outside the module, a target that cannot even be an
    // index is refused here.
    if (target < 1 || target > 32767) {
        d72rterror(msg::kBadCode, ec, rc);
        return false;
    }
    rc.ip = target + rc.codeBase - 1;
    return true;
}

void d60unknownop(std::int32_t group, std::int32_t subop, ExecContext& ec, RunContext& rc)
{
    rc.running = 0;
    if (ec.errorFlag != 0) {
        return; // the first error of the run stands
    }
    ec.errorFlag = 1;
    ec.stopFlag = 1;
    ec.messageNumber = msg::kUnknownOp;

    MessageLine& line = ec.message;
    line.fill(' ');
    constexpr std::string_view kUnknown = "UNKNOWN OP";
    std::copy(kUnknown.begin(), kUnknown.end(), line.begin());
    const std::int32_t number = group * 100 + subop;
    std::to_chars(line.data() + 13, line.data() + 18, number);
    line[18] = 'I';
    line[19] = 'N';
    std::size_t at = 22;
    at = appendName(line, at, rc.currentModule.owner);
    if (at < line.size()) line[at++] = '.';
    at = appendName(line, at, rc.currentModule.program);
    if (at < line.size()) line[at++] = '.';
    appendName(line, at, rc.currentModule.module);
}

void d60cancel(ExecContext& ec)
{
    // The first error of the run stands; an interrupt after it changes
    // nothing but the byte.
    // The interrupt's message goes on the final line like any error's.
    if (ec.ignoreInterrupt == 0 && ec.errorFlag == 0) d72rterrorplain(msg::kInterrupted, ec);
    if (ec.commonState != nullptr && ec.commonState->interruptFlag != nullptr) {
        *ec.commonState->interruptFlag = 0;
    }
}
