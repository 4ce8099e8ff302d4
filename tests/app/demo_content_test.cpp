// The demo's content pack in assets/: the level check, the hidden-object location check and the sound
// check (the code of the level_check and sound_check tools) find nothing wrong with it and name the file
// of a mistake put into a copy of it, every label the pack shows a player is a row of its string table (a
// location's find list shows the names of its groups' objects through it), and the pack's fireflies and
// things keep to what a player needs of them.

#include "core/file_table.h"
#include "core/settings.h"
#include "core/str_format.h"
#include "core/string_table.h"
#include "game/flow/frontend/player_name.h"
#include "game/flow/level_check.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/sound_config.h"
#include "game/visual/interpolator.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "game/world/hidden_object/ho_location_check.h"
#include "game/world/hud/game_ctrl.h"
#include "media/sound/ogg_data_source.h"
#include "support/strict_globals.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using TFiles = KV50::Test::TTempTree;

const std::filesystem::path kAssets = std::filesystem::path(KV_TEST_DATA_DIR) / ".." / ".." / "assets";

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::vector<str>& problems)
{
    std::vector<std::string> lines;
    for (const str& problem : problems)
        lines.push_back(problem.CStr());
    return lines;
}

// The pack copied below a temporary folder, which the file layer reads as the game does.
class DemoContentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::copy(kAssets, tree.Path("assets"), std::filesystem::copy_options::recursive);
        tree.UseForFileLayer();
        SetSetting("nojit", "1");
        RegisterOggSoundFormat();
        GQWVFactory::Instance().SetBasePath("xml/");
    }
    void TearDown() override
    {
        GLogicalMediator::DestroyInstance();
        GQWVFactory::Instance().UnloadAll();
        ClearSettings();
    }

    // As the level_check tool checks a level.
    std::vector<std::string> CheckLevel(int number = 1)
    {
        MountAssetRoots();
        GGameCtrl hud;
        GLogicalMediator::Instance().SetControlWindow(&hud);
        std::vector<std::string> problems =
            Lines(CheckLevelContent(number, FormatPattern("scripts/levels/level_%d.lua", number)));
        GLogicalMediator::DestroyInstance();
        GQWVFactory::Instance().UnloadAll();
        return problems;
    }
    // As the level_check tool checks a hidden-object location, for every location dialog of the pack
    // (a "GHOSearchWindow" of scripts/ho_mod/) with the files its style names.
    std::vector<std::string> CheckLocations(int* count = nullptr)
    {
        MountAssetRoots();
        std::vector<std::string> problems;
        int locations = 0;
        for (const auto& entry : std::filesystem::directory_iterator(kAssets / "scripts" / "ho_mod"))
        {
            const std::string text = ReadText(entry.path());
            if (text.find("GHOSearchWindow {") == std::string::npos) continue;
            const auto field = [&](const std::string& name)
            {
                std::smatch match;
                const std::regex pattern("\\b" + name + "\\s*=\\s*\"([^\"]*)\"");
                return std::regex_search(text, match, pattern) ? match[1].str() : std::string();
            };
            GHOLocationFiles files{
                field("logic_script").c_str(), field("xml").c_str(), field("xml_panel").c_str(), {}};
            for (int sub = 0; !field("xml_sub" + std::to_string(sub)).empty(); ++sub)
                files.subLocations.push_back(field("xml_sub" + std::to_string(sub)).c_str());
            ++locations;
            for (const std::string& problem : Lines(CheckLocationContent(files)))
                problems.push_back(problem);
        }
        GQWVFactory::Instance().UnloadAll();
        if (count) *count = locations;
        return problems;
    }
    // As the sound_check tool checks the sound files.
    std::vector<std::string> CheckSounds()
    {
        MountAssetRoots();
        return Lines(CheckSoundConfigFiles().problems);
    }

    TFiles tree;
};

