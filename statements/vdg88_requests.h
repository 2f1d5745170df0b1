// vdg88: the server requests of message kinds 500 to 504 (system-call group
// 40; request 500 also serves the save/restore calls). Each routine builds
// its request in the current packet from the call's arguments and sends it
// on the current session, built and sent again while the exchange is not
// done, at most five times; it returns the return code of the last
// exchange. Text arguments are blank-padded to their width or cut, a
// missing or non-text argument is blank; numbers go as 2 bytes, high byte
// first, a missing number as 0.
#pragma once

#include <cstdint>

#include "exec_context.h"
#include "run_context.h"

inline constexpr std::int16_t kServerRequestFirst = 500;
inline constexpr std::int16_t kServerRequestLast = 504;

// Kind 500: arguments 2 and 3, 20 characters each.
std::int16_t d88request500(ExecContext& ec, WorkHeap& heap, Handle args);
// Kind 501: arguments 2 and 3 (20 each), the first 16 characters of
// arguments 4 and 6, argument 5 as a number.
std::int16_t d88request501(ExecContext& ec, WorkHeap& heap, Handle args);
// Kind 502: argument 2 as a number.
std::int16_t d88request502(ExecContext& ec, WorkHeap& heap, Handle args);
// Kinds 503 and 504: an empty text.
std::int16_t d88requestplain(ExecContext& ec, std::int16_t kind);
