#!/usr/bin/env bash
# User settings from the catalog (SYSSET): the load after the logon takes the
# user's row, checks every value, and the run follows NESTING, KEL_VERSION
# and LANGUAGE.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

new_db shop
for u in alice bob carol dave; do add_user shop "$u" RESOURCE secret; done
export TALMA_PASSWORD=secret
korval-admin sql shop "INSERT INTO SYSDBA.SYSMESSAGES VALUES ('ENG', 16024, 'Limit exceeded')" >/dev/null

# START calls A, A calls B, B calls C: three nested calls.
for owner in ALICE CAROL DAVE; do
  lower=$(echo "$owner" | tr A-Z a-z)
  asm_image "start$lower" <<EOF
.module $owner SHOP START
done:   .literal "three calls deep"
        load.int 0
        call.begin
        load.string 1
        call.proc
        load.lit done
        load.int 0
        control.stop
.strings ENG
        "A"
EOF
  korval-admin module shop "$lower" shop start TEST "$work/start$lower.tkm" >/dev/null
  for pair in A:B B:C; do
    from=${pair%:*} to=${pair#*:}
    asm_image "$lower$from" <<EOF
.module $owner SHOP $from
        load.int 0
        call.begin
        load.string 1
        call.proc
        control.endblock
.strings ENG
        "$to"
EOF
    korval-admin module shop "$lower" shop "$from" TEST "$work/$lower$from.tkm" >/dev/null
  done
  asm_image "${lower}C" <<EOF
.module $owner SHOP C
        control.endblock
EOF
  korval-admin module shop "$lower" shop C TEST "$work/${lower}C.tkm" >/dev/null
done

# BOB's START in TEST and in PROD.
for version in TEST PROD; do
  asm_image "bob$version" <<EOF
.module BOB SHOP START
text:   .literal "the $version version"
        load.lit text
        load.int 0
        control.stop
EOF
  korval-admin module shop bob shop start "$version" "$work/bob$version.tkm" >/dev/null
done

run_talma --user dave --database shop --program shop --batch
expect "without a settings row the defaults hold" 0 "three calls deep"
run_talma --user bob --database shop --program shop --batch
expect "the default KEL_VERSION runs TEST" 0 "the TEST version"

korval-admin sql shop "INSERT SYSDBA.SYSSET_W SET USERNAME = 'ALICE', NESTING = '2'" >/dev/null
run_talma --user alice --database shop --program shop --batch
expect "NESTING 2 stops a deeper call chain" 8 "Limit exceeded"

korval-admin sql shop "INSERT SYSDBA.SYSSET_W SET USERNAME = 'BOB', KEL_VERSION = 'PROD'" >/dev/null
run_talma --user bob --database shop --program shop --batch
expect "KEL_VERSION PROD runs the PROD module" 0 "the PROD version"

# A LANGUAGE holding a quote loads as ENG: the texts of ENG are shown.
korval-admin sql shop "INSERT SYSDBA.SYSSET_W SET USERNAME = 'CAROL', LANGUAGE = 'E''G', NESTING = '2'" >/dev/null
run_talma --user carol --database shop --program shop --batch
expect "a LANGUAGE with a quote loads as ENG" 8 "Limit exceeded"

# A value out of its range takes its default: NESTING 0 is the default 20.
korval-admin sql shop "INSERT SYSDBA.SYSSET_W SET USERNAME = 'DAVE', NESTING = '0', KEL_VERSION = 'XYZ'" >/dev/null
run_talma --user dave --database shop --program shop --batch
expect "values out of range take their defaults" 0 "three calls deep"
finish
