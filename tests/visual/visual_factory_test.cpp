/*
 * Loads visual descriptions through the factory and checks the object trees it builds: instances
 * composed from exported files, atlas frames, states and animators, reports with file and line,
 * limits on export circles, depth and object count, the prototype cache, class registries,
 * animation property tracks, shared masks and save-and-reload. FactoryTest fills the asset tree in
 * SetUp, and each test that adds or rewrites an asset calls Mount again before the factory can
 * read it. Reports and the errors list let a test compare what the factory reported. Describe
 * turns a whole tree into text, so two trees can be compared in one expectation.
 */
#include "game/visual/visual_factory.h"

#include "game/visual/anim_track.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "support/zxml_container.h"
#include "visual/visual_test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace KV50::test
{
namespace
{

// Referenced by the scene's "ok" and unnamed children through export. Its two frames differ in the
// case of flip: "H" reads as horizontal and "h" as no flip. "down" starts at x 40 with width 40,
// so its right edge is 80.
constexpr const char* kButton = R"(<obj name="button" delta_x="10" delta_y="20" scale="2" alpha="0.5">
  <images path="ui/"><img name="button.png" regx="1" regy="2"/></images>
  <frames><frame name="up" x="0" y="0" w="40" h="20" cx="20" cy="10" flip="H"/>
          <frame name="down" x="40" y="0" w="40" h="20" cx="20" cy="10" flip="h"/></frames>
  <states><state name="normal"/><state name="pressed" delta_y="2" use_prevstate_data="1"/></states>
</obj>)";

// Everything a description may hold, below one root.
constexpr const char* kScene = R"(<obj name="scene" delta_x="100" delta_y="50">
  <hit_test class="GHTRect" depth="-1" dx1="-5" dy1="-5" dx2="5" dy2="5"/>
  <states>
    <state name="normal"><anim class="TFakeAnimator" label="one"><anim class="TFakeAnimator" label="child"/></anim>
                         <anim class="TFakeAnimator" label="two" repeat="2"/></state>
    <state name="away" delta_x="30" scale="0.5" scale_x="4" rotate="90" visible="0"/>
  </states>
  <effects><effect class="TFakeEffect" name="glow"/></effects>
  <childs>
    <obj name="label" delta_z="3"><images path="ui/"><img name="label.png" regx="3" path="text/"/></images>
      <frames><frame x="1" y="2" w="3" h="4" cx="1" img="0" regx="5" flip="B"/></frames></obj>
    <obj export="button.xml" name="ok" delta_x="5"/>
    <obj export="button.xml" visible="0"/>
    <obj name="items" rxm="1">
      <rxms><rxm name="items.xml" path="atlas/"/></rxms>
      <frames><frame name="key" rxm="0"/><frame name="coin" rxm="0" flip="V"/></frames>
    </obj>
  </childs>
</obj>)";

// Read through the scene's "items" object and by the atlas test. "key" and "coin" both lie on t0,
// and "gem" is the only image on t1. "lost" names t9, which no texture declares, so a frame asking
// for it is reported.
constexpr const char* kAtlas = R"(<atlas>
  <textures><texture id="t0" w="256" h="256" file="atlas/sheet0.png"/>
            <texture id="t1" w="256" h="256" file="atlas/sheet1.png"/></textures>
  <images><image id="key" texture="t0" x="10" y="20" w="30" h="40" px="15" py="20"/>
          <image id="coin" texture="t0" x="50" y="0" w="16" h="16" px="8" py="8"/>
          <image id="gem" texture="t1" x="0" y="0" w="8" h="8"/>
          <image id="lost" texture="t9" x="0" y="0" w="8" h="8"/></images>
</atlas>)";

class FactoryTest : public TVisualFactoryTest
{
protected:
    // Assets are registered before Mount; a test that writes another asset later must mount again
    // before loading it.
    void SetUp() override
    {
        TVisualFactoryTest::SetUp();
        // With this base path Load("scene.xml") reads xml/scene.xml, while atlases and masks are
        // named by full asset paths such as atlas/items.xml.
        factory.SetBasePath("xml/");
        Asset("xml/button.xml", kButton);
        Asset("xml/scene.xml", kScene);
        Asset("atlas/items.xml", kAtlas);
        Mount();
    }

    // The report codes and messages, one line each.
    std::string Reports() const
    {
        std::string text;
        for (const GVFactoryError& error : errors)
        {
            // The format is exactly "code message" per line; the object-limit test compares the
            // whole string, so any change in spacing breaks it.
            text += std::to_string(error.code) + " " + error.message.CStr() + "\n";
        }
        return text;
    }
};

// One line per object, parents first: what a description fixes about it.
void Describe(const GVObject& object, std::ostringstream& out, int depth = 0)
{
    // The field order is fixed and each depth indents by two spaces, so equal text means equal
    // trees for everything listed. The description path is part of the line so the packed-load
    // test can swap it out.
    const GObjVData& l = object.GetLocal();
    out << std::string(size_t(depth) * 2, ' ') << object.GetClassName() << " '" << object.GetName().CStr()
        << "' " << l.delta_x << "," << l.delta_y << "," << l.delta_z << " a" << l.alpha << " s" << l.scale_x
        << "," << l.scale_y << " r" << l.rotate << " v" << l.visible << " rxm" << object.GetRxmCount()
        << " inst" << object.IsInstance() << " path=" << object.GetDescriptionPath().CStr();
    for (int i = 0; i < object.GetImages().Count(); ++i)
    {
        const GITexture* image = object.GetImages().Get(i);
        out << " img[" << image->GetPath().CStr() << image->GetName().CStr() << " " << image->GetRegX() << ","
            << image->GetRegY() << "]";
    }
    for (int i = 0; i < object.GetFrames().Count(); ++i)
    {
        const GVFrame* f = object.GetFrames().Get(i);
        out << " frame[" << f->name.CStr() << " " << f->left << "," << f->top << "," << f->right << ","
            << f->bottom << " c" << f->cx << "," << f->cy << " i" << f->img << " x" << f->rxm << " f"
            << f->flip << "]";
    }
    for (int i = 0; i < object.GetStates().GetStateCount(); ++i)
    {
        const GVStateData* s = object.GetStates().GetStateAt(i);
        // Per state it writes the relative flag, the record values and only the animator count,
        // not the animators themselves.
        out << " state[" << s->GetName().CStr() << " rel" << s->IsRelative() << " " << s->GetRecord().delta_x
            << "," << s->GetRecord().delta_y << " s" << s->GetRecord().scale_x << ","
            << s->GetRecord().scale_y << " r" << s->GetRecord().rotate << " v" << s->GetRecord().visible
            << " anims" << s->GetAnimatorCount() << "]";
    }
    // Effects and hit tester are reduced to a count and a flag; their content is not compared.
    out << " effects" << object.GetEffects().Count() << " hit" << (object.GetHitTester() != nullptr) << "\n";
    for (int i = 0; i < object.GetChildCount(); ++i)
    {
        // Depth-first, so each child's line follows its parent and precedes the parent's later
        // siblings.
        Describe(*GVObject::GetChild(&object, i), out, depth + 1);
    }
}

