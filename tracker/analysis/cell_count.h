#pragma once

#include <vector>

namespace kestrin {

// The median of the areas (the mean of the two middle ones for an even count); 0 for none.
double medianArea(std::vector<float> areas);

// The cells that blobs of these areas hold when most blobs are single cells: a blob of area a
// counts as round(a / m) cells and at least one, m being the median area. So a blob below
// 1.5 m counts once and two touching cells, one blob of about 2 m, count twice. No blobs: 0.
double countedCells(const std::vector<float>& areas);

} // namespace kestrin
