// vin08: setting assignment: turns texts into user settings by each
// parameter's rule, from the SET screen's input fields or from one text of a
// program, and reports the first failure as a message number with the
// position of its field. Around it: setting one parameter, the date and time
// formats together, and taking over a whole settings record, each with the
// effects a change needs (SET LANGUAGE and SET FORMAT on the open sessions,
// the selection of a presentation or print-parameter set).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common_state.h"
#include "input_field.h"
#include "message_numbers.h"
#include "vin41_datetime.h"

std::int32_t i08linkcheck();

// Message numbers of the assignment (include/message_numbers.h).
namespace settingmsg = msg::setting;

// Parameter numbers 1..47 (47: a second number of TL_PRESENTATION).
namespace param {
inline constexpr int kUserName = 1, kLanguage = 2, kNullValue = 3, kDecimalRep = 4, kDat = 5, kTim = 6,
                     kSep = 7, kLSep = 8, kPrintFormat = 9, kCopyValue = 10, kSysEditor = 11, kPrefix = 12,
                     kLoPresentation = 13, kLoadProt = 14, kTranSize = 15, kYePresentation = 16,
                     kFirstPattern = 17, kInPres = 24, kBetwPres = 25, kLastPattern = 26, kDelimiter = 27,
                     kFillChar = 28, kGraficChar = 29, kIgnoreCase = 30, kActualize = 31,
                     kQuPresentation = 32, kQueryProt = 33, kAutoProt = 34, kTlPresentation = 35,
                     kTlProt = 36, kPretty = 37, kNesting = 38, kKelCArea = 39, kKelVArea = 40,
                     kKelVersion = 41, kKelTargetLangs = 42, kTimStmp = 43, kBool = 44, kSqlTime = 45,
                     kHistory = 46, kTlPresentation2 = 47;
inline constexpr int kLast = 47;
} // namespace param

// A set of parameter numbers 1..47: parameter n is bit (n - 1) mod 8 of byte
// (n - 1) div 8.
using ParameterSet = std::array<std::uint8_t, 6>;
void i08addparam(ParameterSet& set, int n);
bool i08hasparam(const ParameterSet& set, int n);

// --- the rules' readers, shared with the decoding of the settings row -----

// True when the first `length` characters hold a quote.
bool i08hasquote(std::span<const char> text, std::int32_t length);
// Integer reading: 17420 for a character other than a digit or a blank, or
// for a blank between two digits; else 0 and the number between leading and
// trailing blanks (of the first 40 characters; 0 when there is none), read
// in 64 bits and held at 10^18 at most.
std::int32_t i08readinteger(std::span<const char> text, std::int32_t length, std::int64_t& value);
// The DECIMALREP pair of a text (slash, separator, slash, sign, slash); 0 or
// 17417.
std::int32_t i08decimalrep(std::span<const char> text, std::int32_t length, char& separator, char& sign);
// True when the pair is valid: they differ, the separator is blank, ",",
// "." or "N", the sign "," or ".".
bool i08validdecimalpair(char separator, char sign);
// The placeholders ("&" and "%") of a condition pattern: 0, 17424 or 17425.
std::int32_t i08countmarks(int parameter, std::span<const char, 40> pattern);
// ON/OFF reading: the text upper-cased against the two halves of message
// 17418, then the English ON and OFF; 0 and the flag, or 17422.
std::int32_t i08readonoff(std::span<const char> text, std::int32_t length, std::uint8_t& flag);
// KEL_VERSION upper-cased in place; true when it is HIST, TEST, PROD, WORK
// or "ALL ".
bool i08kelversion(std::array<char, 4>& version);

// --- formats ------------------------------------------------------------------

// The named text of a kind ("ISO", "USA", "EUR", "JIS", "INTERNAL"); a free
// mask as kind leaves the format as it is.
void i08namedformat(DateTimeFormat& format, DateFormatKind kind);
// Compiles a format as a date, time or timestamp format.
void i08compileformat(DateTimeFormat& format, DatePart part, std::int32_t& message, std::int16_t& errorPos);
// The three formats of the settings all named kinds or all free masks:
// nothing; else all three INTERNAL (compiled) and reset true.
void i08checkformatkinds(UserSettings& settings, bool& reset);

// --- assignment -----------------------------------------------------------------

// Reads the next input field of the SET screen (the screen manager's
// i50readfield); set at start-up by the layer that owns the screen. Unset,
// no field is read.
using FieldReader = void (*)(InputField& field, std::uint8_t& found);
void i08setfieldreader(FieldReader reader);

// Assigns every parameter of the set in the fixed order. With fromScreen the
// texts are the screen's input fields, read one by one after the caller
// started the field scan; without it the field already holds the one text.
// The messages are in/out and 17802 while there is no error; the format
// message takes the compile errors of DAT, TIM and TIMSTMP.
void i08parseparams(const ParameterSet& set, InputField& field, ScreenPos& errorPos, std::int32_t& general,
                    std::int32_t& format, bool fromScreen);
// Assigns one parameter; message 0 on success, else its number (17422 for
// a number outside 2..47).
void i08setparameter(std::int16_t n, std::span<const char, 141> text, std::int16_t length,
                     std::int16_t& message);
// Assigns DAT from the first text and, when that compiled, TIM from the
// second.
void i08setdatetime(std::span<const char, 141> dateText, std::int16_t dateLength,
                    std::span<const char, 141> timeText, std::int16_t timeLength, std::int16_t& message);
// Makes the record the current settings and applies what changed.
void i08applysettings(const UserSettings& record);
