// The asset cache: name resolution to files and kinds, weak caching, aliases, name options, the
// part requests of container files, kind casts and the device walks.

#include "core/asset.h"
#include "core/asset_manager.h"
#include "core/file_table.h"
#include "core/log.h"
#include "core/thread.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace KV50;
using KV50::Test::TTempTree;

namespace
{

// Every fake kind records its hooks in one shared journal.
std::vector<std::string>* gJournal = nullptr;

// Appends only while a fixture has installed a journal; hooks that run with gJournal null record
// nothing.
void Note(const std::string& entry)
{
    if (gJournal != nullptr) gJournal->push_back(entry);
}

// Each device hook writes two entries, "lost:<path>" or "reset:<path>" and then "locked" or
// "unlocked", so a test can read from the journal both the order of the calls and whether the walk
// held the asset mutex.
class FakeAsset : public TAsset
{
public:
    explicit FakeAsset(const str& path) : path(path) {}
    // The address of each class's own static ClassId function is a token that no other class
    // shares; IsKindOf compares against it and then asks the base, which builds the chain the
    // AsKind casts walk.
    static const void* ClassId() { return reinterpret_cast<const void*>(&FakeAsset::ClassId); }
    const char* GetClassName() const override { return "FakeAsset"; }
    bool IsKindOf(const void* token) const override { return token == ClassId() || TAsset::IsKindOf(token); }
    bool IsKindOfClass(const void* token) const override { return IsKindOf(token); }
    void OnDeviceLost() override
    {
        Note(std::string("lost:") + path.CStr());
        // The walk holds the asset mutex, which is recursive: the hook may call back.
        Note(AssetMutex().IsHeldByCurrentThread() ? "locked" : "unlocked");
    }
    void OnDeviceReset() override
    {
        Note(std::string("reset:") + path.CStr());
        Note(AssetMutex().IsHeldByCurrentThread() ? "locked" : "unlocked");
    }

    str path;
};

// Its chain is FakeTexture, then FakeAsset, then TAsset, so it answers true for those three tokens
// but false for FakeSound's token.
class FakeTexture : public FakeAsset
{
public:
    using FakeAsset::FakeAsset;
    static const void* ClassId() { return reinterpret_cast<const void*>(&FakeTexture::ClassId); }
    const char* GetClassName() const override { return "FakeTexture"; }
    bool IsKindOf(const void* token) const override
    {
        return token == ClassId() || FakeAsset::IsKindOf(token);
    }
    bool IsKindOfClass(const void* token) const override { return IsKindOf(token); }
};

class FakeSound : public FakeAsset
{
public:
    using FakeAsset::FakeAsset;
    static const void* ClassId() { return reinterpret_cast<const void*>(&FakeSound::ClassId); }
    const char* GetClassName() const override { return "FakeSound"; }
    bool IsKindOf(const void* token) const override
    {
        return token == ClassId() || FakeAsset::IsKindOf(token);
    }
    bool IsKindOfClass(const void* token) const override { return IsKindOf(token); }
};

// Answers a part by its exact name from the map, and nullptr for an unknown name; the manager asks
// it for requests of the form "file<part>".
class FakeContainer : public FakeAsset
{
public:
    using FakeAsset::FakeAsset;
    TAssetPtr FindAsset(const str& partName) override
    {
        auto found = parts.find(partName.CStr());
        return found != parts.end() ? found->second : nullptr;
    }

    std::map<std::string, TAssetPtr> parts;
};

class AssetManagerTest : public testing::Test
{
protected:
    // Each test gets a fresh temp tree that serves as the file layer, plus its own log folder and
    // creators for seven extensions.
    void SetUp() override
    {
        // Installed first, so any hook that runs during the test lands in this test's journal.
        gJournal = &journal;
        tree.UseForFileLayer();
        SetLogPath(tree.MakeFolder("log").c_str());
        Register("png", Kind::Texture);
        Register("jpg", Kind::Texture);
        Register("xml", Kind::Texture);
        Register("pvr", Kind::Texture);
        Register("ogg", Kind::Sound);
        Register("dae", Kind::Plain);
        Register("k3d", Kind::Container);
    }
    void TearDown() override
    {
        // The manager goes first because its destructor runs the lost walk (see the last device
        // test), which calls Note and so needs gJournal still set; "txt" is unregistered too
        // because one test registers it late.
        manager.reset();
        for (const char* extension : {"png", "jpg", "xml", "pvr", "ogg", "dae", "k3d", "txt"})
            UnregisterAssetCreator(extension);
        SetLogPath(nullptr);
        gJournal = nullptr;
    }

