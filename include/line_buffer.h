// The descriptor of a line buffer: short text lines packed one behind the
// other in a byte area that the buffer's owner provides (terminal/vin14_linebuffer.h
// holds the operations). Each line is an entry of a length byte, an indent
// byte (the blanks in front of the text, which are not stored), for header
// length 6 four further header bytes, and the stored text.
#pragma once

#include <cstdint>

inline constexpr int kLineTextLength = 141; // the longest line

struct LineBuffer {
    std::int16_t capacity = 0;      // bytes of the data area; set by the owner
    std::int16_t used = 0;          // bytes in use from position 1
    std::int16_t count = 0;         // number of lines
    std::int16_t currentLine = 0;   // 0 when there is none
    std::int16_t currentOffset = 0; // position of the current line's entry
    std::int16_t headerLength = 2;  // 2, or 6 for a buffer in or from the text form
};
