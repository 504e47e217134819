/*
 * Finds the sizes at which a video's frames were coded from the headers in its packets.
 * codedFrameSizes hands each packet of the first video stream to jpegPictureSize, which steps from
 * marker to marker until it meets a frame header. The first packet without a readable size ends
 * the list, so entry k belongs to frame first + k.
 */
#include "coded_frame_sizes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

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
        // Now i is at the segment's length bytes, or at the next marker if this one stands alone.
        i += 2;
        if (standsAlone(marker))
            continue;
        // The scan starts before any frame header: not a well-formed image.
        if (marker == 0xDA || marker == 0xD9 || i + 2 > size)
            return std::nullopt;
        const std::size_t length = bigEndian16(data + i);
        if (isFrameHeader(marker)) {
            // Length, precision, height and width take seven bytes, height before width: 01 E0 02
            // 80 gives 640 by 480.
            if (length < 7 || i + 7 > size)
                return std::nullopt;
            return cv::Size(static_cast<int>(bigEndian16(data + i + 5)),
                            static_cast<int>(bigEndian16(data + i + 3)));
        }
        // The length counts its own two bytes; a smaller one would leave i inside the length
        // field.
        if (length < 2)
            return std::nullopt;
        i += length;
    }
    return std::nullopt;
}

std::vector<cv::Size> codedFrameSizes(const std::string& path, int first, int count) {
    std::vector<cv::Size> sizes;
    AVFormatContext* format = nullptr;
    AVPacket* packet = av_packet_alloc();
    if (packet && avformat_open_input(&format, path.c_str(), nullptr, nullptr) >= 0 &&
        avformat_find_stream_info(format, nullptr) >= 0) {
        int stream = -1;
        for (unsigned i = 0; i < format->nb_streams && stream < 0; ++i) {
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                stream = static_cast<int>(i);
        }
        // The packets of the first video stream as they are stored, undecoded.
        int frame = 0;
        while (stream >= 0 && frame < first + count && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream) {
                const std::optional<cv::Size> size =
                    jpegPictureSize(packet->data, static_cast<std::size_t>(packet->size));
                // Frames before first are checked too. The break skips the unref, but
                // av_packet_free releases the data.
                if (!size)
                    break;
                if (frame >= first)
                    sizes.push_back(*size);
                ++frame;
            }
            av_packet_unref(packet);
        }
    }
    // Both calls accept a null pointer, as after a failed allocation or open.
    av_packet_free(&packet);
    avformat_close_input(&format);
    return sizes;
}

} // namespace kestrin