std::string Describe(const GVObject& object)
{
    std::ostringstream out;
    Describe(object, out);
    return out.str();
}

TEST_F(FactoryTest, LoadsPlainPackedAndPackagedDescriptionsAlike)
{
    // Loaded first as the plain-text reference for the other two forms.
    std::unique_ptr<GVObject> plain = factory.Load("scene.xml", false);
    ASSERT_NE(plain, nullptr);
    // The same text in packed form, once as a loose asset and once inside a package; the single
    // Mount makes both readable under xml/.
    Asset("xml/packed.xml", KV50::Test::PackZxml(kScene));
    tree.WritePackage("assets/levels.qwp", {{"xml/boxed.xml", KV50::Test::PackZxml(kScene)}});
    Mount();
    for (const char* path : {"packed.xml", "boxed.xml"})
    {
        SCOPED_TRACE(path);
        std::unique_ptr<GVObject> other = factory.Load(path, false);
        ASSERT_NE(other, nullptr);
        // The same tree but for the description path of the root and its own objects.
        std::string want = Describe(*plain);
        // 14 is the length of "path=scene.xml". Instances keep "path=button.xml", so only the root
        // and objects described in the scene file change. The replacement never contains the
        // searched text, so the loop ends.
        for (size_t at; (at = want.find("path=scene.xml")) != std::string::npos;)
        {
            want.replace(at, 14, std::string("path=") + path);
        }
        EXPECT_EQ(Describe(*other), want);
    }
    // Neither packed form may produce a report.
    EXPECT_TRUE(errors.empty()) << Reports();
}

TEST_F(FactoryTest, BuildsTheWholeSceneWithWorldData)
{
    std::unique_ptr<GVObject> scene = factory.Load("scene.xml", false);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(errors.empty()) << Reports();
    // Children in file order: label, ok, the unnamed instance, items.
    ASSERT_EQ(scene->GetChildCount(), 4);

    // Instances: the referencing element's attributes composed with the exported root's.
    GVObject* ok = GVObject::GetChild(scene.get(), 1);
    EXPECT_STREQ(ok->GetName().CStr(), "ok");
    EXPECT_TRUE(ok->IsInstance());
    EXPECT_EQ(ok->GetAttachLevel(), 1);
    EXPECT_STREQ(ok->GetDescriptionPath().CStr(), "button.xml");
    // 15 is the referencing element's 5 plus the button root's 10; the scale of 2 comes only from
    // button.xml.
    EXPECT_FLOAT_EQ(ok->GetLocal().delta_x, 15);
    EXPECT_FLOAT_EQ(ok->GetLocal().scale_x, 2);
    // World data adds the scene's offset: 100 + 15 = 115 and 50 + 20 = 70.
    EXPECT_FLOAT_EQ(ok->GetWorld().delta_x, 115);
    EXPECT_FLOAT_EQ(ok->GetWorld().delta_y, 70);
    EXPECT_FLOAT_EQ(ok->GetWorld().alpha, 0.5f);
    GVObject* unnamed = GVObject::GetChild(scene.get(), 2);
    EXPECT_STREQ(unnamed->GetName().CStr(), "");
    // visible="0" on the referencing element hides the instance, while the exported root, kept as
    // its instance base, stays visible.
    EXPECT_FALSE(unnamed->GetWorld().visible);
    ASSERT_NE(unnamed->GetInstanceBase(), nullptr);
    EXPECT_TRUE(unnamed->GetInstanceBase()->visible);

    // Images take the list's path; "flip" letters are exact.
    ASSERT_EQ(ok->GetImages().Count(), 1);
    EXPECT_STREQ(ok->GetImages().Get(0)->GetPath().CStr(), "ui/");
    EXPECT_EQ(ok->GetFrames().Get(0)->flip, kFlipHorizontal);
    EXPECT_EQ(ok->GetFrames().Get(1)->flip, kFlipNone);
    EXPECT_EQ(ok->GetFrames().Get(1)->right, 80);

    // Atlas frames: two frames on one sheet share its texture, fetched by the sheet's file.
    GVObject* items = GVObject::FindChild(scene.get(), "items");
    ASSERT_EQ(items->GetImages().Count(), 1);
    // The image is named by the sheet's file, not by the texture id, and coin below points at this
    // same image 0.
    EXPECT_STREQ(items->GetImages().Get(0)->GetName().CStr(), "atlas/sheet0.png");
    ASSERT_EQ(items->GetFrames().Count(), 2);
    const GVFrame* key = items->GetFrames().Get(0);
    // From x 10, y 20, w 30, h 40: right 10 + 30 = 40, bottom 20 + 40 = 60; cx comes from px.
    EXPECT_EQ(key->Rect(), TRect(10, 20, 40, 60));
    EXPECT_EQ(key->cx, 15);
    EXPECT_EQ(items->GetFrames().Get(1)->img, 0);
    EXPECT_EQ(items->GetFrames().Get(1)->flip, kFlipVertical);
    ASSERT_EQ(items->GetRxms().size(), 1u);
    EXPECT_STREQ(items->GetRxms()[0].path.CStr(), "atlas/");

    // States, their animators (one level of children) and the box of a current frame.
    GVStateData* normal = scene->GetStates().FindState("normal");
    ASSERT_EQ(normal->GetAnimatorCount(), 2);
    EXPECT_EQ(normal->GetAnimator(0)->GetChildCount(), 1);
    EXPECT_STREQ(normal->GetAnimator(0)->GetChild(0)->GetLabel().CStr(), "child");
    // Only the top-level animator is bound to the object's states; its child gets none.
    EXPECT_EQ(normal->GetAnimator(0)->GetStates(), &scene->GetStates());
    EXPECT_EQ(normal->GetAnimator(0)->GetChild(0)->GetStates(), nullptr);
    GVStateData* away = scene->GetStates().FindState("away");
    // Here "scale" wins over "scale_x", giving 0.5 rather than 4; rotate="90" is stored in
    // radians.
    EXPECT_FLOAT_EQ(away->GetRecord().scale_x, 0.5f);
    EXPECT_FLOAT_EQ(away->GetRecord().rotate, 1.5707964f);
    EXPECT_FALSE(away->GetRecord().visible);
    // The box depends on the current frame, so frame 0 ("up") is selected first.
    ok->GetFrames().SelectFrame(0);
    const GVBoundingBox& box = ok->GetBoundingBox();
    // Frame 40 x 20, pivot (20, 10), mirrored (the same pivot), scaled by 2 about (115, 70).
    EXPECT_FLOAT_EQ(box.left, 75);
    EXPECT_FLOAT_EQ(box.right, 155);
    EXPECT_FLOAT_EQ(box.top, 50);
    EXPECT_FLOAT_EQ(box.bottom, 90);

    ASSERT_NE(scene->GetEffects().FindEffect("glow"), nullptr);
    // The scene sits at (100, 50) and its rectangle spans -5..5 about it, so that point hits the
    // root.
    EXPECT_EQ(scene->HitTest(TVec2(100, 50)), scene.get());
}

