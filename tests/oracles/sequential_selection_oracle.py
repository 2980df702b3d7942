"""Greedy sequential instance selection for a k-NN classifier, written
plainly: forward (from the best instance of every class) or backward (from
all), every step taking the first instance whose addition or removal gets
most instances right (k-NN over the selected instances, a selected query
counting itself first, ties of votes to the lowest class), stopping after
three iterations whose running average of 0.5 accuracy + 0.5 reduction did
not rise, and keeping the selection of the best such figure.

Reads "n d" and n rows of d values and a class (the oracle set format) from
the file named first; then "forward|backward k" from the arguments.
Prints the indices of the kept instances.
"""
import sys

import numpy as np


def main():
    path, direction, k = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(path) as f:
        n, d = (int(t) for t in f.readline().split())
        rows = [f.readline().split() for _ in range(n)]
    x = np.array([[float(v) for v in r[:d]] for r in rows])
    y = [int(r[d]) for r in rows]
    classes = max(y) + 1
    dist = np.sqrt(((x[:, None, :] - x[None, :, :]) ** 2).sum(axis=2))
    order = [list(np.argsort(dist[q], kind="stable")) for q in range(n)]

    def predict(sel, q):
        votes = [0] * classes
        filled = 0
        if sel[q]:
            votes[y[q]] += 1
            filled = 1
        for j in order[q]:
            if filled >= k:
                break
            if j != q and sel[j]:
                votes[y[j]] += 1
                filled += 1
        if filled == 0:
            return -1
        return max(range(classes), key=lambda c: (votes[c], -c))

    def right(sel):
        return sum(predict(sel, q) == y[q] for q in range(n))

    forward = direction == "forward"
    if forward:
        chosen = []
        for c in range(classes):
            base = [y[i] != c for i in range(n)]
            best, winner = -1, -1
            for i in range(n):
                if y[i] != c:
                    continue
                base[i] = True
                score = right(base)
                base[i] = False
                if score > best:
                    best, winner = score, i
            chosen.append(winner)
        sel = [False] * n
        for i in chosen:
            sel[i] = True
    else:
        sel = [True] * n

    chances, previous, average = 3, 0.0, 0.0
    best_p, best_sel = -1.0, list(sel)
    r = 0
    while True:
        before = list(sel)
        if (forward and sum(sel) < n) or (not forward and sum(sel) >= 2):
            # Forward adds, backward drops, the instance whose change scores
            # best; ties go to the lower index.
            best, winner = -1, -1
            for i in range(n):
                if sel[i] == forward:
                    continue
                sel[i] = forward
                score = right(sel)
                sel[i] = not forward
                if score > best:
                    best, winner = score, i
            sel[winner] = forward
        count = sum(sel)
        accuracy = float(right(sel)) / n
        reduction = 1 - float(count) / n
        p = accuracy * 0.5 + reduction * 0.5
        average = (p + r * average) / (r + 1)
        rise = average - previous
        if (rise <= 1e-6) if forward else (rise < 1e-6):
            chances -= 1
        previous = average
        if p > best_p:
            best_p, best_sel = p, list(sel)
        go_on = (2 <= count < n and chances >= 1) or (count < k and sel != before)
        if not go_on:
            break
        r += 1
    print(" ".join(str(i) for i in range(n) if best_sel[i]))


main()
