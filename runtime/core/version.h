// version: the product identification string and the version texts cut
// from it (product name, release and its components, build number and date).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Column layout of the identification string (0-based).
inline constexpr int versionposname = 19;
inline constexpr int versionposrelease = 38;
inline constexpr int versionposbuild = 51;
inline constexpr int versionposdateword = 57;
inline constexpr int versionposdate = 62;
inline constexpr int versionlength = 76;

// The fields that the version routines give.
enum class VersionField : std::uint8_t {
    ident,      // the whole 76-character identification string
    prodname,   // product name without trailing blanks
    major,      // digits of the release up to the first dot
    minor,      // digits after the first dot
    correction, // digits after the second dot
    fourth,     // digits after a third dot (absent here)
    build,      // build number
    majminor,   // major.minor
    full,       // major.minor.correction
    release,    // release text up to its first blank
    date,       // build date up to its first blank
};

// The field's text (at most 18 characters, except the identification string).
std::string_view versionstr(VersionField field);

// Copies the field's text into the buffer, blank-padding it (or cutting it)
// to the buffer's length.
void versioncopy(VersionField field, std::span<char> buffer);

// The decimal value of a digit field (major, minor, correction, fourth,
// build); 0 when the field is empty.
std::int32_t versionnum(VersionField field);
