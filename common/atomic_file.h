#pragma once

#include "executor.h"

#include <cstddef>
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
    int lockDescriptor_ = -1; // keeps the temporary file locked until it is renamed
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

// Files that replace their earlier versions as one set. Every file is written whole into a
// private folder inside the targets' folder (.kestrin-set-XXXXXX, mode 0700, locked by this
// process while it exists), each file's sync on a thread of its own as soon as it is added.
// publish() waits for the syncs, then checks every target (not a folder, a name the file
// system takes, a file the user may replace), and only then commits the set in one step: a
// manifest naming every file is renamed into the private folder. The files are then renamed
// into place in the order they were added, each old file kept aside by a hard link until the
// last rename so that no rename has to free its blocks. A kill before the manifest's rename
// leaves the earlier set; after it, the next run into the folder finishes the renames (under
// the set's lock) before it writes anything itself. Every target lies in one folder.
class SetLock;
class FileSet {
public:
    FileSet();
    ~FileSet(); // removes the private folder and everything in it when not published
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    // The set is published under `lock` (held by the caller): the manifest names it, so that
    // only a holder of that lock finishes the set after a kill. When the set holds a new file
    // at the lock's own name, that file is locked before it is published and becomes the lock.
    void guardedBy(SetLock& lock);

    void add(const std::string& path, const char* data, std::size_t size);
    void add(const std::string& path, const std::string& bytes) {
        add(path, bytes.data(), bytes.size());
    }
    // For an encoder, which opens its file by name: a new name in the set's private folder,
    // added to the set now; the caller writes the file there and then reports whether it is
    // complete. An empty name means the path failed already.
    std::string temporaryFor(const std::string& path);
    // A name in the private folder for an encoder that starts before its file's place in the
    // set comes: addEncoderFile() gives it that place later.
    std::string encoderFileFor(const std::string& path);
    // Adds an encoder's file at this place of the set: one of encoderFileFor, or one the caller
    // made with createTemporaryBeside, which the set then removes unless published.
    void addEncoderFile(const std::string& path, const std::string& encoderFile);
    void encoded(const std::string& path, bool complete);
    // A file of the set whose content could not be made.
    void addFailed(const std::string& path);
    // A file of an earlier set that this one does not hold: removed when the set is published,
    // so that nothing of the earlier set stays beside it.
    void remove(const std::string& path);

    // Publishes the set when every file was written and every target can take it. Returns the
    // targets that were not replaced: all of them after a failure before the commit, else
    // those whose rename failed.
    std::vector<std::string> publish();
    // The files the set replaces are kept (in its private folder, so that no rename had to
    // free them) past publish() until removeReplaced() or the set's end. Freeing a large file
    // takes a while: a caller that holds the set's lock lets the set go after releasing it.
    void freeReplacedLater() { freeReplacedLater_ = true; }
    void removeReplaced();
    // removeReplaced() on a task of its own, while the caller goes on; the set waits for it when
    // it goes.
    void startRemovingReplaced();

private:
    struct Entry;
    bool stage(const std::string& path);
    Entry& newEntry(const std::string& path);
    // Removes the private folder, or after a publication keeps it as the replaced files' one.
    void discard(bool keepReplaced = false);

    std::vector<std::unique_ptr<Entry>> entries_;
    std::string folder_;  // the targets' folder
    std::string staging_; // the private folder's path; empty until the first file
    int stagingFd_ = -1;  // open and locked while the set exists
    bool stagingFailed_ = false;
    int encoderFiles_ = 0;
    std::string replaced_; // the private folder of the published set, until removeReplaced()
    int replacedFd_ = -1;  // open and locked until then
    bool freeReplacedLater_ = false;
    Task<void> removal_; // startRemovingReplaced's; destroyed first, so joined first
    std::string lockName_ = "-";
    SetLock* lock_ = nullptr;
};

// Removes what a run killed in the middle of a save left in `folder`: a temporary file of
// ReplacingFileWriter that no live writer holds (each holds a lock on its own), a private
// folder of createTemporaryBeside older than an hour, and the sets of FileSet whose maker is
// gone (finishInterruptedSets). Only names of the form the writers above make, and only those
// of the current user, are touched. Each folder is looked at once per process, at its first
// save.
void removeStaleTemporaries(const std::string& folder);

} // namespace kestrin::common
