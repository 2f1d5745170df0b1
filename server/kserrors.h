// Return codes and texts of the stand-in server's error replies.
#pragma once

#include <cstdint>
#include <string>

namespace ks {

// An error reply: return code, 1-based position in the statement text (1
// when the statement as a whole is meant) and the server's text.
struct SqlError {
    int16_t rc = 0;
    int pos = 1;
    std::string text;

    explicit operator bool() const { return rc != 0; }
};

inline constexpr int16_t kRcRowNotFound = 100;
inline constexpr int16_t kRcLockTimeout = 500; // busy: the client tries again
inline constexpr int16_t kRcDuplicateKey = -200;
inline constexpr int16_t kRcConstraint = -32;
inline constexpr int16_t kRcValueTooLong = -2010;
inline constexpr int16_t kRcInvalidNumber = -3016;
inline constexpr int16_t kRcInvalidDateTime = -3048;
inline constexpr int16_t kRcSyntax = -3005;
inline constexpr int16_t kRcMissingKeyword = -5015;
inline constexpr int16_t kRcUnknownResult = -4000;
inline constexpr int16_t kRcUnknownUser = -4003;
inline constexpr int16_t kRcUnknownTable = -4004;
inline constexpr int16_t kRcUnknownColumn = -4005;
inline constexpr int16_t kRcBadLogon = -4008;
inline constexpr int16_t kRcMissingPrivilege = -5001;
inline constexpr int16_t kRcDuplicateTable = -6000;
inline constexpr int16_t kRcNotAllowed = -7026;   // statement not allowed in this state
inline constexpr int16_t kRcBadParameter = -3019; // parameter data that do not fit the request
inline constexpr int16_t kRcNotConnected = -8002; // request before CONNECT
inline constexpr int16_t kRcBadRequest = -9401;   // header lengths that do not fit the packet
inline constexpr int16_t kRcSystem = -9000;       // storage failure
inline constexpr int16_t kRcCancelled = -102;     // the statement was interrupted

inline SqlError Err(int16_t rc, int pos, std::string text)
{
    return {rc, pos < 1 ? 1 : pos, std::move(text)};
}

} // namespace ks
