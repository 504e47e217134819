#pragma once

#include <optional>
#include <string>

// How the tracker talks to the analyser it started: it starts the analyser with
// kRaiseOnInputOption and writes requests, one line each, to its standard input.
namespace kestrin::common {

constexpr const char* kRaiseOnInputOption = "--raise-on-input";
// Bring the window to the front.
constexpr const char* kRaiseRequest = "raise\n";

// Add a data file as a reference sample and bring the window to the front. The path is one
// escaped line (line_escape.h), so that any file name survives the trip.
std::string referenceRequest(const std::string& dataFile);
// The data file a line of the input (with its line feed) asks to add; nothing for any other line.
std::optional<std::string> referenceRequestFile(const std::string& line);

} // namespace kestrin::common
