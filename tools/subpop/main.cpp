// kestrin-subpop: the subpopulation analysis of motility data files without a window.
#include "atomic_file.h"
#include "cpu_budget.h"
#include "executor.h"
#include "output_names.h"
#include "plot_files.h"
#include "session.h"
#include "set_lock.h"
#include "subpopulation_pdf.h"
#include "subpopulation_report.h"
#include "text_format.h"
#include "tool_conventions.h"

#include <CLI/CLI.hpp>
#include <QFont>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace subpop::cli;

struct ToolOptions {
    Choices choices;
    std::string parameters = "default";
    int cut = 0;
    int clusters = 0;
    std::string output = ".";
    std::string report = "SubpopulationReport.xls";
    bool printSilhouettes = false;
    bool pdf = false;
    bool noPlots = false;
    std::string plots = "readable";
};

constexpr const char* kPdfName = "SubpopulationReport.pdf";

void addOptions(CLI::App& app, ToolOptions& o) {
    app.add_option("-r,--reference", o.choices.references,
                   "Reference data file (.dat), in the order the window adds them")
        ->required();
    app.add_option("-t,--test", o.choices.tests, "Test data file (.dat), classified afterwards");
    app.add_option("-p,--parameters", o.parameters,
                   "Parameters to cluster on: names separated by commas (VCL,VAP,VSL,LIN,STR,"
                   "WOB,ALH,BCF), 'all', or 'default' for the window's choice")
        ->capture_default_str();
    auto* cut = app.add_option("--cut", o.cut,
                               "Position of the cut slider, 1 ... 9999 (ten-thousandths of the "
                               "top merge level; default 9999)")
                    ->check(CLI::Range(1, kSliderStart));
    auto* clusters = app.add_option("-k,--clusters", o.clusters,
                                    "Number of clusters: the highest cut that gives them")
                         ->check(CLI::PositiveNumber);
    cut->excludes(clusters);
    app.add_option("-o,--output", o.output,
                   "Folder for the report, the CSV tables and the plots (dendrogram.png, "
                   "silhouette.png)")
        ->capture_default_str();
    app.add_option("--report", o.report, "File name of the report in the output folder")
        ->capture_default_str();
    app.add_flag("--print-silhouettes", o.printSilhouettes,
                 "Also print the mean silhouette of every number of clusters (silhouette.csv "
                 "holds them in any case)");
    app.add_flag("--no-plots", o.noPlots,
                 "Write neither dendrogram.png nor silhouette.png (without --pdf, Qt is not "
                 "started at all)");
    app.add_option("--plots", o.plots,
                   "How the plots are drawn: 'readable' (numbered axes, whole captions, leaves "
                   "named sample:track, a large dendrogram in rows) or 'classic' (the window's "
                   "original drawings at twice the size, as earlier versions wrote them)")
        ->check(CLI::IsMember({"readable", "classic"}))
        ->capture_default_str();
    app.add_flag("--pdf", o.pdf,
                 std::string("Also write ") + kPdfName +
                     ": the plots, the table of clusters with the mean and SD of every "
                     "parameter, the clusters in each sample as stacked bars, and where the "
                     "results came from");
}

// The report is named inside the output folder: a path in its name would put it elsewhere.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Every table and the report as one set: nothing is replaced unless all of them are written.
// The names of the files a run writes, in the order it lists them.
std::vector<std::string> resultNames(const ToolOptions& o) {
    std::vector<std::string> names = {"cells.csv", "clusters.csv", "sample_clusters.csv",
                                      "silhouette.csv", o.report};
    if (!o.noPlots)
        names.insert(names.end(), {"dendrogram.png", "silhouette.png"});
    if (o.pdf)
        names.push_back(kPdfName);
    names.push_back("Analysis.json");
    return names;
}

// Before anything is read: the report's name fits the file system and is no other file of
// the run, and no file of the run replaces one of its inputs.
bool outputsFit(const ToolOptions& o) {
    const std::vector<std::string> names = resultNames(o);
    if (o.report.size() > kestrin::common::kMaxFileNameBytes) {
        std::fprintf(stderr, "kestrin-subpop: --report: the name is longer than %zu bytes\n",
                     kestrin::common::kMaxFileNameBytes);
        return false;
    }
    if (std::count(names.begin(), names.end(), o.report) > 1) {
        std::fprintf(stderr,
                     "kestrin-subpop: --report: %s is the name of another file the run "
                     "writes\n",
                     o.report.c_str());
        return false;
    }
    std::vector<std::string> inputs = o.choices.references;
    inputs.insert(inputs.end(), o.choices.tests.begin(), o.choices.tests.end());
    for (const std::string& name : names) {
        const std::string output = (fs::path(o.output) / name).string();
        for (const std::string& input : inputs)
            if (kestrin::common::sameFile(output, input)) {
                std::fprintf(stderr, "kestrin-subpop: %s would replace the input %s\n",
                             output.c_str(), input.c_str());
                return false;
            }
    }
    return true;
}

