/*
 * Implements the engine's file handles over disk, memory, package and string data, plus C-style
 * wrappers and whole-file writes that survive a crash. TFile::Open resolves a virtual path through
 * ResolvePath and picks the data kind from the first character of the resolved target: '@' a
 * package entry, '&' a memory file, anything else a disk path. The handle owns that data through a
 * unique_ptr, and each TFile method forwards to it or answers the closed-handle default. Atomic
 * writes create an exclusive temporary file beside the target, fsync it and rename it over the
 * target. RemoveInterruptedRealWrites later deletes temporaries whose writer process has gone, and
 * ReadLimitedFile reads a whole file only after its size passes a limit.
 */
#include "core/file.h"

#include "core/file_table.h"
#include "core/log.h"
#include "core/memory_file.h"
#include "core/package.h"
#include "core/string_file.h"
#include "core/text_conversion.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace KV50
{

namespace
{

// True only when the folder text is non-empty and the path continues past it with '/': folder
// "/home/u" matches "/home/u/a.sav" but not "/home/user/a.sav" or "/home/u" itself.
bool StartsWithFolder(const char* path, const str& folder)
{
    const int length = folder.ByteLength();
    return length > 0 && std::strncmp(path, folder.CStr(), static_cast<size_t>(length)) == 0 &&
           path[length] == '/';
}

// Creates the missing folders between a user or common folder and the file a write will make.
// Only paths below those folders are created.
void CreateFoldersFor(const str& target)
{
    const char* path = target.CStr();
    // The user folder is tried first, then the common folder; a target below neither gets no
    // folders made.
    str base = GetUserFolder();
    if (!StartsWithFolder(path, base))
    {
        base = GetCommonFolder();
        if (!StartsWithFolder(path, base)) return;
    }
    std::string built(base.CStr());
    // rest starts just past the base and its slash, which StartsWithFolder has already proved is
    // there.
    const char* rest = path + base.ByteLength() + 1;
    // Each '/' ends one folder component; the last component, the file name, has no slash after it
    // and is never made. Base "/u" and target "/u/saves/a/b.sav" make "/u/saves", then
    // "/u/saves/a".
    for (const char* slash = std::strchr(rest, '/'); slash; slash = std::strchr(rest, '/'))
    {
        // An empty component from a doubled slash is skipped, so "a//b" does not repeat the mkdir
        // for "a".
        if (slash > rest)
        {
            built += '/';
            built.append(rest, static_cast<size_t>(slash - rest));
            if (!OsPathExistsChars(built.c_str(), 6)) mkdir(built.c_str(), 0755);
        }
        rest = slash + 1;
    }
}

} // namespace

// ---- TFileData -----------------------------------------------------------------------------

TFileData::~TFileData() = default;

const uint8_t* TFileData::GetBuffer()
{
    // Base default: there is no single owned block to hand out.
    return nullptr;
}

// ---- TDiskFileData -------------------------------------------------------------------------

TDiskFileData::~TDiskFileData()
{
    // The destructor closes, so the C stream is released whenever TFile drops or replaces its
    // data.
    Close();
}

bool TDiskFileData::Open(const str& name, int mode)
{
    // Reopening closes any stream held first, so one object never keeps two FILEs.
    Close();
    // Unknown modes fall through to "rb" together with kFileRead.
    const char* how = mode == kFileWrite        ? "wb"
                      : mode == kFileAppend     ? "ab"
                      : mode == kFileReadUpdate ? "rb+"
                                                : "rb";
    FILE* stream = std::fopen(name.CStr(), how);
    if (!stream) return false;
    // The C library opens folders for reading; a folder is never a file here.
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode))
    {
        std::fclose(stream);
        return false;
    }
    mStream = stream;
    // Nothing has been read from the new stream yet, so Unget has no byte to push back.
    mLastByte = -1;
    return true;
}

void TDiskFileData::Close()
{
    if (mStream) std::fclose(mStream);
    mStream = nullptr;
    mLastByte = -1;
}

void TDiskFileData::Unget()
{
    // Only one byte can be stepped back: after an Unget, mLastByte stays -1 until the next Read
    // that gets bytes.
    if (!mStream || mLastByte < 0) return;
    std::ungetc(mLastByte, mStream);
    mLastByte = -1;
}

void TDiskFileData::Seek(int offset, int origin)
{
    if (!mStream) return;
    const int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
    std::fseek(mStream, offset, whence);
}

