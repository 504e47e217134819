/*
 * Scores measured tracks against true cell paths. It first counts, for each track and cell, the
 * frames in which the two lie within the gate. That table yields both the cell each track follows
 * and the one-to-one pairing behind the identity measures. Identity switches depend on the order
 * of frames, which the table does not hold, so they are counted in a separate walk that carries
 * each frame's pairs into the next.
 */
#include "track_matching.h"

#include "assignment.h"

#include <algorithm>

namespace kestrin::accuracy {
namespace {

using Table = std::vector<std::vector<int>>;

bool within(const cv::Point2d& a, const cv::Point2d& b, double gate) {
    return cv::norm(a - b) <= gate;
}

// The position of the track in frame f, or nullptr when the track has none there.
const cv::Point2d* positionIn(const MeasuredTrack& track, int f) {
    // A track starting at frame 4 with six positions gives k = 0 at frame 4 and k = 5 at frame 9;
    // frames 3 and 10 give nullptr.
    const int k = f - track.firstFrame;
    if (k < 0 || k >= static_cast<int>(track.positions.size()))
        return nullptr;
    return &track.positions[static_cast<std::size_t>(k)];
}

// Paths start at frame 0, so the frame is the index itself. The pointer refers into the cell's
// vector and lives no longer than it.
const cv::Point2d* centreIn(const TruePath& cell, int f) {
    if (f < 0 || f >= static_cast<int>(cell.centres.size()))
        return nullptr;
    return &cell.centres[static_cast<std::size_t>(f)];
}

// frames[t][c]: the frames in which track t lies within the gate of cell c.
Table framesWithinGate(const std::vector<TruePath>& cells, const std::vector<MeasuredTrack>& tracks,
                       double gate) {
    // Each track gets a row even when there are no cells; the row is then empty.
    Table frames(tracks.size(), std::vector<int>(cells.size(), 0));
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const MeasuredTrack& track = tracks[t];
        for (std::size_t k = 0; k < track.positions.size(); ++k) {
            const int f = track.firstFrame + static_cast<int>(k);
            // A position near two cells counts for both, so a row may add up to more than the
            // track's length.
            for (std::size_t c = 0; c < cells.size(); ++c) {
                const cv::Point2d* centre = centreIn(cells[c], f);
                if (centre && within(track.positions[k], *centre, gate))
                    ++frames[t][c];
            }
        }
    }
    return frames;
}

void assignFollowedCells(const Table& frames, const std::vector<MeasuredTrack>& tracks,
                         std::size_t cellCount, TrackMatching& m) {
    // Several tracks may follow one cell: two halves of a broken track add 2 to followingTracks
    // but mark the cell once, adding 1 to cellsFound.
    std::vector<bool> found(cellCount, false);
    m.cellOfTrack.assign(tracks.size(), -1);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        // On a tie the cell with the lower index wins. An empty row gives end(), which must be
        // tested before best is read.
        const auto best = std::max_element(frames[t].begin(), frames[t].end());
        // Doubling the count avoids rounding in a division: 5 of 10 frames gives 10 and passes, 4
        // of 9 gives 8 < 9 and fails.
        if (best == frames[t].end() || *best == 0 ||
            2 * static_cast<std::size_t>(*best) < tracks[t].positions.size()) {
            ++m.spuriousTracks;
            continue;
        }
        const int c = static_cast<int>(best - frames[t].begin());
        m.cellOfTrack[t] = c;
        found[static_cast<std::size_t>(c)] = true;
        ++m.followingTracks;
    }
    m.cellsFound = static_cast<int>(std::count(found.begin(), found.end(), true));
}

