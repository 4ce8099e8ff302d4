/*
 * Keeps the process-wide table from lower-cased virtual file names to targets (real paths, or '&'
 * and '@' names) under FileTableMutex, and the set of excluded names under a mutex of its own.
 * MountAssetRoots fills the table at start-up: it reads excluded names from a marker file, scans
 * the assets folder and mounts its packages, runs the scan hook, then scans the user and common
 * folders under their prefixes. ResolvePath lower-cases a path and looks it up, else tries a "::"
 * real path, a folder prefix (caching the result) and a leading "assets/"; an empty str means no
 * file. FileFindNext walks the keys in byte order to enumerate a prefix.
 */
#include "core/file_table.h"

#include "core/file.h"
#include "core/globals.h"
#include "core/package.h"
#include "core/settings.h"
#include "core/text_conversion.h"
#include "core/thread.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace KV50
{

namespace
{

// Byte order, so that every key beginning with a prefix follows the prefix without a gap
// (enumeration walks from a lower bound), whatever collation the strings use elsewhere.
struct KeyLess
{
    bool operator()(const str& a, const str& b) const { return std::strcmp(a.CStr(), b.CStr()) < 0; }
};

using TFileTable = std::map<str, str, KeyLess>;
using TExcludedSet = std::set<str, KeyLess>;

TFileTable& Table()
{
    static TFileTable table;
    return table;
}

TExcludedSet& Excluded()
{
    static TExcludedSet names;
    return names;
}

// Both mutexes live to the end of the program: files may still be opened while statics go.
TMutex& ExcludedMutex()
{
    static TMutex* mutex = new TMutex;
    return *mutex;
}

// The folder texts sit in the globals: [0] user, [1] common, [2] desktop.
enum FolderIndex
{
    kUserFolder = 0,
    kCommonFolder = 1,
    kDesktopFolder = 2,
};

struct FolderPrefix
{
    const char* text;
    int length;
    FolderIndex folder;
};

// Each length is the byte count of its text; ResolveLocked uses it to cut the prefix off the path.
constexpr FolderPrefix kFolderPrefixes[] = {
    {"user:", 5, kUserFolder},
    {"common:", 7, kCommonFolder},
    {"desktop:", 8, kDesktopFolder},
};

// The flag chooses which marker file MountAssetRoots reads.
std::atomic<bool>& EarlyAccess()
{
    static std::atomic<bool> flag{false};
    return flag;
}

// An empty root means the assets folder is the relative "assets".
str& ScanRoot()
{
    static str root;
    return root;
}

// Atomic, so setting and running the hook need no lock.
std::atomic<TAssetScanHook>& ScanHook()
{
    static std::atomic<TAssetScanHook> hook{nullptr};
    return hook;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A folder text without trailing separators ("/" itself stays).
str WithoutTrailingSlash(const str& folder)
{
    int length = folder.ByteLength();
    const char* text = folder.CStr();
    // Both '/' and '\' are stripped, but never the first character: "/" stays "/" and "a//"
    // becomes "a".
    while (length > 1 && (text[length - 1] == '/' || text[length - 1] == '\\'))
        --length;
    return length == folder.ByteLength() ? folder : str::FromChars(text, length);
}

// A real path that reads like a memory-file or package-entry name is made unmistakable.
str AsRealTarget(const str& path)
{
    const char first = path.CStr()[0];
    // "&x" becomes "./&x", so TFile::Open takes it as a disk path, not a memory file or package
    // entry.
    return first == '&' || first == '@' ? str("./") + path : path;
}

bool IsRealTarget(const str& target)
{
    const char first = target.CStr()[0];
    return first != '&' && first != '@';
}

const FolderPrefix* FindFolderPrefix(const char* lowerPath)
{
    for (const FolderPrefix& prefix : kFolderPrefixes)
        if (StartsWith(lowerPath, prefix.text)) return &prefix;
    return nullptr;
}

str FolderText(FolderIndex index)
{
    // Read under the table mutex, because SetFileFolders writes these texts under it.
    TMutexLock lock(FileTableMutex());
    return AssetRootTexts()[index];
}

// The assets folder of the start-up scan.
str AssetsFolder()
{
    TMutexLock lock(FileTableMutex());
    const str& root = ScanRoot();
    // With no scan root the folder is the relative "assets"; otherwise "<root>/assets".
    return root.IsEmpty() ? str("assets") : root + "/assets";
}

// Whether folder is base or lies below it; rest receives what follows base and its "/".
bool IsInFolder(const char* folder, const char* base, const char** rest)
{
    // An empty base never matches. With base "/g/assets", "/g/assets" gives rest "",
    // "/g/assets/ui" gives "ui", and "/g/assetsX" fails.
    const size_t length = std::strlen(base);
    if (length == 0 || std::strncmp(folder, base, length) != 0) return false;
    if (folder[length] == 0)
    {
        *rest = folder + length;
        return true;
    }
    if (folder[length] != '/') return false;
    *rest = folder + length + 1;
    return true;
}

// Packages belong to the game's own folders: a file dropped into a data folder must not
// override its scripts.
bool MountsPackages(const str& folder, const str& lowerPrefix)
{
    // No packages for prefixed scans of the data folders, nor for folders that are or lie below
    // the user, common or desktop folder.
    if (FindFolderPrefix(lowerPrefix.CStr())) return false;
    const char* rest = nullptr;
    for (FolderIndex index : {kUserFolder, kCommonFolder, kDesktopFolder})
    {
        const str base = FolderText(index);
        if (IsInFolder(folder.CStr(), base.CStr(), &rest)) return false;
    }
    return true;
}

// The caller holds FileTableMutex. Tries run in order: a table entry, a "::" real path, the
// exclusion set, a folder prefix, then a leading "assets/"; the first that applies decides.
str ResolveLocked(const char* original, const str& lower, bool check)
{
    TFileTable& table = Table();
    const char* path = lower.CStr();

    auto found = table.find(lower);
    // An entry whose target is empty counts as absent, and resolution falls through to the later
    // tries.
    if (found != table.end() && !found->second.IsEmpty())
    {
        // A data-folder entry outlives its file (writes enter names before the file exists, and
        // files get deleted), so reading re-tests it.
        if (check && FindFolderPrefix(path) && IsRealTarget(found->second) && !OsPathExists(found->second, 6))
            return str();
        return found->second;
    }

    if (StartsWith(path, "::"))
    {
        // The real path keeps the caller's case: file systems here tell cases apart.
        const str real(original + 2);
        // The real path must exist here whether or not check is asked.
        if (real.IsEmpty() || !OsPathExists(real, 4)) return str();
        return AsRealTarget(real);
    }

    if (check && IsExcludedName(lower)) return str();

    if (const FolderPrefix* prefix = FindFolderPrefix(path))
    {
        const str& folder = AssetRootTexts()[prefix->folder];
        // No folder: the prefix has no root, and must not turn into a path at the file-system root.
        if (folder.IsEmpty()) return str();
        // User folder "/h/u" and path "user:Saves/a.sav" give "/h/u/saves/a.sav": the remainder
        // comes from the lower-cased path.
        const str target = folder + "/" + str(path + prefix->length);
        if (check && !OsPathExists(target, 6)) return str();
        // Cached only once any check passed, so later lookups come from the table and meet the
        // re-test above.
        table[lower] = target;
        return target;
    }

    // "assets/x" and "assets\x" resolve as "x", and the inner call never tests existence.
    if (StartsWith(path, "assets") && (path[6] == '/' || path[6] == '\\'))
        return ResolveLocked(original + 7, str(path + 7), false);

    return str();
}

// Keys relative to the assets folder when the folder lies inside it, else to the folder's path.
str RelativePart(const str& folder)
{
    const char* rest = nullptr;
    const str assets = AssetsFolder();
    str relative;
    // The scan's assets folder is tried first, then the literal "assets". "<root>/assets/ui" gives
    // key prefix "ui/", and the assets folder itself gives "" with no slash added.
    if (IsInFolder(folder.CStr(), assets.CStr(), &rest) || IsInFolder(folder.CStr(), "assets", &rest))
        relative = str(rest);
    else
        relative = folder;
    relative = LowerFileKey(relative);
    if (!relative.IsEmpty()) relative += "/";
    return relative;
}

void ScanFolder(const str& folder, const str& prefix)
{
    const bool prefixed = !prefix.IsEmpty();
    str lowerPrefix = LowerFileKey(prefix);
    if (MountsPackages(folder, lowerPrefix)) MountPackages(folder);

    str relative;
    // A "." prefix means keys relative to this folder itself: the prefix becomes empty but
    // RelativePart is skipped, and prefixed stays true so subfolders pass their own names down.
    if (lowerPrefix.IsEmpty())
        relative = RelativePart(folder);
    else if (std::strcmp(lowerPrefix.CStr(), ".") == 0)
        lowerPrefix = str();

    TFolderLister lister(folder);
    str name;
    bool isFolder = false;
    while (lister.Next(name, &isFolder))
    {
        const str lowerName = LowerFileKey(name);
        const str key = lowerPrefix + relative + lowerName;
        // An excluded key is skipped, and for a folder its whole subtree with it.
        if (IsExcludedName(key)) continue;
        const str path = folder + "/" + name;
        if (isFolder)
        {
            // ".svn" and ".cvs" folders are never scanned.
            if (std::strcmp(lowerName.CStr(), ".svn") == 0 || std::strcmp(lowerName.CStr(), ".cvs") == 0)
                continue;
            // Without a prefix the relative part is worked out again from the longer path.
            if (prefixed)
                ScanFolder(path, lowerPrefix + lowerName + "/");
            else
                ScanFolder(path, str());
        }
        else
        {
            // AsRealTarget keeps a file whose path begins with '&' or '@' from reading as a memory
            // file or package entry.
            Table()[key] = AsRealTarget(path);
        }
    }
}

} // namespace

// ---- Mutexes and low-level access ----------------------------------------------------------

TMutex& FileTableMutex()
{
    // Never deleted, like the excluded-name mutex, so it outlives every static.
    static TMutex* mutex = new TMutex;
    return *mutex;
}

void EnsureFileMutexes()
{
    FileTableMutex();
    ExcludedMutex();
}

str LowerFileKey(const str& path)
{
    str lower(path);
    lower.ToLower();
    return lower;
}

const char* NonPlainNameReason(const str& name)
{
    const str lower = LowerFileKey(name);
    const char* text = lower.CStr();
    // The check runs on the lower-cased name; any ':' at all is refused, not only a known prefix.
    // Null means the name is plain.
    if (std::strchr(text, ':')) return "it reads as a prefix or a real path";
    if (text[0] == '&' || text[0] == '@') return "it reads as a memory-file or package-entry name";
    if (StartsWith(text, "assets") && (text[6] == '/' || text[6] == '\\'))
        return "it reads as a path in the assets folder";
    return nullptr;
}

void FileTableSet(const str& key, const str& target)
{
    TMutexLock lock(FileTableMutex());
    // Only the key is lower-cased; the target is stored as given.
    Table()[LowerFileKey(key)] = target;
}

void FileTableErase(const str& key)
{
    TMutexLock lock(FileTableMutex());
    Table().erase(LowerFileKey(key));
}

str FileTableLookup(const str& key)
{
    TMutexLock lock(FileTableMutex());
    auto found = Table().find(LowerFileKey(key));
    return found == Table().end() ? str() : found->second;
}

std::vector<str> FileTableKeys()
{
    TMutexLock lock(FileTableMutex());
    std::vector<str> keys;
    keys.reserve(Table().size());
    for (const auto& entry : Table())
        keys.push_back(entry.first);
    return keys;
}

// ---- Folders and flags ---------------------------------------------------------------------

void SetFileFolders(const str& userFolder, const str& commonFolder, const str& desktopFolder)
{
    TMutexLock lock(FileTableMutex());
    // Trailing separators go, so joining with "/" gives one separator.
    AssetRootTexts()[kUserFolder] = WithoutTrailingSlash(userFolder);
    AssetRootTexts()[kCommonFolder] = WithoutTrailingSlash(commonFolder);
    AssetRootTexts()[kDesktopFolder] = WithoutTrailingSlash(desktopFolder);
}

str GetUserFolder()
{
    return FolderText(kUserFolder);
}

str GetCommonFolder()
{
    return FolderText(kCommonFolder);
}

str GetDesktopFolderPath()
{
    return FolderText(kDesktopFolder);
}

void SetEarlyAccess(bool on)
{
    EarlyAccess().store(on);
}

bool IsEarlyAccess()
{
    return EarlyAccess().load();
}

void SetAssetScanRoot(const str& folder)
{
    TMutexLock lock(FileTableMutex());
    ScanRoot() = WithoutTrailingSlash(folder);
}

str GetAssetScanRoot()
{
    TMutexLock lock(FileTableMutex());
    return ScanRoot();
}

void SetAssetScanHook(TAssetScanHook hook)
{
    ScanHook().store(hook);
}

// ---- Resolution ----------------------------------------------------------------------------

namespace
{

bool CanonicalPath(const char* path, std::string& canonical)
{
    char buffer[PATH_MAX];
    // realpath follows links and "..", and fails for a path that does not exist.
    if (!realpath(path, buffer)) return false;
    canonical = buffer;
    return true;
}

// Whether a canonical path lies below a folder (canonicalised here); false for a folder that does
// not exist.
bool IsBelowFolder(const std::string& canonical, const str& folder)
{
    std::string base;
    if (folder.IsEmpty() || !CanonicalPath(folder.CStr(), base)) return false;
    // A base of "/" holds every path.
    if (base == "/") return true;
    // Strictly below: the folder itself does not count, and "/g/assetsX" is not below "/g/assets".
    return canonical.size() > base.size() + 1 && canonical.compare(0, base.size(), base) == 0 &&
           canonical[base.size()] == '/';
}

} // namespace

bool IsGameContentTarget(const str& target, str* realPath)
{
    const char* text = target.CStr();
    // Memory files are never game content.
    if (text[0] == '&') return false;
    str file = target;
    if (text[0] == '@')
    {
        // A package entry is as trusted as the package file it is read from.
        const int slot = std::atoi(text + 1);
        // The slot number follows '@'; the package's own path must resolve to a disk file.
        const str package = ResolvePath(GetPackagePath(slot), false);
        if (package.IsEmpty() || package.CStr()[0] == '@' || package.CStr()[0] == '&') return false;
        file = package;
    }
    std::string canonical;
    // The file must canonicalise inside the assets folder and outside the user, common and desktop
    // folders; links are followed first, so a link leading out of assets does not count.
    if (!CanonicalPath(file.CStr(), canonical) || !IsBelowFolder(canonical, AssetsFolder())) return false;
    for (FolderIndex index : {kUserFolder, kCommonFolder, kDesktopFolder})
        if (IsBelowFolder(canonical, FolderText(index))) return false;
    // realPath is written only when the answer is true.
    if (realPath) *realPath = str(canonical.c_str());
    return true;
}

str ResolvePath(const str& path, bool check)
{
    TMutexLock lock(FileTableMutex());
    const str lower = LowerFileKey(path);
    return ResolveLocked(path.CStr(), lower, check);
}

// ---- Exclusions ----------------------------------------------------------------------------

bool SetExcludedNames(const str& text, bool add)
{
    TMutexLock lock(ExcludedMutex());
    bool cleared = false;
    const char* p = text.CStr();
    // Words are split on spaces, tabs and line breaks, and "-*" empties the set at its place in
    // the text, so later words still apply: adding "a -* b" leaves only "b" and answers true.
    while (*p)
    {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
            ++p;
        // An empty word only occurs at the end of the text, after trailing whitespace.
        if (p == start) break;
        const str word = LowerFileKey(str::FromChars(start, static_cast<int>(p - start)));
        if (std::strcmp(word.CStr(), "-*") == 0)
        {
            Excluded().clear();
            cleared = true;
        }
        else if (add)
            Excluded().insert(word);
        else
            Excluded().erase(word);
    }
    return cleared;
}

bool IsExcludedName(const str& key)
{
    TMutexLock lock(ExcludedMutex());
    // The key is compared as given, so callers pass it already lower-cased.
    return Excluded().count(key) != 0;
}

// ---- Scans ---------------------------------------------------------------------------------

void ListAssetFiles(const str& folder, const str& prefix)
{
    TMutexLock lock(FileTableMutex());
    // The folder loses its trailing separators before the scan builds paths from it.
    ScanFolder(WithoutTrailingSlash(folder), prefix);
}

void MountAssetRoots()
{
    const str root = GetAssetScanRoot();
    const str base = root.IsEmpty() ? str() : root + "/";

    TFile marker;
    // The marker file sits at the scan root and is opened as a real path; its name depends on the
    // early-access flag.
    if (marker.Open(str("::") + base + (IsEarlyAccess() ? "glimmerly.txt" : "final.txt"), kFileRead))
    {
        const int size = marker.GetSize();
        // Only marker files of 1 to 99999 bytes are read; others add no names.
        if (size > 0 && size < 100000)
        {
            std::string text(static_cast<size_t>(size), '\0');
            // Names come only from bytes really read.
            if (marker.Read(text.data(), size) == size)
                SetExcludedNames(str::FromChars(text.data(), size), true);
        }
        marker.Close();
    }

    ListAssetFiles(AssetsFolder(), str());
    // The hook runs after the assets scan and before the data folders are scanned.
    if (TAssetScanHook hook = ScanHook().load()) hook();

    // When the setting "activex" is "1", the user and common folders are not scanned.
    if (std::strcmp(GetSetting("activex").CStr(), "1") == 0) return;

    const str user = GetUserFolder();
    if (!user.IsEmpty()) ListAssetFiles(user, "user:");
    const str common = GetCommonFolder();
    if (!common.IsEmpty()) ListAssetFiles(common, "common:");
}

void ClearFileTable()
{
    TMutexLock lock(FileTableMutex());
    Table().clear();
}

// ---- Enumeration ---------------------------------------------------------------------------

bool FileFindNext(const str& prefix, str& name, bool recursive)
{
    TMutexLock lock(FileTableMutex());
    const str lowerPrefix = LowerFileKey(prefix);
    const char* wanted = lowerPrefix.CStr();
    const size_t wantedLength = static_cast<size_t>(lowerPrefix.ByteLength());
    const str lowerName = LowerFileKey(name);

    TFileTable& table = Table();
    // Enumeration holds no state: name carries the last result. An empty name starts at the
    // prefix; otherwise the walk starts at name and steps past it when it is in the table.
    auto it = table.lower_bound(lowerName.IsEmpty() ? lowerPrefix : lowerName);
    if (it != table.end() && !lowerName.IsEmpty() && std::strcmp(it->first.CStr(), lowerName.CStr()) == 0)
        ++it;

    for (; it != table.end(); ++it)
    {
        const char* key = it->first.CStr();
        const bool hasPrefix = std::strncmp(key, wanted, wantedLength) == 0;
        // Keys beginning with the prefix are contiguous: past them nothing can match.
        if (!hasPrefix && std::strcmp(key, wanted) > 0) return false;
        if (!recursive)
        {
            const size_t length = static_cast<size_t>(it->first.ByteLength());
            // Non-recursive: a key with a '/' after the character that follows the prefix lies in
            // a subfolder and is skipped. With prefix "ui/", "ui/a.png" is returned and
            // "ui/sub/b.png" is not; with prefix "ui", that following character is the separator
            // itself.
            if (length > wantedLength + 1 && std::strchr(key + wantedLength + 1, '/')) continue;
        }
        // A key ranked below the prefix's range also ends the search, without a result.
        if (!hasPrefix) return false;
        name = it->first;
        return true;
    }
    return false;
}

} // namespace KV50
