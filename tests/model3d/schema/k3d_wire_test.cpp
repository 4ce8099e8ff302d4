// The model file on the wire: what a file may hold and still be read, what makes it unreadable,
// what reading drops, and the exact bytes the message classes write.

#include "model3d/schema/k3d_parse.h"
#include "model3d/schema/protobuf_runtime.h"

#include "model3d/schema/camera.pb.h"
#include "model3d/schema/k3dfile.pb.h"
#include "model3d/schema/mat.pb.h"
#include "model3d/schema/message_rules.h"
#include "model3d/schema/reading_rules.h"
#include "model3d/schema/vec.pb.h"
#include "support/hex_bytes.h"
#include "support/k3d_fixtures.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::FullK3dFile;
using Test::HexBytes;
using Test::TLogCapture;
using Test::ToHex;
using Test::TTempTree;

// Always passes the same path, which is the name the refusal log line at the check below must
// carry.
bool Parse(const std::string& bytes, KvProtoBuf::K3dFile& file)
{
    return ParseK3dFile("models/test.k3d", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                        file);
}

struct WireCase
{
    const char* name;
    // Hex text that HexBytes turns into the raw file bytes.
    const char* input;
    // What the classes write back after reading it; null when the file is refused.
    const char* written;
};

// Readable files, with what reading keeps of them.
const WireCase kAccepted[] = {
    {"an empty file", "", ""},
    {"one camera without a matrix", "12 05 0A 03 63 61 6D", "12 05 0A 03 63 61 6D"},
    {"a mesh with its enumerations at their defaults", "1A 03 0A 01 6D", "1A 03 0A 01 6D"},
    {"vertex type 4 is valid", "1A 05 0A 01 6D 18 04", "1A 05 0A 01 6D 18 04"},
    {"packed indices", "1A 08 0A 01 6D 22 03 01 AC 02", "1A 08 0A 01 6D 22 03 01 AC 02"},
    {"fields in any order are written in number order", "1A 05 28 02 0A 01 6D", "1A 05 0A 01 6D 28 02"},
    {"a scalar met twice keeps the last", "1A 07 0A 01 6D 28 02 28 03", "1A 05 0A 01 6D 28 03"},
    {"a message met twice is merged", "2A 0F 1A 03 0A 01 73 1A 08 12 06 0A 01 62 12 01 6E",
     "2A 0D 1A 0B 0A 01 73 12 06 0A 01 62 12 01 6E"},
    {"repeated elements keep their order", "12 03 0A 01 61 12 03 0A 01 62", "12 03 0A 01 61 12 03 0A 01 62"},
    {"a bool of 2 reads as true", "2A 07 12 05 0A 01 6D 10 02", "2A 07 12 05 0A 01 6D 10 01"},
    {"a model needs no skeleton", "2A 00", "2A 00"},
    {"empty vertex skin data with a name and a mesh", "22 0A 0A 01 73 12 00 1A 03 0A 01 6D",
     "22 0A 0A 01 73 12 00 1A 03 0A 01 6D"},
    {"a root bone's parent takes ten bytes",
     "2A 18 1A 16 0A 01 73 12 11 0A 01 62 12 01 6E 18 FF FF FF FF FF FF FF FF FF 01",
     "2A 18 1A 16 0A 01 73 12 11 0A 01 62 12 01 6E 18 FF FF FF FF FF FF FF FF FF 01"},
    // Dropped while reading.
    {"undeclared field 6 as a varint", "30 05 12 05 0A 03 63 61 6D", "12 05 0A 03 63 61 6D"},
    {"undeclared field with 64 bits", "31 01 02 03 04 05 06 07 08 12 05 0A 03 63 61 6D",
     "12 05 0A 03 63 61 6D"},
    {"undeclared field with 32 bits", "35 01 02 03 04 12 05 0A 03 63 61 6D", "12 05 0A 03 63 61 6D"},
    {"undeclared field with a length", "32 02 AA BB 12 05 0A 03 63 61 6D", "12 05 0A 03 63 61 6D"},
    {"undeclared group holding a group", "33 0B 08 01 0C 34 12 05 0A 03 63 61 6D", "12 05 0A 03 63 61 6D"},
    {"undeclared field with a two-byte tag", "A0 06 01 12 05 0A 03 63 61 6D", "12 05 0A 03 63 61 6D"},
    {"undeclared field inside a camera", "12 07 0A 03 63 61 6D 18 01", "12 05 0A 03 63 61 6D"},
    {"a matrix sent as a varint", "12 07 0A 03 63 61 6D 10 01", "12 05 0A 03 63 61 6D"},
    {"a primitive type sent with a length", "1A 06 0A 01 6D 2A 01 03", "1A 03 0A 01 6D"},
    {"unpacked indices", "1A 07 0A 01 6D 20 01 20 02", "1A 03 0A 01 6D"},
    {"an empty packed field", "1A 05 0A 01 6D 22 00", "1A 03 0A 01 6D"},
    {"primitive type 7", "1A 05 0A 01 6D 28 07", "1A 03 0A 01 6D"},
    {"primitive type 0", "1A 05 0A 01 6D 28 00", "1A 03 0A 01 6D"},
    {"primitive type -1", "1A 0E 0A 01 6D 28 FF FF FF FF FF FF FF FF FF 01", "1A 03 0A 01 6D"},
    {"vertex type 5", "1A 05 0A 01 6D 18 05", "1A 03 0A 01 6D"},
};

