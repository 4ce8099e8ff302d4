/*
 * Implements the description reader over TinyXML. A document opens or creates a TinyXML tree and
 * hands out node wrappers, each holding a raw element pointer and a pointer back to the document.
 * Getters parse attribute text with the C library, fall back to the default and report unparsable
 * numbers to the document's handler. Child walks live in mutable members, so const nodes can still
 * be iterated.
 */
#include "game/visual/description_file.h"

#include "core/file.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace KV50;

// Tries 6, 7, 8, then 9 significant digits and keeps the first text that strtof reads back
// unchanged. For example, 0.1f matches as "0.1" at 6 digits, while 16777215.0f needs 8. Nine
// digits round-trip any finite float, and NaN never compares equal, so it keeps the 9-digit text.
str FormatFloatExact(float value)
{
    char text[32];
    for (int digits = 6; digits <= 9; ++digits)
    {
        std::snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
        {
            break;
        }
    }
    return str(text);
}

// ---- Nodes ------------------------------------------------------------------------------------

int GQWXMLFileNode::BeginChildren(const str& tag) const
{
    // Each call discards the previous walk, so a second BeginChildren restarts NextChild from the
    // first match.
    mChildren.clear();
    mCursor = 0;
    if (mElement == nullptr)
    {
        return 0;
    }
    for (TiXmlElement* child = mElement->FirstChildElement(tag.CStr()); child != nullptr;
         child = child->NextSiblingElement(tag.CStr()))
    {
        mChildren.push_back(child);
    }
    return static_cast<int>(mChildren.size());
}

std::unique_ptr<GIFileNode> GQWXMLFileNode::NextChild() const
{
    if (mCursor >= mChildren.size())
    {
        return nullptr;
    }
    return std::make_unique<GQWXMLFileNode>(mChildren[mCursor++], mDocument);
}

std::unique_ptr<GIFileNode> GQWXMLFileNode::FindChild(const str& tag) const
{
    TiXmlElement* child = mElement != nullptr ? mElement->FirstChildElement(tag.CStr()) : nullptr;
    if (child == nullptr)
    {
        return nullptr;
    }
    return std::make_unique<GQWXMLFileNode>(child, mDocument);
}

void GQWXMLFileNode::ReportBadValue(const str& name, const char* text) const
{
    // Nothing is reported without a document or a set handler; the caller returns the default
    // either way.
    if (mDocument != nullptr && mDocument->GetValueErrorHandler())
    {
        mDocument->GetValueErrorHandler()(*this, name, str(text));
    }
}

float GQWXMLFileNode::GetFloat(const str& name, float defaultValue) const
{
    const char* text = mElement != nullptr ? mElement->Attribute(name.CStr()) : nullptr;
    if (text == nullptr)
    {
        return defaultValue;
    }
    char* end = nullptr;
    // strtod stops at the first character that cannot continue a number, so "12px" reads as 12;
    // only text with no leading number fails.
    const double value = std::strtod(text, &end);
    // Infinities and NaN would break every ordering and box downstream: they count as no number.
    if (end == text || !std::isfinite(static_cast<float>(value)))
    {
        // The test runs after narrowing: "1e300" is finite as a double but infinite as a float, so
        // it ends up here.
        ReportBadValue(name, text);
        return defaultValue;
    }
    return static_cast<float>(value);
}

int GQWXMLFileNode::GetInt(const str& name, int defaultValue) const
{
    const char* text = mElement != nullptr ? mElement->Attribute(name.CStr()) : nullptr;
    if (text == nullptr)
    {
        return defaultValue;
    }
    char* end = nullptr;
    // strtol only sets errno on overflow, so a stale ERANGE from an earlier call would otherwise
    // reject a good number.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // long can be wider than int: with a 64-bit long, "3000000000" parses without ERANGE but still
    // exceeds INT_MAX and is reported.
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX)
    {
        ReportBadValue(name, text);
        return defaultValue;
    }
    return static_cast<int>(value);
}

