/*
 * Tests the single-instance guard built on a lock file and a Unix-domain socket in a folder. The
 * first TSingleInstance for a name that calls Acquire holds the lock and listens. A later one with
 * the same name gets kRunning, and its SendRaise writes to that socket. The first instance counts
 * the requests each time it calls PollRaiseRequests, and each poll consumes what it counted. The
 * tests also cover clients that write the wrong byte or nothing at all, stale socket files, a
 * missing folder, long names hashed into a shorter stem, and a folder taken from the environment.
 */
#include "shell/single_instance.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace KV50;

namespace
{

// Each test gets its own temporary folder. Connect opens a raw client on an instance's socket path
// so a test can send bytes other than a proper raise.
class SingleInstanceTest : public ::testing::Test
{
protected:
    // A raw client of the socket, writing what it is given.
    int Connect(const TSingleInstance& instance)
    {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, instance.GetSocketPath().CStr());
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        return fd;
    }

    KV50::Test::TTempFolder temp;
    std::string folder = temp.Path();
};

TEST_F(SingleInstanceTest, SecondStartFindsTheFirstAndRaisesIt)
{
    TSingleInstance first("optkvgame_MUTEX", folder.c_str());
    ASSERT_EQ(first.Acquire(), TSingleInstance::TResult::kFirst);
    EXPECT_TRUE(first.HoldsLock());
    EXPECT_EQ(first.PollRaiseRequests(), 0);

    TSingleInstance second("optkvgame_MUTEX", folder.c_str());
    EXPECT_EQ(second.Acquire(), TSingleInstance::TResult::kRunning);
    EXPECT_FALSE(second.HoldsLock());
    // Two raises count as two. Polling consumes them, so the next poll reads 0.
    EXPECT_TRUE(second.SendRaise());
    EXPECT_TRUE(second.SendRaise());

    EXPECT_EQ(first.PollRaiseRequests(), 2);
    EXPECT_EQ(first.PollRaiseRequests(), 0);

    // Another installation has its own name and runs beside it.
    TSingleInstance other("optkvother_MUTEX", folder.c_str());
    EXPECT_EQ(other.Acquire(), TSingleInstance::TResult::kFirst);
}

TEST_F(SingleInstanceTest, TheSocketActsOnlyOnTheRaiseByte)
{
    TSingleInstance first("game_MUTEX", folder.c_str());
    ASSERT_EQ(first.Acquire(), TSingleInstance::TResult::kFirst);

    // A connection that writes any byte other than R is closed without being counted.
    int stranger = Connect(first);
    ASSERT_EQ(send(stranger, "X", 1, 0), 1);
    EXPECT_EQ(first.PollRaiseRequests(), 0);
    // The connection was closed unheard: a raise byte after it reaches nobody.
    send(stranger, "R", 1, MSG_NOSIGNAL);
    EXPECT_EQ(first.PollRaiseRequests(), 0);
    close(stranger);

    // A client that connects and writes later is heard once it writes.
    int slow = Connect(first);
    EXPECT_EQ(first.PollRaiseRequests(), 0);
    ASSERT_EQ(send(slow, "R", 1, 0), 1);
    EXPECT_EQ(first.PollRaiseRequests(), 1);
    close(slow);

    // Many silent clients cannot pin the listener: the oldest are dropped, later requests still count.
    std::vector<int> silent;
    // Forty connections that never write, with a poll after each; a proper raise after all of them
    // must still be counted.
    for (int i = 0; i < 40; ++i)
    {
        silent.push_back(Connect(first));
        EXPECT_EQ(first.PollRaiseRequests(), 0);
    }
    TSingleInstance second("game_MUTEX", folder.c_str());
    EXPECT_TRUE(second.SendRaise());
    EXPECT_EQ(first.PollRaiseRequests(), 1);
    for (int fd : silent)
        close(fd);
}

