"""Two MLkNN fits on bibtex in two Python threads against the same two fits
one after the other, in one run: the ratio shows how far fits that draw
nothing run side by side (the toolkit's generator lock is held only by
fits that draw). Each fit uses one OpenMP thread, so that the two threads
are the only parallelism. Usage, from a build folder:

    PYTHONPATH=python /usr/bin/python3 ../bench/python_threads_bench.py [rounds]

Prints the best of `rounds` (default 3) for each, the ratio, and the load
average at the start, as the machine may be shared."""
import os
import sys
import threading
import time

import mlsel

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
TRAIN = os.path.join(ROOT, "..", "shared", "data", "bibtex", "bibtex.train")


def fit(X, Y):
    mlsel.MLkNN(k=10, n_jobs=1).fit(X, Y)


def sequence(X, Y):
    start = time.perf_counter()
    fit(X, Y)
    fit(X, Y)
    return time.perf_counter() - start


def side_by_side(X, Y):
    threads = [threading.Thread(target=fit, args=(X, Y)) for _ in range(2)]
    start = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return time.perf_counter() - start


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    print("load average at start: %.2f %.2f %.2f, %d processors"
          % (os.getloadavg() + (os.cpu_count(),)))
    X, Y = mlsel.io.load(TRAIN)
    fit(X, Y)  # warm: the first call reads the settings and pages the data in
    one_after_other = min(sequence(X, Y) for _ in range(rounds))
    together = min(side_by_side(X, Y) for _ in range(rounds))
    print("two MLkNN fits on bibtex (%d x %d), one after the other: %.3f s" % (X.shape + (one_after_other,)))
    print("the same two fits in two threads:                      %.3f s" % together)
    print("ratio: %.2f" % (together / one_after_other))


if __name__ == "__main__":
    main()
