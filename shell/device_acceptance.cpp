/*
 * Decides whether a graphics device meets the engine's needs and writes or gathers a description
 * of the machine. IsDeviceAcceptable checks capability flags and then asks, for each texture usage
 * it needs, one of three sources: the live device, an installed format-check hook, or the default
 * format profile; an installed texture-format probe can reject the device before that. The two
 * hooks live in function-local statics behind one mutex, so the setters and the acceptance check
 * may run on different threads. WriteSystemReport gathers uname, environment, /proc, OpenGL and
 * SDL data into the XML file "user:dxdiag.xml". CollectSpecs later reads chosen elements back from
 * that file and merges them with the device caps, so the report must be written first for those
 * groups to appear.
 */
#include "shell/device_acceptance.h"

#include "core/log.h"
#include "core/settings.h"
#include "core/xml_document.h"
#include "render/device/device.h"
#include "render/renderer_impl.h"

#include <GL/gl.h>
#include <SDL.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

namespace KV50
{

namespace
{

// The pixel shader version logged last. The exchange in IsDeviceAcceptable logs only when the
// version changes, so checking many modes of one adapter logs it once; ResetDeviceAcceptanceLog
// sets it back to 0 so the next pass logs again.
std::atomic<uint32_t> gLastPixelShaderVersion{0};

// One mutex guards both hooks. Being function-local statics, the mutex and hooks are built on
// first use, whichever caller comes first.
std::mutex& HookMutex()
{
    static std::mutex mutex;
    return mutex;
}

TDeviceFormatCheck& FormatCheck()
{
    static TDeviceFormatCheck check;
    return check;
}

TTextureFormatProbe& FormatProbe()
{
    static TTextureFormatProbe probe;
    return probe;
}

// Logs the reason and answers false, so each refusal in IsDeviceAcceptable is a single return.
bool Refuse(const char* line)
{
    LogLine(line);
    return false;
}

// ---- The system report ------------------------------------------------------------------------------

void AddText(TiXmlElement& parent, const char* name, const std::string& text)
{
    TiXmlElement element(name);
    element.InsertEndChild(TiXmlText(text.c_str()));
    parent.InsertEndChild(element);
}

// The value of the first "key : value" line of a /proc file whose key starts with the given text.
std::string ProcValue(const char* file, const char* key)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
    {
        // Prefix match: lines not starting with the key are skipped, and so are matching lines
        // with no colon. A matching line with nothing after the colon answers empty at once,
        // without searching further. Example: "MemTotal:    16384 kB" with key "MemTotal" gives
        // "16384 kB".
        if (line.compare(0, std::strlen(key), key) != 0) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return std::string();
}

int ProcCount(const char* file, const char* key)
{
    // A file that cannot be opened leaves the stream failed, so the loop ends at once and 0 is
    // returned. Every line starting with the key counts, for example one "processor" line per CPU
    // listed.
    std::ifstream in(file);
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        if (line.compare(0, std::strlen(key), key) == 0) ++count;
    return count;
}

std::string GlString(unsigned name)
{
    // glGetString needs a current GL context; without one this answers empty, and callers turn
    // that into "none" or "unknown".
    if (!SDL_GL_GetCurrentContext()) return std::string();
    const char* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? std::string(text) : std::string();
}

// Copies the listed children of a report group into the description.
void CopyGroup(const TiXmlElement* group, const char* const* names, size_t count, TiXmlElement& specs)
{
    // A missing group adds nothing. Names absent from the group are skipped, and an element with
    // no text is copied as "none".
    if (!group) return;
    for (size_t i = 0; i < count; ++i)
    {
        const TiXmlElement* element = group->FirstChildElement(names[i]);
        if (!element) continue;
        const TiXmlNode* child = element->FirstChild();
        AddText(specs, names[i], child && child->Value() ? child->Value() : "none");
    }
}

} // namespace

// ---- Acceptance ------------------------------------------------------------------------------------------

void SetDeviceFormatCheck(TDeviceFormatCheck check)
{
    // Replaces the hook under the mutex. An empty hook fails the truth test in IsDeviceAcceptable
    // and is skipped.
    std::lock_guard<std::mutex> lock(HookMutex());
    FormatCheck() = std::move(check);
}

void SetTextureFormatProbe(TTextureFormatProbe probe)
{
    std::lock_guard<std::mutex> lock(HookMutex());
    FormatProbe() = std::move(probe);
}

void ResetDeviceAcceptanceLog()
{
    gLastPixelShaderVersion.store(0, std::memory_order_relaxed);
}

bool IsDeviceAcceptable(const TDevCaps& caps, TDevFormat adapterFormat, TDevFormat backBufferFormat, bool,
                        TDevice* device)
{
    // Alpha test with greater-or-equal is required unless the "disablealphatest" setting is on.
    if (!IsEnabled("disablealphatest") && !(caps.alphaCmpCaps & PCMPCAPS_GREATEREQUAL))
        return Refuse("Device failed: No support for alpha test D3DCMP_GREATEREQUAL");

    // Copies both hooks under the lock and calls them after it is released, so a hook that calls a
    // setter cannot deadlock on the non-recursive mutex.
    TDeviceFormatCheck check;
    TTextureFormatProbe probe;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        check = FormatCheck();
        probe = FormatProbe();
    }
    const auto deviceType = static_cast<TDevType>(caps.deviceType);
    // A probe veto refuses the device without logging a reason.
    if (probe && !probe(caps.adapterOrdinal, deviceType, adapterFormat)) return false;

