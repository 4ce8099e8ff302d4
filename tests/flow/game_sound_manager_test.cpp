// The game's sound manager on the virtual output: the sound table of the packages file (asset names
// and groups, the package chosen, first names kept, a broken file), the "SM_" functions from Lua
// (two loops under one name, effects against ambience, one-shots), the ambient schemes (ranges,
// cross-fades, countdowns, environment packages), saved loops, the movie fade with the player's mute,
// the timer task and the sound effect of visual descriptions.

#include "game/flow/game_sound_manager.h"

#include "core/prefs_db.h"
#include "core/program_link.h"
#include "core/settings.h"
#include "core/task.h"
#include "core/xml_document.h"
#include "game/flow/game_options.h"
#include "game/flow/sound_config.h"
#include "game/flow/sound_effect.h"
#include "game/visual/description_file.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "media/sound/sound.h"
#include "media/sound/sound_instance.h"
#include "media/sound/sound_instance_data.h"
#include "support/sound_rig.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace KV50
{
namespace
{

using KV50::Test::TPcm;
using KV50::Test::TSoundRig;

// The common group has three sounds, and missing.pcm has no data. The first package named level_1
// is used and the later one is ignored, so "second" never appears. That package's "click" repeats
// a common name and loses to the common one, and level_2 comes first but does not match.
const char* const kPackages = R"(<sounds basePath="audio/sfx/">
  <common>
    <sound name="click" file="click.pcm"/>
    <sound name="hum" file="hum.pcm"/>
    <sound name="missing" file="missing.pcm"/>
  </common>
  <package name="level_2"><sound name="door" file="door.pcm"/></package>
  <package name="level_1">
    <sound name="door" file="door.pcm"/>
    <sound name="click" file="hum.pcm"/>
  </package>
  <package name="level_1"><sound name="second" file="door.pcm"/></package>
</sounds>)";

// fadeTime is in milliseconds. sweetRange gives countdowns from 500 to 2000 ms, and effectRange a
// fixed 100. swellRange has no comma and is left at 0..0. "garden" is listed twice and only the
// first copy counts, "quiet" has no loop, and nothing.pcm is never added to the rig. The pond
// package's range and playCount give two countdowns of 50 ms each.
const char* const kAmbient = R"(<ambientSchemes ambientBasePath="audio/amb/" fadeTime="600"
    sweetRange="500,2000" effectRange="100,100" swellRange="300">
  <scheme name="garden">
    <ambientLoop file="wind.pcm"/>
    <ambientSweeteners><sound file="bird.pcm"/><sound file="nothing.pcm"/></ambientSweeteners>
    <environmentPackages>
      <package name="pond" range="50,50" playCount="2">
        <sound file="frog.pcm"/><sound file="water.pcm" loop="1"/>
      </package>
    </environmentPackages>
  </scheme>
  <scheme name="house"><ambientLoop file="hum.pcm"/></scheme>
  <scheme name="quiet"/>
  <scheme name="garden"><ambientLoop file="hum.pcm"/></scheme>
</ambientSchemes>)";

TPcm Samples(size_t frames)
{
    // The data holds frames * 2 entries, each with the value 1000.
    return TPcm(frames * 2, 1000);
}

// Hundredths of a dB of the instance's buffer.
int32_t BufferVolume(const std::shared_ptr<TSoundInstance>& instance)
{
    // An instance with no buffer reads as the minimum volume, that is, as silence.
    int32_t volume = kSoundVolumeMin;
    if (TSoundBuffer* buffer = instance->GetOutput().GetBuffer()) buffer->GetVolume(&volume);
    return volume;
}

class GameSoundManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The short clips serve as one-shots and sweeteners; the long ones serve as loops and
        // ambience.
        for (const char* file :
             {"audio/sfx/click.pcm", "audio/sfx/door.pcm", "audio/amb/bird.pcm", "audio/amb/frog.pcm"})
            rig.AddPcm(file, Samples(4000));
        for (const char* file :
             {"audio/sfx/hum.pcm", "audio/amb/wind.pcm", "audio/amb/hum.pcm", "audio/amb/water.pcm"})
            rig.AddPcm(file, Samples(60000));
        rig.AddAsset("audio/packages.acf", kPackages);
        rig.AddAsset("audio/ambient_config.acf", kAmbient);
        // The "SM_" functions are registered on this test's own script state, which Lua() runs
        // code in.
        sounds.RegisterLua(script);
    }

    void Lua(const std::string& code) { script.DoLuaString(str(code.c_str())); }
    size_t Instances() { return rig.Manager().GetInstanceCount(); }
    // Sound-thread periods: drops finished instances and moves fades on.
    void Step(int count = 1) { rig.Step(count); }

    TSoundRig rig;
    TScript script;
    GMSoundManager sounds;
};

TEST_F(GameSoundManagerTest, PackagesFillTheTableWithCommonSoundsAndTheFirstMatchingPackageInGroupZero)
{
    EXPECT_TRUE(sounds.LoadPackages("level_1"));
    const auto& table = sounds.GetSoundTable();
    // The four entries are click, hum and missing from the common group, plus door from the first
    // level_1 package.
    ASSERT_EQ(table.size(), 4u);
    // The first of two equal names stays: "click" of the common group, not of the package.
    EXPECT_EQ(table.at("click")->GetFileName(), str("audio/sfx/click.pcm"));
    EXPECT_EQ(table.at("door")->GetFileName(), str("audio/sfx/door.pcm"));
    // Both the common sounds and the package's sounds go into group 0.
    for (const char* name : {"click", "hum", "door"})
        EXPECT_EQ(table.at(name)->GetGroup(), 0) << name;
    // A file that yields no sound stays an empty entry, and playing it does nothing.
    EXPECT_EQ(table.at("missing"), nullptr);
    // The second package named level_1 adds nothing.
    EXPECT_EQ(table.count("second"), 0u);
    Lua("SM_Play('missing', false, 0)");
    EXPECT_EQ(Instances(), 0u);

    // No matching package: the common sounds all the same.
    EXPECT_FALSE(sounds.LoadPackages("level_9"));
    // Without a package, only the three common entries are left, including the empty "missing".
    EXPECT_EQ(sounds.GetSoundTable().size(), 3u);
}

TEST_F(GameSoundManagerTest, ABrokenPackagesFileIsLoggedOnceByNameAndLeavesAnEmptyTable)
{
    EXPECT_TRUE(sounds.LoadPackages("level_1"));
    // The packages file is replaced by a cut-off one that cannot be parsed.
    rig.AddAsset("audio/packages.acf", "<sounds basePath=\"audio/sfx/\"><common>");
    // Counting the log lines first makes the check count only the new message.
    const int before = rig.CountInLog("audio/packages.acf");
    EXPECT_FALSE(sounds.LoadPackages("level_1"));
    // The failed load empties the table instead of keeping the previous one.
    EXPECT_TRUE(sounds.GetSoundTable().empty());
    EXPECT_EQ(rig.CountInLog("audio/packages.acf"), before + 1);
    Lua("SM_Play('click', false, 0)");
    EXPECT_EQ(Instances(), 0u);
}

TEST_F(GameSoundManagerTest, TwoLoopsUnderOneNameStopOneByNameAndBothByStopAll)
{
    ASSERT_TRUE(sounds.LoadPackages("level_1"));
    // Both loops play, but the name map keeps only one instance under "hum".
    Lua("SM_Play('hum', true, 0) SM_Play('hum', true, 0)");
    ASSERT_EQ(Instances(), 2u);
    ASSERT_EQ(sounds.GetLoopingSounds().size(), 1u);
    const std::shared_ptr<TSoundInstance> first = sounds.GetLoopingSounds().at("hum");
    EXPECT_TRUE(first->IsLooping());

    // SM_Stop stops the mapped instance and removes the name. The other loop plays on and is
    // reached only by SM_StopAll.
    Lua("SM_Stop('hum')");
    EXPECT_TRUE(first->IsStopped());
    EXPECT_TRUE(sounds.GetLoopingSounds().empty());
    // A stopped instance leaves the manager's count only after a sound-thread period.
    Step();
    EXPECT_EQ(Instances(), 1u);

    Lua("SM_StopAll()");
    Step();
    EXPECT_EQ(Instances(), 0u);
}

