#!/usr/bin/python3
"""Independent values for the single-label learners, from scikit-learn.

Set files: a line "n d", then n lines of d values and the class.

  knn TRAIN TEST K...     per k: "k gap p_1 ... p_m", the predictions of
                          KNeighborsClassifier(algorithm="brute") and the
                          smallest relative gap between the k-th and the
                          (k+1)-th nearest squared distance (0: a tie, where
                          the choice of neighbour is not defined alike)
  cv TRAIN FOLDS MINK MAXK
                          per k: "k accuracy kappa" of cross-validation over
                          the folds of FOLDS (a line "fold rank" per
                          instance): each fold is validated by the instances
                          of the other folds, taken in the order of their rank
  measures CASES          per case (a line "c", a line of true classes and a
                          line of predicted ones): one "name value" line per
                          multi-class measure, then an empty line
  elm SET WEIGHTS H A B   output weights of an extreme learning machine with
                          the given input weights (one row per hidden node,
                          the bias last) and transfer function H (0 logistic,
                          1 tanh, 2 sine, 3 linear): pinv(H) @ T, T holding
                          +1 for an instance's class and -1 elsewhere; one
                          row per class
  nbc CASES               per line "TRAIN TEST C..." of CASES,
                          CategoricalNB(alpha=1, min_categories=C...) on
                          interval numbers: per test instance its prediction
                          and the class probabilities, then a line "end"
  auprc SCORES            per pair of lines of positive and negative scores:
                          the precision-recall area of the toolkit's curve,
                          transcribed in numpy, and average_precision_score
  areas SCORES            per pair of lines of positive and negative scores:
                          roc_auc_score and average_precision_score
"""
import sys

import numpy as np

# scikit-learn is imported by the commands that use it: it takes a second.


def read_set(path):
    with open(path) as f:
        n, d = (int(t) for t in f.readline().split())
        rows = np.array([f.readline().split() for _ in range(n)], dtype=float).reshape(n, d + 1)
    return rows[:, :d], rows[:, d].astype(int)


def knn(train, test, ks):
    from sklearn.neighbors import KNeighborsClassifier
    X, y = read_set(train)
    T, _ = read_set(test)
    D = np.sort(((T[:, None, :] - X[None, :, :]) ** 2).sum(2), axis=1)
    for k in ks:
        gap = np.min((D[:, k] - D[:, k - 1]) / D[:, k]) if k < len(X) else 1.0
        predicted = KNeighborsClassifier(n_neighbors=k, algorithm="brute").fit(X, y).predict(T)
        print(k, "%.17g" % gap, " ".join(str(p) for p in predicted))


def read_folds(path):
    """The fold of each instance and the instances in the order of their rank."""
    rows = np.loadtxt(path, dtype=int, ndmin=2)
    return rows[:, 0], np.argsort(rows[:, 1])


def cv(train, folds_path, min_k, max_k):
    from sklearn import metrics
    from sklearn.neighbors import KNeighborsClassifier
    X, y = read_set(train)
    fold, order = read_folds(folds_path)
    for k in range(min_k, max_k + 1):
        truth, predicted = [], []
        for f in range(fold.max() + 1):
            valid, rest = fold == f, order[fold[order] != f]
            model = KNeighborsClassifier(n_neighbors=min(k, len(rest)), algorithm="brute")
            model.fit(X[rest], y[rest])
            truth.extend(y[valid])
            predicted.extend(model.predict(X[valid]))
        print(k, "%.17g" % metrics.accuracy_score(truth, predicted),
              "%.17g" % metrics.cohen_kappa_score(truth, predicted))


def measures(y, p, c):
    """The multi-class measures of true classes y and predictions p over
    classes 0..c-1, by name."""
    from sklearn import metrics
    labels = list(range(c))
    z = dict(labels=labels, zero_division=0)
    out = {}
    out["accuracy"] = metrics.accuracy_score(y, p)
    for average in ("micro", "macro"):
        out["precision_" + average] = metrics.precision_score(y, p, average=average, **z)
        out["recall_" + average] = metrics.recall_score(y, p, average=average, **z)
    out["f1_micro"] = metrics.f1_score(y, p, average="micro", **z)
    # The toolkit's macro F1 is the harmonic mean of macro precision and recall.
    P, R = out["precision_macro"], out["recall_macro"]
    out["f1_macro"] = 2 * P * R / (P + R) if P + R > 0 else 0.0
    per_class = metrics.multilabel_confusion_matrix(y, p, labels=labels)  # [[tn, fp], [fn, tp]]
    n = len(y)
    out["average_accuracy"] = np.mean([(m[1, 1] + m[0, 0]) / n for m in per_class])
    out["error_rate"] = np.mean([(m[0, 1] + m[1, 0]) / n for m in per_class])
    recalls = metrics.recall_score(y, p, average=None, **z)
    present = [recalls[i] for i in labels if i in set(y)]
    out["recall_macro_gmean"] = np.prod(present) ** (1.0 / c)
    out["kappa"] = metrics.cohen_kappa_score(y, p, labels=labels)
    out["mcc"] = metrics.matthews_corrcoef(y, p)
    return out


