#!/usr/bin/python3
"""Independent selections from imbalanced-learn.

Reads one command a line from standard input and prints one line for each.
Set files: a line "n d", then n lines of d values and the class.

  enn SET K          indices that EditedNearestNeighbours(n_neighbors=K,
                     kind_sel="mode", sampling_strategy="all") keeps
  tomek SET          indices that TomekLinks(sampling_strategy="all")
                     removes (both members of every link)
  tomek_kept SET     indices that TomekLinks() keeps (its default removes
                     the member of each link that is not of the minority)
  cnn SET SEED       indices that CondensedNearestNeighbour(n_neighbors=1)
                     keeps when its one drawn majority instance is the
                     instance at position SEED of the majority class (a
                     random_state that draws it is searched for)
"""
import sys

import numpy as np
from imblearn.under_sampling import (CondensedNearestNeighbour, EditedNearestNeighbours,
                                     TomekLinks)


def read_set(path):
    with open(path) as f:
        n, d = (int(t) for t in f.readline().split())
        rows = np.array([f.readline().split() for _ in range(n)], dtype=float).reshape(n, d + 1)
    return rows[:, :d], rows[:, d].astype(int)


def show(indices):
    print(" ".join(str(int(i)) for i in sorted(indices)))


def enn(path, k):
    X, y = read_set(path)
    sampler = EditedNearestNeighbours(n_neighbors=k, kind_sel="mode", sampling_strategy="all")
    sampler.fit_resample(X, y)
    show(sampler.sample_indices_)


def tomek(path):
    X, y = read_set(path)
    sampler = TomekLinks(sampling_strategy="all")
    sampler.fit_resample(X, y)
    show(sorted(set(range(len(y))) - set(sampler.sample_indices_)))


def tomek_kept(path):
    X, y = read_set(path)
    sampler = TomekLinks()
    sampler.fit_resample(X, y)
    show(sampler.sample_indices_)


def cnn(path, seed_position):
    X, y = read_set(path)
    counts = np.bincount(y)
    majority = int(np.argmax(counts))
    for state in range(100000):
        drawn = np.random.RandomState(state).randint(low=0, high=counts[majority], size=1)
        if drawn[0] == seed_position:
            break
    sampler = CondensedNearestNeighbour(n_neighbors=1, random_state=state)
    sampler.fit_resample(X, y)
    show(sampler.sample_indices_)


if __name__ == "__main__":
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "enn":
            enn(words[1], int(words[2]))
        elif words[0] == "tomek":
            tomek(words[1])
        elif words[0] == "tomek_kept":
            tomek_kept(words[1])
        elif words[0] == "cnn":
            cnn(words[1], int(words[2]))
        sys.stdout.flush()
