#include "ui/window_manager.h"

#include "core/loader.h"
#include "core/program_link.h"
#include "render/renderer.h"
#include "ui/window_script.h"

#include <algorithm>
#include <atomic>

namespace KV50
{

namespace
{
std::atomic<TWindowManager*> gInstance{nullptr};
}

// ---- Windows ----------------------------------------------------------------------------------------

TWindow::TWindow(const str& name) : mName(name) {}

TWindow::~TWindow() = default;

KV_DEFINE_CLASS_ID(TWindow)
KV_DEFINE_KIND_OF(TWindow)

void TWindow::SetSize(int width, int height)
{
    mRect.right = mRect.left + width;
    mRect.bottom = mRect.top + height;
}

TModalWindow::TModalWindow(const str& name) : TWindow(name) {}

TModalWindow::~TModalWindow() = default;

KV_DEFINE_CLASS_ID(TModalWindow)
KV_DEFINE_KIND_OF(TModalWindow, TWindow)

TScreen::TScreen() : TModalWindow("_screen_") {}

KV_DEFINE_CLASS_ID(TScreen)
KV_DEFINE_KIND_OF(TScreen, TModalWindow)

void* CallWindowCreator(TWindowCreatorFunction function)
{
    if (!function) return nullptr;
    void* result = function();
    return result == reinterpret_cast<void*>(function) ? nullptr : result;
}

// ---- Manager ------------------------------------------------------------------------------------------

TWindowManager::TWindowManager() = default;

TWindowManager::~TWindowManager()
{
    DestroyAllWindows();
    mScript.reset();
}

TWindowManager* TWindowManager::GetInstance()
{
    return gInstance.load(std::memory_order_acquire);
}

void TWindowManager::SetInstance(TWindowManager* manager)
{
    gInstance.store(manager, std::memory_order_release);
}

void TWindowManager::SetWindowScript(TWindowScript* script)
{
    mScript.reset(script);
    if (!mScript) return;
    mScript->RegisterWindowType("XSellWindow");
    mScript->RegisterFunction("SetTopModalOnly");
}

bool TWindowManager::SetScriptQuiet(bool on)
{
    return mScript ? mScript->SetQuiet(on) : false;
}

void TWindowManager::Own(TWindow* window)
{
    for (const auto& owned : mOwned)
        if (owned.get() == window) return;
    mOwned.emplace_back(window);
}

void TWindowManager::SetRoot(TWindow* window)
{
    if (!window) return;
    Own(window);
    mRoot = window;
    PushModal(window);
    if (TRenderer* renderer = TRenderer::InstanceIfAny())
    {
        TRect viewport = renderer->GetViewport();
        window->SetSize(int(viewport.Width()), int(viewport.Height()));
    }
    SetRootWindowLink(this);
    window->OnAttach();
}

void TWindowManager::PushModal(TWindow* window)
{
    if (!window) return;
    Own(window);
    if (TWindow* top = GetTopModal()) top->SetFocus(false);
    mModalStack.push_back(window);
    window->SetFocus(true);
}

void TWindowManager::AddTopLevel(TWindow* window)
{
    if (!window) return;
    Own(window);
    mTopLevel.push_back(window);
}

void TWindowManager::DestroyLater(TWindow* window)
{
    if (!window) return;
    Own(window);
    mDeferred.push_back(window);
}

void TWindowManager::DestroyAllWindows()
{
    if (GetRootWindowLink() == this) SetRootWindowLink(nullptr);
    mModalStack.clear();
    mTopLevel.clear();
    mDeferred.clear();
    mRoot = nullptr;
    // Destroy the newest first, as windows are stacked.
    while (!mOwned.empty())
        mOwned.pop_back();
}

void TWindowManager::Update(float)
{
    if (TProgramLink* program = GetProgramLink()) program->GetTaskList().Run(0);
}

void TWindowManager::Draw()
{
    TProgramLink* program = GetProgramLink();
    if (!program || !program->IsDeviceUsable()) return;
    program->GetTaskList().Run(1);
    if (TWindow* top = GetTopModal(); top && top->IsKindOf(TModalWindow::ClassId()))
        static_cast<TModalWindow*>(top)->GetTaskList().Run(1);
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (!renderer || !renderer->BeginDraw()) return;
    mInvalid = false;
    renderer->EndDraw();
}

bool TWindowManager::HandleEvent(TEvent*)
{
    if (TLoader* loader = TLoader::Get()) loader->Pump();
    return false;
}

TRect TWindowManager::GetRootRect()
{
    return mRoot ? mRoot->GetRect() : TRect();
}

} // namespace KV50
