#!/usr/bin/env bash
# The link order of talma: outside the sanitizer build the code a batch start
# runs lies in the section .text.start_up, ahead of the rest of the text. A
# rename that the order file misses would spread it over the program again
# without any run failing, so the placement of the start's main routines is
# checked here, and that talma starts without the math library.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

talma=$(command -v talma)
section=$(readelf -SW "$talma" | awk '$2 == ".text.start_up" { print $4, $6 }')
if [ -z "$section" ]; then
  echo "no start-up section (sanitizer build): nothing to check"
  exit 0
fi
read -r start size <<<"$section"
start=$((16#$start))
end=$((start + 16#$size))

# The entry and main, every module's link check, the runtime library's
# start, the CommonState, the settings, the host-file run and the interpreter
# loop (their cold parts, NAME.cold, lie with the other cold code).
symbols=$(nm "$talma")
placed() {
  local pattern=$1 what=$2 found=0 address
  while read -r address; do
    found=1
    address=$((16#$address))
    if [ "$address" -lt "$start" ] || [ "$address" -ge "$end" ]; then
      printf 'FAIL: %s (%s) at %#x, outside the start-up section %#x..%#x\n' "$what" "$pattern" "$address" "$start" "$end"
      failures=$((failures + 1))
    fi
  done < <(awk -v p="$pattern" '$2 ~ /^[Tt]$/ && $3 ~ p && $3 !~ /[.]/ { print $1 }' <<<"$symbols")
  if [ "$found" -eq 0 ]; then
    printf 'FAIL: %s (%s) not in the program\n' "$what" "$pattern"
    failures=$((failures + 1))
  fi
}
placed '^_Z[0-9]+[dfis][0-9]+linkcheckv$' "the link checks"
placed '^main$' "main"
placed '^_start$' "the program's entry"
placed '^_Z6RtInit' "the runtime library's start"
placed '^_Z12i02initstate' "the CommonState's start"
placed '^_Z11i07defaultsR12UserSettings$' "the default settings"
placed '^_Z14d50runtimemainv$' "the main program body"
placed '^_Z10d60runfile' "the host-file run"
placed '^_Z17d60execstatements' "the interpreter loop"

# The math functions talma calls are its own entries, which open the math
# library at their first call (runtime/interp/main_mathlib.cpp). A math
# function called without such an entry brings the library back into every
# start: the undefined ones are named here.
if readelf -dW "$talma" | grep -q 'NEEDED.*\[libm\.so'; then
  printf 'FAIL: talma needs the math library at start-up; give these an entry in main_mathlib.cpp:'
  comm -12 <(nm -D --defined-only "$(ldconfig -p | awk '/libm\.so\.6 .*x86-64/ { print $NF; exit }')" | awk '{ sub(/@.*/, "", $3); print $3 }' | sort -u) \
    <(nm -D --undefined-only "$talma" | awk '{ sub(/@.*/, "", $2); print $2 }' | sort -u) | tr '\n' ' '
  echo
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "start-up code placed together"
