// Asset lists: list scripts run in a scratch Lua state, masks and exclusions over the file table,
// flag options, atlas groups (through a fake atlas), description-covered names, the loading
// through the asset manager, and a list whose Load never ends.

#include "ui/lua/asset_loader.h"

#include "core/asset_manager.h"
#include "core/atlas_hooks.h"
#include "core/builtin_scripts.h"
#include "core/file_table.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"
#include "support/test_data.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace KV50;
using KV50::Test::TTempTree;

namespace
{

using Names = std::vector<std::string>;

// Keeps the path, options included, that the creator was given.
class TFakeAsset : public TAsset
{
public:
    explicit TFakeAsset(const str& path) : mPath(path) {}
    const str& Path() const { return mPath; }

private:
    str mPath;
};

// Records what the loader feeds one atlas. AddImage flags any image arriving after Finish;
// finishWait starts true, so a false value proves Finish was called with false.
class TFakeAtlas : public TAtlasBuilder
{
public:
    explicit TFakeAtlas(const str& name) : name(name.CStr()) {}
    void AddImage(const str& image) override
    {
        EXPECT_EQ(finishCalls, 0) << "image added after Finish";
        images.push_back(image.CStr());
    }
    void Finish(bool wait) override
    {
        ++finishCalls;
        finishWait = wait;
    }

    std::string name;
    Names images;
    int finishCalls = 0;
    bool finishWait = true;
};

// The set orders the names, so every expected list in these tests is written in sorted order.
Names ToNames(const std::set<str>& set)
{
    Names names;
    for (const str& name : set)
        names.push_back(name.CStr());
    return names;
}

class AssetLoaderTest : public testing::Test
{
protected:
    // Each test starts from a fresh tree with a fixed set of files under assets/ and the fixture
    // list scripts beside them. Creators exist only for png, xml and ogg. Any other extension,
    // such as data/readme.txt, has no creator and fails to load. The log is cleared after
    // mounting, so only messages from the test itself are counted.
    void SetUp() override
    {
        tree.UseForFileLayer();
        for (const char* file :
             {"images/menu/bg.png", "images/menu/bg2.png", "images/menu/logo.png", "images/menu/old/a.png",
              "images/menu/old/deep/b.png", "images/menu/sub/c.png", "images/menu.png",
              "images/anim/walk.xml", "images/anim/walk_01.png", "images/anim/walk_02.png",
              "images/anim/run_01.png", "images/ui/ok.png", "images/ui/cancel.png", "images/icons/a.png",
              "images/icons/b.png", "sounds/click.ogg", "data/readme.txt"})
            tree.Write(std::string("assets/") + file, "x");
        // The lists are scripts: they run only from the game's assets.
        for (const std::string& list : KV50::Test::ListTestData("assetlists", false))
        {
            // The file name follows the last slash. With no slash, rfind gives npos and npos + 1
            // wraps to 0, keeping the whole string.
            const std::string name = list.substr(list.rfind('/') + 1);
            tree.Write("assets/assetlists/" + name, KV50::Test::ReadTestData("assetlists/" + name));
        }
        MountAssetRoots();
        log.Clear();

        for (const char* extension : {"png", "xml", "ogg"})
            RegisterAssetCreator(extension,
                                 [this](const str& path, bool) -> TAssetPtr
                                 {
                                     created.push_back(path.CStr());
                                     return std::make_shared<TFakeAsset>(path);
                                 });
        RegisterAtlasCreator([](const str& name) { return std::make_shared<TFakeAtlas>(name); });
    }

    // Removes this fixture's creators so later tests do not load through them.
    void TearDown() override
    {
        RegisterAtlasCreator(nullptr);
        for (const char* extension : {"png", "xml", "ogg"})
            UnregisterAssetCreator(extension);
    }

    static str List(const char* file) { return str((std::string("assetlists/") + file).c_str()); }

    // The collected names of one table of a fixture list, before Start.
    Names Collect(const char* file, const char* table)
    {
        // No Start here, so nothing is created; only the collected names are read.
        TAssetLoader loader;
        EXPECT_TRUE(loader.RunScript(List(file), table));
        return ToNames(loader.GetFileList());
    }

    // at throws when the loader made fewer atlases than index + 1. The cast relies on the atlas
    // creator registered in SetUp.
    TFakeAtlas& Atlas(const TAssetLoader& loader, size_t index)
    {
        return static_cast<TFakeAtlas&>(*loader.GetAtlases().at(index));
    }

