// Lays arbitrary bytes out as marked-up text in the built-in font, at a few widths and with the
// alignment and wrapping flags the first byte picks, then asks for everything a laid-out text answers:
// bounds, the first line for the bottom, hit tests and hover over its whole box. Broken UTF-8, tags
// that never end, deep nesting and stray escapes must lay out without reading or writing outside the
// text or the markup stacks, and every line must make progress.

#include "ui/text_layout.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace KV50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const int32_t flags = int32_t(data[0] & 31);
    const str text = str::FromChars(reinterpret_cast<const char*>(data + 1), int(size - 1));
    for (int32_t width : {1, 60, 400})
    {
        TTextLayout layout(text, width, 200, flags, str(), 16, TColor(1, 1, 1, 1));
        // Every line holds a character or a tag, so there are never more lines than bytes.
        if (layout.GetLineCount() > size) __builtin_trap();
        for (const auto& line : layout.GetLines())
            for (const TTextRun& run : line->runs)
                for (const TTextGlyph& glyph : run.glyphs)
                    if (!std::isfinite(glyph.pen)) __builtin_trap();
        const TTextBounds bounds = layout.GetBounds(1.0f);
        volatile float sink = bounds.left + bounds.right + bounds.top + bounds.bottom;
        sink = sink + float(layout.GetFirstLineForBottom(1.0f));
        for (int32_t y = -10; y < 220; y += 7)
            for (int32_t x = -10; x < width + 10; x += 13)
            {
                sink = sink + float(layout.HitTest(x, y).Length());
                layout.UpdateHover(x, y);
            }
        layout.ClearHover();
        (void)sink;
    }
    return 0;
}
