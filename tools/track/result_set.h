#pragma once

#include "set_lock.h"

#include <cstdint>
#include <optional>
#include <string>

// Which input a video's result set came from, recorded beside its files, and the lock that
// keeps two processes from writing one set at the same time.
namespace kestrin::batch {

// An input video as the results record it (sameVideo in video_identity.h tells whether two
// are one video).
struct InputIdentity {
    std::string path; // absolute, symbolic links resolved
    std::uintmax_t size = 0;
    std::string modified; // UTC to the nanosecond, "2026-12-31 10:28:40.123456789"
    // The results' name in their tree (resultSetName); empty in records of older versions.
    std::string name;
    std::string sha256; // hexadecimal; empty until computed, and in records of older versions

    // The same record, field by field (sameVideo tells whether two records are one video).
    bool operator==(const InputIdentity& other) const {
        return path == other.path && size == other.size && modified == other.modified &&
               name == other.name && sha256 == other.sha256;
    }
};

// The identity of the file at `videoPath`; empty, with `error` set, when it cannot be read.
std::optional<InputIdentity> identityOf(const std::string& videoPath, std::string* error);

// "PATH (SIZE bytes, modified TIME UTC)".
std::string describe(const InputIdentity& input);

// The file beside the results at `base` (base + "Input.txt") that names their input.
std::string inputRecordName(const std::string& base);

// Three lines: "input: PATH", "size: BYTES", "modified: TIME", then when the name and digest
// are known "name: NAME", "sha256: HEX"; a backslash, line feed or carriage return in the path
// or name is written as \\, \n or \r.
std::string formatInputRecord(const InputIdentity& input);
// Empty when the text is not such a record (an empty file, say); the three lines alone are a
// record of an older version.
std::optional<InputIdentity> parseInputRecord(const std::string& text);

// The input named beside the results at `base`, read without the lock; empty when there is
// no record or it cannot be read. A record that is not a regular file (a pipe) is `error`.
std::optional<InputIdentity> recordedInput(const std::string& base, std::string* error = nullptr);

// The exclusive lock of one result set (common::SetLock), taken on its input record, which
// it creates (empty) when missing and removes again when nothing was published over it. The
// record itself is a file of the set: the set's publication replaces it with the others.
// Another process that locks the same set waits until this one is released.
class ResultSetLock {
public:
    // Opens the record of the set at `base` and waits for its lock. False, with `error` set,
    // when the record cannot be opened or is not a regular file. A file system without locks
    // still gives true, with `warning` set: the set is then written unguarded.
    bool acquire(const std::string& base, std::string* error, std::string* warning);
    // The input the record names now; empty when it names none.
    std::optional<InputIdentity> recorded() const;
    // Lets another process have the set.
    void release() { lock_.release(); }
    common::SetLock& setLock() { return lock_; }

private:
    common::SetLock lock_;
};

// Takes the lock of the result set at `base` for results of `input` (its digest computed):
// refused, with the lock released and a message that names both inputs, when the set holds the
// results of another video (sameVideo) and `overwrite` is false; otherwise the lock is held
// until `lock` ends, and the set written under it carries the record of `input`
// (formatInputRecord). Returns the refusal or error, empty when the set may be written.
std::string claimResultSet(ResultSetLock& lock, const std::string& base, InputIdentity& input,
                           bool overwrite, std::string* warning);

// The refusal claimResultSet gives when `recorded` is another input than `input`.
std::string foreignResultsMessage(const std::string& base, const InputIdentity& recorded,
                                  const InputIdentity& input);

} // namespace kestrin::batch
