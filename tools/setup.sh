#!/bin/bash
# Installs the Debian packages the toolkit needs (only those missing), then
# configures and builds it into build/: everything; with "sanitize" also
# build-sanitize/; with "example" only mlsel and the core library it links,
# what the example run needs.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make libgtest-dev libgsl-dev libsvm-dev pvm pvm-dev python3-numpy python3-sklearn python3-matplotlib libsvm-tools python3-libsvm python3-imblearn python3-xgboost r-base-core r-cran-ranger python3-scipy python3-pytest pybind11-dev python3-pybind11 python3-venv python3-setuptools python3-wheel)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "${1:-}" = "example" ]; then
  cmake --build build -j"$jobs" --target mlsel
  exit 0
fi
cmake --build build -j"$jobs"
if [ "${1:-}" = "sanitize" ]; then
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_SANITIZE=ON >/dev/null
  cmake --build build-sanitize -j"$jobs"
fi
