#!/usr/bin/env bash
# Builds the project for Windows x64 with mingw-w64 against the cross-built Qt from
# scripts/windows-toolchain.sh, and runs its CTest suite under wine, on a display of its own.
#
#   scripts/windows-test.sh [ctest arguments...]     e.g. -R tst_driver
#
# Build directory: $KORVANE_WINDOWS_BUILD_DIR, default build/windows-x64 in this checkout.
# The wine prefix lives inside it, so every build directory has its own Windows.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KORVANE_WINDOWS_BUILD_DIR:-$here/build/windows-x64}"
build_type="${KORVANE_WINDOWS_BUILD_TYPE:-Debug}"

log() { printf '[windows-test] %s\n' "$*" >&2; }

qt_prefix="$(bash "$here/scripts/windows-toolchain.sh" | tail -n1)"
java_include="${KORVANE_JAVA_INCLUDE:-/usr/lib/jvm/java-17-openjdk-amd64/include}"

# The runtime DLLs that the mingw programs need: Qt's, then GCC's and winpthread's.
gcc_runtime="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
pthread_runtime="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")"

export WINEPREFIX="$build_dir/wineprefix"
export WINEDEBUG=-all
# Without these overrides the first start asks to install Mono and Gecko.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Every wine prefix maps drive Z: to the root directory, so host paths need no winepath (which
# would need the prefix to exist already).
windows_path() { local path="Z:$1"; printf '%s' "${path//\//\\}"; }
export WINEPATH="$(windows_path "$qt_prefix/bin");$(windows_path "$gcc_runtime");$(windows_path "$pthread_runtime")"
# wine passes no QT_* variable through, but WINEQT_* arrives as QT_*: without it Qt Test's
# output goes to the debugger channel and ctest sees nothing.
export WINEQT_FORCE_STDERR_LOGGING=1

# The MSIs that tst_msi installs are made by the host's korvane-deploy, with wixl, a Linux
# program: the dev build's, brought up to date here.
(cd "$here" && cmake --preset dev >/dev/null)
cmake --build "$here/build/dev" --target korvane-deploy >&2
host_deploy="$here/build/dev/tools/korvane-deploy/korvane-deploy"

started=$SECONDS
# FindJNI cannot search the host JDK from a cross build: name its headers. jni.h serves every OS;
# the Windows build takes jni_md.h from launcher/windows instead of the host JDK's.
"$qt_prefix/bin/qt-cmake" -S "$here" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
    -DJAVA_INCLUDE_PATH="$java_include" \
    -DJAVA_INCLUDE_PATH2="$java_include/linux" \
    -DKORVANE_HOST_DEPLOY="$host_deploy" >&2
log "configured in $((SECONDS - started)) s"

started=$SECONDS
cmake --build "$build_dir"
log "built in $((SECONDS - started)) s"

# Wine shows windows (message boxes, consoles) only on an X display, and the desktop process
# that the first program of a prefix starts decides for all later ones whether there is one:
# a private Xvfb serves the whole suite. A wine server left from an earlier run, with its
# desktop, is waited for first.
wineserver -w
display_file="$(mktemp)"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
    [[ -s "$display_file" ]] && break
    sleep 0.1
done
[[ -s "$display_file" ]] || { log "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"

# The first start creates the prefix (about 6 s); doing it here keeps it out of a test's time.
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    started=$SECONDS
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w
    log "wine prefix created in $((SECONDS - started)) s"
fi

# Wine's own services (services.exe, explorer.exe and others) start with the first program
# and inherit its standard output, so ctest would wait for them on whichever test came first.
# Started here with their output elsewhere, and kept alive between tests, they hold no pipe.
wineserver -p5 || true   # fails only when a server for this prefix runs already
wine cmd /c exit </dev/null >/dev/null 2>&1

# ctest's summary stays the last thing printed (it reports the time itself), so that a
# caller's log ends with it.
status=0
ctest --test-dir "$build_dir" --output-on-failure "$@" || status=$?
wineserver -w
exit "$status"
