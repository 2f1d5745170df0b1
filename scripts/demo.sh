#!/usr/bin/env bash
# Builds the system and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build -DTALMA_TESTS=OFF -DTALMA_BENCH=OFF
exec examples/run-demo.sh build
