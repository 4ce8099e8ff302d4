/*
 * Sets up a flow test with fakes in place of the display and the sound output. TFakeDisplay writes
 * each call it gets into calls as a short text line. It accepts changes unless refuse is set.
 * TGameFixture points the file layer at the temporary tree and sets the settings. It installs the
 * fake display and a sound factory that never yields a device. Its destructor removes the
 * singletons a test may have made, then the sound manager, then the links and the settings.
 */
#include "support/game_fixture.h"

#include "core/file_table.h"
#include "core/settings.h"
#include "game/flow/game_options.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/custom_font.h"
#include "game/visual/embrix_particle_manager.h"
#include "media/sound/sound_manager.h"
#include "media/sound/sound_manager_data.h"
#include "ui/lua/script.h"

namespace KV50::Test
{

bool TFakeDisplay::ApplyDisplayMode(bool on)
{
    // The call is recorded before the refusal check, so a refused attempt still shows in calls
    // (ending in " refused") and leaves fullScreen unchanged.
    calls.push_back(std::string("apply ") + (on ? "1" : "0") + (refuse ? " refused" : ""));
    if (refuse) return false;
    fullScreen = on;
    return true;
}

bool TFakeDisplay::SetStretchMode(bool on)
{
    calls.push_back(std::string("stretch ") + (on ? "1" : "0") + (refuse ? " refused" : ""));
    if (refuse) return false;
    stretch = on;
    return true;
}

void TFakeDisplay::SetDisplayMode(int width, int height, bool on, bool stretchOn, int)
{
    // This call never refuses and ignores antialiasing; SetDisplayMode(800, 600, true, false, 0)
    // records "mode 800x600 1 0".
    calls.push_back("mode " + std::to_string(width) + "x" + std::to_string(height) + " " + (on ? "1" : "0") +
                    " " + (stretchOn ? "1" : "0"));
    fullScreen = on;
    stretch = stretchOn;
}

TGameFixture::TGameFixture()
{
    tree.UseForFileLayer();
    tree.MakeFolder("assets");
    SetSetting("nojit", "1");
    SetSetting("encryptionkey", "kelvtestKEY1");
    SetSetting("installkey", "/opt/Kelvane");
    SetDisplayLink(&display);
    // The factory makes no device and reports no driver, so the sound manager built next runs
    // without output.
    SetSoundDeviceFactory([](std::unique_ptr<TSoundDevice>*) { return SOUNDERR_NODRIVER; });
    sound = std::make_unique<TSoundManager>(TSoundManager::TThreadMode::kNone);
}

TGameFixture::~TGameFixture()
{
    GGameOptions::Destroy();
    GLogicalMediator::DestroyInstance();
    GEmbrixParticleManager::DestroyInstance();
    GFontManager::Instance().Clear();
    sound.reset();
    SetSoundDeviceFactory(nullptr);
    SetDisplayLink(nullptr);
    ClearSettings();
}

void TGameFixture::WriteAsset(const std::string& name, const std::string& bytes)
{
    tree.Write("assets/" + name, bytes);
    MountAssetRoots();
}

void TGameFixture::RemoveAsset(const std::string& name)
{
    tree.Remove("assets/" + name);
    // The file table is emptied before the assets are mounted again, unlike WriteAsset, which only
    // mounts again.
    ClearFileTable();
    MountAssetRoots();
}

void TGameFixture::Run(const std::string& lua)
{
    script->DoLuaString(str(lua.c_str()));
}

std::string TGameFixture::Eval(const std::string& expression)
{
    // The expression is wrapped in tostring so that PopString can take its value off the script as
    // a string.
    script->DoLuaString(str(("return tostring(" + expression + ")").c_str()), -1, 1);
    return script->PopString().CStr();
}

void TGameFixture::RunFrames(int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        // The clock moves 16 ms before each update, and the update gets the same step in seconds.
        clock.Advance(16);
        manager.Update(0.016f);
    }
}

} // namespace KV50::Test
