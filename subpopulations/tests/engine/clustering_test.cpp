/*
 * Checks the clustering functions against answers worked out by hand, from the pairwise distance
 * list through the merge hierarchy to a whole run with its labels, statistics and silhouettes.
 * Small helpers turn literal rows into objects and parameter masks, and a three-cell fixture
 * supplies matching raw values and sample bounds, so that most expectations can be recomputed on
 * paper. Two tests use random data instead: one compares the cluster counts taken from a single
 * hierarchy with complete runs, the other checks totals when prototypes stand for many cells. The
 * edge cases pin down what callers get for one object, identical objects, no checked parameter and
 * no samples.
 */
#include "clustering.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace subpop {
namespace {

// Objects given directly in normalised units, one row each, in the first `m` columns.
Normalisation objectsOf(const std::vector<std::vector<float>>& rows) {
    // Each row is both an object and a cell: `cellObject` is the identity, so object labels and
    // cell labels must agree in the tests built on this. Columns that a row doesn't fill stay 0,
    // and a row may hold at most `kParameterCount` values, since `at` is given no other bound
    // here.
    Normalisation objects;
    objects.clusterObjects = cv::Mat::zeros(static_cast<int>(rows.size()), kParameterCount, CV_32F);
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t k = 0; k < rows[i].size(); ++k)
            objects.clusterObjects.at<float>(static_cast<int>(i), static_cast<int>(k)) = rows[i][k];
        objects.cellObject.push_back(static_cast<int>(i));
    }
    objects.objectCount = static_cast<int>(rows.size());
    objects.columnMax.assign(kParameterCount, 1.0f);
    return objects;
}

cv::Mat column(const std::vector<float>& values) {
    // The `true` makes the matrix own a copy. Without it the result would point into `values`,
    // which is often a temporary built from braces and gone after the calling expression.
    return cv::Mat(values, true).reshape(1, static_cast<int>(values.size()));
}

ParameterMask only(std::initializer_list<int> parameters) {
    // The empty braces set every entry to false, so just the listed parameters end up checked.
    ParameterMask mask{};
    for (int k : parameters)
        mask[static_cast<size_t>(k)] = true;
    return mask;
}

std::vector<float> levels(const Hierarchy& h) {
    // Matrix iterators visit the elements in order for a row and for a column alike, so the
    // orientation of `mergeLevels` doesn't matter.
    return std::vector<float>(h.mergeLevels.begin<float>(), h.mergeLevels.end<float>());
}

// The worked example: three one-parameter objects 0, 1 and 3 standing for three pooled
// cells with raw VCL 10, 20 and 60; sample 1 holds cells 0 and 1, sample 2 cell 2.
struct WorkedExample {
    ReferencePool pool;
    // The objects are set independently of the raw values below: their gaps are 1 and 2, the raw
    // gaps 10 and 40. A test can therefore tell which of the two a result was computed from.
    Normalisation objects = objectsOf({{0}, {1}, {3}});
    WorkedExample() {
        pool.pooledValues = cv::Mat::zeros(3, kParameterCount, CV_32F);
        pool.pooledValues.at<float>(0, 0) = 10;
        pool.pooledValues.at<float>(1, 0) = 20;
        pool.pooledValues.at<float>(2, 0) = 60;
        pool.pooledValues.at<float>(2, 6) = 2; // ALH, unchecked
        pool.totalCells = 3;
        // `sampleStart` holds the index of each sample's first cell, counted from 0, while
        // `cellSample` numbers the samples from 1. Cells 0 and 1 precede the start at 2, so they
        // belong to sample 1. Track ids start again in each sample. These vectors and `totalCells`
        // have to be changed together.
        pool.sampleStart = {0, 2};
        pool.cellSample = {1, 1, 2};
        pool.cellTrackId = {1, 2, 1};
    }
};

TEST(PairwiseDistanceList, ColumnsRunOverLaterRowThenEarlierRow) {
    // Four rows give 4 x 3 / 2 = 6 pairs, one per column.
    const cv::Mat list = pairwiseDistanceList(column({0, 1, 3, 7}));
    ASSERT_EQ(list.rows, 3);
    ASSERT_EQ(list.cols, 6);
    // Row 0 is the distance, row 1 the earlier and row 2 the later object of the pair. Column 3,
    // for instance, is the pair (0, 3) at distance 7 - 0 = 7. This order matters beyond the list
    // itself, because ties between equal distances are settled by it.
    const float expected[3][6] = {{1, 3, 2, 7, 6, 4}, {0, 0, 1, 0, 1, 2}, {1, 2, 2, 3, 3, 3}};
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 6; ++q)
            EXPECT_EQ(list.at<float>(r, q), expected[r][q]) << r << "," << q;
    // A single row has no partner, so the list has no columns.
    EXPECT_EQ(pairwiseDistanceList(column({5})).cols, 0);
}

