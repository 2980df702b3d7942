#!/bin/bash
# Runs mlsel over a grid of data sets x parameter files x seeds, several runs
# at a time, then collects every output file into one CSV table.
#
#   tools/grid.sh -o DIR -d "SET ..." -p "PARAMETER_FILE ..." -s "SEED ..."
#                 [-k FOLDS] [-j JOBS] [-H HOME_FOR_MLSEL] [-b BUILD_DIR] [-- COLLECTOR OPTIONS]
#
# Each run writes DIR/SET.PARAMS.sSEED.out (PARAMS: the parameter file's name
# without its extension), its standard output and error into the same name
# with .log, and reads DIR/PARAMS.sSEED.params: the parameter file with the
# line "Seed: SEED" put right after its first line (the first line for a key
# wins). A run whose output file already ends complete ("@Ok") is skipped, so
# a grid that was interrupted resumes where it stopped. At most JOBS runs
# (default: the number of cores) go at once, each with OMP_NUM_THREADS=1
# unless that is set. HOME_FOR_MLSEL is the HOME of the runs, below which
# mlsel looks for its "Data directory" (default: HOME). At the end
# BUILD_DIR/mlsel-collect writes DIR/results.csv, with the collector options
# given after "--" (e.g. --plot DIR/hl.png --y "Hamming Loss (-)").
# With -k, each set is cross-validated over the folds mlsplit wrote, the data
# sets SET-1 .. SET-FOLDS: run f writes DIR/SET.PARAMS.sSEED.fF.out, and the
# collector also writes the mean and standard deviation over the folds into
# DIR/folds.csv.
# Exit status 0 when every run is complete, 1 when some failed.
set -uo pipefail

usage() {
  sed -n '5,6p' "$0" | sed 's/^#   //' >&2
  exit 2
}

root="$(cd "$(dirname "$0")/.." && pwd)"
# The external learner programs (and `ranger`) of the toolkit come first on PATH.
export PATH="$root/learners/external:$PATH"
build="$root/build"
jobs=$(nproc 2>/dev/null || echo 2)
data_home="${HOME:-}"
out="" sets="" params="" seeds="" folds=""
while [ $# -gt 0 ]; do
  case "$1" in
    -[odpskjHb]) [ $# -ge 2 ] || usage ;;
  esac
  case "$1" in
    -o) out="$2"; shift 2 ;;
    -d) sets="$2"; shift 2 ;;
    -p) params="$2"; shift 2 ;;
    -s) seeds="$2"; shift 2 ;;
    -k) folds="$2"; shift 2 ;;
    -j) jobs="$2"; shift 2 ;;
    -H) data_home="$2"; shift 2 ;;
    -b) build="$2"; shift 2 ;;
    --) shift; break ;;
    *) usage ;;
  esac
done
[ -n "$out" ] && [ -n "$sets" ] && [ -n "$params" ] && [ -n "$seeds" ] || usage
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "grid: -j needs a positive number" >&2; exit 2; }
[ -z "$folds" ] || [[ "$folds" =~ ^([2-9]|[1-9][0-9]+)$ ]] || {
  echo "grid: -k needs a number of folds of at least 2" >&2; exit 2; }
build="$(cd "$build" 2>/dev/null && pwd)" || { echo "grid: no build directory" >&2; exit 2; }
[ -x "$build/mlsel" ] || { echo "grid: $build/mlsel is not built" >&2; exit 2; }
mkdir -p "$out" && out="$(cd "$out" && pwd)" || exit 2
# The runs start in DIR: a relative HOME would point elsewhere.
[ -z "$data_home" ] || data_home="$(cd "$data_home" 2>/dev/null && pwd)" || {
  echo "grid: no directory $data_home" >&2; exit 2; }
export OMP_NUM_THREADS="${OMP_NUM_THREADS:-1}"

# The lists split at blanks only: a "*" in them is a name, never a pattern of
# file names.
read -r -d '' -a set_list <<<"$sets" || true
read -r -d '' -a param_list <<<"$params" || true
read -r -d '' -a seed_list <<<"$seeds" || true

# The collector reads the data set and the parameters back from the name.
for set in "${set_list[@]}"; do
  case "$set" in
    *.*|*/*) echo "grid: data set name with a dot or slash: $set" >&2; exit 2 ;;
  esac
done
declare -A stems=()
for file in "${param_list[@]}"; do
  [ -r "$file" ] || { echo "grid: cannot read $file" >&2; exit 2; }
  stem="$(basename "$file")"
  stem="${stem%.*}"
  [ -z "${stems[$stem]:-}" ] || { echo "grid: two parameter files named $stem" >&2; exit 2; }
  stems[$stem]="$file"
done
for seed in "${seed_list[@]}"; do
  [[ "$seed" =~ ^[1-9][0-9]*$ ]] || { echo "grid: seeds are positive numbers: $seed" >&2; exit 2; }
done

complete() { [ -f "$1" ] && grep -qx '@Ok' "$1"; }

# Every background job is an mlsel process itself, so stopping the grid
# stops its runs; their output files stay incomplete.
declare -A running=()
trap 'trap - INT TERM; [ ${#running[@]} -eq 0 ] || kill "${!running[@]}" 2>/dev/null; wait; exit 130' INT TERM

start() {  # start <set> <parameter file> <output name>
  (cd "$out" && HOME="$data_home" exec "$build/mlsel" "$1" "$2" "$3.out" >"$3.log" 2>&1) &
  running[$!]="$3"
  echo "run     $3"
}

failed=0
reap() {  # waits for one run to end
  local pid name
  wait -n -p pid
  local status=$?
  name="${running[$pid]}"
  unset "running[$pid]"
  if [ "$status" -eq 0 ] && complete "$out/$name.out"; then
    echo "done    $name"
  else
    echo "FAILED  $name (status $status, see $out/$name.log)"
    failed=$((failed + 1))
  fi
}

# Written once before any run reads them: runs of several data sets share one.
for file in "${param_list[@]}"; do
  stem="$(basename "$file")"
  stem="${stem%.*}"
  for seed in "${seed_list[@]}"; do
    { head -n 1 "$file"; echo "Seed: $seed"; tail -n +2 "$file"; } > "$out/$stem.s$seed.params"
  done
done

outputs=()
for set in "${set_list[@]}"; do
  # The data sets of one setting, with the suffix of their output names: the
  # set itself, or each of its folds.
  runs=("$set|")
  if [ -n "$folds" ]; then
    runs=()
    for fold in $(seq 1 "$folds"); do runs+=("$set-$fold|.f$fold"); done
  fi
  for file in "${param_list[@]}"; do
    stem="$(basename "$file")"
    stem="${stem%.*}"
    for seed in "${seed_list[@]}"; do
      for run in "${runs[@]}"; do
        name="$set.$stem.s$seed${run#*|}"
        outputs+=("$out/$name.out")
        if complete "$out/$name.out"; then
          echo "skip    $name (complete)"
          continue
        fi
        [ ${#running[@]} -lt "$jobs" ] || reap
        start "${run%%|*}" "$stem.s$seed.params" "$name"
      done
    done
  done
done
while [ ${#running[@]} -gt 0 ]; do
  reap
done

fold_table=()
[ -z "$folds" ] || fold_table=(--folds "$out/folds.csv")
"$build/mlsel-collect" --csv "$out/results.csv" "${fold_table[@]}" "$@" "${outputs[@]}" || exit 1
echo "table: $out/results.csv"
[ -z "$folds" ] || echo "means over the folds: $out/folds.csv"
[ "$failed" -eq 0 ]
