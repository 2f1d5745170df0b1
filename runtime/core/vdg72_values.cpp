// vdg72: value stack, typed values, conversions and runtime errors.
#include "vdg72_values.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "message_numbers.h"
#include "vin04_messagetexts.h"
#include "vsp40_numconvert.h"
#include "vsp41_tonumber.h"
#include "vsp44_numparse.h"

namespace {

// It also sizes the buffer that trimmedText fills, so the length test there is what keeps the copy
// in bounds.
constexpr std::int32_t kMaxConvertText = 28; // characters of a text read as a number

BlockType typeOf(const WorkHeap& heap, Handle h) { return d70type(heap, h); }

// Pushes a value that the caller made for the push; released when the push
// fails.
bool pushOwned(ExecContext& ec, RunContext& rc, Handle h)
{
    HeapStatus status = HeapStatus::ok;
    // The stack takes over the caller's reference. Callers must not release h after this function,
    // whichever way it ends.
    d70push(rc, h, rc.valueStack, status);
    if (status != HeapStatus::ok) {
        d70release(rc, h);
        d72heaperror(ec, rc, status);
        return false;
    }
    return true;
}

// The text of a byte block without its leading and trailing blanks; false
// when it is empty or longer than 28 characters.
bool trimmedText(const WorkHeap& heap, Handle h, std::array<char, kMaxConvertText>& text,
                 std::int32_t& length)
{
    const std::span<const unsigned char> bytes = d70valueaddr(heap, h);
    std::size_t first = 0;
    std::size_t last = bytes.size();
    while (first < last && bytes[first] == ' ') ++first;
    while (last > first && bytes[last - 1] == ' ') --last;
    // For "  42 " first is 2 and last is 4, so the length is 2. A text of blanks alone gives 0 and
    // is refused below.
    length = static_cast<std::int32_t>(last - first);
    if (length < 1 || length > kMaxConvertText) {
        return false;
    }
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(first),
              bytes.begin() + static_cast<std::ptrdiff_t>(last), text.begin());
    return true;
}

// An optional minus sign, then decimal digits only, within the immediate range.
bool textToInteger(std::span<const char> text, std::int32_t& value)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    // An empty text and a lone minus sign both end here, as neither has a digit.
    if (i == text.size()) return false;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // A plus sign, a decimal sign or a blank between digits also makes the text no integer.
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Stopping at the first value past the limit keeps v from overflowing on a long run of
        // digits. The extra 1 lets through a magnitude one above kImmediateMax, which may still be
        // valid once negated; the range test after the loop decides.
        if (v > static_cast<std::int64_t>(kImmediateMax) + 1) return false;
    }
    if (negative) v = -v;
    if (v < kImmediateMin || v > kImmediateMax) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

Handle newString(WorkHeap& heap, std::span<const char> text, HeapStatus& status)
{
    return d70newvalue(heap, text, static_cast<std::int32_t>(text.size()), BlockType::string, status);
}

Handle newNumber(WorkHeap& heap, const DbNumber& number, HeapStatus& status)
{
    const Handle h = d70alloc(heap, kDbNumberBytes, BlockType::number, status);
    // The payload is copied only into a block that was really made; otherwise the null handle and
    // the status go back to the caller.
    if (h != kNullHandle) {
        std::memcpy(d70valueaddr(heap, h).data(), number.bytes.data(), kDbNumberBytes);
    }
    return h;
}

// The 10 bytes of a number block; a shorter payload is filled up with zeros.
DbNumber numberOf(const WorkHeap& heap, Handle h)
{
    DbNumber number;
    const std::span<const unsigned char> bytes = d70valueaddr(heap, h);
    if (bytes.size() >= kDbNumberBytes) {
        std::memcpy(number.bytes.data(), bytes.data(), kDbNumberBytes);
        return number;
    }
    number.bytes.fill(0);
    std::copy(bytes.begin(), bytes.end(), number.bytes.begin());
    return number;
}

// The module's names as owner.program.module, every blank removed.
std::int32_t appendModuleNames(const ModuleKey& key, std::span<char> item, std::int32_t length)
{
    auto add = [&](char c) {
        // Characters that no longer fit are dropped, so long names are cut at the end of the item.
        if (length < static_cast<std::int32_t>(item.size())) item[length++] = c;
    };
    auto addName = [&](const Name18& name) {
        for (char c : name) {
            if (c != ' ') add(c);
        }
    };
    // Owner ABC, program P1 and module MAIN give "ABC.P1.MAIN " with one blank at the end, which
    // d72appenddetails takes off again.
    addName(key.owner);
    add('.');
    addName(key.program);
    add('.');
    addName(key.module);
    add(' ');
    return length;
}

