#include "ffmpeg_hooks.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <dlfcn.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

// OpenCV 4.6's FFmpeg backend gives every decoder as many threads as sysconf reports CPUs
// online, and has no setting for it. FFmpeg's frame threads decode a damaged stream (an MPEG-4
// or H.264 one with broken frames) differently from run to run, by how the threads happen to be
// scheduled. The programs read through VideoSource, whose decoders run on one thread; the tests
// that compare VideoSource with OpenCV's capture need that capture told of one CPU, so that it
// decodes as VideoSource does. Every other caller gets the real answer.
extern "C" long __sysconf(int name); // glibc's own, which sysconf forwards to

// Not instrumented: ThreadSanitizer's runtime asks sysconf before it is ready.
extern "C" __attribute__((no_sanitize("thread"))) long sysconf(int name) {
    if (name == _SC_NPROCESSORS_ONLN) {
        Dl_info caller;
        if (dladdr(__builtin_return_address(0), &caller) != 0 && caller.dli_fname &&
            std::strstr(caller.dli_fname, "libopencv_videoio") != nullptr)
            return 1;
    }
    return __sysconf(name);
}

namespace {

// Null while no watch is alive on this thread.
thread_local kestrin::DecoderReport* watched = nullptr;

// FFmpeg's messages are not the tool's to print; the errors among them are counted.
void takeFfmpegMessage(void*, int level, const char*, std::va_list) {
    if (level <= AV_LOG_ERROR && watched)
        ++watched->errors;
}

} // namespace

namespace kestrin {

DecoderWatch::DecoderWatch(DecoderReport& report) : outer_(watched) {
    watched = &report;
}

DecoderWatch::~DecoderWatch() {
    watched = outer_;
}

void takeFfmpegMessages() {
    av_log_set_callback(takeFfmpegMessage);
}

} // namespace kestrin
