#!/usr/bin/env bash
# Group 18's settings and message-slot statements in batch mode: reading
# and setting one user setting, the date and time formats together, the
# message slots, and the SET screen refused without a terminal.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
src=$E2E_DIR/setstmt

asm_show "$src" params
run_talma --file "$work/params.tkc" --batch </dev/null
expect "params" 0 "||TRUE      /FALSE     |17422|0|5  |0|17416|0|ISO|42||"

while read -r name code text; do
  [ -z "$name" ] && continue
  run_talma --file "$work/$name.tkc" --batch </dev/null
  expect "$name" "$code" "$text"
done < <(
  fail() { # NAME INSTRUCTIONS...: a module of the instructions
    local name=$1; shift
    { echo ".module E2E SETSTMT ${name^^}"; echo '.frame 1'
      printf '        %s\n' "$@" 'load.null' 'load.int 0' 'control.stop'; } | asm "$name"
  }
  fail set 'stmt.set'
  fail set1 'stmt.set1'
  fail slot19 'stmt.19'
  cat <<'TABLE'
set     8   16040    message not available E2E.SETSTMT.SET
set1    8   16040    message not available E2E.SETSTMT.SET1
slot19  127 UNKNOWN OP   1819 IN  E2E.SETSTMT.SLOT19
TABLE
)
finish
