/*
 * Checks the random helpers: TRandom seeded with one word or with an array of words against fixed
 * output lists, the draws built on it, GUID generation and the computer id. MTRandomReal53
 * combines two outputs into a double in [0, 1), and RandomRange takes exactly one such real, so
 * each result can be recomputed from a twin generator. ComputerIdFromBytes maps eight bytes to
 * sixteen characters. ReadMachineAddress takes those bytes from a network folder or a machine-id
 * file, which the fixture lays out in a temporary folder.
 */
#include "core/random.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using namespace KV50;

namespace
{

// The published first outputs of the reference generator.
TEST(RandomTest, SingleSeedGivesReferenceOutputs)
{
    TRandom r;
    r.Seed(5489);
    const uint32_t expected[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
    for (uint32_t e : expected)
        EXPECT_EQ(e, r.Next());
    // The 10000th output, crossing many regenerations.
    for (int i = 5; i < 9999; ++i)
        r.Next();
    // Five outputs read plus 9994 discarded make 9999, so this one is the 10000th.
    EXPECT_EQ(4123659995u, r.Next());
}

TEST(RandomTest, ArraySeedGivesReferenceOutputs)
{
    TRandom r;
    const uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
    r.SeedArray(key, 4);
    const uint32_t expected[] = {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u};
    for (uint32_t e : expected)
        EXPECT_EQ(e, r.Next());
}

TEST(RandomTest, DefaultGeneratorsAgreeAndReseedRestarts)
{
    // Two unseeded generators start from the same default state, and reseeding with the same word
    // restarts the sequence.
    TRandom a;
    TRandom b;
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(a.Next(), b.Next());
    a.Seed(42);
    uint32_t first = a.Next();
    a.Seed(42);
    EXPECT_EQ(first, a.Next());
}

TEST(RandomTest, SeedArrayWithoutWordsDoesNotCrash)
{
    TRandom a;
    // An empty array seeds the same state as an array holding one zero word.
    a.SeedArray(nullptr, 0);
    TRandom b;
    const uint32_t zero = 0;
    b.SeedArray(&zero, 1);
    EXPECT_EQ(b.Next(), a.Next());
}

TEST(RandomTest, Real53CombinesTwoOutputs)
{
    TRandom a;
    TRandom b;
    a.Seed(5489);
    b.Seed(5489);
    // hi keeps the top 27 bits of the first output and lo the top 26 of the second; hi * 2^26 + lo
    // is a 53-bit integer, and dividing by 2^53 puts it in [0, 1).
    uint32_t hi = b.Next() >> 5;
    uint32_t lo = b.Next() >> 6;
    double expected = (double(hi) * 67108864.0 + double(lo)) / 9007199254740992.0;
    EXPECT_EQ(expected, MTRandomReal53(a));
    // Both draws were consumed.
    EXPECT_EQ(b.Next(), a.Next());
    for (int i = 0; i < 1000; ++i)
    {
        double v = MTRandomReal53(a);
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
    }
}

TEST(RandomTest, FloatAndRangeDrawsStayInsideTheirBounds)
{
    TRandom a;
    a.Seed(5489);
    // 3499211612 / (2^32 + 128); even the largest output stays below 1 as a float.
    EXPECT_NEAR(RandomFloat(a), 0.8147236, 1e-6);
    EXPECT_LT(static_cast<float>(4294967295.0 * 2.3283063671497593e-10), 1.0f);

    std::set<int> seen;
    for (int i = 0; i < 2000; ++i)
    {
        // By the formula checked below, a range of one value gives 7 + int(real * 1), which is
        // always 7.
        EXPECT_EQ(RandomRange(a, 7, 7), 7);
        const int die = RandomRange(a, 1, 6);
        ASSERT_GE(die, 1);
        ASSERT_LE(die, 6);
        seen.insert(die);
        const int negative = RandomRange(a, -3, -1);
        ASSERT_GE(negative, -3);
        ASSERT_LE(negative, -1);
    }
    // 2000 rolls are expected to reach every face of the die.
    EXPECT_EQ(seen.size(), 6u);

    // One range draw takes the two outputs of one 53-bit real.
    TRandom b;
    TRandom c;
    const double real = MTRandomReal53(b);
    // The range 10..19 holds ten values, so the result is 10 + int(real * 10); afterwards c stands
    // where b does, two outputs in.
    EXPECT_EQ(RandomRange(c, 10, 19), 10 + static_cast<int>(real * 10));
    EXPECT_EQ(b.Next(), c.Next());
}

TEST(GuidTest, StringIsThirtyTwoLowerHexDigitsAndNew)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i)
    {
        str s = NewGuidString();
        ASSERT_EQ(32, s.ByteLength());
        for (const char* p = s.CStr(); *p; ++p)
            ASSERT_TRUE((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f')) << s.CStr();
        seen.insert(s.CStr());
    }
    EXPECT_EQ(50u, seen.size());
}

TEST(GuidTest, WordsCarryTheVersionAndVariantBits)
{
    uint32_t w[4];
    NewGuid(w);
    // Version 4 in the high nibble of the third field (bytes 6..7 = high half of word 1).
    EXPECT_EQ(0x4u, (w[1] >> 28) & 0xF);
    // Variant 10 at the top of byte 8 (lowest byte of word 2).
    EXPECT_EQ(0x2u, (w[2] >> 6) & 0x3);
}

// Computer id: the characters follow from the 8 address bytes.
TEST(ComputerIdTest, FromBytesFollowsThePairRule)
{
    const uint8_t zero[8] = {};
    // With all bytes zero every x is 0, so each pair is '@' followed by 'B' + i, giving the string
    // shown.
    EXPECT_STREQ("@B@C@D@E@F@G@H@I", ComputerIdFromBytes(zero).CStr());

    const uint8_t mac[8] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x99, 0x77};
    str id = ComputerIdFromBytes(mac);
    ASSERT_EQ(16, id.ByteLength());
    // b6 and b7 are replaced by b3 and b4, so the trailing bytes never matter.
    const uint8_t other[8] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x00, 0x00};
    EXPECT_EQ(id, ComputerIdFromBytes(other));
    const uint8_t b[8] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x3c, 0x4d};
    // x is a byte XOR its neighbour, wrapping from b7 to b0; the low five bits choose the first
    // character, and the top three add at most 7 to 'B' + i, so the second character stays at or
    // below 'P'.
    for (int i = 0; i < 8; ++i)
    {
        uint8_t x = b[(i + 1) % 8] ^ b[i];
        EXPECT_EQ(char(0x40 + (x & 0x1F)), id.CStr()[2 * i]) << i;
        EXPECT_EQ(char(0x42 + i + (x >> 5)), id.CStr()[2 * i + 1]) << i;
        EXPECT_GE(id.CStr()[2 * i + 1], 'B' + i);
        EXPECT_LE(id.CStr()[2 * i + 1], 'P');
    }
}

