/*
 * TTempTree works inside a TTempFolder, and Path joins relative names to its root. The writing
 * helpers create parent folders first. Two kinds of global state are changed and then restored by
 * the destructor. The first is environment variables that SetEnv saved before overwriting them.
 * The second is file-layer settings, which are reset only if UseForFileLayer ran.
 */
#include "support/temp_tree.h"

#include "core/file_table.h"
#include "core/package.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sys/stat.h>

namespace KV50::Test
{

namespace fs = std::filesystem;

TTempTree::TTempTree() : mRoot(mFolder.Path()) {}

TTempTree::~TTempTree()
{
    if (mFileLayer)
    {
        ClearFileTable();
        SetExcludedNames("-*", true);
        SetFileFolders("", "", "");
        SetAssetScanRoot("");
        SetEarlyAccess(false);
    }
    // The saved values are restored in reverse order, so a name set twice ends up with its very
    // first value. For example, X was absent and then set to "a" and then to "b": restoring gives
    // "a", then unsets X.
    for (auto it = mSavedEnv.rbegin(); it != mSavedEnv.rend(); ++it)
    {
        if (it->second.first)
            setenv(it->first.c_str(), it->second.second.c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

std::string TTempTree::Path(const std::string& relative) const
{
    // An empty relative path yields the root itself, so Path("") equals Root().
    return relative.empty() ? mRoot : mRoot + "/" + relative;
}

std::string TTempTree::Write(const std::string& relative, const std::string& bytes)
{
    const std::string path = Path(relative);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string TTempTree::MakeFolder(const std::string& relative)
{
    const std::string path = Path(relative);
    fs::create_directories(path);
    return path;
}

std::string TTempTree::Read(const std::string& relative) const
{
    std::ifstream in(Path(relative), std::ios::binary);
    // A missing or unreadable file gives an empty string rather than an error.
    if (!in) return std::string();
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TTempTree::Exists(const std::string& relative) const
{
    std::error_code ignored;
    return fs::exists(Path(relative), ignored);
}

std::vector<std::string> TTempTree::List(const std::string& relative) const
{
    std::vector<std::string> names;
    std::error_code error;
    // An error stops the listing quietly. The names are sorted because directory order is not
    // specified.
    for (fs::directory_iterator it(Path(relative), error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void TTempTree::Remove(const std::string& relative)
{
    std::error_code ignored;
    fs::remove_all(Path(relative), ignored);
}

void TTempTree::SetReadOnly(const std::string& relative)
{
    // Mode 0444 leaves read access for everyone and clears every write bit.
    chmod(Path(relative).c_str(), 0444);
}

std::string TTempTree::WritePackage(const std::string& relative,
                                    const std::vector<std::pair<std::string, std::string>>& files)
{
    const std::string path = Path(relative);
    fs::create_directories(fs::path(path).parent_path());
    std::vector<TPackageSource> sources;
    for (const auto& [name, data] : files)
        sources.push_back({name, data});
    // Unlike the plain file helpers, a failed package write throws.
    if (!WritePackageFile(path, sources)) throw std::runtime_error("cannot write package " + path);
    return path;
}

void TTempTree::SetEnv(const char* name, const std::string& value)
{
    const char* old = std::getenv(name);
    // The saved entry records whether the variable existed at all, so the destructor can unset a
    // name that was absent before.
    mSavedEnv.push_back({name, {old != nullptr, old ? std::string(old) : std::string()}});
    setenv(name, value.c_str(), 1);
}

void TTempTree::SetFolderEnv()
{
    SetEnv("KV_USER_DIR", MakeFolder("user"));
    SetEnv("KV_COMMON_DIR", MakeFolder("common"));
    SetEnv("KV_DESKTOP_DIR", MakeFolder("desktop"));
}

void TTempTree::UseForFileLayer()
{
    // The flag is set first, so that the destructor undoes the file-layer settings.
    mFileLayer = true;
    ClearFileTable();
    SetExcludedNames("-*", true);
    SetFileFolders(MakeFolder("user").c_str(), MakeFolder("common").c_str(), MakeFolder("desktop").c_str());
    SetAssetScanRoot(mRoot.c_str());
}

} // namespace KV50::Test
