#pragma once

// The demo art tool's pictures, one entry a topic; each writes its PNG files below the assets folder
// and says whether every one was written.

#include <string>

namespace DemoArt
{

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
bool CablePictures(const std::string& assets);

} // namespace DemoArt