TEST_F(GameSoundManagerTest, StoppingAOneShotNameStopsEveryInstanceOfThatSound)
{
    ASSERT_TRUE(sounds.LoadPackages("level_1"));
    Lua("SM_Play('click', false, 0) SM_Play('click', false, 0) SM_Play('door', false, 0)");
    EXPECT_EQ(Instances(), 3u);
    // One-shots are not kept by name.
    EXPECT_TRUE(sounds.GetLoopingSounds().empty());
    Lua("SM_Stop('click')");
    // The count drops at once, without a Step: both click one-shots are gone and only door is
    // left.
    EXPECT_EQ(Instances(), 1u);
    // Unknown names change nothing.
    Lua("SM_Stop('nothing') SM_Pause('nothing', true) SM_Play('nothing', true, 0)");
    EXPECT_EQ(Instances(), 1u);
}

TEST_F(GameSoundManagerTest, PauseAllTouchesTheEffectsAndPauseSchemeTheAmbience)
{
    ASSERT_TRUE(sounds.LoadPackages("level_1"));
    ASSERT_TRUE(sounds.LoadAmbientConfig("audio/ambient_config.acf"));
    Lua("SM_SwitchToScheme('house') SM_Play('hum', true, 0)");
    const std::shared_ptr<TSoundInstance> effect = sounds.GetLoopingSounds().at("hum");
    const std::shared_ptr<TSoundInstance> ambience = sounds.GetCurrentLoop();
    ASSERT_TRUE(ambience);
    // The ambience plays in group 1, apart from the effects.
    EXPECT_EQ(ambience->GetGroup(), 1);

    struct TCase
    {
        const char* lua;
        bool effectPaused;
        bool ambiencePaused;
    };
    // The rows run in order and each one undoes the one before, so every row starts with nothing
    // paused.
    const TCase cases[] = {
        {"SM_PauseAll(true)", true, false},     {"SM_PauseAll(false)", false, false},
        {"SM_PauseScheme(true)", false, true},  {"SM_PauseScheme(false)", false, false},
        {"SM_Pause('hum', true)", true, false}, {"SM_Pause('hum', false)", false, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.lua);
        Lua(c.lua);
        EXPECT_EQ(effect->IsUserPaused(), c.effectPaused);
        EXPECT_EQ(ambience->IsUserPaused(), c.ambiencePaused);
    }
}

TEST_F(GameSoundManagerTest, RangesAreInclusiveAndARangeWithoutACommaKeepsTheOldBounds)
{
    // Before any configuration is loaded, the sweetener countdown is 0.
    EXPECT_EQ(sounds.GetSweetenerCountdown(), 0);
    ASSERT_TRUE(sounds.LoadAmbientConfig("audio/ambient_config.acf"));
    // 600 ms is reported in seconds.
    EXPECT_FLOAT_EQ(sounds.GetFadeTime(), 0.6f);
    // A second file whose sweetener range has no comma: the bounds of the first stay.
    rig.AddAsset("audio/second.acf", "<ambientSchemes sweetRange=\"700\" effectRange=\"7,7\"/>");
    ASSERT_TRUE(sounds.LoadAmbientConfig("audio/second.acf"));
    int32_t lowest = INT_MAX;
    int32_t highest = INT_MIN;
    // Each switch draws new countdowns. Over 20000 draws, the lowest and highest values reaching
    // 500 and 2000 show that both bounds can be drawn; the effect range 7,7 always gives 7.
    for (int i = 0; i < 20000; ++i)
    {
        sounds.SwitchToScheme("quiet");
        lowest = std::min(lowest, sounds.GetSweetenerCountdown());
        highest = std::max(highest, sounds.GetSweetenerCountdown());
        ASSERT_EQ(sounds.GetEffectCountdown(), 7);
        // "300" never set the swell range: it is still 0..0.
        ASSERT_EQ(sounds.GetSwellCountdown(), 0);
    }
    EXPECT_EQ(lowest, 500);
    EXPECT_EQ(highest, 2000);
    // The first file's schemes stay; a repeated name kept its first scheme.
    EXPECT_EQ(sounds.GetSchemes().size(), 3u);
    EXPECT_EQ(sounds.GetSchemes().at("garden").loop->GetFileName(), str("audio/amb/wind.pcm"));
    // A file that does not exist fails the load.
    EXPECT_FALSE(sounds.LoadAmbientConfig("audio/none.acf"));
}

