#include "game/flow/scenes/scene.h"

#include "core/log.h"
#include "game/flow/scenes/scene_commands.h"
#include "game/flow/scenes/scene_manager.h"
#include "game/world/save_attributes.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_stack_guard.h"
#include "ui/lua/script.h"

#include <lua.hpp>
#include <tinyxml.h>

#include <algorithm>
#include <cstring>

using namespace KV50;

namespace
{

// "Resume" answered false with a negative number: the script was called after it had finished.
constexpr const char* kWrongTimeText = "Вызов не вовремя: сценарий уже завершён";

// A scene issues a few commands between two waits and some hundreds in all. One that goes on issuing
// without waiting (a loop, a recursion issuing one a level) would grow its history without end, out
// of reach of the instruction budget (each command costs a few instructions) and of the script's
// memory limit (commands live outside Lua): past these ceilings it ends.
constexpr size_t kMaxCommandsWithoutWait = 1000;
constexpr size_t kMaxHistory = 10000;
// The names, keys and texts a command keeps are short; a command given a huge text would keep a copy
// of its own, each of the thousands a scene may issue.
constexpr size_t kMaxTextArgument = 4096;

constexpr const char* kCommandGlobals[] = {
    "cmASSERT",
    "cmWait",
    "cmShowScreen",
    "cmEnableScreen",
    "cmSetAnimStateAndWait",
    "cmSetAnimState",
    "cmDeleteObject",
    "cmShowHintGoalText",
    "cmEnableObject",
    "cmPutObject",
    "cmSetEnterCursorType",
    "cmSetCanClose",
    "cmPlayVideo",
    "cmScreenSuccess",
    "cmSetAcceptDrag",
    "cmAddFindItems",
    "cmSendMessageScreen",
    "cmSetVisibleObject",
    "cmSetShowOwnerScreenState",
    "cmAddItemAndWait",
    "cmPlaySound",
    "cmSwitchToScheme",
    "cmSetCanCloseFromOwner",
    "cmShowRemark",
    "cmTutMessage",
    "cmSendMessageObject",
    "cmTakeItem",
    "cmShowRemarkAndWait",
    "cmEnableCurScreen",
    "cmHideCurGoalText",
    "cmHideRemark",
    "cmWellDone",
};

// The scene the state's "_SCID" names, or null.
GScene* SceneOf(lua_State* state)
{
    LuaPushRawGlobal(state, "_SCID");
    const int32_t id = LuaBinding::ToInteger<int32_t>(lua_tonumber(state, -1));
    lua_pop(state, 1);
    return GSceneManager::Instance().FindScene(id);
}

// "_Pop": the results of the last command of the state's scene.
int PopResults(lua_State* state)
{
    GScene* scene = SceneOf(state);
    GBaseCommand* command = scene ? scene->LastCommand() : nullptr;
    return command ? command->PushResults(state) : 0;
}

// The scene's "_ALERT": logs a Lua error and hands its message back, which a failing "Resume" then
// ends the scene with. The errors of a scene that has already failed follow from that failure, which
// was logged.
int AlertAndKeep(lua_State* state)
{
    const GScene* scene = SceneOf(state);
    if (!scene || scene->GetErrorCode() <= 0) LogLine("Lua error: " + LuaErrorText(state, 1));
    lua_settop(state, 1);
    return 1;
}

// A "cm" global: the scene admits the command first; a refused one raises a Lua error (before the
// command's binding makes anything), so a loop that issues commands ends there.
int GuardedCommand(lua_State* state)
{
    auto* scene = static_cast<GScene*>(lua_touserdata(state, lua_upvalueindex(2)));
    size_t longest = 0;
    size_t all = 0;
    for (int i = 1; i <= lua_gettop(state); ++i)
        if (lua_type(state, i) == LUA_TSTRING)
        {
            longest = std::max(longest, size_t(lua_objlen(state, i)));
            all += lua_objlen(state, i);
        }
    if (!scene->AdmitCommand(lua_tostring(state, lua_upvalueindex(3)), longest, all, kMaxTextArgument))
        return luaL_error(state, "%s", scene->GetErrorText().CStr());
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
    return lua_gettop(state);
}

bool IsNan(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TNUMBER) return false;
    const lua_Number number = lua_tonumber(state, index);
    return number != number;
}

