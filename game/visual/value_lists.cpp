/*
 * The list parsers and formatters rest on one splitter, SplitTokens, which walks a byte buffer
 * with memchr and hands each token to a callback that can stop the walk by answering false. The
 * number lists, the range list and the rect and colour readers all go through it, and
 * ParseIntRangeList runs a second split on "~" inside each comma token. Formatting joins values
 * back with ",". The key/value and point readers share ParsePair, whose answer is the index to
 * pass to the next call.
 */
#include "game/visual/value_lists.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace KV50;

namespace
{

// The common splitting rule over the bytes of a text (the separators are ASCII, so a byte split is
// a character split). emit gets each token; convertEmptyEnd makes an empty token inside the text
// count once before it ends the parse, as chains of "~" do.
template <class Emit>
void SplitTokens(const char* text, size_t length, char separator, bool convertEmptyEnd, Emit&& emit)
{
    // position is the start of the current token; each pass either ends the walk or moves it past
    // one separator.
    size_t position = 0;
    for (;;)
    {
        // After a trailing separator position equals length, and memchr with a zero count finds
        // nothing, so the walk ends by emitting an empty last token; this is how "1,2," yields a
        // final 0.
        const void* hit = std::memchr(text + position, separator, length - position);
        if (hit == nullptr)
        {
            emit(text + position, length - position);
            return;
        }
        const size_t end = static_cast<size_t>(static_cast<const char*>(hit) - text);
        // Two separators in a row, or one at the start: with convertEmptyEnd the empty token is
        // emitted once with its answer ignored, and either way the walk stops. In the chain "1~~4"
        // the parts are 1 and the empty part, and 4 is never read.
        if (end == position)
        {
            if (convertEmptyEnd)
            {
                emit(text + position, size_t(0));
            }
            return;
        }
        // emit answers false to stop early; StoreUpToFour and the range list's size cap both rely
        // on this.
        if (!emit(text + position, end - position))
        {
            return;
        }
        position = end + 1;
    }
}

int32_t TokenToInt(const char* token, size_t length)
{
    // The token is passed by pointer and length because it is not NUL-terminated where it ends;
    // the length is narrowed to int.
    return str::FromChars(token, static_cast<int>(length)).ToInt();
}

float TokenToFloat(const char* token, size_t length)
{
    return str::FromChars(token, static_cast<int>(length)).ToFloat();
}

// Hands the first four integers of a comma list to store (index, value); answers how many.
template <class Store> int StoreUpToFour(const str& text, Store&& store)
{
    int stored = 0;
    SplitTokens(text.CStr(), static_cast<size_t>(text.ByteLength()), ',', false,
                [&](const char* token, size_t length)
                {
                    // A fifth token makes the lambda answer false, which ends the split:
                    // "1,2,3,4,5" stores four values and answers 4.
                    if (stored == 4)
                    {
                        return false;
                    }
                    store(stored++, TokenToInt(token, length));
                    return true;
                });
    // Fewer tokens leave the count below 4: "1,2,3" answers 3.
    return stored;
}

} // namespace

void ParseFloatList(std::vector<float>& list, const str& text)
{
    list.clear();
    SplitTokens(text.CStr(), static_cast<size_t>(text.ByteLength()), ',', false,
                [&](const char* token, size_t length)
                {
                    list.push_back(TokenToFloat(token, length));
                    return true;
                });
}

void ParseIntList(std::vector<int32_t>& list, const str& text)
{
    list.clear();
    SplitTokens(text.CStr(), static_cast<size_t>(text.ByteLength()), ',', false,
                [&](const char* token, size_t length)
                {
                    list.push_back(TokenToInt(token, length));
                    return true;
                });
}

void ParseIntListOrNone(std::vector<int32_t>& list, const str& text)
{
    list.clear();
    // Without this check an empty text would give one 0, because SplitTokens always emits the last
    // token even when it is empty.
    if (!text.IsEmpty()) ParseIntList(list, text);
}

namespace
{

template <class T, class Format> str JoinList(const std::vector<T>& list, Format format)
{
    str text;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (i > 0)
        {
            text += ",";
        }
        text += format(list[i]);
    }
    return text;
}

} // namespace

str FormatIntList(const std::vector<int32_t>& list)
{
    return JoinList(list, [](int32_t value) { return str::Format("%d", value); });
}

str FormatFloatList(const std::vector<float>& list)
{
    return JoinList(list, [](float value) { return str::Format("%g", double(value)); });
}

bool ParseRect(const str& text, TRect& rect)
{
    int32_t* fields[4] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    // An empty text still counts as one token, so "" stores 0 into left and answers false.
    return StoreUpToFour(text, [&](int index, int32_t value) { *fields[index] = value; }) == 4;
}

