// The file layer: virtual paths and their prefixes, the file table filled by folder scans,
// exclusions, enumeration, writing under the data folders, and disk files through TFile.

#include "core/file.h"
#include "core/file_table.h"
#include "core/settings.h"
#include "support/killed_writer.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace KV50;
using KV50::Test::KillWriterMidWrite;
using KV50::Test::TLogCapture;
using KV50::Test::TTempTree;

namespace
{

// "<closed>" marks a failed open, so a test can tell it from any file content. The buffer is sized
// from GetSize, then cut to what Read returned; a negative result counts as zero bytes.
std::string ReadAll(const str& path)
{
    TFile file;
    if (!file.Open(path, kFileRead)) return "<closed>";
    std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
    bytes.resize(static_cast<size_t>(std::max(0, file.Read(bytes.data(), static_cast<int>(bytes.size())))));
    return bytes;
}

// True only if the open succeeds and every byte is written. Tests also pass kFileAppend and
// kFileReadUpdate as the mode.
bool WriteAll(const str& path, const std::string& bytes, int mode = kFileWrite)
{
    TFile file;
    return file.Open(path, mode) &&
           file.Write(bytes.data(), static_cast<int>(bytes.size())) == int(bytes.size());
}

// FileFindNext takes the previous name in `name` and replaces it with the next one. Starting from
// an empty str gives the first name, and the loop ends when it returns false.
std::vector<std::string> Enumerate(const char* prefix, bool recursive)
{
    std::vector<std::string> names;
    str name;
    while (FileFindNext(prefix, name, recursive))
        names.push_back(name.CStr());
    return names;
}

class FileLayerTest : public testing::Test
{
protected:
    // Each test starts with the file layer set up on a fresh temporary tree.
    void SetUp() override { tree.UseForFileLayer(); }

    // Gives the disk path of a file in the tree, used for "::" real paths and for the targets the
    // table is expected to hold.
    std::string Real(const std::string& relative) const { return tree.Path(relative); }

