/*
 * Holds the fast clustering, silhouette and prototype functions to the results of plain
 * counterparts in the `transcription` namespace. Both sides get the same generated data, and
 * floats are compared by their bits, so a change in the order of additions or in a rounding step
 * can fail a test even if the result is numerically close. Fixed seeds keep the inputs repeatable,
 * and coarse value grids provoke the ties in which the choice between equal distances shows.
 */
#include "clustering.h"
#include "normalisation.h"
#include "silhouette.h"
#include "transcription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace subpop {
namespace {

// Float vectors compared bit for bit.
std::vector<std::uint32_t> bits(const std::vector<float>& values) {
    // Comparing integers tells 0 from -0 and lets identical NaNs match, neither of which float
    // equality does.
    std::vector<std::uint32_t> out(values.size());
    // An empty vector may return a null `data()`, which `memcpy` must not be given even for zero
    // bytes.
    if (!values.empty())
        std::memcpy(out.data(), values.data(), values.size() * sizeof(float));
    return out;
}

std::vector<float> asVector(const cv::Mat& m) {
    return std::vector<float>(m.begin<float>(), m.end<float>());
}

// `parameters` is the number of leading columns to fill. A `grid` of 0 leaves the values
// continuous.
struct Data {
    const char* name;
    int parameters;
    // Values on a coarse grid repeat distances and make ties common.
    float grid;
};

cv::Mat randomObjects(int K, const Data& data, unsigned seed) {
    // A generator local to the call makes the matrix depend on the arguments alone, not on which
    // tests ran before.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    cv::Mat X = cv::Mat::zeros(K, kParameterCount, CV_32F);
    for (int i = 0; i < K; ++i)
        for (int k = 0; k < data.parameters; ++k) {
            float v = unit(generator);
            // Rounds down to a multiple of the step: with a grid of 0.125, 0.3 / 0.125 = 2.4
            // becomes 2 and the value 0.25.
            if (data.grid > 0)
                v = std::floor(v / data.grid) * data.grid;
            X.at<float>(i, k) = v;
        }
    return X;
}

TEST(FastPath, SameMergesLevelsAndRatingsAsTheStepByStepAlgorithm) {
    const int K = 200;
    const std::vector<Data> cases = {{"2 parameters", 2, 0.0f},
                                     {"8 parameters", 8, 0.0f},
                                     {"2 parameters on a grid of 1/8", 2, 0.125f},
                                     {"3 parameters on a grid of 1/4", 3, 0.25f}};
    for (const Data& data : cases) {
        SCOPED_TRACE(data.name);
        const cv::Mat objects = randomObjects(K, data, 11);
        ParameterMask mask{};
        for (int k = 0; k < data.parameters; ++k)
            mask[static_cast<size_t>(k)] = true;
        ReferencePool pool;
        pool.pooledValues = objects * 100.0;
        pool.totalCells = K;
        pool.sampleStart = {0};
        Normalisation normalisation;
        normalisation.clusterObjects = objects;
        normalisation.objectCount = K;
        for (int i = 0; i < K; ++i)
            normalisation.cellObject.push_back(i);

        const ClusteringResult fast = runClustering(pool, normalisation, mask, 9999);
        // The transcription takes no mask, so it gets just the checked columns. The clone turns
        // the view into the wide matrix into a compact one of its own.
        const cv::Mat X = objects.colRange(0, data.parameters).clone();
        const Hierarchy slow = transcription::buildHierarchy(X);

        ASSERT_EQ(fast.mergeList.size(), slow.mergeList.size());
        // Later merges build on earlier ones, so the loop stops at the first difference, which is
        // the informative one.
        for (size_t t = 0; t < slow.mergeList.size(); ++t)
            ASSERT_EQ(fast.mergeList[t], slow.mergeList[t]) << "merge " << t;
        EXPECT_EQ(bits(asVector(fast.mergeLevels)), bits(asVector(slow.mergeLevels)));
        EXPECT_EQ(bits(asVector(fast.nodeSizes)), bits(asVector(slow.nodeSizes)));
        // The stand-alone function has to give the same merges as the whole run.
        EXPECT_EQ(fast.mergeList, buildHierarchy(X).mergeList);

        // The count found by the fast run is passed to the slow partition below, which needs at
        // least two clusters.
        ASSERT_GE(fast.clusterCount, 2);
        EXPECT_EQ(fast.objectLabel,
                  transcription::partitionFromMerges(slow.mergeList, K, fast.clusterCount));
        const std::vector<float> ratings = transcription::silhouetteByCount(X, slow.mergeList);
        EXPECT_EQ(bits(fast.silhouetteByCount), bits(ratings));
    }
}

TEST(FastPath, SilhouetteIndexMatchesTheTranscription) {
    const cv::Mat X = randomObjects(120, {"4 parameters", 4, 0.0f}, 5).colRange(0, 4).clone();
    std::mt19937 generator(3);
    for (int clusters : {2, 5, 17}) {
        SCOPED_TRACE(clusters);
        std::uniform_int_distribution<int> label(0, clusters - 1);
        std::vector<int> labels;
        // Turns the labels 0, 1, 2 into -4, -1, 2: negative and with gaps. Both functions must
        // group by equal label and can't use a label directly as an index.
        for (int i = 0; i < X.rows; ++i)
            labels.push_back(label(generator) * 3 - 4);
        const float fast = silhouetteIndex(X, labels);
        const float slow = transcription::silhouetteIndex(X, labels);
        EXPECT_EQ(bits({fast}), bits({slow}));
    }
}

TEST(FastPath, PrototypesAsTheRowByRowGrouping) {
    struct Case {
        const char* name;
        int rows;
        int columns;
        float grid;
        int groups = 32;
    };
    // Group counts and columns that are no multiple of four take the assignment's and the
    // update's single-lane remainders; the coarse grids make equal distances to several
    // centres common, where the tie rule decides, and on the grids of tenths, which no float
    // holds exactly, distances equal in exact arithmetic differ only by their roundings.
    const std::vector<Case> cases = {{"uniform cells", 6000, 8, 0.0f},
                                     {"cells on a grid of 1/4", 1500, 3, 0.25f},
                                     {"two columns", 2000, 2, 0.0f},
                                     {"cells in tight groups", 4000, 8, -1.0f},
                                     {"seven groups of five columns", 3000, 5, 0.0f, 7},
                                     {"halves in eight columns", 5000, 8, 0.5f, 30},
                                     {"a grid of 1/2 in six columns", 2500, 6, 0.5f, 13},
                                     {"tenths in eight columns", 6000, 8, 0.1f},
                                     {"tenths in three columns", 4000, 3, 0.1f, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The negative grid is only a marker for the grouped case, so it is raised to 0 here and
        // the values start out continuous.
        cv::Mat data = randomObjects(c.rows, {c.name, c.columns, std::max(c.grid, 0.0f)}, 21)
                           .colRange(0, c.columns)
                           .clone();
        // The whole part repeats every twelve rows, as 7 x 12 is a multiple of 12: rows 0 and 12
        // both start 0, 1, 2, while row 1 starts 7, 8, 9. The random part, scaled to at most about
        // 0.01, spreads each group slightly.
        if (c.grid < 0) // twelve small groups: most rows keep their centre without a search
            for (int i = 0; i < data.rows; ++i)
                for (int k = 0; k < data.cols; ++k)
                    data.at<float>(i, k) =
                        static_cast<float>((i * 7 + k) % 12) + 0.01f * data.at<float>(i, k);
        // Seeding before each call gives both groupings the same `std::rand` sequence. Without the
        // second reset the slow one would continue where the fast one stopped. They must also use
        // their draws in the same order.
        std::srand(1);
        const PrototypeGrouping fast = reduceToPrototypes(data, c.groups);
        std::srand(1);
        const PrototypeGrouping slow = transcription::reduceToPrototypes(data, c.groups);
        EXPECT_EQ(fast.labels, slow.labels);
        // The sizes have to match before the memory comparison, which reads the fast result's
        // length from both matrices.
        ASSERT_EQ(fast.centres.size(), slow.centres.size());
        EXPECT_EQ(
            std::memcmp(fast.centres.data, slow.centres.data, fast.centres.total() * sizeof(float)),
            0);
    }
}

} // namespace
} // namespace subpop
