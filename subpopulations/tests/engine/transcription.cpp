/*
 * Builds a merge tree over the rows of a matrix and rates the partitions it contains.
 * buildHierarchy repeatedly joins the two closest centroids and records each join;
 * partitionFromMerges undoes the last joins to get p clusters, and silhouetteIndex rates the
 * labels. silhouetteByCount chains the last two for each p. Node ids tie them together: 0 to n-1
 * are the rows, and merge t (from 0) creates node n + t.
 */
#include "transcription.h"

#include "exact_sum.h"

#include <cmath>

namespace subpop::transcription {

namespace {

// The distance list over the rows of W: (d, i, j) for j = 1 ... n-1, i = 0 ... j-1.
struct Pair {
    float d;
    int i;
    int j;
};

// Three rows give the pairs (0,1), (0,2), (1,2). This order decides between equal distances in
// buildHierarchy, so it must not change.
std::vector<Pair> distanceList(const cv::Mat& W) {
    std::vector<Pair> list;
    for (int j = 1; j < W.rows; ++j)
        for (int i = 0; i < j; ++i)
            list.push_back({rowDistance(W.ptr<float>(i), W.ptr<float>(j), W.cols), i, j});
    return list;
}

} // namespace

Hierarchy buildHierarchy(const cv::Mat& X) {
    Hierarchy h;
    const int n = X.rows;
    if (X.cols < 1 || n < 2) {
        // With nothing to merge, both matrices are a single 0 and the merge list stays empty.
        h.nodeSizes = cv::Mat::zeros(1, 1, CV_32F);
        h.mergeLevels = cv::Mat::zeros(1, 1, CV_32F);
        return h;
    }
    cv::Mat W = X.clone();
    std::vector<int> ids(static_cast<size_t>(n));
    for (int s = 0; s < n; ++s)
        ids[static_cast<size_t>(s)] = s;
    h.nodeSizes = cv::Mat::ones(1, 2 * n - 1, CV_32F);
    h.mergeLevels = cv::Mat::zeros(1, n - 1, CV_32F);
    for (int step = 1; step <= n - 1; ++step) {
        const std::vector<Pair> D = distanceList(W);
        Pair best = D[0];
        // The strict comparison keeps the first of equal distances: the smallest j, then the
        // smallest i.
        for (const Pair& p : D)
            if (p.d < best.d)
                best = p;
        const float previous = step == 1 ? 0.0f : h.mergeLevels.at<float>(step - 2);
        // Merging centroids can bring them closer to a third one than the last merge distance. The
        // level is then held at the previous one, so levels never fall: a distance of 1.8 after a
        // level of 2.0 is stored as 2.0.
        h.mergeLevels.at<float>(step - 1) = step == 1 ? best.d : std::max(best.d, previous);
        const int newId = n + step - 1;
        const int a = ids[static_cast<size_t>(best.i)];
        const int b = ids[static_cast<size_t>(best.j)];
        const float sa = h.nodeSizes.at<float>(a);
        const float sb = h.nodeSizes.at<float>(b);
        h.nodeSizes.at<float>(newId) = sa + sb;
        // The larger node comes first, and on equal sizes the one from the later row. Points 0, 1,
        // 3 give {3, 1, 0}, then {4, 3, 2}, as node 3 has size 2.
        h.mergeList.push_back(sb >= sa ? MergeRecord{newId, b, a} : MergeRecord{newId, a, b});
        const float total = sa + sb;
        cv::Mat centroid(1, W.cols, CV_32F);
        // Mean weighted by size. The order of the divisions and products affects the float
        // rounding, and with it later distances.
        for (int k = 0; k < W.cols; ++k)
            centroid.at<float>(k) =
                (sb / total) * W.at<float>(best.j, k) + (sa / total) * W.at<float>(best.i, k);
        // The new centroid becomes row 0 and the others keep their order, which again affects
        // ties. `nextIds` must stay in step with the rows.
        cv::Mat next = centroid;
        std::vector<int> nextIds = {newId};
        for (int r = 0; r < W.rows; ++r)
            if (r != best.i && r != best.j) {
                next.push_back(W.row(r));
                nextIds.push_back(ids[static_cast<size_t>(r)]);
            }
        W = next;
        ids = nextIds;
    }
    return h;
}

// K is the number of objects and p must lie in 2 ... K. Merges K - p and later are undone; their
// children with ids below T are the cluster roots. For merges {3, 1, 0}, {4, 3, 2} with K = 3 and
// p = 2, T is 4, the roots are 3 and 2, and the labels are 0, 0, 1.
std::vector<int> partitionFromMerges(const std::vector<MergeRecord>& merges, int K, int p) {
    const int T = merges[static_cast<size_t>(K - p)].newId;
    std::vector<int> roots;
    for (int t = K - 2; t >= K - p; --t) {
        if (merges[static_cast<size_t>(t)].firstChild < T)
            roots.push_back(merges[static_cast<size_t>(t)].firstChild);
        if (merges[static_cast<size_t>(t)].secondChild < T)
            roots.push_back(merges[static_cast<size_t>(t)].secondChild);
    }
    std::vector<int> labels(static_cast<size_t>(K), -1);
    for (int o = 0; o < K; ++o) {
        int x = o;
        // Climbs from the object towards its root. One pass is enough, because a node is merged
        // only after it was created.
        for (int t = 0; t < K - 1; ++t) {
            const MergeRecord& m = merges[static_cast<size_t>(t)];
            if (m.firstChild != x && m.secondChild != x)
                continue;
            const auto root = std::find(roots.begin(), roots.end(), x);
            if (root != roots.end()) {
                labels[static_cast<size_t>(o)] = static_cast<int>(root - roots.begin());
                break;
            }
            x = m.newId;
        }
    }
    return labels;
}

// `labels` needs one entry per row; the values may be any integers. Fewer than two clusters rate
// 0.
float silhouetteIndex(const cv::Mat& X, const std::vector<int>& labels) {
    const int n = X.rows;
    if (n < 1)
        return 0.0f;
    std::vector<int> distinct;
    std::vector<int> counts;
    for (int label : labels) {
        const auto found = std::find(distinct.begin(), distinct.end(), label);
        if (found == distinct.end()) {
            distinct.push_back(label);
            counts.push_back(1);
        } else {
            ++counts[static_cast<size_t>(found - distinct.begin())];
        }
    }
    if (distinct.size() < 2)
        return 0.0f;
    cv::Mat D(n, n, CV_32F);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            D.at<float>(i, j) =
                i == j ? 0.0f : rowDistance(X.ptr<float>(i), X.ptr<float>(j), X.cols);
    double Dmax = 0.0;
    cv::minMaxLoc(D, nullptr, &Dmax);
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        std::vector<double> meanTo;
        for (int L : distinct) {
            // The exact sum rounds once, so the mean does not depend on the order of the objects.
            ExactSum sum;
            int others = 0;
            for (int j = 0; j < n; ++j)
                if (j != i && labels[static_cast<size_t>(j)] == L) {
                    sum.add(D.at<float>(i, j));
                    ++others;
                }
            meanTo.push_back(others ? sum.value() / others : 0.0);
        }
        // Starts above the largest distance so that the mean to another cluster replaces it.
        double b = static_cast<double>(static_cast<float>(Dmax)) + 1.0;
        const int own = static_cast<int>(
            std::find(distinct.begin(), distinct.end(), labels[static_cast<size_t>(i)]) -
            distinct.begin());
        for (size_t L = 0; L < distinct.size(); ++L)
            if (static_cast<int>(L) != own && meanTo[L] < b)
                b = meanTo[L];
        double s = 0.0;
        // An object alone in its cluster has no a and keeps s = 0.
        if (counts[static_cast<size_t>(own)] > 1) {
            const double a = meanTo[static_cast<size_t>(own)];
            // Nearly equal a and b count as 0, which also avoids 0 / 0 when clusters coincide.
            s = std::fabs(b - a) < 1e-6 ? 0.0 : (b - a) / std::max(a, b);
        }
        total += s;
    }
    return static_cast<float>(total / n);
}

std::vector<float> silhouetteByCount(const cv::Mat& X, const std::vector<MergeRecord>& merges) {
    std::vector<float> ratings;
    // Fewer than two rows give an empty list. At p = K every object is alone, so the last rating
    // is 0.
    for (int p = 2; p <= X.rows; ++p)
        ratings.push_back(transcription::silhouetteIndex(
            X, transcription::partitionFromMerges(merges, X.rows, p)));
    return ratings;
}

} // namespace subpop::transcription
