#include "model3d/schema/converters.h"

#include "model3d/schema/color.pb.h"
#include "model3d/schema/material.pb.h"

namespace KV50
{

void ColorFromProto(const KvProtoBuf::Color& message, TColor* out)
{
    *out = TColor::FromColor32(TColor32(message.argb()));
}

void ColorToProto(const TColor& colour, KvProtoBuf::Color* out)
{
    out->set_argb(TColor32::PackColor(colour));
}

void MaterialFromProto(const KvProtoBuf::Material& message, TMaterial* out)
{
    ColorFromProto(message.diffuse(), &out->diffuse);
    ColorFromProto(message.ambient(), &out->ambient);
    ColorFromProto(message.specular(), &out->specular);
    ColorFromProto(message.emissive(), &out->emissive);
    out->power = message.power();
}

void MaterialToProto(const TMaterial& material, KvProtoBuf::Material* out)
{
    ColorToProto(material.diffuse, out->mutable_diffuse());
    ColorToProto(material.ambient, out->mutable_ambient());
    ColorToProto(material.specular, out->mutable_specular());
    ColorToProto(material.emissive, out->mutable_emissive());
    out->set_power(material.power);
}

} // namespace KV50
