// Values of the stand-in server: the Korval column types with their wire
// descriptions, DbNumber conversions that keep 18-digit integers exact, and
// the date and time formats that SET FORMAT chooses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dbnumber.h"
#include "korval_wire.h"

namespace ks {

// SQL data type codes as they travel in parameter and column descriptions.
enum class SqlType : uint8_t {
    Fixed = 0,
    Float = 1,
    Char = 2,
    CharByte = 3,
    Date = 4,
    Time = 5,
    String = 6,
    Timestamp = 8,
    OldLong = 11,
    OldLongByte = 12,
    SmallInt = 15,
    Integer = 16,
    Varchar = 17,
    Long = 19,
    LongByte = 20,
    Boolean = 23,
};

// Date and time presentation chosen by SET FORMAT.
enum class DateFormat : uint8_t { Internal, Iso, Usa, Eur, Jis };

std::optional<DateFormat> ParseDateFormat(std::string_view name);

// A column or parameter type: digits and fraction for numbers (fraction -1
// floating), length for character and byte types.
struct ColType {
    SqlType type = SqlType::Char;
    int digits = 0;
    int fraction = 0;
    int length = 0;

    bool IsNumber() const
    {
        return type == SqlType::Fixed || type == SqlType::Float || type == SqlType::SmallInt ||
               type == SqlType::Integer;
    }
    bool IsLong() const { return type == SqlType::Long || type == SqlType::LongByte; }
    bool IsDateTime() const
    {
        return type == SqlType::Date || type == SqlType::Time || type == SqlType::Timestamp;
    }
    bool IsByte() const { return type == SqlType::CharByte || type == SqlType::LongByte; }
    // Bytes of the value behind its defined byte in a data item (inline:
    // every value of a row asks for it).
    int ValueLength(DateFormat fmt) const
    {
        switch (type) {
        case SqlType::Fixed:
        case SqlType::Float:
        case SqlType::SmallInt:
        case SqlType::Integer: return kw::DbNumberBytes(digits);
        case SqlType::Date: return fmt == DateFormat::Internal ? 8 : 10;
        case SqlType::Time: return 8;
        case SqlType::Timestamp: return fmt == DateFormat::Internal ? 20 : 26;
        case SqlType::Boolean: return 1;
        case SqlType::Long:
        case SqlType::LongByte: return kw::kMaxInlineLong;
        case SqlType::OldLong:
        case SqlType::OldLongByte: return kw::kDescrShortSize;
        default: return length;
        }
    }
    // The declared type text kept in the database schema; it names the Korval
    // type and gives SQLite the storage affinity the values need.
    std::string DeclText() const;
    // The type as the dialect prints it, e.g. "FIXED(5,2)".
    std::string KorvalText() const;
};

inline bool operator==(const ColType& a, const ColType& b)
{
    return a.type == b.type && a.digits == b.digits && a.fraction == b.fraction && a.length == b.length;
}

ColType FixedType(int digits, int fraction = 0);
ColType FloatType(int digits);
ColType CharType(int length);

// The type behind a declared type text of the schema; nullopt when the text
// names no Korval type (columns made outside the server).
std::optional<ColType> ParseDeclText(std::string_view decl);

// Writes the 8-byte parameter description (null-allowed, io mode, type,
// digits, length bytes, data position).
void PutParamInfo(std::span<uint8_t> out, const ColType& t, uint8_t ioMode, bool nullable, int dataPos,
                  DateFormat fmt);

// --- numbers ----------------------------------------------------------------

// A decimal value 0.d1 d2 ... times 10 ** exponent; digits holds no leading
// zero and no trailing zero; zero has no digits.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;

    bool IsZero() const { return digits.empty(); }
    // True when the value is an integer that fits 18 digits.
    bool IsInt64() const;
    int64_t ToInt64() const; // only when IsInt64()
    double ToDouble() const;
    std::string ToText() const; // plain decimal text, e.g. "-12.5"
};

Decimal DecimalFromInt64(int64_t v);
Decimal DecimalFromDouble(double v);
// Plain or exponent notation; nullopt when the text is not a number.
std::optional<Decimal> DecimalFromText(std::string_view text);

// Reads a DbNumber of `bytes` bytes; nullopt for an invalid characteristic.
std::optional<Decimal> DecodeDbNumber(std::span<const uint8_t> bytes);
// The same for the common case of a non-negative integer of at most 18
// digits: true with its value, false (value untouched) for every other
// number and for invalid bytes, which DecodeDbNumber then reads.
bool DecodeIntDbNumber(std::span<const uint8_t> bytes, int64_t& value);

enum class NumFit { Exact, Rounded, Overflow };
// Writes the value rounded (half up) into the capacity digits/fraction as
// (digits + 1) / 2 + 1 bytes; Overflow writes nothing.
NumFit EncodeDbNumber(const Decimal& d, int digits, int fraction, std::span<uint8_t> out);
// The same for an integer, written without a Decimal where no rounding is needed.
NumFit EncodeInt64DbNumber(int64_t value, int digits, int fraction, std::span<uint8_t> out);
// The same into bytes that are zero already (a reply item just made room
// for), which it does not clear again.
NumFit EncodeInt64DbNumberOverZeros(int64_t value, int digits, int fraction, std::span<uint8_t> out);

// --- dates and times ------------------------------------------------------------
// Stored forms: date YYYYMMDD, time HHHHMMSS (hours in four digits),
// timestamp YYYYMMDDHHMMSSffffff.

// The stored form of a value written in any of the formats; nullopt when
// the text is none of them.
std::optional<std::string> NormalizeDateTime(SqlType type, std::string_view text);
// The stored form shown in the format.
std::string FormatDateTime(SqlType type, std::string_view stored, DateFormat fmt);

} // namespace ks
