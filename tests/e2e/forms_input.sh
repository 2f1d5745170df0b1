#!/usr/bin/env bash
# Forms: input rounds of catalog programs on the scripted terminal and in
# batch mode, against the stand-in server: a CANCEL-only form shown once
# without waiting, a CALL from a form that runs the layout block again, and
# a form in batch mode stopping at its input round with 16040.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

new_db formsdb
add_user formsdb alice RESOURCE secret
export TALMA_PASSWORD=secret
login=(--user alice --database formsdb)

# load PROGRAM MODULE SOURCE: the module into the catalog (TEST).
load() {
  talma-asm --image -o "$work/$(basename "$3").tkm" "$3.tasm"
  korval-admin module formsdb alice "$1" "$2" TEST "$work/$(basename "$3").tkm" >/dev/null
}
# program PROGRAM: its START, which calls its form FORM (the form ends the
# program), and the form from forms/PROGRAM.tasm.
program() {
  cat >"$work/$1-start.tasm" <<EOF2
.module ALICE ${1^^} START
.kind routine
        load.int 0
        call.begin
        load.string 1
        call.form
        control.endblock
.strings ENG
        "FORM"
EOF2
  load "$1" start "$work/$1-start"
  load "$1" form "$E2E_DIR/forms/$1"
}
program cancel
program call
load call change "$E2E_DIR/forms/change"

# check NAME LOG PATTERN...: the screen log holds every pattern (grep).
check() {
  local name=$1 log=$2 pattern
  shift 2
  for pattern in "$@"; do
    if ! grep -q -- "$pattern" "$log"; then
      echo "FAIL $name: no '$pattern' in the screen log"
      sed 's/^/    /' "$log"
      failures=$((failures + 1))
      return
    fi
  done
  echo "ok   $name"
}
# count NAME LOG PATTERN N: the pattern is on N lines of the log.
count() {
  if [ "$(grep -c -- "$3" "$2")" != "$4" ]; then
    echo "FAIL $1: '$3' not on $4 lines of the screen log"
    sed 's/^/    /' "$2"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

cd "$work"

# A CANCEL-only form: one screen, shown without a key of the script (the
# script has none); the form ends with its round, the program with it.
printf '@size 24 80\n' >cancel.keys
TALMA_KEYS=cancel.keys TALMA_SCREEN_LOG=cancel.log run_talma "${login[@]}" --program cancel
expect "a CANCEL-only form ends after one look" 0 ""
check "its screen" cancel.log '^screen 1: key 2 ' 'Name: *Smith' '^final: $'
count "it is shown once" cancel.log '^screen ' 1

# A CALL from a form: the second round shows what the called routine stored.
printf '@size 24 80\nkey ENTER\nkey ESC\n' >call.keys
TALMA_KEYS=call.keys TALMA_SCREEN_LOG=call.log run_talma "${login[@]}" --program call
expect "a CALL from a form" 0 ""
check "the ending key of the second round" call.log '^screen 2: key 15 ' '^final: CANCEL$'
count "the round before the call" call.log 'Name: *before' 1
count "the round after the call" call.log 'Name: *after' 1

# The same form in batch mode: its input round needs a terminal.
run_talma "${login[@]}" --program call --batch
expect_prefix "a form in batch mode" 8 "16040"
finish