    // Picks its source in order: the live device, else the check hook, else the default format
    // profile. Each query asks about a texture resource with the back-buffer format.
    auto supports = [&](uint32_t usage)
    {
        TDevResult result;
        if (device)
            result = device->CheckDeviceFormat(caps.adapterOrdinal, deviceType, adapterFormat, usage,
                                               RTYPE_TEXTURE, backBufferFormat);
        else if (check)
            result =
                check(caps.adapterOrdinal, deviceType, adapterFormat, usage, RTYPE_TEXTURE, backBufferFormat);
        else
            result = DevProfileSupports(DevDefaultFormatProfile(), backBufferFormat, usage)
                         ? DEV_OK
                         : DEVERR_NOTAVAILABLE;
        return DevSucceeded(result);
    };
    if (!supports(USAGE_QUERY_POSTPIXELSHADER_BLENDING))
        return Refuse("Device failed: No support for alpha blending.");
    if (!supports(USAGE_QUERY_WRAPANDMIP))
        return Refuse("Device failed: No support for texture wrapping and mipmapping.");
    if (!supports(USAGE_RENDERTARGET)) return Refuse("Device failed: No support for render target textures.");
    if (!(caps.caps2 & CAPS2_DYNAMICTEXTURES))
        return Refuse("Device failed: No support for dynamic textures.");

    // exchange stores the new version and returns the old one; the line is logged only when the
    // two differ.
    if (gLastPixelShaderVersion.exchange(caps.pixelShaderVersion, std::memory_order_relaxed) !=
        caps.pixelShaderVersion)
        LogLine(str::Format("Pixel Shader Version: %x", caps.pixelShaderVersion));

    // The shader minimums apply only when the "needshaders" setting is on.
    if (IsEnabled("needshaders"))
    {
        if (caps.pixelShaderVersion < DevPixelShaderVersion(1, 4))
            return Refuse("Device failed: No support for pixel shader 1.4.");
        if (caps.vertexShaderVersion < DevVertexShaderVersion(1, 1))
            return Refuse("Device failed: No support for vertex shader 1.1.");
    }
    // Even after every check passes, only an X8R8G8B8 back buffer is accepted; any other format is
    // refused without a log line.
    return backBufferFormat == FMT_X8R8G8B8;
}

// ---- System description -------------------------------------------------------------------------------

str CollectSpecs(const str&)
{
    // The argument is ignored.
    TiXmlElement specs("specs");

    // Without a renderer or device, a "NoDX9" element marks the gap and the caps are skipped, but
    // the report part below still runs.
    TRendererImpl* layer = TRendererImpl::Instance();
    TDevice* device = layer ? layer->GetDevice() : nullptr;
    if (!device)
        AddText(specs, "NoDX9", "DirectX 9 lib not found or couldn't load");
    else
    {
        TDevCaps caps{};
        device->GetDeviceCaps(&caps);
        AddText(specs, "MaxTextureSize",
                str::Format("%dx%d", int(caps.maxTextureWidth), int(caps.maxTextureHeight)).CStr());
        AddText(specs, "PixelShaderMask", str::Format("%x", caps.pixelShaderVersion).CStr());
        AddText(specs, "VertexShaderMask", str::Format("%x", caps.vertexShaderVersion).CStr());
        AddText(specs, "MaxSimultaneousTextures",
                str::Format("%d", int(caps.maxSimultaneousTextures)).CStr());
        AddText(specs, "MaxPrimitiveCount", str::Format("%d", int(caps.maxPrimitiveCount)).CStr());
        AddText(specs, "StretchRectFilterCaps", str::Format("%x", caps.stretchRectFilterCaps).CStr());
        AddText(specs, "TextureAddressCaps", str::Format("%x", caps.textureAddressCaps).CStr());
        AddText(specs, "PrimitiveMiscCaps", str::Format("%x", caps.primitiveMiscCaps).CStr());
        AddText(specs, "RasterCaps", str::Format("%x", caps.rasterCaps).CStr());
        AddText(specs, "DevCaps", str::Format("%x", caps.devCaps).CStr());
        AddText(specs, "FVFCaps", str::Format("%x", caps.fvfCaps).CStr());
    }

    TXmlDocument report;
    // If the file cannot be loaded or has no "DxDiag" root, the specs hold only the caps part.
    if (report.LoadFile(str("user:dxdiag.xml")))
    {
        const TiXmlElement* root = report.FirstChildElement("DxDiag");
        if (root)
        {
            static const char* const kSystem[] = {"MachineName",    "OperatingSystem", "Language",
                                                  "PageFile",       "Processor",       "Memory",
                                                  "DirectXVersion", "Processor"};
            static const char* const kDisplay[] = {
                "CardName",         "Manufacturer",  "ChipType",    "DACType",
                "DeviceKey",        "DisplayMemory", "CurrentMode", "MonitorMaxRes",
                "DriverVersion",    "DriverDate",    "DriverSize",  "DDIVersion",
                "DeviceIdentifier", "VendorID",      "DeviceID",    "RevisionID"};
            static const char* const kSound[] = {"Description", "HardwareID",     "DriverDate",
                                                 "DriverSize",  "DriverProvider", "PrimaryBuffers"};
            // Only the first DisplayDevice and SoundDevice are read. Children are appended flat,
            // so a name such as DriverDate can appear twice, once from display and once from
            // sound.
            CopyGroup(root->FirstChildElement("SystemInformation"), kSystem, std::size(kSystem), specs);
            const TiXmlElement* displays = root->FirstChildElement("DisplayDevices");
            CopyGroup(displays ? displays->FirstChildElement("DisplayDevice") : nullptr, kDisplay,
                      std::size(kDisplay), specs);
            const TiXmlElement* sound = root->FirstChildElement("DirectSound");
            const TiXmlElement* sounds = sound ? sound->FirstChildElement("SoundDevices") : nullptr;
            CopyGroup(sounds ? sounds->FirstChildElement("SoundDevice") : nullptr, kSound, std::size(kSound),
                      specs);
        }
    }

    // Wraps the specs in a document and answers its serialized text.
    TXmlDocument document;
    document.InsertEndChild(specs);
    return document.SaveToString();
}

