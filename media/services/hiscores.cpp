/*
 * Keeps the game's score tables, medal lists and user records in memory, and round-trips them
 * through one enciphered, checksummed file. Construction reads the settings, runs Load, informs
 * the local server and reads the two optional text files. LogScore and DeleteUser end in Save, and
 * so does LogMedal when it adds a medal; Save rewrites the whole file. Load parses into a
 * TSavedScores and moves it into THiscoreData only when every step has succeeded, so a bad file
 * leaves the tables empty rather than half filled. Each public operation checks mData first, since
 * Release may have dropped it.
 */
#include "media/services/hiscores.h"

#include "core/cipher.h"
#include "core/file.h"
#include "core/log.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/xml_document.h"
#include "media/services/simple_http.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace KV50
{

namespace
{

constexpr const char* kScoreFile = "user:hiscore.dat";
constexpr const char* kServerAddressFile = "hiscoreserver.txt";
// The enciphered checksum: Save refuses to write unless the four checksum bytes encipher to
// exactly this many bytes.
constexpr size_t kTrailerSize = 8;
// At most 511 characters of the address file's first line, its line break included.
constexpr int kAddressLineSize = 512;

// A missing attribute reads as empty text, so a record with gaps still loads.
str Attribute(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return str(value ? value : "");
}

// A missing or non-numeric attribute reads as 0; for "submit" that means not submitted.
int32_t IntAttribute(const TiXmlElement* element, const char* name)
{
    int value = 0;
    return element->QueryIntAttribute(name, &value) == TIXML_SUCCESS ? value : 0;
}

// Empty optional row attributes are left out; on load, Attribute turns their absence back into
// empty text, so a round trip gives the same entry.
void SetIfNotEmpty(TiXmlElement& element, const char* name, const str& value)
{
    if (!value.IsEmpty()) element.SetAttribute(name, value.CStr());
}

// Each element is printed as a document of its own; the pieces follow each other without a root.
void AppendElement(std::string& text, const TiXmlElement& element)
{
    TiXmlDocument document;
    // InsertEndChild copies the element into the document, so the caller's element is left
    // unchanged.
    document.InsertEndChild(element);
    const str printed = SaveXmlToString(document);
    text.append(printed.CStr(), size_t(printed.ByteLength()));
}

// Competition ranking: equal scores share the rank of the first of them.
void RankEntries(std::vector<THiscoreEntry>& entries)
{
    // Scores 900, 800, 800, 700 get ranks 1, 2, 2, 4.
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].rank =
            i > 0 && entries[i].score == entries[i - 1].score ? entries[i - 1].rank : int32_t(i + 1);
}

const char* MedalTypeText(int typeFlag)
{
    // Flag 0 is "game"; every other flag, 2 or a negative one included, is "type".
    return typeFlag == 0 ? "game" : "type";
}

int MedalTypeNumber(const str& type)
{
    // Any text other than "game" maps to 1, so a damaged type still reads as a type medal.
    return type == str("game") ? 0 : 1;
}

// What a score file holds; applied only when the whole file reads.
struct TSavedScores
{
    std::map<str, THiscoreTable> tables;
    std::map<str, std::vector<THiscoreMedal>> medals;
    std::map<str, THiscoreUser> users;
};

bool ParseScores(const std::vector<uint8_t>& text, TSavedScores& saved)
{
    // The text ends at its zero byte, or at its end when a damaged body has none.
    TiXmlDocument document;
    if (!ParseXmlText(document, std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                      kScoreFile))
        return false;
    for (const TiXmlElement* element = document.FirstChildElement("user"); element;
         element = element->NextSiblingElement("user"))
    {
        THiscoreUser user{Attribute(element, "player"), Attribute(element, "name"),
                          Attribute(element, "pass")};
        // Users are keyed by player, so a later element for the same player replaces an earlier
        // one; tables keyed by mode behave the same way.
        saved.users[user.player] = user;
    }
    for (const TiXmlElement* element = document.FirstChildElement("score"); element;
         element = element->NextSiblingElement("score"))
    {
        // A score element without rows makes no table, so an empty table is never restored.
        if (!element->FirstChildElement("row")) continue;
        THiscoreTable table;
        table.mode = Attribute(element, "name");
        // Rows past kMaxEntries are dropped, and ranks are taken as stored rather than recomputed.
        for (const TiXmlElement* row = element->FirstChildElement("row");
             row && table.entries.size() < THiscoreData::kMaxEntries; row = row->NextSiblingElement("row"))
        {
            THiscoreEntry entry;
            entry.rank = IntAttribute(row, "rank");
            entry.score = IntAttribute(row, "score");
            entry.submitted = IntAttribute(row, "submit") >= 1;
            entry.guid = Attribute(row, "guid");
            entry.name = Attribute(row, "name");
            entry.gameData = Attribute(row, "gameData");
            entry.version = Attribute(row, "version");
            table.entries.push_back(entry);
        }
        saved.tables[table.mode] = table;
    }
    for (const TiXmlElement* element = document.FirstChildElement("medals"); element;
         element = element->NextSiblingElement("medals"))
    {
        const str user = Attribute(element, "user");
        if (user.IsEmpty()) continue;
        std::vector<THiscoreMedal>& list = saved.medals[user];
        // A repeated medals element for the same user replaces that user's earlier list instead of
        // adding to it.
        list.clear();
        for (const TiXmlElement* medal = element->FirstChildElement("medal"); medal;
             medal = medal->NextSiblingElement("medal"))
            list.push_back({Attribute(medal, "medalname"), Attribute(medal, "type"), Attribute(medal, "mode"),
                            Attribute(medal, "gameData"), IntAttribute(medal, "submit") > 0});
    }
    return true;
}

} // namespace

