#pragma once

// The text layout the renderer's statistics overlay writes with. The real layout belongs to the
// window layer; until one is registered the overlay gets a layout that draws nothing.

#include "core/color.h"
#include "core/str.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace KV50
{

class TTextLayoutLink
{
public:
    virtual ~TTextLayoutLink() = default;

    // Replaces the text (markup as the layout understands it).
    virtual void SetText(const str& text) = 0;
    // Draws the text with its top-left corner at (x, y).
    virtual void Draw(float x, float y, int32_t width, float scaleX, float scaleY, int32_t flags,
                      int32_t alignment) = 0;
};

// Makes a layout: text, width, height, flags, font name, font size, colour.
using TTextLayoutFactory = std::function<std::unique_ptr<TTextLayoutLink>(
    const str& text, int32_t width, int32_t height, int32_t flags, const str& font, int32_t size,
    const TColor& colour)>;

// Installs the factory; an empty one brings back the layout that draws nothing.
void SetTextLayoutFactory(TTextLayoutFactory factory);
// A new layout from the installed factory (never null).
std::unique_ptr<TTextLayoutLink> CreateTextLayout(const str& text, int32_t width, int32_t height,
                                                  int32_t flags, const str& font, int32_t size,
                                                  const TColor& colour);

} // namespace KV50
