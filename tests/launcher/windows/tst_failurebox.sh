#!/usr/bin/env bash
# A failing launcher started the way Explorer or a shortcut starts it, with no standard handles
# at all, as the user sees it: a message box on the display, titled with the program's name,
# holding the whole failure however many lines it has. The same launcher started with its
# standard error in a file writes the same text there and shows no box.
#
# It runs under wine on an X display of its own (scripts/windows-test.sh starts Xvfb): finding a
# window by its title, taking a screenshot and pressing a key in it are the X server's business,
# which a Windows test program under wine cannot reach, so bash drives the test. The failures
# after the JVM library is loaded use the test-double JVM: there is no Windows JDK here.
#
#   tst_failurebox.sh LAUNCHER.exe KORVANE-DEPLOY.exe WINDOWSSTARTER.exe BOXTEXT.exe JVM.dll OUTPUT-DIRECTORY
#
# Exits with 77 (skipped) where there is no display or no xdotool and import.
set -euo pipefail

# The Windows programs run through the build's emulator (CMAKE_CROSSCOMPILING_EMULATOR): wine
# for x64, the arm64 wine for Windows on ARM64.
wine="${KORVANE_WINE:-wine}"

launcher="$1" deploy="$2" starter="$3" boxtext="$4" fake_jvm="$5" output="$6"
fake_home="$(dirname "$(dirname "$(dirname "$fake_jvm")")")"

if [[ -z "${DISPLAY:-}" ]] || ! command -v xdotool >/dev/null || ! command -v import >/dev/null; then
    echo "SKIP: needs an X display (scripts/windows-test.sh starts Xvfb), xdotool and import"
    exit 77
fi

rm -rf "$output"
mkdir -p "$output"
failures=0
fail() {
    printf 'FAIL: %s: %s\n' "$case_name" "$*"
    failures=$((failures + 1))
}

# Wine maps drive Z: to the root directory.
windows_path() { local path="Z:$1"; printf '%s' "${path//\//\\}"; }

# The first window whose name is exactly the title, waited for up to 30 seconds; nothing when
# none appears.
find_window() {
    local title="$1" attempt
    for attempt in $(seq 60); do
        if xdotool search --name "^$title\$" 2>/dev/null | head -n1 | grep .; then
            return 0
        fi
        sleep 0.5
    done
    return 1
}

# Waits for a background process up to 30 seconds, killing it when it is not done by then.
wait_or_kill() {
    local pid="$1" attempt
    for attempt in $(seq 60); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; return; }
        sleep 0.5
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" || true
    return 1
}

stamp() {
    local name="$1"
    shift
    "$wine" "$deploy" stamp --launcher "$(windows_path "$launcher")" \
        --output "$(windows_path "$output/$name.exe")" "$@" >/dev/null
}

# One failure: the program NAME.exe is stamped with the flags after the expected text, run with
# FAKEJVM_SCENARIO as given. EXPECTED_EXIT (default 0xffffffff) is the exit code, and
# EXPECTED_REDIRECTED (default the box's text) what standard error in a file holds.
check_failure() {
    case_name="$1" scenario="$2" expected="$3"
    shift 3
    local expected_exit="${EXPECTED_EXIT:-0xffffffff}"
    local expected_redirected="${EXPECTED_REDIRECTED-$expected}"
    local failures_before=$failures
    local program="$output/$case_name.exe"
    if ! stamp "$case_name" "$@"; then
        fail "korvane-deploy stamp failed"
        return
    fi

    # Standard error in a file: the text goes there, and no box is shown (one would hold the
    # launcher open until the wait gives up).
    FAKEJVM_SCENARIO="$scenario" "$wine" "$starter" detached-stderr "$(windows_path "$output/$case_name.stderr")" \
        "$(windows_path "$program")" >"$output/$case_name.redirected" &
    if ! wait_or_kill $!; then
        fail "with standard error in a file the launcher did not end"
    fi
    local redirected_text
    redirected_text="$(tr -d '\r' <"$output/$case_name.stderr")"
    [[ "$redirected_text" == "$expected_redirected" ]] || fail "standard error holds \"$redirected_text\""
    [[ "$(cat "$output/$case_name.redirected")" == "exit code $expected_exit" ]] \
        || fail "with standard error in a file: $(cat "$output/$case_name.redirected")"
    if xdotool search --name "^$case_name\$" >/dev/null 2>&1; then
        fail "a window \"$case_name\" is shown although standard error was usable"
    fi

    # No standard handles at all: one box, titled with the program's name, with the whole text.
    local log="$output/$case_name.jvm.log"
    rm -f "$log"
    FAKEJVM_LOG="$(windows_path "$log")" FAKEJVM_SCENARIO="$scenario" \
        "$wine" "$starter" detached "$(windows_path "$program")" \
        >"$output/$case_name.detached" &
    local started=$!
    local window
    if ! window="$(find_window "$case_name")"; then
        fail "no window titled \"$case_name\" appeared"
        kill "$started" 2>/dev/null || true
        wait "$started" || true
        return
    fi
    local box_text
    box_text="$("$wine" "$boxtext" "$case_name" | tr -d '\r')" || fail "boxtext found no message box"
    # The application's threads may keep DestroyJavaVM waiting for ever: a failure of the main
    # class run is shown while the VM still runs, not after it.
    if [[ -f "$log" ]] && grep -q DestroyJavaVM "$log"; then
        fail "the box came only after DestroyJavaVM"
    fi
    [[ "$box_text" == "$expected" ]] || fail "the box shows \"$box_text\""
    import -window root "$output/$case_name.png"

    # No window manager runs, so the box is focused directly before the key goes to it.
    xdotool windowfocus --sync "$window"
    xdotool key --window "$window" Return
    wait_or_kill "$started" || fail "the launcher did not end once its box was closed"
    [[ "$(cat "$output/$case_name.detached")" == "exit code $expected_exit" ]] \
        || fail "without standard handles: $(cat "$output/$case_name.detached")"
    if ((failures == failures_before)); then
        printf 'PASS: %s (screenshot %s)\n' "$case_name" "$output/$case_name.png"
    fi
}

