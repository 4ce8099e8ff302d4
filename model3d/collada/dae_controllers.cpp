// Controllers: a skin binds each mesh of its source geometry to joints. Every vertex keeps its four
// strongest influences, rescaled to sum 1; each joint's matrix is its inverse bind matrix (in
// metres) times the bind-shape matrix. A controller is read only when a scene instance names it.

#include "model3d/collada/dae_context.h"

#include "model3d/collada/dae_text.h"
#include "model3d/skin_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace KV50
{

namespace
{

// One joint's pull on a vertex, while a vertex's influences are sorted.
struct TInfluence
{
    float weight;
    uint16_t joint;
};

// Heavier first; of equal weights the higher joint first. A weight that is no number sorts last,
// so the order stays strict whatever the document holds.
bool InfluenceGreater(const TInfluence& a, const TInfluence& b)
{
    const float wa = std::isnan(a.weight) ? -std::numeric_limits<float>::infinity() : a.weight;
    const float wb = std::isnan(b.weight) ? -std::numeric_limits<float>::infinity() : b.weight;
    if (wa != wb) return wa > wb;
    return a.joint > b.joint;
}

// An input of a skin's "vertex_weights" or "joints": whether it is there, its offset and its source.
struct TSkinInput
{
    bool present = false;
    int32_t offset = 0;
    const TiXmlElement* element = nullptr;
};

} // namespace

bool TDaeContext::FindController(TMeshEntryList& entries, const str& controllerId, const str& skeletonRoot)
{
    const auto append = [&](const TMeshEntryList& found)
    {
        for (TDaeMeshEntry entry : found)
        {
            entry.skeleton = skeletonRoot;
            entries.push_back(std::move(entry));
        }
    };
    if (const auto found = mControllerEntries.find(controllerId); found != mControllerEntries.end())
    {
        append(found->second);
        return true;
    }
    for (const TiXmlElement* library = DaeChild(mRoot, "library_controllers"); library != nullptr;
         library = DaeNext(library, "library_controllers"))
    {
        for (const TiXmlElement* controller = DaeChild(library, "controller"); controller != nullptr;
             controller = DaeNext(controller, "controller"))
        {
            if (str(DaeAttribute(controller, "id")) != controllerId) continue;
            // What was built is handed out even when a part of the skin was damaged.
            const bool result = ReadController(controller);
            if (const auto found = mControllerEntries.find(controllerId); found != mControllerEntries.end())
                append(found->second);
            return result;
        }
    }
    // Nothing to read: the instance adds nothing.
    return true;
}

bool TDaeContext::ReadController(const TiXmlElement* controller)
{
    // Other controller kinds (morphs) are not read, and are no fault of the document.
    const TiXmlElement* skin = DaeChild(controller, "skin");
    if (skin == nullptr) return true;
    TMeshEntryList geometry;
    bool result = InstantiateGeometry(geometry, DaeReference(DaeAttribute(skin, "source")));
    const str id(DaeAttribute(controller, "id"));
    for (const TDaeMeshEntry& entry : geometry)
        result &= ReadSkin(id, skin, entry);
    return result;
}

bool TDaeContext::ReadSkin(const str& controllerId, const TiXmlElement* skin, const TDaeMeshEntry& entry)
{
    bool result =
        DaeReadChildren(skin, "source", [&](const TiXmlElement* source) { return ReadSource(source); });
    const auto refuse = [&](const char* why)
    {
        LogProblem(
            str::Format("the skin of controller \"%s\" makes no skinned mesh: %s", controllerId.CStr(), why));
        return false;
    };

    TMat4 bindShape;
    if (const TiXmlElement* matrix = DaeChild(skin, "bind_shape_matrix"))
        result &= ParseMatrixText(bindShape, DaeText(matrix), mUnitScale);

    const TiXmlElement* vertexWeights = DaeChild(skin, "vertex_weights");
    const TiXmlElement* joints = DaeChild(skin, "joints");
    if (vertexWeights == nullptr) return refuse("it has no vertex_weights");
    if (joints == nullptr) return refuse("it has no joints");
    // Inputs may share an offset: each influence holds the largest offset + 1 values, the joint and
    // the weight at their own offsets.
    TSkinInput joint, weight;
    const int64_t stride = DaeReadInputs(vertexWeights,
                                         [&](const str& semantic, int32_t offset, const TiXmlElement* input)
                                         {
                                             if (semantic == "JOINT")
                                                 joint = TSkinInput{true, offset, input};
                                             else if (semantic == "WEIGHT")
                                                 weight = TSkinInput{true, offset, input};
                                         });
    const TiXmlElement* vcountElement = DaeChild(vertexWeights, "vcount");
    const TiXmlElement* vElement = DaeChild(vertexWeights, "v");
    // A skin without the lists has no influences to give: nothing, as the format has always read it.
    if (vcountElement == nullptr || vElement == nullptr) return result;

    const TDaeNameAccessor* jointNames = nullptr;
    const TDaeFloatAccessor* inverseBinds = nullptr;
    bool jointNamesPresent = false;
    for (const TiXmlElement* input = DaeChild(joints, "input"); input != nullptr;
         input = DaeNext(input, "input"))
    {
        const str semantic(DaeAttribute(input, "semantic"));
        if (semantic == "JOINT")
        {
            jointNamesPresent = true;
            jointNames = FindNameSourceOf(input);
        }
        else if (semantic == "INV_BIND_MATRIX")
            inverseBinds = FindFloatSourceOf(input);
    }
    const TDaeFloatAccessor* weights = weight.present ? FindFloatSourceOf(weight.element) : nullptr;
    if (inverseBinds == nullptr || weights == nullptr) return result;
    if (!joint.present || !jointNamesPresent) return refuse("it has no JOINT input");
    if (jointNames == nullptr) return refuse("its JOINT source is unknown");
    if (stride < 0) return refuse("an input has a negative offset");

    std::vector<int32_t> vcount;
    if (!ParseIntList(vcount, vcountElement, DaeParseInt(DaeAttribute(vertexWeights, "count"))))
        return refuse("its count does not fit its vcount");
    std::vector<int32_t> v;
    ParseIntText(v, DaeText(vElement));

    // The inverse bind matrices, their bind pose scaled to metres, then after the bind shape.
    std::vector<TMat4> matrices;
    bool inside = ReadMatrices(matrices, *inverseBinds, 1.0f);
    for (TMat4& m : matrices)
    {
        if (mUnitScale != 1.0f)
        {
            m = m.Inverse();
            m.m[0][3] *= mUnitScale;
            m.m[1][3] *= mUnitScale;
            m.m[2][3] *= mUnitScale;
            m = m.Inverse();
        }
        m = m * bindShape;
    }

    const std::shared_ptr<TMeshImpl> base = std::dynamic_pointer_cast<TMeshImpl>(entry.mesh);
    if (!base) return refuse("its geometry gave no plain mesh");
    std::vector<TSkinWeights> records(base->GetVertexCount());
    const TVertexOrigins* origins = FindVertexOrigins(entry.mesh);
    int64_t at = 0;
    bool complete = true;
    std::vector<TInfluence> influences;
    for (size_t i = 0; i < vcount.size(); ++i)
    {
        const int64_t k = vcount[i];
        if (k < 0 || at + stride * k > int64_t(v.size()))
        {
            complete = false;
            break;
        }
        const std::vector<int32_t>* made = nullptr;
        if (origins != nullptr)
        {
            const auto found = origins->find(int32_t(i));
            if (found != origins->end()) made = &found->second;
        }
        if (made != nullptr)
        {
            for (const int32_t vertex : *made)
            {
                influences.clear();
                for (int64_t j = 0; j < k; ++j)
                {
                    const int64_t tuple = at + j * stride;
                    influences.push_back(
                        TInfluence{weights->Value(v[size_t(tuple + weight.offset)], 0, inside),
                                   uint16_t(v[size_t(tuple + joint.offset)])});
                }
                std::sort(influences.begin(), influences.end(), InfluenceGreater);
                const size_t kept = std::min<size_t>(influences.size(), 4);
                TSkinWeights record;
                float sum = 0.0f;
                for (size_t j = 0; j < kept; ++j)
                {
                    record.bones[j] = influences[j].joint;
                    record.weights[j] = influences[j].weight;
                    sum += influences[j].weight;
                }
                // Weights that cannot be rescaled leave the vertex as nobody weighted it.
                if (!(sum > 0.0f) || !std::isfinite(sum)) continue;
                for (size_t j = 0; j < kept; ++j)
                    record.weights[j] /= sum;
                records[size_t(vertex)] = record;
            }
        }
        at += stride * k;
    }

    std::vector<str> names(jointNames != nullptr ? size_t(jointNames->count) : 0);
    for (size_t e = 0; e < names.size(); ++e)
        names[e] = jointNames->Value(int64_t(e), 0, inside);

    auto skinned = std::make_shared<TSkinMesh>(controllerId, base, records, matrices, names);
    RegisterMesh(controllerId, skinned);
    mControllerEntries[controllerId].push_back(TDaeMeshEntry{skinned, entry.material, str(), str()});
    mMeshes.PushBack(skinned);

    if (!complete)
    {
        LogProblem(
            str::Format("the influences of controller \"%s\" run past its \"v\" list", controllerId.CStr()));
        result = false;
    }
    if (!inside)
    {
        LogProblem(str::Format("controller \"%s\" has indices outside its sources", controllerId.CStr()));
        result = false;
    }
    return result;
}

} // namespace KV50