    // Selects which fake the creator builds; Nothing makes the creator return nullptr, the case of
    // a creator that refuses a file.
    enum class Kind
    {
        Texture,
        Sound,
        Plain,
        Container,
        Nothing,
    };

    // Each creator records the extension it was registered for and the path it was handed.
    void Register(const char* extension, Kind kind)
    {
        // Copied into a std::string so the lambda owns the extension instead of holding the
        // caller's pointer.
        std::string ext = extension;
        RegisterAssetCreator(extension,
                             [this, ext, kind](const str& path, bool) -> TAssetPtr
                             {
                                 // The path carries the whole requested name, options included, so
                                 // entries look like "png:images/a.png?alpha" or
                                 // "k3d:models/tree.k3d?opt".
                                 created.push_back(ext + ":" + path.CStr());
                                 switch (kind)
                                 {
                                 case Kind::Texture:
                                     return std::make_shared<FakeTexture>(path);
                                 case Kind::Sound:
                                     return std::make_shared<FakeSound>(path);
                                 case Kind::Plain:
                                     return std::make_shared<FakeAsset>(path);
                                 case Kind::Container:
                                 {
                                     // Every container holds one part, "door", and takes its load
                                     // state from containerState as that field stands when the
                                     // creator runs, so a test that sets it before the load gets a
                                     // pending container.
                                     auto container = std::make_shared<FakeContainer>(path);
                                     container->parts["door"] = std::make_shared<FakeAsset>(str("door"));
                                     container->SetLoadState(containerState);
                                     // Kept so tests can compare identities with the container the
                                     // manager created.
                                     lastContainer = container;
                                     return container;
                                 }
                                 case Kind::Nothing:
                                     break;
                                 }
                                 return nullptr;
                             });
    }

    // The files must exist before MountAssetRoots runs, so the roots are mounted again after each
    // batch is written.
    void Files(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            tree.Write(std::string("assets/") + name, "data");
        MountAssetRoots();
    }

    std::string Log() const { return tree.Read("log/logfile.txt"); }

    // Copies the manager's names in the order it hands them out; the expectations below show that
    // order is sorted, for example "a", "b", "c", "c.png".
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const str& name : manager->GetNames())
            names.push_back(name.CStr());
        return names;
    }

    TTempTree tree;
    std::vector<std::string> journal;
    std::vector<std::string> created;
    // The default is loaded; only the pending-container test changes it.
    int32_t containerState = kAssetLoaded;
    // This strong handle keeps the last container alive even after every request has let go of it.
    std::shared_ptr<FakeContainer> lastContainer;
    // Built with the fixture, so TAssetManager::Get() already answers this object when the first
    // test line runs.
    std::unique_ptr<TAssetManager> manager = std::make_unique<TAssetManager>();
};

// ---- Cache ---------------------------------------------------------------------------------