TEST_F(FactoryTest, ObjectAttributesReadAsDescribed)
{
    struct Case
    {
        const char* attributes;
        bool visible;
        float scaleX, scaleY, rotate, alpha;
    };
    // Only "0" hides; "false", "no" and "2" all leave the object visible. A scale of zero or more
    // sets both axes and overrides scale_x, while a negative scale lets scale_x and scale_y
    // through; an axis not given stays 1. Rotation is read in degrees and kept in radians: 90
    // gives pi/2, -180 gives -pi.
    const Case cases[] = {
        {R"(visible="0")", false, 1, 1, 0, 1},
        {R"(visible="false")", true, 1, 1, 0, 1},
        {R"(visible="no")", true, 1, 1, 0, 1},
        {R"(visible="2")", true, 1, 1, 0, 1},
        {R"(scale="0" scale_x="3")", true, 0, 0, 0, 1},
        {R"(scale="-1" scale_x="3" scale_y="0.5")", true, 3, 0.5f, 0, 1},
        {R"(scale_y="2")", true, 1, 2, 0, 1},
        {R"(rotate="90" alpha="0.25")", true, 1, 1, 1.5707964f, 0.25f},
        {R"(rotate="-180")", true, 1, 1, -3.1415927f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        std::unique_ptr<GVObject> object = LoadText(std::string("<obj ") + c.attributes + "/>", "attr.xml");
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetLocal().visible, c.visible);
        EXPECT_FLOAT_EQ(object->GetLocal().scale_x, c.scaleX);
        EXPECT_FLOAT_EQ(object->GetLocal().scale_y, c.scaleY);
        EXPECT_FLOAT_EQ(object->GetLocal().rotate, c.rotate);
        EXPECT_FLOAT_EQ(object->GetLocal().alpha, c.alpha);
    }
}

