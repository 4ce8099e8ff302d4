// The high-score service: its enciphered file read back, ranks and the table limit, one score per
// user, medals, removed users, damaged files ignored, saves that fail or stop half-way leaving the last
// good file, the language and server address it reads, and an HTTP client that never connects.

#include "media/services/hiscores.h"

#include "core/cipher.h"
#include "core/file_table.h"
#include "core/settings.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace KV50
{
namespace
{

// The same key goes into the encryptionkey setting and into the test's own cipher, so files built
// by FileFor are readable by the service.
constexpr const char* kKey = "kelvdemoQXKZ";

using Rows = std::vector<std::tuple<std::string, int, int>>;

class HiscoresTest : public testing::Test
{
protected:
    // The hiscore server folder is an empty program folder, and the working folder becomes the
    // tree root so a relative hiscoreserver.txt is read from there; the destructor goes back and
    // empties the settings.
    HiscoresTest()
    {
        tree.UseForFileLayer();
        tree.MakeFolder("assets");
        MountAssetRoots();
        SetSetting("encryptionkey", kKey);
        SetSetting("version", "1.2");
        SetSetting("gamename", "Kelvane");
        // No server module anywhere near.
        SetHiscoreServerFolder(str(tree.MakeFolder("program").c_str()));
        char folder[PATH_MAX];
        if (getcwd(folder, sizeof folder)) mFolder = folder;
        if (chdir(tree.Root().c_str()) != 0) ADD_FAILURE() << "no working folder";
    }
    ~HiscoresTest() override
    {
        if (!mFolder.empty() && chdir(mFolder.c_str()) != 0) ADD_FAILURE() << "working folder lost";
        SetHiscoreServerFolder(str());
        for (const char* key : {"encryptionkey", "version", "gamename"})
            SetSetting(key, "");
    }

    // save false builds a service that must never write the score file; user and game mode are set
    // on every instance opened.
    std::unique_ptr<TQwHiscores> Open(const char* user = "ann", const char* mode = "cp_storymode",
                                      bool save = true)
    {
        auto scores = std::make_unique<TQwHiscores>(save);
        scores->SetSessionValue(TQwHiscores::kUser, user);
        scores->SetSessionValue(TQwHiscores::kGameMode, mode);
        return scores;
    }
    // Rows come out in table order as name, score, rank; a missing table gives no rows.
    static Rows Table(const TQwHiscores& scores, const char* mode = "cp_storymode")
    {
        Rows rows;
        if (const THiscoreTable* table = scores.FindScoreTable(mode))
            for (const THiscoreEntry& entry : table->entries)
                rows.emplace_back(entry.name.CStr(), entry.score, entry.rank);
        return rows;
    }
    // The file bytes for a text: body and checksum trailer as the service writes them.
    static std::string FileFor(const std::string& text, bool withZero = true)
    {
        TCipher cipher{str(kKey)};
        std::vector<uint8_t> body =
            cipher.EncryptBytes(text.c_str(), int(text.size()) + (withZero ? 1 : 0), false);
        const uint32_t sum = XorFold32(body.data(), body.size());
        const uint8_t sumBytes[4] = {uint8_t(sum), uint8_t(sum >> 8), uint8_t(sum >> 16), uint8_t(sum >> 24)};
        const std::vector<uint8_t> trailer = cipher.EncryptBytes(sumBytes, 4, false);
        body.insert(body.end(), trailer.begin(), trailer.end());
        return std::string(body.begin(), body.end());
    }

    KV50::Test::TTempTree tree;
    KV50::Test::TLogCapture log{tree};
    std::string mFolder;
};

TEST_F(HiscoresTest, ScoresMedalsAndUsersComeBackThroughTheEncipheredFile)
{
    const std::string text =
        "<?xml version=\"1.0\"?>\n<user player=\"ann\" name=\"Ann &amp; Co\" pass=\"x\" />\n";
    // The file holds only a user record; its escaped &amp; must come back as a plain &.
    tree.Write("user/hiscore.dat", FileFor(text));
    {
        auto scores = Open();
        scores->LogScore(900, false, "level=3");
        scores->LogMedal("explorer", 0, "found all");
        scores->SetSessionValue(TQwHiscores::kGameMode, "cp_arcade");
        scores->LogScore(40, false, "");
    }
    const std::string file = tree.Read("user/hiscore.dat");
    ASSERT_GT(file.size(), 8u);
    TCipher cipher{str(kKey)};
    const std::vector<uint8_t> body = cipher.DecryptBytes(file.data(), int(file.size()) - 8, false);
    const std::string plain(body.begin(), body.end());
    EXPECT_EQ(plain.rfind("<?xml version=\"1.0\"?>\n", 0), 0u);
    EXPECT_EQ(plain.back(), '\0');
    EXPECT_NE(plain.find("<medals user=\"ann\">"), std::string::npos);
    const std::vector<uint8_t> check = cipher.DecryptBytes(file.data() + file.size() - 8, 8, false);
    ASSERT_EQ(check.size(), 4u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    // The trailer's sum matches XorFold32 of the enciphered body, not of the plain text.
    EXPECT_EQ(XorFold32(check.data(), 4), XorFold32(bytes, file.size() - 8));

    auto again = Open();
    EXPECT_EQ(Table(*again), (Rows{{"ann", 900, 1}}));
    EXPECT_EQ(Table(*again, "cp_arcade"), (Rows{{"ann", 40, 1}}));
    const THiscoreEntry& entry = again->FindScoreTable("cp_storymode")->entries[0];
    EXPECT_EQ(entry.gameData, str("level=3"));
    EXPECT_EQ(entry.version, str("1.2"));
    // A logged score gets a 32-byte guid, the version setting and submitted false.
    EXPECT_EQ(entry.guid.ByteLength(), 32);
    EXPECT_FALSE(entry.submitted);
    EXPECT_EQ(again->NumEarnedMedals(), 1);
    ASSERT_EQ(again->GetData()->users.count(str("ann")), 1u);
    EXPECT_EQ(again->GetData()->users.at(str("ann")).name, str("Ann & Co"));

    // Without saving nothing reaches the file.
    auto readOnly = Open("bob", "cp_storymode", false);
    readOnly->LogScore(5000, false, "");
    // A service opened with save false leaves the file byte for byte as it was.
    EXPECT_EQ(tree.Read("user/hiscore.dat"), file);
}

TEST_F(HiscoresTest, EqualScoresShareARankAndOneScorePerUserKeepsTheBest)
{
    auto scores = Open();
    const struct
    {
        const char* user;
        int score;
        bool onePerUser;
    } steps[] = {{"ann", 800, false}, {"bob", 900, false}, {"cat", 800, false},
                 {"dan", 700, false}, {"cat", 750, true},  {"dan", 850, true}};
    std::vector<Rows> after;
    for (const auto& step : steps)
    {
        scores->SetSessionValue(TQwHiscores::kUser, step.user);
        scores->LogScore(step.score, step.onePerUser, "");
        after.push_back(Table(*scores));
    }
    // Equal scores share a rank and the next rank skips: 900 is 1, both 800s are 2, 700 is 4.
    EXPECT_EQ(after[3], (Rows{{"bob", 900, 1}, {"ann", 800, 2}, {"cat", 800, 2}, {"dan", 700, 4}}));
    // cat's 750 with one score per user is below its 800, so nothing changes.
    EXPECT_EQ(after[4], after[3]);
    // dan's 850 replaces the 700 and ranks second, pushing both 800s to 3.
    EXPECT_EQ(after[5], (Rows{{"bob", 900, 1}, {"dan", 850, 2}, {"ann", 800, 3}, {"cat", 800, 3}}));

    // A replaced score keeps its guid.
    const str guid = scores->FindScoreTable("cp_storymode")->entries[1].guid;
    // The user is still dan, so entry 1, dan's 850, becomes 880 in place with its guid kept.
    scores->LogScore(880, true, "");
    EXPECT_EQ(scores->FindScoreTable("cp_storymode")->entries[1].guid, guid);
    EXPECT_EQ(scores->FindScoreTable("cp_storymode")->entries[1].score, 880);
}

TEST_F(HiscoresTest, ATableHoldsFiveHundredScoresAndTheLowestFallsOff)
{
    {
        auto scores = Open();
        for (int i = 0; i < 500; ++i)
            scores->LogScore(1000 + i, false, "");
        // Scores 1000 to 1499 fill the table; 999 is below all of them and is not kept.
        scores->LogScore(999, false, "");
        Rows rows = Table(*scores);
        ASSERT_EQ(rows.size(), 500u);
        EXPECT_EQ(std::get<1>(rows.back()), 1000);
        scores->LogScore(2000, false, "");
        rows = Table(*scores);
        ASSERT_EQ(rows.size(), 500u);
        EXPECT_EQ(rows.front(), std::make_tuple(std::string("ann"), 2000, 1));
        // 2000 enters at rank 1 and the lowest, 1000, falls off, leaving 1001 at rank 500.
        EXPECT_EQ(std::get<1>(rows.back()), 1001);
        EXPECT_EQ(std::get<2>(rows.back()), 500);
    }
    EXPECT_EQ(Table(*Open()).size(), 500u);

    // A file with more rows than a table holds gives the first 500.
    std::string text = "<?xml version=\"1.0\"?>\n<score name=\"cp_storymode\">";
    for (int i = 0; i < 600; ++i)
        text += "<row rank=\"" + std::to_string(i + 1) + "\" score=\"" + std::to_string(9000 - i) +
                "\" name=\"x\" />";
    text += "</score>";
    tree.Write("user/hiscore.dat", FileFor(text));
    const Rows rows = Table(*Open());
    ASSERT_EQ(rows.size(), 500u);
    // Rows score 9000 down to 8401; the first 500 are kept, ending at 9000 - 499 = 8501.
    EXPECT_EQ(std::get<1>(rows.back()), 8501);
}

TEST_F(HiscoresTest, MedalsAreKeptOncePerNameAndForFlagOneOncePerGameMode)
{
    auto scores = Open();
    scores->LogMedal("gold", 0, "a");
    scores->LogMedal("gold", 0, "b");
    scores->LogMedal("gold", 1, "c");
    scores->LogMedal("gold", 1, "d");
    scores->LogMedal("silver", 2, "e");
    scores->LogMedal("silver", 2, "f");
    scores->SetSessionValue(TQwHiscores::kGameMode, "cp_arcade");
    scores->LogMedal("gold", 1, "g");
    scores->LogMedal("gold", 0, "h");
    // Kept: gold 0 a, gold 1 c, one silver, gold 1 g in the second mode; b repeats a name with
    // flag 0, d a flag-1 medal in the same mode, and h a gold medal already held with flag 0.
    EXPECT_EQ(scores->NumEarnedMedals(), 4);
    EXPECT_EQ(scores->NumMedalsToSubmit(), 4);

    str name, mode, data;
    int type = -1;
    ASSERT_TRUE(scores->GetMedalInfo(3, &name, &type, &mode, &data));
    EXPECT_EQ(std::string(name.CStr()) + "/" + std::to_string(type) + "/" + mode.CStr() + "/" + data.CStr(),
              "gold/1/cp_arcade/g");
    ASSERT_TRUE(scores->GetMedalInfo(0, nullptr, &type, nullptr, nullptr));
    EXPECT_EQ(type, 0);
    EXPECT_FALSE(scores->GetMedalInfo(-1, &name, nullptr, nullptr, nullptr));
    // Indices below 0 or at the count return false; null pointers skip their outputs.
    EXPECT_FALSE(scores->GetMedalInfo(4, &name, nullptr, nullptr, nullptr));

    scores->SetSessionValue(TQwHiscores::kUser, "bob");
    // Medals belong to the session user, so bob has none.
    EXPECT_EQ(scores->NumEarnedMedals(), 0);
    EXPECT_FALSE(scores->GetMedalInfo(0, &name, nullptr, nullptr, nullptr));
}

TEST_F(HiscoresTest, DeletingAUserRemovesItsScoresAndMedalsAndRanksAgain)
{
    auto scores = Open();
    for (const auto& [user, score] :
         std::vector<std::pair<const char*, int>>{{"ann", 900}, {"bob", 800}, {"ann", 800}})
    {
        scores->SetSessionValue(TQwHiscores::kUser, user);
        scores->LogScore(score, false, "");
    }
    scores->SetSessionValue(TQwHiscores::kGameMode, "cp_arcade");
    scores->SetSessionValue(TQwHiscores::kUser, "ann");
    scores->LogScore(10, false, "");
    scores->LogMedal("gold", 0, "");
    scores->DeleteUser("ann");
    // Deleting ann drops both of ann's rows, and bob moves up to rank 1.
    EXPECT_EQ(Table(*scores), (Rows{{"bob", 800, 1}}));
    EXPECT_EQ(Table(*scores, "cp_arcade"), Rows{});
    // The emptied table itself stays.
    EXPECT_NE(scores->FindScoreTable("cp_arcade"), nullptr);
    EXPECT_EQ(scores->NumEarnedMedals(), 0);
    // A fresh service reads the deletion back from the file.
    EXPECT_EQ(Table(*Open()), (Rows{{"bob", 800, 1}}));
}

TEST_F(HiscoresTest, DamagedOrShortFilesAreIgnored)
{
    const std::string good = FileFor("<?xml version=\"1.0\"?>\n<score name=\"cp_storymode\"><row rank=\"1\" "
                                     "score=\"5\" name=\"ann\" /></score>");
    std::string trailer = good;
    // size - 3 falls within the final 8 bytes, so only the trailer changes and the checksum no
    // longer matches.
    trailer[trailer.size() - 3] ^= 0x40;
    TCipher cipher{str(kKey)};
    const std::vector<uint8_t> empty = cipher.EncryptBytes("", 0, false);
    const struct
    {
        const char* name;
        std::string file;
        const char* line;
        size_t rows;
    } cases[] = {
        {"changed trailer", trailer, "HiScores: Checksum did not match! Ignoring saved score data.\n", 0},
        {"trailer of no bytes", good.substr(0, good.size() - 8) + std::string(empty.begin(), empty.end()),
         "HiScores: Checksum did not match! Ignoring saved score data.\n", 0},
        {"eight bytes", good.substr(0, 8), nullptr, 0},
        {"body that is no XML", FileFor("<score name=\"x\"><row"),
         "HiScores: Saved score data is damaged. Ignoring it.", 0},
        {"body without its zero byte",
         FileFor("<score name=\"cp_storymode\"><row score=\"5\" /></score>", false), nullptr, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        tree.Write("user/hiscore.dat", c.file);
        log.Clear();
        // Opening alone reads the file; no score is logged, so nothing should be written.
        auto scores = Open();
        EXPECT_EQ(Table(*scores).size(), c.rows);
        const std::vector<std::string> lines = log.Messages();
        if (c.line)
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
        else
            EXPECT_TRUE(lines.empty());
        // Reading alone never writes.
        EXPECT_EQ(tree.Read("user/hiscore.dat"), c.file);
    }
}

TEST_F(HiscoresTest, ASaveThatFailsOrStopsHalfWayLeavesTheLastGoodFile)
{
    Open()->LogScore(700, false, "");
    const std::string saved = tree.Read("user/hiscore.dat");
    auto temporaries = [this]
    {
        std::vector<std::string> names;
        for (const std::string& name : tree.List("user"))
            if (name.find(".tmp") != std::string::npos) names.push_back(name);
        return names;
    };

    // The disk fills up during the write, in a forked process.
    auto fillDisk = [this]
    {
        // The child process ignores SIGXFSZ, so a write past the 64-byte size limit fails with an
        // error instead of killing the process, and the 500-byte game data makes the save exceed
        // it.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        Open()->LogScore(900, false, std::string(500, 'x').c_str());
        _exit(0);
    };
    EXPECT_EXIT(fillDisk(), testing::ExitedWithCode(0), "");
    // The parent sees the file saved before and no temporary left behind by the failed write.
    EXPECT_EQ(tree.Read("user/hiscore.dat"), saved);
    EXPECT_TRUE(temporaries().empty());

    // A file that cannot be replaced (a folder stands in its place): the failure is logged.
    tree.Remove("user/hiscore.dat");
    // A folder now stands at the file's path, so the new file cannot be put in place.
    tree.Write("user/hiscore.dat/inside", "x");
    log.Clear();
    Open()->LogScore(800, false, "");
    EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                  "HiScores: the scores could not be saved; the last saved scores stay"});
    EXPECT_TRUE(temporaries().empty());
    tree.Remove("user/hiscore.dat");
    tree.Write("user/hiscore.dat", saved);

    // What a crash left half-written beside the file is never read, and no save writes into it.
    tree.Write("user/hiscore.dat.tmp", saved.substr(0, 20));
    auto scores = Open();
    EXPECT_EQ(Table(*scores), (Rows{{"ann", 700, 1}}));
    scores->LogScore(600, false, "");
    EXPECT_EQ(tree.Read("user/hiscore.dat.tmp"), saved.substr(0, 20));
    EXPECT_EQ(temporaries(), std::vector<std::string>{"hiscore.dat.tmp"});
    EXPECT_EQ(Table(*Open()).size(), 2u);
}

TEST_F(HiscoresTest, AScoreFileLargerThanAnyTableIsRefusedUnread)
{
    // The size alone decides: a sparse file just past the limit stands for one of a gigabyte.
    tree.Write("user/hiscore.dat", FileFor("<score name=\"cp_storymode\"><row score=\"5\" /></score>"));
    // A file of kMaxScoreFileBytes + 1 bytes is refused by its size, with both numbers in the
    // logged message, and yields no rows.
    ASSERT_EQ(truncate(tree.Path("user/hiscore.dat").c_str(), off_t(kMaxScoreFileBytes) + 1), 0);
    log.Clear();
    EXPECT_TRUE(Table(*Open()).empty());
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"HiScores: user:hiscore.dat holds 4194305 bytes, more than a "
                                       "score file may (4194304); ignoring it"});
}

