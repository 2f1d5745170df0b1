#!/usr/bin/env bash
# Runs of compiled code files without a database: STOP codes, start
# parameters, calls to the nesting limit, SWITCH, runtime errors, modules of
# another byte order, and the failures of the start itself.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

run_talma --version
expect "no database: the version line" 0 "VEXOR      Version 13.01.00      Date 2004-05-26"

# STOP with the code given as the start parameter.
asm stop <<'EOF'
.module E2E HOST START
.params 1
.frame 1
text:   .literal "stopped here"
        load.lit text
        load.var 601
        control.stop
EOF
for pair in "0 0" "5 5" "-300 127" "200 127" "127 127"; do
  set -- $pair
  run_talma --file "$work/stop.tkc" --batch --params "$1"
  expect "STOP $1" "$2" "stopped here"
done

# The same module written by a machine of the other byte order in EBCDIC.
talma-asm --order 1 --ebcdic -o "$work/stop1.tkc" "$work/stop.tasm"
run_talma --file "$work/stop1.tkc" --batch --params 42
expect "STOP 42 from a module of byte order 1 in EBCDIC" 42 "stopped here"

# Calls nested to the limit: START calls DEEP(n), which calls DEEP(n - 1)
# down to 0; n + 1 calls in all, 20 allowed by the default NESTING.
asm deep <<'EOF'
.start E2E HOST START
.module E2E HOST START
.params 1
.frame 1
done:   .literal "calls done"
        load.int 1
        call.begin
        load.var 601
        load.int 0
        arith.add
        call.argval
        load.string 1
        call.proc
        load.lit done
        load.int 0
        control.stop
.strings ENG
        "DEEP"

.module E2E HOST DEEP
.params 1
.frame 1
        load.var 601
        load.int 0
        compare.gt
        jump.iffalse out
        load.int 1
        call.begin
        load.var 601
        load.int 1
        arith.sub
        call.argval
        load.string 1
        call.proc
out:    control.endblock
.strings ENG
        "DEEP"
EOF
run_talma --file "$work/deep.tkc" --batch --params 19
expect "20 nested calls" 0 "calls done"
run_talma --file "$work/deep.tkc" --batch --params 20
expect "21 nested calls" 8 "16024    message not available E2E.HOST.DEEP"

# By value and by reference: DOUBLE doubles its first argument into the
# second; the first stays as it was in the caller.
asm byref <<'EOF'
.module E2E HOST START
.frame 2
        load.int 21
        store.var 601
        load.int 2
        call.begin
        load.var 601
        call.argval
        load.ref 602
        call.argref
        load.string 1
        call.proc
        load.var 601            ; message: the argument, then the result
        load.var 602
        strfunc.concat
        load.int 0
        control.stop
.strings ENG
        "DOUBLE"
.module E2E HOST DOUBLE
.params 2
.frame 2
        load.var 601
        load.int 2
        arith.mul
        store.var 602
        load.int 0
        store.var 601
        control.endblock
EOF
run_talma --file "$work/byref.tkc" --batch
expect "by value and by reference" 0 "4221"

# SWITCH from program ONE to program TWO with two arguments; TWO stops with
# their count and the two texts.
asm switch <<'EOF'
.start E2E ONE START
.module E2E ONE START
.params 1
.frame 1
        load.int 2
        call.begin
        load.var 601
        call.argval
        load.string 1
        call.argval
        load.string 2
        load.string 3
        load.string 4
        call.switchproc
        control.endblock
.strings ENG
        "second" "START" "TWO" "E2E"

.module E2E TWO START
.params 2
.frame 2
        load.var 602
        load.var 601
        strfunc.concat
        load.var 599            ; frame slot 0: the number of arguments
        control.stop
EOF
run_talma --file "$work/switch.tkc" --batch --params first
expect "SWITCH passes its arguments" 2 "firstsecond"

# A program that switches to itself: the 20th SWITCH passes NESTING.
asm loop <<'EOF'
.module E2E LOOP START
.frame 1
        load.int 0
        call.begin
        load.string 1
        load.string 2
        load.string 3
        call.switchproc
        control.endblock
