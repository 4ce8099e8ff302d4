// The sound configuration files as read and as checked for content makers: range texts, every sound
// listed with its group, and one problem line per fault (missing files, names given twice, bad ranges
// and play counts, empty packages, missing elements).

#include "game/flow/sound_config.h"

#include "core/xml_document.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

// Converts each `str` line to `std::string` via `CStr()`, so gtest can compare whole vectors and
// print them on failure.
std::vector<std::string> Strings(const std::vector<str>& lines)
{
    std::vector<std::string> result;
    for (const str& line : lines)
        result.push_back(line.CStr());
    return result;
}

// The check of one file's text; the files in `present` exist.
GSoundConfigCheck Check(const std::string& packagesText, const std::string& ambientText,
                        const std::set<std::string>& present)
{
    // The documents and configs live only for this call; the check's result is returned by value
    // once they have been read.
    TXmlDocument packagesDocument;
    TXmlDocument ambientDocument;
    GSoundPackagesConfig packages;
    GAmbientConfig ambient;
    // An empty text stands for a file that is not given: the check then receives nullptr for it,
    // so a case can fault one file without problems from the other.
    const bool havePackages = !packagesText.empty();
    const bool haveAmbient = !ambientText.empty();
    if (havePackages)
    {
        // A parse failure only marks the test failed; reading and the check still run afterwards.
        EXPECT_TRUE(ParseXmlText(packagesDocument, packagesText, "packages"));
        ReadSoundPackagesConfig(packagesDocument, packages);
    }
    if (haveAmbient)
    {
        EXPECT_TRUE(ParseXmlText(ambientDocument, ambientText, "ambient"));
        ReadAmbientConfig(ambientDocument, ambient);
    }
    // The check asks about each sound path as it builds it, the file's base path plus the file
    // name. For example, basePath "a/" and file "gone.ogg" are looked up as "a/gone.ogg", which is
    // not in the set.
    return CheckSoundConfigs(havePackages ? &packages : nullptr, haveAmbient ? &ambient : nullptr,
                             [&](const str& name) { return present.count(name.CStr()) != 0; });
}

// The table traces the parse rules. "7" and "" have no comma and answer false, leaving both
// outputs at -1. Spaces around the numbers are allowed. Non-numbers read as 0, so "a,b" still
// answers true. Only the first comma splits, so "1,2,3" gives 1 and 2. An overflowing maximum is
// clamped to 2147483647.
TEST(SoundConfigTest, RangeTextsAreTwoNumbersAroundTheFirstComma)
{
    struct TCase
    {
        const char* text;
        bool read;
        int32_t minimum;
        int32_t maximum;
    };
    const TCase cases[] = {
        {"500,2000", true, 500, 2000}, {"7", false, -1, -1},
        {"", false, -1, -1},           {" 5 , 9", true, 5, 9},
        {"a,b", true, 0, 0},           {",12", true, 0, 12},
        {"1,2,3", true, 1, 2},         {"-3,99999999999", true, -3, 2147483647},
    };
    for (const TCase& c : cases)
    {
        // Labels any failure with the range text of the current case.
        SCOPED_TRACE(c.text);
        // Both outputs start at -1, so a case that is not read shows that they were left
        // untouched.
        int32_t minimum = -1;
        int32_t maximum = -1;
        EXPECT_EQ(ParseSoundRange(c.text, minimum, maximum), c.read);
        EXPECT_EQ(minimum, c.minimum);
        EXPECT_EQ(maximum, c.maximum);
    }
}

