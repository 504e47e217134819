// kestrin-synth: writes a synthetic motility video and its ground truth.
#include "atomic_file.h"
#include "ground_truth.h"
#include "output_names.h"
#include "synth.h"
#include "tool_conventions.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using kestrin::synth::Codec;
using kestrin::synth::SampleOptions;

// The values the command line fills in. What stands here before parsing is the default, and --help
// shows it. An empty truth means that main derives the path from the video's.
struct ToolOptions {
    SampleOptions sample;
    std::string video = "sample.avi";
    std::string truth; // default: the video's path with ".truth.txt" in place of ".avi"
    std::string codec = "FFV1";
};

// Replaces the last extension only: "run.v2.avi" becomes "run.v2.truth.txt". A name without an
// extension gets the new one appended.
std::string defaultTruthPath(const std::string& video) {
    std::filesystem::path path(video);
    path.replace_extension(".truth.txt");
    return path.string();
}

// The video writer drops the last column or row of an odd size, so the video would not hold
// the frames the ground truth describes.
const CLI::Validator kEven(
    [](std::string& text) -> std::string {
        int value = 0;
        // Text that is not an integer passes here; the range check on the same option refuses it.
        // An empty string returned from a validator means the value is accepted.
        if (CLI::detail::lexical_cast(text, value) && value % 2 != 0)
            return "an odd size (" + text +
                   "): the video writer would drop its last column or "
                   "row, so sizes must be even";
        return {};
    },
    "EVEN");

// CLI::Range lets NaN through (no comparison with it holds).
const CLI::Validator kFinite(
    [](std::string& text) -> std::string {
        double value = 0;
        // Refuses both text that does not parse and the values NaN and infinity, so the range
        // check beside it compares real numbers.
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value))
            return "not a finite number: " + text;
        return {};
    },
    "FINITE");

// An unsigned option would take "-1" as the largest number.
const CLI::Validator kNotNegative(
    [](std::string& text) -> std::string {
        // Looks for a minus sign anywhere in the text and leaves other malformed numbers to the
        // option's own conversion.
        return text.find('-') != std::string::npos ? "not a number from 0 up: " + text : "";
    },
    "UNSIGNED");

