#pragma once

#include "core/str.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace KV50
{

// Open modes of every file kind.
inline constexpr int kFileRead = 0;
inline constexpr int kFileWrite = 1;
inline constexpr int kFileAppend = 2;
inline constexpr int kFileReadUpdate = 3;

// Seek origins. Disk files treat any other value as kSeekStart; the in-memory kinds leave the
// position alone for any other value.
inline constexpr int kSeekCurrent = 0;
inline constexpr int kSeekStart = 1;
inline constexpr int kSeekEnd = 2;

// Where a seek lands in in-memory data of `size` bytes: origins kSeekCurrent, kSeekStart and
// kSeekEnd move the position, any other leaves it; before the start counts as the start and past the
// end as the end, so nothing is ever read or written outside the data. `pastEnd` (may be null) tells
// whether the target lay beyond the end.
int SeekInside(int position, int size, int offset, int origin, bool* pastEnd = nullptr);

// What a TFile reads from or writes to: a disk file, a registered memory block, a package entry
// or a growable string buffer.
class TFileData
{
public:
    TFileData() = default;
    TFileData(const TFileData&) = delete;
    TFileData& operator=(const TFileData&) = delete;
    virtual ~TFileData();

    virtual bool Open(const str& name, int mode) = 0;
    virtual void Close() = 0;
    // Steps back over the last byte read.
    virtual void Unget() = 0;
    virtual void Seek(int offset, int origin) = 0;
    virtual int GetSize() = 0;
    virtual int Tell() = 0;
    virtual int Read(void* buffer, int count) = 0;
    virtual int Write(const void* buffer, int count) = 0;
    virtual bool Eof() = 0;
    // The start of the data when the object holds it in one owned block; null otherwise.
    virtual const uint8_t* GetBuffer();
};

// A file on disk through a C stream.
class TDiskFileData : public TFileData
{
public:
    TDiskFileData() = default;
    ~TDiskFileData() override;

    // The name is a real path. Mode 1 "wb", 2 "ab", 3 "rb+", anything else "rb". Folders never open.
    bool Open(const str& name, int mode) override;
    void Close() override;
    void Unget() override;
    void Seek(int offset, int origin) override;
    int GetSize() override;
    int Tell() override;
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    bool Eof() override;

private:
    FILE* mStream = nullptr;
    int mLastByte = -1;
};

// The handle every file of the engine is reached through. Paths are virtual: plain names inside
// the assets folder, "user:", "common:", "desktop:", "::" + a real path, and "buffer:".
class TFile
{
public:
    TFile();
    ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    TFile(TFile&& other) noexcept;
    TFile& operator=(TFile&& other) noexcept;

    // Closes first. Mode 0 resolves with the existence check, the others without it and create
    // missing folders below the user or common folder. "buffer:" (exactly) opens a new string file.
    bool Open(const str& path, int mode);
    void Close();
    bool IsOpen() const { return mData != nullptr; }

    // On a closed handle: Seek and Unget do nothing, GetSize 0, Tell -1, Read and Write 0,
    // Eof true, GetBuffer null.
    void Seek(int offset, int origin);
    int GetSize();
    int Tell();
    int Read(void* buffer, int count);
    int Write(const void* buffer, int count);
    bool Eof();
    void Unget();
    const uint8_t* GetBuffer();
    // The text's bytes, no terminator.
    int WriteString(const str& text);

    // Attaches already opened data (closing what the handle held).
    void Attach(std::unique_ptr<TFileData> data);

private:
    std::unique_ptr<TFileData> mData;
};

// Makes sure the file-table and excluded-name mutexes exist.
void EnsureFileMutexes();

// C-style access for libraries that take stream callbacks. A null handle reads as a closed one.
TFile* FileOpen(const str& path, int mode);
TFile* FileOpenChars(const char* path, int mode);
void FileClose(TFile* file);
void FileSeek(TFile* file, int offset, int origin);
int FileTell(TFile* file);
int FileRead(TFile* file, void* buffer, int count);
int FileWrite(TFile* file, const void* buffer, int count);
// 1 at the end of the data (or on a closed handle), else 0.
int FileEof(TFile* file);
// The next byte 0..255, or -1 at the end or when nothing could be read.
int FileGetc(TFile* file);
void FileUnget(TFile* file);
// 1 when the handle has no open data.
int FileError(TFile* file);
// Replaces a disk file's bytes so that it always holds either its old or its new contents: the bytes
// go to a temporary file beside it whose name no other write uses ("<target>.<process>-<n>.tmp",
// created exclusively), are flushed to the disk and renamed over the target; so two writers, in this
// process or another, never write into one temporary file, and a reader sees one whole version.
// Folders below the user or common folder are created as for writing. False, with the temporary
// file removed and the target untouched, when the path names no disk file or anything fails.
bool WriteFileAtomically(const str& path, const void* bytes, int count);
// The same for a real path.
bool WriteRealFileAtomically(const char* target, const void* bytes, size_t count);
// Removes what interrupted atomic writes of the target left beside it: files named as above
// ("<target>.<process>-<n>.tmp") whose process no longer runs; each removal is logged. Nothing else is
// touched: other names, a live writer's file, other targets' files. Answers how many were removed.
int RemoveInterruptedWrites(const str& path);
// The same for a real path.
int RemoveInterruptedRealWrites(const char* target);

// The largest saved-game text that is read (a preference value, "user:save.xml", a cheat file, a
// saved game to import): 4 MiB, far above any real save. A larger one is refused before it is read
// whole, with a log line; writers refuse to store one, so a save never becomes unreadable.
inline constexpr int kMaxSavedTextBytes = 4 << 20;
// The whole file of the path into `text` when it holds at most `limit` bytes. False when it does not
// open (no log line) or cannot be read, and when it is larger: that is refused before a byte of it is
// read, with the line "<what> <path> holds <n> bytes, more than <limit>; it is not read".
bool ReadLimitedFile(const str& path, std::string& text, int limit, const char* what);
// Whether the path resolves with the existence check: asset names in the table, "user:",
// "common:" and "desktop:" files that exist and are not read-only, "::" paths that exist.
bool FileExists(const str& path);
bool FileExistsChars(const char* path);

} // namespace KV50
