#include "core/cipher.h"

#include "core/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

std::vector<uint8_t> Hex(const char* text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2)
        out.push_back(uint8_t(std::stoul(std::string(text + i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const uint8_t* bytes, size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i)
    {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Every test starts from an empty settings map, so the normal key mode applies.
class CipherTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearSettings(); }
    void TearDown() override { ClearSettings(); }
};

// ---------------------------------------------------------------------------------------------
// Blowfish against Eric Young's published vectors
// ---------------------------------------------------------------------------------------------

struct EcbVector
{
    const char* key;
    const char* plain;
    const char* cipher;
};

const EcbVector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

const char kVariableKey[] = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
const char kVariablePlain[] = "FEDCBA9876543210";
// Ciphertext for the first 1, 2, ... 24 bytes of kVariableKey.
const char* const kVariableCipher[24] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
    "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
    "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
    "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

TEST(BlowfishTest, EcbVectorsBothDirections)
{
    for (const EcbVector& v : kEcbVectors)
    {
        std::vector<uint8_t> key = Hex(v.key);
        TBlowfish bf;
        bf.SetKey(key.data(), int(key.size()));
        std::vector<uint8_t> block = Hex(v.plain);
        bf.EncryptBlock(block.data());
        EXPECT_EQ(v.cipher, ToHex(block.data(), 8)) << "key " << v.key;
        bf.DecryptBlock(block.data());
        EXPECT_EQ(v.plain, ToHex(block.data(), 8)) << "key " << v.key;
    }
}

TEST(BlowfishTest, VariableKeyLengthsOneToTwentyFour)
{
    std::vector<uint8_t> key = Hex(kVariableKey);
    for (int length = 1; length <= 24; ++length)
    {
        TBlowfish bf;
        bf.SetKey(key.data(), length);
        std::vector<uint8_t> block = Hex(kVariablePlain);
        bf.EncryptBlock(block.data());
        EXPECT_EQ(kVariableCipher[length - 1], ToHex(block.data(), 8)) << "key length " << length;
        bf.DecryptBlock(block.data());
        EXPECT_EQ(kVariablePlain, ToHex(block.data(), 8));
    }
}

// The key schedule starts from pi again on every call, so re-keying equals a fresh object.
TEST(BlowfishTest, RekeyingAndEmptyKeyAreSafe)
{
    std::vector<uint8_t> key = Hex(kEcbVectors[4].key);
    TBlowfish bf;
    bf.SetKey(key.data(), 8);
    bf.SetKey(key.data(), 8);
    std::vector<uint8_t> block = Hex(kEcbVectors[4].plain);
    bf.EncryptBlock(block.data());
    EXPECT_EQ(kEcbVectors[4].cipher, ToHex(block.data(), 8));

    TBlowfish empty;
    empty.SetKey(nullptr, 0);
    uint32_t l = 1, r = 2;
    empty.EncryptBlock(l, r);
    empty.DecryptBlock(l, r);
    EXPECT_EQ(1u, l);
    EXPECT_EQ(2u, r);
}

// ---------------------------------------------------------------------------------------------
// Base64
// ---------------------------------------------------------------------------------------------

TEST(Base64Test, StandardVectorsBothWays)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& [plain, text] : cases)
    {
        str encoded = Base64Encode(plain, int(strlen(plain)));
        EXPECT_STREQ(text, encoded.CStr());
        EXPECT_EQ(Bytes(plain), Base64Decode(str(text))) << text;
        EXPECT_EQ(int(strlen(text)), Base64EncodedLength(int(strlen(plain))));
    }
}

TEST(Base64Test, RoundTripsEveryByteAtEveryLength)
{
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[size_t(i)] = uint8_t(255 - i);
    for (int n = 0; n <= 256; ++n)
    {
        str text = Base64Encode(all.data(), n);
        ASSERT_EQ(Base64EncodedLength(n), text.ByteLength());
        std::vector<uint8_t> back = Base64Decode(text);
        ASSERT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + n), back) << n;
    }
}

