// vin05: the help viewer over the catalog table SYSHELP: pages of 18 lines
// in the user's language, links to other topics drawn as input fields and
// followed with the help key, a remembered topic, and the example lines of a
// topic offered to the editor.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common_state.h"
#include "line_buffer.h"
#include "vin14_linebuffer.h"

std::int32_t i05linkcheck();

using HelpTopic = std::array<char, 12>;

inline constexpr int kHelpPageSize = 18;   // lines per page
inline constexpr int kHelpMaxLinks = 75;   // links recorded per page; further ones are plain text
inline constexpr int kHelpMaxDepth = 16;   // nested topics (followed links and F1)
inline constexpr int kHelpLastLine = 9999; // line numbers are four digits
inline constexpr int kHelpLineLength = 132;
inline constexpr int kExampleCapacity = 24552;

struct HelpLink {
    std::uint8_t row = 0; // page row 1..18
    std::uint8_t firstColumn = 0;
    std::uint8_t lastColumn = 0;
    HelpTopic target{};
    std::uint8_t wholeId = 0; // 1: a line of mode I (the target is a whole help id)
};

// One line read from SYSHELP.
struct HelpLine {
    std::int16_t number = 0;
    std::array<char, kHelpLineLength> text{};
    std::array<char, 2> mode{' ', ' '};
};

struct HelpViewState {
    std::int32_t linkCount = 0;
    std::array<HelpLink, kHelpMaxLinks> links{};
    std::int16_t bodyColumns = 0;
    std::int16_t pageSize = kHelpPageSize;
    std::int16_t rowOffset = 0; // 1 when the body has more than 18 rows
    std::uint8_t leave = 0;
    std::array<char, 8> name1{};
    std::array<char, 8> name2{};
    std::array<char, 12> field{};
    std::array<char, 141> message{};
    std::uint8_t messagePending = 0;
    std::int32_t depth = 0;
    HelpTopic homeTopic{};
    std::uint8_t restart = 0;
    std::uint8_t exampleFound = 0;
    HelpTopic exampleTopic{};
    std::int16_t exampleFirst = 0;
    std::int16_t exampleLast = 0;
    std::uint8_t linkLine = 0;                  // the page shown has a line of mode I or M
    std::uint8_t lastPage = 1;                  // the page shown is the topic's last
    std::array<HelpLine, kHelpPageSize> page{}; // the lines of the page read last
};

// The LANGUAGE setting the help texts are read in.
std::array<char, 3> i05language(const CommonState& state);

// The viewer: shows the start topic; F6 goes back to the home topic.
// connected := 1 when the current session is usable at the end.
void i05showhelp(const HelpTopic& startTopic, const HelpTopic& homeTopic, const std::array<char, 8>& name,
                 std::uint8_t& connected);
// The viewer with start = home = topic; the first 8 characters of the
// editor state are the name.
void i05showhelptopic(const HelpTopic& topic, std::span<const char> editorState, std::uint8_t& connected);
// The help position: both topics blank, both flags 0, both line numbers 0.
void i05resethelp(CommonState& state);
std::uint8_t i05exampleavailable();
// The example lines offered into the buffer (emptied first with reset, its
// capacity then 24552); ok 1 when they were taken. The offer is withdrawn.
void i05takeexample(LineArea data, LineBuffer& buffer, std::uint8_t reset, std::uint8_t& ok);
// Reads lines first .. first + 17 of the topic into the state's page; count
// the lines read; return code 0, or 100 when there are none or a request
// failed.
void i05readhelplines(HelpViewState& view, const HelpTopic& topic, std::int32_t first, std::int32_t& count,
                      std::int16_t& returnCode);

// The help statement up to the topic condition: owner, language and topic
// as quoted SQL literals and names.
void i05helpstatement(const CommonState& state, const HelpTopic& topic, std::string& text);
