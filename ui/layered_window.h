#pragma once

// A window whose children lie in numbered layers, of which one is shown at a time. Children added while
// the current layer is -1 belong to every layer and stay shown (a button's label over its state
// images).

#include "ui/window.h"

#include <list>
#include <vector>

namespace KV50
{

class TLayeredWindow : public TWindow
{
public:
    // Every layer at once.
    static constexpr int kAllLayers = -1;

    explicit TLayeredWindow(unsigned layerCount);
    ~TLayeredWindow() override;

    static TClassToken ClassId();
    const char* GetClassName() const override;
    bool IsKindOf(TClassToken token) const override;

    // The child joins the current layer (every layer while it is -1).
    bool AddChild(TWindow* child, bool attach) override;
    void RemoveChild(TWindow* child) override;

    // Hides every child and shows the windows of layer n (of layer 0 for -1).
    void SetLayer(int layer);
    int GetLayer() const { return mLayer; }
    unsigned GetLayerCount() const { return unsigned(mLayers.size()); }
    // Front (newest) first.
    const std::list<TWindow*>& GetLayerWindows(unsigned layer) const { return mLayers[layer]; }

private:
    int mLayer = 0;
    std::vector<std::list<TWindow*>> mLayers;
};

} // namespace KV50
