/*
 * Works out plot geometry as plain numbers and draws nothing: axis ticks, captions that fit, the
 * cutting of a wide tree into rows, and label places. The four functions share no state and do not
 * call one another.
 */
#include "plot_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace subpop {

std::vector<double> niceTicks(double low, double high, double axisPixels, double labelPixels) {
    if (!(high > low) || !(axisPixels > 0) || !std::isfinite(low) || !std::isfinite(high))
        return {};
    const double range = high - low;
    const double room = std::max(labelPixels, 1.0) * 2.0;
    // Each interval gets twice the label's size: 0 to 10 on 300 pixels with 30-pixel labels allows
    // 5 intervals, so the step is 2.
    const int most = std::max(1, static_cast<int>(axisPixels / room));
    // The smallest nice step that leaves at most `most` intervals along the range.
    const double rough = range / most;
    double step = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        // The slack keeps a rounding error in rough from pushing the step up to the next factor.
        if (step * factor >= rough * (1.0 - 1e-9)) {
            step *= factor;
            break;
        }
    }
    std::vector<double> ticks;
    const double first = std::ceil(low / step - 1e-9) * step;
    // Repeated addition drifts, so the end has a small tolerance and a tick next to zero becomes
    // exactly 0.
    for (double t = first; t <= high + step * 1e-9; t += step)
        ticks.push_back(std::abs(t) < step * 1e-9 ? 0.0 : t);
    return ticks;
}

std::vector<int> thinnedCaptions(const std::vector<double>& positions, double spacing) {
    std::vector<int> shown;
    // Distance is measured from the last caption shown, not the previous position: 0, 5, 10 with
    // spacing 8 keeps indices 0 and 2.
    for (int i = 0; i < static_cast<int>(positions.size()); ++i)
        if (shown.empty() ||
            positions[static_cast<size_t>(i)] - positions[static_cast<size_t>(shown.back())] >=
                spacing)
            shown.push_back(i);
    return shown;
}

std::vector<LeafRow> leafRows(int leaves, int spacing, int treeWidth, int rowWidth) {
    if (leaves <= 0 || treeWidth <= rowWidth)
        return {{0, std::max(leaves, 0), 0, treeWidth}};
    const int margin = std::max(0, treeWidth - leaves * spacing);
    const int most = std::max(1, (rowWidth - margin) / std::max(spacing, 1));
    const int rowCount = (leaves + most - 1) / most;
    // Rounding up again evens the rows: 10 leaves with at most 8 per row become 5 and 5, not 8 and
    // 2.
    const int perRow = (leaves + rowCount - 1) / rowCount;
    std::vector<LeafRow> rows;
    for (int first = 0; first < leaves; first += perRow) {
        const int last = std::min(leaves, first + perRow);
        // The last row runs to treeWidth and so carries the margin, which is why most leaves room
        // for it.
        rows.push_back({first, last, first * spacing, last == leaves ? treeWidth : last * spacing});
    }
    return rows;
}

PlotBox placeLabel(double px, double py, double width, double height,
                   const std::vector<PlotBox>& obstacles, const PlotBox& area) {
    constexpr double kGap = 4.0;
    const PlotBox places[] = {{px + kGap, py - kGap - height, width, height},
                              {px + kGap, py + kGap, width, height},
                              {px - kGap - width, py - kGap - height, width, height},
                              {px - kGap - width, py + kGap, width, height}};
    const PlotBox* best = nullptr;
    int fewest = std::numeric_limits<int>::max();
    for (const PlotBox& place : places) {
        if (!place.inside(area))
            continue;
        int covered = 0;
        for (const PlotBox& o : obstacles)
            covered += place.overlaps(o) ? 1 : 0;
        // Strictly fewer, so on a tie the earlier place wins.
        if (covered < fewest) {
            fewest = covered;
            best = &place;
        }
        if (covered == 0)
            break;
    }
    // When no place lies inside the area, the first is used even though it sticks out.
    return best ? *best : places[0];
}

} // namespace subpop
