/*
 * Deletes a track and picks the next selection; the list is shortened before it is measured, so
 * the new measurement already lacks the deleted track.
 */
#include "track_deletion.h"

namespace kestrin {

bool deleteTrack(std::vector<Track>& tracks, Measurement& measurement, int index,
                 const MeasurementInput& input) {
    if (index < 0 || static_cast<std::size_t>(index) >= tracks.size())
        return false;
    tracks.erase(tracks.begin() + index);
    measurement = measureTracks(tracks, input);
    return true;
}

int selectionAfterDeletion(int selected) {
    return selected > 0 ? selected - 1 : 0;
}

} // namespace kestrin
