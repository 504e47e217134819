/*
 * Makes small test videos by drawing moving discs frame by frame, and cuts finished files short in
 * place.
 */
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
        // In frame 3, cell 0 is at x = 20 + 2 * 3 = 26, y = 120 / 4 = 30; past the right edge x
        // wraps round.
        const int x = (20 + (2 + cell) * k) % std::max(size.width, 1);
        const int y = (1 + cell) * size.height / 4;
        cv::circle(frame, cv::Point(x, y), 4, cv::Scalar::all(220), cv::FILLED);
    }
    return frame;
}

std::string writeSampleVideo(const std::string& path, int frameCount, double fps, cv::Size size) {
    // The writer's destructor completes the file before the caller uses the path.
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, size);
    for (int k = 0; k < frameCount; ++k)
        writer << sampleFrame(k, size);
    return path;
}

bool truncateToHalf(const std::string& path) {
    const std::string bytes = readFile(path);
    return !bytes.empty() && writeFile(path, bytes.substr(0, bytes.size() / 2));
}

} // namespace kestrin::reliability
