// Reads arbitrary bytes as a saved game and restores it onto a level whose one room holds the sliding
// blocks, the knight and the framework's test puzzle as close-ups, as the level's restore does. The
// restored puzzles are then played a little: firefly hints, presses on their pieces and buttons, and
// frames until their animations end (bounded). A restored sliding board must be one the blocks can
// reach and the knight must stand on its board; the level is saved again and that save must read
// back.

#include "core/file_table.h"
#include "core/xml_document.h"
#include "core/xml_shape.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/minigames/chess_knight.h"
#include "game/minigames/puzzle_blocks.h"
#include "game/visual/qw_visual_factory.h"
#include "game/world/hud/game_ctrl.h"
#include "support/minigame_test_bed.h"
#include "support/temp_tree.h"
#include "support/world_content.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RegisterPuzzleClassesOnce();
    const std::string text(reinterpret_cast<const char*>(data), size);

    TTempTree tree;
    tree.UseForFileLayer();
    for (const auto& [path, bytes] : MinigameContentFiles())
        tree.Write("assets/" + path, bytes);
    MountAssetRoots();
    GQWVFactory& factory = GQWVFactory::Instance();
    factory.SetBasePath(kWorldXmlFolder);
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
        Check(blocks && knight);
        if (blocks->IsStarted() && !blocks->IsComplete()) Check(blocks->GetBoard().IsReachable());
        const GKnightCell cell = knight->GetKnight()->cell;
        Check(GKnightSearchState::OnBoard(cell.x, cell.y));

        for (GMinigame* puzzle : {static_cast<GMinigame*>(blocks), static_cast<GMinigame*>(knight),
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
            for (const TPoint point : {TPoint{448, 248}, TPoint{757, 204}, TPoint{330, 415}, TPoint{20, 20}})
            {
                level.OnMouseMove(point);
                level.OnMouseDown(point);
                level.OnMouseUp(point);
                Frames(level, hud, 12);
            }
            Frames(level, hud, 60);
        }

        TXmlDocument again;
        Check(ParseXmlText(again, level.SaveToText().CStr(), "fuzz save"));
    }
    SetMinigameHost(nullptr);
    GLogicalMediator::DestroyInstance();
    factory.UnloadAll();
    return 0;
}
