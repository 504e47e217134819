/*
 * Translates between a comma-separated list of output names and the set of files to write. One
 * table drives the parsing, the error texts and the listing, so a name added there reaches them
 * all, and its position sets the order. An entry stands either for a file of the save or for a
 * flag of the choice, and chosen and choose hide that difference from the rest.
 */
#include "output_choice.h"

#include <sstream>

namespace kestrin::batch {
namespace {

// The names in outputNames() order; a save's file, or the trajectories or the report.
struct Entry {
    OutputName name;
    std::optional<ResultFile> save;
    // Must be set whenever save is empty, since chosen and choose then use it without a check.
    bool OutputChoice::*own = nullptr;
};

const std::vector<Entry>& entries() {
    static const std::vector<Entry> table = {
        {{"report", "MotilityResults.xls"}, ResultFile::Report},
        {{"data", "MotilityData.dat"}, ResultFile::Data},
        {{"map", "TrajectoriesMap.bmp"}, ResultFile::Map},
        {{"video", "Tracking.avi"}, ResultFile::Video},
        {{"tracks", "Tracks.csv"}, ResultFile::Tracks},
        {{"analysis", "Analysis.json"}, ResultFile::Analysis},
        {{"trajectories", "Trajectories.csv"}, std::nullopt, &OutputChoice::trajectories},
        {{"pdf", "Report.pdf"}, std::nullopt, &OutputChoice::pdf},
    };
    return table;
}

bool chosen(const OutputChoice& choice, const Entry& entry) {
    return entry.save ? choice.save.has(*entry.save) : choice.*entry.own;
}

void choose(OutputChoice& choice, const Entry& entry) {
    if (entry.save)
        choice.save.add(*entry.save);
    else
        choice.*entry.own = true;
}

std::string knownNames() {
    std::string names = "all";
    for (const Entry& entry : entries())
        names += ", " + entry.name.name;
    return names;
}

} // namespace

const std::vector<OutputName>& outputNames() {
    static const std::vector<OutputName> names = [] {
        std::vector<OutputName> all;
        for (const Entry& entry : entries())
            all.push_back(entry.name);
        return all;
    }();
    return names;
}

std::optional<OutputChoice> parseOutputList(const std::string& list, std::string* error) {
    OutputChoice choice;
    // A default choice already selects files, so these are cleared before the listed names are
    // added; pdf starts false.
    choice.save = ResultFileChoice::none();
    choice.trajectories = false;
    choice.listed = true;
    std::istringstream names(list);
    bool any = false;
    for (std::string name; std::getline(names, name, ',');) {
        // Empty names are skipped, so "data,,map" and a trailing comma are accepted, while ","
        // alone ends in the error for a list without names.
        if (name.empty())
            continue;
        any = true;
        if (name == "all") {
            // The defaults leave the PDF out, so an earlier "pdf" is carried across the reset:
            // "pdf,all" and "all,pdf" give the same choice.
            const bool pdf = choice.pdf;
            choice = OutputChoice{};
            choice.pdf = pdf;
            choice.listed = true;
            continue;
        }
        bool known = false;
        for (const Entry& entry : entries()) {
            if (entry.name.name == name) {
                choose(choice, entry);
                known = true;
            }
        }
        if (!known) {
            *error = "'" + name + "' is not an output; the outputs are " + knownNames();
            return std::nullopt;
        }
    }
    if (!any) {
        *error = "the list names no output; the outputs are " + knownNames();
        return std::nullopt;
    }
    return choice;
}

std::string outputListText(const OutputChoice& choice) {
    std::string text;
    for (const Entry& entry : entries())
        if (chosen(choice, entry))
            text += (text.empty() ? "" : " ") + entry.name.name;
    return text;
}

} // namespace kestrin::batch
