/*
 * Keeps one process-wide atlas creator in a function-local static, created on first use;
 * CreateAtlas answers empty until a creator is registered.
 */
#include "core/atlas_hooks.h"

namespace KV50
{

namespace
{

TAtlasCreator& Creator()
{
    static TAtlasCreator creator;
    return creator;
}

} // namespace

void RegisterAtlasCreator(TAtlasCreator creator)
{
    Creator() = std::move(creator);
}

bool HasAtlasCreator()
{
    return static_cast<bool>(Creator());
}

TAtlasBuilderPtr CreateAtlas(const str& name)
{
    const TAtlasCreator& creator = Creator();
    return creator ? creator(name) : nullptr;
}

} // namespace KV50
