#pragma once

#include "clustering.h"
#include "normalisation.h"
#include "reference_pool.h"
#include "sample.h"

#include <vector>

namespace subpop {

// The reference side of the analyser window, free of widgets: the samples and their pool,
// the parameter choice, the shown indices, the normalised objects and the clustering.
struct AnalyserState {
    std::vector<Sample> referenceSamples; // in load order
    int referenceCount = 0;
    ReferencePool pool;
    ParameterMask parameterMask{}; // copied from the check boxes by the flows
    int currentReference = 0;      // index of the reference sample shown
    int currentCluster = 0;        // index of the cluster shown
    Normalisation normalisation;
    ClusteringResult clustering;
};

} // namespace subpop