// The files lie under two base paths, and every sound file exists under its full path.
TEST(SoundConfigTest, AGoodPairOfFilesListsEverySoundWithItsGroupAndNoProblem)
{
    const GSoundConfigCheck check =
        Check(R"(<sounds basePath="audio/sfx/">
                   <common><sound name="click" file="click.ogg"/></common>
                   <package name="level_1"><sound name="door" file="door.ogg"/></package>
                 </sounds>)",
              R"(<ambientSchemes ambientBasePath="audio/amb/" fadeTime="2000" sweetRange="500,2000"
                   effectRange="1000,4000" swellRange="3000,9000">
                   <scheme name="garden"><ambientLoop file="wind.ogg"/>
                     <ambientSweeteners><sound file="bird.ogg"/></ambientSweeteners>
                     <environmentPackages><package name="pond" range="100,900">
                       <sound file="frog.ogg"/><sound file="water.ogg" loop="1"/></package></environmentPackages>
                   </scheme>
                 </ambientSchemes>)",
              {"audio/sfx/click.ogg", "audio/sfx/door.ogg", "audio/amb/wind.ogg", "audio/amb/bird.ogg",
               "audio/amb/frog.ogg", "audio/amb/water.ogg"});
    // Each line holds the name, the full path, the group (0 for the packages file, 1 for the
    // ambient file) and the kind. The lines follow the file order: common sounds, packages, then
    // each scheme's loop, sweeteners and environment packages. A sound with loop="1" gets "loop"
    // appended, and ambient names are the scheme plus the role or package.
    EXPECT_EQ(Strings(check.sounds), (std::vector<std::string>{
                                         "click  audio/sfx/click.ogg  group 0  common",
                                         "door  audio/sfx/door.ogg  group 0  package level_1",
                                         "garden/loop  audio/amb/wind.ogg  group 1  ambient loop",
                                         "garden/sweetener  audio/amb/bird.ogg  group 1  ambient",
                                         "garden/pond  audio/amb/frog.ogg  group 1  environment",
                                         "garden/pond  audio/amb/water.ogg  group 1  environment loop",
                                     }));
    // The streamed message is evaluated only when the expectation fails, that is when problems is
    // not empty, so index 0 exists.
    EXPECT_TRUE(check.problems.empty()) << Strings(check.problems)[0];
}

