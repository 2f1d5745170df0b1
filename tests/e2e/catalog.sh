#!/usr/bin/env bash
# Programs from the database catalog: logon, TEST with PROD for missing
# modules, a module read in several pieces, call privileges, user keys, and
# the failures of the logon and of the run.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

new_db shop
add_user shop alice RESOURCE secret
add_user shop bob RESOURCE bobpw
export TALMA_PASSWORD=secret

# ALICE's program SHOP: START in TEST calls PART, which is in PROD only, and
# BIG, a module of some 30,000 bytes, also in PROD only.
big=$(printf 'x%.0s' $(seq 1 10000))
asm_image start <<EOF
.module ALICE SHOP START
.frame 2
text:   .literal " characters, part "
        load.int 1
        call.begin
        load.ref 601
        call.argref
        load.string 1
        call.proc
        load.int 1
        call.begin
        load.ref 602
        call.argref
        load.string 2
        call.proc
        load.var 602            ; concatenation puts the top first
        load.lit text
        strfunc.concat
        load.var 601
        strfunc.concat
        load.int 0
        control.stop
.strings ENG
        "PART" "BIG"
EOF
asm_image prodstart <<'EOF'
.module ALICE SHOP START
text:   .literal "the PROD version"
        load.lit text
        load.int 0
        control.stop
EOF
asm_image part <<'EOF'
.module ALICE SHOP PART
.params 1
.frame 1
        load.int 17
        store.var 601
        control.endblock
EOF
asm_image big <<EOF
.module ALICE SHOP BIG
.params 1
.frame 1
one:    .literal "$big"
two:    .literal "$big"
three:  .literal "$big"
        load.lit one
        strfunc.length
        load.lit two
        strfunc.length
        arith.add
        load.lit three
        strfunc.length
        arith.add
        store.var 601
        control.endblock
EOF
size=$(stat -c %s "$work/big.tkm")
[ "$size" -gt $((3 * 7829)) ] || { echo "FAIL the big module has only $size bytes"; exit 1; }
korval-admin module shop alice shop start TEST "$work/start.tkm" >/dev/null
korval-admin module shop alice shop start PROD "$work/prodstart.tkm" >/dev/null
korval-admin module shop alice shop part PROD "$work/part.tkm" >/dev/null
korval-admin module shop alice shop big PROD "$work/big.tkm" >/dev/null

run_talma --user alice --database shop --program shop --batch
expect "TEST first, PROD for the rest, a module in pieces" 0 "17 characters, part 30000"
run_talma -u alice -d shop -p SHOP -m START --batch --isolation 7 --sql-mode oracle
expect "the start module named" 0 "17 characters, part 30000"
run_talma --user alice --database shop --program shop
expect "a screen start without a terminal" 1 "The terminal screen is not accessible"

# Logon failures end with the logon status.
TALMA_PASSWORD=wrong run_talma --user alice --database shop --program shop --batch
expect_prefix "a wrong password" 4 " -4008 "
(unset TALMA_PASSWORD; run_talma --user alice --database shop --program shop --batch
 expect_prefix "no password in batch" 4 " -4008 ")
run_talma --user alice --database nosuch --program shop --batch
expect_prefix "an unreachable database" 1 "Database nosuch not started"

# Run failures end with exit code 8 and the message line.
run_talma --user alice --database shop --program nosuch --batch
expect "an unknown program" 8 "16003    message not available ALICE.NOSUCH.START"
asm_image missing <<'EOF'
.module ALICE SHOP MISSING
        load.int 0
        call.begin
        load.string 1
        call.proc
        control.endblock
.strings ENG
        "NOWHERE"
EOF
korval-admin module shop alice shop missing TEST "$work/missing.tkm" >/dev/null
run_talma --user alice --database shop --program shop --module missing --batch
expect "a module in neither TEST nor PROD" 8 "16001    message not available PROC ALICE.SHOP.NOWHERE"

# A call of BOB's program LIB needs its SYSKELTCALL row.
asm_image hello <<'EOF'
.module BOB LIB HELLO
.params 1
.frame 1
hi:     .literal "hello from BOB"
        load.lit hi
        store.var 601
        control.endblock
EOF
asm_image caller <<'EOF'
.module ALICE SHOP CALLER
.frame 1
        load.int 1
        call.begin
        load.ref 601
        call.argref
        load.string 1           ; module, program, owner
        load.string 2
        load.string 3
        call.procext
        load.var 601
        load.int 3
        control.stop
.strings ENG
        "HELLO" "LIB" "BOB"
EOF
korval-admin module shop bob lib hello PROD "$work/hello.tkm" >/dev/null
korval-admin module shop alice shop caller PROD "$work/caller.tkm" >/dev/null
run_talma --user alice --database shop --program shop --module caller --batch
expect "a call privilege refused" 8 "16001    message not available PROC BOB.LIB.HELLO"
run_talma --user alice --database shop --owner bob --program lib --module hello --batch
expect "the start of a program of another owner refused" 8 "16003    message not available BOB.LIB.HELLO"
korval-admin call-privilege shop bob lib >/dev/null
run_talma --user alice --database shop --program shop --module caller --batch
expect "a call permitted" 3 "hello from BOB"
run_talma --user alice --database shop --owner bob --program lib --module hello --batch
expect "the start of a program of another owner permitted" 0 ""

# The user-key file: the entry's password, only from a private file.
unset TALMA_PASSWORD
printf 'SHOP|alice|shop||secret\n' >"$HOME/.TRESK"
chmod 600 "$HOME/.TRESK"
run_talma --user-key shop --program shop --batch
expect "a user key" 0 "17 characters, part 30000"
chmod 644 "$HOME/.TRESK"
run_talma --user-key shop --program shop --batch
expect "a user-key file others may read" 1 "user-key file open to others: chmod 600"

finish
