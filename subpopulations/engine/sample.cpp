#include "sample.h"

#include "input_file.h"
#include "number_reader.h"

#include <limits>
#include <unistd.h>

namespace subpop {

namespace {

// Closes the descriptor it holds when it goes.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { ::close(descriptor_); }
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

// Whole numbers are read as long long, so that one outside the int range is seen as such
// instead of wrapping around.
bool fitsInt(long long value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// Reads the n rows after the count; false when the file ends early or holds something
// that is not a finite number where a number belongs. A read that meets the end of the
// file fails, so no separate end-of-file test is needed.
bool readRows(NumberReader& numbers, int n, const std::vector<float>* columnMax, Sample& sample) {
    sample.values = cv::Mat::zeros(n, kParameterCount, CV_32F);
    if (columnMax)
        sample.normalisedValues = cv::Mat::zeros(n, kParameterCount, CV_32F);
    sample.trackIds.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        long long label = 0;
        if (!numbers.readInteger(label) || !fitsInt(label))
            return false;
        sample.trackIds.push_back(static_cast<int>(label));
        float* row = sample.values.ptr<float>(i);
        for (int j = 0; j < kParameterCount; ++j) {
            if (!numbers.readFiniteFloat(row[j]))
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
    const Descriptor file(descriptor);
    if (onOpened)
        onOpened();
    NumberReader numbers(file.get());
    long long n = 0;
    if (!numbers.readInteger(n) || n < 1 || n > maxCells) {
        read.result = ReadResult::BadCellCount;
        return read;
    }
    Sample sample;
    sample.path = path;
    if (!readRows(numbers, static_cast<int>(n), columnMax, sample)) {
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