// Unreadable files.
const char* const kRefused[][2] = {
    {"a tag without its value", "0A"},
    {"a length past the end", "0A 05 0A"},
    {"a string cut short", "12 05 0A 03 63 61"},
    {"a varint cut short", "30 80"},
    {"32 bits cut short", "35 00 00"},
    {"64 bits cut short", "31 00"},
    {"a nested message longer than its parent", "12 05 0A 06 63 61 6D"},
    {"tag byte 0", "00"},
    {"field number 0", "02 00"},
    {"an end of group where a field begins", "0C"},
    {"wire type 6", "0E"},
    {"wire type 7", "0F"},
    {"a group never closed", "33 08 01"},
    {"a group closed under another number", "33 44"},
    {"packed varints cut short", "1A 07 0A 01 6D 22 02 80 80"},
    {"packed floats not a multiple of four", "22 0F 0A 01 73 1A 03 0A 01 6D 12 05 12 03 00 00 00"},
    {"a vertex without a position", "1A 05 0A 01 6D 12 00"},
    {"a skin without a mesh", "22 03 0A 01 73"},
    {"a bone without a node id", "2A 0A 1A 08 0A 01 73 12 03 0A 01 62"},
    {"an animation without a name", "0A 00"},
    {"a camera without a name", "12 00"},
};

// Each accepted input is parsed and written back; the hex compared shows what reading kept,
// dropped or put into field-number order.
TEST(K3dWireTest, ReadableFilesAndWhatReadingKeeps)
{
    for (const WireCase& test : kAccepted)
    {
        SCOPED_TRACE(test.name);
        KvProtoBuf::K3dFile file;
        // ASSERT stops the test at the first refused case, since its written bytes would mean
        // nothing.
        ASSERT_TRUE(Parse(HexBytes(test.input), file));
        EXPECT_EQ(std::string(test.written), ToHex(file.SerializeAsString()));
    }
}

TEST(K3dWireTest, UnreadableFilesFailWithALogLineNamingTheFile)
{
    // As in the program, the runtime's own lines go to the engine log.
    StartProtobufRuntime();
    TTempTree tree;
    // Collects log lines for the name check below.
    TLogCapture log(tree);
    for (const auto& test : kRefused)
    {
        SCOPED_TRACE(test[0]);
        // Cleared per case so that a line logged by an earlier case cannot satisfy this one.
        log.Clear();
        KvProtoBuf::K3dFile file;
        // A camera left from before must be gone after a failed parse: no partial content survives
        // a refusal.
        file.add_cameras()->set_name("left over");
        EXPECT_FALSE(Parse(HexBytes(test[1]), file));
        EXPECT_EQ(0, file.cameras_size());
        bool named = false;
        for (const std::string& line : log.Messages())
            named = named || line == "K3D file models/test.k3d cannot be read: it is damaged or incomplete";
        EXPECT_TRUE(named);
    }
}

