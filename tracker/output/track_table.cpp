/*
 * Turns tracks and their measurement into CSV text, built up row by row in a single string. The
 * cells come from three per-track sources, the track itself, the lists of the measurement and the
 * categories whoCategoriesOf derives from it, joined by the same index, so these must stay in the
 * same order.
 */
#include "track_table.h"

#include "csv_field.h"
#include "text_format.h"
#include "who_categories.h"

#include <algorithm>
#include <cmath>

namespace kestrin {
namespace {

constexpr std::size_t kFirstKinematicColumn = 3; // of a TrackParameterRow: VCL .. BCF follow

template <typename Number> std::string field(Number value) {
    // Passing the value on in its own type keeps a single-precision number from being widened to
    // double before its shortest decimal is chosen.
    return std::isfinite(value) ? common::shortestDecimal(value) : common::kMissingValue;
}

std::string durationField(std::size_t positions, int fps) {
    // Zero positions are caught first because positions - 1 is unsigned and would wrap; 51
    // positions at 50 fps give 50 / 50 = 1 second.
    if (fps <= 0 || positions == 0)
        return common::kMissingValue;
    return field(static_cast<double>(positions - 1) / fps);
}

} // namespace

std::string formatTrackTable(const std::vector<Track>& tracks, const Measurement& measurement,
                             int fps) {
    const bool precise = measurement.method == MeasurementMethod::Precise;
    std::string csv = "track,first_frame,last_frame,positions,duration_s,VCL,VAP,VSL,LIN,STR,"
                      "WOB,ALH,BCF,class,who_category,progression_1s_um,movement_1s_um,"
                      "progression_windows";
    csv += precise ? ",filled_positions,short_track\n" : "\n";
    const std::vector<WhoCategory> who = whoCategoriesOf(measurement);
    const std::size_t rows = std::min(tracks.size(), who.size());
    for (std::size_t i = 0; i < rows; ++i) {
        const Track& track = tracks[i];
        const TrackParameterRow& row = measurement.trackParameters[i];
        csv += common::formatted("%d,%d,%d,%zu,", track.label, track.firstFrame, track.lastFrame,
                                 track.positions.size());
        csv += durationField(track.positions.size(), fps);
        for (std::size_t c = kFirstKinematicColumn; c < row.size(); ++c)
            csv += "," + field(row[c]);
        const Progression& p = measurement.progression[i];
        csv += std::string(",") + displayName(measurement.trackClasses[i]) + "," +
               whoCategoryName(who[i]) + "," + field(p.microns) + "," + field(p.movement) + "," +
               std::to_string(p.windows);
        if (precise) {
            const auto filled = std::count(track.filled.begin(), track.filled.end(), true);
            // A list with no entry for this track counts as not short and writes 0.
            const bool tooShort = i < measurement.shortTracks.size() && measurement.shortTracks[i];
            csv += common::formatted(",%td,%d", filled, tooShort ? 1 : 0);
        }
        csv += "\n";
    }
    return csv;
}

} // namespace kestrin
