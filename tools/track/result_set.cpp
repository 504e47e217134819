/*
 * Ties a set of result files to the video they came from, through a small text record that is also
 * the file the lock is taken on. An identity is gathered from the file system, written as text and
 * parsed back for comparison. claimResultSet takes the lock before it reads the record; read
 * earlier, the record could be replaced by another process before this one writes.
 */
#include "result_set.h"

#include "integer_text.h"
#include "line_escape.h"
#include "video_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

namespace kestrin::batch {
namespace {

namespace fs = std::filesystem;

using common::escaped;
using common::unescaped;

// The nanoseconds are padded to nine digits, so 5 ns reads ".000000005" and equal times give equal
// text.
std::string utcTime(const struct timespec& time) {
    struct tm parts {};
    gmtime_r(&time.tv_sec, &parts);
    char seconds[32];
    std::strftime(seconds, sizeof(seconds), "%Y-%m-%d %H:%M:%S", &parts);
    char text[48];
    std::snprintf(text, sizeof(text), "%s.%09ld", seconds, static_cast<long>(time.tv_nsec));
    return text;
}

// canonical needs a path that exists and can be resolved; otherwise the path is made absolute and
// normal as text, with its links kept.
std::string absolutePath(const std::string& path) {
    std::error_code code;
    const fs::path canonical = fs::canonical(path, code);
    if (!code)
        return canonical.string();
    return fs::absolute(path, code).lexically_normal().string();
}

// Reads errno, so it must be called straight after the call that failed.
std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// The value of a "key: value" line, when the line has that key.
std::optional<std::string> valueOf(const std::string& line, const std::string& key) {
    // A line shorter than the prefix does not match, while "name: " with nothing after it gives an
    // empty value, not a missing one.
    const std::string prefix = key + ": ";
    if (line.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return line.substr(prefix.size());
}

std::optional<std::string> readWhole(int fd) {
    std::string text;
    char buffer[4096];
    for (off_t offset = 0;;) {
        // Reading at an explicit offset leaves the position of the descriptor alone, so the lock's
        // descriptor can be read from the start any number of times.
        const ssize_t n = pread(fd, buffer, sizeof(buffer), offset);
        // A signal interrupted the read before it gave any bytes; the same offset is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
}

} // namespace

std::optional<InputIdentity> identityOf(const std::string& videoPath, std::string* error) {
    struct stat status {};
    if (stat(videoPath.c_str(), &status) != 0) {
        *error = systemError("cannot read", videoPath);
        return std::nullopt;
    }
    // The name and digest stay empty here and are for the caller to fill in.
    return InputIdentity{absolutePath(videoPath),
                         static_cast<std::uintmax_t>(status.st_size),
                         utcTime(status.st_mtim),
                         {},
                         {}};
}

std::string describe(const InputIdentity& input) {
    return input.path + " (" + std::to_string(input.size) + " bytes, modified " + input.modified +
           " UTC)";
}

std::string inputRecordName(const std::string& base) {
    return base + "Input.txt";
}

std::string formatInputRecord(const InputIdentity& input) {
    std::string record = "input: " + escaped(input.path) + "\nsize: " + std::to_string(input.size) +
                         "\nmodified: " + input.modified + "\n";
    // Written together or not at all, because parseInputRecord accepts three lines or five but not
    // four.
    if (!input.name.empty() && !input.sha256.empty())
        record += "name: " + escaped(input.name) + "\nsha256: " + input.sha256 + "\n";
    return record;
}

std::optional<InputIdentity> parseInputRecord(const std::string& text) {
    std::istringstream lines(text);
    std::string pathLine, sizeLine, modifiedLine, nameLine, digestLine, rest;
    if (!std::getline(lines, pathLine) || !std::getline(lines, sizeLine) ||
        !std::getline(lines, modifiedLine))
        return std::nullopt;
    std::optional<std::string> name, digest;
    if (std::getline(lines, nameLine)) {
        name = valueOf(nameLine, "name");
        if (name)
            name = unescaped(*name);
        // Once there is a fourth line the record must have exactly five. The line feed that ends
        // the fifth does not count as another line, but anything after it, even an empty line,
        // makes the record invalid.
        if (!name || name->empty() || !std::getline(lines, digestLine) || std::getline(lines, rest))
            return std::nullopt;
        digest = valueOf(digestLine, "sha256");
        // A SHA-256 digest is 32 bytes, hence 64 hexadecimal digits; upper-case digits are
        // refused.
        if (!digest || digest->size() != 64 ||
            digest->find_first_not_of("0123456789abcdef") != std::string::npos)
            return std::nullopt;
    }
    const std::optional<std::string> path = valueOf(pathLine, "input");
    const std::optional<std::string> size = valueOf(sizeLine, "size");
    const std::optional<std::string> modified = valueOf(modifiedLine, "modified");
    const std::optional<std::uintmax_t> bytes =
        size ? common::parseInteger<std::uintmax_t>(*size) : std::nullopt;
    if (!path || !bytes || !modified)
        return std::nullopt;
    // The path is stored escaped so that a line feed in it cannot split the record; text that does
    // not unescape makes the record invalid.
    const std::optional<std::string> original = unescaped(*path);
    if (!original || original->empty() || modified->empty())
        return std::nullopt;
    return InputIdentity{*original, *bytes, *modified, name.value_or(""), digest.value_or("")};
}

std::optional<InputIdentity> recordedInput(const std::string& base, std::string* error) {
    const std::string path = inputRecordName(base);
    // O_NONBLOCK: a pipe at the name must not make the run wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    // A missing record and a symbolic link, which O_NOFOLLOW refuses, both end here as no record,
    // with error left unset.
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    // The check is made on the open descriptor, so it concerns the very file that is read, even if
    // the name is replaced meanwhile. A failed read gives no record and sets no error.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        text = readWhole(fd);
    else if (error)
        *error = path + " is not a regular file";
    close(fd);
    return text ? parseInputRecord(*text) : std::nullopt;
}

bool ResultSetLock::acquire(const std::string& base, std::string* error, std::string* warning) {
    std::string reason;
    // Held and Unsupported both let the run go on, so a caller learns that the set is unguarded
    // only from the warning.
    switch (lock_.acquire(inputRecordName(base), &reason)) {
    case common::SetLock::Result::Held:
        return true;
    case common::SetLock::Result::Unsupported:
        *warning = reason + "; another run writing results of the same name here is not noticed";
        return true;
    case common::SetLock::Result::Failed:
        break;
    }
    *error = reason;
    return false;
}

// Reads through the descriptor of the lock instead of opening the name again; a negative
// descriptor gives no record.
std::optional<InputIdentity> ResultSetLock::recorded() const {
    const std::optional<std::string> text =
        lock_.descriptor() >= 0 ? readWhole(lock_.descriptor()) : std::nullopt;
    return text ? parseInputRecord(*text) : std::nullopt;
}

std::string foreignResultsMessage(const std::string& base, const InputIdentity& recorded,
                                  const InputIdentity& input) {
    return base + "* hold the results of " + describe(recorded) + ", not of " + describe(input) +
           "; --overwrite replaces them";
}

std::string claimResultSet(ResultSetLock& lock, const std::string& base, InputIdentity& input,
                           bool overwrite, std::string* warning) {
    std::string error;
    if (!lock.acquire(base, &error, warning))
        return error;
    const std::optional<InputIdentity> recorded = lock.recorded();
    // An empty or unparsable record names no input and so does not refuse the claim.
    if (recorded && !overwrite && !sameVideo(*recorded, input)) {
        // The lock object belongs to the caller and may live on after the refusal, which would
        // keep other processes waiting for the set.
        lock.release();
        return foreignResultsMessage(base, *recorded, input);
    }
    // The lock is still held here, and the caller must keep it until the set is written.
    return {};
}

} // namespace kestrin::batch
