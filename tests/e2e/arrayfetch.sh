#!/usr/bin/env bash
# Array fetch (group 17 sub-op 31) and the fetch with DESCRIBE (sub-op 6)
# of a catalog program run by talma: blocks of rows into array ranges, the
# caches in the module's code, POS and PREV, short and empty results, fewer
# columns than targets, LONG columns, and a result name that is refused.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

new_db fetchdb
add_user fetchdb alice RESOURCE secret
export TALMA_PASSWORD=secret
# Rows of 40 bytes: 205 fit one reply, so 255 rows take two blocks.
korval-admin sql fetchdb --user alice "CREATE TABLE NUMS (N FIXED(5), T CHAR(34))" >/dev/null
{ for i in $(seq 1 300); do echo "INSERT INTO NUMS (N, T) VALUES ($i, 'row $i');"; done; } |
  korval-admin sql fetchdb --user alice >/dev/null
long=$(printf 'L%.0s' $(seq 1 300))
korval-admin sql fetchdb --user alice "CREATE TABLE DOCS (ID FIXED(5), BODY LONG)" >/dev/null
korval-admin sql fetchdb --user alice "INSERT INTO DOCS (ID, BODY) VALUES (1, '$long')" >/dev/null
korval-admin sql fetchdb --user alice "INSERT INTO DOCS (ID, BODY) VALUES (2, 'short')" >/dev/null

check() {
  if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: '$2', expected '$3'"; failures=$((failures + 1)); fi
}

