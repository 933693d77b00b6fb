#!/usr/bin/env bash
# Builds and runs the whole test suite: a short run of each fuzz target, then the Debug
# build, the Release build with link-time optimisation and the Debug build with
# AddressSanitizer and UBSan, each with all of its tests, and last the Windows x64 and the
# Windows on ARM64 builds with theirs, under wine.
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

# Then the Windows on ARM64 build's suite under an arm64 wine that qemu emulates. Zig, Qt for
# aarch64-w64-mingw32 and the Debian arm64 root are made once per machine into
# /var/cache/korvane and reused when they match.
echo "== windows-arm64 build and tests (Zig's clang, arm64 wine under qemu)"
bash scripts/windows-arm64-test.sh -j "$jobs"
