#!/usr/bin/env bash
# The file statements (OPEN, WRITE, READ, end of file, CLOSE, DELETE), the
# file system call of group 20 and the text conversion of group 27, in batch
# runs of code files. Each program appends what it sees to variable 610 and
# stops with it; system value 11 is the file-error code.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

# Lines of a program that append the value pushed by the given instruction
# and a blank to the report in 610.
say() {
  printf '        %s\n        load.ref 610\n        strfunc.append\n' "$1"
  printf '        load.lit sp\n        load.ref 610\n        strfunc.append\n'
}
# The file-error code of the last statement.
code() { say "load.sysvalue 11"; }
stop() { printf '        load.var 610\n        load.int 0\n        control.stop\n'; }

f="$work/f1.txt"
tab=$(printf '\t')

# Writing: fields cut and padded to their lengths, a null value adding
# nothing, a WRITE of nothing but nulls writing no record, a tab as it is.
# The file is not closed: the end of the run closes it.
{
  cat <<EOF
.module E2E FILES START
.frame 12
name:   .literal "$f"
out:    .literal "OUT"
ab:     .literal "AB"
cdefg:  .literal "CDEFG"
x:      .literal "X"
tabbed: .literal "a${tab}b"
sp:     .literal " "
        load.lit name
        load.lit out
        load.int 2
        file.open
EOF
  code
  cat <<'EOF'
        load.int 3
        load.lit cdefg
        load.int 5
        load.lit ab
        load.int 2
        load.lit out
        file.write
        load.int 1
        load.lit x
        load.int 4
        load.null
        load.int 2
        load.lit out
        file.write
        load.int 4
        load.null
        load.int 1
        load.lit out
        file.write
        load.null
        load.lit tabbed
        load.int 1
        load.lit out
        file.write
EOF
  code
  stop
} | asm write
run_talma --file "$work/write.tkc" --batch
expect "OPEN and WRITE" 0 "0 0"
printf 'AB   CDE\nX\na\tb\n' >"$work/expected1"
if cmp -s "$f" "$work/expected1"; then echo "ok   the records written, complete after the run"; else
  echo "FAIL the records written: $(od -c "$f" | head -3)"; failures=$((failures + 1)); fi

# Reading: field lengths, 0 for the rest of the record, tabs expanded to
# multiples of 8, the end of the file (the first variable null, the loop
# stopped, 16080; then the end-of-file test true and the code 0).
{
  cat <<EOF
.module E2E FILES START
.frame 12
name:   .literal "$f"
inp:    .literal "IN"
bar:    .literal "|"
sp:     .literal " "
        load.lit name
        load.lit inp
        load.int 1
        file.open
EOF
  for round in 1 2 3 4; do
    cat <<'EOF'
        load.int 0
        load.ref 602
        load.int 2
        load.ref 601
        load.int 2
        load.lit inp
        file.read
        load.lit bar
        load.ref 610
        strfunc.append
        load.var 601
        load.ref 610
        strfunc.append
        load.lit bar
        load.ref 610
        strfunc.append
        load.var 602
        load.ref 610
        strfunc.append
        load.lit bar
        load.ref 610
        strfunc.append
EOF
    code
  done
  cat <<'EOF'
        load.lit inp
        file.eof
        load.ref 610
        strfunc.append
EOF
  code
  stop
} | asm read
run_talma --file "$work/read.tkc" --batch
expect "READ to the end" 0 "|AB|   CDE|0 |X||0 |a |      b|0 ||      b|-16080 00"

# The statement errors, each a negated message number in system value 11.
long="$work/$(printf 'x%.0s' $(seq 1 $((65 - ${#work} - 1))))"
open_lines() { # NAME-LABEL ID-LABEL MODE
  printf '        load.lit %s\n        load.lit %s\n        load.int %s\n        file.open\n' "$1" "$2" "$3"
}
{
  cat <<EOF
.module E2E FILES START
.frame 12
name:   .literal "$f"
name2:  .literal "$work/f2.txt"
none:   .literal "$work/none.txt"
long:   .literal "$long"
inp:    .literal "IN"
out:    .literal "OUT"
nope:   .literal "NOPE"
v:      .literal "V"
sp:     .literal " "
EOF
  for k in 3 4 5 6 7 8 9; do printf 'o%s:     .literal "O%s"\n' "$k" "$k"; done
  open_lines name inp 1; code          # 0
  open_lines name inp 1; code          # the identifier is open
  cat <<'EOF'
        load.int 1
        load.lit v
        load.int 1
        load.lit inp
        file.write
EOF
  code                                 # IN is not for writing
  open_lines name2 out 2; code         # 0
  cat <<'EOF'
        load.int 0
        load.ref 601
        load.int 1
        load.lit out
        file.read
EOF
  code                                 # OUT is not for reading
  cat <<'EOF'
        load.int 0
        load.ref 601
        load.int 1
        load.lit nope
        file.read
EOF
  code                                 # no such identifier
  printf '        load.lit nope\n        file.eof\n        load.ref 610\n        strfunc.append\n'
  code                                 # end of file of no file: true
  printf '        load.lit nope\n        file.close\n'; code
  open_lines none v 1; code            # a file that is not there
  open_lines long v 2; code            # a name of 65 characters
  open_lines name2 v 4; code           # mode 4
  printf '        load.null\n        load.lit v\n        load.int 2\n        file.open\n'; code
  for k in 3 4 5 6 7 8; do open_lines name2 o$k 3; done
  code                                 # the eighth entry opened
  open_lines name2 o9 3; code          # a ninth: none free
  printf '        load.lit out\n        file.close\n'; code
  cat <<'EOF'
        load.int 1
        load.lit v
        load.int 1
        load.null
        file.write
EOF
  code                                 # a null identifier finds no entry
  printf '        load.lit name2\n        file.delete\n'; code
  printf '        load.lit name2\n        file.delete\n'; code
  stop
} | asm errors
run_talma --file "$work/errors.tkc" --batch
expect "the statement errors" 0 \
  "0 -16081 -16082 0 -16083 -16085 0-16085 -16085 -16086 -16086 -16086 -16086 0 -16084 0 -16085 0 -16087"
