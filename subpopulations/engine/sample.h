#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace subpop {

// Every matrix, flag list and name list of the analyser holds the eight parameters in
// this order: VCL, VAP, VSL, LIN, STR, WOB, ALH, BCF.
constexpr int kParameterCount = 8;
using ParameterMask = std::array<bool, kParameterCount>;
using ParameterNames = std::array<std::string, kParameterCount>;
const ParameterNames& parameterNames(); // "VCL", "VAP", ... "BCF"

// Largest accepted cell counts of a data file.
constexpr int kReferenceCellLimit = 60000;
constexpr int kTestCellLimit = 2000;

// One loaded motility data file. Row i of `values` and trackIds[i] are the same cell, in
// file order. Never changed after loading.
struct Sample {
    std::string path;          // the full file name chosen by the user (UTF-8)
    std::vector<int> trackIds; // the track label at the head of each row
    cv::Mat values;            // cells x 8, CV_32F, raw units
    cv::Mat normalisedValues;  // test samples only: values / columnMax, cells x 8, CV_32F
};

enum class ReadResult { Ok, CannotOpen, NotRegularFile, BadCellCount, Incomplete };

struct SampleRead {
    ReadResult result = ReadResult::CannotOpen;
    Sample sample; // filled only when result is Ok; empty otherwise
};

// Reads a motility data file: a cell count n, then n rows of a track label and eight
// values, separated by any white space; anything after row n is ignored.
//   CannotOpen   - the file cannot be opened for reading;
//   NotRegularFile - a folder, a pipe, a socket or a device is at the name: it is not read
//                  (a pipe would block the reader until some other program writes into it);
//   BadCellCount - the count is missing, not a number, or outside 1 ... maxCells;
//   Incomplete   - the file ends before n rows are read, or a label or value is not a
//                  number, a label lies outside the int range, or a value is nan or inf.
// On any failure the returned sample is empty. The file is closed before returning.
// `columnMax` is given for a test sample: normalisedValues(i, j) = values(i, j) /
// columnMax[j]; a divisor missing from the list (no reference pool yet) counts as 1.
// `onOpened` runs once the file is open, before its contents are read.
SampleRead readMotilityFile(const std::string& path, int maxCells,
                            const std::vector<float>* columnMax = nullptr,
                            const std::function<void()>& onOpened = {});

// The text shown to the user for a failed read; empty for Ok.
std::string readResultMessage(ReadResult result);

} // namespace subpop
