#!/bin/bash
# k-means, pseudo-inverse and principal components of the toolkit beside
# scikit-learn and numpy on the same inputs, one thread each. Run from the
# project root after building numeric_bench into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
OMP_NUM_THREADS=1 ./build/numeric_bench "$work"
if /usr/bin/python3 -c 'import sklearn' 2>/dev/null; then
  OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 /usr/bin/python3 bench/numeric_baseline.py "$work"
else
  echo "(no scikit-learn baseline)"
fi
