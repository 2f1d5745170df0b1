#!/usr/bin/env bash
# bench/interp.sh [BUILD_DIR] [N]: the interpreter's counting loop of N
# iterations (default 10,000,000) as a whole process, beside the same loop
# in Lua 5.4 and Python 3, each run three times; prints the best CPU time of
# each and the ratios. Needs lua5.4 and python3 (Debian packages of the
# same names) and a build with bench/interp.cpp (bench_interp).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
count=${2:-10000000}
driver=$build/bench/bench_interp
[[ -x $driver ]] || { echo "no $driver: build the bench_interp target" >&2; exit 2; }
# Debian's python3 where it is installed, else the one on the PATH.
python=python3
[[ -x /usr/bin/python3 ]] && python=/usr/bin/python3
for tool in lua5.4 "$python"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same loop in each language: a counter in a local variable, an add, a
# compare and a conditional jump per iteration.
cat >"$work/loop.lua" <<LUA
local function count(n)
  local i = 0
  while i < n do
    i = i + 1
  end
  return i
end
print(count($count))
LUA
cat >"$work/loop.py" <<PY
def count(n):
    i = 0
    while i < n:
        i = i + 1
    return i
print(count($count))
PY

# Best user+system seconds of three runs; the output must be the count.
best() {
    local best_ms="" out ms
    for _ in 1 2 3; do
        out=$( { TIMEFORMAT='%3U %3S'; time "$@" >"$work/out" 2>&1; } 2>&1 )
        grep -Eq "(^|:)$count\$" "$work/out" || { echo "wrong output from $*: $(cat "$work/out")" >&2; exit 1; }
        ms=$(awk '{printf "%d", ($1 + $2) * 1000}' <<<"$out")
        if [[ -z $best_ms || $ms -lt $best_ms ]]; then best_ms=$ms; fi
    done
    echo "$best_ms"
}

talma=$(best "$driver" --count "$count")
lua=$(best lua5.4 "$work/loop.lua")
python=$(best "$python" "$work/loop.py")

awk -v n="$count" -v t="$talma" -v l="$lua" -v p="$python" 'BEGIN {
    printf "counting loop, %d iterations (best CPU seconds of 3 runs)\n", n
    printf "  talma   %7.3f s\n  lua5.4  %7.3f s\n  python3 %7.3f s\n", t / 1000, l / 1000, p / 1000
    if (t > 0) {
        printf "python3 / talma = %.2f (goal >= 2)\n", p / t
        printf "lua5.4  / talma = %.2f (goal >= 1)\n", l / t
    }
}'
