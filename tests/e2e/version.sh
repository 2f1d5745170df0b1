#!/usr/bin/env bash
# talma starts, passes its link checks, prints its version line and ends with 0.
set -euo pipefail
out=$(talma --version)
expected="VEXOR      Version 13.01.00      Date 2004-05-26"
[ "$out" = "$expected" ] || { echo "unexpected output: '$out'"; exit 1; }
