#!/usr/bin/env bash
# The SQL math functions of the stand-in server in a program run by talma,
# which opens the math library at the first use of one of its functions
# (runtime/interp/main_mathlib.cpp): every function of the library that
# talma defines an entry for, in one SELECT ... INTO.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

new_db mathdb
add_user mathdb alice RESOURCE secret
export TALMA_PASSWORD=secret

asm_image start <<'EOF2'
.module ALICE CALC START
.frame 2
ddl:    .literal "CREATE TABLE T (ID FIXED(5) KEY, X FIXED(7,2))"
ins:    .literal "INSERT INTO T (ID, X) VALUES (:i, :x)"
sel:    .literal "SELECT ACOS(X) + ACOSH(1 + X) + ASIN(X) + ASINH(X) + ATAN(X) + ATAN2(X, 2) + ATANH(X) + COS(X) + COSH(X) + EXP(X) + LN(2 + X) + MOD(7.5, 2) + POWER(2, X) + SIN(X) + SINH(X) + SQRT(X) + TAN(X) + TANH(X) + TRUNC(2.75) INTO :s FROM T WHERE ID = :i"
        load.lit ddl
        sql.5
        load.int 1
        load.number 0.25
        load.int 2
        load.lit ins
        sql.26
        load.ref 601
        load.int 1
        load.int 2
        load.lit sel
        sql.26
        load.var 601
        load.int 0
        control.stop
EOF2
korval-admin module mathdb alice calc start TEST "$work/start.tkm" >/dev/null

cd "$work"
run_talma --user alice --database mathdb --program calc --batch
# The sum as the math library gives it.
expect "the math functions through SQL" 0 "13.42092156764317"

finish
