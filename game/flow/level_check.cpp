/*
 * Checks one level's content without playing it and gathers each problem as a "file:line: message"
 * text. CheckLevelContent builds a GChecker, which reads the level script's text for line lookups,
 * loads the level through GLevel as the game does, then compares what the script's tables, screen
 * descriptions, scene scripts and cheat files name with what the loaded level holds. Checks run in
 * a fixed order and each appends to one shared list. Scene scripts are not run by the game: each
 * runs in its own bare Lua state whose commands only record their arguments for later checking.
 */
#include "game/flow/level_check.h"

#include "core/file.h"
#include "core/file_table.h"
#include "core/str_format.h"
#include "core/string_table.h"
#include "game/flow/game_action.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/level.h"
#include "game/flow/lua_calls.h"
#include "game/flow/save_slot.h"
#include "game/flow/scenes/scene.h"
#include "game/flow/sound_config.h"
#include "game/minigames/minigame.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/world/back_alpha_shadow.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/save_attributes.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"

#include <lua.hpp>
#include <tinyxml.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace KV50;

std::string ReadCheckedText(const str& path)
{
    // Returns whatever was read so far, so a file that cannot be opened yields an empty text
    // rather than an error.
    std::string text;
    TFile* file = FileOpen(path, 0);
    if (!file) return text;
    char buffer[4096];
    // Reads in 4096-byte chunks until FileRead answers zero or less; each chunk is appended with
    // its exact byte count, so the text may hold zero bytes.
    for (int count; (count = FileRead(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(count));
    FileClose(file);
    return text;
}

static bool IsLuaNameChar(char c)
{
    // ASCII letters, digits and underscore: the characters that, next to a match, show it is only
    // part of a longer name.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int LineOfName(const std::string& text, const str& name)
{
    const std::string word = name.CStr();
    // An empty name would match everywhere, so it takes the default line.
    if (word.empty()) return 1;
    // Each match is tested in turn, so a name that first appears inside a longer word is still
    // found at its first whole-word place.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    {
        const bool before = at == 0 || !IsLuaNameChar(text[at - 1]);
        const bool after = at + word.size() >= text.size() || !IsLuaNameChar(text[at + word.size()]);
        if (before && after) return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
    }
    // No whole-word match: problems still point at the file's first line.
    return 1;
}

namespace
{

// Holds one level's loaded state, the raw script text and the problems found so far; it is built
// and run once per check.
class GChecker
{
public:
    GChecker(int number, const str& scriptPath) : mNumber(number), mScriptPath(scriptPath)
    {
        // The raw text is kept only to turn names into line numbers for messages.
        mScript = ReadCheckedText(scriptPath);
    }

    std::vector<str> Run()
    {
        // The level must be loaded before any check, since every check looks names up in mLevel.
        mLevel.Load(mNumber, mScriptPath);
        TScript& script = mLevel.GetScript();
        // A firefly spent may send the player to any screen by its hint text: a level with fireflies
        // needs one for each (without a string table there is nothing to compare with).
        if (std::unique_ptr<TLuaTable> hints{script.GetTable("level_hints")})
            mHintTexts = mStrings.AddFile("strings.xml");
        if (std::unique_ptr<TLuaTable> screens{script.GetTable("screens")})
            for (auto& [name, table] : screens->GetTableEntries())
                CheckScreen(name, *table, false);
        if (std::unique_ptr<TLuaTable> goals{script.GetTable("goals")}) CheckGoals(*goals);
        // These checks read the level's script tables and files directly and do not depend on the
        // screen walk.
        CheckFindItems();
        CheckWrongDragHandlers();
        CheckScenes();
        CheckCheatFiles();
        // Problems come back in the order the checks ran.
        return mProblems;
    }

private:
    void Problem(const str& file, int line, const str& message)
    {
        // Every problem, from any check, takes this one "file:line: message" form.
        mProblems.push_back(FormatPattern("%s:%d: %s", file, line, message));
    }
    void ScriptProblem(const str& name, const str& message)
    {
        // The line is where the name first stands as a whole word in the level script, or 1.
        Problem(mScriptPath, LineOfName(mScript, name), message);
    }
    str DescriptionPath(const str& name) const
    {
        // For level 3 and the name "hall" this gives the factory's base path followed by
        // "level_3/hall.xml".
        return GQWVFactory::Instance().GetBasePath() + FormatPattern("level_%d/%s.xml", mNumber, name);
    }
    void CheckName(const char* kind, const str& name)
    {
        // A name that fails IsXmlElementName is reported at its line in the level script.
        if (!IsXmlElementName(name))
            ScriptProblem(
                name, FormatPattern("%s \"%s\": the name is no XML element name (its state cannot be saved)",
                                    kind, name));
    }

    void CheckScreen(const str& name, TLuaTable& table, bool closeUp)
    {
        // Top-level screens come in with closeUp false; entries of a "small_screens" table come in
        // with true.
        CheckName("screen", name);
        const str description = DescriptionPath(name);
        // A missing description and one that does not load are told apart: the file may exist
        // while the level built no screen from it.
        GGameScreen* screen = mLevel.FindScreen(GNameIdRegistry::Instance().FindId(name.CStr()));
        if (!FileExists(description))
            ScriptProblem(name,
                          FormatPattern("screen \"%s\": its description %s is missing", name, description));
        else if (!screen)
            ScriptProblem(
                name, FormatPattern("screen \"%s\": its description %s does not load", name, description));
        const std::string descriptionText = ReadCheckedText(description);
        // Only runs when the level has fireflies and the string table loaded, and only for screens
        // that were built.
        if (str text; mHintTexts && screen && !mStrings.Find(screen->GetHintKey(), text))
            ScriptProblem(name, FormatPattern("screen \"%s\": its hint text \"%s\", which a firefly shows to "
                                              "send the player there, is no label of strings.xml",
                                              name, screen->GetHintKey()));
        // Only screens built as minigames get their pieces checked.
        if (auto* minigame = dynamic_cast<GMinigame*>(screen))
            CheckPieces(*minigame, description, descriptionText);
        // Close-up checks need a built screen with a root visual, and apply only to screens
        // reached through "small_screens".
        if (closeUp && screen && screen->GetRootVisual()) CheckCloseUp(*screen->GetRootVisual(), description);
        // Objects come from both the "items" and the "active_zones" lists of the screen's table,
        // and each is checked against this screen's description.
        for (const char* list : {"items", "active_zones"})
            if (std::unique_ptr<TLuaTable> objects{table.GetTable(list)})
                for (auto& [objectName, objectTable] : objects->GetTableEntries())
                    CheckObject(objectName, *objectTable, screen, description, descriptionText);
        // Close-ups may hold close-ups of their own; recursion passes true for every level below
        // the top.
        if (std::unique_ptr<TLuaTable> children{table.GetTable("small_screens")})
            for (auto& [childName, childTable] : children->GetTableEntries())
                CheckScreen(childName, *childTable, true);
    }

    // A player closes a close-up by its visible close box, and sees the room behind it dimmed.
    void CheckCloseUp(GVObject& root, const str& description)
    {
        if (!GVObject::FindChild(&root, "btn_close"))
            Problem(description, 1, "the close-up has no close box (an object \"btn_close\")");
        if (!root.GetEffects().FindKind<GBackAlphaShadow>())
            Problem(description, 1,
                    "the close-up does not dim the room behind it (its root has no \"GBackAlphaShadow\")");
    }

    // A puzzle finds the piece under a press through the hit tests of its root's children, and counts a
    // press its root's hit test does not answer as one beside the puzzle, which closes the close-up.
    void CheckPieces(GMinigame& minigame, const str& description, const std::string& descriptionText)
    {
        // The board usually comes from another file: the line that places it, and that file.
        const size_t exported = descriptionText.find("export=\"");
        // The problem line is where "export" first appears as a word, or "obj" when the
        // description has no export attribute.
        const int line = LineOfName(descriptionText, exported != std::string::npos ? "export" : "obj");
        // Without an export attribute the board is the description itself.
        str board = description;
        if (exported != std::string::npos)
        {
            // Skips the eight characters of `export="` to the start of the quoted path; with no
            // closing quote the path runs to the end of the text.
            const size_t from = exported + 8;
            board = GQWVFactory::Instance().GetBasePath() +
                    str(descriptionText.substr(from, descriptionText.find('"', from) - from).c_str());
        }
        // The board path is worked out first, but a puzzle without a root visual has nothing to
        // hit-test.
        if (!minigame.GetRootVisual()) return;
        if (!minigame.GetRootVisual()->GetHitTester())
            Problem(description, line,
                    "the puzzle's root has no hit test: every press counts as one beside the puzzle");
        std::vector<str> hidden;
        // A piece counts as hidden when it has a hit test of its own but the minigame's top-down
        // hit test cannot reach it; null pieces and pieces without a visual or hit test are
        // skipped.
        for (const auto& piece : minigame.GetPieces())
            if (piece && piece->visual && piece->visual->GetHitTester() && !minigame.CanTopHit(piece->visual))
                hidden.push_back(piece->visual->GetName());
        // One problem covers all hidden pieces, giving their count and the first one's name, e.g.
        // "3 pieces of board.xml (the first "key")".
        if (!hidden.empty())
            Problem(description, line,
                    FormatPattern("%d pieces of %s (the first \"%s\") cannot be pressed: the hit test of "
                                  "the board's container above them does not reach down to them",
                                  int(hidden.size()), board, hidden.front()));
    }

    void CheckObject(const str& name, TLuaTable& table, GGameScreen* screen, const str& description,
                     const std::string& descriptionText)
    {
        CheckName("object", name);
        // Objects are looked up by the id of their script name, as screens are.
        GGameObject* object = mLevel.FindObject(GNameIdRegistry::Instance().FindId(name.CStr()));
        if (!object)
        {
            // When the screen itself was not built, its own problem already stands, so a missing
            // object is not reported again.
            if (screen)
                ScriptProblem(
                    name, FormatPattern("object \"%s\" is not made (its class or visual is missing)", name));
            return;
        }
        // An object was made but has no visual: either its own description (a "self_contained"
        // object) or its screen's description lacks it.
        if (!object->GetRootVisual())
        {
            if (table.GetBool("self_contained", false))
            {
                const str own = DescriptionPath(name);
                ScriptProblem(name,
                              FormatPattern("object \"%s\": its description %s is missing or does not load",
                                            name, own));
            }
            else if (screen)
                Problem(description, LineOfName(descriptionText, "obj"),
                        FormatPattern("the description has no object \"%s\" (listed in %s:%d)", name,
                                      mScriptPath, LineOfName(mScript, name)));
        }
        else if (object->GetAction() && object->GetAction()->GetType() == 1 &&
                 !object->GetRootVisual()->GetHitTester())
            Problem(description, LineOfName(descriptionText, name),
                    FormatPattern("object \"%s\" acts on a click but has no hit test: no press reaches it",
                                  name));
        // Each screen link of the object must name a screen the level built.
        for (GNameId link : object->GetScreenLinks())
            if (!mLevel.FindScreen(link))
                ScriptProblem(name, FormatPattern("object \"%s\" leads to the unknown screen \"%s\"", name,
                                                  link.GetName()));
        if (GGameAction* action = object->GetAction())
            if (!action->GetTarget().IsNull() && !mLevel.FindObject(action->GetTarget()))
                ScriptProblem(name, FormatPattern("the action of \"%s\" waits for the unknown object \"%s\"",
                                                  name, action->GetTarget().GetName()));
    }

    void CheckGoals(TLuaTable& goal)
    {
        // Each entry of "targets" is one target name with its table.
        if (std::unique_ptr<TLuaTable> targets{goal.GetTable("targets")})
            for (auto& [name, table] : targets->GetTableEntries())
                CheckTarget(name, *table);
        // A nested "goals" table is walked by the same method, whose loop then takes its indexed
        // entries.
        if (std::unique_ptr<TLuaTable> children{goal.GetTable("goals")}) CheckGoals(*children);
        // The top-level list and "goals" lists hold goals by index.
        for (auto& [key, table] : goal.GetTableEntries())
            if (key != str("targets") && key != str("goals")) CheckGoals(*table);
    }

    void CheckTarget(const str& name, TLuaTable& table)
    {
        // An absent action_type reads as 0, which falls in no range below and so checks nothing.
        const int type = static_cast<int>(table.GetNumber("action_type", 0));
        const GNameId id = GNameIdRegistry::Instance().GetId(name);
        const char* kind = nullptr;
        // The ranges decide what the name must be: 1 to 99 an object, 100 to 199 a screen, 201 a
        // find-items set; e.g. type 150 with no screen of that name reports "names no screen".
        // Other numbers are not checked.
        if (type > 0 && type < 100 && !mLevel.FindObject(id)) kind = "object";
        if (type >= 100 && type < 200 && !mLevel.FindScreen(id)) kind = "screen";
        if (type == 201 && !mLevel.FindFindItemsSet(id)) kind = "find-items set";
        if (kind)
            ScriptProblem(name, FormatPattern("goal target \"%s\" (action type %d) names no %s of the level",
                                              name, type, kind));
        // An empty or absent action_target means the action waits for nothing.
        const str required = table.GetString("action_target", "");
        if (!required.IsEmpty() && !mLevel.FindObject(GNameIdRegistry::Instance().GetId(required)))
            ScriptProblem(name,
                          FormatPattern("goal target \"%s\": its action waits for the unknown object \"%s\"",
                                        name, required));
    }

    void CheckFindItems()
    {
        std::unique_ptr<TLuaTable> sets{mLevel.GetScript().GetTable("find_items")};
        if (!sets) return;
        // Maps each item to the first set that listed it.
        std::map<str, str> owner;
        for (auto& [setName, table] : sets->GetTableEntries())
        {
            TLuaObjectWrapper* key = nullptr;
            // Walks the set's table with Next, which updates the key it is given each step; the
            // last key is freed after the loop.
            while (std::unique_ptr<TLuaObjectWrapper> value{table->Next(key)})
            {
                // Non-string entries of a set are skipped.
                if (!value->IsString()) continue;
                const str item = value->ToStr();
                auto [at, added] = owner.emplace(item, setName);
                // A second listing by another set is a problem; the same set listing an item twice
                // is not.
                if (!added && at->second != setName)
                    ScriptProblem(
                        item, FormatPattern("item \"%s\" is listed by the find-items sets \"%s\" and \"%s\"",
                                            item, at->second, setName));
                // Existence is checked only on the first listing, so each missing item is reported
                // once.
                if (added && !mLevel.FindObject(GNameIdRegistry::Instance().GetId(item)))
                    ScriptProblem(
                        item, FormatPattern("find item \"%s\" of the set \"%s\" is no object of the level",
                                            item, setName));
            }
            delete key;
        }
    }

    void CheckWrongDragHandlers()
    {
        std::unique_ptr<TLuaTable> handlers{mLevel.GetScript().GetTable("wrong_drag_handlers")};
        if (!handlers) return;
        TLuaObjectWrapper* key = nullptr;
        // Each key is an object name and each value must be the name of a handler class.
        while (std::unique_ptr<TLuaObjectWrapper> value{handlers->Next(key)})
        {
            const str name = key->ToStr();
            if (!mLevel.FindObject(GNameIdRegistry::Instance().GetId(name)))
                ScriptProblem(name, FormatPattern("wrong-drag handler for the unknown object \"%s\"", name));
            // The factory must create a handler from the text; a non-string value is reported the
            // same way.
            if (!value->IsString() || !GGameClassFactory::Instance().CreateWrongDragHandler(value->ToStr()))
                ScriptProblem(name, FormatPattern("wrong-drag handler of \"%s\": \"%s\" is no handler class",
                                                  name, value->ToStr()));
        }
        delete key;
    }

    // ---- Scenes ---------------------------------------------------------------------------------------
    // Every scene the level script starts has its script, and every scene script of the level's folder
    // runs: its Create, then Resume until it ends, with commands that only note what they name and are
    // done at once, so that the script's whole path runs. What a command names must exist: objects,
    // screens, sounds of the level's packages, clips, the level script's "AddFindItems".

    struct GSceneCall
    {
        // The global name the script called, taken from the closure's second upvalue.
        std::string command;
        // Each argument as text: strings as they are, numbers in Lua's text form, any other value
        // as "".
        std::vector<std::string> args;
    };

    static int NoteCommand(lua_State* state)
    {
        // The first upvalue is the call list DryRun passes in; the closure writes into it for as
        // long as the Lua state runs.
        auto* calls = static_cast<std::vector<GSceneCall>*>(lua_touserdata(state, lua_upvalueindex(1)));
        GSceneCall call{lua_tostring(state, lua_upvalueindex(2)), {}};
        for (int i = 1; i <= lua_gettop(state); ++i)
        {
            const char* text = lua_type(state, i) == LUA_TSTRING || lua_type(state, i) == LUA_TNUMBER
                                   ? lua_tostring(state, i)
                                   : nullptr;
            call.args.push_back(text ? text : "");
        }
        // The call is kept before any answer is given, so calls made before a later Lua error are
        // still checked.
        calls->push_back(call);
        const std::string& name = calls->back().command;
        // Deleting an object answers true so that a script that tests the answer goes on.
        if (name == "cmDeleteObject")
        {
            lua_pushboolean(state, 1);
            return 1;
        }
        // The waiting commands answer at once so the scene never waits: cmSendMessageObject
        // answers 0, the others 1.
        if (name == "cmSendMessageObject" || name == "cmSetAnimStateAndWait" || name == "cmPlayVideo" ||
            name == "cmAddItemAndWait" || name == "cmShowRemarkAndWait" || name == "cmWellDone")
        {
            lua_pushnumber(state, name == "cmSendMessageObject" ? 0 : 1);
            return 1;
        }
        // Every other command returns no value.
        return 0;
    }

    static int AnswerTrue(lua_State* state)
    {
        lua_pushboolean(state, 1);
        return 1;
    }

    static int AnswerNothing(lua_State*) { return 0; }

    // A script that loops for good stops here.
    static void Budget(lua_State* state, lua_Debug*) { luaL_error(state, "the scene runs on without end"); }

    // Runs the scene script; false with the error in `error`.
    static bool DryRun(const std::string& text, const std::string& name, std::vector<GSceneCall>& calls,
                       std::string& error)
    {
        // A fresh state per scene, so globals of one scene script cannot leak into another.
        lua_State* state = luaL_newstate();
        if (!state)
        {
            error = "no Lua state";
            return false;
        }
        // Only the base, table, string and math libraries are opened; scene scripts get no io or
        // os.
        for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_string, luaopen_math})
        {
            lua_pushcfunction(state, open);
            lua_call(state, 0, 0);
        }
        // Every scene command becomes a recording closure that carries the call list and its own
        // name.
        for (const char* command : GScene::CommandGlobals())
        {
            lua_pushlightuserdata(state, &calls);
            lua_pushstring(state, command);
            lua_pushcclosure(state, &NoteCommand, 2);
            LuaSetRawGlobal(state, command);
        }
        // _IsEnd always answers true; _Pop and ScriptDump do nothing.
        for (const auto& [global, answer] : {std::pair<const char*, lua_CFunction>{"_IsEnd", &AnswerTrue},
                                             {"_Pop", &AnswerNothing},
                                             {"ScriptDump", &AnswerNothing}})
        {
            lua_pushcfunction(state, answer);
            LuaSetRawGlobal(state, global);
        }
        lua_pushnumber(state, 1);
        LuaSetRawGlobal(state, "_SCID");
        // The count hook fires after each ten million Lua instructions; the count carries over
        // across the load, Create and Resume calls of the same state, so the whole run is bounded.
        lua_sethook(state, &Budget, LUA_MASKCOUNT, 10000000);
        // Loading and running the chunk defines the scene's functions; a syntax or top-level error
        // leaves its message on the stack.
        bool ok = luaL_loadbuffer(state, text.data(), text.size(), name.c_str()) == 0 &&
                  lua_pcall(state, 0, 0, 0) == 0;
        if (ok)
        {
            // Create gets the scene's name, the file name without folder and ".lua".
            LuaPushRawGlobal(state, "Create");
            lua_pushstring(state, name.c_str());
            ok = lua_pcall(state, 1, 0, 0) == 0;
        }
        // A scene whose commands are all done at once ends within a few calls of Resume.
        for (int call = 0; ok && call < 100; ++call)
        {
            LuaPushRawGlobal(state, "Resume");
            // Resume answers two values: whether the scene is still going and a number.
            if (lua_pcall(state, 0, 2, 0) != 0)
            {
                ok = false;
                break;
            }
            const bool going = lua_toboolean(state, -2) != 0;
            const double next = lua_tonumber(state, -1);
            // A false first answer counts as failure, with the second answer, if text, as the
            // reason.
            if (!going)
            {
                error = std::string("Resume answers false: ") +
                        (lua_isstring(state, -1) ? lua_tostring(state, -1) : "");
                lua_close(state);
                return false;
            }
            lua_pop(state, 2);
            // A number of zero or more ends the run; a negative one calls Resume again, up to 100
            // times, after which the run counts as done.
            if (next >= 0) break;
        }
        // After a failed pcall the error message is on top of the stack.
        if (!ok) error = lua_isstring(state, -1) ? lua_tostring(state, -1) : "a Lua error";
        lua_close(state);
        return ok;
    }

    // The names of the level's sounds: the common ones and those of its package.
    std::set<std::string> LevelSounds() const
    {
        std::set<std::string> sounds;
        TiXmlDocument document;
        // An unreadable packages file parses as an empty text.
        document.Parse(ReadCheckedText(kSoundPackagesFile).c_str());
        GSoundPackagesConfig config;
        ReadSoundPackagesConfig(document, config);
        for (const GSoundConfigEntry& sound : config.common)
            sounds.insert(sound.name.CStr());
        for (const GSoundPackageConfig& package : config.packages)
            if (package.name == FormatPattern("level_%d", mNumber))
                for (const GSoundConfigEntry& sound : package.sounds)
                    sounds.insert(sound.name.CStr());
        return sounds;
    }

    void CheckScenes()
    {
        // The scenes the level script starts by name.
        for (size_t at = mScript.find("CPP_RunScene"); at != std::string::npos;
             at = mScript.find("CPP_RunScene", at + 1))
        {
            const size_t open = mScript.find('(', at);
            const size_t quote =
                open == std::string::npos ? open : mScript.find_first_not_of(" \t", open + 1);
            // Only calls whose first argument, after spaces or tabs, is a quoted literal are
            // checked; a name built at run time is skipped.
            if (quote == std::string::npos || mScript[quote] != '"') continue;
            const size_t end = mScript.find('"', quote + 1);
            if (end == std::string::npos) continue;
            // For CPP_RunScene_StrInt( "intro", "x", 1) in level 4 this takes "intro" and expects
            // scripts/scenes/level_4/intro.lua.
            const str name = mScript.substr(quote + 1, end - quote - 1).c_str();
            const str path = FormatPattern("scripts/scenes/level_%d/%s.lua", mNumber, name);
            if (!FileExists(path))
                Problem(mScriptPath,
                        1 + static_cast<int>(std::count(mScript.begin(), mScript.begin() + at, '\n')),
                        FormatPattern("scene \"%s\": its script %s is missing", name, path));
        }
        const std::set<std::string> sounds = LevelSounds();
        // Looked up once, since every cmAddFindItems call of every scene checks it.
        const bool addsFindItems = HasLuaFunction(&mLevel.GetScript(), "AddFindItems");
        const str folder = FormatPattern("scripts/scenes/level_%d/", mNumber);
        str file;
        // Every file of the level's scene folder is run, whether or not the level script starts
        // it.
        while (FileFindNext(folder, file, false))
        {
            const std::string text = ReadCheckedText(file);
            std::string name = file.CStr();
            name = name.substr(name.rfind('/') + 1);
            // Only names ending in ".lua" with at least one character before it are scene scripts.
            if (name.size() < 5 || name.compare(name.size() - 4, 4, ".lua") != 0) continue;
            name.resize(name.size() - 4);
            std::vector<GSceneCall> calls;
            std::string error;
            if (!DryRun(text, name, calls, error))
                Problem(file, 1, FormatPattern("scene \"%s\" does not run: %s", name.c_str(), error.c_str()));
            for (const GSceneCall& call : calls)
                CheckSceneCall(file, text, name, call, sounds, addsFindItems);
        }
    }

    void CheckSceneCall(const str& file, const std::string& text, const std::string& scene,
                        const GSceneCall& call, const std::set<std::string>& sounds, bool addsFindItems)
    {
        // For each command, the argument positions that must name an object of the level; e.g.
        // cmPutObject checks both its first and its second argument.
        static const std::map<std::string, std::vector<int>> kObjects = {{"cmDeleteObject", {0}},
                                                                         {"cmEnableObject", {0}},
                                                                         {"cmPutObject", {0, 1}},
                                                                         {"cmSetEnterCursorType", {0}},
                                                                         {"cmSetAcceptDrag", {0, 1}},
                                                                         {"cmSetVisibleObject", {0}},
                                                                         {"cmSetShowOwnerScreenState", {0}},
                                                                         {"cmAddItemAndWait", {0}},
                                                                         {"cmSendMessageObject", {0}},
                                                                         {"cmTakeItem", {0}},
                                                                         {"cmSetCanCloseFromOwner", {0}}};
        static const std::set<std::string> kScreens = {"cmShowScreen", "cmEnableScreen", "cmSetCanClose",
                                                       "cmScreenSuccess", "cmSendMessageScreen"};
        // An argument the call did not pass reads as an empty string.
        const auto arg = [&](size_t index)
        { return index < call.args.size() ? call.args[index] : std::string(); };
        const auto problem = [&](const std::string& kind, const std::string& missing)
        {
            // The problem points at the line where the missing name first appears in the scene
            // file.
            Problem(file, LineOfName(text, missing.c_str()),
                    FormatPattern("scene \"%s\": %s names no %s \"%s\"", scene.c_str(), call.command.c_str(),
                                  kind.c_str(), missing.c_str()));
        };
        const auto object = [&](const std::string& name)
        { return mLevel.FindObject(GNameIdRegistry::Instance().GetId(name.c_str())) != nullptr; };
        const auto screen = [&](const std::string& name)
        { return mLevel.FindScreen(GNameIdRegistry::Instance().GetId(name.c_str())) != nullptr; };
        if (const auto found = kObjects.find(call.command); found != kObjects.end())
            for (int index : found->second)
                if (!object(arg(size_t(index)))) problem("object", arg(size_t(index)));
        if (kScreens.count(call.command) && !screen(arg(0))) problem("screen", arg(0));
        if (call.command == "cmSetAnimState" || call.command == "cmSetAnimStateAndWait")
        {
            // The second argument, as text, decides what the first names: "0" an object, "1" a
            // screen; other kinds are not checked.
            if (arg(1) == "0" && !object(arg(0))) problem("object", arg(0));
            if (arg(1) == "1" && !screen(arg(0))) problem("screen", arg(0));
        }
        // A sound must be among the common sounds or those of this level's package.
        if (call.command == "cmPlaySound" && !sounds.count(arg(0))) problem("sound", arg(0));
        // A clip must exist as movies/<name>.avi.
        if (call.command == "cmPlayVideo" && !FileExists(FormatPattern("movies/%s.avi", arg(0).c_str())))
            problem("clip", arg(0));
        // The command is reported when the level script has no AddFindItems function, whatever its
        // arguments.
        if (call.command == "cmAddFindItems" && !addsFindItems)
            Problem(
                file, LineOfName(text, "cmAddFindItems"),
                FormatPattern("scene \"%s\": cmAddFindItems calls \"AddFindItems\", which %s does not have",
                              scene.c_str(), mScriptPath));
    }

    // Loaded by Run; every check looks names up here.
    GLevel mLevel;
    int mNumber;
    str mScriptPath;
    // The level script's raw text, read once by the constructor for line lookups and the scene
    // search.
    std::string mScript;
    // The cheat window imports these files as saved games: each must name a level to load.
    void CheckCheatFiles()
    {
        str name;
        // Every file of the "cheats/" folder is checked, whatever its name.
        while (FileFindNext("cheats/", name, false))
        {
            std::string text;
            // A file that cannot be read or exceeds kMaxSavedTextBytes is reported without trying
            // to import it.
            if (!ReadLimitedFile(name, text, kMaxSavedTextBytes, "Cheat file"))
                Problem(name, 1,
                        FormatPattern("cannot be read or holds more than %d bytes: no saved game",
                                      kMaxSavedTextBytes));
            else if (GSaveSlot::ImportableLevel(text.c_str(), name.CStr()) <= 0)
                Problem(name, 1, "no saved game that names a level to load");
        }
    }

    // Filled in the order the checks run and returned by Run.
    std::vector<str> mProblems;
    TStringTable mStrings;
    // True only when the level has "level_hints" and strings.xml was added to mStrings.
    bool mHintTexts = false;
};

} // namespace

std::vector<str> CheckLevelContent(int number, const str& scriptPath)
{
    // A fresh checker per call, so no state carries from one level to the next.
    GChecker checker(number, scriptPath);
    return checker.Run();
}