TEST(Base64Test, ShortAndBadInputDecodeWithoutComplaint)
{
    // A short last group is padded with "=" first.
    EXPECT_EQ(Bytes("f"), Base64Decode(str("Zg")));
    EXPECT_EQ(Bytes("fo"), Base64Decode(str("Zm8")));
    EXPECT_EQ(std::vector<uint8_t>(1, 0), Base64Decode(str("A")));
    // Characters outside the alphabet stand for zero bits.
    EXPECT_EQ(std::vector<uint8_t>(3, 0), Base64Decode(str("!!!!")));
    EXPECT_EQ((std::vector<uint8_t>{'f', 'o', 'o', 0, 0, 0}), Base64Decode(str("Zm9v*~ \n")));
    // A group that ends in "=" is short even in the middle of the text.
    EXPECT_EQ(Bytes("ffoo"), Base64Decode(str("Zg==Zm9v")));
    // A zero byte ends the input; null and negative lengths give nothing.
    EXPECT_EQ(Bytes("foo"), Base64Decode("Zm9v\0Zm9v", 8));
    EXPECT_TRUE(Base64Decode(nullptr, 4).empty());
    EXPECT_TRUE(Base64Decode("Zm9v", -1).empty());
    EXPECT_EQ(0, Base64EncodedLength(-3));
    EXPECT_STREQ("", Base64Encode(nullptr, 5).CStr());
}

// ---------------------------------------------------------------------------------------------
// TCipher: key handling
// ---------------------------------------------------------------------------------------------

TEST_F(CipherTest, BuiltInKeyPartsAreFrozen)
{
    EXPECT_STREQ("KELVANEQUILL", kCipherPlaceholderKey);
    EXPECT_STREQ("Qw7", kCipherFiller);
    // Stored preferences depend on this exact output.
    TCipher cipher(str("Zm9vYmFyYmF6"));
    EXPECT_STREQ("Zm9vYmFyYQw7", cipher.GetEffectiveKey().CStr());
    EXPECT_STREQ("w7bmlr1xLlQZSJrg5GoF6A==", cipher.EncryptString(str("hello, world")).CStr());
}

TEST_F(CipherTest, NormalModeMakesTwelveCharacterKeysEndingInTheFiller)
{
    const std::pair<const char*, const char*> cases[] = {
        {"abcde", "abcdeKELVQw7"},
        {"abcdefghijkl", "abcdefghiQw7"},
        {"abcdefghiQw7", "abcdefghiQw7"},
        {"abcdefghijklmnopqrst", "abcdefghiQw7"},
        {"", "KELVANEQUQw7"},
        {"k\xc3\xa9y", "KELVANEQUQw7"},
    };
    for (const auto& [key, effective] : cases)
    {
        TCipher cipher{str(key)};
        EXPECT_STREQ(effective, cipher.GetEffectiveKey().CStr()) << key;
        EXPECT_EQ(12, cipher.GetEffectiveKey().ByteLength());
    }
    // Keys that differ only in their last three characters are the same key.
    TCipher a(str("abcdefghiXYZ"));
    TCipher b(str("abcdefghi123"));
    EXPECT_EQ(a.EncryptString(str("same")), b.EncryptString(str("same")));
}

TEST_F(CipherTest, PlaceholderAndFillerComeFromSettingsWhenWellFormed)
{
    SetSetting(str("encryptionplaceholder"), str("ABCDEFGHIJKL"));
    SetSetting(str("encryptionfiller"), str("xyz"));
    EXPECT_STREQ("abcABCDEFxyz", TCipher::MakeEffectiveKey(str("abc")).CStr());

    // A setting of the wrong shape is ignored (and logged), never used to build short keys.
    SetSetting(str("encryptionplaceholder"), str("SHORT"));
    SetSetting(str("encryptionfiller"), str("toolong"));
    EXPECT_STREQ("abcKELVANQw7", TCipher::MakeEffectiveKey(str("abc")).CStr());
}

