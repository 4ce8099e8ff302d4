#pragma once

// What a visual object keeps for the engine: the draw request its draw implementation builds.

#include "render/vertex_array.h"

#include <memory>

class GIPDData
{
public:
    virtual ~GIPDData() = default;
    // A new, empty record of the same kind (what a clone gets).
    virtual std::unique_ptr<GIPDData> NewEmpty() const = 0;
};

class GQWPObjectData : public GIPDData
{
public:
    std::unique_ptr<GIPDData> NewEmpty() const override { return std::make_unique<GQWPObjectData>(); }

    // Null until the draw implementation first builds it.
    KV50::TDrawSpec* GetRequest() const { return mRequest.get(); }
    KV50::TDrawSpec& EnsureRequest();

private:
    std::unique_ptr<KV50::TDrawSpec> mRequest;
};
