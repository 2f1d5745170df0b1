#!/usr/bin/env bash
# Dates, times, masks, array search and sort through talma: one assembled
# program per instruction group or system-call group of dates/ (group 7 in
# three: times, days, formats; group 10 in two: search, sort; system-call
# groups 26 and 30), each showing its results as expr.sh does, and the
# runtime errors these groups raise.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
src=$E2E_DIR/dates

today=$(date +%Y%m%d)
today_iso=$(date +%Y-%m-%d)

# program, exit code, message (the rest of the line; @TODAY is today's date,
# @ISO the same as YYYY-MM-DD)
while read -r name code text; do
  [ -z "$name" ] && continue
  text=${text//@TODAY/$today}
  text=${text//@ISO/$today_iso}
  asm_show "$src" "$name"
  run_talma --file "$work/$name.tkc" --batch </dev/null
  expect "$name" "$code" "$text"
  asm_show "$src" "$name" --order 1 --ebcdic
  run_talma --file "$work/$name.tkc" --batch </dev/null
  expect "$name, byte order 1 in EBCDIC" "$code" "$text"
done <<'TABLE'
times     0   00010000|00010000|00230000|00001530||00010203|99995959||||
days      0   2|19000301|20040229|20040220|4|53|366|20041231||||
formats   0   2004-02-29|20040229|||23.59.58|@TODAY|@ISO|8|0||||0|0|0|0|
search    0   1|4|2|2|1|3||6|5|
sort      0   1|3|||3|1|10|9|x|9|10|1|2|2|b|a|c|c|a|b|c|a|b|
dtmask    0   29.02.2004|29 Feb 2004|23:59:58|11:59 PM|||
masks     0   123-45|123|123-45| x|A-a|12345|123|0A|10|  5.|345.|-007|+007|  +7|-03.2-||-7|5.25||ABC|DEF|1||253|a|abc|
TABLE

# A failing mask call stops the run with 16519; sub-operations and
# sub-functions these groups do not know stop it as unknown operations.
while read -r name code text; do
  [ -z "$name" ] && continue
  run_talma --file "$work/$name.tkc" --batch </dev/null
  expect "$name" "$code" "$text"
done < <(
  fail() { # NAME INSTRUCTIONS...: a module of the instructions
    local name=$1; shift
    { echo ".module E2E DATES ${name^^}"; echo '.frame 2'; echo 'm: .literal "AAA"'
      printf '        %s\n' "$@" 'load.null' 'load.int 0' 'control.stop'; } | asm "$name"
  }
  fail nomask 'load.null' 'load.lit m' 'load.ref 602' 'syscall.mask 1 3'
  fail novalue 'load.lit m' 'load.null' 'load.ref 602' 'syscall.mask 2 3'
  fail notest 'load.lit m' 'load.null' 'load.ref 602' 'syscall.mask 12 3'
  fail mask7 'load.lit m' 'load.lit m' 'load.ref 602' 'syscall.mask 7 3'
  fail dtmask3 'load.lit m' 'load.lit m' 'load.ref 602' 'syscall.datetimemask 3 3'
  fail date15 'datetime.15'
  fail array5 'array.5'
  cat <<'TABLE'
nomask   8   16519    message not available E2E.DATES.NOMASK
novalue  8   16519    message not available E2E.DATES.NOVALUE
notest   8   16519    message not available E2E.DATES.NOTEST
mask7    127 UNKNOWN OP   10030IN  E2E.DATES.MASK7
dtmask3  127 UNKNOWN OP   10026IN  E2E.DATES.DTMASK3
date15   127 UNKNOWN OP   715  IN  E2E.DATES.DATE15
array5   127 UNKNOWN OP   1005 IN  E2E.DATES.ARRAY5
TABLE
)

finish
