/*
 * Keeps a list of child windows for each layer and shows one list at a time. AddChild files a new
 * child under the current layer, or under every layer while the current layer is kAllLayers, and
 * RemoveChild takes it out of every list. SetLayer hides the children, then shows again those
 * listed for the chosen layer, so a child that joined every layer appears whichever layer is
 * chosen.
 */
#include "ui/layered_window.h"

#include "ui/window_manager.h"

#include <algorithm>
#include <vector>

namespace KV50
{

TLayeredWindow::TLayeredWindow(unsigned layerCount) : mLayers(layerCount) {}

TLayeredWindow::~TLayeredWindow() = default;

TClassToken TLayeredWindow::ClassId()
{
    return reinterpret_cast<TClassToken>(&TLayeredWindow::ClassId);
}

const char* TLayeredWindow::GetClassName() const
{
    return "TLayeredWindow";
}

bool TLayeredWindow::IsKindOf(TClassToken token) const
{
    return token == ClassId() || TWindow::IsKindOf(token);
}

bool TLayeredWindow::AddChild(TWindow* child, bool attach)
{
    // A child the base refuses joins no layer.
    if (!TWindow::AddChild(child, attach)) return false;
    if (mLayer == kAllLayers)
    {
        // A child already in a list is not added twice; new children go to the front.
        for (auto& layer : mLayers)
            if (std::find(layer.begin(), layer.end(), child) == layer.end()) layer.push_front(child);
    }
    else if (mLayer >= 0 && size_t(mLayer) < mLayers.size())
    {
        auto& layer = mLayers[size_t(mLayer)];
        if (std::find(layer.begin(), layer.end(), child) == layer.end()) layer.push_front(child);
    }
    return true;
}

void TLayeredWindow::RemoveChild(TWindow* child)
{
    TWindow::RemoveChild(child);
    for (auto& layer : mLayers)
        layer.remove(child);
}

void TLayeredWindow::SetLayer(int layer)
{
    if (layer == mLayer) return;
    mLayer = layer;
    TWindowClearFlags hide(~uint32_t(kWindowVisible), false);
    Walk(hide, false);
    // An index past the layer count leaves every child hidden.
    const int shown = layer == kAllLayers ? 0 : layer;
    if (shown >= 0 && size_t(shown) < mLayers.size())
    {
        // Showing may run handlers that change the lists.
        const std::vector<TWindow*> windows(mLayers[size_t(shown)].begin(), mLayers[size_t(shown)].end());
        for (TWindow* window : windows)
            if (window->GetParent() == this) window->SetFlags(window->GetFlags() | kWindowVisible);
    }
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

} // namespace KV50