TEST_F(FactoryTest, BrokenDescriptionsAreReportedWithFileAndLineAndSkipped)
{
    struct Case
    {
        const char* xml;
        bool built;
        std::vector<int> codes;
        const char* report;
        int line;
    };
    const Case cases[] = {
        {"<scene/>", false, {kVisualErrorFormat}, "ожидался тег <obj>", 0},
        {"<obj><unclosed></obj>", false, {kVisualErrorFormat}, "ожидался тег <obj>", 0},
        {"<obj class=\"Nothing\"/>",
         false,
         {kVisualErrorUnknownClass},
         "unknown node type: obj class Nothing",
         1},
        {"<obj>\n<childs><obj name=\"a\" class=\"Nothing\"><childs><obj name=\"lost\"/></childs></obj>\n"
         "<obj name=\"b\"/></childs></obj>",
         true,
         {kVisualErrorUnknownClass},
         "unknown node type: obj \"a\" class Nothing",
         2},
        {"<obj\n delta_x=\"left\" visible=\"yes\"/>",
         true,
         {kVisualErrorBadValue, kVisualErrorBadValue},
         "not a number: obj delta_x=\"left\"",
         1},
        {"<obj><images><img/><img name=\"\"/></images><frames><frame/></frames></obj>",
         true,
         {kVisualErrorFormat, kVisualErrorFormat},
         "image without name: img",
         1},
        {"<obj><states>\n<state/><state name=\"s\"/><state name=\"s\"/></states></obj>",
         true,
         {kVisualErrorFormat, kVisualErrorFormat},
         "state without name: state",
         2},
        {"<obj><states><state name=\"s\">\n<anim class=\"Nothing\"/><anim class=\"TFakeAnimator\" "
         "fail=\"1\"/>"
         "</state></states></obj>",
         true,
         {kVisualErrorUnknownClass, kVisualErrorObjectFailed},
         "unknown animator class: anim class Nothing",
         2},
        {"<obj><hit_test class=\"Nothing\"/></obj>",
         true,
         {kVisualErrorUnknownClass},
         "unknown hit tester",
         1},
        {"<obj><hit_test class=\"TRefusingHitTester\"/></obj>",
         true,
         {kVisualErrorObjectFailed},
         "could not init hit tester",
         1},
        {"<obj><effects><effect class=\"TFakeEffect\" name=\"e\" fail=\"1\"/><effect class=\"Nothing\"/>"
         "<effect class=\"TFakeEffect\" name=\"x\"/><effect class=\"TFakeEffect\" name=\"x\"/><effect/>"
         "</effects></obj>",
         true,
         {kVisualErrorObjectFailed, kVisualErrorUnknownClass, kVisualErrorFormat},
         "could not init effect",
         1},
        {"<obj><childs><obj export=\"missing.xml\"/>\n<obj export=\"button.xml\"/></childs></obj>",
         true,
         {kVisualErrorFormat},
         "ожидался тег <obj> xml/missing.xml",
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        // Reports accumulate across loads, so each case starts from an empty list.
        errors.clear();
        std::unique_ptr<GVObject> object = LoadText(c.xml, "broken.xml");
        EXPECT_EQ(object != nullptr, c.built);
        EXPECT_EQ(Codes(), c.codes) << Reports();
        // Guards the errors[0] reads below.
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(std::string(errors[0].message.CStr()).find(c.report), std::string::npos) << Reports();
        // The reported file carries the base path in front of the loaded name.
        EXPECT_STREQ(errors[0].file.CStr(), "xml/broken.xml");
        EXPECT_EQ(errors[0].line, c.line);
    }

    // What broke is skipped; its siblings and parent stay.
    std::unique_ptr<GVObject> object = LoadText(cases[3].xml, "broken.xml");
    EXPECT_EQ(object->GetChildCount(), 1);
    EXPECT_EQ(GVObject::FindChild(object.get(), "lost"), nullptr);
    object = LoadText(cases[4].xml, "broken.xml");
    // A value that is not a number leaves delta_x at its default 0.
    EXPECT_FLOAT_EQ(object->GetLocal().delta_x, 0);
    object = LoadText(cases[5].xml, "broken.xml");
    // Case 5 keeps no images and no frames.
    EXPECT_EQ(object->GetImages().Count(), 0);
    EXPECT_EQ(object->GetFrames().Count(), 0);
    object = LoadText(cases[7].xml, "broken.xml");
    // In case 7 state "s" survives, but both its animators are dropped.
    EXPECT_EQ(object->GetStates().FindState("s")->GetAnimatorCount(), 0);
    object = LoadText(cases[10].xml, "broken.xml");
    // In case 10 only the first "x" of the five effects remains.
    EXPECT_EQ(object->GetEffects().Count(), 1);

    errors.clear();
    // A file that does not exist yields no tree and a single format report.
    EXPECT_EQ(factory.Load("nothing.xml", false), nullptr);
    EXPECT_EQ(Codes(), std::vector<int>{kVisualErrorFormat});
}

TEST_F(FactoryTest, ExportsInACircleAndTooDeepTreesAreCut)
{
    // A file exporting itself, then two files exporting each other.
    Asset("xml/self.xml",
          "<obj name=\"self\"><childs><obj export=\"self.xml\" name=\"again\"/></childs></obj>");
    Asset("xml/ping.xml", "<obj name=\"ping\"><childs>\n<obj export=\"pong.xml\"/></childs></obj>");
    Asset("xml/pong.xml", "<obj name=\"pong\"><childs>\n\n<obj export=\"ping.xml\"/></childs></obj>");
    Mount();
    std::unique_ptr<GVObject> self = factory.Load("self.xml", false);
    ASSERT_NE(self, nullptr);
    // The self-export is cut, so the referencing child is not added at all.
    EXPECT_EQ(self->GetChildCount(), 0);
    std::unique_ptr<GVObject> ping = factory.Load("ping.xml", false);
    ASSERT_NE(ping, nullptr);
    // ping keeps its pong instance; pong's reference back to ping is cut.
    ASSERT_EQ(ping->GetChildCount(), 1);
    EXPECT_EQ(GVObject::GetChild(ping.get(), 0)->GetChildCount(), 0);
    EXPECT_EQ(Codes(), (std::vector<int>{kVisualErrorObjectFailed, kVisualErrorObjectFailed}));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_STREQ(errors[1].message.CStr(), "export runs in a circle: xml/ping.xml");
    EXPECT_STREQ(errors[1].file.CStr(), "xml/pong.xml");
    EXPECT_EQ(errors[1].line, 3);

    // A chain without a circle is still cut when it grows too deep.
    const int chain = GDefVFactory::kMaxExportDepth + 3;
    for (int i = 0; i < chain; ++i)
    {
        Asset("xml/chain" + std::to_string(i) + ".xml",
              "<obj><childs><obj export=\"chain" + std::to_string(i + 1) + ".xml\"/></childs></obj>");
    }
    Mount();
    errors.clear();
    std::unique_ptr<GVObject> deep = factory.Load("chain0.xml", false);
    int levels = 0;
    for (GVObject* at = deep.get(); at != nullptr; at = GVObject::GetChild(at, 0))
    {
        ++levels;
    }
    // The root plus kMaxExportDepth nested instances, with one report.
    EXPECT_EQ(levels, GDefVFactory::kMaxExportDepth + 1);
    EXPECT_EQ(Codes(), std::vector<int>{kVisualErrorObjectFailed});

    // So is a single file nested deeper than every walk over a tree should recurse.
    std::string nested;
    // Opens kMaxTreeDepth + 10 nested objects here and closes them in the next loop, all in one
    // file.
    for (int i = 0; i < GDefVFactory::kMaxTreeDepth + 10; ++i)
    {
        nested += "<obj><childs>";
    }
    for (int i = 0; i < GDefVFactory::kMaxTreeDepth + 10; ++i)
    {
        nested += "</childs></obj>";
    }
    errors.clear();
    deep = LoadText(nested, "nested.xml");
    levels = 0;
    for (GVObject* at = deep.get(); at != nullptr; at = GVObject::GetChild(at, 0))
    {
        ++levels;
    }
    // Cut at kMaxTreeDepth levels below the root.
    EXPECT_EQ(levels, GDefVFactory::kMaxTreeDepth + 1);
    EXPECT_TRUE(Reported("objects nested too deep")) << Reports();
}

TEST_F(FactoryTest, ADescriptionExpandsToABoundedNumberOfObjects)
{
    // Eight small files, each exporting the next twenty times: 20^7 objects.
    for (const std::string& file : KV50::Test::ListTestData("hostile/descriptions", false))
    {
        // Keeps only the file name after the last '/'.
        const std::string name = file.substr(file.rfind('/') + 1);
        Asset("xml/hostile/" + name, KV50::Test::ReadTestData("hostile/descriptions/" + name));
    }
    Mount();
    factory.SetBasePath("xml/hostile/");
    KV50::Test::TLogCapture log(tree);
    std::unique_ptr<GVObject> level = factory.Load("level_1.xml", false);
    ASSERT_NE(level, nullptr);
    int objects = 0;
    // Counted with an explicit stack instead of recursion, since the tree is as large as the limit
    // allows.
    std::vector<GVObject*> open{level.get()};
    while (!open.empty())
    {
        GVObject* at = open.back();
        open.pop_back();
        ++objects;
        for (int i = 0; i < at->GetChildCount(); ++i)
            open.push_back(GVObject::GetChild(at, i));
    }
    // Exactly the limit is built; the rest is dropped with one report and one log message.
    EXPECT_EQ(objects, GDefVFactory::kMaxObjectsPerLoad);
    EXPECT_EQ(Reports(), "1 description expands to more than 32768 objects, the rest are left out: "
                         "xml/hostile/level_1.xml\n");
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"Visual description xml/hostile/level_1.xml expands to "
                                       "more than 32768 objects; the rest are left out"});
    // The next load counts afresh.
    errors.clear();
    // The limit counts per load: another file from the same set, loaded right after, builds
    // without a report.
    EXPECT_NE(factory.Load("level_7.xml", false), nullptr);
    EXPECT_TRUE(errors.empty()) << Reports();
}

