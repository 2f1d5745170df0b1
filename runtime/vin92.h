// vin92: the version line of the main program body and the final message of
// a run.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kFinalMessageLength = 141;
using FinalMessage = std::array<char, kFinalMessageLength>;

std::int32_t i92linkcheck();

// The version line: the component's name (VEXOR for kind 5, else Talma),
// the release at position 20 and the build date at position 39.
void i92versionrecord(std::int32_t componentKind, FinalMessage& line);
