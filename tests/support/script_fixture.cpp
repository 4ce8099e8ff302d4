/*
 * Prepares script tests and drives them: the constructor points the file layer at the tree,
 * creates "assets" and turns "nojit" on, and the destructor clears "nojit".
 */
#include "support/script_fixture.h"

#include "core/file_table.h"
#include "core/settings.h"
#include "ui/lua/script.h"

namespace KV50::Test
{

TScriptFixture::TScriptFixture()
{
    tree.UseForFileLayer();
    tree.MakeFolder("assets");
    SetSetting("nojit", "1");
}

TScriptFixture::~TScriptFixture()
{
    SetSetting("nojit", "");
}

void TScriptFixture::WriteAsset(const std::string& name, const std::string& bytes)
{
    tree.Write("assets/" + name, bytes);
    MountAssetRoots();
}

void TScriptFixture::RunFrames(TScript& script, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        // Each frame advances virtual time by 16 ms before the readiness check, so a script that
        // waits is run on the first frame that reaches its time.
        clock.Advance(16);
        if (script.IsReady(0)) script.Execute();
    }
}

std::string TScriptFixture::Eval(TScript& script, const std::string& expression)
{
    // The expression is wrapped in tostring, so PopString always receives text.
    script.DoLuaString(str(("return tostring(" + expression + ")").c_str()), -1, 1);
    return script.PopString().CStr();
}

} // namespace KV50::Test
