// game_info as a content maker runs it on a player's user folder: the profiles read with the key the
// game uses, their names as the game shows them, whatever a forged or damaged file stores.

#include "core/prefs_db.h"
#include "core/settings.h"
#include "game/flow/frontend/player_name.h"
#include "game/flow/game_entry.h"
#include "support/hostile_names.h"
#include "support/temp_tree.h"
#include "support/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace KV50
{
namespace
{

TEST(GameInfoTest, PrintsAUserFoldersProfilesWithTheGamesKeyAndNamesAsTheGameShowsThem)
{
    KV50::Test::TTempTree tree;
    tree.UseForFileLayer();
    const auto& names = KV50::Test::HostileNames();
    {
        // As the game stores them: its own key, its installation.
        ApplyGameSettings();
        SetSetting("installkey", "/opt/Kelvane");
        TPrefsDB prefs(true);
        for (size_t user = 0; user < names.size(); ++user)
            ASSERT_TRUE(prefs.SetString("name", names[user].stored.c_str(), int(user), true));
    }
    ClearSettings();

    const KV50::Test::TToolRun run = KV50::Test::RunTool(
        tree.Root(), {KV_GAME_INFO, "--prefs=" + tree.Path("user"), KV_TEST_DATA_DIR "/../.."});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(std::to_string(names.size()) + " profiles"), std::string::npos) << run.out;
    for (const KV50::Test::THostileName& name : names)
        EXPECT_NE(run.out.find("\"" + std::string(ReadPlayerName(name.stored.c_str()).CStr()) + "\""),
                  std::string::npos)
            << name.what << "\n"
            << run.out;
    // Nothing a terminal would take for a command: no control character but the line ends.
    EXPECT_TRUE(std::none_of(run.out.begin(), run.out.end(),
                             [](char c)
                             {
                                 const auto byte = static_cast<unsigned char>(c);
                                 return (byte < 0x20 && byte != '\n') || byte == 0x7F;
                             }))
        << run.out;
}

} // namespace
} // namespace KV50