TEST_F(GameSoundManagerTest, SwitchingSchemesCrossFadesTheLoopsInGroupOne)
{
    ASSERT_TRUE(sounds.LoadAmbientConfig("audio/ambient_config.acf"));
    Lua("SM_SwitchToScheme('garden')");
    const std::shared_ptr<TSoundInstance> wind = sounds.GetCurrentLoop();
    ASSERT_TRUE(wind);
    EXPECT_TRUE(wind->IsLooping());
    EXPECT_EQ(wind->GetSound()->GetFileName(), str("audio/amb/wind.pcm"));
    EXPECT_EQ(wind->GetGroup(), 1);
    // One step is 30 ms (29 steps come to 870 ms further down), so 25 steps are 750 ms, past the
    // 600 ms fade. A volume of 0 hundredths of a dB means no attenuation.
    Step(25);
    EXPECT_EQ(BufferVolume(wind), 0) << "faded in after the 600 ms fade time";

    Lua("SM_SwitchToScheme('house')");
    const std::shared_ptr<TSoundInstance> hum = sounds.GetCurrentLoop();
    ASSERT_TRUE(hum);
    // The old loop is kept as the previous loop, already stopped but still audible while it fades
    // out.
    EXPECT_EQ(sounds.GetPreviousLoop(), wind);
    EXPECT_TRUE(wind->IsStopped());
    Step();
    EXPECT_LT(BufferVolume(hum), 0);
    EXPECT_GT(BufferVolume(wind), kSoundVolumeMin) << "the old loop fades out";
    Step(25);
    // Once the fade is over, only the new loop remains.
    EXPECT_EQ(Instances(), 1u);
    EXPECT_EQ(BufferVolume(hum), 0);

    // The scheme that plays already: its loop restarts, cross-fading onto itself.
    Lua("SM_SwitchToScheme('house')");
    // Switching to the scheme that already plays creates a new loop instance and stops the old
    // one.
    EXPECT_NE(sounds.GetCurrentLoop(), hum);
    EXPECT_TRUE(hum->IsStopped());
    // Unknown schemes change nothing.
    Lua("SM_SwitchToScheme('nowhere')");
    EXPECT_EQ(sounds.GetCurrentScheme()->name, str("house"));
}

TEST_F(GameSoundManagerTest, SweetenersPlayWhenTheirCountdownRunsOutAndEmptyListsJustCountDown)
{
    ASSERT_TRUE(sounds.LoadAmbientConfig("audio/ambient_config.acf"));
    sounds.SwitchToScheme("garden");
    // "nothing.pcm" yields no sound and is left out of the list.
    ASSERT_EQ(sounds.GetCurrentScheme()->sweeteners.size(), 1u);
    const size_t loops = Instances();
    const int32_t countdown = sounds.GetSweetenerCountdown();
    // One millisecond short of the countdown, no sweetener plays. The last millisecond starts one
    // sweetener and draws a new countdown within 500..2000.
    sounds.Update(countdown - 1);
    EXPECT_EQ(Instances(), loops);
    sounds.Update(1);
    EXPECT_EQ(Instances(), loops + 1);
    EXPECT_GE(sounds.GetSweetenerCountdown(), 500);
    EXPECT_LE(sounds.GetSweetenerCountdown(), 2000);

    sounds.SwitchToScheme("quiet");
    const int32_t start = sounds.GetSweetenerCountdown();
    for (int i = 0; i < 300; ++i)
        sounds.Update(16);
    // "quiet" has no sweeteners, so its countdown falls by exactly 4800 ms, going below zero, and
    // is never drawn again.
    EXPECT_EQ(sounds.GetSweetenerCountdown(), start - 300 * 16);
}

