#!/usr/bin/env bash
# System-call groups 23 (named values), 40 (server requests 500 to 504) and
# 41 (services) in batch runs of talma.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
cd "$work"

# check NAME CONDITION...: the command succeeds.
check() {
  local name=$1; shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}

# --- group 40: the server records every request --------------------------------
new_db reqdb
add_user reqdb alice RESOURCE secret
asm_image start <<'EOF2'
.module ALICE REQ START
.frame 4
t1:     .literal "first"
t2:     .literal "second"
done:   .literal "sent"
        load.null
        load.lit t1
        load.lit t2
        syscall.request500 1 3
        load.null
        load.int 258
        syscall.request500 3 2
        load.null
        syscall.request500 5 1
        load.lit done
        load.int 0
        control.stop
EOF2
korval-admin module reqdb alice req start TEST "$work/start.tkm" >/dev/null
TALMA_PASSWORD=secret run_talma --user alice --database reqdb --program req --batch
expect "requests 500, 502 and 504 sent" 0 "sent"
rows=$(korval-admin sql reqdb "SELECT SEQNO, USERNAME, KIND, REQHEX FROM SYSDBA.SERVERREQUESTS ORDER BY SEQNO" | tail -n +2)
first=$(printf 'first%15ssecond%14s' '' '' | od -An -tx1 | tr -d ' \n' | tr a-f A-F)
expected=$(printf '1|ALICE|500|%s\n2|ALICE|502|0102\n3|ALICE|504|' "$first")
check "the server's table of requests" test "$rows" = "$expected"

finish