// A drawing that could not be made fails the whole set.
void addDrawing(kestrin::common::FileSet& set, const fs::path& path, const std::string& bytes) {
    if (bytes.empty()) {
        std::fprintf(stderr, "kestrin-subpop: cannot draw %s\n", path.string().c_str());
        set.addFailed(path.string());
        return;
    }
    set.add(path.string(), bytes);
}

struct Drawings {
    std::string dendrogram, silhouette, pdf;
};

bool writeResults(const Session& s, const fs::path& folder, const ToolOptions& o,
                  const std::vector<InputFile>& inputs) {
    const subpop::AnalyserState& state = s.analysis.state();
    const subpop::TestSide& tests = s.analysis.tests();
    // The pictures and the PDF are drawn on a thread of their own while the tables are
    // formatted, one after the other: Qt's text layout shares the font engines' shaping
    // state, which two threads drawing letters at once would race on.
    const subpop::PlotStyle style =
        subpop::plotStyleNamed(o.plots).value_or(subpop::PlotStyle::Readable);
    const std::string date = kestrin::common::isoUtcNow();
    kestrin::common::Task<Drawings> drawing = kestrin::common::startTask(
        kestrin::common::Start::OnThreadOrNow,
        [&state, &tests, &o, style, provenance = runProvenance(inputs, date)] {
            Drawings d;
            if (!o.noPlots) {
                subpop::PlotFiles files = subpop::drawPlotFiles(
                    state, style,
                    kestrin::usableCores() > 1 ? kestrin::common::Start::OnThreadOrNow
                                               : kestrin::common::Start::WhenAsked);
                d.dendrogram = std::move(files.dendrogramPng);
                d.silhouette = std::move(files.silhouettePng);
            }
            if (o.pdf)
                d.pdf = subpop::subpopulationPdf(state, tests, provenance, style);
            return d;
        });
    // Runs into one folder take turns; the set is published under the folder's lock.
    kestrin::common::SetLock lock;
    std::string lockError;
    if (lock.acquire(folder.string(), &lockError) == kestrin::common::SetLock::Result::Failed) {
        std::fprintf(stderr, "kestrin-subpop: %s\n", lockError.c_str());
        return false;
    }
    kestrin::common::FileSet set;
    set.guardedBy(lock);
    set.add((folder / "cells.csv").string(), formatCellsCsv(s));
    set.add((folder / "clusters.csv").string(), formatClustersCsv(s));
    set.add((folder / "sample_clusters.csv").string(), formatSampleClustersCsv(s));
    set.add((folder / "silhouette.csv").string(), formatSilhouetteCsv(s));
    set.add((folder / o.report).string(), subpop::subpopulationReport(state, tests));
    set.add((folder / "Analysis.json").string(), formatRunRecord(s, inputs, date));
    const Drawings drawn = drawing.get();
    if (!o.noPlots) {
        addDrawing(set, folder / "dendrogram.png", drawn.dendrogram);
        addDrawing(set, folder / "silhouette.png", drawn.silhouette);
    }
    if (o.pdf)
        addDrawing(set, folder / kPdfName, drawn.pdf);
    const std::vector<std::string> failed = set.publish();
    for (const std::string& file : failed)
        std::fprintf(stderr, "kestrin-subpop: cannot write %s\n", file.c_str());
    return failed.empty();
}

// The plots' letters need fonts, and Qt's fonts a GUI application. The tool opens no window,
// so unless QT_QPA_PLATFORM names a platform it takes the offscreen one, which needs no
// display (and does not fail on a display that cannot be reached).
void choosePlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// After choosePlatform. The font configuration is loaded here too, not in the first drawing.
std::unique_ptr<QGuiApplication> startGuiApplication() {
    static int argc = 1;
    static char name[] = "kestrin-subpop";
    static char* argv[] = {name, nullptr};
    // Without XDG_RUNTIME_DIR (cron, containers) Qt warns that it takes a folder of its own
    // choice, which the tool never uses; every other message of Qt still reaches stderr.
    static const QtMessageHandler qtHandler = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (!message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set"))
                qtHandler(type, context, message);
        });
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    QGuiApplication::font();
    return application;
}

// The clustering runs on a thread of its own while Qt starts, when `draws`. Qt's start sets
// the process's locale, which the analysis never reads (its numbers are read and written in
// the "C" locale of their own thread); choosePlatform has changed the environment before.
SessionResult runSessionBeside(const Choices& choices, bool draws,
                               std::unique_ptr<QGuiApplication>& gui,
                               const std::function<void()>& onInputsRead) {
    if (!draws)
        return runSession(choices, onInputsRead);
    kestrin::common::Task<SessionResult> session = kestrin::common::startTask(
        kestrin::common::Start::OnThreadOrNow, [&] { return runSession(choices, onInputsRead); });
    gui = startGuiApplication();
    return session.get();
}

