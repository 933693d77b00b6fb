#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target for a fixed time, then prints the
# executions and crashes of each. Usage: scripts/fuzz.sh [seconds-per-target] [target...]
# The committed seeds under fuzz/corpus/ stay as they are; each run grows a working corpus in
# build/fuzz/corpus/ and leaves crash inputs in build/fuzz/artifacts/<target>/.
# FUZZ_PARALLEL=1 runs all targets at once instead of one after another. FUZZ_WORKERS=N runs
# each target in N worker processes that go on after a crash (libFuzzer's fork mode), for long
# runs that count every crash rather than stop at the first.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(parameter_block probe_output deploy_show deploy_stamp deploy_plugin deploy_resources deploy_imports deploy_zip)
fi

# Inputs a little longer than a block, so that cut-off blocks and trailers are reached.
max_len() {
    case "$1" in
        parameter_block) echo 16500 ;;
        deploy_show | deploy_stamp | deploy_plugin) echo 20000 ;;
        *) echo 8192 ;;
    esac
}

# The plugin command prints its errors; libFuzzer keeps its own output and the sanitizers'
# reports when the target's standard streams are closed.
extra_flags() {
    case "$1" in
        deploy_plugin) echo -close_fd_mask=3 ;;
    esac
}

cmake --preset fuzz >/dev/null
# The build's output only when it fails: ninja prints compiler errors on standard output.
build_log=$(mktemp)
trap 'rm -f "$build_log"' EXIT
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >"$build_log" 2>&1 ||
    { cat "$build_log" >&2; exit 1; }

build=build/fuzz
run_target() {
    local target=$1
    local corpus=$build/corpus/$target artifacts=$build/artifacts/$target
    mkdir -p "$corpus" "$artifacts"
    cp -n fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
    local mode=()
    if [ "${FUZZ_WORKERS:-0}" -gt 0 ]; then
        mode=(-fork="$FUZZ_WORKERS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
    fi
    # A crash ends a plain run; the status is read from the log and the artifacts.
    "$build/fuzz/fuzz_$target" "${mode[@]}" "$corpus" -max_total_time="$seconds" \
        -max_len="$(max_len "$target")" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" $(extra_flags "$target") >"$build/fuzz_$target.log" 2>&1 || true
}

# Executions and crashes from a log: the final statistics of a plain run, or the last status
# line of a fork-mode run ("#N: cov: ... oom/timeout/crash: 0/0/C ...").
executions_in() {
    local count
    count=$(sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -1)
    [ -n "$count" ] || count=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$1" | tail -1)
    echo "$count"
}

mkdir -p $build
started=$build/fuzz-run-started
touch "$started"

if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then
    for target in "${targets[@]}"; do run_target "$target" & done
    wait
else
    for target in "${targets[@]}"; do run_target "$target"; done
fi

failed=0
printf '%-16s %14s %8s %10s\n' target executions crashes corpus
for target in "${targets[@]}"; do
    log=$build/fuzz_$target.log
    executions=$(executions_in "$log")
    crashes=$(find "$build/artifacts/$target" -type f -newer "$started" | wc -l)
    printf '%-16s %14s %8s %10s\n' "$target" "${executions:-?}" "$crashes" \
        "$(find "$build/corpus/$target" -type f | wc -l)"
    if [ "$crashes" -gt 0 ] || [ -z "$executions" ]; then
        failed=1
        grep -m1 -E 'ERROR|SUMMARY|runtime error' "$log" || tail -3 "$log"
    fi
done
exit $failed