uint32_t XorFold32(const uint8_t* bytes, size_t count)
{
    uint8_t folded[4] = {};
    // Bytes 01 02 03 04 05 fold to 01^05, 02, 03, 04, which reads as 0x04030204.
    for (size_t i = 0; i < count; ++i)
        folded[i % 4] ^= bytes[i];
    return uint32_t(folded[0]) | uint32_t(folded[1]) << 8 | uint32_t(folded[2]) << 16 |
           uint32_t(folded[3]) << 24;
}

// The cipher is made once from the key and serves both Load and Save.
THiscoreData::THiscoreData(const str& key_, bool saveEnabled_)
    : key(key_), http(std::make_unique<TSimpleHttp>()), cipher(std::make_unique<TCipher>(key_)),
      saveEnabled(saveEnabled_)
{
}

THiscoreData::~THiscoreData() = default;

// ---- Life ---------------------------------------------------------------------------------------

TQwHiscores::TQwHiscores(bool saveEnabled)
{
    const str key = GetSetting("encryptionkey");
    // Construction goes on with the empty key after logging it.
    if (key.IsEmpty()) LogLine("ERROR: No encryption key set before TQwHiscores construction!");
    mData = std::make_unique<THiscoreData>(key, saveEnabled);
    mData->gameHandle = GetSetting("qwgamehandle");
    // A game without "qwgamehandle" falls back to its "gamename" setting.
    if (mData->gameHandle.IsEmpty()) mData->gameHandle = GetSetting("gamename");
    mData->version = GetSetting("version");
    Load();
    mData->server.Init(str(), mData->gameHandle, mData->key);
    ReadSettingsXml();
    ReadServerAddress();
}

TQwHiscores::~TQwHiscores()
{
    Release();
}

void TQwHiscores::Release()
{
    // Once the data is gone, every public operation returns early; a second Release, as the
    // destructor makes, resets an empty pointer.
    mData.reset();
}

void TQwHiscores::ReadSettingsXml()
{
    TXmlDocument document;
    // A missing file or a different root element leaves the defaults in place: "en" and no error
    // text.
    if (!document.LoadFile("settings.xml")) return;
    const TiXmlElement* root = document.RootElement();
    if (!root || std::string(root->Value()) != "settings") return;
    if (const TiXmlElement* language = root->FirstChildElement("hiscorelanguage");
        language && language->GetText())
    {
        mData->language = language->GetText();
        // From now on SetSessionValue(kLanguage) no longer changes the language.
        mData->languageFixed = true;
    }
    if (const TiXmlElement* error = root->FirstChildElement("hiscoredefaulterror"); error && error->GetText())
        mData->defaultErrorText = error->GetText();
}

