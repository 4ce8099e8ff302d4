#pragma once

// The game's local high scores and medals. Per game mode a table of at most 500 scores, highest first
// with competition ranks; per player a list of earned medals; and user records. All of it lives in one
// enciphered file, "user:hiscore.dat": the XML text with its zero byte enciphered, then the 8
// enciphered bytes of its checksum. The file is read whole at construction (a damaged one is ignored;
// one larger than kMaxScoreFileBytes is refused unread and its checksum is tested before anything is
// deciphered) and written again after every change, through a temporary file renamed over it, so an
// interrupted save leaves the last good file. At construction the service offers its settings to an optional
// local server module. Main thread only.

#include "core/str.h"
#include "media/services/hiscore_server.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace KV50
{

// The largest score file read or written: far more than tables of 500 scores, their players and
// medals take.
inline constexpr int kMaxScoreFileBytes = 4 << 20;

class TCipher;
class TSimpleHttp;

struct THiscoreEntry
{
    int32_t rank = 0;
    int32_t score = 0;
    str name;
    str gameData;
    str version;
    bool logged = true;
    bool submitted = false;
    // 32 lower-case hex digits.
    str guid;
};

struct THiscoreTable
{
    str mode;
    // Highest score first.
    std::vector<THiscoreEntry> entries;
};

struct THiscoreMedal
{
    str medalName;
    // "game" or "type".
    str type;
    // The game mode it was earned in.
    str mode;
    str gameData;
    bool submitted = false;
};

struct THiscoreUser
{
    str player;
    str name;
    str pass;
};

// The checksum of the file body: byte i goes into byte i mod 4, read as a little-endian word.
uint32_t XorFold32(const uint8_t* bytes, size_t count);

// Everything the service keeps; the service's one field.
class THiscoreData
{
public:
    // A table holds at most this many scores.
    static constexpr size_t kMaxEntries = 500;

    THiscoreData(const str& key, bool saveEnabled);
    // Ends the local server (the module is unloaded with it).
    ~THiscoreData();
    THiscoreData(const THiscoreData&) = delete;
    THiscoreData& operator=(const THiscoreData&) = delete;

    str gameHandle;
    str key;
    str language = "en";
    str version;
    str user;
    str gameMode;
    std::unique_ptr<TSimpleHttp> http;
    // The address of an online score service (nothing uses it): the first line of
    // "hiscoreserver.txt" when that file exists.
    str serverAddress;
    // Emptied whenever the user changes.
    str userSession;
    std::map<str, THiscoreTable> tables;
    std::map<str, std::vector<THiscoreMedal>> medals;
    std::map<str, THiscoreUser> users;
    bool languageFixed = false;
    str defaultErrorText;
    std::unique_ptr<TCipher> cipher;
    bool saveEnabled;
    THiscoreServer server;
};

class TQwHiscores
{
public:
    // Session values.
    enum : int
    {
        kLanguage = 0,
        kUser = 1,
        kGameMode = 2,
    };

    // Reads the setting "encryptionkey" (an empty one is logged), "qwgamehandle" (else "gamename") and
    // "version", loads "user:hiscore.dat", informs the local server, and reads the language and the
    // default error text from "settings.xml" and the server address from "hiscoreserver.txt" in the
    // working folder.
    explicit TQwHiscores(bool saveEnabled);
    ~TQwHiscores();
    TQwHiscores(const TQwHiscores&) = delete;
    TQwHiscores& operator=(const TQwHiscores&) = delete;

    // Lets the data go and ends the server; afterwards every operation does nothing.
    void Release();

    // kLanguage (ignored once "settings.xml" fixed it), kUser or kGameMode; other kinds do nothing.
    void SetSessionValue(int kind, const str& value);
    // Into the current game mode's table for the current user. With onePerUser a user's lower score
    // is replaced (keeping its guid) and a higher one stays.
    void LogScore(int32_t score, bool onePerUser, const str& gameData);
    // Type flag 0 is a "game" medal, kept once per name; any other flag a "type" medal, and flag 1 is
    // kept once per name and game mode.
    void LogMedal(const str& medalName, int typeFlag, const str& gameData);
    // The current user's medals, and those not yet submitted.
    int NumEarnedMedals() const;
    int NumMedalsToSubmit() const;
    // The current user's medal at index; the type number is 0 for "game", 1 otherwise. Any output may
    // be null. False without such a medal.
    bool GetMedalInfo(int index, str* name, int* type, str* mode, str* gameData) const;
    // Removes the user's scores from every table and the user's medals; user records stay.
    void DeleteUser(const str& user);

    // --- Inspection ---------------------------------------------------------------------------------
    // Null when the mode has no table (or after Release).
    const THiscoreTable* FindScoreTable(const str& mode) const;
    const THiscoreData* GetData() const { return mData.get(); }

private:
    void Load();
    void Save();
    void ReadSettingsXml();
    void ReadServerAddress();

    std::unique_ptr<THiscoreData> mData;
};

} // namespace KV50
