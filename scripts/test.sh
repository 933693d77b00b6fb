#!/usr/bin/env bash
# Builds and runs the whole test suite: the Debug build, then the Release build with
# link-time optimisation, then the Debug build with AddressSanitizer and UBSan, each with all
# of its tests.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
for preset in dev release asan; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset tests"
    ctest --preset "$preset" -j "$jobs"
done
