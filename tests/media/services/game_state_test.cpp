// The game-state hub: counting names, the built-in mute, the handler chain, the Lua globals, and handler
// modules loaded as real shared objects from the asset folder only.

#include "media/services/game_state.h"

#include "core/file.h"
#include "core/file_table.h"
#include "media/services/dll_game_state.h"
#include "support/script_fixture.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Lines = std::vector<std::string>;

// Hands the hub a script and the global volume, counting each volume write so the mute test can
// check how often the volume really changed.
class TFakeLink : public TGameStateLink
{
public:
    TScript* GetScript() override { return script; }
    float GetGlobalVolume() override { return volume; }
    void SetGlobalVolume(float value) override
    {
        volume = value;
        ++volumeChanges;
    }

    TScript* script = nullptr;
    // 0.7 is the volume the built-in mute must restore after unmuting.
    float volume = 0.7f;
    int volumeChanges = 0;
};

// Records what reaches it; consumes the names it is told to and rewrites one value.
class TRecordingHandler : public TGameStateHandler
{
public:
    TRecordingHandler(Lines& journal, std::string name) : mJournal(journal), mName(std::move(name)) {}
    ~TRecordingHandler() override { mJournal.push_back(mName + " deleted"); }

    // Journals every write and returns true only for the name in consume, which stops the later
    // handlers from seeing that write.
    bool HandleMessage(const char* name, const char* value) override
    {
        mJournal.push_back(mName + " " + name + "=" + value);
        return consume == name;
    }
    // Appends "+name" to the value it was handed; mText holds the result so the returned pointer
    // stays valid after the call.
    const char* GetValue(const char* name, const char* current) override
    {
        if (rewrite != name) return current;
        mText = std::string(current) + "+" + mName;
        return mText.c_str();
    }
    bool QueryMuteGame() override
    {
        mJournal.push_back(mName + " asked");
        return mute;
    }
    // Journals, then runs the base Shutdown, so the journal shows shutdown before the destructor's
    // deleted line.
    void Shutdown() override
    {
        mJournal.push_back(mName + " shutdown");
        TGameStateHandler::Shutdown();
    }

    std::string consume;
    std::string rewrite;
    bool mute = false;

private:
    Lines& mJournal;
    std::string mName;
    std::string mText;
};

class GameStateTest : public Test::TScriptFixture
{
protected:
    // The link is set before any Hub() call creates the instance, and the destructor destroys the
    // instance before unlinking.
    GameStateTest() { SetGameStateLink(&link); }
    ~GameStateTest() override
    {
        TGameState::DestroyInstance();
        SetGameStateLink(nullptr);
    }

    // GetInstance creates the hub on demand; it can return null when the link forbids a hub, so
    // Hub() is used only with a link that allows one.
    TGameState& Hub() { return *TGameState::GetInstance(); }

    TFakeLink link;
    Lines journal;
};

TEST_F(GameStateTest, PlusPlusCountsTheRestOfTheNameUp)
{
    // "++score" adds one to score's stored number, 41 to 42, and its value is ignored; an unset
    // name counts from nothing to 1, and -3 goes to -2.
    Hub().SetState("score", "41");
    Hub().SetState("++score", "ignored");
    Hub().SetState("++fresh", "");
    Hub().SetStateInt("count", -3);
    Hub().SetState("++count", "");
    EXPECT_EQ(Hub().GetState("score"), str("42"));
    EXPECT_EQ(Hub().GetState("fresh"), str("1"));
    EXPECT_EQ(Hub().GetState("count"), str("-2"));
    // A name never set reads back as an empty string.
    EXPECT_EQ(Hub().GetState("never"), str(""));
}

TEST_F(GameStateTest, MuteWithoutHandlersSavesAndRestoresTheGlobalVolume)
{
    const struct
    {
        const char* value;
        float volume;
        bool queried;
    } steps[] = {
        {"1", 0.0f, true}, {"1", 0.0f, true}, {"2", 0.0f, true}, {"0", 0.7f, false}, {"0", 0.7f, false},
    };
    for (const auto& step : steps)
    {
        Hub().SetState("mute", step.value);
        EXPECT_FLOAT_EQ(link.volume, step.volume) << step.value;
        EXPECT_EQ(Hub().QueryMuteGame(), step.queried) << step.value;
    }
    EXPECT_EQ(link.volumeChanges, 2);
}

