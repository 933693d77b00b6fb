#!/usr/bin/env bash
# Builds and runs the whole test suite: a short run of each fuzz target, then the Debug
# build, the Release build with link-time optimisation and the Debug build with
# AddressSanitizer and UBSan, each with all of its tests.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

# Each fuzz target briefly, from its seed corpus; a crash fails the run. Longer runs:
# scripts/fuzz.sh SECONDS.
echo "== fuzz targets, ${KORVANE_FUZZ_SECONDS:-30} s each"
FUZZ_PARALLEL=1 bash scripts/fuzz.sh "${KORVANE_FUZZ_SECONDS:-30}"

for preset in dev release asan; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset tests"
    ctest --preset "$preset" -j "$jobs"
done

# Then the Windows x64 build's suite under wine. Qt for mingw is built once per machine into
# /var/cache/korvane and reused when it matches.
echo "== windows-x64 build and tests (mingw, wine)"
bash scripts/windows-toolchain.sh >/dev/null
bash scripts/windows-test.sh -j "$jobs"