TEST(BuildHierarchy, WorkedExample) {
    // Merge 0 joins rows 0 and 1 at 1: equal sizes, so the later row (node 1) is first.
    // The centroid 0.5 becomes row 0; merge 1 joins node 3 (two objects) and node 2 at 2.5.
    const Hierarchy h = buildHierarchy(column({0, 1, 3}));
    // A record reads {new node, first child, second child}. Ids 0 to 2 are the objects and merges
    // number on from 3. The larger child comes first, as node 3 does in the second record.
    EXPECT_EQ(h.mergeList, (std::vector<MergeRecord>{{3, 1, 0}, {4, 3, 2}}));
    EXPECT_EQ(levels(h), (std::vector<float>{1.0f, 2.5f}));
    // Sizes are indexed by node id: three single objects, then node 3 with two and node 4 with all
    // three.
    EXPECT_EQ(std::vector<float>(h.nodeSizes.begin<float>(), h.nodeSizes.end<float>()),
              (std::vector<float>{1, 1, 1, 2, 3}));
}

TEST(BuildHierarchy, EqualDistancesGoToTheEarliestPairInColumnOrder) {
    struct Case {
        const char* name;
        std::vector<float> objects;
        std::vector<MergeRecord> merges;
        std::vector<float> levels;
    };
    // Each merge puts its centroid in row 0 and the remaining rows behind it in their old order.
    // Ties are therefore judged on the current row positions, not on node ids, and the child order
    // for equal sizes depends on those positions too.
    const std::vector<Case> cases = {
        // (0,1), (1,2) and (2,3) all at 1: (0,1) first. Then W = 0.5, 2, 3 with ids 4, 2, 3:
        // (1,2) at 1 -> {5, 3, 2}; then W = 2.5 (id 5), 0.5 (id 4), equal sizes -> {6, 4, 5}.
        {"chain of equal gaps", {0, 1, 2, 3}, {{4, 1, 0}, {5, 3, 2}, {6, 4, 5}}, {1, 1, 2}},
        // (1,2) and (0,3) both at 1: (1,2) comes first in the list although row 0 is
        // earlier. W = 5.5 (id 4), 0, 1: (1,2) at 1 -> {5, 3, 0}; then 5.5 against 0.5.
        {"later row decides first", {0, 5, 6, 1}, {{4, 2, 1}, {5, 3, 0}, {6, 4, 5}}, {1, 1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Hierarchy h = buildHierarchy(column(c.objects));
        EXPECT_EQ(h.mergeList, c.merges);
        EXPECT_EQ(levels(h), c.levels);
    }
}

TEST(BuildHierarchy, LevelsNeverDecrease) {
    // A = (0, 0), B = (2, 0), C = (1, 1.9): A and B merge at 2; their centroid (1, 0) lies
    // 1.9 from C, below the previous level, so the second merge is recorded at 2.
    cv::Mat X = (cv::Mat_<float>(3, 2) << 0, 0, 2, 0, 1, 1.9f);
    const Hierarchy h = buildHierarchy(X);
    // The unadjusted levels would be 2 and 1.9. Keeping them in non-decreasing order means that
    // the merges below any cut form a leading part of the list, so cutting amounts to undoing the
    // last merges.
    EXPECT_EQ(levels(h), (std::vector<float>{2.0f, 2.0f}));
}

TEST(BuildHierarchy, NoMergeWithoutObjectsOrParameters) {
    // The two inputs are one object with a parameter, and five objects with no column to measure a
    // distance on.
    for (const cv::Mat& X : {column({4}), cv::Mat(5, 0, CV_32F)}) {
        const Hierarchy h = buildHierarchy(X);
        EXPECT_TRUE(h.mergeList.empty());
        // Sizes and levels are then a single 0 and not empty matrices. The 0 is no real node size,
        // so the empty merge list is what tells this case apart.
        EXPECT_EQ(h.nodeSizes.total(), 1u);
        EXPECT_EQ(h.nodeSizes.at<float>(0), 0.0f);
        EXPECT_EQ(h.mergeLevels.total(), 1u);
        EXPECT_EQ(h.mergeLevels.at<float>(0), 0.0f);
    }
}

TEST(PartitionFromMerges, UndoesTheLastMerges) {
    const std::vector<MergeRecord> merges = {{3, 1, 0}, {4, 3, 2}};
    // Undoing merge 4 leaves the roots 3 and 2, and a label is the position of an object's root in
    // that list. Objects 0 and 1 lie under root 3 and get 0; object 2 is its own root and gets 1.
    EXPECT_EQ(partitionFromMerges(merges, 3, 2), (std::vector<int>{0, 0, 1})); // roots 3, 2
    // Undoing merge 3 as well takes node 3 out and adds its children 1 and 0 at the end, which
    // gives the roots 2, 1, 0. Labels therefore change with the cluster count even for an object
    // whose cluster stays the same.
    EXPECT_EQ(partitionFromMerges(merges, 3, 3), (std::vector<int>{2, 1, 0})); // roots 2,1,0
    // Requests that can't be met return an empty vector: a count of one, more clusters than
    // objects, and, in the last line, four objects with two merges where a full hierarchy needs
    // three.
    EXPECT_TRUE(partitionFromMerges(merges, 3, 1).empty());
    EXPECT_TRUE(partitionFromMerges(merges, 3, 4).empty());
    EXPECT_TRUE(partitionFromMerges(merges, 4, 2).empty());
}

TEST(RunClustering, WorkedExample) {
    WorkedExample example;
    // Even the highest slider position used here cuts just under the top level, so the last merge
    // stays undone and two clusters remain.
    const ClusteringResult r = runClustering(example.pool, example.objects, only({0}), 9999);
    EXPECT_EQ(r.selectedCount, 1);
    EXPECT_EQ(r.mergeList, (std::vector<MergeRecord>{{3, 1, 0}, {4, 3, 2}}));
    EXPECT_DOUBLE_EQ(r.cutLevel, 2.49975); // 9999 x 2.5 / 10000
    EXPECT_EQ(topMergeLevel(r), 2.5f);
    EXPECT_EQ(r.clusterCount, 2);
    EXPECT_EQ(r.objectLabel, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(r.cellLabel, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(r.clusterSize, (std::vector<int>{2, 1}));
    EXPECT_EQ(r.clusterMembers, (std::vector<std::vector<int>>{{0, 1}, {2}}));
    // Raw VCL of cluster 0: 10 and 20 -> mean 15, population deviation 5.
    EXPECT_EQ(r.clusterMean.at<float>(0, 0), 15.0f);
    EXPECT_EQ(r.clusterStdDev.at<float>(0, 0), 5.0f);
    EXPECT_EQ(r.clusterMin.at<float>(0, 0), 10.0f);
    EXPECT_EQ(r.clusterMax.at<float>(0, 0), 20.0f);
    EXPECT_EQ(r.clusterMean.at<float>(1, 0), 60.0f);
    EXPECT_EQ(r.clusterStdDev.at<float>(1, 0), 0.0f);
    // The outer index is the sample and the inner one the cluster: both cells of sample 1 fall in
    // cluster 0, the one cell of sample 2 in cluster 1.
    EXPECT_EQ(r.sampleClusterCounts, (std::vector<std::vector<int>>{{2, 0}, {0, 1}}));
    // ALH has a non-zero raw value in the pool but isn't checked, so it gets no column.
    EXPECT_EQ(r.dataTableHeader, (std::vector<std::string>{"Sample", "Cell", "Partition", "VCL"}));
    // Entry i rates the partition into i + 2 clusters, so three objects give two entries.
    ASSERT_EQ(r.silhouetteByCount.size(), 2u);
    // With clusters {0, 1} and {3}, object 0 has 1 to its own cluster and 3 to the other: (3 - 1)
    // / 3 = 2/3. Object 1 gives (2 - 1) / 2 = 1/2, and the object alone in its cluster counts 0.
    // The mean is (2/3 + 1/2) / 3 = 7/18. The distances come from the normalised objects, not from
    // the raw values.
    EXPECT_FLOAT_EQ(r.silhouetteByCount[0], 7.0f / 18.0f);
    // With three clusters each object is alone, so every term is 0.
    EXPECT_EQ(r.silhouetteByCount[1], 0.0f);
    EXPECT_FLOAT_EQ(r.currentSilhouette, 7.0f / 18.0f);
    // The selected values are the raw ones of the checked columns, hence 60 and not the object's
    // 3.
    EXPECT_EQ(r.selectedValues.cols, 1);
    EXPECT_EQ(r.selectedValues.at<float>(2, 0), 60.0f);
}

TEST(RunClustering, TheSliderSetsTheCut) {
    WorkedExample example;
    struct Case {
        int slider;
        int clusters;
        std::vector<int> labels;
    };
    // Levels 1 and 2.5: a merge is applied when its level lies strictly below the cut.
    const std::vector<Case> cases = {
        {9999, 2, {0, 0, 1}}, {4001, 2, {0, 0, 1}}, {4000, 3, {2, 1, 0}}, {1, 3, {2, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        const ClusteringResult r =
            runClustering(example.pool, example.objects, only({0}), c.slider);
        EXPECT_DOUBLE_EQ(r.cutLevel, c.slider * 2.5 / 10000);
        EXPECT_EQ(r.clusterCount, c.clusters);
        EXPECT_EQ(r.objectLabel, c.labels);
        EXPECT_EQ(r.currentSilhouette, r.silhouetteByCount[static_cast<size_t>(c.clusters - 2)]);
    }
}

// The counts from one hierarchy must be the clusters a whole run gives at every position,
// on random objects (ties included, from values on a coarse grid) and any choice of
// parameters.
TEST(CutClusterCounts, GiveTheClustersOfAWholeRunAtEveryCut) {
    std::mt19937 random(31);
    for (int round = 0; round < 40; ++round) {
        // Between 2 and 61 objects, so that at least one merge is possible.
        const int n = 2 + static_cast<int>(random() % 60);
        std::vector<std::vector<float>> rows;
        for (int i = 0; i < n; ++i) {
            std::vector<float> row;
            // Odd rounds draw from four values only, which makes equal distances and repeated
            // coordinates common; even rounds draw from a thousand.
            for (int k = 0; k < kParameterCount; ++k)
                row.push_back(static_cast<float>(random() % (round % 2 ? 4 : 1000)) / 7.0f);
            rows.push_back(row);
        }
        const Normalisation objects = objectsOf(rows);
        ReferencePool pool;
        pool.pooledValues = objects.clusterObjects.clone();
        pool.totalCells = n;
        pool.sampleStart = {0};
        pool.cellSample.assign(static_cast<size_t>(n), 1);
        pool.cellTrackId.assign(static_cast<size_t>(n), 1);
        ParameterMask mask{};
        // The mask may come out with nothing checked. Both sides then have to agree on 0 clusters.
        for (bool& checked : mask)
            checked = random() % 2;
        // Built once per round and then asked for each position, whereas `runClustering` repeats
        // the whole work every time.
        const CutClusterCounts counts(pool, objects, mask);
        for (int slider : {1, 2, 3, 100, 1000, 2500, 5000, 7500, 9998, 9999}) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", slider " << slider);
            EXPECT_EQ(counts.at(slider), runClustering(pool, objects, mask, slider).clusterCount);
        }
        const ReferencePool noSamples;
        // Without samples or without a checked parameter the count is 0 even at the lowest cut,
        // where a real hierarchy would be split the furthest.
        EXPECT_EQ(CutClusterCounts(noSamples, objects, mask).at(1), 0);
        EXPECT_EQ(CutClusterCounts(pool, objects, ParameterMask{}).at(1), 0);
    }
}

TEST(RunClustering, IdenticalObjectsStayApart) {
    WorkedExample example;
    example.objects = objectsOf({{0.5f}, {0.5f}, {0.5f}});
    const ClusteringResult r = runClustering(example.pool, example.objects, only({0}), 9999);
    EXPECT_EQ(r.mergeList.size(), 2u);
    EXPECT_EQ(topMergeLevel(r), 0.0f);
    // The top level is 0, so every slider position puts the cut at 0. No merge lies strictly below
    // it, and the objects remain separate although two merges were recorded.
    EXPECT_EQ(r.cutLevel, 0.0);
    EXPECT_EQ(r.clusterCount, 3);
    EXPECT_EQ(r.clusterSize, (std::vector<int>{1, 1, 1}));
    // All distances are 0, which would make the silhouette 0 / 0. The expected rating is 0, not
    // NaN.
    EXPECT_EQ(r.silhouetteByCount, (std::vector<float>{0, 0}));
}

TEST(RunClustering, OneObject) {
    ReferencePool pool;
    pool.pooledValues = cv::Mat(1, kParameterCount, CV_32F, cv::Scalar(3));
    pool.totalCells = 1;
    pool.sampleStart = {0};
    pool.cellSample = {1};
    pool.cellTrackId = {1};
    const ClusteringResult r = runClustering(pool, objectsOf({{1}}), only({0, 1}), 9999);
    EXPECT_TRUE(r.mergeList.empty());
    EXPECT_EQ(r.cutLevel, 0.0);
    EXPECT_EQ(r.clusterCount, 1);
    EXPECT_EQ(r.cellLabel, std::vector<int>{0});
    EXPECT_EQ(r.clusterSize, std::vector<int>{1});
    // There is no count from 2 upward to rate, yet the vector holds one 0 and isn't empty.
    EXPECT_EQ(r.silhouetteByCount, std::vector<float>{0});
    EXPECT_EQ(r.currentSilhouette, 0.0f);
    EXPECT_EQ(r.clusterMean.at<float>(0, 1), 3.0f);
}

TEST(RunClustering, NoParameterCheckedGivesNoCluster) {
    WorkedExample example;
    const ClusteringResult r = runClustering(example.pool, example.objects, ParameterMask{}, 9999);
    EXPECT_EQ(r.selectedCount, 0);
    EXPECT_EQ(r.clusterCount, 0);
    EXPECT_TRUE(r.mergeList.empty());
    // Labels are 0 for everything although cluster 0 doesn't exist. A reader has to look at
    // `clusterCount` before using a label as an index, because the per-cluster results are empty.
    EXPECT_EQ(r.objectLabel, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(r.cellLabel, (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(r.clusterSize.empty());
    EXPECT_TRUE(r.clusterMean.empty());
    // Each sample keeps its row, with no cluster in it.
    EXPECT_EQ(r.sampleClusterCounts, (std::vector<std::vector<int>>{{}, {}}));
    // Three zeros for three objects, one more than the two entries that a real hierarchy of this
    // size gives.
    EXPECT_EQ(r.silhouetteByCount, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(r.dataTableHeader, (std::vector<std::string>{"Sample", "Cell", "Partition"}));
}

TEST(RunClustering, WithoutReferenceSamplesKeepsTheLastPartitionHidden) {
    WorkedExample example;
    const ClusteringResult before = runClustering(example.pool, example.objects, only({0}), 9999);
    // The earlier result goes in as the last argument. With an empty pool its merges and labels
    // are carried over, while the counts drop to 0 and mark them as not to be shown.
    const ClusteringResult after =
        runClustering(ReferencePool{}, example.objects, only({0}), 9999, before);
    EXPECT_EQ(after.clusterCount, 0);
    EXPECT_EQ(after.selectedCount, 0);
    EXPECT_EQ(after.mergeList, before.mergeList);
    EXPECT_EQ(after.cellLabel, before.cellLabel);
}

TEST(RunClustering, PrototypeSizesCountCells) {
    // 700 cells in two samples become 32 prototypes; the clusters count cells.
    std::srand(1);
    ReferencePool pool;
    pool.pooledValues = cv::Mat(700, kParameterCount, CV_32F);
    // `cv::randu` draws from OpenCV's own generator, which `std::srand` doesn't reset. The checks
    // below therefore use totals and consistency, not particular labels.
    cv::randu(pool.pooledValues, 0.0f, 100.0f);
    pool.totalCells = 700;
    pool.sampleStart = {0, 400};
    const Normalisation objects = normalizeReference(pool.pooledValues);
    ASSERT_TRUE(objects.usesPrototypes);
    const ClusteringResult r = runClustering(pool, objects, only({0, 6}), 5000);
    // Position 5000 cuts at half the top level, so at least the last merge is left out.
    ASSERT_GE(r.clusterCount, 2);
    EXPECT_EQ(std::accumulate(r.clusterSize.begin(), r.clusterSize.end(), 0), 700);
    int members = 0;
    for (size_t j = 0; j < r.clusterMembers.size(); ++j) {
        // Members are cell indices, in ascending order, and must agree with `cellLabel` in the
        // other direction.
        members += static_cast<int>(r.clusterMembers[j].size());
        EXPECT_TRUE(std::is_sorted(r.clusterMembers[j].begin(), r.clusterMembers[j].end()));
        for (int i : r.clusterMembers[j])
            EXPECT_EQ(r.cellLabel[static_cast<size_t>(i)], static_cast<int>(j));
    }
    EXPECT_EQ(members, 700);
    ASSERT_EQ(r.sampleClusterCounts.size(), 2u);
    EXPECT_EQ(std::accumulate(r.sampleClusterCounts[0].begin(), r.sampleClusterCounts[0].end(), 0),
              400);
    EXPECT_EQ(std::accumulate(r.sampleClusterCounts[1].begin(), r.sampleClusterCounts[1].end(), 0),
              300);
    // The ratings follow the objects, not the cells: 32 prototypes allow the counts 2 to 32, which
    // is 31 entries.
    EXPECT_EQ(r.silhouetteByCount.size(), 31u);
}

} // namespace
} // namespace subpop