TEST_F(SingleInstanceTest, AnEndedFirstLeavesTheNameFreeAndAStaleSocketIsReplaced)
{
    str socketPath;
    {
        TSingleInstance first("game_MUTEX", folder.c_str());
        ASSERT_EQ(first.Acquire(), TSingleInstance::TResult::kFirst);
        socketPath = first.GetSocketPath();
        struct stat info;
        EXPECT_EQ(stat(socketPath.CStr(), &info), 0);
    }
    struct stat info;
    EXPECT_NE(stat(socketPath.CStr(), &info), 0);

    // A crashed first instance leaves its socket file behind; the next first replaces it.
    FILE* stale = std::fopen(socketPath.CStr(), "w");
    ASSERT_NE(stale, nullptr);
    std::fclose(stale);
    TSingleInstance next("game_MUTEX", folder.c_str());
    ASSERT_EQ(next.Acquire(), TSingleInstance::TResult::kFirst);
    TSingleInstance later("game_MUTEX", folder.c_str());
    EXPECT_EQ(later.Acquire(), TSingleInstance::TResult::kRunning);
    EXPECT_TRUE(later.SendRaise());
    EXPECT_EQ(next.PollRaiseRequests(), 1);
}

TEST_F(SingleInstanceTest, NobodyListeningOrNoFolder)
{
    // With no first instance, SendRaise fails, and polling without ever acquiring reads 0. A
    // folder that does not exist makes Acquire report kUnavailable.
    TSingleInstance lonely("game_MUTEX", folder.c_str());
    EXPECT_FALSE(lonely.SendRaise());
    EXPECT_EQ(lonely.PollRaiseRequests(), 0);

    TSingleInstance nowhere("game_MUTEX", (folder + "/missing").c_str());
    EXPECT_EQ(nowhere.Acquire(), TSingleInstance::TResult::kUnavailable);
    EXPECT_FALSE(nowhere.HoldsLock());
}

TEST(SingleInstanceNames, SocketPathsPastTheLimitAreHashed)
{
    // A stem whose socket path fits the limit is the name unchanged.
    EXPECT_EQ(TSingleInstance::MakeStem("/run/user/1000", "optkvgame_MUTEX"), str("optkvgame_MUTEX"));

    // A 126-character name cannot fit, so the stem becomes a hash prefixed kv50-. The hash is the
    // same for the same input and differs when one character changes.
    std::string longName(120, 'a');
    longName += "_MUTEX";
    str hashed = TSingleInstance::MakeStem("/run/user/1000", longName.c_str());
    EXPECT_EQ(std::string(hashed.CStr()).rfind("kv50-", 0), 0u);
    EXPECT_EQ(hashed, TSingleInstance::MakeStem("/run/user/1000", longName.c_str()));
    longName[0] = 'b';
    EXPECT_NE(hashed, TSingleInstance::MakeStem("/run/user/1000", longName.c_str()));

    // The limit counts the whole socket path: folder, "/", stem and ".sock".
    std::string folder = "/f";
    // The socket path is folder, then /, then stem, then .sock. With folder /f, a stem of
    // kMaxSocketPath minus 8 characters makes the path exactly kMaxSocketPath long and is kept;
    // one more character forces the hash.
    std::string fits(size_t(TSingleInstance::kMaxSocketPath) - folder.size() - 1 - 5, 'n');
    EXPECT_EQ(TSingleInstance::MakeStem(folder.c_str(), fits.c_str()), str(fits.c_str()));
    std::string oneMore = fits + "n";
    EXPECT_NE(TSingleInstance::MakeStem(folder.c_str(), oneMore.c_str()), str(oneMore.c_str()));

    TSingleInstance instance(longName.c_str(), "/run/user/1000");
    EXPECT_LE(size_t(instance.GetSocketPath().ByteLength()), TSingleInstance::kMaxSocketPath);
    // The lock file uses the same stem as the socket, with .lock, in the same folder.
    EXPECT_EQ(instance.GetLockPath(), str("/run/user/1000/") +
                                          TSingleInstance::MakeStem("/run/user/1000", longName.c_str()) +
                                          ".lock");
}

TEST(SingleInstanceNames, TheFolderComesFromTheEnvironment)
{
    KV50::Test::TTempFolder temp;
    // pattern points into temp's path and stays valid while temp lives.
    const char* pattern = temp.Path().c_str();
    const char* old = std::getenv("KV_RUNTIME_DIR");
    std::string saved = old != nullptr ? old : "";
    // The variable is set with a trailing slash, and both DefaultFolder and the one-argument
    // constructor yield the folder without it. The old value is restored afterwards.
    setenv("KV_RUNTIME_DIR", (std::string(pattern) + "/").c_str(), 1);
    EXPECT_EQ(TSingleInstance::DefaultFolder(), str(pattern));
    TSingleInstance instance("game_MUTEX");
    EXPECT_EQ(instance.GetFolder(), str(pattern));
    if (old != nullptr)
        setenv("KV_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("KV_RUNTIME_DIR");
}

} // namespace
