#!/usr/bin/env bash
# Builds the project and turns the sample Java application into a native program, twice: once
# with a Java runtime shipped beside it, once finding the Java installed on this machine.
# Runs from any directory; re-running it rebuilds only what changed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

build_dir=$root/build/release
demo_dir=$root/build/demo
sample=$root/examples/hello
main_class=com.example.hello.HelloApp

heading() { printf '\n== %s\n' "$*"; }

# Prints a command the way a user would type it, then runs it and shows its exit status.
show_run() {
    local shown='$' argument
    for argument in "$@"; do
        if [[ "$argument" =~ ^[A-Za-z0-9_./=-]+$ ]]; then
            shown+=" $argument"
        else
            shown+=" \"$argument\""
        fi
    done
    printf '%s\n' "${shown//"$root"\//}"
    local status=0
    "$@" || status=$?
    printf '(exit status %d)\n' "$status"
    return "$status"
}

# What a deployment directory holds, and the parameters stamped into its program.
show_layout() {
    echo "${1#"$root"/}: $(cd "$1" && ls -p | tr '\n' ' ')"
    echo "parameters in HelloApp (korvane-deploy show):"
    "$deploy" show "$1/HelloApp"
}

heading "Checking the Debian packages it needs (scripts/install-deps.sh)"
"$root/scripts/install-deps.sh"

heading "Building the project (release preset; the first build takes a few minutes)"
mkdir -p "$demo_dir"
# The compiler's output is kept in a log and shown only when the build fails.
if ! { cmake --preset release && cmake --build --preset release; } >"$demo_dir/build.log" 2>&1; then
    cat "$demo_dir/build.log"
    echo "demo: the build failed; its output is above and in ${demo_dir#"$root"/}/build.log" >&2
    exit 1
fi
echo "built into ${build_dir#"$root"/}"
launcher=$build_dir/launcher/KorvaneLauncher
deploy=$build_dir/tools/korvane-deploy/korvane-deploy

# The JDK whose javac is on PATH also supplies jlink and the modules of the runtime.
jdk=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")

local_app=$demo_dir/HelloApp
installed_app=$demo_dir/HelloApp-installed

heading "Compiling the sample application into app/hello.jar"
jar_file=$local_app/app/hello.jar
if [[ ! -f "$jar_file" ]] || [[ -n "$(find "$sample/src" -newer "$jar_file" -print -quit)" ]]; then
    rm -rf "$demo_dir/classes"
    mkdir -p "$demo_dir/classes" "$local_app/app"
    "$jdk/bin/javac" --release 17 -d "$demo_dir/classes" $(find "$sample/src" -name '*.java')
    "$jdk/bin/jar" --create --file "$jar_file" --main-class "$main_class" -C "$demo_dir/classes" .
    echo "compiled $(find "$sample/src" -name '*.java' | wc -l) source file(s)"
else
    echo "up to date"
fi

heading "Making a local Java runtime with jlink"
modules=$("$jdk/bin/jdeps" --print-module-deps --ignore-missing-deps "$jar_file")
runtime=$local_app/runtime
jdk_version=$(grep '^JAVA_VERSION=' "$jdk/release")
# jlink records the Java version and the modules in the image's release file, so an image
# from an earlier run can be kept when both still match.
if [[ -f "$runtime/release" && -f "$runtime/lib/server/classes.jsa" ]] \
    && grep -qxF "$jdk_version" "$runtime/release" \
    && grep -qxF "MODULES=\"$modules\"" "$runtime/release"; then
    echo "kept the runtime from an earlier run ($modules)"
else
    rm -rf "$runtime"
    # Without a CDS archive the runtime starts about twice as slowly. The JDK's class list
    # names classes of modules the image leaves out, and the archiver warns about each one.
    "$jdk/bin/jlink" --add-modules "$modules" --generate-cds-archive \
        --strip-debug --no-header-files --no-man-pages --output "$runtime" 2>&1 \
        | { grep -v '^\[.*\]\[warning\]\[cds\]' || true; }
    echo "made runtime/ with $modules ($(du -sh "$runtime" | cut -f1))"
fi

heading "Stamping the launcher as ${local_app#"$root"/}/HelloApp (local Java)"
"$deploy" stamp --launcher "$launcher" --output "$local_app/HelloApp" \
    --mode local --java-home runtime --class-path app/hello.jar --main-class "$main_class"
show_layout "$local_app"

# Java reads the locale to encode its output; a UTF-8 locale shows the non-ASCII argument.
if [[ "$(locale charmap 2>/dev/null)" != "UTF-8" ]]; then
    export LC_ALL=C.UTF-8
fi

heading "Running the native program"
failed=0
show_run "$local_app/HelloApp" first "two words" "Grüße" || failed=1

heading "Laying out ${installed_app#"$root"/} and stamping the launcher (installed Java 17 or later)"
rm -rf "$installed_app"
mkdir -p "$installed_app/app"
cp "$jar_file" "$installed_app/app/"
"$deploy" stamp --launcher "$launcher" --output "$installed_app/HelloApp" \
    --mode installed --min-java 17 --class-path app/hello.jar --main-class "$main_class"
show_layout "$installed_app"

heading "Running it: no runtime beside it, so it finds the Java on this machine"
show_run "$installed_app/HelloApp" first "two words" "Grüße" || failed=1
exit "$failed"
