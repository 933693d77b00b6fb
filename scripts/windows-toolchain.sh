#!/usr/bin/env bash
# Installs what the Windows x64 build needs on a Debian 12 machine: the mingw-w64 cross
# compilers, wine to run the results, LLVM's clang, lld-link, llvm-rc and llvm-readobj for the
# checks of the ARM64 plug-in files and of the resources stamp writes, Xvfb, xdotool and
# ImageMagick's import for the tests of what a user sees on screen, openssl and osslsigncode
# for the signing test, and Qt Core and Test cross-built for x86_64-w64-mingw32 from Debian's
# own qt6-base source (with Debian's patches), the same Qt version as the host's.
#
# The cross-built Qt goes into one machine-wide directory, built once per machine:
#   ${KORVANE_CACHE_DIR:-/var/cache/korvane}/qt6-mingw-x86_64-<Debian version of qt6-base>
# A stamp file there records the version and a hash of the configure line and toolchain file;
# when it matches, nothing is built again. Prints that directory as its last line.
#
# Run as root (apt-get). Safe to run again and from several shells at once.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache_root="${KORVANE_CACHE_DIR:-/var/cache/korvane}"
toolchain_source="$here/cmake/toolchains/mingw-w64-x86_64.cmake"
# shellcheck source=qt-source.sh
source "$here/scripts/qt-source.sh"

packages=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
    wine wine64 ninja-build cmake perl dpkg-dev clang lld llvm
    xvfb xdotool imagemagick openssl osslsigncode
    qt6-base-dev qt6-base-dev-tools
)

log() { printf '[windows-toolchain] %s\n' "$*" >&2; }

missing_packages() {
    local package
    for package in "${packages[@]}"; do
        if ! dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; then
            printf '%s\n' "$package"
        fi
    done
}

install_packages() {
    local missing
    mapfile -t missing < <(missing_packages)
    if ((${#missing[@]} == 0)); then
        log "packages present"
        return
    fi
    log "installing: ${missing[*]}"
    local started=$SECONDS
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
    log "packages installed in $((SECONDS - started)) s"
}

install_packages

# The host Qt provides moc and the other host tools, so the cross-built Qt must be its version.
qt_debian_version="$(dpkg-query -W -f='${Version}' qt6-base-dev)"
prefix="$cache_root/qt6-mingw-x86_64-$qt_debian_version"
stamp="$prefix/korvane-qt.stamp"

configure_arguments=(
    -release -shared -opensource -confirm-license -xplatform win32-g++ -qt-host-path /usr
    -nomake examples -nomake tests -no-gui -no-widgets -no-dbus -no-opengl -no-icu -no-glib
    -no-zstd -no-openssl -qt-zlib -qt-pcre -qt-doubleconversion -no-pch
    -no-feature-network -no-feature-sql -no-feature-xml -no-feature-concurrent -feature-testlib
)
# Everything that decides what gets built goes into the stamp; paths of this checkout do not,
# so that another clone on the same machine finds the same Qt.
wanted_stamp="$(
    printf 'qt6-base %s\n' "$qt_debian_version"
    printf 'configure %s\n' "$(printf '%s\n' "${configure_arguments[@]}" | sha256sum | cut -d' ' -f1)"
    printf 'toolchain %s\n' "$(sha256sum <"$toolchain_source" | cut -d' ' -f1)"
)"

mkdir -p "$cache_root"
exec 9>"$cache_root/.qt6-mingw.lock"
flock 9

if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted_stamp" ]]; then
    log "Qt for mingw present in $prefix"
    printf '%s\n' "$prefix"
    exit 0
fi

log "building Qt $qt_debian_version for x86_64-w64-mingw32 into $prefix"
rm -rf "$prefix"
work="$(mktemp -d "$cache_root/.qt6-mingw-build.XXXXXX")"
trap 'rm -rf "$work"' EXIT

started=$SECONDS
fetch_qt_source "$work" "$qt_debian_version"
log "source fetched and patched in $((SECONDS - started)) s"

source_dir="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)"
[[ -n "$source_dir" ]] || { log "apt-get source left no qt6-base directory"; exit 1; }

# Qt's installed toolchain file refers to the one it was configured with: keep a copy beside it.
mkdir -p "$prefix"
cp "$toolchain_source" "$prefix/mingw-w64-x86_64.cmake"

build_dir="$work/build"
mkdir -p "$build_dir"
started=$SECONDS
(cd "$build_dir" && "$source_dir/configure" -prefix "$prefix" "${configure_arguments[@]}" -- \
    -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-x86_64.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/configure.log" 2>&1) || {
    tail -n 60 "$work/configure.log" >&2
    exit 1
}
log "configured in $((SECONDS - started)) s"

started=$SECONDS
cmake --build "$build_dir" >"$work/build.log" 2>&1 || { tail -n 60 "$work/build.log" >&2; exit 1; }
log "built in $((SECONDS - started)) s"

started=$SECONDS
cmake --install "$build_dir" >"$work/install.log" 2>&1 || { tail -n 60 "$work/install.log" >&2; exit 1; }
log "installed in $((SECONDS - started)) s ($(du -sh "$prefix" | cut -f1))"

printf '%s\n' "$wanted_stamp" >"$stamp"
printf '%s\n' "$prefix"
