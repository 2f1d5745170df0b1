#!/usr/bin/env bash
# bench/startup.sh [BUILD_DIR] [N]: the start-up of talma for a host-file
# module that stops at once (talma --file stop.tkc --batch), beside
# `lua5.4 -e ''` and `python3 -c ''`: each command N times (default 200) in
# a row, best of three rounds; prints the time of one start and the ratios.
# Installs lua5.4 with apt-get when it is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
count=${2:-200}
source "$here/bench/common.bash"
cat >"$work/stop.tasm" <<'EOF'
.module BENCH START START
        load.null
        load.int 0
        control.stop
EOF
"$build/talma-asm" -o "$work/stop.tkc" "$work/stop.tasm"
"$build/talma" --file "$work/stop.tkc" --batch >/dev/null

# Microseconds of one start: the best of three rounds of `count` starts.
one_start() {
    local best=0
    for round in 1 2 3; do
        local start end
        start=$(date +%s%N)
        for ((i = 0; i < count; i++)); do "$@" >/dev/null; done
        end=$(date +%s%N)
        local us=$(((end - start) / count / 1000))
        if [ "$best" -eq 0 ] || [ "$us" -lt "$best" ]; then best=$us; fi
    done
    echo "$best"
}

talma_us=$(one_start "$build/talma" --file "$work/stop.tkc" --batch)
lua_us=$(one_start lua5.4 -e '')
python_us=$(one_start "$python" -c '')
printf 'start-up, one start of %d, best of 3 rounds:\n' "$count"
printf '  talma --file stop.tkc --batch  %6d us\n' "$talma_us"
printf "  lua5.4 -e ''                   %6d us\n" "$lua_us"
printf "  %-30s %6d us\n" "$python -c ''" "$python_us"
awk -v t="$talma_us" -v l="$lua_us" -v p="$python_us" \
    'BEGIN { printf "ratios: lua5.4 / talma %.2f, python3 / talma %.2f\n", l / t, p / t }'
