#!/usr/bin/env bash
# Expressions through talma, one assembled program per instruction group:
# arithmetic (2), numeric functions (3), logic (4), comparisons (5), string
# built-ins (6), type tests (11) and the dictionary system call (25), and the
# runtime errors these groups can raise.
#
# Each program of expr/ appends every result it computes to variable 601,
# followed by a bar, and stops with that text as its message: a null result
# shows as an empty field, true (the integer 0) as "0". In the sources a line
# holding only `show` stands for the five instructions that do the append;
# every module that uses it declares the literal `bar`.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
src=$E2E_DIR/expr

# expr_asm NAME [TALMA-ASM OPTIONS]: expr/NAME.tasm with its `show` lines
# expanded, assembled into $work/NAME.tkc.
expr_asm() { asm_show "$src" "$@"; }

# program, exit code, message (the rest of the line)
while read -r name code text; do
  [ -z "$name" ] && continue
  expr_asm "$name"
  run_talma --file "$work/$name.tkc" --batch </dev/null
  expect "$name" "$code" "$text"
  # The same module as written by a machine of the other byte order in EBCDIC.
  expr_asm "$name" --order 1 --ebcdic
  run_talma --file "$work/$name.tkc" --batch </dev/null
  expect "$name, byte order 1 in EBCDIC" "$code" "$text"
done <<'TABLE'
arith     0   3.5|4|2|3|-3|2|-1||||13|2.5|||1 073 741 824|-1|0.3|0.333333333333333333|3|123 456 789 000|1 073 741 824|-7.5|
numfunc   0   -5|7.25|2.35|2.34||2.25|4|1.4142135623731||||1|0|0|1|3.1415926535898|10|x||3|5|1.5|-1|0||
logic     0   0|||0|||0|0||0|jumped|
compare   0   0|0|0|0|0|0|0|0||0|0||0||||0||
strings   0   hello World|WORLD|world|4|0|de||ba|1|4|417A|ab|ab**|---|65|z|0||4|4|2|3|b|   ab|ab   | ab  |ab42b|1,234.50|
typetest  0   |0||0||0||0||0||0|0|0|||||UNIX|
dict      48  24|48|100|112|second|||
fill      8   16021    message not available E2E.EXPR.FILL
likebad   8   16042    message not available E2E.EXPR.LIKEBAD
unknown   127 UNKNOWN OP   209  IN  E2E.EXPR.UNKNOWN
TABLE

finish
