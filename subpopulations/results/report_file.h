#pragma once

#include <cstdio>
#include <string>

namespace subpop {

enum class FileWriteResult {
    Ok,
    CannotOpen,  // the file (or its temporary sibling) could not be created
    WriteFailed, // a write, the flush, the close or the final rename failed
};

// Writes one file exactly as given, replacing an existing regular file only by a complete
// new one: open() creates a temporary file in the target's folder, commit() writes the
// bytes, flushes, syncs and closes it and renames it over the target. Any failure removes
// the temporary file, so an earlier file at the target stays as it was; a writer
// destroyed before commit() leaves no trace. A target that exists but is no regular
// file (a device, a pipe) is written directly; a symbolic link is followed and the file
// it points to is replaced. open() refuses (CannotOpen) an empty path, a folder, an
// existing file without write permission and a folder in which no file can be created.
// Paths are UTF-8.
class ReplacingFileWriter {
public:
    ReplacingFileWriter() = default;
    ~ReplacingFileWriter();
    ReplacingFileWriter(const ReplacingFileWriter&) = delete;
    ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

    FileWriteResult open(const std::string& path);
    // Only after a successful open(); the writer is closed afterwards in every case.
    FileWriteResult commit(const std::string& bytes);

private:
    void discard();

    FILE* file_ = nullptr;
    std::string target_;
    std::string temporary_; // empty when writing directly
};

// open() and commit() in one call.
FileWriteResult writeFileReplacing(const std::string& path, const std::string& bytes);

} // namespace subpop
