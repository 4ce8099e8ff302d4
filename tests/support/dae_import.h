#pragma once

// Collada documents imported from text in the tests: the whole import runs as the container's load
// runs it, on a document whose file name the log lines give.

#include "core/xml_document.h"
#include "model3d/collada/dae_context.h"

#include <memory>
#include <string>

namespace KV50::Test
{

class TDaeImport
{
public:
    // Parses the text as the document "<baseName>.dae" and imports it with the default texture folder.
    explicit TDaeImport(const std::string& text, const std::string& baseName = "models/doc");

    TDaeContext& Context() { return *mContext; }
    TDaeContext* operator->() { return mContext.get(); }
    const TiXmlElement* Root() const { return mDocument.RootElement(); }

private:
    TXmlDocument mDocument;
    std::unique_ptr<TDaeContext> mContext;
};

// A whole document holding the elements (libraries, scenes) inside its "COLLADA" root.
std::string DaeDocument(const std::string& body);
// A document of one geometry of that id whose "mesh" holds the text.
std::string DaeMeshDocument(const std::string& meshBody, const std::string& geometryId = "Body");
// A float source of that id: the values, an accessor of the count with the stride and one named
// float param per value of an element.
std::string DaeFloatSource(const std::string& id, const std::string& values, int count, int stride);

// The meshes the import built, in order.
std::vector<std::shared_ptr<TMesh>> DaeMeshes(const TDaeContext& context);

} // namespace KV50::Test
