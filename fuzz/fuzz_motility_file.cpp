// Fuzzes the motility data file reader with the reference and the test limits.
//
// The first input byte picks the mode:
//  - even: the remaining bytes are the file. Whatever the reader answers must be
//    consistent: a loaded sample has 1 ... limit cells, one label per row, 8 finite CV_32F
//    values per row, the count written at the head of the file, and (for a test sample)
//    normalised values equal to value / columnMax; a refused file leaves nothing behind.
//    It must also be exactly what the stdio reader (fscanf) answers: outcome, labels and
//    every value to the bit.
//  - odd: the remaining bytes drive the writing of a well-formed file (count, labels,
//    values, separators of every kind, optional extra rows) that the reader must load
//    with exactly those labels and values.
#include "fuzz_input_file.h"
#include "sample.h"
#include "stdio_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using subpop::ReadResult;
using subpop::SampleRead;

const std::vector<float> columnMax{150.0f, 120.0f, 100.0f, 100.0f, 100.0f, 100.0f, 8.0f, 30.0f};

struct Limit {
    int maxCells;
    bool test;
};
constexpr Limit kLimits[] = {{subpop::kReferenceCellLimit, false}, {subpop::kTestCellLimit, true}};

// The count that a "%d" conversion reads at the head of the file, as a wide integer;
// nothing when the file does not start (after white space) with a decimal integer.
bool headCount(const std::string& text, long long& count) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    count = std::strtoll(begin, &end, 10);
    return end != begin;
}

bool sameFloat(float a, float b) {
    return a == b || std::fabs(a - b) <= 1e-6f * std::fmax(std::fabs(a), std::fabs(b));
}

void checkLoaded(const SampleRead& read, const Limit& limit, const std::string& text) {
    const subpop::Sample& sample = read.sample;
    const int n = static_cast<int>(sample.trackIds.size());
    if (n < 1 || n > limit.maxCells)
        fuzzing::fail("a loaded sample has a cell count outside the limits");
    long long count = 0;
    if (!headCount(text, count) || count != n)
        fuzzing::fail("a loaded sample's cell count differs from the count in the file");
    if (sample.values.type() != CV_32F || sample.values.rows != n || sample.values.cols != 8)
        fuzzing::fail("values is not a cells x 8 CV_32F matrix");
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 8; ++j)
            if (!std::isfinite(sample.values.at<float>(i, j)))
                fuzzing::fail("a loaded value is not finite");
    if (!limit.test)
        return;
    const cv::Mat& normalised = sample.normalisedValues;
    if (normalised.type() != CV_32F || normalised.rows != n || normalised.cols != 8)
        fuzzing::fail("normalisedValues is not a cells x 8 CV_32F matrix");
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 8; ++j)
            if (!sameFloat(normalised.at<float>(i, j),
                           sample.values.at<float>(i, j) / columnMax[j]))
                fuzzing::fail("a normalised value is not value / columnMax");
}

bool sameBits(const cv::Mat& a, const cv::Mat& b) {
    if (a.empty() || b.empty())
        return a.empty() && b.empty();
    return a.size() == b.size() && a.type() == b.type() && a.isContinuous() && b.isContinuous() &&
           std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;
}

void checkAgainstStdio(const SampleRead& read, const std::string& path, const Limit& limit) {
    const SampleRead expected = subpop::stdio_reader::readMotilityFile(
        path, limit.maxCells, limit.test ? &columnMax : nullptr);
    if (read.result != expected.result)
        fuzzing::fail("the reader's outcome differs from the stdio reader's");
    if (read.sample.trackIds != expected.sample.trackIds)
        fuzzing::fail("the labels differ from the stdio reader's");
    if (!sameBits(read.sample.values, expected.sample.values) ||
        !sameBits(read.sample.normalisedValues, expected.sample.normalisedValues))
        fuzzing::fail("the values differ from the stdio reader's");
}

SampleRead readWith(const std::string& path, const Limit& limit, int& openedCalls) {
    openedCalls = 0;
    return subpop::readMotilityFile(path, limit.maxCells, limit.test ? &columnMax : nullptr,
                                    [&openedCalls] { ++openedCalls; });
}