TEST_F(FactoryTest, TheCacheHandsOutClonesOfPrototypes)
{
    EXPECT_FALSE(factory.IsCached("button.xml"));
    // Preload succeeds once; preloading a cached file or a file that does not exist returns false.
    ASSERT_TRUE(factory.Preload("button.xml"));
    EXPECT_FALSE(factory.Preload("button.xml"));
    EXPECT_FALSE(factory.Preload("nothing.xml"));
    std::unique_ptr<GVObject> one = factory.Load("button.xml", true);
    std::unique_ptr<GVObject> two = factory.Load("button.xml", true);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // Each cached load yields its own clone, not itself a prototype, with the same description.
    EXPECT_NE(one.get(), two.get());
    EXPECT_FALSE(one->IsPrototype());
    EXPECT_EQ(Describe(*one), Describe(*two));

    // Without the flag the file is read again, cache or not; cached trees keep what was read.
    Asset("xml/button.xml", "<obj name=\"rewritten\"/>");
    Mount();
    // With false the file is read again, so the rewrite shows; with true the tree cached before
    // the rewrite is cloned.
    EXPECT_STREQ(factory.Load("button.xml", false)->GetName().CStr(), "rewritten");
    EXPECT_STREQ(factory.Load("button.xml", true)->GetName().CStr(), "button");

    // Unload returns true only while the file is cached.
    EXPECT_TRUE(factory.Unload("button.xml"));
    EXPECT_FALSE(factory.Unload("button.xml"));
    // After Unload the cached load reads the rewritten file.
    EXPECT_STREQ(factory.Load("button.xml", true)->GetName().CStr(), "rewritten");
    ASSERT_TRUE(factory.Preload("scene.xml"));
    EXPECT_TRUE(factory.UnloadAll());
    EXPECT_FALSE(factory.IsCached("scene.xml"));
    // Trees handed out live on without the cache.
    EXPECT_STREQ(one->GetName().CStr(), "button");
}

TEST_F(FactoryTest, PreloadMarksEveryObjectOfTheMasterAsPrototype)
{
    // Records each SetPrototype flag in call order, then forwards to the base.
    class TWatched : public GVObject
    {
    public:
        explicit TWatched(std::vector<bool>& seen) : mSeen(seen) {}
        void SetPrototype(GIVFactory* f, bool prototype) override
        {
            mSeen.push_back(prototype);
            GVObject::SetPrototype(f, prototype);
        }

    private:
        std::vector<bool>& mSeen;
    };
    std::vector<bool> seen;
    // The creator captures seen by reference, and seen outlives every factory call below.
    factory.RegisterObjectClass("Watched", [&] { return std::make_unique<TWatched>(seen); });
    Asset("xml/w.xml", "<obj class=\"Watched\"><childs><obj class=\"Watched\"/></childs></obj>");
    Mount();
    factory.Preload("w.xml");
    factory.Load("w.xml", false);
    // The two trues come from Preload marking the master's root and child; the two falses from the
    // tree Load builds.
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false, false}));
}

