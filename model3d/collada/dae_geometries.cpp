// Geometries: every mesh primitive becomes one mesh of its own primitive type. Index tuples are
// merged into vertices (equal tuples share one), positions are scaled to metres and texture
// coordinates flipped vertically; the document's index order (the winding) is kept.

#include "model3d/collada/dae_context.h"

#include "model3d/collada/dae_text.h"
#include "model3d/mesh.h"
#include "render/vertex_array.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace KV50
{

namespace
{

// Stands for an absent input in a vertex key, so that every tuple lacking a normal, colour or
// texture input holds the same value in that slot.
constexpr int32_t kNoIndex = std::numeric_limits<int32_t>::min();
// Indices are 16 bits wide.
constexpr size_t kMaxVertices = 65535;

// The indices that decide one output vertex. Two index tuples with equal keys become one vertex
// and share its 16-bit number.
struct TVertexKey
{
    int32_t position;
    int32_t attribute; // normal or colour
    int32_t texCoord;

    bool operator==(const TVertexKey&) const = default;
};

// Mixes the three indices with multiplications and xor-shifts into one hash. Equality is still
// decided by operator==, so a collision only costs an extra comparison.
struct TVertexKeyHash
{
    size_t operator()(const TVertexKey& key) const
    {
        uint64_t h = uint32_t(key.position) * 0x9E3779B97F4A7C15ull;
        h ^= (h >> 29) + uint32_t(key.attribute) * 0xBF58476D1CE4E5B9ull;
        h ^= (h >> 31) + uint32_t(key.texCoord) * 0x94D049BB133111EBull;
        return size_t(h ^ (h >> 32));
    }
};

// Parameter p of an element; 0 without accessor, or where the accessor has no such parameter.
float Param(const TDaeFloatAccessor* accessor, int32_t element, size_t p, bool& inside)
{
    // The caller's inside flag is handed to the accessor's Value. BuildMesh reports a cleared flag
    // as indices outside the sources.
    if (accessor == nullptr || p >= accessor->params.size()) return 0.0f;
    return accessor->Value(element, int64_t(p), inside);
}

// A colour channel for packing: within 0 to 1, NaN as 0.
float Channel(float value)
{
    // NaN fails the first comparison, so it lands on 0. For example, 1.5 becomes 1 and -0.2
    // becomes 0.
    return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
}

// Without a normal accessor, Param answers 0 for each component, so the normal is the zero vector.
void SetAttribute(TNormalVertex& vertex, const TDaeFloatAccessor* normals, int32_t index, bool& inside)
{
    vertex.normal = TVec3(Param(normals, index, 0, inside), Param(normals, index, 1, inside),
                          Param(normals, index, 2, inside));
}

// Without a colour accessor, the colour channels read 0 and the alpha stays 1, which gives opaque
// black.
void SetAttribute(TColorVertex& vertex, const TDaeFloatAccessor* colours, int32_t index, bool& inside)
{
    // Opaque unless the colours have an alpha: the alpha test would hide a mesh of alpha 0.
    const bool hasAlpha = colours != nullptr && colours->params.size() > 3;
    const TColor colour(Channel(Param(colours, index, 0, inside)), Channel(Param(colours, index, 1, inside)),
                        Channel(Param(colours, index, 2, inside)),
                        hasAlpha ? Channel(Param(colours, index, 3, inside)) : 1.0f);
    vertex.color = TColor32::FromColor(colour);
}

// Turns each index tuple into a key and numbers each distinct key once, in order of first
// appearance. The map gives repeated tuples their earlier number. The answer is null once a
// 65536th distinct vertex would be needed, because indices are 16 bits. Each new vertex number is
// also recorded under its position index in origins.
template <typename Vertex>
std::shared_ptr<TMesh> BuildMeshOf(const str& name, const TDaePrimitive& primitive,
                                   const TDaeInput& attribute, float unitScale,
                                   TDaeContext::TVertexOrigins& origins, bool& inside)
{
    // Only the first entry with an accessor, in the map's iteration order, supplies u and v. Any
    // other sets are ignored.
    const TDaeInput* texCoords = nullptr;
    for (const auto& [set, input] : primitive.texCoords)
    {
        if (input.accessor != nullptr)
        {
            texCoords = &input;
            break;
        }
    }

    const size_t n = size_t(primitive.tupleSize);
    // ReadPrimitive sized the indices to a whole number of tuples, so nothing remains over. For
    // example, 2 triangles with 3 inputs give 18 indices and 6 tuples.
    const size_t tuples = primitive.indices.size() / n;
    std::vector<Vertex> vertices;
    // This is only a first guess: a quarter of the tuples, capped at the vertex limit. The vector
    // grows past it when the tuples share fewer vertices.
    vertices.reserve(std::min(tuples / 4, kMaxVertices));
    std::vector<uint16_t> indices;
    indices.reserve(tuples);
    std::unordered_map<TVertexKey, uint16_t, TVertexKeyHash> numbers;
    numbers.reserve(std::min(tuples, kMaxVertices));
    for (size_t k = 0; k < tuples; ++k)
    {
        const int32_t* tuple = primitive.indices.data() + k * n;
        const TVertexKey key{tuple[primitive.vertexOffset],
                             attribute.accessor != nullptr ? tuple[attribute.offset] : kNoIndex,
                             texCoords != nullptr ? tuple[texCoords->offset] : kNoIndex};
        // The key is offered the next free number. When the key is already present, found points
        // at its earlier number instead.
        auto [found, added] = numbers.try_emplace(key, uint16_t(vertices.size()));
        if (added)
        {
            // At 65535 vertices the whole mesh is dropped, together with the number just put into
            // the map.
            if (vertices.size() == kMaxVertices) return nullptr;
            // Records which vertex numbers each position index became. One position can be split
            // into several vertices by differing normals or texture coordinates.
            origins[key.position].push_back(int32_t(vertices.size()));
            Vertex& vertex = vertices.emplace_back();
            // With a unit scale of 0.01, a position of 250 becomes 2.5.
            vertex.position = TVec3(unitScale * Param(primitive.positions, key.position, 0, inside),
                                    unitScale * Param(primitive.positions, key.position, 1, inside),
                                    unitScale * Param(primitive.positions, key.position, 2, inside));
            SetAttribute(vertex, attribute.accessor, key.attribute, inside);
            if (texCoords != nullptr)
            {
                vertex.u = Param(texCoords->accessor, key.texCoord, 0, inside);
                // The flip is 1 - v, so 0.25 becomes 0.75. With a single parameter, v keeps the
                // vertex's default value.
                if (texCoords->accessor->params.size() > 1)
                    vertex.v = 1.0f - Param(texCoords->accessor, key.texCoord, 1, inside);
            }
        }
        // Indices follow the tuples in document order, which keeps the winding.
        indices.push_back(found->second);
    }
    auto array = std::make_unique<Vertex[]>(vertices.size());
    std::copy(vertices.begin(), vertices.end(), array.get());
    return std::make_shared<TMeshImpl>(name, std::move(array), uint32_t(vertices.size()), indices,
                                       primitive.primitiveType);
}

} // namespace

// Only the first library_geometries element is read. A document without one reads no geometry.
bool TDaeContext::ReadGeometries()
{
    const TiXmlElement* library = DaeChild(mRoot, "library_geometries");
    return DaeReadChildren(library, "geometry",
                           [&](const TiXmlElement* geometry) { return ReadGeometry(geometry); });
}

bool TDaeContext::ReadGeometry(const TiXmlElement* geometry)
{
    const str id(DaeAttribute(geometry, "id"));
    // Each mesh of the geometry is read under the same id, so their primitives gather into one
    // list of entries.
    return DaeReadChildren(geometry, "mesh", [&](const TiXmlElement* mesh) { return ReadMesh(id, mesh); });
}

bool TDaeContext::ReadMesh(const str& geometryId, const TiXmlElement* mesh)
{
    // Sources are read first: the position lookup and the primitive inputs find their accessors
    // among them.
    bool result =
        DaeReadChildren(mesh, "source", [&](const TiXmlElement* source) { return ReadSource(source); });
    const TDaeFloatAccessor* positions = FindPositions(mesh);

    static const struct
    {
        const char* element;
        int32_t type;
    } kPrimitives[] = {{"triangles", kPrimTriangleList},
                       {"trifans", kPrimTriangleFan},
                       {"tristrips", kPrimTriangleStrip},
                       {"lines", kPrimLineList},
                       {"linestrip", kPrimLineStrip}};
    // Primitives are built kind by kind in this table's order, not in document order. That order
    // decides the order of a geometry's entries. A failed primitive does not stop the rest.
    for (const auto& kind : kPrimitives)
    {
        for (const TiXmlElement* primitive = DaeChild(mesh, kind.element); primitive != nullptr;
             primitive = DaeNext(primitive, kind.element))
            result &= ReadPrimitive(geometryId, positions, primitive, kind.type);
    }
    return result;
}

// Every POSITION input of every vertices element is checked, and the last one found wins. Null
// when none names a float source.
const TDaeFloatAccessor* TDaeContext::FindPositions(const TiXmlElement* mesh) const
{
    const TDaeFloatAccessor* positions = nullptr;
    for (const TiXmlElement* vertices = DaeChild(mesh, "vertices"); vertices != nullptr;
         vertices = DaeNext(vertices, "vertices"))
    {
        for (const TiXmlElement* input = DaeChild(vertices, "input"); input != nullptr;
             input = DaeNext(input, "input"))
        {
            if (str(DaeAttribute(input, "semantic")) == "POSITION") positions = FindFloatSourceOf(input);
        }
    }
    return positions;
}

bool TDaeContext::ReadPrimitive(const str& geometryId, const TDaeFloatAccessor* positions,
                                const TiXmlElement* primitive, int32_t primitiveType)
{
    TDaePrimitive read;
    read.material = DaeAttribute(primitive, "material");
    read.positions = positions;
    read.primitiveType = primitiveType;

    bool hasVertex = false;
    // n is the tuple size that DaeReadInputs answers. A negative answer means an input with a
    // negative offset, which is reported below.
    const int64_t n = DaeReadInputs(primitive,
                                    [&](const str& semantic, int32_t offset, const TiXmlElement* input)
                                    {
                                        // Texture sets are kept per non-negative set number.
                                        // Normals and colours are taken only from set 0 or below;
                                        // a later input of the same kind replaces an earlier one.
                                        const int32_t set = DaeParseInt(DaeAttribute(input, "set"));
                                        const TDaeInput entry{true, FindFloatSourceOf(input), offset};
                                        if (semantic == "VERTEX")
                                        {
                                            read.vertexOffset = offset;
                                            hasVertex = true;
                                        }
                                        else if (semantic == "TEXCOORD")
                                        {
                                            if (set >= 0) read.texCoords[set] = entry;
                                        }
                                        else if (semantic == "NORMAL")
                                        {
                                            if (set <= 0) read.normals = entry;
                                        }
                                        else if (semantic == "COLOR")
                                        {
                                            if (set <= 0) read.colours = entry;
                                        }
                                    });

    // The element's name, such as "triangles", heads the log lines.
    const char* kind = primitive->Value();
    const char* problem = nullptr;
    if (n < 0)
        problem = "an input with a negative offset";
    else if (!hasVertex)
        problem = "no VERTEX input";
    else if (positions == nullptr)
        problem = "no POSITION source";
    if (problem != nullptr)
    {
        LogProblem(
            str::Format("%s of geometry \"%s\" is skipped: it has %s", kind, geometryId.CStr(), problem));
        return false;
    }

    // Expected index count: count times the vertices per primitive for lists, and count plus 2 or
    // plus 1 vertices for fans, strips and line strips, each times the tuple size. For example, 4
    // triangles with 2 inputs expect 24 indices; 3 fan triangles with 2 inputs expect 10.
    const int64_t count = DaeParseInt(DaeAttribute(primitive, "count"));
    int64_t expected = 0;
    switch (primitiveType)
    {
    case kPrimTriangleList:
        expected = count * 3 * n;
        break;
    case kPrimLineList:
        expected = count * 2 * n;
        break;
    case kPrimTriangleStrip:
    case kPrimTriangleFan:
        expected = (count + 2) * n;
        break;
    default:
        expected = (count + 1) * n;
        break;
    }
    const TiXmlElement* p = DaeChild(primitive, "p");
    const char* text = DaeText(p);
    // A negative count, or one larger than the text can hold, is refused before the index buffer
    // is sized from it.
    if (count < 0 || !DaeCountFitsText(expected, std::strlen(text)))
    {
        LogProblem(str::Format("%s of geometry \"%s\" is skipped: its count %d does not fit its indices",
                               kind, geometryId.CStr(), int32_t(count)));
        return false;
    }
    // A count of 0 gives no indices at all, so no mesh is built.
    if (expected == 0)
    {
        LogProblem(
            str::Format("%s of geometry \"%s\" is skipped: it has no indices", kind, geometryId.CStr()));
        return false;
    }
    // The count fits the text, so the tuple size does too.
    read.tupleSize = int32_t(n);
    ParseIntText(read.indices, text);
    // A short list is padded with index 0 and a long one is cut to the expected count.
    read.indices.resize(size_t(expected), 0);
    return BuildMesh(geometryId, read);
}

// Builds the mesh and records it four ways: its vertex origins, its registration under the
// geometry id, a geometry entry carrying the primitive's material symbol, and the mesh list.
bool TDaeContext::BuildMesh(const str& geometryId, const TDaePrimitive& primitive)
{
    // Normals win over colours.
    const bool coloured = primitive.colours.present && !primitive.normals.present;
    TVertexOrigins origins;
    bool inside = true;
    std::shared_ptr<TMesh> mesh =
        coloured
            ? BuildMeshOf<TColorVertex>(geometryId, primitive, primitive.colours, mUnitScale, origins, inside)
            : BuildMeshOf<TNormalVertex>(geometryId, primitive, primitive.normals, mUnitScale, origins,
                                         inside);
    // Null comes only from running past the vertex limit.
    if (!mesh)
    {
        LogProblem(str::Format("a primitive of geometry \"%s\" is refused: it makes more than %d vertices",
                               geometryId.CStr(), int32_t(kMaxVertices)));
        return false;
    }
    mVertexOrigins[mesh] = std::move(origins);
    RegisterMesh(geometryId, mesh);
    mGeometryEntries[geometryId].push_back(TDaeMeshEntry{mesh, primitive.material, str(), str()});
    mMeshes.PushBack(mesh);
    // A mesh with indices outside its sources is still kept and registered; only the answer turns
    // false.
    if (!inside)
    {
        LogProblem(
            str::Format("a primitive of geometry \"%s\" has indices outside its sources", geometryId.CStr()));
    }
    return inside;
}

// Appends every entry of the geometry to the list. False for an unknown id, in which case the list
// stays as it was.
bool TDaeContext::InstantiateGeometry(TMeshEntryList& entries, const str& geometryId) const
{
    const auto found = mGeometryEntries.find(geometryId);
    if (found == mGeometryEntries.end()) return false;
    entries.insert(entries.end(), found->second.begin(), found->second.end());
    return true;
}

} // namespace KV50