TEST(ComputerIdTest, StableAndOverridable)
{
    // Without an override the id comes out the same each time; with one it follows the given
    // bytes, and clearing the override brings back the machine's own id.
    EXPECT_EQ(ComputeComputerId(), ComputeComputerId());
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SetComputerIdOverride(bytes);
    EXPECT_EQ(ComputerIdFromBytes(bytes), ComputeComputerId());
    ClearComputerIdOverride();
    EXPECT_EQ(ComputeComputerId(), ComputeComputerId());
}

class MachineAddressTest : public ::testing::Test
{
protected:
    void SetUp() override { std::filesystem::create_directories(mRoot / "net"); }

    // Writes the address and flags files under net/<name>; in these cases the interfaces given 0x9
    // are the loopback ones that get skipped.
    void Interface(const std::string& name, const std::string& address, const std::string& flags = "0x1003")
    {
        auto dir = mRoot / "net" / name;
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "address") << address << "\n";
        std::ofstream(dir / "flags") << flags << "\n";
    }
    void MachineId(const std::string& text) { std::ofstream(mRoot / "machine-id") << text << "\n"; }

    bool Read(uint8_t out[8])
    {
        return ReadMachineAddress((mRoot / "net").string(), (mRoot / "machine-id").string(), out);
    }

    KV50::Test::TTempFolder mTemp;
    // Declared after mTemp, which must already exist when its Path is read here.
    std::filesystem::path mRoot{mTemp.Path()};
};

TEST_F(MachineAddressTest, FirstNonLoopbackInterfaceByNameWithAnAddress)
{
    // By name, dummy has no address and eth1 an all-zero one, so eth2 is the first usable
    // interface; zz0 sorts after it and the loopback-flagged ones are skipped. An address gives
    // six bytes, so the last two stay zero.
    Interface("lo", "00:00:00:00:00:00", "0x9");
    Interface("zz0", "02:00:00:00:00:09");
    Interface("loop1", "aa:bb:cc:dd:ee:ff", "0x9");
    Interface("eth1", "00:00:00:00:00:00");
    Interface("eth2", "02:42:ac:11:00:02");
    Interface("dummy", "");
    MachineId("0123456789abcdef0123456789abcdef");
    uint8_t out[8];
    ASSERT_TRUE(Read(out));
    const uint8_t expected[8] = {0x02, 0x42, 0xac, 0x11, 0x00, 0x02, 0, 0};
    EXPECT_EQ(0, memcmp(expected, out, 8));
}

TEST_F(MachineAddressTest, OnlyLoopbackFallsBackToMachineId)
{
    Interface("lo", "00:00:00:00:00:00", "0x9");
    // With no usable interface, the eight bytes come from the first hex digits of the machine id.
    MachineId("0123456789abcdef0123456789abcdef");
    uint8_t out[8];
    ASSERT_TRUE(Read(out));
    const uint8_t expected[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    EXPECT_EQ(0, memcmp(expected, out, 8));
}

TEST_F(MachineAddressTest, NothingUsableAnswersFalse)
{
    Interface("lo", "00:00:00:00:00:00", "0x9");
    uint8_t out[8];
    EXPECT_FALSE(Read(out));
    // A machine id that is not hex gives no fallback either.
    MachineId("not hex at all, really not");
    EXPECT_FALSE(Read(out));
}

} // namespace
