#pragma once

#include "analyser_state.h"
#include "test_classification.h"

#include <string>
#include <vector>

// What the tables, the PDF report and its bars show of a clustering, computed once.
namespace subpop {

// One cluster: its pooled cells, their percentage of the pool and, per clustered parameter,
// the mean, the population standard deviation, the least and the greatest value in raw units.
struct ClusterRow {
    int cluster = 0;
    int cells = 0;
    double percentage = 0.0;
    std::vector<double> mean, sd, min, max;
};

struct ClusterTable {
    std::vector<std::string> parameters; // the clustered ones, in the order of the columns
    std::vector<ClusterRow> rows;        // one per cluster
};

ClusterTable clusterTable(const AnalyserState& state);

// The cells of one sample in one cluster, and their percentage of the sample's cells.
struct ClusterShare {
    int cluster = 0;
    int cells = 0;
    double percentage = 0.0;
};

struct SampleShares {
    bool test = false; // a test sample, classified against the reference side
    int number = 0;    // 1-based among the samples of its side
    std::string path;
    int cells = 0;
    std::vector<ClusterShare> shares;
};

// Every reference sample, then every test sample. A test sample's shares are those of its
// classification; its unclassified cells are in no share.
std::vector<SampleShares> sampleShares(const AnalyserState& state, const TestSide& tests);

// A piece of a stacked bar: the cluster and its span, bottom and top, as fractions of the
// whole height. The pieces follow the shares upwards; an empty share has no piece, and the
// part of unclassified cells stays empty at the top.
struct BarPiece {
    int cluster = 0;
    double bottom = 0.0;
    double top = 0.0;
};

std::vector<BarPiece> stackedBar(const SampleShares& sample);

// Numbers as the report prints them: two decimals ("45.23", "-0.50", "NA" when not finite).
std::string reportNumber(double value);

// How the results were made, as the report's last lines show it.
struct InputProvenance {
    std::string role; // "reference" or "test"
    std::string path;
    std::string sha256; // empty when the file could not be read
};

struct Provenance {
    std::string program, version, commit, date;
    std::vector<InputProvenance> inputs;
};

// "kestrin-subpop VERSION (commit HASH), DATE", then one line per input:
// "reference PATH SHA-256 HEX" ("SHA-256 unknown, the file could not be read").
std::vector<std::string> provenanceLines(const Provenance& provenance);

} // namespace subpop
