/*
 * Checks readMotilityFile and rebuildPool on small inputs made on the spot. For the reader, a text
 * is built or written out by hand, saved in a temporary folder and read back, and the result code
 * and sample are compared with what went in. One table covers what is accepted and refused; the
 * tests after it look at exact values, line ends, division by column maxima, the opening callback
 * and the messages. The pool test needs no files and fills its samples directly.
 */
#include "reference_pool.h"
#include "sample.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <string>
#include <vector>

namespace subpop {
namespace {

using kestrin::testing::TempDir;
using kestrin::testing::writeFile;

// A data file as the tracker writes it: the count, then per track "%d\t" and eight
// "%.2f\t", every line ending in `eol`.
std::string dataFile(const std::vector<int>& labels, const std::string& eol = "\r\n",
                     int announced = -1) {
    // A negative `announced` stands for the true number of labels. Other values go into the first
    // line as they are, so the header can disagree with the rows: 10 announced with 9 labels ends
    // one row early.
    std::string text = std::to_string(announced < 0 ? static_cast<int>(labels.size()) : announced);
    text += eol;
    char value[32];
    for (size_t r = 0; r < labels.size(); ++r) {
        text += std::to_string(labels[r]) + "\t";
        for (int j = 0; j < kParameterCount; ++j) {
            // Value j of row r is 10 * j + 0.25 * r, so row 1 holds 0.25, 10.25, 20.25 and so on.
            // Quarters print exactly with two decimals and are exact in float, so tests can
            // compare without a tolerance and find a value by its text.
            std::snprintf(value, sizeof value, "%.2f\t", 10.0 * j + 0.25 * static_cast<double>(r));
            text += value;
        }
        text += eol;
    }
    return text;
}

// Labels 1 to n without gaps; an n below 1 gives an empty list.
std::vector<int> consecutive(int n) {
    std::vector<int> labels;
    for (int i = 1; i <= n; ++i)
        labels.push_back(i);
    return labels;
}

// Counts the entries in this process's descriptor folder. The figure includes "." and ".." and the
// descriptor held by opendir itself, so only the difference between two calls has a meaning.
int openDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// The labels 1 and 4 leave a gap and the second row is all zeros, so renumbered tracks or a
// dropped zero row would show.
const char* const kTwoRows = "2\r\n"
                             "1\t52.31\t40.07\t35.12\t67.14\t87.65\t76.60\t2.18\t8.33\t\r\n"
                             "4\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t\r\n";

// One table row: `content` is written to a file and read with `maxCells` as the limit. For a
// refused file `cells` is not compared.
struct ReaderCase {
    const char* name;
    std::string content;
    int maxCells;
    ReadResult expected;
    int cells; // when Ok
};

TEST(ReadMotilityFile, AcceptsWhatTheTrackerWritesAndRefusesTheRest) {
    // 37 tracks with a gap left by a deleted track: labels 1, 2, 4, 5, ... 38.
    std::vector<int> gapped;
    for (int label = 1; label <= 38; ++label)
        if (label != 3)
            gapped.push_back(label);
    std::string noFinalBreak = dataFile(consecutive(3));
    // The text ends in "70.50\t\r\n", so cutting three characters leaves a digit as the last byte,
    // and only the end of the file ends the number.
    noFinalBreak.erase(noFinalBreak.size() - 3); // drop "\t\r\n" after the very last value
    // The second row has its label and three values; the other five are missing.
    const std::string stopsMidRow = "2\r\n1\t1\t2\t3\t4\t5\t6\t7\t8\t\r\n2\t1\t2\t3";
    std::string lastValueMissing = dataFile(consecutive(3));
    // 70.50 is value 7 of row 2, 10 * 7 + 0.25 * 2. The tab left before it means the reader has
    // not yet met the end of the file when it looks for the missing value.
    lastValueMissing.erase(lastValueMissing.rfind("70.50")); // ends "...\t" after value 7 of 8
    std::string wordAmongValues = dataFile(consecutive(3));
    // 20.25 is value 2 of row 1, so the count and a whole row read well before the word is met.
    wordAmongValues.replace(wordAmongValues.find("20.25"), 5, "fast");

    // The limits are inclusive: 60000 and 2000 cells pass, one more is refused. The 60001 case has
    // no rows at all, yet expects BadCellCount and not Incomplete, so the count must be judged
    // before the rows. 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits; one good row
    // follows it, so such a cut would wrongly give Ok. Rows beyond the announced count are
    // ignored, and line breaks count as plain white space, as the last case shows with rows that
    // run across lines.
    const std::vector<ReaderCase> cases = {
        {"tracker file with 37 tracks", dataFile(gapped), kReferenceCellLimit, ReadResult::Ok, 37},
        {"empty file", "", kReferenceCellLimit, ReadResult::BadCellCount, 0},
        {"a word first", "cells\r\n1\t1 2 3 4 5 6 7 8\r\n", kReferenceCellLimit,
         ReadResult::BadCellCount, 0},
        {"no tracks", "0\r\n", kReferenceCellLimit, ReadResult::BadCellCount, 0},
        {"negative count", "-4\r\n", kReferenceCellLimit, ReadResult::BadCellCount, 0},
        {"count beyond int", "4294967297\r\n1 1 2 3 4 5 6 7 8\r\n", kReferenceCellLimit,
         ReadResult::BadCellCount, 0},
        {"60000 reference cells", dataFile(consecutive(60000)), kReferenceCellLimit, ReadResult::Ok,
         60000},
        {"60001 reference cells", "60001\r\n", kReferenceCellLimit, ReadResult::BadCellCount, 0},
        {"2000 test cells", dataFile(consecutive(2000)), kTestCellLimit, ReadResult::Ok, 2000},
        {"2001 test cells", dataFile(consecutive(2001)), kTestCellLimit, ReadResult::BadCellCount,
         0},
        {"10 announced, 9 present", dataFile(consecutive(9), "\r\n", 10), kReferenceCellLimit,
         ReadResult::Incomplete, 0},
        {"10 announced, 12 present", dataFile(consecutive(12), "\r\n", 10), kReferenceCellLimit,
         ReadResult::Ok, 10},
        {"no final line break", noFinalBreak, kReferenceCellLimit, ReadResult::Ok, 3},
        {"LF line ends", dataFile(consecutive(3), "\n"), kReferenceCellLimit, ReadResult::Ok, 3},
        {"stops in the middle of a row", stopsMidRow, kReferenceCellLimit, ReadResult::Incomplete,
         0},
        {"very last value missing after white space", lastValueMissing, kReferenceCellLimit,
         ReadResult::Incomplete, 0},
        {"a word among the values", wordAmongValues, kReferenceCellLimit, ReadResult::Incomplete,
         0},
        {"nan value", "1\r\n1\t1\tnan\t3\t4\t5\t6\t7\t8\t\r\n", kReferenceCellLimit,
         ReadResult::Incomplete, 0},
        {"inf value", "1\r\n1\t1\t2\t3\t4\t5\t6\t7\tinf\t\r\n", kReferenceCellLimit,
         ReadResult::Incomplete, 0},
        {"value beyond float", "1\r\n1\t1\t2\t3\t4\t5\t6\t7\t1e999\t\r\n", kReferenceCellLimit,
         ReadResult::Incomplete, 0},
        {"label beyond int", "1\r\n3000000000\t1\t2\t3\t4\t5\t6\t7\t8\r\n", kReferenceCellLimit,
         ReadResult::Incomplete, 0},
        {"any white space, exponents, no decimals",
         "2 1 1 2 3\n4\t5 6\r\n7 8e0  2\n\n1.5e1 2 3 4 5 6 7 8", kReferenceCellLimit,
         ReadResult::Ok, 2},
    };
    TempDir dir;
    // Taken before the first read, as the baseline for the check after the loop.
    const int descriptorsBefore = openDescriptors();
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, so nothing may depend on the content of the case
        // before.
        const std::string path = dir.file("sample.dat");
        ASSERT_TRUE(writeFile(path, c.content));
        const SampleRead read = readMotilityFile(path, c.maxCells);
        EXPECT_EQ(read.result, c.expected);
        if (c.expected == ReadResult::Ok) {
            EXPECT_EQ(read.sample.path, path);
            EXPECT_EQ(read.sample.values.rows, c.cells);
            EXPECT_EQ(read.sample.values.cols, kParameterCount);
            EXPECT_EQ(read.sample.values.type(), CV_32F);
            EXPECT_EQ(static_cast<int>(read.sample.trackIds.size()), c.cells);
            // No column maxima were passed, so no normalised copy is made.
            EXPECT_TRUE(read.sample.normalisedValues.empty());
        } else {
            // Nothing of a refused file survives.
            EXPECT_TRUE(read.sample.path.empty());
            EXPECT_TRUE(read.sample.trackIds.empty());
            EXPECT_TRUE(read.sample.values.empty());
        }
    }
    // Checked after the whole table, so the early returns for refused files are covered as well as
    // the successful reads.
    EXPECT_EQ(openDescriptors(), descriptorsBefore) << "a file was left open";
}

TEST(ReadMotilityFile, KeepsLabelsAndValuesInFileOrder) {
    TempDir dir;
    const std::string path = dir.file("two.dat");
    ASSERT_TRUE(writeFile(path, kTwoRows));
    const SampleRead read = readMotilityFile(path, kReferenceCellLimit);
    ASSERT_EQ(read.result, ReadResult::Ok);
    EXPECT_EQ(read.sample.trackIds, (std::vector<int>{1, 4}));
    const float first[] = {52.31f, 40.07f, 35.12f, 67.14f, 87.65f, 76.60f, 2.18f, 8.33f};
    for (int j = 0; j < kParameterCount; ++j) {
        // Exact comparison: the text must round to the same float as the literal in the source.
        EXPECT_EQ(read.sample.values.at<float>(0, j), first[j]);
        EXPECT_EQ(read.sample.values.at<float>(1, j), 0.0f);
    }

    // Gaps in the labels stay as written.
    std::vector<int> gapped = {1, 2, 4, 5, 9};
    ASSERT_TRUE(writeFile(path, dataFile(gapped)));
    EXPECT_EQ(readMotilityFile(path, kReferenceCellLimit).sample.trackIds, gapped);

    // Mixed separators and an exponent read the same numbers.
    ASSERT_TRUE(writeFile(path, "1\n7 1.5e1\t2\r\n3 4 5 6 7 8"));
    // The count is 1 and the label 7; the eight values then run over two lines, the first being
    // 1.5e1 = 15 and the last ending with the file.
    const SampleRead mixed = readMotilityFile(path, kReferenceCellLimit);
    ASSERT_EQ(mixed.result, ReadResult::Ok);
    EXPECT_EQ(mixed.sample.trackIds, std::vector<int>{7});
    EXPECT_EQ(mixed.sample.values.at<float>(0, 0), 15.0f);
    EXPECT_EQ(mixed.sample.values.at<float>(0, 7), 8.0f);
}

TEST(ReadMotilityFile, LfAndCrLfFilesReadAlike) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("crlf.dat"), dataFile(consecutive(5), "\r\n")));
    ASSERT_TRUE(writeFile(dir.file("lf.dat"), dataFile(consecutive(5), "\n")));
    const SampleRead crlf = readMotilityFile(dir.file("crlf.dat"), kReferenceCellLimit);
    const SampleRead lf = readMotilityFile(dir.file("lf.dat"), kReferenceCellLimit);
    ASSERT_EQ(crlf.result, ReadResult::Ok);
    ASSERT_EQ(lf.result, ReadResult::Ok);
    // The infinity norm is the largest absolute difference, so 0 means that every value agrees.
    EXPECT_EQ(cv::norm(crlf.sample.values, lf.sample.values, cv::NORM_INF), 0.0);
    EXPECT_EQ(crlf.sample.values.at<float>(4, 3), 31.0f); // 10 * 3 + 0.25 * 4
}

