/*
 * Finds clashes among the names a run would write. Each name is turned into keys, by path and by
 * device and inode, so that different spellings of one file meet. Inputs are indexed first; then
 * the summaries and the result files of each video are tested against them and against the outputs
 * already seen. A separate walk looks for symbolic links below the output folder.
 */
#include "output_names_check.h"

#include "output_names.h"
#include "result_set.h"
#include "sample_report.h"
#include "save_results.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <system_error>

namespace kestrin::batch {
namespace {

namespace fs = std::filesystem;

// The keys under which a file is known: its absolute path with the links of its folder
// resolved and, when it exists, its device and inode.
class FileKeys {
public:
    // The prefixes keep the two kinds of key apart within one map. A file that does not exist yet
    // has the path key alone; an existing one also matches through a hard link or a symbolic link
    // at its last component, since stat follows links.
    std::vector<std::string> of(const std::string& path) {
        std::vector<std::string> keys;
        const fs::path given(path);
        const std::string folder = given.parent_path().empty() ? "." : given.parent_path().string();
        keys.push_back("path " + resolvedFolder(folder) + "/" + given.filename().string());
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0)
            keys.push_back("file " + std::to_string(info.st_dev) + ":" +
                           std::to_string(info.st_ino));
        return keys;
    }

private:
    // Cached by the folder's text, because the results of a video share a folder and resolving it
    // reads the disk. The returned reference stays valid as entries are added, since std::map does
    // not move its elements.
    const std::string& resolvedFolder(const std::string& folder) {
        auto it = folders_.find(folder);
        if (it != folders_.end())
            return it->second;
        std::error_code code;
        fs::path absolute = fs::absolute(folder, code);
        // Resolves the part of the path that exists and keeps the remainder, so a folder still to
        // be created gets a usable key too.
        fs::path canonical = fs::weakly_canonical(absolute, code);
        return folders_[folder] = (code ? absolute.lexically_normal() : canonical).string();
    }
    std::map<std::string, std::string> folders_;
};

// A folder is refused by the output check with its own message; a device (/dev/null) takes
// any number of outputs.
bool isFolderOrDevice(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 &&
           (S_ISDIR(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode));
}

} // namespace

// Lists the whole set whichever outputs were chosen, so outputNameProblems also reports a clash
// with a file this run would leave out.
std::vector<std::string> resultSetFiles(const std::string& base) {
    const ResultFileNames names = resultFileNames(base);
    return {names.report,
            names.data,
            names.map,
            names.video,
            names.tracks,
            names.analysis,
            base + "Trajectories.csv",
            sampleReportFileName(base),
            inputRecordName(base)};
}

int standardStreamOf(const std::string& name) {
    if (name == "-" || name == "/dev/stdout" || name == "/dev/fd/1" || name == "/proc/self/fd/1")
        return 1;
    if (name == "/dev/stderr" || name == "/dev/fd/2" || name == "/proc/self/fd/2")
        return 2;
    return 0;
}

std::vector<std::string> outputNameProblems(const std::vector<std::string>& videos,
                                            const std::vector<std::string>& bases,
                                            const std::vector<std::string>& summaries) {
    std::vector<std::string> problems;
    FileKeys keys;
    std::map<std::string, std::string> inputs; // key -> the input's name
    // emplace keeps the first video of a key, so an input given twice is no problem here.
    for (const std::string& video : videos)
        for (const std::string& key : keys.of(video))
            inputs.emplace(key, video);
    std::map<std::string, std::string> outputs; // key -> what the output is
    const auto check = [&](const std::string& output, const std::string& role) {
        const std::string tooLong = common::nameLengthProblem(output);
        if (!tooLong.empty()) {
            problems.push_back(output + ": " + tooLong);
            return;
        }
        // Stops at the first problem, so an output whose two keys both clash is reported once.
        for (const std::string& key : keys.of(output)) {
            const auto input = inputs.find(key);
            if (input != inputs.end()) {
                problems.push_back(output + " would replace the input " + input->second);
                return;
            }
            const auto [other, inserted] = outputs.emplace(key, role);
            // An equal role is let pass: a video given twice yields the same result names under
            // the same role.
            if (!inserted && other->second != role) {
                problems.push_back(output + " is named twice: as " + other->second + " and as " +
                                   role);
                return;
            }
        }
    };
    const char* const summaryRoles[] = {"the summary", "the JSON summary"};
    // The position gives the role: 0 is the summary, 1 and above the JSON summary. An empty name
    // stands for no file.
    for (std::size_t i = 0; i < summaries.size(); ++i)
        if (!summaries[i].empty() && standardStreamOf(summaries[i]) == 0 &&
            !isFolderOrDevice(summaries[i]))
            check(summaries[i], summaryRoles[i < 2 ? i : 1]);
    for (std::size_t i = 0; i < bases.size(); ++i)
        for (const std::string& file : resultSetFiles(bases[i]))
            check(file, "a result of " + (i < videos.size() ? videos[i] : bases[i]));
    return problems;
}

// For "out" and "out/a/b/v.avi" this tests "out/a" and then "out/a/b"; the output folder itself
// may be a link.
std::string linkBelow(const std::string& outputFolder, const std::string& base) {
    std::error_code code;
    const fs::path relative = fs::path(base).parent_path().lexically_relative(outputFolder);
    fs::path folder = outputFolder;
    for (const fs::path& part : relative) {
        if (part == "." || part.empty())
            continue;
        folder /= part;
        // symlink_status looks at the link and not at its target, and a folder that does not exist
        // yet simply counts as no link.
        if (fs::is_symlink(fs::symlink_status(folder, code)))
            return folder.string();
    }
    return {};
}

} // namespace kestrin::batch
