/*
 * Builds a bitmap file in memory from an OpenCV matrix. The sizes are worked out first, because
 * the headers state the file length and the pixel offset before any pixel is written; headers,
 * palette and rows are then appended in file order, low byte first.
 */
#include "bmp_image.h"

#include <climits>
#include <cstdint>

namespace kestrin {

namespace {

void putWord(std::vector<unsigned char>& out, std::uint32_t value) {
    out.push_back(static_cast<unsigned char>(value & 0xff));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xff));
}

void putDWord(std::vector<unsigned char>& out, std::uint32_t value) {
    putWord(out, value & 0xffff);
    putWord(out, value >> 16);
}

} // namespace

std::vector<unsigned char> bmpImage(const cv::Mat& image) {
    const int channels = image.channels();
    if (image.depth() != CV_8U || image.dims != 2 || image.empty() ||
        (channels != 1 && channels != 3 && channels != 4))
        return {};
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(image.cols) * channels;
    // Rounds up to a multiple of four: 5 pixels of 3 channels take 15 bytes and are stored as 16.
    const std::uint64_t fileStep = (rowBytes + 3) & ~std::uint64_t{3};
    const std::uint32_t paletteSize = channels > 1 ? 0 : 1024;
    const std::uint32_t headerSize = 14 + 40 + paletteSize;
    const std::uint64_t fileSize = fileStep * static_cast<std::uint64_t>(image.rows) + headerSize;
    // The size is computed in 64 bits, so it cannot wrap before this test, and the 32-bit casts
    // below lose nothing.
    if (fileSize > static_cast<std::uint64_t>(INT_MAX))
        return {};
    std::vector<unsigned char> out;
    out.reserve(static_cast<std::size_t>(fileSize));
    out.push_back('B');
    out.push_back('M');
    putDWord(out, static_cast<std::uint32_t>(fileSize));
    putDWord(out, 0);
    putDWord(out, headerSize);
    putDWord(out, 40);
    putDWord(out, static_cast<std::uint32_t>(image.cols));
    putDWord(out, static_cast<std::uint32_t>(image.rows));
    putWord(out, 1);
    putWord(out, static_cast<std::uint32_t>(channels) << 3);
    for (int i = 0; i < 6; ++i) // no compression, image size, resolutions, colours: all 0
        putDWord(out, 0);
    // 256 entries of four bytes fill the 1024 counted in headerSize, so grey pixels start at byte
    // 1078.
    if (channels == 1) {
        for (std::uint32_t level = 0; level < 256; ++level) {
            out.insert(out.end(), 3, static_cast<unsigned char>(level));
            out.push_back(0);
        }
    }
    for (int y = image.rows - 1; y >= 0; --y) {
        const unsigned char* row = image.ptr(y);
        out.insert(out.end(), row, row + rowBytes);
        out.insert(out.end(), static_cast<std::size_t>(fileStep - rowBytes), 0);
    }
    return out;
}

} // namespace kestrin