int TDiskFileData::GetSize()
{
    if (!mStream) return 0;
    // The size is measured by seeking to the end and back to where the stream was, so reading
    // continues at the same place.
    const off_t here = ftello(mStream);
    // A failing tell or seek answers 0, as a closed stream does.
    if (here < 0 || fseeko(mStream, 0, SEEK_END) != 0) return 0;
    const off_t end = ftello(mStream);
    fseeko(mStream, here, SEEK_SET);
    if (end < 0) return 0;
    // Sizes above INT_MAX are clamped, since the interface counts in int.
    return end > INT_MAX ? INT_MAX : static_cast<int>(end);
}

int TDiskFileData::Tell()
{
    if (!mStream) return 0;
    const off_t here = ftello(mStream);
    // Unlike a closed stream, which answers 0, a failing ftello answers -1.
    if (here < 0) return -1;
    return here > INT_MAX ? INT_MAX : static_cast<int>(here);
}

int TDiskFileData::Read(void* buffer, int count)
{
    if (!mStream || !buffer || count <= 0) return 0;
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(count), mStream);
    // The last byte of the read is kept for Unget; a read that gets nothing leaves the earlier
    // value.
    if (got > 0) mLastByte = static_cast<const uint8_t*>(buffer)[got - 1];
    return static_cast<int>(got);
}

int TDiskFileData::Write(const void* buffer, int count)
{
    if (!mStream || !buffer || count <= 0) return 0;
    return static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(count), mStream));
}

bool TDiskFileData::Eof()
{
    // A closed stream counts as being at the end.
    return !mStream || std::feof(mStream) != 0;
}

// ---- TFile ---------------------------------------------------------------------------------

TFile::TFile()
{
    // The mutexes are made before any handle exists, so path resolution never meets them unbuilt.
    EnsureFileMutexes();
}

TFile::~TFile() = default;

// Moves hand over the data object and leave the source handle closed.
TFile::TFile(TFile&& other) noexcept : mData(std::move(other.mData)) {}

TFile& TFile::operator=(TFile&& other) noexcept
{
    mData = std::move(other.mData);
    return *this;
}

bool TFile::Open(const str& path, int mode)
{
    // Open always starts closed, so a failed Open leaves the handle without data.
    Close();
    // Only the exact text "buffer:" matches, case included, and it never goes through path
    // resolution.
    if (std::strcmp(path.CStr(), "buffer:") == 0)
    {
        auto data = std::make_unique<TStringFileData>();
        data->Open(str(), mode);
        mData = std::move(data);
        return true;
    }

    // Only read mode asks ResolvePath to test existence, because the write modes may name a file
    // that does not exist yet. An empty result means the path resolves to nothing.
    const str target = ResolvePath(path, mode == kFileRead);
    if (target.IsEmpty()) return false;

    std::unique_ptr<TFileData> data;
    // The first character of the resolved target picks the data kind; file_table makes real paths
    // that begin with '@' or '&' start with "./", so such paths still reach the disk kind.
    const char first = target.CStr()[0];
    if (first == '@')
        data = std::make_unique<TFlatFileMap>();
    else if (first == '&')
        data = std::make_unique<TMemoryFile>();
    else
    {
        // Folders are made only for modes that can create or change a disk file, and only below
        // the user or common folder.
        if (mode == kFileWrite || mode == kFileAppend || mode == kFileReadUpdate) CreateFoldersFor(target);
        data = std::make_unique<TDiskFileData>();
    }
    // mData is set only after the data opened, so a failure leaves the handle closed.
    if (!data->Open(target, mode)) return false;
    mData = std::move(data);
    return true;
}

void TFile::Close()
{
    mData.reset();
}

// Works in long long, so position plus offset cannot overflow before the clamp. Size 10, position
// 8, offset 5 from current gives 13: pastEnd true, answer 10. Offset -20 from start gives 0 with
// pastEnd false; an unknown origin keeps 8.
int SeekInside(int position, int size, int offset, int origin, bool* pastEnd)
{
    long long target = position;
    if (origin == kSeekCurrent)
        target = static_cast<long long>(position) + offset;
    else if (origin == kSeekStart)
        target = offset;
    else if (origin == kSeekEnd)
        target = static_cast<long long>(size) + offset;
    if (pastEnd) *pastEnd = target > size;
    return static_cast<int>(std::clamp<long long>(target, 0, size));
}

void TFile::Seek(int offset, int origin)
{
    if (mData) mData->Seek(offset, origin);
}

int TFile::GetSize()
{
    return mData ? mData->GetSize() : 0;
}

int TFile::Tell()
{
    return mData ? mData->Tell() : -1;
}

