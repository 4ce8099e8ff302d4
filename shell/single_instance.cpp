/*
 * Keeps one running copy of the program per folder and name by pairing an exclusive flock on a
 * lock file with a Unix stream socket that sits beside it. The constructor picks the folder and
 * the file stem. Acquire takes the lock without waiting and, once it holds the lock, binds the
 * socket. A later process gets kRunning and calls SendRaise, which writes one byte. The holder
 * calls PollRaiseRequests to accept those connections, keeping unread ones in mPending between
 * calls.
 */
#include "shell/single_instance.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace KV50
{

namespace
{

// A client that connects and never writes must not pin resources.
constexpr size_t kMaxPendingConnections = 16;
// A lock file name holds the stem plus ".lock"; file names stop at 255 bytes.
constexpr int32_t kMaxStemLength = 200;

bool IsFolder(const str& path)
{
    struct stat info;
    return !path.IsEmpty() && stat(path.CStr(), &info) == 0 && S_ISDIR(info.st_mode);
}

str WithoutTrailingSlash(str folder)
{
    // Only trailing slashes are removed and the root "/" is kept: "/run/user/1000//" becomes
    // "/run/user/1000".
    while (folder.ByteLength() > 1 && folder.CStr()[folder.ByteLength() - 1] == '/')
        folder = str::FromChars(folder.CStr(), folder.ByteLength() - 1);
    return folder;
}

str AbsoluteFolderFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // Unset or relative values are rejected, so the folder never depends on the working directory.
    if (value == nullptr || value[0] != '/') return str();
    str folder = WithoutTrailingSlash(str(value));
    return IsFolder(folder) ? folder : str();
}

// A folder in /tmp is only trusted when it is ours, really a folder and closed to others.
str PrivateTempFolder()
{
    char path[64];
    std::snprintf(path, sizeof(path), "/tmp/kv50-%u", unsigned(getuid()));
    // An existing folder is accepted here because the lstat check below decides whether it can be
    // used.
    if (mkdir(path, 0700) != 0 && errno != EEXIST) return str();
    struct stat info;
    // lstat does not follow links, so a symlink planted at this path fails S_ISDIR.
    if (lstat(path, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0)
        return str();
    return str(path);
}

uint64_t HashName(const str& name)
{
    // These are the FNV-1a 64-bit offset basis and prime.
    uint64_t hash = 14695981039346656037ull;
    for (const char* p = name.CStr(); *p != '\0'; ++p)
    {
        hash ^= uint8_t(*p);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool MakeAddress(const str& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // A limit of 107 leaves the last byte of the zeroed sun_path as the terminating zero.
    if (size_t(path.ByteLength()) > TSingleInstance::kMaxSocketPath) return false;
    std::memcpy(address.sun_path, path.CStr(), size_t(path.ByteLength()));
    return true;
}

} // namespace

TSingleInstance::TSingleInstance(const str& name, const str& folder)
    : mFolder(WithoutTrailingSlash(folder.IsEmpty() ? DefaultFolder() : folder))
{
    mStem = MakeStem(mFolder, name);
}

TSingleInstance::~TSingleInstance()
{
    for (int fd : mPending)
        close(fd);
    if (mListenFd >= 0)
    {
        close(mListenFd);
        // Only the process that bound the socket unlinks it, so a second copy cannot delete the
        // holder's socket.
        unlink(GetSocketPath().CStr());
    }
    // Closing the descriptor releases the flock.
    if (mLockFd >= 0) close(mLockFd);
}

str TSingleInstance::DefaultFolder()
{
    str folder = AbsoluteFolderFromEnvironment("KV_RUNTIME_DIR");
    if (folder.IsEmpty()) folder = AbsoluteFolderFromEnvironment("XDG_RUNTIME_DIR");
    if (folder.IsEmpty()) folder = PrivateTempFolder();
    return folder;
}

str TSingleInstance::MakeStem(const str& folder, const str& name)
{
    bool usable = !name.IsEmpty() && name.ByteLength() <= kMaxStemLength &&
                  std::strchr(name.CStr(), '/') == nullptr && name != str(".") && name != str("..");
    // The 1 counts the "/" and the 5 counts ".sock": folder "/run/user/1000" (14) and name
    // "Game_MUTEX" (10) give 30 bytes, so the name is kept.
    size_t socketPathLength = size_t(folder.ByteLength()) + 1 + size_t(name.ByteLength()) + 5;
    if (usable && socketPathLength <= kMaxSocketPath) return name;
    char stem[32];
    std::snprintf(stem, sizeof(stem), "kv50-%016llx", static_cast<unsigned long long>(HashName(name)));
    return str(stem);
}

TSingleInstance::TResult TSingleInstance::Acquire()
{
    // A repeated call keeps the lock it already has.
    if (mLockFd >= 0) return TResult::kFirst;
    if (mFolder.IsEmpty() || !IsFolder(mFolder)) return TResult::kUnavailable;
    int fd = open(GetLockPath().CStr(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return TResult::kUnavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        int error = errno;
        close(fd);
        // Only EWOULDBLOCK means another process holds the lock; any other failure means the check
        // cannot be made.
        return error == EWOULDBLOCK ? TResult::kRunning : TResult::kUnavailable;
    }
    mLockFd = fd;

    // Only the lock holder touches the socket file, so replacing a stale one races with nobody.
    sockaddr_un address;
    str socketPath = GetSocketPath();
    // The lock stays held even when the socket fails, so the result is still kFirst and only raise
    // requests go unheard.
    if (!MakeAddress(socketPath, address)) return TResult::kFirst;
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) return TResult::kFirst;
    // bind fails on an existing path, so a socket file left by an ended holder must be removed
    // first.
    unlink(socketPath.CStr());
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, int(kMaxPendingConnections)) != 0)
    {
        close(listener);
        return TResult::kFirst;
    }
    mListenFd = listener;
    return TResult::kFirst;
}

bool TSingleInstance::SendRaise() const
{
    sockaddr_un address;
    if (mFolder.IsEmpty() || !MakeAddress(GetSocketPath(), address)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool sent = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        sent = send(fd, &kRaiseByte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
    close(fd);
    return sent;
}

int TSingleInstance::PollRaiseRequests()
{
    if (mListenFd < 0) return 0;
    for (;;)
    {
        // Accepts until the non-blocking listener reports no more connections, and retries after
        // EINTR.
        int fd = accept4(mListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
        {
            if (errno == EINTR) continue;
            break;
        }
        // With 16 connections already pending, the oldest one is closed to make room.
        if (mPending.size() >= kMaxPendingConnections)
        {
            close(mPending.front());
            mPending.erase(mPending.begin());
        }
        mPending.push_back(fd);
    }
    int raises = 0;
    for (size_t i = 0; i < mPending.size();)
    {
        char byte = 0;
        ssize_t got = recv(mPending[i], &byte, 1, MSG_DONTWAIT);
        // No byte has arrived yet, so the connection is kept for a later poll.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        {
            ++i;
            continue;
        }
        // Any other outcome (a byte, end of stream or an error) closes the connection, and only
        // kRaiseByte is counted.
        if (got == 1 && byte == kRaiseByte) ++raises;
        close(mPending[i]);
        mPending.erase(mPending.begin() + std::ptrdiff_t(i));
    }
    return raises;
}

} // namespace KV50
