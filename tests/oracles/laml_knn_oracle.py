"""LAML-kNN from its definition: scikit-learn's k-means (Lloyd, started
from the given training instances) splits the training set, numpy ML-kNN
(mlknn_oracle) is trained on each cluster, and a test instance is classified
by the model of its nearest centroid with neighbours from that cluster only.
Prints, per test instance, the predicted label flags.

usage: laml_knn_oracle.py TRAIN TEST K S SEED...
"""
import sys

from sklearn.cluster import KMeans

from ml_data import read, squared_distances
from mlknn_oracle import predict, train


def main():
    X, Y = read(sys.argv[1])
    T, _ = read(sys.argv[2])
    k, s = int(sys.argv[3]), float(sys.argv[4])
    seeds = [int(a) for a in sys.argv[5:]]
    kmeans = KMeans(n_clusters=len(seeds), init=X[seeds], n_init=1, algorithm='lloyd', tol=0,
                    max_iter=1000).fit(X)
    nearest = squared_distances(T, kmeans.cluster_centers_).argmin(1)
    models = {}
    for c in range(len(seeds)):
        members = kmeans.labels_ == c
        models[c] = (X[members], Y[members], train(X[members], Y[members], k, s))
    for t, c in zip(T, nearest):
        Xc, Yc, model = models[c]
        print(' '.join(str(int(b)) for b in predict(model, Xc, Yc, t[None, :], k)[0]))


main()