if [ -e "${long:0:64}" ]; then echo "FAIL a name of 65 characters opened its first 64"; failures=$((failures + 1)); fi

# A missing name: the message's parameter is the null-value text.
cat <<'EOF' | asm nullname
.module E2E FILES START
.frame 1
v:      .literal "V"
        load.null
        load.lit v
        load.int 2
        file.open
        load.sysvalue 10
        load.int 0
        control.stop
EOF
run_talma --file "$work/nullname.tkc" --batch
expect "OPEN without a name" 0 "16086    message not available ?"

# Program A writes and does not close; it switches to program B, which reads
# the same file under another identifier and finds every record.
cat <<EOF | asm switched
.module E2E FILES START
.frame 1
name:   .literal "$work/f3.txt"
out:    .literal "OUT"
one:    .literal "one"
two:    .literal "two"
        load.lit name
        load.lit out
        load.int 2
        file.open
        load.null
        load.lit one
        load.int 1
        load.lit out
        file.write
        load.null
        load.lit two
        load.int 1
        load.lit out
        file.write
        load.int 0
        call.begin
        load.string 1
        load.string 2
        load.string 3
        call.switchproc
        control.endblock
.strings ENG
        "START" "READER" "E2E"

.module E2E READER START
.frame 3
name:   .literal "$work/f3.txt"
inp:    .literal "IN"
        load.lit name
        load.lit inp
        load.int 1
        file.open
        load.null
        load.ref 601
        load.int 1
        load.lit inp
        file.read
        load.null
        load.ref 602
        load.int 1
        load.lit inp
        file.read
        load.var 602
        load.var 601
        strfunc.concat
        load.int 0
        control.stop
EOF
run_talma --file "$work/switched.tkc" --batch
expect "a file written and not closed, read after a SWITCH" 0 "onetwo"

# Group 20: open (argument 4 the name), write arguments 4 onwards as they
# are, close; argument 1 the file number, 2 the result, 3 its text. A file
# number that group 20 did not open, and a missing name, give 16502.
{
  cat <<EOF
.module E2E FILES START
.frame 12
name:   .literal "$work/g20.bin"
abc:    .literal "abc"
de:     .literal "de"
sp:     .literal " "
        load.ref 601
        load.ref 602
        load.ref 603
        load.lit name
        syscall.files 1 4
        load.ref 601
        load.ref 602
        load.ref 603
        load.lit abc
        load.lit de
        syscall.files 2 5
EOF
  say "load.var 602"
  printf '        load.int 99\n        load.ref 602\n        load.ref 603\n        load.lit abc\n'
  printf '        syscall.files 2 4\n'
  say "load.var 602"
  for again in 1 2; do
    printf '        load.ref 601\n        load.ref 602\n        load.ref 603\n        syscall.files 3 3\n'
    say "load.var 602"
  done
  printf '        load.ref 604\n        load.ref 602\n        load.ref 603\n        load.null\n'
  printf '        syscall.files 1 4\n'
  say "load.var 602"
  stop
} | asm group20
run_talma --file "$work/group20.tkc" --batch
expect "group 20: write, a foreign number, close, close again, no name" 0 "0 16502 0 16502 16502"
if [ "$(cat "$work/g20.bin")" = "abcde" ]; then echo "ok   group 20 wrote the bytes as they are"; else
  echo "FAIL group 20 wrote '$(od -c "$work/g20.bin")'"; failures=$((failures + 1)); fi

# A full disk shows when the buffered records are written: CLOSE and the
# group 20 close report it.
if [ -w /dev/full ]; then
cat <<'EOF' | asm full
.module E2E FILES START
.frame 12
name:   .literal "/dev/full"
f:      .literal "F"
x:      .literal "x"
sp:     .literal " "
        load.lit name
        load.lit f
        load.int 2
        file.open
        load.null
        load.lit x
        load.int 1
        load.lit f
        file.write
        load.sysvalue 11
        load.ref 610
        strfunc.append
        load.lit f
        file.close
        load.sysvalue 11
        load.ref 610
        strfunc.append
        load.ref 601
        load.ref 602
        load.ref 603
        load.lit name
        syscall.files 1 4
        load.ref 601
        load.ref 602
        load.ref 603
        load.lit x
        syscall.files 2 4
        load.ref 601
        load.ref 602
        load.ref 603
        syscall.files 3 3
        load.lit sp
        load.ref 610
        strfunc.append
        load.var 602
        load.ref 610
        strfunc.append
        load.lit sp
        load.ref 610
        strfunc.append
        load.var 603
        load.ref 610
        strfunc.append
        load.var 610
        load.int 0
        control.stop
EOF
run_talma --file "$work/full.tkc" --batch
expect "a full disk at CLOSE" 0 "01 1 No space left on device"
fi

finish
