// The sounds of the world on the virtual output: a drop received, a location switched to (not when
// restored), a bad click while the cursor is normal, a pipette filled at a source.

#include "game/flow/game_sound_manager.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/qw_visual_factory.h"
#include "game/world/acid_pipette.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "support/sound_rig.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"

#include <gtest/gtest.h>

namespace KV50::Test
{
namespace
{

class WorldSoundsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"place", "switch", "bad", "pipet"})
            rig.AddPcm(std::string("audio/sfx/") + name + ".pcm", TPcm(8000, 1000));
        rig.AddAsset("audio/packages.acf", R"(<sounds basePath="audio/sfx/"><common>
            <sound name="place_object" file="place.pcm"/><sound name="switch_location" file="switch.pcm"/>
            <sound name="bad_click" file="bad.pcm"/><sound name="pipet_use" file="pipet.pcm"/></common>
            <package name="level_1"/></sounds>)");
        rig.AddAsset("xml/level_0/yard_scr.xml", R"(<obj name="yard_scr">
            <hit_test class="GHTRect" dx1="0" dy1="0" dx2="100" dy2="100"/><states><state name="normal"/></states></obj>)");
        ASSERT_TRUE(GMSoundManager::Instance().LoadPackages("level_1"));
        GQWVFactory::Instance().SetBasePath("xml/");
    }
    void TearDown() override
    {
        // The game's sound table lets go of this rig's sounds.
        rig.AddAsset("audio/packages.acf", "<sounds/>");
        GMSoundManager::Instance().LoadPackages("level_1");
        GQWVFactory::Instance().UnloadAll();
        GQWVFactory::Instance().SetBasePath("");
        GLogicalMediator::DestroyInstance();
    }
    // The instances started since the last call.
    size_t Started()
    {
        const size_t now = rig.Manager().GetInstanceCount();
        const size_t started = now - seen;
        seen = now;
        return started;
    }

    TSoundRig rig;
    size_t seen = 0;
};

TEST_F(WorldSoundsTest, TheWorldPlaysItsSoundsOnce)
{
    GGameObject chest;
    GGameObject hammer;
    chest.Receive(&hammer);
    EXPECT_EQ(Started(), 1u) << "place_object";
    chest.Receive(nullptr);
    EXPECT_EQ(Started(), 0u);

    TScript script;
    script.DoLuaString("yard = {} jar = { is_acid_source = true, recharge_state = 'refill' }");
    std::unique_ptr<TLuaTable> yardTable{script.GetTable("yard")};
    GGameScreen yard;
    ASSERT_TRUE(yard.Load(yardTable.get(), "yard_scr", true));
    yard.Show(false);
    EXPECT_EQ(Started(), 1u) << "switch_location";
    yard.Show(true);
    EXPECT_EQ(Started(), 0u) << "not when restored";
    // Outside the screen's own area with the normal cursor (none here reads normal).
    yard.OnBadClick(TPoint{500, 500}, nullptr);
    EXPECT_EQ(Started(), 1u) << "bad_click";

    std::unique_ptr<TLuaTable> jarTable{script.GetTable("jar")};
    GAcceptorAcidPipette jar;
    jar.Load(GNameIdRegistry::Instance().GetId("jar"), &yard, jarTable.get());
    GAcidPipette pipette;
    jar.Receive(&pipette);
    EXPECT_EQ(Started(), 2u) << "place_object and pipet_use";
    GAcceptorAcidPipette receiver;
    receiver.Receive(&pipette);
    EXPECT_EQ(Started(), 1u) << "a receiver only places";
}

} // namespace
} // namespace KV50::Test
