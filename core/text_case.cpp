#include "core/text_case.h"

#include "core/log.h"

#include <locale.h>
#include <wchar.h>
#include <wctype.h>

namespace KV50
{

namespace
{

// Made once and kept for the program's life; null when the system lacks the locale.
locale_t UnicodeCtype()
{
    static const locale_t locale = []
    {
        const locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (!made) LogLine("Letter case: the C.UTF-8 locale is missing; only ASCII letters change case");
        return made;
    }();
    return locale;
}

} // namespace

uint32_t UpperCaseChar(uint32_t c)
{
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
    const locale_t locale = UnicodeCtype();
    if (!locale || c > 0x10FFFF) return c;
    const wint_t upper = towupper_l(wint_t(c), locale);
    return upper > 0 && upper <= 0x10FFFF ? uint32_t(upper) : c;
}

str UpperCased(const str& text)
{
    str result;
    for (int i = 0; i < text.Length(); ++i)
        result.AppendChar(UpperCaseChar(text.CharAt(i)));
    return result;
}

bool IsZeroWidthChar(uint32_t c)
{
    if (c < 0x300 || c > 0x10FFFF) return false;
    const locale_t locale = UnicodeCtype();
    if (!locale) return c == 0xFEFF;
    // wcwidth has no form that takes a locale: the thread's own is swapped for the call.
    const locale_t before = uselocale(locale);
    const int width = wcwidth(wchar_t(c));
    uselocale(before);
    return width == 0;
}

} // namespace KV50