void TQwHiscores::ReadServerAddress()
{
    std::FILE* file = std::fopen(kServerAddressFile, "r");
    if (!file) return;
    char line[kAddressLineSize];
    // An empty or unreadable file leaves serverAddress empty.
    if (std::fgets(line, sizeof line, file)) mData->serverAddress = line;
    std::fclose(file);
}

// ---- The file -----------------------------------------------------------------------------------

void TQwHiscores::Load()
{
    // A write the last run was killed in left its temporary file beside the scores.
    RemoveInterruptedWrites(kScoreFile);
    TFile file;
    if (!file.Open(kScoreFile, kFileRead)) return;
    const int size = file.GetSize();
    // A file no longer than the trailer holds no body and counts as no saved scores.
    if (size <= int(kTrailerSize)) return;
    if (size > kMaxScoreFileBytes)
    {
        LogLine(str::Format("HiScores: %s holds %d bytes, more than a score file may (%d); ignoring it",
                            kScoreFile, size, kMaxScoreFileBytes));
        return;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // A short read leaves the tables empty.
    if (file.Read(bytes.data(), size) != size) return;

    // The checksum covers the enciphered body: it is tested before anything is deciphered.
    const int bodySize = size - int(kTrailerSize);
    // The sum is taken over the enciphered body, the same bytes Save summed.
    const uint32_t sum = XorFold32(bytes.data(), size_t(bodySize));
    const std::vector<uint8_t> check =
        mData->cipher->DecryptBytes(bytes.data() + bodySize, int(kTrailerSize), false);
    // A damaged trailer may decipher to fewer than the four checksum bytes.
    const uint32_t stored = check.size() < 4 ? ~sum
                                             : uint32_t(check[0]) | uint32_t(check[1]) << 8 |
                                                   uint32_t(check[2]) << 16 | uint32_t(check[3]) << 24;
    // With the ~sum fallback, a short deciphered trailer can never match.
    if (stored != sum)
    {
        LogLine("HiScores: Checksum did not match! Ignoring saved score data.\n");
        return;
    }
    const std::vector<uint8_t> text = mData->cipher->DecryptBytes(bytes.data(), bodySize, false);
    // The enciphered copy is released before parsing, so only the deciphered text and the parse
    // tree are held while the tree is built.
    bytes.clear();
    bytes.shrink_to_fit();
    TSavedScores saved;
    if (!ParseScores(text, saved))
    {
        LogLine("HiScores: Saved score data is damaged. Ignoring it.");
        return;
    }
    // The maps are replaced only here, after the checksum and the whole parse have succeeded.
    mData->tables = std::move(saved.tables);
    mData->medals = std::move(saved.medals);
    mData->users = std::move(saved.users);
}

void TQwHiscores::Save()
{
    // With saving off, changes stay in memory only and the file keeps its last content.
    if (!mData->saveEnabled) return;
    // The pieces follow the declaration without a root element: users first, then tables, then
    // medals; ParseScores finds each kind by name among the top-level elements.
    std::string text = "<?xml version=\"1.0\"?>\n";
    for (const auto& [player, user] : mData->users)
    {
        TiXmlElement element("user");
        element.SetAttribute("player", user.player.CStr());
        element.SetAttribute("name", user.name.CStr());
        element.SetAttribute("pass", user.pass.CStr());
        AppendElement(text, element);
    }
    for (const auto& [mode, table] : mData->tables)
    {
        TiXmlElement element("score");
        element.SetAttribute("name", mode.CStr());
        for (const THiscoreEntry& entry : table.entries)
        {
            TiXmlElement row("row");
            row.SetAttribute("rank", entry.rank);
            row.SetAttribute("score", entry.score);
            row.SetAttribute("submit", entry.submitted ? 1 : 0);
            SetIfNotEmpty(row, "guid", entry.guid);
            SetIfNotEmpty(row, "name", entry.name);
            SetIfNotEmpty(row, "gameData", entry.gameData);
            SetIfNotEmpty(row, "version", entry.version);
            element.InsertEndChild(row);
        }
        AppendElement(text, element);
    }
    for (const auto& [user, list] : mData->medals)
    {
        TiXmlElement element("medals");
        element.SetAttribute("user", user.CStr());
        for (const THiscoreMedal& medal : list)
        {
            TiXmlElement child("medal");
            child.SetAttribute("medalname", medal.medalName.CStr());
            child.SetAttribute("type", medal.type.CStr());
            child.SetAttribute("mode", medal.mode.CStr());
            child.SetAttribute("gameData", medal.gameData.CStr());
            child.SetAttribute("submit", medal.submitted ? 1 : 0);
            element.InsertEndChild(child);
        }
        AppendElement(text, element);
    }

    // The +1 enciphers the terminating zero byte too, which marks where Load's deciphered text
    // ends.
    std::vector<uint8_t> bytes = mData->cipher->EncryptBytes(text.c_str(), int(text.size()) + 1, false);
    // As in Load, the sum covers the enciphered body, not the plain text.
    const uint32_t sum = XorFold32(bytes.data(), bytes.size());
    const uint8_t sumBytes[4] = {uint8_t(sum), uint8_t(sum >> 8), uint8_t(sum >> 16), uint8_t(sum >> 24)};
    const std::vector<uint8_t> trailer = mData->cipher->EncryptBytes(sumBytes, 4, false);
    // Nothing is written when enciphering gave no bytes or the trailer is not 8 bytes, since Load
    // could not read such a file back.
    if (bytes.empty() || trailer.size() != kTrailerSize) return;
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    if (bytes.size() > size_t(kMaxScoreFileBytes))
    {
        // The next start would refuse it: the last saved scores stay instead.
        LogLine(str::Format("HiScores: the scores take %zu bytes, more than a score file may (%d); not saved",
                            bytes.size(), kMaxScoreFileBytes));
        return;
    }
    // On failure the previous file stays as it was.
    if (!WriteFileAtomically(kScoreFile, bytes.data(), int(bytes.size())))
        LogLine("HiScores: the scores could not be saved; the last saved scores stay");
}

// ---- Scores and medals --------------------------------------------------------------------------

void TQwHiscores::SetSessionValue(int kind, const str& value)
{
    if (!mData) return;
    switch (kind)
    {
    case kLanguage:
        if (!mData->languageFixed) mData->language = value;
        break;
    case kUser:
        mData->user = value;
        // A new user drops the session of the previous one.
        mData->userSession = str();
        break;
    case kGameMode:
        mData->gameMode = value;
        break;
    default:
        break;
    }
}

void TQwHiscores::LogScore(int32_t score, bool onePerUser, const str& gameData)
{
    if (!mData) return;
    THiscoreEntry entry;
    entry.score = score;
    entry.name = mData->user;
    entry.gameData = gameData;
    entry.version = mData->version;
    // Each logged score gets a fresh guid; a replaced own score takes back the old one further
    // down.
    entry.guid = NewGuidString();

    auto found = mData->tables.find(mData->gameMode);
    if (found == mData->tables.end())
    {
        entry.rank = 1;
        // The first score of a mode makes that mode's table, holding this entry at rank 1.
        mData->tables[mData->gameMode] = THiscoreTable{mData->gameMode, {entry}};
        Save();
        return;
    }
    std::vector<THiscoreEntry>& entries = found->second.entries;
    if (onePerUser)
    {
        auto own = std::find_if(entries.begin(), entries.end(),
                                [&](const THiscoreEntry& e) { return e.name == mData->user; });
        if (own != entries.end())
        {
            // An equal or lower new score leaves the table unchanged, though the file is still
            // saved.
            if (own->score >= score)
            {
                Save();
                return;
            }
            // The replacing entry keeps the old entry's guid.
            entry.guid = own->guid;
            entries.erase(own);
        }
    }
    // After the scores at least as high; the lowest falls off a full table.
    auto place = std::find_if(entries.begin(), entries.end(),
                              [score](const THiscoreEntry& e) { return e.score < score; });
    // Take a full table of 500 whose lowest score is 100: a new 100 finds no lower entry and is
    // dropped, while 150 goes before the first lower score and the last entry falls off.
    if (entries.size() < THiscoreData::kMaxEntries || place != entries.end())
    {
        if (entries.size() >= THiscoreData::kMaxEntries)
        {
            // pop_back invalidates place when it points at the last entry, so the position is kept
            // as an index and rebuilt after the removal.
            const size_t index = size_t(place - entries.begin());
            entries.pop_back();
            place = entries.begin() + ptrdiff_t(index);
        }
        entries.insert(place, entry);
        // Ranks are recomputed over the whole table, since an insertion shifts every entry below
        // it.
        RankEntries(entries);
    }
    Save();
}

void TQwHiscores::LogMedal(const str& medalName, int typeFlag, const str& gameData)
{
    if (!mData) return;
    const str type = MedalTypeText(typeFlag);
    // operator[] creates an empty list for a user without medals.
    std::vector<THiscoreMedal>& list = mData->medals[mData->user];
    for (const THiscoreMedal& medal : list)
    {
        if (medal.medalName != medalName || medal.type != type) continue;
        // A medal with any flag other than 1 is a duplicate on the same name and type alone; with
        // flag 1 the game mode must match as well.
        if (typeFlag != 1 || medal.mode == mData->gameMode) return;
    }
    // A new medal starts as not submitted, so it counts in NumMedalsToSubmit.
    list.push_back({medalName, type, mData->gameMode, gameData, false});
    Save();
}

int TQwHiscores::NumEarnedMedals() const
{
    if (!mData) return 0;
    const auto found = mData->medals.find(mData->user);
    return found == mData->medals.end() ? 0 : int(found->second.size());
}

int TQwHiscores::NumMedalsToSubmit() const
{
    if (!mData) return 0;
    const auto found = mData->medals.find(mData->user);
    if (found == mData->medals.end()) return 0;
    return int(std::count_if(found->second.begin(), found->second.end(),
                             [](const THiscoreMedal& medal) { return !medal.submitted; }));
}

bool TQwHiscores::GetMedalInfo(int index, str* name, int* type, str* mode, str* gameData) const
{
    if (!mData) return false;
    const auto found = mData->medals.find(mData->user);
    // A negative or too-large index, or a user without medals, returns false and leaves every
    // output untouched.
    if (found == mData->medals.end() || index < 0 || size_t(index) >= found->second.size()) return false;
    const THiscoreMedal& medal = found->second[size_t(index)];
    if (name) *name = medal.medalName;
    if (type) *type = MedalTypeNumber(medal.type);
    if (mode) *mode = medal.mode;
    if (gameData) *gameData = medal.gameData;
    return true;
}

void TQwHiscores::DeleteUser(const str& user)
{
    if (!mData) return;
    for (auto& [mode, table] : mData->tables)
    {
        // remove_if keeps the order of the remaining entries, so each table stays sorted by score.
        const auto removed = std::remove_if(table.entries.begin(), table.entries.end(),
                                            [&](const THiscoreEntry& e) { return e.name == user; });
        // Tables without this user keep their ranks unchanged.
        if (removed == table.entries.end()) continue;
        table.entries.erase(removed, table.entries.end());
        RankEntries(table.entries);
    }
    // The user's records in users are kept; only medals and scores go.
    mData->medals.erase(user);
    Save();
}

const THiscoreTable* TQwHiscores::FindScoreTable(const str& mode) const
{
    if (!mData) return nullptr;
    const auto found = mData->tables.find(mode);
    // The pointer stays valid only until the tables change or Release runs.
    return found == mData->tables.end() ? nullptr : &found->second;
}

} // namespace KV50