TEST_F(GameStateTest, HandlersSeeWritesInOrderUntilOneConsumesIt)
{
    auto* first = new TRecordingHandler(journal, "first");
    auto* second = new TRecordingHandler(journal, "second");
    first->consume = "mute";
    first->rewrite = "systemmode";
    second->rewrite = "systemmode";
    first->mute = true;
    // Handlers are asked in registration order.
    RegisterGameStateHandler(first);
    RegisterGameStateHandler(second);

    Hub().SetState("level", "3");
    Hub().SetState("mute", "1");
    // first consumes mute, so second never sees mute=1, while level reaches both.
    EXPECT_EQ(journal, (Lines{"first level=3", "second level=3", "first mute=1"}));
    // Consumed: stored all the same, but no built-in muting.
    EXPECT_EQ(link.volumeChanges, 0);
    EXPECT_EQ(Hub().GetState("mute"), str("1"));
    // Reads pass through the handlers in order: the stored value gets "+first" from first, then
    // "+second" from second.
    EXPECT_EQ(Hub().GetState("systemmode"), str("+first+second"));

    journal.clear();
    EXPECT_TRUE(Hub().QueryMuteGame());
    // The mute query stops at first, which answers true; second is never asked.
    EXPECT_EQ(journal, Lines{"first asked"});
    EXPECT_FALSE(Hub().QueryRestartMode());
    EXPECT_FALSE(Hub().QueryJumpToMenu());

    journal.clear();
    TGameState::DestroyInstance();
    // DestroyInstance shuts down and deletes each handler in registration order, so the hub owns
    // the handlers created with new above.
    EXPECT_EQ(journal, (Lines{"first shutdown", "first deleted", "second shutdown", "second deleted"}));
    EXPECT_EQ(TGameState::InstanceIfAny(), nullptr);
    EXPECT_EQ(TGameState::GetHandlerCount(), 0u);
}

TEST_F(GameStateTest, TheHubPublishesItsLuaGlobalsInTheScriptItIsGiven)
{
    TScript script;
    link.script = &script;
    Hub().SetState("score", "7");
    // The number 4 passed from Lua is stored as the text "4", and a mute set from Lua runs the
    // built-in mute.
    script.DoLuaString("_SetState('level', 4) _SetState('mute', '1')");
    EXPECT_EQ(Hub().GetState("level"), str("4"));
    // GetState of an unset name still returns a string to Lua.
    EXPECT_EQ(Eval(script, "GetState('score') .. type(GetState('never'))"), "7string");
    EXPECT_EQ(Eval(script, "QueryMuteGame()"), "true");
    EXPECT_EQ(Eval(script, "type(QueryRestartMode()) .. tostring(QueryJumpToMenu())"), "booleanfalse");

    // A script created after the hub gets them on request; once the hub is gone they answer nothing.
    TScript later;
    // A script made after the hub gets the globals only through RegisterLua.
    Hub().RegisterLua(&later);
    EXPECT_EQ(Eval(later, "GetState('score')"), "7");
    TGameState::DestroyInstance();
    // Once the hub is gone GetState gives an empty string, QueryMuteGame false, and _SetState
    // creates no new hub and logs nothing.
    EXPECT_EQ(Eval(later, "GetState('score') .. tostring(QueryMuteGame())"), "false");
    later.DoLuaString("_SetState('x', 'y')");
    EXPECT_EQ(TGameState::InstanceIfAny(), nullptr);
    EXPECT_TRUE(Log().empty());
}

TEST_F(GameStateTest, WithoutPermissionNoHubIsCreated)
{
    class TNoHub : public TGameStateLink
    {
    public:
        bool CanCreateHub() override { return false; }
    } noHub;
    SetGameStateLink(&noHub);
    // With CanCreateHub false GetInstance returns null; the fixture's link allows a hub again.
    EXPECT_EQ(TGameState::GetInstance(), nullptr);
    SetGameStateLink(&link);
    EXPECT_NE(TGameState::GetInstance(), nullptr);
}

// ---- Handler modules ------------------------------------------------------------------------------

