/*
 * Checks that the puzzle classes are registered at start-up. The screen factory builds each
 * registered puzzle by its name, the effect names and item names are already taken in their
 * registries, and every built puzzle has a type id of its own. Each such puzzle is a kind of
 * GMinigame and of GGameScreen, but of no other puzzle.
 */
#include "game/flow/game_class_factory.h"
#include "game/flow/name_registry.h"
#include "game/minigames/anagram.h"
#include "game/minigames/box_lizard.h"
#include "game/minigames/chess_knight.h"
#include "game/minigames/circles.h"
#include "game/minigames/electrical_cable.h"
#include "game/minigames/elevator_lock.h"
#include "game/minigames/manacles.h"
#include "game/minigames/minigame_classes.h"
#include "game/minigames/monkey_box.h"
#include "game/minigames/prism.h"
#include "game/minigames/puzzle_blocks.h"
#include "game/visual/effect_list.h"
#include "game/visual/qw_visual_factory.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

TEST(MinigameClassesTest, TheStartUpPassRegistersTheBuiltPuzzlesTheEffectNamesAndTheItems)
{
    const GGameClassFactory& factory = GGameClassFactory::Instance();
    const struct
    {
        const char* name;
        bool made;
    } screens[] = {
        {"GMinigamePuzzleBlocks", true},
        {"GMinigameChessknight", true},
        {"GMinigameCircles", true},
        {"GMinigameElectricalCable", true},
        {"GMinigameBoxLizard", true},
        {"GMinigameRubik", true},
        {"GMinigamePrizma", true},
        {"GMinigameMonkeyBox", true},
        {"GMinigameAnnagramma", true},
        {"GMinigameManacles", true},
        // The base is no puzzle; a name not built is null, as any unknown name.
        {"GMinigame", false},
        {"NoSuchPuzzle", false},
    };
    // CallCreator's result is compared against null, so a single check covers both the names that
    // are built and the names that are not.
    for (const auto& screen : screens)
        EXPECT_EQ(GGameClassFactory::CallCreator(screen.name, factory.GetScreenMap()) != nullptr, screen.made)
            << screen.name;

    // Each name is taken: a second registration is refused.
    for (const char* effect : {kGluePathEffectName, kDebugPhysDrawEffectName, kRaysEffectName})
        EXPECT_FALSE(GQWVFactory::Instance().RegisterEffectClass(
            effect, []() -> std::unique_ptr<GIVEffect> { return nullptr; }))
            << effect;

    for (const char* item : {"glue", "shpatel", "scalpel", "new_tool_bricks"})
        EXPECT_FALSE(GNameIdRegistry::Instance().FindId(item).IsNull()) << item;
}

TEST(MinigameClassesTest, EveryPuzzleIsAMinigameAndAScreenButNoOtherPuzzle)
{
    // Type ids come from each class's static type info, so they can be compared without building
    // any object.
    const int screen = GGameScreen::StaticTypeInfo().GetTypeId();
    const int minigame = GMinigame::StaticTypeInfo().GetTypeId();
    const int blocks = GMinigamePuzzleBlocks::StaticTypeInfo().GetTypeId();
    const int knight = GMinigameChessknight::StaticTypeInfo().GetTypeId();
    const int circles = GMinigameCircles::StaticTypeInfo().GetTypeId();
    const int cable = GMinigameElectricalCable::StaticTypeInfo().GetTypeId();
    const int lizard = GMinigameBoxLizard::StaticTypeInfo().GetTypeId();
    const int lock = GMinigameRubik::StaticTypeInfo().GetTypeId();
    const int prism = GMinigamePrizma::StaticTypeInfo().GetTypeId();
    const int monkey = GMinigameMonkeyBox::StaticTypeInfo().GetTypeId();
    const int anagram = GMinigameAnnagramma::StaticTypeInfo().GetTypeId();
    const int manacles = GMinigameManacles::StaticTypeInfo().GetTypeId();
    // A set of all twelve ids has size 12 only if no two classes share a type id.
    EXPECT_EQ(std::set<int>({screen, minigame, blocks, knight, circles, cable, lizard, lock, prism, monkey,
                             anagram, manacles})
                  .size(),
              12u);

    const GGameClassFactory& factory = GGameClassFactory::Instance();
    const struct
    {
        const char* name;
        int own;
        int other;
    } cases[] = {
        {"GMinigamePuzzleBlocks", blocks, knight},  {"GMinigameChessknight", knight, blocks},
        {"GMinigameCircles", circles, cable},       {"GMinigameElectricalCable", cable, lizard},
        {"GMinigameBoxLizard", lizard, circles},    {"GMinigameRubik", lock, knight},
        {"GMinigamePrizma", prism, lock},           {"GMinigameMonkeyBox", monkey, lock},
        {"GMinigameAnnagramma", anagram, manacles}, {"GMinigameManacles", manacles, anagram},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<GGameScreen> made = GGameClassFactory::CallCreator(c.name, factory.GetScreenMap());
        ASSERT_NE(made, nullptr);
        const GITypeInfo& info = made->GetTypeInfo();
        EXPECT_TRUE(info.IsKindOf(c.own)) << c.name;
        EXPECT_TRUE(info.IsKindOf(minigame)) << c.name;
        EXPECT_TRUE(info.IsKindOf(screen)) << c.name;
        EXPECT_FALSE(info.IsKindOf(c.other)) << c.name;
        // TypeCast has to agree with IsKindOf, and GetClassName must return the name the screen
        // was built under.
        EXPECT_NE(TypeCast<GMinigame>(made.get()), nullptr);
        EXPECT_STREQ(static_cast<GMinigame*>(made.get())->GetClassName(), c.name);
    }
    // A plain screen is not a kind of minigame, so TypeCast to GMinigame gives null.
    GGameScreen plain;
    EXPECT_FALSE(plain.GetTypeInfo().IsKindOf(minigame));
    EXPECT_EQ(TypeCast<GMinigame>(&plain), nullptr);
}

} // namespace
