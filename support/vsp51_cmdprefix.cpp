// vsp51: the prefix of an operating-system command text.
#include "vsp51_cmdprefix.h"

#include <algorithm>
#include <string_view>

#include "vsp60_bytes.h"

namespace {

// The command text as far as it is scanned: the 1-based position and the
// length given by the caller, read no further than the area.
struct CommandScan {
    ConstByteArea text;
    std::int32_t length;
    std::int32_t position = 1;

    bool remains(std::int32_t count) const { return length - position + 1 >= count; }
    unsigned char at(std::int32_t offset = 0) const
    {
        const std::int64_t p = position + offset;
        return p >= 1 && p <= static_cast<std::int64_t>(text.size()) ? text[static_cast<std::size_t>(p - 1)]
                                                                     : 0;
    }
};

// Advances over blanks; true when a non-blank byte is left.
bool s51skipblanks(CommandScan& scan)
{
    while (scan.remains(1) && scan.at() == ' ') {
        ++scan.position;
    }
    return scan.remains(1);
}

// The keyword at the scan position, any case.
bool keywordAt(const CommandScan& scan, std::string_view word)
{
    const auto n = static_cast<std::int32_t>(word.size());
    if (!scan.remains(n)) {
        return false;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const auto expected = static_cast<unsigned char>(word[static_cast<std::size_t>(i)]);
        if (s60toupper(scan.at(i)) != expected) {
            return false;
        }
    }
    return true;
}

void s51cmdkeywords(CommandScan& scan, CommandPrefix& prefix)
{
    if (keywordAt(scan, "EXEC")) {
        scan.position += 4;
        prefix.hostCommand = true;
    }
    if (!prefix.hostCommand) {
        return;
    }
    s51skipblanks(scan);
    if (keywordAt(scan, "ASYNC")) {
        prefix.wait = false;
        scan.position += 5;
        s51skipblanks(scan);
    }
}

// Reads the prefix; the scan is left at the first position of the rest.
CommandPrefix scanPrefix(CommandScan& scan)
{
    CommandPrefix prefix;
    if (s51skipblanks(scan)) {
        if (scan.at() == '!') {
            prefix.hostCommand = true;
            ++scan.position;
            if (s51skipblanks(scan) && scan.at() == '&') {
                prefix.wait = false;
                ++scan.position;
            }
        } else {
            s51cmdkeywords(scan, prefix);
        }
    }
    return prefix;
}

} // namespace

CommandPrefix s51cmdprefix(ConstByteArea command, std::int16_t length, ByteArea output)
{
    s10fillchecked(output, 1, kCommandOutputSize, ' ');
    const ConstByteArea text = command.first(std::min<std::size_t>(command.size(), kCommandTextSize));
    CommandScan scan{text, length};
    const CommandPrefix prefix = scanPrefix(scan);
    if (scan.length >= scan.position) {
        s10mv(text, scan.position, output.first(kCommandOutputSize), 1, scan.length - scan.position + 1,
              MoveName::s10mv1);
    }
    return prefix;
}

std::int32_t s51cmdrestlength(ConstByteArea command, std::int16_t length)
{
    const ConstByteArea text = command.first(std::min<std::size_t>(command.size(), kCommandTextSize));
    CommandScan scan{text, length};
    scanPrefix(scan);
    return std::max(scan.length - scan.position + 1, 0);
}

bool s51cmskeyword(ConstByteArea command, std::int32_t length, std::int32_t& position)
{
    const ConstByteArea text = command.first(std::min<std::size_t>(command.size(), kCommandTextSize));
    CommandScan scan{text, length, position};
    if (!keywordAt(scan, "CMS")) {
        return false;
    }
    scan.position += 3;
    s51skipblanks(scan);
    position = scan.position;
    return true;
}
