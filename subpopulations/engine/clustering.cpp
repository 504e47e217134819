/*
 * Groups objects by repeatedly joining the two clusters whose centroids lie closest, then cuts the
 * resulting tree into a partition. runClustering takes the checked columns, builds the hierarchy,
 * counts the merges below the cut, labels objects and then cells, and finally derives the
 * statistics, which read those labels. CutClusterCounts goes through the same column choice,
 * hierarchy and cut functions but stops at the number of clusters, so both agree for equal inputs.
 * One distance matrix serves the hierarchy and the silhouettes, so the agglomeration works on its
 * own copy.
 */
#include "clustering.h"

#include "silhouette.h"

#include <limits>

namespace subpop {

namespace {

// The empty merge list is what marks this case: the 1 x 1 zero in mergeLevels is a placeholder,
// not the level of a merge, so readers test the list first.
Hierarchy noMerge() {
    Hierarchy hierarchy;
    hierarchy.nodeSizes = cv::Mat::zeros(1, 1, CV_32F);
    hierarchy.mergeLevels = cv::Mat::zeros(1, 1, CV_32F);
    return hierarchy;
}

// The current clusters of the agglomeration. Cluster s lives in slot s; a merge puts the
// new cluster in the slot of its earlier child and frees the other. `order` ranks the
// clusters as rows of the list of current clusters: a new cluster goes first, the others
// keep their order.
//
// Each cluster x keeps its nearest earlier cluster (smallest distance, then the earliest),
// so that the pair taken is the first smallest in the order of the pairwise distance list
// (by the later row, then the earlier row) without scanning every pair.
class Agglomeration {
public:
    // Clones the objects because merge() overwrites centroid rows in place. The distances are
    // overwritten too, so the caller must hand over a matrix it does not share.
    Agglomeration(const cv::Mat& objects, cv::Mat distances)
        : n_(objects.rows), m_(objects.cols), centroids_(objects.clone()),
          distances_(std::move(distances)), ids_(static_cast<size_t>(n_)),
          order_(static_cast<size_t>(n_)), active_(static_cast<size_t>(n_), true),
          nearest_(static_cast<size_t>(n_), -1), nearestDistance_(static_cast<size_t>(n_), kNone) {
        for (int s = 0; s < n_; ++s) {
            ids_[s] = s;
            order_[s] = s;
        }
        // Needs a loop of its own: the search compares order_ across all slots, so every rank must
        // be set first. Slot 0 has nothing before it and keeps -1.
        for (int s = 0; s < n_; ++s)
            findNearestEarlier(s);
    }

    Hierarchy run() {
        Hierarchy hierarchy;
        // Nodes 0 to n-1 are the objects, each of size 1; the n-1 merges add nodes n to 2n-2. With
        // 4 objects the merges create nodes 4, 5 and 6.
        hierarchy.nodeSizes = cv::Mat::ones(1, 2 * n_ - 1, CV_32F);
        hierarchy.mergeLevels = cv::Mat::zeros(1, n_ - 1, CV_32F);
        float previousLevel = 0.0f;
        for (int step = 1; step <= n_ - 1; ++step) {
            const int later = closestPair();
            const int earlier = nearest_[later];
            const float d = nearestDistance_[later];
            // level(1) = d;  level(t) = max(d, level(t - 1))
            const float level = step == 1 ? d : std::max(d, previousLevel);
            // Joining two clusters can bring their centroid nearer to a third, so raw distances
            // may fall from one merge to the next. Distances 5 then 4 are stored as levels 5 and
            // 5; clustersAtCut stops at the first level that reaches the cut and relies on this
            // order.
            hierarchy.mergeLevels.at<float>(step - 1) = level;
            previousLevel = level;

            const int newId = n_ + step - 1;
            const int a = ids_[earlier];
            const int b = ids_[later];
            const float sa = hierarchy.nodeSizes.at<float>(a);
            const float sb = hierarchy.nodeSizes.at<float>(b);
            hierarchy.nodeSizes.at<float>(newId) = sa + sb;
            // The larger child is listed first, and on equal sizes the later cluster.
            // partitionFromMerges numbers clusters in this child order, so changing it renumbers
            // them.
            hierarchy.mergeList.push_back(sb >= sa ? MergeRecord{newId, b, a}
                                                   : MergeRecord{newId, a, b});
            merge(earlier, later, newId, sa, sb, step);
        }
        return hierarchy;
    }

private:
    static constexpr float kNone = std::numeric_limits<float>::infinity();