// A minus sign and the code's magnitude: the thousands digit only when it is
// not zero, then hundreds, tens and units; magnitudes from 10,000 on in full.
std::int32_t sqlCodeItem(std::int32_t code, std::span<char> item)
{
    // Both callers pass only negative codes. Widening before the negation matters for the smallest
    // 32-bit value, whose magnitude does not fit in 32 bits.
    const std::int64_t magnitude = -static_cast<std::int64_t>(code);
    std::int32_t length = 0;
    item[length++] = '-';
    // The digit steps below keep just the last four digits and would turn 12345 into 2345, so
    // larger magnitudes are written by to_chars.
    if (magnitude >= 10000) {
        const auto r = std::to_chars(item.data() + length, item.data() + item.size(), magnitude);
        return static_cast<std::int32_t>(r.ptr - item.data());
    }
    // Code -7 becomes "-007", -904 becomes "-904" and -1205 becomes "-1205": at least three digits
    // are written.
    const std::int64_t thousands = magnitude / 1000 % 10;
    if (thousands != 0) item[length++] = static_cast<char>('0' + thousands);
    item[length++] = static_cast<char>('0' + magnitude / 100 % 10);
    item[length++] = static_cast<char>('0' + magnitude / 10 % 10);
    item[length++] = static_cast<char>('0' + magnitude % 10);
    return length;
}

// Writes the item into the message area as a parameter item: its length
// byte, then its text.
void storeItem(ExecContext& ec, std::span<const char> item)
{
    ec.message.fill(' ');
    // The length byte takes the first position, so an item must be at least one character shorter
    // than the message area.
    ec.message[0] = static_cast<char>(item.size());
    std::copy(item.begin(), item.end(), ec.message.begin() + 1);
}

} // namespace

std::int32_t d72linkcheck() { return 219020521; }

// --- pushes -----------------------------------------------------------------------------

bool d72pushtyped(ExecContext& ec, RunContext& rc, const TypedValue& value)
{
    HeapStatus status = HeapStatus::ok;
    const Handle h = d72typedtovalue(rc, value, status);
    // The status decides here, not the handle: an empty typed value gives kNullHandle with status
    // ok, and that null is pushed like a value.
    if (status != HeapStatus::ok) {
        d72heaperror(ec, rc, status);
        return false;
    }
    return pushOwned(ec, rc, h);
}

bool d72pushnumber(ExecContext& ec, RunContext& rc, const DbNumber& number)
{
    HeapStatus status = HeapStatus::ok;
    const Handle h = newNumber(rc, number, status);
    // A number always needs a block, so unlike in d72pushtyped a null handle here means that the
    // allocation failed.
    if (h == kNullHandle) {
        d72heaperror(ec, rc, status);
        return false;
    }
    return pushOwned(ec, rc, h);
}

bool d72pushchar(ExecContext& ec, RunContext& rc, char c)
{
    const std::array<char, 1> text{c};
    return d72pushfield(ec, rc, text, 1);
}

