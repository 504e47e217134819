#pragma once

#include "analyser_state.h"
#include "test_classification.h"

#include <string>

namespace subpop {

// The report as the bytes of its file: tab-separated, every line break CR LF, fractional
// values as formulas of truncated integers (=4522/100, =-2500/10000). Three sections: the
// clustering of every reference cell, the cluster summary with the silhouette index, and
// the classification of the test samples (only when there are test samples). Paths and
// parameter names are written as UTF-8. Meant for a partition of at least two clusters.
std::string subpopulationReport(const AnalyserState& state, const TestSide& tests);

// trunc(scale x v), toward zero, with v promoted to double; saturated to the int range,
// and 0 for a NaN, so that no value can overflow the integer of a formula.
int truncatedScaled(double v, double scale);

// The file a report chosen as `chosen` is written to: `chosen` itself when something of
// that name exists already (the user picked that file, a device, or a folder whose open
// then fails) or when its file name has an extension ("a.txt"); else with ".xls" added
// ("myreport" and "myreport." give "myreport.xls", ".hidden" gives ".hidden.xls").
std::string reportPath(const std::string& chosen);

} // namespace subpop
