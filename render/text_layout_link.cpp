/*
 * Holds one process-wide text layout factory behind a mutex. CreateTextLayout calls the installed
 * factory and substitutes a layout whose SetText and Draw do nothing when none is installed or it
 * returns null, so callers always get a layout.
 */
#include "render/text_layout_link.h"

#include <mutex>

namespace KV50
{

namespace
{

class TSilentTextLayout final : public TTextLayoutLink
{
public:
    void SetText(const str&) override {}
    void Draw(float, float, int32_t, float, float, int32_t, int32_t) override {}
};

std::mutex gFactoryMutex;
TTextLayoutFactory gFactory;

} // namespace

void SetTextLayoutFactory(TTextLayoutFactory factory)
{
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    gFactory = std::move(factory);
}

std::unique_ptr<TTextLayoutLink> CreateTextLayout(const str& text, int32_t width, int32_t height,
                                                  int32_t flags, const str& font, int32_t size,
                                                  const TColor& colour)
{
    TTextLayoutFactory factory;
    {
        std::lock_guard<std::mutex> lock(gFactoryMutex);
        // Copied under the lock and called after the lock is released, so a slow factory does not
        // block SetTextLayoutFactory.
        factory = gFactory;
    }
    std::unique_ptr<TTextLayoutLink> layout;
    if (factory)
    {
        layout = factory(text, width, height, flags, font, size, colour);
    }
    if (!layout)
    {
        layout = std::make_unique<TSilentTextLayout>();
    }
    return layout;
}

} // namespace KV50
