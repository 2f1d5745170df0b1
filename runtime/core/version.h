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

// A copy of the first 19 characters of the identification string.
std::string_view versionidentprefix();

// When the text begins with the same 19 characters as the identification
// string, its characters after those (at most 57) replace columns 19 on,
// the rest blank-padded. The comparison of the first 19 characters: 0 when
// they are equal (and the string was replaced), below or above 0 otherwise.
std::int32_t versionsetident(std::string_view text);

// The routines by field: the text, the copy into a buffer, the integer.
inline std::string_view versionidentstr() { return versionstr(VersionField::ident); }
inline std::string_view versionprodnamestr() { return versionstr(VersionField::prodname); }
inline std::string_view versionmajorstr() { return versionstr(VersionField::major); }
inline std::string_view versionminorstr() { return versionstr(VersionField::minor); }
inline std::string_view versioncorrectionstr() { return versionstr(VersionField::correction); }
inline std::string_view versionfourthstr() { return versionstr(VersionField::fourth); }
inline std::string_view versionbuildstr() { return versionstr(VersionField::build); }
inline std::string_view versionmajminorstr() { return versionstr(VersionField::majminor); }
inline std::string_view versionfullstr() { return versionstr(VersionField::full); }
inline std::string_view versionreleasestr() { return versionstr(VersionField::release); }
inline std::string_view versiondatestr() { return versionstr(VersionField::date); }

inline void versionidentcopy(std::span<char> buffer) { versioncopy(VersionField::ident, buffer); }
inline void versionprodname(std::span<char> buffer) { versioncopy(VersionField::prodname, buffer); }
inline void versionmajor(std::span<char> buffer) { versioncopy(VersionField::major, buffer); }
inline void versionminor(std::span<char> buffer) { versioncopy(VersionField::minor, buffer); }
inline void versioncorrection(std::span<char> buffer) { versioncopy(VersionField::correction, buffer); }
inline void versionfourth(std::span<char> buffer) { versioncopy(VersionField::fourth, buffer); }
inline void versionbuild(std::span<char> buffer) { versioncopy(VersionField::build, buffer); }
inline void versionmajminor(std::span<char> buffer) { versioncopy(VersionField::majminor, buffer); }
inline void versionfull(std::span<char> buffer) { versioncopy(VersionField::full, buffer); }
inline void versionrelease(std::span<char> buffer) { versioncopy(VersionField::release, buffer); }
inline void versiondate(std::span<char> buffer) { versioncopy(VersionField::date, buffer); }

inline std::int32_t versionmajornum() { return versionnum(VersionField::major); }
inline std::int32_t versionminornum() { return versionnum(VersionField::minor); }
inline std::int32_t versioncorrectionnum() { return versionnum(VersionField::correction); }
inline std::int32_t versionfourthnum() { return versionnum(VersionField::fourth); }
inline std::int32_t versionbuildnum() { return versionnum(VersionField::build); }