def transfer(h, net, a, b):
    if h == 0:
        return np.where(net < -45, 0.0, np.where(net > 45, a, a / (1 + np.exp(-b * net))))
    if h == 1:
        return np.where(net < -45, -a, np.where(net > 45, a, a * np.tanh(b * net)))
    if h == 2:
        return a * np.sin(b * net)
    return net


def elm(path, weights, h, a, b):
    X, y = read_set(path)
    W = np.loadtxt(weights, ndmin=2)
    H = transfer(h, X @ W[:, :-1].T + W[:, -1], a, b)
    T = -np.ones((len(y), y.max() + 1))
    T[np.arange(len(y)), y] = 1
    for row in (np.linalg.pinv(H) @ T).T:
        print(" ".join("%.17g" % v for v in row))


def nbc(cases):
    from sklearn.naive_bayes import CategoricalNB
    with open(cases) as f:
        for line in f:
            train, test, *categories = line.split()
            X, y = read_set(train)
            Z, _ = read_set(test)
            model = CategoricalNB(alpha=1, min_categories=np.array(categories, dtype=int))
            model.fit(X.astype(int), y)
            Z = Z.astype(int)
            for p, row in zip(model.predict(Z), model.predict_proba(Z)):
                print(p, " ".join("%.17g" % v for v in row))
            print("end")


def integrate(xs, ys):
    """Extended trapezoidal rule on the linear interpolation, refined until
    two estimates after the sixth differ by less than 1e-5 of the last."""
    a, b = xs[0], xs[-1]
    f = lambda x: np.interp(x, xs, ys)
    s = previous = 0.0
    for j in range(1, 25):
        if j == 1:
            s = 0.5 * (b - a) * (f(a) + f(b))
        else:
            added = 1 << (j - 2)
            width = (b - a) / added
            s = 0.5 * (s + (b - a) * sum(f(a + (t + 0.5) * width) for t in range(added)) / added)
        if j > 5 and (abs(s - previous) < 1e-5 * abs(previous) or (s == 0 and previous == 0)):
            return s
        previous = s
    return s


def auprc_case(pos, neg):
    from sklearn import metrics
    pos, neg = np.sort(pos), np.sort(neg)
    P = len(pos)
    th = sorted(set(pos), reverse=True)
    j = len(th)
    th.append(pos[0] - 0.001)
    TP = [int(np.sum(pos > t)) for t in th]
    FP = [int(np.sum(neg > t)) for t in th]
    area = 0.0
    if j >= 2 and P >= 2:
        rec = [0.0]
        if len(neg) == 0 or pos[-1] > neg[-1]:
            pre = [1.0]
        elif pos[-1] < neg[-1]:
            pre = [0.0]
        else:  # the precision of the group that shares the highest score
            pre = [TP[1] / (TP[1] + np.sum(neg == neg[-1]))]
        for l in range(1, j):
            if l > 1:
                rec.append(TP[l] / P)
                pre.append(TP[l] / (TP[l] + FP[l]))
            s = (FP[l + 1] - FP[l]) / (TP[l + 1] - TP[l])
            for x in range(TP[l] + 1, TP[l + 1]):
                rec.append(x / P)
                pre.append(x / (x + FP[l] + s * (x - TP[l])))
        rec.append(1.0)
        pre.append(P / (P + FP[j]))
        area = integrate(np.array(rec), np.array(pre))
    y = np.r_[np.ones(P), np.zeros(len(neg))]
    print("%.17g %.17g" % (area, metrics.average_precision_score(y, np.r_[pos, neg])))


def auprc(path):
    with open(path) as f:
        lines = f.read().split("\n")
    for i in range(0, len(lines) - 1, 2):
        auprc_case(np.array(lines[i].split(), dtype=float),
                   np.array(lines[i + 1].split(), dtype=float))


def areas(path):
    from sklearn import metrics
    with open(path) as f:
        lines = f.read().split("\n")
    for i in range(0, len(lines) - 1, 2):
        pos = np.array(lines[i].split(), dtype=float)
        neg = np.array(lines[i + 1].split(), dtype=float)
        y, s = np.r_[np.ones(len(pos)), np.zeros(len(neg))], np.r_[pos, neg]
        print("%.17g %.17g" % (metrics.roc_auc_score(y, s), metrics.average_precision_score(y, s)))


def main():
    command = sys.argv[1]
    if command == "knn":
        knn(sys.argv[2], sys.argv[3], [int(k) for k in sys.argv[4:]])
    elif command == "cv":
        cv(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    elif command == "elm":
        elm(sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6]))
    elif command == "nbc":
        nbc(sys.argv[2])
    elif command == "auprc":
        auprc(sys.argv[2])
    elif command == "areas":
        areas(sys.argv[2])
    else:
        with open(sys.argv[2]) as f:
            lines = [line.split() for line in f if line.strip()]
        for i in range(0, len(lines), 3):
            c = int(lines[i][0])
            out = measures([int(t) for t in lines[i + 1]], [int(t) for t in lines[i + 2]], c)
            for name, value in out.items():
                print("%s %.17g" % (name, value))
            print()


if __name__ == "__main__":
    main()