TEST_F(HiscoresTest, SettingsFixTheLanguageAndTheServerAddressIsTheFirstLine)
{
    tree.Write("assets/settings.xml",
               "<settings><hiscorelanguage>de</hiscorelanguage>"
               "<hiscoredefaulterror>Keine Verbindung</hiscoredefaulterror></settings>");
    tree.Write("hiscoreserver.txt", "http://scores.example/\nsecond line\n");
    MountAssetRoots();
    auto scores = Open();
    scores->SetSessionValue(TQwHiscores::kLanguage, "fr");
    // The language from settings.xml fixes it, so the session's fr is ignored.
    EXPECT_EQ(scores->GetData()->language, str("de"));
    EXPECT_TRUE(scores->GetData()->languageFixed);
    EXPECT_EQ(scores->GetData()->defaultErrorText, str("Keine Verbindung"));
    // The server address is the file's whole first line, newline included; the game handle comes
    // from the gamename setting.
    EXPECT_EQ(scores->GetData()->serverAddress, str("http://scores.example/\n"));
    EXPECT_EQ(scores->GetData()->gameHandle, str("Kelvane"));

    tree.Remove("assets/settings.xml");
    MountAssetRoots();
    auto loose = Open();
    // Without the settings file the language starts as en and the session can change it.
    EXPECT_EQ(loose->GetData()->language, str("en"));
    loose->SetSessionValue(TQwHiscores::kLanguage, "fr");
    EXPECT_EQ(loose->GetData()->language, str("fr"));
}

