#pragma once

// A writer killed in the middle of an atomic write, as a run killed while it saved leaves one.

#include "core/file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace KV50::Test
{

// A child process starts an atomic write of the target and the file-size limit ends it with SIGXFSZ
// while its temporary file is half written. Answers the process number it had.
inline pid_t KillWriterMidWrite(const std::string& target)
{
    const pid_t child = fork();
    if (child == 0)
    {
        const rlimit noCore{0, 0};
        const rlimit small{4096, 4096};
        setrlimit(RLIMIT_CORE, &noCore);
        setrlimit(RLIMIT_FSIZE, &small);
        const std::string bytes(1 << 16, 's');
        WriteRealFileAtomically(target.c_str(), bytes.data(), bytes.size());
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    return child;
}

} // namespace KV50::Test
