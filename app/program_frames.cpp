#include "app/program_frames.h"

#include "core/asset_manager.h"
#include "core/loader.h"
#include "core/platform/message.h"
#include "core/time_source.h"
#include "render/device/gl/gl_device.h"
#include "render/device/gl/pixel_image.h"
#include "shell/framework.h"
#include "shell/platform.h"
#include "shell/platform_data.h"

namespace KV50
{

TFramework& ProgramFramework()
{
    return *TPlatform::Get()->GetPlatformData()->GetFramework();
}

void FinishProgramLoads()
{
    TLoader* loader = TLoader::Get();
    if (!loader) return;
    while (!loader->GetQueue().empty() || loader->GetCurrentAsset() || loader->GetPriorityRequest())
        loader->WaitForProgress(loader->GetFinishedCount(), 5);
    if (TAssetManager* assets = TAssetManager::Get()) assets->PumpLoader();
}

void RunProgramFrame(bool finishLoads, TFramePixels pixels)
{
    if (finishLoads) FinishProgramLoads();
    if (auto* device = dynamic_cast<TGlDevice*>(ProgramFramework().GetDevice()))
        device->SetBackBufferUnseen(pixels == TFramePixels::Unseen);
    ProgramFramework().RunFrames(1, kProgramFrameMs);
}

void PostProgramMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    Message posted;
    posted.message = message;
    posted.wParam = wParam;
    posted.lParam = lParam;
    posted.time = TTimeSource::Current().Now();
    ProgramFramework().PostMessage(posted);
}

bool ReadProgramFrame(TPixelImage& frame)
{
    auto* device = dynamic_cast<TGlDevice*>(ProgramFramework().GetDevice());
    return device && device->ReadBackBuffer(frame);
}

} // namespace KV50