TEST_F(CipherTest, MoreThan12UsesTheKeyTextAsGivenAndMatchesTheVectors)
{
    SetSetting(str("encryption"), str("morethan12"));
    std::vector<uint8_t> key = Hex(kVariableKey);
    std::vector<uint8_t> plain = Hex(kVariablePlain);
    // Key lengths that are whole base64 groups decode to exactly the vector's key.
    for (int length = 3; length <= 24; length += 3)
    {
        str keyText = Base64Encode(key.data(), length);
        TCipher cipher(keyText);
        EXPECT_EQ(keyText, cipher.GetEffectiveKey());
        uint8_t out[16];
        ASSERT_EQ(0, cipher.Encrypt(plain.data(), 8, out, sizeof out, false));
        EXPECT_EQ(kVariableCipher[length - 1], ToHex(out, 8)) << "key length " << length;
    }
    // A 16-character text is 12 key bytes.
    EXPECT_EQ(16, Base64Encode(key.data(), 12).ByteLength());

    // A padded key text keeps the whole group buffer: 8 bytes become 9, the last one zero.
    str padded = Base64Encode(key.data(), 8);
    TCipher cipher(padded);
    std::vector<uint8_t> nine(key.begin(), key.begin() + 8);
    nine.push_back(0);
    TBlowfish expected;
    expected.SetKey(nine.data(), 9);
    uint8_t out[16];
    ASSERT_EQ(0, cipher.Encrypt(plain.data(), 8, out, sizeof out, false));
    std::vector<uint8_t> block = plain;
    expected.EncryptBlock(block.data());
    EXPECT_EQ(ToHex(block.data(), 8), ToHex(out, 8));
}

// ---------------------------------------------------------------------------------------------
// TCipher: padding, forms and the size protocol
// ---------------------------------------------------------------------------------------------

// The Blowfish tables a TCipher builds from a key text in the normal mode.
TBlowfish BlowfishFor(const char* key)
{
    std::vector<uint8_t> bytes = Base64Decode(TCipher::MakeEffectiveKey(str(key)));
    TBlowfish bf;
    bf.SetKey(bytes.data(), int(bytes.size()));
    return bf;
}

