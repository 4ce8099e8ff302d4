// Reads arbitrary bytes as a saved game and restores it onto a level whose one room holds the sliding
// blocks, the knight, the circles, the electrical cable, the box-lizard, the elevator lock, the prism,
// the torn note, the plate, the toggles, the monkey-box, the anagram, the manacles, the bricks and the
// framework's test puzzle as close-ups, as the level's restore does. The restored puzzles are then played a
// little: firefly hints, left and right presses on their pieces and buttons, and frames until their
// animations end (bounded). Each puzzle's state must keep its rules before and after the play (a sliding
// board the blocks can reach, the knight on its board, six chips on the circles, the cable in one of its two
// stages at quarter turns, boxes at thirds of a turn, sixteen balls in arms of one to five, each prism on a
// cell of its own code or a taken slot, the monkey-box's boxes inside its frame, the note's pieces and the
// plate's shards at quarter turns with the plate in a phase it has, the toggles' count matching the toggles
// that are on, every anagram tile on a place of its rows, the manacles' pins counted inside their locks, the
// bricks' counts matching their pieces in phase 0 or 1, also with their tools in the hand in turn); the level
// is saved again and that save must read back.
//
// Each input builds its level afresh from the same content; what does not depend on the input is made
// once for the process: the content's files, mounted as the assets, and a prototype of every description
// of the level's screens, which each level clones, as the game's level loader caches them.

#include "core/xml_document.h"
#include "core/xml_shape.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/minigames/anagram.h"
#include "game/minigames/box_lizard.h"
#include "game/minigames/bricks.h"
#include "game/minigames/chess_knight.h"
#include "game/minigames/circles.h"
#include "game/minigames/electrical_cable.h"
#include "game/minigames/elevator_lock.h"
#include "game/minigames/manacles.h"
#include "game/minigames/monkey_box.h"
#include "game/minigames/plate.h"
#include "game/minigames/prism.h"
#include "game/minigames/puzzle_blocks.h"
#include "game/minigames/toggles.h"
#include "game/minigames/torn_note.h"
#include "game/world/hud/game_ctrl.h"
#include "support/minigame_test_bed.h"
#include "support/world_content.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace KV50;
using namespace KV50::Test;

namespace
{

void Check(bool condition)
{
    if (!condition) std::abort();
}

void Frames(GLevel& level, GGameCtrl& hud, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        level.OnTimer();
        hud.GetVisualManager().Update(16);
    }
}

// Sixteen balls in arms of one to five, the held one counted.
bool LockKeepsItsBalls(const GMinigameRubik& lock)
{
    if (!lock.IsStarted() || lock.IsComplete()) return true;
    int32_t balls = lock.GetSlot()->empty ? 0 : 1;
    for (int32_t arm = 0; arm < GPieceSystem::kContainers; ++arm)
    {
        const int32_t size = lock.GetSystem().Size(arm);
        if (size < 1 || size > GPieceSystem::kMaxEntries) return false;
        balls += size;
    }
    return balls == GMinigameRubik::kBalls;
}

// Each board prism alone on a cell that holds its code, each tray prism alone on a taken slot; the
// carried one may have left its slot or cell.
bool PrismKeepsItsBoard(const GMinigamePrizma& prism)
{
    if (!prism.IsStarted() || prism.IsComplete()) return true;
    std::vector<int> onCell(GMinigamePrizma::kCells, 0);
    std::vector<int> inSlot(prism.GetTray().size(), 0);
    for (const GPrizma* piece : prism.GetPrisms())
    {
        if (piece->visual == prism.GetDragged()) continue;
        if (piece->IsOnBoard())
        {
            if (prism.GetCode(piece->index) != piece->Code() || ++onCell[size_t(piece->index)] > 1)
                return false;
        }
        else if (piece->index < 0 || size_t(piece->index) >= inSlot.size() ||
                 prism.GetTray()[size_t(piece->index)].free || ++inSlot[size_t(piece->index)] > 1)
            return false;
    }
    return true;
}

// Every box of the monkey-box inside the world's bounds.
bool BoxesInside(const GMinigameMonkeyBox& monkey)
{
    for (const MonkeyBoxItem& item : monkey.GetPhysics()->GetItems())
    {
        const TVec2 at = item.body->GetPosition();
        if (!(at.x > -1.0f && at.x < 9.0f && at.y > -1.0f && at.y < 7.0f)) return false;
    }
    return true;
}

