#pragma once

// How the tracker brings the analyser it started to the front: it starts the analyser with
// kRaiseOnInputOption and writes kRaiseRequest to its standard input.
namespace kestrin::common {

constexpr const char* kRaiseOnInputOption = "--raise-on-input";
constexpr const char* kRaiseRequest = "raise\n";

} // namespace kestrin::common
