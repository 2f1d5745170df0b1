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

struct CallRecord;

// The final message of a run with result code r, by the first rule that
// applies: a run stopped by a fatal SQL code (session-usable flag 0) the
// internal-database-error line; STOP the run's message (the STOP flag is
// cleared); 0 blank; 16700 "Database not accessible"; below 0 the SQL error
// line of the current session; above 0 the run's message.
void i92runresultmsg(FinalMessage& message, CallRecord& call, std::int32_t r);

// "16505 Internal Database error :" (German for LANGUAGE DEU), then a minus
// sign and the code's absolute value in at least three digits.
void i92internaldberr(FinalMessage& message, std::int32_t code);
