/*
 * Reads the two sound XML files into plain structs, then checks those structs. TChecker walks
 * them, lists every sound with its full path, group and place, and reports each problem as
 * "file:line: message", or "file: message" when no line is known. CheckSoundConfigs takes the
 * existence test as a parameter, so it works on structs alone. CheckSoundConfigFiles loads both
 * files, reads the ones that load, tests files through ResolveSoundFileName and puts the read
 * failures before every other problem.
 */
#include "game/flow/sound_config.h"

#include "core/xml_document.h"
#include "media/sound/sound_data_source.h"

#include <tinyxml.h>

#include <algorithm>
#include <utility>

using KV50::ResolveSoundFileName;
using KV50::str;
using KV50::TXmlDocument;

namespace
{

str Attribute(const TiXmlElement& element, const char* name)
{
    // An absent attribute and an empty one both give an empty text; ReadScheme records the
    // presence of "name" separately.
    const char* value = element.Attribute(name);
    return value ? str(value) : str();
}

int32_t IntAttribute(const TiXmlElement& element, const char* name, int32_t defaultValue)
{
    const char* value = element.Attribute(name);
    // Only an absent attribute gets the default; a present one always goes through ToInt.
    return value ? str(value).ToInt() : defaultValue;
}

// The "sound" children of a list element.
void ReadSoundList(const TiXmlElement* list, std::vector<GSoundConfigEntry>& sounds, bool named)
{
    // A null list adds nothing. Without `named`, the entry's name stays empty.
    if (!list) return;
    for (const TiXmlElement* sound = list->FirstChildElement("sound"); sound;
         sound = sound->NextSiblingElement("sound"))
    {
        GSoundConfigEntry entry;
        if (named) entry.name = Attribute(*sound, "name");
        entry.file = Attribute(*sound, "file");
        entry.loop = IntAttribute(*sound, "loop", 0) != 0;
        // The element's source row is kept so that problems can point to their line.
        entry.line = sound->Row();
        sounds.push_back(std::move(entry));
    }
}

void ReadScheme(const TiXmlElement& element, GAmbientSchemeConfig& scheme)
{
    // Kept apart from the name so that a missing "name" can be reported even though it reads as
    // empty.
    scheme.hasName = element.Attribute("name") != nullptr;
    scheme.name = Attribute(element, "name");
    scheme.line = element.Row();
    // Only the first "ambientLoop" child is read.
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
        // A package without "playCount" plays once.
        entry.playCount = IntAttribute(*package, "playCount", 1);
        entry.line = package->Row();
        ReadSoundList(package, entry.sounds, false);
        scheme.packages.push_back(std::move(entry));
    }
}

} // namespace

bool ParseSoundRange(const str& text, int32_t& minimum, int32_t& maximum)
{
    // For "100,250" this gives 100 and 250. Without a comma it returns false and leaves both
    // outputs untouched.
    const int comma = text.FindChar(',');
    if (comma < 0) return false;
    minimum = text.Mid(0, comma).ToInt();
    maximum = text.Mid(comma + 1).ToInt();
    return true;
}

