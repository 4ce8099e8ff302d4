/*
 * Drives the in-process program one frame at a time and feeds it input. Each frame can first drain
 * the loader so the asset manager has taken every finished load, then tells the GL device whether
 * its back buffer's pixels will be drawn, then runs the framework for exactly one fixed step.
 * Input reaches the framework as Windows-style messages stamped with the current time: keys as
 * down, character and up sequences, and text as one WM_CHAR per UTF-16 unit. Reading a frame back
 * goes through the same framework's device and works only when that device is a TGlDevice.
 */
#include "app/program_frames.h"

#include "core/asset_manager.h"
#include "core/loader.h"
#include "core/platform/message.h"
#include "core/str.h"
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
    // The framework is reached through the platform singleton on every call and never cached; the
    // chain is used without checks, so a platform with a framework must exist.
    return *TPlatform::Get()->GetPlatformData()->GetFramework();
}

void FinishProgramLoads()
{
    TLoader* loader = TLoader::Get();
    if (!loader) return;
    // Loops while anything is queued, in progress or asked for with priority, re-reading all three
    // after each wait on the finished count.
    while (!loader->GetQueue().empty() || loader->GetCurrentAsset() || loader->GetPriorityRequest())
        loader->WaitForProgress(loader->GetFinishedCount(), 5);
    // The pump runs only once the loader is idle, so it sees every finished load; without an asset
    // manager the loads stay unclaimed.
    if (TAssetManager* assets = TAssetManager::Get()) assets->PumpLoader();
}

void RunProgramFrame(bool finishLoads, TFramePixels pixels)
{
    if (finishLoads) FinishProgramLoads();
    // The flag is set before every frame, so a Drawn frame after Unseen ones turns rasterising
    // back on; a device that is not GL is left alone.
    if (auto* device = dynamic_cast<TGlDevice*>(ProgramFramework().GetDevice()))
        device->SetBackBufferUnseen(pixels == TFramePixels::Unseen);
    // Exactly one frame of kProgramFrameMs, so the frame count and the time run stay in step.
    ProgramFramework().RunFrames(1, kProgramFrameMs);
}

void PostProgramMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    Message posted;
    posted.message = message;
    posted.wParam = wParam;
    posted.lParam = lParam;
    // The stamp comes from the current time source, so under virtual time it follows the frames
    // run rather than the wall clock.
    posted.time = TTimeSource::Current().Now();
    ProgramFramework().PostMessage(posted);
}

namespace
{

// The character the key types between its press and release; 0 for none.
int KeyCharacter(int code)
{
    // Enter, Escape, Space, Backspace and Tab type their own codes; 'K' (75) types 'k' (107), '5'
    // types '5', and any other code, such as 37, types nothing.
    if (code == 13 || code == 27 || code == 32 || code == 8 || code == 9) return code;
    if (code >= 'A' && code <= 'Z') return code - 'A' + 'a';
    return code >= '0' && code <= '9' ? code : 0;
}

} // namespace

void PostProgramKey(int code, bool alt)
{
    if (alt)
    {
        // No WM_CHAR is posted on this path; the key's release carries the Alt, repeat and up
        // bits, and Alt itself is released as an ordinary WM_KEYUP.
        PostProgramMessage(WM_SYSKEYDOWN, VK_MENU, KF_ALTDOWN_BIT);
        PostProgramMessage(WM_SYSKEYDOWN, uintptr_t(code), KF_ALTDOWN_BIT);
        PostProgramMessage(WM_SYSKEYUP, uintptr_t(code), KF_ALTDOWN_BIT | KF_REPEAT_BIT | KF_UP_BIT);
        PostProgramMessage(WM_KEYUP, VK_MENU, KF_REPEAT_BIT | KF_UP_BIT);
        return;
    }
    PostProgramMessage(WM_KEYDOWN, uintptr_t(code), 0);
    if (const int character = KeyCharacter(code)) PostProgramMessage(WM_CHAR, uintptr_t(character), 0);
    PostProgramMessage(WM_KEYUP, uintptr_t(code), 0);
}

void PostProgramText(const std::string& text)
{
    const str typed(text.c_str());
    for (int i = 0; i < typed.Length(); ++i)
    {
        const uint32_t c = typed.CharAt(i);
        if (c < 0x10000)
            PostProgramMessage(WM_CHAR, uintptr_t(c), 0);
        else
        {
            // Above U+FFFF the value is split into a UTF-16 pair: U+1F600 minus 0x10000 is 0xF600,
            // giving 0xD800 + 0x3D = 0xD83D, then 0xDC00 + 0x200 = 0xDE00.
            PostProgramMessage(WM_CHAR, uintptr_t(0xD800 + ((c - 0x10000) >> 10)), 0);
            PostProgramMessage(WM_CHAR, uintptr_t(0xDC00 + ((c - 0x10000) & 0x3FF)), 0);
        }
    }
}

bool ReadProgramFrame(TPixelImage& frame)
{
    auto* device = dynamic_cast<TGlDevice*>(ProgramFramework().GetDevice());
    // False without a GL device; otherwise whatever ReadBackBuffer reports.
    return device && device->ReadBackBuffer(frame);
}

} // namespace KV50
