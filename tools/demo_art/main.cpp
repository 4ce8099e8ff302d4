// Draws the pictures of the demo content and writes them as PNG files below the given assets folder:
// the demo dialog's and the menus' pictures, the branding screens, the game cursor, the loading
// screen, the animated main menu with the framed dialogs' frame, the levels' rooms, things and
// close-ups, the puzzles' pieces, the HUD, the tutorial's tip and the hidden-object mode. Each topic
// lives in its own file of this folder, painted with the shared canvas (canvas.h); the same run gives
// the same bytes. The committed pictures are made, from the source folder, with:
//   demo_art assets

#include "core/command_syntax.h"
#include "tools/demo_art/pictures.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    KV50::TCommandSyntax syntax;
    syntax.program = "demo_art";
    syntax.forms = {"<assets folder>"};
    syntax.description =
        "Draws every picture of the demo content into the assets folder (the same run gives the same\n"
        "bytes); the committed pictures are made, from the source folder, with \"demo_art assets\".";
    syntax.minArguments = 1;
    syntax.maxArguments = 1;
    const std::string assets = KV50::ReadCommandLine(argc, argv, syntax).arguments[0];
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
