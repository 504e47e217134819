// The floor of a start-up: a program that links what a video analysis cannot do without
// (FFmpeg's demuxer, decoder and scaler, OpenCV's core and imgproc), touches each so that the
// linker keeps it, prints one line and exits.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>

int main() {
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3));
    std::printf("startup-floor %u %u %u %u %s %d\n", avformat_version(), avcodec_version(),
                avutil_version(), swscale_version(), cv::getVersionString().c_str(), element.rows);
    return 0;
}
