/*
 * Turns the arguments of kestrin-track into a CommandLine that holds either checked options or the
 * status and text to end with. CLI11 is given references to the fields of one RawOptions and
 * writes into them while it parses, running each option's own checks on the way. Rules that
 * involve several options come after the parse, because they need the final values. The region and
 * the head-area window wait in plain vectors until then and are taken into the track options last.
 */
#include "track_options.h"

#include "text_format.h"
#include "tool_conventions.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <sstream>

namespace kestrin::batch {
namespace {

// What the command line holds before the region and the head-area window are checked.
struct RawOptions {
    // Written through references that CLI11 keeps, so the struct has to stay in place from the add
    // calls to the end of the parse.
    ToolOptions tool;
    // Empty when --roi was not given, otherwise the four numbers in the order XMIN, YMIN, XMAX,
    // YMAX.
    std::vector<int> roi;
    std::vector<double> headArea;
};

// A floating option must hold a finite number: CLI::Range lets NaN through (no comparison
// with it holds), and "inf" or "1e999" read as infinity.
const CLI::Validator kFiniteNumber(
    [](std::string& text) -> std::string {
        double value = 0;
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value))
            return "not a finite number: " + text;
        // CLI11 takes an empty string as a pass and any other text as the message of the refusal.
        return {};
    },
    "FINITE");

// An unset variable in a script gives an empty name, which would silently write nothing.
const CLI::Validator kNonEmptyName(
    [](std::string& text) -> std::string { return text.empty() ? "an empty file name" : ""; },
    "NAME");

// Builds the list from outputNames(), so a name added there shows up in the help with its suffix
// and without an edit here.
std::string outputsHelp() {
    std::string help = "Files written for each video, a comma-separated list of";
    const std::vector<OutputName>& names = outputNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        help +=
            std::string(i == 0 ? " " : ", ") + names[i].name + " (VIDEO" + names[i].suffix + ")";
    return help + " or all (every one but pdf, the default); pdf is the same as --pdf. "
                  "VIDEOInput.txt is always written, and an earlier file of a name left out "
                  "is removed";
}

void addOutputOptions(CLI::App& app, ToolOptions& o) {
    TrackOptions& t = o.track;
    app.add_option("inputs", o.inputs,
                   "Videos, or folders whose videos (.avi .mp4 .mov .mpg) are all analysed; "
                   "with --merge, summary CSV files")
        ->required();
    app.add_option("-o,--output", t.outputFolder,
                   "Folder for the result files (default: beside each video, as the window saves)");
    app.add_option("--mirror-tree", t.mirrorRoot,
                   "With --output: each video's results in the output folder under the video's "
                   "path relative to this folder, so same-named videos never meet");
    app.add_flag("--overwrite", t.overwrite,
                 "Replace result files of another video of the same name in the output folder");
    app.add_flag("--allow-short", t.allowShort,
                 "Analyse a video that yields far fewer frames than it promises (cut or "
                 "damaged) instead of failing it");
    // capture_default_str reads the field at this moment, so the help shows the "-" set in
    // ToolOptions and follows a default changed there. The name check runs only on a value that
    // was given.
    app.add_option("-s,--summary", o.summary, "Summary CSV file ('-' for standard output)")
        ->check(kNonEmptyName)
        ->capture_default_str();
    app.add_option("--json", o.json, "Also write the summary as JSON to this file ('-': stdout)")
        ->check(kNonEmptyName);
    // The range starts at 1 so that 0 stays free to mean "not given"; the same holds for
    // --threads. A typed 0 is refused, not read as the default.
    app.add_option("-j,--jobs", o.jobs,
                   "Cores the run uses in all, shared among videos analysed at the same time "
                   "(default: the CPUs this process may run on, at most SLURM_CPUS_PER_TASK)")
        ->check(CLI::Range(1u, 1024u));
    app.add_option("--threads", o.threads,
                   "Threads of one video's analysis, its decoder's included (default: its share "
                   "of --jobs)")
        ->check(CLI::Range(1u, 1024u));
    app.add_option("--memory-budget", o.memoryBudget,
                   "Memory the frames of the videos analysed at once may take together: bytes "
                   "with K, M, G or T, or a share of the memory available (default 80%); a "
                   "video waits until its frames fit, one larger than the budget is refused")
        ->capture_default_str();
    // Stored as text only; parseCommandLine turns it into the choice, and there pdf in the list
    // and the --pdf flag are brought together.
    app.add_option("--outputs", o.outputs, outputsHelp());
    app.add_flag("--pdf", o.pdf,
                 "Also write VIDEOReport.pdf beside the result files: one A4 page with the "
                 "sample information, settings, path map, class and WHO category bars, VCL "
                 "histogram, VSL-VCL scatter, totals with the concentration's 95% interval, "
                 "warnings and the input's SHA-256");
    // The pointer is kept because needs() further down ties --expect to this flag, so the flag has
    // to be added first.
    CLI::Option* merge =
        app.add_flag("--merge", o.merge,
                     "Merge the summary CSV files given as inputs into one (with --samples: the "
                     "samples.csv tables)");
    app.add_option("--expect", o.expect,
                   "With --merge: the list of the videos analysed (one path a line, as given to "
                   "kestrin-track); the merge is refused, naming them, when a listed video is in "
                   "no summary or in more than one row, or a row's video is not listed; the rows "
                   "come in the list's order. With --merge --samples: the sample sheet, held "
                   "against the tables' samples in the same way")
        ->check(kNonEmptyName)
        ->needs(merge);
}

