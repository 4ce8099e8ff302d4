#pragma once

#include "core/str.h"

#include <vector>

namespace KV50
{

class TMutex;

// The file table: virtual names (lower-cased ASCII, in byte order) to targets. A target is a
// real path (on-disk case kept), a memory-file name "&address,size" or a package-entry name
// "@slot:offset,size".

// The target of a virtual path, or empty. With check set, "user:", "common:" and "desktop:" files
// must exist and not be read-only, and excluded names fail. "::" paths name real files, which
// must exist. "assets/" (or "assets\") in front of a plain name is dropped.
str ResolvePath(const str& path, bool check = true);

// Whether a target (as ResolvePath answers it) is the game's own content: a real file whose canonical
// path lies below the canonical assets folder and outside the user, common and desktop folders, or
// an entry of a package whose own file is such a file. Code (scripts, handler modules) comes only
// from there, and the check is made on the target because names cannot be trusted: "assets/user:x",
// "assets\\common:x" or a "::" path resolve to anything. realPath (may be null) receives the
// canonical path of the file (for a package entry, of the package).
bool IsGameContentTarget(const str& target, str* realPath = nullptr);

// Scans a real folder recursively into the table. With an empty prefix the keys are relative to
// the assets folder (or to the folder's own path when it lies outside it); otherwise the prefix
// ("." for none) stands for the folder. Packages in each scanned folder are mounted first, except
// in the user, common and desktop folders.
void ListAssetFiles(const str& folder, const str& prefix);

// The next key after name that starts with prefix (lower-cased), in key order; from an empty
// name, the first. Unless recursive, keys in subfolders below the prefix are skipped.
bool FileFindNext(const str& prefix, str& name, bool recursive);

// Start-up scan: the marker file's exclusions, the assets folder, then (unless the setting
// "activex" is "1") the user and common folders.
void MountAssetRoots();

// Empties the table.
void ClearFileTable();

// Adds (add true) or removes the whitespace-separated, lower-cased names; "-*" empties the set.
// True when "-*" occurred.
bool SetExcludedNames(const str& text, bool add);
bool IsExcludedName(const str& key);

// The user, common and desktop folders (absolute; trailing "/" dropped). An empty folder makes
// its prefix resolve to nothing.
void SetFileFolders(const str& userFolder, const str& commonFolder, const str& desktopFolder);
str GetUserFolder();
str GetCommonFolder();
str GetDesktopFolderPath();

// Early access takes the exclusions from "glimmerly.txt" in place of "final.txt".
void SetEarlyAccess(bool on);
bool IsEarlyAccess();

// The folder holding "assets" and the marker file for the start-up scan; empty (the default)
// means the current folder.
void SetAssetScanRoot(const str& folder);
str GetAssetScanRoot();

// Called by MountAssetRoots right after the assets scan (the platform offers its built-in cursor
// image there). Null removes it.
using TAssetScanHook = void (*)();
void SetAssetScanHook(TAssetScanHook hook);

// ---- Lower-level access for the other file kinds ------------------------------------------

// The file-table mutex (recursive; first in the file layer's lock order).
TMutex& FileTableMutex();
// Key as the table stores it: ASCII letters lower-cased, other bytes unchanged.
str LowerFileKey(const str& path);
// Why resolution would not take a name as a plain asset name, or null when it would: the name
// holds ":" (a data-folder or other prefix, or a "::" real path), begins with "assets/" or
// "assets\", or begins like a memory-file ("&") or package-entry ("@") name. Such a name entered
// from a list the engine does not own (a package) would shadow real files.
const char* NonPlainNameReason(const str& name);
// Enters (or replaces) a key; the key is lower-cased here.
void FileTableSet(const str& key, const str& target);
// Removes a key (lower-cased here).
void FileTableErase(const str& key);
// The stored target of a key, without any resolution; empty when absent.
str FileTableLookup(const str& key);
// Every key in order (tools and tests).
std::vector<str> FileTableKeys();

} // namespace KV50