    float distance(int s, int t) const { return distances_.at<float>(s, t); }

    // The later cluster of the first smallest pair.
    int closestPair() const {
        // While two clusters remain, the one ranked later has a nearest earlier one, so run() does
        // get a valid slot. Equal distances go to the lower rank, never to the lower slot number,
        // since slots are reused.
        int best = -1;
        for (int s = 0; s < n_; ++s) {
            if (!active_[s] || nearest_[s] < 0)
                continue;
            if (best < 0 || nearestDistance_[s] < nearestDistance_[best] ||
                (nearestDistance_[s] == nearestDistance_[best] && order_[s] < order_[best]))
                best = s;
        }
        return best;
    }

    // Rescans all active slots ranked before s. The first candidate is accepted whatever its
    // distance, so nearest_ stays -1 only when no cluster precedes s.
    void findNearestEarlier(int s) {
        nearest_[s] = -1;
        nearestDistance_[s] = kNone;
        for (int t = 0; t < n_; ++t) {
            if (!active_[t] || order_[t] >= order_[s])
                continue;
            const float d = distance(s, t);
            if (nearest_[s] < 0 || d < nearestDistance_[s] ||
                (d == nearestDistance_[s] && order_[t] < order_[nearest_[s]])) {
                nearest_[s] = t;
                nearestDistance_[s] = d;
            }
        }
    }

    // The new centroid (sb / (sa + sb)) W[j] + (sa / (sa + sb)) W[i] replaces cluster i.
    void merge(int earlier, int later, int newId, float sa, float sb, int step) {
        // Weights by size give the mean of all objects under the new node: with sa = 1 and sb = 3
        // the later centroid counts 0.75 and the earlier 0.25.
        const float total = sa + sb;
        const float wb = sb / total;
        const float wa = sa / total;
        float* target = centroids_.ptr<float>(earlier);
        const float* other = centroids_.ptr<float>(later);
        for (int k = 0; k < m_; ++k)
            target[k] = wb * other[k] + wa * target[k];
        // Must precede the loops below, or the absorbed cluster would still be offered as a
        // neighbour.
        active_[later] = false;
        ids_[earlier] = newId;
        // Steps count from 1, so ranks -1, -2, ... each fall before all existing ones and stay
        // unique. Being first, the new cluster has no earlier neighbour.
        order_[earlier] = -step;
        nearest_[earlier] = -1;
        nearestDistance_[earlier] = kNone;

        for (int t = 0; t < n_; ++t) {
            if (!active_[t] || t == earlier)
                continue;
            const float d = rowDistance(target, centroids_.ptr<float>(t), m_);
            // Both halves are written because distance(s, t) is read with s the later in rank, and
            // after merges that may be either the higher or the lower slot.
            distances_.at<float>(earlier, t) = d;
            distances_.at<float>(t, earlier) = d;
        }
        // Runs only after all new distances are stored, since the rescan reads them. A cluster
        // whose neighbour was merged away needs the full rescan; for the others the new cluster is
        // the only new candidate, so one comparison is enough.
        for (int t = 0; t < n_; ++t) {
            if (!active_[t] || t == earlier)
                continue;
            if (nearest_[t] == earlier || nearest_[t] == later)
                findNearestEarlier(t);
            else if (distance(t, earlier) <= nearestDistance_[t]) {
                // The new cluster stands first, so it wins a tie.
                nearest_[t] = earlier;
                nearestDistance_[t] = distance(t, earlier);
            }
        }
    }

