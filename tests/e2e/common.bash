# Helpers of the end-to-end tests (sourced, not a test itself): a temporary
# data folder for the server databases, module building, and checks of a
# talma run's exit code and final message line.
set -euo pipefail

E2E_DIR=${TALMA_E2E_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TALMA_DATA="$work/data"
export HOME="$work/home"
mkdir -p "$TALMA_DATA" "$HOME"
unset TALMA_PASSWORD
failures=0

# asm NAME: assembles the source text on standard input into $work/NAME.tkc.
asm() {
  cat >"$work/$1.tasm"
  talma-asm -o "$work/$1.tkc" "$work/$1.tasm"
}

# asm_image NAME: the same as a module image, $work/NAME.tkm.
asm_image() {
  cat >"$work/$1.tasm"
  talma-asm --image -o "$work/$1.tkm" "$work/$1.tasm"
}

# asm_show DIR NAME [TALMA-ASM OPTIONS]: DIR/NAME.tasm assembled into
# $work/NAME.tkc, each line holding only `show` expanded into the five
# instructions that append the value on top and a bar to variable 601 (the
# module declares the literal `bar`).
asm_show() {
  local dir=$1 name=$2; shift 2
  sed -E 's/^[[:space:]]*show[[:space:]]*(;.*)?$/        load.ref 601\n        strfunc.append\n        load.lit bar\n        load.ref 601\n        strfunc.append/' \
    "$dir/$name.tasm" >"$work/$name.tasm"
  talma-asm "$@" -o "$work/$name.tkc" "$work/$name.tasm"
}

# new_db DB: a server database with the catalog of SYSDBA.
new_db() {
  korval-admin create "$1" >/dev/null
}

# add_user DB USER KIND PASSWORD [OWNER]
add_user() {
  (umask 077 && printf '%s\n' "$4" >"$work/pw")
  if [ $# -ge 5 ]; then
    korval-admin add-user "$1" "$2" --kind "$3" --password-file "$work/pw" --owner "$5" >/dev/null
  else
    korval-admin add-user "$1" "$2" --kind "$3" --password-file "$work/pw" >/dev/null
  fi
  rm -f "$work/pw"
}

# run_talma ARGS...: runs talma (with a time limit), keeping its output in
# $out and its exit code in $rc.
run_talma() {
  set +e
  out=$(timeout 20 talma "$@" 2>&1)
  rc=$?
  set -e
}

# expect NAME CODE LINE: the last run ended with CODE and printed LINE.
expect() {
  if [ "$rc" != "$2" ] || [ "$out" != "$3" ]; then
    echo "FAIL $1: exit $rc, output '$out'; expected exit $2, output '$3'"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

# expect_prefix NAME CODE PREFIX: as expect, the line beginning with PREFIX.
expect_prefix() {
  if [ "$rc" != "$2" ] || [ "${out#"$3"}" = "$out" ]; then
    echo "FAIL $1: exit $rc, output '$out'; expected exit $2, output beginning '$3'"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
  fi
}
