// Prints for content makers what the game session reads from a program folder, and the player
// profiles of a preferences database:
//   game_info [--prefs=<user data folder>] [--key=<encryption key>] [--install=<install key>] <program
//   folder>
// The session part: the constants of "scripts/levels/game.lua" (profile version, remark delay,
// default volumes, pre-menu video, goal colours, fonts to preload and whether each loads) and the
// developer switches of "assets/settings.xml" (cheat mode, language). A broken game.lua or settings
// file is reported on stderr and read as the game reads it. With --prefs the profiles of
// "<folder>/prefsdb.dat" follow, read from a copy (the file is never changed): the encryption key is
// --key, else the one the game uses (the settings file's "encryptionkey", else its own); the
// installation is --install, else the one the game used last. Names print as the game reads them, so a
// stored control character never reaches the terminal. Exit code 1 when the profiles cannot be read.

#include "core/cipher.h"
#include "core/command_syntax.h"
#include "core/file_table.h"
#include "core/log.h"
#include "core/prefs_db.h"
#include "core/settings.h"
#include "game/flow/frontend/player_name.h"
#include "game/flow/game_classes.h"
#include "game/flow/game_entry.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/qw_visual_factory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

// A fresh temporary folder, removed with its contents at the end.
struct TScratch
{
    TScratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "game_info_XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TScratch()
    {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string Path(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

TCommandSyntax Syntax()
{
    TCommandSyntax syntax;
    syntax.program = "game_info";
    syntax.forms = {"<program folder>"};
    syntax.description =
        "Prints what the game session reads from the program folder: the constants of\n"
        "scripts/levels/game.lua and the switches of assets/settings.xml; with --prefs also the player\n"
        "profiles of that folder's prefsdb.dat, read from a copy.";
    syntax.options = {
        {"--prefs", TOptionValue::kSeparate, "FOLDER", "the user data folder whose profiles are printed"},
        {"--key", TOptionValue::kSeparate, "KEY",
         "the preferences' encryption key (the one the game uses unless given)"},
        {"--install", TOptionValue::kSeparate, "KEY",
         "the installation key (the one used last unless given)"},
    };
    syntax.minArguments = 1;
    syntax.maxArguments = 1;
    return syntax;
}

void PrintSession()
{
    GGameSession& session = *new GGameSession();
    session.Init();
    std::printf("scripts/levels/game.lua\n");
    std::printf("  profile version      %d\n", session.GetProfileVersion());
    std::printf("  remark delay         %d ms\n", session.GetRemarkDelay());
    std::printf("  default volumes      effects %d (DefMusicVolume), music %d (DefSoundVolume)\n",
                session.GetDefaultSoundLevel(), session.GetDefaultMusicLevel());
    if (session.GetPreMenuVideoName().IsEmpty())
        std::printf("  pre-menu video       none\n");
    else
        std::printf("  pre-menu video       %s, skippable after %d ms\n",
                    session.GetPreMenuVideoName().CStr(), session.GetPreMenuVideoMinTime());
    std::printf("  goal colours        ");
    for (const str& colour : session.GetGoalColors())
        std::printf(" %s", colour.CStr());
    std::printf(session.GetGoalColors().empty() ? " none\n" : "\n");
    std::printf("  fonts               ");
    for (const auto& [name, loaded] : session.GetPreloadFonts())
        std::printf(" %s (%s)", name.CStr(), loaded ? "loads" : "DOES NOT LOAD");
    std::printf(session.GetPreloadFonts().empty() ? " none\n" : "\n");
    std::printf("assets/settings.xml\n");
    std::printf("  cheat mode           %s\n", session.IsCheatMode() ? "on" : "off");
    std::printf("  language             %s (index %d)\n", session.GetLanguage().CStr(),
                session.GetLanguageIndex());
}

// The installation the game used last: the stored key deciphered.
str LastInstall(const std::string& path, const str& encryptionKey)
{
    TPrefsStorage storage(false);
    storage.Open(path);
    const TPrefsStorage::TBytes* stored = storage.GetLastKey();
    if (!stored || stored->empty()) return str();
    const char* bytes = reinterpret_cast<const char*>(stored->data());
    TCipher cipher(encryptionKey);
    return cipher.DecryptString(str::FromChars(bytes, int(strnlen(bytes, stored->size()))));
}

int PrintProfiles(const std::string& prefsFolder, str key, str install)
{
    namespace fs = std::filesystem;
    const fs::path source = fs::path(prefsFolder) / "prefsdb.dat";
    if (!fs::is_regular_file(source))
    {
        std::fprintf(stderr, "game_info: no preferences database at %s\n", source.c_str());
        return 1;
    }
    if (key.IsEmpty()) key = GetSetting("encryptionkey");
    if (key.IsEmpty())
    {
        std::fprintf(stderr, "game_info: the settings give no \"encryptionkey\"; pass --key\n");
        return 1;
    }
    TScratch copy;
    std::error_code error;
    fs::copy_file(source, copy.Path("prefsdb.dat"), error);
    if (error)
    {
        std::fprintf(stderr, "game_info: cannot copy %s: %s\n", source.c_str(), error.message().c_str());
        return 1;
    }
    if (install.IsEmpty()) install = LastInstall(copy.Path("prefsdb.dat"), key);
    SetSetting("encryptionkey", key);
    SetSetting("installkey", install);
    SetFileFolders(copy.path.c_str(), "", "");
    // Not automatic: nothing is committed, not even to the copy.
    TPrefsDB prefs(false);
    const int count = prefs.GetUserCount();
    std::printf("%s (installation \"%s\")\n", source.c_str(), install.CStr());
    std::printf("  full screen %s, letterbox %s, %d profile%s, current %d\n",
                prefs.GetString("fullscreen", "-", -1).CStr(), prefs.GetString("letterbox", "-", -1).CStr(),
                count, count == 1 ? "" : "s", prefs.GetCurrentUser());
    // Values as stored ("-" when absent).
    auto value = [&](const char* name, int user) { return prefs.GetString(name, "-", user); };
    for (int i = 0; i < count; ++i)
    {
        const int savedLength = prefs.GetData("saved_data", nullptr, 0, i);
        std::printf(
            "  %d%s \"%s\"  effects %s, music %s, muted %s, tips %s, level %s, saved game %d bytes (version "
            "%s), hidden-object mode %s\n",
            i, i == prefs.GetCurrentUser() ? " *" : "", ReadPlayerName(prefs.GetString("name", "", i)).CStr(),
            value("soundlevel", i).CStr(), value("musiclevel", i).CStr(), value("soundoff", i).CStr(),
            value("tips", i).CStr(), value("cur_level_num", i).CStr(), std::max(savedLength, 0),
            value("saved_version", i).CStr(), value("enableOhMode", i).CStr());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    RegisterGameClasses();
    const TCommandArguments line = ReadCommandLine(argc, argv, Syntax());
    const std::string prefsFolder = line.Value("--prefs");
    const str key = line.Value("--key").c_str();
    const str install = line.Value("--install").c_str();
    const std::vector<std::string>& plain = line.arguments;

    SetAssetScanRoot(plain[0].c_str());
    SetFileFolders("", "", "");
    MountAssetRoots();
    LoadSettingsFile(("::" + plain[0] + "/assets/settings.xml").c_str());
    // As the game starts: its own settings over the file's, the preferences key where none is given.
    ApplyGameSettings();
    SetSetting("nojit", "1");
    // What the session logs (a broken script, an unreadable file) is told on stderr afterwards.
    TScratch logFolder;
    SetLogPath(logFolder.path.c_str());
    GQWVFactory::Instance().SetBasePath("xml/");
    GQWVFactory::Instance().SetStripExtensions(true);

    PrintSession();
    SetLogPath(nullptr);
    std::ifstream log(logFolder.Path("logfile.txt"));
    for (std::string line; std::getline(log, line);)
    {
        // Without the time stamp in front.
        const size_t stamp = line.find(": ");
        std::fprintf(stderr, "game_info: %s\n",
                     line.substr(stamp == std::string::npos ? 0 : stamp + 2).c_str());
    }

    const int status = prefsFolder.empty() ? 0 : PrintProfiles(prefsFolder, key, install);
    GLogicalMediator::DestroyInstance();
    return status;
}
