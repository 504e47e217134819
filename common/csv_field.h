#pragma once

#include <string>

namespace kestrin::common {

// The mark every CSV file of the programs writes for a value that is missing or undefined.
constexpr const char* kMissingValue = "NA";

// One CSV field: as it is, or in double quotes with inner quotes doubled when it holds a
// comma, a quote or a line break.
inline std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace kestrin::common
