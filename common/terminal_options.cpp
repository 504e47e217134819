/*
 * Matches the one argument after the program name against two fixed options and prints the answer;
 * anything else writes nothing.
 */
#include "terminal_options.h"

#include "build_info.h"

#include <ostream>
#include <string>

namespace kestrin::common {

bool answerTerminalOption(int argc, const char* const* argv, const char* program,
                          const char* description, std::ostream& out) {
    // argc counts the program name too, so 2 means one argument; this also keeps argv[1] from
    // being read when there is none.
    if (argc != 2)
        return false;
    const std::string option = argv[1];
    if (option == "--version") {
        out << program << ' ' << programVersion() << '\n';
        return true;
    }
    if (option == "--help") {
        out << "Usage: " << program << " [--help | --version]\n"
            << description << "\n\n"
            << "  --help     print this help and exit\n"
            << "  --version  print the version and exit\n";
        return true;
    }
    return false;
}

} // namespace kestrin::common