// What a failing "Resume" gives as its reason (the value at the index): its text, or what it gave
// instead, so that no failure is logged without a reason.
str AnswerReason(lua_State* state, int index, const char* answer)
{
    const int type = lua_type(state, index);
    if (IsNan(state, index)) return str::Format("Resume answered %s with NaN as its reason", answer);
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
    {
        const str text = LuaArgStr(state, index);
        if (!text.IsEmpty()) return text;
        return str::Format("Resume answered %s with an empty reason", answer);
    }
    if (type == LUA_TNIL || type == LUA_TNONE)
        return str::Format("Resume answered %s without a reason", answer);
    return str::Format("Resume answered %s with a %s value as its reason", answer, lua_typename(state, type));
}

// The reason of a Lua error that ended "Resume": its message, the instruction budget's when the budget
// stopped the run (its error reaches no handler of the script's), or what the error object was.
str ErrorReason(lua_State* state, int index)
{
    const int type = lua_type(state, index);
    if ((type == LUA_TSTRING || type == LUA_TNUMBER) && !IsNan(state, index))
    {
        const str text = LuaArgStr(state, index);
        if (!text.IsEmpty()) return text;
    }
    const str stop = GetLuaBudgetStop(state);
    if (!stop.IsEmpty()) return stop;
    if (type == LUA_TSTRING) return "Resume failed with an empty error message";
    if (IsNan(state, index)) return "Resume failed with NaN as its error";
    return str::Format("Resume failed with a %s value as its error, which gives no reason",
                       lua_typename(state, type));
}

// Makes the command; it enters the history (which owns it) as it executes.
template <typename Command, typename... Args> Command* Issue(GScene* scene, Args&&... args)
{
    auto* command = new Command(scene, std::forward<Args>(args)...);
    command->Execute();
    return command;
}

} // namespace

std::span<const char* const> GScene::CommandGlobals()
{
    return kCommandGlobals;
}

GScene::GScene() : mLua(std::make_unique<TScript>()) {}

GScene::~GScene()
{
    if (GIEndSceneListener* listener = mEndListener)
    {
        mEndListener = nullptr;
        listener->OnSceneDestroyed();
    }
    mHistory.clear();
    mLua.reset();
    for (int32_t channel = 0; channel < 2; ++channel)
        ReleaseChannel(channel);
    if (mListIndex == 1) GSceneManager::Instance().UpdateSceneList(this, false, 1);
}

lua_State* GScene::GetLuaState() const
{
    return mLua ? mLua->GetState() : nullptr;
}

GBaseCommand* GScene::LastCommand() const
{
    return mHistory.empty() ? nullptr : mHistory.back().get();
}

// ---- Commands' reports --------------------------------------------------------------------------------

void GScene::End()
{
    mState = kEnded;
    if (GIEndSceneListener* listener = mEndListener)
    {
        mEndListener = nullptr;
        listener->OnSceneEnd();
    }
}

void GScene::Fail(const str& text)
{
    OnCommandError(1, text);
}

void GScene::OnCommandError(int32_t code, const str& text)
{
    // The first failure ends the scene; what follows from it is not told again.
    if (mErrorCode > 0) return;
    mErrorCode = code;
    mErrorText = text;
    if (code <= 0) return;
    LogLine(str::Format("Scene %d %s ends with an error: %s", mSceneId, mName.CStr(), text.CStr()));
    End();
}

