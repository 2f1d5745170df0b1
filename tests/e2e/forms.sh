#!/usr/bin/env bash
# Forms: a display-only form laid out, displayed and queried through the
# field-table queries, in batch mode and on the scripted terminal. No key is
# read (the form takes no input), so the screen log holds the final line
# alone; the painted screen itself is checked by the unit test
# tests/unit/forms/vfc62_screen_test.cpp.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

talma-asm -o "$work/display.tkc" "$E2E_DIR/forms/display.tasm"

# The form ends with its input round, and the program with it: exit code 0
# and an empty final line; a form that is not shown stops with code 1.
run_talma --file "$work/display.tkc" --batch
expect "a display-only form in batch mode" 0 ""

printf '@size 24 80\n' >"$work/display.keys"
TALMA_KEYS="$work/display.keys" TALMA_SCREEN_LOG="$work/display.log" run_talma --file "$work/display.tkc"
expect "the same form on the scripted terminal" 0 ""
if ! diff -u "$E2E_DIR/forms/display.log" "$work/display.log"; then
  echo "FAIL the screen log of the form"
  failures=$((failures + 1))
else
  echo "ok   the screen log of the form"
fi
finish