TEST_F(CipherTest, BinaryPaddingAddsOneToEightBytesOfTheCount)
{
    TCipher cipher(str("paddingkey12"));
    TBlowfish bf = BlowfishFor("paddingkey12");
    const uint8_t source[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    for (int length : {0, 1, 7, 8, 9, 16, 20})
    {
        int padded = length + 8 - length % 8;
        ASSERT_EQ(padded, cipher.Encrypt(source, length, nullptr, 0, false)) << length;
        std::vector<uint8_t> out(size_t(padded) + 4, 0xEE);
        ASSERT_EQ(0, cipher.Encrypt(source, length, out.data(), padded, false));
        EXPECT_EQ(padded, cipher.GetLastSize());
        EXPECT_EQ(0xEE, out[size_t(padded)]);
        // Each block deciphers on its own (no chaining) to the data and then the pad bytes.
        for (int i = 0; i < padded; i += 8)
            bf.DecryptBlock(out.data() + i);
        for (int i = 0; i < padded; ++i)
            EXPECT_EQ(i < length ? source[i] : uint8_t(padded - length), out[size_t(i)])
                << length << " at " << i;

        std::vector<uint8_t> round =
            cipher.DecryptBytes(cipher.EncryptBytes(source, length, false).data(), padded, false);
        EXPECT_EQ(std::vector<uint8_t>(source, source + length), round);
    }
}

TEST_F(CipherTest, SizeProtocolNeverWritesIntoAShortBuffer)
{
    TCipher cipher(str("sizekey12345"));
    const char source[16] = "fifteen chars!!";
    // Text form of 16 bytes: 24 bytes of ciphertext, 32 characters and the zero byte.
    EXPECT_EQ(33, cipher.Encrypt(source, 16, nullptr, 100, true));
    char text[40];
    memset(text, 'x', sizeof text);
    EXPECT_EQ(33, cipher.Encrypt(source, 16, text, 32, true));
    EXPECT_EQ('x', text[0]);
    ASSERT_EQ(0, cipher.Encrypt(source, 16, text, 33, true));
    EXPECT_EQ(33, cipher.GetLastSize());
    EXPECT_EQ(32u, strlen(text));
    EXPECT_EQ('x', text[33]);

    // Decrypt answers the plain length the same way; the zero byte of the text form may come along.
    EXPECT_EQ(16, cipher.Decrypt(text, 33, nullptr, 0, true));
    char plain[16];
    memset(plain, 'y', sizeof plain);
    EXPECT_EQ(16, cipher.Decrypt(text, 32, plain, 15, true));
    EXPECT_EQ('y', plain[0]);
    ASSERT_EQ(0, cipher.Decrypt(text, 32, plain, 16, true));
    EXPECT_EQ(16, cipher.GetLastSize());
    EXPECT_EQ(0, memcmp(source, plain, 16));
}

TEST_F(CipherTest, DecryptReadsThePadCountAsASignedByte)
{
    TCipher cipher(str("padcountkey1"));
    TBlowfish bf = BlowfishFor("padcountkey1");
    struct Case
    {
        int length;
        uint8_t last;
        int remaining;
    };
    const Case cases[] = {
        {16, 0, 16},   // no padding to remove
        {16, 3, 13},   // the pad bytes themselves are not examined
        {16, 16, 0},   // everything
        {16, 17, 0},   // above the length: everything
        {16, 0x80, 0}, // negative: everything
        {16, 0xFF, 0}, // negative: everything
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> block(size_t(c.length), 0x41);
        block.back() = c.last;
        for (size_t i = 0; i < block.size(); i += 8)
            bf.EncryptBlock(block.data() + i);
        std::vector<uint8_t> out(32);
        EXPECT_EQ(0, cipher.Decrypt(block.data(), c.length, out.data(), 32, false)) << int(c.last);
        EXPECT_EQ(c.remaining, cipher.GetLastSize()) << int(c.last);
    }

    // A length that is not whole blocks is filled up with zero bytes; the count is read at its end.
    // Pick five bytes whose deciphered fifth byte leaves part of the data.
    bool found = false;
    for (int a = 0; a < 256 && !found; ++a)
    {
        for (int b = 0; b < 256 && !found; ++b)
        {
            uint8_t five[8] = {uint8_t(a), uint8_t(b), 7, 6, 5, 0, 0, 0};
            uint8_t expected[8];
            memcpy(expected, five, 8);
            bf.DecryptBlock(expected);
            int count = int8_t(expected[4]);
            if (count < 1 || count > 4) continue;
            found = true;
            std::vector<uint8_t> out = cipher.DecryptBytes(five, 5, false);
            ASSERT_EQ(size_t(5 - count), out.size());
            EXPECT_EQ(0, memcmp(expected, out.data(), out.size()));
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(CipherTest, EmptyAndUnreadableInputGivesEmptyOutput)
{
    TCipher cipher(str("emptykey1234"));
    char out[8] = "unused";
    EXPECT_EQ(0, cipher.Decrypt("", 0, out, sizeof out, false));
    EXPECT_EQ(0, cipher.GetLastSize());
    EXPECT_EQ(0, cipher.Decrypt(nullptr, 0, nullptr, 0, true));
    EXPECT_EQ(0, cipher.GetLastSize());
    // A negative length or a missing source is logged and counts as empty input: one pad block.
    EXPECT_EQ(8, cipher.Encrypt(nullptr, 5, nullptr, 0, false));
    EXPECT_EQ(8, cipher.Encrypt("abc", -4, nullptr, 0, false));
    EXPECT_EQ(0, cipher.Decrypt(nullptr, 12, out, sizeof out, false));
    EXPECT_TRUE(cipher.DecryptBytes("abc", -1, true).empty());
}

TEST_F(CipherTest, StringFormsRoundTrip)
{
    TCipher cipher(str("stringkey123"));
    for (const char* text :
         {"", "a", "seven!!", "exactly8", "K\xc3\xa9lvane \xf0\x9f\x98\x80 text of some length"})
    {
        str sealed = cipher.EncryptString(str(text));
        int plainBytes = int(strlen(text)) + 1;
        EXPECT_EQ(Base64EncodedLength(plainBytes + 8 - plainBytes % 8), sealed.ByteLength());
        EXPECT_STREQ(text, cipher.DecryptString(sealed).CStr());
    }
    // Without a zero byte in the deciphered text, all of its bytes are the result.
    std::vector<uint8_t> noZero = cipher.EncryptBytes("abcdef", 6, true);
    EXPECT_STREQ("abcdef", cipher.DecryptString(str(reinterpret_cast<const char*>(noZero.data()))).CStr());
    // The wrong key or garbage gives other bytes, never a crash.
    TCipher other(str("anotherkey99"));
    str wrong = other.DecryptString(cipher.EncryptString(str("secret")));
    EXPECT_NE(str("secret"), wrong);
    other.DecryptString(str("%%%not*base64 at all"));
}

} // namespace
