/*
 * Turns the files of the branding folder into frames of the layer object "logo" and plays them
 * through two states. "normal" shows the first frame, and "next" is re-pointed at one further
 * frame at a time. Notifications on the ends of those states call ShowNext, which either starts
 * the next frame or marks the window finished. The layer's next OnTimer then calls the script's
 * "LogoFinished" once. Lifting the close block happens at the end of the first image, whatever the
 * frame count.
 */
#include "game/flow/frontend/logo_window.h"

#include "core/class_kind.h"
#include "core/file_table.h"
#include "core/log.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/visual/animators.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "game/visual/visual_texture.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <memory>

using KV50::str;

namespace
{

// The end of "normal" (index 0) or "next": the next image, or the end of the branding.
class GNextStateNotify final : public GIVONotificationCommand
{
public:
    GNextStateNotify(GLogoWnd* window, int index) : mWindow(window), mIndex(index) {}
    // Returning true keeps the notification registered; it returns false once ShowNext answers 0.
    bool Execute() override
    {
        if (!mWindow) return false;
        // The running index is kept, so the notification on "next" passes the frame just shown: 1,
        // then 2, and so on.
        mIndex = mWindow->ShowNext(mIndex);
        return mIndex > 0;
    }

private:
    GLogoWnd* mWindow;
    int mIndex;
};

} // namespace

GLogoWnd::~GLogoWnd()
{
    mLogo = nullptr;
}

KV_DEFINE_CLASS_ID(GLogoWnd)
KV_DEFINE_KIND_OF(GLogoWnd, GQWVInterfaceLayer)

KV50::TWindow* GLogoWnd::Create()
{
    return new GLogoWnd();
}

const char* GLogoWnd::GetClassName() const
{
    return "GLogoWnd";
}

void GLogoWnd::PostChildrenInit(const KV50::TWindowStyle& style)
{
    GQWVInterfaceLayer::PostChildrenInit(style);
    mLogo = FindLayerObject("logo");
    if (!mLogo)
    {
        KV50::LogLine("Logo window without an object \"logo\": the branding never ends");
        return;
    }
    // Any images from the layer's description are dropped first, so the added textures start at
    // index 0.
    mLogo->GetImages().Clear();
    std::vector<str> names;
    str name;
    // FileFindNext yields one file name per call until it returns false.
    while (KV50::FileFindNext(kBrandingFolder, name, false))
        names.push_back(name);
    if (names.empty())
        KV50::LogLine(str::Format("No branding images in %s: the logo ends at once", kBrandingFolder));
    GQWVFactory& factory = GQWVFactory::Instance();
    for (const str& file : names)
    {
        std::unique_ptr<GITexture> texture = factory.CreateEmptyTexture();
        // The frames below read each texture's size, so the manual load after this loop must come
        // before them.
        texture->SetLoadManual(true);
        texture->SetPath(file);
        mLogo->GetImages().Add(std::move(texture));
    }
    GVObject::LoadTexturesManual(mLogo, true);
    for (int i = 0; i < mLogo->GetImages().Count(); ++i)
    {
        const GITexture* texture = mLogo->GetImages().Get(i);
        // Each frame covers its whole image from the origin: a 1024 x 768 image gives right 1024,
        // bottom 768 and img i.
        GVFrame frame;
        frame.right = texture->GetWidth();
        frame.bottom = texture->GetHeight();
        frame.img = i;
        mLogo->GetFrames().Add(frame);
    }
    mNextIndex = 0;
    mLogo->GetStates().AddEndStateNotify("normal", std::make_unique<GNextStateNotify>(this, 0));
    mLogo->GetStates().AddEndStateNotify("next", std::make_unique<GNextStateNotify>(this, 1));
    GVObject::SetState(mLogo, "normal", -1);
}

int GLogoWnd::ShowNext(int index)
{
    // Set before any branch, so it stays index + 1 even when the branding finishes.
    mNextIndex = index + 1;
    const int frames = mLogo ? mLogo->GetFrames().Count() : 0;
    if (index == 0)
    {
        GLogicalMediator::Instance().SetCanClose(true);
        // With one frame or none, the branding ends right after the first image.
        if (frames >= 2)
        {
            GVObject::SetState(mLogo, "next", -1);
            return mNextIndex;
        }
    }
    else if (mNextIndex < frames)
    {
        const GVStateData* next = mLogo->GetStates().FindState("next");
        // Without a "next" state whose first animator is a frame animator, the branding finishes
        // instead of stalling.
        if (GVAnimFrame* animator = next ? TypeCast<GVAnimFrame>(next->GetAnimator(0)) : nullptr)
        {
            animator->SetFrames(str::Format("%d", mNextIndex));
            GVObject::SetState(mLogo, "next", -1);
            return mNextIndex;
        }
    }
    // Only a flag: the Lua call is made later in OnTimer, outside the state's end notification.
    mFinished = true;
    return 0;
}

bool GLogoWnd::OnTimer()
{
    const bool keep = GQWVInterfaceLayer::OnTimer();
    if (mFinished)
    {
        // Cleared first, so the script is called once per finish.
        mFinished = false;
        KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
        CallLuaFunction(manager ? manager->GetWindowScript() : nullptr, "LogoFinished");
    }
    return keep;
}
