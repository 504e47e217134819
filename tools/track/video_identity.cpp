/*
 * Decides whether recorded results belong to a given video, comparing the cheap facts first and
 * hashing the file only when those agree.
 */
#include "video_identity.h"

#include "sha256.h"

#include <filesystem>

namespace kestrin::batch {

std::string resultSetName(const std::string& videoPath, const TrackOptions& options) {
    // Normalising works on the text alone and drops the leading dot: "./a/b" becomes "a/b".
    return std::filesystem::path(outputBase(videoPath, ".", options.mirrorRoot))
        .lexically_normal()
        .string();
}

bool withDigest(InputIdentity& input) {
    if (!input.sha256.empty())
        return true;
    const std::optional<common::FileDigest> digest = common::sha256OfFile(input.path);
    if (!digest)
        return false;
    // Kept in the input, so later comparisons need not read the file again.
    input.sha256 = digest->sha256;
    return true;
}

bool sameVideo(const InputIdentity& recorded, InputIdentity& input) {
    if (recorded.size != input.size || recorded.modified != input.modified)
        return false;
    if (recorded.name.empty() || recorded.sha256.empty())
        return recorded.path == input.path;
    // A file that cannot be read counts as a different video.
    return recorded.name == input.name && withDigest(input) && recorded.sha256 == input.sha256;
}

} // namespace kestrin::batch
