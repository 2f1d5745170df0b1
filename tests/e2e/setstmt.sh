#!/usr/bin/env bash
# Group 18's settings and message-slot statements in batch mode: reading
# and setting one user setting, the date and time formats together, the
# message slots, the SET screen refused without a terminal, and system-call
# group 24 (presentation and print-parameter sets).
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
src=$E2E_DIR/setstmt

asm_show "$src" params
run_talma --file "$work/params.tkc" --batch </dev/null
expect "params" 0 "||TRUE      /FALSE     |17422|0|5  |0|17416|0|ISO|42||"

asm_show "$src" syssets
run_talma --file "$work/syssets.tkc" --batch </dev/null
expect "syssets" 0 "0|2|4|5|0|0|0|0|0|0|0|3|3|"

while read -r name code text; do
  [ -z "$name" ] && continue
  run_talma --file "$work/$name.tkc" --batch </dev/null
  expect "$name" "$code" "$text"
done < <(
  fail() { # NAME INSTRUCTIONS...: a module of the instructions
    local name=$1; shift
    { echo ".module E2E SETSTMT ${name^^}"; echo '.frame 1'; echo 'm: .literal "S"'
      printf '        %s\n' "$@" 'load.null' 'load.int 0' 'control.stop'; } | asm "$name"
  }
  fail set 'stmt.set'
  fail set1 'stmt.set1'
  fail slot19 'stmt.19'
  fail edituser 'load.lit m' 'load.null' 'syscall.settings 3 2'
  cat <<'TABLE'
set     8   16040    message not available E2E.SETSTMT.SET
set1    8   16040    message not available E2E.SETSTMT.SET1
slot19  127 UNKNOWN OP   1819 IN  E2E.SETSTMT.SLOT19
edituser 8   16706    message not available E2E.SETSTMT.EDITUSER
TABLE
)

# With a database: the message texts of the seed, and sub-function 3 on a
# named session, which reaches the SET screen and is refused in batch mode
# (an unknown session name stops the run with 16706, above).
new_db setdb
add_user setdb alice RESOURCE secret
korval-admin load setdb "$TALMA_SOURCE_DIR/examples/messages.seed" >/dev/null
export TALMA_PASSWORD=secret
catalog() { # NAME INSTRUCTIONS...: ALICE's START of the program SHOP
  local name=$1; shift
  { echo ".module ALICE SHOP START"; echo '.frame 1'
    echo 's2: .literal "S2"'; echo 'alice: .literal "ALICE"'; echo 'pw: .literal "secret"'
    echo 'db: .literal "setdb"'; echo 'done: .literal "done"'
    printf '        %s\n' "$@" 'load.lit done' 'load.int 0' 'control.stop'; } | asm_image "$name"
  korval-admin module setdb alice shop start TEST "$work/$name.tkm" >/dev/null
}
catalog setdb 'stmt.set'
run_talma --user alice --database setdb --program shop --batch
expect "SET in batch mode with the seed's text" 8 "This statement needs a terminal screen"
catalog edituser 'load.null' 'load.lit db' 'load.lit pw' 'load.lit alice' 'load.lit s2' 'sql.8' \
  'load.lit s2' 'load.lit alice' 'syscall.settings 3 2'
run_talma --user alice --database setdb --program shop --batch
expect "sub-function 3 in batch mode reaches the SET screen" 8 "This statement needs a terminal screen"

# SET LANGUAGE from a program: the module is taken again in the new language,
# whose message texts the table holds; a language without texts is refused.
korval-admin sql setdb "INSERT INTO SYSDBA.SYSMESSAGES VALUES ('DEU', 17422, 'UNGUELTIGE EINGABE')" >/dev/null
cat >"$work/language.src" <<'EOT'
.module ALICE SHOP START
.frame 1
bar:    .literal "|"
deu:    .literal "deu"
fra:    .literal "FRA"
        load.string 1
        show
        load.lit fra
        load.int 2
        stmt.setparam
        load.sysvalue 7
        show
        load.lit deu
        load.int 2
        stmt.setparam
        load.sysvalue 7
        show
        load.string 1
        show
        load.int 2
        stmt.getparam
        show
        load.var 601
        load.int 0
        control.stop
.strings ENG
        "hello"
.strings DEU
        "hallo"
EOT
sed -E 's/^[[:space:]]*show[[:space:]]*$/        load.ref 601\n        strfunc.append\n        load.lit bar\n        load.ref 601\n        strfunc.append/' \
  "$work/language.src" >"$work/language.tasm"
talma-asm --image -o "$work/language.tkm" "$work/language.tasm"
korval-admin module setdb alice shop start TEST "$work/language.tkm" >/dev/null
run_talma --user alice --database setdb --program shop --batch
expect "SET LANGUAGE takes the module's texts of the new language" 0 "hello|17427|0|hallo|DEU|"
finish
