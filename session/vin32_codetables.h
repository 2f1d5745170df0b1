// vin32: the session's character code and its translation tables: case of
// characters and texts in the session's code, conversion between code types,
// the start character of a name, repair of cut double-byte sections, and tab
// expansion.
//
// The code type and the tables live in the CommonState; every operation that
// depends on them takes both, so that it works on whatever state it is given.
#pragma once

#include <cstdint>

#include "code_tables.h"
#include "common_state.h"
#include "vsp10_moves.h"

// Link-check value of the module.
std::int32_t i32linkcheck();

// The host's code type: always ASCII.
std::uint8_t i32hostcodetype();

// Builds the default case tables 1 and 2 (A to Z and a to z only).
void i32casetables(CodeTables& tables);

// Copies the tables of a table row as the server sends it, the bytes after
// the row's defined byte: tables 1 to 4 when the code type is below 3, 1 to 6
// otherwise. A table is taken only when all its 256 bytes are present; a
// table not taken keeps its content.
void i32taketables(std::uint8_t codeType, CodeTables& tables, ConstByteArea row);

// Learns the tables from the server for the current session, after a
// connect whose reply brought none: the default case tables, then an empty
// service request (a lost connection is reconnected once), SHOW
// (SYSRES_VIN32) VALUES and FETCH SYSRES_VIN32, whose row holds the tables.
// Any failed exchange ends the loading silently; the tables keep what they
// had. The exchange runs on the other packet, so the current one survives.
void i32loadcodetables(CommonState& state);

// One character in upper or lower case in the session's code. Code type
// below 2: table 2 (or 1) directly; otherwise to ASCII, the case table, and
// back to the server's code.
std::uint8_t i32upperchar(std::uint8_t codeType, const CodeTables& tables, std::uint8_t c);
std::uint8_t i32lowerchar(std::uint8_t codeType, const CodeTables& tables, std::uint8_t c);
// True when i32upperchar (i32lowerchar) changes the character.
bool i32islower(std::uint8_t codeType, const CodeTables& tables, std::uint8_t c);
bool i32isupper(std::uint8_t codeType, const CodeTables& tables, std::uint8_t c);

// Writes count bytes of the source from sourcePos, upper- or lower-cased in
// the session's code, into the destination from destPos; the two may be the
// same range. A count below 0, a position below 1 or a range outside its area
// stops the program (RtAbort); a count of 0 writes nothing.
void i32uppertext(std::uint8_t codeType, const CodeTables& tables, ConstByteArea source,
                  std::int32_t sourcePos, ByteArea dest, std::int32_t destPos, std::int32_t count);
void i32lowertext(std::uint8_t codeType, const CodeTables& tables, ConstByteArea source,
                  std::int32_t sourcePos, ByteArea dest, std::int32_t destPos, std::int32_t count);
// Twins of the same behaviour under their own names.
inline constexpr auto& i32uppertext1 = i32uppertext;
inline constexpr auto& i32lowertext1 = i32lowertext;

// Translates count bytes from code type `from` to code type `to` into the
// destination (in place when source and destination are the same range).
// Returns -1, writing nothing, when the two types have no conversion (two
// different server codes); otherwise 0.
std::int32_t i32convertcode(const CodeTables& tables, std::uint8_t from, std::uint8_t to,
                            ConstByteArea source, std::int32_t sourcePos, ByteArea dest, std::int32_t destPos,
                            std::int32_t count);
// Its forwarding twins.
inline constexpr auto& i32convertcode1 = i32convertcode;
inline constexpr auto& i32convertcode2 = i32convertcode;
inline constexpr auto& i32convertcode3 = i32convertcode;
inline constexpr auto& i32convertcode4 = i32convertcode;
inline constexpr auto& i32convertcode5 = i32convertcode;
inline constexpr auto& i32convertcode6 = i32convertcode;
inline constexpr auto& i32convertcode7 = i32convertcode;
inline constexpr auto& i32convertcode8 = i32convertcode;
inline constexpr auto& i32convertcode9 = i32convertcode;

// True for the start character of a name in upper case: A to Z, the Latin-1
// capitals 192 to 214 and 216 to 222, '#', '$', '@', '"', and the terminal's
// shift-out character while its double-byte mode is on.
bool i32isidentchar(std::uint8_t c, bool doubleByteMode, std::uint8_t shiftOut);

// Repairs the double-byte sections (shiftOut, byte pairs, shiftIn) of text
// positions 1 .. length that were cut out of a longer text, so that every
// double-byte character stays whole; the length does not change.
void i32fixshiftpairs(ByteArea text, std::int32_t length, std::uint8_t shiftOut, std::uint8_t shiftIn);

// Expands the tabs of text positions 1 .. length in place to the next column
// that is a multiple of 8. The tab is byte 9 for code type 0, byte 5 for code
// type 1, and none for any other type. The result is at most 4,096 bytes,
// then cut to maxLength; length := its length.
void i32expandtabs(std::uint8_t codeType, std::int32_t maxLength, ByteArea text, std::int32_t& length);
