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

# --- group 41 ------------------------------------------------------------------

# Ctrl-C: ignored (IGN CTRL/C), a SIGINT from an asynchronous command during
# a wait of one second leaves the run going; used again (USE CTRL/C), the
# same stops it with 16801. A waiting EXEC could not serve: talma ignores
# SIGINT while it waits for a command.
ctrlc_prog() {
  asm "$1" <<EOF2
.module E2E CTRLC START
.frame 4
cmd:    .literal "!& sleep 0.2; kill -INT "
done:   .literal "the run went on"
        syscall.misc $2 0
        load.sysvalue 40
        load.lit cmd
        strfunc.concat
        control.exec
        load.int 1
        syscall.misc 2 1
        load.int 2
        syscall.misc 2 1
        load.lit done
        load.int 0
        control.stop
EOF2
}
ctrlc_prog ignored 8
run_talma --file "$work/ignored.tkc" --batch
expect "Ctrl-C ignored" 0 "the run went on"
ctrlc_prog used 9
run_talma --file "$work/used.tkc" --batch
expect_prefix "Ctrl-C used again stops the run" 8 "16801"

# SQLAT with the now flag touches a file; its trace shows the command of 150
# characters in pieces of 70 with the password masked.
pad=$(printf ': %.0s' $(seq 60))
sqlat_cmd="touch $work/sqlat.txt; : -uscott,ti-ger $pad"
sqlat_cmd=$(printf '%-149.149s:' "$sqlat_cmd")
asm sqlat <<EOF2
.module E2E SQLAT START
.frame 4
cmd:    .literal "$sqlat_cmd"
done:   .literal "code "
        load.marker 1
        load.int 0
        load.int 0
        load.int 1
        load.lit cmd
        load.ref 601
        load.ref 602
        syscall.misc 12 6
        load.var 601
        load.lit done
        strfunc.concat
        load.int 0
        control.stop
EOF2
rm -f talma.prot
run_talma --file "$work/sqlat.tkc" --batch
expect "SQLAT now" 0 "code 0"
for _ in $(seq 50); do [ -e "$work/sqlat.txt" ] && break; sleep 0.1; done
check "SQLAT touched its file" test -e "$work/sqlat.txt"
masked=${sqlat_cmd/ti-ger/******}
expected=$(printf '%s\n' " " "SQLAT" "    0:0" "    NOW=TRUE" "    CMD:'${masked:0:70}" "    ${masked:70:70}" \
  "    ${masked:140:10}'" "    Returncode:   0" | sed 's/ *$//')
shown=$(sed 's/ *$//' talma.prot | grep -A7 -x 'SQLAT' | sed '1i\ ' | sed 's/^$/ /' | head -8 | sed 's/ *$//')
check "the SQLAT trace" test "$shown" = "$expected"
check "no password in the SQLAT trace" test "$(grep -c 'ti-ger' talma.prot)" = 0

# Loading a code file: its module is called from the running one, which goes
# on at its place.
asm lib <<'EOF2'
.module E2E LOAD HELLO
.frame 1
hello:  .literal "hello from the loaded file"
        load.lit hello
        load.int 0
        control.stop
EOF2
asm loader <<EOF2
.module E2E LOAD START
.frame 4
file:   .literal "$work/lib.tkc"
none:   .literal "$work/none.tkc"
fail:   .literal "load failed "
        load.lit none
        load.ref 602
        syscall.misc 1 2
        load.lit file
        load.ref 601
        syscall.misc 1 2
        load.var 602
        load.int 16086
        compare.eq
        jump.iffalse failed
        load.var 601
        load.int 0
        compare.eq
        jump.iffalse failed
        load.int 0
        call.begin
        load.string 1
        call.proc
failed: load.var 601
        load.lit fail
        strfunc.concat
        load.int 0
        control.stop
.strings ENG
        "HELLO"
EOF2
run_talma --file "$work/loader.tkc" --batch
expect "a loaded module is called" 0 "hello from the loaded file"

# --- group 23: named values ----------------------------------------------------
asm named <<'EOF2'
.module E2E NAMED START
.frame 8
store:  .literal "E2E"
small:  .literal "SMALL"
text:   .literal "TEXT"
value:  .literal "it's"
sp:     .literal " "
        load.lit store
        load.ref 601
        load.null
        load.null
        syscall.namedhandles 1 4
        load.var 601
        load.lit small
        load.int 30000
        load.int 30000
        arith.add
        load.int 10000
        arith.add
        load.null
        load.int 0
        load.null
        load.ref 603
        syscall.namedhandles 2 7
        load.var 601
        load.lit small
        load.int -7
        load.null
        load.int 0
        load.null
        load.null
        syscall.namedhandles 2 7
        load.var 601
        load.lit text
        load.lit value
        load.null
        load.int 3
        load.null
        load.null
        syscall.namedhandles 2 7
        load.var 601
        load.null
        load.ref 604
        load.ref 605
        load.null
        load.ref 606
        load.null
        load.null
        syscall.namedhandles 4 8
        load.var 601
        load.lit text
        load.ref 607
        load.null
        load.null
        load.null
        load.null
        syscall.namedhandles 3 7
        load.var 603
        load.ref 608
        strfunc.append
        load.lit sp
        load.ref 608
        strfunc.append
        load.var 604
        load.ref 608
        strfunc.append
        load.var 605
        load.ref 608
        strfunc.append
        load.lit sp
        load.ref 608
        strfunc.append
        load.var 606
        load.ref 608
        strfunc.append
        load.lit sp
        load.ref 608
        strfunc.append
        load.var 607
        load.ref 608
        strfunc.append
        load.lit sp
        load.ref 608
        strfunc.append
        load.var 601
        load.null
        load.null
        syscall.namedhandles 6 3
        load.var 608
        load.int 0
        control.stop
EOF2
run_talma --file "$work/named.tkc" --batch
expect "named values: 70000 refused, the walk, a text with a quote" 0 "3 SMALL             -7 0 it's"

finish
