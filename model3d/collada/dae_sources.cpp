/*
 * Parses Collada array elements once per id into vectors held in std::maps, and builds accessors
 * that index those vectors by element and parameter. ReadArray records the last array read.
 * ReadAccessor falls back on that array when a source's accessor names the source itself, so for
 * that case the array must be read before the accessor. StoreAccessor runs TDaeAccessor::Read,
 * which sizes each parameter with DaeTypeValueCount and caps the count to what the array holds.
 * Value then turns an element and parameter index into an array position, and ReadMatrices walks a
 * float accessor sixteen parameters at a time into matrices.
 */
#include "model3d/collada/dae_sources.h"

#include "core/log.h"
#include "model3d/collada/dae_text.h"

#include <string>
#include <unordered_map>

namespace KV50
{

int32_t DaeTypeValueCount(const char* typeName)
{
    // Number of scalar values one parameter of each type spans; matrix types give rows times
    // columns, so float3x4 gives 12.
    static const std::unordered_map<std::string, int32_t> kCounts = {
        {"bool", 1},
        {"datetime", 1},
        {"float", 1},
        {"int", 1},
        {"morphmethodtype", 1},
        {"name", 1},
        {"ncname", 1},
        {"nodetype", 1},
        {"string", 1},
        {"idref", 1},
        {"token", 1},
        {"uint", 1},
        {"upaxistype", 1},
        {"urifragmenttype", 1},
        {"versiontype", 1},
        {"fx_sampler_filter_common", 1},
        {"fx_sampler_wrap_common", 1},
        {"fx_surface_face_enum", 1},
        {"fx_surface_type_enum", 1},
        {"fx_opaque_enum", 1},
        {"fx_surface_format_hint_channels_enum", 1},
        {"fx_surface_format_hint_precision_enum", 1},
        {"fx_surface_format_hint_range_enum", 1},
        {"fx_surface_format_hint_option_enum", 1},
        {"bool2", 2},
        {"bool3", 3},
        {"bool4", 4},
        {"float2", 2},
        {"float3", 3},
        {"float4", 4},
        {"float7", 7},
        {"int2", 2},
        {"int3", 3},
        {"int4", 4},
        {"float2x2", 4},
        {"float2x3", 6},
        {"float2x4", 8},
        {"float3x2", 6},
        {"float3x3", 9},
        {"float3x4", 12},
        {"float4x2", 8},
        {"float4x3", 12},
        {"float4x4", 16},
        {"int2x2", 4},
        {"int3x3", 9},
        {"int4x4", 16},
    };
    // Only ASCII A to Z are lowered, so "Float4X4" finds "float4x4" (16); a type absent from the
    // table falls to 1 below.
    std::string lower(typeName);
    for (char& c : lower)
    {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    const auto found = kCounts.find(lower);
    return found != kCounts.end() ? found->second : 1;
}

// ---- TDaeAccessor ------------------------------------------------------------------------------

template <typename T>
TDaeAccessorRead TDaeAccessor<T>::Read(const TiXmlElement* element, const std::vector<T>* source)
{
    // Every field is reset first, so a reused accessor keeps nothing from an earlier read, even
    // when this read is refused.
    array = source;
    count = 0;
    offset = 0;
    stride = 0;
    params.clear();
    TDaeAccessorRead result = TDaeAccessorRead::kComplete;
    // Without an element or an array the count stays 0, which below turns the accessor into one
    // with a null array.
    if (array != nullptr && element != nullptr)
    {
        count = DaeParseInt(DaeAttribute(element, "count"));
        stride = DaeParseInt(DaeAttribute(element, "stride"));
        offset = DaeParseInt(DaeAttribute(element, "offset"));
        // Refused before the stride default and the capping; StoreAccessor drops a refused
        // accessor.
        if (count < 0 || stride < 0 || offset < 0) return TDaeAccessorRead::kRefused;
    }
    // A missing or zero stride reads as 1, so elements are consecutive values and the division
    // below never divides by zero.
    if (stride == 0) stride = 1;
    if (count != 0 && array != nullptr && !array->empty())
    {
        int32_t position = 0;
        // position advances over every parameter, named or not, but only named ones get entries: X
        // (float), an unnamed float, Z (float) give params {0, 2}; a named float4x4 gives 0 to 15.
        for (const TiXmlElement* param = DaeChild(element, "param"); param != nullptr;
             param = DaeNext(param, "param"))
        {
            const int32_t values = DaeTypeValueCount(DaeAttribute(param, "type"));
            if (*DaeAttribute(param, "name") != '\0')
            {
                for (int32_t k = 0; k < values; ++k)
                    params.push_back(position + k);
            }
            position += values;
        }
    }
    if (count == 0)
    {
        array = nullptr;
    }
    else
    {
        // Elements whose values all start inside the array.
        const int64_t size = int64_t(array->size());
        // Example: 10 values, offset 1, stride 3 give (10 - 1) / 3 = 3 elements; an offset at or
        // past the end holds none.
        const int64_t holds = size > offset ? (size - offset) / stride : 0;
        if (count > holds)
        {
            // holds is below count here, so the cast back to int32 cannot overflow.
            count = int32_t(holds);
            result = TDaeAccessorRead::kCapped;
        }
    }
    return result;
}

template <typename T> const T& TDaeAccessor<T>::Value(int64_t element, int64_t param, bool& inside) const
{
    // One zero per T, shared by every accessor of that type; callers get a reference to it, so it
    // must outlive them.
    static const T kZero{};
    if (array == nullptr || array->empty()) return kZero;
    if (param < 0 || param >= int64_t(params.size()))
    {
        inside = false;
        return kZero;
    }
    // Example: stride 3, offset 1, params {0, 2}: element 2, param 1 reads position 2 * 3 + 2 + 1
    // = 9.
    const int64_t position = element * stride + params[size_t(param)] + offset;
    // A negative element is rejected even when its position lands inside the array.
    if (element < 0 || position < 0 || position >= int64_t(array->size()))
    {
        inside = false;
        return kZero;
    }
    return (*array)[size_t(position)];
}

// The three kinds the sources store; Read and Value are defined in this file only, so other T have
// no definitions.
template struct TDaeAccessor<float>;
template struct TDaeAccessor<int32_t>;
template struct TDaeAccessor<str>;

// ---- TDaeSources -------------------------------------------------------------------------------

void TDaeSources::LogProblem(const str& message) const
{
    // Every problem is prefixed with the document name given to the constructor.
    LogLine(str::Format("ERROR: Collada File %s: %s", mDocumentName.CStr(), message.CStr()));
}

template <typename T>
bool TDaeSources::ReadArray(std::map<str, std::vector<T>>& arrays, const std::vector<T>*& last,
                            const TiXmlElement* element, float scale)
{
    const str id(DaeAttribute(element, "id"));
    // Clearing all three last pointers before the caller's one is set keeps at most one set, which
    // lets ReadAccessor's self-reference fallback pick the kind.
    mLastArrayId = id;
    mLastIntArray = nullptr;
    mLastFloatArray = nullptr;
    mLastNameArray = nullptr;
    const auto found = arrays.find(id);
    // A repeated id is neither parsed again nor checked: it answers true and becomes the last
    // array.
    if (found != arrays.end())
    {
        last = &found->second;
        return true;
    }
    // The map entry is made before parsing, so a failed parse still leaves the partly filled
    // vector stored and pointed to as last; std::map never moves entries, so last stays valid as
    // more arrays are added.
    std::vector<T>& array = arrays[id];
    last = &array;
    bool parsed;
    // A count argument of 0 makes each list parser read the element's count attribute.
    if constexpr (std::is_same_v<T, float>)
        parsed = ParseFloatList(array, element, scale, 0);
    else if constexpr (std::is_same_v<T, int32_t>)
        parsed = ParseIntList(array, element, 0);
    else
        parsed = ParseNameList(array, element, 0);
    if (!parsed)
    {
        LogProblem(str::Format("%s \"%s\" does not hold the %s values its count attribute gives",
                               element->Value(), id.CStr(), DaeAttribute(element, "count")));
    }
    return parsed;
}

bool TDaeSources::ReadFloatArray(const TiXmlElement* element, float scale)
{
    return ReadArray(mFloatArrays, mLastFloatArray, element, scale);
}

bool TDaeSources::ReadIntArray(const TiXmlElement* element)
{
    return ReadArray(mIntArrays, mLastIntArray, element, 1.0f);
}

bool TDaeSources::ReadNameArray(const TiXmlElement* element)
{
    return ReadArray(mNameArrays, mLastNameArray, element, 1.0f);
}

template <typename T>
bool TDaeSources::StoreAccessor(std::map<str, TDaeAccessor<T>>& accessors, const str& id,
                                const TiXmlElement* element, const std::vector<T>* array)
{
    TDaeAccessor<T> accessor;
    // A capped accessor is stored before the false answer, so lookups still find it with its
    // reduced count; a refused one is never stored.
    const TDaeAccessorRead read = accessor.Read(element, array);
    if (read == TDaeAccessorRead::kRefused)
    {
        LogProblem(
            str::Format("the accessor of source \"%s\" has a negative count, stride or offset", id.CStr()));
        return false;
    }
    // emplace leaves any existing entry for the id unchanged.
    accessors.emplace(id, std::move(accessor));
    if (read == TDaeAccessorRead::kCapped)
    {
        LogProblem(str::Format("the accessor of source \"%s\" claims more elements than its array holds",
                               id.CStr()));
        return false;
    }
    return true;
}

bool TDaeSources::ReadAccessor(const TiXmlElement* source)
{
    const str id(DaeAttribute(source, "id"));
    // An id found in any of the three maps is taken once, so no id holds accessors of two kinds.
    if (mFloatAccessors.count(id) != 0 || mIntAccessors.count(id) != 0 || mNameAccessors.count(id) != 0)
        return true;
    const TiXmlElement* element = DaeChild(DaeChild(source, "technique_common"), "accessor");
    // A source without an accessor adds nothing and is not a failure.
    if (element == nullptr) return true;

    const str target = DaeReference(DaeAttribute(element, "source"));
    // Kinds are tried float, integer, then name, so an id present in several array maps resolves
    // to its float array.
    if (const std::vector<float>* array = FindFloatArray(target))
        return StoreAccessor(mFloatAccessors, id, element, array);
    if (const std::vector<int32_t>* array = FindIntArray(target))
        return StoreAccessor(mIntAccessors, id, element, array);
    if (const std::vector<str>* array = FindNameArray(target))
        return StoreAccessor(mNameAccessors, id, element, array);

    // An accessor that names its own source reads the array read last.
    if (target == id)
    {
        if (mLastFloatArray != nullptr) return StoreAccessor(mFloatAccessors, id, element, mLastFloatArray);
        if (mLastIntArray != nullptr) return StoreAccessor(mIntAccessors, id, element, mLastIntArray);
        if (mLastNameArray != nullptr) return StoreAccessor(mNameAccessors, id, element, mLastNameArray);
    }
    LogProblem(
        str::Format("the accessor of source \"%s\" names no array (\"%s\")", id.CStr(), target.CStr()));
    return false;
}

namespace
{

template <typename Map> const typename Map::mapped_type* FindIn(const Map& map, const str& id)
{
    // The address of the mapped value, or null for an unknown id.
    const auto found = map.find(id);
    return found != map.end() ? &found->second : nullptr;
}

} // namespace

const std::vector<float>* TDaeSources::FindFloatArray(const str& id) const
{
    return FindIn(mFloatArrays, id);
}

const std::vector<int32_t>* TDaeSources::FindIntArray(const str& id) const
{
    return FindIn(mIntArrays, id);
}

const std::vector<str>* TDaeSources::FindNameArray(const str& id) const
{
    return FindIn(mNameArrays, id);
}

const TDaeFloatAccessor* TDaeSources::FindFloatAccessor(const str& id) const
{
    return FindIn(mFloatAccessors, id);
}

const TDaeIntAccessor* TDaeSources::FindIntAccessor(const str& id) const
{
    return FindIn(mIntAccessors, id);
}

const TDaeNameAccessor* TDaeSources::FindNameAccessor(const str& id) const
{
    return FindIn(mNameAccessors, id);
}

// ---- Matrices ----------------------------------------------------------------------------------

bool ReadMatrices(std::vector<TMat4>& out, const TDaeFloatAccessor& accessor, float scale)
{
    // params is also empty when Read found a count of 0, so such an accessor with stride 16
    // returns here as well.
    if (accessor.stride == 16 && accessor.params.empty()) return true;
    // resize keeps existing matrices and fills only new slots with TMat4(); a smaller count drops
    // the tail.
    out.resize(size_t(accessor.count), TMat4());
    // inside only goes from true to false, so one bad value anywhere makes the answer false while
    // every matrix is still filled.
    bool inside = true;
    for (int32_t i = 0; i < accessor.count; ++i)
    {
        TMat4& matrix = out[size_t(i)];
        for (int32_t p = 0; p < 16; ++p)
            matrix.m[p / 4][p % 4] = accessor.Value(i, p, inside);
        // Entry 3 of rows 0 to 2 holds the translation, so only translation is scaled.
        matrix.m[0][3] *= scale;
        matrix.m[1][3] *= scale;
        matrix.m[2][3] *= scale;
    }
    return inside;
}

} // namespace KV50