// A fault inside an element reports the line where that element sits, counted from the "\n" breaks
// in the text, as in ":3:" for the second sound. A fault in a whole file has no line number.
TEST(SoundConfigTest, EachFaultIsOneProblemLineWithItsFileAndLine)
{
    // All four attributes the ambient root needs, so that each ambient case has only the fault it
    // adds.
    const std::string ranges = R"(fadeTime="1" sweetRange="1,2" effectRange="1,2" swellRange="1,2")";
    struct TCase
    {
        std::string packages;
        std::string ambient;
        std::string problem;
    };
    // The packages-file faults come first; after them, each ambient case leaves the packages text
    // empty so that only the ambient file is checked.
    const TCase cases[] = {
        {"<sounds basePath=\"a/\">\n<common><sound name=\"x\" file=\"gone.ogg\"/></common></sounds>", "",
         "audio/packages.acf:2: missing sound file a/gone.ogg"},
        {"<sounds>\n<common><sound name=\"x\" file=\"x.ogg\"/>\n<sound name=\"x\" "
         "file=\"x.ogg\"/></common></sounds>",
         "", "audio/packages.acf:3: sound name x is given twice in the common sounds: the first is used"},
        {"<sounds><common><sound name=\"x\" file=\"x.ogg\"/></common>\n<package name=\"p\">"
         "<sound name=\"x\" file=\"x.ogg\"/></package></sounds>",
         "",
         "audio/packages.acf:2: sound name x is given twice in the common sounds or its package: the first "
         "is used"},
        {"<sounds><package name=\"p\"/>\n<package name=\"p\"/></sounds>", "",
         "audio/packages.acf:2: package p is given twice: only the first is loaded"},
        {"<sounds><common><sound file=\"x.ogg\"/></common></sounds>", "",
         "audio/packages.acf:1: sound without a \"name\""},
        {"<other/>", "", "audio/packages.acf: no \"sounds\" element: no sound is loaded"},
        {"", "<nothing/>", "audio/ambient_config.acf: no \"ambientSchemes\" element: no scheme plays"},
        {"", "<ambientSchemes sweetRange=\"1,2\" effectRange=\"1,2\" swellRange=\"1,2\"/>",
         "audio/ambient_config.acf: no \"fadeTime\": schemes switch without a fade"},
        {"", "<ambientSchemes fadeTime=\"1\" effectRange=\"1,2\" swellRange=\"1,2\"/>",
         "audio/ambient_config.acf: no sweetRange: the delays stay 0"},
        {"", "<ambientSchemes fadeTime=\"1\" sweetRange=\"1,2\" effectRange=\"300\" swellRange=\"1,2\"/>",
         "audio/ambient_config.acf: effectRange \"300\" has no comma: the range keeps its old bounds"},
        {"", "<ambientSchemes fadeTime=\"1\" sweetRange=\"1,2\" effectRange=\"1,2\" swellRange=\"9,2\"/>",
         "audio/ambient_config.acf: swellRange \"9,2\": the minimum is above the maximum"},
        {"", "<ambientSchemes fadeTime=\"1\" sweetRange=\"1,2s\" effectRange=\"1,2\" swellRange=\"1,2\"/>",
         "audio/ambient_config.acf: sweetRange \"1,2s\" is not two whole numbers of milliseconds"},
        {"", "<ambientSchemes " + ranges + ">\n<scheme name=\"a\"/>\n<scheme name=\"a\"/></ambientSchemes>",
         "audio/ambient_config.acf:3: scheme a is given twice: only the first is used"},
        {"", "<ambientSchemes " + ranges + ">\n<scheme/></ambientSchemes>",
         "audio/ambient_config.acf:2: scheme without a \"name\""},
        {"",
         "<ambientSchemes " + ranges +
             "><scheme name=\"a\">\n<ambientLoop file=\"gone.ogg\"/></scheme></ambientSchemes>",
         "audio/ambient_config.acf:2: missing sound file gone.ogg"},
        {"",
         "<ambientSchemes " + ranges +
             "><scheme name=\"a\"><environmentPackages>\n<package name=\"p\" range=\"1,2\"/>"
             "</environmentPackages></scheme></ambientSchemes>",
         "audio/ambient_config.acf:2: package a/p has no sounds"},
        {"",
         "<ambientSchemes " + ranges +
             "><scheme name=\"a\"><environmentPackages>\n<package name=\"p\" range=\"1,2\" "
             "playCount=\"65\"><sound "
             "file=\"x.ogg\"/></package></environmentPackages></scheme></ambientSchemes>",
         "audio/ambient_config.acf:2: package a/p: playCount 65 is outside 1..64"},
        {"",
         "<ambientSchemes " + ranges +
             "><scheme name=\"a\"><environmentPackages>\n<package name=\"p\" range=\"-1,2\">"
             "<sound file=\"x.ogg\"/></package></environmentPackages></scheme></ambientSchemes>",
         "audio/ambient_config.acf:2: range \"-1,2\": a delay below 0"},
    };
    // Each case needs exactly the one problem line it names.
    for (const TCase& c : cases)
    {
        // Tags failures with the expected problem text, since the cases themselves have no names.
        SCOPED_TRACE(c.problem);
        // Only "x.ogg" exists, so sounds named "x.ogg" with no base path add no missing-file line,
        // while "gone.ogg" and "a/gone.ogg" do.
        const GSoundConfigCheck check = Check(c.packages, c.ambient, {"x.ogg"});
        // Comparing the whole vector also fails on a second, unexpected problem line.
        EXPECT_EQ(Strings(check.problems), std::vector<std::string>{c.problem});
    }
    // A package of loops only needs no range.
    const GSoundConfigCheck loops = Check(
        "",
        "<ambientSchemes " + ranges +
            "><scheme name=\"a\"><environmentPackages><package name=\"p\">"
            "<sound file=\"x.ogg\" loop=\"1\"/></package></environmentPackages></scheme></ambientSchemes>",
        {"x.ogg"});
    // A range is only required when a package has sounds that are not loops, so this package
    // passes with no range at all.
    EXPECT_TRUE(loops.problems.empty());
}

} // namespace
} // namespace KV50
