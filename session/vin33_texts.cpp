// vin33: trim length and case-changed copies of plain byte texts.
#include "vin33_texts.h"

#include <algorithm>
#include <cstdint>

#include "vsp32_bytestrings.h"

namespace {

// Copies the range and shifts the letters of one case by 32.
void caseCopy(ConstByteArea text, std::int32_t length, std::int32_t start, std::int32_t count,
              ByteArea buffer, unsigned char first, unsigned char last, int shift)
{
    // A refused range leaves the buffer untouched, and the caller is not told. The end is added in
    // 64 bits so that a large start cannot overflow. With length 10, start 8 and count 3 end at 10
    // and pass.
    if (count < 1 || start < 1 || static_cast<std::int64_t>(start) + count - 1 > length) return;
    s10mv(text, start, buffer, 1, count, MoveName::s10mv1);
    // Works on the copy, so the source keeps its case. Upper-casing takes 'a', 97, to 97 - 32 =
    // 65, 'A'; bytes outside first to last stay as copied.
    std::for_each(buffer.begin(), buffer.begin() + count, [=](unsigned char& c) {
        if (c >= first && c <= last) c = static_cast<unsigned char>(c + shift);
    });
}

} // namespace

std::int32_t i33linkcheck() { return 219000816; }

std::int32_t i33trimlength(ConstByteArea text, std::int32_t length, char fill)
{
    return s32trimmedlen(text, static_cast<unsigned char>(fill), length);
}

void i33uppercopy(ConstByteArea text, std::int32_t length, std::int32_t start, std::int32_t count,
                  ByteArea buffer)
{
    caseCopy(text, length, start, count, buffer, 'a', 'z', -32);
}

void i33lowercopy(ConstByteArea text, std::int32_t length, std::int32_t start, std::int32_t count,
                  ByteArea buffer)
{
    caseCopy(text, length, start, count, buffer, 'A', 'Z', 32);
}
