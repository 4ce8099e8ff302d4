/*
 * Connects Lua dialog scripts to the window system. The constructor binds this object's methods as
 * Lua globals, registers window types whose generated Lua constructors tag a table with its
 * typename, and then runs the built-in dialog library. GenericCreate turns such a table into a
 * window, attaches it under the window on top of mParents and pushes it there, so later windows
 * nest inside it until PopWindow. Messages and commands either resume the dialog coroutine that
 * waits in HandleGetMessage or are queued in Lua tables through short root chunks. Most other
 * globals find windows by name under the manager's top modal window.
 */
#include "ui/window_script.h"

#include "core/builtin_scripts.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/str_format.h"
#include "core/string_table.h"
#include "core/time_source.h"
#include "media/services/flash_host.h"
#include "render/renderer.h"
#include "render/texture.h"
#include "ui/button.h"
#include "ui/image.h"
#include "ui/lua/asset_loader.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_file_loader.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/message.h"
#include "ui/lua/window_style.h"
#include "ui/modal_window.h"
#include "ui/slider.h"
#include "ui/text_edit.h"
#include "ui/text_window.h"
#include "ui/window_manager.h"
#include "ui/window_platform_link.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>

namespace KV50
{

namespace
{

// The built-in script LoadDialogLibrary runs as the constructor's last step, after every global
// and window type is bound.
constexpr const char* kDialogLibrary = "screeninit.lua";
// A chain of deferred commands longer than this within one step is a script that never stops asking.
constexpr int kDeferredChainLimit = 10000;

// The instance may be null; the callers here treat that as having no windows to act on.
TWindowManager* Manager()
{
    return TWindowManager::GetInstance();
}

// Type names become Lua identifiers in the generated constructors.
bool IsIdentifier(const str& name)
{
    // The empty check comes first in the condition, so text[0] is only read for a non-empty name.
    const char* text = name.CStr();
    if (name.IsEmpty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    // Only letters, digits and '_' pass: "TextEdit" is accepted, while "2D" or "Text-Edit" are
    // rejected.
    for (const char* p = text; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_') return false;
    return true;
}

TImage* AsImage(TWindow* window)
{
    // The kind check guards the downcast; a null window or one of another kind yields null.
    return window && window->IsKindOf(TImage::ClassId()) ? static_cast<TImage*>(window) : nullptr;
}

} // namespace

// ---- Construction -------------------------------------------------------------------------------------

TWindowScript::TWindowScript(int) : TScript(nullptr)
{
    // Without a root Lua state the constructor stops here and binds nothing, registers no type and
    // loads no library.
    if (!GetRootState()) return;
    // Its failure ends the program.
    UseMemoryReserve();
    // RegisterWindowType runs Lua chunks and the dialog library runs last, so the library sees
    // every binding, type constructor and the message metatable.
    RegisterGlobals();
    // Script type names map to creators; "Bitmap" gives a TImage, "Text" a TText and "Window" a
    // plain TWindow.
    RegisterWindowType("Slider", &TSlider::Create);
    RegisterWindowType("Bitmap", &TImage::Create);
    RegisterWindowType("Button", &TButton::Create);
    RegisterWindowType("Text", &TText::Create);
    RegisterWindowType("TextEdit", &TTextEdit::Create);
    RegisterWindowType("Window", &TWindow::Create);
    InstallMessageMetatable(GetRootState());
    LoadDialogLibrary();
}

TWindowScript::~TWindowScript()
{
    // Any movie is stopped first, then a full collection runs while the loaders still exist.
    StopMovieIfAny();
    if (lua_State* state = GetRootState()) lua_gc(state, LUA_GCCOLLECT, 0);
    // mLoaders holds raw pointers to loaders owned by mLoaderMap, so the list is emptied before
    // the map frees them.
    mLoaders.clear();
    mLoaderMap.clear();
}

void TWindowScript::RegisterGlobals()
{
    // BindLuaMember entries receive converted arguments; the BindLuaRaw entries get the lua_State
    // itself and read and push their own values.
    lua_State* state = GetRootState();
    BindLuaMember(state, "LoaderReset", this, &TWindowScript::LoaderReset);
    BindLuaMember(state, "_Load", this, &TWindowScript::Load);
    BindLuaMember(state, "_Unload", this, &TWindowScript::Unload);
    BindLuaMember(state, "PostCreate", this, &TWindowScript::PostCreate);
    BindLuaMember(state, "GetLabel", this, &TWindowScript::GetLabel);
    BindLuaMember(state, "_RegisterHotkey", this, &TWindowScript::RegisterHotkey);
    BindLuaMember(state, "SetLabel", this, &TWindowScript::SetLabel);
    BindLuaMember(state, "TagHotKey", this, &TWindowScript::TagHotKey);
    BindLuaMember(state, "_SetBitmap", this, &TWindowScript::SetBitmap);
    BindLuaMember(state, "SetPosition", this, &TWindowScript::SetPosition);
    BindLuaRaw(state, "SetCommand", this, &TWindowScript::SetCommand);
    BindLuaRaw(state, "StripKeyFromLabel", this, &TWindowScript::StripKeyFromLabel);
    BindLuaMember(state, "SetWindowName", this, &TWindowScript::SetWindowName);
    BindLuaMember(state, "FillRect", this, &TWindowScript::FillRect);
    BindLuaMember(state, "GetTimer", this, &TWindowScript::GetTimer);
    BindLuaMember(state, "GetConfig", this, &TWindowScript::GetConfig);
    BindLuaMember(state, "IsEnabled", this, &TWindowScript::LuaIsEnabled);
    BindLuaMember(state, "DoSelectLayer", this, &TWindowScript::DoSelectLayer);
    BindLuaMember(state, "SetWindowVisible", this, &TWindowScript::SetWindowVisible);
    BindLuaMember(state, "GetButtonToggleState", this, &TWindowScript::GetButtonToggleState);
    BindLuaMember(state, "SetButtonToggleState", this, &TWindowScript::SetButtonToggleState);
    BindLuaMember(state, "PopWindow", this, &TWindowScript::PopWindow);
    BindLuaMember(state, "RealSetFocus", this, &TWindowScript::RealSetFocus);
    BindLuaMember(state, "StringToClipboard", this, &TWindowScript::StringToClipboard);
    BindLuaMember(state, "UpdateWindow", this, &TWindowScript::UpdateWindow);
    BindLuaMember(state, "PushModal", this, &TWindowScript::PushModal);
    BindLuaMember(state, "ClearModalChildren", this, &TWindowScript::ClearModalChildren);
    BindLuaMember(state, "GetWindowDepth", this, &TWindowScript::GetWindowDepth);
    BindLuaMember(state, "DoPopModal", this, &TWindowScript::DoPopModal);
    BindLuaRaw(state, "HandleGetMessage", this, &TWindowScript::HandleGetMessage);
    BindLuaRaw(state, "GenericCreate", this, &TWindowScript::GenericCreate);
    BindLuaMember(state, "CreateNamedMessage", this, &TWindowScript::CreateNamedMessage);
    BindLuaMember(state, "CreateCloseMessage", this, &TWindowScript::CreateCloseMessage);
    BindLuaRaw(state, "PostMessage", this, &TWindowScript::PostMessage);
    BindLuaRaw(state, "PostMessageToParent", this, &TWindowScript::PostMessageToParent);
    BindLuaMember(state, "_GetString", this, &TWindowScript::GetString);
    BindLuaMember(state, "_StartMovie", this, &TWindowScript::StartMovie);
    BindLuaMember(state, "_IsMoviePlaying", this, &TWindowScript::IsMoviePlaying);
    BindLuaMember(state, "IsMovieReady", this, &TWindowScript::IsMovieReady);
    BindLuaMember(state, "StopMovie", this, &TWindowScript::StopMovie);
    BindLuaMember(state, "GetMovieVariable", this, &TWindowScript::GetMovieVariable);
    BindLuaMember(state, "SetMovieVariable", this, &TWindowScript::SetMovieVariable);
    BindLuaMember(state, "ImageLoaded", this, &TWindowScript::ImageLoaded);
    BindLuaMember(state, "DestroyWindow", this, &TWindowScript::DestroyWindow);
    BindLuaMember(state, "DoFitToChildren", this, &TWindowScript::DoFitToChildren);
}

void TWindowScript::LoadDialogLibrary()
{
    size_t size = 0;
    const char* text = FindBuiltinScript(kDialogLibrary, &size);
    lua_State* state = GetRootState();
    // The top is saved so the stack ends unchanged whether loading fails, leaves an error value or
    // the call returns several results.
    const int top = lua_gettop(state);
    // A missing built-in script and a compile error both end in this log line; the error value is
    // dropped by the settop below.
    if (!text || LuaLoadText(state, text, size, "gScreenInit") != 0)
    {
        LogLine("TWindowScript: the dialog library does not load");
    }
    else
    {
        TLuaRunScope scope(state);
        // A runtime error leaves its message on the stack, and the settop below discards it
        // without logging.
        lua_pcall(state, 0, LUA_MULTRET, 0);
    }
    lua_settop(state, top);
}

void TWindowScript::RunRootChunk(const str& code, const char* chunkName)
{
    lua_State* state = GetRootState();
    if (!state) return;
    // The chunk runs with no arguments and no results; restoring the top also removes a compile
    // error message after it is logged.
    const int top = lua_gettop(state);
    if (LuaLoadText(state, code.CStr(), size_t(code.ByteLength()), chunkName) == 0)
        CallProtected(state, 0, 0);
    else
        LogLine("Lua error: " + LuaArgStr(state, -1));
    lua_settop(state, top);
}

// ---- Window types and the parent stack ----------------------------------------------------------------

void TWindowScript::RegisterWindowType(const str& name, TWindowCreator creator)
{
    // The name is spliced into Lua source below, so anything that is not an identifier is refused
    // before any code is generated.
    if (!IsIdentifier(name))
    {
        LogLine(FormatPattern("TWindowScript::RegisterWindowType: '%s' is no Lua name", name));
        return;
    }
    // Registering a name again replaces its creator and redefines its Lua constructor.
    mWindowTypes[name] = creator;
    // For "Button" this defines function Button(table) that calls Creating('Button', table), sets
    // table.typename='Button' and returns a closure calling DoWindow(table); the chunk is named
    // after the type, so its errors identify it.
    RunRootChunk(
        FormatPattern("function %s( table )\tCreating( '%s', table );\ttable.typename='%s';\n\treturn "
                      "function() DoWindow( table ) end end;",
                      name, name, name),
        name.CStr());
}

TWindowCreator TWindowScript::GetWindowCreator(const str& name) const
{
    auto it = mWindowTypes.find(name);
    // Null for an unknown name; GenericCreate then creates nothing.
    return it == mWindowTypes.end() ? nullptr : it->second;
}

void TWindowScript::RegisterManagerFunctions(TWindowManager& manager)
{
    // The manager is bound by address, so the Lua global SetTopModalOnly refers to this manager
    // object.
    if (lua_State* state = GetRootState())
        BindLuaMember(state, "SetTopModalOnly", &manager, &TWindowManager::SetTopModalOnly);
}

bool TWindowScript::HasFunction(const str& name) const
{
    lua_State* state = GetRootState();
    if (!state) return false;
    // The lookup is raw, so no metamethod of the globals table runs; the pop keeps the stack
    // balanced.
    LuaPushRawGlobal(state, name.CStr());
    const bool function = lua_isfunction(state, -1);
    lua_pop(state, 1);
    return function;
}

bool TWindowScript::SetTranslateLabels(bool on)
{
    // Returns the previous setting so a caller can restore it afterwards.
    const bool previous = mTranslateLabels;
    mTranslateLabels = on;
    return previous;
}

void TWindowScript::PushParent(TWindow* window)
{
    // Null is ignored, so the stack never holds a null parent.
    if (window) mParents.push_back(window);
}

void TWindowScript::ResetParentStack(TWindow* window)
{
    mParents.clear();
    // The stack becomes just this window, or stays empty when it is null.
    PushParent(window);
}

void TWindowScript::ForgetWindow(TWindow* window)
{
    // Every occurrence anywhere in the stack is removed, so a forgotten window can never become
    // the current parent again.
    mParents.erase(std::remove(mParents.begin(), mParents.end(), window), mParents.end());
}

bool TWindowScript::CreateWindowFromScript(TWindow* window)
{
    // Uses the current coroutine's state; the table describing the window must be on top of its
    // stack.
    lua_State* state = GetState();
    return state && CreateWindowFromScript(state, window, false);
}

bool TWindowScript::CreateWindowFromScript(lua_State* state, TWindow* window, bool replacement)
{
    TWindow* parent = GetCurrentParent();
    // The current parent must exist and accept the child before the window is initialized from the
    // table.
    if (parent && parent->AddChild(window, true))
    {
        // The table at the stack top describes the window; a copy is pushed for the TLuaTable to
        // wrap.
        lua_pushvalue(state, -1);
        TLuaTable table(state);
        TWindowStyle style(&table);
        window->Init(style);
        // The new window becomes the current parent, so the windows a script creates next go
        // inside it until PopWindow.
        mParents.push_back(window);
        // The globals take the size the window has after Init.
        SetNumber("gDialogWidth", window->GetWidth());
        SetNumber("gDialogHeight", window->GetHeight());
        if (mObserver) mObserver->OnWindowCreated(window, style);
        return true;
    }
    // On failure the pending flags are cleared so the window is no longer marked as awaiting
    // initialization.
    window->SetFlags(window->GetFlags() & ~uint32_t(kWindowInitPending | kWindowPostInitPending));
    TWindowManager* manager = Manager();
    if (!parent)
    {
        // Nothing to hang it on: it is nobody's.
        LogLine(FormatPattern("TWindowScript: no parent window for a %s", window->GetClassName()));
        if (manager) manager->SafeDestroyWindow(window);
        return false;
    }
    // A plain replacement that also failed is not replaced again, which keeps the recursion to one
    // level.
    if (replacement) return false;
    // When the parent refuses the child, a plain window is built from the same table in its place,
    // so the script's following children still have a parent on the stack; the result is false
    // either way.
    TWindow* plain = TWindow::Create();
    plain->SetFlags(plain->GetFlags() | kWindowInitPending | kWindowPostInitPending);
    CreateWindowFromScript(state, plain, true);
    return false;
}

// ---- Delivery -----------------------------------------------------------------------------------------

void TWindowScript::DeliverMessage(TMessage* message, TLuaFunction* command)
{
    // The command is owned here and freed on return unless it was pushed into Lua.
    std::unique_ptr<TLuaFunction> function(command);
    // A coroutine waiting in HandleGetMessage is resumed directly with the message and, when it
    // can be pushed, the command: one or two values.
    if (mWaitState == kWaitForMessage && IsYielded())
    {
        lua_State* state = GetState();
        // A null message becomes an empty kCommandOnly message, so the waiting script always
        // receives a message object.
        PushMessageObject(state, message ? message : new TMessage(TMessage::kCommandOnly, str(), nullptr));
        int count = 1;
        if (function && function->Push(state)) ++count;
        // Any result other than another yield means the wait is over.
        if (Resume(count) != LUA_YIELD) mWaitState = kWaitEnded;
        return;
    }
    lua_State* root = GetRootState();
    if (!root)
    {
        // With no Lua state there is nowhere to deliver, so the message is freed here.
        delete message;
        return;
    }
    if (message)
    {
        // Values go through a temporary global because RunRootChunk runs a fresh chunk with no
        // arguments; the chunk clears the global again.
        PushMessageObject(root, message);
        LuaSetRawGlobal(root, "gMessageToQueue");
        RunRootChunk("table.insert(gMessageQueue,gMessageToQueue); gMessageToQueue=nil;", "DeliverMessage");
    }
    if (function && function->Push(root))
    {
        LuaSetRawGlobal(root, "gMessageCommand");
        RunRootChunk("table.insert(gCommandQueue,gMessageCommand); gMessageCommand=nil;", "DeliverMessage");
    }
}

bool TWindowScript::DeferCall()
{
    lua_State* root = GetRootState();
    // The function to defer must be on top of the root stack. The coroutine is resumed directly
    // only when the native call depth matches the one recorded when it began waiting.
    if (mWaitState == kWaitForMessage && IsYielded() && GetLuaNativeDepth() == mWaitDepth)
    {
        lua_State* coroutine = GetState();
        // The resume gets two values: nil in the message slot and the function moved over from the
        // root stack.
        lua_pushnil(coroutine);
        lua_xmove(root, coroutine, 1);
        if (Resume(2) != LUA_YIELD) mWaitState = kWaitEnded;
        return true;
    }
    // Otherwise the function is queued in gCommandQueue through a temporary global; the result is
    // true either way.
    LuaSetRawGlobal(root, "__injectfunction_temp");
    RunRootChunk("table.insert(gCommandQueue,__injectfunction_temp); __injectfunction_temp = nil;",
                 "InjectFunction deferring a command");
    return true;
}

int TWindowScript::Resume(int nargs)
{
    // The first resume passes nargs values; each later link passes the one result of a deferred
    // command.
    int values = nargs;
    for (int link = 0;; ++link)
    {
        // kWaitEnded stays once set; otherwise each resume marks the wait as resumed until
        // HandleGetMessage sets kWaitForMessage again.
        if (mWaitState != kWaitEnded) mWaitState = kWaitResumed;
        const int status = TScript::Resume(values);
        if (status != LUA_YIELD) return status;
        lua_State* root = GetRootState();
        LuaPushRawGlobal(root, "gDeferredCommand");
        // A yield without a function in gDeferredCommand is an ordinary wait, and the status is
        // returned.
        if (!lua_isfunction(root, -1))
        {
            lua_pop(root, 1);
            return status;
        }
        // The global is cleared before the call so the command can set a new one for the next
        // link.
        lua_pushnil(root);
        LuaSetRawGlobal(root, "gDeferredCommand");
        // Links count from 0, so at most 10000 deferred commands run per Resume; the next one is
        // cleared and dropped unrun.
        if (link == kDeferredChainLimit)
        {
            lua_pop(root, 1);
            LogLine(
                "TWindowScript: the dialog asked for deferred commands without end; the chain stops here");
            return status;
        }
        // The command runs on the root state and leaves one result there.
        CallProtected(root, 0, 1);
        lua_State* coroutine = GetState();
        // When there is no yielded coroutine to receive the result, it is dropped and the last
        // status returned.
        if (coroutine == root || !IsYielded())
        {
            lua_pop(root, 1);
            return status;
        }
        lua_xmove(root, coroutine, 1);
        values = 1;
    }
}

void TWindowScript::StopMovieIfAny()
{
    // Calling it again after the host is gone does nothing.
    if (!mMovie) return;
    mMovie->StopMovie();
    mMovie.reset();
}

// ---- Lookups ------------------------------------------------------------------------------------------

TWindow* TWindowScript::FindInTopModal(const str& name) const
{
    TWindowManager* manager = Manager();
    // The search covers only windows under the top modal window; null when there is no manager or
    // no modal.
    TWindow* top = manager ? manager->GetTopModal() : nullptr;
    return top ? top->FindChild(name, -1) : nullptr;
}

TWindow* TWindowScript::FindUpward(const str& name) const
{
    TWindowManager* manager = Manager();
    // Levels run from the top modal outward through its parents, and the nearest match wins.
    for (TWindow* level = manager ? manager->GetTopModal() : nullptr; level; level = level->GetParent())
        if (TWindow* found = level->FindChild(name, -1)) return found;
    return nullptr;
}

// ---- Lua globals: loaders -----------------------------------------------------------------------------

void TWindowScript::LoaderReset()
{
    // Only the list is emptied; the loaders stay owned by mLoaderMap, and Load appends a loader to
    // the list only when it creates it.
    mLoaders.clear();
}

void TWindowScript::Load(const str& script, const str& group)
{
    // One loader per script and group pair: Load("menu.lua", "ui") uses the key "menu.lua:ui".
    const str key = script + ":" + group;
    std::unique_ptr<TAssetLoader>& loader = mLoaderMap[key];
    if (!loader)
    {
        loader = std::make_unique<TAssetLoader>();
        mLoaders.push_back(loader.get());
    }
    // An existing loader is run and started again on every call.
    loader->RunScript(script, group);
    loader->Start();
}

void TWindowScript::Unload(const str& script, const str& group)
{
    auto it = mLoaderMap.find(script + ":" + group);
    if (it == mLoaderMap.end()) return;
    // The raw pointer leaves the list before the map erase destroys the loader; an unknown key is
    // ignored.
    mLoaders.erase(std::remove(mLoaders.begin(), mLoaders.end(), it->second.get()), mLoaders.end());
    mLoaderMap.erase(it);
}

// ---- Lua globals: windows -----------------------------------------------------------------------------

void TWindowScript::PostCreate(TLuaTable* table, const str&)
{
    // Tells the window being built that its children exist, passing the table as style; the second
    // argument is unused.
    if (TWindow* parent = GetCurrentParent())
    {
        TWindowStyle style(table);
        parent->PostChildrenInit(style);
    }
}

str TWindowScript::GetLabel(const str& name)
{
    TWindowManager* manager = Manager();
    if (!manager || !manager->GetTopModal()) return str();
    TWindow* window = FindInTopModal(name);
    if (TText* text = TText::Cast(window)) return text->GetText();
    if (TButton* button = TButton::Cast(window)) return button->GetLabel();
    // Returns a diagnostic in place of text: GetLabel("ok") with no such window gives
    // "ok_is_not_found". Without a top modal it returns an empty string.
    return name + (window ? "_is_not_a_TText_window_or_TButton" : "_is_not_found");
}

void TWindowScript::SetLabel(const str& name, const str& text)
{
    TWindow* window = FindInTopModal(name);
    // Windows of other kinds and unknown names are left untouched.
    if (TText* textWindow = TText::Cast(window))
        textWindow->SetText(text);
    else if (TButton* button = TButton::Cast(window))
        button->SetLabel(text);
}

void TWindowScript::RegisterHotkey(const str& key, const str& button)
{
    TWindowManager* manager = Manager();
    TModalWindow* top = manager ? manager->GetTopModalWindow() : nullptr;
    // An empty key or a missing top modal window registers nothing.
    if (!key.IsEmpty() && top) top->SetHotKey(key, button);
}

str TWindowScript::TagHotKey(const str& key, const str& label, const str&)
{
    if (key.IsEmpty()) return label;
    // Only the last character of the key is used, so "@S" searches for "S".
    const str character = str::FromCodePoint(key.CharAt(key.Length() - 1));
    const int at = label.Find(character, kFindNoCase);
    if (at < 0) return label;
    // The first case-insensitive match is underlined: key "@S" and label "Save" give
    // "<u>S</u>ave"; no match returns the label unchanged.
    return label.Mid(0, at) + "<u>" + label.Mid(at, 1) + "</u>" + label.Mid(at + 1);
}

int TWindowScript::StripKeyFromLabel(lua_State* state)
{
    str label = LuaArgStr(state, 1);
    // Only the first '&' counts: "&Save" returns "Save" and "@S"; a trailing '&' or a non-ASCII
    // next character is removed with an empty key.
    const int at = label.FindChar('&');
    str key;
    if (at >= 0)
    {
        if (at + 1 < label.Length())
        {
            const uint32_t c = label.CharAt(at + 1);
            if (c <= 127) key = str("@").PlusChar(c);
        }
        label.Erase(at, 1);
    }
    LuaPushStr(state, label);
    LuaPushStr(state, key);
    return 2;
}

void TWindowScript::SetBitmap(const str& name, const str& image, double scale)
{
    // The scale is narrowed to float; names that are not image windows are ignored.
    if (TImage* window = AsImage(FindInTopModal(name))) window->SetImage(TTexture::Get(image), float(scale));
}

void TWindowScript::SetPosition(const str& name, double x, double y)
{
    TWindow* window = FindInTopModal(name);
    if (!window) return;
    const TWindow* parent = window->GetParent();
    // Lua numbers become int32 and are widened before decoding against the window's own size and
    // its parent's, or 0 without a parent.
    const int64_t px = int64_t(LuaBinding::ToInteger<int32_t>(x));
    const int64_t py = int64_t(LuaBinding::ToInteger<int32_t>(y));
    window->SetPosition(TWindow::DecodeCoordinate(px, window->GetWidth(), parent ? parent->GetWidth() : 0),
                        TWindow::DecodeCoordinate(py, window->GetHeight(), parent ? parent->GetHeight() : 0));
}

int TWindowScript::SetCommand(lua_State* state)
{
    const str name = LuaArgStr(state, 1);
    // A second argument that is not a function does nothing.
    if (!lua_isfunction(state, 2)) return 0;
    lua_pushvalue(state, 2);
    // If no button matches, the unique_ptr frees the wrapped function on return.
    auto function = std::make_unique<TLuaFunction>(state);
    if (TButton* button = TButton::Cast(FindInTopModal(name)))
        button->SetAction(new TButton::LuaAction(function.release()));
    return 0;
}

void TWindowScript::SetWindowName(const str& name)
{
    // Names the window now being built, the top of mParents.
    if (TWindow* parent = GetCurrentParent()) parent->SetName(name);
}

void TWindowScript::FillRect(TLuaTable* rect, TLuaTable* colour)
{
    TRenderer* renderer = TRenderer::InstanceIfAny();
    TWindowManager* manager = Manager();
    if (!renderer || !manager || !manager->GetScreen()) return;
    // Missing entries in either table read as 0.
    const auto at = [rect](int index) { return LuaBinding::ToInteger<int32_t>(rect->GetNumberAt(index, 0)); };
    // The area is cut to the screen rectangle and also pushed as the clip rectangle for the fill
    // itself.
    const TRect area = TRect::Intersect(TRect(at(1), at(2), at(3), at(4)), manager->GetScreen()->GetRect());
    const TColor fill(float(colour->GetNumberAt(1, 0)), float(colour->GetNumberAt(2, 0)),
                      float(colour->GetNumberAt(3, 0)), float(colour->GetNumberAt(4, 0)));
    renderer->PushClipRect(area);
    renderer->FillRect(area, fill);
    renderer->PopClipRect();
}

double TWindowScript::GetTimer()
{
    // The engine timer is returned as a double, since Lua receives it as a number.
    return double(GetEngineTimer());
}

str TWindowScript::GetConfig(const str& name, const str& defaultValue)
{
    return GetSetting(name, defaultValue);
}

bool TWindowScript::LuaIsEnabled(const str& name)
{
    return IsEnabled(name);
}

void TWindowScript::DoSelectLayer(int layer)
{
    TWindow* parent = GetCurrentParent();
    // Only a layered window can select a layer; any other parent is ignored.
    if (parent && parent->IsKindOf(TLayeredWindow::ClassId()))
        static_cast<TLayeredWindow*>(parent)->SetLayer(layer);
}

bool TWindowScript::SetWindowVisible(const str& name, bool visible)
{
    // Searches outward from the top modal window; false when no level holds the name.
    TWindow* window = FindUpward(name);
    if (!window) return false;
    window->SetFlags(visible ? window->GetFlags() | kWindowVisible
                             : window->GetFlags() & ~uint32_t(kWindowVisible));
    if (!visible)
        if (TButton* button = TButton::Cast(window)) button->OnMouseLeave();
    if (TWindowManager* manager = Manager()) manager->Invalidate();
    return true;
}

bool TWindowScript::GetButtonToggleState(const str& name)
{
    const TButton* button = TButton::Cast(FindUpward(name));
    // False also for a missing window or one that is not a button.
    return button && button->IsOn();
}

void TWindowScript::SetButtonToggleState(const str& name, double on)
{
    TWindowManager* manager = Manager();
    // Unlike the getter, every level's matching button is set, not only the nearest; any nonzero
    // value means on.
    for (TWindow* level = manager ? manager->GetTopModal() : nullptr; level; level = level->GetParent())
        if (TButton* button = TButton::Cast(level->FindChild(name, -1))) button->SetToggleState(on != 0);
}

void TWindowScript::PopWindow()
{
    // The bottom entry is never popped, so the outermost parent stays current.
    if (mParents.size() > 1) mParents.pop_back();
}

void TWindowScript::RealSetFocus(const str& name)
{
    TWindow* parent = GetCurrentParent();
    // An unknown name, or no current parent, passes null to SetFocus.
    if (TWindowManager* manager = Manager())
        manager->SetFocus(parent ? parent->FindChild(name, -1) : nullptr);
}

void TWindowScript::StringToClipboard(const str& text)
{
    // Without a platform nothing happens; the success result is not passed back to Lua.
    if (TWindowPlatformLink* platform = GetWindowPlatformLink()) platform->SetClipboardText(text);
}

void TWindowScript::UpdateWindow()
{
    if (TWindowManager* manager = Manager()) manager->Invalidate();
}

str TWindowScript::PushModal(const str& name)
{
    TWindowManager* manager = Manager();
    if (!manager) return str();
    auto* screen = new TScreen();
    screen->SetName(name);
    manager->PushModal(screen);
    // Lua gets the new screen's hex id, or an empty string when there is no manager.
    return screen->FormatHexId();
}

void TWindowScript::ClearModalChildren()
{
    TWindowManager* manager = Manager();
    TModalWindow* top = manager ? manager->GetTopModalWindow() : nullptr;
    if (!top) return;
    // The modal's tasks are cleared before its children go and its size and position return to 0.
    top->GetTaskList().Clear();
    top->BeginNextScreen();
    // Taken out and destroyed at the next safe point: a button whose command swapped the dialog is
    // still running its press.
    top->DestroyChildren();
    top->SetSize(0, 0);
    top->SetPosition(0, 0);
}

int TWindowScript::GetWindowDepth()
{
    TWindowManager* manager = Manager();
    int depth = 0;
    // Counts the top modal and each of its ancestors: a modal under a screen under a root gives 3;
    // no modal gives 0.
    for (TWindow* level = manager ? manager->GetTopModal() : nullptr; level; level = level->GetParent())
        ++depth;
    return depth;
}

void TWindowScript::DoPopModal(const str& name)
{
    if (TWindowManager* manager = Manager()) manager->DoPopModal(name);
}

int TWindowScript::HandleGetMessage(lua_State* state)
{
    // Only a dialog coroutine can wait. Elsewhere the call fails: a wait loop that got nothing back
    // would spin until the instruction budget ends it.
    if (lua_pushthread(state) == 1)
    {
        lua_pop(state, 1);
        return luaL_error(state, "HandleGetMessage called outside a dialog coroutine");
    }
    lua_pop(state, 1);
    // With exactly one argument it is a delay from now; otherwise the script is restarted.
    if (lua_gettop(state) == 1)
        SetDelay(LuaBinding::ToInteger<int32_t>(lua_tonumber(state, 1)), kDelayFromNow);
    else
        Restart();
    mWaitState = kWaitForMessage;
    // This native call itself does not count.
    mWaitDepth = GetLuaNativeDepth() - 1;
    LuaPushRawGlobal(state, "gYieldResult");
    // Yields gYieldResult; DeliverMessage later resumes with the message and command, DeferCall
    // with nil and a function.
    return lua_yield(state, 1);
}

int TWindowScript::GenericCreate(lua_State* state)
{
    if (!lua_istable(state, 1)) return 0;
    // Only the table argument is kept, so it sits on top for CreateWindowFromScript.
    lua_settop(state, 1);
    str typeName;
    {
        lua_pushvalue(state, 1);
        TLuaTable table(state);
        TWindowStyle style(&table);
        // The typename field was set by the generated type constructor; an unknown or missing name
        // creates nothing.
        typeName = style.GetString("typename", str());
    }
    const TWindowCreator creator = GetWindowCreator(typeName);
    if (!creator) return 0;
    TWindow* window = creator();
    if (!window || static_cast<void*>(window) == reinterpret_cast<void*>(creator)) return 0;
    // The pending flags are set before attaching; CreateWindowFromScript clears them again if
    // attaching fails.
    window->SetFlags(window->GetFlags() | kWindowInitPending | kWindowPostInitPending);
    CreateWindowFromScript(state, window, false);
    return 0;
}

TMessage* TWindowScript::CreateNamedMessage(int type, const str& name)
{
    return new TMessage(type, name, nullptr);
}

TMessage* TWindowScript::CreateCloseMessage()
{
    TWindow* parent = GetCurrentParent();
    // The close message names the current parent by its hex id, or has an empty name when there is
    // none.
    return new TMessage(TMessage::kCloseWindow, parent ? parent->FormatHexId() : str(), nullptr);
}

int TWindowScript::PostScriptMessage(lua_State* state, bool toParent)
{
    TWindowManager* manager = Manager();
    // The argument is checked and logged before the manager, so a wrong argument is reported even
    // without a manager.
    if (!ToMessage(state, 1))
    {
        LogLine("PostMessage: the argument is no message");
        return 0;
    }
    if (!manager) return 0;
    lua_pushvalue(state, 1);
    auto* message = new TLuaMessageWrapper(state);
    // To the parent means the parent of the top modal window, or a null target when there is no
    // top modal.
    if (toParent) message->SetTarget(manager->GetTopModal() ? manager->GetTopModal()->GetParent() : nullptr);
    manager->PostMessage(message);
    return 0;
}

int TWindowScript::PostMessage(lua_State* state)
{
    return PostScriptMessage(state, false);
}

int TWindowScript::PostMessageToParent(lua_State* state)
{
    return PostScriptMessage(state, true);
}

str TWindowScript::GetString(const str& label, const str& a1, const str& a2, const str& a3, const str& a4,
                             const str& a5)
{
    // A leading '#' marks literal text: "#Hello" returns "Hello" with no lookup.
    if (label.CharAt(0) == '#') return label.Mid(1);
    TWindowPlatformLink* platform = GetWindowPlatformLink();
    const TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
    // Without a string table the label itself is returned; up to five arguments go to the lookup.
    return strings ? strings->Lookup(label, a1, a2, a3, a4, a5) : label;
}

// ---- Lua globals: the movie host ----------------------------------------------------------------------

bool TWindowScript::StartMovie(const str& name, bool translate, bool allowInput)
{
    if (name.IsEmpty()) return false;
    mMovie = std::make_unique<TFlashHost>(name);
    // On failure the host is dropped, so mMovie is null and IsMoviePlaying returns false.
    if (mMovie->StartMovie(false, translate, allowInput)) return true;
    mMovie.reset();
    return false;
}

bool TWindowScript::IsMoviePlaying()
{
    return mMovie && mMovie->IsPlaying();
}

bool TWindowScript::IsMovieReady()
{
    return mMovie && mMovie->IsMovieReady();
}

void TWindowScript::StopMovie()
{
    StopMovieIfAny();
}

str TWindowScript::GetMovieVariable(const str& name, const str& defaultValue)
{
    // The default is returned whenever no movie is playing.
    return IsMoviePlaying() ? mMovie->GetVariable(name, defaultValue) : defaultValue;
}

bool TWindowScript::SetMovieVariable(const str& name, const str& value)
{
    // False when no movie is playing; the value is not kept for a later movie.
    if (!IsMoviePlaying()) return false;
    mMovie->SetVariable(name, value);
    return true;
}

// ---- Lua globals: the rest ----------------------------------------------------------------------------

bool TWindowScript::ImageLoaded(const str& name)
{
    const TImage* image = AsImage(FindInTopModal(name));
    // True only for an image window that holds a texture.
    return image && image->GetTexture();
}

void TWindowScript::DestroyWindow(const str& name)
{
    TWindow* parent = GetCurrentParent();
    // The search is under the current parent; a window without a parent is left alone.
    TWindow* window = parent ? parent->FindChild(name, -1) : nullptr;
    if (!window || !window->GetParent()) return;
    // The window is detached from its parent before it is handed to the manager for destruction.
    window->GetParent()->RemoveChild(window);
    if (TWindowManager* manager = Manager()) manager->SafeDestroyWindow(window);
}

void TWindowScript::DoFitToChildren()
{
    // Sizes the window being built to its children; with no current parent nothing happens.
    if (TWindow* parent = GetCurrentParent()) parent->FitToChildren();
}

} // namespace KV50
