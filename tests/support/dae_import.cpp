/*
 * Builds Collada test documents as text and imports them the way a container load does. The import
 * parses the text as "<baseName>.dae" and hands its root element to a TDaeContext. The string
 * helpers wrap mesh bodies and float sources in the elements a geometry library needs. DaeMeshes
 * copies out the meshes the context built.
 */
#include "support/dae_import.h"

#include "model3d/mesh.h"

#include <gtest/gtest.h>

namespace KV50::Test
{

TDaeImport::TDaeImport(const std::string& text, const std::string& baseName)
{
    const std::string fileName = baseName + ".dae";
    mDocument.SetValue(fileName.c_str());
    ParseXmlText(mDocument, text, fileName.c_str());
    // Text that does not parse fails the test, but the context is still made, with a null root.
    EXPECT_NE(mDocument.RootElement(), nullptr) << text;
    mContext = std::make_unique<TDaeContext>(str(baseName.c_str()), mDocument.RootElement(), str());
}

std::string DaeDocument(const std::string& body)
{
    return "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">" + body +
           "</COLLADA>";
}

std::string DaeMeshDocument(const std::string& meshBody, const std::string& geometryId)
{
    return DaeDocument("<library_geometries><geometry id=\"" + geometryId + "\"><mesh>" + meshBody +
                       "</mesh></geometry></library_geometries>");
}

std::string DaeFloatSource(const std::string& id, const std::string& values, int count, int stride)
{
    std::string params;
    static const char* const kNames[] = {"X", "Y", "Z", "W", "A", "B", "C", "D"};
    // Only the first eight components get a named param; a stride above eight still goes into the
    // accessor's stride.
    for (int i = 0; i < stride && i < 8; ++i)
        params += std::string("<param name=\"") + kNames[i] + "\" type=\"float\"/>";
    // Counts runs of non-space characters (space, newline or tab), so "1 2\n3" gives 3, the
    // float_array's count.
    int valueCount = 0;
    bool inWord = false;
    for (char c : values)
    {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (!space && !inWord) ++valueCount;
        inWord = !space;
    }
    return "<source id=\"" + id + "\"><float_array id=\"" + id + "-array\" count=\"" +
           std::to_string(valueCount) + "\">" + values +
           "</float_array><technique_common><accessor source=\"#" + id + "-array\" count=\"" +
           std::to_string(count) + "\" stride=\"" + std::to_string(stride) + "\">" + params +
           "</accessor></technique_common></source>";
}

std::vector<std::shared_ptr<TMesh>> DaeMeshes(const TDaeContext& context)
{
    std::vector<std::shared_ptr<TMesh>> meshes;
    for (const std::shared_ptr<TMesh>& mesh : context.GetMeshes())
        meshes.push_back(mesh);
    return meshes;
}

} // namespace KV50::Test