TEST_F(FactoryTest, RegistriesKeepTheFirstCreator)
{
    // Registering a taken name returns false and keeps the first creator, so GVObject still
    // creates an object; a null creator is refused and its name creates nothing.
    EXPECT_FALSE(factory.RegisterObjectClass("GVObject", [] { return nullptr; }));
    EXPECT_NE(factory.CreateObject("GVObject"), nullptr);
    EXPECT_FALSE(factory.RegisterObjectClass("Empty", nullptr));
    EXPECT_EQ(factory.CreateObject("Empty"), nullptr);
    EXPECT_FALSE(factory.RegisterAnimatorClass("TFakeAnimator", [] { return nullptr; }));
    EXPECT_NE(factory.CreateAnimator("TFakeAnimator"), nullptr);
    EXPECT_EQ(factory.CreateAnimator("Nothing"), nullptr);

    class TDrawImpl : public GIDrawImpl
    {
    public:
        void SetObject(GVObject* object) override { drawn = object; }
        void Draw(void*) override {}
        GVObject* drawn = nullptr;
    };
    // DefDrawImpl is already taken, while a new name registers. CreateDrawImpl passes the object
    // to SetObject of the new implementation.
    EXPECT_FALSE(factory.RegisterDrawImplClass("DefDrawImpl", [] { return std::make_unique<TDrawImpl>(); }));
    EXPECT_TRUE(factory.RegisterDrawImplClass("TDrawImpl", [] { return std::make_unique<TDrawImpl>(); }));
    GVObject object;
    std::unique_ptr<GIDrawImpl> impl = factory.CreateDrawImpl("TDrawImpl", &object);
    EXPECT_EQ(static_cast<TDrawImpl*>(impl.get())->drawn, &object);
    // An unknown draw class gives null.
    EXPECT_EQ(factory.CreateDrawImpl("Other", &object), nullptr);
}

TEST(GameFactoryTest, OneFactoryServesTheGameUntilItIsDestroyed)
{
    // Repeated Instance calls return the same factory.
    GQWVFactory& factory = GQWVFactory::Instance();
    EXPECT_EQ(&GQWVFactory::Instance(), &factory);
    factory.SetBasePath("xml/");
    RegisterVisualClasses(factory);
    // After destruction Instance builds a fresh factory with no base path and no registered
    // classes; the final destroy keeps that empty instance from outliving the test.
    GQWVFactory::DestroyInstance();
    EXPECT_STREQ(GQWVFactory::Instance().GetBasePath().CStr(), "");
    EXPECT_EQ(GQWVFactory::Instance().CreateObject("GVObject"), nullptr);
    GQWVFactory::DestroyInstance();
}

TEST_F(FactoryTest, AnimatorsDefaultByTheirFrameAttributeAndNestOneLevel)
{
    std::vector<std::string> made;
    // A separate factory with only GVObject and the two animator classes; it has no base path, so
    // the load below names xml/ in full.
    GQWVFactory own;
    own.RegisterObjectClass("GVObject", [] { return std::make_unique<GVObject>(); });
    for (const char* name : {"GVAnimFunc", "GVAnimFrame"})
    {
        // Each creator records its class name, so made shows which class each <anim> chose.
        own.RegisterAnimatorClass(name,
                                  [&made, name]
                                  {
                                      made.push_back(name);
                                      return std::make_unique<TFakeAnimator>();
                                  });
    }
    Asset("xml/anims.xml", R"(<obj><states><state name="s">
        <anim/><anim frame="1~3"/><anim frame=""><anim frame="2"><anim/></anim></anim>
      </state></states></obj>)");
    Mount();
    std::unique_ptr<GVObject> object = own.Load("xml/anims.xml", false);
    ASSERT_NE(object, nullptr);
    // No frame attribute and an empty one pick GVAnimFunc; "1~3" and "2" pick GVAnimFrame. The
    // innermost <anim/> is a second level of nesting and is never created, so five elements make
    // four animators.
    EXPECT_EQ(made, (std::vector<std::string>{"GVAnimFunc", "GVAnimFrame", "GVAnimFunc", "GVAnimFrame"}));
    GVStateData* state = object->GetStates().FindState("s");
    ASSERT_EQ(state->GetAnimatorCount(), 3);
    EXPECT_EQ(state->GetAnimator(2)->GetChildCount(), 1);
    // The third animator keeps one child, and that child keeps none.
    EXPECT_EQ(state->GetAnimator(2)->GetChild(0)->GetChildCount(), 0);
}

