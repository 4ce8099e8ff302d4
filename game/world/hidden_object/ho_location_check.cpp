/*
 * Checks a hidden-object location's content without playing it and collects each problem as a
 * "file:line: message" string. CheckLocationContent makes a one-shot GLocationChecker whose Run
 * reads the script text, runs the script, checks the call-outs, loads the scene and each
 * sub-location, checks the panel when one is given and finally checks the name lists. The loaded
 * descriptions stay in members so that the list checks can search them. A script that does not run
 * ends the check early with that single problem.
 */
#include "game/world/hidden_object/ho_location_check.h"

#include "core/str_format.h"
#include "game/flow/level_check.h"
#include "game/visual/interpolator.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/world/fly_found_item_anim.h"
#include "game/world/hidden_object/ho_search_window.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/script.h"

#include <lua.hpp>

#include <memory>
#include <string>

using namespace KV50;

namespace
{

constexpr const char* kCallOuts[] = {"OnMouseDown", "OnMouseUp", "OnMouseIn", "OnMouseOut", "OnInit"};
// States every listed hidden object needs; each missing one is reported separately, so an object
// with none of them yields five problems.
constexpr const char* kFindStates[] = {"can_not_search", "can_search", "found", "fly_inv", "invisible"};

// One loaded description: its full path for messages, its raw text for LineOfName, and its tree,
// which is null when the load failed.
struct TDescription
{
    str path;
    std::string text;
    std::unique_ptr<GVObject> root;
};

class GLocationChecker
{
public:
    explicit GLocationChecker(const GHOLocationFiles& files) : mFiles(files) {}

    // Order matters: mScriptText is read before any problem can name a line of the script, and the
    // scene and sub-locations are loaded before CheckLists searches them. A second call would
    // append to mSubs and mProblems again.
    std::vector<str> Run()
    {
        mScriptText = ReadCheckedText(mFiles.script);
        TScript script;
        // Every later check needs the script's globals, so a script that fails to run stops the
        // whole check here.
        if (!script.RunScript(mFiles.script))
        {
            Problem(mFiles.script, 1, "the location script does not run");
            return mProblems;
        }
        CheckCallOuts(script);
        Load(mFiles.scene, "scene", mScene);
        for (const str& path : mFiles.subLocations)
            Load(path, "sub-location", mSubs.emplace_back());
        if (!mFiles.panel.IsEmpty()) CheckPanel();
        CheckLists(script);
        return mProblems;
    }

private:
    void Problem(const str& file, int line, const str& message)
    {
        mProblems.push_back(FormatPattern("%s:%d: %s", file, line, message));
    }
    // Used for messages and for reading the text; the factory itself loads from the relative path.
    str FullPath(const str& path) const { return GQWVFactory::Instance().GetBasePath() + path; }

    void Load(const str& path, const char* kind, TDescription& description)
    {
        description.path = FullPath(path);
        description.text = ReadCheckedText(description.path);
        description.root = GQWVFactory::Instance().Load(path, false);
        // A failed load is reported against the script, at the line where the script first names
        // the path.
        if (!description.root)
            Problem(mFiles.script, LineOfName(mScriptText, path),
                    FormatPattern("the %s %s does not load", kind, description.path));
    }

    void CheckCallOuts(TScript& script)
    {
        lua_State* state = script.GetRootState();
        for (const char* name : kCallOuts)
        {
            LuaPushRawGlobal(state, name);
            if (!lua_isfunction(state, -1))
                Problem(
                    mFiles.script, 1,
                    FormatPattern("the call-out %s is not defined: the window would end the program", name));
            // The pop matches the push whether or not the value was a function, so the stack is
            // left as it was found.
            lua_pop(state, 1);
        }
    }

    void CheckPanel()
    {
        TDescription panel;
        Load(mFiles.panel, "panel", panel);
        // Without a panel tree there is nothing to search, and Load has already reported the
        // failure.
        if (!panel.root) return;
        std::vector<str> needed = {"menu_btn", "count_hints", "done_effects"};
        for (int slot = 0; slot < GHOSearchWindow::kTextSlots; ++slot)
            needed.push_back(FormatPattern("ho_text%d", slot));
        for (const str& name : needed)
            if (!GVObject::FindChild(panel.root.get(), name))
                Problem(panel.path, 1, FormatPattern("the panel has no \"%s\"", name));
        // A missing done_effects was already reported by the loop above, so the state check runs
        // only when it exists.
        GVObject* effects = GVObject::FindChild(panel.root.get(), "done_effects");
        if (effects && !effects->GetStates().FindState("well_done"))
            Problem(panel.path, LineOfName(panel.text, "done_effects"),
                    "\"done_effects\" has no state \"well_done\": a finished location never leaves");
    }