TEST_F(DemoContentTest, TheLevelAndSoundChecksFindNothingWrong)
{
    EXPECT_EQ(CheckLevel(1), std::vector<std::string>());
    EXPECT_EQ(CheckLevel(2), std::vector<std::string>());
    EXPECT_EQ(CheckLevel(3), std::vector<std::string>());
    int locations = 0;
    EXPECT_EQ(CheckLocations(&locations), std::vector<std::string>());
    EXPECT_EQ(locations, 1) << "the demo's one hidden-object location is checked";
    EXPECT_EQ(CheckSounds(), std::vector<std::string>());
}

// A firefly of the puzzle room waits in one of its places; an object of the room over it (a case, the
// door) would take the player's click and leave the room without its firefly until the next place.
TEST_F(DemoContentTest, ThePuzzleRoomsFirefliesWaitWhereNoObjectCoversThem)
{
    struct TBox
    {
        std::string name;
        int left, top, right, bottom;
    };
    std::vector<TBox> objects;
    const std::string room = ReadText(kAssets / "xml/level_2/puzzle_room_scr.xml");
    const std::regex object(
        "<obj name=\"([a-z0-9_]+)\" delta_x=\"([0-9]+)\" delta_y=\"([0-9]+)\"[^>]*>\\s*"
        "<images[^>]*>[\\s\\S]*?</images>\\s*<frames><frame w=\"([0-9]+)\" h=\"([0-9]+)\"");
    for (auto it = std::sregex_iterator(room.begin(), room.end(), object); it != std::sregex_iterator(); ++it)
    {
        const int x = std::stoi((*it)[2]), y = std::stoi((*it)[3]);
        objects.push_back({(*it)[1], x, y, x + std::stoi((*it)[4]), y + std::stoi((*it)[5])});
    }
    ASSERT_GE(objects.size(), 6u) << "the cases and the door are found";

    const std::string firefly = ReadText(kAssets / "xml/level_2/hint_firefly.xml");
    const std::regex place(
        "<state name=\"(puzzle_room_scr_[0-9]+)\" delta_x=\"([0-9]+)\" delta_y=\"([0-9]+)\"");
    int places = 0;
    for (auto it = std::sregex_iterator(firefly.begin(), firefly.end(), place); it != std::sregex_iterator();
         ++it, ++places)
    {
        // The firefly's own hit area is 36 px square round its place.
        const int x = std::stoi((*it)[2]), y = std::stoi((*it)[3]);
        for (const TBox& box : objects)
            EXPECT_TRUE(x + 18 <= box.left || x - 18 >= box.right || y + 18 <= box.top ||
                        y - 18 >= box.bottom)
                << (*it)[1] << " lies under " << box.name;
    }
    EXPECT_EQ(places, 4);
}

// A firefly spent in a room of an adventure level flies to what it points at and circles it there
// ("fly_around", its animators one after the other) long enough for a player to follow it, two seconds
// at least, before it is gone.
TEST_F(DemoContentTest, AFireflySpentInARoomStaysLongEnoughToBeFollowed)
{
    MountAssetRoots();
    for (int level = 1; level <= 3; ++level)
    {
        const str path = FormatPattern("level_%d/hint_firefly.xml", level);
        std::unique_ptr<GVObject> firefly = GQWVFactory::Instance().Load(path, false);
        ASSERT_NE(firefly, nullptr) << path.CStr();
        const GVStateData* around = firefly->GetStates().FindState("fly_around");
        ASSERT_NE(around, nullptr) << path.CStr();
        int64_t duration = 0;
        for (int i = 0; i < around->GetAnimatorCount(); ++i)
            duration += around->GetAnimator(i)->GetTotalDuration();
        EXPECT_GE(duration, 2000) << path.CStr();
    }
}

