#!/usr/bin/env bash
# Builds the system with its tests in build/ and runs every test; fails when
# no test is found. Extra arguments go to cmake (CI adds -DTALMA_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build "$@" -DTALMA_TESTS=ON
ctest --test-dir build --output-on-failure --no-tests=error -j"$(nproc)"
