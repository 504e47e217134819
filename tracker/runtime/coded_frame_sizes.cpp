#include "coded_frame_sizes.h"

#include <opencv2/videoio.hpp>

namespace kestrin {
namespace {

// Start-of-frame markers: SOF0 ... SOF15 without DHT (C4), JPG (C8) and DAC (CC).
bool isFrameHeader(unsigned marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length.
bool standsAlone(unsigned marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

unsigned bigEndian16(const unsigned char* p) {
    return static_cast<unsigned>(p[0]) << 8 | p[1];
}

} // namespace

std::optional<cv::Size> jpegPictureSize(const unsigned char* data, std::size_t size) {
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    std::size_t i = 2;
    while (i + 1 < size) {
        if (data[i] != 0xFF)
            return std::nullopt;
        const unsigned marker = data[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        i += 2;
        if (standsAlone(marker))
            continue;
        // The scan starts before any frame header: not a well-formed image.
        if (marker == 0xDA || marker == 0xD9 || i + 2 > size)
            return std::nullopt;
        const std::size_t length = bigEndian16(data + i);
        if (isFrameHeader(marker)) {
            if (length < 7 || i + 7 > size)
                return std::nullopt;
            return cv::Size(static_cast<int>(bigEndian16(data + i + 5)),
                            static_cast<int>(bigEndian16(data + i + 3)));
        }
        if (length < 2)
            return std::nullopt;
        i += length;
    }
    return std::nullopt;
}

std::vector<cv::Size> codedFrameSizes(const std::string& path, int first, int count) {
    std::vector<cv::Size> sizes;
    cv::VideoCapture packets;
    try {
        // CAP_PROP_FORMAT -1: each read gives the stream's packet as it is, undecoded.
        if (!packets.open(path, cv::CAP_FFMPEG) || !packets.set(cv::CAP_PROP_FORMAT, -1))
            return sizes;
        cv::Mat packet;
        for (int frame = 0; frame < first + count && packets.read(packet); ++frame) {
            if (!packet.isContinuous() || packet.elemSize() != 1)
                break;
            const std::optional<cv::Size> size =
                jpegPictureSize(packet.ptr(), packet.total() * packet.elemSize());
            if (!size)
                break;
            if (frame >= first)
                sizes.push_back(*size);
        }
    } catch (const cv::Exception&) {
    }
    return sizes;
}

} // namespace kestrin
