#pragma once

#include <string>
#include <vector>

// Checks, before any analysis, of the names a kestrin-track run writes.
namespace kestrin::batch {

// Every file a video's result set at `base` may hold, in the order the set writes them.
std::vector<std::string> resultSetFiles(const std::string& base);

// The stream a summary name stands for: 1 for standard output ("-", /dev/stdout, /dev/fd/1),
// 2 for standard error (/dev/stderr, /dev/fd/2), 0 for a file.
int standardStreamOf(const std::string& name);

// What the run must not write, each as a sentence: a name too long for the file system, an
// output that is an input (a video, or with --merge a summary) or another output of the run.
// `bases` are the result bases of `videos`, in the same order; `summaries` the --summary and
// --json files.
std::vector<std::string> outputNameProblems(const std::vector<std::string>& videos,
                                            const std::vector<std::string>& bases,
                                            const std::vector<std::string>& summaries);

// A symbolic link among the folders from `outputFolder` down to the folder of `base`: results
// written there would land outside the output folder. The link's path, or empty.
std::string linkBelow(const std::string& outputFolder, const std::string& base);

} // namespace kestrin::batch
