// Runs a piece of a test in a forked child and brings its findings back
// to the parent through a pipe (POSIX only).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

// Reads exactly length bytes; false on end of file or error.
inline bool readAll(int fd, void* buffer, size_t length) {
    auto* at = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        ssize_t got = read(fd, at, length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        length -= static_cast<size_t>(got);
    }
    return true;
}

// Forks; the child runs body(report), writes the report to a pipe and ends
// with _exit. The parent reads it back and waits for the child.
template <typename Report, typename Body>
void forkAndReport(Body body, Report* report) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        alarm(30);  // a hang ends as SIGALRM, not as a stuck test
        Report mine{};
        body(&mine);
        ssize_t written = write(fds[1], &mine, sizeof mine);
        _exit(written == static_cast<ssize_t>(sizeof mine) ? 0 : 1);
    }
    close(fds[1]);
    bool complete = readAll(fds[0], report, sizeof *report);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed, wait status " << status;
    ASSERT_TRUE(complete);
}
