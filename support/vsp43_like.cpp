// vsp43: LIKE patterns: compiling a pattern in place and matching a value.
#include "vsp43_like.h"

#include <algorithm>
#include <span>

namespace {

using Bytes = std::span<const unsigned char>;

constexpr auto code(LikeCode c) { return static_cast<unsigned char>(c); }

// The pattern characters of one character code.
struct PatternChars {
    unsigned char percent;
    unsigned char star;
    unsigned char underscore;
    unsigned char question;
    unsigned char open;
    unsigned char close;
    unsigned char tilde;
    // Either tilde or notSign directly after an opening character negates the class; anywhere else
    // inside the class they are plain members.
    unsigned char notSign;
    unsigned char range;
};

constexpr PatternChars kAsciiChars{0x25, 0x2A, 0x5F, 0x3F, 0x28, 0x29, 0x7E, 0xAC, 0x2D};
constexpr PatternChars kEbcdicChars{0x6C, 0x5C, 0x6D, 0x6F, 0x4D, 0x5D, 0x5F, 0xB0, 0x60};

// The last item written inside an open class.
enum class ClassItem : std::uint8_t { none, single, rangeSign, rangeEnd };

// The compile of one pattern: reads at `in`, writes at `out` (out <= in, so
// the unread rest is never overwritten).
class PatternCompiler {
public:
    // Rewrites a pattern within its own storage, one item per step. Wildcards and class marks
    // become control bytes while literals keep their value, which is how s43likematch later tells
    // an escaped percent sign from a wildcard. The object keeps a reference to `chars`, so that
    // table must outlive it.
    PatternCompiler(std::span<unsigned char> p, const PatternChars& chars, unsigned char escape,
                    bool escapeOn, bool keep, bool extended)
        : p_(p)
        , chars_(chars)
        , escape_(escape)
        , escapeOn_(escapeOn)
        , keep_(keep)
        , extended_(extended)
    {
    }

    // False for an invalid pattern; `written` is the compiled length.
    bool run(std::size_t& written)
    {
        while (in_ < p_.size()) {
            if (!step()) {
                return false;
            }
        }
        written = out_;
        // A class still open at the end of the pattern makes it invalid. By then the bytes have
        // already been rewritten, so a false result does not mean the pattern is unchanged.
        return !inClass_;
    }

private:
    void put(unsigned char b) { p_[out_++] = b; }

    void ordinary(unsigned char b)
    {
        put(b);
        if (inClass_) {
            // A byte right after a range sign ends that range and cannot start another. In (a-c-e)
            // the second sign follows a rangeEnd, so it is stored as a literal and the class holds
            // the range a to c, the sign and e.
            item_ = item_ == ClassItem::rangeSign ? ClassItem::rangeEnd : ClassItem::single;
        }
    }

    bool step()
    {
        const unsigned char c = p_[in_];
        // The escape test comes first, so an escape character also works inside a class and wins
        // over any special meaning the same character has.
        if (escapeOn_ && c == escape_) {
            return escaped();
        }
        // Step past c before dispatching: both outsideClass and the closeFollows test expect the
        // following character at `in_`.
        ++in_;
        if (!inClass_) {
            outsideClass(c);
            return true;
        }
        if (c == chars_.close) {
            return closeClass();
        }
        // A range sign needs a single character before it and a class end not
        // directly after it.
        const bool closeFollows = in_ < p_.size() && p_[in_] == chars_.close;
        if (c == chars_.range && item_ == ClassItem::single && !closeFollows) {
            put(code(LikeCode::classRange));
            item_ = ClassItem::rangeSign;
        } else {
            ordinary(c);
        }
        return true;
    }

    bool escaped()
    {
        const bool last = in_ + 1 >= p_.size();
        if (extended_) {
            // The next character stands for itself; a trailing escape character too.
            ordinary(last ? p_[in_] : p_[in_ + 1]);
            in_ += last ? 1 : 2;
            return true;
        }
        if (last) {
            return false;
        }
        // The SQL kind accepts an escape only before a wildcard or itself. With "!" as escape,
        // 50!% compiles to the three bytes 50%, the last one an ordinary percent sign and not
        // anyString.
        const unsigned char n = p_[in_ + 1];
        if (n != chars_.percent && n != chars_.underscore && n != escape_) {
            return false;
        }
        ordinary(n);
        in_ += 2;
        return true;
    }

