#pragma once

// The analysis of many videos without a window, over the tracker's libraries: the options and
// the analysis of one video, where its files go, its trajectories, the summary table and the
// videos of a folder.
#include "output_paths.h"
#include "summary_table.h"
#include "trajectories.h"
#include "video_analysis.h"
#include "video_folder.h"
