#pragma once

#include "temp_dir.h"

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kestrin::testing {

// What a finished program left behind.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A built program of this project, from the folder the build puts them in.
inline std::string builtProgram(const std::string& name) {
    const char* folder = std::getenv("KESTRIN_BIN_DIR");
    return std::string(folder ? folder : ".") + "/" + name;
}

// Runs `program` with `args` (no shell expansion of either), optionally with environment
// assignments before it, and collects its exit code and both output streams.
inline ToolRun runProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& environment = "") {
    TempDir streams;
    std::string command = environment + " " + shellQuoted(program);
    for (const std::string& arg : args)
        command += " " + shellQuoted(arg);
    command += " >" + shellQuoted(streams.file("out")) + " 2>" + shellQuoted(streams.file("err")) +
               " </dev/null";
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(streams.file("out"));
    run.err = readFile(streams.file("err"));
    return run;
}

} // namespace kestrin::testing
