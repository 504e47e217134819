#pragma once

#include <cstddef>
#include <string>

namespace kestrin::common {

enum class FileWriteResult {
    Ok,
    CannotOpen,  // the target cannot be written, or no temporary file can be created beside it
    WriteFailed, // a write, the sync, the close or the final rename failed
};

// Writes one file exactly as given (no line-end translation), replacing an existing file only
// by a complete new one: open() creates a temporary file in the target's folder, commit()
// writes the bytes, syncs and closes it and renames it over the target, so the target holds
// either its earlier content or the whole new content. Any failure removes the temporary
// file; a writer destroyed before commit() leaves no trace. The new file gets the permissions
// of the file it replaces, or 0666 less the umask.
//
// A symbolic link, a pipe or a socket at the target is replaced by the new file, never
// followed or written into. A device (/dev/null, a terminal) is written directly. open() refuses
// (CannotOpen) an empty path, a folder and an existing file without write permission.
class ReplacingFileWriter {
public:
    ReplacingFileWriter() = default;
    ~ReplacingFileWriter();
    ReplacingFileWriter(const ReplacingFileWriter&) = delete;
    ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

    FileWriteResult open(const std::string& path);
    // Only after a successful open(); the writer is closed afterwards in every case.
    FileWriteResult commit(const char* data, std::size_t size);
    FileWriteResult commit(const std::string& bytes) { return commit(bytes.data(), bytes.size()); }

private:
    void discard();

    int descriptor_ = -1;
    std::string target_;
    std::string temporary_; // empty when writing directly
};

// open() and commit() in one call.
FileWriteResult writeFileReplacing(const std::string& path, const std::string& bytes);
FileWriteResult writeFileReplacing(const std::string& path, const char* data, std::size_t size);

// For writers that need a file name of their own (image and video encoders): creates an empty
// file beside `path` whose name ends with the extension of `path`, and returns its name; an
// empty string when no file can be created there. The new file gets the permissions that
// `path` has, or the default ones when `path` does not exist.
std::string createTemporaryBeside(const std::string& path);

// Renames `temporary` over `path`; returns false and removes `temporary` when that fails.
bool commitTemporary(const std::string& temporary, const std::string& path);

// Removes a temporary file that will not be committed.
void discardTemporary(const std::string& temporary);

} // namespace kestrin::common
