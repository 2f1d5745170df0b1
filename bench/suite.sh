#!/usr/bin/env bash
# bench/suite.sh [BUILD_DIR]: the program suite of bench/suite/. Every
# program is there three times, as talma-asm source, in Lua 5.4 and in
# Python 3; each runs as a whole process (best user+system CPU time of three
# runs), every result is checked against the others, and one table of times
# and ratios is printed. select_rows reads a 100,000-row table of the
# stand-in server through the catalog (talma) and the same SQLite file
# directly (Lua's luasql, Python's sqlite3). Installs lua5.4 and
# lua-sql-sqlite3 when missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
suite=$here/bench/suite
source "$here/bench/common.bash"
if ! lua5.4 -e 'require("luasql.sqlite3")' 2>/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq lua-sql-sqlite3 >/dev/null
fi

# name, N, and how results compare ("exact", or "float" for Lua's binary
# floating point beside decimal results). array and dict take ten million
# reads: at one million their runs last a few hundredths of a second, mostly
# process start and the clock's grain.
programs=(
    "loop_var 10000000 exact"
    "loop_literal 10000000 exact"
    "loop_store 10000000 exact"
    "if_mod 10000000 exact"
    "if_and 10000000 exact"
    "null_test 10000000 exact"
    "accumulate 10000000 exact"
    "proc_calls 1000000 exact"
    "func_calls 1000000 exact"
    "fib 100 exact"
    "concat 1000000 exact"
    "substr_index 1000000 exact"
    "price_qty 1000000 float"
    "array 10000000 exact"
    "dict 10000000 exact"
    "select_rows 100000 exact"
    "char_compare 1000000 exact"
    "dict_strings 1000000 exact"
    "string_store 10000000 exact"
)

# The database of select_rows: user BENCH with a generated password and the
# table NUMBERS of N rows (ID 1..N, VAL = ID MOD 1000).
export TALMA_DATA=$work/data
mkdir -p "$TALMA_DATA"
korval=$build/korval-admin
"$korval" create bench >/dev/null
(umask 077 && od -An -N8 -tx1 /dev/urandom | tr -d ' \n' | tr 'a-f' 'A-F' >"$work/password" && echo >>"$work/password")
"$korval" add-user bench bench --kind RESOURCE --password-file "$work/password" >/dev/null
"$korval" sql bench --user bench "CREATE TABLE NUMBERS (ID FIXED(10) KEY, VAL FIXED(10))" >/dev/null
rows=100000
{
    echo "TABLE BENCH.NUMBERS (ID, VAL)"
    awk -v n="$rows" 'BEGIN { for (i = 1; i <= n; i++) printf "%d|%d\n", i, i % 1000 }'
} >"$work/numbers.seed"
"$korval" load bench "$work/numbers.seed" >/dev/null
"$build/talma-asm" -o "$work/select_rows.tkc" "$suite/select_rows.tasm"
"$korval" code-file bench TEST "$work/select_rows.tkc" >/dev/null
db=$TALMA_DATA/bench.db

# One result text: blanks that group digits go, and so does trailing white space.
plain() { tr -d ' \n'; }

# Two results are the same: equal texts, or numbers of equal value (talma
# drops trailing zeros of a fraction).
same() {
    [[ $1 == "$2" ]] || awk -v a="$1" -v b="$2" 'BEGIN {
        num = "^-?[0-9]+([.][0-9]*)?$"
        exit !(a ~ num && b ~ num && a + 0 == b + 0) }'
}

# Best user+system milliseconds of three runs; the output goes to $work/out.
best() {
    local best_ms="" out ms
    for _ in 1 2 3; do
        out=$( { TIMEFORMAT='%3U %3S'; time "$@" >"$work/out" 2>&1; } 2>&1 )
        ms=$(awk '{printf "%d", ($1 + $2) * 1000}' <<<"$out")
        if [[ -z $best_ms || $ms -lt $best_ms ]]; then best_ms=$ms; fi
    done
    echo "$best_ms"
}

printf '%-14s %10s %9s %9s %9s %12s %12s\n' program N talma lua5.4 python3 talma/lua talma/python
for entry in "${programs[@]}"; do
    read -r name n compare <<<"$entry"
    if [[ $name == select_rows ]]; then
        t=$(TALMA_PASSWORD=$(head -n 1 "$work/password") best "$build/talma" --user bench --database bench --program select_rows --batch)
        talma_out=$(plain <"$work/out")
        l=$(best lua5.4 "$suite/$name.lua" "$db"); lua_out=$(plain <"$work/out")
        p=$(best "$python" "$suite/$name.py" "$db"); python_out=$(plain <"$work/out")
    else
        "$build/talma-asm" -o "$work/$name.tkc" "$suite/$name.tasm"
        t=$(best "$build/talma" --file "$work/$name.tkc" --batch --params "$n"); talma_out=$(plain <"$work/out")
        l=$(best lua5.4 "$suite/$name.lua" "$n"); lua_out=$(plain <"$work/out")
        p=$(best "$python" "$suite/$name.py" "$n"); python_out=$(plain <"$work/out")
    fi
    if ! same "$talma_out" "$python_out" ||
        { [[ $compare == exact ]] && ! same "$talma_out" "$lua_out"; } ||
        { [[ $compare == float ]] && ! awk -v a="$talma_out" -v b="$lua_out" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= a * 1e-9) }'; }; then
        echo "$name: results differ: talma '$talma_out', lua '$lua_out', python '$python_out'" >&2
        exit 1
    fi
    awk -v name="$name" -v n="$n" -v t="$t" -v l="$l" -v p="$p" 'BEGIN {
        printf "%-14s %10d %8.3fs %8.3fs %8.3fs %12s %12s\n", name, n, t / 1000, l / 1000, p / 1000,
            (l > 0 ? sprintf("%.2f", t / l) : "-"), (p > 0 ? sprintf("%.2f", t / p) : "-")
    }'
done
echo "(price_qty: Lua in binary floating point, Python with decimal.Decimal at 18 digits)"

# The two goals beside the suite: the start-up of a code file, and SELECT ...
# INTO by key beside a C program on SQLite.
echo
"$here/bench/startup.sh" "$build" 200
if [[ -x $build/bench/bench_sqlselect ]]; then
    echo
    "$build/bench/bench_sqlselect"
fi
