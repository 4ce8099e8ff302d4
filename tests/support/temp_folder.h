#pragma once

// A fresh folder under the system's temporary folder, removed with everything in it (read-only
// entries too) when the object goes. Header-only, so benchmarks use it without the test library.
//
// A process that ends on purpose (a death test's child, a fatal error under test) runs no destructor,
// so every folder lies in one run folder that the first process makes (TTempFolder::RunFolder) and
// removes when it exits. Processes it starts find that folder in the environment and make their folders
// inside it, so whatever they leave goes with it. A run folder carries its maker's process ID in its
// name: one whose maker never exited (killed by a time limit, a fuzzer's crash) is removed by the next
// program that makes a run folder there.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <unistd.h>

namespace KV50::Test
{

class TTempFolder
{
public:
    // The environment variable that hands the run folder to the processes started below.
    static constexpr const char* kRunFolderVariable = "KV_TEST_RUN_FOLDER";

    TTempFolder()
    {
        std::string pattern = RunFolder() + "/kv_XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        mPath = pattern;
    }
    ~TTempFolder() { Remove(mPath); }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // Absolute, without a trailing "/".
    const std::string& Path() const { return mPath; }
    std::string Path(const std::string& relative) const { return mPath + "/" + relative; }

    // The folder that holds this process's temporary folders: the one its environment names, or one
    // of its own, made now, named in the environment and removed when the process exits (not when a
    // child forked from it exits).
    static const std::string& RunFolder()
    {
        static const TRunFolder run;
        return run.path;
    }

    // Removes the run folders in the folder whose makers no longer run.
    static void RemoveEndedRunFolders(const std::string& folder)
    {
        // Several test programs start at once and may remove the same ended folder: the loop steps with
        // error codes, as a range-for's increment throws when an entry vanishes under it.
        namespace fs = std::filesystem;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        {
            const std::string name = it->path().filename().string();
            std::error_code kind;
            if (name.rfind(kRunPrefix, 0) != 0 || !it->is_directory(kind)) continue;
            const long maker = std::strtol(name.c_str() + sizeof(kRunPrefix) - 1, nullptr, 10);
            if (maker > 0 && kill(pid_t(maker), 0) != 0 && errno == ESRCH) Remove(it->path().string());
        }
    }

private:
    static constexpr char kRunPrefix[] = "kv_run_";

    struct TRunFolder
    {
        TRunFolder()
        {
            std::error_code error;
            const char* given = std::getenv(kRunFolderVariable);
            if (given && *given && std::filesystem::is_directory(given, error))
            {
                path = given;
                return;
            }
            const std::string base = std::filesystem::temp_directory_path().string();
            RemoveEndedRunFolders(base);
            std::string pattern = base + "/" + kRunPrefix + std::to_string(getpid()) + "_XXXXXX";
            if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
            path = pattern;
            owner = getpid();
            setenv(kRunFolderVariable, path.c_str(), 1);
        }
        ~TRunFolder()
        {
            if (owner == getpid()) Remove(path);
        }
        std::string path;
        pid_t owner = 0;
    };

    static void Remove(const std::string& path)
    {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
        std::error_code error;
        for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path, ignored);
    }

    std::string mPath;
};

} // namespace KV50::Test
