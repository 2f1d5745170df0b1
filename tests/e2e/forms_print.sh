#!/usr/bin/env bash
# Form printing: a short form and a form of 25 rows printed into one job of
# the print queue (TALMA_PRINT_DIR) with the user's print set of 12 lines a
# page, in batch mode and on the scripted terminal; the job is compared with
# the golden file. A printer that cannot be opened gives 16070 in the
# result message, with the built-in text and with the message table's.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
source "$E2E_DIR/forms/print_db.bash"
print_db shop
export TALMA_PASSWORD=secret

# check_job NAME: the queue holds one job, equal to the golden file; the
# queue is emptied.
check_job() {
  local jobs=("$work"/queue/*)
  if [ "${#jobs[@]}" -ne 1 ] || [ ! -f "${jobs[0]}" ]; then
    echo "FAIL $1: ${#jobs[@]} print jobs"
    failures=$((failures + 1))
  elif ! diff -u "$E2E_DIR/forms/print.golden" "${jobs[0]}"; then
    echo "FAIL $1: the printed job"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
  rm -f "$work"/queue/*
}

mkdir -p "$work/queue"
export TALMA_PRINT_DIR="$work/queue"
run_talma --user alice --database shop --program print --batch
expect "two printed forms in batch mode" 0 "printed"
check_job "the print job of the batch run"

printf '@size 24 80\n' >"$work/print.keys"
TALMA_KEYS="$work/print.keys" TALMA_SCREEN_LOG="$work/print.log" \
  run_talma --user alice --database shop --program print
expect "two printed forms on the scripted terminal" 0 ""
if ! grep -qx "final: printed" "$work/print.log"; then
  echo "FAIL the final line of the terminal run"
  failures=$((failures + 1))
fi
check_job "the print job of the terminal run"

# Without a print queue the printer cannot be opened: nothing is printed.
unset TALMA_PRINT_DIR
run_talma --user alice --database shop --program print --batch
expect "a printer that cannot be opened" 1 "The printer is not available"
korval-admin sql shop "INSERT INTO SYSDBA.SYSMESSAGES VALUES ('ENG', 16070, 'No printer today')" >/dev/null
run_talma --user alice --database shop --program print --batch
expect "the message table's text of 16070" 1 "No printer today"
if [ -n "$(ls -A "$work/queue")" ]; then
  echo "FAIL lines were printed after the failure"
  failures=$((failures + 1))
fi
finish