// Every thing a level lets the player take (an object with a "fly_inv" state) is at most 48 pixels high:
// the closed inventory shows the first row of its 50-pixel rows whole and the second not at all.
TEST_F(DemoContentTest, EveryThingToTakeFitsARowOfTheClosedInventory)
{
    std::function<void(const TiXmlElement*, const std::string&, int&)> walk =
        [&](const TiXmlElement* object, const std::string& file, int& things)
    {
        bool takeable = false;
        if (const TiXmlElement* states = object->FirstChildElement("states"))
            for (const TiXmlElement* state = states->FirstChildElement("state"); state;
                 state = state->NextSiblingElement("state"))
                takeable |= state->Attribute("name") && std::string(state->Attribute("name")) == "fly_inv";
        const TiXmlElement* frames = object->FirstChildElement("frames");
        const TiXmlElement* frame = frames ? frames->FirstChildElement("frame") : nullptr;
        if (takeable)
        {
            ++things;
            int height = 0;
            ASSERT_TRUE(frame && frame->QueryIntAttribute("h", &height) == TIXML_SUCCESS)
                << file << ": " << object->Attribute("name") << " has no frame height";
            EXPECT_LE(height, 48) << file << ": " << object->Attribute("name");
        }
        if (const TiXmlElement* children = object->FirstChildElement("childs"))
            for (const TiXmlElement* child = children->FirstChildElement("obj"); child;
                 child = child->NextSiblingElement("obj"))
                walk(child, file, things);
    };
    int things = 0;
    for (const auto& folder : std::filesystem::directory_iterator(kAssets / "xml"))
    {
        if (!folder.is_directory() || folder.path().filename().string().rfind("level_", 0) != 0) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        {
            TiXmlDocument document;
            document.Parse(ReadText(entry.path()).c_str());
            ASSERT_FALSE(document.Error()) << entry.path();
            if (const TiXmlElement* root = document.RootElement())
                walk(root, entry.path().filename().string(), things);
        }
    }
    EXPECT_GE(things, 10) << "the levels' things are found";
}

// The players' dialog takes a name as long as the game keeps one it reads back: a longer field would
// let a player type a name the menus then show cut.
TEST_F(DemoContentTest, ThePlayersNameFieldTakesWhatTheGameKeepsOfAName)
{
    const std::string script = ReadText(kAssets / "scripts" / "player.lua");
    std::smatch field;
    ASSERT_TRUE(std::regex_search(script, field, std::regex("name = \"newname\"[^\\n]*length = ([0-9]+)")))
        << "the name field \"newname\" with its length";
    EXPECT_EQ(std::stoi(field[1].str()), kMaxPlayerNameLength);
}

