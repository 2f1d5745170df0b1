#!/usr/bin/env bash
# Database procedure calls (group 17 sub-ops 25 and 32) of a catalog
# program run by talma: a text parsed once and executed by its parse id kept
# in the module's code, a text sent as it stands, a call described with
# fewer parameters than host variables, the DBPROCEDURE request, and
# sub-op 32 stopping the run on an error.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

new_db procdb
add_user procdb alice RESOURCE secret
export TALMA_PASSWORD=secret
korval-admin sql procdb --user alice "CREATE TABLE MARKS (ID FIXED(5))" >/dev/null
korval-admin sql procdb --user alice "CREATE TABLE NAMES (ID FIXED(5), NAME CHAR(20))" >/dev/null
korval-admin sql procdb --user alice "INSERT INTO NAMES (ID, NAME) VALUES (3, 'three')" >/dev/null
# IN a, OUT b, INOUT c: the body inserts a, reads b by a and doubles c.
korval-admin sql procdb --user alice "CREATE DBPROC ADDMARK (IN a FIXED(5), OUT b CHAR(20), INOUT c FIXED(10,2)) AS INSERT INTO MARKS (ID) VALUES (:a); SELECT NAME, :c * 2 INTO :b, :c FROM NAMES WHERE ID = :a" >/dev/null

check() {
  if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: '$2', expected '$3'"; failures=$((failures + 1)); fi
}
record() { sed -n "s/^$1 //p" "$work/talma.prot" | sed 's/ *$//'; }
show() {
  printf '        load.int 30\n        load.var %s\n        load.int 3\n        load.chars %s\n        load.int 2\n        stmt.tracewrite\n' "$2" "'$1'"
}
# call TEXTPOS KIND PID SLOT COUNT SUBOP [HOSTVAR]: one procedure call.
call() {
  [ $# -ge 7 ] && printf '        load.var %s\n' "$7"
  printf '        load.int %s\n        load.int %s\n        load.int %s\n        load.int %s\n        load.int %s\n        load.true\n        sql.%s\n' "$1" "$2" "$3" "$4" "$5" "$6"
}

blank=$(for i in $(seq 1 12); do echo "        .desc 32 8224 8224 32 32 32"; done)
# Literal area: 36 + 36 + 10 bytes, padded to 88: the descriptor slots
# start at slot 12 (byte 89).
{
  cat <<EOF
.module ALICE SHOP START
.frame 12
ins:    .literal "INSERT INTO MARKS (ID) VALUES (:i)"
fix:    .literal "INSERT INTO MARKS (ID) VALUES (5)"
prc:    .literal "ADDMARK"
$blank
        load.marker 1
        load.int 1
        store.var 601
again:
$(call 1 2 89 14 1 25 601)
        load.sysvalue 7
        store.var 602
        load.var 601
        load.int 1
        arith.add
        store.var 601
        load.var 601
        load.int 3
        compare.lt
        jump.iftrue again
$(call 37 0 0 0 0 25)
        load.sysvalue 7
        store.var 603
$(call 37 2 113 17 1 25 601)
        load.sysvalue 7
        store.var 604
        load.number 1.25
        store.var 606
        load.var 601
        load.ref 605
        load.ref 606
$(call 73 20 145 21 3 25)
        load.sysvalue 7
        store.var 607
$(show K3 607)
$(show K4 605)
$(show K5 606)
$(show K0 602)
$(show K1 603)
$(show K2 604)
$(call 73 3 0 0 0 32)
        load.int 0
        control.stop
EOF
} | asm_image start
korval-admin module procdb alice shop start TEST "$work/start.tkm" >/dev/null
cd "$work"
run_talma --user alice --database procdb --program shop --batch
check "sub-op 32 stops the run on the error of its call" "$rc ${out:0:5}" "8 16505"
rows=$(korval-admin sql procdb --user alice "SELECT ID FROM MARKS ORDER BY ID" | tail -n +2 | tr '\n' ' ')
check "the rows of the calls" "$rows" "1 2 3 5 "
check "the codes" "$(record K0) $(record K1) $(record K2)" "0 0 16730"
n=$(sed 's/ *$//' talma.prot | grep -cxF "INSERT INTO MARKS (ID) VALUES (:i)" || true)
check "one parse for two calls of the instruction" "$n" "1"
n=$(sed 's/ *$//' talma.prot | grep -cxF "DBPROCEDURE ADDMARK (  ? , ?, ? )" || true)
check "the DBPROCEDURE request text" "$n" "1"
check "IN, OUT and INOUT parameters of the procedure" "$(record K3) $(record K4) $(record K5)" "0 three 2.5"

finish
