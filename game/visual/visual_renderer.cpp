/*
 * Holds the single global renderer pointer behind the setter and getter; it starts null, so
 * nothing draws until one is set.
 */
#include "game/visual/visual_renderer.h"

namespace
{

GIRenderer* gDefaultRenderer = nullptr;

} // namespace

GIRenderer* SetDefaultVisualRenderer(GIRenderer* renderer)
{
    GIRenderer* previous = gDefaultRenderer;
    gDefaultRenderer = renderer;
    return previous;
}

GIRenderer* GetDefaultVisualRenderer()
{
    return gDefaultRenderer;
}
