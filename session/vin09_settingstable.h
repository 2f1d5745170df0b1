// vin09: the user-settings table: reading a user's row into the
// UserSettings, storing the settings with the user's presentation and
// print-parameter sets as one unit of work, the SET LANGUAGE and SET FORMAT
// statements, and the message texts of the settings with their built-in
// English fallbacks. Every statement quotes the names and values it holds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "common_state.h"

std::int32_t i09linkcheck();

// The 46 columns of the settings row; column n is parameter n.
inline constexpr int kSettingsColumns = 46;
std::string_view i09columnname(int column);

// Sends the read request for the user (18 characters) and receives the
// reply; found when it went through with return code 0. The reply's
// result-count item is then stepped over, and the row waits in the packet
// for i09decodesettings.
void i09readsettings(CommonState& state, std::span<const char, 18> user, bool& found);
// Moves the row of the reply into the settings. Every value passes the rules
// of the assignment; a value that does not, or a NULL column, takes its
// default.
void i09decodesettings(CommonState& state);
// Replaces the settings row of the session user and the user's presentation
// and print-parameter rows, all in one sub-transaction: any failure rolls it
// back and keeps the old rows. A lost connection (which rolled the unit
// back) is answered by one reconnect and one more try of the whole unit.
void i09storesettings(CommonState& state, bool& ok);
// The insert part of the store: the settings row, then the presentation and
// the print-parameter rows; ok only when all went through. With `lost` the
// exchanges do not resend after a reconnect and report it there.
void i09insertsettings(CommonState& state, bool& ok, bool* lost = nullptr);

// SET LANGUAGE and SET FORMAT on the current session; failures are not shown.
void i09setlanguage(CommonState& state);
void i09setformat(CommonState& state);
// The same on every open session 1..8; session 1 is current afterwards.
void i09setlanguageall(CommonState& state);
void i09setformatall(CommonState& state);
// SET LANGUAGE and SET FORMAT without a reconnect: for the session that was
// just connected again.
void i09sendsessionsettings(CommonState& state);

// The message text without parameters; the built-in text when the message
// table cannot give it.
void i09messagetext(CommonState& state, std::int32_t number, std::array<char, 141>& line);
// The built-in English texts of the settings messages.
void i09builtinmessage(std::int32_t number, std::array<char, 141>& line);

// Sends the current request and receives the reply, with a reconnect and a
// resend after a lost connection. ok when the session may send, the
// exchange went through and the return code is 0.
void i09sendreceive(CommonState& state, bool& ok, std::int16_t& returnCode);

// Sends the current request of a store: ok when it went through with return
// code 0 (or 100 with acceptNotFound). With `lost` a lost connection is not
// answered by a resend but reported there after the reconnect.
bool i09sendstep(CommonState& state, bool* lost, bool acceptNotFound);

// An integer as its decimal digits, left-aligned and blank-padded to 40.
void i09inttotext(std::int64_t value, std::span<char, 40> text);

// --- request pieces shared with the set statements (vin06) ---------------
// The text blank-padded to at least `width` characters.
void i09putpadded(CommonState& state, std::string_view text, std::size_t width);
// A double quote, the catalog owner of the current session with its double
// quotes doubled, a double quote and the table suffix, padded to `width`.
void i09putowner(CommonState& state, std::string_view table, std::size_t width);
// The first `width` characters of the value as a quoted literal and a comma.
void i09putvalue(CommonState& state, std::span<const char> value, std::size_t width);
// Takes back the last character of the command text (the comma behind the
// last value).
void i09dropcomma(CommonState& state);
