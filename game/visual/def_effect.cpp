/*
 * Holds what every effect shares. Init records the name and the owner, Start and Stop flip the
 * active flag, and SaveElement and CopyBaseTo give subclasses a common first step for saving and
 * cloning.
 */
#include "game/visual/def_effect.h"

#include "game/visual/description_file.h"

using namespace KV50;

KV_DEFINE_TYPE_INFO(GDefEffect, GIVEffect, GIVEffect)

bool GDefEffect::Init(GIVFactory&, GVObject& owner, const GIFileNode& node)
{
    mName = node.GetString("name", str());
    mOwner = &owner;
    return true;
}

std::unique_ptr<GIFileNode> GDefEffect::SaveElement(GIFileNode& node) const
{
    std::unique_ptr<GIFileNode> element = node.AddChild("effect");
    // A null child means nothing was written, so there are no attributes to set.
    if (element)
    {
        element->SetString("class", GetClassName());
        element->SetString("name", mName);
    }
    return element;
}

void GDefEffect::Save(GIFileNode& node) const
{
    SaveElement(node);
}

bool GDefEffect::Start()
{
    mActive = true;
    return true;
}

bool GDefEffect::Stop()
{
    mActive = false;
    return true;
}

void GDefEffect::CopyBaseTo(GDefEffect& clone, GVObject& newOwner) const
{
    clone.mName = mName;
    clone.mOwner = &newOwner;
}