void ParseIntRangeList(std::vector<int32_t>& list, const str& text)
{
    list.clear();
    SplitTokens(text.CStr(), static_cast<size_t>(text.ByteLength()), ',', false,
                [&](const char* token, size_t length)
                {
                    // first and previous start fresh for each comma token, so a chain never
                    // continues from the one before it.
                    bool first = true;
                    int64_t previous = 0;
                    SplitTokens(token, length, '~', true,
                                [&](const char* part, size_t partLength)
                                {
                                    // Example: for "1~4,7" the chain "1~4" pushes 1 and then steps
                                    // to 4, giving 1, 2, 3, 4, and the token "7" adds 7.
                                    const int64_t next = TokenToInt(part, partLength);
                                    if (first)
                                    {
                                        first = false;
                                        previous = next;
                                        // The cap is checked for each value pushed, so a wide
                                        // chain stops at exactly kMaxRangeListSize entries.
                                        if (list.size() < kMaxRangeListSize)
                                        {
                                            list.push_back(static_cast<int32_t>(next));
                                        }
                                        return true;
                                    }
                                    // value starts at previous, which is already in the list, and
                                    // is stepped before each push, so each chain end is pushed
                                    // once; equal numbers such as "3~3" add nothing more.
                                    const int64_t step = next >= previous ? 1 : -1;
                                    for (int64_t value = previous;
                                         value != next && list.size() < kMaxRangeListSize;)
                                    {
                                        value += step;
                                        list.push_back(static_cast<int32_t>(value));
                                    }
                                    previous = next;
                                    return true;
                                });
                    // Once the list is full, answering false stops the outer split and the rest of
                    // the text is not read.
                    return list.size() < kMaxRangeListSize;
                });
}

void ParseColor(const str& text, TColor& colour)
{
    float* channels[4] = {&colour.r, &colour.g, &colour.b, &colour.a};
    // Example: "255,128" sets r to 1.0 and g to about 0.502 and leaves b and a; "300,-5" clamps to
    // 1.0 and 0.0.
    StoreUpToFour(text, [&](int index, int32_t value)
                  { *channels[index] = float(std::clamp(value, 0, 255)) / 255.0f; });
}

void FormatColor(const TColor& colour, str& text)
{
    auto channel = [](float value)
    {
        // Example: 0.5 scales to 127.5 and truncates to 127; 1.2 gives 306 and clamps to 255.
        const float scaled = value * 255.0f;
        // Out of range (NaN included) reads as the smallest integer, as the hardware conversion does.
        const int whole =
            scaled >= -2147483648.0f && scaled < 2147483648.0f ? static_cast<int>(scaled) : INT_MIN;
        return std::clamp(whole, 0, 255);
    };
    text = str::Format("%d,%d,%d", channel(colour.r), channel(colour.g), channel(colour.b));
}

namespace
{

// One "a<first>b<second>" pair from index: the texts between, and the index after the second
// separator (length + 1 when the text ran out first); -1 without the first separator.
int ParsePair(const str& text, uint32_t first, uint32_t second, str& a, str& b, int index)
{
    // An index past the text, such as the length + 1 answered after the last pair, gives -1, which
    // ends a loop of calls.
    if (index < 0 || index > text.Length())
    {
        return -1;
    }
    const int split = text.FindChar(first, kFindDefault, index);
    if (split < 0)
    {
        return -1;
    }
    const int end = text.FindChar(second, kFindDefault, split + 1);
    // Example: "a=1,b=2" from 0 finds split 1 and end 3, giving "a" and "1" and answering 4; from
    // 4 no "," follows, so b is "2" and the answer is 8, one past the length 7; from 8 the range
    // check answers -1.
    a = text.Mid(index, split - index);
    if (end < 0)
    {
        b = text.Mid(split + 1);
        return text.Length() + 1;
    }
    b = text.Mid(split + 1, end - split - 1);
    return end + 1;
}

} // namespace

int ParseKeyValue(const str& text, str& key, str& value, int index)
{
    str a;
    str b;
    const int next = ParsePair(text, '=', ',', a, b, index);
    if (next >= 0)
    {
        key = a;
        value = b;
    }
    return next;
}

int ParsePointAt(const str& text, TVec2& point, int index)
{
    str x;
    str y;
    const int next = ParsePair(text, ',', ';', x, y, index);
    // On -1 the point is reset to (0, 0), while ParseKeyValue leaves its outputs alone.
    point = next >= 0 ? TVec2(x.ToFloat(), y.ToFloat()) : TVec2();
    return next;
}