bool d72pushstr2(ExecContext& ec, RunContext& rc, std::uint16_t word)
{
    // The low byte is the first character: the word 0x4241 pushes "AB".
    const std::array<char, 2> text{static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
    return d72pushfield(ec, rc, text, 2);
}

bool d72pushfield(ExecContext& ec, RunContext& rc, std::span<const char> field, std::int32_t n)
{
    // A count below 0 or beyond the field is brought back into range, since first() must not be
    // asked for more than the field holds.
    n = std::clamp<std::int32_t>(n, 0, static_cast<std::int32_t>(field.size()));
    HeapStatus status = HeapStatus::ok;
    const Handle h = newString(rc, field.first(static_cast<std::size_t>(n)), status);
    if (status != HeapStatus::ok) {
        d72heaperror(ec, rc, status);
        return false;
    }
    return pushOwned(ec, rc, h);
}

// The elements of a reference: variable, index, second index.
constexpr std::int32_t kReferenceElements = 3;

HeapStatus d72pushref(ExecContext& ec, RunContext& rc, std::int32_t variable, std::int32_t index,
                      std::int32_t second)
{
    // The block is made before its integers are checked, as the heap's
    // placement (and any growth of its area) follows from it; an integer
    // outside the immediates then releases it and is reported. All three
    // elements are written before anything reads them.
    HeapStatus status = HeapStatus::ok;
    const Handle h =
        d70allocwritten(rc, kReferenceElements, kReferenceElements, BlockType::reference, status);
    if (status == HeapStatus::ok) {
        // These three words are what d72poprefor reads back as elements 1 to 3. The calls share
        // one status that is tested after the last, so a refused integer still leaves all three
        // words written before the block is released.
        d70word(rc, h + 3) = d70makeint(variable, status);
        d70word(rc, h + 4) = d70makeint(index, status);
        d70word(rc, h + 5) = d70makeint(second, status);
    }
    if (status != HeapStatus::ok) {
        Handle made = h;
        d70release(rc, made);
        d72heaperror(ec, rc, status);
        return status;
    }
    d70push(rc, h, rc.valueStack, status);
    if (status != HeapStatus::ok) {
        Handle made = h;
        d70release(rc, made);
        // A limit status from the push is reported as kStackLimit directly, not through the
        // message that d72heaperror would choose for it. The caller gets the status in either
        // case.
        if (status == HeapStatus::limit) {
            d72rterror(msg::kStackLimit, ec, rc);
        }
    }
    return status;
}

bool d72dup(ExecContext& ec, RunContext& rc)
{
    Handle h = kNullHandle;
    d70top(rc, h, rc.valueStack);
    // The top entry stays in place, so the second entry needs a reference of its own; pushOwned
    // gives it back if the push fails.
    return pushOwned(ec, rc, d70addref(rc, h));
}

// The caller owns the returned number and has to release or push it. A null handle means that the
// runtime error has already been raised.
Handle d72newnumber(ExecContext& ec, RunContext& rc, const DbNumber& number)
{
    HeapStatus status = HeapStatus::ok;
    const Handle h = newNumber(rc, number, status);
    if (status != HeapStatus::ok) {
        d72heaperror(ec, rc, status);
        return kNullHandle;
    }
    return h;
}

// --- pops ---------------------------------------------------------------------------------

void d72popdiscard(RunContext& rc, std::int32_t n) { d70popn(rc, n); }

bool d72popintconv(ExecContext& ec, RunContext& rc, std::int32_t& value)
{
    Handle h = d72popvalue(rc);
    // Integers are held in the handle itself, as negative values, so no heap block is involved.
    if (h < 0) {
        value = d70intvalue(h); // an integer already: nothing to convert or release
        return true;
    }
    // A null value yields false without a runtime error, and value keeps what the caller had in
    // it.
    if (h == kNullHandle) {
        return false;
    }
    HeapStatus status = HeapStatus::ok;
    // The popped reference is used up here: h becomes either the converted integer or kNullHandle.
    // A failure is told by the result alone, and no message is set.
    d72convertinplace(ec.commonState, rc, h, BlockType::integer, status);
    const bool ok = status == HeapStatus::ok;
    if (ok) value = d70intvalue(h);
    d70release(rc, h);
    return ok;
}

std::int32_t d72popnonneg(ExecContext& ec, RunContext& rc)
{
    std::int32_t value = 0;
    // Null, unconvertible and negative values all come out as 0, so the caller cannot tell them
    // from a real 0.
    if (!d72popintconv(ec, rc, value) || value < 0) return 0;
    return value;
}

bool d72popnumber(ExecContext& ec, RunContext& rc, DbNumber& number)
{
    Handle h = d72popvalue(rc);
    if (typeOf(rc, h) == BlockType::number) {
        number = numberOf(rc, h);
        d70release(rc, h);
        return true;
    }
    HeapStatus status = HeapStatus::ok;
    d72convertinplace(ec.commonState, rc, h, BlockType::number, status);
    if (status != HeapStatus::ok) {
        // A value that is simply no number is left to the caller to handle; other failures become
        // runtime errors. Nothing is released here because d72convertinplace has already given up
        // the popped value.
        if (status != HeapStatus::conversion) d72heaperror(ec, rc, status);
        return false;
    }
    number = numberOf(rc, h);
    d70release(rc, h);
    return true;
}

bool d72popstring(ExecContext& ec, RunContext& rc, Handle& h, std::int32_t& length)
{
    h = d72popvalue(rc);
    if (typeOf(rc, h) == BlockType::string) {
        length = d70length(rc, h); // a string already: the caller takes this reference
        return true;
    }
    HeapStatus status = HeapStatus::ok;
    d72convertinplace(ec.commonState, rc, h, BlockType::string, status);
    if (status != HeapStatus::ok) {
        if (status != HeapStatus::conversion) d72heaperror(ec, rc, status);
        // Both outputs are cleared, so after a false result the caller has nothing to release.
        h = kNullHandle;
        length = 0;
        return false;
    }
    // The converted string belongs to the caller, just as an unconverted one does.
    length = d70length(rc, h);
    return true;
}

bool d72popcounted(ExecContext& ec, RunContext& rc, std::int16_t& length, std::span<char> text)
{
    Handle h = kNullHandle;
    std::int32_t n = 0;
    length = 0;
    if (!d72popstring(ec, rc, h, n)) return false;
    // A text that is too long is not cut: nothing is copied, length stays 0 and the result is
    // false. The popped value is released in both cases.
    const bool fits = n <= static_cast<std::int32_t>(text.size());
    if (fits) {
        d70getbytes(rc, h, 1, text, 1, n);
        length = static_cast<std::int16_t>(n);
    }
    d70release(rc, h);
    return fits;
}

void d72popname(ExecContext&, RunContext& rc, Name18& name)
{
    Handle h = d72popvalue(rc);
    // No conversion is tried: a value other than a string gives a name of blanks, and a longer
    // string is cut to the size of the name.
    d72valuetoname(rc, h, name);
    d70release(rc, h);
}

char d72popchar(ExecContext& ec, RunContext& rc)
{
    Handle h = kNullHandle;
    std::int32_t length = 0;
    if (!d72popstring(ec, rc, h, length)) return 0;
    // An empty string gives the zero character, the same result as a failed conversion. Other
    // types go through their text, so the integer 42 yields '4'.
    const char c = length > 0 ? static_cast<char>(d70valueaddr(rc, h)[0]) : '\0';
    d70release(rc, h);
    return c;
}

void d72popcharpair(ExecContext&, RunContext& rc, std::array<char, 2>& pair)
{
    Handle h = d72popvalue(rc);
    pair = {' ', ' '};
    const BlockType type = typeOf(rc, h);
    // The bytes are taken as they are, without conversion, so a number gives the first two bytes
    // of its stored form. The string "A" gives 'A' and a blank, and other types leave both blank.
    if (type == BlockType::string || type == BlockType::number) {
        const std::span<const unsigned char> bytes = d70valueaddr(rc, h);
        for (std::size_t i = 0; i < 2 && i < bytes.size(); ++i) {
            pair[i] = static_cast<char>(bytes[i]);
        }
    }
    d70release(rc, h);
}

bool d72popref(RunContext& rc, std::int16_t& variable, std::int16_t& index, std::int16_t& second)
{
    Handle other = kNullHandle;
    if (d72poprefor(rc, variable, index, second, other)) return true;
    // A value that is not a reference is dropped here, so the stack loses one entry whatever the
    // result. Callers that still need the value use d72poprefor.
    d70release(rc, other);
    return false;
}

bool d72poprefor(RunContext& rc, std::int16_t& variable, std::int16_t& index, std::int16_t& second,
                 Handle& value)
{
    Handle h = d72popvalue(rc);
    // The outputs are set before the type is known, so a value that is no reference leaves 0, -1
    // and -1 behind.
    variable = 0;
    index = -1;
    second = -1;
    value = kNullHandle;
    if (typeOf(rc, h) != BlockType::reference) {
        // The popped reference passes to the caller, who must release the value or push it again.
        value = h;
        return false;
    }
    const Handle v = d70element(rc, h, 1);
    const Handle i = d70element(rc, h, 2);
    const Handle s = d70element(rc, h, 3);
    variable = static_cast<std::int16_t>(d70intvalue(v));
    index = static_cast<std::int16_t>(d70intvalue(i));
    second = static_cast<std::int16_t>(d70intvalue(s));
    // A reference holds integers (d72pushref), whose release is nothing:
    // its block alone goes.
    const bool plain = !d70isblock(rc, v) && !d70isblock(rc, i) && !d70isblock(rc, s);
    // The elements have to be read out before this point, as the block may be gone afterwards.
    d70release(rc, h, !plain);
    return true;
}

// --- stack inspection -----------------------------------------------------------------------

BlockType d72toptype(const RunContext& rc)
{
    Handle h = kNullHandle;
    d70top(rc, h, rc.valueStack);
    return typeOf(rc, h);
}

bool d72topisref(const RunContext& rc) { return d72toptype(rc) == BlockType::reference; }

std::int32_t d72stacktop(const RunContext& rc) { return rc.valueStack.top; }

bool d72stackentryset(const RunContext& rc, std::int32_t n)
{
    return d70stackentry(rc, rc.valueStack, n) != kNullHandle;
}

// --- typed values ---------------------------------------------------------------------------

Handle d72typedtovalue(RunContext& rc, const TypedValue& value, HeapStatus& status)
{
    // The status is left untouched, so an empty value counts as a successful null. This mirrors
    // d72valuetotyped, which writes length 0 and type 0 for what it cannot hold.
    if (value.length <= 0 || value.type == 0) {
        return kNullHandle;
    }
    switch (value.type) {
    case 1:
        return d70newvalue(rc, value.data, std::min<std::int32_t>(value.length, kTypedValueData),
                           BlockType::string, status);
    // A number takes its fixed size from the data, whatever positive length the typed value
    // states.
    case 2: return d70newvalue(rc, value.data, kDbNumberBytes, BlockType::number, status);
    case 3: {
        std::uint32_t bits = 0;
        // The lowest byte is stored first: the bytes 1, 2, 0, 0 give 2 * 256 + 1 = 513. Building
        // the value by shifts makes it independent of the machine's byte order.
        for (int i = 3; i >= 0; --i) bits = bits << 8 | value.data[static_cast<std::size_t>(i)];
        // An integer outside the immediate range cannot be held in a handle; the status reports it
        // to the caller.
        return d70makeint(static_cast<std::int32_t>(bits), status);
    }
    default: s10caseerror("vdg72", __LINE__);
    }
}

void d72valuetotyped(const RunContext& rc, Handle h, TypedValue& value)
{
    // Clearing both fields first makes any type without a case below, such as a reference, come
    // out as an empty value.
    value.length = 0;
    value.type = 0;
    switch (typeOf(rc, h)) {
    case BlockType::string: {
        const std::span<const unsigned char> bytes = d70valueaddr(rc, h);
        // A longer string is cut to the data array without notice. Data bytes after the copied
        // ones keep their earlier content, so readers must go by the length.
        const auto n = std::min<std::size_t>(bytes.size(), kTypedValueData);
        std::copy_n(bytes.begin(), n, value.data.begin());
        value.length = static_cast<std::int16_t>(n);
        value.type = 1;
        break;
    }
    case BlockType::number: {
        const DbNumber number = numberOf(rc, h);
        std::copy(number.bytes.begin(), number.bytes.end(), value.data.begin());
        value.length = kDbNumberBytes;
        value.type = 2;
        break;
    }
    case BlockType::integer: {
        const auto bits = static_cast<std::uint32_t>(d70intvalue(h));
        for (std::size_t i = 0; i < 4; ++i) {
            // This is the inverse of d72typedtovalue: 513 is stored as the bytes 1, 2, 0, 0.
            value.data[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        }
        value.length = 4;
        value.type = 3;
        break;
    }
    default: break;
    }
}

// --- conversions ----------------------------------------------------------------------------

// The user's DECIMALREP pair; the default (blank groups, "." decimal)
// without a CommonState.
std::array<char, 2> d72decimalrep(const CommonState* cs)
{
    if (cs == nullptr) return {' ', '.'};
    return {cs->settings.thousandsSign, cs->settings.decimalSign};
}

// The handle h keeps its own reference, and the caller owns the result as well: a new value, or
// one more reference when the type already fits. The status is written only on failure, so it must
// be ok on entry. A value that does not convert gives the status conversion, while other failures
// come from making the result.
Handle d72convert(const CommonState* cs, WorkHeap& heap, Handle h, BlockType target, HeapStatus& status)
{
    if (target != BlockType::string && target != BlockType::number && target != BlockType::integer) {
        s10caseerror("vdg72", __LINE__);
    }
    const BlockType type = typeOf(heap, h);
    if (type == target) {
        return d70addref(heap, h);
    }
    const std::array<char, 2> separators = d72decimalrep(cs);
    switch (type) {
    case BlockType::string: {
        std::array<char, kMaxConvertText> text{};
        std::int32_t length = 0;
        // Each break out of this switch ends at the conversion status below it.
        if (!trimmedText(heap, h, text, length)) break;
        if (target == BlockType::number) {
            DbNumber number;
            NumResult result = NumResult::invalid;
            // trimmedText has moved the text to the start of the buffer, so reading begins at
            // position 1.
            s44texttonum(number.bytes, 1, kDbNumberMaxDigits, kDbNumberFloating, text, 1, length, separators,
                         result);
            if (result != NumResult::exact && result != NumResult::cut) break;
            return newNumber(heap, number, status);
        }
        std::int32_t value = 0;
        // The text is read directly and not by way of a number, so "12.0" is refused although the
        // number 12 would convert.
        if (!textToInteger(std::span<const char>(text).first(static_cast<std::size_t>(length)), value)) {
            break;
        }
        return d70makeint(value, status);
    }
    case BlockType::number: {
        const DbNumber number = numberOf(heap, h);
        if (target == BlockType::string) {
            int digits = 0;
            int fraction = 0;
            int bytes = 0;
            // The number's own fraction digits are found first, so that the text is written with
            // just as many.
            s44numprecision(number.bytes, 1, kDbNumberBytes, digits, fraction, bytes);
            std::array<char, 64> text{};
            int length = 0;
            NumResult result = NumResult::invalid;
            s40numtogroupedleft(number.bytes, 1, kDbNumberMaxDigits, fraction, text, 1, length, separators,
                                result);
            if (result != NumResult::exact && result != NumResult::cut) break;
            return newString(heap, std::span<const char>(text).first(static_cast<std::size_t>(length)),
                             status);
        }
        // Only a whole number within the immediate range is an integer.
        std::int32_t value = 0;
        NumResult result = NumResult::invalid;
        s40numtoint4(number.bytes, 1, kDbNumberMaxDigits, value, result);
        if (result != NumResult::exact || value < kImmediateMin || value > kImmediateMax) break;
        return d70makeint(value, status);
    }
    case BlockType::integer: {
        const std::int32_t value = d70intvalue(h);
        if (target == BlockType::string) {
            // Twelve characters are enough for any 32-bit value, which needs at most a minus sign
            // and ten digits.
            std::array<char, 12> text{};
            const auto r = std::to_chars(text.data(), text.data() + text.size(), value);
            return newString(heap, std::span<const char>(text.data(), r.ptr), status);
        }
        DbNumber number;
        NumResult result = NumResult::invalid;
        s41int4tonum(number.bytes, 1, kDbNumberMaxDigits, 0, value, result);
        if (result != NumResult::exact) break;
        return newNumber(heap, number, status);
    }
    default: break;
    }
    status = HeapStatus::conversion;
    return kNullHandle;
}

void d72convertinplace(const CommonState* cs, WorkHeap& heap, Handle& h, BlockType target, HeapStatus& status)
{
    const auto wanted = static_cast<std::int32_t>(target);
    // A target outside 1 to 3 does not take this shortcut even when the type matches, so that
    // d72convert still raises its case error.
    if (wanted >= 1 && wanted <= 3 && typeOf(heap, h) == target) {
        return; // the same value: one reference more and one less
    }
    HeapStatus converted = HeapStatus::ok;
    const Handle result = d72convert(cs, heap, h, target, converted);
    // The old value is released only now because the conversion reads it. It goes on failure too,
    // which leaves h null, so callers cannot fall back on the original.
    d70release(heap, h);
    h = converted == HeapStatus::ok ? result : kNullHandle;
    // Success does not reset the status, so callers must set it to ok beforehand.
    if (converted != HeapStatus::ok) status = converted;
}

void d72valuetoname(const WorkHeap& heap, Handle h, Name18& name)
{
    name.fill(' ');
    // Names are blank-padded, so a value that is no string ends up as a name of blanks only.
    if (typeOf(heap, h) != BlockType::string) return;
    const std::span<const unsigned char> bytes = d70valueaddr(heap, h);
    std::copy_n(bytes.begin(), std::min(bytes.size(), name.size()), name.begin());
}

// Brings two operands to a common type by raising the lower one stepwise from string (1) over
// number (2) to integer (3), and steps back to the lower type when a value does not convert. Both
// handles stay owned by the caller; each replaced value is released here. The result is the type
// to work with.
BlockType d72unifytypes(ExecContext& ec, RunContext& rc, Handle& left, Handle& right)
{
    const auto t =
        std::min(static_cast<std::int32_t>(typeOf(rc, left)), static_cast<std::int32_t>(typeOf(rc, right)));
    // Two integers, or a pair whose lower type is neither string nor number, are left as they are.
    if (t != 1 && t != 2) {
        return static_cast<BlockType>(t);
    }
    const CommonState* cs = ec.commonState;
    // A conversion that fails only because the value does not convert ends
    // the steps; any other failure is a runtime error.
    auto convert = [&](Handle h, std::int32_t to, Handle& out) {
        HeapStatus status = HeapStatus::ok;
        out = d72convert(cs, rc, h, static_cast<BlockType>(to), status);
        if (status != HeapStatus::ok && status != HeapStatus::conversion) {
            d72heaperror(ec, rc, status);
        }
        return status == HeapStatus::ok;
    };
    auto replace = [&](Handle& h, Handle with) {
        // The old reference may go only after its conversion has succeeded; until then the operand
        // must stay usable.
        d70release(rc, h);
        h = with;
    };
    // The types are read again in each round because the round before may have changed them. With
    // "12" and the integer 5, the text becomes a number in round 2 and an integer in round 3, and
    // the result is integer.
    for (std::int32_t target = t + 1; target <= 3; ++target) {
        const auto tl = static_cast<std::int32_t>(typeOf(rc, left));
        const auto tr = static_cast<std::int32_t>(typeOf(rc, right));
        Handle a = kNullHandle;
        Handle b = kNullHandle;
        if (tl == tr) {
            if (!convert(left, target, a)) break;
            if (!convert(right, target, b)) {
                // Operands of equal type move together or not at all: for "1" and "x" the
                // converted left side is dropped, and both remain strings.
                d70release(rc, a);
                break;
            }
            replace(left, a);
            replace(right, b);
        } else if (tl < tr) {
            if (!convert(left, target, a)) {
                // The lower operand cannot rise, so the higher one comes down to its type. For
                // "abc" and 5 both end as strings; for 1.5 and 5 the step to integer fails, and
                // both end as numbers.
                if (convert(right, tl, b)) replace(right, b);
                break;
            }
            replace(left, a);
        } else {
            if (!convert(right, target, b)) {
                // The same fallback with the sides exchanged: the left operand comes down to the
                // type of the right one.
                if (convert(left, tr, a)) replace(left, a);
                break;
            }
            replace(right, b);
        }
    }
    const BlockType tl = typeOf(rc, left);
    const BlockType tr = typeOf(rc, right);
    // The types can still differ when the fallback conversion failed as well; the lower one is
    // then returned, so callers cannot take it as proof that both operands match.
    return static_cast<std::int32_t>(tl) <= static_cast<std::int32_t>(tr) ? tl : tr;
}

// --- runtime errors ----------------------------------------------------------------------------

void d72rterror(std::int32_t n, ExecContext& ec, RunContext& rc)
{
    // The first error wins: later ones, perhaps only its consequences, do not replace its number
    // and text until the flag is cleared.
    if (ec.errorFlag != 0) {
        return;
    }
    rc.running = 0;
    ec.errorFlag = 1;
    ec.messageNumber = static_cast<std::int16_t>(n);

    // One character shorter than a message line, which leaves room for the length byte that
    // storeItem puts in front.
    std::array<char, kMessageLineLength - 1> item{};
    std::int32_t length = 0;
    auto addText = [&](std::string_view text) {
        for (char c : text) item[static_cast<std::size_t>(length++)] = c;
    };
    if (n < 0) {
        // Negative numbers are database codes. They share one message, and the code itself travels
        // in the item.
        ec.messageNumber = msg::kInternalDbError;
        length = sqlCodeItem(n, item);
    } else {
        // The kind goes before the names, as in "PROC ABC.P1.MAIN "; a module of another kind gets
        // no word. addText does not check the bounds, so it suits only short fixed words like
        // these.
        if (n == msg::kRoutineNotFound) {
            const std::uint8_t kind = rc.currentModule.kind;
            if (kind == kKindForm || kind == kKindHelpForm)
                addText("FORM ");
            else if (kind == kKindProcedure)
                addText("PROC ");
            else if (kind == kKindFunction)
                addText("FUNCTION ");
        }
        // For these file messages the item stays empty, so the text gets no module names.
        const bool withoutNames = n == msg::kFileAlreadyOpen || n == msg::kFileNotForWriting ||
                                  n == msg::kFileNotForReading || n == msg::kFileNotOpen ||
                                  n == msg::kFileUnusable;
        if (!withoutNames) {
            length = appendModuleNames(rc.currentModule, item, length);
        }
    }
    const std::span<const char> parameter =
        std::span<const char>(item).first(static_cast<std::size_t>(length));
    storeItem(ec, parameter);

    MessageLine line{};
    bool found = false;
    d72lookupmessage(ec.commonState, ec.messageNumber, parameter, line, found);
    ec.message = line;
    // The line that d72lookupmessage builds without a record already contains the item and counts
    // as not found, so the item is not added a second time.
    if (n >= msg::kDetailedFirst && n <= msg::kDetailedLast && found) {
        d72appenddetails(ec.message, parameter);
    }
}

void d72heaperror(ExecContext& ec, RunContext& rc, HeapStatus status)
{
    // A status of ok is ignored, so callers may pass one on without testing it first.
    if (status != HeapStatus::ok) {
        d72rterror(d72heapmessage(status), ec, rc);
    }
}

// The variant for callers without a RunContext: it cannot stop the run through the running flag,
// and it adds neither module names nor details. Only a negative code yields an item.
void d72rterrorplain(std::int32_t n, ExecContext& ec)
{
    if (ec.errorFlag != 0) {
        return;
    }
    ec.errorFlag = 1;
    ec.messageNumber = static_cast<std::int16_t>(n);
    std::array<char, 16> item{};
    std::int32_t length = 0;
    if (n < 0) {
        ec.messageNumber = msg::kInternalDbError;
        length = sqlCodeItem(n, item);
    }
    const std::span<const char> parameter =
        std::span<const char>(item).first(static_cast<std::size_t>(length));
    MessageLine line{};
    bool found = false;
    d72lookupmessage(ec.commonState, ec.messageNumber, parameter, line, found);
    ec.message = line;
}

void d72clearsessionerror(ExecContext& ec, RunContext& rc)
{
    // Only these two messages are cleared, and any other error stays in force. Since d72rterror
    // files each negative code under kInternalDbError, all database codes are covered.
    if (ec.errorFlag == 0 ||
        (ec.messageNumber != msg::kNoDatabase && ec.messageNumber != msg::kInternalDbError)) {
        return;
    }
    rc.running = 1;
    ec.errorFlag = 0;
    ec.messageNumber = 0;
    ec.code = 0;
    ec.stopFlag = 0;
    ec.message = blankMessageLine();
}

void d72seterror(std::int32_t n, ExecContext& ec, RunContext& rc)
{
    // The run continues with n as the message number only: the error flag is cleared, so a later
    // d72rterror can report again. The message text is not touched, unlike in
    // d72clearsessionerror.
    rc.running = 1;
    ec.errorFlag = 0;
    ec.messageNumber = static_cast<std::int16_t>(n);
    ec.code = 0;
    ec.stopFlag = 0;
}

// The text of message n in the user's language with the item as its one
// parameter (vin04). Without a record, or for a number that no message can
// have, the line holds the number, a blank and the item, and counts as not
// found.
void d72lookupmessage(const CommonState* cs, std::int32_t n, std::span<const char> item, MessageLine& line,
                      bool& found)
{
    found = false;
    // The upper bound keeps the cast to 16 bits below from changing the number.
    if (cs != nullptr && n > kCacheUnused && n <= INT16_MAX) {
        MessageParams params;
        // One byte of the parameter area is needed for the length in front of the text; a longer
        // item is cut.
        const std::size_t length = std::min<std::size_t>(item.size(), kMessageParamBytes - 1);
        if (length > 0) {
            params.items[0] = static_cast<char>(length);
            std::copy_n(item.begin(), length, params.items.begin() + 1);
            // The used length includes the length byte: an item of 5 characters gives 6. An empty
            // item leaves the parameters as they were constructed.
            params.usedLength = static_cast<std::int16_t>(length + 1);
        }
        MessageStatus status = MessageStatus::NotAvailable;
        // The lookup keeps the record's message cache and runs its query on
        // the record's spare packet: the record itself is never a constant.
        i04getmessage(*const_cast<CommonState*>(cs), static_cast<std::int16_t>(n), params, line, status);
        found = status == MessageStatus::Found;
        return;
    }
    line.fill(' ');
    const auto r = std::to_chars(line.data(), line.data() + line.size(), n);
    auto position = static_cast<std::size_t>(r.ptr - line.data());
    // The line is already blank, so stepping over one position makes the separator: 1234 and "AB"
    // give "1234 AB".
    if (!item.empty()) ++position;
    for (char c : item) {
        if (position >= line.size()) break;
        line[position++] = c;
    }
}

void d72appenddetails(MessageLine& line, std::span<const char> item)
{
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == ' ') --end;
    std::size_t itemLength = item.size();
    // Takes off the one blank that appendModuleNames leaves at the end, so that it does not stand
    // before the closing parenthesis.
    if (itemLength > 0 && item[itemLength - 1] == ' ') --itemLength;
    auto put = [&](char c) {
        // Details that do not fit are dropped, so a full line stays unchanged and a nearly full
        // one may lack the closing parenthesis.
        if (end < line.size()) line[end++] = c;
    };
    // "Not found" with the item "ABC.P1.MAIN " becomes "Not found (ABC.P1.MAIN)".
    put(' ');
    put('(');
    for (std::size_t i = 0; i < itemLength; ++i) put(item[i]);
    put(')');
}
