#!/usr/bin/env bash
# An SQL procedure block called from a catalog program: the block's body
# inserts a row, and the caller goes on after it. A second block declares a
# FIXED(5,2) parameter: the value handed in comes back rounded to its type.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

new_db blockdb
add_user blockdb alice RESOURCE secret
export TALMA_PASSWORD=secret
korval-admin sql blockdb --user alice "CREATE TABLE MARKS (ID FIXED(5) KEY)" >/dev/null

asm_image main <<'EOF'
.module ALICE SHOP MAIN
after:  .literal "after the block"
        load.int 0
        call.begin
        load.string 1           ; module, program, owner
        load.string 2
        load.string 3
        call.sqlblock
        load.lit after
        load.int 0
        control.stop
.strings ENG
        "BLOCK" "SHOP" "ALICE"
EOF
asm_image block <<'EOF'
.module ALICE SHOP BLOCK
.kind sqlblock
ins:    .literal "INSERT INTO MARKS (ID) VALUES (1)"
        load.lit ins
        sql.5
        control.endblock
EOF
korval-admin module blockdb alice shop main TEST "$work/main.tkm" >/dev/null
korval-admin module blockdb alice shop block TEST "$work/block.tkm" >/dev/null

run_talma --user alice --database blockdb --program shop --module main --batch
expect "the block runs and its caller goes on" 0 "after the block"
# The query prints the column name, then one line per row.
rows=$(korval-admin sql blockdb --user alice "SELECT ID FROM MARKS" | tail -n +2)
if [ "$rows" = "1" ]; then
  echo "ok   the block's body ran"
else
  echo "FAIL the block's body: MARKS holds '$rows'"
  failures=$((failures + 1))
fi

asm_image main <<'EOF'
.module ALICE SHOP MAIN
.frame 2
        load.number 1.23456
        store.var 601
        load.int 1
        call.begin
        load.ref 601
        call.argref
        load.string 1
        load.string 2
        load.string 3
        call.sqlblock
        load.var 601
        load.int 0
        control.stop
.strings ENG
        "ROUND" "SHOP" "ALICE"
EOF
# The parameter: INOUT FIXED(5,2), at data position 1.
asm_image round <<'EOF'
.module ALICE SHOP ROUND
.kind sqlblock
.params 1
.frame 1
        .desc 5 1282 1 1 2 0
        load.var 601
        store.var 601
        control.endblock
EOF
korval-admin module blockdb alice shop main TEST "$work/main.tkm" >/dev/null
korval-admin module blockdb alice shop round TEST "$work/round.tkm" >/dev/null
run_talma --user alice --database blockdb --program shop --module main --batch
expect "a FIXED(5,2) parameter comes back rounded" 0 "1.23"

finish