    TTempTree tree;
};

// ---- Resolution ----------------------------------------------------------------------------

TEST_F(FileLayerTest, AssetNamesReachOneEntryWhateverTheirCaseOrAssetsPrefix)
{
    tree.Write("assets/Sound/A.ogg", "ogg");
    // The scan of the assets folder is what fills the file table; until then plain names resolve
    // to nothing.
    MountAssetRoots();

    // The key is lower-cased; the target keeps the case on disk, which is what opens.
    EXPECT_EQ(FileTableLookup("sound/a.ogg"), str(Real("assets/Sound/A.ogg").c_str()));
    struct Case
    {
        const char* path;
        bool reaches;
    };
    // An "assets" prefix is accepted with either slash and in any case. A backslash inside the
    // rest, a doubled slash, a trailing space, or a prefix with no separator is not normalised, so
    // the lookup misses.
    const Case cases[] = {
        {"assets/sound/a.ogg", true},   {"assets\\sound/a.ogg", true}, {"sound/a.ogg", true},
        {"Sound/A.OGG", true},          {"ASSETS/Sound/a.ogg", true},  {"sound\\a.ogg", false},
        {"assets//sound/a.ogg", false}, {"sound/a.ogg ", false},       {"assetssound/a.ogg", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileExists(c.path), c.reaches);
        EXPECT_EQ(ReadAll(c.path), c.reaches ? "ogg" : "<closed>");
    }
}

TEST_F(FileLayerTest, PlainNamesExistOnlyThroughTheTable)
{
    tree.Write("assets/late.txt", "x");
    // Not scanned yet: a plain name never touches the disk, and cannot be created either.
    EXPECT_FALSE(FileExists("late.txt"));
    // A plain name is never created on disk, whether or not a file of that name already sits
    // there.
    EXPECT_FALSE(WriteAll("late.txt", "y"));
    EXPECT_FALSE(WriteAll("brand_new.txt", "y"));
    EXPECT_FALSE(tree.Exists("assets/brand_new.txt"));
    MountAssetRoots();
    EXPECT_TRUE(FileExists("late.txt"));
}

TEST_F(FileLayerTest, RealPathsKeepTheCallersCase)
{
    // A "::" prefix names a disk path directly, without going through the table.
    const std::string real = tree.Write("assets/Mixed/Case.XML", "<a/>");
    EXPECT_EQ(ReadAll(("::" + real).c_str()), "<a/>");
    EXPECT_EQ(ResolvePath(("::" + real).c_str()), str(real.c_str()));

    std::string lowered = real;
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Real paths are not case-folded: the lower-cased spelling does not reach the mixed-case file.
    EXPECT_FALSE(FileExists(("::" + lowered).c_str()));
    // A missing real path resolves to nothing, for writing too.
    EXPECT_FALSE(WriteAll(("::" + Real("nowhere.txt")).c_str(), "x"));
    EXPECT_FALSE(tree.Exists("nowhere.txt"));
    // An existing one can be rewritten.
    EXPECT_TRUE(WriteAll(("::" + real).c_str(), "<b/>"));
    EXPECT_EQ(tree.Read("assets/Mixed/Case.XML"), "<b/>");
}

// EXPECT_EXIT runs the body in a child process, so chdir there leaves the parent's current folder
// alone. Exit code 2 marks a failed chdir and 1 a wrong read.
TEST_F(FileLayerTest, RealPathsThatLookLikeMemoryNamesStayRealPaths)
{
    // Run in a child: the relative real path needs the tree as current folder.
    EXPECT_EXIT(
        {
            tree.Write("&1,4", "real");
            if (chdir(tree.Root().c_str()) != 0) std::exit(2);
            std::exit(ReadAll("::&1,4") == "real" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Only the exact lower-case name "buffer:" opens the in-memory file. Every open starts it empty,
// and a buffer opened for reading still takes writes.
TEST_F(FileLayerTest, BufferNameIsExactAndAlwaysNew)
{
    TFile file;
    ASSERT_TRUE(file.Open("buffer:", kFileRead));
    EXPECT_EQ(file.WriteString("hello"), 5);
    EXPECT_EQ(file.GetSize(), 5);
    ASSERT_TRUE(file.Open("buffer:", kFileWrite));
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_FALSE(file.Open("BUFFER:", kFileWrite));
    EXPECT_FALSE(file.Open("Buffer:", kFileRead));
}

// ---- Data folders --------------------------------------------------------------------------

TEST_F(FileLayerTest, WritingUnderDataFoldersCreatesLowerCaseFoldersAndFiles)
{
    // Folders and files are created in lower case whatever the caller wrote. The prefix matches in
    // any case, so "USER:" reads the same file.
    ASSERT_TRUE(WriteAll("user:Saves/Slot1/Game.DAT", "save"));
    EXPECT_EQ(tree.Read("user/saves/slot1/game.dat"), "save");
    EXPECT_EQ(ReadAll("USER:saves/slot1/game.dat"), "save");

    ASSERT_TRUE(WriteAll("common:scores/top.xml", "s"));
    EXPECT_EQ(tree.Read("common/scores/top.xml"), "s");
    ASSERT_TRUE(WriteAll("desktop:shot.png", "p"));
    EXPECT_EQ(tree.Read("desktop/shot.png"), "p");
    // Below the desktop nothing is created.
    EXPECT_FALSE(WriteAll("desktop:new/shot.png", "p"));

    // Append and update modes reach the same file.
    ASSERT_TRUE(WriteAll("user:log.txt", "ab"));
    // Append adds after the existing "ab", giving "abcd".
    ASSERT_TRUE(WriteAll("user:log.txt", "cd", kFileAppend));
    EXPECT_EQ(tree.Read("user/log.txt"), "abcd");
    // Update mode writes from the start without truncating: "X" over "abcd" gives "Xbcd".
    ASSERT_TRUE(WriteAll("user:log.txt", "X", kFileReadUpdate));
    EXPECT_EQ(tree.Read("user/log.txt"), "Xbcd");
}

TEST_F(FileLayerTest, AtomicWritesReplaceWholeFilesOrLeaveThemAlone)
{
    // The missing "saves" folder is created for the first write, and the second write replaces the
    // file whole.
    EXPECT_TRUE(WriteFileAtomically("user:saves/slot.dat", "first", 5));
    EXPECT_EQ(tree.Read("user/saves/slot.dat"), "first");
    EXPECT_TRUE(WriteFileAtomically("user:saves/slot.dat", "second!", 7));
    EXPECT_EQ(tree.Read("user/saves/slot.dat"), "second!");
    // After each write only the target is left; no temporary file remains beside it.
    EXPECT_EQ(tree.List("user/saves"), std::vector<std::string>{"slot.dat"});

    // A temporary name in use (one left behind) is passed over, not written into.
    const std::string stale = "user/saves/slot.dat." + std::to_string(getpid()) + "-";
    // Leftover temporaries are named after the target, this process's id and a counter. With 400
    // such names already taken, the write still succeeds and file 0 is left untouched.
    for (int n = 0; n < 400; ++n)
        tree.Write(stale + std::to_string(n) + ".tmp", "stale");
    EXPECT_TRUE(WriteFileAtomically("user:saves/slot.dat", "third", 5));
    EXPECT_EQ(tree.Read("user/saves/slot.dat"), "third");
    EXPECT_EQ(tree.Read(stale + "0.tmp"), "stale");
    tree.Remove("user/saves");

    // A target that cannot be replaced (a folder stands in its place) stays, and nothing is left over.
    tree.Write("user/saves/slot.dat/inside", "x");
    // A folder standing at the target name makes the write fail. The listing below shows that the
    // temporary was not left behind either.
    EXPECT_FALSE(WriteFileAtomically("user:saves/slot.dat", "fourth", 6));
    EXPECT_EQ(tree.List("user/saves"), std::vector<std::string>{"slot.dat"});
    EXPECT_EQ(tree.Read("user/saves/slot.dat/inside"), "x");

    // Only disk files: no asset-table entries of other kinds, no missing prefixes.
    EXPECT_FALSE(WriteFileAtomically("nowhere:slot.dat", "x", 1));
    // A null data pointer is refused even with a positive length.
    EXPECT_FALSE(WriteFileAtomically("user:slot.dat", nullptr, 1));
}

TEST_F(FileLayerTest, WhatAKilledWriterLeftIsRemovedAndNothingElse)
{
    // Log output from the file layer is collected here so that the messages can be checked.
    TLogCapture log(tree);
    tree.Write("user/saves/slot.dat", "old");
    // A child process is killed in the middle of an atomic write to the target, leaving its
    // temporary; its process id comes back.
    const pid_t dead = KillWriterMidWrite(Real("user/saves/slot.dat"));
    // The counter of the name goes on from this process's writes before the fork.
    const std::vector<std::string> written = tree.List("user/saves");
    ASSERT_EQ(written.size(), 2u);
    // Of the two entries listed, the second is the one the killed writer left, and it carries the
    // dead process's id.
    const std::string killed = written[1];
    EXPECT_EQ(killed.rfind("slot.dat." + std::to_string(dead) + "-", 0), 0u) << killed;
    EXPECT_EQ(tree.Read("user/saves/slot.dat"), "old");

    const std::string own = std::to_string(getpid());
    const std::string deadText = std::to_string(dead);
    struct TCase
    {
        std::string name;
        bool removed;
    };
    // A file is removed only when its name is the target, a dot, the id of a process other than
    // this one, a dash, digits and ".tmp". Any other name stays, including those that differ by
    // one character.
    const TCase cases[] = {
        {"slot.dat." + deadText + "-7.tmp", true},
        // This process's own: a write of it may be under way.
        {"slot.dat." + own + "-1.tmp", false},
        // Not the writer's pattern, or another target's.
        {"slot.dat.tmp", false},
        {"slot.dat." + deadText + ".tmp", false},
        {"slot.dat." + deadText + "-x.tmp", false},
        {"slot.dat." + deadText + "-1.tmp~", false},
        {"slot.dat.-1.tmp", false},
        {"other.dat." + deadText + "-1.tmp", false},
        {"xslot.dat." + deadText + "-1.tmp", false},
    };
    for (const TCase& c : cases)
        tree.Write("user/saves/" + c.name, "x");
    // A folder of that name is no file a writer left.
    tree.Write("user/saves/slot.dat." + deadText + "-9.tmp/inside", "x");

    // Two files go: the killed writer's own temporary and the "-7" case. The folder with a
    // matching name stays, since only files are removed.
    EXPECT_EQ(RemoveInterruptedWrites("user:saves/slot.dat"), 2);
    const std::vector<std::string> left = tree.List("user/saves");
    EXPECT_EQ(std::count(left.begin(), left.end(), killed), 0);
    for (const TCase& c : cases)
        EXPECT_EQ(std::count(left.begin(), left.end(), c.name), c.removed ? 0 : 1) << c.name;
    EXPECT_EQ(tree.Read("user/saves/slot.dat"), "old");
    const std::vector<std::string> messages = log.Messages();
    // Two removals give two log lines, and the first names the target by its disk path.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("left by an interrupted write of " + Real("user/saves/slot.dat")),
              std::string::npos)
        << messages[0];

    // Targets without a folder, or not on disk, have nothing beside them.
    EXPECT_EQ(RemoveInterruptedWrites("user:missing/slot.dat"), 0);
    // An unknown prefix gives 0 as well.
    EXPECT_EQ(RemoveInterruptedWrites("nowhere:slot.dat"), 0);
}

TEST_F(FileLayerTest, ALimitedReadRefusesALargerFileBeforeReadingIt)
{
    TLogCapture log(tree);
    tree.Write("user/small.xml", "<saved_data level=\"1\"/>");
    tree.Write("user/exact.xml", std::string(64, 'e'));
    tree.Write("user/empty.xml", "");
    // Sparse: 300 MB on paper, nothing on the disk; read whole it would take the memory.
    tree.Write("user/huge.xml", "");
    // truncate makes the file 300 << 20 = 314572800 bytes without writing them, the number the log
    // line below repeats.
    ASSERT_EQ(truncate(Real("user/huge.xml").c_str(), 300ll << 20), 0);
    struct TCase
    {
        const char* path;
        int limit;
        bool read;
        std::string text;
        std::string logged;
    };
    // The limit is inclusive: 64 bytes is read at a limit of 64 and refused at 63. The log shows
    // kMaxSavedTextBytes as 4194304. A missing file fails without a log line.
    const TCase cases[] = {
        {"user:small.xml", 64, true, "<saved_data level=\"1\"/>", ""},
        {"user:exact.xml", 64, true, std::string(64, 'e'), ""},
        {"user:exact.xml", 63, false, "",
         "Saved game user:exact.xml holds 64 bytes, more than 63; it is not read"},
        {"user:empty.xml", 64, true, "", ""},
        {"user:huge.xml", kMaxSavedTextBytes, false, "",
         "Saved game user:huge.xml holds 314572800 bytes, more than 4194304; it is not read"},
        {"user:missing.xml", 64, false, "", ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        log.Clear();
        // "before" shows that text is replaced in every case: by the contents when read, and by ""
        // when not.
        std::string text = "before";
        EXPECT_EQ(ReadLimitedFile(c.path, text, c.limit, "Saved game"), c.read);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(log.Messages(),
                  c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged});
    }
}

// The reader uses tree.Read, which reads the disk directly and not through the file layer.
TEST_F(FileLayerTest, TwoAtomicWritersAndAReaderNeverMeetADamagedFile)
{
    // Each writer writes its own whole version; every read must find one of them complete.
    constexpr size_t kSize = 1 << 16;
    // Two 64 KiB versions of different bytes, so a read mixing them, or a partly written file,
    // matches neither.
    const std::string versions[2] = {std::string(kSize, 'a'), std::string(kSize, 'b')};
    ASSERT_TRUE(WriteFileAtomically("user:race.dat", versions[0].data(), int(kSize)));
    // Each writer decrements this counter when done; the read loop runs until it reaches zero and
    // at least 50 reads have been made.
    std::atomic<int> writing{2};
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    // Each thread holds its own copy of its version, while the counters are shared by reference.
    for (const std::string& version : versions)
        writers.emplace_back(
            [&, version]
            {
                for (int i = 0; i < 150; ++i)
                    if (!WriteFileAtomically("user:race.dat", version.data(), int(version.size())))
                        ++failures;
                --writing;
            });
    int reads = 0;
    int damaged = 0;
    while (writing.load() > 0 || reads < 50)
    {
        const std::string seen = tree.Read("user/race.dat");
        ++reads;
        if (seen != versions[0] && seen != versions[1]) ++damaged;
    }
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(damaged, 0) << "of " << reads << " reads";
    // After 300 writes from two threads, no temporary name is left in the folder.
    EXPECT_EQ(tree.List("user"), std::vector<std::string>{"race.dat"});
}

TEST_F(FileLayerTest, DataFolderNamesAreRetestedForReading)
{
    // Resolving for a write enters the name before any file exists.
    EXPECT_FALSE(ResolvePath("user:ghost.dat", false).IsEmpty());
    // Reading tests the disk again, so the entry made by ResolvePath does not make the file exist.
    // Enumeration below still lists it.
    EXPECT_FALSE(FileExists("user:ghost.dat"));
    EXPECT_EQ(ReadAll("user:ghost.dat"), "<closed>");
    EXPECT_EQ(Enumerate("user:", false), std::vector<std::string>{"user:ghost.dat"});

    ASSERT_TRUE(WriteAll("user:ghost.dat", "boo"));
    EXPECT_TRUE(FileExists("user:ghost.dat"));
    // The file is deleted behind the layer's back, and FileExists notices although the name stays
    // in the table.
    tree.Remove("user/ghost.dat");
    EXPECT_FALSE(FileExists("user:ghost.dat"));

    // Read-only counts as missing for reading, also once the name is in the table.
    ASSERT_TRUE(WriteAll("common:fixed.dat", "ro"));
    EXPECT_TRUE(FileExists("common:fixed.dat"));
    // A read-only file counts as missing for reading, whether its name was entered by a write or
    // is met for the first time.
    tree.SetReadOnly("common/fixed.dat");
    EXPECT_FALSE(FileExists("common:fixed.dat"));
    EXPECT_EQ(ReadAll("common:fixed.dat"), "<closed>");
    tree.Write("user/fresh_ro.dat", "ro");
    tree.SetReadOnly("user/fresh_ro.dat");
    EXPECT_FALSE(FileExists("user:fresh_ro.dat"));
}

TEST_F(FileLayerTest, EmptyFolderMakesItsPrefixResolveToNothing)
{
    // With the first and third folders empty, "user:" and "desktop:" resolve to nothing, while
    // "common:" still works.
    SetFileFolders("", Real("common").c_str(), "");
    for (const char* path : {"user:x.dat", "desktop:x.dat"})
    {
        SCOPED_TRACE(path);
        EXPECT_TRUE(ResolvePath(path, false).IsEmpty());
        EXPECT_FALSE(WriteAll(path, "x"));
    }
    // Failed resolves enter no names in the table.
    EXPECT_TRUE(FileTableKeys().empty());
    EXPECT_TRUE(WriteAll("common:x.dat", "x"));
}

TEST_F(FileLayerTest, ExcludedNamesAreRefusedOnlyWithTheCheck)
{
    // The name is excluded, yet the write below goes ahead and the file appears on disk.
    SetExcludedNames("user:secret.dat", true);
    ASSERT_TRUE(WriteAll("user:secret.dat", "s"));
    EXPECT_TRUE(tree.Exists("user/secret.dat"));
    // The write entered the name; the table answers before the exclusion is looked at.
    EXPECT_TRUE(FileExists("user:secret.dat"));
    // Once the table is cleared, FileExists reaches the exclusion check and refuses the name.
    ClearFileTable();
    EXPECT_FALSE(FileExists("user:secret.dat"));
}

// ---- Scans, exclusions and the marker file -------------------------------------------------

TEST_F(FileLayerTest, StartUpScanHidesMarkerNamesAndScansDataFolders)
{
    // final.txt lists names split by tabs, CRLF and spaces, matched in any case. A folder name
    // hides everything below it, however deep, and prefixed names hide data-folder files. .svn and
    // .CVS folders are skipped in any case, and desktop is not scanned at all.
    tree.Write("final.txt", "Levels/Debug.xml\tlevels/extras\r\nuser:old.dat  ");
    tree.Write("assets/levels/level_1.xml", "1");
    tree.Write("assets/levels/debug.xml", "d");
    tree.Write("assets/levels/extras/a.xml", "a");
    tree.Write("assets/levels/extras/deep/b.xml", "b");
    tree.Write("assets/.svn/entries", "svn");
    tree.Write("assets/sub/.CVS/x", "cvs");
    tree.Write("user/old.dat", "o");
    tree.Write("user/profile.dat", "p");
    tree.Write("user/saves/a.dat", "a");
    tree.Write("common/shared.dat", "c");
    tree.Write("desktop/never.dat", "n");
    MountAssetRoots();

    // Keys come back sorted, prefixed and plain ones together.
    const std::vector<std::string> expected = {"common:shared.dat", "levels/level_1.xml", "user:profile.dat",
                                               "user:saves/a.dat"};
    std::vector<std::string> keys;
    for (const str& key : FileTableKeys())
        keys.push_back(key.CStr());
    EXPECT_EQ(keys, expected);

    EXPECT_FALSE(FileExists("levels/extras/a.xml"));
    // An excluded name still opens through its real path.
    EXPECT_EQ(ReadAll(("::" + Real("assets/levels/extras/a.xml")).c_str()), "a");
    // Data-folder entries point at their files in the tree.
    EXPECT_EQ(FileTableLookup("user:saves/a.dat"), str(Real("user/saves/a.dat").c_str()));
}

TEST_F(FileLayerTest, EarlyAccessTakesItsOwnMarkerFile)
{
    tree.Write("final.txt", "a.txt");
    tree.Write("glimmerly.txt", "b.txt");
    tree.Write("assets/a.txt", "a");
    tree.Write("assets/b.txt", "b");
    // In early access the scan takes glimmerly.txt as its marker file and not final.txt, so b.txt
    // is hidden and a.txt is not.
    SetEarlyAccess(true);
    MountAssetRoots();
    EXPECT_TRUE(FileExists("a.txt"));
    EXPECT_FALSE(FileExists("b.txt"));
}

TEST_F(FileLayerTest, OversizedMarkerFileIsIgnored)
{
    // 5 + 99995 = 100000 bytes: too large, so the marker is ignored and a.txt stays visible.
    tree.Write("final.txt", "a.txt" + std::string(100000 - 5, ' '));
    tree.Write("assets/a.txt", "a");
    MountAssetRoots();
    EXPECT_TRUE(FileExists("a.txt"));

    ClearFileTable();
    // 5 + 99994 = 99999 bytes is read, and a.txt is hidden.
    tree.Write("final.txt", "a.txt" + std::string(100000 - 6, ' '));
    MountAssetRoots();
    EXPECT_FALSE(FileExists("a.txt"));
}

TEST_F(FileLayerTest, ExcludedNameSetAddsRemovesAndEmpties)
{
    // Names are split on any whitespace and stored in lower case; passing false removes them
    // again.
    EXPECT_FALSE(SetExcludedNames("A.txt b.txt\nC.TXT", true));
    EXPECT_TRUE(IsExcludedName("a.txt"));
    EXPECT_TRUE(IsExcludedName("c.txt"));
    EXPECT_FALSE(SetExcludedNames("B.TXT", false));
    EXPECT_FALSE(IsExcludedName("b.txt"));
    // "-*" empties the set at the point it appears, so x.txt, added before it, is gone and y.txt,
    // added after it, stays.
    EXPECT_TRUE(SetExcludedNames("x.txt -* y.txt", true));
    EXPECT_FALSE(IsExcludedName("a.txt"));
    EXPECT_FALSE(IsExcludedName("x.txt"));
    EXPECT_TRUE(IsExcludedName("y.txt"));
}

TEST_F(FileLayerTest, ActiveXModeSkipsDataFoldersButWritesStillEnumerate)
{
    tree.Write("user/old.dat", "o");
    // The setting is read during the scan, which then skips the data folders. It is cleared again
    // at once, and a later write still enters its name for enumeration.
    SetSetting("activex", "1");
    MountAssetRoots();
    SetSetting("activex", "");
    EXPECT_TRUE(Enumerate("user:", true).empty());
    ASSERT_TRUE(WriteAll("user:new.dat", "n"));
    EXPECT_EQ(Enumerate("user:", true), std::vector<std::string>{"user:new.dat"});
}

TEST_F(FileLayerTest, ScanHookRunsAfterTheAssetsScan)
{
    // A static is reachable from a lambda with no captures, as the hook needs. The hook checks
    // that the asset is already in the table while the user folder has not yet been scanned.
    static bool sawAsset;
    sawAsset = false;
    tree.Write("assets/a.txt", "a");
    SetAssetScanHook([] { sawAsset = FileExists("a.txt") && FileTableLookup("user:u.dat").IsEmpty(); });
    tree.Write("user/u.dat", "u");
    MountAssetRoots();
    SetAssetScanHook(nullptr);
    EXPECT_TRUE(sawAsset);
}

TEST_F(FileLayerTest, FolderScanPrefixesAndLaterEntriesReplaceEarlier)
{
    tree.Write("extra/Top.txt", "t");
    tree.Write("extra/Sub/Inner.txt", "i");
    // Here the prefix "Extra/" is lower-cased with the rest of each key. With "." as the prefix
    // and a trailing slash on the folder, keys have no prefix at all, and both sets of keys stay
    // in the table.
    ListAssetFiles(Real("extra").c_str(), "Extra/");
    ListAssetFiles((Real("extra") + "/").c_str(), ".");
    const std::vector<std::string> expected = {"extra/sub/inner.txt", "extra/top.txt", "sub/inner.txt",
                                               "top.txt"};
    std::vector<std::string> keys;
    for (const str& key : FileTableKeys())
        keys.push_back(key.CStr());
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(ReadAll("sub/inner.txt"), "i");

    // A scan of a folder inside the assets folder keys its files relative to the assets folder.
    tree.Write("assets/branding/logo.png", "new");
    tree.Write("assets/top.txt", "assets");
    ListAssetFiles(Real("assets/branding").c_str(), "");
    EXPECT_EQ(ReadAll("branding/logo.png"), "new");
    // Rescanning the whole assets folder gives "top.txt" a new target, replacing the one from the
    // "." scan of extra.
    ListAssetFiles(Real("assets").c_str(), "");
    EXPECT_EQ(ReadAll("top.txt"), "assets");
}

TEST_F(FileLayerTest, SymlinkedFoldersAreNotFollowed)
{
    tree.Write("assets/real/a.txt", "a");
    // A link back to the assets folder would make the scan loop forever if followed. The link to a
    // file is listed like a file.
    ASSERT_EQ(symlink(Real("assets").c_str(), Real("assets/real/loop").c_str()), 0);
    ASSERT_EQ(symlink(Real("assets/real/a.txt").c_str(), Real("assets/real/link.txt").c_str()), 0);
    MountAssetRoots();
    std::vector<std::string> keys;
    for (const str& key : FileTableKeys())
        keys.push_back(key.CStr());
    EXPECT_EQ(keys, (std::vector<std::string>{"real/a.txt", "real/link.txt"}));
}

TEST_F(FileLayerTest, DefaultScanRootIsTheCurrentFolder)
{
    // An empty scan root means the current folder, so the stored target is the relative
    // "assets/Shown.txt", keeping its case on disk.
    EXPECT_EXIT(
        {
            tree.Write("final.txt", "hidden.txt");
            tree.Write("assets/Shown.txt", "s");
            tree.Write("assets/hidden.txt", "h");
            SetAssetScanRoot("");
            if (chdir(tree.Root().c_str()) != 0) std::exit(2);
            MountAssetRoots();
            const bool ok = FileTableLookup("shown.txt") == str("assets/Shown.txt") &&
                            ReadAll("shown.txt") == "s" && !FileExists("hidden.txt");
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// ---- Enumeration ---------------------------------------------------------------------------

TEST_F(FileLayerTest, EnumerationWalksKeysInOrderBelowAPrefix)
{
    for (const char* name :
         {"user/b.dat", "user/A.dat", "user/saves/x.dat", "user/saves/deeper/y.dat", "user/c.DAT"})
        tree.Write(name, "u");
    tree.Write("common/user.dat", "c");
    tree.Write("assets/users.txt", "a");
    tree.Write("assets/levels/l1.xml", "a");
    MountAssetRoots();

    // Keys are lower-case ("c.DAT" is listed as "c.dat"). A walk that is not recursive gives only
    // the names directly below the prefix, in key order.
    EXPECT_EQ(Enumerate("user:", false),
              (std::vector<std::string>{"user:a.dat", "user:b.dat", "user:c.dat"}));
    EXPECT_EQ(Enumerate("USER:", true),
              (std::vector<std::string>{"user:a.dat", "user:b.dat", "user:c.dat", "user:saves/deeper/y.dat",
                                        "user:saves/x.dat"}));
    // A prefix that names a folder lists only what lies in that folder.
    EXPECT_EQ(Enumerate("user:saves/", false), std::vector<std::string>{"user:saves/x.dat"});
    // The empty prefix gives every top-level name, prefixed ones included.
    EXPECT_EQ(Enumerate("", false), (std::vector<std::string>{"common:user.dat", "user:a.dat", "user:b.dat",
                                                              "user:c.dat", "users.txt"}));
    // The empty prefix left out "user:saves/x.dat" and "levels/l1.xml", since they sit below the
    // top level, and a prefix with no keys gives nothing.
    EXPECT_TRUE(Enumerate("nothing/", true).empty());

    // Starting after a name that is not in the table continues from where it would be.
    str name = "user:b";
    // "user:b" is not a key, so the walk goes on from where it would sort, and the next name is
    // "user:b.dat".
    ASSERT_TRUE(FileFindNext("user:", name, false));
    EXPECT_STREQ(name.CStr(), "user:b.dat");
}

// ---- Threads -------------------------------------------------------------------------------

TEST_F(FileLayerTest, ReadersRunWhileTheTableIsRescanned)
{
    tree.Write("assets/loose.txt", "loose");
    // packed.txt is read from inside the package p.qwp, so reads are checked for packed and loose
    // files alike.
    tree.WritePackage("assets/p.qwp", {{"packed.txt", "packed"}});
    MountAssetRoots();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    auto reader = [&]
    {
        while (!stop)
        {
            // FileExists("user:") must hold throughout, so the data-folder prefix itself stays
            // known while the table is rebuilt.
            if (ReadAll("loose.txt") != "loose" || ReadAll("packed.txt") != "packed" || !FileExists("user:"))
                ++wrong;
            // A full walk of the table runs during the rescans; only finishing without failure
            // matters, not its result.
            str name;
            while (FileFindNext("", name, true))
            {
            }
        }
    };
    std::thread first(reader);
    std::thread second(reader);
    for (int i = 0; i < 40; ++i)
        MountAssetRoots();
    stop = true;
    first.join();
    second.join();
    EXPECT_EQ(wrong, 0);
}

// ---- Disk files through TFile --------------------------------------------------------------

TEST_F(FileLayerTest, DiskFileReadsSeeksAndStepsBack)
{
    tree.Write("assets/data.bin", "0123456789");
    MountAssetRoots();
    TFile file;
    ASSERT_TRUE(file.Open("data.bin", kFileRead));
    EXPECT_EQ(file.GetSize(), 10);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 3), 3);
    EXPECT_EQ(file.Tell(), 3);
    // Stepping back returns the last byte read, from position 3 to 2.
    file.Unget();
    EXPECT_EQ(file.Tell(), 2);
    file.Unget(); // only the last byte read is remembered
    EXPECT_EQ(file.Tell(), 2);
    EXPECT_EQ(FileGetc(&file), '2');

    struct Case
    {
        int offset;
        int origin;
        int expected;
    };
    // Traced from position 2: start+4 = 4, then current+2 = 6, then end-3 = 10-3 = 7. Origin 9 is
    // none of the seek constants, and the position lands on 1, as if seeking from the start.
    const Case seeks[] = {{4, kSeekStart, 4}, {2, kSeekCurrent, 6}, {-3, kSeekEnd, 7}, {1, 9, 1}};
    for (const Case& c : seeks)
    {
        file.Seek(c.offset, c.origin);
        EXPECT_EQ(file.Tell(), c.expected);
    }
    EXPECT_EQ(file.GetSize(), 10);
    EXPECT_EQ(file.Tell(), 1); // GetSize puts the position back
    EXPECT_FALSE(file.Eof());
    // From position 1, nine of the ten bytes remain, so a 16-byte read returns 9 and reaches the
    // end.
    EXPECT_EQ(file.Read(buffer, 16), 9);
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(FileGetc(&file), -1);
    // A file opened for reading refuses writes and returns 0.
    EXPECT_EQ(file.Write("x", 1), 0);
}

TEST_F(FileLayerTest, FoldersNeverOpenAsFiles)
{
    tree.MakeFolder("user/folder");
    TFile file;
    // A folder is refused through a real path and through a data-folder name alike.
    EXPECT_FALSE(file.Open(("::" + Real("user/folder")).c_str(), kFileRead));
    EXPECT_FALSE(file.Open("user:folder", kFileRead));
    EXPECT_FALSE(file.IsOpen());
}

TEST(FileHandleTest, ClosedHandlesAnswerNeutrally)
{
    // A default TFile is closed, and every call answers with a neutral value and does not fail.
    // The C-style functions below take nullptr as well.
    TFile file;
    char buffer[4];
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Read(buffer, 4), 0);
    EXPECT_EQ(file.Write(buffer, 4), 0);
    EXPECT_EQ(file.WriteString("abc"), 0);
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.GetBuffer(), nullptr);
    file.Seek(3, kSeekStart);
    file.Unget();
    file.Close();

    EXPECT_EQ(FileOpen("no/such/file.txt", kFileRead), nullptr);
    EXPECT_EQ(FileOpenChars("", kFileRead), nullptr);
    FileClose(nullptr);
    // FileError reports 1 for a null handle and for a closed one.
    EXPECT_EQ(FileError(nullptr), 1);
    EXPECT_EQ(FileError(&file), 1);
    EXPECT_EQ(FileEof(&file), 1);
    EXPECT_EQ(FileGetc(&file), -1);
    EXPECT_EQ(FileTell(nullptr), -1);
    EXPECT_EQ(FileRead(nullptr, buffer, 4), 0);
    EXPECT_FALSE(FileExistsChars(""));
}

TEST_F(FileLayerTest, CStyleFunctionsWorkThroughTheHandle)
{
    // A handle from FileOpenChars or FileOpen is released with FileClose.
    TFile* file = FileOpenChars("user:c.txt", kFileWrite);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(FileError(file), 0);
    EXPECT_EQ(FileWrite(file, "abc", 3), 3);
    FileClose(file);

    file = FileOpen("user:c.txt", kFileRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(FileGetc(file), 'a');
    // After one Getc, stepping back returns the position to 0.
    FileUnget(file);
    EXPECT_EQ(FileTell(file), 0);
    // After seeking past the end of the three bytes, a read gets nothing and FileEof reports 1.
    FileSeek(file, 1, kSeekEnd);
    char buffer[4];
    EXPECT_EQ(FileRead(file, buffer, 4), 0);
    EXPECT_EQ(FileEof(file), 1);
    FileClose(file);
}

} // namespace
