#!/usr/bin/env bash
# Named sessions, CURRENT USER, a statement with a password and named
# statements in catalog programs run by talma in batch mode.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

new_db sessdb
add_user sessdb alice RESOURCE secret
add_user sessdb bob RESOURCE bobpw
add_user sessdb varden DBA vpw
export TALMA_PASSWORD=secret

check_trace() {
  if sed 's/ *$//' "$work/talma.prot" | grep -qxF -- "$2"; then
    echo "ok   trace: $1"
  else
    echo "FAIL trace: $1: no line '$2'"
    failures=$((failures + 1))
  fi
}

# count_trace NAME N LINE: the trace holds LINE exactly N times.
count_trace() {
  local n
  n=$(sed 's/ *$//' "$work/talma.prot" | grep -cxF -- "$3" || true)
  if [ "$n" = "$2" ]; then
    echo "ok   trace: $1"
  else
    echo "FAIL trace: $1: '$3' $n times, expected $2"
    failures=$((failures + 1))
  fi
}

# CONNECT S2 as BOB (password in lower case, database in double quotes), a
# table made on S2 after the switch, a result table that a second CONNECT
# with the same data keeps, RELEASE. The codes are collected from the end.
asm_image start <<'EOF'
.module ALICE SHOP START
.frame 4
s2:     .literal "S2"
bob:    .literal "BOB"
pw:     .literal "bobpw"
db:     .literal "\"sessdb\""
ddl:    .literal "CREATE TABLE BOBS (ID FIXED(5))"
ins:    .literal "INSERT INTO BOBS (ID) VALUES (7)"
res:    .literal "SELECT R2 (ID) FROM BOBS"
desc:   .literal "DESCRIBE R2"
codes:  .literal "codes"
blank:  .literal " "
        load.marker 1
        load.lit codes
        store.var 601
        load.null
        load.lit db
        load.lit pw
        load.lit bob
        load.lit s2
        sql.8
        load.var 601
        load.lit blank
        strfunc.concat
        load.sysvalue 7
        strfunc.concat
        store.var 601
        load.lit s2
        sql.9
        load.lit ddl
        sql.5
        load.lit s2
        sql.9
        load.lit ins
        sql.5
        load.lit s2
        sql.9
        load.lit res
        sql.5
        load.null
        load.lit db
        load.lit pw
        load.lit bob
        load.lit s2
        sql.8
        load.lit s2
        sql.9
        load.lit desc
        sql.5
        load.var 601
        load.lit blank
        strfunc.concat
        load.sysvalue 7
        strfunc.concat
        store.var 601
        load.lit s2
        sql.10
        load.var 601
        load.int 0
        control.stop
EOF
korval-admin module sessdb alice shop start TEST "$work/start.tkm" >/dev/null
cd "$work"
run_talma --user alice --database sessdb --program shop --batch
expect "CONNECT, the statements on S2, the kept result table, RELEASE" 0 "0 0 codes"
check_trace "the connect" "CONNECT S2                AS BOB               AT sessdb"
check_trace "a statement on S2" "CMD  TO sessdb            / S2"
check_trace "the release" "RELEASE S2"
rows=$(korval-admin sql sessdb --user bob "SELECT ID FROM BOBS" | tail -n +2)
if [ "$rows" = "7" ]; then echo "ok   the table is BOB's"; else echo "FAIL BOBS of BOB: '$rows'"; failures=$((failures + 1)); fi

# After RELEASE the name is unknown: the switch stops the run with 16706.
asm_image start <<'EOF'
.module ALICE SHOP START
s2:     .literal "S2"
bob:    .literal "BOB"
pw:     .literal "BOBPW"
db:     .literal "sessdb"
        load.null
        load.lit db
        load.lit pw
        load.lit bob
        load.lit s2
        sql.8
        load.lit s2
        sql.10
        load.lit s2
        sql.9
        load.int 0
        control.stop
EOF
korval-admin module sessdb alice shop start TEST "$work/start.tkm" >/dev/null
run_talma --user alice --database sessdb --program shop --batch
expect_prefix "a switch to a released session" 8 "16706"

# CURRENT USER by a user other than VARDEN.
asm_image start <<'EOF'
.module ALICE SHOP START
bob:    .literal "BOB"
        load.lit bob
        sql.24
        load.int 0
        control.stop
