// vdg83: embedded SQL (instruction group 17) and the parameter transfer of
// SQL procedure blocks. A statement is sent as it stands (sub-op 5) or with
// host variables (sub-op 26, e.g. SELECT ... INTO): parse, bind the inputs,
// execute by parse id, take the outputs, in up to five rounds (a new round
// after -8, the server forgot the parse id, and after 500, a transient
// failure). The run keeps the SQL code, message text, row count, error
// position and warning set of the last statement, and the pending WHENEVER
// kind (1 SQLNOTFOUND, 2 SQLERROR, 3 SQLWARNING, 4 SQLEXCEPTION,
// 5 SQLTIMEOUT) that the interpreter loop handles after the instruction.
// The instruction handler follows the contract of statements/vdg80_builtins.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "exec_context.h"
#include "run_context.h"
#include "vdg85_binding.h"

std::int32_t d83linkcheck();

// Group 17: embedded SQL.
inline constexpr std::uint8_t kSqlExecInto = 26; // a statement with host variables
void d83opsql(ExecContext& ec, RunContext& rc, CodeCache& cache, std::uint8_t subop);

// Parameter transfer of an SQL procedure block: phase 0 at entry, 1 at exit.
void d83procputparams(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t phase);
void d83procgetparams(ExecContext& ec, RunContext& rc, CodeCache& cache, std::int32_t phase);

// --- the statements -----------------------------------------------------------

// Sub-op 5: the statement text on top of the value stack, sent as it stands.
void d83execstatic(ExecContext& ec, RunContext& rc);
// Sub-op 26: the text, the host-variable count n and the n host variables
// (references for outputs; any other value is an input only).
void d83execinto(ExecContext& ec, RunContext& rc);
// The host variables of a sub-op 26 pushed by the instructions right before
// it, as a loop runs the statement: each a Load.Ref of a whole variable (an
// output, or an input-output), a Load.Var (an input value) or a Load.Int or
// Load.Int10 (an input integer), at most HostVarList::kFewEntries of them;
// then their count (Load.Int or Load.Int10) and the statement text
// (Load.Lit, Load.String or Load.Var).
struct PushedHostVars {
    enum class Kind : std::uint8_t { reference, variable, integer };
    struct Item {
        std::int16_t operand = 0; // the load's operand word
        Kind kind = Kind::reference;
    };
    std::array<Item, HostVarList::kFewEntries> items{};
    std::int16_t count = 0;
    std::int16_t references = 0;
    std::int32_t textIp = 0;       // the word of the text's load
    bool textInVariable = false;   // the text pushed by Load.Var, not a literal
    std::int16_t textVariable = 0; // its variable
    std::int32_t sqlIp = 0;        // the word of the sub-op 26
};
// True when the code from the Load.Ref at word ip on (words up to `last`)
// is such a statement, which `vars` then describes.
bool d83matchpushedhostvars(const unsigned char* code, std::int32_t last, std::int32_t ip,
                            PushedHostVars& vars);
// Runs that statement as its instructions would, `literal` being the block
// a literal text's load pushes (unused for a text in a variable), with the
// host variables passed beside the value stack: no reference block is made,
// which leaves the heap as the instructions leave it only where their
// blocks would be taken from free blocks without a growth of the area
// (d70fitinfreeblocks) and go back there, and the stack takes every push
// without growing. False, having done nothing, where either is not so or a
// Load.Var names a variable its handler would report or (for a host
// variable) one that holds a reference. rc.ip ends on the sub-op 26.
bool d83execpushedhostvars(ExecContext& ec, RunContext& rc, const PushedHostVars& vars, Handle literal);
// Sub-op 14: pops n and pushes whether SQLWARN n is in the warning set.
void d83sqlwarnbit(ExecContext& ec, RunContext& rc);
// Sub-op 21: the eight bytes behind the defined byte at the reply's read
// position into the referenced variable.
void d83fetchbytes8(ExecContext& ec, RunContext& rc);

// The automatic commit of pending work before screen input: COMMIT WORK on
// every open session with pending work, on the spare packet, unless
// automatic commit is off or the run's commit mode is 2.
void d83commitpending(ExecContext& ec, RunContext& rc);

// --- the statement cycle ---------------------------------------------------------

// A request of the message kind with the statement text (a string of at most
// 4,096 characters; any other value sends an empty text), executed. A parse
// reply's parse id decides what follows: done (disposition 1), sent again as
// a direct statement (2), refused with -3005 (10, 43), or prepared: bind and
// execute it, then drop it.
void d83parsestmt(ExecContext& ec, RunContext& rc, Handle text, PacketKind kind, ParseId& parseId,
                  std::int16_t& code, bool& done, bool& prepared);
// rowcount from the reply's result-count item (0 for code 100).
void d83setrowcount(ExecContext& ec, RunContext& rc, std::int16_t code);
// sqlcode and sqltext; the rounds running out on -8 give -8888 and keep the text.
void d83setsqlresult(ExecContext& ec, RunContext& rc, std::int16_t code, bool retry);
void d83setsqlresult(ExecContext& ec, RunContext& rc, std::int16_t code, bool retry, const MessageLine& line);

void d83resethostvars(HostVarList& list, Handle stmtEntry, std::int16_t count);
// Pops host variables count .. 1 into their entries.
void d83pophostvars(ExecContext& ec, RunContext& rc, HostVarList& list);
// An input value given as an expression: its position in `values` (0 when
// the heap has no room).
std::int32_t d83addinputvalue(RunContext& rc, HostVarList& list, Handle value);
void d83freehostvars(RunContext& rc, HostVarList& list);

// The entry fields of an 8-byte parameter description.
void d83convparaminfo(const std::array<std::uint8_t, 8>& info, HostVarEntry& entry);
// True when the item an entry describes lies inside a packet body (data
// position 0: no item).
bool d83paraminfofits(const HostVarEntry& entry);
// The parameter descriptions of a parse reply into the entries; -1002 when
// the statement has more parameters than host variables, the session layer's
// local error (-32768) for a description outside the packet.
void d83readparaminfos(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code);
// Entries 1..count from kept 8-byte descriptions, then an execute request
// with the parse id.
void d83usecachedinfos(ExecContext& ec, RunContext& rc, HostVarList& list,
                       std::span<const std::array<std::uint8_t, 8>> infos, const ParseId& parseId);
// The input and output passes.
void d83bindinputs(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code);
void d83bindoutputs(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code);
// The execute step of a bound statement.
void d83execute(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code);
// A statement whose execute request with its parse id is started: the IN
// lines (once), the input pass, the execute with the rest of its LONG
// inputs, the row count (when asked for) and the output pass, each while
// the code stays 0; `line` takes the message line of a failing exchange.
void d83bindexecute(ExecContext& ec, RunContext& rc, HostVarList& list, std::int16_t& code, bool rowCount,
                    MessageLine& line);
// The "IN  : " lines (outputs false) or "OUT : " lines (true) of the entries.
void d83traceparams(ExecContext& ec, RunContext& rc, const HostVarList& list, bool outputs);

// The byte that marks pending work of the run (the statements' flag of the
// run context).
inline std::uint8_t& d83workpending(RunContext& rc) { return rc.statementFlag; }
