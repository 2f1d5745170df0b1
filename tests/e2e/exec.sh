#!/usr/bin/env bash
# The EXEC statement in batch runs of code files: a waited command and its
# pushed result, the asynchronous forms that push nothing, the detached
# sub-operations 29 and 30, a refused text, the masked trace, the
# descriptors a command inherits and a quoted value arriving intact. Each
# program stops with what it pushed ("none" when nothing, "null") and
# system value 11, separated by a blank.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
cd "$work"

# exec_prog NAME SUBOP COMMAND [trace]: assembles and runs the program.
exec_prog() {
  local marker="" instr=exec
  [ "${4:-}" = trace ] && marker="        load.marker 1"
  [ "$2" != 16 ] && instr="exec$2"
  {
    printf '.module E2E EXEC START\n.frame 4\n'
    printf 'cmd:    .literal "%s"\n' "$3"
    cat <<EOF
none:   .literal "none"
sp:     .literal " "
null:   .literal "null"
$marker
        load.lit none
        load.lit cmd
        control.$instr
        store.var 601
        load.var 601
        typetest.null
        jump.iffalse shown
        load.lit null
        store.var 601
shown:  load.var 601
        load.ref 602
        strfunc.append
        load.lit sp
        load.ref 602
        strfunc.append
        load.sysvalue 11
        load.ref 602
        strfunc.append
        load.var 602
        load.int 0
        control.stop
EOF
  } | asm "$1"
  run_talma --file "$work/$1.tkc" --batch
}

# wait_file NAME FILE: the file appears within five seconds.
wait_file() {
  for _ in $(seq 50); do [ -s "$2" ] && break; sleep 0.1; done
  if [ -s "$2" ]; then echo "ok   $1"; else echo "FAIL $1: no $2"; failures=$((failures + 1)); fi
}

# check NAME CONDITION...: the command succeeds.
check() {
  local name=$1; shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}

exec_prog waited 16 "echo x >$work/w1.txt"
expect "EXEC of a command that writes a file pushes 0" 0 "0 0"
check "the file written" test "$(cat "$work/w1.txt" 2>/dev/null)" = x

exec_prog exit3 16 "exit 3"
expect "exit 3 pushes 3" 0 "3 0"

exec_prog bang 16 "!& sleep 0.3; echo y >$work/a1.txt"
expect "!& returns at once and pushes nothing" 0 "none 0"
wait_file "the asynchronous command ran" "$work/a1.txt"

exec_prog async 28 "exec async sleep 0.3; echo y >$work/a2.txt"
expect "exec async pushes nothing" 0 "none 0"
wait_file "exec async ran" "$work/a2.txt"

exec_prog detached 29 "echo z >$work/d29.txt"
expect "sub-op 29 waits and pushes 0" 0 "0 0"
wait_file "sub-op 29 really ran" "$work/d29.txt"

exec_prog detached30 30 "sleep 0.2; echo z >$work/d30.txt"
expect "sub-op 30 never waits and pushes nothing" 0 "none 0"
wait_file "sub-op 30 really ran" "$work/d30.txt"

exec_prog notfound 16 "no-such-command-xyz 2>/dev/null"
expect "a command not found pushes null with 16750" 0 "null 16750"

long=$(printf 'x%.0s' $(seq 513))
exec_prog long 16 "$long"
expect "513 characters are refused with null" 0 "null 16756"
exec_prog long30 30 "$long"
expect "sub-op 30 refuses without pushing" 0 "none 16756"

# The trace: both user options masked, a password holding '-' whole; the
# command itself runs unchanged.
rm -f talma.prot
exec_prog traced 16 "echo -uscott,ti-ger -x >$work/t1.txt; echo -uadm,pw2 >>$work/t1.txt" trace
expect "the traced command runs" 0 "0 0"
check "the trace masks both passwords" grep -q 'echo -uscott,\*\*\*\*\*\* -x >.*-uadm,\*\*\* >>' talma.prot
check "no password in the trace" test "$(grep -c 'ti-ger\|pw2' talma.prot)" = 0
check "the mode line" grep -qx 'EXEC SYNC *' talma.prot
check "the result lines" grep -qx '     RETCODE:  ok *' talma.prot
check "the command ran unmasked" test "$(cat "$work/t1.txt")" = "$(printf -- '-uscott,ti-ger -x\n-uadm,pw2')"

# No descriptor above 2 reaches the command (3 is ls's own directory).
exec_prog fds 16 "ls /proc/self/fd >$work/fds.txt"
expect "ls of the descriptors" 0 "0 0"
check "no inherited descriptor" test "$(grep -cvx '[0-3]' "$work/fds.txt")" = 0

# A value holding a quote, quoted by the program ('...' with ' as '\''),
# arrives as it was.
exec_prog quoted 16 "printf %s 'it'\\\\''s' >$work/q.txt"
expect "the quoted command" 0 "0 0"
check "the quote arrived intact" test "$(cat "$work/q.txt" 2>/dev/null)" = "it's"

[ "$failures" = 0 ]