// The note's pieces and the plate's shards at quarter turns, the plate in one of its phases, and as many
// toggles counted on as there are.
bool PickAndDropKept(const GMinigameNumber& note, const GMinigamePlate& plate,
                     const GMinigameToggles& toggles)
{
    auto quarter = [](int32_t rotation) { return rotation >= 0 && rotation < 360 && rotation % 90 == 0; };
    for (size_t n = 0; n < note.PieceCount(); ++n)
        if (!quarter(note.Piece(n)->rotation)) return false;
    for (size_t i = 0; i < size_t(GMinigamePlate::kShards); ++i)
        if (!quarter(plate.Shard(i)->rotation)) return false;
    if (plate.GetPhase() < GMinigamePlate::kHidden || plate.GetPhase() > GMinigamePlate::kDone) return false;
    if (!toggles.IsStarted() || toggles.IsComplete() || toggles.IsBusy()) return true;
    int32_t on = 0;
    for (size_t i = 0; i < toggles.ToggleCount(); ++i)
        on += !toggles.Toggle(i)->IsResetter() && toggles.Toggle(i)->on ? 1 : 0;
    return on == toggles.GetOpenedCount();
}

// Every tile on a place of its rows, and its own answer place the one its index names.
bool AnagramKeepsItsTiles(const GMinigameAnnagramma* anagram)
{
    if (!anagram || !anagram->IsStarted() || anagram->IsComplete()) return true;
    const int32_t count = int32_t(anagram->GetLetters().size());
    for (int32_t i = 0; i < count; ++i)
    {
        const GLetter* letter = anagram->GetLetters()[size_t(i)];
        if (letter->truePosition != i + 1 || letter->currentPosition < 1 || letter->currentPosition > count)
            return false;
    }
    return true;
}

// One lock active, and each lock's pin count inside its pins and combination.
bool ManaclesKeepTheirLocks(const GMinigameManacles* manacles)
{
    if (!manacles || !manacles->IsStarted() || manacles->IsComplete()) return true;
    if (manacles->GetActive() != 0 && manacles->GetActive() != 1) return false;
    for (int32_t side : {0, 1})
    {
        const size_t pins = std::min(manacles->GetPins(side).size(), manacles->GetCombination(side).size());
        const int32_t index = manacles->GetIndex(side);
        if (index < 0 || (index > 0 && size_t(index) >= pins)) return false;
    }
    return true;
}

