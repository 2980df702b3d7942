#!/usr/bin/python3
"""Independent values for the support vector machine learner: LIBSVM's own
Python interface (svmutil) on LIBSVM-format files, and brute-force sequence
kernels written from their definitions.

  predict TRAIN TEST OPTIONS [TRAIN TEST OPTIONS...]
                              per test instance: the label and the decision
                              values of svmutil's model trained with OPTIONS;
                              a line "end" after each job
  grid TRAIN FOLDS MEASURE    the grid search replayed: per setting "kernel
                              gamma C value", then "best kernel gamma C value"
                              (MEASURE accuracy or kappa; cross-validation
                              over the folds of FOLDS, a line "fold rank" per
                              instance, each fold validated by a model of the
                              other folds' instances taken in the order of
                              their rank; the first best setting wins)
  kernels SEQS JOB...         per JOB "name:arg,arg,...", the kernel matrix of
                              the sequences of SEQS (one line of symbol codes
                              each), one row per line, a line "eig" with its
                              smallest eigenvalue, and a line "end"
  precomputed TRAIN TEST JOB OPTIONS
                              TRAIN and TEST hold a label and a sequence per
                              line: svmutil trained with "-t 4 OPTIONS" on the
                              brute-force kernel matrix of TRAIN, per test
                              sequence its label and decision values
"""
import itertools
import math
import sys

import numpy as np


def libsvm():
    sys.path.insert(0, "/usr/lib/python3/dist-packages")
    import svmutil
    return svmutil


def predict(jobs):
    su = libsvm()
    for train, test, options in zip(jobs[::3], jobs[1::3], jobs[2::3]):
        y, x = su.svm_read_problem(train)
        ty, tx = su.svm_read_problem(test)
        model = su.svm_train(y, x, options + " -q")
        labels, _, values = su.svm_predict(ty, tx, model, "-q")
        for label, v in zip(labels, values):
            print(int(label), " ".join("%.17g" % d for d in v))
        print("end")


def grid(train, folds, measure):
    from sklearn import metrics
    su = libsvm()
    y, x = su.svm_read_problem(train)
    with open(folds) as f:
        pairs = [[int(t) for t in line.split()] for line in f if line.strip()]
    fold = [pair[0] for pair in pairs]
    order = sorted(range(len(pairs)), key=lambda i: pairs[i][1])
    settings = [(2, g, c) for g in (0.0001, 0.001, 0.01, 0.1, 1, 10) for c in (0.1, 1, 10)]
    settings += [(0, 1.0, c) for c in (0.1, 1, 10)]
    best, chosen = -1.0, None
    for kernel, gamma, C in settings:
        truth, predicted = [], []
        for f in range(max(fold) + 1):
            valid = [i for i in range(len(y)) if fold[i] == f]
            rest = [i for i in order if fold[i] != f]
            model = su.svm_train([y[i] for i in rest], [x[i] for i in rest],
                                 "-q -t %d -g %.17g -c %.17g -m 100000" % (kernel, gamma, C))
            labels, _, _ = su.svm_predict([y[i] for i in valid], [x[i] for i in valid], model,
                                          "-q")
            truth += [y[i] for i in valid]
            predicted += labels
        if measure == "accuracy":
            value = metrics.accuracy_score(truth, predicted)
        else:
            value = metrics.cohen_kappa_score(truth, predicted)
        print(kernel, "%.17g" % gamma, "%.17g" % C, "%.17g" % value)
        if value > best:
            best, chosen = value, (kernel, gamma, C)
    print("best", chosen[0], "%.17g" % chosen[1], "%.17g" % chosen[2], "%.17g" % best)


# Brute-force sequence kernels, straight from their definitions.

def wd_raw(x, y, d):
    L = min(len(x), len(y))
    if L == 0:
        return 1.0
    num = sum((d - k + 1) * sum(x[p:p + k] == y[p:p + k] for p in range(L - k + 1))
              for k in range(1, d + 1))
    den = sum((d - k + 1) * (L - k + 1) for k in range(1, min(d, L) + 1))
    return num / den


