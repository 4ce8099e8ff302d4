#pragma once

// The mini-games' test bed: the world fixture's session level, HUD and cursor, with a level script
// whose location "room_scr" holds the puzzle screens as close-ups, each built by its class from an
// inline Lua description and a small visual description whose states carry real animators, and a
// recording host for sounds, cursor kinds, the inventory, the tutorial and the hint text. Frames run
// with RunFrames(n, 16) (level tick and animations together); RunUntilIdle(limit) runs until no state
// of the current screen animates. Also a small test puzzle ("TTestMinigame") of pieces "piece_1" ..
// with a scripted hint, for the framework's own rules.

#include "game/minigames/minigame.h"
#include "game/minigames/minigame_host.h"
#include "support/temp_tree.h"
#include "support/world_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace KV50::Test
{

class TRecordingMinigameHost final : public GIMinigameHost
{
public:
    void PlaySound(const str& name) override { sounds.push_back(name.CStr()); }
    int32_t GetCursorKind() const override { return cursor; }
    void SetCursorKind(int32_t kind) override
    {
        cursor = kind;
        cursorKinds.push_back(kind);
    }
    void SetInventoryTakesPointer(bool takes) override { inventoryTakesPointer = takes; }
    // The inventory panel takes the item out of its slots and the level.
    bool RemoveFromInventory(GGameObject* object) override;
    bool TutMessage(int32_t id, int32_t kind, int32_t delay) override;
    // Closes through the session's level, as the game's host does.
    bool CloseCurrentScreen() override;
    void ShowHintText(const str& key) override { hintTexts.push_back(key.CStr()); }

    std::vector<std::string> sounds;
    int32_t cursor = 0;
    std::vector<int32_t> cursorKinds;
    bool inventoryTakesPointer = true;
    // Names of the items in the inventory slots.
    std::vector<std::string> inventory;
    std::vector<std::string> removed;
    std::vector<std::string> tutorial;
    std::vector<std::string> hintTexts;
};

// A piece of the test puzzle: its own save is an attribute "piece_<name>".
class TTestPiece final : public GMinigameObject
{
public:
    using GMinigameObject::GMinigameObject;
    void SaveState(TiXmlElement*) override {}
    void LoadState(const TiXmlElement*) override {}
};

class TTestMinigame final : public GMinigame
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "TTestMinigame"; }
    bool Load(TLuaTable* description, const str& name, bool levelScreen) override;
    bool ShowHint() override { return hintAnswer; }
    void StartPuzzle() override { ++starts; }
    void CheckSolved() override {}
    void DoSkip() override
    {
        ++skips;
        OnComplete();
    }

    bool hintAnswer = true;
    int starts = 0;
    int skips = 0;
};

class TMinigameTestBed : public TWorldFixture
{
protected:
    TMinigameTestBed();
    ~TMinigameTestBed() override;

    // Writes the level with the puzzle screens (the sliding blocks "minigame_puzzle_blocks_scr", the
    // knight "minigame_chessknight_scr", the circles "minigame_circles_scr", the cable
    // "minigame_cable_scr", the box-lizard "minigame_box_lizard_scr", the elevator lock
    // "minigame_lock_scr", the prism "minigame_prism_scr", the torn note "minigame_torn_note_scr", the
    // plate "minigame_plate_scr", the toggles "minigame_toggles_scr", the monkey-box
    // "minigame_monkey_box_scr", the anagram "minigame_annagramma_scr", the manacles "minigame_manacles_scr"
    // with the room's objects they need and the level's "MGManaclesPrepareSkip", the bricks
    // "minigame_bricks_scr" (the room holds their tools "shpatel", "scalpel" and "new_tool_bricks", and the
    // particle configuration their sparks) and the test puzzle "test_puzzle_scr"; `overrides` replaces a
    // screen's Lua description or visual file by name, "level_lua" adds level script lines, and
    // "room_items" and "room_visuals" add objects to the room, their Lua entries and their visuals),
    // starts it and shows "room_scr".
    void StartPuzzleLevel(const std::map<std::string, std::string>& overrides = {});
    // Opens the close-up and lets one frame pass so it takes input.
    GMinigame* OpenPuzzle(const std::string& name);
    GMinigame* Puzzle(const std::string& name) const;

    using TGameFixture::RunFrames;
    void RunFrames(int frames, int step);
    // Frames until no state of the current screen's tree animates; false when `limit` frames passed.
    bool RunUntilIdle(int limit = 200);
    // The mediator's generator restarted from the seed (its first use seeds it first).
    static void SeedRandom(uint32_t seed);
    // The firefly as the hint system sends it: ShowHint, then on success the next skip dot.
    bool SendFirefly(GMinigame* puzzle);
    // Starts the level with the overrides and expects the screen to be left out with a log line
    // that names it and holds `logged`.
    void ExpectScreenRefused(const std::string& screen, const std::map<std::string, std::string>& overrides,
                             const std::string& logged);
    // The test bed's visual file of the screen with the first `from` replaced by `to`.
    static std::string ReplacedVisual(const std::string& screen, const std::string& from,
                                      const std::string& to);
    // The test bed's Lua description of the screen with the first `from` replaced by `to` (an override
    // for StartPuzzleLevel under the screen's name).
    static std::string ReplacedDescription(const std::string& screen, const std::string& from,
                                           const std::string& to);

    TRecordingMinigameHost host;
};

// The elevator lock's close-up "minigame_lock_scr" at (300, 100): the slot at kLockSlot in the
// root's frame, ball k (1 .. 4) of colour m in arm m at place k - 1; the balls listed in reverse
// order (so the visual manager steps them the other way round) when asked.
inline const TVec2 kLockSlot(210.0f, 230.0f);
std::string LockScreenXml(bool ballsReversed);
// The root-frame position of an arm's place (0 = nearest the slot), 28 px apart from 80 px out.
TVec2 LockArmPlace(int arm, int place);

// The plate's close-up "minigame_plate_scr" at (512, 300): the place of shard 1 .. 9 in the root's frame.
TVec2 PlateShardHome(int shard);
// The toggles' close-up "minigame_toggles_scr" with that many toggles, and the middle of toggle 1 ..
std::string TogglesScreenXml(int count);
TPoint TogglePoint(int toggle);

// The game's classes and the test puzzle, registered once for a fuzz run (with the JIT off).
void RegisterPuzzleClassesOnce();

// A fuzz target's content, made once for its process: the files (path below the assets folder ->
// contents) in a folder of their own, mounted as the assets, with the game's classes registered, and the
// visual factory holding a prototype of every description of level 1's screens, as the game's level
// loader leaves them, and of the HUD's: each level and HUD built afterwards clones them.
class TFuzzContent
{
public:
    explicit TFuzzContent(const std::map<std::string, std::string>& files);

private:
    TTempTree tree;
};

// The level's script and visual files, for tools and fuzz targets: file path -> contents.
std::map<std::string, std::string>
MinigameContentFiles(const std::map<std::string, std::string>& overrides = {});
// The puzzle room alone: Lua that adds "room_scr" to a level script's "screens" table, and the visual
// files of the room and its puzzles.
std::string MinigameRoomLua(const std::map<std::string, std::string>& overrides = {});
std::map<std::string, std::string>
MinigameRoomFiles(const std::map<std::string, std::string>& overrides = {});

} // namespace KV50::Test