TEST_F(GameSoundManagerTest, EnvironmentPackagesStartTheirLoopsAndDrawOneShotsPerSlot)
{
    ASSERT_TRUE(sounds.LoadAmbientConfig("audio/ambient_config.acf"));
    Lua("SM_SwitchToEnvironmentPackage('pond')");
    EXPECT_EQ(sounds.GetRunningPackage(), nullptr) << "no scheme yet";
    Lua("SM_SwitchToScheme('garden') SM_SwitchToEnvironmentPackage('pond')");
    const GEnvironmentPackage* pond = sounds.GetRunningPackage();
    ASSERT_NE(pond, nullptr);
    // Only the sound marked loop="1" starts at once; the frog one-shot waits for its slot.
    ASSERT_EQ(pond->instances.size(), 1u);
    const std::shared_ptr<TSoundInstance> water = pond->instances[0];
    EXPECT_TRUE(water->IsLooping());
    // playCount 2 gives two slots, and the range 50,50 gives each a countdown of 50.
    EXPECT_EQ(pond->countdowns, (std::vector<int32_t>{50, 50}));

    const size_t before = Instances();
    // Past every scheme countdown too would add a sweetener: step only the package's 50 ms.
    sounds.Update(49);
    EXPECT_EQ(Instances(), before);
    sounds.Update(1);
    // Both slots run out at 50 ms, and each plays a frog.
    EXPECT_EQ(Instances(), before + 2) << "one frog per play slot";

    // Another name stops the package (its loops fade out); no match leaves none running.
    Lua("SM_SwitchToEnvironmentPackage('meadow')");
    EXPECT_EQ(sounds.GetRunningPackage(), nullptr);
    EXPECT_TRUE(water->IsStopped());

    // Leaving the scheme stops its running package.
    Lua("SM_SwitchToEnvironmentPackage('pond')");
    // Within the same scheme, the pond package is started again.
    const std::shared_ptr<TSoundInstance> again = sounds.GetRunningPackage()->instances[0];
    Lua("SM_SwitchToScheme('house')");
    EXPECT_TRUE(again->IsStopped());
    // running is -1 once no package runs.
    EXPECT_EQ(sounds.GetSchemes().at("garden").running, -1);
}

TEST_F(GameSoundManagerTest, SavedLoopsComeBackInNameOrderWithANineHundredMillisecondFade)
{
    ASSERT_TRUE(sounds.LoadPackages("level_1"));
    // Only the two loops are saved; the click one-shot is not.
    Lua("SM_Play('hum', true, 0) SM_Play('door', true, 0) SM_Play('click', false, 0)");
    TiXmlElement level("level");
    sounds.SaveLoops(level);
    TiXmlPrinter printer;
    printer.SetIndent("");
    printer.SetLineBreak("");
    level.Accept(&printer);
    // The loops are listed by name (door before hum), not in the order they started. With no
    // indent and no line breaks, the printer produces a single line to compare.
    EXPECT_STREQ(
        printer.CStr(),
        "<level><sounds><loop><sound name=\"door\" /><sound name=\"hum\" /></loop></sounds></level>");

    sounds.StopAll();
    Step();
    ASSERT_EQ(Instances(), 0u);
    // RestoreLoops starts both loops again by name.
    sounds.RestoreLoops(level);
    ASSERT_EQ(sounds.GetLoopingSounds().size(), 2u);
    const std::shared_ptr<TSoundInstance> hum = sounds.GetLoopingSounds().at("hum");
    Step();
    // After one 30 ms step, the volume is still below -10 dB.
    EXPECT_LT(BufferVolume(hum), -1000);
    Step(28);
    EXPECT_LT(BufferVolume(hum), 0) << "still fading at 870 ms";
    // 29 steps (870 ms) are still short of the fade and 31 steps (930 ms) are past it, which fits
    // the 900 ms fade.
    Step(2);
    EXPECT_EQ(BufferVolume(hum), 0);
}

