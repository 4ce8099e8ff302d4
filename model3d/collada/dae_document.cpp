#include "model3d/collada/dae_document.h"

#include "core/file.h"
#include "core/log.h"

#include <cstring>

namespace KV50
{

const TiXmlElement* LoadDaeDocument(TXmlDocument& document, const str& fileName)
{
    TFile file;
    if (!file.Open(fileName, 0)) return nullptr;
    document.SetValue(fileName.CStr());
    const bool loaded = LoadXmlFile(document, &file);
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr)
    {
        LogLine(str::Format("ERROR: Collada File %s has no root element.", fileName.CStr()));
        return nullptr;
    }
    // A document cut short still has its first elements: importing them would make a part of a model.
    if (!loaded)
    {
        LogLine(str::Format("ERROR: Collada File %s does not parse: %s", fileName.CStr(),
                            document.DescribeError().CStr()));
        return nullptr;
    }
    if (std::strcmp(root->Value(), "COLLADA") != 0)
    {
        LogLine(str::Format("ERROR: Collada File %s missing 'COLLADA' element.", fileName.CStr()));
        return nullptr;
    }
    return root;
}

} // namespace KV50
