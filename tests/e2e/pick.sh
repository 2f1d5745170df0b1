#!/usr/bin/env bash
# PICK and PUT: a form picks the value of one field and puts it into a
# second, narrower one; the program ends with the second field's value and
# the message the PUT left in message slot 2. Run against the stand-in
# server with a connected session, in batch mode and on the scripted
# terminal.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

new_db shop
add_user shop alice RESOURCE secret
export TALMA_PASSWORD=secret

talma-asm -o "$work/pick.tkc" "$E2E_DIR/forms/pick.tasm"

run_talma --user alice --database shop --file "$work/pick.tkc" --batch
expect "PICK and PUT in batch mode" 0 "Smith / Value exceeds PICK buffer length"

printf '@size 24 80\n' >"$work/pick.keys"
TALMA_KEYS="$work/pick.keys" TALMA_SCREEN_LOG="$work/pick.log" \
  run_talma --user alice --database shop --file "$work/pick.tkc"
expect "PICK and PUT on the scripted terminal" 0 ""
if [ "$(tail -n 1 "$work/pick.log")" != "final: Smith / Value exceeds PICK buffer length" ]; then
  echo "FAIL the final line on the screen: $(tail -n 1 "$work/pick.log")"
  failures=$((failures + 1))
else
  echo "ok   the final line on the screen"
fi
finish