TEST_F(GameSoundManagerTest, TheMovieFadeRunsBetweenSilenceAndThePlayersLevel)
{
    ASSERT_TRUE(sounds.LoadPackages("level_1"));
    ASSERT_TRUE(sounds.LoadAmbientConfig("audio/ambient_config.acf"));
    struct TCase
    {
        float playerLevel;
        float middleOut;
        float middleIn;
    };
    // Muted, the fade keeps the game silent instead of making it audible.
    const TCase cases[] = {{1.0f, 0.52f, 0.48f}, {0.0f, 0.0f, 0.0f}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.playerLevel);
        Lua("SM_SwitchToScheme('house') SM_Play('hum', true, 0)");
        const std::shared_ptr<TSoundInstance> effect = sounds.GetLoopingSounds().at("hum");
        TSoundManager& engine = rig.Manager();
        // The global group (-1) starts at the player's level.
        engine.SetGlobalVolume(c.playerLevel);

        // 200 ms at 16 ms per update: 6 updates are 96 ms, which gives 1 - 96/200 = 0.52. 13
        // updates are 208 ms, which ends the fade.
        sounds.StartGlobalFade(false, 200, c.playerLevel);
        EXPECT_FLOAT_EQ(engine.GetGroupVolume(-1), c.playerLevel);
        for (int i = 0; i < 6; ++i)
            sounds.Update(16);
        EXPECT_NEAR(engine.GetGroupVolume(-1), c.middleOut, 1e-5);
        for (int i = 0; i < 7; ++i)
            sounds.Update(16);
        EXPECT_FALSE(sounds.IsFading());
        EXPECT_EQ(engine.GetGroupVolume(-1), 0.0f);
        // Paused, not stopped.
        EXPECT_TRUE(effect->IsUserPaused());
        EXPECT_TRUE(sounds.GetCurrentLoop()->IsUserPaused());
        EXPECT_FALSE(effect->IsStopped());

        // 800 ms: 24 updates are 384 ms, which gives 384/800 = 0.48, and 50 updates are exactly
        // 800 ms. With the player's level at 0, both fades are scaled by 0 and stay silent.
        sounds.StartGlobalFade(true, 800, c.playerLevel);
        sounds.Update(16);
        EXPECT_FALSE(effect->IsUserPaused()) << "resumed on the first step";
        for (int i = 0; i < 23; ++i)
            sounds.Update(16);
        EXPECT_NEAR(engine.GetGroupVolume(-1), c.middleIn, 1e-5);
        for (int i = 0; i < 26; ++i)
            sounds.Update(16);
        EXPECT_FALSE(sounds.IsFading());
        EXPECT_EQ(engine.GetGroupVolume(-1), c.playerLevel) << "exactly the end value";
        // Everything is stopped so that the next case starts again from the scheme switch.
        sounds.StopAll();
    }
}

TEST_F(GameSoundManagerTest, ThePlayersLevelIsSilenceWhileTheProfileIsMuted)
{
    EXPECT_EQ(GMSoundManager::PlayerSoundLevel(), 1.0f) << "no options: the full level";
    // The encryption key is set before the options are created.
    SetSetting("encryptionkey", "kelvtestKEY1");
    GGameOptions& options = GGameOptions::Create(&script);
    Lua("CreateNewUser('Ann')");
    ASSERT_EQ(options.GetNumUsers(), 1);
    EXPECT_EQ(GMSoundManager::PlayerSoundLevel(), 1.0f);
    // Muting the current profile makes the player's level 0.
    options.GetPrefs().SetInt("soundoff", 1, -2, true);
    EXPECT_EQ(GMSoundManager::PlayerSoundLevel(), 0.0f);
    // A movie then leaves the game as silent as it found it.
    sounds.StartMovieFadeOut();
    EXPECT_EQ(rig.Manager().GetGroupVolume(-1), 0.0f);
    sounds.StartMovieFadeIn();
    for (int i = 0; i < 60; ++i)
        sounds.Update(16);
    EXPECT_EQ(rig.Manager().GetGroupVolume(-1), 0.0f);
    GGameOptions::Destroy();
}

