/*
 * Converts between the engine's UTF-8 str and UTF-16 buffers, builds absolute paths by text
 * processing alone, lists folders, and finds the desktop and the per-game data folders on a POSIX
 * system. UTF-8 decoding is strict: each ill-formed sequence becomes one U+FFFD, and so does a
 * lone surrogate in UTF-16 input. The path helpers turn backslashes into slashes and resolve "."
 * and ".." without touching the file system. Folder lookups try environment overrides first, then
 * XDG variables, then the home folder. The buffer-filling functions answer 0 on success, the size
 * needed with the terminator when the buffer is short, or -1.
 */
#include "core/text_conversion.h"

#include "core/log.h"
#include "core/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KV50
{

namespace
{

constexpr char16_t kReplacement = 0xFFFD;

// Above the BMP the code point is split into a surrogate pair: U+1F600 leaves 0xF600, which gives
// 0xD83D and then 0xDE00.
void AppendUtf16(std::u16string& out, uint32_t cp)
{
    if (cp < 0x10000)
    {
        out.push_back(char16_t(cp));
        return;
    }
    cp -= 0x10000;
    out.push_back(char16_t(0xD800 + (cp >> 10)));
    out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
}

// Strict UTF-8 decoding of one sequence at text[i]; answers the code point and advances i, or
// answers -1 and advances i past the longest prefix that could still have been valid.
int32_t DecodeStrict(const unsigned char* text, size_t n, size_t& i)
{
    unsigned char lead = text[i];
    if (lead < 0x80)
    {
        ++i;
        return lead;
    }
    int length;
    uint32_t cp;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only start overlong two-byte forms, and F5 to FF cannot start a sequence up
    // to U+10FFFF, so these leads, like a stray continuation byte, fall to the single-byte failure
    // below.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        cp = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        cp = lead & 0x0F;
        // Only the second byte's range is narrowed; E0 80 80 would be an overlong form of U+0000.
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    }
    else
    {
        ++i;
        return -1;
    }
    ++i;
    for (int k = 1; k < length; ++k)
    {
        // A failing byte is not consumed, so it starts the next sequence: E2 82 41 decodes to one
        // U+FFFD followed by 'A'.
        if (i >= n || text[i] < low || text[i] > high) return -1;
        cp = cp << 6 | (text[i] & 0x3F);
        // The third and fourth bytes take the plain continuation range again.
        low = 0x80;
        high = 0xBF;
        ++i;
    }
    return int32_t(cp);
}

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80)
    {
        out.push_back(char(cp));
    }
    else if (cp < 0x800)
    {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// Null gives an empty path; backslash separators become slashes.
std::string Slashes(const char* path)
{
    std::string p = path ? path : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

std::string CurrentFolder()
{
    std::vector<char> buffer(256);
    for (;;)
    {
        if (getcwd(buffer.data(), buffer.size())) return buffer.data();
        // Any error but ERANGE, or a buffer already past 1 MiB, gives an empty folder, which
        // LexicalFullPath passes on as its own failure.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

// Resolves "." and ".." as text only, without following links: with working folder /home/u,
// "a/../b/./c/" becomes "/home/u/b/c/", and ".." at the root is dropped, so "/../x" is "/x".
std::string LexicalFullPath(const char* path)
{
    std::string p = Slashes(path);
    if (p.empty()) return p;
    bool trailing = p.back() == '/';
    if (p[0] != '/')
    {
        std::string cwd = CurrentFolder();
        if (cwd.empty()) return cwd;
        p = cwd + "/" + p;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < p.size())
    {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string part = p.substr(i, j - i);
        if (part == "..")
        {
            if (!parts.empty()) parts.pop_back();
        }
        else if (!part.empty() && part != ".")
        {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    // When every part cancels out the answer is the root, without a second slash for a trailing
    // one.
    if (result.empty()) return "/";
    if (trailing) result += "/";
    return result;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    // HOME counts only when it is absolute; otherwise the password entry of the effective user is
    // used.
    if (home && home[0] == '/') return home;
    struct passwd pw;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

std::string EnvFolder(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// XDG_DESKTOP_DIR="$HOME/Desktop" in the user-dirs file; other lines are ignored.
std::string DesktopFromUserDirs(const std::string& home)
{
    std::string config = EnvFolder("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/')
    {
        if (home.empty()) return std::string();
        config = home + "/.config";
    }
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    while (std::getline(in, line))
    {
        size_t start = line.find_first_not_of(" \t");
        // Leading blanks are allowed, and the first matching line decides even when its value
        // turns out unusable.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // Only a leading "$HOME" is expanded: "$HOME/Desktop" becomes home plus "/Desktop"; any
        // other value must already be absolute.
        if (value.rfind("$HOME", 0) == 0)
        {
            if (home.empty()) return std::string();
            value = home + value.substr(5);
        }
        return value[0] == '/' ? value : std::string();
    }
    return std::string();
}

int CopyResult(const std::string& text, char* buffer, int size)
{
    // The size counts the terminator: "/a/" needs 4.
    size_t needed = text.size() + 1;
    if (needed > size_t(INT32_MAX)) return -1;
    // A short or negative size leaves the buffer untouched and answers the size needed.
    if (size < 0 || needed > size_t(size)) return int(needed);
    std::memcpy(buffer, text.c_str(), needed);
    return 0;
}

// A folder level taken from settings or the caller must stay below the data home.
bool IsSafeRelative(const std::string& name)
{
    // An empty name is accepted; an absolute name or any ".." level is refused, so "a/../b" fails
    // while "a..b" passes.
    if (!name.empty() && name[0] == '/') return false;
    size_t i = 0;
    // The <= bound also checks the last level, after the final slash.
    while (i <= name.size())
    {
        size_t j = name.find('/', i);
        if (j == std::string::npos) j = name.size();
        if (name.compare(i, j - i, "..") == 0) return false;
        i = j + 1;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TWideString
// ---------------------------------------------------------------------------------------------

TWideString::TWideString() = default;

TWideString::TWideString(const char16_t* units, int length)
{
    // Null or a non-positive length leaves no buffer; Get then answers a shared empty text.
    if (units == nullptr || length <= 0) return;
    mUnits = std::make_unique<char16_t[]>(size_t(length) + 1);
    std::memcpy(mUnits.get(), units, size_t(length) * sizeof(char16_t));
    mUnits[size_t(length)] = 0;
    mLength = length;
}

TWideString::TWideString(const TWideString& other) : TWideString(other.Get(), other.mLength) {}

TWideString::TWideString(TWideString&& other) noexcept
    : mUnits(std::move(other.mUnits)), mLength(other.mLength)
{
    other.mLength = 0;
}

TWideString& TWideString::operator=(const TWideString& other)
{
    // Built as a temporary copy and then moved in.
    if (this != &other) *this = TWideString(other);
    return *this;
}

TWideString& TWideString::operator=(TWideString&& other) noexcept
{
    mUnits = std::move(other.mUnits);
    mLength = other.mLength;
    other.mLength = 0;
    return *this;
}

TWideString::~TWideString() = default;

const char16_t* TWideString::Get() const
{
    // Never null, so callers can read a terminated text from an empty string too.
    static const char16_t kEmpty[1] = {0};
    return mUnits ? mUnits.get() : kEmpty;
}

// ---------------------------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------------------------

TWideString ToWide(const str& text)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.CStr());
    size_t n = size_t(text.ByteLength());
    std::u16string out;
    // Each input byte yields at most one unit (a four-byte sequence yields two), so n units are
    // enough.
    out.reserve(n);
    size_t i = 0;
    while (i < n)
    {
        int32_t cp = DecodeStrict(bytes, n, i);
        if (cp < 0)
            out.push_back(kReplacement);
        else
            AppendUtf16(out, uint32_t(cp));
    }
    return TWideString(out.data(), int(out.size()));
}

str FromWide(const char16_t* text, int length)
{
    if (text == nullptr || length <= 0) return str();
    std::string out;
    out.reserve(size_t(length) * 3);
    for (int i = 0; i < length; ++i)
    {
        uint32_t unit = text[i];
        // Only a high surrogate directly followed by a low one forms a pair; a lone half of either
        // kind becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00));
            ++i;
        }
        else if (unit >= 0xD800 && unit <= 0xDFFF)
        {
            AppendUtf8(out, kReplacement);
        }
        else
        {
            AppendUtf8(out, unit);
        }
    }
    // A U+0000 unit ends the text, as the terminator would.
    return str::FromChars(out.c_str(), int(strlen(out.c_str())));
}

str FromWide(const char16_t* text)
{
    if (text == nullptr) return str();
    int length = 0;
    while (text[length] != 0)
        ++length;
    return FromWide(text, length);
}

// ---------------------------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------------------------

str FullPathChars(const char* path)
{
    std::string full = LexicalFullPath(path);
    return str::FromChars(full.c_str(), int(full.size()));
}

str FullPath(const str& path)
{
    return FullPathChars(path.CStr());
}

str FullPathWide(const char16_t* path)
{
    return FullPath(FromWide(path));
}

bool OsPathExistsChars(const char* path, int access)
{
    std::string p = Slashes(path);
    struct stat st;
    if (p.empty() || stat(p.c_str(), &st) != 0) return false;
    // Bit 2 asks for writing: for a non-folder only the owner's write bit in the mode is checked,
    // not the caller's own rights; folders and the other bits pass once the path exists.
    if ((access & 2) && !S_ISDIR(st.st_mode)) return (st.st_mode & S_IWUSR) != 0;
    return true;
}

bool OsPathExists(const str& path, int access)
{
    return OsPathExistsChars(path.CStr(), access);
}

// ---------------------------------------------------------------------------------------------
// TFolderLister
// ---------------------------------------------------------------------------------------------

TFolderLister::TFolderLister(const str& folder)
{
    Start(folder);
}

TFolderLister::~TFolderLister() = default;

void TFolderLister::Start(const str& folder)
{
    mEntries.clear();
    mNext = 0;
    mRunning = false;
    std::string path = Slashes(folder.CStr());
    if (path.empty()) return;
    // Trailing slashes are stripped, but a lone "/" stays the root.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    DIR* dir = opendir(path.c_str());
    if (!dir) return;
    std::string prefix = path == "/" ? path : path + "/";
    while (dirent* entry = readdir(dir))
    {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool folder;
        if (entry->d_type == DT_DIR)
        {
            folder = true;
        }
        else if (entry->d_type == DT_REG)
        {
            folder = false;
        }
        else
        {
            // Links and file systems without types: ask; a link to a folder is never followed.
            struct stat own;
            struct stat target;
            std::string full = prefix + name;
            // stat follows the link, so a broken link fails here and is skipped, as are devices,
            // sockets and pipes below.
            if (lstat(full.c_str(), &own) != 0 || stat(full.c_str(), &target) != 0) continue;
            if (S_ISLNK(own.st_mode) && S_ISDIR(target.st_mode)) continue;
            if (!S_ISDIR(target.st_mode) && !S_ISREG(target.st_mode)) continue;
            folder = S_ISDIR(target.st_mode);
        }
        mEntries.push_back({name, folder});
    }
    closedir(dir);
    // readdir gives no set order; sorting by bytes makes listings repeatable.
    std::sort(mEntries.begin(), mEntries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    mRunning = true;
}

bool TFolderLister::Next(str& name, bool* isFolder)
{
    if (!mRunning) return false;
    // Without an isFolder out-parameter, folders are skipped and only files are answered.
    while (mNext < mEntries.size() && isFolder == nullptr && mEntries[mNext].folder)
        ++mNext;
    if (mNext >= mEntries.size())
    {
        // Once the end is reached the entries are released, and each further call answers false
        // until Start.
        mRunning = false;
        mEntries.clear();
        return false;
    }
    const Entry& entry = mEntries[mNext++];
    name = str::FromChars(entry.name.c_str(), int(entry.name.size()));
    if (isFolder) *isFolder = entry.folder;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Desktop and data folders
// ---------------------------------------------------------------------------------------------

int MakeFolders(const char* path, mode_t mode)
{
    const std::string folder = path ? path : "";
    if (folder.empty()) return ENOENT;
    // Each prefix that ends before a slash, and then the whole path, is created in turn; i starts
    // at 1 so the root is not attempted, and an existing level (EEXIST) is passed over.
    for (size_t i = 1; i <= folder.size(); ++i)
    {
        if (i == folder.size() || folder[i] == '/')
        {
            const std::string level = folder.substr(0, i);
            if (mkdir(level.c_str(), mode) != 0 && errno != EEXIST) return errno;
        }
    }
    // An existing file at the path also raised EEXIST above, so this final check reports it as
    // ENOTDIR.
    return IsFolder(folder) ? 0 : ENOTDIR;
}

int GetDesktopFolder(char* buffer, int size)
{
    if (buffer == nullptr) return -1;
    // Sources in order: KV_DESKTOP_DIR, XDG_DESKTOP_DIR, the user-dirs file, then Desktop under
    // home; the first non-empty one is used even when it is not a folder.
    std::string folder = EnvFolder("KV_DESKTOP_DIR");
    if (folder.empty()) folder = EnvFolder("XDG_DESKTOP_DIR");
    std::string home = HomeFolder();
    if (folder.empty()) folder = DesktopFromUserDirs(home);
    if (folder.empty() && !home.empty()) folder = home + "/Desktop";
    if (!IsFolder(folder)) return -1;
    std::string full = LexicalFullPath(folder.c_str());
    if (full.empty()) return -1;
    return CopyResult(WithSlash(full), buffer, size);
}

bool IsSafeDataFolderLevel(const char* name)
{
    return name && IsSafeRelative(Slashes(name));
}

int GetDataFolder(bool common, const char* gameFolder, char* buffer, int size, bool create)
{
    if (buffer == nullptr || gameFolder == nullptr) return -1;

    // An override names the whole folder: no publisher or game levels are added, and it is made
    // 0755 when create is set.
    std::string whole = EnvFolder(common ? "KV_COMMON_DIR" : "KV_USER_DIR");
    if (!whole.empty())
    {
        std::string full = LexicalFullPath(whole.c_str());
        if (full.empty()) return -1;
        full = WithSlash(full);
        int result = CopyResult(full, buffer, size);
        // A short buffer answers the needed size without creating anything.
        if (result != 0 || !create) return result;
        return MakeFolders(full.c_str(), 0755) == 0 ? 0 : -1;
    }

    std::string publisher = kDefaultPublisherFolder;
    // The publisher setting replaces the default and may be empty, which leaves out that level.
    if (HasSetting(str("publisher"))) publisher = Slashes(GetSetting(str("publisher")).CStr());
    std::string game = Slashes(gameFolder);
    if (!IsSafeRelative(publisher) || !IsSafeRelative(game))
    {
        LogLine(
            str::Format("Data folder refused: publisher \"%s\", game folder \"%s\" must stay inside the data "
                        "folder",
                        publisher.c_str(), game.c_str()));
        return -1;
    }

    std::string base = EnvFolder("XDG_DATA_HOME");
    if (base.empty() || base[0] != '/')
    {
        std::string home = HomeFolder();
        if (home.empty()) return -1;
        base = home + "/.local/share";
    }
    base = LexicalFullPath(base.c_str());
    if (base.empty()) return -1;
    base = WithSlash(base);

    std::string publisherLevel = publisher.empty() ? std::string() : WithSlash(publisher);
    // With base "/home/u/.local/share/", publisher "P", game "G" and common set, this is
    // "/home/u/.local/share/P/common/G/"; the lexical pass below folds the doubled slash that an
    // empty game folder leaves.
    std::string result = base + publisherLevel + (common ? "common/" : "") + WithSlash(game);
    result = WithSlash(LexicalFullPath(result.c_str()));
    size_t needed = result.size() + 1;
    // The size is checked before anything is created, so a short buffer never makes folders.
    if (size < 0 || needed > size_t(size)) return needed > size_t(INT32_MAX) ? -1 : int(needed);

    if (!create) return CopyResult(result, buffer, size);
    // The data home is made private (0700), and a failure there is fatal; the levels below it are
    // made 0755.
    if (MakeFolders(base.c_str(), 0700) != 0) return -1;
    // Failures below the data home are not reported, as when the folder already exists.
    MakeFolders(result.c_str(), 0755);
    return CopyResult(result, buffer, size);
}

} // namespace KV50
