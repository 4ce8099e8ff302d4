/*
 * Checks that the game class factory makes each world object kind from its class-name string, and
 * that every result has the expected runtime type and derives from GGameObject. It also checks
 * that one kind does not cast into another. Screens must be registered in the factory's screen map
 * and not in its object map. The visual factory must make the fly-found-item animator by name, and
 * the back-alpha-shadow effect from an XML asset the test writes first.
 */
#include "game/flow/game_class_factory.h"
#include "game/visual/animators.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/world/acid_pipette.h"
#include "game/world/active_zone.h"
#include "game/world/back_alpha_shadow.h"
#include "game/world/chr_hole_box.h"
#include "game/world/fly_found_item_anim.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/lizard.h"
#include "game/world/tv.h"
#include "support/world_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace KV50::Test
{
namespace
{

class WorldClassesTest : public TWorldFixture
{
};

TEST_F(WorldClassesTest, TheWorldsClassesAreMadeByName)
{
    GGameClassFactory& factory = GGameClassFactory::Instance();
    // Each entry pairs a class name with a check on the made object. For GGameObject the check
    // compares type ids exactly, because every derived kind would also pass a cast to GGameObject.
    const struct
    {
        const char* name;
        std::function<bool(GGameObject*)> is;
    } objects[] = {
        {"GGameObject", [](GGameObject* o)
         { return o->GetTypeInfo().GetTypeId() == GGameObject::StaticTypeInfo().GetTypeId(); }},
        {"GActiveZone", [](GGameObject* o) { return TypeCast<GActiveZone>(o) != nullptr; }},
        {"GActivePoint", [](GGameObject* o) { return TypeCast<GActivePoint>(o) != nullptr; }},
        {"GTV", [](GGameObject* o) { return TypeCast<GTV>(o) != nullptr; }},
        {"GLizardObj", [](GGameObject* o) { return TypeCast<GLizardObj>(o) != nullptr; }},
        {"GLizardNet", [](GGameObject* o) { return TypeCast<GLizardNet>(o) != nullptr; }},
        {"GCHRHoleBox", [](GGameObject* o) { return TypeCast<GCHRHoleBox>(o) != nullptr; }},
        {"GAcidPipette", [](GGameObject* o) { return TypeCast<GAcidPipette>(o) != nullptr; }},
        {"GAcceptorAcidPipette", [](GGameObject* o) { return TypeCast<GAcceptorAcidPipette>(o) != nullptr; }},
    };
    for (const auto& c : objects)
    {
        std::unique_ptr<GGameObject> object = factory.CreateObject(c.name);
        ASSERT_NE(object, nullptr) << c.name;
        EXPECT_TRUE(c.is(object.get())) << c.name;
        // This checks the type info's own kind test, apart from the cast in the entry's check, so
        // both routes must agree that every made object is a GGameObject.
        EXPECT_TRUE(object->GetTypeInfo().IsKindOf(GGameObject::StaticTypeInfo().GetTypeId())) << c.name;
    }
    // The kinds are told apart: a receiver of acid is no pipette.
    std::unique_ptr<GGameObject> acceptor = factory.CreateObject("GAcceptorAcidPipette");
    // TypeCast gives null when the object is not of the asked kind, so null here shows the
    // acceptor is not a GAcidPipette.
    EXPECT_EQ(TypeCast<GAcidPipette>(acceptor.get()), nullptr);
    // Screens come from a separate map: "GGameScreen" must be found there and must be absent from
    // the object map, so CreateObject cannot make it.
    EXPECT_NE(factory.GetScreenMap().count("GGameScreen"), 0u);
    EXPECT_EQ(factory.GetObjectMap().count("GGameScreen"), 0u);

    // The flight and the shadow come from the visual factory by their class names.
    std::unique_ptr<GVInterpolator> flight = GQWVFactory::Instance().CreateAnimator("GVFlyFoundItemAnim");
    ASSERT_NE(flight, nullptr);
    EXPECT_NE(TypeCast<GVFlyFoundItemAnim>(flight.get()), nullptr);
    EXPECT_NE(TypeCast<GVAnimFunc>(flight.get()), nullptr) << "a kind of easing animator";
    // The asset must be written before Load reads it, so that the effect named back_dark is found
    // by name on the loaded object.
    WriteAsset(
        "xml/shadowed.xml",
        R"(<obj name="shadowed"><effects><effect class="GBackAlphaShadow" name="back_dark"/></effects></obj>)");
    std::unique_ptr<GVObject> shadowed = GQWVFactory::Instance().Load("shadowed.xml", false);
    ASSERT_NE(shadowed, nullptr);
    EXPECT_NE(TypeCast<GBackAlphaShadow>(shadowed->GetEffects().FindEffect("back_dark")), nullptr);
}

} // namespace
} // namespace KV50::Test
