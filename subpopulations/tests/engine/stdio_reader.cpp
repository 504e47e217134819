#include "stdio_reader.h"

#include <cmath>
#include <limits>
#include <memory>

namespace subpop::stdio_reader {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool fitsInt(long long value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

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
            if (std::feof(file) || !readFiniteFloat(file, row[j]))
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

bool readInteger(std::FILE* file, long long& value) {
    return std::fscanf(file, "%lld", &value) == 1;
}

bool readFiniteFloat(std::FILE* file, float& value) {
    return std::fscanf(file, "%f", &value) == 1 && std::isfinite(value);
}

SampleRead readMotilityFile(const std::string& path, int maxCells,
                            const std::vector<float>* columnMax) {
    SampleRead read;
    const File file(std::fopen(path.c_str(), "r"));
    if (!file) {
        read.result = ReadResult::CannotOpen;
        return read;
    }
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

} // namespace subpop::stdio_reader
