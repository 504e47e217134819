#pragma once

// Ways to make a write fail for real, also when the tests run as root (for whom folder
// permissions mean nothing): the body runs in a forked child that gives up root or is
// held to a file size limit.

#include <csignal>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrin::testing {

// Runs `body` in a child process; its result is the child's exit code, -1 when the child
// did not exit normally.
inline int inChildProcess(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr uid_t kUnprivilegedId = 65534; // nobody / nogroup

// Becomes the unprivileged user when running as root; true when the process is not root
// afterwards.
inline bool dropRoot() {
    if (geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 ||
            setuid(kUnprivilegedId) != 0)
            return false;
    }
    return geteuid() != 0;
}

// Any write that would take a file beyond `bytes` fails with EFBIG (the signal is ignored).
inline bool limitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

} // namespace kestrin::testing
