// Version line and final message of a run.
#include "vin92_versionline.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "exec_context.h"
#include "message_numbers.h"
#include "version.h"
#include "vin04_messagetexts.h"
#include "vin20_sessionops.h"

namespace {

// Composes the fixed-width, blank-padded lines a run shows: the version line and the final
// message. Fields go in at 1-based positions through one helper, and the final message is chosen
// from the call record's flags and the result code. The language comes from the shared common
// state.
constexpr std::string_view kTemplate = "<modn>     Version 12.00.00      Date 2000-12-18";
constexpr std::int32_t kVexorKind = 5;

// Writes text blank-padded to `width` characters at 1-based position `pos`.
void putField(FinalMessage& line, int pos, int width, std::string_view text)
{
    // Longer text is cut and shorter text blanks the rest of its field. The caller must keep pos -
    // 1 + width within the line's 141 characters.
    auto out = line.begin() + (pos - 1);
    const auto n = static_cast<std::ptrdiff_t>(std::min<std::size_t>(text.size(), width));
    std::fill(std::copy_n(text.begin(), n, out), out + width, ' ');
}

bool german()
{
    // Without a common state the texts come out in English.
    if (gCommonState == nullptr) return false;
    const std::array<char, 3> language = i04language(*gCommonState);
    return std::string_view(language.data(), language.size()) == "DEU";
}

} // namespace

std::int32_t i92linkcheck() { return 220920727; }

void i92versionrecord(std::int32_t componentKind, FinalMessage& line)
{
    line.fill(' ');
    std::copy(kTemplate.begin(), kTemplate.end(), line.begin());
    putField(line, 20, 10, versionstr(VersionField::release));
    putField(line, 39, 10, versionstr(VersionField::date));
    // Eight columns cover the whole six-character placeholder of the template, so a five-letter
    // name leaves none of it behind.
    putField(line, 1, 8, componentKind == kVexorKind ? "VEXOR" : "Talma");
}

void i92internaldberr(FinalMessage& message, std::int32_t code)
{
    const bool deu = german();
    message.fill(' ');
    putField(message, 1, 40, deu ? "16505 Interner Datenbankfehler :" : "16505 Internal Database error :");
    // Every digit of the code is shown; below 1000 the hundreds, tens and
    // units all the same.
    const std::int64_t magnitude = code < 0 ? -std::int64_t{code} : std::int64_t{code};
    std::string digits = std::to_string(magnitude);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    // Written after the 40-column text, whose padding would otherwise blank the number. The column
    // leaves one blank after the colon: the English text ends at 31, so code -902 puts "-902" at
    // 33 to 36, and code 5 would give "-005".
    putField(message, deu ? 34 : 33, static_cast<int>(digits.size()) + 1, "-" + digits);
}

void i92runresultmsg(FinalMessage& message, CallRecord& call, std::int32_t r)
{
    // Tested first, so a pending stop flag is neither shown nor cleared on this path.
    if (call.sessionUsable == 0) {
        i92internaldberr(message, r);
        return;
    }
    if (call.stopFlag != 0) {
        message = call.message;
        call.stopFlag = 0;
        return;
    }
    message.fill(' ');
    if (r == 0) return;
    // This code needs its own test ahead of the last line, which would show the run's message for
    // it.
    if (r == msg::kNoDatabase) {
        if (german()) {
            putField(message, 1, 40, "Zur Zeit kein Datenbank-Zugriff moeglich");
            // The first part fills all 40 columns, so the leading blank here separates the two.
            putField(message, 41, 40, " - Keltor-Sitzung beenden");
        } else {
            putField(message, 1, 40, "Database not accessible - quit session");
        }
        return;
    }
    if (r < 0) {
        i20errortext(message);
        return;
    }
    message = call.message;
}