TEST(ReadMotilityFile, TestSampleIsNormalisedWhileRead) {
    TempDir dir;
    const std::string path = dir.file("test.dat");
    ASSERT_TRUE(writeFile(path, "1\r\n3\t12.5\t20\t0\t5\t5\t5\t5\t-2\t\r\n"));
    // One divisor per column: 12.5 / 50 = 0.25, 20 / 40 = 0.5 and -2 / 4 = -0.5. The last one
    // shows that negative results are kept and not clamped.
    const std::vector<float> columnMax = {50, 40, 1, 10, 10, 10, 10, 4};
    const SampleRead read = readMotilityFile(path, kTestCellLimit, &columnMax);
    ASSERT_EQ(read.result, ReadResult::Ok);
    ASSERT_EQ(read.sample.normalisedValues.rows, 1);
    EXPECT_FLOAT_EQ(read.sample.normalisedValues.at<float>(0, 0), 0.25f);
    EXPECT_FLOAT_EQ(read.sample.normalisedValues.at<float>(0, 1), 0.5f);
    EXPECT_FLOAT_EQ(read.sample.normalisedValues.at<float>(0, 7), -0.5f);

    // Before any reference pool there are no divisors: the values are kept as read.
    const std::vector<float> none;
    // A pointer to an empty vector differs from no pointer: it still asks for normalisedValues,
    // which then equal the values, while a null pointer leaves them empty.
    const SampleRead early = readMotilityFile(path, kTestCellLimit, &none);
    ASSERT_EQ(early.result, ReadResult::Ok);
    EXPECT_EQ(cv::norm(early.sample.normalisedValues, early.sample.values, cv::NORM_INF), 0.0);
}

