/*
 * Stacks the cells of the reference samples into one matrix, with parallel lists giving the
 * 1-based sample number and track id of each pooled row.
 */
#include "reference_pool.h"

namespace subpop {

ReferencePool rebuildPool(const std::vector<Sample>& referenceSamples) {
    ReferencePool pool;
    int rows = 0;
    for (size_t s = 0; s < referenceSamples.size(); ++s) {
        const Sample& sample = referenceSamples[s];
        // Samples of 3 and 2 cells start at 0 and 3.
        pool.sampleStart.push_back(rows);
        rows += sample.values.rows;
        for (int r = 0; r < sample.values.rows; ++r) {
            pool.cellSample.push_back(static_cast<int>(s) + 1);
            pool.cellTrackId.push_back(sample.trackIds[static_cast<size_t>(r)]);
        }
        pool.pooledValues.push_back(sample.values);
    }
    pool.totalCells = pool.pooledValues.rows;
    return pool;
}

} // namespace subpop
