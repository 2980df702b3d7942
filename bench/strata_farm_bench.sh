#!/bin/bash
# The strata farm against the same strata selected in one process: DROP3 on a
# generated single-label set of 20,000 instances and 20 inputs (3 classes),
# strata of 1,000 (20 jobs). Seconds (best of the repetitions, wall clock of
# the whole strata_farm_run) with the strata selected in this process on one
# thread, with 1 PVM worker and with 2; then how much faster 2 workers are
# than 1, and what 1 worker adds to the time of one process. The three vote
# files must be the same. Starts a private PVM daemon unless one runs.
#
#   bash bench/strata_farm_bench.sh [build directory, default build] [repetitions, default 3]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd -P)"
build="$(cd "${1:-$root/build}" && pwd -P)"
repetitions="${2:-3}"
for program in mlgen strata_farm_run dorvant; do
  [ -x "$build/$program" ] || { echo "build $program first (cmake --build build --target $program)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/strata_farm_bench.XXXXXX)"
mark="$work/daemon_started"
cleanup() {
  bash "$root/tools/pvm.sh" stop --if-marked "$mark" >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
bash "$root/tools/pvm.sh" start --mark "$mark" >/dev/null
eval "$(bash "$root/tools/pvm.sh" env)"

mkdir -p "$work/data/big"
"$build/mlgen" -single 13 20000 10 20 3 "$work/data/big/big" >/dev/null

params() {
  cat >"$work/params$1" <<EOF
#########multi-label
Data directory: "data"
Seed: 1
Instance selection algorithm: DROP3
Internal subset size: 1000
Number of workers: $1
Worker program: "$build/dorvant"
EOF
}

now() { date +%s.%N; }

# Best wall-clock seconds of the runs with the given number of workers.
best_of() {
  local workers="$1" best="" start end seconds
  params "$workers"
  for _ in $(seq 1 "$repetitions"); do
    start=$(now)
    (cd "$work" && HOME="$work" OMP_NUM_THREADS=1 "$build/strata_farm_run" big "params$workers" \
       "out$workers" >/dev/null)
    end=$(now)
    seconds=$(awk -v a="$end" -v b="$start" 'BEGIN { print a - b }')
    best=$(awk -v s="$seconds" -v b="$best" 'BEGIN { print (b == "" || s < b) ? s : b }')
  done
  echo "$best"
}

one_process=$(best_of 0)
one_worker=$(best_of 1)
two_workers=$(best_of 2)
cmp -s "$work/out0.votes" "$work/out1.votes" && cmp -s "$work/out0.votes" "$work/out2.votes" ||
  { echo "the vote files differ" >&2; exit 1; }

printf 'DROP3 on 20,000 x 20 in strata of 1,000 (%s jobs), best of %s runs\n' \
  "$(sed -n 's/^@Jobs: //p' "$work/out1")" "$repetitions"
printf '  one process, one thread  %8.3f s\n' "$one_process"
printf '  1 PVM worker             %8.3f s\n' "$one_worker"
printf '  2 PVM workers            %8.3f s\n' "$two_workers"
printf '  2 workers against 1      %8.2f x faster (at least 1.70 wanted)\n' \
  "$(awk -v a="$one_worker" -v b="$two_workers" 'BEGIN { print a / b }')"
printf '  1 worker against one process: %+.1f%% (under 5%% wanted)\n' \
  "$(awk -v a="$one_worker" -v b="$one_process" 'BEGIN { print 100 * (a - b) / b }')"
printf '  selected at a majority of votes: %s\n' \
  "$(sed -n 's/^@Selected share at a majority of votes: //p' "$work/out2")"
