#pragma once

#include "core/str.h"

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace KV50
{

class TFile;

// XML documents never touch the C run-time's files: they are read and printed through the file
// layer. A file may hold the text plainly or in the "ZXML" container:
//   0  4  "ZXML"
//   4  4  packed size P (little-endian)
//   8  4  unpacked size U (little-endian)
//  12  P  the text as one zlib stream
// Errors are TinyXML's own document errors (id and text); only a text refused for its shape (see
// core/xml_shape.h) is logged, with the name of its source.

// Largest text a document is read from: the unpacked size a container may announce, and the size of
// a plain file. Anything larger is refused (with a log line naming the file) before it is read.
inline constexpr uint32_t kZxmlMaxUnpacked = 64u * 1024u * 1024u;

// Result of turning file bytes into document text.
enum class TXmlTextResult
{
    kOk,
    kEmpty,    // nothing to read: TIXML_ERROR_DOCUMENT_EMPTY
    kReadError // short read or a container that does not unpack: TIXML_ERROR_OPENING_FILE
};

// Reads the document text from an open handle at any position: the container unpacked, or the
// whole file as it is (room is kept behind it for the zeros the parser needs, so nothing is copied
// later). Line ends are not touched yet. A text past kZxmlMaxUnpacked is a read error, logged with the
// source's name when one is given (callers without one log their own line).
TXmlTextResult ReadXmlText(TFile& file, std::string& text, const char* source = nullptr);

// Line ends folded as the loader does: CR LF and a lone CR become LF.
std::string FoldLineEnds(const char* text, size_t length);
// The same in place.
void FoldLineEndsInPlace(std::string& text);

// The text as TinyXML is handed it: cut at its first zero byte and followed by zeros, so that the
// parser's steps over a UTF-8 sequence at the end stay inside the buffer.
std::string TerminateXmlText(std::string_view text);

// The one way text becomes a document: measured first and refused (TinyXML's generic error, and a log
// line naming the source) when it goes past the limits of core/xml_shape.h, else parsed. True when no
// error was recorded. The document is not cleared first.
bool ParseXmlText(TiXmlDocument& document, std::string_view text, const char* source,
                  TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

// Loads from an open handle (null: the opening-file error). The document is cleared first; the
// text is unpacked if needed, its line ends folded, measured and parsed, all in the one buffer it
// was read into. True when no error was recorded.
bool LoadXmlFile(TiXmlDocument& document, TFile* file, TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
// Opens the virtual path for reading, keeps it as the document's value and loads from it.
bool LoadXmlFile(TiXmlDocument& document, const str& name, TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

// Prints the document into an open handle: the UTF-8 byte-order mark when the document was
// loaded with one, then TinyXML's printed form. True when every byte was written.
bool SaveXmlFile(const TiXmlDocument& document, TFile* file);
// Opens the virtual path for writing (folders below "user:" are created) and prints into it.
bool SaveXmlFile(const TiXmlDocument& document, const str& name);

// The document as its file would hold it (byte-order mark included).
str SaveXmlToString(const TiXmlDocument& document);

// A TinyXML document whose file operations go through the file layer. The library's own
// FILE-based LoadFile and SaveFile are hidden here; call these through a TXmlDocument.
class TXmlDocument : public TiXmlDocument
{
public:
    TXmlDocument() = default;
    explicit TXmlDocument(const char* name) : TiXmlDocument(name) {}

    // Loads the file named by the document's value.
    bool LoadFile(TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
    bool LoadFile(const str& name, TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING)
    {
        return LoadXmlFile(*this, name, encoding);
    }
    bool LoadFile(const char* name, TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING)
    {
        return LoadXmlFile(*this, str(name), encoding);
    }
    bool LoadFile(TFile* file, TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING)
    {
        return LoadXmlFile(*this, file, encoding);
    }

    // Saves to the file named by the document's value.
    bool SaveFile() const;
    bool SaveFile(const str& name) const { return SaveXmlFile(*this, name); }
    bool SaveFile(const char* name) const { return SaveXmlFile(*this, str(name)); }
    bool SaveFile(TFile* file) const { return SaveXmlFile(*this, file); }

    str SaveToString() const { return SaveXmlToString(*this); }

    // The last error for a log line, with its line in the file when known:
    // "Error reading end tag. (line 3)".
    str DescribeError() const;
};

} // namespace KV50