class HandlerModuleTest : public GameStateTest
{
protected:
    // Places full, create-only and null-handler modules in the asset folder, copies in the user,
    // common and outside folders, a symlink from assets to the outside copy and a module inside a
    // package, then mounts the roots so they see every file.
    HandlerModuleTest()
    {
        Copy(KV_QWMOD_FULL, "assets/trace.qwmod");
        Copy(KV_QWMOD_FULL, "assets/glimmerly.qwmod");
        Copy(KV_QWMOD_CREATE_ONLY, "assets/half.qwmod");
        Copy(KV_QWMOD_NULL_HANDLER, "assets/empty.qwmod");
        Copy(KV_QWMOD_FULL, "user/evil.qwmod");
        Copy(KV_QWMOD_FULL, "common/shared.qwmod");
        Copy(KV_QWMOD_FULL, "outside/real.qwmod");
        std::filesystem::create_symlink(tree.Path("outside/real.qwmod"), tree.Path("assets/link.qwmod"));
        tree.WritePackage("assets/mods.qwp", {{"packed.qwmod", Read(KV_QWMOD_FULL)}});
        MountAssetRoots();
    }

    // Reads a whole file as bytes; a file that cannot be opened yields an empty string.
    static std::string Read(const char* path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void Copy(const char* from, const std::string& to) { tree.Write(to, Read(from)); }

    // The module writes its trace to the file named by the moduletrace state; this splits it into
    // lines.
    Lines Trace() const
    {
        Lines lines;
        std::istringstream in(tree.Read("trace.txt"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(HandlerModuleTest, OnlyRealModuleFilesUnderTheAssetRootLoad)
{
    const struct
    {
        const char* name;
        bool loads;
    } cases[] = {
        {"trace.qwmod", true},      {"half.qwmod", false},          {"empty.qwmod", false},
        {"user:evil.qwmod", false}, {"common:shared.qwmod", false}, {"link.qwmod", false},
        {"packed.qwmod", false},    {"missing.qwmod", false},       {"::/tmp/x.qwmod", false},
    };
    for (const auto& c : cases)
    {
        TDllGameState handler;
        // Only trace.qwmod, a full module as a plain file in the asset folder, loads; prefixes,
        // the symlink, the package, a missing name and the :: path all fail, and a failed Load
        // leaves no handler.
        EXPECT_EQ(handler.Load(c.name), c.loads) << c.name;
        EXPECT_EQ(handler.GetHandler() != nullptr, c.loads) << c.name;
    }
    // The user folder's module is there to be found, and still never loaded.
    EXPECT_TRUE(FileExists("user:evil.qwmod"));
    // Of the asset folder's modules only one is registered, and its path is the canonical path of
    // trace.qwmod.
    EXPECT_EQ(LoadGameStateHandlers(), 1);
    ASSERT_EQ(TGameState::GetHandlerCount(), 1u);
    auto* loaded = static_cast<TDllGameState*>(TGameState::GetHandler(0));
    EXPECT_EQ(loaded->GetPath(), str(std::filesystem::canonical(tree.Path("assets/trace.qwmod")).c_str()));
}

TEST_F(HandlerModuleTest, ALoadedModuleSeesEveryLaterWriteAndIsDestroyedAtShutdown)
{
    // The module is registered before after, so it is asked first.
    ASSERT_EQ(LoadGameStateHandlers(), 1);
    auto* after = new TRecordingHandler(journal, "after");
    RegisterGameStateHandler(after);
    const std::string trace = tree.Path("trace.txt");
    Hub().SetState("moduletrace", trace.c_str());
    Hub().SetState("level", "2");
    // Handlers see the counted result, level=3, not the ++ name.
    Hub().SetState("++level", "");
    Hub().SetState("swallow", "me");
    EXPECT_EQ(Hub().GetState("modulename"), str("trace"));
    // The module answers the modulename read and the jump-to-menu query.
    EXPECT_TRUE(Hub().QueryJumpToMenu());
    // The module consumed "swallow": the handler after it never saw it, the value is stored.
    EXPECT_EQ(journal, (Lines{"after moduletrace=" + trace, "after level=2", "after level=3"}));
    EXPECT_EQ(Hub().GetState("swallow"), str("me"));

    TGameState::DestroyInstance();
    // The trace starts at the moduletrace write that told the module where to write, and
    // DestroyHandler comes last, at the hub's destruction.
    EXPECT_EQ(Trace(), (Lines{"moduletrace=" + trace, "level=2", "level=3", "swallow=me", "DestroyHandler"}));
}

} // namespace
} // namespace KV50