TEST_F(DemoContentTest, AMistakeInThePackIsNamedWithItsFile)
{
    struct TCase
    {
        const char* mistake;
        std::function<void(TFiles&)> make;
        // The level to check; 0 checks the sounds, -1 the hidden-object locations.
        int level;
        const char* named;
    };
    const auto replace =
        [](TFiles& files, const std::string& file, const std::string& from, const std::string& to)
    {
        std::string text = files.Read("assets/" + file);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        files.Write("assets/" + file, text.replace(at, from.size(), to));
    };
    const auto strict = [](TFiles& files, const std::string& file)
    { files.Write("assets/" + file, KV50::Test::WithStrictGlobals(files.Read("assets/" + file))); };
    const TCase cases[] = {
        {"a sound file missing",
         [](TFiles& files) { std::filesystem::remove(files.Path("assets/sounds/slide_move.ogg")); }, false,
         "audio/packages.acf:"},
        {"a scheme named twice",
         [&](TFiles& files) {
             replace(files, "audio/ambient_config.acf", "<scheme name=\"quiet\"/>",
                     "<scheme name=\"menu\"/>");
         },
         0, "audio/ambient_config.acf:"},
        {"an object its screen lacks",
         [&](TFiles& files)
         { replace(files, "xml/level_1/room_scr.xml", "name=\"nail_on_wall\"", "name=\"nail_in_wall\""); },
         1, "xml/level_1/room_scr.xml:"},
        {"a goal naming no object",
         [&](TFiles& files)
         {
             replace(files, "scripts/levels/level_1.lua", "      medal = { action_type = 1",
                     "      medals = { action_type = 1");
         },
         1, "scripts/levels/level_1.lua:"},
        {"a puzzle's case its room lacks",
         [&](TFiles& files) {
             replace(files, "xml/level_2/puzzle_room_scr.xml", "name=\"case_circles\"",
                     "name=\"case_rings\"");
         },
         2, "xml/level_2/puzzle_room_scr.xml:"},
        {"a board whose container hides its pieces from presses",
         [&](TFiles& files)
         {
             replace(files, "xml/minigames/circles.xml",
                     "<obj name=\"circles\"><hit_test class=\"GHTEmpty\" depth=\"-1\"/>",
                     "<obj name=\"circles\">");
         },
         2, "xml/level_2/minigame_circles_scr.xml:"},
        {"an object that acts on a click without a hit test",
         [&](TFiles& files)
         {
             replace(files, "xml/minigames/cable.xml",
                     "<hit_test class=\"GHTRect\" dx1=\"0\" dy1=\"0\" dx2=\"60\" dy2=\"40\"/>", "");
         },
         2, "xml/level_2/minigame_cable_scr.xml:"},
        {"a close-up without its close box",
         [&](TFiles& files)
         { replace(files, "xml/minigames/lock.xml", "name=\"btn_close\"", "name=\"btn_shut\""); },
         2, "xml/level_2/minigame_lock_scr.xml:"},
        {"a close-up that leaves the room behind it bright",
         [&](TFiles& files)
         {
             replace(files, "xml/level_1/minigame_chessknight_scr.xml", "class=\"GBackAlphaShadow\"",
                     "class=\"GDefEffect\"");
         },
         1, "xml/level_1/minigame_chessknight_scr.xml:"},
        {"a wrong-drag handler of no handler class",
         [&](TFiles& files)
         {
             replace(files, "scripts/levels/level_1.lua", "\"GNailfileTrDoorWrongDragHandler\"",
                     "\"GNailfileDoorWrongDragHandler\"");
         },
         1, "scripts/levels/level_1.lua:"},
        {"a cut-texture sheet without columns",
         [&](TFiles& files) { replace(files, "xml/level_1/attic_scr.xml", "cut_x=\"4\"", "cut_x=\"0\""); }, 1,
         "xml/level_1/attic_scr.xml:"},
        {"a file of the cheat window that is no saved game",
         [](TFiles& files) { files.Write("assets/cheats/save_05.xml", "<saved_data/>"); }, 2,
         "cheats/save_05.xml:"},
        {"a puzzle screen's object its close-up lacks",
         [&](TFiles& files)
         { replace(files, "xml/level_3/key_box_scr.xml", "name=\"key_box\"", "name=\"key_chest\""); },
         3, "xml/level_3/key_box_scr.xml:"},
        {"a goal naming no puzzle screen",
         [&](TFiles& files)
         {
             replace(files, "scripts/levels/level_3.lua", "      stairs_pult_scr = { action_type = 102",
                     "      stairs_lever_scr = { action_type = 102");
         },
         3, "scripts/levels/level_3.lua:"},
        {"a find item that is no object",
         [&](TFiles& files)
         {
             replace(files, "scripts/levels/level_3.lua", "\"herb_mint\", \"herb_sage\" }",
                     "\"herb_mint\", \"herb_thyme\" }");
         },
         3, "scripts/levels/level_3.lua:"},
        {"a scene showing an object the level lacks",
         [&](TFiles& files)
         {
             replace(files, "scripts/scenes/level_1/chest_opens.lua", "cmSetVisibleObject(\"quill\"",
                     "cmSetVisibleObject(\"quil\"");
         },
         1, "scripts/scenes/level_1/chest_opens.lua:"},
        {"a scene playing a sound the level lacks",
         [&](TFiles& files)
         { replace(files, "scripts/scenes/level_1/painting.lua", "\"chime\"", "\"gong\""); },
         1, "scripts/scenes/level_1/painting.lua:"},
        {"a scene's clip missing",
         [](TFiles& files) { std::filesystem::remove(files.Path("assets/movies/keeper.avi")); }, 1,
         "scripts/scenes/level_1/chest_opens.lua:"},
        {"a scene script that fails",
         [&](TFiles& files)
         { replace(files, "scripts/scenes/level_1/painting.lua", "cmHideRemark()", "cmHideRemark("); },
         1, "scripts/scenes/level_1/painting.lua:1: scene \"painting\" does not run"},
        {"a scene script under a strict mode for its globals without its Create",
         [&](TFiles& files)
         {
             replace(files, "scripts/scenes/level_1/painting.lua", "function Create(", "function Creat(");
             strict(files, "scripts/scenes/level_1/painting.lua");
         },
         1, "scripts/scenes/level_1/painting.lua:1: scene \"painting\" does not run"},
        {"a scene the level starts without its script",
         [&](TFiles& files) {
             replace(files, "scripts/levels/level_1.lua", "CPP_RunScene(\"painting\")",
                     "CPP_RunScene(\"portrait\")");
         },
         1, "scripts/levels/level_1.lua:"},
        {"a location's group naming a thing its room lacks",
         [&](TFiles& files)
         { replace(files, "scripts/ho_mod/loc1_logic.lua", "{ \"teacup\" }", "{ \"saucer\" }"); },
         -1, "scripts/ho_mod/loc1_logic.lua:"},
        {"a location script under a strict mode for its globals without a call-out",
         [&](TFiles& files)
         {
             replace(files, "scripts/ho_mod/loc1_logic.lua", "function OnMouseOut(", "function OnMouseOff(");
             strict(files, "scripts/ho_mod/loc1_logic.lua");
         },
         -1, "scripts/ho_mod/loc1_logic.lua:1: the call-out OnMouseOut is not defined"},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.mistake);
        TFiles broken;
        std::filesystem::copy(kAssets, broken.Path("assets"), std::filesystem::copy_options::recursive);
        test.make(broken);
        broken.UseForFileLayer();
        const std::vector<std::string> problems = test.level > 0   ? CheckLevel(test.level)
                                                  : test.level < 0 ? CheckLocations()
                                                                   : CheckSounds();
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(problems.front().rfind(test.named, 0), 0u) << problems.front();
    }
}

