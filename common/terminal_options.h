#pragma once

#include <iosfwd>

namespace kestrin::common {

// Answers a lone --help or --version on the command line of a desktop program, so that it
// can be asked from a terminal (and its manual page written) without opening its window.
// Writes the answer to `out` and returns true when it did; false for any other command line.
bool answerTerminalOption(int argc, const char* const* argv, const char* program,
                          const char* description, std::ostream& out);

} // namespace kestrin::common
