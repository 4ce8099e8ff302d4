#pragma once

#include "core/str.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace KV50
{

// A zero-terminated UTF-16 text that owns its array.
class TWideString
{
public:
    TWideString();
    // Copies length units and adds the terminator.
    TWideString(const char16_t* units, int length);
    TWideString(const TWideString& other);
    TWideString(TWideString&& other) noexcept;
    TWideString& operator=(const TWideString& other);
    TWideString& operator=(TWideString&& other) noexcept;
    ~TWideString();

    // Never null; an empty text gives a terminator alone.
    const char16_t* Get() const;
    // Units before the terminator.
    int Length() const { return mLength; }

private:
    std::unique_ptr<char16_t[]> mUnits;
    int mLength = 0;
};

// UTF-8 to UTF-16. Malformed UTF-8 (stray or missing continuation bytes, overlong forms, encoded
// surrogates, values above U+10FFFF) becomes U+FFFD, one per maximal bad sequence.
TWideString ToWide(const str& text);

// UTF-16 to UTF-8 up to the terminator (or length units). A surrogate without its partner
// becomes U+FFFD. Null gives the empty string.
str FromWide(const char16_t* text);
str FromWide(const char16_t* text, int length);

// Full path without touching the file system: a relative path is taken from the current folder,
// "\" counts as "/", repeated separators, "." and ".." are folded ("/.." stays "/"), and a trailing
// separator is kept. Empty input or an unreadable current folder give "".
str FullPathWide(const char16_t* path);
str FullPathChars(const char* path);
str FullPath(const str& path);

// Access test: 4 (or 0) = exists; with bit 2 set (2 or 6) a file must also not be read-only (its
// owner write bit set). Folders pass whenever they exist.
bool OsPathExists(const str& path, int access);
bool OsPathExistsChars(const char* path, int access);

// Lists one folder's entries in byte order of their names, "." and ".." left out. Only regular
// files and folders are listed; a symbolic link counts as what it points to, except that links to
// folders are left out (a recursive scan must never loop).
class TFolderLister
{
public:
    TFolderLister() = default;
    // "path", "path/" and "path\" list the same folder; "" lists nothing.
    explicit TFolderLister(const str& folder);
    ~TFolderLister();

    TFolderLister(const TFolderLister&) = delete;
    TFolderLister& operator=(const TFolderLister&) = delete;

    // Starts (or restarts) a listing.
    void Start(const str& folder);
    // The next entry; with isFolder null, folders are skipped. False when none is left.
    bool Next(str& name, bool* isFolder);

private:
    struct Entry
    {
        std::string name;
        bool folder;
    };
    std::vector<Entry> mEntries;
    size_t mNext = 0;
    bool mRunning = false;
};

// Makes the folder and every missing level above it. 0 when it is a folder then; otherwise the error of
// the first level that could not be made (EACCES, EROFS, ...; ENOTDIR where a file stands in the way).
int MakeFolders(const char* path, mode_t mode = 0755);

// Both folder functions write the folder, ending in "/", with its terminator. They return 0 on
// success, the buffer size needed (terminator included) when it does not fit, and -1 when the
// folder cannot be had or buffer or gameFolder is null.

// The desktop folder: $KV_DESKTOP_DIR, else $XDG_DESKTOP_DIR, else XDG_DESKTOP_DIR from
// user-dirs.dirs, else ~/Desktop. Only a folder that exists counts; it is never created.
int GetDesktopFolder(char* buffer, int size);

// The data folder of a game, created on demand (unless create is false: a usage text only names it):
//   per-user  <data home>/<publisher>/<game>/
//   common    <data home>/<publisher>/common/<game>/
// <data home> is $XDG_DATA_HOME when absolute, else ~/.local/share. <publisher> is the setting
// "publisher"; absent gives "Quillow", empty leaves the level out. $KV_USER_DIR and $KV_COMMON_DIR
// name the whole folder instead. A game or publisher name with a ".." part, or an absolute one,
// is refused (-1, logged).
int GetDataFolder(bool common, const char* gameFolder, char* buffer, int size, bool create = true);

// Whether a game or publisher name stays inside the data folder as one of its levels (backslashes
// count as slashes).
bool IsSafeDataFolderLevel(const char* name);
// The levels used where no publisher is set, and in place of a refused game name.
inline constexpr char kDefaultPublisherFolder[] = "Quillow";
inline constexpr char kDefaultGameFolder[] = "Kelvane Application";

} // namespace KV50
