// vdg81: the text conversion of system-call group 27. A stored edit text is
// the byte image of a line buffer with 2-byte entry headers (the length and
// the indent byte); the conversion gives it 6-byte headers written as
// decimal digits, the form in which texts are kept in program variables.
#include "vdg81_windows.h"

#include <algorithm>
#include <array>
#include <vector>

#include "message_numbers.h"
#include "opcodes.h"
#include "vdg65_args.h"
#include "vdg70_heap.h"
#include "vdg72_values.h"
#include "vin14_linebuffer.h"

namespace {

constexpr std::int16_t kEditTextDigits = 1;
constexpr int kBinaryHeader = 2;
constexpr int kDigitHeader = 6;

// True when the text is a whole chain of valid digit headers and entries.
bool inDigitForm(std::span<const unsigned char> text)
{
    if (text.size() < static_cast<std::size_t>(kDigitHeader)) return false;
    LineBuffer form;
    form.headerLength = kDigitHeader;
    std::size_t position = 0;
    while (position < text.size()) {
        if (position + kDigitHeader > text.size()) return false;
        std::array<char, kDigitHeader> header{};
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(position), kDigitHeader, header.begin());
        if (!i14checkheader(form, header)) return false;
        const int length = (header[0] - '0') * 100 + (header[1] - '0') * 10 + (header[2] - '0');
        if (length < kDigitHeader) return false;
        position += static_cast<std::size_t>(length);
    }
    return position == text.size();
}

} // namespace

void d81sysedittext(ExecContext& ec, RunContext& rc, Handle args, std::int16_t subfunction,
                    std::int16_t count)
{
    if (subfunction != kEditTextDigits || count < 1) return;
    Handle value = kNullHandle;
    bool ok = false;
    d65getargvalue(rc, args, 1, value, ok);
    if (!ok || d70type(rc, value) != BlockType::string) return;
    const std::span<const unsigned char> text = d70valueaddr(rc, value);
    if (inDigitForm(text)) return;

    // The stored form, checked: a damaged buffer becomes empty.
    std::vector<unsigned char> stored(text.begin(), text.end());
    LineBuffer source;
    source.capacity = static_cast<std::int16_t>(std::min<std::size_t>(stored.size(), INT16_MAX));
    source.used = source.capacity;
    source.headerLength = kBinaryHeader;
    i14checkbuffer(stored, source);

    // Every entry grows by four header bytes; the result must still fit a
    // string.
    const std::int64_t size = std::int64_t{source.used} + std::int64_t{4} * source.count;
    if (size > kTypedValueData) {
        d72rterror(msg::kStringTooLong, ec, rc);
        return;
    }
    std::vector<unsigned char> digits(static_cast<std::size_t>(std::max<std::int64_t>(size, 1)));
    std::size_t in = 0;
    std::size_t out = 0;
    const auto used = static_cast<std::size_t>(source.used);
    while (in + kBinaryHeader <= used) {
        const std::size_t length = stored[in];
        if (length < kBinaryHeader || in + length > used) break;
        digits[out] = static_cast<unsigned char>(length + 4);
        digits[out + 1] = stored[in + 1];
        std::fill_n(digits.begin() + static_cast<std::ptrdiff_t>(out) + 2, 4, 0);
        std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>(in + kBinaryHeader), length - kBinaryHeader,
                    digits.begin() + static_cast<std::ptrdiff_t>(out + kDigitHeader));
        out += length + 4;
        in += length;
    }
    LineBuffer target;
    target.capacity = static_cast<std::int16_t>(out);
    target.used = static_cast<std::int16_t>(out);
    target.count = source.count;
    target.headerLength = kDigitHeader;
    i14headerstodigits(digits, target);

    HeapStatus status = HeapStatus::ok;
    Handle result = kNullHandle;
    if (out > 0) {
        result = d70newvalue(rc, std::span<const unsigned char>(digits).first(out),
                             static_cast<std::int32_t>(out), BlockType::string, status);
    }
    if (status != HeapStatus::ok) {
        d72heaperror(ec, rc, status);
        return;
    }
    d65setargvalue(rc, args, 1, result, ok);
}
