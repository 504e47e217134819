#!/usr/bin/python3
"""Compares the analyser's clustering with a common peer on the same objects.

The peer is SciPy's centroid linkage followed by scikit-learn's silhouette score of every
partition p = 2 ... K. The script checks that the merge levels agree (the project's levels
are the running maximum of the merge distances, so they are held against the running
maximum of SciPy's), compares the silhouettes and prints the time of each side and their
ratio. Not part of CI; it installs python3-scipy and python3-sklearn with apt-get when they
are missing.

    bench/compare_peer.py [path/to/clustering_bench] [K]

clustering_bench is built with -DKESTRIN_BENCH=ON (default: build-bench/bin/ or build/bin/).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

DEBIAN_PACKAGES = ["python3-numpy", "python3-scipy", "python3-sklearn"]


def ensure_peer():
    try:
        import numpy  # noqa: F401
        import scipy.cluster.hierarchy  # noqa: F401
        import sklearn.metrics  # noqa: F401
    except ImportError:
        print("Installing " + " ".join(DEBIAN_PACKAGES) + " with apt-get")
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True, env=env)
        subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends"]
                       + DEBIAN_PACKAGES, check=True, env=env)


def find_bench(argv):
    if len(argv) > 1:
        return argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for folder in ("build-bench", "build"):
        candidate = os.path.join(root, folder, "bin", "clustering_bench")
        if os.access(candidate, os.X_OK):
            return candidate
    sys.exit("clustering_bench not found; build with -DKESTRIN_BENCH=ON or pass its path")


def run_project(bench, objects):
    with tempfile.TemporaryDirectory() as folder:
        objects_path = os.path.join(folder, "objects.txt")
        result_path = os.path.join(folder, "result.txt")
        with open(objects_path, "w") as f:
            f.write("%d %d\n" % objects.shape)
            for row in objects:
                f.write(" ".join("%.9g" % v for v in row) + "\n")
        subprocess.run([bench, "--cluster", objects_path, result_path], check=True)
        seconds, merges, levels, ratings = 0.0, [], [], []
        with open(result_path) as f:
            for line in f:
                word, *rest = line.split()
                if word == "seconds":
                    seconds = float(rest[0])
                elif word == "merge":
                    merges.append(tuple(int(v) for v in rest[:3]))
                    levels.append(float(rest[3]))
                elif word == "silhouette":
                    ratings.append(float(rest[0]))
        return seconds, merges, levels, ratings


def partitions(Z, K):
    """Labels of every partition p = K ... 2, replaying the merges of the linkage Z."""
    import numpy as np
    cluster_of_node = {i: i for i in range(K)}
    labels = np.arange(K)
    yield K, labels.copy()
    for t in range(K - 2):
        a, b = int(Z[t, 0]), int(Z[t, 1])
        keep, drop = cluster_of_node[a], cluster_of_node[b]
        labels[labels == drop] = keep
        cluster_of_node[K + t] = keep
        yield K - t - 1, labels.copy()


def run_peer(objects):
    import numpy as np
    from scipy.cluster.hierarchy import linkage
    from sklearn.metrics import silhouette_score
    K = objects.shape[0]
    start = time.perf_counter()
    Z = linkage(objects.astype(np.float64), method="centroid")
    ratings = {}
    for p, labels in partitions(Z, K):
        # scikit-learn rates 2 ... K-1 clusters; K singletons rate 0 by definition.
        ratings[p] = silhouette_score(objects, labels) if p < K else 0.0
    seconds = time.perf_counter() - start
    return seconds, Z, [ratings[p] for p in range(2, K + 1)]


def compare(bench, K, m, seed):
    import numpy as np
    objects = np.random.default_rng(seed).random((K, m)).astype(np.float32)
    project_seconds, merges, levels, project_ratings = run_project(bench, objects)
    peer_seconds, Z, peer_ratings = run_peer(objects)

    peer_levels = np.maximum.accumulate(Z[:, 2])
    level_error = np.max(np.abs(np.array(levels) - peer_levels) / np.maximum(peer_levels, 1e-12))
    same_pairs = sum(1 for t, merge in enumerate(merges)
                     if {merge[1], merge[2]} == {int(Z[t, 0]), int(Z[t, 1])})
    rating_error = np.max(np.abs(np.array(project_ratings) - np.array(peer_ratings)))
    levels_agree = len(levels) == K - 1 and level_error < 1e-4
    print("K = %d, %d parameters: merge levels %s (largest relative difference %.2e), "
          "%d of %d merges join the same pair, silhouettes differ by at most %.2e"
          % (K, m, "agree" if levels_agree else "DIFFER", level_error, same_pairs, K - 1,
             rating_error))
    print("  project %.4f s, peer %.4f s, project %.1f times faster"
          % (project_seconds, peer_seconds, peer_seconds / project_seconds))
    return levels_agree


def main(argv):
    ensure_peer()
    bench = find_bench(argv)
    K = int(argv[2]) if len(argv) > 2 else 500
    ok = all([compare(bench, K, 2, 1), compare(bench, K, 8, 2)])
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main(sys.argv)