    std::vector<std::string> LogMessages() const { return log.Messages(); }

    TTempTree tree;
    // Declared after tree because the capture is built from it, and members are initialised in
    // declaration order.
    KV50::Test::TLogCapture log{tree};
    // The asset cache the loader loads through; tests look up its entries by name.
    TAssetManager manager;
    Names created;
};

// ---- Masks ---------------------------------------------------------------------------------

TEST_F(AssetLoaderTest, MasksCollectPrefixesOfTheFileTable)
{
    struct Case
    {
        const char* table;
        Names expected;
    };
    const Case cases[] = {
        // The exclusion removes a whole tree; "images/menu.png" is no file below the folder.
        {"menu",
         {"images/menu/bg.png", "images/menu/bg2.png", "images/menu/logo.png", "images/menu/sub/c.png"}},
        {"prefix", {"images/menu/bg.png", "images/menu/bg2.png"}},
        // Masks match whatever their case; descriptions drop their images only at Start.
        {"anims",
         {"images/anim/run_01.png", "images/anim/walk.xml", "images/anim/walk_01.png",
          "images/anim/walk_02.png"}},
        {"mixed", {"data/readme.txt", "images/icons/a.png", "sounds/click.ogg"}},
    };
    // Each table of menu.lua is a separate list, collected by a fresh loader.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(Collect("menu.lua", c.table), c.expected);
    }
}