bool WriteSystemReport()
{
    // The element names match the ones CollectSpecs reads back.
    TiXmlElement root("DxDiag");

    TiXmlElement system("SystemInformation");
    utsname names{};
    // If uname fails, the name and system both read "unknown".
    const bool haveNames = uname(&names) == 0;
    AddText(system, "MachineName", haveNames ? names.nodename : "unknown");
    AddText(system, "OperatingSystem",
            haveNames ? std::string(names.sysname) + " " + names.release + " " + names.machine : "unknown");
    const char* language = std::getenv("LANG");
    // An unset or empty LANG is reported as "C".
    AddText(system, "Language", language && *language ? language : "C");
    const std::string swap = ProcValue("/proc/meminfo", "SwapTotal");
    AddText(system, "PageFile", swap.empty() ? "none" : swap);
    std::string processor = ProcValue("/proc/cpuinfo", "model name");
    if (processor.empty()) processor = "unknown";
    // The count is appended only above one; for example 8 lines gives "model (8 CPUs)". One CPU,
    // or an unreadable file, leaves the bare name.
    const int cores = ProcCount("/proc/cpuinfo", "processor");
    if (cores > 1) processor += " (" + std::to_string(cores) + " CPUs)";
    AddText(system, "Processor", processor);
    const std::string memory = ProcValue("/proc/meminfo", "MemTotal");
    AddText(system, "Memory", memory.empty() ? "unknown" : memory);
    const std::string glVersion = GlString(GL_VERSION);
    // The GL version is stored under DirectXVersion with a prefix, for example "4.6" becomes
    // "OpenGL 4.6"; with no context it reads "none".
    AddText(system, "DirectXVersion", glVersion.empty() ? "none" : "OpenGL " + glVersion);
    root.InsertEndChild(system);

    TiXmlElement displays("DisplayDevices");
    TiXmlElement display("DisplayDevice");
    const std::string renderer = GlString(GL_RENDERER);
    AddText(display, "CardName", renderer.empty() ? "unknown" : renderer);
    AddText(display, "Manufacturer", GlString(GL_VENDOR).empty() ? "unknown" : GlString(GL_VENDOR));
    AddText(display, "ChipType", renderer.empty() ? "unknown" : renderer);
    SDL_DisplayMode mode{};
    // CurrentMode is written only if SDL video is up and the desktop mode of display 0 can be
    // read, for example "1920 x 1080 (60Hz)".
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0)
        AddText(display, "CurrentMode",
                std::to_string(mode.w) + " x " + std::to_string(mode.h) + " (" +
                    std::to_string(mode.refresh_rate) + "Hz)");
    AddText(display, "DriverVersion", glVersion.empty() ? "unknown" : glVersion);
    displays.InsertEndChild(display);
    root.InsertEndChild(displays);

    const char* soundName = nullptr;
    // Takes the name of the first playback device, falling back to the current driver's name. If
    // audio is not initialized or both names are null, the whole sound group is left out and
    // CollectSpecs copies no sound fields.
    if (SDL_WasInit(SDL_INIT_AUDIO))
    {
        soundName = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
        if (!soundName) soundName = SDL_GetCurrentAudioDriver();
    }
    if (soundName)
    {
        TiXmlElement sound("DirectSound");
        TiXmlElement devices("SoundDevices");
        TiXmlElement device("SoundDevice");
        AddText(device, "Description", soundName);
        devices.InsertEndChild(device);
        sound.InsertEndChild(devices);
        root.InsertEndChild(sound);
    }

    TXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", ""));
    document.InsertEndChild(root);
    // Answers whether the file was saved.
    return document.SaveFile(str("user:dxdiag.xml"));
}

} // namespace KV50