TEST(K3dWireTest, ReadValuesOfDefaultsAndDroppedEnumerations)
{
    KvProtoBuf::K3dFile file;
    // Primitive type 7 is out of range and dropped, yet the camera after the mesh is still read.
    ASSERT_TRUE(Parse(HexBytes("1A 05 0A 01 6D 28 07 12 05 0A 03 63 61 6D"), file));
    ASSERT_EQ(1, file.meshes_size());
    const KvProtoBuf::Mesh& mesh = file.meshes(0);
    EXPECT_EQ("m", mesh.name());
    // Vertex type was never sent and reads as its default.
    EXPECT_EQ(KvProtoBuf::POSITION_NORMAL_UV, mesh.vertex_type());
    EXPECT_EQ(KvProtoBuf::TRIANGLE_LIST, mesh.primitive_type());
    // The dropped 7 leaves the field absent, so its read value is the default, TRIANGLE_LIST,
    // rather than 7.
    EXPECT_FALSE(mesh.has_primitive_type());
    ASSERT_EQ(1, file.cameras_size());
    EXPECT_EQ("cam", file.cameras(0).name());
    EXPECT_FALSE(file.cameras(0).has_matrix());

    // A name stops at its first zero byte once it becomes an engine string.
    ASSERT_TRUE(Parse(HexBytes("12 05 0A 03 61 00 62"), file));
    // The message itself keeps all three bytes.
    EXPECT_EQ(std::string("a\0b", 3), file.cameras(0).name());
    // Through c_str the name is cut at the zero, leaving "a".
    EXPECT_EQ(str("a"), str(file.cameras(0).name().c_str()));
}

// A file whose mesh entry carries an effect chain `passes` long: the file's model is level 1, the
// entry 2, its effect 3, and each further pass one more.
std::string NestedFile(int passes)
{
    // Writes the tag byte, then the length of prefix plus inner as a varint of seven bits per
    // byte, low bits first, then the bytes. For a length of 300, 300 & 0x7F is 44, giving 0xAC
    // with the continuation bit, then 300 >> 7 gives 0x02.
    auto wrap = [](uint8_t tag, const std::string& prefix, const std::string& inner)
    {
        std::string out(1, char(tag));
        size_t length = prefix.size() + inner.size();
        while (length >= 0x80)
        {
            out.push_back(char(0x80 | (length & 0x7F)));
            length >>= 7;
        }
        out.push_back(char(length));
        return out + prefix + inner;
    };
    std::string effect;
    // Adds passes - 1 next-pass levels around an empty innermost pass; the wrap just after this is
    // the effect itself, the first pass.
    for (int i = 1; i < passes; ++i)
        effect = wrap(0x3A, "", effect);
    const std::string entry = wrap(0x1A, "", effect);
    const std::string model = wrap(0x12, HexBytes("0A 01 6D"), entry);
    return wrap(0x2A, "", model);
}

TEST(K3dWireTest, MessagesNestSixtyFourLevelsDeep)
{
    KvProtoBuf::K3dFile file;
    // 62 passes reach level 2 + 62 = 64, the deepest that is still read.
    EXPECT_TRUE(Parse(NestedFile(62), file));
    // Counts the passes by following next_pass from the first one, to show that none were cut off.
    const KvProtoBuf::Effect* pass = &file.models(0).meshes(0).effect();
    int passes = 1;
    while (pass->has_next_pass())
    {
        pass = &pass->next_pass();
        ++passes;
    }
    EXPECT_EQ(62, passes);
    // One more pass makes 65 levels, and the file is refused.
    EXPECT_FALSE(Parse(NestedFile(63), file));
}

