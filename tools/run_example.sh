#!/bin/bash
# The main job on the project's own example data: installs what is missing,
# builds mlsel alone (tools/test.sh builds the rest), runs it on
# examples/data/example with examples/example.params and shows the result
# lines. The full output file is left in example.out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh example
# The data directory is found below HOME: point HOME at examples/.
HOME="$PWD/examples" ./build/mlsel example examples/example.params example.out
echo "== Result lines of example.out"
grep '^@' example.out || true
