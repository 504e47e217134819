#include "bad_videos.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace kestrin::reliability {

using kestrin::testing::readFile;
using kestrin::testing::writeFile;

cv::Mat sampleFrame(int k, cv::Size size) {
    cv::Mat frame(size, CV_8UC3, cv::Scalar::all(20));
    for (int cell = 0; cell < 3; ++cell) {
        const int x = (20 + (2 + cell) * k) % std::max(size.width, 1);
        const int y = (1 + cell) * size.height / 4;
        cv::circle(frame, cv::Point(x, y), 4, cv::Scalar::all(220), cv::FILLED);
    }
    return frame;
}

std::string writeSampleVideo(const std::string& path, int frameCount, double fps, cv::Size size) {
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, size);
    for (int k = 0; k < frameCount; ++k)
        writer << sampleFrame(k, size);
    return path;
}

bool transcode(const std::string& source, const std::string& path, const std::string& codec) {
    const std::string command =
        "ffmpeg -loglevel error -y -i '" + source + "' " + codec + " '" + path + "' </dev/null";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(path);
}

namespace {

void putLittleEndian(std::string& bytes, std::size_t at, unsigned value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Offset of the data of the first chunk with this four-character tag.
std::size_t chunkData(const std::string& bytes, const char* tag) {
    const std::size_t at = bytes.find(tag);
    return at == std::string::npos ? at : at + 8;
}

} // namespace

bool patchAviFrameCount(const std::string& path, unsigned frameCount) {
    std::string bytes = readFile(path);
    const std::size_t mainHeader = chunkData(bytes, "avih");
    const std::size_t streamHeader = chunkData(bytes, "strh");
    if (mainHeader == std::string::npos || streamHeader == std::string::npos)
        return false;
    putLittleEndian(bytes, mainHeader + 16, frameCount);   // dwTotalFrames
    putLittleEndian(bytes, streamHeader + 32, frameCount); // dwLength
    const std::size_t openDml = chunkData(bytes, "dmlh");
    if (openDml != std::string::npos)
        putLittleEndian(bytes, openDml, frameCount); // dwTotalFrames
    return writeFile(path, bytes);
}

bool patchAviRate(const std::string& path, unsigned scale, unsigned rate) {
    std::string bytes = readFile(path);
    const std::size_t streamHeader = chunkData(bytes, "strh");
    if (streamHeader == std::string::npos)
        return false;
    putLittleEndian(bytes, streamHeader + 20, scale); // dwScale
    putLittleEndian(bytes, streamHeader + 24, rate);  // dwRate
    return writeFile(path, bytes);
}

bool truncateToHalf(const std::string& path) {
    const std::string bytes = readFile(path);
    return !bytes.empty() && writeFile(path, bytes.substr(0, bytes.size() / 2));
}

const std::string& stallingAviHeader() {
    static const std::string bytes("\x52\x49\x46\x46\xf2\x5b\x49\x4e\x46\x4f\x52\x4d\x41\x54\x49"
                                   "\x4f\x4e\x5d\x18\x00\x00\x41\x56\x49"
                                   "\x20\x4c\x49\x53\x54\x38\x12\x00\x00\x68\x64\x72\x6c\x61\x76"
                                   "\x69\x68\x38\x00\x00\x00\x40\x9c\x00"
                                   "\x00\xa8\x61\x00\x00\x00\x00\x00\x00\x10\x09\x00\x00\x06\x00"
                                   "\x00\x00\x00\x00\x00\x00\x01\x00\x00"
                                   "\x00\x00\x00\x10\x00\x20\x00\x00\x00\x20\x00\x00\x00\x00\x00"
                                   "\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                   "\x00\x00\x00\x00\x00\x4c\x49\x53\x54\xe0\x10\x00\x00\x73\x74"
                                   "\x72\x6c\x73\x74\x72\x68\x38\x00\x00"
                                   "\x00\x76\x69\x64\x73\x46\x4d\x50\x34\x00\x00\x00\x00\x00\x00"
                                   "\x00\x00\x00\x00\x00\x00\x01\x00\x00"
                                   "\x00\x19\x00\x00\x00\x00\x00\x00\x52\x49\x46\x46\xf2\x18\x00"
                                   "\x00\x41\x56\x49\x20\x4c\x49\x53\x54"
                                   "\x38\x12\x00\x00\x68\x64\x72\x6c\x61\x76\x69\x68\x38\x00\x06"
                                   "\x00\x00\x00\xde\x00\x00\x00\xff\xff"
                                   "\xff\xff\x00\x00\x00\x00\x00\x00\x00\x00\x20\x00\x20\x00\x73"
                                   "\x74\x72\x66\x28\x00\x00\x00\x28\x00"
                                   "\x00\x00\x20\x00\x00\x00\x20\x00\x00\x00\x01\x00\x18\x00\x46"
                                   "\x4d\x50\x34\x00\x0c\x00\x00\x00\x00"
                                   "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                                   253);
    return bytes;
}

} // namespace kestrin::reliability
