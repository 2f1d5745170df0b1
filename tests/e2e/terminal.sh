#!/usr/bin/env bash
# The scripted terminal at start-up: a run whose final message lands in the
# screen log, and the terminal checks of the start (function keys, size, a
# script that cannot be read), and the logon screen.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

new_db shop
add_user shop alice RESOURCE secret
export TALMA_PASSWORD=secret
asm_image start <<'EOF2'
.module ALICE SHOP START
text:   .literal "hello from the screen"
        load.lit text
        load.int 0
        control.stop
EOF2
korval-admin module shop alice shop start PROD "$work/start.tkm" >/dev/null

# run_screen NAME SCRIPT: runs the program on the scripted terminal; the
# screen log is $work/NAME.log.
run_screen() {
  printf '%b' "$2" >"$work/$1.keys"
  TALMA_KEYS="$work/$1.keys" TALMA_SCREEN_LOG="$work/$1.log" run_talma -u alice -d shop -p shop
}

# expect_log NAME CODE LINE: the run ended with CODE, printed nothing and its
# screen log ends with LINE.
expect_log() {
  local last
  last=$(tail -n 1 "$work/$1.log" 2>/dev/null || true)
  if [ "$rc" != "$2" ] || [ -n "$out" ] || [ "$last" != "$3" ]; then
    echo "FAIL $1: exit $rc, output '$out', log ends '$last'; expected exit $2 and '$3'"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

run_screen run '@size 24 80\n'
expect_log run 0 "final: hello from the screen"
run_screen nokeys '@keys 0-4 6-74\n'
expect_log nokeys 1 "final: No function keys defined, command canceled"
run_screen wide '@size 20 143\n'
expect_log wide 1 "final: The window size is too large"
run_screen long '@size 24 316\n'
expect_log long 1 "final: The window size is too large"
run_screen largest '@size 53 142\n'
expect_log largest 0 "final: hello from the screen"
run_screen cells '@size 54 142\n'
expect_log cells 1 "final: The window size is too large"

# The logon screen: user and password typed, the database of the start.
unset TALMA_PASSWORD
run_screen logon '@size 24 80\ntype 20 18 alice\ntype 20 56 secret\nkey ENTER\n'
expect_log logon 0 "final: hello from the screen"
if grep -q secret "$work/logon.log"; then
  echo "FAIL logon: the password shows in the screen log"
  failures=$((failures + 1))
fi
run_screen logonleft '@size 24 80\nkey PF3\n'
expect_log logonleft 99 "final: "
export TALMA_PASSWORD=secret

TALMA_KEYS="$work/none.keys" run_talma -u alice -d shop -p shop
expect "a script that cannot be read" 1 "TALMA_KEYS: cannot read $work/none.keys
The terminal screen is not accessible"
printf '@size 0 80\n' >"$work/bad.keys"
TALMA_KEYS="$work/bad.keys" run_talma -u alice -d shop -p shop
expect "a bad script header" 1 "TALMA_KEYS line 1: @size needs rows and columns from 1 (at most 1000000 cells)
The terminal screen is not accessible"
finish