// The labels a file shows: the matches of the pattern's first group, every one of them not empty.
void Collect(const std::string& text, const std::string& pattern, const std::string& file,
             std::set<std::pair<std::string, std::string>>& labels)
{
    const std::regex expression(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator();
         ++it)
        if (!(*it)[1].str().empty()) labels.insert({(*it)[1].str(), file});
}

TEST_F(DemoContentTest, EveryLabelThePackShowsIsInTheStringTable)
{
    MountAssetRoots();
    TStringTable strings;
    ASSERT_TRUE(strings.AddFile("strings.xml"));
    // Each label with the file that uses it.
    std::set<std::pair<std::string, std::string>> labels = {{"windowtitle", "the game's init"},
                                                            {"loading", "the level loader"}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kAssets))
    {
        const std::string file = std::filesystem::relative(entry.path(), kAssets).string();
        const std::string text = ReadText(entry.path());
        if (entry.path().extension() == ".lua" && file.rfind("scripts/", 0) == 0)
        {
            // Windows' labels ("#" marks a literal one, numbers stay numbers), button captions, texts
            // looked up by the script.
            Collect(text, "label\\s*=\\s*\"([^\"#0-9][^\"]*)\"", file, labels);
            Collect(text, "PushButton\\(\\s*\"[^\"]*\"\\s*,\\s*\"([^\"]*)\"", file, labels);
            Collect(text, "GetString\\(\\s*\"([^\"]+)\"", file, labels);
            Collect(text, "GetString\\([^\\n]*?(?:and|or)\\s+\"([^\"]+)\"", file, labels);
            // A location's find list names the objects of its groups.
            const std::regex group("\\bobject_[0-9]+\\s*=\\s*\\{([^}]*)\\}");
            if (file.rfind("scripts/ho_mod/", 0) == 0)
                for (auto it = std::sregex_iterator(text.begin(), text.end(), group);
                     it != std::sregex_iterator(); ++it)
                    Collect((*it)[1].str(), "\"([^\"]+)\"", file, labels);
            // The level's goals, hints and remarks.
            Collect(text, "disable_text\\s*=\\s*\"([^\"]+)\"", file, labels);
            Collect(text, "CPP_ShowRemark\\(\\s*\"([^\"]+)\"", file, labels);
            // A scene's remarks, goals and hints.
            Collect(text, "cmShowRemark(?:AndWait)?\\(\\s*\"([^\"]+)\"", file, labels);
            for (const char* position : {"", "[^,]*,\\s*", "[^,]*,[^,]*,\\s*"})
                Collect(text, std::string("cmShowHintGoalText\\(") + position + "\"([^\"]+)\"", file, labels);
            for (const char* position : {"", "[^,]*,\\s*", "[^,]*,[^,]*,\\s*"})
                Collect(text, std::string("CPP_ShowHintAndGoalText\\(") + position + "\"([^\"]+)\"", file,
                        labels);
        }
        if (entry.path().extension() == ".xml" && file.rfind("xml/", 0) == 0)
        {
            Collect(text, "<text value=\"([^\"]+)\" translate=\"1\"", file, labels);
            // An item of a level shows its description in the inventory: "lev<N>_<name>".
            const std::regex level("xml/level_([0-9]+)/");
            std::smatch number;
            if (std::regex_search(file, number, level))
            {
                const std::regex item(
                    "<obj name=\"([a-z0-9_]+)\"[^>]*>(?:(?!<obj )[\\s\\S])*?<state name=\"normal_inv\"");
                for (auto it = std::sregex_iterator(text.begin(), text.end(), item);
                     it != std::sregex_iterator(); ++it)
                    labels.insert({"lev" + number[1].str() + "_" + (*it)[1].str(), file});
                // An entry of the level's find list ("fi_<name>.xml") names its thing under the pointer
                // by the same label.
                const std::regex findEntry("xml/level_[0-9]+/fi_([a-z0-9_]+)\\.xml$");
                if (std::smatch name; std::regex_search(file, name, findEntry))
                    labels.insert({"lev" + number[1].str() + "_" + name[1].str(), file});
            }
        }
    }
    // The texts the puzzles show by themselves: every puzzle of the engine is in the pack.
    const std::filesystem::path puzzles =
        std::filesystem::path(KV_TEST_DATA_DIR) / ".." / ".." / "game" / "minigames";
    for (const auto& entry : std::filesystem::directory_iterator(puzzles))
        if (entry.path().extension() == ".cpp")
            Collect(ReadText(entry.path()), "Show(?:HintText|Remark)\\(\\s*\"([^\"]+)\"",
                    "game/minigames/" + entry.path().filename().string(), labels);
    // The wrong-drag handlers' remarks, and the cheat window's row of each saved game of cheats/.
    const std::filesystem::path source = std::filesystem::path(KV_TEST_DATA_DIR) / ".." / "..";
    Collect(ReadText(source / "game" / "flow" / "wrong_drag_handler.h"),
            "GetRemark\\(\\) const override \\{ return \"([^\"]+)\"", "game/flow/wrong_drag_handler.h",
            labels);
    int cheats = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kAssets / "cheats"))
        if (entry.is_regular_file())
            labels.insert({"cheat_description_" + std::to_string(++cheats), "cheats/"});
    EXPECT_GE(cheats, 2) << "the cheat window has saved games to list";
    EXPECT_GE(labels.size(), 60u) << "the pack's labels are found";
    for (const auto& [label, file] : labels)
    {
        str text;
        EXPECT_TRUE(strings.Find(label.c_str(), text)) << "\"" << label << "\" of " << file;
    }
}

} // namespace
} // namespace KV50
