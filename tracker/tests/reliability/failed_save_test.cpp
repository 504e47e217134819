// Saves that fail for real, even for root: a file-size limit standing for a full disk, the
// video's folder removed after loading, a read-only folder for an unprivileged user. Each
// leaves the files of an earlier save exactly as they were, leaves no temporary file
// behind and names every file it could not write.
#include "bad_videos.h"
#include "save_results.h"
#include "tracker_window.h"

#include <gtest/gtest.h>

#include <QStatusBar>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using testing::fileExists;
using testing::readFile;
using testing::TempDir;
using namespace reliability;

std::vector<std::string> resultFiles(const std::string& video) {
    const ResultFileNames names = resultFileNames(video);
    return {names.report, names.map, names.video, names.data, names.tracks, names.analysis};
}

std::map<std::string, std::string> contents(const std::vector<std::string>& files) {
    std::map<std::string, std::string> bytes;
    for (const std::string& file : files)
        bytes[file] = readFile(file);
    return bytes;
}

// A window that has analysed a sample in dir/videos and saved its files once.
class FailedSave : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder);
        writeSampleVideo(video, 30);
        window.load(video);
        ASSERT_FALSE(window.window().trackingResult().tracks.empty());
        window.save();
        ASSERT_TRUE(window.messages().isEmpty()) << window.messages().join("|").toStdString();
        earlier = contents(resultFiles(video));
        for (const auto& [file, bytes] : earlier)
            ASSERT_GT(bytes.size(), 100u) << file;
        entriesBefore = testing::folderEntries(folder);
        // The next save would write other bytes: one track fewer in every file.
        const std::size_t tracks = window.window().trackingResult().tracks.size();
        window.deleteSelectedTrack();
        ASSERT_EQ(window.window().trackingResult().tracks.size(), tracks - 1);
        window.messages().clear();
    }

    // The one message of the failed save names every file and claims no success.
    void expectNamed(const std::vector<std::string>& files) {
        ASSERT_EQ(window.messages().size(), 1) << window.messages().join("|").toStdString();
        for (const std::string& file : files)
            EXPECT_TRUE(window.messages()[0].contains(QString::fromStdString(file))) << file;
        EXPECT_FALSE(window.window().statusBar()->currentMessage().contains("successfully"));
    }

    TempDir dir;
    std::string folder = dir.file("videos");
    std::string video = folder + "/sample.avi";
    TrackerWindow window{std::getenv("KESTRIN_BIN_DIR") ? std::getenv("KESTRIN_BIN_DIR") : "."};
    std::map<std::string, std::string> earlier;
    std::vector<std::string> entriesBefore;
};

// Setting RLIMIT_FSIZE for this process makes every write past `bytes` fail with EFBIG,
// as on a full disk; restored on destruction.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, saved_.rlim_max};
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }
    bool active() const { return active_; }

private:
    rlimit saved_{};
    void (*handler_)(int) = nullptr;
    bool active_ = false;
};

TEST_F(FailedSave, FullDiskKeepsTheEarlierFiles) {
    {
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.active());
        // The limit is real for root: a write past 64 bytes fails here.
        const std::string probe = dir.file("probe");
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string bytes(100, 'x');
        EXPECT_LT(::write(fd, bytes.data(), bytes.size()), 100);
        ::close(fd);
        window.save();
    }
    expectNamed(resultFiles(video));
    EXPECT_EQ(contents(resultFiles(video)), earlier);
    EXPECT_EQ(testing::folderEntries(folder), entriesBefore) << "a temporary file was left behind";
}

