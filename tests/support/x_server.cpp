/*
 * Starts a private Xvfb in a forked child and learns its display number from a pipe instead of
 * waiting on a clock. Stop sends SIGTERM and waits for the child, and an mPid of -1 marks that no
 * server runs, so calling Stop again, or from the destructor, does nothing. TUseXServer saves
 * DISPLAY and SDL_VIDEODRIVER, points them at the server, and puts them back or unsets them when
 * it goes.
 */
#include "support/x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace KV50::Test
{

TXServer::TXServer(int width, int height)
{
    int ends[2];
    if (pipe(ends) != 0)
    {
        mError = "no pipe for the X server's display number";
        return;
    }
    // Only the read end is closed on exec; the write end stays open in the server, which gets its
    // number through "-displayfd".
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    // Made before the fork: the child only redirects and starts the server.
    std::vector<std::string> words = {
        "Xvfb",      "-displayfd", std::to_string(ends[1]),
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp",        "-noreset"};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    mPid = fork();
    if (mPid == 0)
    {
        // A test program that dies takes its server with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, STDIN_FILENO);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execvp(argv[0], argv.data());
        // Reached only if execvp fails, for example with no Xvfb installed; the pipe then closes
        // with no number written.
        _exit(127);
    }
    // The parent must drop its own write end, or read would never see end of file when the server
    // dies before writing.
    close(ends[1]);
    if (mPid < 0)
    {
        close(ends[0]);
        mError = "the X server cannot be started: no fork";
        return;
    }
    // The server writes its number once it accepts connections; a server that cannot start closes the
    // pipe without a word.
    std::string number;
    char c = 0;
    for (;;)
    {
        const ssize_t got = read(ends[0], &c, 1);
        if (got < 0 && errno == EINTR) continue;
        // A newline ends the number: "12\n" gives ":12".
        if (got != 1 || c == '\n') break;
        number += c;
    }
    close(ends[0]);
    if (number.empty())
    {
        // Reaps the child whose server failed to start.
        Stop();
        mError = "Xvfb does not start (the package xvfb, which tools/install-deps.sh installs)";
        return;
    }
    mDisplay = ":" + number;
}

TXServer::~TXServer()
{
    Stop();
}

void TXServer::Stop()
{
    if (mPid <= 0) return;
    kill(mPid, SIGTERM);
    int status = 0;
    // Only an interrupted wait is retried.
    while (waitpid(mPid, &status, 0) < 0 && errno == EINTR)
    {
    }
    mPid = -1;
}

TUseXServer::TUseXServer(const TXServer& server)
{
    if (const char* display = std::getenv("DISPLAY"))
    {
        mHadDisplay = true;
        mDisplay = display;
    }
    if (const char* driver = std::getenv("SDL_VIDEODRIVER"))
    {
        mHadDriver = true;
        mDriver = driver;
    }
    setenv("DISPLAY", server.GetDisplay().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
}

TUseXServer::~TUseXServer()
{
    if (mHadDisplay)
        setenv("DISPLAY", mDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
    if (mHadDriver)
        setenv("SDL_VIDEODRIVER", mDriver.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
}

} // namespace KV50::Test
