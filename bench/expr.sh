#!/usr/bin/env bash
# bench/expr.sh [BUILD_DIR] [N]: two expression loops of N iterations each
# (default 1,000,000) as whole processes, `talma --file ... --batch` beside
# the same loops in Lua 5.4 and Python 3, each run three times; prints the
# best CPU time of each and the ratios.
#   strings  expr_strings.tasm: append a word taken by SUBSTR to a line, and
#            when the line passes 60 characters cut its first 40 off by SUBSTR
#   decimal  expr_decimal.tasm: total := total + price * 1.0725 and
#            price := price + 0.01 on numbers with fractions (Python with
#            decimal.Decimal at 18 digits, as talma's numbers; Lua has binary
#            floating point only)
# Every result is checked: the string loop's line count and character count
# must agree in all three, the decimal total must be exact in talma and
# Python and within 1e-9 of it in Lua. Installs lua5.4 when it is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
count=${2:-1000000}
source "$here/bench/common.bash"
for loop in strings decimal; do
    "$build/talma-asm" -o "$work/$loop.tkc" "$here/bench/expr_$loop.tasm"
done

cat >"$work/build.lua" <<'LUA'
local function build(n)
  local words = "alpha beta  gamma delta "
  local line, out, lines = "", 0, 0
  local i = 0
  while i < n do
    local k = i % 4 * 6
    line = line .. string.sub(words, k + 1, k + 6)
    if #line > 60 then
      out = out + #string.sub(line, 1, 40)
      line = string.sub(line, 41)
      lines = lines + 1
    end
    i = i + 1
  end
  return lines .. " " .. (out + #line)
end
print(build(tonumber(arg[1])))
LUA
cat >"$work/build.py" <<'PY'
import sys
def build(n):
    words = "alpha beta  gamma delta "
    line, out, lines = "", 0, 0
    i = 0
    while i < n:
        k = i % 4 * 6
        line = line + words[k:k + 6]
        if len(line) > 60:
            out = out + len(line[0:40])
            line = line[40:]
            lines = lines + 1
        i = i + 1
    return "%d %d" % (lines, out + len(line))
print(build(int(sys.argv[1])))
PY
cat >"$work/total.lua" <<'LUA'
local function total(n)
  local price, sum = 1.23, 0.0
  local i = 0
  while i < n do
    sum = sum + price * 1.0725
    price = price + 0.01
    i = i + 1
  end
  return sum
end
print(string.format("%.6f", total(tonumber(arg[1]))))
LUA
cat >"$work/total.py" <<'PY'
import sys
from decimal import Decimal, getcontext
getcontext().prec = 18
def total(n):
    price, sum_ = Decimal("1.23"), Decimal(0)
    rate, step = Decimal("1.0725"), Decimal("0.01")
    i = 0
    while i < n:
        sum_ = sum_ + price * rate
        price = price + step
        i = i + 1
    return sum_
print(total(int(sys.argv[1])))
PY

# The exact results. Strings: 6 characters an iteration; a line is put out
# whenever the line passes 60 characters. Decimal: 1.0725 times the sum of
# (123 + i) / 100 for i below N, in millionths.
expect_strings=$("$python" -c "
n, line, lines = $count, 0, 0
for i in range(n):
    line += 6
    if line > 60: line -= 40; lines += 1
print(lines, 6 * n)")
millionths=$((10725 * (123 * count + count * (count - 1) / 2)))
expect_decimal=$(printf '%d.%06d' $((millionths / 1000000)) $((millionths % 1000000)) | sed -E 's/\.?0+$//')

# A number's text without group blanks and without trailing fraction zeros.
plain() { tr -d ' ' | sed -E '/\./s/\.?0+$//'; }

# check LOOP OUTPUT: the output is the loop's exact result (Lua's decimal
# total within 1e-9 of it).
check() {
    local loop=$1 got=$2
    case $loop in
    strings) [[ $got == "$expect_strings" ]] ;;
    decimal) [[ $(plain <<<"$got") == "$expect_decimal" ]] ;;
    decimal-float) awk -v g="$got" -v e="$expect_decimal" 'BEGIN { d = g - e; if (d < 0) d = -d; exit !(d <= e * 1e-9) }' ;;
    esac
}

# Best user+system milliseconds of three runs of the command, whose output
# must pass the check.
best() {
    local loop=$1; shift
    local best_ms="" out ms
    for _ in 1 2 3; do
        out=$( { TIMEFORMAT='%3U %3S'; time "$@" >"$work/out" 2>&1; } 2>&1 )
        check "$loop" "$(cat "$work/out")" ||
            { echo "wrong result from $*: '$(cat "$work/out")'" >&2; exit 1; }
        ms=$(awk '{printf "%d", ($1 + $2) * 1000}' <<<"$out")
        if [[ -z $best_ms || $ms -lt $best_ms ]]; then best_ms=$ms; fi
    done
    echo "$best_ms"
}

report() {
    awk -v title="$1" -v n="$count" -v t="$2" -v l="$3" -v p="$4" -v lk="$5" -v pk="$6" 'BEGIN {
        printf "%s, %d iterations (best CPU seconds of 3 runs)\n", title, n
        printf "  %-38s %7.3f s\n  %-38s %7.3f s\n  %-38s %7.3f s\n", "talma", t / 1000, lk, l / 1000, pk, p / 1000
        if (t > 0) printf "  ratios: lua5.4 / talma %.2f, python3 / talma %.2f\n", l / t, p / t
    }'
}

s_talma=$(best strings "$build/talma" --file "$work/strings.tkc" --batch --params "$count")
s_lua=$(best strings lua5.4 "$work/build.lua" "$count")
s_python=$(best strings "$python" "$work/build.py" "$count")
d_talma=$(best decimal "$build/talma" --file "$work/decimal.tkc" --batch --params "$count")
d_lua=$(best decimal-float lua5.4 "$work/total.lua" "$count")
d_python=$(best decimal "$python" "$work/total.py" "$count")

report "string building: append and SUBSTR (result $expect_strings)" \
    "$s_talma" "$s_lua" "$s_python" "lua5.4" "python3"
report "decimal loop: add and multiply (total $expect_decimal)" \
    "$d_talma" "$d_lua" "$d_python" "lua5.4 (binary floating point)" "python3 (decimal.Decimal, 18 digits)"
