#include "sample.h"

#include "input_file.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <unistd.h>

namespace subpop {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A whole number read with "%lld", so that a number outside the int range is seen as such
// instead of wrapping around.
bool readInteger(std::FILE* file, long long& value) {
    return std::fscanf(file, "%lld", &value) == 1;
}

bool fitsInt(long long value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// Reads the n rows after the count; false when the file ends early or holds something
// that is not a finite number where a number belongs.
bool readRows(std::FILE* file, int n, const std::vector<float>* columnMax, Sample& sample) {
    sample.values = cv::Mat::zeros(n, kParameterCount, CV_32F);
    if (columnMax)
        sample.normalisedValues = cv::Mat::zeros(n, kParameterCount, CV_32F);
    sample.trackIds.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        long long label = 0;
        if (std::feof(file) || !readInteger(file, label) || !fitsInt(label))
            return false;
        sample.trackIds.push_back(static_cast<int>(label));
        float* row = sample.values.ptr<float>(i);
        for (int j = 0; j < kParameterCount; ++j) {
            if (std::feof(file) || std::fscanf(file, "%f", &row[j]) != 1 || !std::isfinite(row[j]))
                return false;
            if (columnMax) {
                const float divisor =
                    j < static_cast<int>(columnMax->size()) ? (*columnMax)[j] : 1.0f;
                sample.normalisedValues.at<float>(i, j) = row[j] / divisor;
            }
        }
    }
    return true;
}

} // namespace

const ParameterNames& parameterNames() {
    static const ParameterNames names{"VCL", "VAP", "VSL", "LIN", "STR", "WOB", "ALH", "BCF"};
    return names;
}

SampleRead readMotilityFile(const std::string& path, int maxCells,
                            const std::vector<float>* columnMax,
                            const std::function<void()>& onOpened) {
    SampleRead read;
    kestrin::common::InputFile problem{};
    const int descriptor = kestrin::common::openRegularFile(path, &problem);
    if (descriptor < 0) {
        read.result = problem == kestrin::common::InputFile::NotRegular ||
                              problem == kestrin::common::InputFile::Folder
                          ? ReadResult::NotRegularFile
                          : ReadResult::CannotOpen;
        return read;
    }
    const File file(::fdopen(descriptor, "r"));
    if (!file) {
        ::close(descriptor);
        read.result = ReadResult::CannotOpen;
        return read;
    }
    if (onOpened)
        onOpened();
    long long n = 0;
    if (!readInteger(file.get(), n) || n < 1 || n > maxCells) {
        read.result = ReadResult::BadCellCount;
        return read;
    }
    Sample sample;
    sample.path = path;
    if (!readRows(file.get(), static_cast<int>(n), columnMax, sample)) {
        read.result = ReadResult::Incomplete;
        return read;
    }
    read.result = ReadResult::Ok;
    read.sample = std::move(sample);
    return read;
}

std::string readResultMessage(ReadResult result) {
    switch (result) {
    case ReadResult::Ok:
        return {};
    case ReadResult::CannotOpen:
        return "Selected file cannot be read";
    case ReadResult::NotRegularFile:
        return "Selected file is not a regular file (a folder, a pipe, a socket or a device), so "
               "it is not read";
    case ReadResult::BadCellCount:
        return "Selected file does not contain a valid number of cells";
    case ReadResult::Incomplete:
        return "Invalid format or incomplete data";
    }
    return {};
}

} // namespace subpop