TEST_F(FactoryTest, PropertyTracksBindStateOffsetsAndTheObjectsOwnValues)
{
    std::unique_ptr<GVObject> object = MakeObject("o", 1, 2, 3);
    GVObject* child = AddNamedChild(object.get(), "child", 10, 0);
    GQWXMLFileDocument document;
    std::unique_ptr<GIFileNode> anim = document.CreateRoot("anim");
    const char* const names[] = {"obj_z",       "obj_y",       "obj_x",       "obj_rotate",  "obj_alpha",
                                 "obj_delta_z", "obj_delta_y", "obj_delta_x", "obj_scale_y", "obj_scale_x",
                                 "z",           "y",           "x",           "rotate",      "alpha",
                                 "delta_z",     "delta_y",     "delta_x",     "scale_y",     "scale_x"};
    for (const char* name : names)
    {
        // Every name gets keys "1,2.5"; "unused" matches no table entry and adds no track.
        anim->SetString(name, "1,2.5");
    }
    anim->SetString("unused", "7");
    GVAnimTrackList tracks;
    factory.LoadAnimProperties(tracks, *anim, object->GetStates());
    ASSERT_EQ(tracks.size(), 20u);
    // In the table's order, whatever the element's: state offsets first, then the object's own.
    EXPECT_STREQ(tracks[0].name.CStr(), "scale_x");
    // The names were set in reverse table order, so these two ends show that the table's order
    // wins.
    EXPECT_STREQ(tracks[19].name.CStr(), "obj_z");
    EXPECT_EQ(tracks[0].keys, (std::vector<float>{1.0f, 2.5f}));
    std::string relative;
    for (const auto& track : tracks)
    {
        relative += track.relative ? "1" : "0";
    }
    // Six tracks are relative, three in each half; index 2 is delta_x, as the clone below shows.
    EXPECT_EQ(relative, "00111000000011100000");

    // Finds a track by name and throws when none matches, so a wrong name fails the test loudly.
    auto track = [&](const char* name) -> GIBaseFloatProperty&
    {
        for (const auto& t : tracks)
        {
            if (t.name == name)
            {
                return *t.property;
            }
        }
        throw std::runtime_error(name);
    };
    track("delta_x").SetValue(5);
    EXPECT_FLOAT_EQ(object->GetStates().GetDeltaX(), 5);
    // Moving the state offset to 5 moves the child's world x along with it.
    EXPECT_FLOAT_EQ(child->GetWorld().delta_x, 16);
    track("rotate").SetValue(370);
    // Rotation is set and read in degrees and wraps: 370 reads back as 10.
    EXPECT_NEAR(track("rotate").GetValue(), 10, 1e-4f);
    track("rotate").SetValue(0);
    track("obj_scale_x").SetValue(2);
    // Scaling the object by 2 doubles the child's offset of 10, so 16 becomes 26.
    EXPECT_FLOAT_EQ(child->GetWorld().delta_x, 26);
    track("obj_x").SetValue(100);
    EXPECT_FLOAT_EQ(object->GetLocal().delta_x, 100);
    // obj_x sets the object's local x outright: 100 + state offset 5 + the child's doubled 20 =
    // 125.
    EXPECT_FLOAT_EQ(child->GetWorld().delta_x, 125);
    track("obj_rotate").SetValue(90);
    // Degrees in, radians stored: 90 becomes pi/2, and the track reads 90 back.
    EXPECT_FLOAT_EQ(object->GetLocal().rotate, 1.5707964f);
    EXPECT_NEAR(track("obj_rotate").GetValue(), 90, 1e-4f);
    track("obj_alpha").SetValue(0.5f);
    EXPECT_FLOAT_EQ(child->GetWorld().alpha, 0.5f);
    track("obj_delta_z").SetValue(3.0001f);
    // delta_z keeps whole numbers: 3.0001 reads back as 3.
    EXPECT_FLOAT_EQ(object->GetLocal().delta_z, 3);

    // Cloned for another object, a track drives that one.
    std::unique_ptr<GVObject> other = MakeObject("other");
    // tracks[2] is delta_x; its clone drives other's states and leaves the first object at 5.
    GVAnimTrack copy = tracks[2].CloneFor(*other);
    copy.property->SetValue(-4);
    EXPECT_FLOAT_EQ(other->GetStates().GetDeltaX(), -4);
    EXPECT_FLOAT_EQ(object->GetStates().GetDeltaX(), 5);
    copy.property->Reset();
    copy.property->SetValue(9);
    // After Reset the property takes no values: 9 reads back as 0.
    EXPECT_FLOAT_EQ(copy.property->GetValue(), 0);

    // A state set without an owner binds no object tracks.
    GVStates lonely(nullptr);
    GVAnimTrackList few;
    factory.LoadAnimProperties(few, *anim, lonely);
    // With a null owner only the ten state-offset tracks are made.
    EXPECT_EQ(few.size(), 10u);
}

TEST_F(FactoryTest, AtlasesAreSharedByNameAndBrokenOnesDropTheirFrames)
{
    Asset("atlas/broken.xml", "<atlas><textures/></atlas>");
    // Three atlas references: items (with load_manual), broken (no textures or images) and none
    // (no such file). Frames without rxm use reference 0.
    Asset("xml/atlas.xml", R"(<obj rxm="1">
      <rxms><rxm name="items.xml" path="atlas/" load_manual="1"/><rxm name="broken.xml" path="atlas/"/>
            <rxm name="none.xml" path="atlas/"/></rxms>
      <frames><frame name="key"/><frame name="gem" rxm="0"/><frame name="lost"/><frame name="nope"/>
              <frame name="key" rxm="1"/><frame name="key" rxm="7"/><frame name="coin"/></frames>
    </obj>)");
    Mount();
    std::unique_ptr<GVObject> object = factory.Load("atlas.xml", false);
    ASSERT_NE(object, nullptr);
    // Survivors are key, gem and coin. lost names an undeclared sheet, nope is not in items, key
    // on reference 1 falls with the broken atlas, and key on reference 7 names no reference.
    ASSERT_EQ(object->GetFrames().Count(), 3);
    EXPECT_STREQ(object->GetFrames().Get(1)->name.CStr(), "gem");
    // gem lies on the second sheet, so a second image is added and the frame points at index 1.
    EXPECT_EQ(object->GetFrames().Get(1)->img, 1);
    EXPECT_EQ(object->GetFrames().Get(2)->img, 0);
    ASSERT_EQ(object->GetImages().Count(), 2);
    EXPECT_TRUE(object->GetImages().Get(0)->IsLoadManual());
    // All three references stay listed, even the two that failed.
    EXPECT_EQ(object->GetRxms().size(), 3u);
    // Five format reports: broken, none, lost, nope and reference 7; the frame on the broken atlas
    // adds none.
    EXPECT_EQ(Codes(), (std::vector<int>{kVisualErrorFormat, kVisualErrorFormat, kVisualErrorFormat,
                                         kVisualErrorFormat, kVisualErrorFormat}))
        << Reports();
    EXPECT_TRUE(Reported("atlas without textures or images: atlas/broken.xml"));
    EXPECT_TRUE(Reported("atlas not read: atlas/none.xml"));
    EXPECT_TRUE(Reported("atlas image names no sheet: frame \"lost\""));
    EXPECT_TRUE(Reported("atlas has no image: frame \"nope\""));
    EXPECT_TRUE(Reported("frame names no atlas reference: frame \"key\""));

    // The parsed atlas is kept: a second object does not read it again.
    EXPECT_EQ(factory.GetRxmCache().Count(), 1);
    // The rewrite does not matter: the scene's items still gets both frames from the cached atlas.
    Asset("atlas/items.xml", "<atlas/>");
    Mount();
    std::unique_ptr<GVObject> again = factory.Load("scene.xml", false);
    EXPECT_EQ(GVObject::FindChild(again.get(), "items")->GetFrames().Count(), 2);
}

