// vin06: presentation sets and print-parameter sets of the user settings:
// their defaults, the lookup by name, the catalog statements that read and
// save them (SYSPRESENTATION_R/_W, SYSPRINTPARM_R/_W), and the sending of a
// presentation set to the terminal. They work on the settings of the global
// CommonState and its current session.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common_state.h"

std::int32_t i06linkcheck();

using SetName = std::array<char, 18>;

// The default elements of a new presentation set.
void i06defaultpresent(std::span<ElementAttr, kScreenElements> elements);
// The defaults of every field but the name.
void i06defaultprintset(PrintParamSet& set);
// Adds a default set named "DEFAULT" and makes it current (with eight sets
// the eighth is replaced); the name field := "DEFAULT".
void i06newpresentation(SetName& name);
void i06newprintset();

// The number of the last set with the name; when there is none, with fewer
// than eight sets the count grows by one and the new number is returned
// (the caller fills that set), with eight sets 0.
std::int32_t i06presentslot(const SetName& name);
std::int32_t i06printsetslot(const SetName& name);

// Makes the set with the name current (the last that matches). Blank or
// "DEFAULT" without such a set adds a default set (found, name "DEFAULT");
// any other unknown name: not found, the current set unchanged. The
// presentation is then sent to the terminal in every case.
void i06selectpresent(SetName& name, bool& found);
void i06selectprintset(SetName& name, bool& found);

// Sends the sixteen elements to the terminal's display slots 0..15; bright
// is added where foreground and background are equal.
void i06applypresentation(std::span<const ElementAttr, kScreenElements> elements);
void i06applycurrent();
// The entry of element 0..15 in the current presentation set (the default
// elements while there is none).
void i06elementattr(std::int32_t element, std::uint8_t& attributes, std::uint8_t& foreground,
                    std::uint8_t& background);

// Reads the sets of the user into the settings' tables; found when the read
// went through. A failing fetch leaves the tables as they were. A value that
// cannot be read takes its default.
void i06readpresentations(UserSettings& settings, std::span<const char, 18> user, bool& found);
void i06readprintsets(UserSettings& settings, std::span<const char, 18> user, bool& found);
// Reads the sets of the session user (owner false) or of the catalog owner;
// found: the set with the name becomes current, and with no such set a
// default set is added (presentations: the name field becomes "DEFAULT").
void i06loadpresentations(SetName& name, bool owner, bool& found);
void i06loadprintsets(SetName& printFormat, bool owner, bool& found);

// Delete the session user's rows, then insert every set. ok only when every
// request went through; a failed delete stops the inserts. With `lost` the
// exchanges do not resend after a reconnect and report it there.
void i06savepresentations(bool& ok, bool* lost = nullptr);
void i06saveprintsets(bool& ok, bool* lost = nullptr);

// Sends the current request and receives its reply (i09sendreceive on the
// global CommonState).
void i06sendreceive(SessionStatus& status, std::int16_t& returnCode, std::int16_t& errorPosition);
