// Packages: mounting order and precedence, reading entries from the package file, re-mounting,
// and packages that are truncated, cut while mounted or lie about their entries.

#include "core/file.h"
#include "core/file_table.h"
#include "core/log.h"
#include "core/memory_file.h"
#include "core/package.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using namespace KV50;
using KV50::Test::TTempTree;

namespace
{

// Reads a whole file through TFile. It returns "<closed>" when the file will not open, so a failed
// open is told apart from an empty file, and std::max turns a negative Read result into an empty
// string.
std::string ReadAll(const str& path)
{
    TFile file;
    if (!file.Open(path, kFileRead)) return "<closed>";
    std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
    bytes.resize(static_cast<size_t>(std::max(0, file.Read(bytes.data(), static_cast<int>(bytes.size())))));
    return bytes;
}

// A hostile input kept under tests/data.
std::string TestData(const std::string& relative)
{
    // Reads the file under KV_TEST_DATA_DIR in binary mode; a missing file gives an empty string,
    // which callers assert against.
    std::ifstream in(std::string(KV_TEST_DATA_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// File table keys are copied to std::string so they compare with the sorted vector literals the
// tests expect.
std::vector<std::string> Keys()
{
    std::vector<std::string> keys;
    for (const str& key : FileTableKeys())
        keys.push_back(key.CStr());
    return keys;
}

// Hand-made package bytes, for tables no writer would produce.
class RawPackage
{
public:
    RawPackage& Bytes(const std::string& text)
    {
        mBytes += text;
        return *this;
    }
    // Writes the low 32 bits little-endian, lowest byte first, so -1 becomes four 0xFF bytes and
    // -3 its two's complement.
    RawPackage& Int(int64_t value)
    {
        const uint32_t bits = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            mBytes += static_cast<char>((bits >> shift) & 0xFF);
        return *this;
    }
    // One length byte, then the name, then offset and size as 32-bit values: 1 + length + 8 bytes
    // per entry, so "ok" takes 11.
    RawPackage& Entry(const std::string& name, int64_t offset, int64_t size)
    {
        mBytes += static_cast<char>(name.size());
        mBytes += name;
        return Int(offset).Int(size);
    }
    const std::string& Get() const { return mBytes; }

private:
    std::string mBytes;
};

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    // Searching again from at + 1 also counts overlapping matches.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class PackageTest : public testing::Test
{
protected:
    // Points the file layer at the temporary tree and sends the log into its log folder; TearDown
    // clears the log path again.
    void SetUp() override
    {
        tree.UseForFileLayer();
        SetLogPath(tree.MakeFolder("log").c_str());
    }
    void TearDown() override { SetLogPath(nullptr); }

    std::string Log() const { return tree.Read("log/logfile.txt"); }

    TTempTree tree;
};

// ---- Mounting ------------------------------------------------------------------------------

TEST_F(PackageTest, LaterPackagesAndLooseFilesOverride)
{
    tree.WritePackage("assets/a.qwp",
                      {{"images/logo.png", "A"}, {"only_a.txt", "a"}, {"title.png", "packed"}});
    tree.WritePackage("assets/b.qwp", {{"Images/Logo.PNG", "B"}, {"Images/Shared.PNG", "b"}});
    tree.WritePackage("assets/data.qwp.old", {{"old.txt", "old"}});
    tree.WritePackage("assets/c.QWP", {{"only_c.txt", "c"}});
    tree.Write("assets/title.png", "loose");
    // Outcomes checked below: b.qwp's entry wins over a.qwp's for the same name in other case,
    // data.qwp.old is mounted, c.QWP is not, and the loose title.png wins over the packed one.
    MountAssetRoots();

    struct Case
    {
        const char* path;
        const char* content;
    };
    const Case cases[] = {
        {"images/logo.png", "B"}, {"only_a.txt", "a"},    {"IMAGES/shared.png", "b"},
        {"old.txt", "old"},       {"title.png", "loose"}, {"only_c.txt", "<closed>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ReadAll(c.path), c.content);
    }

    // Mounting again reuses each package's slot.
    const int slots = GetPackageSlotCount();
    MountAssetRoots();
    EXPECT_EQ(GetPackageSlotCount(), slots);
    EXPECT_EQ(ReadAll("images/logo.png"), "B");
}

TEST_F(PackageTest, EntryTargetsNameSlotOffsetAndSize)
{
    const std::string path =
        tree.WritePackage("assets/p.qwp", {{"first.txt", "12345"}, {"second.txt", "abc"}});
    MountAssetRoots();
    // Entries map to "@slot:offset,size" targets. The slot names the package as "::" plus its
    // path, and the offset counts from the start of the package file, where the three bytes are
    // abc.
    const str target = FileTableLookup("second.txt");
    int slot = -1;
    long offset = -1, size = -1;
    ASSERT_EQ(std::sscanf(target.CStr(), "@%d:%ld,%ld", &slot, &offset, &size), 3);
    EXPECT_EQ(GetPackagePath(slot), str(("::" + path).c_str()));
    EXPECT_EQ(target, PackageEntryName(slot, offset, size));
    EXPECT_EQ(size, 3);
    EXPECT_EQ(tree.Read("assets/p.qwp").substr(static_cast<size_t>(offset), 3), "abc");
}

TEST_F(PackageTest, SubfolderPackagesOpenFromTheirOwnFolder)
{
    const std::string path = tree.WritePackage("assets/levels/pack.qwp", {{"levels/l1.xml", "<level/>"}});
    MountAssetRoots();
    EXPECT_EQ(ReadAll("levels/l1.xml"), "<level/>");
    // The package file itself is also reachable as a loose file under its folder.
    EXPECT_EQ(ReadAll("levels/pack.qwp"), tree.Read("assets/levels/pack.qwp"));
    bool found = false;
    for (int slot = 0; slot < GetPackageSlotCount(); ++slot)
        found = found || GetPackagePath(slot) == str(("::" + path).c_str());
    EXPECT_TRUE(found);
}

TEST_F(PackageTest, PackagesInDataFoldersAreNotMounted)
{
    tree.Write("assets/scripts/main.lua", "game");
    tree.WritePackage("user/mod.qwp", {{"scripts/main.lua", "user mod"}, {"extra.lua", "x"}});
    tree.WritePackage("common/mods/mod.qwp", {{"scripts/main.lua", "common mod"}});
    // Packages under user/ and common/mods are left out: the slot count stays the same, the loose
    // script wins and extra.lua never appears, while user:mod.qwp still resolves as a plain file.
    const int slots = GetPackageSlotCount();
    MountAssetRoots();
    EXPECT_EQ(ReadAll("scripts/main.lua"), "game");
    EXPECT_FALSE(FileExists("extra.lua"));
    EXPECT_TRUE(FileExists("user:mod.qwp"));
    EXPECT_EQ(GetPackageSlotCount(), slots);

    // A folder added at run time inside the user folder mounts nothing either.
    ListAssetFiles(tree.Path("user").c_str(), "");
    EXPECT_EQ(GetPackageSlotCount(), slots);
}

TEST_F(PackageTest, EntryNamesAreLowerCasedAndEndAtAZeroByte)
{
    // Entry offset 0, size 4 covers the magic itself, so dir/name.txt reads QWPK. The second
    // name's length byte counts nine bytes, but the name stops at the zero, leaving "cut" with the
    // first two bytes.
    tree.Write("assets/n.qwp", RawPackage()
                                   .Bytes("QWPK")
                                   .Int(2)
                                   .Entry("Dir/Name.TXT", 0, 4)
                                   .Entry(std::string("cut\0after", 9), 0, 2)
                                   .Get());
    MountAssetRoots();
    EXPECT_EQ(ReadAll("dir/name.txt"), "QWPK");
    EXPECT_EQ(ReadAll("cut"), "QW");
}

TEST_F(PackageTest, EntriesThatReadAsPrefixesRealPathsOrMemoryFilesAreSkipped)
{
    const std::string bytes = TestData("packages/reserved_names.qwp");
    ASSERT_FALSE(bytes.empty());
    tree.Write("assets/reserved_names.qwp", bytes);
    tree.Write("assets/scripts/main.lua", "loose script");
    MountAssetRoots();

    // Only the valid entry, the package file and the loose script become keys; every
    // reserved-looking entry name is kept out of the table.
    EXPECT_EQ(Keys(), (std::vector<std::string>{"ok.txt", "reserved_names.qwp", "scripts/main.lua"}));
    EXPECT_EQ(ReadAll("ok.txt"), "fine");
    const std::string log = Log();
    for (const char* name :
         {"user:save.txt", "USER:PrefsDB.dat", "common:shared.dat", "desktop:note.txt", "::/etc/hostname",
          "buffer:", "assets/scripts/main.lua", "Assets\\title.png", "&4096,4", "@0:0,4"})
    {
        // Each skipped name gets its own log line, naming the package and saying what the name
        // reads as.
        EXPECT_NE(log.find(std::string("reserved_names.qwp: entry \"") + name + "\" skipped (it reads as"),
                  std::string::npos)
            << name << "\n"
            << log;
    }

    // The names reach what they stand for, not the package.
    TFile save;
    // The skipped names go where their prefixes point: user: writes into the user folder, and the
    // assets/ path reads the loose file.
    ASSERT_TRUE(save.Open("user:save.txt", kFileWrite));
    EXPECT_EQ(save.WriteString("saved"), 5);
    save.Close();
    EXPECT_EQ(tree.Read("user/save.txt"), "saved");
    EXPECT_EQ(ResolvePath("user:prefsdb.dat", false), str(tree.Path("user/prefsdb.dat").c_str()));
    EXPECT_EQ(ReadAll("assets/scripts/main.lua"), "loose script");
}

// ---- Reading entries -----------------------------------------------------------------------

TEST_F(PackageTest, EntryReadsStayInsideTheEntry)
{
    tree.WritePackage("assets/p.qwp",
                      {{"before.bin", "<<<<"}, {"ten.bin", "0123456789"}, {"after.bin", ">>>>"}});
    MountAssetRoots();
    TFile file;
    char buffer[32] = {};

    // Reading past the entry stops at its own 10 bytes and never runs into the neighbouring
    // entries' bytes in the package.
    ASSERT_TRUE(file.Open("ten.bin", kFileRead));
    EXPECT_EQ(file.GetSize(), 10);
    EXPECT_EQ(file.Read(buffer, 16), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_TRUE(file.Eof());

    ASSERT_TRUE(file.Open("ten.bin", kFileRead));
    EXPECT_EQ(file.Read(buffer, 10), 10);
    EXPECT_FALSE(file.Eof()); // only a short read sets the end flag
    EXPECT_EQ(file.Read(buffer, 1), 0);
    EXPECT_TRUE(file.Eof());

    struct Case
    {
        int offset;
        int origin;
        int position;
    };
    // Positions clamp to 0..10 inside the entry; origin 3 is no seek origin, so that seek leaves 3
    // unchanged.
    const Case seeks[] = {{0, kSeekEnd, 10},      {-5, kSeekStart, 0}, {3, kSeekCurrent, 3}, {7, 3, 3},
                          {-20, kSeekCurrent, 0}, {-4, kSeekEnd, 6},   {50, kSeekStart, 10}};
    for (const Case& c : seeks)
    {
        file.Seek(c.offset, c.origin);
        EXPECT_EQ(file.Tell(), c.position) << c.offset << " from " << c.origin;
    }
    file.Seek(0, kSeekStart);
    file.Unget();
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(file.Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "01");
    // Unget after reading 01 steps back one byte, so the next character is 1 again.
    file.Unget();
    EXPECT_EQ(FileGetc(&file), '1');

    file.Seek(0, kSeekEnd);
    EXPECT_EQ(file.Read(buffer, 4), 0);
    EXPECT_TRUE(file.Eof());
    file.Seek(99, kSeekStart); // past the end: the flag stays
    EXPECT_TRUE(file.Eof());
    file.Seek(2, 3); // any position inside clears it
    EXPECT_FALSE(file.Eof());

    // Package entries take no writes and expose no buffer.
    EXPECT_EQ(file.Write("x", 1), 0);
    EXPECT_EQ(file.GetBuffer(), nullptr);
}

TEST_F(PackageTest, MalformedEntryNamesDoNotOpen)
{
    tree.WritePackage("assets/p.qwp", {{"a.txt", "abc"}});
    MountAssetRoots();
    const str target = FileTableLookup("a.txt");
    int slot = -1;
    // The real slot number is taken so the malformed names below differ from a good target only in
    // the part under test.
    ASSERT_EQ(std::sscanf(target.CStr(), "@%d:", &slot), 1);
    const std::string s = std::to_string(slot);
    // These are rejected in turn: no colon, no size, a negative offset, a negative size, a size
    // past the package, offset plus size past 32 bits, a negative slot, a slot far out of range
    // and a non-number.
    for (const std::string& name : {"@" + s, "@" + s + ":0", "@" + s + ":-1,3", "@" + s + ":0,-3",
                                    "@" + s + ":0,99999", "@" + s + ":2147483647,2147483647",
                                    std::string("@-1:0,1"), std::string("@99999:0,1"), std::string("@x:0,1")})
    {
        SCOPED_TRACE(name);
        TFlatFileMap entry;
        EXPECT_FALSE(entry.Open(name.c_str(), kFileRead));
        char byte;
        EXPECT_EQ(entry.Read(&byte, 1), 0);
    }
    TFlatFileMap entry;
    // The unaltered target does open, so each failure above comes from its name alone.
    EXPECT_TRUE(entry.Open(target, kFileRead));
}

// ---- Re-mounting ---------------------------------------------------------------------------

TEST_F(PackageTest, RemountingKeepsOpenEntriesReadable)
{
    const std::string path = tree.WritePackage("assets/p.qwp", {{"a.txt", "first version"}});
    MountAssetRoots();
    TFile file;
    ASSERT_TRUE(file.Open("a.txt", kFileRead));
    char buffer[32] = {};
    ASSERT_EQ(file.Read(buffer, 6), 6);

    // The package is replaced on disk (a new file under the same name) and mounted again.
    tree.WritePackage("assets/p.qwp.next", {{"a.txt", "second"}});
    // rename puts a new file under the old path while the entry opened above is still reading.
    ASSERT_EQ(std::rename((path + ".next").c_str(), path.c_str()), 0);
    const int slots = GetPackageSlotCount();
    // Re-mounting that path takes over the package's old slot instead of adding one.
    ASSERT_TRUE(OpenPackage(("::" + path).c_str()));
    EXPECT_EQ(GetPackageSlotCount(), slots);

    // The open entry goes on reading the old file, the 7 remaining bytes of "first version", while
    // a fresh open reads the new one.
    EXPECT_EQ(file.Read(buffer + 6, 32), 7);
    EXPECT_EQ(std::string(buffer, 13), "first version");
    EXPECT_EQ(ReadAll("a.txt"), "second");
}

TEST_F(PackageTest, APackageCutOrRewrittenInPlaceGivesReadErrorsNotASignal)
{
    const std::string big(100000, 'b');
    const std::string path = tree.WritePackage("assets/p.qwp", {{"big.bin", big}, {"small.txt", "small"}});
    const std::string whole = tree.Read("assets/p.qwp");
    MountAssetRoots();
    TFile reading;
    ASSERT_TRUE(reading.Open("big.bin", kFileRead));
    std::string buffer(big.size(), '\0');
    ASSERT_EQ(reading.Read(buffer.data(), 10), 10);

    // Cut in place (the same file, shorter): a mapped package dies of SIGBUS at the next access.
    tree.Write("assets/p.qwp", whole.substr(0, 40000));
    // The read stops short instead of failing hard, and the bytes that did arrive match big.bin
    // from offset 10.
    const int read = reading.Read(buffer.data(), 99990);
    EXPECT_LT(read, 99990);
    EXPECT_EQ(buffer.substr(0, static_cast<size_t>(read)), big.substr(10, static_cast<size_t>(read)));
    EXPECT_TRUE(reading.Eof());
    EXPECT_EQ(reading.Read(buffer.data(), 1), 0);
    // small.txt's data follows big.bin's 100000 bytes, wholly past the 40000-byte cut, so it no
    // longer opens.
    EXPECT_EQ(ReadAll("small.txt"), "<closed>");
    EXPECT_EQ(CountOf(Log(), "error reading @"), 2) << Log();

    // Rewritten in place at its old size: the table no longer vouches for the bytes.
    tree.Write("assets/p.qwp", whole);
    // The file gets back its old bytes and size. UTIME_OMIT leaves the access time alone while the
    // modification time is set to a fixed value, and small.txt still does not open.
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(ReadAll("small.txt"), "<closed>");

    // Mounted again, it reads as it is now.
    ASSERT_TRUE(OpenPackage(("::" + path).c_str()));
    EXPECT_EQ(ReadAll("small.txt"), "small");
    EXPECT_EQ(ReadAll("big.bin"), big);
}

TEST_F(PackageTest, PackageGoneAtRemountLeavesItsEntriesUnreadable)
{
    const std::string path = tree.WritePackage("assets/gone.qwp", {{"g.txt", "gone"}});
    MountAssetRoots();
    ASSERT_EQ(ReadAll("g.txt"), "gone");
    const str target = FileTableLookup("g.txt");
    tree.Remove("assets/gone.qwp");
    // With the package gone, re-mounting fails. Its entries stay in the table, but reading one
    // logs an error that names the target.
    EXPECT_FALSE(OpenPackage(("::" + path).c_str()));

    EXPECT_TRUE(FileExists("g.txt"));
    EXPECT_EQ(ReadAll("g.txt"), "<closed>");
    EXPECT_NE(Log().find(std::string("error reading ") + target.CStr() + " from flat file"),
              std::string::npos);
}

TEST_F(PackageTest, APackageWithoutARealFileKeepsItsEntriesButLogs)
{
    // Read through a memory file: the table reads, but there is no real file to read entries from.
    static const std::string bytes = RawPackage().Bytes("QWPK").Int(1).Entry("m.txt", 0, 4).Get();
    // bytes is static, so the registered block stays valid after the test returns, since the
    // memory file name refers to its address.
    RegisterMemoryFile("mem.qwp", bytes.data(), static_cast<int>(bytes.size()));
    // The table reads through the memory file, so mounting succeeds, but opening it as a flat file
    // fails and is logged.
    EXPECT_TRUE(OpenPackage("mem.qwp"));
    EXPECT_NE(Log().find("Failed to open flat file mem.qwp"), std::string::npos);
    EXPECT_TRUE(FileExists("m.txt"));
    EXPECT_EQ(ReadAll("m.txt"), "<closed>");
    // The one failed read of m.txt gives exactly one " from flat file" line.
    EXPECT_EQ(CountOf(Log(), " from flat file"), 1);
}

// ---- Broken packages -----------------------------------------------------------------------

struct BrokenCase
{
    const char* what;
    std::string bytes;
    std::vector<std::string> keys; // besides the package file itself
    int skipped;                   // entries logged as skipped
    bool cutShort;                 // the table ended at a short read
};

// Lets gtest print a case by its description instead of its raw bytes.
void PrintTo(const BrokenCase& c, std::ostream* os)
{
    *os << c.what;
}

class BrokenPackageTest : public PackageTest, public testing::WithParamInterface<BrokenCase>
{
};

TEST_P(BrokenPackageTest, MountsWhatIsValidAndLogsTheRest)
{
    const BrokenCase& c = GetParam();
    tree.Write("assets/broken.qwp", c.bytes);
    MountAssetRoots();

    // The package file itself is always a key, so it joins the case's list before sorting.
    std::vector<std::string> expected = {"broken.qwp"};
    expected.insert(expected.end(), c.keys.begin(), c.keys.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Keys(), expected);
    // Every entry that mounted reads exactly its own bytes from inside the file.
    for (const std::string& key : c.keys)
    {
        SCOPED_TRACE(key);
        int slot = -1;
        long offset = -1, size = -1;
        // Each mounted target is parsed back, and its expected bytes are cut from the package
        // bytes at that offset and size, so an entry may point into the table itself.
        ASSERT_EQ(std::sscanf(FileTableLookup(key.c_str()).CStr(), "@%d:%ld,%ld", &slot, &offset, &size), 3);
        EXPECT_EQ(ReadAll(key.c_str()),
                  c.bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(size)));
    }
    // One line for each entry left out, naming the package and the entry.
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "broken.qwp: entry \""), c.skipped) << log;
    EXPECT_EQ(CountOf(log, "cut short"), c.cutShort ? 1 : 0) << log;
    // Where the case has an entry called bad, the skip line must name it.
    if (c.skipped > 0 && c.bytes.find("bad") != std::string::npos)
    {
        EXPECT_NE(log.find("broken.qwp: entry \"bad\" skipped"), std::string::npos) << log;
    }
}

// Magic plus entry count: 8 bytes before the first entry.
RawPackage Header(int64_t count)
{
    return RawPackage().Bytes("QWPK").Int(count);
}

// Sizes behind the cases: Header(2) plus bad (12 bytes) and ok (11) makes 31 bytes, so offset 31
// is one past the end. The single entry "whole" takes 14 bytes, so 8 + 14 = 22 is the whole file,
// and 0x7fffffff twice overflows 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Package, BrokenPackageTest,
    testing::Values(
        BrokenCase{"too short for the magic", "QW", {}, 0, false},
        BrokenCase{"other magic", "QWPZ\x01\0\0\0", {}, 0, false},
        BrokenCase{"magic only", "QWPK", {}, 0, false},
        BrokenCase{"zero count", Header(0).Entry("ok", 0, 4).Get(), {}, 0, false},
        BrokenCase{"negative count", Header(-3).Entry("ok", 0, 4).Get(), {}, 0, false},
        BrokenCase{"table cut in a name",
                   Header(2)
                       .Entry("ok", 0, 4)
                       .Bytes("\x09"
                              "cut")
                       .Get(),
                   {"ok"},
                   0,
                   true},
        BrokenCase{"table cut in the numbers",
                   Header(1)
                       .Bytes("\x02"
                              "ok\x01\0")
                       .Get(),
                   {},
                   0,
                   true},
        BrokenCase{"count far beyond the table",
                   Header(0x7fffffff)
                       .Entry("ok", 0, 4)
                       .Bytes("\xff"
                              "tail")
                       .Get(),
                   {"ok"},
                   0,
                   true},
        BrokenCase{
            "offset past the end", Header(2).Entry("bad", 31, 1).Entry("ok", 0, 4).Get(), {"ok"}, 1, false},
        BrokenCase{
            "size past the end", Header(2).Entry("bad", 4, 100000).Entry("ok", 0, 4).Get(), {"ok"}, 1, false},
        BrokenCase{"negative size", Header(2).Entry("bad", 0, -1).Entry("ok", 0, 4).Get(), {"ok"}, 1, false},
        BrokenCase{
            "negative offset", Header(2).Entry("bad", -4, 4).Entry("ok", 0, 4).Get(), {"ok"}, 1, false},
        BrokenCase{"sum past 32 bits",
                   Header(2).Entry("bad", 0x7fffffff, 0x7fffffff).Entry("ok", 2, 2).Get(),
                   {"ok"},
                   1,
                   false},
        BrokenCase{
            "entry ending at the last byte", Header(1).Entry("whole", 0, 22).Get(), {"whole"}, 0, false},
        BrokenCase{"empty name", Header(2).Entry("", 0, 4).Entry("ok", 0, 4).Get(), {"ok"}, 1, false}),
    [](const testing::TestParamInfo<BrokenCase>& info)
    {
        // gtest test names take only letters, digits and underscores, so every other character of
        // the description becomes _. The unsigned char cast keeps isalnum defined for any byte.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// ---- Writer --------------------------------------------------------------------------------

TEST_F(PackageTest, WriterLaysOutTableThenData)
{
    // The table comes first, then the data in entry order: 8 header bytes plus entries of 10, 11
    // and 10 bytes put a at 39, and the empty bc and d both start at 41.
    const std::string path = tree.Path("w.qwp");
    ASSERT_TRUE(WritePackageFile(path, {{"a", "xy"}, {"bc", ""}, {"d", "z"}}));
    const std::string expected =
        Header(3).Entry("a", 8 + 10 + 11 + 10, 2).Entry("bc", 41, 0).Entry("d", 41, 1).Get() + "xyz";
    EXPECT_EQ(tree.Read("w.qwp"), expected);

    TFile file;
    ASSERT_TRUE(file.Open(("::" + path).c_str(), kFileRead));
    std::vector<TPackageEntry> entries;
    // ReadPackageTable reads the same table back from the written file.
    ASSERT_TRUE(ReadPackageTable(file, "w.qwp", entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_STREQ(entries[1].name.CStr(), "bc");
    EXPECT_EQ(entries[2].offset, 41);
    EXPECT_EQ(entries[2].size, 1);
    // Writing into a folder that does not exist fails.
    EXPECT_FALSE(WritePackageFile(tree.Path("no/such/folder/x.qwp"), {}));
}

} // namespace
