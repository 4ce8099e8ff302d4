#pragma once

// The two sound configuration files as they are written, before any sound is fetched: the game's
// sound manager builds its tables from them and the content check reports on them.
//
// "audio/packages.acf":
//   <sounds basePath="audio/sfx/">
//     <common> <sound name="click" file="click.ogg"/> ... </common>
//     <package name="level_1"> <sound name="door" file="door.ogg"/> ... </package>
//   </sounds>
// "audio/ambient_config.acf":
//   <ambientSchemes ambientBasePath="audio/ambient/" fadeTime="2000" sweetRange="500,2000"
//                   effectRange="..." swellRange="...">
//     <scheme name="garden">
//       <ambientLoop file="wind.ogg"/>
//       <ambientSweeteners> <sound file="bird.ogg"/> ... </ambientSweeteners>
//       <environmentEffects> ... </environmentEffects>
//       <swells> ... </swells>
//       <environmentPackages>
//         <package name="pond" range="1000,3000" playCount="2">
//           <sound file="frog.ogg"/> <sound file="water.ogg" loop="1"/>
//         </package>
//       </environmentPackages>
//     </scheme>
//   </ambientSchemes>
// Missing attributes read as empty text or 0.

#include "core/str.h"

#include <cstdint>
#include <functional>
#include <vector>

class TiXmlDocument;

inline constexpr const char* kSoundPackagesFile = "audio/packages.acf";
inline constexpr const char* kAmbientConfigFile = "audio/ambient_config.acf";
// Most slots an environment package may ask for; larger "playCount" values are cut to it.
inline constexpr int32_t kMaxPlayCount = 64;

struct GSoundConfigEntry
{
    // The key of a package sound; empty for ambient sounds.
    KV50::str name;
    KV50::str file;
    // Environment-package sounds: "loop" non-zero.
    bool loop = false;
    // Line in the file (0 when unknown).
    int line = 0;
};

struct GSoundPackageConfig
{
    KV50::str name;
    std::vector<GSoundConfigEntry> sounds;
    int line = 0;
};

struct GSoundPackagesConfig
{
    // A "sounds" element exists.
    bool hasSounds = false;
    KV50::str basePath;
    std::vector<GSoundConfigEntry> common;
    std::vector<GSoundPackageConfig> packages;
};

struct GEnvironmentPackageConfig
{
    KV50::str name;
    // The "range" text as written.
    KV50::str range;
    // As written, before the lower limit of 1 is applied.
    int32_t playCount = 1;
    std::vector<GSoundConfigEntry> sounds;
    int line = 0;
};

struct GAmbientSchemeConfig
{
    KV50::str name;
    bool hasName = false;
    // Empty without an "ambientLoop".
    KV50::str loopFile;
    int loopLine = 0;
    std::vector<GSoundConfigEntry> sweeteners;
    std::vector<GSoundConfigEntry> effects;
    std::vector<GSoundConfigEntry> swells;
    std::vector<GEnvironmentPackageConfig> packages;
    int line = 0;
};

struct GAmbientConfig
{
    // An "ambientSchemes" element exists; without it there is nothing else.
    bool hasSchemes = false;
    KV50::str basePath;
    bool hasFadeTime = false;
    // Milliseconds.
    int32_t fadeTime = 0;
    // The range texts as written.
    KV50::str sweetRange;
    KV50::str effectRange;
    KV50::str swellRange;
    std::vector<GAmbientSchemeConfig> schemes;
};

// A range text "minimum,maximum" in milliseconds: the text before the first comma and the text after
// it read as integers. False, and nothing changed, without a comma.
bool ParseSoundRange(const KV50::str& text, int32_t& minimum, int32_t& maximum);

// Reads a parsed document; never fails (what is missing stays empty).
void ReadSoundPackagesConfig(const TiXmlDocument& document, GSoundPackagesConfig& config);
void ReadAmbientConfig(const TiXmlDocument& document, GAmbientConfig& config);

// What the content check finds: every sound with its group and where it is listed, and every problem
// as "file:line: message" (line 0 is left out).
struct GSoundConfigCheck
{
    std::vector<KV50::str> sounds;
    std::vector<KV50::str> problems;
};

// Checks both files as the game will read them: sound files that do not exist (through soundExists,
// given the asset path without options), names and schemes given twice (the first wins), ranges
// without a comma, with text that is no number or with the minimum above the maximum, play counts
// out of 1..kMaxPlayCount, packages without sounds, a missing "fadeTime". A file that was not read
// at all is left out: pass null.
GSoundConfigCheck CheckSoundConfigs(const GSoundPackagesConfig* packages, const GAmbientConfig* ambient,
                                    const std::function<bool(const KV50::str&)>& soundExists);
// Reads both files through the file layer and checks them, the sound files sought as the game seeks
// them; a file that cannot be read is a problem of its own ("audio/packages.acf: cannot be read: ...").
GSoundConfigCheck CheckSoundConfigFiles();
