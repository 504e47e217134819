/*
 * Turns blob areas into cell counts, with the median area standing for one cell. Both area-based
 * counts take that median first and then sum a rounded ratio per blob, while the motion-based
 * count ignores area and adds up the numbers it is given.
 */
#include "cell_count.h"

#include <algorithm>
#include <cmath>

namespace kestrin {

double medianArea(std::vector<float> areas) {
    if (areas.empty()) {
        return 0.0;
    }
    const std::size_t half = areas.size() / 2;
    // Only position half is put in order, with nothing larger before it, so the lower middle value
    // is the maximum of the first half.
    std::nth_element(areas.begin(), areas.begin() + static_cast<std::ptrdiff_t>(half), areas.end());
    const double upper = areas[half];
    if (areas.size() % 2 == 1) {
        return upper;
    }
    const double lower =
        *std::max_element(areas.begin(), areas.begin() + static_cast<std::ptrdiff_t>(half));
    return (lower + upper) / 2.0;
}

double countedCells(const std::vector<float>& areas) {
    const double median = medianArea(areas);
    double cells = 0.0;
    for (const float area : areas) {
        cells += median > 0.0 ? std::max(1.0, std::round(area / median)) : 1.0;
    }
    return cells;
}

double countedCells(const std::vector<float>& areas, const std::vector<SharedBlob>& shared) {
    const double median = medianArea(areas);
    const auto cellsOf = [median](float area) {
        return median > 0.0 ? std::clamp(std::round(area / median), 1.0, 2.0) : 1.0;
    };
    double cells = 0.0;
    for (const float area : areas) {
        cells += cellsOf(area);
    }
    for (const SharedBlob& blob : shared) {
        // Shared blobs were already counted among the areas, so only the difference is added: area
        // 310 at median 100 gave 2, and three tracks add 1.
        cells += static_cast<double>(blob.cells) - cellsOf(blob.area);
    }
    return cells;
}

double cellsSeen(const std::vector<std::vector<int>>& headCells) {
    double cells = 0.0;
    for (const std::vector<int>& frame : headCells)
        for (const int k : frame)
            cells += static_cast<double>(k);
    return cells;
}

} // namespace kestrin
