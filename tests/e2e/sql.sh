#!/usr/bin/env bash
# Embedded SQL in a catalog program run by talma: CREATE TABLE, INSERT and
# SELECT ... INTO with host variables, a row not found handled by the
# program's SQLNOTFOUND routine, and the execution trace it asked for.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

new_db sqldb
add_user sqldb alice RESOURCE secret
export TALMA_PASSWORD=secret

asm_image start <<'EOF2'
.module ALICE SHOP START
.frame 4
ddl:    .literal "CREATE TABLE PARTS (ID FIXED(5) KEY, NAME CHAR(12), PRICE FIXED(7,2))"
ins:    .literal "INSERT INTO PARTS (ID, NAME, PRICE) VALUES (:i, :n, :p)"
sel:    .literal "SELECT NAME, PRICE INTO :n, :p FROM PARTS WHERE ID = :i"
bolt:   .literal "BOLT"
blank:  .literal " "
sep:    .literal " / "
        load.marker 1           ; the statement trace
        load.lit ddl
        sql.5
        load.int 1
        load.lit bolt
        load.number 0.25
        load.int 3
        load.lit ins
        sql.26
        load.ref 601            ; found
        load.ref 602
        load.int 1
        load.int 3
        load.lit sel
        sql.26
        load.ref 603            ; not found: SQLNOTFOUND runs
        load.ref 604
        load.int 9
        load.int 3
        load.lit sel
        sql.26
        load.sysvalue 7         ; "BOLT 0.25 / SQLNOTFOUND 100", built from its end
        load.lit blank
        strfunc.concat
        load.var 1
        strfunc.concat
        load.lit sep
        strfunc.concat
        load.var 602
        strfunc.concat
        load.lit blank
        strfunc.concat
        load.var 601
        strfunc.concat
        load.int 0
        control.stop
EOF2
asm_image notfound <<'EOF2'
.module ALICE SHOP SQLNOTFOUND
.params 1
.frame 1
hit:    .literal "SQLNOTFOUND"
        load.lit hit
        store.var 1
        control.endblock
EOF2
korval-admin module sqldb alice shop start TEST "$work/start.tkm" >/dev/null
korval-admin module sqldb alice shop sqlnotfound TEST "$work/notfound.tkm" >/dev/null

cd "$work"
run_talma --user alice --database sqldb --program shop --batch
expect "found, not found and the WHENEVER routine" 0 "BOLT 0.25 / SQLNOTFOUND 100"

check_trace() {
  if grep -qxF -- "$2" "$work/talma.prot"; then
    echo "ok   trace: $1"
  else
    echo "FAIL trace: $1: no line '$2'"
    failures=$((failures + 1))
  fi
}
check_trace "the statement" "SELECT NAME, PRICE INTO :n, :p FROM PARTS WHERE ID = :i"
check_trace "an input value" "IN  : 0.25"
check_trace "an output value" "OUT : BOLT"
check_trace "not found" "RC =0100      ERRORPOS= 0000"

# The table is there: a second run finds the key taken.
run_talma --user alice --database sqldb --program shop --batch
expect "a second run" 0 "BOLT 0.25 / SQLNOTFOUND 100"
check_trace "the duplicate key" "RC =-0200      ERRORPOS= 0001"

finish
