#pragma once

// Fields of a sample made by hand, for the tests of the pooling and of the sample's files.
#include "sample_pool.h"

#include <string>
#include <vector>

namespace kestrin::batch::testing {

// A field with its tracks spread over the classes and categories as given; `cells` is its mean
// of cells per frame and `volume` its field volume in nL.
inline FieldCounts field(const std::string& name, int st, int low, int mid, int rapid,
                         int progressive, int rp, int sp, int np, double cells, double volume) {
    FieldCounts f;
    f.name = name;
    SampleSummary& s = f.summary;
    s.staticCount = st;
    s.lowCount = low;
    s.midCount = mid;
    s.rapidCount = rapid;
    s.trackCount = st + low + mid + rapid;
    s.progressiveCount = progressive;
    s.fieldVolume = static_cast<float>(volume);
    f.who.rapidProgressive = rp;
    f.who.slowProgressive = sp;
    f.who.nonProgressive = np;
    f.who.immotile = st;
    f.who.trackCount = s.trackCount;
    f.meanCellsPerFrame = cells;
    f.volume = volume;
    return f;
}

// Three fields of 18, 22 and 20 tracks (60 in all) and 17.5, 21.25 and 19 cells per frame
// (57.75) in 2, 2 and 2.5 nL: the cells differ from the tracks, so that a figure taken from
// the wrong count shows.
inline std::vector<FieldCounts> threeFields() {
    return {field("a.avi", 3, 5, 6, 4, 7, 8, 5, 2, 17.5, 2.0),
            field("b.avi", 4, 6, 7, 5, 9, 10, 6, 2, 21.25, 2.0),
            field("c.avi", 2, 6, 8, 4, 8, 9, 7, 2, 19.0, 2.5)};
}

} // namespace kestrin::batch::testing
