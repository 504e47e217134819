#pragma once

#include <cstddef>
#include <vector>

namespace kestrin {

// The median of the areas (the mean of the two middle ones for an even count); 0 for none.
double medianArea(std::vector<float> areas);

// The cells that blobs of these areas hold when most blobs are single cells: a blob of area a
// counts as round(a / m) cells and at least one, m being the median area. So a blob below
// 1.5 m counts once and two touching cells, one blob of about 2 m, count twice. No blobs: 0.
double countedCells(const std::vector<float>& areas);

// A blob that k tracks predicted into and that was split among them.
struct SharedBlob {
    float area = 0.0f;
    int cells = 0; // k
};

// The cells with what the tracks saw: a shared blob holds as many cells as tracks shared it;
// any other blob counts as countedCells counts it but as two at most, since a blob of three
// or more heads that no tracks shared is more often debris than a crowd. `shared` lists
// blobs that are among `areas`.
double countedCells(const std::vector<float>& areas, const std::vector<SharedBlob>& shared);

// The cells as the motion shows them, from how many tracks of heads took each blob of each
// frame (CellTracker::headCells): a blob that k such tracks shared holds k cells, a still blob
// one, and a blob that only a track of debris took none. A large still blob is far more often
// debris or a halo than heads lying in contact, which have not met unless they moved, so its
// area alone does not make it several cells.
double cellsSeen(const std::vector<std::vector<int>>& headCells);

} // namespace kestrin
