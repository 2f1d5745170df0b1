#!/usr/bin/env bash
# System-call group 22 in batch runs: utility sessions (a DBA connects, a
# RESOURCE user is refused), kernel error lines, labels, dummy pages, the
# next tape of a plain file, opening, checking and closing save files; save
# and restore of a database of many pages, QUICKSAVE, request 500.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

new_db sa
add_user sa admin DBA secret
add_user sa alice RESOURCE secret
export TALMA_PASSWORD=secret

say() {
  printf '        %s\n        load.ref 620\n        strfunc.append\n' "$1"
  printf '        load.lit sp\n        load.ref 620\n        strfunc.append\n'
}
# Closes the save file whose handle is in 604 (10).
close_save() {
  printf '        load.null\n        load.var 604\n        load.ref 603\n        load.ref 606\n'
  printf '        syscall.saverestore 10 4\n'
}
# CONNECT (2) of the utility session UTIL as user, pw to db (the literals).
connect_util() {
  printf '        load.lit %s\n' util user pw db
  printf '        load.null\n        syscall.saverestore 2 5\n'
}
stop() { printf '        load.var 620\n        load.int 0\n        control.stop\n'; }
# CONNECT (2) of the utility session UTIL as USER, then RELEASE (3) when
# a second argument says so (the release selects the session first).
connect_release() {
  cat <<EOF
.module E2E SAVE START
.frame 20
util:   .literal "UTIL"
user:   .literal "$1"
pw:     .literal "secret"
db:     .literal "sa"
sp:     .literal " "
EOF
  connect_util
  say "load.sysvalue 7"
  if [ $# -gt 1 ]; then
    printf '        load.lit util\n        syscall.saverestore 3 1\n'
    say "load.sysvalue 7"
  fi
  stop
}
connect_release ADMIN release | asm connect_dba
run_talma --file "$work/connect_dba.tkc" --batch --user admin --database sa
expect "a utility session of a DBA" 0 "0 0"
connect_release ALICE | asm connect_resource
run_talma --file "$work/connect_resource.tkc" --batch --user alice --database sa
expect "a RESOURCE user is refused a utility session" 0 "-5001"

# Kernel error lines (19), without a database.
{
  cat <<'EOF'
.module E2E SAVE START
.frame 20
sp:     .literal "|"
EOF
  for code in 0 -9000 -8999 100; do
    printf '        load.int %s\n        load.ref 601\n        syscall.saverestore 19 2\n' "$code"
    say "load.var 601"
  done
  stop
} | asm kernel
run_talma --file "$work/kernel.tkc" --batch
expect "kernel error lines" 0 \
  "*** ERROR|*** SYSTEM ERROR -9000: NOT YET IMPLEMENTED|*** ERROR -8999|*** ERROR 100: ROW NOT FOUND|"

# A save file opened for writing (13, mode 1): a label (20), 256 dummy pages
# (27), closed (10); opened for restore (13, mode 5): the label read back
# (21), the dummy pages skipped (28), closed; checked (25); the next tape of
# a plain file (24).
label=$(printf 'L%.0s' $(seq 1 40))
{
  cat <<EOF
.module E2E SAVE START
.frame 20
name:   .literal "$work/save.dat"
label:  .literal "$label"
sp:     .literal " "
        load.null
        load.lit name
        load.int 1
        load.ref 604
        load.ref 605
        syscall.saverestore 13 5
EOF
  say "load.var 605"
  cat <<'EOF'
        load.var 604
        load.lit label
        load.ref 603
        syscall.saverestore 20 3
EOF
  say "load.var 603"
  cat <<'EOF'
        load.var 604
        load.ref 602
        load.ref 603
        syscall.saverestore 27 3
EOF
  say "load.var 602"
  close_save
  say "load.var 603"
  cat <<'EOF'
        load.null
        load.lit name
        load.int 5
        load.ref 604
        load.ref 605
        syscall.saverestore 13 5
        load.var 604
        load.ref 602
        load.ref 603
        syscall.saverestore 21 3
        load.var 602
        strfunc.length
EOF
  say "load.ref 620
        strfunc.append
        load.var 603"
  cat <<'EOF'
        load.var 604
        load.ref 602
        load.ref 603
        syscall.saverestore 28 3
EOF
  say "load.var 602"
  close_save
  cat <<'EOF'
        load.lit name
        load.ref 602
        syscall.saverestore 25 2
EOF
  say "load.var 602"
  cat <<'EOF'
        load.lit sp
        load.ref 602
        syscall.saverestore 27 2
EOF
  say "load.var 602"
  stop
} | asm media
run_talma --file "$work/media.tkc" --batch
expect "labels, dummy pages, open, close, check" 0 "0 0 0 0 400 0 0 16085"
size=$(stat -c %s "$work/save.dat")
if [ "$size" = $((4096 + 256 * 4096)) ]; then echo "ok   a label page and 256 dummy pages"; else
  echo "FAIL the save file holds $size bytes"; failures=$((failures + 1)); fi

# Save and restore: database A saved into one file and into two files, the
# files restored into database B, and the tables compared.
new_db dba
new_db dbb
add_user dba admin DBA secret
add_user dbb admin DBA secret
korval-admin sql dba >/dev/null <<'EOF'
CREATE TABLE ADMIN.PARTS (ID FIXED(5) KEY, NAME CHAR(20));
INSERT INTO ADMIN.PARTS (ID, NAME) VALUES (1, 'BOLT');
INSERT INTO ADMIN.PARTS (ID, NAME) VALUES (2, 'NUT');
CREATE TABLE ADMIN.BULK (ID FIXED(6) KEY, TXT CHAR(200));
EOF
# Enough rows for well over a hundred pages: the copy loops run many rounds
# on both packets.
for i in $(seq 1 1500); do
  printf "INSERT INTO ADMIN.BULK (ID, TXT) VALUES (%d, 'row %d %0180d');\n" "$i" "$i" "$i"
done | korval-admin sql dba >/dev/null
# The start of a program for the utility session UTIL of ADMIN on DB.
util_header() { # DB
  cat <<EOF
.module E2E SAVE START
.frame 20
util:   .literal "UTIL"
user:   .literal "ADMIN"
pw:     .literal "secret"
db:     .literal "$1"
EOF
}
# A copy program: CONNECT UTIL to DB, the command (5), the transfer, the end
# of the copy (6), RELEASE; it reports the results of every step.
copy_program() { # DB COMMAND TRANSFER-LINES END-SAVE-FLAG [FIRST-LINES]
  util_header "$1"
  cat <<EOF
cmd:    .literal "$2"
one:    .literal "$work/one.sav"
two:    .literal "$work/two.sav"
cut:    .literal "$work/cut.sav"
lbl:    .literal "MONDAY"
other:  .literal "OTHER"
sp:     .literal " "
${5:-}
EOF
  connect_util
  say "load.sysvalue 7"
  printf '        load.lit util\n        load.lit cmd\n        load.ref 603\n        syscall.saverestore 5 3\n'
  say "load.var 603"
  printf '%s\n' "$3"
  printf '        load.lit util\n        load.null\n        %s\n        load.ref 604\n' "$4"
  printf '        syscall.saverestore 6 4\n'
  say "load.var 604"
  printf '        load.lit util\n        syscall.saverestore 3 1\n'
  stop
}
# DOSAVE FN (7): 2 the file, 3 the label, 4 overwrite, 5 pages, 8 the second file.
save_lines() { # SECOND-FILE-LABEL-OR-null
  cat <<EOF
        load.lit util
        load.lit one
        load.lit lbl
        load.int 1
        load.int 0
        load.ref 606
        load.ref 607
        $1
        load.ref 609
        syscall.saverestore 7 9
EOF
  say "load.var 607"
  say "load.var 609"
}
# Open for restore (13, mode 5), DORESTORE (9), close (10).
restore_lines() { # FILE-LABEL
  cat <<EOF
        load.null
        load.lit $1
        load.int 5
        load.ref 611
        load.ref 612
        syscall.saverestore 13 5
        load.lit util
        load.var 611
        load.null
        load.int 0
        load.ref 615
        load.ref 616
        syscall.saverestore 9 6
EOF
  say "load.var 616"
  say "load.var 615"
  printf '        load.null\n        load.var 611\n        load.ref 613\n        load.ref 614\n'
  printf '        syscall.saverestore 10 4\n'
}
copy_program dba "SAVE DATA" "$(save_lines "load.null")" "load.int 1" | asm save1
run_talma --file "$work/save1.tkc" --batch
expect "a save into one file" 0 "0 0 0  0"
cp "$work/one.sav" "$work/single.sav"
copy_program dba "SAVE DATA" "$(save_lines "load.lit two")" "load.int 1" | asm save2
run_talma --file "$work/save2.tkc" --batch
expect "a save into two files" 0 "0 0 0 0 0"
if cmp -s "$work/one.sav" "$work/two.sav"; then echo "ok   the two files are equal"; else
  echo "FAIL the two files differ"; failures=$((failures + 1)); fi
# VOLINFO (8) of the saved file: one page a block, the volume page's fields
# and the label; a block size of 9 is refused before the open.
{
  cat <<EOF
.module E2E SAVE START
.frame 20
one:    .literal "$work/one.sav"
sp:     .literal "|"
EOF
  for pages in 1 9; do
    printf '        load.null\n        store.var %s\n' 603 608 609 611
    printf '        load.int %s\n        load.lit one\n' "$pages"
    printf '        load.ref %s\n' 603 604 605 606 607 608 609 610 611
    printf '        syscall.saverestore 8 11\n'
    say "load.var 605"
    say "load.var 608"
    say "load.var 609"
    say "load.var 611"
    printf '        load.null\n        load.var 603\n        load.ref 612\n        load.ref 613\n'
    printf '        syscall.saverestore 10 4\n'
  done
  stop
} | asm volinfo
run_talma --file "$work/volinfo.tkc" --batch
expect "VOLINFO of a save file" 0 "0|1|dba|MONDAY|16083||||"

copy_program dbb "RESTORE DATA" "$(restore_lines one)" "load.null" | asm restore
run_talma --file "$work/restore.tkc" --batch
expect "a restore into another database" 0 "0 0 0  0"
if [ "$(korval-admin sql dbb 'SELECT ID, NAME FROM ADMIN.PARTS ORDER BY ID')" = \
     "$(korval-admin sql dba 'SELECT ID, NAME FROM ADMIN.PARTS ORDER BY ID')" ]; then
  echo "ok   the restored tables equal the saved ones"; else
  echo "FAIL the restored tables: $(korval-admin sql dbb 'SELECT ID, NAME FROM ADMIN.PARTS' 2>&1)"
  failures=$((failures + 1)); fi

BULK='SELECT ID, TXT FROM ADMIN.BULK ORDER BY ID'
if [ "$(korval-admin sql dbb "$BULK" | md5sum)" = "$(korval-admin sql dba "$BULK" | md5sum)" ] &&
   [ "$(korval-admin sql dbb 'SELECT COUNT(*) FROM ADMIN.BULK' | tail -1)" = 1500 ]; then
  echo "ok   the restored rows of a table of many pages"; else
  echo "FAIL the restored rows of ADMIN.BULK differ"; failures=$((failures + 1)); fi
pages=$(( $(stat -c %s "$work/single.sav") / 4096 ))
if [ "$pages" -gt 100 ]; then echo "ok   the save holds $pages pages"; else
  echo "FAIL the save holds only $pages pages"; failures=$((failures + 1)); fi

# A restore file cut before its end page: another medium (argument 5 = 1),
# result 0; the end of the copy is refused and the database stays as it was.
head -c $(( $(stat -c %s "$work/single.sav") - 4096 )) "$work/single.sav" >"$work/cut.sav"
korval-admin sql dbb "INSERT INTO ADMIN.PARTS (ID, NAME) VALUES (3, 'KEEP')" >/dev/null
copy_program dbb "RESTORE DATA" "$(restore_lines cut)" "load.null" | asm restorecut
run_talma --file "$work/restorecut.tkc" --batch
expect "a restore file cut before its end page" 0 "0 0 0 1 -3004"
if korval-admin sql dbb 'SELECT NAME FROM ADMIN.PARTS WHERE ID = 3' | grep -q KEEP; then
  echo "ok   the cut restore left the database alone"; else
  echo "FAIL the cut restore changed the database"; failures=$((failures + 1)); fi

# A restore while another session is connected to the target is refused:
# the program connects the plain session OTHER (17) to it first.
other="        load.lit other
        load.lit user
        load.lit pw
        load.lit db
        load.null
        syscall.saverestore 17 5"
copy_program dbb "RESTORE DATA" "$(restore_lines one)" "load.null" "$other" | asm restorebusy
run_talma --file "$work/restorebusy.tkc" --batch
expect "a restore while the target is in use" 0 "0 -8038 -9211  -9211"
if korval-admin sql dbb 'SELECT NAME FROM ADMIN.PARTS WHERE ID = 3' | grep -q KEEP; then
  echo "ok   the refused restore left the database alone"; else
  echo "FAIL the refused restore changed the database"; failures=$((failures + 1)); fi

# QUICKSAVE (15): the server saves dba into its own save file and answers
# the pages, the date and the time; that file restores into dbb like any
# save medium.
{
  util_header dba
  printf 'qcmd:   .literal "SAVE DATA QUICK"\nsp:     .literal " "\n'
  connect_util
  printf '        load.lit util\n        load.lit qcmd\n'
  printf '        load.ref %s\n' 603 604 605 606
  printf '        syscall.saverestore 15 6\n'
  say "load.var 603"
  say "load.var 604"
  say "load.var 605
        strfunc.length"
  say "load.var 606
        strfunc.length"
  printf '        load.lit util\n        syscall.saverestore 3 1\n'
  stop
} | asm quick
run_talma --file "$work/quick.tkc" --batch
quick_pages=$(( $(stat -c %s "$TALMA_DATA/dba.quicksave") / 4096 ))
expect "QUICKSAVE: its code, pages, date and time" 0 "0 $quick_pages 8 8"
copy_program dbb "RESTORE DATA" "$(restore_lines quick)" "load.null" \
  "quick:  .literal \"$TALMA_DATA/dba.quicksave\"" | asm restorequick
run_talma --file "$work/restorequick.tkc" --batch
expect "the quick save restored" 0 "0 0 0  0"
if [ "$(korval-admin sql dbb "$BULK" | md5sum)" = "$(korval-admin sql dba "$BULK" | md5sum)" ] &&
   ! korval-admin sql dbb 'SELECT NAME FROM ADMIN.PARTS WHERE ID = 3' | grep -q KEEP; then
  echo "ok   the quick save's tables replaced those of dbb"; else
  echo "FAIL the tables after restoring the quick save"; failures=$((failures + 1)); fi

# Sub-function 4 sends request 500 of the session (here session 1 of a
# catalog program).
asm_image req500 <<'EOF'
.module ADMIN REQ START
.frame 20
t1:     .literal "first"
t2:     .literal "second"
done:   .literal "sent"
        load.null
        load.lit t1
        load.lit t2
        syscall.saverestore 4 3
        load.lit done
        load.int 0
        control.stop
EOF
korval-admin module dba admin req start TEST "$work/req500.tkm" >/dev/null
run_talma --user admin --database dba --program req --batch
expect "sub-function 4 runs" 0 "sent"
sent=$(korval-admin sql dba "SELECT KIND, REQTEXT FROM SYSDBA.SERVERREQUESTS" | tail -n +2)
if [ "$sent" = "500|first               second" ]; then echo "ok   request 500 reached the server"; else
  echo "FAIL request 500: '$sent'"; failures=$((failures + 1)); fi

# No copy leaves a temporary file beside the databases.
left=$(find "$TALMA_DATA" -name '*.save-*' -o -name '*.restore-*' -o -name '*.quick-*' | wc -l)
if [ "$left" = 0 ]; then echo "ok   no temporary copy files are left"; else
  echo "FAIL $left temporary copy files are left"; failures=$((failures + 1)); fi

finish
