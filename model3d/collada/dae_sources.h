#pragma once

// The sources of a Collada document: arrays of floats, integers or names, each parsed once per id,
// and the accessors that cut an array into elements of named parameters.

#include "core/matrix.h"
#include "core/str.h"

#include <tinyxml.h>

#include <cstdint>
#include <map>
#include <vector>

namespace KV50
{

// Values per parameter of a Collada type name, any letter case ("float4x4" 16); 1 for a type the
// table does not hold.
int32_t DaeTypeValueCount(const char* typeName);

// What reading an accessor element made of it.
enum class TDaeAccessorRead
{
    kComplete,
    // It claimed more elements than its array holds: its count was cut to what the array holds.
    kCapped,
    // A negative count, stride or offset: unusable.
    kRefused,
};

// An array cut into elements of `stride` values, element 0 starting at `offset`; `params` holds,
// for each value of each named parameter in document order, its position within an element.
template <typename T> struct TDaeAccessor
{
    // Null when the accessor's count was 0.
    const std::vector<T>* array = nullptr;
    int32_t count = 0;
    int32_t offset = 0;
    int32_t stride = 1;
    std::vector<int32_t> params;

    TDaeAccessorRead Read(const TiXmlElement* element, const std::vector<T>* source);

    // Parameter `param` of element `element`. An empty or absent array answers the shared zero
    // value (0, or the empty name). So does a position outside the array or a parameter outside
    // `params`, which also sets `inside` to false: that reader has failed.
    const T& Value(int64_t element, int64_t param, bool& inside) const;
};

using TDaeFloatAccessor = TDaeAccessor<float>;
using TDaeIntAccessor = TDaeAccessor<int32_t>;
using TDaeNameAccessor = TDaeAccessor<str>;

// The arrays and accessors of one import, by id. Map entries are never moved or removed, so the
// accessors point into the arrays for the whole import. Failures are logged with the document's
// name.
class TDaeSources
{
public:
    explicit TDaeSources(const str& documentName) : mDocumentName(documentName) {}

    // Each makes the array the last one read (the other kinds' last arrays are forgotten). An id
    // read before keeps its first array; otherwise the element's text is parsed into a new one
    // (floats times the scale). False, with a log line, when the text does not give the count.
    bool ReadFloatArray(const TiXmlElement* element, float scale);
    bool ReadIntArray(const TiXmlElement* element);
    bool ReadNameArray(const TiXmlElement* element);
    // The accessor of a source element, stored under the source's id: the first one read for an id
    // stays. It names its array by "#id"; naming the source itself means the array read last. A
    // source without technique_common/accessor adds nothing. False, with a log line, when the
    // array is unknown or the accessor is refused or capped (a capped one is still stored).
    bool ReadAccessor(const TiXmlElement* source);

    const std::vector<float>* FindFloatArray(const str& id) const;
    const std::vector<int32_t>* FindIntArray(const str& id) const;
    const std::vector<str>* FindNameArray(const str& id) const;
    const TDaeFloatAccessor* FindFloatAccessor(const str& id) const;
    const TDaeIntAccessor* FindIntAccessor(const str& id) const;
    const TDaeNameAccessor* FindNameAccessor(const str& id) const;

    const str& GetLastArrayId() const { return mLastArrayId; }
    const str& GetDocumentName() const { return mDocumentName; }

private:
    template <typename T>
    bool ReadArray(std::map<str, std::vector<T>>& arrays, const std::vector<T>*& last,
                   const TiXmlElement* element, float scale);
    template <typename T>
    bool StoreAccessor(std::map<str, TDaeAccessor<T>>& accessors, const str& id, const TiXmlElement* element,
                       const std::vector<T>* array);
    void LogProblem(const str& message) const;

    str mDocumentName;
    std::map<str, std::vector<int32_t>> mIntArrays;
    std::map<str, std::vector<float>> mFloatArrays;
    std::map<str, std::vector<str>> mNameArrays;
    std::map<str, TDaeFloatAccessor> mFloatAccessors;
    std::map<str, TDaeIntAccessor> mIntAccessors;
    std::map<str, TDaeNameAccessor> mNameAccessors;
    str mLastArrayId;
    // At most one is set.
    const std::vector<int32_t>* mLastIntArray = nullptr;
    const std::vector<float>* mLastFloatArray = nullptr;
    const std::vector<str>* mLastNameArray = nullptr;
};

// The accessor's elements as matrices, each from parameters 0 to 15 in the order the document
// writes them, translation (elements 3, 7 and 11) times the scale; out is resized to the count (new
// entries identity). An accessor of stride 16 without named parameters leaves out alone. False when
// a value lies outside the array or the parameters.
bool ReadMatrices(std::vector<TMat4>& out, const TDaeFloatAccessor& accessor, float scale);

} // namespace KV50
