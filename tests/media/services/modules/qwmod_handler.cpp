// A game-state handler module as an outside vendor would build one against the handler header. It
// appends every message it gets to the file the message "moduletrace" names, consumes "swallow",
// reports "modulename" as "trace", asks to jump to the menu, and notes DestroyHandler in the file.
// Built in three forms: complete, without DestroyHandler, and with a CreateHandler that makes nothing.

#include "media/services/game_state_handler.h"

#include <cstdio>
#include <string>

namespace
{

class TTraceHandler : public KV50::TGameStateHandler
{
public:
    bool HandleMessage(const char* name, const char* value) override
    {
        const std::string key = name;
        if (key == "moduletrace") mTrace = value;
        Append(key + "=" + value);
        return key == "swallow";
    }
    const char* GetValue(const char* name, const char* current) override
    {
        return std::string(name) == "modulename" ? "trace" : current;
    }
    bool QueryJumpToMenu() override { return true; }

    void Append(const std::string& line) const
    {
        if (mTrace.empty()) return;
        if (std::FILE* file = std::fopen(mTrace.c_str(), "a"))
        {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
    }

private:
    std::string mTrace;
};

} // namespace

extern "C" KV50::TGameStateHandler* CreateHandler()
{
#ifdef KV_QWMOD_NULL_HANDLER
    return nullptr;
#else
    return new TTraceHandler();
#endif
}

#ifndef KV_QWMOD_CREATE_ONLY
extern "C" void DestroyHandler(KV50::TGameStateHandler* handler)
{
    static_cast<TTraceHandler*>(handler)->Append("DestroyHandler");
    delete handler;
}
#endif