bool GScene::AdmitCommand(const char* name, size_t longestText, size_t allTexts, size_t textLimit)
{
    if (mCommandsRefused) return false;
    // "cmASSERT" writes a line of the manager's log (which keeps its last lines) and issues no command.
    const bool entersHistory = std::strcmp(name, kCommandGlobals[0]) != 0;
    const size_t kept = entersHistory ? allTexts : 0;
    str reason;
    if (longestText > textLimit)
        reason = str::Format("%s was given a text of %zu bytes (at most %zu)", name, longestText, textLimit);
    else if (mHistory.size() >= kMaxHistory)
        reason = str::Format("%s: more than %zu commands issued", name, kMaxHistory);
    else if (mCommandsThisRun >= kMaxCommandsWithoutWait)
        reason =
            str::Format("%s: more than %zu commands issued without waiting", name, kMaxCommandsWithoutWait);
    else if (const str level = GSceneManager::Instance().RefuseCommand(entersHistory, kept); !level.IsEmpty())
        reason = str::Format("%s: %s", name, level.CStr());
    else
    {
        ++mCommandsThisRun;
        mTextBytes += kept;
        return true;
    }
    mCommandsRefused = true;
    Fail(reason);
    return false;
}

void GScene::OnCommandDone(GBaseCommand*)
{
    if (mState == kWaiting) Resume();
}

void GScene::AddToHistory(GBaseCommand* command)
{
    mHistory.emplace_back(command);
}

const TiXmlElement* GScene::NextHistoryNode(const char* className)
{
    if (!mReplay || !className || str(mReplay->Value()) != str(className)) return nullptr;
    const TiXmlElement* element = mReplay;
    mReplay = mReplay->NextSiblingElement();
    ++mReplayed;
    // Issued before the save, within a run of its own: the run replaying it does not count it.
    if (mCommandsThisRun > 0) --mCommandsThisRun;
    return element;
}

void GScene::SetReplayCursor(const TiXmlElement* element)
{
    mReplay = element;
    mReplayed = 0;
    mSavedHistoryLength = 0;
    for (; element; element = element->NextSiblingElement())
        ++mSavedHistoryLength;
}

void GScene::ClearGoalTexts()
{
    if (mEndListener) mEndListener->ClearGoalTexts();
}

void GScene::SetGoalTexts(const str& goal, const str& remark)
{
    if (mEndListener) mEndListener->SetGoalTexts(goal, remark);
}

void GScene::SetHintText(const str& hint)
{
    if (mEndListener) mEndListener->SetHintText(hint);
}

// ---- Channels and the scene list ----------------------------------------------------------------------

void GScene::AcquireChannel(GISceneChannelCallback* callback, int32_t channel, bool flag)
{
    if (channel < 0 || channel > 1) return;
    if (!flag)
    {
        mChannelCallback = nullptr;
        return;
    }
    if (mOnChannel[channel]) return;
    mChannelCallback = callback;
    mChannelIndex = channel;
    mOnChannel[channel] = GSceneManager::Instance().AcquireChannel(this, channel);
}

void GScene::ReleaseChannel(int32_t channel)
{
    if (channel < 0 || channel > 1 || !mOnChannel[channel]) return;
    mOnChannel[channel] = false;
    GSceneManager::Instance().ReleaseChannel(channel, this);
}

bool GScene::JoinSceneList(int32_t listIndex, bool flag)
{
    if (listIndex > 1) return false;
    mListIndex = listIndex;
    return GSceneManager::Instance().UpdateSceneList(this, flag, listIndex);
}

// ---- Life ---------------------------------------------------------------------------------------------

void GScene::Bind(GSceneScriptId script)
{
    if (mLua->RunScript(script.GetPath()))
    {
        mName = script.GetName();
        mSceneId = GSceneScriptRegistry::Instance().NextSceneId();
        mScript = script;
        return;
    }
    // Named in the line, though it takes no number.
    mName = script.GetName();
    Fail(str::Format("Fatal Error: cannot run script %s", script.GetPath().CStr()));
}

