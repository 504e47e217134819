#pragma once

#include "sample.h"

#include <cstdio>
#include <string>
#include <vector>

// The data-file reader as it was written on stdio, kept as the reference that the block
// reader must agree with, in the tests and in the fuzz target. The block reader reads what
// fscanf reads in the "C" locale once every ',' and every U+066B is written as '.'.
namespace subpop::stdio_reader {

// The text with each ',' and each U+066B (two bytes in UTF-8) written as '.'; origin[k] is
// the offset in `text` of byte k of the result, origin[size] the size of `text`.
struct PlainPoints {
    std::string text;
    std::vector<long long> origin;
};
PlainPoints withPlainPoints(const std::string& text);

// The "C" locale on this thread for the life of the object.
class CLocaleHere {
public:
    CLocaleHere();
    ~CLocaleHere();
    CLocaleHere(const CLocaleHere&) = delete;
    CLocaleHere& operator=(const CLocaleHere&) = delete;

private:
    void* previous_;
};

// fscanf "%lld", in the thread's locale.
bool readInteger(std::FILE* file, long long& value);
// fscanf "%f", true only for a finite value, in the thread's locale.
bool readFiniteFloat(std::FILE* file, float& value);

// The file with plain points (withPlainPoints), read in the "C" locale.
SampleRead readMotilityFile(const std::string& path, int maxCells,
                            const std::vector<float>* columnMax = nullptr);

} // namespace subpop::stdio_reader
