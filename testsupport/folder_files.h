#pragma once

#include "pdf_pages.h"
#include "temp_dir.h"

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace kestrin::testing {

// What may differ between two runs of the same work: the moment it was done (and the moment
// its input was copied), the command that did it, and the folder it was done in.
inline std::string withoutRunDetails(std::string text, const std::string& folder) {
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
        text.replace(at, folder.size(), "FOLDER");
    text = std::regex_replace(text, std::regex("Date: [0-9T:Z-]+"), "Date: DATE");
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"date\"") != std::string::npos || line.rfind("modified: ", 0) == 0 ||
            line.find("\"command_line\"") != std::string::npos)
            continue;
        kept += line + "\n";
    }
    return kept;
}

// Every file in `folder` by name: its bytes,
// or the text of a PDF (its bytes hold the moment it was made), the run's details taken out.
inline std::map<std::string, std::string> filesOf(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(folder)) {
        const std::string path = entry.path().string();
        const bool pdf = entry.path().extension() == ".pdf";
        files[entry.path().filename().string()] =
            withoutRunDetails(pdf ? pdfText(path) : readFile(path), folder);
    }
    return files;
}

} // namespace kestrin::testing
