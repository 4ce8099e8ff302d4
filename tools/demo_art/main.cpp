// Draws the pictures of the demo content and writes them as PNG files below the given assets folder:
// the demo dialog's and the menus' pictures, the branding screens, the game cursor, the loading
// screen, the puzzles' pieces, the demo level, the HUD, the hidden-object mode, the puzzle room and the
// animated main menu with the framed dialogs' frame. Each topic lives in its own file of this folder,
// painted with the shared canvas (canvas.h); the same run gives the same bytes. The committed pictures
// are made, from the source folder, with:
// screen, the puzzles' pieces, the demo level, the HUD, the hidden-object mode, the puzzle room and
// the tutorial's tip. Each topic lives in its own file of this folder, painted with the shared canvas
// (canvas.h); the same run gives the same bytes. The committed pictures are made, from the source folder,
// with:
// screen, the puzzles' pieces (the torn note's, the plate's and the toggles' apart), the demo level, the
// HUD, the hidden-object mode and the puzzle room.
// Each topic lives in its own file of this folder, painted with the shared canvas (canvas.h); the same
// run gives the same bytes. The committed pictures are made, from the source folder, with:
// screen, the puzzles' pieces, the demo level, the HUD, the hidden-object mode, the puzzle room, the
// animated main menu with the framed dialogs' frame, and the monkey-box. Each topic lives in its own
// file of this folder, painted with the shared canvas (canvas.h); the same run gives the same bytes. The
// committed pictures are made, from the source folder, with:
// screen, the puzzles' pieces (the anagram's and the manacles' apart), the demo level, the HUD, the
// hidden-object mode, the puzzle room and the animated main menu with the framed dialogs' frame. Each topic
// lives in its own file of this folder, painted with the shared canvas (canvas.h); the same run gives the
// same bytes. The committed pictures are made, from the source folder, with:
//   demo_art assets

#include "tools/demo_art/pictures.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: demo_art <assets folder>\n");
        return 2;
    }
    const std::string assets = argv[1];
    bool ok = DemoArt::DialogPictures(assets);
    ok &= DemoArt::MinigamePictures(assets);
    ok &= DemoArt::LevelPictures(assets);
    ok &= DemoArt::HudPictures(assets);
    ok &= DemoArt::HiddenObjectPictures(assets);
    ok &= DemoArt::PuzzleRoomPictures(assets);
    ok &= DemoArt::MainMenuPictures(assets);
    ok &= DemoArt::PrismPictures(assets);
    ok &= DemoArt::TutorialPictures(assets);
    ok &= DemoArt::PickAndDropPictures(assets);
    ok &= DemoArt::MonkeyBoxPictures(assets);
    ok &= DemoArt::AnagramManaclesPictures(assets);
    ok &= DemoArt::BricksPictures(assets);
    ok &= DemoArt::WorkshopPictures(assets);
    ok &= DemoArt::CablePictures(assets);
    ok &= DemoArt::StudyPictures(assets);
    ok &= DemoArt::ExtrasPictures(assets);
    ok &= DemoArt::HousePictures(assets);
    return ok ? 0 : 1;
}