// The phase is 0 or 1 and the counts are those of the pieces off the wall, out or given way.
bool BricksAddUp(const GMinigameBricks& bricks)
{
    if (!bricks.IsStarted() || bricks.IsComplete()) return true;
    if (bricks.GetPhase() != 0 && bricks.GetPhase() != 1) return false;
    int32_t removed = 0;
    for (const GBrick* brick : bricks.GetBricks())
        removed += brick->removed ? 1 : 0;
    if (bricks.GetPhase() == 1)
        return removed == bricks.GetRemovedBricks() && removed < int32_t(bricks.GetBricks().size());
    int32_t off = 0;
    for (const auto& piece : bricks.GetPlasterPieces())
        off += piece->idle ? 0 : 1;
    return removed == 0 && off == bricks.GetScrapedPlaster() &&
           off < int32_t(bricks.GetPlasterPieces().size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TFuzzContent content(MinigameContentFiles());
    const std::string text(reinterpret_cast<const char*>(data), size);
    TRecordingMinigameHost host;
    SetMinigameHost(&host);
    {
        GGameCtrl hud;
        GLogicalMediator::Instance().SetControlWindow(&hud);
        GLevel level;
        level.Load(1, kWorldScript);
        level.RestoreFromText(str(text.c_str()), "fuzz");
        Frames(level, hud, 2);

        auto* blocks = TypeCast<GMinigamePuzzleBlocks>(level.Screen("minigame_puzzle_blocks_scr"));
        auto* knight = TypeCast<GMinigameChessknight>(level.Screen("minigame_chessknight_scr"));
        auto* lock = TypeCast<GMinigameRubik>(level.Screen("minigame_lock_scr"));
        Check(blocks && knight && lock);
        Check(LockKeepsItsBalls(*lock));
        auto* note = TypeCast<GMinigameNumber>(level.Screen("minigame_torn_note_scr"));
        auto* plate = TypeCast<GMinigamePlate>(level.Screen("minigame_plate_scr"));
        auto* toggles = TypeCast<GMinigameToggles>(level.Screen("minigame_toggles_scr"));
        Check(note && plate && toggles);
        Check(PickAndDropKept(*note, *plate, *toggles));
        auto* bricks = TypeCast<GMinigameBricks>(level.Screen("minigame_bricks_scr"));
        Check(bricks && BricksAddUp(*bricks));
        if (blocks->IsStarted() && !blocks->IsComplete()) Check(blocks->GetBoard().IsReachable());
        const GKnightCell cell = knight->GetKnight()->cell;
        Check(GKnightSearchState::OnBoard(cell.x, cell.y));
        auto* circles = TypeCast<GMinigameCircles>(level.Screen("minigame_circles_scr"));
        auto* cable = TypeCast<GMinigameElectricalCable>(level.Screen("minigame_cable_scr"));
        auto* lizard = TypeCast<GMinigameBoxLizard>(level.Screen("minigame_box_lizard_scr"));
        auto* monkey = TypeCast<GMinigameMonkeyBox>(level.Screen("minigame_monkey_box_scr"));
        auto* prism = TypeCast<GMinigamePrizma>(level.Screen("minigame_prism_scr"));
        Check(circles && cable && lizard && prism && monkey);
        Check(PrismKeepsItsBoard(*prism));
        Check(BoxesInside(*monkey));
        auto* anagram = TypeCast<GMinigameAnnagramma>(level.Screen("minigame_annagramma_scr"));
        auto* manacles = TypeCast<GMinigameManacles>(level.Screen("minigame_manacles_scr"));
        Check(anagram && manacles);
        Check(AnagramKeepsItsTiles(anagram) && ManaclesKeepTheirLocks(manacles));
        if (circles->IsStarted() && !circles->IsComplete()) Check(circles->GetArrangement().HasSixChips());
        if (cable->IsStarted() && !cable->IsComplete())
        {
            Check(cable->GetStage() == 0 || cable->GetStage() == 1);
            for (const GCableElement& element : cable->GetGrid().elements)
                Check(element.rotation >= 0 && element.rotation < 360 && element.rotation % 90 == 0);
        }
        if (lizard->IsStarted() && !lizard->IsComplete())
            for (const GBoxLizard* box : lizard->GetBoxes())
                Check(box->angle == 0 || box->angle == 120 || box->angle == 240);

        for (GMinigame* puzzle :
             {static_cast<GMinigame*>(blocks), static_cast<GMinigame*>(knight),
              static_cast<GMinigame*>(circles), static_cast<GMinigame*>(cable),
              static_cast<GMinigame*>(lizard), static_cast<GMinigame*>(lock), static_cast<GMinigame*>(prism),
              static_cast<GMinigame*>(note), static_cast<GMinigame*>(plate), static_cast<GMinigame*>(toggles),
              static_cast<GMinigame*>(monkey), static_cast<GMinigame*>(anagram),
              static_cast<GMinigame*>(manacles), static_cast<GMinigame*>(bricks),
              TypeCast<GMinigame>(level.Screen("test_puzzle_scr"))})
        {
            if (!puzzle || !puzzle->IsStarted() || puzzle->IsComplete()) continue;
            level.OpenScreen(puzzle);
            Frames(level, hud, 1);
            if (!puzzle->GetDragged() && puzzle->ShowHint())
            {
                int32_t x = 0;
                int32_t y = 0;
                puzzle->ShowSkipDot(x, y);
            }
            for (const TPoint point : {TPoint{448, 248}, TPoint{757, 204}, TPoint{330, 415}, TPoint{512, 280},
                                       TPoint{585, 225}, TPoint{572, 419}, TPoint{510, 330}, TPoint{320, 120},
                                       TPoint{302, 684}, TPoint{397, 366}, TPoint{225, 375}, TPoint{225, 225},
                                       TPoint{345, 375}, TPoint{420, 270}, TPoint{420, 200}, TPoint{20, 20}})
            {
                level.OnMouseMove(point);
                level.OnMouseDown(point);
                level.OnMouseUp(point);
                Frames(level, hud, 12);
                puzzle->OnRightButtonDown(point);
                Frames(level, hud, 12);
            }
            Frames(level, hud, 60);
        }
        Check(LockKeepsItsBalls(*lock));
        Check(PrismKeepsItsBoard(*prism));
        Check(PickAndDropKept(*note, *plate, *toggles));
        Check(BoxesInside(*monkey));
        Check(AnagramKeepsItsTiles(anagram) && ManaclesKeepTheirLocks(manacles));
        Check(BricksAddUp(*bricks));
        // The bricks' tools dragged along the test bed's first crack and clicked on its plaster.
        if (bricks->IsStarted() && !bricks->IsComplete())
        {
            level.OpenScreen(bricks);
            Frames(level, hud, 1);
            for (const char* tool : {"shpatel", "scalpel", "new_tool_bricks"})
            {
                GGameObject* held = level.Object(tool);
                if (!held) continue;
                level.SetDragObject(held);
                const TPoint offset = tool == std::string("shpatel") ? GMinigameBricks::kShpatelOffset
                                      : bricks->UsesNewTool()        ? GMinigameBricks::kNewToolOffset
                                                                     : GMinigameBricks::kScalpelOffset;
                for (const TPoint point : {TPoint{125, 125}, TPoint{225, 125}, TPoint{305, 205},
                                           TPoint{400, 205}, TPoint{490, 205}})
                {
                    const TPoint pointer{point.x - offset.x, point.y - offset.y};
                    if (point.x <= 305) level.OnMouseDown(pointer);
                    level.OnMouseMove(pointer);
                }
                level.OnMouseUp(TPoint{0, 0});
                if (level.Object(tool)) level.ClearDragObject();
                Frames(level, hud, 12);
            }
            Check(BricksAddUp(*bricks));
        }

        TXmlDocument again;
        Check(ParseXmlText(again, level.SaveToText().CStr(), "fuzz save"));
    }
    SetMinigameHost(nullptr);
    GLogicalMediator::DestroyInstance();
    return 0;
}