    void outsideClass(unsigned char c)
    {
        if (c == chars_.percent || (extended_ && c == chars_.star)) {
            put(code(LikeCode::anyString));
        } else if (c == chars_.underscore || (extended_ && c == chars_.question)) {
            put(code(LikeCode::anyChar));
        } else if (extended_ && c == chars_.open) {
            // Remember where the bracket was written, since closeClass measures the content from
            // here and may take the bracket away again.
            classOpen_ = out_;
            put(code(LikeCode::classBracket));
            inClass_ = true;
            negated_ = false;
            item_ = ClassItem::none;
            if (in_ < p_.size() && (p_[in_] == chars_.tilde || p_[in_] == chars_.notSign)) {
                put(code(LikeCode::classNot));
                negated_ = true;
                ++in_;
            }
        } else {
            put(c);
        }
    }

    bool closeClass()
    {
        // Bytes written since the opening bracket, without the bracket and the negation mark. For
        // (~ab) `out_` is 4 and the class opened at 0, so 4 - 0 - 1 - 1 = 2; for (~) the result is
        // 0 and the pattern is rejected.
        const std::size_t content = out_ - classOpen_ - 1 - (negated_ ? 1 : 0);
        if (content == 0) {
            return false;
        }
        inClass_ = false;
        // The brackets go only when they carry no meaning: a negated class needs them, and `keep`
        // asks for them to stay. (*) thus becomes one literal star, which is not read again as a
        // wildcard because `in_` is already past it.
        if (content == 1 && !negated_ && !keep_) {
            // A class of one character is that character.
            p_[classOpen_] = p_[classOpen_ + 1];
            out_ = classOpen_ + 1;
        } else {
            put(code(LikeCode::classBracket));
        }
        return true;
    }

    std::span<unsigned char> p_;
    const PatternChars& chars_;
    unsigned char escape_;
    bool escapeOn_;
    bool keep_;
    bool extended_;
    std::size_t in_ = 0;
    std::size_t out_ = 0;
    bool inClass_ = false;
    bool negated_ = false;
    std::size_t classOpen_ = 0;
    ClassItem item_ = ClassItem::none;
};

// The part of a 0-based range that lies inside the area.
Bytes piece(ConstByteArea area, std::int32_t start, std::int32_t length)
{
    // The sign of `start` is tested before the cast, which would turn a negative offset into a
    // huge one. A range that begins outside the area gives an empty span; one that runs over the
    // end is shortened.
    if (start < 0 || length < 1 || static_cast<std::size_t>(start) >= area.size()) {
        return {};
    }
    return area.subspan(static_cast<std::size_t>(start),
                        std::min<std::size_t>(static_cast<std::size_t>(length),
                                              area.size() - static_cast<std::size_t>(start)));
}

} // namespace

bool s43likecompile(ByteArea pattern, LikeCharCode charCode, std::int32_t first, std::int32_t last,
                    unsigned char escape, unsigned char fill, bool escapeOn, bool keep, int mode)
{
    const std::int64_t end = std::min<std::int64_t>(last, static_cast<std::int64_t>(pattern.size()));
    // An empty range, or one that starts beyond the area, has nothing to compile and counts as
    // valid.
    if (first < 1 || first > end) {
        return true;
    }
    const auto range =
        pattern.subspan(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(end - first + 1));
    PatternCompiler compiler(range, charCode == LikeCharCode::ascii ? kAsciiChars : kEbcdicChars, escape,
                             escapeOn, keep, mode == kLikeModeExtended);
    std::size_t written = 0;
    if (!compiler.run(written)) {
        return false;
    }
    // Blanking the freed tail matters for matching, because s43likematch skips trailing fill bytes
    // once the value is used up. Old pattern bytes left there would be compared as literals.
    if (!keep) {
        std::fill(range.begin() + static_cast<std::ptrdiff_t>(written), range.end(), fill);
    }
    return true;
}

bool s43likecompilefill(ByteArea pattern, LikeCharCode code, std::int32_t first, std::int32_t last,
                        unsigned char escape, bool escapeOn, bool keep, int mode)
{
    unsigned char fill = 0;
    if (!keep) {
        // The fill byte sits at position first - 1, which is index first - 2, so `first` must be
        // at least 2. For a pattern starting at position 2 it is the byte at index 0.
        if (first < 2 || static_cast<std::size_t>(first - 1) > pattern.size()) {
            return false;
        }
        fill = pattern[static_cast<std::size_t>(first - 2)];
    }
    return s43likecompile(pattern, code, first, last, escape, fill, escapeOn, keep, mode);
}

