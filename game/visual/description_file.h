#pragma once

// How the visual layer reads (and writes) its XML descriptions: a file system hands out documents,
// a document hands out its root node, and nodes find children and read typed attributes with
// defaults. The engine-bound implementation reads through the engine's file layer, so prefixes,
// packages and the compressed "ZXML" container all work. Nodes returned by navigation belong to
// the caller; a node borrows its element from its document, which must outlive it.

#include "core/str.h"
#include "core/xml_document.h"

#include <functional>
#include <memory>
#include <vector>

class GIFileDocument;

class GIFileNode
{
public:
    virtual ~GIFileNode() = default;

    // Collects the child elements of exactly that tag, in document order, and answers their count.
    // The walk's cursor is the node's only state, so a node being read may be walked.
    virtual int BeginChildren(const KV50::str& tag) const = 0;
    // The next collected element, or null at the end.
    virtual std::unique_ptr<GIFileNode> NextChild() const = 0;
    // The first child element of that tag, or null.
    virtual std::unique_ptr<GIFileNode> FindChild(const KV50::str& tag) const = 0;

    // The attribute as a number; the default when it is absent or no number. A present attribute
    // that is no number is also reported to the document's value handler.
    virtual float GetFloat(const KV50::str& name, float defaultValue) const = 0;
    virtual int GetInt(const KV50::str& name, int defaultValue) const = 0;
    // The attribute's text, or the default when absent.
    virtual KV50::str GetString(const KV50::str& name, const KV50::str& defaultValue) const = 0;
    // True exactly for the text "true"; an absent attribute is false whatever the default (which
    // only a node without element answers).
    virtual bool GetBool(const KV50::str& name, bool defaultValue) const = 0;

    // Writers. Floats are written with the fewest digits that read back as the same float.
    virtual void SetFloat(const KV50::str& name, float value) = 0;
    virtual void SetInt(const KV50::str& name, int value) = 0;
    virtual void SetString(const KV50::str& name, const KV50::str& value) = 0;
    virtual void SetBool(const KV50::str& name, bool value) = 0;
    // Appends a child element and answers its node (null for a node without element).
    virtual std::unique_ptr<GIFileNode> AddChild(const KV50::str& tag) = 0;

    // The element's tag, empty without element.
    virtual KV50::str GetName() const = 0;
    virtual GIFileDocument* GetDocument() const = 0;
    // The element's line in its file (1-based), 0 when unknown.
    virtual int GetLine() const = 0;
};

// Told about an attribute whose text is no number: element tag, attribute name, its text.
using GVValueErrorHandler =
    std::function<void(const GIFileNode& node, const KV50::str& attribute, const KV50::str& text)>;

class GIFileDocument
{
public:
    virtual ~GIFileDocument() = default;

    // Reads the document at the full path and keeps the relative path (what objects record as
    // their description path). A missing file or broken XML leaves it without root. Always false:
    // callers test Root().
    virtual bool Open(const KV50::str& fullPath, const KV50::str& relativePath) = 0;
    // The root element's node, or null when nothing was parsed.
    virtual std::unique_ptr<GIFileNode> Root() = 0;
    virtual const KV50::str& GetRelativePath() const = 0;
    virtual const KV50::str& GetFullPath() const = 0;

    // Starts an empty document whose root element has the tag, and answers that root's node.
    virtual std::unique_ptr<GIFileNode> CreateRoot(const KV50::str& tag) = 0;
    // Writes the document through the file layer; true when every byte was written.
    virtual bool Save(const KV50::str& fullPath) = 0;
    // The document's text as its file would hold it.
    virtual KV50::str SaveToString() const = 0;

    void SetValueErrorHandler(GVValueErrorHandler handler) { mValueErrors = std::move(handler); }
    const GVValueErrorHandler& GetValueErrorHandler() const { return mValueErrors; }

private:
    GVValueErrorHandler mValueErrors;
};

class GIFileSystem
{
public:
    virtual ~GIFileSystem() = default;
    virtual std::unique_ptr<GIFileDocument> NewDocument() = 0;
};

// ---- Over TinyXML documents loaded through the engine's file layer ---------------------------

class GQWXMLFileDocument;

class GQWXMLFileNode final : public GIFileNode
{
public:
    GQWXMLFileNode(TiXmlElement* element, GQWXMLFileDocument* document)
        : mElement(element), mDocument(document)
    {
    }

    int BeginChildren(const KV50::str& tag) const override;
    std::unique_ptr<GIFileNode> NextChild() const override;
    std::unique_ptr<GIFileNode> FindChild(const KV50::str& tag) const override;
    float GetFloat(const KV50::str& name, float defaultValue) const override;
    int GetInt(const KV50::str& name, int defaultValue) const override;
    KV50::str GetString(const KV50::str& name, const KV50::str& defaultValue) const override;
    bool GetBool(const KV50::str& name, bool defaultValue) const override;
    void SetFloat(const KV50::str& name, float value) override;
    void SetInt(const KV50::str& name, int value) override;
    void SetString(const KV50::str& name, const KV50::str& value) override;
    void SetBool(const KV50::str& name, bool value) override;
    std::unique_ptr<GIFileNode> AddChild(const KV50::str& tag) override;
    KV50::str GetName() const override;
    GIFileDocument* GetDocument() const override;
    int GetLine() const override;

private:
    void ReportBadValue(const KV50::str& name, const char* text) const;

    TiXmlElement* mElement;
    GQWXMLFileDocument* mDocument;
    mutable std::vector<TiXmlElement*> mChildren;
    mutable size_t mCursor = 0;
};

class GQWXMLFileDocument final : public GIFileDocument
{
public:
    bool Open(const KV50::str& fullPath, const KV50::str& relativePath) override;
    std::unique_ptr<GIFileNode> Root() override;
    const KV50::str& GetRelativePath() const override { return mRelativePath; }
    const KV50::str& GetFullPath() const override { return mFullPath; }
    std::unique_ptr<GIFileNode> CreateRoot(const KV50::str& tag) override;
    bool Save(const KV50::str& fullPath) override;
    KV50::str SaveToString() const override;

private:
    std::unique_ptr<KV50::TXmlDocument> mDocument;
    KV50::str mFullPath;
    KV50::str mRelativePath;
};

class GQWFileSystem final : public GIFileSystem
{
public:
    std::unique_ptr<GIFileDocument> NewDocument() override;
};

// The shortest "%g" text (6 to 9 digits) that reads back as exactly the same float.
KV50::str FormatFloatExact(float value);
