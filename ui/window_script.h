#pragma once

// The one script task in which every window and dialog is scripted. It adds to a script: some forty
// Lua globals through which scripts find, create, change and close windows, post messages and reach
// the movie host, the string table and the settings; one Lua constructor per window type, so that a
// dialog is written as nested Lua tables; the delivery of window messages and button commands, either
// straight into the dialog coroutine that waits for them or into the Lua queues "gMessageQueue" and
// "gCommandQueue"; the injection of calls that arrive while a dialog waits; and the built-in dialog
// library (chunk "gScreenInit"), loaded when the script is made. Main thread only.

#include "core/str.h"
#include "ui/lua/script.h"
#include "ui/window.h"

#include <map>
#include <memory>
#include <vector>

struct lua_State;

namespace KV50
{

class TAssetLoader;
class TFlashHost;
class TLuaFunction;
class TLuaTable;
class TMessage;
class TWindowManager;
class TWindowStyle;

// Told of every window a script creates.
class TWindowCreationObserver
{
public:
    virtual ~TWindowCreationObserver() = default;
    virtual void OnWindowCreated(TWindow* window, const TWindowStyle& style) = 0;
};

class TWindowScript : public TScript
{
public:
    enum TWaitState : int
    {
        // A delivery ended the waiting coroutine.
        kWaitEnded = 0,
        kWaitNew = 1,
        kWaitResumed = 2,
        // A dialog coroutine waits in "HandleGetMessage".
        kWaitForMessage = 3,
    };

    // 0: a Lua state of its own.
    explicit TWindowScript(int flag = 0);
    // Stops the movie, then deletes the asset loaders; the state closes last.
    ~TWindowScript() override;

    // Serves the chain of "gDeferredCommand" functions the coroutine leaves when it yields.
    int Resume(int nargs) override;
    // A call that arrives while a dialog coroutine waits: the waiting dialog runs it at once, otherwise
    // it goes to "gCommandQueue". Either way it runs once, so the answer is always true.
    bool DeferCall() override;
    bool InjectFunction() { return DeferCall(); }
    // A message and a command (both owned from now on, either may be null) for the script: resumes the
    // waiting dialog with them, or queues them.
    virtual void DeliverMessage(TMessage* message, TLuaFunction* command);
    int GetWaitState() const { return mWaitState; }

    // While on, text windows translate their labels through the string table. Answers the previous
    // value.
    bool SetTranslateLabels(bool on);
    bool GetTranslateLabels() const { return mTranslateLabels; }

    // Stores the creator and defines the Lua constructor of that name (an identifier).
    virtual void RegisterWindowType(const str& name, TWindowCreator creator);
    bool HasWindowType(const str& name) const { return mWindowTypes.count(name) != 0; }
    TWindowCreator GetWindowCreator(const str& name) const;
    // "SetTopModalOnly"(flag) on the manager.
    void RegisterManagerFunctions(TWindowManager& manager);
    // Whether the global of that name is a function.
    bool HasFunction(const str& name) const;

    // The windows new windows are added to; the last is the current parent.
    void PushParent(TWindow* window);
    // Empties the stack and pushes the window (none for null).
    void ResetParentStack(TWindow* window);
    TWindow* GetCurrentParent() const { return mParents.empty() ? nullptr : mParents.back(); }
    const std::vector<TWindow*>& GetParentStack() const { return mParents; }
    // A destroyed window leaves the parent stack.
    void ForgetWindow(TWindow* window);

    // The window table lies on top of GetState's stack: the window is added to the current parent,
    // initialised from the table and becomes the current parent. A window the parent refuses is
    // replaced by a plain window (false).
    bool CreateWindowFromScript(TWindow* window);
    // Not owned; null for none.
    void SetCreationObserver(TWindowCreationObserver* observer) { mObserver = observer; }

    // Stops and deletes the movie host, if any (a close request of the main window).
    void StopMovieIfAny();
    void CloseScript() { StopMovieIfAny(); }

private:
    bool CreateWindowFromScript(lua_State* state, TWindow* window, bool replacement);
    // Compiles and runs a chunk on the main state with "_ALERT" as handler.
    void RunRootChunk(const str& code, const char* chunkName);
    TWindow* FindInTopModal(const str& name) const;
    // The first window of that name in the top modal or, level by level, in its ancestors.
    TWindow* FindUpward(const str& name) const;

    // ---- Lua globals -------------------------------------------------------------------------------
    void LoaderReset();
    void Load(const str& script, const str& group);
    void Unload(const str& script, const str& group);
    void PostCreate(TLuaTable* table, const str& typeName);
    str GetLabel(const str& name);
    void RegisterHotkey(const str& key, const str& button);
    void SetLabel(const str& name, const str& text);
    str TagHotKey(const str& key, const str& label, const str& unused);
    void SetBitmap(const str& name, const str& image, double scale);
    void SetPosition(const str& name, double x, double y);
    int SetCommand(lua_State* state);
    int StripKeyFromLabel(lua_State* state);
    void SetWindowName(const str& name);
    void FillRect(TLuaTable* rect, TLuaTable* colour);
    double GetTimer();
    str GetConfig(const str& name, const str& defaultValue);
    bool LuaIsEnabled(const str& name);
    void DoSelectLayer(int layer);
    bool SetWindowVisible(const str& name, bool visible);
    bool GetButtonToggleState(const str& name);
    void SetButtonToggleState(const str& name, double on);
    void PopWindow();
    void RealSetFocus(const str& name);
    void StringToClipboard(const str& text);
    void UpdateWindow();
    str PushModal(const str& name);
    void ClearModalChildren();
    int GetWindowDepth();
    void DoPopModal(const str& name);
    int HandleGetMessage(lua_State* state);
    int GenericCreate(lua_State* state);
    TMessage* CreateNamedMessage(int type, const str& name);
    TMessage* CreateCloseMessage();
    int PostMessage(lua_State* state);
    int PostMessageToParent(lua_State* state);
    str GetString(const str& label, const str& a1, const str& a2, const str& a3, const str& a4,
                  const str& a5);
    bool StartMovie(const str& name, bool translate, bool allowInput);
    bool IsMoviePlaying();
    bool IsMovieReady();
    void StopMovie();
    str GetMovieVariable(const str& name, const str& defaultValue);
    bool SetMovieVariable(const str& name, const str& value);
    bool ImageLoaded(const str& name);
    void DestroyWindow(const str& name);
    void DoFitToChildren();

    void RegisterGlobals();
    void LoadDialogLibrary();
    int PostScriptMessage(lua_State* state, bool toParent);

    std::vector<TWindow*> mParents;
    std::vector<TAssetLoader*> mLoaders;
    std::map<str, std::unique_ptr<TAssetLoader>> mLoaderMap;
    std::map<str, TWindowCreator> mWindowTypes;
    int mWaitState = kWaitNew;
    int mWaitDepth = -1;
    TWindowCreationObserver* mObserver = nullptr;
    bool mTranslateLabels = false;
    std::unique_ptr<TFlashHost> mMovie;
};

} // namespace KV50
