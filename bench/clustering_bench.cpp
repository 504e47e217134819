// Clustering of the analyser: runClustering on K objects, and the engine part of adding one
// reference file of 60000 cells (read, pool, normalise with prototypes, cluster).
#include "clustering.h"
#include "normalisation.h"
#include "parameter_selection.h"
#include "reference_pool.h"
#include "sample.h"
#include "silhouette.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using namespace subpop;

// Input for one clustering run. The parts must agree: clusterObjects has one row per object and
// cellObject maps each pooled cell to such a row, so changing the values in one part means
// updating the others.
struct Objects {
    ReferencePool pool;
    Normalisation normalisation;
    ParameterMask mask{};
};

// Builds K objects in which each cell is its own object, so no prototype step is involved. The
// parameters argument sets only the mask and must not exceed kParameterCount. Every column is
// filled from a fixed seed, so calls with the same K give identical values whatever the mask, and
// runs stay comparable.
Objects randomObjects(int K, int parameters) {
    std::mt19937 generator(42);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Objects objects;
    objects.normalisation.clusterObjects = cv::Mat::zeros(K, kParameterCount, CV_32F);
    for (int i = 0; i < K; ++i)
        for (int k = 0; k < kParameterCount; ++k)
            objects.normalisation.clusterObjects.at<float>(i, k) = unit(generator);
    objects.normalisation.objectCount = K;
    for (int i = 0; i < K; ++i)
        objects.normalisation.cellObject.push_back(i);
    // The pooled values are the objects scaled from 0..1 to 0..100, so 0.25 becomes 25. This is a
    // separate matrix, which does not follow later edits to clusterObjects.
    objects.pool.pooledValues = objects.normalisation.clusterObjects * 100.0;
    objects.pool.totalCells = K;
    // A single sample that starts at cell 0.
    objects.pool.sampleStart = {0};
    for (int k = 0; k < parameters; ++k)
        objects.mask[static_cast<size_t>(k)] = true;
    return objects;
}

void RunClustering(benchmark::State& state) {
    // Built before the loop, so generating the data is not timed.
    const Objects objects =
        randomObjects(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        ClusteringResult result =
            runClustering(objects.pool, objects.normalisation, objects.mask, 9999);
        // Keeps the compiler from dropping a result that nothing else reads.
        benchmark::DoNotOptimize(result.silhouetteByCount.data());
    }
}
// The first argument is the object count K, the second the number of parameters switched on in the
// mask.
BENCHMARK(RunClustering)->Args({500, 2})->Args({500, 8})->Unit(benchmark::kMillisecond);

// The two heavy steps of runClustering on their own.
void BuildHierarchy(benchmark::State& state) {
    const Objects objects = randomObjects(static_cast<int>(state.range(0)), 8);
    // Here the parameter choice is made by cutting columns instead of by a mask: 2 keeps columns 0
    // and 1. The clone packs them into a continuous matrix of their own, as colRange alone is a
    // view with the row stride of the full one.
    const cv::Mat X =
        objects.normalisation.clusterObjects.colRange(0, static_cast<int>(state.range(1))).clone();
    for (auto _ : state) {
        Hierarchy hierarchy = buildHierarchy(X);
        benchmark::DoNotOptimize(hierarchy.mergeList.data());
    }
}
BENCHMARK(BuildHierarchy)->Args({500, 2})->Args({500, 8})->Unit(benchmark::kMillisecond);

void RateEveryPartition(benchmark::State& state) {
    const Objects objects = randomObjects(static_cast<int>(state.range(0)), 8);
    const cv::Mat X =
        objects.normalisation.clusterObjects.colRange(0, static_cast<int>(state.range(1))).clone();
    // The merges and the distances are inputs of the rating and stay outside the timed loop. Both
    // must come from the same X, since the merge list refers to its rows.
    const Hierarchy hierarchy = buildHierarchy(X);
    const cv::Mat distances = distanceMatrix(X);
    for (auto _ : state) {
        std::vector<float> ratings = silhouetteOfEveryPartition(distances, hierarchy.mergeList);
        benchmark::DoNotOptimize(ratings.data());
    }
}
BENCHMARK(RateEveryPartition)->Args({500, 2})->Args({500, 8})->Unit(benchmark::kMillisecond);

// A data file as the tracker writes it, with plausible values.
std::string writeSampleFile(int cells) {
    // Must be a writable array, because mkstemp replaces the X characters in place. The finished
    // name is returned and the caller removes the file.
    char path[] = "/tmp/kestrin-bench-XXXXXX";
    const int fd = mkstemp(path);
    std::FILE* file = fdopen(fd, "w");
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> velocity(0.0f, 150.0f);
    std::uniform_real_distribution<float> ratio(0.0f, 100.0f);
    std::uniform_real_distribution<float> small(0.0f, 10.0f);
    std::fprintf(file, "%d\r\n", cells);
    // Each row is a number counted from 1 and eight values: three up to 150, three up to 100 and
    // two up to 10. Every field ends in a tab, the last one included, before the CR LF.
    for (int i = 0; i < cells; ++i) {
        std::fprintf(file, "%d\t", i + 1);
        for (int k = 0; k < 3; ++k)
            std::fprintf(file, "%.2f\t", static_cast<double>(velocity(generator)));
        for (int k = 0; k < 3; ++k)
            std::fprintf(file, "%.2f\t", static_cast<double>(ratio(generator)));
        for (int k = 0; k < 2; ++k)
            std::fprintf(file, "%.2f\t", static_cast<double>(small(generator)));
        std::fprintf(file, "\r\n");
    }
    std::fclose(file);
    return path;
}