fake_home_option="$(windows_path "$fake_home")"
newline=$'\n'

check_failure BoxNoJava "" "Unable to find Java" --mode local
check_failure BoxMissingHome "" "Java expected to be installed in C:/no/jre" \
    --mode local --java-home C:/no/jre
check_failure BoxVmNotCreated create-fails \
    "Unable to create Java Virtual Machine${newline}JVM options: -Xmx64m" \
    --mode local --java-home "$fake_home_option" --jvm-option -Xmx64m --main-class a.b.Main
# The exception report comes from the JVM: where standard error reaches nobody, the launcher
# has the VM print it into a string.
check_failure BoxMainThrows main-throws \
    "Exception occurred while executing main method:${newline}Exception in thread \"main\" java.lang.IllegalStateException: thrown by main" \
    --mode local --java-home "$fake_home_option" --main-class a.b.Main
check_failure BoxMainClassThrows main-class-throws \
    "Exception occurred while loading main class:${newline}Exception in thread \"main\" java.lang.NoClassDefFoundError: a/b/Main${newline}JVM options: -Xmx64m" \
    --mode local --java-home "$fake_home_option" --jvm-option -Xmx64m --main-class a.b.Main
# The JVM ends the process itself, with status 1, when its initialization fails: the box, with
# its report and the launcher's message, is on the screen before that. With standard error in a
# file, the launcher hands the JVM no hook (a JDK's C runtime is not the launcher's), and the
# JVM reports on its own standard output.
EXPECTED_EXIT=0x00000001 EXPECTED_REDIRECTED="" check_failure BoxJvmExits create-exits \
    "Error occurred during initialization of VM${newline}Too small maximum heap${newline}Unable to create Java Virtual Machine${newline}JVM options: -Xmx1m -Dapp.password=****" \
    --mode local --java-home "$fake_home_option" --jvm-option -Xmx1m --jvm-option -Dapp.password=hunter2 \
    --main-class a.b.Main
# 250 options: the box shows as many as fill about 1000 characters and counts the rest; standard
# error has them all.
many_flags=() shown_options="" all_options=""
for i in $(seq -w 0 249); do
    many_flags+=(--jvm-option "-Dp=$i")
    all_options+="${all_options:+ }-Dp=$i"
    ((10#$i < 126)) && shown_options+="${shown_options:+ }-Dp=$i"
done
EXPECTED_REDIRECTED="Unable to create Java Virtual Machine${newline}JVM options: $all_options" \
    check_failure BoxManyOptions create-fails \
    "Unable to create Java Virtual Machine${newline}JVM options: $shown_options (124 more not shown)" \
    --mode local --java-home "$fake_home_option" "${many_flags[@]}" --main-class a.b.Main

if ((failures)); then
    echo "$failures failures"
    exit 1
fi