void ReadSoundPackagesConfig(const TiXmlDocument& document, GSoundPackagesConfig& config)
{
    const TiXmlElement* sounds = document.FirstChildElement("sounds");
    // Without the root, the config keeps its defaults and only this flag tells why.
    config.hasSounds = sounds != nullptr;
    if (!sounds) return;
    config.basePath = Attribute(*sounds, "basePath");
    // Sounds of the common list and of the packages carry names; the ambient lists are read
    // without names.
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
    // A separate flag is needed because the default 0 cannot be told apart from an explicit "0".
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

// ---- The content check --------------------------------------------------------------------------------

namespace
{

// Digits with an optional sign, spaces around them allowed (what the game reads as a number).
bool IsNumber(const str& text)
{
    // " -12 " passes; "1.5", "+" and an empty text fail.
    const char* p = text.CStr();
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '+' || *p == '-') ++p;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9')
        ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p == 0;
}

class TChecker
{
public:
    TChecker(GSoundConfigCheck& result, const std::function<bool(const str&)>& soundExists)
        : mResult(result), mSoundExists(soundExists)
    {
    }

    void Problem(const char* file, int line, const str& message)
    {
        mResult.problems.push_back(line > 0 ? str::Format("%s:%d: %s", file, line, message.CStr())
                                            : str::Format("%s: %s", file, message.CStr()));
    }

    // Lists the sound and reports a missing file.
    void Sound(const char* file, const str& label, const str& base, const GSoundConfigEntry& entry, int group,
               const str& where)
    {
        // The base is joined with no separator, so the base "sfx/" and the file "a.ogg" give
        // "sfx/a.ogg".
        const str path = base + entry.file;
        mResult.sounds.push_back(
            str::Format("%s  %s  group %d  %s", label.CStr(), path.CStr(), group, where.CStr()));
        // An empty file name is reported instead of being tested for existence.
        if (entry.file.IsEmpty())
            Problem(file, entry.line, str::Format("sound %s names no file", label.CStr()));
        else if (!mSoundExists(path))
            Problem(file, entry.line, str::Format("missing sound file %s", path.CStr()));
    }

    // A range text: "what" names it in messages.
    void Range(const char* file, int line, const char* what, const str& text)
    {
        if (text.IsEmpty())
        {
            Problem(file, line, str::Format("no %s: the delays stay 0", what));
            return;
        }
        const int comma = text.FindChar(',');
        if (comma < 0)
        {
            Problem(file, line,
                    str::Format("%s \"%s\" has no comma: the range keeps its old bounds", what, text.CStr()));
            return;
        }
        const str low = text.Mid(0, comma);
        const str high = text.Mid(comma + 1);
        // "100, 250" passes, because IsNumber allows the space before "250".
        if (!IsNumber(low) || !IsNumber(high))
        {
            Problem(file, line,
                    str::Format("%s \"%s\" is not two whole numbers of milliseconds", what, text.CStr()));
            return;
        }
        // Only one of these two is reported: "300,100" as an inverted range, "-5,10" as a negative
        // delay.
        if (low.ToInt() > high.ToInt())
            Problem(file, line,
                    str::Format("%s \"%s\": the minimum is above the maximum", what, text.CStr()));
        else if (low.ToInt() < 0)
            Problem(file, line, str::Format("%s \"%s\": a delay below 0", what, text.CStr()));
    }

    void Packages(const GSoundPackagesConfig& config)
    {
        const char* file = kSoundPackagesFile;
        if (!config.hasSounds)
        {
            Problem(file, 0, "no \"sounds\" element: no sound is loaded");
            return;
        }
        // Collects the common names; each package starts from a copy of them, so two packages may
        // share a name, but neither may reuse a common one.
        std::vector<str> common;
        for (const GSoundConfigEntry& entry : config.common)
        {
            Named(file, entry, common, "the common sounds");
            Sound(file, entry.name, config.basePath, entry, 0, "common");
        }
        std::vector<str> packages;
        for (const GSoundPackageConfig& package : config.packages)
        {
            // A repeated package is skipped whole, so its sounds are neither listed nor checked.
            if (std::find(packages.begin(), packages.end(), package.name) != packages.end())
            {
                Problem(
                    file, package.line,
                    str::Format("package %s is given twice: only the first is loaded", package.name.CStr()));
                continue;
            }
            packages.push_back(package.name);
            std::vector<str> names = common;
            for (const GSoundConfigEntry& entry : package.sounds)
            {
                Named(file, entry, names, "the common sounds or its package");
                Sound(file, entry.name, config.basePath, entry, 0,
                      str::Format("package %s", package.name.CStr()));
            }
        }
    }

    void Ambient(const GAmbientConfig& config)
    {
        const char* file = kAmbientConfigFile;
        if (!config.hasSchemes)
        {
            Problem(file, 0, "no \"ambientSchemes\" element: no scheme plays");
            return;
        }
        // A missing "fadeTime" is reported, and the ranges are still checked.
        if (!config.hasFadeTime) Problem(file, 0, "no \"fadeTime\": schemes switch without a fade");
        Range(file, 0, "sweetRange", config.sweetRange);
        Range(file, 0, "effectRange", config.effectRange);
        Range(file, 0, "swellRange", config.swellRange);
        std::vector<str> schemes;
        for (const GAmbientSchemeConfig& scheme : config.schemes)
        {
            // An unnamed scheme still goes on with an empty name, so a second unnamed scheme
            // counts as a repeat.
            if (!scheme.hasName) Problem(file, scheme.line, "scheme without a \"name\"");
            if (std::find(schemes.begin(), schemes.end(), scheme.name) != schemes.end())
            {
                Problem(file, scheme.line,
                        str::Format("scheme %s is given twice: only the first is used", scheme.name.CStr()));
                continue;
            }
            schemes.push_back(scheme.name);
            Scheme(config, scheme);
        }
    }

private:
    void Named(const char* file, const GSoundConfigEntry& entry, std::vector<str>& names, const char* where)
    {
        // An empty name is still recorded, so a second sound without a name is also reported as a
        // repeat.
        if (entry.name.IsEmpty()) Problem(file, entry.line, "sound without a \"name\"");
        if (std::find(names.begin(), names.end(), entry.name) != names.end())
            Problem(file, entry.line,
                    str::Format("sound name %s is given twice in %s: the first is used", entry.name.CStr(),
                                where));
        names.push_back(entry.name);
    }

    void Scheme(const GAmbientConfig& config, const GAmbientSchemeConfig& scheme)
    {
        const char* file = kAmbientConfigFile;
        const str& base = config.basePath;
        // The loop is checked only when a file is given. Ambient sounds are in group 1, package
        // sounds in group 0.
        if (!scheme.loopFile.IsEmpty())
        {
            GSoundConfigEntry loop;
            loop.file = scheme.loopFile;
            loop.line = scheme.loopLine;
            Sound(file, scheme.name + "/loop", base, loop, 1, "ambient loop");
        }
        // Labels such as "<scheme>/sweetener" name each list in the listing and in messages.
        const std::pair<const char*, const std::vector<GSoundConfigEntry>*> lists[] = {
            {"sweetener", &scheme.sweeteners}, {"effect", &scheme.effects}, {"swell", &scheme.swells}};
        for (const auto& list : lists)
            for (const GSoundConfigEntry& entry : *list.second)
                Sound(file, scheme.name + "/" + list.first, base, entry, 1, "ambient");
        std::vector<str> packages;
        for (const GEnvironmentPackageConfig& package : scheme.packages)
        {
            // Here a repeated package is reported and then still checked, unlike a repeated
            // scheme.
            if (std::find(packages.begin(), packages.end(), package.name) != packages.end())
                Problem(file, package.line,
                        str::Format("package %s of scheme %s is given twice: only the first plays",
                                    package.name.CStr(), scheme.name.CStr()));
            packages.push_back(package.name);
            const str label = scheme.name + "/" + package.name;
            if (package.sounds.empty())
                Problem(file, package.line, str::Format("package %s has no sounds", label.CStr()));
            if (package.playCount < 1 || package.playCount > kMaxPlayCount)
                Problem(file, package.line,
                        str::Format("package %s: playCount %d is outside 1..%d", label.CStr(),
                                    int(package.playCount), int(kMaxPlayCount)));
            // A range is required only when at least one sound is not a loop; a package made only
            // of loops has its range left unchecked.
            bool oneShots = false;
            for (const GSoundConfigEntry& entry : package.sounds)
            {
                oneShots = oneShots || !entry.loop;
                Sound(file, label, base, entry, 1, entry.loop ? "environment loop" : "environment");
            }
            if (oneShots) Range(file, package.line, "range", package.range);
        }
    }

    // Both are references into the frame of CheckSoundConfigs, so the checker must not outlive
    // that call.
    GSoundConfigCheck& mResult;
    const std::function<bool(const str&)>& mSoundExists;
};

} // namespace

