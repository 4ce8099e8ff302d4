#include "game/flow/text_lines.h"

using namespace KV50;

namespace
{

// Splits a text longer than a line at its last space at or before the line length (the space is
// dropped), else hard at the line length.
void CutLine(const str& text, str& line, str& rest)
{
    const int space = text.FindChar(' ', kFindBackward, kTextLineLength);
    if (space >= 0)
    {
        line = text.Mid(0, space);
        rest = text.Mid(space + 1);
        return;
    }
    line = text.Mid(0, kTextLineLength);
    rest = text.Mid(kTextLineLength);
}

} // namespace

GTextLines SplitTextLines(const str& text)
{
    GTextLines lines;
    if (text.Length() <= kTextLineLength)
    {
        lines.line1 = text;
        return lines;
    }
    str rest;
    CutLine(text, lines.line1, rest);
    if (rest.Length() <= kTextLineLength)
    {
        lines.line2 = rest;
        lines.count = 2;
        return lines;
    }
    str third;
    CutLine(rest, lines.line2, third);
    lines.line3 = third.Length() > kTextLineLength ? third.Mid(0, kTextLineLength) : third;
    lines.count = 3;
    return lines;
}
