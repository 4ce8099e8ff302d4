// A local high-score server module as an outside vendor would build one. It records every call with
// its arguments in a text the test reads through "ServerTrace". Built in three forms: complete,
// without "HiscoreServer_CreateLocalServer", and without the two informing exports.

#include <cstdint>
#include <string>

namespace
{

std::string gTrace;

} // namespace

extern "C"
{

    const char* ServerTrace()
    {
        return gTrace.c_str();
    }

    void ClearServerTrace()
    {
        gTrace.clear();
    }

#ifndef KV_SERVER_NO_CREATE
    int32_t HiscoreServer_CreateLocalServer()
    {
        gTrace += "create;";
        return 77;
    }
#endif

    void HiscoreServer_FreeLocalServer(int32_t server)
    {
        gTrace += "free " + std::to_string(server) + ";";
    }

#ifndef KV_SERVER_NO_INFO
    void HiscoreServer_SetServerInfo(int32_t server, const char* gameHandle, const char* key,
                                     const char** modes, int32_t modeCount, const char** medals,
                                     int32_t medalCount)
    {
        gTrace += "info " + std::to_string(server) + " " + gameHandle + " " + key + " [";
        for (int32_t i = 0; i < modeCount; ++i)
            gTrace += std::string(i ? "," : "") + modes[i];
        gTrace += "] [";
        if (!medals) gTrace += "null";
        for (int32_t i = 0; medals && i < medalCount; ++i)
            gTrace += std::string(i ? "," : "") + medals[i];
        gTrace += "];";
    }

    void HiscoreServer_LoadServerDefFile(int32_t server)
    {
        gTrace += "deffile " + std::to_string(server) + ";";
    }
#endif
}