GSoundConfigCheck CheckSoundConfigs(const GSoundPackagesConfig* packages, const GAmbientConfig* ambient,
                                    const std::function<bool(const str&)>& soundExists)
{
    GSoundConfigCheck result;
    TChecker checker(result, soundExists);
    // A null config skips its half of the check.
    if (packages) checker.Packages(*packages);
    if (ambient) checker.Ambient(*ambient);
    return result;
}

GSoundConfigCheck CheckSoundConfigFiles()
{
    std::vector<str> unread;
    const auto read = [&unread](const char* name, TXmlDocument& document)
    {
        // On failure, the file name and the document's error are recorded, and the file is then
        // treated as absent.
        if (document.LoadFile(str(name))) return true;
        unread.push_back(str::Format("%s: cannot be read: %s", name, document.DescribeError().CStr()));
        return false;
    };
    TXmlDocument packagesDocument;
    TXmlDocument ambientDocument;
    GSoundPackagesConfig packages;
    GAmbientConfig ambient;
    const bool havePackages = read(kSoundPackagesFile, packagesDocument);
    // The second file is read even when the first one failed.
    const bool haveAmbient = read(kAmbientConfigFile, ambientDocument);
    if (havePackages) ReadSoundPackagesConfig(packagesDocument, packages);
    if (haveAmbient) ReadAmbientConfig(ambientDocument, ambient);
    GSoundConfigCheck check =
        CheckSoundConfigs(havePackages ? &packages : nullptr, haveAmbient ? &ambient : nullptr,
                          [](const str& name) { return !ResolveSoundFileName(name).IsEmpty(); });
    // Read failures come first, in file order, ahead of the content problems.
    check.problems.insert(check.problems.begin(), unread.begin(), unread.end());
    return check;
}