TEST(K3dWireTest, EveryFieldOfEveryMessagePassesTheReadingRulesUnchanged)
{
    // Guards the rule tables against drifting from the schema files.
    const std::string full = FullK3dFile().SerializeAsString();
    std::string canonical;
    // The full fixture sets every field. If the rewritten bytes equal the input, the rule table
    // kept every field without changing it.
    ASSERT_TRUE(CanonicaliseWire(reinterpret_cast<const uint8_t*>(full.data()), full.size(), kK3dFileRules,
                                 canonical));
    EXPECT_EQ(ToHex(full), ToHex(canonical));

    // The two messages no field of the file refers to.
    KvProtoBuf::Mat3 mat3;
    // Every row gets non-zero values, so every field of Mat3 and Vec3 is on the wire.
    KvProtoBuf::Vec3* rows[3] = {mat3.mutable_row0(), mat3.mutable_row1(), mat3.mutable_row2()};
    for (KvProtoBuf::Vec3* row : rows)
    {
        row->set_x(1);
        row->set_y(2);
        row->set_z(3);
    }
    const std::string mat3Bytes = mat3.SerializeAsString();
    ASSERT_TRUE(CanonicaliseWire(reinterpret_cast<const uint8_t*>(mat3Bytes.data()), mat3Bytes.size(),
                                 kMat3Rules, canonical));
    EXPECT_EQ(ToHex(mat3Bytes), ToHex(canonical));
    // A varint under field 1 is not kept by kMeshVertexDataRules, so nothing is written.
    const std::string stray = HexBytes("08 01");
    ASSERT_TRUE(CanonicaliseWire(reinterpret_cast<const uint8_t*>(stray.data()), stray.size(),
                                 kMeshVertexDataRules, canonical));
    EXPECT_EQ("", ToHex(canonical));

    KvProtoBuf::K3dFile file;
    // The parse entry must also read the full file and write it back byte for byte.
    ASSERT_TRUE(Parse(full, file));
    EXPECT_EQ(ToHex(full), ToHex(file.SerializeAsString()));
}

TEST(K3dWireTest, PackedIndicesAreCheckedLikeTheRewritingWalkerDoes)
{
    // Runs of continuation bytes around ten long, at every position across eight-byte words: the
    // parse entry checks untouched files eight bytes at a time and must agree with the walker.
    int accepted = 0;
    // Offsets from 0 to 16 move the run across two eight-byte word boundaries.
    for (size_t before = 0; before < 17; ++before)
    {
        for (size_t run = 7; run < 12; ++run)
        {
            for (bool terminated : {true, false})
            {
                // Single-byte values before the run only shift where the run starts.
                std::string payload(before, '\x01');
                // A varint may take at most ten bytes. Nine continuation bytes plus a terminator
                // make ten and are read; ten or more are refused.
                payload += std::string(run, '\x80');
                // Unterminated, the run ends the payload.
                if (terminated) payload += "\x01\x02\x03";
                // The payload is at most 16 + 11 + 3 = 30 bytes, and the mesh at most 35, so a
                // single length byte fits both.
                std::string mesh = HexBytes("0A 01 6D 22") + char(payload.size()) + payload;
                const std::string file = HexBytes("1A") + char(mesh.size()) + mesh;
                SCOPED_TRACE(ToHex(file));
                std::string canonical;
                const bool walked = CanonicaliseWire(reinterpret_cast<const uint8_t*>(file.data()),
                                                     file.size(), kK3dFileRules, canonical);
                KvProtoBuf::K3dFile parsed;
                // The parse entry accepts exactly when the walker does, so its faster check must
                // not differ from the walker on any run position.
                EXPECT_EQ(walked && terminated && run < 10, Parse(file, parsed));
                EXPECT_EQ(terminated && run < 10, walked);
                accepted += walked ? 1 : 0;
            }
        }
    }
    // Only terminated runs of 7, 8 or 9 pass, at each of the 17 offsets: 17 × 3 = 51.
    EXPECT_EQ(17 * 3, accepted);
}

} // namespace
} // namespace KV50
