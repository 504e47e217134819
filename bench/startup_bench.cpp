// Start-up of the command-line tools against a floor: each benchmark starts a program and waits
// for it to end. StartupFloor runs startup_floor (FFmpeg with OpenCV's core and imgproc only);
// the others run `kestrin-track --version` and `kestrin-subpop --version`, and report their
// time over the floor's as the counter ratio_to_floor (the floor runs first).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

double floorSeconds = 0.0;

// Starts the program with its output sent to /dev/null and waits; false when it cannot start
// or does not end with status 0.
bool runOnce(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double timeRuns(benchmark::State& state, const std::vector<std::string>& command) {
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!runOnce(command)) {
            state.SkipWithError(("cannot run " + command.front()).c_str());
            return 0.0;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return total / static_cast<double>(state.iterations());
}

void StartupFloor(benchmark::State& state) {
    floorSeconds = timeRuns(state, {KESTRIN_STARTUP_FLOOR});
}

void Startup(benchmark::State& state, const char* program) {
    const double seconds = timeRuns(state, {program, "--version"});
    if (floorSeconds > 0.0)
        state.counters["ratio_to_floor"] = seconds / floorSeconds;
}

} // namespace

BENCHMARK(StartupFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Startup, kestrin_track, KESTRIN_TRACK_PATH)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Startup, kestrin_subpop, KESTRIN_SUBPOP_PATH)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
