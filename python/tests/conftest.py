"""Where the tests find the shared data sets, mlsel and the numpy oracles."""
import os
import subprocess
import sys

import pytest

PROJECT_ROOT = os.environ.get(
    "PROJECT_ROOT", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
DATA = os.path.join(PROJECT_ROOT, "..", "shared", "data")
MLSEL = os.path.abspath(os.environ.get("MLSEL_BINARY", os.path.join(PROJECT_ROOT, "build", "mlsel")))
sys.path.insert(0, os.path.join(PROJECT_ROOT, "tests", "oracles"))


def data_path(name, extension):
    path = os.path.join(DATA, name, name + extension)
    if not os.path.isfile(path):
        pytest.skip("shared data set %s is absent" % name)
    return path


def run_mlsel(directory, name, parameters, threads=1, home=None):
    """Runs mlsel on a data set below home/data (the shared sets by default)
    in directory; returns the output file."""
    if home is None:
        data_path(name, ".train")
        home = os.path.join(DATA, "..")
    with open(os.path.join(directory, "params"), "w") as f:
        f.write("#########multi-label\nData directory: \"data\"\n" + parameters)
    env = dict(os.environ, HOME=home, OMP_NUM_THREADS=str(threads),
               ASAN_OPTIONS="detect_leaks=0")
    env.pop("LD_PRELOAD", None)
    done = subprocess.run([MLSEL, name, "params", "out"], cwd=directory, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    assert done.returncode == 0, done.stdout
    with open(os.path.join(directory, "out")) as f:
        return f.read()


def report_lines(out, name):
    """{metric line text: value} of the "@<name> ...: value" lines."""
    values = {}
    prefix = "@" + name + " "
    for line in out.splitlines():
        if line.startswith(prefix) and ": " in line:
            key, value = line[len(prefix):].rsplit(": ", 1)
            try:
                values[key] = float(value)
            except ValueError:
                pass
    return values