    // The description holding the object, or null.
    const TDescription* Holder(const str& name, GVObject*& object) const
    {
        // The scene is searched first, then the sub-locations in order, so a name held by several
        // descriptions goes to the first one; object stays null when nothing holds it.
        object = mScene.root ? GVObject::FindChild(mScene.root.get(), name) : nullptr;
        if (object) return &mScene;
        for (const TDescription& sub : mSubs)
            if (sub.root && (object = GVObject::FindChild(sub.root.get(), name))) return &sub;
        return nullptr;
    }

    void CheckHiddenObject(const TDescription& description, GVObject* object)
    {
        const str name = object->GetName();
        const int line = LineOfName(description.text, name);
        for (const char* state : kFindStates)
            if (!object->GetStates().FindState(state))
                Problem(description.path, line,
                        FormatPattern("hidden object \"%s\" has no state \"%s\"", name, state));
        const GVStateData* fly = object->GetStates().FindState("fly_inv");
        // Only the first animator of fly_inv is checked, and only when the state exists; a missing
        // fly_inv was already reported by the loop above.
        if (fly && !TypeCast<GVFlyFoundItemAnim>(fly->GetAnimator(0)))
            Problem(description.path, line,
                    FormatPattern(
                        "hidden object \"%s\": \"fly_inv\" does not begin with a GVFlyFoundItemAnim", name));
    }

    void CheckLists(TScript& script)
    {
        lua_State* state = script.GetRootState();
        LuaPushRawGlobal(state, "ho_list1");
        // Checked before the walk so that a missing list gives one clear problem and the group
        // checks are skipped.
        const bool hasList = lua_istable(state, -1);
        lua_pop(state, 1);
        if (!hasList)
        {
            Problem(mFiles.script, 1, "the script has no table \"ho_list1\": there is nothing to find");
            return;
        }
        int group = 0;
        // group numbers the groups from 1 in the order they come back, so the third group is
        // reported as object_3.
        for (const std::vector<str>& names : ReadHONameTables(script, "ho_list1", "object_%i"))
        {
            ++group;
            int found = 0;
            for (const str& name : names)
            {
                GVObject* object = nullptr;
                if (const TDescription* holder = Holder(name, object))
                {
                    ++found;
                    CheckHiddenObject(*holder, object);
                }
                else
                    Problem(mFiles.script, LineOfName(mScriptText, name),
                            FormatPattern("ho_list1.object_%d names \"%s\", which the location does not have",
                                          group, name));
            }
            // A group whose names are all unknown gets this problem on top of one per name; an
            // empty group gets only this one.
            if (found == 0)
                Problem(mFiles.script, LineOfName(mScriptText, FormatPattern("object_%d", group)),
                        FormatPattern("ho_list1.object_%d names no object of the location", group));
        }
        if (group == 0)
            Problem(mFiles.script, LineOfName(mScriptText, "ho_list1"), "ho_list1 holds no group");
        // Background names are only looked up and not checked for find states; a missing or empty
        // bg_list raises no problem.
        int background = 0;
        for (const std::vector<str>& names : ReadHONameTables(script, "bg_list", "bg_object_%i"))
        {
            ++background;
            for (const str& name : names)
            {
                GVObject* object = nullptr;
                if (!Holder(name, object))
                    Problem(
                        mFiles.script, LineOfName(mScriptText, name),
                        FormatPattern("bg_list.bg_object_%d names \"%s\", which the location does not have",
                                      background, name));
            }
        }
    }

    // Held by reference, so the files must outlive the checker; CheckLocationContent uses the
    // checker within one expression.
    const GHOLocationFiles& mFiles;
    std::string mScriptText;
    TDescription mScene;
    std::vector<TDescription> mSubs;
    std::vector<str> mProblems;
};

} // namespace

std::vector<str> CheckLocationContent(const GHOLocationFiles& files)
{
    return GLocationChecker(files).Run();
}
