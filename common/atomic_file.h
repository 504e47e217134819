#pragma once

#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <vector>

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

    // commit() in two steps, for files that replace their earlier versions together:
    // write() writes, syncs and closes the temporary file, publish() renames it over the
    // target. A writer destroyed before publish() removes its temporary file.
    FileWriteResult write(const char* data, std::size_t size);
    FileWriteResult publish();
    // write() in two steps, so that the sync can run on another thread: writeUnsynced()
    // writes the bytes and leaves the file open, finish() syncs and closes it. Nothing else
    // may use the writer while finish() runs.
    FileWriteResult writeUnsynced(const char* data, std::size_t size);
    FileWriteResult finish();

private:
    void discard();

    int descriptor_ = -1;
    bool written_ = false;
    std::string target_;
    std::string temporary_; // empty when writing directly
};

// open() and commit() in one call.
FileWriteResult writeFileReplacing(const std::string& path, const std::string& bytes);
FileWriteResult writeFileReplacing(const std::string& path, const char* data, std::size_t size);

// For writers that need a file name of their own (image and video encoders, which open the
// name themselves and truncate what is there): makes a new folder beside `path` that only this
// user may enter, and returns a name in it that ends with the extension of `path`; nobody else
// can put a file or a link at that name. Empty when no folder can be made there.
std::string createTemporaryBeside(const std::string& path);

// Renames `temporary` over `path` and removes its private folder; returns false and removes
// both when that fails. The file gets the permissions that `path` had, or keeps its own.
bool commitTemporary(const std::string& temporary, const std::string& path);

// Removes a temporary file of createTemporaryBeside that will not be committed, and its folder.
void discardTemporary(const std::string& temporary);

// Files that replace their earlier versions as one set: every file is written whole to its
// temporary first, and only when all of them were written and synced are they renamed over
// their targets, so that a failure before the renames leaves every earlier file as it was.
// Each file's sync starts on a thread of its own as soon as it is added, so the syncs of a
// set overlap each other (the file system commits them together) and the work that makes
// the later files; publish() waits for all of them before the first rename.
class FileSet {
public:
    FileSet() = default;
    ~FileSet(); // removes every temporary file that was not published
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    void add(const std::string& path, const char* data, std::size_t size);
    void add(const std::string& path, const std::string& bytes) {
        add(path, bytes.data(), bytes.size());
    }
    // For an encoder: a name from createTemporaryBeside; the caller writes the file there and
    // then reports whether it is complete. An empty name means the path failed already.
    std::string temporaryFor(const std::string& path);
    // The same for a name the caller made with createTemporaryBeside beforehand, for an encoder
    // that is still writing while later files are added: the set removes it unless published.
    void addEncoderFile(const std::string& path, const std::string& encoderFile);
    void encoded(const std::string& path, bool complete);
    // A file of the set whose content could not be made.
    void addFailed(const std::string& path);

    // Renames the set when every file was written. Returns the targets that were not replaced:
    // all of them after a failure before the renames, else those whose rename failed.
    std::vector<std::string> publish();

private:
    struct Entry {
        std::string target;
        std::unique_ptr<ReplacingFileWriter> writer; // or a temporary of createTemporaryBeside:
        std::string encoderFile;
        bool complete = false;
        // Destroyed first: waits for the sync before the writer goes.
        std::future<bool> synced;
    };
    Entry* find(const std::string& path);

    std::vector<Entry> entries_;
};

// Removes this program's own temporary files and folders in `folder` that are older than an
// hour: what a run killed in the middle of a save left. Only names of the form the writers
// above make, and only those of the current user, are touched. Each folder is looked at once
// per process, at its first save.
void removeStaleTemporaries(const std::string& folder);

} // namespace kestrin::common
