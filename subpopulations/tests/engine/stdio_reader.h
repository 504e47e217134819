#pragma once

#include "sample.h"

#include <cstdio>
#include <string>
#include <vector>

// The data-file reader as it was written on stdio, kept as the reference that the block
// reader must agree with, in the tests and in the fuzz target.
namespace subpop::stdio_reader {

// fscanf "%lld".
bool readInteger(std::FILE* file, long long& value);
// fscanf "%f", true only for a finite value.
bool readFiniteFloat(std::FILE* file, float& value);

SampleRead readMotilityFile(const std::string& path, int maxCells,
                            const std::vector<float>* columnMax = nullptr);

} // namespace subpop::stdio_reader