TEST_F(FactoryTest, MasksAreReadOnceAndSharedWhileInUse)
{
    // Mask files for LoadMasks and for the mask-mode atlas load below.
    Asset("masks/hand.msk", std::string("\x00\x04\x00\x01\x09", 5));
    Asset("atlas/sheet0.msk", std::string("\x00\x02\x00\x01\x02", 5));
    Mount();
    GQWXMLFileDocument document;
    std::unique_ptr<GIFileNode> node = document.CreateRoot("hit_test");
    std::unique_ptr<GIFileNode> masks = node->AddChild("masks");
    masks->SetString("path", "masks/");
    masks->AddChild("mask")->SetString("name", "hand.msk");
    std::unique_ptr<GIFileNode> other = masks->AddChild("mask");
    other->SetString("name", "gone.msk");
    // A third mask element with no name.
    masks->AddChild("mask");

    GVImageList first;
    // The first call fills the empty list; a second call on the same list returns false.
    EXPECT_TRUE(factory.LoadMasks(nullptr, *node, first));
    EXPECT_FALSE(factory.LoadMasks(nullptr, *node, first));
    ASSERT_EQ(first.Count(), 1);
    // The hit pattern comes from hand.msk's bytes; the masks element's path is kept on the mask.
    EXPECT_TRUE(first.Get(0)->HitTest(3, 0));
    EXPECT_FALSE(first.Get(0)->HitTest(1, 0));
    EXPECT_STREQ(first.Get(0)->GetPath().CStr(), "masks/");
    // Two reports, an unknown class and then a format code; the message for gone.msk is checked
    // below.
    EXPECT_EQ(Codes(), (std::vector<int>{kVisualErrorUnknownClass, kVisualErrorFormat}));
    EXPECT_TRUE(Reported("не считана маска из файла! masks/gone.msk"));

    std::shared_ptr<const GVMaskData> shared = factory.AcquireMask("masks/hand.msk");
    ASSERT_NE(shared, nullptr);
    GVImageList second;
    factory.LoadMasks(nullptr, *node, second);
    // While the acquired handle lives, a second LoadMasks shares the same mask data instead of
    // reading the file again.
    EXPECT_EQ(static_cast<GQWVMaskTexture*>(second.Get(0))->GetMask(), shared);
    shared.reset();
    first.Clear();
    second.Clear();
    // Once every holder lets go, the factory no longer hands the mask out: it does not keep masks
    // alive by itself.
    EXPECT_EQ(factory.AcquireMask("masks/hand.msk"), nullptr);

    // In mask mode an atlas reference loads the ".msk" beside each sheet.
    Asset("xml/masked.xml", R"(<obj><rxms><rxm name="items.xml" path="atlas/" load_manual="1"/></rxms>
      <frames><frame name="key"/><frame name="gem"/></frames></obj>)");
    Mount();
    std::unique_ptr<GIFileDocument> masked = factory.OpenDocument("xml/masked.xml");
    std::unique_ptr<GIFileNode> root = masked->Root();
    GVImageList images;
    GVFrameList frames;
    std::vector<GVRxmRecord> records;
    errors.clear();
    // The last argument selects mask mode: the ".msk" beside each sheet's file is loaded in place
    // of the image.
    EXPECT_TRUE(factory.LoadRxms(nullptr, *root, images, frames, records, true));
    ASSERT_EQ(images.Count(), 1);
    EXPECT_STREQ(images.Get(0)->GetName().CStr(), "atlas/sheet0.msk");
    EXPECT_TRUE(images.Get(0)->HitTest(1, 0));
    // sheet1.msk does not exist, so gem, which lies on sheet1, is dropped and only key remains.
    EXPECT_EQ(frames.Count(), 1);
    // Mask mode ignores load_manual.
    EXPECT_FALSE(records[0].loadManual);
    EXPECT_TRUE(Reported("не считана маска из файла! atlas/sheet1.msk"));
    // Calling again with lists already filled returns false.
    EXPECT_FALSE(factory.LoadRxms(nullptr, *root, images, frames, records, true));
}

TEST_F(FactoryTest, SavedDescriptionsLoadBackTheSameTree)
{
    factory.SetStripExtensions(true);
    std::unique_ptr<GVObject> scene = factory.Load("scene.xml", false);
    ASSERT_NE(scene, nullptr);
    // Moving the root before saving checks that the new position is written too.
    GVObject::SetPositionXY(scene.get(), 130, 60);
    ASSERT_TRUE(factory.SaveFile(*scene, "user:saved.xml"));
    // The second argument is scene.xml, and Describe, which prints description paths, must match
    // the original tree.
    std::unique_ptr<GVObject> again(factory.LoadFile("user:saved.xml", "scene.xml", nullptr, nullptr));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(errors.empty()) << Reports();
    EXPECT_EQ(Describe(*again), Describe(*scene));

    // The instance hidden by its own attribute stays hidden.
    EXPECT_FALSE(GVObject::GetChild(again.get(), 2)->GetWorld().visible);

    // Saving again writes the same text.
    ASSERT_TRUE(factory.SaveFile(*again, "user:saved2.xml"));
    // "user:" maps to the user/ folder of the asset tree. Equal text shows saving is stable;
    // instances are written as export references, not copied inline.
    EXPECT_EQ(tree.Read("user/saved2.xml"), tree.Read("user/saved.xml"));
    EXPECT_NE(tree.Read("user/saved.xml").find("export=\"button.xml\""), std::string::npos);

    // A root's offset is written relative to the origin.
    GQWXMLFileDocument document;
    std::unique_ptr<GIFileNode> root = document.CreateRoot("obj");
    ASSERT_TRUE(scene->Save(root.get(), TVec2(100, 50)));
    // The root sits at (130, 60); relative to the origin (100, 50) that gives 30 and 10.
    EXPECT_FLOAT_EQ(root->GetFloat("delta_x", 0), 30);
    EXPECT_FLOAT_EQ(root->GetFloat("delta_y", 0), 10);
    // Saving into a null node is refused.
    EXPECT_FALSE(scene->Save(nullptr, TVec2()));
}

} // namespace
} // namespace KV50::test
