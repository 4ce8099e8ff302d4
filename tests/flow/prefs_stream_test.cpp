/*
 * Tests the stream that stores bytes in a preferences database, with each blob under its key and
 * its byte count under the key with "size" appended. The fixture builds its own database and makes
 * profile 0 current; Store writes one int and one float, then closes. The tests cover the round
 * trip, empty and rewritten keys, the writer's capacity, bad mode and capacity arguments, and
 * stored entries that Open must refuse. They also cover a missing profile or database, and the
 * default stream taking the options database once GGameOptions exists.
 */
#include "game/flow/prefs_stream.h"

#include "core/prefs_db.h"
#include "game/flow/game_options.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace KV50::Test
{
namespace
{

// Shared key; its size entry is this name with "size" appended.
const char* const kKey = "ho_mainlocation_save";

class PrefsStreamTest : public TGameFixture
{
protected:
    PrefsStreamTest()
    {
        // The fixture owns this database; the last test resets it to show that a default stream
        // does not use it.
        prefs = std::make_unique<TPrefsDB>(true);
        prefs->SetString("name", "Ann", 0, true);
        // Reading needs a current profile: with -1, the test at the end of the file expects Open
        // for reading to fail.
        prefs->SetCurrentUser(0);
    }

    // Writes the fields as a stream would, then closes it.
    void Store(const std::string& key, int32_t number, float value)
    {
        CPrefsStream stream(prefs.get());
        // The capacity of 100000 is far above the 8 bytes written; Write returns 0 when it copies
        // and -1 when it refuses.
        ASSERT_TRUE(stream.Open(key.c_str(), CPrefsStream::kWrite, 100000));
        EXPECT_EQ(stream.Write(&number, 4), 0);
        EXPECT_EQ(stream.Write(&value, 4), 0);
        // The checks after Store read the database as it stands after Close.
        stream.Close();
    }

    std::unique_ptr<TPrefsDB> prefs;
};

TEST_F(PrefsStreamTest, FieldsComeBackInTheOrderTheyWereWritten)
{
    Store(kKey, -123456, 2.5f);
    // Two four-byte fields give a size entry of 8.
    EXPECT_EQ(prefs->GetInt(str(kKey) + "size", -1, -2), 8);
    uint8_t stored[8] = {};
    EXPECT_EQ(prefs->GetData(kKey, stored, 8, -2), 0);
    // Little-endian, four bytes each.
    const uint8_t expected[4] = {0xC0, 0x1D, 0xFE, 0xFF};
    EXPECT_EQ(std::memcmp(stored, expected, 4), 0);

    CPrefsStream stream(prefs.get());
    ASSERT_TRUE(stream.Open(kKey, CPrefsStream::kRead, 0));
    EXPECT_EQ(stream.GetSize(), 8);
    int32_t number = 0;
    float value = 0;
    EXPECT_EQ(stream.Read(&number, 4), 0);
    EXPECT_EQ(stream.Read(&value, 4), 0);
    EXPECT_EQ(number, -123456);
    EXPECT_EQ(value, 2.5f);
    // Tell is the read position: 4 + 4 = 8, which equals GetSize, so the stream is at its end.
    EXPECT_EQ(stream.Tell(), 8);
    // Past the end nothing is copied and the position stays.
    int32_t untouched = 77;
    EXPECT_EQ(stream.Read(&untouched, 4), -1);
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(stream.Tell(), 8);
    // Closing a reader stores nothing.
    stream.Close();
    // Still 8 from Store: a reader's Close writes no size.
    EXPECT_EQ(prefs->GetInt(str(kKey) + "size", -1, -2), 8);
}

TEST_F(PrefsStreamTest, EmptyStreamsKeysAndRewrites)
{
    {
        CPrefsStream stream(prefs.get());
        ASSERT_TRUE(stream.Open("empty", CPrefsStream::kWrite, 16));
        stream.Close();
    }
    // An empty writer still stores a size of 0, not the -1 default of a missing entry.
    EXPECT_EQ(prefs->GetInt("emptysize", -1, -2), 0);
    CPrefsStream empty(prefs.get());
    EXPECT_TRUE(empty.Open("empty", CPrefsStream::kRead, 0));
    EXPECT_EQ(empty.GetSize(), 0);
    // A zero-length read at the end succeeds without touching the null buffer.
    EXPECT_EQ(empty.Read(nullptr, 0), 0);

    Store("first", 1, 1.0f);
    Store("second", 2, 2.0f);
    // Writing "first" again replaces its value with 3, and "second" keeps 2.
    Store("first", 3, 3.0f);
    for (auto [key, expected] : {std::pair{"first", 3}, std::pair{"second", 2}})
    {
        CPrefsStream stream(prefs.get());
        ASSERT_TRUE(stream.Open(key, CPrefsStream::kRead, 0));
        int32_t number = 0;
        stream.Read(&number, 4);
        EXPECT_EQ(number, expected) << key;
    }

    // A writer stays within its capacity.
    CPrefsStream small(prefs.get());
    ASSERT_TRUE(small.Open("small", CPrefsStream::kWrite, 6));
    const int32_t number = 5;
    EXPECT_EQ(small.Write(&number, 4), 0);
    // Capacity 6: the first write takes 4 bytes, but the second would need 8 > 6, so it is refused
    // and the position stays at 4.
    EXPECT_EQ(small.Write(&number, 4), -1);
    EXPECT_EQ(small.Write(&number, -1), -1);
    EXPECT_EQ(small.Tell(), 4);
    small.Close();
    // Close stores only the bytes that were accepted.
    EXPECT_EQ(prefs->GetInt("smallsize", -1, -2), 4);

    CPrefsStream other(prefs.get());
    // Mode 3, a negative capacity and a capacity past kMaxSize are each refused, and a stream
    // whose Open failed refuses writes.
    EXPECT_FALSE(other.Open("x", 3, 10));
    EXPECT_FALSE(other.Open("x", CPrefsStream::kWrite, -1));
    EXPECT_FALSE(other.Open("x", CPrefsStream::kWrite, CPrefsStream::kMaxSize + 1));
    EXPECT_EQ(other.Write(&number, 4), -1);
}

TEST_F(PrefsStreamTest, WhatIsStoredBadlyIsRefusedAndOverwritesNothing)
{
    const std::vector<uint8_t> three = {1, 2, 3};
    const std::vector<uint8_t> five = {1, 2, 3, 4, 5};
    // Each case stores a size entry and a blob that disagree or are out of range; Open must fail,
    // and Read must then return -1 without writing to the buffer.
    const struct
    {
        const char* name;
        int size;                         // -100: no size entry
        const std::vector<uint8_t>* blob; // null: no blob
    } cases[] = {
        {"never written", -100, nullptr},
        {"size -1", -1, &three},
        {"size -2", -2, &three},
        {"huge size", 2147483647, &three},
        {"just over the limit", CPrefsStream::kMaxSize + 1, &three},
        {"blob missing", 3, nullptr},
        {"blob shorter", 5, &three},
        {"blob longer", 3, &five},
    };
    for (const auto& c : cases)
    {
        const str key = str("bad ") + c.name;
        // The -100 sentinel skips the size entry, so the key has no size at all.
        if (c.size != -100) prefs->SetInt(key + "size", c.size, -2, true);
        if (c.blob) prefs->SetData(key, c.blob->data(), int(c.blob->size()), -2, true);
        CPrefsStream stream(prefs.get());
        EXPECT_FALSE(stream.Open(key, CPrefsStream::kRead, 0)) << c.name;
        int32_t untouched = 99;
        EXPECT_EQ(stream.Read(&untouched, 1), -1) << c.name;
        EXPECT_EQ(untouched, 99) << c.name;
    }
}

TEST_F(PrefsStreamTest, WithoutACurrentProfileNothingIsRead)
{
    prefs->SetCurrentUser(-1);
    // Store asserts that opening for writing succeeds with no current profile; only the read below
    // is refused.
    Store(kKey, 1, 1.0f);
    CPrefsStream stream(prefs.get());
    EXPECT_FALSE(stream.Open(kKey, CPrefsStream::kRead, 0));
    CPrefsStream noDatabase(nullptr);
    // With no database, even a writer cannot open.
    EXPECT_FALSE(noDatabase.Open(kKey, CPrefsStream::kWrite, 10));
}

TEST_F(PrefsStreamTest, TheDefaultStreamUsesTheOptionsDatabase)
{
    // Destroys the fixture's database so that only the options database can serve the default
    // stream.
    prefs.reset();
    CPrefsStream without;
    // Before GGameOptions is created, a default stream has no database to open.
    EXPECT_FALSE(without.Open(kKey, CPrefsStream::kWrite, 10));
    GGameOptions& options = GGameOptions::Create(script);
    // With options and a user created, the same default stream opens.
    options.CreateNewUser("Bea");
    {
        CPrefsStream stream;
        ASSERT_TRUE(stream.Open(kKey, CPrefsStream::kWrite, 10));
        const int32_t number = 42;
        stream.Write(&number, 4);
        stream.Close();
    }
    // The int written by the default stream is read back through the options' preferences: 4
    // bytes.
    EXPECT_EQ(options.GetPrefs().GetInt(str(kKey) + "size", -1, -2), 4);
}

} // namespace
} // namespace KV50::Test
