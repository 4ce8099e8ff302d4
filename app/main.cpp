// The program: the game on the engine (game/flow/game_entry.h), run by app/program.h. Its command line
// is given by "kelvane --help".

#include "app/program.h"
#include "core/platform/crash_dump.h"
#include "game/flow/game_classes.h"

int main(int argc, char** argv)
{
    // Every class the game makes by name, before anything of the game runs.
    RegisterGameClasses();
    KV50::InstallCrashDumpHandler();
    return KV50::RunProgram(argc, argv);
}
