// Which characters take no room of their own where they are written: what a text drawn in a font that
// lacks them must not show a stand-in for.

#include "core/text_case.h"

#include <gtest/gtest.h>

namespace KV50
{
namespace
{

TEST(TextCaseTest, CombiningMarksAndInvisibleFormatCharactersTakeNoRoom)
{
    struct TCase
    {
        const char* name;
        uint32_t c;
        bool zeroWidth;
    };
    const TCase cases[] = {
        {"a combining acute", 0x301, true},
        {"a Hebrew point", 0x5B8, true},
        {"a zero-width joiner", 0x200D, true},
        {"a right-to-left mark", 0x200F, true},
        {"a right-to-left override", 0x202E, true},
        {"the byte-order mark", 0xFEFF, true},
        {"a variation selector", 0xFE0F, true},
        {"a letter", 'A', false},
        {"a Hebrew letter", 0x5D0, false},
        {"a CJK ideograph", 0x6F22, false},
        {"an emoji", 0x1F600, false},
        {"a control character", 0x1B, false},
        {"a C1 control", 0x85, false},
        {"past U+10FFFF", 0x110000, false},
        {"a broken sequence as the layout decodes it", 0xFFFFFFFF, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsZeroWidthChar(c.c), c.zeroWidth) << c.name;
}

} // namespace
} // namespace KV50