def wds_raw(x, y, d, sigma):
    total = 0.0
    for k in range(1, d + 1):
        for p in range(max(len(x), len(y))):
            for s in range(int(math.floor(sigma * p)) + 1):
                a = p + s + k <= len(x) and p + k <= len(y) and x[p + s:p + s + k] == y[p:p + k]
                b = p + k <= len(x) and p + s + k <= len(y) and x[p:p + k] == y[p + s:p + s + k]
                total += (d - k + 1) * (a + b) / (2 * (s + 1))
    return total


def li_raw(x, y, d, l):
    L = min(len(x), len(y))
    N = L - 2 * l
    total = 0.0
    for q in range(N):
        p = q + l
        matches = sum(x[i] == y[i] for i in range(p - l, p + l + 1))
        total += min(q + 1, N - q) * (matches / (2 * l + 1)) ** d
    return total


def spectrum(x, k, b):
    counts = {}
    for p in range(len(x) - k + 1):
        code = sum(x[p + i] * b ** i for i in range(k))
        counts[code] = counts.get(code, 0) + 1
    return counts


def mismatch_counts(x, k, b, m):
    c = spectrum(x, k, b)
    digits = {code: [(code // b ** i) % b for i in range(k)] for code in c}
    out = dict(c)
    for u, v in itertools.combinations(sorted(c), 2):
        if sum(a != e for a, e in zip(digits[u], digits[v])) <= m:
            out[u] += c[v]
            out[v] += c[u]
    return out


def wildcard_counts(x, k, b, m, lam):
    out = {}
    for p in range(len(x) - k + 1):
        kmer = x[p:p + k]
        for j in range(m + 1):
            for positions in itertools.combinations(range(k), j):
                pattern = tuple(b if i in positions else kmer[i] for i in range(k))
                out[pattern] = out.get(pattern, 0) + lam ** j
    return out


def cosine(a, b):
    na = math.sqrt(sum(v * v for v in a.values()))
    nb = math.sqrt(sum(v * v for v in b.values()))
    if na == 0 or nb == 0:
        return 0.0
    return sum(a[c] * b[c] for c in a if c in b) / (na * nb)


def spectrum_kernel(x, y, k, b, variant, width):
    sx, sy = spectrum(x, k, b), spectrum(y, k, b)
    ks = cosine(sx, sy)
    if variant == 0:
        return ks
    cx = np.array([x.count(s) for s in range(b)], float) / max(len(sx), 1) * (len(sx) > 0)
    cy = np.array([y.count(s) for s in range(b)], float) / max(len(sy), 1) * (len(sy) > 0)
    nx, ny = np.linalg.norm(cx), np.linalg.norm(cy)
    c = cx @ cy / (nx * ny) if nx > 0 and ny > 0 else 0.0
    g = math.exp(-width * ((cx - cy) ** 2).sum())
    return {1: ks * c, 2: ks + c, 3: ks * g}.get(variant, ks + g)


def smith_waterman(x, y, flag, a, g):
    if not x or not y:
        return 0.0
    H = np.zeros((len(x) + 1, len(y) + 1))
    for i in range(1, len(x) + 1):
        for j in range(1, len(y) + 1):
            H[i, j] = max(0, H[i - 1, j - 1] + (1 if x[i - 1] == y[j - 1] else -a),
                          H[i - 1, j] - g, H[i, j - 1] - g)
    score = H.max()
    return score / math.sqrt(len(x) * len(y)) if flag == 0 else score / min(len(x), len(y))


def hybrid(x, y, h, o, d, gamma):
    ox, oy = min(o, len(x)), min(o, len(y))
    wd = wd_raw(x[:ox], y[:oy], d)
    u = {i: x[i] for i in range(ox, len(x))}
    v = {i: y[i] for i in range(oy, len(y))}
    dot = sum(u[i] * v[i] for i in u if i in v)
    distance = sum((u.get(i, 0) - v.get(i, 0)) ** 2 for i in set(u) | set(v))
    if h == 0:
        return wd * dot
    if h == 1:
        return wd + dot / (len(x) - ox) if len(x) > ox else wd
    return wd * math.exp(-gamma * distance)


def normalised(raw, x, y):
    xx, yy = raw(x, x), raw(y, y)
    return raw(x, y) / math.sqrt(xx * yy) if xx > 0 and yy > 0 else 0.0


def kernel_function(name, args):
    a = [float(v) for v in args]
    if name == "wd":
        return lambda x, y: wd_raw(x, y, int(a[0]))
    if name == "wds":
        return lambda x, y: normalised(lambda u, v: wds_raw(u, v, int(a[0]), a[1]), x, y)
    if name == "li":
        return lambda x, y: normalised(lambda u, v: li_raw(u, v, int(a[0]), int(a[1])), x, y)
    if name == "spectrum":
        return lambda x, y: spectrum_kernel(x, y, int(a[0]), int(a[1]), int(a[2]), a[3])
    if name == "mismatch":
        return lambda x, y: cosine(mismatch_counts(x, int(a[0]), int(a[1]), int(a[2])),
                                   mismatch_counts(y, int(a[0]), int(a[1]), int(a[2])))
    if name == "smithwaterman":
        return lambda x, y: smith_waterman(x, y, int(a[0]), a[1], a[2])
    if name == "wildcard":
        f = lambda u: wildcard_counts(u, int(a[0]), int(a[1]), int(a[2]), a[3])
        return lambda x, y: cosine(f(x), f(y))
    if name == "hybrid":
        return lambda x, y: hybrid(x, y, int(a[0]), int(a[1]), int(a[2]), a[3])
    raise SystemExit("unknown kernel " + name)


def read_sequences(path, labelled=False):
    with open(path) as f:
        rows = [[int(t) for t in line.split()] for line in f]
    if labelled:
        return [r[0] for r in rows], [r[1:] for r in rows]
    return rows


def matrix(seqs, others, k, same):
    # A sequence against itself is 1 by definition of every kernel.
    return np.array([[1.0 if same and i == j else k(x, y) for j, y in enumerate(others)]
                     for i, x in enumerate(seqs)])


def job_function(job):
    name, _, args = job.partition(":")
    return kernel_function(name, args.split(",") if args else [])


def kernels(path, jobs):
    seqs = read_sequences(path)
    for job in jobs:
        K = matrix(seqs, seqs, job_function(job), True)
        for row in K:
            print(" ".join("%.17g" % v for v in row))
        print("eig %.17g" % np.linalg.eigvalsh((K + K.T) / 2).min())
        print("end")


def precomputed(train, test, job, options):
    su = libsvm()
    y, X = read_sequences(train, True)
    ty, T = read_sequences(test, True)
    k = job_function(job)
    K = matrix(X, X, k, True)
    KT = matrix(T, X, k, False)
    rows = [{0: i + 1, **{j + 1: v for j, v in enumerate(r)}} for i, r in enumerate(K)]
    test_rows = [{0: 0, **{j + 1: v for j, v in enumerate(r)}} for r in KT]
    model = su.svm_train(y, rows, "-q -t 4 " + options)
    labels, _, values = su.svm_predict(ty, test_rows, model, "-q")
    for label, v in zip(labels, values):
        print(int(label), " ".join("%.17g" % d for d in v))


def main():
    command = sys.argv[1]
    if command == "predict":
        predict(sys.argv[2:])
    elif command == "grid":
        grid(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "kernels":
        kernels(sys.argv[2], sys.argv[3:])
    elif command == "precomputed":
        precomputed(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])


main()
