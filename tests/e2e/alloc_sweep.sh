#!/usr/bin/env bash
# Refused memory areas: one program run is repeated with TALMA_ALLOC_FAIL_AT
# naming each call of RtAlloc in turn, from the first until the run no longer
# reaches the refused call. The program starts with a work heap of 4,096
# bytes, grows it several times and calls a library function in a second
# module. Every refused area must end the
# run with a message and a non-zero exit code: no crash, no sanitizer report,
# no broken invariant, no area left behind.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

asm sweep <<'EOF2'
.start E2E SWEEP START
.datasize 4096
.module E2E SWEEP START
.frame 3
piece:  .literal "0123456789abcdefghij"
done:   .literal "sweep done"
        load.int 0
        store.var 601
        load.lit piece
        store.var 602
loop:   load.var 602            ; a string of 30,000 bytes, 20 at a time
        load.lit piece
        strfunc.concat
        store.var 602
        load.var 601
        load.int 1
        arith.add
        store.var 601
        load.var 601
        load.int 1500
        compare.lt
        jump.iftrue loop
        load.string 1           ; TWICE(21) from the library STDLIB
        call.uselib
        load.int 1
        call.begin
        load.int 21
        call.argval
        load.string 2
        call.libfunc
        store.var 603
        load.lit done
        load.int 0
        control.stop
.strings ENG
        "STDLIB" "TWICE"

.module E2E STDLIB TWICE
.kind function
.params 1
.frame 1
        load.number 2
        load.var 601
        arith.mul
        control.return
EOF2

run_talma --file "$work/sweep.tkc" --batch
expect "the run without a refused area" 0 "sweep done"

refused=0
for ((n = 1; n <= 500; n++)); do
  export TALMA_ALLOC_FAIL_AT=$n
  run_talma --file "$work/sweep.tkc" --batch
  unset TALMA_ALLOC_FAIL_AT
  if [ "$rc" = 0 ] && [ "$out" = "sweep done" ]; then
    break # the run makes fewer than n calls
  fi
  refused=$((refused + 1))
  # One final line: a message (its number first) or a start failure.
  if [ "$rc" = 0 ] || [ "$rc" -ge 124 ] || [ -z "$out" ] || [ "$(printf '%s\n' "$out" | wc -l)" -ne 1 ] ||
     printf '%s' "$out" | grep -q 'Sanitizer\|runtime error\|invariant broken\|still held'; then
    echo "FAIL call $n of RtAlloc refused: exit $rc, output '$out'"
    failures=$((failures + 1))
  else
    echo "ok   call $n of RtAlloc refused: exit $rc, $out"
  fi
done
if [ "$refused" -lt 3 ]; then
  echo "FAIL the sweep refused only $refused calls: the program should make more"
  failures=$((failures + 1))
fi
finish
