#include "game/flow/level_check.h"

#include "core/file.h"
#include "core/file_table.h"
#include "core/str_format.h"
#include "game/flow/game_action.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/level.h"
#include "game/flow/save_slot.h"
#include "game/minigames/minigame.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/world/back_alpha_shadow.h"
#include "game/world/game_object.h"
#include "game/world/game_screen.h"
#include "game/world/save_attributes.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace KV50;

std::string ReadCheckedText(const str& path)
{
    std::string text;
    TFile* file = FileOpen(path, 0);
    if (!file) return text;
    char buffer[4096];
    for (int count; (count = FileRead(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(count));
    FileClose(file);
    return text;
}

static bool IsLuaNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int LineOfName(const std::string& text, const str& name)
{
    const std::string word = name.CStr();
    if (word.empty()) return 1;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    {
        const bool before = at == 0 || !IsLuaNameChar(text[at - 1]);
        const bool after = at + word.size() >= text.size() || !IsLuaNameChar(text[at + word.size()]);
        if (before && after) return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
    }
    return 1;
}

namespace
{

class GChecker
{
public:
    GChecker(int number, const str& scriptPath) : mNumber(number), mScriptPath(scriptPath)
    {
        mScript = ReadCheckedText(scriptPath);
    }

    std::vector<str> Run()
    {
        mLevel.Load(mNumber, mScriptPath);
        TScript& script = mLevel.GetScript();
        if (std::unique_ptr<TLuaTable> screens{script.GetTable("screens")})
            for (auto& [name, table] : screens->GetTableEntries())
                CheckScreen(name, *table, false);
        if (std::unique_ptr<TLuaTable> goals{script.GetTable("goals")}) CheckGoals(*goals);
        CheckFindItems();
        CheckWrongDragHandlers();
        CheckCheatFiles();
        return mProblems;
    }

private:
    void Problem(const str& file, int line, const str& message)
    {
        mProblems.push_back(FormatPattern("%s:%d: %s", file, line, message));
    }
    void ScriptProblem(const str& name, const str& message)
    {
        Problem(mScriptPath, LineOfName(mScript, name), message);
    }
    str DescriptionPath(const str& name) const
    {
        return GQWVFactory::Instance().GetBasePath() + FormatPattern("level_%d/%s.xml", mNumber, name);
    }
    void CheckName(const char* kind, const str& name)
    {
        if (!IsXmlElementName(name))
            ScriptProblem(
                name, FormatPattern("%s \"%s\": the name is no XML element name (its state cannot be saved)",
                                    kind, name));
    }

    void CheckScreen(const str& name, TLuaTable& table, bool closeUp)
    {
        CheckName("screen", name);
        const str description = DescriptionPath(name);
        GGameScreen* screen = mLevel.FindScreen(GNameIdRegistry::Instance().FindId(name.CStr()));
        if (!FileExists(description))
            ScriptProblem(name,
                          FormatPattern("screen \"%s\": its description %s is missing", name, description));
        else if (!screen)
            ScriptProblem(
                name, FormatPattern("screen \"%s\": its description %s does not load", name, description));
        const std::string descriptionText = ReadCheckedText(description);
        if (auto* minigame = dynamic_cast<GMinigame*>(screen))
            CheckPieces(*minigame, description, descriptionText);
        if (closeUp && screen && screen->GetRootVisual()) CheckCloseUp(*screen->GetRootVisual(), description);
        for (const char* list : {"items", "active_zones"})
            if (std::unique_ptr<TLuaTable> objects{table.GetTable(list)})
                for (auto& [objectName, objectTable] : objects->GetTableEntries())
                    CheckObject(objectName, *objectTable, screen, description, descriptionText);
        if (std::unique_ptr<TLuaTable> children{table.GetTable("small_screens")})
            for (auto& [childName, childTable] : children->GetTableEntries())
                CheckScreen(childName, *childTable, true);
    }

    // A player closes a close-up by its visible close box, and sees the room behind it dimmed.
    void CheckCloseUp(GVObject& root, const str& description)
    {
        if (!GVObject::FindChild(&root, "btn_close"))
            Problem(description, 1, "the close-up has no close box (an object \"btn_close\")");
        const GVEffectList& effects = root.GetEffects();
        bool dims = false;
        for (int i = 0; i < effects.Count(); ++i)
            dims = dims || dynamic_cast<const GBackAlphaShadow*>(effects.Get(i)) != nullptr;
        if (!dims)
            Problem(description, 1,
                    "the close-up does not dim the room behind it (its root has no \"GBackAlphaShadow\")");
    }

    // A puzzle finds the piece under a press through the hit tests of its root's children, and counts a
    // press its root's hit test does not answer as one beside the puzzle, which closes the close-up.
    void CheckPieces(GMinigame& minigame, const str& description, const std::string& descriptionText)
    {
        // The board usually comes from another file: the line that places it, and that file.
        const size_t exported = descriptionText.find("export=\"");
        const int line = LineOfName(descriptionText, exported != std::string::npos ? "export" : "obj");
        str board = description;
        if (exported != std::string::npos)
        {
            const size_t from = exported + 8;
            board = GQWVFactory::Instance().GetBasePath() +
                    str(descriptionText.substr(from, descriptionText.find('"', from) - from).c_str());
        }
        if (!minigame.GetRootVisual()) return;
        if (!minigame.GetRootVisual()->GetHitTester())
            Problem(description, line,
                    "the puzzle's root has no hit test: every press counts as one beside the puzzle");
        std::vector<str> hidden;
        for (const auto& piece : minigame.GetPieces())
            if (piece && piece->visual && piece->visual->GetHitTester() && !minigame.CanTopHit(piece->visual))
                hidden.push_back(piece->visual->GetName());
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
        GGameObject* object = mLevel.FindObject(GNameIdRegistry::Instance().FindId(name.CStr()));
        if (!object)
        {
            if (screen)
                ScriptProblem(
                    name, FormatPattern("object \"%s\" is not made (its class or visual is missing)", name));
            return;
        }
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
        if (std::unique_ptr<TLuaTable> targets{goal.GetTable("targets")})
            for (auto& [name, table] : targets->GetTableEntries())
                CheckTarget(name, *table);
        if (std::unique_ptr<TLuaTable> children{goal.GetTable("goals")}) CheckGoals(*children);
        // The top-level list and "goals" lists hold goals by index.
        for (auto& [key, table] : goal.GetTableEntries())
            if (key != str("targets") && key != str("goals")) CheckGoals(*table);
    }

    void CheckTarget(const str& name, TLuaTable& table)
    {
        const int type = static_cast<int>(table.GetNumber("action_type", 0));
        const GNameId id = GNameIdRegistry::Instance().GetId(name);
        const char* kind = nullptr;
        if (type > 0 && type < 100 && !mLevel.FindObject(id)) kind = "object";
        if (type >= 100 && type < 200 && !mLevel.FindScreen(id)) kind = "screen";
        if (type == 201 && !mLevel.FindFindItemsSet(id)) kind = "find-items set";
        if (kind)
            ScriptProblem(name, FormatPattern("goal target \"%s\" (action type %d) names no %s of the level",
                                              name, type, kind));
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
        std::map<str, str> owner;
        for (auto& [setName, table] : sets->GetTableEntries())
        {
            TLuaObjectWrapper* key = nullptr;
            while (std::unique_ptr<TLuaObjectWrapper> value{table->Next(key)})
            {
                if (!value->IsString()) continue;
                const str item = value->ToStr();
                auto [at, added] = owner.emplace(item, setName);
                if (!added && at->second != setName)
                    ScriptProblem(
                        item, FormatPattern("item \"%s\" is listed by the find-items sets \"%s\" and \"%s\"",
                                            item, at->second, setName));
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
        while (std::unique_ptr<TLuaObjectWrapper> value{handlers->Next(key)})
        {
            const str name = key->ToStr();
            if (!mLevel.FindObject(GNameIdRegistry::Instance().GetId(name)))
                ScriptProblem(name, FormatPattern("wrong-drag handler for the unknown object \"%s\"", name));
            if (!value->IsString() || !GGameClassFactory::Instance().CreateWrongDragHandler(value->ToStr()))
                ScriptProblem(name, FormatPattern("wrong-drag handler of \"%s\": \"%s\" is no handler class",
                                                  name, value->ToStr()));
        }
        delete key;
    }

    GLevel mLevel;
    int mNumber;
    str mScriptPath;
    std::string mScript;
    // The cheat window imports these files as saved games: each must name a level to load.
    void CheckCheatFiles()
    {
        str name;
        while (FileFindNext("cheats/", name, false))
        {
            std::string text;
            if (!ReadLimitedFile(name, text, kMaxSavedTextBytes, "Cheat file"))
                Problem(name, 1,
                        FormatPattern("cannot be read or holds more than %d bytes: no saved game",
                                      kMaxSavedTextBytes));
            else if (GSaveSlot::ImportableLevel(text.c_str(), name.CStr()) <= 0)
                Problem(name, 1, "no saved game that names a level to load");
        }
    }

    std::vector<str> mProblems;
};

} // namespace

std::vector<str> CheckLevelContent(int number, const str& scriptPath)
{
    GChecker checker(number, scriptPath);
    return checker.Run();
}
