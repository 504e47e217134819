#pragma once

#include "video_source.h"

// The entry point of the module that wraps OpenCV's MJPEG AVI reader, so that the programs
// load OpenCV's video library (and the image libraries it pulls in) only for a file that
// FFmpeg does not read.
#define KESTRIN_MJPEG_MODULE_FILE "libkestrin_mjpeg_reader.so"
#define KESTRIN_MJPEG_MODULE_ENTRY "kestrinOpenMjpegReader"

extern "C" {
// A reader of `path`, to be deleted by the caller, or null when OpenCV's reader does not open it.
using KestrinOpenMjpegReader = kestrin::VideoReader* (*)(const char* path);
}
