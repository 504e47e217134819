#pragma once

#include <string>

namespace kestrin::common {

// What stands at a name given to a program to read. Only a regular file (or a link to one)
// is read: a pipe or a device would block the reader or never end.
enum class InputFile {
    Regular,
    Missing, // nothing at the name, or an empty name
    Folder,
    NotRegular,   // a pipe, a socket or a device
    NoPermission, // the user may not read it
    LinkLoop,     // symbolic links that point round in a circle
    Unreadable,   // any other reason the system gives
};

// Looks at `path` without opening it (links are followed), and checks the read permission.
InputFile checkInputFile(const std::string& path);

// The reason as a program prints it after the file name ("no such file", "a folder, not a
// file", ...); empty for Regular.
std::string inputFileReason(InputFile check);

// Opens `path` for reading only when it is a regular file: opened without blocking (a pipe
// would otherwise wait for a writer), then checked on the open descriptor, so that nothing
// swapped in between the check and the open is read. Returns the descriptor (blocking again,
// close-on-exec), or -1 with `*problem` set.
int openRegularFile(const std::string& path, InputFile* problem);

// The whole content of a regular file, opened as openRegularFile does: Regular and `bytes`
// filled, or the problem (Unreadable for a read that fails half way) and `bytes` empty.
InputFile readRegularFile(const std::string& path, std::string& bytes);

} // namespace kestrin::common
