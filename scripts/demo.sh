#!/usr/bin/env bash
# Builds the system in build-demo/ (without tests) and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build-demo -DTALMA_TESTS=OFF -DTALMA_BENCH=OFF
exec examples/run-demo.sh build-demo
