#pragma once

// What the shell's tests share: the framework on the recording device, the platform built through
// the composition root on it, and a folder for its assets and log.

#include "core/file_table.h"
#include "core/log.h"
#include "render/device/recording/recording_device.h"
#include "shell/composition_root.h"
#include "shell/framework.h"
#include "shell/platform_data.h"
#include "support/temp_folder.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace KV50::test
{

// Recording devices of the requested back-buffer size, without a window; `made` (may be null)
// gets each device made.
inline TDeviceFactory RecordingFactory(std::shared_ptr<TRecordingDevice>* made = nullptr)
{
    TDeviceFactory factory;
    factory.needsWindow = false;
    factory.create = [made](TGlWindow*, const TDeviceSettings& settings, std::string&)
    {
        auto device = std::make_shared<TRecordingDevice>(settings.backBufferWidth, settings.backBufferHeight);
        if (made) *made = device;
        return std::shared_ptr<TDevice>(device);
    };
    return factory;
}

// Platform data with a framework on the recording device and the game's callbacks, then the
// platform object, the renderer and the sound manager: the engine main's build without its command
// line and services.
inline TPlatformData& BuildRecordingPlatform(
    TCompositionRoot& root, const char* commandLine, TPlatformData::TEventCallback event,
    TPlatformData::TRenderCallback render = [] {}, TPlatformData::TUpdateCallback update = [](float) {})
{
    TPlatformData& data = root.CreatePlatformData(nullptr, nullptr, commandLine, 1, true);
    root.AttachFramework(std::make_unique<TFramework>(RecordingFactory()));
    data.SetCallbacks(std::move(event), std::move(render), std::move(update), [] {});
    root.CreatePlatform();
    root.CreateRenderer();
    root.CreateSoundManager();
    return data;
}

// A temporary folder that is the asset scan root and the log folder while the object lives.
class TPlatformFolder
{
public:
    TPlatformFolder()
    {
        SetAssetScanRoot(mFolder.Path().c_str());
        SetLogPath(mFolder.Path().c_str());
    }
    ~TPlatformFolder()
    {
        SetLogPath("");
        SetAssetScanRoot("");
    }
    TPlatformFolder(const TPlatformFolder&) = delete;
    TPlatformFolder& operator=(const TPlatformFolder&) = delete;

    const std::string& Path() const { return mFolder.Path(); }
    // The log so far.
    std::string Log() const
    {
        std::ifstream in(mFolder.Path("logfile.txt"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    Test::TTempFolder mFolder;
};

} // namespace KV50::test
