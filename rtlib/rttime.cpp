// Date and time, the elapsed-time clock and waiting.
#include "rt.h"
#include "rtinternal.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

// Writes `value` in decimal with leading zeros over the whole field.
void putDigits(std::span<char> field, int value)
{
    for (std::size_t i = field.size(); i > 0; --i) {
        field[i - 1] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

} // namespace

void RtGetDateTime(std::array<char, 8>& date, std::array<char, 8>& time)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::span<char> d(date);
    putDigits(d.subspan(0, 4), local.tm_year + 1900);
    putDigits(d.subspan(4, 2), local.tm_mon + 1);
    putDigits(d.subspan(6, 2), local.tm_mday);
    std::span<char> t(time);
    putDigits(t.subspan(0, 4), local.tm_hour);
    putDigits(t.subspan(4, 2), local.tm_min);
    putDigits(t.subspan(6, 2), local.tm_sec);
}

void RtGetClock(std::int32_t& seconds, std::int32_t& microseconds)
{
    using namespace std::chrono;
    const auto since = duration_cast<std::chrono::microseconds>(steady_clock::now().time_since_epoch());
    seconds = static_cast<std::int32_t>(since.count() / 1'000'000);
    microseconds = static_cast<std::int32_t>(since.count() % 1'000'000);
}

void RtSleep(std::int32_t seconds)
{
    using namespace std::chrono;
    volatile std::uint8_t* interrupt = rtInterruptByte();
    auto interrupted = [interrupt] { return interrupt != nullptr && *interrupt != 0; };
    // Short slices, so that an interrupt ends the wait even when it comes
    // just before a slice begins.
    constexpr auto kSlice = milliseconds(100);
    const auto deadline = steady_clock::now() + std::chrono::seconds(std::max(seconds, 0));
    for (auto now = steady_clock::now(); now < deadline && !interrupted(); now = steady_clock::now()) {
        const auto wait =
            duration_cast<nanoseconds>(std::min<steady_clock::duration>(deadline - now, kSlice));
        const timespec slice{0, static_cast<long>(wait.count())};
        nanosleep(&slice, nullptr);
    }
}
