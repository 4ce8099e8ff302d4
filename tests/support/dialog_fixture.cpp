#include "support/dialog_fixture.h"

#include "core/file_table.h"
#include "core/settings.h"
#include "ui/text_layout.h"

#include <lua.hpp>

namespace KV50::Test
{

TDialogFixture::TDialogFixture()
{
    tree.UseForFileLayer();
    tree.MakeFolder("assets");
    MountAssetRoots();
    SetSetting("nojit", "1");
    ReleaseFonts();
    // The recording script goes; the real one takes the screen as its parent.
    script = nullptr;
    windowScript = new TWindowScript(0);
    manager.SetWindowScript(windowScript);
    TakeJournal();
}

TDialogFixture::~TDialogFixture()
{
    owned.reset();
    ReleaseFonts();
    SetSetting("nojit", "");
}

void TDialogFixture::WriteAsset(const std::string& name, const std::string& bytes)
{
    tree.Write("assets/" + name, bytes);
    MountAssetRoots();
}

void TDialogFixture::Run(const std::string& code)
{
    // On the main state, also while a dialog waits (DoLuaString would hand the chunk to the dialog).
    lua_State* state = windowScript->GetRootState();
    const int top = lua_gettop(state);
    if (luaL_loadbuffer(state, code.data(), code.size(), "test") != 0 || lua_pcall(state, 0, 0, 0) != 0)
        ADD_FAILURE() << lua_tostring(state, -1);
    lua_settop(state, top);
}

std::string TDialogFixture::Eval(const std::string& expression)
{
    lua_State* state = windowScript->GetRootState();
    const int top = lua_gettop(state);
    const std::string code = "return tostring(" + expression + ")";
    std::string result;
    if (luaL_loadbuffer(state, code.data(), code.size(), "test") != 0 || lua_pcall(state, 0, 1, 0) != 0)
        ADD_FAILURE() << lua_tostring(state, -1);
    else
        result = lua_tostring(state, -1);
    lua_settop(state, top);
    return result;
}

void TDialogFixture::StartDialog(const std::string& body)
{
    // A chunk that returns a function starts it as the script's coroutine.
    windowScript->DoLuaString(str(("return function() " + body + "\nend").c_str()));
}

void TDialogFixture::Frames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        clock.Advance(16);
        manager.Update();
    }
}

void TDialogFixture::Click(int x, int y)
{
    Send(kEventMouseMove, x, y);
    Send(kEventMouseDown, x, y);
    Send(kEventMouseUp, x, y);
}

void TDialogFixture::Type(const std::string& text)
{
    const str utf8(text.c_str());
    for (int i = 0; i < utf8.Length(); ++i)
        Key(kEventChar, int(utf8.CharAt(i)));
}

} // namespace KV50::Test
