// Files that live in memory: registered memory blocks and "buffer:" string files; and the
// package files read at any offset.

#include "core/file.h"
#include "core/file_map.h"
#include "core/file_table.h"
#include "core/memory_file.h"
#include "core/string_file.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace KV50;
using KV50::Test::TTempTree;

namespace
{

// Each test gets its own TTempTree, hooked into the file layer in SetUp before the test body opens
// anything.
class MemoryFileTest : public testing::Test
{
protected:
    void SetUp() override { tree.UseForFileLayer(); }

    TTempTree tree;
};

// Ten digits plus the string's terminating zero; every use passes a length of 10 or less, so the
// zero is never part of a file.
const char kBlock[] = "0123456789";

// ---- Memory files --------------------------------------------------------------------------

TEST_F(MemoryFileTest, RegisteredNameOpensInAnyCaseAndUnregistersInAnyCase)
{
    // The name is registered in mixed case, but the table holds it under the lower-cased key,
    // mapped to the name MemoryFileName(kBlock, 10) builds.
    RegisterMemoryFile("Title.PNG", kBlock, 10);
    EXPECT_EQ(FileTableLookup("title.png"), MemoryFileName(kBlock, 10));
    // Every spelling, and the same name under an assets/ prefix, reaches the one registration.
    for (const char* name : {"title.png", "TITLE.png", "Title.PNG", "assets/title.png"})
    {
        SCOPED_TRACE(name);
        TFile file;
        ASSERT_TRUE(file.Open(name, kFileRead));
        char buffer[10];
        EXPECT_EQ(file.Read(buffer, 10), 10);
        EXPECT_EQ(std::memcmp(buffer, kBlock, 10), 0);
    }
    // Memory files are read-only.
    TFile file;
    EXPECT_FALSE(file.Open("title.png", kFileWrite));
    EXPECT_FALSE(file.Open("title.png", kFileReadUpdate));

    // Registering again replaces the block; unregistering works under any spelling.
    RegisterMemoryFile("TITLE.png", kBlock + 5, 5);
    ASSERT_TRUE(file.Open("title.png", kFileRead));
    EXPECT_EQ(file.GetSize(), 5);
    // A null block with size 0 removes the name under any spelling. A negative size is refused
    // outright, so bad.png never exists.
    RegisterMemoryFile("tItLe.PnG", nullptr, 0);
    EXPECT_FALSE(FileExists("title.png"));
    RegisterMemoryFile("bad.png", kBlock, -1);
    EXPECT_FALSE(FileExists("bad.png"));
}

TEST_F(MemoryFileTest, NamesCarryTheWholeAddress)
{
    // Heap blocks lie above 4 GiB here: a 32-bit parse would open the wrong address.
    auto block = std::make_unique<char[]>(4);
    std::memcpy(block.get(), "heap", 4);
    const str name = MemoryFileName(block.get(), 4);
    // The first character is skipped and the rest is parsed in base 10 up to the comma; it must
    // equal the full 64-bit pointer value.
    EXPECT_EQ(std::strtoull(name.CStr() + 1, nullptr, 10), reinterpret_cast<uintptr_t>(block.get()));
    TMemoryFile file;
    ASSERT_TRUE(file.Open(name, kFileRead));
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), 4);
    EXPECT_EQ(std::memcmp(buffer, "heap", 4), 0);
}

TEST_F(MemoryFileTest, MalformedMemoryNamesFail)
{
    const str good = MemoryFileName(kBlock, 10);
    // The good name cut at the comma: a real address with no size.
    const std::string address = std::string(good.CStr()).substr(0, std::string(good.CStr()).find(','));
    // These fail in turn: nothing after the sign, address 0, no size, letters, a negative address,
    // a negative size, a size beyond int and an address beyond 64 bits.
    for (const std::string& name :
         {std::string("&"), std::string("&0,5"), address, std::string("&abc,3"), std::string("&-5,3"),
          address + ",-1", address + ",99999999999", std::string("&99999999999999999999999,1")})
    {
        SCOPED_TRACE(name);
        TMemoryFile file;
        EXPECT_FALSE(file.Open(name.c_str(), kFileRead));
        char byte;
        EXPECT_EQ(file.Read(&byte, 1), 0);
    }
}

