#pragma once

#include "analyser_session.h"
#include "report_figures.h"
#include "sha256.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The window's steps without a window, through the analyser session.
namespace subpop::cli {

// What the user chose. Without parameters the window's default choice stands; without a cut
// or a number of clusters the slider's start position (9999) does.
struct Choices {
    std::vector<std::string> references;
    std::vector<std::string> tests;
    std::optional<ParameterMask> parameters;
    std::optional<int> cutSlider;    // 1 ... 9999, as the cut slider
    std::optional<int> clusterCount; // a cut that gives this many clusters
};

constexpr int kSliderStart = 9999;

// The window's analysis after the user's steps.
struct Session {
    AnalyserSession analysis;
    ParameterMask checkBoxes{}; // the eight parameter check boxes
    int slider = kSliderStart;
};

struct SessionResult {
    Session session;
    std::string error; // empty when every step succeeded
};

// Replays the window: every reference file added in order (each addition normalises and
// proposes the default parameters), every test file added, then, when parameters, a cut or
// a number of clusters were chosen, the boxes and the slider set and "Apply changes"
// pressed. The session ends as the window's does, but is clustered only once. A file the
// window refuses ends the session with the file's name and the window's message; a number
// of clusters no slider position gives is an error too.
// `onInputsRead`, when given, is called once every file has been read and accepted, before
// anything is analysed.
SessionResult runSession(const Choices& choices, const std::function<void()>& onInputsRead = {});

// The parameters whose reference pool has no positive value: they are divided by their
// negative maximum, as the window does, which reverses their sign and leaves every distance
// between cells, and so the subpopulations, as the column's magnitude gives them.
std::vector<std::string> columnsWithoutPositiveValue(const Session& session);

// The largest slider position whose cut gives `clusters` clusters with the session's
// parameters; nothing when no position does.
std::optional<int> sliderForClusterCount(const Session& session, int clusters);

// Parameter names separated by commas (any case), "all", or "default" (nothing: the window's
// choice). Nothing, with `error` set, for an unknown name or an empty list.
std::optional<std::optional<ParameterMask>> parseParameters(const std::string& text,
                                                            std::string* error);

// Appends printf's "%.6g" of `value`, the way the CSV tables write cell values.
void appendSixDigits(std::string& text, float value);

// CSV exports, LF line ends, numbers in general format with 6 significant digits.
// Every reference and test cell: role, sample (1-based), file, track, prototype (NA without
// prototypes), cluster (NA for an unclassified test cell) and its eight raw values.
std::string formatCellsCsv(const Session& session);
// Every cluster: its cells, their percentage of the pool and, per checked parameter, the
// mean, population standard deviation, minimum and maximum in raw units.
std::string formatClustersCsv(const Session& session);
// Cells of every reference and test sample per cluster, with their percentage of the sample.
std::string formatSampleClustersCsv(const Session& session);
// The mean silhouette of every number of clusters from 2 to the number of objects.
std::string formatSilhouetteCsv(const Session& session);
// The same as an aligned table for the terminal, the current number of clusters marked.
std::string formatSilhouetteTable(const Session& session);

// How the run was made, as one JSON object: program, version, source_commit, date (as given),
// inputs [{role, path, size, sha256}] (size and sha256 null for a file that cannot be read),
// parameters (the clustered names), cut_slider, cut_level, clusters, reference_cells.
std::string formatRunRecord(const Session& session, const Choices& choices,
                            const std::string& date);

// An input of the run with its digest (none when the file cannot be read), read once for
// the record and the PDF report.
struct InputFile {
    std::string role; // "reference" or "test"
    std::string path;
    std::optional<kestrin::common::FileDigest> digest;
};
std::vector<InputFile> inputFiles(const Choices& choices);
std::string formatRunRecord(const Session& session, const std::vector<InputFile>& inputs,
                            const std::string& date);
// The same program, version, commit, date and inputs for the PDF report.
Provenance runProvenance(const std::vector<InputFile>& inputs, const std::string& date);

// What the tool prints at the end: the number of clusters (with the mean silhouette of two or
// more) and the folder with the files written there.
std::string runSummaryText(const Session& session, const std::string& folder,
                           const std::vector<std::string>& written);

} // namespace subpop::cli
