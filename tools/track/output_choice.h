#pragma once

#include "save_results.h"

#include <optional>
#include <string>
#include <vector>

// Which files kestrin-track writes for each video (--outputs).
namespace kestrin::batch {

// The files a user may choose; the input record (Input.txt) is always written, since it names
// the video the others belong to and guards them.
struct OutputChoice {
    ResultFileChoice save = ResultFileChoice::all(); // the files of the window's save
    bool trajectories = true;                        // Trajectories.csv
    bool pdf = false;                                // Report.pdf
    bool listed = false; // chosen by --outputs: the summary then names the files written

    bool operator==(const OutputChoice& other) const {
        return save == other.save && trajectories == other.trajectories && pdf == other.pdf &&
               listed == other.listed;
    }
};

// One name of --outputs and the file it stands for.
struct OutputName {
    std::string name;   // as the user writes it
    std::string suffix; // of the file beside the video's name
};

// The names in the order the files are written.
const std::vector<OutputName>& outputNames();

// The choice of a comma-separated list of names ("all" for every file but the PDF report,
// which --pdf adds). Empty, with `error` set, for a name that is none of them or an empty list.
std::optional<OutputChoice> parseOutputList(const std::string& list, std::string* error);

// The names of the chosen files, in outputNames() order, separated by spaces.
std::string outputListText(const OutputChoice& choice);

} // namespace kestrin::batch
