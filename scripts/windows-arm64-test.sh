#!/usr/bin/env bash
# Builds the project for Windows on ARM64 with the Zig toolchain and the cross-built Qt from
# scripts/windows-arm64-toolchain.sh, and runs its CTest suite under the arm64 wine of the
# Debian root that script makes, emulated by qemu-user, on a display of its own.
#
#   scripts/windows-arm64-test.sh [ctest arguments...]     e.g. -R tst_driver
#
# Build directory: $KORVANE_WINDOWS_ARM64_BUILD_DIR, default build/windows-arm64-mingw in this
# checkout. The wine prefix lives inside it, so every build directory has its own Windows.
# Run as root (chroot and mounts).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

log() { printf '[windows-arm64-test] %s\n' "$*" >&2; }

# The suite, inside a mount namespace of its own (see the end of this script): the root sees
# the directories the tests use at their own paths, so that a path means the same to wine as
# to ctest and the build. Nobody else sees these mounts; they are undone on every exit, and end
# with the namespace in any case.
wine="$here/scripts/windows-arm64-wine"
mounted=()
xvfb_pid=
undo_mounts() {
    # A server left by an interrupted run would keep the mounts busy.
    "$wine" --server -k 2>/dev/null || true
    [[ -z "$xvfb_pid" ]] || kill "$xvfb_pid" 2>/dev/null || true
    local index
    for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
        umount -R "${mounted[index]}" 2>/dev/null || umount -R -l "${mounted[index]}"
    done
}

run_suite() {
    local root="$KORVANE_ARM64_ROOT" build_dir="$KORVANE_ARM64_BUILD_DIR" qt_prefix="$KORVANE_ARM64_QT"
    trap undo_mounts EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    mount -t proc proc "$root/proc"
    mounted+=("$root/proc")
    mount --rbind /dev "$root/dev"
    mounted+=("$root/dev")
    local dir
    mkdir -p /tmp/.X11-unix
    for dir in "$here" "$build_dir" "$qt_prefix" /tmp/.X11-unix; do
        mkdir -p "$root$dir"
        mount --bind "$dir" "$root$dir"
        mounted+=("$root$dir")
    done

    # Debian trixie's arm64 wine is built with branch target identification; qemu's default
    # CPU enforces it, and wine's system call dispatcher is no landing pad for it (an endless
    # loop of illegal instructions). An ARMv8.0 CPU has no such enforcement.
    export QEMU_CPU=cortex-a72
    export WINEPREFIX="$build_dir/wineprefix"
    export WINEDEBUG=-all
    # Without these overrides the first start asks to install Mono and Gecko.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    # Every wine prefix maps drive Z: to the root directory. Zig links the C and C++ runtimes
    # into each program: Qt's DLLs are the only ones to find.
    local qt_bin="Z:$qt_prefix/bin"
    export WINEPATH="${qt_bin//\//\\}"
    # wine passes no QT_* variable through, but WINEQT_* arrives as QT_*: without it Qt Test's
    # output goes to the debugger channel and ctest sees nothing.
    export WINEQT_FORCE_STDERR_LOGGING=1

    # Wine shows windows (message boxes, consoles) only on an X display, and the desktop
    # process that the first program of a prefix starts decides for all later ones whether
    # there is one: a private Xvfb serves the whole suite. A wine server left from an earlier
    # run, with its desktop, is waited for first.
    "$wine" --server -w
    local display_file="$build_dir/xvfb-display"
    rm -f "$display_file"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$display_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -s "$display_file" ]] && break
        sleep 0.1
    done
    [[ -s "$display_file" ]] || { log "Xvfb did not start"; exit 1; }
    export DISPLAY=":$(head -n1 "$display_file")"

    local started
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
        started=$SECONDS
        "$wine" wineboot --init </dev/null >/dev/null 2>&1 || true
        "$wine" --server -w
        [[ -f "$WINEPREFIX/system.reg" ]] || { log "wineboot made no wine prefix in $WINEPREFIX"; exit 1; }
        log "wine prefix created in $((SECONDS - started)) s"
    fi
    # Wine's own services start with the first program and inherit its standard output, so
    # ctest would wait for them on whichever test came first. Started here with their output
    # elsewhere, and kept alive between tests, they hold no pipe.
    "$wine" --server -p5 </dev/null >/dev/null 2>&1 || true
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1

    # ctest's summary stays the last thing printed, so that a caller's log ends with it.
    local status=0
    ctest --test-dir "$build_dir" --output-on-failure "$@" || status=$?
    "$wine" --server -w
    return "$status"
}

if [[ "${1:-}" == --in-mount-namespace ]]; then
    shift
    run_suite "$@"
    exit
fi

build_dir="${KORVANE_WINDOWS_ARM64_BUILD_DIR:-$here/build/windows-arm64-mingw}"
build_type="${KORVANE_WINDOWS_BUILD_TYPE:-Debug}"
java_include="${KORVANE_JAVA_INCLUDE:-/usr/lib/jvm/java-17-openjdk-amd64/include}"

toolchain="$(bash "$here/scripts/windows-arm64-toolchain.sh" | tail -n2)"
qt_prefix="${toolchain%%$'\n'*}"
root="${toolchain#*$'\n'}"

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
    -DCMAKE_CROSSCOMPILING_EMULATOR="$here/scripts/windows-arm64-wine" \
    -DJAVA_INCLUDE_PATH="$java_include" \
    -DJAVA_INCLUDE_PATH2="$java_include/linux" \
    -DKORVANE_HOST_DEPLOY="$host_deploy" >&2
log "configured in $((SECONDS - started)) s"

started=$SECONDS
cmake --build "$build_dir"
log "built in $((SECONDS - started)) s"

export KORVANE_ARM64_ROOT="$root" KORVANE_ARM64_QT="$qt_prefix"
KORVANE_ARM64_BUILD_DIR="$(cd "$build_dir" && pwd)"
export KORVANE_ARM64_BUILD_DIR
exec unshare --mount --propagation private -- bash "${BASH_SOURCE[0]}" --in-mount-namespace "$@"