void checkAnyFile(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzzing::writeInputFile(data, size, ".dat");
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const Limit& limit : kLimits) {
        int openedCalls = 0;
        const SampleRead read = readWith(path, limit, openedCalls);
        if (read.result == ReadResult::CannotOpen)
            fuzzing::fail("an existing readable file was reported as CannotOpen");
        if (openedCalls != 1)
            fuzzing::fail("onOpened did not run exactly once for an opened file");
        long long count = 0;
        const bool countInRange = headCount(text, count) && count >= 1 && count <= limit.maxCells;
        if ((read.result == ReadResult::BadCellCount) == countInRange)
            fuzzing::fail("BadCellCount does not match the count at the head of the file");
        checkAgainstStdio(read, path, limit);
        if (read.result == ReadResult::Ok)
            checkLoaded(read, limit, text);
        else if (!read.sample.trackIds.empty() || !read.sample.values.empty() ||
                 !read.sample.normalisedValues.empty())
            fuzzing::fail("a refused file left a partly filled sample");
    }
}

// Reads the fuzzer's bytes one at a time; zeros once they run out.
class ByteSource {
public:
    ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    unsigned next() { return position_ < size_ ? data_[position_++] : 0u; }
    unsigned next16() { return next() | next() << 8; }
    bool exhausted() const { return position_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

std::string separator(ByteSource& bytes) {
    static const char* const kinds[] = {"\t", " ", "\r\n", "\n", "  \t ", "\t\r\n", "\v", "\f"};
    return kinds[bytes.next() % 8];
}

// A value as the tracker writes it, or in one of the other notations a reader must take.
std::string formatValue(float value, unsigned style) {
    char text[64];
    switch (style % 4) {
    case 0:
        std::snprintf(text, sizeof text, "%.2f", value);
        break;
    case 1:
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
        break;
    case 2:
        std::snprintf(text, sizeof text, "%.6e", value);
        break;
    default:
        std::snprintf(text, sizeof text, "%.9g", value);
        break;
    }
    return text;
}

void checkWellFormedFile(const std::uint8_t* data, std::size_t size) {
    ByteSource bytes(data, size);
    const int n = 1 + static_cast<int>(bytes.next16() % 300);
    std::vector<int> labels;
    std::vector<float> values;
    std::string file = (bytes.next() & 1 ? "\n " : "") + std::to_string(n) + separator(bytes);
    for (int i = 0; i < n; ++i) {
        const int label = static_cast<int>(bytes.next16()) - 1000;
        labels.push_back(label);
        file += std::to_string(label) + separator(bytes);
        for (int j = 0; j < 8; ++j) {
            const unsigned style = bytes.next();
            const float raw = static_cast<float>(bytes.next16()) / 100.0f * (j % 2 ? 1.0f : 3.0f);
            const std::string text = formatValue(raw, style);
            values.push_back(std::strtof(text.c_str(), nullptr));
            file += text;
            if (i + 1 < n || j < 7 || bytes.next() & 1)
                file += separator(bytes);
        }
    }
    if (!bytes.exhausted() && bytes.next() % 3 == 0)
        file += "\r\n9\t1.0\tthis row is beyond the count and ignored\r\n";

    const std::string& path = fuzzing::writeInputFile(
        reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), ".dat");
    for (const Limit& limit : kLimits) {
        if (n > limit.maxCells)
            continue;
        int openedCalls = 0;
        const SampleRead read = readWith(path, limit, openedCalls);
        if (read.result != ReadResult::Ok)
            fuzzing::fail("a well-formed data file was refused");
        checkLoaded(read, limit, file);
        if (read.sample.trackIds != labels)
            fuzzing::fail("the labels of a well-formed file were not read as written");
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < 8; ++j)
                if (!sameFloat(read.sample.values.at<float>(i, j), values[i * 8 + j]))
                    fuzzing::fail("a value of a well-formed file was not read as written");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    if (data[0] & 1)
        checkWellFormedFile(data + 1, size - 1);
    else
        checkAnyFile(data + 1, size - 1);
    return 0;
}