bool GScene::Start(GISceneStarterDef& starter)
{
    lua_State* state = mLua->GetState();
    mLua->SetNumber("_SCID", mSceneId);
    GSceneManager::Instance().AddLogLine(mSceneId, mName, "started");
    {
        GLuaStackGuard guard(state);
        LuaPushRawGlobal(state, "Create");
        LuaPushStr(state, mName);
        const int32_t count = starter.PushArgs(this);
        // The arguments stay with the scene and go into its save.
        const size_t argumentBytes = mParams.SavedBytes();
        if (const str level = GSceneManager::Instance().RefuseCommand(false, argumentBytes); !level.IsEmpty())
        {
            Fail("its start arguments: " + level);
            return false;
        }
        mTextBytes = argumentBytes;
        mCommandsThisRun = 0;
        // A failure is reported by the Lua bridge; the scene goes on to "Resume".
        mLua->RunFunction(count + 1, 0);
    }
    Resume();
    return mErrorCode == 0;
}

void GScene::Resume()
{
    if (mErrorCode != 0) return;
    lua_State* state = mLua->GetState();
    GLuaStackGuard guard(state);
    LuaPushRawGlobal(state, "Resume");
    mState = kRunning;
    mCommandsThisRun = 0;
    const int status = mLua->RunFunction(0, 2);
    if (mState != kEnded) mState = kWaiting;
    if (status != 0)
    {
        // A Lua error inside "Resume" fails the scene as an answer of false would.
        Fail(ErrorReason(state, -1));
        return;
    }
    const bool numeric = lua_type(state, -1) == LUA_TNUMBER && !IsNan(state, -1);
    const int32_t number = numeric ? LuaBinding::ToInteger<int32_t>(lua_tonumber(state, -1)) : 0;
    if (!lua_toboolean(state, -2))
    {
        Fail(numeric && number < 0 ? str(kWrongTimeText)
                                   : AnswerReason(state, -1, lua_isnil(state, -2) ? "nil" : "false"));
        return;
    }
    if (IsNan(state, -2) || IsNan(state, -1))
    {
        Fail("Resume answered NaN, which is neither a wait nor an end");
        return;
    }
    if (number >= 0) End();
}

void GScene::Abandon()
{
    if (mErrorCode == 0) mErrorCode = 1;
    mState = kEnded;
    if (GIEndSceneListener* listener = mEndListener)
    {
        mEndListener = nullptr;
        listener->OnSceneDestroyed();
    }
    for (int32_t channel = 0; channel < 2; ++channel)
        mOnChannel[channel] = false;
    mListIndex = 0;
}

void GScene::SaveState(TiXmlElement* parent) const
{
    TiXmlElement* scene = AddChildElement(parent, "scene");
    if (!scene) return;
    WriteStrAttribute(scene, "name", mName);
    mParams.SaveParams(scene);
    TiXmlElement* history = AddChildElement(scene, "history");
    // The scene waits only for its last command (an earlier one it left unfinished is never ticked).
    const GBaseCommand* last = LastCommand();
    const GBaseCommand* waitedOn = mState == kWaiting && last && !last->IsDone() ? last : nullptr;
    for (const auto& command : mHistory)
        command->SaveState(history, command.get() == waitedOn);
}

// ---- Lua globals --------------------------------------------------------------------------------------