// A minimal program link whose task list the test runs by hand; refresh tasks are deleted as soon
// as they are added.
class TTaskProgram final : public TProgramLink
{
public:
    TTaskList& GetTaskList() override { return tasks; }
    bool IsDeviceUsable() const override { return true; }
    void AddRefreshTask(TTask* task) override { delete task; }
    TStringTable* GetStringTable() const override { return nullptr; }
    TTaskList tasks;
};

TEST_F(GameSoundManagerTest, TheTimerStepsSixteenMillisecondsOnTheMainTaskListUntilShutdown)
{
    ASSERT_TRUE(sounds.LoadAmbientConfig("audio/ambient_config.acf"));
    sounds.SwitchToScheme("quiet");
    const int32_t start = sounds.GetSweetenerCountdown();
    {
        TTaskProgram program;
        SetProgramLink(&program);
        sounds.StartTimer();
        // The second StartTimer replaces the first, but both tasks are on the list until the first
        // run.
        sounds.StartTimer();
        EXPECT_EQ(program.tasks.GetCount(), 2u);
        for (int i = 0; i < 10; ++i)
        {
            rig.Time().Advance(16);
            program.tasks.Run(0);
        }
        // The replaced timer left the list at its first run.
        EXPECT_EQ(program.tasks.GetCount(), 1u);
        // Ten runs of 16 ms lower the countdown by exactly 160, so the replaced timer added no
        // steps of its own.
        EXPECT_EQ(sounds.GetSweetenerCountdown(), start - 10 * 16);

        // After Shutdown the timer is gone; the next run leaves the list empty, and the countdown
        // stays where it was.
        sounds.Shutdown();
        EXPECT_FALSE(sounds.HasTimer());
        rig.Time().Advance(16);
        program.tasks.Run(0);
        EXPECT_EQ(program.tasks.GetCount(), 0u);
        EXPECT_EQ(sounds.GetSweetenerCountdown(), start - 10 * 16);

        // A list that goes first takes the timer with it.
        sounds.StartTimer();
        EXPECT_TRUE(sounds.HasTimer());
        program.tasks.Clear();
        EXPECT_FALSE(sounds.HasTimer());
        // The link is cleared before the program, which owns the task list, goes out of scope.
        SetProgramLink(nullptr);
    }
}

TEST_F(GameSoundManagerTest, TheSoundEffectPlaysItsSoundWhileActive)
{
    // The effect works with the singleton sound manager, not with the fixture's own one.
    GMSoundManager& game = GMSoundManager::Instance();
    ASSERT_TRUE(game.LoadPackages("level_1"));
    TXmlDocument document;
    ASSERT_TRUE(
        ParseXmlText(document, "<effect name=\"hum\" sound_name=\"hum\" loop=\"1\" fade=\"300\"/>", "test"));
    GQWXMLFileNode node(document.RootElement(), nullptr);
    GVObject owner;
    GSoundEffect effect;
    ASSERT_TRUE(effect.Init(GQWVFactory::Instance(), owner, node));
    EXPECT_EQ(effect.GetSoundName(), str("hum"));
    EXPECT_TRUE(effect.IsLooping());
    EXPECT_EQ(effect.GetFade(), 300);
    // The original is never started: the clone made for the owner is the one that plays and
    // registers "hum" as a loop, and Stop removes it.
    std::unique_ptr<GIVEffect> clone = effect.Clone(owner);
    ASSERT_TRUE(clone->Start());
    EXPECT_TRUE(clone->IsActive());
    EXPECT_EQ(game.GetLoopingSounds().count("hum"), 1u);
    clone->Stop();
    EXPECT_EQ(game.GetLoopingSounds().count("hum"), 0u);
    // Shutdown stops the singleton's timer and sounds before the test ends.
    game.Shutdown();
}

} // namespace
} // namespace KV50