TEST_F(AssetLoaderTest, StartLoadsThroughTheManagerAndDropsDescriptionCoveredImages)
{
    TAssetLoader loader;
    ASSERT_TRUE(loader.RunScript(List("menu.lua"), "anims"));
    loader.Start();
    // The four collected names shrink to two: walk_01 and walk_02 are covered by walk.xml and are
    // never created. Start also empties the file list.
    EXPECT_EQ(created, (Names{"images/anim/run_01.png", "images/anim/walk.xml"}));
    ASSERT_EQ(loader.GetLoadedAssets().size(), 2u);
    // The lookup without the extension finds the xml asset, the second one loaded.
    EXPECT_EQ(manager.GetAsset("images/anim/walk"), loader.GetLoadedAssets()[1]);
    EXPECT_TRUE(loader.GetFileList().empty());
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(AssetLoaderTest, UnloadableFilesAreLoggedAndTheOthersLoad)
{
    TAssetLoader loader;
    ASSERT_TRUE(loader.RunScript(List("menu.lua"), "mixed"));
    loader.Start();
    // readme.txt gets one log line, and the loads on either side of it still happen.
    EXPECT_EQ(created, (Names{"images/icons/a.png", "sounds/click.ogg"}));
    EXPECT_EQ(loader.GetLoadedAssets().size(), 2u);
    EXPECT_EQ(LogMessages(), Names{"TAssetLoader Failed to load data/readme.txt"});
}

TEST_F(AssetLoaderTest, ListFunctionsCalledDirectlyAndAnOpenGroupClosedByStart)
{
    TAssetLoader loader;
    ASSERT_TRUE(loader.RunScript(List("vocabulary.lua"), ""));
    // vocabulary.lua calls the list functions without a table and leaves one atlas group open,
    // holding click.ogg.
    EXPECT_EQ(ToNames(loader.GetFileList()), (Names{"images/icons/a.png", "images/menu/logo.png"}));
    EXPECT_EQ(ToNames(loader.GetAtlasFileList()), Names{"sounds/click.ogg"});
    EXPECT_EQ(loader.GetAtlasDepth(), 1);

    // Start closes the open group into an atlas named "open" and returns the depth to 0.
    loader.Start();
    ASSERT_EQ(loader.GetAtlases().size(), 1u);
    EXPECT_EQ(Atlas(loader, 0).name, "open");
    EXPECT_EQ(Atlas(loader, 0).images, Names{"sounds/click.ogg"});
    EXPECT_EQ(loader.GetAtlasDepth(), 0);
    EXPECT_EQ(created, (Names{"images/icons/a.png", "images/menu/logo.png"}));
}

// ---- Flags ---------------------------------------------------------------------------------

TEST_F(AssetLoaderTest, FlagsAppendTheOptionsOfEveryMatchingPrefix)
{
    // bg.png gets the options of "images/" only. The ui images get "alpha" from the longer prefix
    // first, then "slow".
    EXPECT_EQ(Collect("flags.lua", "ui"), (Names{"images/menu/bg.png?slow", "images/ui/cancel.png?alpha,slow",
                                                 "images/ui/ok.png?alpha,slow"}));
    EXPECT_EQ(Collect("flags.lua", "excluded"),
              (Names{"images/ui/cancel.png?alpha,slow", "images/ui/ok.png?alpha,slow"}));

    TAssetLoader loader;
    ASSERT_TRUE(loader.RunScript(List("flags.lua"), "ui"));
    loader.Start();
    // The option suffix reaches the creator, yet the plain name finds the asset in the cache.
    EXPECT_EQ(created[0], "images/menu/bg.png?slow");
    EXPECT_EQ(manager.GetAsset("images/menu/bg.png"), loader.GetLoadedAssets()[0]);
}

TEST_F(AssetLoaderTest, FlagWalkStopsAtTheFirstKeyThatIsNoPrefix)
{
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> flags;
        const char* file;
        const char* expected;
    };
    // The walk goes from the name down through the sorted keys while each key is a prefix of the
    // name. "images/ui/" applies, then "images/a" stops it before "images/". The empty key is a
    // prefix of every name. "zzz" sorts after the name and is never reached.
    const Case cases[] = {
        {{}, "images/ui/ok.png", "images/ui/ok.png"},
        {{{"images/", "slow"}, {"images/ui/", "alpha"}}, "images/ui/ok.png", "images/ui/ok.png?alpha,slow"},
        // "images/a" sorts between the two matching keys and ends the walk.
        {{{"images/", "slow"}, {"images/a", "x"}, {"images/ui/", "alpha"}},
         "images/ui/ok.png",
         "images/ui/ok.png?alpha"},
        {{{"", "all"}, {"sounds/", "inmemory"}}, "sounds/click.ogg", "sounds/click.ogg?inmemory,all"},
        // A key equal to the name is where the walk starts, so it is not applied.
        {{{"sounds/click.ogg", "exact"}}, "sounds/click.ogg", "sounds/click.ogg"},
        {{{"zzz", "late"}}, "sounds/click.ogg", "sounds/click.ogg"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        TAssetLoader loader;
        for (const auto& [prefix, options] : c.flags)
            loader.SetFlags(prefix, options);
        loader.AddFiles(c.file, false, false);
        EXPECT_EQ(ToNames(loader.GetFileList()), Names{c.expected});
    }
}

// ---- Atlas groups --------------------------------------------------------------------------

TEST_F(AssetLoaderTest, AtlasGroupsPackTheirNamesIntoOneAtlasEach)
{
    struct Case
    {
        const char* table;
        const char* atlasName;
        Names images;
        Names loaded;
    };
    // Each case runs a table of atlas.lua in which the grouped names go to one fake atlas,
    // finished once without waiting. Only names outside every group reach the creators at Start.
    const Case cases[] = {
        {"named",
         "menu",
         {"images/menu/bg.png", "images/menu/bg2.png", "images/menu/logo.png", "images/menu/old/a.png",
          "images/menu/old/deep/b.png", "images/menu/sub/c.png"},
         {}},
        {"unnamed",
         "",
         {"images/menu/bg.png", "images/menu/bg2.png", "images/menu/logo.png", "images/menu/old/a.png",
          "images/menu/old/deep/b.png", "images/menu/sub/c.png"},
         {}},
        // The inner group joins the outermost named one; names outside go to the file list.
        {"nested",
         "outer",
         {"images/icons/a.png", "images/icons/b.png", "images/menu/bg.png", "images/menu/bg2.png"},
         {"sounds/click.ogg"}},
        {"anim", "anim", {"images/anim/run_01.png", "images/anim/walk.xml"}, {}},
        // The empty first group makes no atlas and does not lend its name to the next.
        {"emptyfirst", "", {"images/icons/a.png", "images/icons/b.png"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.table);
        // created is a fixture field and would otherwise carry the previous case's loads.
        created.clear();
        TAssetLoader loader;
        ASSERT_TRUE(loader.RunScript(List("atlas.lua"), c.table));
        ASSERT_EQ(loader.GetAtlases().size(), 1u);
        const TFakeAtlas& atlas = Atlas(loader, 0);
        EXPECT_EQ(atlas.name, c.atlasName);
        EXPECT_EQ(atlas.images, c.images);
        EXPECT_EQ(atlas.finishCalls, 1);
        EXPECT_FALSE(atlas.finishWait);
        // After RunScript the group is closed: no pending names, no name, depth 0.
        EXPECT_TRUE(loader.GetAtlasFileList().empty());
        EXPECT_TRUE(loader.GetAtlasName().IsEmpty());
        EXPECT_EQ(loader.GetAtlasDepth(), 0);

        loader.Start();
        EXPECT_EQ(created, c.loaded);
    }
}

TEST_F(AssetLoaderTest, UnmatchedAtlasEndIsIgnored)
{
    TAssetLoader loader;
    // An end with no open group leaves the depth at 0. A later AddFiles with its third argument
    // true then still lands in the plain file list.
    loader.EndAtlas();
    EXPECT_EQ(loader.GetAtlasDepth(), 0);
    loader.AddFiles("sounds/", false, true);
    EXPECT_EQ(ToNames(loader.GetFileList()), Names{"sounds/click.ogg"});
    EXPECT_TRUE(loader.GetAtlasFileList().empty());
}

TEST_F(AssetLoaderTest, WithoutAnAtlasTheGroupLoadsOneByOne)
{
    RegisterAtlasCreator(nullptr);
    TAssetLoader loader;
    // With no atlas creator, the group's images are created during RunScript itself, before any
    // Start, and one log line names the group.
    ASSERT_TRUE(loader.RunScript(List("atlas.lua"), "anim"));
    EXPECT_TRUE(loader.GetAtlases().empty());
    EXPECT_EQ(created, (Names{"images/anim/run_01.png", "images/anim/walk.xml"}));
    EXPECT_EQ(loader.GetLoadedAssets().size(), 2u);
    EXPECT_EQ(LogMessages(), Names{"TAssetLoader: no texture atlas for anim, its images load one by one"});
}

// ---- Runs and failures ---------------------------------------------------------------------

TEST_F(AssetLoaderTest, RepeatedRunsKeepFlagsAndAccumulateAssets)
{
    TAssetLoader loader;
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_TRUE(loader.RunScript(List("atlas.lua"), "nested"));
        loader.Start();
    }
    // Each run makes its own atlas, but the one outside name is created only once. The second load
    // is answered from the cache.
    EXPECT_EQ(loader.GetAtlases().size(), 2u);
    ASSERT_EQ(loader.GetLoadedAssets().size(), 2u);
    // The first result is still held, so the cache answers the same asset.
    EXPECT_EQ(loader.GetLoadedAssets()[0], loader.GetLoadedAssets()[1]);
    EXPECT_EQ(created.size(), 1u);

    // A flag set on the loader stays through the next RunScript. menu.lua adds none, so the count
    // stays 1 and click.ogg carries "?inmemory".
    loader.SetFlags("sounds/", "inmemory");
    ASSERT_TRUE(loader.RunScript(List("menu.lua"), "mixed"));
    EXPECT_EQ(loader.GetFlags().size(), 1u);
    EXPECT_EQ(loader.GetFileList().count("sounds/click.ogg?inmemory"), 1u);
}

TEST_F(AssetLoaderTest, ALoadThatNeverEndsIsStoppedThoughItsErrorHandlerNeverReturns)
{
    // The global budget is lowered so the endless list stops fast, and it is restored afterwards.
    // RunScript still reports true, with one "script ran too long" line.
    const uint64_t budget = GetLuaInstructionBudget();
    SetLuaInstructionBudget(200000);
    TAssetLoader loader;
    EXPECT_TRUE(loader.RunScript(List("endless.lua"), "list"));
    const std::vector<std::string> logged = LogMessages();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("script ran too long"), std::string::npos) << logged[0];
    SetLuaInstructionBudget(budget);
}

