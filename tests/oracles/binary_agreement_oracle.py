"""Cohen's kappa and Matthews' correlation of two-class confusion counts.

Reads lines "TP TN FP FN", expands them into label vectors and prints
"kappa mcc" per line, both from scikit-learn (the single-label oracle's
measures)."""
import sys

from single_label_oracle import measures

for line in sys.stdin:
    if not line.strip():
        continue
    tp, tn, fp, fn = (int(v) for v in line.split())
    truth = [1] * tp + [0] * tn + [0] * fp + [1] * fn
    guess = [1] * tp + [0] * tn + [1] * fp + [0] * fn
    out = measures(truth, guess, 2)
    print("%.17g %.17g" % (out["kappa"], out["mcc"]))