EOF
korval-admin module sessdb alice shop start TEST "$work/start.tkm" >/dev/null
run_talma --user alice --database sessdb --program shop --batch
expect_prefix "CURRENT USER by ALICE" 8 "16505"

# CURRENT USER by VARDEN, then a CALL: the emptied code cache is filled
# again, and the code after the call runs.
asm_image vstart <<'EOF'
.module VARDEN TOOL START
.frame 2
alice:  .literal "ALICE"
after:  .literal "after the call"
        load.lit alice
        sql.24
        load.sysvalue 7
        store.var 601
        load.int 0
        call.begin
        load.string 1
        call.proc
        load.lit after
        load.var 601
        strfunc.concat
        load.int 0
        control.stop
.strings ENG
        "SUB"
EOF
asm_image vsub <<'EOF'
.module VARDEN TOOL SUB
        control.endblock
EOF
korval-admin module sessdb varden tool start TEST "$work/vstart.tkm" >/dev/null
korval-admin module sessdb varden tool sub TEST "$work/vsub.tkm" >/dev/null
TALMA_PASSWORD=vpw run_talma --user varden --database sessdb --program tool --batch
expect "CURRENT USER by VARDEN and a call" 0 "0after the call"

# A statement with a password: ALICE's new password, scrambled, works at
# the next logon.
asm_image start <<'EOF'
.module ALICE SHOP START
alter:  .literal "ALTER PASSWORD TO :pw"
newpw:  .literal "fresh"
        load.marker 1
        load.lit newpw
        load.lit alter
        sql.30
        load.sysvalue 7
        load.int 0
        control.stop
EOF
korval-admin module sessdb alice shop start TEST "$work/start.tkm" >/dev/null
run_talma --user alice --database sessdb --program shop --batch
expect "ALTER PASSWORD with sub-op 30" 0 "0"
count_trace "the password is not traced" 0 "fresh"
TALMA_PASSWORD=fresh run_talma --user alice --database sessdb --program shop --batch
expect "the logon with the new password" 0 "0"
export TALMA_PASSWORD=fresh

# PREPARE, three EXECUTEs (one parse), the parameters described into five
# elements: the texts, nulls, rowcount 3; FIXED(12,10) shows its fraction.
korval-admin sql sessdb --user alice "CREATE TABLE PARTS (ID FIXED(5) KEY, NAME CHAR(12), PRICE FIXED(12,10))" >/dev/null
asm_image start <<'EOF'
.module ALICE SHOP START
.frame 12
ins:    .literal "INSERT INTO PARTS (ID, NAME, PRICE) VALUES (:i, :n, :p)"
name:   .literal "ADD"
first:  .literal "first operand"
nut:    .literal "NUT"
sep:    .literal "|"
        load.marker 1
        load.lit ins
        load.lit name
        load.lit first
        sql.27
        load.int 2
        load.lit nut
        load.number 0.5
        load.int 3
        load.lit name
        sql.28
        load.int 3
        load.lit nut
        load.number 0.75
        load.int 3
        load.lit name
        sql.28
        load.int 4
        load.lit nut
        load.number 1.25
        load.int 3
        load.lit name
        sql.28
        load.int 5
        load.int 1
        load.refrange 605
        load.lit name
        sql.29
        load.int 3
        load.elem 605
        load.lit sep
        strfunc.concat
        load.int 1
        load.elem 605
        strfunc.concat
        load.lit sep
        strfunc.concat
        load.int 4
        load.elem 605
        typetest.null
        strfunc.concat
        load.lit sep
        strfunc.concat
        load.sysvalue 8
        strfunc.concat
        load.int 0
        control.stop
EOF
korval-admin module sessdb alice shop start TEST "$work/start.tkm" >/dev/null
run_talma --user alice --database sessdb --program shop --batch
expect "PREPARE, EXECUTE and the parameter descriptions" 0 \
  "3|0|IN    FIXED     (    4,  0 ) |IN    FIXED     (    7, 10 )"
count_trace "one parse" 1 "INSERT INTO PARTS (ID, NAME, PRICE) VALUES (:i, :n, :p)"
count_trace "three executes" 4 "PID=4B010000 03000000 20200020"
rows=$(korval-admin sql sessdb --user alice "SELECT ID FROM PARTS" | tail -n +2 | tr '\n' ' ')
if [ "$rows" = "2 3 4 " ]; then echo "ok   three rows"; else echo "FAIL rows: '$rows'"; failures=$((failures + 1)); fi

finish