# fetch TARGETS... : sub-op 31 into the ranges (var first last) with the
# caches at parse-id byte PID and description slot SLOT, direction DIR.
fetch() {
  local dir=$1 pid=$2 slot=$3 n=$4
  shift 4
  local refs=""
  while [ $# -gt 0 ]; do
    refs="        load.int $3
        load.int $2
        load.refrange $1
$refs"
    shift 3
  done
  printf '%s        load.int %s\n        load.int %s\n        load.int %s\n        load.int %s\n        sql.31\n' \
    "$refs" "$pid" "$slot" "$n" "$dir"
}

# name K: result slot 1 := string K (the result table name).
name() { printf '        load.string %s\n        load.int 1\n        slot.set\n' "$1"; }
# keep V: variable V := the SQL code, V+1 := rowcount.
keep() { printf '        load.sysvalue 7\n        store.var %s\n        load.sysvalue 8\n        store.var %s\n' "$1" "$(($1 + 1))"; }

# show TAG VAR [INDEX]: a trace record "TAG value".
show() {
  local load="        load.var $2"
  [ $# -ge 3 ] && load="        load.int $3
        load.elem $2"
  printf '        load.int 30\n%s\n        load.int 3\n        load.chars %s\n        load.int 2\n        stmt.tracewrite\n' "$load" "'$1'"
}

blank_descs=$(for i in $(seq 1 44); do echo "        .desc 32 8224 8224 32 32 32"; done)
{
  cat <<EOF
.module ALICE SHOP START
.frame 40
$blank_descs
        load.marker 1
        load.string 1
        sql.5
$(name 2)
        load.int 0
        store.var 640
again:
$(fetch 2 1 3 2 601 1 255 602 1 255)
        load.var 640
        load.int 1
        arith.add
        store.var 640
        load.var 640
        load.int 2
        compare.lt
        jump.iftrue again
$(keep 610)
        load.int 290
        load.int 4
        slot.set
$(fetch 5 49 9 2 603 1 20 604 1 20)
$(keep 612)
$(fetch 4 97 15 1 605 1 1)
$(keep 614)
        load.string 3
        sql.5
$(name 4)
        load.string 5
        load.int 4
        store.elem 606
$(fetch 2 145 21 1 606 1 10)
$(keep 616)
        load.string 6
        sql.5
$(name 7)
$(fetch 2 193 27 1 607 1 10)
$(keep 618)
$(name 4)
$(fetch 2 241 33 3 608 1 10 609 1 10 620 1 10)
$(keep 630)
        load.int 3
        sql.14
        store.var 632
$(name 8)
$(fetch 2 297 40 1 621 1 10)
$(keep 633)
$(show A0 610)
$(show A1 611)
$(show A2 601 255)
$(show A3 602 200)
$(show P0 612)
$(show P1 613)
$(show P2 603 1)
$(show P3 604 11)
$(show V0 614)
$(show V1 615)
$(show V2 605 1)
$(show S0 616)
$(show S1 617)
$(show S2 606 3)
$(show S3 606 4)
$(show E0 618)
$(show E1 619)
$(show W0 630)
$(show W1 631)
$(show W2 632)
$(show W3 608 3)
$(show W4 609 1)
$(show B0 633)
        load.int 0
        control.stop
.strings ENG
        "SELECT R (N, T) FROM NUMS ORDER BY N" "R"
        "SELECT S (N) FROM NUMS WHERE N <= 3 ORDER BY N" "S" "x"
        "SELECT E (N, T) FROM NUMS WHERE N > 999" "E" "R-1"
EOF
} | asm_image start
korval-admin module fetchdb alice shop start TEST "$work/start.tkm" >/dev/null
cd "$work"
run_talma --user alice --database fetchdb --program shop --batch
check "the array fetches run" "$rc" "0"
record() { sed -n "s/^$1 //p" "$work/talma.prot" | sed 's/ *$//'; }
check "FIRST into two ranges of 255: sqlcode, rowcount" "$(record A0) $(record A1)" "0 255"
check "the last row and a row of the second block" "$(record A2)|$(record A3)" "255|row 200"
n=$(grep -c '^MFETCH      FIRST     R' "$work/talma.prot" || true)
check "the second execution of the instruction sends no parse" "$n" "1"
check "POS 290 into 20 elements" "$(record P0) $(record P1) $(record P2) $(record P3)" "0 11 290 row 300"
check "PREV into 1 element" "$(record V0) $(record V1) $(record V2)" "0 1 289"
check "3 rows into 10 elements" "$(record S0) $(record S1) $(record S2) $(record S3)" "0 3 3 x"
check "an empty result" "$(record E0) $(record E1)" "100 0"
check "fewer columns than targets: SQLWARN 3" "$(record W0) $(record W1) $(record W2) $(record W3)|$(record W4)" "0 3 0 3|"
check "a result name that is no identifier" "$(record B0)" "-3014"
n=$(grep -c 'R-1' "$work/talma.prot" || true)
check "nothing is sent for it" "$n" "0"

# The fetch with DESCRIBE: a LONG column whose value comes in pieces and
# one sent inline.
{
  cat <<EOF
.module ALICE SHOP START
.frame 8
        load.marker 1
        load.string 1
        sql.5
$(name 2)
        load.int 5
        load.int 1
        load.refrange 602
        load.int 5
        load.int 1
        load.refrange 601
        load.int 2
        load.int 2
        sql.6
$(keep 603)
$(show D0 603)
$(show D1 604)
$(show D2 601 2)
$(show D4 602 2)
        load.int 30
        load.int 1
        load.elem 602
        strfunc.length
        load.int 3
        load.chars 'D3'
        load.int 2
        stmt.tracewrite
        load.int 0
        control.stop
.strings ENG
        "SELECT D (ID, BODY) FROM DOCS ORDER BY ID" "D"
EOF
} | asm_image start
korval-admin module fetchdb alice shop start TEST "$work/start.tkm" >/dev/null
run_talma --user alice --database fetchdb --program shop --batch
check "the fetch with DESCRIBE runs" "$rc" "0"
check "DESCRIBE, two rows, a LONG in pieces and one inline" \
  "$(record D0) $(record D1) $(record D2) $(record D3) $(record D4)" "0 2 2 300 short"
n=$(grep -c '^DESCRIBE  D' "$work/talma.prot" || true)
check "the DESCRIBE request" "$n" "1"

finish