str GQWXMLFileNode::GetString(const str& name, const str& defaultValue) const
{
    const char* text = mElement != nullptr ? mElement->Attribute(name.CStr()) : nullptr;
    return text != nullptr ? str(text) : defaultValue;
}

bool GQWXMLFileNode::GetBool(const str& name, bool defaultValue) const
{
    if (mElement == nullptr)
    {
        return defaultValue;
    }
    const char* text = mElement->Attribute(name.CStr());
    return text != nullptr && std::strcmp(text, "true") == 0;
}

void GQWXMLFileNode::SetFloat(const str& name, float value)
{
    SetString(name, FormatFloatExact(value));
}

void GQWXMLFileNode::SetInt(const str& name, int value)
{
    if (mElement != nullptr)
    {
        mElement->SetAttribute(name.CStr(), value);
    }
}

void GQWXMLFileNode::SetString(const str& name, const str& value)
{
    if (mElement != nullptr)
    {
        mElement->SetAttribute(name.CStr(), value.CStr());
    }
}

void GQWXMLFileNode::SetBool(const str& name, bool value)
{
    // These are the same words GetBool reads, so a written flag reads back unchanged.
    SetString(name, value ? "true" : "false");
}

std::unique_ptr<GIFileNode> GQWXMLFileNode::AddChild(const str& tag)
{
    if (mElement == nullptr)
    {
        return nullptr;
    }
    // InsertEndChild inserts a copy of the temporary element and answers that copy, which is what
    // the new node wraps.
    TiXmlNode* child = mElement->InsertEndChild(TiXmlElement(tag.CStr()));
    return child != nullptr ? std::make_unique<GQWXMLFileNode>(child->ToElement(), mDocument) : nullptr;
}

str GQWXMLFileNode::GetName() const
{
    return mElement != nullptr ? str(mElement->Value()) : str();
}

GIFileDocument* GQWXMLFileNode::GetDocument() const
{
    return mDocument;
}

int GQWXMLFileNode::GetLine() const
{
    return mElement != nullptr ? mElement->Row() : 0;
}

// ---- Documents -------------------------------------------------------------------------------

bool GQWXMLFileDocument::Open(const str& fullPath, const str& relativePath)
{
    mFullPath = fullPath;
    mRelativePath = relativePath;
    // The old document is dropped before the existence test, so a failed open never leaves an
    // earlier file's root readable.
    mDocument.reset();
    if (!FileExists(fullPath))
    {
        return false;
    }
    mDocument = std::make_unique<TXmlDocument>(fullPath.CStr());
    if (!mDocument->LoadFile(fullPath))
    {
        // Whatever a broken text left half parsed is not a description.
        mDocument->Clear();
    }
    return false;
}

std::unique_ptr<GIFileNode> GQWXMLFileDocument::Root()
{
    TiXmlElement* root = mDocument != nullptr ? mDocument->RootElement() : nullptr;
    return root != nullptr ? std::make_unique<GQWXMLFileNode>(root, this) : nullptr;
}

std::unique_ptr<GIFileNode> GQWXMLFileDocument::CreateRoot(const str& tag)
{
    // This replaces any earlier document, so nodes taken from it before must not be used
    // afterwards.
    mDocument = std::make_unique<TXmlDocument>();
    TiXmlNode* root = mDocument->InsertEndChild(TiXmlElement(tag.CStr()));
    return std::make_unique<GQWXMLFileNode>(root->ToElement(), this);
}

bool GQWXMLFileDocument::Save(const str& fullPath)
{
    return mDocument != nullptr && mDocument->SaveFile(fullPath);
}

str GQWXMLFileDocument::SaveToString() const
{
    return mDocument != nullptr ? mDocument->SaveToString() : str();
}

std::unique_ptr<GIFileDocument> GQWFileSystem::NewDocument()
{
    return std::make_unique<GQWXMLFileDocument>();
}