TEST_F(HiscoresTest, WithoutAKeyTheErrorIsLoggedAndScoresStillComeBack)
{
    SetSetting("encryptionkey", "");
    log.Clear();
    // An empty key logs the error at construction; scores still save and come back.
    Open()->LogScore(10, false, "");
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"ERROR: No encryption key set before TQwHiscores construction!"});
    EXPECT_EQ(Table(*Open()), (Rows{{"ann", 10, 1}}));
}

TEST_F(HiscoresTest, TheHttpClientNeverConnectsToTheServerAddress)
{
    // A non-blocking listener on a loopback port the system picks, since the port is left 0 before
    // bind.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    tree.Write("hiscoreserver.txt",
               "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/scores\n");

    {
        auto scores = Open();
        EXPECT_NE(scores->GetData()->http, nullptr);
        scores->LogScore(100, true, "");
        scores->LogMedal("gold", 0, "");
        scores->DeleteUser("ann");
        // After Release the data is gone and a later LogScore does nothing visible.
        scores->Release();
        EXPECT_EQ(scores->GetData(), nullptr);
        scores->LogScore(5, false, "");
    }
    // accept failing with EAGAIN or EWOULDBLOCK means no connection ever reached the listener.
    EXPECT_EQ(accept(listener, nullptr, nullptr), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
    close(listener);
}

} // namespace
} // namespace KV50
