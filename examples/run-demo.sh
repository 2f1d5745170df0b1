#!/usr/bin/env bash
# examples/run-demo.sh BUILD_DIR: the demo, with the programs built there.
# Assembles the shop application (examples/shop.tasm), makes a demo database
# with a user whose password it generates, loads the modules into the
# catalog and runs the program in batch mode, then once more from the code
# file without a database. Everything lives in a temporary folder that goes
# at the end (or in TALMA_DEMO_DIR, which is kept).
set -euo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
export PATH="$bin:$PATH"

if [ -n "${TALMA_DEMO_DIR:-}" ]; then
  demo=$TALMA_DEMO_DIR
  mkdir -p "$demo"
else
  demo=$(mktemp -d)
  trap 'rm -rf "$demo"' EXIT
fi
export TALMA_DATA="$demo/data"
rm -rf "$TALMA_DATA"
mkdir -p "$TALMA_DATA"

step() { printf '\n== %s\n' "$*"; }
# Runs talma and shows its final message line and exit code.
run() {
  printf '$ talma %s\n' "$*"
  set +e
  talma "$@"
  local rc=$?
  set -e
  printf '(exit code %d)\n' "$rc"
}

step "the version line"
run --version

step "assembling examples/shop.tasm"
talma-asm -o "$demo/shop.tkc" "$here/shop.tasm"
echo "modules START and PRICE of program SHOP, owner DEMO, in $demo/shop.tkc"

step "a demo database with the user DEMO"
korval-admin create demo
# A generated password, kept in a file that only this user may read, and
# handed to talma in the environment, never on the command line.
password_file="$demo/password"
(umask 077 && od -An -N8 -tx1 /dev/urandom | tr -d ' \n' | tr 'a-f' 'A-F' >"$password_file" && echo >>"$password_file")
korval-admin add-user demo demo --kind RESOURCE --password-file "$password_file"
korval-admin load demo "$here/messages.seed"
korval-admin load demo "$here/help.seed"
korval-admin code-file demo TEST "$demo/shop.tkc"
TALMA_PASSWORD=$(head -n 1 "$password_file")
export TALMA_PASSWORD

step "the program from the catalog, in batch mode"
run --user demo --database demo --program shop --batch

step "a program the catalog does not hold"
run --user demo --database demo --program nosuch --batch

step "the same modules from the code file, without a database"
unset TALMA_PASSWORD
run --file "$demo/shop.tkc" --batch

step "embedded SQL: the stock program (examples/stock.tasm)"
talma-asm -o "$demo/stock.tkc" "$here/stock.tasm"
korval-admin code-file demo TEST "$demo/stock.tkc"
TALMA_PASSWORD=$(head -n 1 "$password_file")
export TALMA_PASSWORD
run --user demo --database demo --program stock --batch
