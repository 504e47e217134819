#include "silhouette.h"

#include "exact_sum.h"

#include <cmath>
#include <limits>

namespace subpop {

namespace {

// s(i) from a, the mean distance to the rest of its own cluster, and b, the smallest mean
// distance to another cluster.
double objectSilhouette(double a, double b) {
    if (std::fabs(b - a) < 1e-6)
        return 0.0;
    return (b - a) / std::max(a, b);
}

float largestEntry(const cv::Mat& distances) {
    double largest = 0.0;
    cv::minMaxLoc(distances, nullptr, &largest);
    return static_cast<float>(largest);
}

// Ratings of the partitions of a hierarchy from the most clusters to the fewest. For every
// object i and current cluster s it keeps the exact sum of the distances from i to the
// members of s, so that a merge only adds two sums; b(i) is kept with the cluster giving
// it and searched again only when that cluster merges.
class PartitionRater {
    static constexpr double kGone = std::numeric_limits<double>::infinity();

public:
    explicit PartitionRater(const cv::Mat& distances)
        : n_(distances.rows), bound_(static_cast<double>(largestEntry(distances)) + 1.0),
          sums_(static_cast<size_t>(n_) * static_cast<size_t>(n_)),
          totals_(static_cast<size_t>(n_) * static_cast<size_t>(n_)),
          means_(static_cast<size_t>(n_) * static_cast<size_t>(n_)),
          sizes_(static_cast<size_t>(n_), 1), clusterOf_(static_cast<size_t>(n_)),
          slotOf_(static_cast<size_t>(2 * n_), -1), nearest_(static_cast<size_t>(n_), -1),
          b_(static_cast<size_t>(n_), 0.0) {
        for (int s = 0; s < n_; ++s) {
            slotOf_[static_cast<size_t>(s)] = s;
            clusterOf_[static_cast<size_t>(s)] = s;
            for (int i = 0; i < n_; ++i) {
                const float distance = distances.at<float>(i, s);
                sum(s, i).add(distance);
                // The exact sum of one distance is that distance (+ 0.0 turns -0 into 0).
                total(s, i) = static_cast<double>(distance) + 0.0;
                mean(s, i) = total(s, i);
            }
        }
        for (int i = 0; i < n_; ++i)
            searchB(i);
    }

    float rating() const {
        double sumOfS = 0.0;
        for (int i = 0; i < n_; ++i) {
            const int own = clusterOf_[static_cast<size_t>(i)];
            const int size = sizes_[static_cast<size_t>(own)];
            if (size > 1)
                sumOfS += objectSilhouette(total(own, i) / (size - 1),
                                           std::min(bound_, b_[static_cast<size_t>(i)]));
        }
        return static_cast<float>(sumOfS / n_);
    }

    void apply(const MergeRecord& merge) {
        const int kept = slotOf_[static_cast<size_t>(merge.firstChild)];
        const int gone = slotOf_[static_cast<size_t>(merge.secondChild)];
        if (kept < 0 || gone < 0 || kept == gone)
            return;
        slotOf_[static_cast<size_t>(merge.newId)] = kept;
        sizes_[static_cast<size_t>(kept)] += sizes_[static_cast<size_t>(gone)];
        const int size = sizes_[static_cast<size_t>(kept)];
        for (int i = 0; i < n_; ++i) {
            sum(kept, i).add(sum(gone, i));
            total(kept, i) = sum(kept, i).value();
            mean(kept, i) = total(kept, i) / size;
            mean(gone, i) = kGone;
            if (clusterOf_[static_cast<size_t>(i)] == gone)
                clusterOf_[static_cast<size_t>(i)] = kept;
        }
        for (int i = 0; i < n_; ++i) {
            const int nearest = nearest_[static_cast<size_t>(i)];
            if (nearest == kept || nearest == gone)
                searchB(i);
            else if (clusterOf_[static_cast<size_t>(i)] != kept &&
                     mean(kept, i) < b_[static_cast<size_t>(i)]) {
                nearest_[static_cast<size_t>(i)] = kept;
                b_[static_cast<size_t>(i)] = mean(kept, i);
            }
        }
    }

private:
    ExactSum& sum(int s, int i) { return sums_[static_cast<size_t>(s) * n_ + i]; }
    const ExactSum& sum(int s, int i) const { return sums_[static_cast<size_t>(s) * n_ + i]; }
    double& total(int s, int i) { return totals_[static_cast<size_t>(s) * n_ + i]; }
    double total(int s, int i) const { return totals_[static_cast<size_t>(s) * n_ + i]; }
    double& mean(int s, int i) { return means_[static_cast<size_t>(i) * n_ + s]; }

