#!/usr/bin/env bash
# examples/run-demo.sh BUILD_DIR: runs the demo with the programs built there.
set -euo pipefail
bin=$1
"$bin/talma" --version
