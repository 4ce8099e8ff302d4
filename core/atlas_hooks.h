#pragma once

#include "core/str.h"

#include <functional>
#include <memory>

namespace KV50
{

// What an asset list needs of a texture atlas, so that core does not depend on the renderer.
// The atlas kind implements it and registers a creator at start-up.
class TAtlasBuilder
{
public:
    virtual ~TAtlasBuilder() = default;
    // Main thread: adds the image or animation of an asset name.
    virtual void AddImage(const str& name) = 0;
    // Main thread: ends the adding phase and queues the build (waits for it with wait set).
    virtual void Finish(bool wait) = 0;
};

using TAtlasBuilderPtr = std::shared_ptr<TAtlasBuilder>;

// Makes a new, empty atlas under a name; an empty name lets the atlas choose its own.
using TAtlasCreator = std::function<TAtlasBuilderPtr(const str& name)>;

// Installs the creator (an empty one removes it). Main thread, at start-up or in tests.
void RegisterAtlasCreator(TAtlasCreator creator);
bool HasAtlasCreator();
// A new atlas from the registered creator; empty when none is registered.
TAtlasBuilderPtr CreateAtlas(const str& name);

} // namespace KV50