.strings ENG
        "START" "LOOP" "E2E"
EOF
run_talma --file "$work/loop.tkc" --batch
expect "a SWITCH chain longer than NESTING" 8 "16024    message not available E2E.LOOP.START"

# Runtime errors name the routine kind and the module.
asm missing <<'EOF'
.module E2E HOST START
.frame 1
        load.int 0
        call.begin
        load.string 1
        call.proc
        control.endblock
.strings ENG
        "NOPE"
EOF
run_talma --file "$work/missing.tkc" --batch
expect "a missing procedure" 8 "16001    message not available PROC E2E.HOST.NOPE"

asm fault <<'EOF'
.module E2E HOST START
.frame 1
        load.int 0
        call.begin
        load.string 1
        call.proc
        control.endblock
.strings ENG
        "FAIL"
.module E2E HOST FAIL
.frame 1
        load.var 700            ; far outside the frame
        store.var 601
        control.endblock
EOF
run_talma --file "$work/fault.tkc" --batch
expect "a runtime error in a called module" 8 "16514    message not available E2E.HOST.FAIL"

asm unknown <<'EOF'
.module E2E HOST START
        stmt.7
        control.endblock
EOF
run_talma --file "$work/unknown.tkc" --batch
expect "an unknown operation" 127 "UNKNOWN OP   1807 IN  E2E.HOST.START"

# Without a database the server user name is blank, not unset: system
# value 22 is null (its LENGTH 0 becomes the STOP code), and the library of
# a FUNCTION call is that of the blank owner, shown without stray bytes.
asm nouser <<'EOF'
.module E2E HOST START
.frame 1
text:   .literal "server user"
        load.lit text
        load.sysvalue 22
        strfunc.length
        control.stop
EOF
run_talma --file "$work/nouser.tkc" --batch
expect "no server user without a database" 0 "server user"
asm nolib <<'EOF'
.module E2E HOST START
        load.int 0
        call.begin
        load.string 1
        call.libfunc
        control.endblock
.strings ENG
        "X"
EOF
run_talma --file "$work/nolib.tkc" --batch
expect "a FUNCTION call without a library" 8 "16001    message not available FUNCTION .STDLIB.X"
nuls=$( (timeout 20 talma --file "$work/nolib.tkc" --batch 2>&1 || true) | tr -cd '\000' | wc -c)
if [ "$nuls" != 0 ]; then
  echo "FAIL the final line of a FUNCTION call without a library holds $nuls NUL bytes"
  failures=$((failures + 1))
else
  echo "ok   the final line holds no NUL bytes"
fi

# The start itself.
printf 'not a code file' >"$work/junk.tkc"
run_talma --file "$work/junk.tkc" --batch
expect "an unusable code file" 5 "Invalid command"
run_talma --file "$work/nothing-here.tkc" --batch
expect "a missing code file" 5 "Invalid command"
run_talma --file "$work/stop.tkc" --params 3
expect "a screen start without a terminal" 1 "The terminal screen is not accessible"
run_talma --file "$work/stop.tkc" --password secret
expect "no password on the command line" 1 "unknown option --password"
run_talma
expect "nothing asked for" 1 "give --file, --program or --no-database"
TALMA_ALLOC_CAP=1000 run_talma --file "$work/stop.tkc" --batch --params 3
expect "areas not obtainable" 8 "16506    message not available"

# Ctrl-C stops an endless loop with the interrupt's message on the final line.
asm forever <<'EOF'
.module E2E HOST START
.frame 1
loop:   load.var 601
        load.int 1
        arith.add
        store.var 601
        load.int 1
        jump.iftrue loop
EOF
set +e
timeout 20 talma --file "$work/forever.tkc" --batch >"$work/forever.out" 2>&1 &
pid=$!
sleep 0.5
kill -INT "$pid"
wait "$pid"
rc=$?
set -e
out=$(cat "$work/forever.out")
expect "an interrupt ends the run" 8 "16801    message not available"

finish
