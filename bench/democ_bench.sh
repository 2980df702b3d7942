#!/bin/bash
# Democratic instance selection against the same selector on the whole set.
#
# Quality and speed: on a generated single-label set (default 20,000 training
# instances, 20 inputs, 3 classes, 2,000 test instances) and on scikit-learn's
# digits (1,397 training, 400 test instances), DROP3 and CNN once on the whole
# training set (sltest) and democratically (democ_run inst: "Democratic
# rounds" rounds of strata of 1,000), each followed by 1-NN on the test set:
# wall-clock seconds, reduction and test accuracy side by side, with the
# speed-up and the differences.
#
# Linear cost: democratic DROP3 on generated sets of growing size (default
# 100,000 200,000 400,000 1,000,000 instances x 20 inputs) in one process and
# with 2 and 4 PVM workers: wall-clock seconds, their ratio to the previous
# size scaled to a doubling (ratio^(1 / log2(size ratio))), and the peak
# resident memory of democ_run.
#
# The democratic runs vote on nodes only ("Democratic co-selection edges:
# false": with edges the evaluation tries every edge value as a minor
# threshold, about 20 times the pairs) and weigh accuracy 0.75 against
# reduction 0.25 when choosing the threshold.
# The lines given to params must not repeat its fixed ones (the loader takes
# the first line of a key). The machine is shared: the load average is
# printed with the figures.
#
#   bash bench/democ_bench.sh [build] [quality size] [rounds] [cost sizes...]
#   DEMOC_BENCH_WORKERS="0 2 4"  worker counts of the cost part
#   DEMOC_BENCH_COST_ROUNDS=n     rounds of the cost part (default: rounds)
#   DEMOC_BENCH_PARTS="quality cost"
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd -P)"
build="$(cd "${1:-$root/build}" && pwd -P)"
quality_size="${2:-20000}"
rounds="${3:-10}"
shift $(( $# > 3 ? 3 : $# ))
cost_sizes=("$@")
[ ${#cost_sizes[@]} -gt 0 ] || cost_sizes=(100000 200000 400000 1000000)
workers_list="${DEMOC_BENCH_WORKERS:-0 2 4}"
cost_rounds="${DEMOC_BENCH_COST_ROUNDS:-$rounds}"
parts="${DEMOC_BENCH_PARTS:-quality cost}"
for program in mlgen sltest democ_run dorvant; do
  [ -x "$build/$program" ] || { echo "build $program first (cmake --build build --target $program)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/democ_bench.XXXXXX)"
mark="$work/daemon_started"
cleanup() {
  [ -f "$mark" ] && bash "$root/tools/pvm.sh" stop --if-marked "$mark" >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work"
export PATH="$build:$PATH"

params() {  # params <file> <lines...>
  local file="$1"; shift
  { echo "#########multi-label"; echo 'Data directory: "data"'; echo "Seed: 7"
    echo "k-NN k: 1"; echo "Use edge list for vote graph: true"
    echo "Democratic co-selection edges: false"
    echo "Threshold evaluation accuracy weight: 0.75"; echo "Threshold evaluation reduction weight: 0.25"
    echo "Internal subset size: 1000"; echo "Democratic rounds: $part_rounds"
    echo "Worker program: \"$build/dorvant\""
    printf '%s\n' "$@"; } > "$work/$file"
}
field() { sed -n "s/^@$2: //p" "$1" | head -1; }
knn_accuracy() { sed -n 's/^@k-NN Accuracy: //p' "$1" | head -1; }
# Runs a command, leaves "seconds peak_kB" in $timing.
timed() { /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$work/stdout" 2>&1 || { cat "$work/stdout" >&2; exit 1; }; timing="$(cat "$work/time")"; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"

if [[ " $parts " == *" quality "* ]]; then
  part_rounds=$rounds
  mkdir -p "$work/data/gen" "$work/data/digits"
  mlgen -single 13 "$quality_size" 2000 20 3 "$work/data/gen/gen" >/dev/null
  /usr/bin/python3 - "$work/data/digits/digits" <<'PY'
import gzip, sys
rows = [l.strip().split(",") for l in gzip.open("/usr/lib/python3/dist-packages/sklearn/datasets/data/digits.csv.gz", "rt") if l.strip()]
def write(path, part):
    with open(path, "w") as f:
        f.write("[MULTILABEL, DENSE]\n$ %d\n$ 64\n$ 10\n" % len(part))
        for r in part:
            c = int(r[-1])
            f.write(" ".join(r[:-1]) + " [" + "".join(" 1" if k == c else " 0" for k in range(10)) + " ]\n")
write(sys.argv[1] + ".train", rows[:1397])
write(sys.argv[1] + ".gen", rows[1397:])
PY
  printf '\n%-7s %-5s | %9s %9s %9s | %9s %9s %9s | %8s %8s %8s\n' set algo whole_s whole_red whole_acc democ_s democ_red democ_acc speedup d_acc d_red
  for set in gen digits; do
    for algorithm in DROP3 CNN; do
      params p "Instance selection algorithm: $algorithm" "Evaluate with k-NN: true"
      timed sltest "$set" "$work/p" "$work/whole"
      whole_s=${timing% *}
      timed democ_run inst "$set" "$work/p" "$work/democ"
      democ_s=${timing% *}
      wr=$(field "$work/whole" Reduction); wa=$(knn_accuracy "$work/whole")
      dr=$(field "$work/democ" Reduction); da=$(knn_accuracy "$work/democ")
      /usr/bin/python3 -c "
import sys
ws, wr, wa, ds, dr, da = map(float, sys.argv[2:])
print('%-7s %-5s | %9.2f %9.4f %9.4f | %9.2f %9.4f %9.4f | %8.1f %8.4f %8.4f' % (sys.argv[1].split()[0], sys.argv[1].split()[1], ws, wr, wa, ds, dr, da, ws / max(ds, 0.01), da - wa, dr - wr))
" "$set $algorithm" "$whole_s" "$wr" "$wa" "$democ_s" "$dr" "$da"
    done
  done
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
fi

if [[ " $parts " == *" cost "* ]]; then
  part_rounds=$cost_rounds
  echo "rounds of the cost part: $cost_rounds"
  if [[ "$workers_list" != "0" ]]; then
    bash "$root/tools/pvm.sh" start --mark "$mark" >/dev/null
    eval "$(bash "$root/tools/pvm.sh" env)"
  fi
  printf '\n%-9s %-7s %10s %12s %12s %10s\n' size workers seconds per_doubling peak_MB reduction
  for workers in $workers_list; do
    previous_size=""; previous_s=""
    for size in "${cost_sizes[@]}"; do
      mkdir -p "$work/data/c$size"
      [ -f "$work/data/c$size/c$size.train" ] || mlgen -single 21 "$size" 1000 20 3 "$work/data/c$size/c$size" >/dev/null
      params c "Instance selection algorithm: DROP3" "Number of workers: $workers"
      timed democ_run inst "c$size" "$work/c" "$work/cost"
      s=${timing% *}; kb=${timing#* }
      per=$(/usr/bin/python3 -c "
import math, sys
s, ps, n, pn = sys.argv[1:]
print('-' if not ps else '%.2f' % (float(s) / float(ps)) ** (1 / math.log2(float(n) / float(pn))))
" "$s" "$previous_s" "$size" "${previous_size:-1}")
      printf '%-9s %-7s %10s %12s %12d %10s\n' "$size" "$workers" "$s" "$per" $((kb / 1024)) "$(field "$work/cost" Reduction)"
      previous_size=$size; previous_s=$s
    done
  done
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
fi