TEST_F(AssetManagerTest, CacheAnswersTheSameObjectOnlyWhileSomebodyHoldsIt)
{
    Files({"images/a.png"});
    EXPECT_EQ(TAssetManager::Get(), manager.get());

    TAssetPtr first = manager->LoadAsset("images/a.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(manager->LoadAsset("images/a.png"), first);
    EXPECT_EQ(manager->GetAsset("images/a.png"), first);
    // Three requests and one creator call: the second load and the get were both answered from the
    // cache.
    EXPECT_EQ(created.size(), 1u);

    // Weak references only: the cache does not keep the asset alive.
    std::weak_ptr<TAsset> watch = first;
    // This dropped the only strong handle, so the cache entry now points at nothing.
    first.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(manager->GetAsset("images/a.png"));

    // The name is still known, but its asset is gone, so the file is created again, which makes
    // the second "png:images/a.png" entry.
    TAssetPtr second = manager->LoadAsset("images/a.png");
    ASSERT_TRUE(second);
    EXPECT_EQ(created, (std::vector<std::string>{"png:images/a.png", "png:images/a.png"}));

    // A failed asset stays cached and is answered at once, also when waiting is asked for.
    second->SetLoadState(kAssetFailed);
    // The second argument asks to wait; the failed asset comes back anyway and no third creator
    // call follows.
    EXPECT_EQ(manager->LoadAsset("images/a.png", true), second);
    EXPECT_EQ(created.size(), 2u);
}

TEST_F(AssetManagerTest, AddAssetRegistersTheAliasesOfItsName)
{
    struct Case
    {
        const char* name;
        bool aliases;
        std::vector<std::string> names;
    };
    // The query is cut at the first "?" and the extension at the last dot of what remains, so
    // "a.b.png?x?y" gives "a.b.png" and "a.b"; the "[3]" cases get no alias without their
    // extension.
    const Case cases[] = {
        {"images/a.png?alpha", true, {"images/a", "images/a.png", "images/a.png?alpha"}},
        {"images/a.png?alpha", false, {"images/a.png?alpha"}},
        {"font", true, {"font"}},
        // The cut is made at the last dot of the whole name.
        {"dir.old/file", true, {"dir", "dir.old/file"}},
        {"anims/walk.xml[3]", true, {"anims/walk.xml[3]"}},
        {"anims/walk.xml[3]?slow", true, {"anims/walk.xml[3]", "anims/walk.xml[3]?slow"}},
        {"a.b.png?x?y", true, {"a.b", "a.b.png", "a.b.png?x?y"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh manager for each case, so Names() lists only that case's entries.
        manager = std::make_unique<TAssetManager>();
        auto asset = std::make_shared<FakeAsset>(str(c.name));
        manager->AddAsset(c.name, asset, c.aliases);
        EXPECT_EQ(Names(), c.names);
        for (const std::string& name : c.names)
            EXPECT_EQ(manager->GetAsset(name.c_str()), asset);
    }

    auto x = std::make_shared<FakeAsset>(str("x"));
    manager->AddAsset("x.png", x, true);
    // Only the exact name is removed; the alias "x" still answers the asset.
    manager->RemoveAsset("x.png");
    EXPECT_FALSE(manager->GetAsset("x.png"));
    EXPECT_TRUE(manager->GetAsset("x"));
}

TEST_F(AssetManagerTest, LoadAssetPassesOptionsToTheCreatorAndAnswersAliasesFromTheCache)
{
    Files({"images/a.png", "sound.ogg"});

    TAssetPtr texture = manager->LoadAsset("images/a.png?alpha");
    ASSERT_TRUE(texture);
    // Both shorter names are aliases that the "?alpha" load registered, so they come from the
    // cache.
    EXPECT_EQ(manager->LoadAsset("images/a"), texture);
    EXPECT_EQ(manager->LoadAsset("images/a.png"), texture);

    TAssetPtr sound = manager->LoadAsset("sound.ogg?group=2");
    ASSERT_TRUE(sound);
    EXPECT_EQ(manager->GetAsset("sound.ogg"), sound);
    EXPECT_EQ(manager->GetAsset("sound"), sound);

    // Two creator calls only: the later requests never searched for a file.
    EXPECT_EQ(created, (std::vector<std::string>{"png:images/a.png?alpha", "ogg:sound.ogg?group=2"}));
}

TEST_F(AssetManagerTest, BaseNamesTryTheStandardExtensionsInTheirOrder)
{
    // The pairs fix which file a bare name picks: "a" takes a.xml although a.png exists, "b" takes
    // b.png over b.ogg, "c" takes c.jpg over c.png, and "d" takes d.dae while d.pvr is ignored.
    Files({"a.xml", "a.png", "b.ogg", "b.png", "c.jpg", "c.png", "d.pvr", "d.dae", "e.png.old", "e.png",
           "f.mesh", "g.txt"});
    struct Case
    {
        const char* name;
        const char* created; // nullptr: no asset
    };
    // "e.png.old", "f" (f.mesh) and "g.txt" all point at files whose extension has no creator at
    // this point, so they load nothing.
    const Case cases[] = {
        {"a", "xml:a.xml"}, {"b", "png:b.png"},     {"c", "jpg:c.jpg"},
        {"d", "dae:d.dae"}, {"e.png", "png:e.png"}, {"e.png.old", nullptr},
        {"f", nullptr},     {"g.txt", nullptr},     {"a?slow", "xml:a.xml?slow"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        created.clear();
        TAssetPtr asset = manager->LoadAsset(c.name);
        EXPECT_EQ(asset != nullptr, c.created != nullptr);
        if (c.created != nullptr)
        {
            EXPECT_EQ(created, std::vector<std::string>{c.created});
        }
    }
    // FindAssetFile answers the file it found even where no creator exists, as for f.mesh, and an
    // empty str when there is no file.
    EXPECT_EQ(FindAssetFile("a"), str("a.xml"));
    EXPECT_EQ(FindAssetFile("e.png.old"), str("e.png.old"));
    EXPECT_EQ(FindAssetFile("f"), str("f.mesh"));
    EXPECT_EQ(FindAssetFile("missing"), str());
    // Found files without a creator are no error: nothing was logged.
    EXPECT_EQ(Log(), "");
}

TEST_F(AssetManagerTest, MissingFilesAreLoggedUnlessQuietAndOtherFailuresNever)
{
    Files({"empty.txt", "nothing.txt"});
    const std::string line = "TAssetManager::LoadAsset: Failed to find assetName missing?x with any standard "
                             "extension (jpg/jp2/png/anm/xml/ogg/mod/k3d/dae)";

    // The third argument is the quiet flag: the same miss logs nothing with true and logs the line
    // with false.
    EXPECT_FALSE(manager->LoadAsset("missing?x", false, true));
    EXPECT_EQ(Log(), "");

    EXPECT_FALSE(manager->LoadAsset("missing?x", false, false));
    // Only the part from ": " onward is checked, so whatever prefix the log puts before it does
    // not matter.
    EXPECT_NE(Log().find(": " + line + "\n"), std::string::npos) << Log();

    // A creator that answers nothing: empty, silent, nothing registered.
    Register("txt", Kind::Nothing);
    size_t before = Log().size();
    EXPECT_FALSE(manager->LoadAsset("empty.txt"));
    EXPECT_EQ(Log().size(), before);
    EXPECT_TRUE(manager->GetNames().empty());

    // An extension nobody registered: the same.
    UnregisterAssetCreator("txt");
    EXPECT_FALSE(manager->LoadAsset("nothing.txt"));
    EXPECT_EQ(Log().size(), before);
    // The txt creator ran once, for empty.txt; nothing.txt never reached any creator.
    EXPECT_TRUE(created == std::vector<std::string>{"txt:empty.txt"});
}

// ---- Container parts -----------------------------------------------------------------------

TEST_F(AssetManagerTest, PartRequestsRegisterTheContainerAndAnswerItsPart)
{
    Files({"models/house.k3d"});

    TAssetPtr door = manager->LoadAsset("models/house.k3d<door>");
    ASSERT_TRUE(door);
    // The answer is the container's own part object, not a copy.
    EXPECT_EQ(door, lastContainer->parts["door"]);
    // The container stands under the name without "<door>" and its aliases, the part under the
    // name it was asked by.
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"models/house", "models/house.k3d", "models/house.k3d<door>"}));
    EXPECT_EQ(manager->GetAsset("models/house.k3d"), lastContainer);
    EXPECT_EQ(manager->GetAsset("models/house.k3d<door>"), door);

    // Further parts come from the cached container; an unknown part is empty and not registered.
    EXPECT_FALSE(manager->LoadAsset("models/house.k3d<roof>"));
    EXPECT_FALSE(manager->GetAsset("models/house.k3d<roof>"));
    // "models/house" is the container's alias, so this part is found through the cached container;
    // created still holds one entry.
    EXPECT_EQ(manager->LoadAsset("models/house<door>"), door);
    EXPECT_EQ(created, std::vector<std::string>{"k3d:models/house.k3d"});
    // An empty part name answers the container.
    EXPECT_EQ(manager->LoadAsset("models/house.k3d<>"), lastContainer);
}

TEST_F(AssetManagerTest, PartRequestsAskTheContainerWhateverItsState)
{
    Files({"models/tree.k3d"});
    // The creator sets this state on the container it builds, so the part is requested from a
    // pending container.
    containerState = kAssetPending;

    // Waiting for a pending container is the container's own finder's business.
    // The load first: it makes the container whose part it answers (the order in which the two sides
    // of one expression run is the compiler's choice).
    const TAssetPtr door = manager->LoadAsset("models/tree.k3d<door>?opt");
    EXPECT_EQ(door, lastContainer->parts["door"]);
    // The creator received the name without "<door>" but with its option still on it.
    EXPECT_EQ(created, std::vector<std::string>{"k3d:models/tree.k3d?opt"});
    // The container is cached under that same name, option included.
    EXPECT_EQ(manager->GetAsset("models/tree.k3d?opt"), lastContainer);
    EXPECT_EQ(manager->GetAsset("models/tree.k3d<door>?opt"), lastContainer->parts["door"]);
}

// ---- Kinds ---------------------------------------------------------------------------------

TEST_F(AssetManagerTest, KindCastsFollowTheClassChain)
{
    TAssetPtr texture = std::make_shared<FakeTexture>(str("t"));
    TAssetPtr sound = std::make_shared<FakeSound>(str("s"));
    TAssetPtr base = std::make_shared<TAsset>();

    EXPECT_EQ(TAsset::AsTexture<FakeTexture>(texture), texture);
    // FakeTexture's chain never reaches FakeSound's token, so the cast is empty.
    EXPECT_FALSE(TAsset::AsSound<FakeSound>(texture));
    EXPECT_EQ(TAsset::AsSound<FakeSound>(sound), sound);
    EXPECT_EQ(TAsset::AsKind<FakeAsset>(sound), sound);
    // A plain TAsset does not carry FakeAsset's token, so a cast down to a subclass fails.
    EXPECT_FALSE(TAsset::AsKind<FakeAsset>(base));
    EXPECT_FALSE(TAsset::AsTexture<FakeTexture>(nullptr));

    EXPECT_TRUE(texture->IsKindOf(TAsset::StaticTypeId()));
    EXPECT_TRUE(texture->IsKindOfClass(FakeAsset::ClassId()));
    EXPECT_FALSE(base->IsKindOf(FakeAsset::ClassId()));
    // A null token matches nothing.
    EXPECT_FALSE(base->IsKindOf(nullptr));
    EXPECT_STREQ(base->GetClassName(), "TAsset");
    EXPECT_STREQ(texture->GetClassName(), "FakeTexture");

    // The base loads nothing and has no parts; a new asset is pending; only shared assets
    // hand out handles on themselves.
    EXPECT_FALSE(base->Load());
    EXPECT_FALSE(base->FindAsset("x"));
    EXPECT_TRUE(base->IsPending());
    EXPECT_EQ(base->SharedThis(), base);
    // A TAsset on the stack is not owned by any shared_ptr, so it cannot give out a handle on
    // itself.
    TAsset loose;
    EXPECT_FALSE(loose.SharedThis());
}

// ---- Device walks --------------------------------------------------------------------------

TEST_F(AssetManagerTest, DeviceLostDropsDeadEntriesAndCallsTheLiveUnderTheMutex)
{
    auto a = std::make_shared<FakeAsset>(str("a"));
    auto c = std::make_shared<FakeAsset>(str("c"));
    // Added with aliases, so "c.png" and "c" both point at c, which is why c shows up twice in
    // each walk.
    manager->AddAsset("c.png", c, true);
    manager->AddAsset("a", a, false);
    {
        // The block's end drops the only strong handle, so "b" is already dead when the walk runs.
        auto dead = std::make_shared<FakeAsset>(str("b"));
        manager->AddAsset("b", dead, false);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c", "c.png"}));

    manager->OnDeviceLost();
    // Map order, once per name; the dead entry is gone.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"lost:a", "locked", "lost:c", "locked", "lost:c", "locked"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c", "c.png"}));

    journal.clear();
    manager->OnDeviceReset();
    // Unlike the lost walk, the reset walk calls its hooks without holding the asset mutex.
    EXPECT_EQ(journal, (std::vector<std::string>{"reset:a", "unlocked", "reset:c", "unlocked", "reset:c",
                                                 "unlocked"}));

    // The destructor runs the lost walk for what is still alive.
    journal.clear();
    manager.reset();
    EXPECT_EQ(journal,
              (std::vector<std::string>{"lost:a", "locked", "lost:c", "locked", "lost:c", "locked"}));
}

TEST_F(AssetManagerTest, DeviceHooksMayCallBackIntoTheManager)
{
    class Registering : public FakeAsset
    {
    public:
        using FakeAsset::FakeAsset;
        // Adds an entry during the lost walk; the manager's mutex is recursive, so this call does
        // not deadlock.
        void OnDeviceLost() override { TAssetManager::Get()->AddAsset("zz-lost", SharedThis(), false); }
        // Removes the entry the walk started from; afterwards only "zz-lost" is left.
        void OnDeviceReset() override { TAssetManager::Get()->RemoveAsset("a"); }
    };
    auto asset = std::make_shared<Registering>(str("a"));
    manager->AddAsset("a", asset, false);

    manager->OnDeviceLost();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "zz-lost"}));
    manager->OnDeviceReset();
    EXPECT_EQ(Names(), (std::vector<std::string>{"zz-lost"}));
}

