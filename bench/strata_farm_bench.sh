#!/bin/bash
# The strata farm against the same strata selected in one process: DROP3 on a
# generated single-label set of 20,000 instances and 20 inputs (3 classes),
# strata of 1,000 (20 jobs). For the strata selected in this process on one
# thread, with 1 PVM worker and with 2: the wall-clock seconds of the whole
# strata_farm_run (best of the repetitions) and the processor seconds of
# that run, the master's and its workers' together (the workers are the
# daemon's children: their time is read from the daemon's record of its
# children). Then how much faster 2 workers are than 1, and what 1 worker
# adds to one process, in wall-clock and in processor seconds. The vote files
# must be the same. As a ceiling for the speed-up, two one-process runs are
# timed side by side against one; with the load average it shows what the
# processors left over: on a machine busy with other work the wall-clock
# figures say little.
# Starts a private PVM daemon unless one runs.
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
daemon=$(bash "$root/tools/pvm.sh" status | sed -n 's/.*pid \([0-9]*\).*/\1/p')
ticks=$(getconf CLK_TCK)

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
# Processor seconds of the finished children of this shell (times must run
# in the shell itself, not in a pipe or a substitution) and of the daemon's
# finished children, the workers, into cpu_total.
cpu_now() {
  local children workers
  times >"$work/times"
  children=$(tail -1 "$work/times" | awk '{ gsub(/s/, ""); split($1, u, "m"); split($2, s, "m");
                                            print u[1] * 60 + u[2] + s[1] * 60 + s[2] }')
  workers=$(awk -v hz="$ticks" '{ print ($16 + $17) / hz }' "/proc/$daemon/stat")
  cpu_total=$(awk -v a="$children" -v b="$workers" 'BEGIN { print a + b }')
}

# "wall cpu" of the run with the given number of workers whose wall-clock
# time is the best.
best_of() {
  local workers="$1" best="" best_cpu="" start end cpu_before cpu_after wall cpu
  params "$workers"
  for _ in $(seq 1 "$repetitions"); do
    cpu_now
    cpu_before="$cpu_total"
    start=$(now)
    (cd "$work" && HOME="$work" OMP_NUM_THREADS=1 "$build/strata_farm_run" big "params$workers" \
       "out$workers" >/dev/null)
    end=$(now)
    cpu_now
    cpu_after="$cpu_total"
    wall=$(awk -v a="$end" -v b="$start" 'BEGIN { print a - b }')
    cpu=$(awk -v a="$cpu_after" -v b="$cpu_before" 'BEGIN { print a - b }')
    if [ -z "$best" ] || awk -v w="$wall" -v b="$best" 'BEGIN { exit !(w < b) }'; then
      best="$wall"
      best_cpu="$cpu"
    fi
  done
  echo "$best $best_cpu"
}

# The machine's own ceiling: two one-process runs side by side against one.
best_pair() {
  local best="" start end wall
  for _ in $(seq 1 "$repetitions"); do
    start=$(now)
    for copy in a b; do
      (cd "$work" && HOME="$work" OMP_NUM_THREADS=1 "$build/strata_farm_run" big params0 \
         "pair$copy" >/dev/null) &
    done
    wait
    end=$(now)
    wall=$(awk -v a="$end" -v b="$start" 'BEGIN { print a - b }')
    if [ -z "$best" ] || awk -v w="$wall" -v b="$best" 'BEGIN { exit !(w < b) }'; then
      best="$wall"
    fi
  done
  echo "$best"
}

read -r one_process one_process_cpu <<<"$(best_of 0)"
pair=$(best_pair)
read -r one_worker one_worker_cpu <<<"$(best_of 1)"
read -r two_workers two_workers_cpu <<<"$(best_of 2)"
cmp -s "$work/out0.votes" "$work/out1.votes" && cmp -s "$work/out0.votes" "$work/out2.votes" ||
  { echo "the vote files differ" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
added() { awk -v a="$1" -v b="$2" 'BEGIN { print 100 * (a - b) / b }'; }
printf 'DROP3 on 20,000 x 20 in strata of 1,000 (%s jobs), best of %s runs; load average %s\n' \
  "$(sed -n 's/^@Jobs: //p' "$work/out1")" "$repetitions" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '                              wall s    processor s\n'
printf '  one process, one thread  %8.3f  %8.3f\n' "$one_process" "$one_process_cpu"
printf '  1 PVM worker             %8.3f  %8.3f\n' "$one_worker" "$one_worker_cpu"
printf '  2 PVM workers            %8.3f  %8.3f\n' "$two_workers" "$two_workers_cpu"
printf '  2 one-process runs at once %6.3f            (the processors do 2 runs %.2f times as fast as 1)\n' \
  "$pair" "$(awk -v a="$one_process" -v b="$pair" 'BEGIN { print 2 * a / b }')"
printf '  2 workers against 1: %.2f times faster (at least 1.70 wanted, at most the figure above)\n' \
  "$(ratio "$one_worker" "$two_workers")"
printf '  1 worker against one process: %+.1f%% wall, %+.1f%% processor (under 5%% wanted)\n' \
  "$(added "$one_worker" "$one_process")" "$(added "$one_worker_cpu" "$one_process_cpu")"
printf '  selected at a majority of votes: %s\n' \
  "$(sed -n 's/^@Selected share at a majority of votes: //p' "$work/out2")"