TEST(ReadMotilityFile, ReportsOpeningOnlyForAFileThatOpened) {
    TempDir dir;
    int opened = 0;
    // Counts calls through a reference, so the total carries over from one read to the next.
    const auto count = [&opened] { ++opened; };
    EXPECT_EQ(readMotilityFile(dir.file("missing.dat"), kReferenceCellLimit, nullptr, count).result,
              ReadResult::CannotOpen);
    EXPECT_EQ(opened, 0);
    ASSERT_TRUE(writeFile(dir.file("bad.dat"), "0\r\n"));
    EXPECT_EQ(readMotilityFile(dir.file("bad.dat"), kReferenceCellLimit, nullptr, count).result,
              ReadResult::BadCellCount);
    // The file was opened and then refused for its count of 0, so the callback ran once even
    // though the read failed.
    EXPECT_EQ(opened, 1);
    // A folder opens but reads as nothing.
    EXPECT_NE(readMotilityFile(dir.path(), kReferenceCellLimit).result, ReadResult::Ok);
}

// The whole strings are compared, so a change of wording in readResultMessage must be made here
// too. Ok has an empty message.
TEST(ReadMotilityFile, MessagesForEachOutcome) {
    EXPECT_EQ(readResultMessage(ReadResult::CannotOpen), "Selected file cannot be read");
    EXPECT_EQ(readResultMessage(ReadResult::BadCellCount),
              "Selected file does not contain a valid number of cells");
    EXPECT_EQ(readResultMessage(ReadResult::Incomplete), "Invalid format or incomplete data");
    EXPECT_EQ(readResultMessage(ReadResult::Ok), "");
}