TEST_F(AssetLoaderTest, BrokenListsFailCleanlyAndKeepWhatWasCollected)
{
    struct Case
    {
        const char* file;
        const char* table;
        bool result;
        Names collected;
        Names logPrefixes;
    };
    const std::string missing = List("missing.lua").CStr();
    // Bad tables or a runtime error inside a table still report true and keep the names gathered
    // before the error. A missing table, a syntax error, a script error or a missing file report
    // false.
    const Case cases[] = {
        {"broken.lua", "broken", true, {"images/icons/a.png", "images/icons/b.png"}, {"Lua error: "}},
        {"broken.lua", "loop", true, {"images/icons/a.png"}, {"Lua error: "}},
        {"broken.lua", "notatable", false, {}, {}},
        {"broken.lua", "absent", false, {}, {}},
        {"syntax.lua",
         "list",
         false,
         {},
         {"Lua error: ", "Failed to run script " + std::string(List("syntax.lua").CStr()) + ": 3"}},
        {"runtime_error.lua",
         "",
         false,
         {"images/icons/a.png", "images/icons/b.png"},
         {"Lua error: ", "Failed to run script " + std::string(List("runtime_error.lua").CStr()) + ": 2"}},
        {"missing.lua", "list", false, {}, {"Failed to run script " + missing + ": 6"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " " + c.table);
        log.Clear();
        TAssetLoader loader;
        EXPECT_EQ(loader.RunScript(List(c.file), c.table), c.result);
        EXPECT_EQ(ToNames(loader.GetFileList()), c.collected);
        const std::vector<std::string> logged = LogMessages();
        ASSERT_EQ(logged.size(), c.logPrefixes.size());
        for (size_t i = 0; i < logged.size(); ++i)
            EXPECT_EQ(logged[i].rfind(c.logPrefixes[i], 0), 0u) << logged[i];
        // Whatever was collected still loads.
        created.clear();
        // Start then creates exactly the collected names, even after a failed run.
        loader.Start();
        EXPECT_EQ(created, c.collected);
    }
}

// ---- The Lua side --------------------------------------------------------------------------

TEST_F(AssetLoaderTest, FunctionsAreBoundByALightUserdataUpvalue)
{
    TAssetLoader loader;
    TScript script;
    lua_State* state = script.GetState();
    loader.RegisterFunctions(state);
    // Every Lua entry point carries the loader as its first upvalue, a light userdata. The pop
    // removes both the function and that upvalue.
    for (const char* name : {"_AddFiles", "SetFlags", "Start", "GetNextFile", "_StartAtlas", "_EndAtlas"})
    {
        SCOPED_TRACE(name);
        lua_getglobal(state, name);
        ASSERT_EQ(lua_type(state, -1), LUA_TFUNCTION);
        ASSERT_NE(lua_getupvalue(state, -1, 1), nullptr);
        EXPECT_EQ(lua_type(state, -1), LUA_TLIGHTUSERDATA);
        EXPECT_EQ(lua_touserdata(state, -1), &loader);
        lua_pop(state, 2);
    }
}

TEST_F(AssetLoaderTest, SupportModuleIsBuiltInAndDefinesTheVocabulary)
{
    size_t size = 0;
    const char* text = FindBuiltinScript("assetloadersupport.lua", &size);
    ASSERT_NE(text, nullptr);
    // The built-in text is terminated at its stated size. An unknown name gives null and zeroes
    // the size.
    EXPECT_EQ(std::strlen(text), size);
    EXPECT_EQ(FindBuiltinScript("nosuch.lua", &size), nullptr);
    EXPECT_EQ(size, 0u);

    TAssetLoader loader;
    TScript script;
    lua_State* state = script.GetState();
    loader.RegisterFunctions(state);
    ASSERT_EQ(luaL_dostring(state, text), 0);
    const char* probe = "results = { CleanFiles('a*'), CleanFiles('a**'), CleanFiles('a'), CleanFiles(''),"
                        "  GetNextFile('images/icons/', '', false), GetNextFile('images/icons/', "
                        "'images/icons/b.png', false),"
                        "  _AddFiles('sounds/', false, true) }\n"
                        "HandleMask('-images/icons/*')\n"
                        "results[8] = tostring(exclude)\n"
                        "results[9] = file\n";
    ASSERT_EQ(luaL_dostring(state, probe), 0);
    // The results from the vocabulary are fixed here. CleanFiles drops one trailing star.
    // GetNextFile gives the first file under the prefix, and empty after the last one. _AddFiles
    // returns 0. A mask with a leading "-" sets exclude and clears file, so no icon is added.
    const Names expected = {"a", "a*", "a", "", "images/icons/a.png", "", "0", "true", ""};
    lua_getglobal(state, "results");
    for (int i = 1; i <= static_cast<int>(expected.size()); ++i)
    {
        // Lua indices start at 1, so expected is read at i − 1.
        lua_rawgeti(state, -1, i);
        EXPECT_EQ(LuaArgStr(state, -1), str(expected[static_cast<size_t>(i - 1)].c_str())) << i;
        lua_pop(state, 1);
    }
    lua_pop(state, 1);
    EXPECT_EQ(ToNames(loader.GetFileList()), Names{"sounds/click.ogg"});
}

} // namespace
