#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

// A file of this process under the temporary folder (TMPDIR or /tmp) with the given
// ending, rewritten with each input; the readers under test take a path, not bytes.
// Aborts when the file cannot be written, since every later result would be meaningless.
const std::string& writeInputFile(const std::uint8_t* data, std::size_t size,
                                  const std::string& ending);

// The bytes cut at each NUL byte: one piece more than there are NULs, empty pieces kept.
std::vector<std::string> piecesOf(const std::uint8_t* data, std::size_t size);

// Stops the fuzzer with a report naming the broken property.
[[noreturn]] void fail(const char* property);

} // namespace fuzzing
