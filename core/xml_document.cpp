#include "core/xml_document.h"

#include "core/file.h"
#include "core/log.h"
#include "core/xml_shape.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/types.h>
#include <vector>

namespace KV50
{

namespace
{

constexpr size_t kZxmlHeaderSize = 12;
// The parser steps over a whole UTF-8 sequence as its lead byte announces, also across the zero byte
// that ends the text: zeros as long as the longest sequence keep every step inside the buffer.
constexpr size_t kParserOverstep = 4;

uint32_t ReadLittleEndian32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void SetDocumentError(TiXmlDocument& document, int error)
{
    // TinyXML keeps the first error of a chain; this one replaces any earlier load's.
    document.ClearError();
    document.SetError(error, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
}

// Empties the document completely, including the byte-order mark flag a parse leaves set, but
// keeps what belongs to the caller: its name, tab size and user data.
void ResetDocument(TiXmlDocument& document)
{
    void* userData = document.GetUserData();
    int tabSize = document.TabSize();
    document = TiXmlDocument(document.Value());
    document.SetTabSize(tabSize);
    document.SetUserData(userData);
}

ssize_t WriteToFile(void* cookie, const char* buffer, size_t size)
{
    auto* file = static_cast<TFile*>(cookie);
    size_t done = 0;
    while (done < size)
    {
        size_t chunk = std::min<size_t>(size - done, 1u << 30);
        int written = FileWrite(file, buffer + done, static_cast<int>(chunk));
        if (written <= 0) break;
        done += static_cast<size_t>(written);
    }
    // Fewer bytes than asked marks the stream as failed.
    return static_cast<ssize_t>(done);
}

} // namespace

TXmlTextResult ReadXmlText(TFile& file, std::string& text, const char* source)
{
    text.clear();
    int size = file.GetSize();
    if (size <= 0) return TXmlTextResult::kEmpty;
    file.Seek(0, kSeekStart);

    uint8_t magic[4];
    if (file.Read(magic, 4) == 4 && std::memcmp(magic, "ZXML", 4) == 0)
    {
        uint8_t sizes[8];
        if (file.Read(sizes, 8) != 8) return TXmlTextResult::kReadError;
        size_t packed = ReadLittleEndian32(sizes);
        size_t unpacked = ReadLittleEndian32(sizes + 4);
        // Both sizes are untrusted: the packed data must lie in the file, the text in reason.
        if (kZxmlHeaderSize + packed > static_cast<size_t>(size)) return TXmlTextResult::kReadError;
        if (unpacked > kZxmlMaxUnpacked)
        {
            if (source)
                LogLine(str::Format("XML refused (the container announces %zu bytes, more than %u): %s",
                                    unpacked, kZxmlMaxUnpacked, *source ? source : "(file)"));
            return TXmlTextResult::kReadError;
        }
        std::vector<uint8_t> data(packed);
        if (packed > 0 && file.Read(data.data(), static_cast<int>(packed)) != static_cast<int>(packed))
            return TXmlTextResult::kReadError;
        text.reserve(unpacked + 1 + kParserOverstep);
        text.resize(unpacked + 1);
        uLongf produced = static_cast<uLongf>(unpacked);
        if (uncompress(reinterpret_cast<Bytef*>(text.data()), &produced, data.data(),
                       static_cast<uLong>(packed)) != Z_OK)
        {
            text.clear();
            return TXmlTextResult::kReadError;
        }
        text.resize(produced);
        return TXmlTextResult::kOk;
    }

    if (static_cast<uint32_t>(size) > kZxmlMaxUnpacked)
    {
        if (source)
            LogLine(str::Format("XML refused (a text of %d bytes, more than %u): %s", size, kZxmlMaxUnpacked,
                                *source ? source : "(file)"));
        return TXmlTextResult::kReadError;
    }
    file.Seek(0, kSeekStart);
    text.reserve(static_cast<size_t>(size) + kParserOverstep);
    text.resize(static_cast<size_t>(size));
    if (file.Read(text.data(), size) != size)
    {
        text.clear();
        return TXmlTextResult::kReadError;
    }
    return TXmlTextResult::kOk;
}

void FoldLineEndsInPlace(std::string& text)
{
    // Runs between carriage returns move as blocks; a text without one is left as it is.
    char* data = text.data();
    const size_t length = text.size();
    const char* found = static_cast<const char*>(std::memchr(data, '\r', length));
    if (!found) return;
    size_t in = size_t(found - data);
    size_t out = in;
    while (in < length)
    {
        data[out++] = '\n';
        ++in;
        if (in < length && data[in] == '\n') ++in;
        const char* next = static_cast<const char*>(std::memchr(data + in, '\r', length - in));
        const size_t run = (next ? size_t(next - data) : length) - in;
        std::memmove(data + out, data + in, run);
        out += run;
        in += run;
    }
    text.resize(out);
}

std::string FoldLineEnds(const char* text, size_t length)
{
    std::string out(text, length);
    FoldLineEndsInPlace(out);
    return out;
}

namespace
{

// Cuts the text at its first zero byte and puts the parser's zeros behind it (in the room the reader
// kept), then measures and parses it where it lies.
bool ParseInPlace(TiXmlDocument& document, std::string& text, const char* source, TiXmlEncoding encoding)
{
    text.resize(std::min(text.find('\0'), text.size()));
    text.append(kParserOverstep, '\0');
    if (const char* problem = XmlShapeProblem(MeasureXmlText(text.c_str(), encoding)))
    {
        LogLine(str::Format("XML refused (%s): %s", problem, source && *source ? source : "(text)"));
        SetDocumentError(document, TiXmlBase::TIXML_ERROR);
        return false;
    }
    document.Parse(text.c_str(), nullptr, encoding);
    return !document.Error();
}

} // namespace

std::string TerminateXmlText(std::string_view text)
{
    // The parser reads up to the first zero byte; an overstep must meet zeros, not what follows it.
    std::string terminated(text.substr(0, std::min(text.find('\0'), text.size())));
    terminated.append(kParserOverstep, '\0');
    return terminated;
}

bool ParseXmlText(TiXmlDocument& document, std::string_view text, const char* source, TiXmlEncoding encoding)
{
    std::string copy;
    copy.reserve(std::min(text.find('\0'), text.size()) + kParserOverstep);
    copy.assign(text.substr(0, std::min(text.find('\0'), text.size())));
    return ParseInPlace(document, copy, source, encoding);
}

bool LoadXmlFile(TiXmlDocument& document, TFile* file, TiXmlEncoding encoding)
{
    if (!file)
    {
        SetDocumentError(document, TiXmlBase::TIXML_ERROR_OPENING_FILE);
        return false;
    }
    ResetDocument(document);

    std::string text;
    switch (ReadXmlText(*file, text, document.Value() ? document.Value() : ""))
    {
    case TXmlTextResult::kEmpty:
        SetDocumentError(document, TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY);
        return false;
    case TXmlTextResult::kReadError:
        SetDocumentError(document, TiXmlBase::TIXML_ERROR_OPENING_FILE);
        return false;
    case TXmlTextResult::kOk:
        break;
    }
    FoldLineEndsInPlace(text);
    return ParseInPlace(document, text, document.Value(), encoding);
}

bool LoadXmlFile(TiXmlDocument& document, const str& name, TiXmlEncoding encoding)
{
    document.SetValue(name.CStr());
    TFile file;
    if (!file.Open(name, kFileRead))
    {
        SetDocumentError(document, TiXmlBase::TIXML_ERROR_OPENING_FILE);
        return false;
    }
    return LoadXmlFile(document, &file, encoding);
}

bool SaveXmlFile(const TiXmlDocument& document, TFile* file)
{
    if (!file || !file->IsOpen()) return false;
    // The library prints to a C stream; this one forwards every byte to the handle, and the
    // library writes the byte-order mark itself when the document was read with one.
    cookie_io_functions_t functions{};
    functions.write = WriteToFile;
    FILE* stream = fopencookie(file, "w", functions);
    if (!stream) return false;
    bool ok = document.SaveFile(stream);
    ok = std::fclose(stream) == 0 && ok;
    return ok && file->IsOpen();
}

bool SaveXmlFile(const TiXmlDocument& document, const str& name)
{
    TFile file;
    if (!file.Open(name, kFileWrite)) return false;
    return SaveXmlFile(document, &file);
}

str SaveXmlToString(const TiXmlDocument& document)
{
    TFile file;
    if (!file.Open("buffer:", kFileWrite)) return str();
    SaveXmlFile(document, &file);
    const uint8_t* buffer = file.GetBuffer();
    int size = file.GetSize();
    if (!buffer || size <= 0) return str();
    return str::FromChars(reinterpret_cast<const char*>(buffer), size);
}

bool TXmlDocument::LoadFile(TiXmlEncoding encoding)
{
    return LoadXmlFile(*this, str(Value()), encoding);
}

bool TXmlDocument::SaveFile() const
{
    return SaveXmlFile(*this, str(Value()));
}

str TXmlDocument::DescribeError() const
{
    str text(ErrorDesc());
    if (ErrorRow() > 0) text += str::Format(" (line %d)", ErrorRow());
    return text;
}

} // namespace KV50
