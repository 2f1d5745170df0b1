#!/usr/bin/env bash
# System-call group 22 in batch runs: utility sessions (a DBA connects, a
# RESOURCE user is refused), kernel error lines, labels, dummy pages, the
# next tape of a plain file, opening, checking and closing save files.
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
        load.lit util
        load.lit user
        load.lit pw
        load.lit db
        load.null
        syscall.saverestore 2 5
EOF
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

finish
