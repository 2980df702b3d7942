#!/usr/bin/python3
"""Independent values for the tree learners.

Set files: a line "n d", then n lines of d values and the class.

  root SET...               per set the root split of scikit-learn's
                            DecisionTreeClassifier with criterion "gini" and
                            "entropy": "criterion feature threshold" per line
  grow SET CASE...          per case MEASURE,IBT,MIN_SPLIT,MAX_DEPTH,FULL the tree
                            grown by the growing rules written out below (MEASURE
                            0 ClassificationError, 1 Gini, 2 GainRatio, 3
                            InformationGain; IBT 1 grows an IBT tree without
                            boosting), printed as the toolkit prints trees
  forest TRAIN TEST F S D T SEED...
                            per seed the test accuracy of RandomForestClassifier
                            without bootstrap (T trees, F inputs per split, a node
                            of more than S instances split, depth at most D) and
                            the seconds of its training and testing
  splits SET FRACTION DIR SEED...
                            per seed a stratified split (test share FRACTION)
                            written as set files DIR/train.SEED and DIR/test.SEED,
                            and the test accuracy of
                            DecisionTreeClassifier(criterion="entropy",
                            min_samples_leaf=2) trained on the training part
  vote SCORES               one-versus-one votes: SCORES holds the number of
                            classes, then per instance the score of every pair
                            (i, j), i < j, in order; a score of at least 1e-6
                            votes for i, a smaller one for j, NaN for neither; the
                            class with the most votes, the first on ties
"""
import math
import sys
import time

import numpy as np


def read_set(path):
    with open(path) as f:
        n, d = (int(t) for t in f.readline().split())
        rows = np.array([f.readline().split() for _ in range(n)], dtype=float).reshape(n, d + 1)
    return rows[:, :d], rows[:, d].astype(int)


def root(paths):
    from sklearn.tree import DecisionTreeClassifier
    for path in paths:
        X, y = read_set(path)
        for criterion in ("gini", "entropy"):
            t = DecisionTreeClassifier(criterion=criterion, max_depth=1, random_state=0).fit(X, y)
            print(criterion, t.tree_.feature[0], "%.17g" % t.tree_.threshold[0])


# The growing rules of the DT and IBT trees, written from their description.
ACCURACY, GINI, GAIN_RATIO, INFO_GAIN = range(4)


def entropy(counts, n):
    h = 0.0
    for c in counts:
        if c > 1e-6:
            h -= (c / n) * math.log2(c / n)
    return h


def info_gain(n, left, right, L, H):
    g = H
    if L > 0:
        g -= (L / n) * entropy(left, L)
    if n - L > 0:
        g -= ((n - L) / n) * entropy(right, n - L)
    return g


def gini(n, counts):
    return 1 - sum((c / n) * (c / n) for c in counts)


def gini_split(n, left, right):
    L = math.floor(sum(left))
    if L <= 0 or L >= n:
        return 1e21
    return (L / n) * gini(L, left) + ((n - L) / n) * gini(n - L, right)


def first_max(v):
    best = 0
    for i in range(1, len(v)):
        if v[i] > v[best]:
            best = i
    return best


class Tree:
    def __init__(self, X, y, classes, measure, ibt, min_split, max_depth, full):
        self.X, self.y, self.C = X, y, classes
        self.measure, self.ibt = measure, ibt
        self.min_split, self.max_depth, self.full = min_split, max_depth, full

    def better(self, a, b):
        return a < b if self.measure == GINI else a > b

    def score(self, n, left, right, H):
        if self.measure == ACCURACY:
            placed = left[first_max(left)] + right[first_max(right)]
            return placed if self.ibt else placed / n
        if self.measure == GINI:
            return gini_split(n, left, right)
        L = math.floor(sum(left))
        if self.measure == GAIN_RATIO:
            if L <= 0 or L >= n:
                return -1e21
            a, b = L / n, (n - L) / n
            return info_gain(n, left, right, L, H) / (-a * math.log2(a) - b * math.log2(b))
        return info_gain(n, left, right, L, H)

    def best_cut(self, items, w, f):
        n = len(items)
        scale = 1 if self.measure == ACCURACY else n
        e = sorted(((self.X[i][f], self.y[i], scale * w[j] if self.ibt else 1.0)
                    for j, i in enumerate(items)), key=lambda t: t[0])
        if e[0][0] == e[-1][0]:
            return 0.0, (1e21 if self.measure == GINI else 0.0)
        left, right = [0.0] * self.C, [0.0] * self.C
        for _, label, weight in e:
            right[label] += weight
        H = entropy(right, n)
        cuts = [e[0][0] - 0.1]
        cuts += [(e[j][0] + e[j + 1][0]) / 2 for j in range(n - 1) if e[j][0] != e[j + 1][0]]
        cuts.append(e[-1][0] + 0.1)
        best, best_cut, moved = (1e21 if self.measure == GINI else -1e21), 0.0, 0
        for cut in cuts:
            while moved < n and e[moved][0] <= cut:
                left[e[moved][1]] += e[moved][2]
                right[e[moved][1]] -= e[moved][2]
                moved += 1
            s = self.score(n, left, right, H)
            if self.better(s, best):
                best, best_cut = s, cut
        return best_cut, best

    def node(self, items, depth):
        counts = [0.0] * self.C
        for i in items:
            counts[self.y[i]] += 1
        k = first_max(counts)
        alpha = (counts[k] / len(items) if items else 0.0) if self.ibt else 1.0
        return {"depth": depth, "class": k, "alpha": alpha, "leaf": True}

    def build(self, items, w, depth, reference):
        node = self.node(items, depth)
        n = len(items)
        labels = set(self.y[i] for i in items)
        if n <= 1 or len(labels) == 1 or n < self.min_split or \
                (self.max_depth != 0 and depth > self.max_depth):
            return node
        feat, cut, score = -1, 0.0, 0.0
        for f in range(len(self.X[0])):
            c, s = self.best_cut(items, w, f)
            if feat < 0 or self.better(s, score):
                feat, cut, score = f, c, s
        wanted = self.ibt or self.full or (
            score < reference if self.measure == GINI else
            score > reference if self.measure == ACCURACY else score > 0)
        if not wanted:
            return node
        left = [i for i in items if self.X[i][feat] <= cut]
        right = [i for i in items if self.X[i][feat] > cut]
        if not left or not right:  # an empty side would repeat the node
            return node
        node.update(leaf=False, feat=feat, cut=cut)
        node["left"] = self.build(left, [1.0 / len(left)] * len(left), depth + 1, score)
        node["right"] = self.build(right, [1.0 / len(right)] * len(right), depth + 1, score)
        return node

    def grow(self):
        items = list(range(len(self.y)))
        counts = [0.0] * self.C
        for i in items:
            counts[self.y[i]] += 1
        m = len(items)
        s = {ACCURACY: counts[first_max(counts)] / m, GINI: gini(m, counts)}.get(
            self.measure, entropy(counts, m))
        return self.build(items, [1.0 / m] * m, 0, s)