    // The smallest mean distance from i to a cluster other than its own; merged-away slots
    // hold kGone and never win.
    void searchB(int i) {
        const int own = clusterOf_[static_cast<size_t>(i)];
        const double* means = &mean(0, i);
        int nearest = -1;
        double b = kGone;
        for (int s = 0; s < n_; ++s)
            if (s != own && means[s] < b) {
                nearest = s;
                b = means[s];
            }
        nearest_[static_cast<size_t>(i)] = nearest;
        b_[static_cast<size_t>(i)] = nearest < 0 ? bound_ : b;
    }

    int n_;
    double bound_;               // Dmax + 1, the start of the search for b
    std::vector<ExactSum> sums_; // [cluster slot][object]
    std::vector<double> totals_; // sums_ rounded to double
    std::vector<double> means_;  // [object][cluster slot]: sums_ / cluster size
    std::vector<int> sizes_;
    std::vector<int> clusterOf_; // slot of each object's cluster
    std::vector<int> slotOf_;    // slot of each node id, -1 once merged away
    std::vector<int> nearest_;   // slot giving b of each object
    std::vector<double> b_;
};

} // namespace

float silhouetteIndex(const cv::Mat& input, const std::vector<int>& labels) {
    const int n = input.rows;
    if (n < 1 || static_cast<int>(labels.size()) != n)
        return 0.0f;
    // Distinct labels in the order of their first appearance, with their sizes.
    std::vector<int> distinct;
    std::vector<int> sizes;
    std::vector<int> group(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        size_t g = 0;
        while (g < distinct.size() && distinct[g] != labels[static_cast<size_t>(i)])
            ++g;
        if (g == distinct.size()) {
            distinct.push_back(labels[static_cast<size_t>(i)]);
            sizes.push_back(0);
        }
        ++sizes[g];
        group[static_cast<size_t>(i)] = static_cast<int>(g);
    }
    if (distinct.size() < 2)
        return 0.0f;
    const cv::Mat D = distanceMatrix(input);
    const double bound = static_cast<double>(largestEntry(D)) + 1.0;
    double total = 0.0;
    std::vector<ExactSum> sums(distinct.size());
    for (int i = 0; i < n; ++i) {
        std::fill(sums.begin(), sums.end(), ExactSum());
        for (int j = 0; j < n; ++j)
            if (j != i)
                sums[static_cast<size_t>(group[static_cast<size_t>(j)])].add(D.at<float>(i, j));
        const size_t own = static_cast<size_t>(group[static_cast<size_t>(i)]);
        double b = bound;
        for (size_t g = 0; g < distinct.size(); ++g) {
            const double mean = sums[g].value() / sizes[g];
            if (g != own && mean < b)
                b = mean;
        }
        if (sizes[own] > 1)
            total += objectSilhouette(sums[own].value() / (sizes[own] - 1), b);
    }
    return static_cast<float>(total / n);
}

std::vector<float> silhouetteOfEveryPartition(const cv::Mat& distances,
                                              const std::vector<MergeRecord>& mergeList) {
    const int K = distances.rows;
    if (K < 2 || distances.cols != K || static_cast<int>(mergeList.size()) != K - 1)
        return {};
    std::vector<float> byCount(static_cast<size_t>(K - 1), 0.0f);
    PartitionRater rater(distances);
    // The partition into p clusters is the one left after the first K - p merges.
    for (int p = K; p >= 2; --p) {
        byCount[static_cast<size_t>(p - 2)] = rater.rating();
        if (p > 2)
            rater.apply(mergeList[static_cast<size_t>(K - p)]);
    }
    return byCount;
}

} // namespace subpop