void addSampleOptions(CLI::App& app, ToolOptions& o) {
    app.add_option("--sample", o.sample,
                   "The videos are the fields of this one sample: also write NAMESample.csv and "
                   "NAMESample.json with the fields pooled; with --samples: analyse only this "
                   "sample of the sheet")
        ->check(kNonEmptyName);
    // --list-samples and --samples-csv are tied to this flag. --sample is not, since it works with
    // a sheet as well as without one.
    CLI::Option* samples =
        app.add_flag("--samples", o.samples,
                     "The input is a sample sheet (CSV): analyse its fields and write each "
                     "sample's pooled files and samples.csv");
    app.add_flag("--list-samples", o.listSamples,
                 "With --samples: check the sheet and print its samples' ids, one a line, in "
                 "the sheet's order; analyse nothing")
        ->needs(samples);
    app.add_option("--samples-csv", o.samplesCsv,
                   "With --samples: write samples.csv to this file (default: beside the "
                   "samples' own files)")
        ->check(kNonEmptyName)
        ->needs(samples);
    app.add_option("--reference-limits", o.referenceLimits,
                   "With --sample or --samples: CSV 'measure,lower_limit' replacing the WHO "
                   "manual's (6th edition) lower reference limits")
        ->check(kNonEmptyName);
}

// Takes the whole RawOptions because --roi and --head-area go to its vectors, while the other
// options write straight into the track options.
void addAnalysisOptions(CLI::App& app, RawOptions& raw) {
    TrackOptions& t = raw.tool.track;
    app.add_option("--radius", t.elementRadius, "Structuring-element radius, pixels")
        ->check(CLI::Range(1, 20))
        ->capture_default_str();
    app.add_option("--threshold", t.threshold, "Binarisation threshold, grey levels")
        ->check(CLI::Range(5, 100))
        ->capture_default_str();
    app.add_flag("--invert", t.invertContrast, "Inverted contrast: dark cells on a bright ground");
    app.add_option("--grid", t.gridPixels, "Pixel length of the 0.1 mm grid")
        ->check(CLI::Range(3, 1000))
        ->capture_default_str();
    // Both checks must pass, and each stops what the other lets through: "nan" would pass the
    // range, and 0.5 is finite but below 1.
    app.add_option("--depth", t.chamberDepth, "Chamber depth, micrometres (one decimal)")
        ->check(kFiniteNumber)
        ->check(CLI::Range(1.0, 100.0))
        ->capture_default_str();
    app.add_option("--objective", t.objective, "Objective magnification (reported only)")
        ->check(CLI::Range(1, 100))
        ->capture_default_str();
    // One argument such as 10,20,300,200 is split at the commas into four numbers; another count
    // is refused. Whether the corners are in order and inside the frame is left to settingsFor,
    // which knows the size of the video.
    app.add_option("--roi", raw.roi,
                   "Region of interest XMIN,YMIN,XMAX,YMAX in pixels, inclusive "
                   "(default: the whole frame)")
        ->expected(4)
        ->delimiter(',');
    // Only the lower bound can be tested here; the upper one depends on the frame count and is
    // tested for each video in settingsFor.
    app.add_option("--initial-frame", t.initialFrame, "First analysed frame of each video")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--info", t.sampleInfo, "Sample information written into each report");
    const std::string precise = methodName(MeasurementMethod::Precise);
    const std::string standard = methodName(MeasurementMethod::Standard);
    app.add_option_function<std::string>(
           "--method",
           [&t, precise](const std::string& name) {
               // Runs during the parse, after this function has returned, so the name is captured
               // by copy, while t refers to the caller's RawOptions, which is still alive.
               // IsMember has by then replaced the text with the listed spelling, so "PRECISE"
               // arrives as "precise", and other words were refused, which leaves only standard
               // for the second branch.
               t.method =
                   name == precise ? MeasurementMethod::Precise : MeasurementMethod::Standard;
           },
           "Measurement method: 'standard' (whole-pixel centroids, first-come linking) or "
           "'precise' (sub-pixel centroids, least-distance matching, merged cells counted)")
        ->transform(CLI::IsMember({standard, precise}, CLI::ignore_case))
        ->default_str(standard);
    // Used only to print the default bounds in the help; the window in the track options keeps its
    // own default unless the option is given.
    const HeadAreaWindow heads;
    // Each check sees one number at a time, so 20,5 passes here and is refused by takeHeadArea,
    // which has both.
    app.add_option("--head-area", raw.headArea,
                   "Area window of one head MIN,MAX in square micrometres, for --method precise "
                   "(default: " +
                       common::formatted("%g,%g", heads.minimum, heads.maximum) +
                       ", from typical human heads, converted at the grid)")
        ->expected(2)
        ->delimiter(',')
        ->check(kFiniteNumber)
        ->check(CLI::PositiveNumber);
}