TEST(RebuildPool, PoolsSamplesInLoadOrder) {
    Sample first;
    first.trackIds = {1, 2, 5};
    // Each sample is filled with one constant, 1 or 2, so a pooled row shows which sample it came
    // from.
    first.values = cv::Mat(3, kParameterCount, CV_32F, cv::Scalar(1));
    Sample second;
    second.trackIds = {7, 9};
    second.values = cv::Mat(2, kParameterCount, CV_32F, cv::Scalar(2));
    const ReferencePool pool = rebuildPool({first, second});
    EXPECT_EQ(pool.totalCells, 5);
    // Row offsets count from 0: the second sample starts after the three rows of the first. The
    // sample numbers in cellSample count from 1.
    EXPECT_EQ(pool.sampleStart, (std::vector<int>{0, 3}));
    EXPECT_EQ(pool.cellSample, (std::vector<int>{1, 1, 1, 2, 2}));
    EXPECT_EQ(pool.cellTrackId, (std::vector<int>{1, 2, 5, 7, 9}));
    // Rows 2 and 3 lie on either side of the border between the samples.
    EXPECT_EQ(pool.pooledValues.at<float>(2, 0), 1.0f);
    EXPECT_EQ(pool.pooledValues.at<float>(3, 7), 2.0f);

    // No samples must give an empty pool, not a failure.
    const ReferencePool empty = rebuildPool({});
    EXPECT_EQ(empty.totalCells, 0);
    EXPECT_TRUE(empty.sampleStart.empty());
    EXPECT_TRUE(empty.pooledValues.empty());
}

} // namespace
} // namespace subpop
