#!/bin/bash
# Fuzzes every reader of the toolkit: builds the fuzz targets with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer (clang) into build-fuzz/ and
# runs each for the given seconds (default 60), one after the other, or only
# the targets named after the seconds. Inputs that add coverage are merged
# into fuzz/corpus/<target> (commit them); crashes, hangs and memory blow-ups
# (over 1 GB) are saved as fuzz/findings/<target>/crash-*, timeout-* or oom-*.
# The targets themselves count an input over 1 s of processor time as a hang
# (a crash); the engine's 300 s wall-clock timeout only catches endless loops,
# since the machine may be shared. Logs are appended to fuzz/findings/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(parameter_file ml_data ml_text single_label arff2ml libsvm2ml svm_model external_results)

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_FUZZ=ON \
      -DCMAKE_CXX_COMPILER=clang++ >/dev/null
for target in "${targets[@]}"; do
  cmake --build build-fuzz -j2 --target "${target}_fuzz" >/dev/null
done

export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in "${targets[@]}"; do
  work=fuzz/work/$target
  findings=fuzz/findings/$target
  mkdir -p "$work" "$findings"
  echo "== $target: ${seconds} s"
  status=0
  echo "== $(date -u +%FT%TZ) ${seconds} s" >>"fuzz/findings/$target.log"
  build-fuzz/fuzz/${target}_fuzz "$work" fuzz/corpus/$target \
    -dict=fuzz/$target.dict -max_total_time="$seconds" -timeout=300 -rss_limit_mb=1024 \
    -malloc_limit_mb=1024 -max_len=16384 -close_fd_mask=1 -print_final_stats=1 \
    -artifact_prefix="$findings/" >>"fuzz/findings/$target.log" 2>&1 || status=$?
  # The figures of this run: the log from its "==" line on.
  awk '/^== /{run=""} {run=run $0 "\n"} END{printf "%s", run}' "fuzz/findings/$target.log" |
    grep -E "^stat::number_of_executed_units|^stat::average_exec_per_sec|^Done|^(SUMMARY|fuzz:)" || true
  [ $status -eq 0 ] || echo "$target: finding, see fuzz/findings/$target.log"
  # Keep in the committed corpus only the inputs that add coverage.
  build-fuzz/fuzz/${target}_fuzz -merge=1 -dict=fuzz/$target.dict -timeout=300 \
    -rss_limit_mb=1024 -malloc_limit_mb=1024 -close_fd_mask=1 -artifact_prefix="$findings/" \
    fuzz/corpus/$target "$work" >>"fuzz/findings/$target.log" 2>&1 || true
done
