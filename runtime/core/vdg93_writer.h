// vdg93: the module writer. It composes a module image from the parts the
// loader reads (header, language table, body), and stores program and
// library objects (kinds D and L) in SYSDBA.SYSKELTLIB: the image with a
// 100-byte identification text behind it, written into the OBJ column in
// pieces of at most 7,829 bytes (the first) and 8,084 bytes (the others).
// Its readers take such objects back from the catalog, TEST before PROD.
// The runtime itself never writes a module; the writer serves tools.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "exec_context.h"
#include "vdg91_loader.h"

std::int32_t d93linkcheck();

inline constexpr int kObjectIdentBytes = 100; // identification text behind an object's image
inline constexpr std::int32_t kFirstWritePiece = 7829;
inline constexpr std::int32_t kWritePiece = 8084;

// The image of a module: the 32-byte header and the language table in the
// header's byte order (0: this machine's), language codes in the module's
// character code, then the body as it stands. The inverse of d91readheader
// and d91readlanguages: an image taken apart by them and written again is
// the same image. 16501 when the table does not match the header's count.
int d93writeimage(const ModuleHeader& header, const LanguageTable& languages,
                  std::span<const std::uint8_t> body, std::span<const std::uint8_t, 256> asciiToEbcdic,
                  std::vector<std::uint8_t>& image);

// The identification text of an object: "@(#) ", the program and owner
// names and the system's version text, blank-padded to 100 characters.
std::array<char, kObjectIdentBytes> d93objectident(const ModuleKey& key);

// The bytes an object's OBJ column holds: the image, then its
// identification text.
std::vector<std::uint8_t> d93objectbytes(std::span<const std::uint8_t> image, const ModuleKey& key);

// The pieces the column is written in: 1-based start position and length.
struct WritePiece {
    std::int32_t position = 0;
    std::int32_t length = 0;
};
std::vector<WritePiece> d93writepieces(std::int32_t length);

// Stores the object of kind D (program) or L (library) under the key in the
// version (TEST or PROD): FREAD COLUMN ... FOR UPDATE tells whether its row
// exists, then UPDATE or INSERT of the row, OPEN COLUMN of OBJ in write
// mode, the pieces by WRITE COLUMN (the first WITH TRUNC OPTION), CLOSE
// COLUMN, and COMMIT WORK, or ROLLBACK WORK after a failure. Status 0, or
// the return code of the statement that failed. Any other kind is refused
// with 16507: the writer stores no compiled code or sources.
void d93storeobject(ExecContext& ec, const ModuleKey& key, char kind, const std::array<char, 4>& version,
                    std::span<const std::uint8_t> image, std::int16_t& status);

// Reads the object of kind D or L back from the catalog's SYSKELTORLIBRARY
// (TEST, then PROD for a TEST run) and gives its image, the identification
// text cut off. Status 0, 100 (not found), -11 (NULL) or a return code.
void d93readobject(ExecContext& ec, const ModuleKey& key, const Name18& catalogOwner, char kind,
                   const std::array<char, 4>& version, std::vector<std::uint8_t>& image,
                   std::int16_t& status);

// The stored object as SYSDBA.SYSKELTLIB holds it (image and
// identification text), by FREAD COLUMN ... FOR UPDATE and READ COLUMN
// pieces. Status 0, 100 (no row), -11 (NULL) or a return code.
void d93readstored(ExecContext& ec, const ModuleKey& key, char kind, const std::array<char, 4>& version,
                   std::vector<std::uint8_t>& object, std::int16_t& status);

// COMMIT WORK (commit true) or ROLLBACK WORK.
void d93endwork(ExecContext& ec, bool commit, std::int16_t& status);
