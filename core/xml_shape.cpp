#include "core/xml_shape.h"

#include <algorithm>

namespace KV50
{

namespace
{

// The byte classes TinyXML uses, in the C locale it runs in.
bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Bytes from 127 up count as letters, whatever the encoding.
bool IsNameStart(char c)
{
    return static_cast<unsigned char>(c) >= 127 || IsAsciiLetter(c) || c == '_';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

bool StartsWith(const char* p, const char* tag)
{
    while (*tag && *p == *tag)
    {
        ++p;
        ++tag;
    }
    return *tag == 0;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// tag in lower case.
bool StartsWithNoCase(const char* p, const char* tag)
{
    while (*tag && *p && Lower(*p) == *tag)
    {
        ++p;
        ++tag;
    }
    return *tag == 0;
}

// One pass over the text as TinyXML's parser walks it.
class TXmlMeasure
{
public:
    TXmlMeasure(const char* text, bool utf8, bool decided) : p(text), mUtf8(utf8), mDecided(decided) {}

    TXmlShape Run()
    {
        // A byte-order mark settles the encoding before anything is read.
        if (!mDecided && StartsWith(p, "\xEF\xBB\xBF"))
        {
            mUtf8 = true;
            mDecided = true;
        }
        Content();
        return mShape;
    }

private:
    bool Over() const { return XmlShapeProblem(mShape) != nullptr; }

    // A node, and the walk to the document that reading it takes (an attribute's starts one level
    // below its element).
    void AddNode()
    {
        ++mShape.nodes;
        mShape.depthSum += mOpen + 2;
    }

    // In UTF-8 TinyXML also steps over byte-order marks and two non-characters as blanks.
    void SkipBlanks()
    {
        while (*p)
        {
            if (mUtf8 && (StartsWith(p, "\xEF\xBB\xBF") || StartsWith(p, "\xEF\xBF\xBE") ||
                          StartsWith(p, "\xEF\xBF\xBF")))
                p += 3;
            else if (IsBlank(*p))
                ++p;
            else
                break;
        }
    }

    // One character of text: in UTF-8 the whole sequence its lead byte announces, whatever follows
    // (so a broken sequence swallows markup bytes, and may step over the end).
    void StepCharacter()
    {
        const auto lead = static_cast<unsigned char>(*p);
        int length = 1;
        if (mUtf8 && lead >= 0xC2 && lead < 0xF5) length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        p += length;
    }

    // Elements, texts and markup at the top or inside open elements, up to the end of the text.
    // TinyXML stops at text on the top level; counting it as content only counts more.
    void Content()
    {
        TXmlShape other;
        while (*p && !Over())
        {
            SkipBlanks();
            if (!*p) break;
            if (*p != '<')
            {
                AddNode();
                Text();
                continue;
            }
            if (mOpen > 0 && p[1] == '/')
            {
                // An end tag: TinyXML matches the name and wants '>' after blanks, or gives up.
                --mOpen;
                SkipPast('>', 2);
                continue;
            }
            if (StartsWithNoCase(p, "<?xml"))
            {
                AddNode();
                Declaration();
                if (mOpen == 0 && !mDecided)
                {
                    // The first declaration on the top level names the encoding of the rest:
                    // measure the rest both ways.
                    mDecided = true;
                    TXmlMeasure utf8 = *this;
                    utf8.mUtf8 = true;
                    other = utf8.Run();
                }
            }
            else if (StartsWith(p, "<!--"))
            {
                AddNode();
                SkipPastTag("-->", 4);
            }
            else if (StartsWith(p, "<![CDATA["))
            {
                AddNode();
                SkipPastTag("]]>", 9);
            }
            else if (p[1] == '!' || !IsNameStart(p[1]))
            {
                // Unknown markup (DOCTYPE, processing instructions other than the declaration).
                AddNode();
                SkipPast('>', 1);
            }
            else
            {
                Element();
            }
        }
        mShape.depth = std::max(mShape.depth, other.depth);
        mShape.nodes = std::max(mShape.nodes, other.nodes);
        mShape.elementAttributes = std::max(mShape.elementAttributes, other.elementAttributes);
        mShape.depthSum = std::max(mShape.depthSum, other.depthSum);
    }

    void SkipPast(char end, int from)
    {
        p += from;
        while (*p && *p != end)
            ++p;
        if (*p) ++p;
    }

    void SkipPastTag(const char* end, int from)
    {
        p += from;
        while (*p && !StartsWith(p, end))
            ++p;
        if (*p) p += 3;
    }

    // Text up to the next '<'.
    void Text()
    {
        while (*p && *p != '<')
        {
            if (IsBlank(*p))
                ++p;
            else
                StepCharacter();
        }
    }

    // A start tag, its attributes and, when it is not empty, the level it opens. Where TinyXML would
    // give up, the tag simply ends and counting goes on.
    void Element()
    {
        AddNode();
        mShape.depth = std::max(mShape.depth, mOpen + 1);
        ++p;
        SkipBlanks();
        if (!IsNameStart(*p)) return;
        while (IsNameChar(*p))
            ++p;
        size_t attributes = 0;
        while (*p && !Over())
        {
            SkipBlanks();
            if (*p == '/')
            {
                ++p;
                if (*p == '>') ++p;
                return;
            }
            if (*p == '>')
            {
                ++p;
                ++mOpen;
                return;
            }
            if (!Attribute()) return;
            AddNode();
            mShape.elementAttributes = std::max(mShape.elementAttributes, ++attributes);
        }
    }

    // name = value, the value quoted or up to a blank, '/' or '>'. False where TinyXML gives up.
    bool Attribute()
    {
        SkipBlanks();
        if (!IsNameStart(*p)) return false;
        while (IsNameChar(*p))
            ++p;
        SkipBlanks();
        if (*p != '=') return false;
        ++p;
        SkipBlanks();
        if (!*p) return false;
        if (*p == '"' || *p == '\'')
        {
            const char quote = *p++;
            while (*p && *p != quote)
                StepCharacter();
            if (!*p) return false;
            ++p;
            return *p != 0;
        }
        while (*p && !IsBlank(*p) && *p != '/' && *p != '>')
        {
            if (*p == '"' || *p == '\'') return false;
            ++p;
        }
        return true;
    }

    // "<?xml" and up to '>', the version, encoding and standalone values read as attributes.
    void Declaration()
    {
        p += 5;
        while (*p)
        {
            if (*p == '>')
            {
                ++p;
                return;
            }
            SkipBlanks();
            if (StartsWithNoCase(p, "version") || StartsWithNoCase(p, "encoding") ||
                StartsWithNoCase(p, "standalone"))
            {
                if (!Attribute()) return;
            }
            else
            {
                while (*p && *p != '>' && !IsBlank(*p))
                    ++p;
            }
        }
    }

    const char* p;
    bool mUtf8;
    // False while TinyXML has not settled the encoding (it reads byte by byte until then).
    bool mDecided;
    size_t mOpen = 0;
    TXmlShape mShape;
};

} // namespace

TXmlShape MeasureXmlText(const char* text, TiXmlEncoding encoding)
{
    if (!text) return TXmlShape();
    return TXmlMeasure(text, encoding == TIXML_ENCODING_UTF8, encoding != TIXML_ENCODING_UNKNOWN).Run();
}

const char* XmlShapeProblem(const TXmlShape& shape)
{
    if (shape.depth > kXmlMaxDepth) return "elements nested too deep";
    if (shape.nodes > kXmlMaxNodes) return "too many nodes and attributes";
    if (shape.elementAttributes > kXmlMaxAttributesPerElement) return "too many attributes on one element";
    if (shape.depthSum > kXmlMaxDepthSum) return "too many nodes for their depth";
    return nullptr;
}

} // namespace KV50
