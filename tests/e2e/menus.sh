#!/usr/bin/env bash
# Forms: an action bar on the scripted terminal. The input round of a form
# ends with the bar's key; the bar opens on its first item, and an entry is
# chosen with the cursor keys and ENTER, or with mnemonic letters; the final
# line shows the ending key, the chosen entry and the bar item.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

talma-asm -o "$work/menu.tkc" "$E2E_DIR/forms/menu.tasm"

# choose NAME EXPECTED STEP...: the form run with the bar's key, then the steps.
choose() {
  local name=$1 expected=$2
  shift 2
  { echo '@size 24 80'; echo 'key PF12'; printf '%s\n' "$@"; } >"$work/keys"
  TALMA_KEYS="$work/keys" run_talma --file "$work/menu.tkc"
  expect "$name" 0 "$expected"
}

choose "an entry chosen with the cursor keys" "ENTER/Sa&ve/&File" "key DOWN" "key DOWN" "key ENTER"
choose "an entry chosen with letters" "F1/Open/&File" "letter f" "letter o"
choose "a bar item without a pull-down" "CRSUP/&Edit/&Edit" "key RIGHT" "key ENTER"
choose "CANCEL leaves the bar without a choice" "F12//" "key ESC"

# Form mode: the field step's input round ends with the bar's key and the
# field input's menu step runs the bar (forms/fieldmenu.tasm); the final line
# shows the typed name, the ending key, the chosen entry and the bar item.
talma-asm -o "$work/fieldmenu.tkc" "$E2E_DIR/forms/fieldmenu.tasm"
field_choose() {
  local name=$1 expected=$2
  shift 2
  { echo '@size 24 80'; echo 'type 3 10 Anna'; echo 'key PF12'; printf '%s\n' "$@"; } >"$work/keys"
  TALMA_KEYS="$work/keys" run_talma --file "$work/fieldmenu.tkc"
  expect "$name" 0 "$expected"
}
field_choose "form mode: an entry chosen with letters" "Anna/F1/Open/&File" "letter f" "letter o"
field_choose "form mode: a letter inside the pull-down" "Anna/ENTER/Sa&ve/&File" "letter f" "letter v"
field_choose "form mode: a bar item without a pull-down" "Anna/CRSUP/&Edit/&Edit" "letter e"
field_choose "form mode: the bar left, the field's round runs again" "Anna/CANCEL//" "key ESC" "key ESC"
finish