LikeClassResult s43likeclass(unsigned char c, ConstByteArea pattern, std::int32_t classStart,
                             std::int32_t patternEnd)
{
    const auto end = static_cast<std::size_t>(
        std::clamp<std::int64_t>(patternEnd, 0, static_cast<std::int64_t>(pattern.size())));
    std::size_t i = static_cast<std::size_t>(std::max(classStart, 0)) + 1;
    bool negated = false;
    if (i < end && pattern[i] == code(LikeCode::classNot)) {
        negated = true;
        ++i;
    }
    bool match = false;
    // The scan goes on after a hit, because the position of the closing bracket is needed for the
    // returned length.
    while (i < end && pattern[i] != code(LikeCode::classBracket)) {
        const unsigned char x = pattern[i];
        // A range takes three bytes: low end, classRange, high end. Ordering the ends with min and
        // max lets a range written backwards, such as c to a, match the same bytes as a to c.
        if (i + 2 < end && pattern[i + 1] == code(LikeCode::classRange)) {
            const unsigned char y = pattern[i + 2];
            match = match || (c >= std::min(x, y) && c <= std::max(x, y));
            i += 3;
        } else {
            match = match || c == x;
            ++i;
        }
    }
    // For the bytes 29 a 28 c 29 at offset 0 the scan stops at index 4, giving a length of 5.
    // Without a closing bracket the class extends to the pattern end.
    const std::size_t stop = i < end ? i + 1 : end;
    const auto length = static_cast<std::int32_t>(stop - static_cast<std::size_t>(classStart));
    return {match != negated, length};
}

bool s43likematch(ConstByteArea value, std::int32_t valueStart, std::int32_t valueLength,
                  ConstByteArea pattern, std::int32_t patternStart, std::int32_t patternLength,
                  unsigned char fill, bool multiByte)
{
    const Bytes v = piece(value, valueStart, valueLength);
    const Bytes p = piece(pattern, patternStart, patternLength);
    const bool multi = multiByte && fill == ' ';
    const auto charLength = [&](std::size_t at) -> std::size_t {
        if (!multi || at >= v.size()) {
            return 1;
        }
        // The length is capped at the bytes left, so a character cut off at the end of the value
        // cannot move `vi` past it.
        const std::size_t n = v[at] >= 0xE0 ? 3 : v[at] >= 0xC0 ? 2 : 1;
        return std::min(n, v.size() - at);
    };

    if (p.size() == 1 && p[0] == code(LikeCode::anyString)) {
        return true;
    }
    // A lone anyChar also accepts an empty value. The loop below would reject that, since a
    // remaining anyChar is neither anyString nor fill.
    if (p.size() == 1 && p[0] == code(LikeCode::anyChar)) {
        return v.empty() || charLength(0) == v.size();
    }

    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t pi = 0;
    std::size_t vi = 0;
    std::size_t restartP = kNone;
    std::size_t restartV = 0;
    for (;;) {
        // With the value used up, the rest of the pattern must be able to match nothing. That lets
        // the value ab match the pattern ab followed by fill bytes, while a leftover literal or
        // anyChar fails.
        if (vi >= v.size()) {
            return std::all_of(p.begin() + static_cast<std::ptrdiff_t>(pi), p.end(), [fill](unsigned char b) {
                return b == code(LikeCode::anyString) || b == fill;
            });
        }
        bool matched = false;
        if (pi < p.size()) {
            const unsigned char c = p[pi];
            if (c == code(LikeCode::anyString)) {
                // Let anyString match nothing at first and note where to resume. Only the latest
                // anyString is remembered; an earlier one never needs to be retried, because the
                // part between the two has already matched at its earliest place.
                restartP = ++pi;
                restartV = vi;
                continue;
            }
            if (c == code(LikeCode::anyChar)) {
                matched = true;
                vi += charLength(vi);
                ++pi;
            } else if (c == code(LikeCode::classBracket)) {
                const LikeClassResult r = s43likeclass(v[vi], p, static_cast<std::int32_t>(pi),
                                                       static_cast<std::int32_t>(p.size()));
                if (r.match) {
                    matched = true;
                    vi += charLength(vi);
                    // The length counts both brackets, so `pi` lands on the item after the class.
                    pi += static_cast<std::size_t>(r.length);
                }
            } else if (c == v[vi]) {
                matched = true;
                ++vi;
                ++pi;
            }
        }
        if (!matched) {
            // Without an earlier anyString there is nothing to stretch, so the first mismatch is
            // final.
            if (restartP == kNone) {
                return false;
            }
            // Let the last anyString take one more whole character and try again from there;
            // stepping by bytes could resume inside a multi-byte character. For anyString, a, b
            // against aab, the mismatch at index 1 moves the restart from 0 to 1, where ab
            // matches. This path also handles a pattern that ends before the value does.
            restartV += charLength(restartV);
            vi = restartV;
            pi = restartP;
        }
    }
}
