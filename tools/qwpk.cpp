// Package tool for content makers and tests:
//   qwpk make <folder> <package.qwp>      pack every file below the folder (names relative to it)
//   qwpk list <package.qwp>               the entry table: offset, size, name
//   qwpk cat <package.qwp|folder> <path>  print a file through a virtual path, from one package or
//                                         from a program folder (its assets/ and marker file)
//   qwpk files <folder> [prefix]          the file table of a program folder, key and target

#include "core/command_syntax.h"
#include "core/file.h"
#include "core/file_table.h"
#include "core/package.h"
#include "core/text_conversion.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace KV50;
namespace fs = std::filesystem;

namespace
{

// The command word counts as one of the plain arguments, so two to three arguments cover every
// form: "list" needs two, "make" and "cat" three, and "files" two or three.
TCommandSyntax Syntax()
{
    TCommandSyntax syntax;
    syntax.program = "qwpk";
    syntax.forms = {"make <folder> <package.qwp>", "list <package.qwp>",
                    "cat <package.qwp|program folder> <virtual path>", "files <program folder> [prefix]"};
    syntax.description =
        "Packages: make packs every file below the folder (names relative to it); list prints a\n"
        "package's entries (offset, size, name); cat prints a file by its virtual path, from one\n"
        "package or from a program folder (its assets/ with their packages); files prints a program\n"
        "folder's file table, each virtual path with the file it reads, those beginning with the prefix.";
    syntax.minArguments = 2;
    syntax.maxArguments = 3;
    return syntax;
}

// Gathers every regular file below the folder with its full contents, then writes them all to the
// package at once. On an iteration error the loop simply ends, and the files gathered so far are
// still packed.
int Make(const std::string& folder, const std::string& package)
{
    std::error_code error;
    if (!fs::is_directory(folder, error))
    {
        std::fprintf(stderr, "qwpk: %s is not a folder\n", folder.c_str());
        return 1;
    }
    std::vector<TPackageSource> files;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
    {
        const std::string leaf = it->path().filename().string();
        // Version-control folders are neither packed nor descended into; disabling pending
        // recursion skips their whole subtree, not just the folder entry.
        if (it->is_directory() && (leaf == ".svn" || leaf == ".cvs"))
        {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        // Entry names are relative to the folder and use forward slashes on every platform, e.g.
        // "ui/icons/a.png".
        const std::string name = fs::relative(it->path(), folder).generic_string();
        if (name.size() > 255)
        {
            std::fprintf(stderr, "qwpk: name longer than 255 bytes skipped: %s\n", name.c_str());
            continue;
        }
        std::error_code same;
        // Keeps a package written inside the packed folder from packing itself. When the package
        // does not exist yet, equivalent fails into "same" rather than throwing, and the file is
        // kept.
        if (fs::equivalent(it->path(), package, same)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        files.push_back(
            {name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    // Sorting by name makes the package's entry order independent of the order the directory walk
    // happens to return.
    std::sort(files.begin(), files.end(),
              [](const TPackageSource& a, const TPackageSource& b) { return a.name < b.name; });
    if (!WritePackageFile(package, files))
    {
        std::fprintf(stderr, "qwpk: cannot write %s\n", package.c_str());
        return 1;
    }
    std::printf("%zu files packed into %s\n", files.size(), package.c_str());
    return 0;
}

// Opens the package file, reads its entry table and prints one line per entry; a file that opens
// but whose table does not read is reported as not a package.
int List(const std::string& package)
{
    TFile file;
    if (!file.Open(str(("::" + package).c_str()), kFileRead))
    {
        std::fprintf(stderr, "qwpk: cannot open %s\n", package.c_str());
        return 1;
    }
    std::vector<TPackageEntry> entries;
    if (!ReadPackageTable(file, package.c_str(), entries))
    {
        std::fprintf(stderr, "qwpk: %s is not a package\n", package.c_str());
        return 1;
    }
    for (const TPackageEntry& entry : entries)
        std::printf("%10d %10d  %s\n", entry.offset, entry.size, entry.name.CStr());
    return 0;
}

// Mounts a single package, or a program folder without its user and common folders.
bool Mount(const std::string& source)
{
    std::error_code error;
    if (fs::is_regular_file(source, error)) return OpenPackage(str(("::" + source).c_str()));
    if (!fs::is_directory(source, error)) return false;
    // The scan root and the empty user and common folders must be set before MountAssetRoots,
    // which mounts from them.
    SetAssetScanRoot(source.c_str());
    SetFileFolders("", "", "");
    MountAssetRoots();
    return true;
}

int Cat(const std::string& source, const std::string& path)
{
    if (!Mount(source))
    {
        std::fprintf(stderr, "qwpk: cannot mount %s\n", source.c_str());
        return 1;
    }
    TFile file;
    if (!file.Open(path.c_str(), kFileRead))
    {
        std::fprintf(stderr, "qwpk: %s does not open\n", path.c_str());
        return 1;
    }
    // Copies the file to standard output in 64 KiB chunks until Read returns zero or less, so a
    // file of any size prints without being held whole in memory.
    std::vector<char> buffer(65536);
    for (int got; (got = file.Read(buffer.data(), static_cast<int>(buffer.size()))) > 0;)
        std::fwrite(buffer.data(), 1, static_cast<size_t>(got), stdout);
    return 0;
}

int Files(const std::string& folder, const std::string& prefix)
{
    if (!Mount(folder))
    {
        std::fprintf(stderr, "qwpk: cannot mount %s\n", folder.c_str());
        return 1;
    }
    str name;
    // Walks the file table entries that begin with the prefix and prints each virtual path with
    // the file it resolves to, separated by a tab.
    while (FileFindNext(prefix.c_str(), name, true))
        std::printf("%s\t%s\n", name.CStr(), FileTableLookup(name).CStr());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const TCommandSyntax syntax = Syntax();
    const std::vector<std::string> args = ReadCommandLine(argc, argv, syntax).arguments;
    if (args.size() == 3 && args[0] == "make") return Make(args[1], args[2]);
    if (args.size() == 2 && args[0] == "list") return List(args[1]);
    if (args.size() == 3 && args[0] == "cat") return Cat(args[1], args[2]);
    if ((args.size() == 2 || args.size() == 3) && args[0] == "files")
        return Files(args[1], args.size() == 3 ? args[2] : std::string());
    // Reached when the count did not match a form: an unknown command word is reported first,
    // otherwise the known command had the wrong number of arguments.
    if (args[0] != "make" && args[0] != "list" && args[0] != "cat" && args[0] != "files")
        ExitWithUsageError(syntax, "unknown command '" + args[0] + "': make, list, cat or files");
    ExitWithUsageError(syntax, "wrong number of arguments for " + args[0]);
}