void GScene::RegisterLuaApi()
{
    lua_State* state = mLua->GetState();
    using S = GScene;
    BindLuaMember(state, "cmASSERT", this, &S::CmASSERT);
    BindLuaMember(state, "cmWait", this, &S::CmWait);
    BindLuaMember(state, "cmShowScreen", this, &S::CmShowScreen);
    BindLuaMember(state, "cmEnableScreen", this, &S::CmEnableScreen);
    BindLuaMember(state, "cmSetAnimStateAndWait", this, &S::CmSetAnimStateAndWait);
    BindLuaMember(state, "cmSetAnimState", this, &S::CmSetAnimState);
    BindLuaMember(state, "cmDeleteObject", this, &S::CmDeleteObject);
    BindLuaMember(state, "cmShowHintGoalText", this, &S::CmShowHintGoalText);
    BindLuaMember(state, "cmEnableObject", this, &S::CmEnableObject);
    BindLuaMember(state, "cmPutObject", this, &S::CmPutObject);
    BindLuaMember(state, "cmSetEnterCursorType", this, &S::CmSetEnterCursorType);
    BindLuaMember(state, "cmSetCanClose", this, &S::CmSetCanClose);
    BindLuaMember(state, "cmPlayVideo", this, &S::CmPlayVideo);
    BindLuaMember(state, "cmScreenSuccess", this, &S::CmScreenSuccess);
    BindLuaMember(state, "cmSetAcceptDrag", this, &S::CmSetAcceptDrag);
    BindLuaMember(state, "cmAddFindItems", this, &S::CmAddFindItems);
    BindLuaMember(state, "cmSendMessageScreen", this, &S::CmSendMessageScreen);
    BindLuaMember(state, "cmSetVisibleObject", this, &S::CmSetVisibleObject);
    BindLuaMember(state, "cmSetShowOwnerScreenState", this, &S::CmSetShowOwnerScreenState);
    BindLuaMember(state, "cmAddItemAndWait", this, &S::CmAddItemAndWait);
    BindLuaMember(state, "cmPlaySound", this, &S::CmPlaySound);
    BindLuaMember(state, "cmSwitchToScheme", this, &S::CmSwitchToScheme);
    BindLuaMember(state, "cmSetCanCloseFromOwner", this, &S::CmSetCanCloseFromOwner);
    BindLuaMember(state, "cmShowRemark", this, &S::CmShowRemark);
    BindLuaMember(state, "cmTutMessage", this, &S::CmTutMessage);
    BindLuaMember(state, "cmSendMessageObject", this, &S::CmSendMessageObject);
    BindLuaMember(state, "cmTakeItem", this, &S::CmTakeItem);
    BindLuaMember(state, "cmShowRemarkAndWait", this, &S::CmShowRemarkAndWait);
    BindLuaMember(state, "cmEnableCurScreen", this, &S::CmEnableCurScreen);
    BindLuaMember(state, "cmHideCurGoalText", this, &S::CmHideCurGoalText);
    BindLuaMember(state, "cmHideRemark", this, &S::CmHideRemark);
    BindLuaMember(state, "cmWellDone", this, &S::CmWellDone);
    // Every "cm" global passes the ceilings first.
    for (const char* name : kCommandGlobals)
    {
        LuaPushRawGlobal(state, name);
        lua_pushlightuserdata(state, this);
        lua_pushstring(state, name);
        lua_pushcclosure(state, &GuardedCommand, 3);
        LuaSetRawGlobal(state, name);
    }
    BindLuaMember(state, "_IsEnd", this, &S::IsEnd);
    lua_pushcfunction(state, &AlertAndKeep);
    LuaSetRawGlobal(state, "_ALERT");
    lua_pushcfunction(state, &PopResults);
    LuaSetRawGlobal(state, "_Pop");
    BindLuaMember(state, "ScriptDump", this, &S::ScriptDump);
}

void GScene::CmASSERT(str text)
{
    GSceneManager::Instance().AddLogLine(mSceneId, mName, text);
}

void GScene::CmWait(int32_t low, int32_t high)
{
    Issue<C_cmWait>(this, low, high);
}

void GScene::CmShowScreen(str screen, bool show)
{
    Issue<C_cmShowScreen>(this, screen, show);
}

void GScene::CmEnableScreen(str screen, bool enable)
{
    Issue<C_cmEnableScreen>(this, screen, enable);
}

int32_t GScene::CmSetAnimStateAndWait(str name, int32_t kind, str child, str state)
{
    Issue<C_cmSetAnimStateAndWait>(this, name, kind, child, state);
    return 1;
}

