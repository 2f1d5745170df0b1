// vsp11: the SQLSTATE of a server return code and warning word.
#pragma once

#include <cstdint>
#include <span>

// Writes the five-character SQLSTATE of the return code and the reply's
// warning word into `result`.
void s11sqlstate(std::int16_t returnCode, std::uint16_t warnings, std::span<char, 5> result);

// The last four decimal digits of |returnCode| into positions 2 to 5 of
// `result`, with leading zeros.
void s11rcdigits(std::int16_t returnCode, std::span<char, 5> result);

// True when the return code belongs to the module's fixed list of server
// error codes (from -9999 to -1002).
bool s11rclisted(std::int16_t returnCode);