int run(ToolOptions& o, const CLI::App& app) {
    if (!isPlainFileName(o.report)) {
        std::fprintf(stderr,
                     "kestrin-subpop: --report: '%s' is not a file name; the report goes into "
                     "the output folder (--output)\n",
                     o.report.c_str());
        return 2;
    }
    if (o.pdf && o.report == kPdfName) {
        std::fprintf(stderr, "kestrin-subpop: --report: %s is the name of the PDF report\n",
                     kPdfName);
        return 2;
    }
    if (o.output.empty()) {
        std::fprintf(stderr, "kestrin-subpop: --output: an empty folder name\n");
        return 2;
    }
    if (!outputsFit(o))
        return 2;
    std::string error;
    const auto parameters = parseParameters(o.parameters, &error);
    if (!parameters) {
        std::fprintf(stderr, "kestrin-subpop: --parameters: %s\n", error.c_str());
        return 2;
    }
    o.choices.parameters = *parameters;
    if (app.count("--cut") > 0)
        o.choices.cutSlider = o.cut;
    if (app.count("--clusters") > 0)
        o.choices.clusterCount = o.clusters;

    const bool draws = !o.noPlots || o.pdf;
    if (draws)
        choosePlatform();
    // With a second core the inputs are hashed for the record while they are analysed, and Qt
    // starts meanwhile; on one core each waits for its turn.
    const bool beside = kestrin::usableCores() > 1;
    const auto start =
        beside ? kestrin::common::Start::OnThreadOrNow : kestrin::common::Start::WhenAsked;
    // Only files the reader accepted are hashed: a named pipe, say, is refused, not waited on.
    kestrin::common::Task<std::vector<InputFile>> hashing;
    const auto startHashing = [&] {
        hashing = kestrin::common::startTask(start, [&o] { return inputFiles(o.choices); });
    };
    std::unique_ptr<QGuiApplication> gui;
    const SessionResult result = runSessionBeside(o.choices, draws && beside, gui, startHashing);
    if (!result.error.empty()) {
        std::fprintf(stderr, "kestrin-subpop: %s\n", result.error.c_str());
        return 1;
    }
    const Session& s = result.session;
    for (const std::string& name : columnsWithoutPositiveValue(s))
        std::fprintf(stderr,
                     "kestrin-subpop: note: %s has no positive value in the reference samples; "
                     "it is divided by its largest value, which reverses its sign and keeps "
                     "every distance between cells\n",
                     name.c_str());
    if (o.printSilhouettes)
        std::fputs(formatSilhouetteTable(s).c_str(), stdout);
    // The window saves a report only for a partition of at least two clusters; without one
    // the run writes nothing.
    if (s.analysis.state().clustering.clusterCount < 2) {
        std::fprintf(stderr,
                     "kestrin-subpop: the cut gives %d cluster(s); a report needs at least two, "
                     "so nothing was written\n",
                     s.analysis.state().clustering.clusterCount);
        return 1;
    }
    if (draws && !gui)
        gui = startGuiApplication();
    std::error_code code;
    fs::create_directories(o.output, code);
    if (!writeResults(s, o.output, o, hashing.get()))
        return 1;
    std::fputs(runSummaryText(s, o.output, resultNames(o)).c_str(), stdout);
    return 0;
}

// When memory runs short a library's own thread (OpenCV's parallel loops) can fail where no
// caller can catch it; the run still ends with a sentence and status 1, and nothing of the set
// is published (its private folder goes with the next run into the folder).
[[noreturn]] void endOnUncaughtFailure() {
    std::string what = "the run failed";
    try {
        if (const std::exception_ptr failure = std::current_exception())
            std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        what = "out of memory";
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "kestrin-subpop: %s; nothing was written\n", what.c_str());
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
    std::set_terminate(endOnUncaughtFailure);
    CLI::App app{"Clusters the cells of reference data files into subpopulations and classifies "
                 "test files as the KestrinSubPopulations2 window does; writes its report, "
                 "CSV tables and the dendrogram and silhouette plot (PNG)"};
    ToolOptions options;
    addOptions(app, options);
    kestrin::tools::addConventions(app, "kestrin-subpop");
    if (const std::optional<int> status = kestrin::tools::parseCommandLine(app, argc, argv))
        return *status;
    try {
        return run(options, app);
    } catch (const std::bad_alloc&) {
        // Nothing is published before every file of the set is whole.
        std::fprintf(stderr, "kestrin-subpop: out of memory; nothing was written\n");
        return 1;
    } catch (const std::exception& e) {
        // A thread that could not be started, say, when memory runs short.
        std::fprintf(stderr, "kestrin-subpop: %s; nothing was written\n", e.what());
        return 1;
    }
}