// The engine steps of the add-reference flow, the default parameter choice included.
void AddReferenceSample(benchmark::State& state) {
    const std::string path = writeSampleFile(kReferenceCellLimit);
    for (auto _ : state) {
        // Restarts the std::rand sequence in every iteration, so that any step drawing from it
        // repeats the same draws and the iterations do equal work.
        std::srand(1);
        SampleRead read = readMotilityFile(path, kReferenceCellLimit);
        // SkipWithError only marks the benchmark as failed, so the break is needed to leave the
        // loop. The file is still removed below.
        if (read.result != ReadResult::Ok) {
            state.SkipWithError("sample file not read");
            break;
        }
        std::vector<Sample> samples;
        samples.push_back(std::move(read.sample));
        const ReferencePool pool = rebuildPool(samples);
        const Normalisation normalisation = normalizeReference(pool.pooledValues);
        // If no default choice is found, clustering gets a mask with no parameter selected.
        const ParameterMask mask =
            selectDefaultParameters(normalisation.clusterObjects, pool.totalCells)
                .value_or(ParameterMask{});
        ClusteringResult result = runClustering(pool, normalisation, mask, 9999);
        benchmark::DoNotOptimize(result.cellLabel.data());
    }
    std::remove(path.c_str());
}
BENCHMARK(AddReferenceSample)->Unit(benchmark::kMillisecond);

// The file is written once before the loop and must exist until it ends, as every iteration opens
// and parses it again.
void ReadSampleFile(benchmark::State& state) {
    const std::string path = writeSampleFile(kReferenceCellLimit);
    for (auto _ : state) {
        SampleRead read = readMotilityFile(path, kReferenceCellLimit);
        benchmark::DoNotOptimize(read.sample.values.data);
    }
    std::remove(path.c_str());
}
BENCHMARK(ReadSampleFile)->Unit(benchmark::kMillisecond);

void NormaliseWithPrototypes(benchmark::State& state) {
    const std::string path = writeSampleFile(kReferenceCellLimit);
    const SampleRead read = readMotilityFile(path, kReferenceCellLimit);
    // The values are in memory by now, so the loop times normalisation alone.
    std::remove(path.c_str());
    for (auto _ : state) {
        std::srand(1);
        Normalisation normalisation = normalizeReference(read.sample.values);
        benchmark::DoNotOptimize(normalisation.cellObject.data());
    }
}
BENCHMARK(NormaliseWithPrototypes)->Unit(benchmark::kMillisecond);

// --cluster OBJECTS RESULT: clusters the objects of a text file (K and m, then K rows of m
// values) on all m parameters and writes the merges, the levels, the rating of every
// partition and the best time of runClustering over five runs, for bench/compare_peer.py.
int clusterFile(const char* objectsPath, const char* resultPath) {
    std::FILE* in = std::fopen(objectsPath, "r");
    int K = 0;
    int m = 0;
    // The checks run left to right, so nothing is read from a file that did not open. m is limited
    // because the values go into the first m of kParameterCount columns.
    if (!in || std::fscanf(in, "%d %d", &K, &m) != 2 || K < 1 || m < 1 || m > kParameterCount)
        return 1;
    // Supplies the matrix sizes, the one-to-one cell mapping and a mask of the first m parameters.
    // Its random values are all replaced below.
    Objects objects = randomObjects(K, m);
    for (int i = 0; i < K; ++i)
        for (int k = 0; k < m; ++k)
            if (std::fscanf(in, "%f", &objects.normalisation.clusterObjects.at<float>(i, k)) != 1)
                return 1;
    std::fclose(in);
    // Clears the random values left in the unused columns: with m = 3, columns 3 and up become
    // zero.
    for (int k = m; k < kParameterCount; ++k)
        objects.normalisation.clusterObjects.col(k).setTo(0.0f);
    // Computed again because the pool still holds the scaled random values.
    objects.pool.pooledValues = objects.normalisation.clusterObjects * 100.0;

    ClusteringResult result;
    // Larger than any real duration, so the first run always replaces it.
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // The result written out is that of the last run, whereas the time is the shortest of the
        // five.
        result = runClustering(objects.pool, objects.normalisation, objects.mask, 9999);
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(end - start).count());
    }
    std::FILE* out = std::fopen(resultPath, "w");
    if (!out)
        return 1;
    // Nine significant digits are enough to restore a float exactly when the text is read back.
    std::fprintf(out, "seconds %.9g\n", best);
    for (size_t t = 0; t < result.mergeList.size(); ++t)
        std::fprintf(out, "merge %d %d %d %.9g\n", result.mergeList[t].newId,
                     result.mergeList[t].firstChild, result.mergeList[t].secondChild,
                     static_cast<double>(result.mergeLevels.at<float>(static_cast<int>(t))));
    // Every partition is rated here, also when the cut leaves fewer than two clusters.
    const cv::Mat X = objects.normalisation.clusterObjects.colRange(0, m).clone();
    for (float rating : silhouetteOfEveryPartition(distanceMatrix(X), result.mergeList))
        std::fprintf(out, "silhouette %.9g\n", static_cast<double>(rating));
    // Buffered output may fail only when it is flushed on closing, so that too decides the exit
    // status.
    return std::fclose(out) == 0 ? 0 : 1;
}

} // namespace

// The --cluster mode needs exactly two paths after it and bypasses the benchmark library; any
// other command line goes to the library.
int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--cluster")
        return clusterFile(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
