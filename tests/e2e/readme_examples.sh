#!/usr/bin/env bash
# The complete examples of the READMEs stay true: every fenced block marked
# "talma-asm example" is assembled and run as a code file in batch mode, and
# what the run prints, followed by "exit CODE", must be the "talma output"
# block that comes next.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

src=${TALMA_SOURCE_DIR:-$(cd "$E2E_DIR/../.." && pwd)}
examples=0
while IFS= read -r readme; do
  # Splits the README into ex-N.tasm and ex-N.out files, numbered in order.
  rm -f "$work"/ex-*
  awk -v dir="$work" '
    /^```talma-asm example$/ { n++; file = dir "/ex-" n ".tasm"; inside = 1; next }
    /^```talma output$/      { file = dir "/ex-" n ".out"; inside = 1; next }
    /^```/                   { inside = 0; next }
    inside && n              { print > file }
  ' "$readme"
  for tasm in "$work"/ex-*.tasm; do
    [ -e "$tasm" ] || continue
    examples=$((examples + 1))
    name="${readme#"$src"/} example ${tasm##*/ex-}"
    name=${name%.tasm}
    want="${tasm%.tasm}.out"
    if [ ! -e "$want" ]; then
      echo "FAIL $name: no talma output block after it"
      failures=$((failures + 1))
      continue
    fi
    if ! talma-asm -o "$work/demo.tkc" "$tasm" >"$work/asm.log" 2>&1; then
      echo "FAIL $name: talma-asm: $(cat "$work/asm.log")"
      failures=$((failures + 1))
      continue
    fi
    run_talma --file "$work/demo.tkc" --batch
    got=$(printf '%s\nexit %s' "$out" "$rc")
    if [ "$got" != "$(cat "$want")" ]; then
      echo "FAIL $name: got"
      printf '%s\n' "$got"
      echo "expected"
      cat "$want"
      failures=$((failures + 1))
    else
      echo "ok   $name"
    fi
  done
done < <(find "$src" -name 'build*' -prune -o -name '.git' -prune -o -name README.md -print | sort)

if [ "$examples" -eq 0 ]; then
  echo "FAIL no README example found under $src"
  failures=$((failures + 1))
fi
finish
