/*
 * Writes and reads the request line that carries a file path; the reader accepts just the prefix,
 * a non-empty escaped path and a closing line feed.
 */
#include "raise_request.h"

#include "line_escape.h"

namespace kestrin::common {

namespace {
constexpr const char kReferencePrefix[] = "reference ";
// sizeof also counts the terminating null, hence 11 - 1 = 10.
constexpr std::size_t kReferencePrefixLength = sizeof kReferencePrefix - 1;
} // namespace

std::string referenceRequest(const std::string& dataFile) {
    return kReferencePrefix + escaped(dataFile) + "\n";
}

std::optional<std::string> referenceRequestFile(const std::string& line) {
    // More than 11 characters are needed: the prefix, the line feed and at least one between them.
    if (line.size() <= kReferencePrefixLength + 1 || line.back() != '\n' ||
        line.compare(0, kReferencePrefixLength, kReferencePrefix) != 0)
        return std::nullopt;
    const std::optional<std::string> file =
        unescaped(line.substr(kReferencePrefixLength, line.size() - kReferencePrefixLength - 1));
    if (!file || file->empty())
        return std::nullopt;
    return file;
}

} // namespace kestrin::common
