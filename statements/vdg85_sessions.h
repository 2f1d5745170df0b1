// vdg85 (sessions): the session statements of group 17: CONNECT of a named
// session (sub-op 8), the switch to a session for the next statement (9),
// RELEASE (10), CURRENT USER (24) and a statement that passes a scrambled
// password (30). Session statuses become SQL codes and message texts, or
// runtime errors (16700, 16705, 16706), as the table of d85mapstatus says.
#pragma once

#include <cstdint>
#include <span>

#include "exec_context.h"
#include "run_context.h"

// Sub-op 8. Operands (top first): session name, user name, password, server
// database, server node.
void d85connect(ExecContext& ec, RunContext& rc);
// Connects the named session (i21connectnamed) with the connect trace lines
// and maps its status; returns sqlcode. Also used by the save/restore calls.
std::int16_t d85connectsession(ExecContext& ec, RunContext& rc, const Name18& session, const Name18& user,
                               const ScrambledPassword& password, const Name18& serverDb,
                               const Node64& serverNode, bool utility, bool noLog);
// A server database or node: a text in double quotes (at least two
// characters) loses them; then cut to 18 or 64 characters and blank-filled.
void d85popserverdb(ExecContext& ec, RunContext& rc, Name18& name);
void d85popservernode(ExecContext& ec, RunContext& rc, Node64& node);
// Sub-op 9. Operand: the session name.
void d85switchsession(ExecContext& ec, RunContext& rc);
// Makes the named session current (blank: session 1); true when it worked.
bool d85selectsession(ExecContext& ec, RunContext& rc, const Name18& name, std::int16_t& code);
bool d85selectsessioncore(ExecContext& ec, RunContext& rc, const Name18& name, std::int16_t& code);
// Sub-op 10. Operand: the session name.
void d85release(ExecContext& ec, RunContext& rc);
// Releases the named session with the RELEASE and RC trace lines; the
// released sessions leave the pending-commit marks. Session 1 is current
// afterwards. Also used by the save/restore calls.
void d85releasesession(ExecContext& ec, RunContext& rc, const Name18& name);
// Sub-op 24. Operand: the new user's name. Only the user VARDEN may change
// the user of its session; afterwards every module is loaded anew.
void d85currentuser(ExecContext& ec, RunContext& rc, CodeCache& cache);
// Sub-op 30. Operands (top first): the statement text, the password.
void d85pwstatement(ExecContext& ec, RunContext& rc);

// An 18-character password upper-cased and scrambled; the clear text is
// wiped afterwards.
void d85scramble(ExecContext& ec, Name18& password, ScrambledPassword& scrambled);
// Overwrites a buffer that held a clear password.
void d85wipe(std::span<char> bytes);
// The text of a message in the user's language (blank when it has none).
MessageLine d85messagetext(CommonState& cs, std::int16_t number);