int TFile::Read(void* buffer, int count)
{
    return mData ? mData->Read(buffer, count) : 0;
}

int TFile::Write(const void* buffer, int count)
{
    return mData ? mData->Write(buffer, count) : 0;
}

bool TFile::Eof()
{
    return mData ? mData->Eof() : true;
}

void TFile::Unget()
{
    if (mData) mData->Unget();
}

const uint8_t* TFile::GetBuffer()
{
    return mData ? mData->GetBuffer() : nullptr;
}

int TFile::WriteString(const str& text)
{
    return mData ? mData->Write(text.CStr(), text.ByteLength()) : 0;
}

void TFile::Attach(std::unique_ptr<TFileData> data)
{
    // Whatever data the handle held is destroyed here, which closes it.
    mData = std::move(data);
}

// ---- C-style functions ---------------------------------------------------------------------

TFile* FileOpen(const str& path, int mode)
{
    // On success the caller owns the heap handle and FileClose deletes it; a failed open frees it
    // and answers null.
    auto file = std::make_unique<TFile>();
    if (!file->Open(path, mode)) return nullptr;
    return file.release();
}

TFile* FileOpenChars(const char* path, int mode)
{
    return FileOpen(str(path), mode);
}

void FileClose(TFile* file)
{
    delete file;
}

void FileSeek(TFile* file, int offset, int origin)
{
    if (file) file->Seek(offset, origin);
}

int FileTell(TFile* file)
{
    return file ? file->Tell() : -1;
}

int FileRead(TFile* file, void* buffer, int count)
{
    return file ? file->Read(buffer, count) : 0;
}

int FileWrite(TFile* file, const void* buffer, int count)
{
    return file ? file->Write(buffer, count) : 0;
}

int FileEof(TFile* file)
{
    return !file || file->Eof() ? 1 : 0;
}

int FileGetc(TFile* file)
{
    // Eof is checked first, then one byte is read; it is returned as unsigned, so byte 0xFF never
    // reads as -1.
    if (!file || file->Eof()) return -1;
    uint8_t byte = 0;
    return file->Read(&byte, 1) == 1 ? byte : -1;
}

void FileUnget(TFile* file)
{
    if (file) file->Unget();
}

int FileError(TFile* file)
{
    // Only whether data is attached is reported; failed reads or writes on an open handle do not
    // show here.
    return !file || !file->IsOpen() ? 1 : 0;
}