TEST_F(FailedSave, FolderRemovedAfterLoadingIsReportedAndNotRecreated) {
    fs::remove_all(folder);
    window.save();
    expectNamed(resultFiles(video));
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(FailedSave, FolderMovedAwayAfterLoadingKeepsItsFiles) {
    const std::string moved = dir.file("moved");
    fs::rename(folder, moved);
    window.save();
    expectNamed(resultFiles(video));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(contents(resultFiles(moved + "/sample.avi")).size(), 6u);
    for (const auto& [file, bytes] : earlier)
        EXPECT_EQ(readFile(moved + "/" + fs::path(file).filename().string()), bytes) << file;
}

// Runs `save` in a child process as the unprivileged user 65534 and returns the number of
// files it could not write; -1 when the child could not drop its rights or, as that user,
// could still create a file in `folder` (then the test would prove nothing).
int failedFilesAsNobody(const std::string& folder, const std::function<int()>& save) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(255);
        const std::string probe = folder + "/probe";
        if (::open(probe.c_str(), O_WRONLY | O_CREAT, 0644) >= 0 || errno != EACCES)
            ::_exit(254);
        ::_exit(save());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    const int code = WEXITSTATUS(status);
    return code >= 254 ? -1 : code;
}

TEST_F(FailedSave, ReadOnlyFolderForAnUnprivilegedUserKeepsTheEarlierFiles) {
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0); // root's folder: others may only read
    vPrincipal& w = window.window();
    OverlayOptions overlay;
    overlay.fps = w.videoInfo().fps;
    const int failed = failedFilesAsNobody(folder, [&] {
        const SaveInput input{w.videoInfo(),
                              w.trackerSettings(),
                              w.storedFrames(),
                              w.trackingResult().frameContours,
                              w.trackingResult().tracks,
                              w.measurementResult(),
                              w.trackingResult().meanDetectionsPerFrame,
                              overlay};
        return static_cast<int>(saveResults(input).size());
    });
    EXPECT_EQ(failed, 6);
    EXPECT_EQ(contents(resultFiles(video)), earlier);
    EXPECT_EQ(testing::folderEntries(folder), entriesBefore);
}

TEST_F(FailedSave, ResultFileThatLinksToADeviceReplacesTheLinkNotTheDevice) {
    // A result name that is a symbolic link to /dev/full: the save replaces the link with
    // the complete new file and leaves the device alone.
    const std::string data = resultFileNames(video).data;
    fs::remove(data);
    fs::create_symlink("/dev/full", data);
    window.save();
    EXPECT_TRUE(window.messages().isEmpty()) << window.messages().join("|").toStdString();
    EXPECT_FALSE(fs::is_symlink(data));
    const std::string rows = std::to_string(window.window().trackingResult().tracks.size());
    EXPECT_EQ(readFile(data).substr(0, rows.size() + 2), rows + "\r\n");
    struct stat device {};
    ASSERT_EQ(::stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
}

// A pipe at every result name: a writer that opened one would wait for a reader forever. The
// save replaces each pipe with the complete new file.
TEST_F(FailedSave, PipesAtTheResultNamesAreReplacedNotWrittenInto) {
    for (const std::string& file : resultFiles(video)) {
        fs::remove(file);
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0) << file;
    }
    window.save();
    EXPECT_TRUE(window.messages().isEmpty()) << window.messages().join("|").toStdString();
    for (const std::string& file : resultFiles(video)) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
        EXPECT_GT(readFile(file).size(), 100u) << file;
    }
    EXPECT_EQ(testing::folderEntries(folder), entriesBefore);
}

// Names at which no video file stands: each is refused with its reason before any decoder
// sees it (a decoder waits forever on a pipe), and the analysis on show stays.
TEST_F(FailedSave, LoadingANameThatIsNoFileKeepsTheAnalysisOnShow) {
    const std::string pipe = dir.file("pipe.avi");
    const std::string loop = dir.file("loop.avi");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    fs::create_symlink(loop, loop);
    const std::size_t tracks = window.window().trackingResult().tracks.size();
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {pipe, "The video cannot be opened: not a regular file (a pipe, a socket or a device), "
               "so it is not read"},
        {loop, "The video cannot be opened: it cannot be read: its symbolic links form a loop"},
        {folder, "The video cannot be opened: a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        window.messages().clear();
        window.load(c.path);
        EXPECT_EQ(window.messages(), QStringList{c.message});
        EXPECT_EQ(window.window().videoInfo().path, video);
        EXPECT_EQ(window.window().trackingResult().tracks.size(), tracks);
    }
}

} // namespace
} // namespace kestrin