LABELS = ["Accuracy ", "CART ────", "C4.5 ────", "ID3 ─────"]


def print_tree(node, measure, ibt):
    out = ["─" * 20 + " DECISION TREE: " + LABELS[measure] + "─" * 19 + "\n"]

    def walk(t):
        line = "%2c   " % "|" * t["depth"] + "%2d\t" % t["depth"]
        if t["leaf"]:
            line += "Class: %2d" % (t["class"] + 1)
            line += "\tAlpha: %6.4f\n" % t["alpha"] if ibt else "\n"
            out.append(line)
            return
        line += "===>\tFeat: %3d (<= %f)" % (t["feat"] + 1, t["cut"])
        line += "\tClass: %2d\tAlpha: %6.4f\n" % (t["class"] + 1, t["alpha"]) if ibt else "\n"
        out.append(line)
        walk(t["left"])
        walk(t["right"])

    walk(node)
    out.append("─" * 64 + "\n")
    sys.stdout.write("".join(out))


def grow(path, cases):
    X, y = read_set(path)
    for case in cases:
        measure, ibt, min_split, max_depth, full = (int(v) for v in case.split(","))
        tree = Tree(X.tolist(), y.tolist(), int(y.max()) + 1, measure, ibt, min_split, max_depth,
                    full)
        print_tree(tree.grow(), measure, ibt)


def forest(train, test, F, S, D, T, seeds):
    from sklearn.ensemble import RandomForestClassifier
    X, y = read_set(train)
    Xt, yt = read_set(test)
    for seed in seeds:
        start = time.perf_counter()
        model = RandomForestClassifier(n_estimators=T, bootstrap=False, max_features=F,
                                       min_samples_split=S + 1, max_depth=D, random_state=seed)
        accuracy = model.fit(X, y).score(Xt, yt)
        print("%.17g %.4f" % (accuracy, time.perf_counter() - start))


def write_set(path, X, y):
    with open(path, "w") as f:
        f.write("%d %d\n" % X.shape)
        for row, label in zip(X, y):
            f.write(" ".join("%.17g" % v for v in row) + " %d\n" % label)


def splits(path, fraction, directory, seeds):
    from sklearn.model_selection import train_test_split
    from sklearn.tree import DecisionTreeClassifier
    X, y = read_set(path)
    for seed in seeds:
        train, test = train_test_split(np.arange(len(y)), test_size=fraction, stratify=y,
                                       random_state=seed)
        write_set("%s/train.%d" % (directory, seed), X[train], y[train])
        write_set("%s/test.%d" % (directory, seed), X[test], y[test])
        model = DecisionTreeClassifier(criterion="entropy", min_samples_leaf=2, random_state=seed)
        print("%.17g" % model.fit(X[train], y[train]).score(X[test], y[test]))


def vote(path):
    with open(path) as f:
        classes = int(f.readline())
        for line in f:
            scores = [float(t) for t in line.split()]
            votes, b = [0] * classes, 0
            for i in range(classes - 1):
                for j in range(i + 1, classes):
                    if not math.isnan(scores[b]):
                        votes[i if scores[b] >= 1e-6 else j] += 1
                    b += 1
            print(first_max(votes))


def main():
    command, a = sys.argv[1], sys.argv[2:]
    if command == "root":
        root(a)
    elif command == "grow":
        grow(a[0], a[1:])
    elif command == "forest":
        forest(a[0], a[1], *(int(v) for v in a[2:6]), [int(s) for s in a[6:]])
    elif command == "splits":
        splits(a[0], float(a[1]), a[2], [int(s) for s in a[3:]])
    else:
        vote(a[0])


if __name__ == "__main__":
    main()
