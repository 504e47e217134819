/*
 * Reads a motility file with fscanf after the decimal separators have been made uniform.
 * readMotilityFile loads the whole file, passes it through withPlainPoints, switches the thread to
 * the "C" locale and opens the text as a memory stream. It then takes the count and lets readRows
 * take the rows from the same stream position. The sample is handed over only when every row has
 * been read.
 */
#include "stdio_reader.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include <locale.h>

namespace subpop::stdio_reader {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Labels are read as long long so that one like 3000000000 is refused here instead of being cut to
// int.
bool fitsInt(long long value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// Fills `sample` row by row and stops at the first missing or bad number, leaving it partly
// filled; the caller must then discard it. Rows after the first n are not looked at.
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
                // Columns without a divisor are divided by 1, so an empty columnMax gives a plain
                // copy.
                const float divisor =
                    j < static_cast<int>(columnMax->size()) ? (*columnMax)[j] : 1.0f;
                sample.normalisedValues.at<float>(i, j) = row[j] / divisor;
            }
        }
    }
    return true;
}

} // namespace

PlainPoints withPlainPoints(const std::string& text) {
    PlainPoints plain;
    plain.text.reserve(text.size());
    plain.origin.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // One offset is stored per output byte. "1", U+066B, "5" is four bytes long and becomes
        // "1.5" with origin 0, 1, 3, 4.
        plain.origin.push_back(static_cast<long long>(i));
        if (text[i] == ',') {
            plain.text += '.';
        } else if (text.compare(i, 2, "\xd9\xab") == 0) {
            plain.text += '.';
            // Skips the second byte of the separator.
            ++i;
        } else {
            plain.text += text[i];
        }
    }
    plain.origin.push_back(static_cast<long long>(text.size()));
    return plain;
}

CLocaleHere::CLocaleHere() {
    // Created once and shared by all objects of this class, so it is not freed in the destructor.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    previous_ = uselocale(c);
}

CLocaleHere::~CLocaleHere() {
    uselocale(static_cast<locale_t>(previous_));
}

bool readInteger(std::FILE* file, long long& value) {
    return std::fscanf(file, "%lld", &value) == 1;
}

bool readFiniteFloat(std::FILE* file, float& value) {
    // fscanf also accepts "nan" and "inf", hence the extra test.
    return std::fscanf(file, "%f", &value) == 1 && std::isfinite(value);
}

SampleRead readMotilityFile(const std::string& path, int maxCells,
                            const std::vector<float>* columnMax) {
    SampleRead read;
    std::ifstream raw(path, std::ios::binary);
    if (!raw) {
        read.result = ReadResult::CannotOpen;
        return read;
    }
    const std::string plain =
        withPlainPoints(std::string(std::istreambuf_iterator<char>(raw), {})).text;
    const CLocaleHere c;
    // The stream reads straight from `plain`, which must outlive it. An empty text goes through
    // /dev/null, because fmemopen may refuse a size of 0; the result is then BadCellCount and not
    // CannotOpen.
    const File file(plain.empty() ? std::fopen("/dev/null", "r")
                                  : ::fmemopen(const_cast<char*>(plain.data()), plain.size(), "r"));
    if (!file) {
        read.result = ReadResult::CannotOpen;
        return read;
    }
    long long n = 0;
    // n is compared as long long, so the later cast to int cannot cut it.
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
