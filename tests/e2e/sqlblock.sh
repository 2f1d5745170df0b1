#!/usr/bin/env bash
# An SQL procedure block called from a catalog program: the block's body
# inserts a row, and the caller goes on after it.
#
# The parameter transfer of a block is not part of the system yet: it is an
# unknown operation, which ends the run with 16507 before the body runs, and
# the caller does not go on. Once database procedures are built, flip the
# two expectations marked below: the run then ends with exit 0 and the
# caller's "after the block", and MARKS holds the block's row.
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
# Once built: expect "the block runs and its caller goes on" 0 "after the block"
expect "a block's unknown operation ends the run" 127 "UNKNOWN OP   1518 IN  ALICE.SHOP.BLOCK"
# The query prints the column name, then one line per row.
rows=$(korval-admin sql blockdb --user alice "SELECT ID FROM MARKS" | tail -n +2)
# Once built: the row is there ("1").
if [ -n "$rows" ]; then
  echo "FAIL the block's body ran before its parameters: MARKS holds '$rows'"
  failures=$((failures + 1))
else
  echo "ok   the block's body did not run"
fi

finish
