#pragma once

#include "support/temp_folder.h"

#include <string>
#include <utility>
#include <vector>

namespace KV50::Test
{

// A temporary folder tree for tests that touch files. Everything under the root is removed when
// the tree goes, and every environment variable or file-layer setting it changed is put back.
//
// Typical layout for the file layer (UseForFileLayer):
//   <root>/assets/...     the assets folder of the start-up scan (<root> is the scan root)
//   <root>/final.txt      the marker file
//   <root>/user, <root>/common, <root>/desktop   the "user:", "common:" and "desktop:" folders
class TTempTree
{
public:
    TTempTree();
    ~TTempTree();
    TTempTree(const TTempTree&) = delete;
    TTempTree& operator=(const TTempTree&) = delete;

    // Absolute path of the root (no trailing "/") and of a path below it.
    const std::string& Root() const { return mRoot; }
    std::string Path(const std::string& relative) const;

    // Writes a file (making its folders); answers the absolute path.
    std::string Write(const std::string& relative, const std::string& bytes);
    // Makes a folder and its parents; answers the absolute path.
    std::string MakeFolder(const std::string& relative);
    // Whole contents, or "" when the file cannot be read.
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;
    // The names in a folder, sorted; empty when it cannot be listed.
    std::vector<std::string> List(const std::string& relative) const;
    void Remove(const std::string& relative);
    // Clears the owner's write bit (a read-only file).
    void SetReadOnly(const std::string& relative);
    // Writes a package of the given (name, data) files.
    std::string WritePackage(const std::string& relative,
                             const std::vector<std::pair<std::string, std::string>>& files);

    // Points KV_USER_DIR, KV_COMMON_DIR and KV_DESKTOP_DIR at <root>/user, <root>/common and
    // <root>/desktop (created), for code that finds its folders through the environment.
    void SetFolderEnv();

    // Empties the file table and the excluded names, hands <root>/user, <root>/common and
    // <root>/desktop (created) to the file layer and makes <root> the asset scan root. Undone
    // (table emptied, folders and root cleared) when the tree goes.
    void UseForFileLayer();

private:
    void SetEnv(const char* name, const std::string& value);

    // The folder goes after the destructor has put the environment and the file layer back.
    TTempFolder mFolder;
    std::string mRoot;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> mSavedEnv;
    bool mFileLayer = false;
};

} // namespace KV50::Test
