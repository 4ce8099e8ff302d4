#pragma once

// How visual objects reach the screen: the renderer that managers hand each visible object to,
// and the draw implementations that turn one object into engine draws. Until a renderer is
// installed, drawing does nothing; the engine's own is GQWRenderer (qw_renderer.h).

class GVObject;

class GIDrawImpl
{
public:
    virtual ~GIDrawImpl() = default;
    // Remembers the object to draw (not owned).
    virtual void SetObject(GVObject* object) = 0;
    // The context is the caller's and is passed on unchanged.
    virtual void Draw(void* context) = 0;
};

class GIRenderer
{
public:
    virtual ~GIRenderer() = default;
    virtual void Draw(GVObject& object, void* context) = 0;
    // Draws the object being drawn once more, its alpha multiplied by the factor (the glow's
    // second pass); a renderer that keeps no draw request draws nothing.
    virtual void Redraw(GVObject*, float) {}
};

// The renderer visual managers draw through; null draws nothing. The caller keeps it alive while
// it is installed. Answers the renderer installed before.
GIRenderer* SetDefaultVisualRenderer(GIRenderer* renderer);
GIRenderer* GetDefaultVisualRenderer();