TEST_F(MemoryFileTest, MemoryFilePositionStaysInsideTheBlock)
{
    TMemoryFile file;
    ASSERT_TRUE(file.Open(MemoryFileName(kBlock, 10), kFileRead));
    char buffer[16] = {};
    struct Case
    {
        int offset;
        int origin;
        int position;
    };
    // Positions clamp to 0..10: -9 from 4 stops at 0, and 5 from 9 stops at 10. Origin 7 is no
    // seek origin, so that seek leaves 4.
    const Case seeks[] = {{4, kSeekStart, 4},    {3, 7, 4},
                          {-9, kSeekCurrent, 0}, {-1, kSeekEnd, 9},
                          {5, kSeekCurrent, 10}, {-20, kSeekStart, 0},
                          {20, kSeekEnd, 10}};
    for (const Case& c : seeks)
    {
        file.Seek(c.offset, c.origin);
        EXPECT_EQ(file.Tell(), c.position) << c.offset << " from " << c.origin;
    }
    // At the end a read gives nothing and the end test holds.
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.Read(buffer, 4), 0);
    file.Seek(0, kSeekStart);
    // Unget at position 0 stays at 0, and the seek back has already cleared the end flag.
    file.Unget();
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_FALSE(file.Eof());
    // Asking for 16 of 10 bytes is a short read: it returns 10 and sets the end flag.
    EXPECT_EQ(file.Read(buffer, 16), 10);
    EXPECT_TRUE(file.Eof());
    file.Unget();
    EXPECT_EQ(file.Tell(), 9);
    // Memory files take no writes and hand out no buffer.
    EXPECT_EQ(file.Write("x", 1), 0);
    EXPECT_EQ(file.GetBuffer(), nullptr);
    file.Close();
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.Read(buffer, 1), 0);
}

// ---- String files --------------------------------------------------------------------------

TEST(StringFileTest, OverwritingTheMiddleKeepsTheSize)
{
    TFile file;
    ASSERT_TRUE(file.Open("buffer:", kFileWrite));
    EXPECT_EQ(file.Write("abcdefghij", 10), 10);
    file.Seek(4, kSeekStart);
    // Writing inside the data overwrites rather than inserts: bytes 4 to 6 change, the size stays
    // 10 and the position moves to 4 + 3 = 7.
    EXPECT_EQ(file.Write("XYZ", 3), 3);
    EXPECT_EQ(file.GetSize(), 10);
    EXPECT_EQ(file.Tell(), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetBuffer()), 10), "abcdXYZhij");
}

TEST(StringFileTest, GrowsAcrossManyWritesWithoutLosingBytes)
{
    TFile file;
    ASSERT_TRUE(file.Open("buffer:", kFileRead)); // writes are accepted in every mode
    std::string expected;
    // 2000 chunks, every seventh 300 bytes longer, so the buffer must grow many times while the
    // earlier bytes stay intact.
    for (int i = 0; i < 2000; ++i)
    {
        const std::string chunk = std::to_string(i) + (i % 7 == 0 ? std::string(300, 'x') : ",");
        // WriteString returns the byte count without the terminating zero.
        ASSERT_EQ(file.WriteString(chunk.c_str()), static_cast<int>(chunk.size()));
        expected += chunk;
    }
    ASSERT_EQ(file.GetSize(), static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetBuffer()), expected.size()), expected);
}

TEST(StringFileTest, EndIsReportedOnlyAfterAShortRead)
{
    TStringFileData data;
    EXPECT_TRUE(data.Eof()); // new and closed files are at their end
    ASSERT_TRUE(data.Open(str(), kFileWrite));
    EXPECT_FALSE(data.Eof());
    data.Write("12345", 5);
    EXPECT_FALSE(data.Eof());
    data.Seek(0, kSeekStart);
    char buffer[8] = {};
    // A read that exactly reaches the end returns 5 and leaves the flag clear; only the next read,
    // which comes up short, sets it.
    EXPECT_EQ(data.Read(buffer, 5), 5);
    EXPECT_FALSE(data.Eof());
    EXPECT_EQ(data.Read(buffer, 1), 0);
    EXPECT_TRUE(data.Eof());
    data.Seek(10, kSeekStart); // beyond the size: clamped, the flag stays
    EXPECT_EQ(data.Tell(), 5);
    EXPECT_TRUE(data.Eof());
    // Unget from 5 to 4 moves back inside the data and clears the flag.
    data.Unget();
    EXPECT_EQ(data.Tell(), 4);
    EXPECT_FALSE(data.Eof());

    // Before the start is the start, for reading and for writing.
    data.Seek(-3, kSeekStart);
    EXPECT_EQ(data.Tell(), 0);
    data.Unget();
    EXPECT_EQ(data.Tell(), 0);
    // Writing at 0 overwrites the first two bytes of 12345, giving ab345.
    EXPECT_EQ(data.Write("ab", 2), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.GetBuffer()), 5), "ab345");

    data.Close();
    // Close frees the buffer: no pointer, size 0, and the closed file counts as at its end.
    EXPECT_EQ(data.GetBuffer(), nullptr);
    EXPECT_EQ(data.GetSize(), 0);
    EXPECT_TRUE(data.Eof());
}

