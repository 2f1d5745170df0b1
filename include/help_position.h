// The help position: the part of the CommonState that the help viewer keeps
// between its calls (the remembered topic and the example lines offered to
// the editor). Reset at start-up together with the message texts.
#pragma once

#include <array>
#include <cstdint>

struct HelpPosition {
    std::array<char, 12> rememberedTopic{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::uint8_t topicRemembered = 0;
    std::array<char, 12> exampleTopic{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::int16_t exampleFirst = 0;
    std::int16_t exampleLast = 0;
    std::uint8_t exampleAvailable = 0;
};

// Both topics blank, both flags 0, both line numbers 0.
inline void resetHelpPosition(HelpPosition& position) { position = HelpPosition{}; }
