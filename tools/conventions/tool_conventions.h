#pragma once

#include "build_info.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>
#include <string>

// What the three command-line tools share: --version, the exit codes and how a command line
// that cannot be parsed ends.
namespace kestrin::tools {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1; // the run failed: a file that cannot be read or written, ...
constexpr int kExitUsage = 2;   // the command line is wrong; nothing was done

// "kestrin-track 2.0.0 (commit 0123abc...)": the line --version prints.
inline std::string versionLine(const std::string& program) {
    return program + " " + common::programVersion() + " (commit " + common::sourceCommit() + ")";
}

// The table of exit codes that --help ends with.
inline std::string exitCodeTable() {
    return "Exit status:\n"
           "  0  success\n"
           "  1  the run failed (a file could not be read, analysed or written)\n"
           "  2  usage error (unknown option, bad value, missing input); nothing was done";
}

// Adds --version and the exit-code table to the help of `app`.
inline void addConventions(CLI::App& app, const std::string& program) {
    app.set_version_flag("--version", versionLine(program), "Print the version and exit");
    app.footer(exitCodeTable());
}

// Parses the command line. Nothing when the run is to go on; otherwise the exit status:
// 0 after --help or --version (their text on `out`), kExitUsage after a usage error (its
// message on `err`).
inline std::optional<int> parseCommandLine(CLI::App& app, int argc, const char* const* argv,
                                           std::ostream& out, std::ostream& err) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        return app.exit(done, out, err);
    } catch (const CLI::ParseError& error) {
        app.exit(error, out, err);
        return kExitUsage;
    }
    return std::nullopt;
}

inline std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv) {
    return parseCommandLine(app, argc, argv, std::cout, std::cerr);
}

} // namespace kestrin::tools
