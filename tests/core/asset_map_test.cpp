// The asset map: an object's own strong collection of assets, loaded by name through the cache.

#include "core/asset.h"
#include "core/asset_manager.h"
#include "core/asset_map.h"
#include "core/file_table.h"
#include "core/log.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <string>

using namespace KV50;
using KV50::Test::TTempTree;

namespace
{

// Minimal kinds carrying only type tokens, enough for GetSound's kind check to tell a sound from a
// texture.
class FakeSound : public TAsset
{
public:
    static const void* ClassId() { return reinterpret_cast<const void*>(&FakeSound::ClassId); }
    bool IsKindOf(const void* token) const override { return token == ClassId() || TAsset::IsKindOf(token); }
    bool IsKindOfClass(const void* token) const override { return IsKindOf(token); }
};

class FakeTexture : public TAsset
{
public:
    static const void* ClassId() { return reinterpret_cast<const void*>(&FakeTexture::ClassId); }
    bool IsKindOf(const void* token) const override { return token == ClassId() || TAsset::IsKindOf(token); }
    bool IsKindOfClass(const void* token) const override { return IsKindOf(token); }
};

// Three asset files are written and mounted before the creators are registered; the manager is
// declared before the map, so it is built before the map and destroyed after it.
class AssetMapTest : public testing::Test
{
protected:
    void SetUp() override
    {
        tree.UseForFileLayer();
        SetLogPath(tree.MakeFolder("log").c_str());
        for (const char* name : {"audio/sfx/a.ogg", "audio/sfx/b.ogg", "images/t.png"})
            tree.Write(std::string("assets/") + name, "data");
        MountAssetRoots();
        // The creators ignore the path and make a new fake object on every call.
        RegisterAssetCreator("ogg", [](const str&, bool) { return std::make_shared<FakeSound>(); });
        RegisterAssetCreator("png", [](const str&, bool) { return std::make_shared<FakeTexture>(); });
    }
    void TearDown() override
    {
        UnregisterAssetCreator("ogg");
        UnregisterAssetCreator("png");
        SetLogPath(nullptr);
    }

    std::string Log() const { return tree.Read("log/logfile.txt"); }
    // Counts occurrences of a line in the log; each search restarts one character after the last
    // hit, so overlapping occurrences are counted too.
    int Count(const std::string& line) const
    {
        std::string log = Log();
        int count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        return count;
    }

    TTempTree tree;
    TAssetManager manager;
    TAssetMap map;
};

TEST_F(AssetMapTest, BackslashNamesAreStoredWithSlashesAndFoundUnderEither)
{
    // The backslashes are turned into slashes, so the entry is stored and logged under
    // "audio/sfx/a.ogg".
    map.AddAsset("audio\\sfx\\a.ogg");
    TAssetPtr stored = map.GetAsset("audio/sfx/a.ogg");
    ASSERT_TRUE(stored);
    EXPECT_EQ(map.GetSound<FakeSound>("audio/sfx/a.ogg"), stored);
    EXPECT_EQ(map.GetSound<FakeSound>("audio\\sfx\\a.ogg"), stored);
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_EQ(Log(), "");
}

TEST_F(AssetMapTest, GivenAssetsReplaceAndLoadedOnesStayAliveWithTheMap)
{
    auto first = std::make_shared<FakeSound>();
    auto second = std::make_shared<FakeSound>();
    map.AddAsset("x", first);
    // The same name a second time replaces the first asset instead of adding a second entry.
    map.AddAsset("x", second);
    EXPECT_EQ(map.GetSound<FakeSound>("x"), second);

    // Strong handles: nothing outside holds the loaded sound, yet the cache still finds it.
    map.AddAsset("audio/sfx/b.ogg");
    // The map's strong handle keeps the sound alive, so the manager's weak cache still answers it.
    EXPECT_TRUE(manager.GetAsset("audio/sfx/b.ogg"));
    {
        TAssetMap other;
        // With a null asset the map loads by name; the third argument is the quiet flag.
        other.AddAsset("images/t.png", nullptr, true);
        EXPECT_TRUE(manager.GetAsset("images/t"));
    }
    // When other is destroyed, the last strong handle goes with it, so the cache, which holds only
    // weak references, no longer finds the texture's alias.
    EXPECT_FALSE(manager.GetAsset("images/t"));
}

TEST_F(AssetMapTest, SoundLookupsAnswerEmptyForOtherKindsSilentlyAndForMissingNamesLoudly)
{
    map.AddAsset("images/t.png");
    // A texture under the requested name gives an empty result and logs nothing.
    EXPECT_FALSE(map.GetSound<FakeSound>("images/t.png"));
    EXPECT_EQ(Log(), "");

    EXPECT_FALSE(map.GetSound<FakeSound>("nope\\x.ogg"));
    EXPECT_FALSE(map.GetSound<FakeSound>("nope/x.ogg"));
    // Both spellings log the same slash form, so the line appears twice.
    EXPECT_EQ(Count(": Sound asset not found: nope/x.ogg\n"), 2);
}

TEST_F(AssetMapTest, FailedLoadsLeaveTheMapUnchangedAndAreLoggedUnlessQuiet)
{
    const std::string managerLine = "Failed to find assetName missing.ogg with any standard extension";
    map.AddAsset("missing.ogg");
    EXPECT_EQ(map.GetCount(), 0u);
    std::string log = Log();
    size_t managerAt = log.find(managerLine);
    size_t mapAt = log.find(": TAssetMap::AddAsset: Error loading missing.ogg\n");
    ASSERT_NE(managerAt, std::string::npos);
    ASSERT_NE(mapAt, std::string::npos);
    // The manager's line comes before the map's own error line.
    EXPECT_LT(managerAt, mapAt);

    // Quiet silences only the map's own line; asking for the sound then logs each time.
    map.AddAsset("missing.ogg", nullptr, true);
    // A quiet load still lets the manager log its line, so that line now appears twice while the
    // map's line stays at one.
    EXPECT_EQ(Count(managerLine), 2);
    EXPECT_EQ(Count("Error loading"), 1);
    EXPECT_FALSE(map.GetSound<FakeSound>("missing.ogg"));
    EXPECT_EQ(Count("Sound asset not found: missing.ogg"), 1);
}

TEST_F(AssetMapTest, AddAssetsTakesANullTerminatedList)
{
    const char* names[] = {"audio/sfx/a.ogg", "audio\\sfx\\b.ogg", "gone.ogg", nullptr};
    // The list stops at the nullptr; "gone.ogg" fails and is logged, while the backslash name is
    // stored with slashes.
    map.AddAssets(names);
    EXPECT_EQ(map.GetCount(), 2u);
    EXPECT_TRUE(map.GetSound<FakeSound>("audio/sfx/b.ogg"));
    EXPECT_EQ(Count("Error loading gone.ogg"), 1);

    // Both a null list and a list holding only the terminator leave the map unchanged.
    map.AddAssets(nullptr);
    const char* none[] = {nullptr};
    map.AddAssets(none);
    EXPECT_EQ(map.GetCount(), 2u);
}

} // namespace