// ---- Name options --------------------------------------------------------------------------

TEST(AssetNameTest, OptionsComeOutSortedUniqueAndCanonical)
{
    struct Case
    {
        const char* name;
        const char* options;
        const char* added;
        const char* removed;
    };
    // The options are merged as a sorted set and written after one "?", joined by commas; for
    // example "x,b" plus "slow,proxyload" gives "b,proxyload,slow,x", and removing
    // "slow,proxyload" leaves "b,x".
    const Case cases[] = {
        {"a.png?x,b", "slow,proxyload", "a.png?b,proxyload,slow,x", "a.png?b,x"},
        {"a.png?proxyload,slow", "slow,proxyload", "a.png?proxyload,slow", "a.png"},
        {"a.png", "slow", "a.png?slow", "a.png"},
        {"a.png", "", "a.png", "a.png"},
        // The empty option sorts first and stays.
        {"a.png?,x", "", "a.png?,x", "a.png?,x"},
        {"a.png?x?y", "x", "a.png?x,y", "a.png?y"},
        {"a.png?x,", "", "a.png?x", "a.png?x"},
        {"a.png?", "", "a.png", "a.png"},
        {"a.png?b,b,a", "a", "a.png?a,b", "a.png?b"},
        {"a.png?mask=m.png,alpha", "alpha", "a.png?alpha,mask=m.png", "a.png?mask=m.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " / " + c.options);
        EXPECT_EQ(AddNameOptions(c.name, c.options), str(c.added));
        EXPECT_EQ(RemoveNameOptions(c.name, c.options), str(c.removed));
    }

    EXPECT_EQ(StripQuery("a.png?x?y"), str("a.png"));
    EXPECT_EQ(StripQuery("a.png"), str("a.png"));
    // StripQuery cuts at the first "?", so a name that begins with "?" leaves an empty string.
    EXPECT_EQ(StripQuery("?x"), str(""));

    std::set<str> options;
    // The empty option between the two commas is kept; the one after the trailing "?" is not.
    ParseNameOptions("a?b,,c?", options);
    EXPECT_EQ(options, (std::set<str>{"", "b", "c"}));
    EXPECT_EQ(JoinNameOptions({}), str(""));
    // The set orders "z" and "a"; an empty set writes no "?" at all.
    EXPECT_EQ(JoinNameOptions({"z", "a"}), str("?a,z"));
}

} // namespace
