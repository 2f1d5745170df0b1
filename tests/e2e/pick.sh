#!/usr/bin/env bash
# PICK and PUT: a form picks the value of one field and puts it into a
# second, narrower one; the program ends with the second field's value and
# the message the PUT left in message slot 2. Then a scrolling list in form
# mode on the scripted terminal: the user pages through twelve items shown
# in five rows, past the bottom and back, and picks the row under the
# cursor, which the program ends with. Run against the stand-in server with
# a connected session.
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

# The list: page down twice (top 5, then 7, the last page), once more at the
# bottom (nothing moves), page up (top 2), then ENTER on the fourth row.
talma-asm -o "$work/list.tkc" "$E2E_DIR/forms/list.tasm"
cat >"$work/list.keys" <<'KEYS'
@size 24 80
key PGDN
key PGDN
key PGDN
key PGUP
cursor 4 3
key ENTER
KEYS
TALMA_KEYS="$work/list.keys" TALMA_SCREEN_LOG="$work/list.log" \
  run_talma --user alice --database shop --file "$work/list.tkc"
expect "the list on the scripted terminal" 0 ""
# The first visible row of each screen, and the final line.
rows=$(awk '/^screen /{getline; print $1} /^final: /{print}' "$work/list.log" | tr '\n' ' ')
if [ "$rows" != "ITEM01 ITEM06 ITEM08 ITEM08 ITEM03 final: ITEM06 " ]; then
  echo "FAIL the list scrolled and picked: $rows"
  failures=$((failures + 1))
else
  echo "ok   the list scrolled and picked"
fi
finish