    int n_;
    int m_;
    cv::Mat centroids_;
    cv::Mat distances_;
    // Node number of the cluster in each slot, as used in the merge records; nearest_ holds slots
    // instead.
    std::vector<int> ids_;
    std::vector<int> order_;
    std::vector<bool> active_;
    std::vector<int> nearest_;
    std::vector<float> nearestDistance_;
};

Hierarchy buildHierarchyFrom(const cv::Mat& X, const cv::Mat& distances) {
    if (X.cols < 1 || X.rows < 2)
        return noMerge();
    // Copying a cv::Mat shares its data, so without the clone the merges would change the
    // distances that runClustering later passes to the silhouettes.
    return Agglomeration(X, distances.clone()).run();
}

cv::Mat selectColumns(const cv::Mat& matrix, const std::vector<int>& columns) {
    // A matrix without the full set of parameter columns, such as a default one, yields zero rows,
    // which callers see as no objects.
    if (matrix.cols != kParameterCount)
        return cv::Mat(0, static_cast<int>(columns.size()), CV_32F);
    cv::Mat selected(matrix.rows, static_cast<int>(columns.size()), CV_32F);
    for (size_t q = 0; q < columns.size(); ++q)
        matrix.col(columns[q]).copyTo(selected.col(static_cast<int>(q)));
    return selected;
}

// Merges are applied while their level lies strictly below the cut.
int clustersAtCut(const Hierarchy& hierarchy, int objectCount, double cutLevel) {
    int c = objectCount;
    for (size_t t = 0; t < hierarchy.mergeList.size(); ++t) {
        // With 4 objects and levels 1, 2 and 5, a cut at 2 applies only the first merge and leaves
        // 3 clusters. A cut equal to the top level leaves the last merge undone, so at least 2
        // remain.
        if (cutLevel <= hierarchy.mergeLevels.at<float>(static_cast<int>(t)))
            break;
        --c;
    }
    return c;
}

// Expects the counts, selectedValues and cellLabel to be set already; cell indices double as rows
// of selectedValues.
void computeStatistics(ClusteringResult& r) {
    const int c = r.clusterCount;
    const int m = r.selectedCount;
    r.clusterMean = cv::Mat::zeros(c, m, CV_32F);
    r.clusterStdDev = cv::Mat::zeros(c, m, CV_32F);
    r.clusterMin = cv::Mat::zeros(c, m, CV_32F);
    r.clusterMax = cv::Mat::zeros(c, m, CV_32F);
    r.clusterMembers.assign(static_cast<size_t>(c), {});
    for (size_t i = 0; i < r.cellLabel.size(); ++i) {
        const int label = r.cellLabel[i];
        if (label >= 0 && label < c)
            r.clusterMembers[static_cast<size_t>(label)].push_back(static_cast<int>(i));
    }
    r.clusterSize.clear();
    for (int j = 0; j < c; ++j) {
        const std::vector<int>& members = r.clusterMembers[static_cast<size_t>(j)];
        r.clusterSize.push_back(static_cast<int>(members.size()));
        // An empty cluster keeps its size 0 and zero rows in the four matrices.
        if (members.empty())
            continue;
        cv::Mat rows(static_cast<int>(members.size()), m, CV_32F);
        for (size_t k = 0; k < members.size(); ++k)
            r.selectedValues.row(members[k]).copyTo(rows.row(static_cast<int>(k)));
        for (int q = 0; q < m; ++q) {
            cv::Scalar mean;
            cv::Scalar stdDev;
            cv::meanStdDev(rows.col(q), mean, stdDev);
            double lo = 0.0;
            double hi = 0.0;
            cv::minMaxLoc(rows.col(q), &lo, &hi);
            r.clusterMean.at<float>(j, q) = static_cast<float>(mean[0]);
            r.clusterStdDev.at<float>(j, q) = static_cast<float>(stdDev[0]);
            r.clusterMin.at<float>(j, q) = static_cast<float>(lo);
            r.clusterMax.at<float>(j, q) = static_cast<float>(hi);
        }
    }
}

void countPerSample(const ReferencePool& pool, ClusteringResult& r) {
    const size_t samples = pool.sampleStart.size();
    r.sampleClusterCounts.assign(samples, std::vector<int>(static_cast<size_t>(r.clusterCount), 0));
    // With no clusters the cells still carry label 0, which would index past the empty count rows.
    if (r.clusterCount < 1)
        return;
    for (size_t s = 0; s < samples; ++s) {
        const int start = pool.sampleStart[s];
        // Samples lie back to back in the pool: with starts 0 and 40 and 100 cells in total, the
        // second sample covers cells 40 to 99.
        const int end = s + 1 < samples ? pool.sampleStart[s + 1] : pool.totalCells;
        for (int i = start; i < end; ++i)
            ++r.sampleClusterCounts[s][static_cast<size_t>(r.cellLabel[static_cast<size_t>(i)])];
    }
}

} // namespace

cv::Mat pairwiseDistanceList(const cv::Mat& input) {
    cv::Mat X;
    input.convertTo(X, CV_32F);
    const int n = X.rows;
    const int pairs = n * (n - 1) / 2;
    cv::Mat list(3, std::max(pairs, 0), CV_32F);
    int q = 0;
    // Three rows give the pairs (0,1), (0,2), (1,2), in that order.
    for (int j = 1; j < n; ++j)
        for (int i = 0; i < j; ++i, ++q) {
            list.at<float>(0, q) = rowDistance(X.ptr<float>(i), X.ptr<float>(j), X.cols);
            list.at<float>(1, q) = static_cast<float>(i);
            list.at<float>(2, q) = static_cast<float>(j);
        }
    return list;
}

Hierarchy buildHierarchy(const cv::Mat& input) {
    cv::Mat X;
    input.convertTo(X, CV_32F);
    // Checked before the distances are computed, as they are of no use when nothing can merge.
    if (X.cols < 1 || X.rows < 2)
        return noMerge();
    return buildHierarchyFrom(X, distanceMatrix(X));
}

std::vector<int> partitionFromMerges(const std::vector<MergeRecord>& mergeList, int objectCount,
                                     int p) {
    const int K = objectCount;
    // A single cluster is not handled here; runClustering labels that case with zeros itself.
    if (p < 2 || p > K || static_cast<int>(mergeList.size()) != K - 1)
        return {};
    const int nodes = 2 * K - 1;
    auto validNode = [nodes](int id) { return id >= 0 && id < nodes; };
    // The first merge to be undone. Nodes numbered below T are objects or merges that stand; those
    // from T upwards are split.
    const int T = mergeList[static_cast<size_t>(K - p)].newId;
    std::vector<int> rootNumber(static_cast<size_t>(nodes), -1);
    int roots = 0;
    // Walks the undone merges from the top; their children below T are the roots of the p
    // clusters, numbered as met. For merges 4 = {1,0}, 5 = {3,2}, 6 = {4,5} and p = 3, T is 5, so
    // node 4 becomes cluster 0, object 3 cluster 1 and object 2 cluster 2.
    for (int t = K - 2; t >= K - p; --t) {
        const MergeRecord& merge = mergeList[static_cast<size_t>(t)];
        for (int child : {merge.firstChild, merge.secondChild})
            if (child < T && validNode(child))
                rootNumber[static_cast<size_t>(child)] = roots++;
    }
    // Each node is a child of at most one merge: walking up through the parents meets the
    // merges in the order of the scan from merge 0 upwards.
    std::vector<int> parent(static_cast<size_t>(nodes), -1);
    for (const MergeRecord& merge : mergeList)
        for (int child : {merge.firstChild, merge.secondChild})
            if (validNode(child) && validNode(merge.newId) &&
                parent[static_cast<size_t>(child)] < 0)
                parent[static_cast<size_t>(child)] = merge.newId;
    std::vector<int> labels(static_cast<size_t>(K), 0);
    for (int o = 0; o < K; ++o) {
        int x = o;
        // The guard ends the walk even if a malformed list makes the parents circular; an object
        // that reaches no root keeps label 0.
        for (int guard = 0; guard < nodes && x >= 0; ++guard) {
            if (rootNumber[static_cast<size_t>(x)] >= 0) {
                labels[static_cast<size_t>(o)] = rootNumber[static_cast<size_t>(x)];
                break;
            }
            x = parent[static_cast<size_t>(x)];
        }
    }
    return labels;
}

namespace {

float lastLevel(const std::vector<MergeRecord>& merges, const cv::Mat& levels) {
    if (merges.empty() || levels.empty())
        return 0.0f;
    return levels.at<float>(static_cast<int>(levels.total()) - 1);
}

// Ascending order, so column q of the selected matrices matches the q-th checked name in the table
// header.
std::vector<int> checkedColumns(const ParameterMask& mask) {
    std::vector<int> columns;
    for (int k = 0; k < kParameterCount; ++k)
        if (mask[k])
            columns.push_back(k);
    return columns;
}

// The hierarchy of the objects X on the checked columns, and their distances for the
// silhouettes (empty when nothing merges).
Hierarchy objectHierarchy(const cv::Mat& X, int selectedCount, cv::Mat& distances) {
    const bool merges = selectedCount >= 1 && X.rows >= 2;
    distances = merges ? distanceMatrix(X) : cv::Mat();
    return merges ? buildHierarchyFrom(X, distances) : noMerge();
}

} // namespace

float topMergeLevel(const ClusteringResult& result) {
    return lastLevel(result.mergeList, result.mergeLevels);
}

double cutLevelFor(int sliderValue, float topLevel) {
    // Slider 2500 with a top level of 8 cuts at 2. Computing in double makes position 10000 give
    // the top level exactly.
    return sliderValue * static_cast<double>(topLevel) / 10000.0;
}

ClusteringResult runClustering(const ReferencePool& pool, const Normalisation& objects,
                               const ParameterMask& mask, int cutSliderValue,
                               const ClusteringResult& previous) {
    if (pool.sampleStart.empty()) {
        ClusteringResult kept = previous;
        kept.selectedCount = 0;
        kept.clusterCount = 0;
        return kept;
    }
    ClusteringResult r;
    const std::vector<int> columns = checkedColumns(mask);
    r.selectedCount = static_cast<int>(columns.size());
    // Statistics use the raw pooled values, one row per cell, whereas the clustering below uses
    // the normalised objects.
    r.selectedValues = selectColumns(pool.pooledValues, columns);
    const cv::Mat X = selectColumns(objects.clusterObjects, columns);
    const int K = X.rows;

    cv::Mat distances;
    Hierarchy hierarchy = objectHierarchy(X, r.selectedCount, distances);
    r.mergeList = std::move(hierarchy.mergeList);
    r.mergeLevels = hierarchy.mergeLevels;
    r.nodeSizes = hierarchy.nodeSizes;
    r.cutLevel = cutLevelFor(cutSliderValue, topMergeLevel(r));
    // The list was moved out above and must be put back: clustersAtCut counts down over it, and an
    // empty list would report K clusters.
    hierarchy.mergeList = r.mergeList;
    // Without a checked parameter the hierarchy has no merges, and the cut would otherwise report
    // every object as its own cluster.
    r.clusterCount = r.selectedCount < 1 ? 0 : clustersAtCut(hierarchy, K, r.cutLevel);

    r.objectLabel.assign(static_cast<size_t>(K), 0);
    if (r.clusterCount >= 2) {
        // Two or more clusters imply at least two objects and one checked parameter, so the
        // distances are filled and the merge list has the K-1 entries both calls need.
        r.silhouetteByCount = silhouetteOfEveryPartition(distances, r.mergeList);
        r.objectLabel = partitionFromMerges(r.mergeList, K, r.clusterCount);
        r.currentSilhouette = r.silhouetteByCount[static_cast<size_t>(r.clusterCount - 2)];
    } else {
        r.silhouetteByCount.assign(static_cast<size_t>(K), 0.0f);
        r.currentSilhouette = 0.0f;
    }

    r.cellLabel.reserve(objects.cellObject.size());
    // Each cell takes the cluster of its object; a cell whose object index is out of range goes to
    // cluster 0.
    for (int object : objects.cellObject)
        r.cellLabel.push_back(object >= 0 && object < K ? r.objectLabel[static_cast<size_t>(object)]
                                                        : 0);
    computeStatistics(r);
    countPerSample(pool, r);
    r.dataTableHeader = {"Sample", "Cell", "Partition"};
    for (int k : columns)
        r.dataTableHeader.push_back(parameterNames()[static_cast<size_t>(k)]);
    return r;
}

CutClusterCounts::CutClusterCounts(const ReferencePool& pool, const Normalisation& objects,
                                   const ParameterMask& mask) {
    const std::vector<int> columns = checkedColumns(mask);
    // counting_ stays false, which makes at() answer 0 for every position.
    if (pool.sampleStart.empty() || columns.empty())
        return;
    // The selection is a copy, so later changes to the samples or parameters do not reach this
    // object; it must be built anew after them.
    const cv::Mat X = selectColumns(objects.clusterObjects, columns);
    cv::Mat distances;
    hierarchy_ = objectHierarchy(X, static_cast<int>(columns.size()), distances);
    objectCount_ = X.rows;
    topLevel_ = lastLevel(hierarchy_.mergeList, hierarchy_.mergeLevels);
    counting_ = true;
}

// Only walks the stored merge levels, so it is cheap enough to call for each slider move.
int CutClusterCounts::at(int cutSliderValue) const {
    return counting_
               ? clustersAtCut(hierarchy_, objectCount_, cutLevelFor(cutSliderValue, topLevel_))
               : 0;
}

} // namespace subpop
