#include "game/flow/sound_config.h"

#include <tinyxml.h>

using KV50::str;

namespace
{

str Attribute(const TiXmlElement& element, const char* name)
{
    const char* value = element.Attribute(name);
    return value ? str(value) : str();
}

int32_t IntAttribute(const TiXmlElement& element, const char* name, int32_t defaultValue)
{
    const char* value = element.Attribute(name);
    return value ? str(value).ToInt() : defaultValue;
}

// The "sound" children of a list element.
void ReadSoundList(const TiXmlElement* list, std::vector<GSoundConfigEntry>& sounds, bool named)
{
    if (!list) return;
    for (const TiXmlElement* sound = list->FirstChildElement("sound"); sound;
         sound = sound->NextSiblingElement("sound"))
    {
        GSoundConfigEntry entry;
        if (named) entry.name = Attribute(*sound, "name");
        entry.file = Attribute(*sound, "file");
        entry.loop = IntAttribute(*sound, "loop", 0) != 0;
        entry.line = sound->Row();
        sounds.push_back(std::move(entry));
    }
}

void ReadScheme(const TiXmlElement& element, GAmbientSchemeConfig& scheme)
{
    scheme.hasName = element.Attribute("name") != nullptr;
    scheme.name = Attribute(element, "name");
    scheme.line = element.Row();
    if (const TiXmlElement* loop = element.FirstChildElement("ambientLoop"))
    {
        scheme.loopFile = Attribute(*loop, "file");
        scheme.loopLine = loop->Row();
    }
    ReadSoundList(element.FirstChildElement("ambientSweeteners"), scheme.sweeteners, false);
    ReadSoundList(element.FirstChildElement("environmentEffects"), scheme.effects, false);
    ReadSoundList(element.FirstChildElement("swells"), scheme.swells, false);
    const TiXmlElement* packages = element.FirstChildElement("environmentPackages");
    if (!packages) return;
    for (const TiXmlElement* package = packages->FirstChildElement("package"); package;
         package = package->NextSiblingElement("package"))
    {
        GEnvironmentPackageConfig entry;
        entry.name = Attribute(*package, "name");
        entry.range = Attribute(*package, "range");
        entry.playCount = IntAttribute(*package, "playCount", 1);
        entry.line = package->Row();
        ReadSoundList(package, entry.sounds, false);
        scheme.packages.push_back(std::move(entry));
    }
}

} // namespace

bool ParseSoundRange(const str& text, int32_t& minimum, int32_t& maximum)
{
    const int comma = text.FindChar(',');
    if (comma < 0) return false;
    minimum = text.Mid(0, comma).ToInt();
    maximum = text.Mid(comma + 1).ToInt();
    return true;
}

void ReadSoundPackagesConfig(const TiXmlDocument& document, GSoundPackagesConfig& config)
{
    const TiXmlElement* sounds = document.FirstChildElement("sounds");
    config.hasSounds = sounds != nullptr;
    if (!sounds) return;
    config.basePath = Attribute(*sounds, "basePath");
    ReadSoundList(sounds->FirstChildElement("common"), config.common, true);
    for (const TiXmlElement* package = sounds->FirstChildElement("package"); package;
         package = package->NextSiblingElement("package"))
    {
        GSoundPackageConfig entry;
        entry.name = Attribute(*package, "name");
        entry.line = package->Row();
        ReadSoundList(package, entry.sounds, true);
        config.packages.push_back(std::move(entry));
    }
}

void ReadAmbientConfig(const TiXmlDocument& document, GAmbientConfig& config)
{
    const TiXmlElement* root = document.FirstChildElement("ambientSchemes");
    config.hasSchemes = root != nullptr;
    if (!root) return;
    config.basePath = Attribute(*root, "ambientBasePath");
    config.hasFadeTime = root->Attribute("fadeTime") != nullptr;
    config.fadeTime = IntAttribute(*root, "fadeTime", 0);
    config.sweetRange = Attribute(*root, "sweetRange");
    config.effectRange = Attribute(*root, "effectRange");
    config.swellRange = Attribute(*root, "swellRange");
    for (const TiXmlElement* scheme = root->FirstChildElement("scheme"); scheme;
         scheme = scheme->NextSiblingElement("scheme"))
    {
        GAmbientSchemeConfig entry;
        ReadScheme(*scheme, entry);
        config.schemes.push_back(std::move(entry));
    }
}
