#!/usr/bin/env bash
# Form mode on the scripted terminal: fields taken one at a time by the
# field steps, NEXTFLD moving between them, a field without a routine taken
# by the pending field jump, field and field-number routines
# (forms/fieldinput.tasm); and values fetched by SQL shown in their fields
# while the form is active (forms/sqlstart.tasm, forms/sqlform.tasm).
# With a screen log the final line goes to the log, not to standard output.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

check() { # NAME COMMAND...: a check of a screen log
  local name=$1; shift
  if "$@"; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    failures=$((failures + 1))
  fi
}
# layer N ROW: the layer line of ROW in screen N of the log $log (24 rows).
layer() { awk -v n="$1" -v r="$2" '/^screen /{s++; i=0; next} s==n{i++; if (i==24+r) print}' "$log"; }
# text N ROW: the character line of ROW in screen N.
text() { awk -v n="$1" -v r="$2" '/^screen /{s++; i=0; next} s==n{i++; if (i==r) print}' "$log"; }

talma-asm -o "$work/fieldinput.tkc" "$E2E_DIR/forms/fieldinput.tasm"

run_talma --file "$work/fieldinput.tkc" --batch
expect_prefix "form mode in batch mode stops at the first field step" 8 "16040"

cat >"$work/fieldinput.keys" <<'KEYS'
@size 24 80
type 2 10 Anna
key TAB
type 3 10 Bob
key TAB
type 4 10 Carl
key PF10
KEYS
log="$work/fieldinput.log"
TALMA_KEYS="$work/fieldinput.keys" TALMA_SCREEN_LOG="$log" run_talma --file "$work/fieldinput.tkc"
# The values typed, then the routines in the order they ran: field 1's at
# the start, field 3's when NEXTFLD reached it, and field number 2's.
expect "form mode on the scripted terminal" 0 ""
check "three fields, one at a time, with their routines" grep -qx "final: Anna/Bob/Carl>R1 R3 N2" "$log"
check "each round offers only its own field for input" \
  test "$(layer 1 2 | cut -c9-19)$(layer 2 3 | cut -c9-19)$(layer 3 4 | cut -c9-19)$(layer 3 2 | cut -c9-19)" \
  = "[mmmmiiiiii[mmmiiiiiii[mmmmiiiiii[0000000000"

new_db fdb
add_user fdb alice RESOURCE secret
export TALMA_PASSWORD=secret
for m in sqlstart sqlform; do talma-asm --image -o "$work/$m.tkm" "$E2E_DIR/forms/$m.tasm"; done
korval-admin module fdb alice sqlform start TEST "$work/sqlstart.tkm" >/dev/null
korval-admin module fdb alice sqlform form1 TEST "$work/sqlform.tkm" >/dev/null
printf '@size 24 80\nkey ENTER\n' >"$work/sql.keys"
log="$work/sql.log"
TALMA_KEYS="$work/sql.keys" TALMA_SCREEN_LOG="$log" run_talma --user alice --database fdb --program sqlform
expect "a form that fetches its values" 0 ""
check "the program ends with the fetched name" grep -qx "final: NUT" "$log"
check "the fetched values stand in their fields" \
  test "$(text 1 2 | cut -c3-12)|$(text 1 3 | cut -c10-12)" = "Part:  NUT|0.1"
finish
