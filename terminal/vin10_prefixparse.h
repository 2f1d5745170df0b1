// vin10: the text of one prefix line command and the pending list's order,
// the parts of the prefix area that need no screen.
#pragma once

#include <array>

#include "editor_state.h"

// Blanks, "*" and "=" removed, the rest moved left and filled with "=";
// the letters a, c, d, f, i, m, p, s and x upper-cased.
std::array<char, kPrefixWidth> i10normaliseprefix(const std::array<char, kPrefixWidth>& typed);

// Parses one pending entry: kind, block flag and count from its text, or,
// on an excluded run, S and its count applied to the run. False for a text
// that is no prefix command.
bool i10parseentry(PrefixEntry& entry);

// Drops the entries without a command (excluded runs stay) and sorts the
// rest by line.
void i10cleanprefixes(PendingPrefixList& list);