void GScene::CmSetAnimState(str name, int32_t kind, str child, str state)
{
    Issue<C_cmSetAnimState>(this, name, kind, child, state);
}

bool GScene::CmDeleteObject(str object)
{
    return Issue<C_cmDeleteObject>(this, object)->GetResult();
}

void GScene::CmShowHintGoalText(str remark, str goal, str hint, int32_t unused, bool show)
{
    Issue<C_cmShowHintGoalText>(this, remark, goal, hint, unused, show);
}

void GScene::CmEnableObject(str object, int32_t mask, bool enable)
{
    Issue<C_cmEnableObject>(this, object, mask, enable);
}

void GScene::CmPutObject(str object, str target, str text)
{
    Issue<C_cmPutObject>(this, object, target, text);
}

void GScene::CmSetEnterCursorType(str object, int32_t kind)
{
    Issue<C_cmSetEnterCursorType>(this, object, kind);
}

void GScene::CmSetCanClose(str screen, bool flag)
{
    Issue<C_cmSetCanClose>(this, screen, flag);
}

int32_t GScene::CmPlayVideo(str video, int32_t minimumTime)
{
    Issue<C_cmPlayVideo>(this, video, minimumTime);
    return 1;
}

void GScene::CmScreenSuccess(str screen)
{
    Issue<C_cmScreenSuccess>(this, screen);
}

void GScene::CmSetAcceptDrag(str object, str accepted)
{
    Issue<C_cmSetAcceptDrag>(this, object, accepted);
}

void GScene::CmAddFindItems(str argument)
{
    Issue<C_cmAddFindItems>(this, argument);
}

void GScene::CmSendMessageScreen(str screen, int32_t message)
{
    Issue<C_cmSendMessageScreen>(this, screen, message);
}

void GScene::CmSetVisibleObject(str object, bool visible)
{
    Issue<C_cmSetVisibleObject>(this, object, visible);
}

void GScene::CmSetShowOwnerScreenState(str object, str state)
{
    Issue<C_cmSetShowOwnerScreenState>(this, object, state);
}

int32_t GScene::CmAddItemAndWait(str object, int32_t mode)
{
    Issue<C_cmAddItemAndWait>(this, object, mode);
    return 1;
}

void GScene::CmPlaySound(str sound, bool loop, int32_t fadeMs)
{
    Issue<C_cmPlaySound>(this, sound, loop, fadeMs);
}

void GScene::CmSwitchToScheme(str scheme)
{
    Issue<C_cmSwitchScheme>(this, scheme);
}

void GScene::CmSetCanCloseFromOwner(str object, bool flag)
{
    Issue<C_cmSetCanCloseFromOwner>(this, object, flag);
}

void GScene::CmShowRemark(str key)
{
    Issue<C_cmShowRemark>(this, key);
}

void GScene::CmTutMessage(int32_t id, int32_t kind, int32_t delay)
{
    Issue<C_cmTutMessage>(this, id, kind, delay);
}

int32_t GScene::CmSendMessageObject(str object, int32_t message)
{
    return Issue<C_cmSendMessageObject>(this, object, message)->GetAnswer();
}

void GScene::CmTakeItem(str object)
{
    Issue<C_cmTakeItem>(this, object);
}

int32_t GScene::CmShowRemarkAndWait(str key)
{
    Issue<C_cmShowRemarkAndWait>(this, key);
    return 1;
}

void GScene::CmEnableCurScreen(bool enable)
{
    Issue<C_cmEnableCurScreen>(this, enable);
}

void GScene::CmHideCurGoalText()
{
    Issue<C_cmHideCurGoalText>(this);
}

void GScene::CmHideRemark()
{
    Issue<C_cmHideRemark>(this);
}

int32_t GScene::CmWellDone()
{
    Issue<C_cmWellDone>(this);
    return 1;
}

bool GScene::IsEnd()
{
    const GBaseCommand* last = LastCommand();
    return !last || last->IsDone();
}

void GScene::ScriptDump(str) {}
