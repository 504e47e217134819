#pragma once

#include "batch.h"
#include "memory_check.h"

#include <optional>
#include <string>
#include <vector>

// kestrin-track's command line.
namespace kestrin::batch {

struct ToolOptions {
    TrackOptions track; // the region and the head-area window already taken in
    std::vector<std::string> inputs;
    std::string summary = "-";
    std::string json;
    unsigned jobs = 0;    // 0: the cores this process may use
    unsigned threads = 0; // 0: each video's share of the cores
    std::string memoryBudget = std::to_string(kDefaultMemoryShare) + "%";
    bool merge = false;
    std::string expect;   // with merge: the list of videos the summaries must hold, each once
    bool verbose = false; // let OpenCV's logger speak
    bool pdf = false;     // a one-page sample report beside each video's result files
    std::string outputs;  // --outputs as given (track.outputs holds the choice)

    // Samples of several fields.
    std::string sample;          // not empty: the inputs are the fields of this sample, or
                                 // with samples, the one sample of the sheet to analyse
    bool samples = false;        // the input is a sample sheet (with merge: samples.csv tables)
    bool listSamples = false;    // with samples: print the sheet's sample ids, analyse nothing
    std::string samplesCsv;      // with samples: where samples.csv goes (empty: its folder)
    std::string referenceLimits; // empty: the WHO manual's
};

// A parsed command line: the options when the run goes on, otherwise the exit status and
// what is to be printed (help and version on stdout, a usage error on stderr).
struct CommandLine {
    std::optional<ToolOptions> options;
    int status = 0;
    std::string out;
    std::string err;
};

CommandLine parseCommandLine(int argc, const char* const* argv);

} // namespace kestrin::batch
