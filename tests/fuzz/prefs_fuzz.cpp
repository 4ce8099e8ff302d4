// Opens arbitrary bytes as the preferences file: a file that is not a sound database, or that refuses
// the first write, is set aside and the rows that can still be read are carried over. Whatever was
// carried over must read, take a commit, and open again without being set aside a second time, the
// salvage's own file gone, with what a commit stored still there; every stored player name reads back
// bounded as the game bounds it, a prefix of what is stored, and as the game reads it, valid text.

#include "core/file_table.h"
#include "core/prefs_db.h"
#include "core/settings.h"
#include "core/text_conversion.h"
#include "game/flow/frontend/player_name.h"
#include "support/temp_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace KV50;

namespace
{

// As the game reads a name back: valid UTF-8 (through UTF-16 and back the same bytes, where a broken
// sequence would come back as U+FFFD and the byte-order mark, U+FFFE and U+FFFF not at all) of 1 to
// kMaxPlayerNameLength characters, none a control or a non-character.
bool IsValidName(const str& name)
{
    const TWideString wide = ToWide(name);
    const str again = FromWide(wide.Get(), wide.Length());
    if (name.IsEmpty() || name.Length() > kMaxPlayerNameLength || again.ByteLength() != name.ByteLength() ||
        std::memcmp(again.CStr(), name.CStr(), size_t(name.ByteLength())) != 0)
        return false;
    for (int i = 0; i < name.Length(); ++i)
    {
        const uint32_t c = name.CharAt(i);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // In the process's run folder: what a crash leaves, the next run removes.
    static Test::TTempFolder fuzz;
    if (size > (1u << 20)) return 0;

    const std::string user = fuzz.Path("user");
    std::error_code ignored;
    std::filesystem::remove_all(user, ignored);
    std::filesystem::create_directories(user, ignored);
    FILE* out = std::fopen((user + "/prefsdb.dat").c_str(), "wb");
    if (!out) return 0;
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);

    ClearFileTable();
    SetFileFolders(str(user.c_str()), "", "");
    SetSetting("encryptionkey", "Secret123abc");
    SetSetting("installkey", "/opt/Kelvane");
    bool stored = false;
    {
        TPrefsDB db(true);
        const int current = db.GetCurrentUser();
        for (int index = -2; index < db.GetUserCount() && index < 16; ++index)
        {
            const str name = db.GetString("name", "", index);
            const str bounded = BoundPlayerName(name);
            if (bounded.ByteLength() > 4 * kMaxPlayerNameLength || bounded.ByteLength() > name.ByteLength() ||
                std::memcmp(bounded.CStr(), name.CStr(), size_t(bounded.ByteLength())) != 0)
                std::abort();
            if (!IsValidName(ReadPlayerName(name))) std::abort();
            (void)db.GetData("save", nullptr, 0, index);
        }
        db.SetString("fuzz", "1", current, true);
        stored = db.SetString("stored", "1", -1, true);
        db.DeleteUser(0);
    }
    {
        TPrefsDB again(false);
        (void)again.GetUserCount();
        if (stored && again.GetString("stored", "", -1) != "1") std::abort();
    }
    if (std::filesystem::exists(user + "/prefsdb.dat.damaged2") ||
        std::filesystem::exists(user + "/prefsdb.dat.salvage"))
        std::abort();

    ClearFileTable();
    SetFileFolders("", "", "");
    ClearSettings();
    return 0;
}
