#!/usr/bin/env bash
# Builds the project and turns the sample Java application into a native program, twice: once
# packaged with korvane-deploy package, with a Java runtime and a start-up cache beside it,
# once stamped to find the Java installed on this machine. Runs from any directory; re-running
# it rebuilds only what changed and packages the sample again.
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

# The JDK whose javac is on PATH compiles the sample; package takes jlink and jdeps from the
# same JDK, the one on PATH.
jdk=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")

input_dir=$demo_dir/input
local_app=$demo_dir/HelloApp
installed_app=$demo_dir/HelloApp-installed

heading "Compiling the sample application into ${input_dir#"$root"/}/hello.jar"
jar_file=$input_dir/hello.jar
if [[ ! -f "$jar_file" ]] || [[ -n "$(find "$sample/src" -newer "$jar_file" -print -quit)" ]]; then
    rm -rf "$demo_dir/classes"
    mkdir -p "$demo_dir/classes" "$input_dir"
    "$jdk/bin/javac" --release 17 -d "$demo_dir/classes" $(find "$sample/src" -name '*.java')
    "$jdk/bin/jar" --create --file "$jar_file" --main-class "$main_class" -C "$demo_dir/classes" .
    echo "compiled $(find "$sample/src" -name '*.java' | wc -l) source file(s)"
else
    echo "up to date"
fi

heading "Packaging it as ${local_app#"$root"/}: runtime, stamped program, start-up cache"
# jdeps finds the modules, jlink makes the runtime, and a training run of the program makes
# its start-up cache; the main class comes from the jar's manifest, the launcher is the one
# built beside korvane-deploy.
show_run "$deploy" package --input "$input_dir" --main-jar hello.jar --dest "$demo_dir" --replace
show_layout "$local_app"

# Java reads the locale to encode its output; a UTF-8 locale shows the non-ASCII argument.
if [[ "$(locale charmap 2>/dev/null)" != "UTF-8" ]]; then
    export LC_ALL=C.UTF-8
fi

heading "Running the native program, from another directory"
failed=0
cd /
show_run "$local_app/HelloApp" first "two words" "Grüße" || failed=1
cd "$root"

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
