// UserSettings: the personal settings of the user of the main session, with
// the user's print-parameter sets and screen presentation sets. It is the
// `settings` part of the CommonState; modules vin06 to vin09 fill, check,
// load and store it. Texts are fixed-length and blank-padded; a flag is 0
// (OFF) or 1 (ON). The numbers in the comments are the parameter numbers,
// which are also the columns of the settings table.
#pragma once

#include <array>
#include <cstdint>

#include "datetime_format.h"

// One screen element of a presentation set: display attributes (an
// AttributeSet byte) and two colour numbers 0..8.
struct ElementAttr {
    std::uint8_t attributes = 0;
    std::uint8_t foreground = 1;
    std::uint8_t background = 6;
};

inline constexpr int kScreenElements = 16;
inline constexpr int kMaxSets = 8; // presentation sets and print-parameter sets each

struct PresentationSet {
    std::array<char, 18> name{};
    std::array<ElementAttr, kScreenElements> elements{};
};

struct PrintParamSet {
    std::array<char, 18> name{};
    std::array<char, 64> printer{};
    std::int32_t pageLength = 65;
    std::int32_t pageWidth = 75;
    std::int32_t topMargin = 0;
    std::int32_t bottomMargin = 0;
    std::int32_t leftMargin = 0;
    std::int32_t rightMargin = 0;
    std::uint8_t finalPageFlag = 0; // "YES" 1, "NO" 0
};

// Position of the editor's prefix area (PREFIX).
enum class PrefixKind : std::uint8_t { Left = 0, Right = 1, No = 2, Vax = 3 };

inline constexpr int kConditionPatterns = 10; // LT_PRES .. SOUNDS_PRES (17..26)

struct UserSettings {
    std::uint8_t changed = 0;           // to be stored at session end
    std::array<char, 3> language{};     // 2 LANGUAGE
    std::array<char, 20> nullValue{};   // 3 NULLVALUE
    std::array<char, 10> boolTrue{};    // 44 BOOL, the text of true
    std::array<char, 10> boolFalse{};   // 44 BOOL, the text of false
    char thousandsSign = ' ';           // 4 DECIMALREP: ' ', ',', '.' or 'N' (none)
    char decimalSign = '.';             // 4 DECIMALREP: ',' or '.'
    DateTimeFormat dateFormat{};        // 5 DAT
    DateTimeFormat timeFormat{};        // 6 TIM
    DateTimeFormat stampFormat{};       // 43 TIMSTMP
    std::array<char, 20> sep{};         // 7 SEP
    std::uint8_t sepLength = 8;         // 8 L_SEP, 0..20
    std::array<char, 18> printFormat{}; // 9 PRINTFORMAT
    std::int32_t printSetCount = 0;     // 0..8
    std::int32_t currentPrintSet = 0;   // 1..printSetCount
    std::array<PrintParamSet, kMaxSets> printSets{};
    std::uint16_t copyValue = 1;          // 10 COPYVALUE, 1..999
    std::int32_t presentationCount = 0;   // 0..8
    std::int32_t currentPresentation = 0; // 1..presentationCount
    std::array<PresentationSet, kMaxSets> presentations{};
    std::array<char, 40> sysEditor{};      // 11 SYSEDITOR
    PrefixKind prefix = PrefixKind::No;    // 12 PREFIX
    std::uint8_t lineNumbers = 0;          // the editor's NUMBER switch; not stored
    std::array<char, 18> loPresentation{}; // 13 LO_PRESENTATION
    std::array<char, 64> loadProt{};       // 14 LOADPROT
    std::int32_t tranSize = 100;           // 15 TRANSIZE
    std::array<char, 18> yePresentation{}; // 16 YE_PRESENTATION
    std::array<std::array<char, 40>, kConditionPatterns> conditions{}; // 17..26
    char delimiter = '/';                                              // 27 DELIMITER
    char fillChar = '.';                                               // 28 FILLCHAR
    char graficChar = '|';                                             // 29 GRAFICCHAR
    std::uint8_t ignoreCase = 0;                                       // 30 IGNORECASE
    std::uint8_t actualize = 0;                                        // 31 ACTUALIZE
    std::array<char, 18> quPresentation{};                             // 32 QU_PRESENTATION
    std::array<char, 64> queryProt{};                                  // 33 QUERYPROT
    std::uint8_t autoProt = 0;                                         // 34 AUTOPROT
    std::array<char, 18> tlPresentation{};                             // 35 (and 47) TL_PRESENTATION
    std::array<char, 64> tlProt{};                                     // 36 TLPROT
    std::uint8_t pretty = 0;                                           // 37 PRETTY
    std::uint8_t nesting = 20;                                         // 38 NESTING, 1..99
    std::uint8_t sqlTime = 0;                                          // 45 SQLTIME
    std::uint8_t history = 0;                                          // 46 HISTORY
    std::int32_t codeArea = 128000;                                    // 39 KEL_C_AREA, bytes
    std::int32_t dataArea = 128000;                                    // 40 KEL_V_AREA, bytes
    std::array<char, 4> kelVersion{'T', 'E', 'S', 'T'};                // 41 KEL_VERSION
    std::array<char, 24> kelTargetLangs{};                             // 42 KEL_TARGET_LANGS
};
