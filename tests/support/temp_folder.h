#pragma once

// A fresh folder under the system's temporary folder, removed with everything in it (read-only
// entries too) when the object goes. Header-only, so benchmarks use it without the test library.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace KV50::Test
{

class TTempFolder
{
public:
    TTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv_XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        mPath = pattern;
    }
    ~TTempFolder()
    {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(mPath, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto& entry : fs::recursive_directory_iterator(mPath, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(mPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // Absolute, without a trailing "/".
    const std::string& Path() const { return mPath; }
    std::string Path(const std::string& relative) const { return mPath + "/" + relative; }

private:
    std::string mPath;
};

} // namespace KV50::Test
