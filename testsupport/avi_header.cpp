/*
 * Overwrites numeric header fields of an AVI file while keeping its length: the whole file is read
 * into memory, chunks are located by searching for their tags, four bytes are replaced at fixed
 * offsets in their data, and the whole file is written back. Both public functions return before
 * writing when a chunk they require is absent, so the file then stays as it was.
 */
#include "avi_header.h"

#include "temp_dir.h"

#include <cstddef>

namespace kestrin::testing {

namespace {

void putLittleEndian(std::string& bytes, std::size_t at, unsigned value) {
    // Lowest byte first: 300 (0x12C) is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Offset of the data of the first chunk with this four-character tag.
std::size_t chunkData(const std::string& bytes, const char* tag) {
    const std::size_t at = bytes.find(tag);
    // The data starts 8 bytes past the tag, after the tag itself and the 4-byte chunk size. npos
    // is passed on as it is, because npos + 8 would wrap round to 7 and look like a real offset.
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
    // Unlike the two headers above, this one is optional: without it the patch still counts as
    // done.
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

} // namespace kestrin::testing
