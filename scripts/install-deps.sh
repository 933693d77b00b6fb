#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the demo need and the
# machine lacks. Fast and silent when everything is there already.
set -euo pipefail

# openjdk-17-jre: JDK 17's splash library (lib/libsplashscreen.so), which the headless packages
# lack; the splash tests draw it on an Xvfb display and read the screen with ImageMagick's import,
# and bench/splash reads it with Xlib.
packages=(qt6-base-dev cmake g++ ninja-build openjdk-17-jdk-headless default-jdk-headless
          hyperfine time clang-14 libclang-rt-14-dev lld-14 llvm-14 mingw-w64-x86-64-dev
          openjfx xvfb xauth wixl msitools dpkg-dev openjdk-17-jre imagemagick libx11-dev)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    if ((EUID != 0)); then
        echo "install-deps: these packages are missing and installing them needs root: ${missing[*]}" >&2
        exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
