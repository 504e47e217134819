#!/usr/bin/Rscript
# The analyser's hierarchy and silhouette sweep done by R: fastcluster's centroid linkage
# on squared Euclidean distances, then cluster::silhouette of every partition 2 ... K-1.
# Reads one motility data file (a count, then rows of a label and eight values), divides
# each column by its maximum as the analyser does, and prints the time of the work alone.
# Not part of CI; needs the Debian packages r-base-core, r-cran-fastcluster, r-cran-cluster.
#
#   Rscript bench/compare_peer.R cells.dat
# Whole-process comparison with kestrin-subpop on the same cells and all parameters:
#   /usr/bin/time Rscript bench/compare_peer.R cells.dat
#   /usr/bin/time build-release/bin/kestrin-subpop -p all -o out -r cells.dat
suppressPackageStartupMessages({
    library(fastcluster)
    library(cluster)
})
path <- commandArgs(trailingOnly = TRUE)[1]
words <- scan(path, what = character(), quiet = TRUE)
n <- as.integer(words[1])
values <- matrix(as.numeric(words[2:(1 + 9 * n)]), ncol = 9, byrow = TRUE)[, 2:9]
start <- proc.time()[["elapsed"]]
objects <- sweep(values, 2, pmax(apply(values, 2, max), .Machine$double.xmin), "/")
distances <- dist(objects)
tree <- fastcluster::hclust(distances^2, method = "centroid")
ratings <- numeric(0)
for (k in 2:(n - 1)) {
    s <- silhouette(cutree(tree, k), distances)
    ratings[k - 1] <- mean(s[, "sil_width"])
}
seconds <- proc.time()[["elapsed"]] - start
cat(sprintf("K = %d: hierarchy and %d silhouettes in %.4f s; best %d clusters (%.4f)\n", n,
            length(ratings), seconds, which.max(ratings) + 1, max(ratings)))