bool WriteRealFileAtomically(const char* target, const void* bytes, size_t count)
{
    // A null or empty target, or null bytes with a non-zero count, fails before any file is made;
    // null bytes with count 0 write an empty file.
    if (!target || !*target || (!bytes && count > 0)) return false;
    // fetch_add hands every attempt in this process its own number, even across threads, and the
    // process id keeps numbers of other processes apart.
    static std::atomic<unsigned> gTemporaryCounter{0};
    std::string temporary;
    int descriptor = -1;
    // A name left behind by an earlier process of the same number is passed over.
    for (int attempt = 0; attempt < 1000 && descriptor < 0; ++attempt)
    {
        temporary = std::string(target) + "." + std::to_string(getpid()) + "-" +
                    std::to_string(gTemporaryCounter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
        // O_EXCL fails with EEXIST when the name exists, and the loop moves to the next number;
        // any other error ends the write at once. After 1000 taken names the write fails.
        descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) return false;
    }
    if (descriptor < 0) return false;
    const char* next = static_cast<const char*>(bytes);
    size_t left = count;
    bool written = true;
    while (written && left > 0)
    {
        const ssize_t done = write(descriptor, next, left);
        // An interrupted write is retried; partial writes advance the pointer until every byte is
        // out.
        if (done < 0 && errno == EINTR) continue;
        // A result of zero, or an error other than EINTR, ends the loop as a failure.
        written = done > 0;
        if (!written) break;
        next += done;
        left -= static_cast<size_t>(done);
    }
    // The sync comes before the rename so the new name never points at bytes still in memory.
    // close runs first in the next line, so the descriptor is closed even after a failed write or
    // sync.
    written = written && fsync(descriptor) == 0;
    written = close(descriptor) == 0 && written;
    // rename swaps the target in one step; on any failure the temporary is unlinked and the target
    // keeps its old bytes.
    if (written && std::rename(temporary.c_str(), target) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

bool WriteFileAtomically(const str& path, const void* bytes, int count)
{
    // No existence test: the target of a write may not exist yet.
    const str target = ResolvePath(path, false);
    const char first = target.IsEmpty() ? '\0' : target.CStr()[0];
    // Package entries ('@') and memory files ('&') cannot be written this way; only a disk target
    // goes on.
    if (first == '\0' || first == '@' || first == '&' || count < 0 || (!bytes && count > 0)) return false;
    CreateFoldersFor(target);
    return WriteRealFileAtomically(target.CStr(), bytes, static_cast<size_t>(count));
}

namespace
{

// The process number of an atomic write's temporary name "<base>.<process>-<n>.tmp" for the base,
// or 0 when the name is not one.
pid_t TemporaryWriter(const char* name, const std::string& base)
{
    // Matches "<base>." then digits, '-', digits and ".tmp" exactly, each digit run 1 to 10 long.
    // With base "save.xml", "save.xml.412-7.tmp" gives 412, while "save.xml.412.tmp" and
    // "save.xml.0-1.tmp" give 0.
    if (std::strncmp(name, base.c_str(), base.size()) != 0 || name[base.size()] != '.') return 0;
    const char* at = name + base.size() + 1;
    // Advances at past a run of digits and says whether the run had 1 to 10 of them.
    auto digits = [&at]()
    {
        const char* from = at;
        while (*at >= '0' && *at <= '9')
            ++at;
        return at > from && at - from <= 10;
    };
    const char* number = at;
    if (!digits() || *at != '-') return 0;
    const long long process = std::strtoll(number, nullptr, 10);
    ++at;
    // Numbers above INT_MAX are refused, so the cast to pid_t keeps the value.
    if (!digits() || std::strcmp(at, ".tmp") != 0 || process <= 0 || process > INT_MAX) return 0;
    return static_cast<pid_t>(process);
}

} // namespace

int RemoveInterruptedRealWrites(const char* target)
{
    if (!target || !*target) return 0;
    const std::string path(target);
    const size_t slash = path.rfind('/');
    // Splits the target into folder and file name: "a.sav" lists ".", "/a.sav" lists "/",
    // "d/a.sav" lists "d".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // A target ending in '/' names no file, so nothing is removed.
    if (base.empty()) return 0;
    DIR* listing = opendir(folder.c_str());
    if (!listing) return 0;
    // Names are collected first and removed after the listing is closed, so the folder does not
    // change while readdir walks it.
    std::vector<std::string> leftovers;
    while (const dirent* entry = readdir(listing))
    {
        // kill with signal 0 only probes: success, or any error but ESRCH, means the process may
        // still exist, and its file is kept.
        const pid_t writer = TemporaryWriter(entry->d_name, base);
        // A writer still running (this process too) may yet rename its file.
        if (writer == 0 || writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH) continue;
        leftovers.push_back(folder + "/" + entry->d_name);
    }
    closedir(listing);
    int removed = 0;
    for (const std::string& leftover : leftovers)
    {
        struct stat info;
        // lstat keeps links and non-regular entries out, so only a regular file is unlinked; a
        // failed unlink is neither logged nor counted.
        if (lstat(leftover.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || unlink(leftover.c_str()) != 0)
            continue;
        LogLine(str::Format("Removed %s, left by an interrupted write of %s", leftover.c_str(), target));
        ++removed;
    }
    return removed;
}

int RemoveInterruptedWrites(const str& path)
{
    const str target = ResolvePath(path, false);
    const char first = target.IsEmpty() ? '\0' : target.CStr()[0];
    // Package entries and memory files have no temporaries beside them, so they remove nothing.
    if (first == '\0' || first == '@' || first == '&') return 0;
    return RemoveInterruptedRealWrites(target.CStr());
}

bool ReadLimitedFile(const str& path, std::string& text, int limit, const char* what)
{
    text.clear();
    TFile file;
    if (!file.Open(path, kFileRead)) return false;
    // Measured before anything is read: a file past the limit is never held in memory.
    const int size = file.GetSize();
    if (size > limit)
    {
        LogLine(str::Format("%s %s holds %d bytes, more than %d; it is not read", what, path.CStr(), size,
                            limit));
        return false;
    }
    // std::max keeps a negative size from turning into a huge resize; an empty file gives empty
    // text and true.
    text.resize(static_cast<size_t>(std::max(size, 0)));
    // A short read clears the text, so the caller never sees part of a file.
    if (size > 0 && file.Read(text.data(), size) != size)
    {
        text.clear();
        return false;
    }
    return true;
}

bool FileExists(const str& path)
{
    // Existence is resolution with the check and nothing more; for an asset name a table entry is
    // enough.
    return !ResolvePath(path, true).IsEmpty();
}

bool FileExistsChars(const char* path)
{
    return FileExists(str(path));
}

} // namespace KV50