// The head-area window goes with the precise method only, smallest first. The reason when not.
std::string takeHeadArea(RawOptions& raw) {
    if (raw.headArea.empty())
        return {};
    TrackOptions& t = raw.tool.track;
    // Tested after the parse because it turns on the value of --method, which may stand later on
    // the command line than --head-area.
    if (t.method != MeasurementMethod::Precise)
        return "kestrin-track: --head-area applies to --method precise only\n";
    // Equal bounds are refused too, so 5,5 fails. A NaN would slip past this comparison, but
    // kFiniteNumber has already stopped it.
    if (raw.headArea[0] >= raw.headArea[1])
        return "kestrin-track: --head-area needs MIN below MAX\n";
    t.headArea = {raw.headArea[0], raw.headArea[1]};
    return {};
}

} // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CLI::App app{"Analyses sperm-motility videos as the Kestrin window does and writes its four "
                 "result files, the trajectories as CSV and one summary table for all videos"};
    RawOptions raw;
    addOutputOptions(app, raw.tool);
    addSampleOptions(app, raw.tool);
    addAnalysisOptions(app, raw);
    tools::addConventions(app, "kestrin-track");
    app.add_flag("--verbose", raw.tool.verbose,
                 "Let OpenCV report what its video backends try (silent otherwise: the tool "
                 "reports its own errors)");
    CommandLine line;
    std::ostringstream out, err;
    const std::optional<int> status = tools::parseCommandLine(app, argc, argv, out, err);
    // Both texts are copied before the status is looked at, so that help or a usage error reaches
    // the caller on the early return.
    line.out = out.str();
    line.err = err.str();
    // A status from the parse ends the run, even a successful one. The caller has to look at
    // options, since status is also 0 when the run goes on.
    if (status) {
        line.status = *status;
        return line;
    }
    // --samples alone is accepted, as a merge can take samples.csv tables. The needs() rules do
    // not cover these cases: --merge --samples --list-samples satisfies them and is refused only
    // here.
    if (raw.tool.merge &&
        (!raw.tool.sample.empty() || raw.tool.listSamples || !raw.tool.samplesCsv.empty())) {
        line.err = "kestrin-track: --merge does not go with --sample, --list-samples or "
                   "--samples-csv\n";
        line.status = tools::kExitUsage;
        return line;
    }
    // Asks whether the option was given, not whether its text is empty, so an empty list goes to
    // parseOutputList as well. Without the option the default choice stays.
    if (app.count("--outputs") > 0) {
        std::string error;
        const std::optional<OutputChoice> outputs = parseOutputList(raw.tool.outputs, &error);
        if (!outputs) {
            line.err = "kestrin-track: --outputs: " + error + "\n";
            line.status = tools::kExitUsage;
            return line;
        }
        // Replaces the whole choice, pdf included, so the flag is combined afterwards: --pdf with
        // a list that lacks pdf has outputs->pdf false and tool.pdf true, and the result stays
        // true.
        raw.tool.track.outputs = *outputs;
        raw.tool.pdf = raw.tool.pdf || outputs->pdf;
    }
    // Runs with or without --outputs, so that --pdf alone also reaches the track options and the
    // two pdf fields agree from here on.
    raw.tool.track.outputs.pdf = raw.tool.pdf;
    // A merge analyses nothing, so the analysis options are not looked at.
    if (!raw.tool.merge) {
        line.err = takeHeadArea(raw);
        if (!line.err.empty()) {
            line.status = tools::kExitUsage;
            return line;
        }
        // Without --roi the optional stays unset and settingsFor takes the whole frame, for 640 x
        // 480 the corners 0,0,639,479. The four indexes rely on expected(4).
        if (!raw.roi.empty())
            raw.tool.track.roi = RegionOfInterest{raw.roi[0], raw.roi[1], raw.roi[2], raw.roi[3]};
    }
    // The earlier returns all leave options empty, which is how a caller tells them from this one.
    // raw.tool is moved from here and must not be read afterwards.
    line.options = std::move(raw.tool);
    return line;
}

} // namespace kestrin::batch
