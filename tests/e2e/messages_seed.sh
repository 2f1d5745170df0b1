#!/usr/bin/env bash
# The message seed of examples/ loads into a new database with korval-admin,
# every row of it, texts as written.
set -euo pipefail
seed="$TALMA_SOURCE_DIR/examples/messages.seed"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export TALMA_DATA="$tmp"
korval-admin create SEEDDB >/dev/null
korval-admin load SEEDDB "$seed" >/dev/null
rows=$(grep -c '^ENG|' "$seed")
count=$(korval-admin sql SEEDDB "SELECT COUNT(*) FROM SYSDBA.SYSMESSAGES WHERE LANGUAGE = 'ENG'" | tail -n 1)
[ "$count" = "$rows" ] || { echo "loaded $count rows of $rows"; exit 1; }
text=$(korval-admin sql SEEDDB "SELECT MSGTEXT FROM SYSDBA.SYSMESSAGES WHERE LANGUAGE = 'ENG' AND MSGNO = 17418" | tail -n 1)
expected="ON                                      OFF"
[ "$text" = "$expected" ] || { echo "unexpected 17418: '$text'"; exit 1; }
