#pragma once

// The demo art tool's pictures, one entry a topic; each writes its PNG files below the assets folder
// and says whether every one was written.

#include <string>

namespace DemoArt
{

class TCanvas;

bool DialogPictures(const std::string& assets);
bool MinigamePictures(const std::string& assets);
bool LevelPictures(const std::string& assets);
bool HudPictures(const std::string& assets);
bool HiddenObjectPictures(const std::string& assets);
bool PuzzleRoomPictures(const std::string& assets);
bool MainMenuPictures(const std::string& assets);
bool PrismPictures(const std::string& assets);
bool TutorialPictures(const std::string& assets);
bool PickAndDropPictures(const std::string& assets);
bool MonkeyBoxPictures(const std::string& assets);
bool AnagramManaclesPictures(const std::string& assets);
bool BricksPictures(const std::string& assets);
bool WorkshopPictures(const std::string& assets);
bool StudyPictures(const std::string& assets);
bool ExtrasPictures(const std::string& assets);
bool HousePictures(const std::string& assets);

// A case of the puzzle room (its lamp dark, then lit) with the puzzle's emblem centred on (cx, cy).
using TCaseEmblem = void (*)(TCanvas& canvas, float cx, float cy);
bool PuzzleRoomCase(const std::string& path, TCaseEmblem emblem);
bool CablePictures(const std::string& assets);

} // namespace DemoArt