void identityMeasures(const Table& frames, const std::vector<TruePath>& cells,
                      const std::vector<MeasuredTrack>& tracks, TrackMatching& m) {
    int trackFrames = 0, cellFrames = 0;
    for (const MeasuredTrack& track : tracks)
        trackFrames += static_cast<int>(track.positions.size());
    for (const TruePath& cell : cells)
        cellFrames += static_cast<int>(cell.centres.size());
    int truePositives = 0;
    // Without tracks or cells nothing is paired, and all frames of the other side count as errors.
    if (!tracks.empty() && !cells.empty()) {
        std::vector<std::vector<double>> cost(tracks.size(), std::vector<double>(cells.size()));
        // Counts are negated so that the least cost means the most shared frames. With 6 and 6
        // frames on one pairing and 4 and 4 on the other, -12 beats -8.
        for (std::size_t t = 0; t < tracks.size(); ++t)
            for (std::size_t c = 0; c < cells.size(); ++c)
                cost[t][c] = -frames[t][c];
        const std::vector<int> cellOf = minimumCostAssignment(cost);
        for (std::size_t t = 0; t < tracks.size(); ++t)
            if (cellOf[t] >= 0)
                truePositives += frames[t][static_cast<std::size_t>(cellOf[t])];
    }
    m.idTruePositives = truePositives;
    // A matched frame is one track frame and one cell frame, so it is taken off both totals. With
    // 15 track frames, 10 cell frames and 6 matched, this gives 9 and 4, and IDF1 = 12 / 25.
    m.idFalsePositives = trackFrames - truePositives;
    m.idFalseNegatives = cellFrames - truePositives;
    const int denominator = 2 * truePositives + m.idFalsePositives + m.idFalseNegatives;
    m.idf1 = denominator > 0 ? 2.0 * truePositives / denominator : 0.0;
}

// Pairs of frame f: kept pairs first, then the least total distance for the rest.
void pairFrame(int f, const std::vector<TruePath>& cells, const std::vector<MeasuredTrack>& tracks,
               double gate, std::vector<int>& trackOfCell) {
    // On entry trackOfCell holds the pairs of the previous frame, on return those of frame f, with
    // -1 for a cell without a track. trackTaken keeps a track that stays with its cell from being
    // offered to another.
    std::vector<bool> trackTaken(tracks.size(), false);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const int t = trackOfCell[c];
        const cv::Point2d* centre = centreIn(cells[c], f);
        const cv::Point2d* position =
            t >= 0 ? positionIn(tracks[static_cast<std::size_t>(t)], f) : nullptr;
        // A pair within the gate is kept even if another track is now nearer, so two cells passing
        // closely do not swap tracks by distance alone.
        if (centre && position && within(*position, *centre, gate))
            trackTaken[static_cast<std::size_t>(t)] = true;
        else
            trackOfCell[c] = -1;
    }
    std::vector<AllowedPair> allowed;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const cv::Point2d* centre = centreIn(cells[c], f);
        if (trackOfCell[c] >= 0 || !centre)
            continue;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            const cv::Point2d* position = positionIn(tracks[t], f);
            if (!trackTaken[t] && position && within(*position, *centre, gate))
                allowed.push_back(
                    {static_cast<int>(c), static_cast<int>(t), cv::norm(*position - *centre)});
        }
    }
    // Indices are those of the full lists, so fresh[c] belongs to cell c; it is read only for
    // cells that kept no track.
    const std::vector<int> fresh = minimumCostMatching(static_cast<int>(cells.size()),
                                                       static_cast<int>(tracks.size()), allowed);
    for (std::size_t c = 0; c < cells.size(); ++c)
        if (trackOfCell[c] < 0)
            trackOfCell[c] = fresh[c];
}

int countIdentitySwitches(const std::vector<TruePath>& cells,
                          const std::vector<MeasuredTrack>& tracks, double gate) {
    // Track frames after the last true centre cannot pair with a cell, so the walk ends there.
    int lastFrame = 0;
    for (const TruePath& cell : cells)
        lastFrame = std::max(lastFrame, static_cast<int>(cell.centres.size()) - 1);
    std::vector<int> trackOfCell(cells.size(), -1);
    // Remembers the last track through gaps, while trackOfCell falls back to -1. A cell on track
    // 0, then unpaired for two frames, then on track 1 counts one switch; coming back to track 0
    // counts none.
    std::vector<int> lastTrackOfCell(cells.size(), -1);
    int switches = 0;
    for (int f = 0; f <= lastFrame; ++f) {
        pairFrame(f, cells, tracks, gate, trackOfCell);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (trackOfCell[c] < 0)
                continue;
            // The first track a cell ever gets is not a switch.
            if (lastTrackOfCell[c] >= 0 && lastTrackOfCell[c] != trackOfCell[c])
                ++switches;
            lastTrackOfCell[c] = trackOfCell[c];
        }
    }
    return switches;
}

} // namespace

TrackMatching matchTracks(const std::vector<TruePath>& cells,
                          const std::vector<MeasuredTrack>& tracks, double gate) {
    TrackMatching m;
    const Table frames = framesWithinGate(cells, tracks, gate);
    assignFollowedCells(frames, tracks, cells.size(), m);
    identityMeasures(frames, cells, tracks, m);
    m.identitySwitches = countIdentitySwitches(cells, tracks, gate);
    return m;
}

} // namespace kestrin::accuracy
