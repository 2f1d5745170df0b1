// DateTimeFormat: a date, time or timestamp format, a named kind or a free
// mask with its compiled description (module vin41). The same record carries
// a formatted text: its length and text hold the text.
#pragma once

#include <array>
#include <cstdint>

enum class DateFormatKind : std::uint8_t { Free = 0, Iso = 1, Usa = 2, Eur = 3, Jis = 4, Internal = 5 };

inline constexpr int kDateTimeTextSize = 50;

struct DateTimeFormat {
    std::int16_t length = 0; // length of the mask text (or of a formatted text)
    std::int16_t end = 0;    // position of the last byte of the compiled part
    DateFormatKind kind = DateFormatKind::Free;
    // The mask text at positions 1 .. length, the compiled part directly
    // behind it (positions length + 1 .. end).
    std::array<char, kDateTimeTextSize> text{};
};

// The internal forms, all digits: date YYYYMMDD, time HHHHMMSS,
// timestamp YYYYMMDDHHMMSS and six digits of the fraction of a second.
inline constexpr int kInternalDateSize = 8;
inline constexpr int kInternalTimeSize = 8;
inline constexpr int kInternalStampSize = 20;
