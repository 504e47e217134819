#pragma once

#include "track_options.h"

// kestrin-track --sample NAME VIDEOS... and --samples SHEET: the fields analysed as single
// videos are, then each sample's pooled files; and the merge of samples.csv tables.
namespace kestrin::batch {

// Whether the command line asks for samples.
bool wantsSamples(const ToolOptions& options);

// Runs the samples of the command line; the exit status (2 for a refused command line, sheet or
// limits file, before anything is analysed; 1 when a field or a file failed).
int runSamples(ToolOptions& options);

// kestrin-track --merge --samples TABLES [--expect SHEET]: the samples.csv tables joined, in
// the sheet's order when it is given; 2 when the merge is refused (nothing is written).
int mergeSamples(const ToolOptions& options);

} // namespace kestrin::batch