// ---- Package files -------------------------------------------------------------------------

std::string ReadAt(const TFileMapData& data, uint64_t offset, size_t count)
{
    // Sized to count first, then cut to what ReadAt reports, so a refused read gives an empty
    // string and a short one a shorter string.
    std::string bytes(count, '\0');
    bytes.resize(data.ReadAt(offset, bytes.data(), count));
    return bytes;
}

TEST(FileMapTest, HandlerOpensAndCopiesShareTheFile)
{
    TTempTree tree;
    const std::string path = tree.Write("map.bin", "mapped bytes");
    TFileMapHandler handler;
    EXPECT_FALSE(handler.IsOpen());
    // The handler takes the path with its "::" prefix and gives it back unchanged from GetPath,
    // even after Close.
    ASSERT_TRUE(handler.Open(("::" + path).c_str()));
    EXPECT_STREQ(handler.GetPath().CStr(), ("::" + path).c_str());
    ASSERT_EQ(handler.GetSize(), 12u);
    EXPECT_EQ(ReadAt(*handler.GetData(), 0, 12), "mapped bytes");
    EXPECT_EQ(ReadAt(*handler.GetData(), 7, 5), "bytes");

    TFileMapHandler copy = handler;
    // Copies share one TFileMapData instead of opening the file again.
    EXPECT_EQ(copy.GetData(), handler.GetData());

    // A reader that holds the data keeps the file after the handler lets go.
    std::shared_ptr<TFileMapData> reader = handler.GetData();
    handler.Close();
    EXPECT_FALSE(handler.IsOpen());
    EXPECT_STREQ(handler.GetPath().CStr(), ("::" + path).c_str());
    copy.Close();
    ASSERT_TRUE(reader->IsOpen());
    EXPECT_EQ(ReadAt(*reader, 0, 6), "mapped");
}

TEST(FileMapTest, ReadsOutsideTheFileAsOpenedOrAfterAChangeGiveNothing)
{
    TTempTree tree;
    const std::string path = tree.Write("map.bin", "0123456789");
    TFileMapData data;
    ASSERT_TRUE(data.Open(path.c_str()));
    // A read that would cross the end gives nothing at all, not the two bytes that exist. So do an
    // offset past the end and an offset whose sum with the count overflows.
    EXPECT_EQ(ReadAt(data, 8, 3), "");
    EXPECT_EQ(ReadAt(data, 11, 0), "");
    EXPECT_EQ(ReadAt(data, UINT64_MAX, 1), "");
    EXPECT_EQ(ReadAt(data, 8, 2), "89");
    EXPECT_TRUE(data.IsUnchanged());

    // Rewriting the file at a smaller size counts as a change, and from then on every read is
    // refused, even inside the new size.
    tree.Write("map.bin", "01234");
    EXPECT_FALSE(data.IsUnchanged());
    EXPECT_EQ(ReadAt(data, 0, 2), "");
}

TEST(FileMapTest, MissingEmptyOrFolderPathsDoNotOpen)
{
    TTempTree tree;
    tree.Write("empty.bin", "");
    tree.MakeFolder("folder");
    // A missing file, an empty file, a folder and an empty path all fail to open and leave size 0.
    for (const std::string& path :
         {tree.Path("missing.bin"), tree.Path("empty.bin"), tree.Path("folder"), std::string()})
    {
        SCOPED_TRACE(path);
        TFileMapData data;
        EXPECT_FALSE(data.Open(path.c_str()));
        EXPECT_FALSE(data.IsOpen());
        EXPECT_EQ(data.GetSize(), 0u);
        EXPECT_EQ(ReadAt(data, 0, 1), "");
    }
}

TEST(FileMapTest, ReopeningDataDropsTheOldFile)
{
    TTempTree tree;
    tree.Write("a.bin", "aaaa");
    tree.Write("b.bin", "bb");
    TFileMapData data;
    ASSERT_TRUE(data.Open(tree.Path("a.bin").c_str()));
    ASSERT_TRUE(data.Open(tree.Path("b.bin").c_str()));
    EXPECT_EQ(data.GetSize(), 2u);
    EXPECT_EQ(ReadAt(data, 0, 2), "bb");
    // A failed reopen leaves the data closed instead of keeping b.bin.
    EXPECT_FALSE(data.Open(tree.Path("missing").c_str()));
    EXPECT_FALSE(data.IsOpen());
}

} // namespace
