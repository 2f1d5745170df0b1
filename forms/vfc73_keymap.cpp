// vfc73 (function-key code map).
#include "vfc73_keymap.h"

#include "vin52_layoutkeys.h"

namespace {

// Rebuilds the key-code map in place, using its old first entry to tell which of two terminal key
// numberings applies. The new first entry is 3 or 17, so a second run picks the same numbering
// again.
constexpr std::uint8_t kFirstShortKey = 3; // F1 on a terminal of short key numbers
constexpr std::uint8_t kLastShortKey = 14; // F12 there
constexpr std::uint8_t kFirstLongKey = 17; // F1 otherwise
constexpr std::uint8_t kHelpTermKey = 26;  // HELPKEY, UPKEY, DOWNKEY: 26, 27, 28
constexpr int kTwelveKeys = 12;

} // namespace

std::int32_t f73linkcheck() { return 219010416; }

void f73fkeymapinit(FunctionKeyBlock& keys, const RtKeySet& terminalKeys)
{
    auto& map = keys.keyCodeMap;
    const std::uint8_t first = map[0];
    const bool shortKeys = first >= kFirstShortKey && first <= kLastShortKey;
    const std::uint8_t base = shortKeys ? kFirstShortKey : kFirstLongKey;
    for (int code = 0; code < kTwelveKeys; ++code) {
        map[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(base + code);
    }
    for (int k = 0; k < kFunctionKeys - kTwelveKeys; ++k) {
        const auto termKey = static_cast<std::uint8_t>(kHelpTermKey + k);
        // With long key numbers, 26 to 28 already serve codes 9 to 11 (17 + 9 = 26), so codes 12
        // to 14 get 0, no key.
        map[static_cast<std::size_t>(kTwelveKeys + k)] =
            shortKeys && i52inset(terminalKeys, termKey) ? termKey : 0;
    }
}