// Binds each option to a field of `o` by reference, so `o` must outlive the parsing. The defaults
// in the help are the values the fields hold at this moment.
void addOptions(CLI::App& app, ToolOptions& o) {
    SampleOptions& s = o.sample;
    app.add_option("-o,--output", o.video, "Video file to write (AVI)");
    app.add_option("-t,--truth", o.truth, "Ground-truth file (default: beside the video)");
    app.add_option("--width", s.width, "Frame width, pixels (even)")
        ->check(CLI::Range(64, 4096))
        ->check(kEven);
    app.add_option("--height", s.height, "Frame height, pixels (even)")
        ->check(CLI::Range(64, 4096))
        ->check(kEven);
    app.add_option("--fps", s.fps, "Frame rate")->check(CLI::Range(1, 1000));
    app.add_option("--frames", s.frameCount, "Number of frames")->check(CLI::Range(1, 10000));
    // The grid length sets the scale: 100 um divided by this many pixels. It has to be above 0
    // because it is a divisor.
    app.add_option("--grid", s.gridPixels, "Pixel length of the 0.1 mm grid")
        ->check(CLI::Range(3, 10000));
    // Zero is allowed and gives a video with no cells, only background, noise and whatever
    // distractors are asked for.
    app.add_option("--cells", s.cellCount, "Number of cells")->check(CLI::Range(0, 1000));
    app.add_option("--seed", s.seed, "Seed of the layout and the noise")->check(kNotNegative);
    app.add_option("--noise", s.noiseSigma, "Noise standard deviation, grey levels")
        ->check(kFinite)
        ->check(CLI::Range(0.0, 50.0));
    app.add_option("--separation", s.minSeparation, "Least distance between two cells, pixels")
        ->check(kFinite)
        ->check(CLI::Range(0.0, 1000.0));
    app.add_flag("--dark", s.darkOnBright, "Dark cells on a bright background");
    // The leading "!" makes this a negative flag: giving --near-limits stores false in
    // avoidClassLimits.
    app.add_flag("!--near-limits", s.avoidClassLimits,
                 "Also cells whose true VCL lies within 15 % of a class limit");
    app.add_option("--head-scale", s.headScale,
                   "Factor on the head size (semi-axes 4.2-5.0 and 2.9-3.4 px at 1)")
        ->check(kFinite)
        ->check(CLI::Range(0.25, 4.0));
    app.add_option("--halos", s.halos, "Out-of-focus cells: bright rings drifting slowly")
        ->check(CLI::Range(0, 1000));
    app.add_option("--debris", s.debris, "Still debris of other sizes and shapes")
        ->check(CLI::Range(0, 1000));
    app.add_option("--specks", s.specks, "Still bright and dark specks of one or two pixels")
        ->check(CLI::Range(0, 10000));
    app.add_option("--dark-debris", s.darkDebris,
                   "Still phase-dark debris, each in the bright halo it wears")
        ->check(CLI::Range(0, 1000));
    app.add_option("--out-of-focus", s.outOfFocus,
                   "Out-of-focus cells: dim dark discs in a bright halo, drifting slowly")
        ->check(CLI::Range(0, 1000));
    // Accepts exactly these two spellings, so main can tell the codecs apart with one comparison.
    app.add_option("--codec", o.codec, "FFV1 (lossless) or MJPG")
        ->check(CLI::IsMember({"FFV1", "MJPG"}));
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes a synthetic sperm-motility video with its ground truth"};
    // Must come before addOptions: an option copies these defaults when it is created, and later
    // changes would not reach it.
    app.option_defaults()->always_capture_default();
    ToolOptions options;
    addOptions(app, options);
    kestrin::tools::addConventions(app, "kestrin-synth");
    // A status means the run ends here, after --help, --version or a usage error; no value means
    // the options are filled in and work can start.
    if (const std::optional<int> status = kestrin::tools::parseCommandLine(app, argc, argv))
        return *status;

    // Worked out after parsing, since the default depends on the --output that was given.
    const std::string truthPath =
        options.truth.empty() ? defaultTruthPath(options.video) : options.truth;
    // Checked before anything is generated or written: with one path for both, the ground truth
    // would take the place of the video just made. It counts as a usage error because nothing has
    // been done yet.
    if (kestrin::common::sameFile(options.video, truthPath)) {
        std::fprintf(stderr, "kestrin-synth: the video and the ground truth are both %s\n",
                     options.video.c_str());
        return kestrin::tools::kExitUsage;
    }
    const kestrin::synth::Sample sample = kestrin::synth::generateSample(options.sample);
    // Too few cells is a notice, not a failure. The run goes on, and the ground truth lists the
    // cells that were placed.
    if (static_cast<int>(sample.cells.size()) < options.sample.cellCount) {
        std::fprintf(stderr, "kestrin-synth: room for %zu of %d cells\n", sample.cells.size(),
                     options.sample.cellCount);
    }
    // Both files are made in private folders and renamed into place: a link at either name is
    // replaced, never written through.
    const Codec codec = options.codec == "MJPG" ? Codec::MJPG : Codec::FFV1;
    const std::string video = kestrin::common::createTemporaryBeside(options.video);
    // The steps short-circuit in order: create, write, then rename. The target name is touched
    // only once the video has been written in full.
    if (video.empty() || !kestrin::synth::writeSampleVideo(video, sample, codec) ||
        !kestrin::common::commitTemporary(video, options.video)) {
        // An empty name means no temporary was created, so there is nothing to discard. After a
        // failed write or rename there is one to remove.
        if (!video.empty())
            kestrin::common::discardTemporary(video);
        std::fprintf(stderr, "kestrin-synth: cannot write the video %s\n", options.video.c_str());
        return 1;
    }
    // Stores the bare file name, so the ground truth does not depend on the folder the video was
    // written to.
    const std::string videoName = std::filesystem::path(options.video).filename().string();
    // Starts only after the video is in place, so a failed video never leaves a new ground truth
    // behind. The steps and the clean-up are the same as above.
    const std::string truth = kestrin::common::createTemporaryBeside(truthPath);
    if (truth.empty() ||
        !kestrin::synth::writeGroundTruth(truth,
                                          kestrin::synth::groundTruthOf(sample, videoName)) ||
        !kestrin::common::commitTemporary(truth, truthPath)) {
        if (!truth.empty())
            kestrin::common::discardTemporary(truth);
        std::fprintf(stderr, "kestrin-synth: cannot write the ground truth %s\n",
                     truthPath.c_str());
        return 1;
    }
    return 0;
}
