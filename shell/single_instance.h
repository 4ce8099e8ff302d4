#pragma once

// One running copy per installation and user: the first start holds an exclusive lock on a
// per-user lock file and listens on a local socket beside it; a later start finds the lock taken,
// sends the one "raise" byte to that socket and leaves. The socket acts on nothing else.

#include "core/str.h"

#include <vector>

namespace KV50
{

class TSingleInstance
{
public:
    enum class TResult
    {
        // This process holds the lock and listens.
        kFirst,
        // Another process holds it.
        kRunning,
        // The test cannot be made (no usable folder, no lock): run as if first, without a lock.
        kUnavailable,
    };

    // The one request the socket accepts.
    static constexpr char kRaiseByte = 'R';
    // Longest path a local socket address holds (its terminating zero excluded).
    static constexpr size_t kMaxSocketPath = 107;

    // name: the mutex name (base name + "_MUTEX"); folder: where the lock and the socket live
    // (DefaultFolder() when empty).
    explicit TSingleInstance(const str& name, const str& folder = str());
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // Takes the lock without waiting; as first, starts listening (a stale socket is replaced).
    TResult Acquire();
    bool HoldsLock() const { return mLockFd >= 0; }
    // Sends the raise request to the holder. False when nobody listens.
    bool SendRaise() const;
    // Takes waiting connections and reads their requests without blocking; answers how many raise
    // requests arrived since the last call. Other bytes close their connection unheard.
    int PollRaiseRequests();

    str GetLockPath() const { return mFolder + "/" + mStem + ".lock"; }
    str GetSocketPath() const { return mFolder + "/" + mStem + ".sock"; }
    const str& GetFolder() const { return mFolder; }

    // The per-user folder: $KV_RUNTIME_DIR, else $XDG_RUNTIME_DIR, else /tmp/kv50-<uid> (created
    // private to the user). Empty when none is usable.
    static str DefaultFolder();
    // The file stem for a name in a folder: the name itself, or "kv50-" and a 64-bit hash of it in
    // hexadecimal when the socket path would be longer than kMaxSocketPath bytes (or the name holds
    // "/" or is longer than a file name may be).
    static str MakeStem(const str& folder, const str& name);

private:
    str mFolder;
    str mStem;
    int mLockFd = -1;
    int mListenFd = -1;
    std::vector<int> mPending;
};

} // namespace KV50
