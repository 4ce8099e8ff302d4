/*
 * Checks the keyframed animation timeline: exact-name keyframe lookup, the rewriting of jump
 * arguments into a leading position with a log line for each missing name, the values kept from
 * creation, and the class-token kind tests, including a proxy animation that forwards kind
 * questions to a target. The fixture points the engine log at a temporary folder before each test
 * and back to nullptr after it, so log text can be counted per test. Keyframes are built by a
 * helper and pushed straight onto the timeline's list.
 */
#include "render/animation.h"

#include "core/clock.h"
#include "core/log.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace KV50
{
namespace
{

using KV50::Test::TTempTree;

// Builds a keyframe with a fixed time of 50 and frame 0; only the name, action and argument vary
// between tests.
T2dKeyFrame KeyFrame(const char* name, int32_t action = kKeyFrameNoAction, const char* argument = "")
{
    T2dKeyFrame k;
    k.time = 50;
    k.frame = 0;
    k.action = action;
    k.name = name;
    k.argument = argument;
    return k;
}

// Copies each keyframe's argument, in list order, into plain strings so a whole timeline compares
// in one EXPECT_EQ.
std::vector<std::string> Arguments(const TKeyFramedAnimation& timeline)
{
    std::vector<std::string> out;
    for (const T2dKeyFrame& k : timeline.GetKeyFrames()->Items())
        out.emplace_back(k.argument.CStr());
    return out;
}

// A timeline with a log to read back what resolution wrote.
class TimelineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetLogPath(tree.MakeFolder("log").c_str());
        // Created after the log path is set, so anything logged from here on lands in this test's
        // folder; these values give a duration of 1.5 and a frame time of 50, as KeptAsBuilt
        // checks.
        timeline = TKeyFramedAnimation::Create("main", 1500, 50);
    }
    void TearDown() override { SetLogPath(nullptr); }

    void Add(const T2dKeyFrame& k) { timeline->GetKeyFrames()->PushBack(k); }
    // Counts occurrences of the text anywhere in the log, not whole lines; the search restarts one
    // character after each hit, so overlapping matches count too.
    int CountLogLines(const std::string& text) const
    {
        const std::string log = tree.Read("log/logfile.txt");
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }

    TTempTree tree;
    std::shared_ptr<TKeyFramedAnimation> timeline;
};

TEST_F(TimelineFixture, FindKeyFrameByExactName)
{
    Add(KeyFrame("a"));
    Add(KeyFrame(""));
    Add(KeyFrame("loop"));
    Add(KeyFrame("Loop"));
    Add(KeyFrame("loop"));
    EXPECT_EQ(timeline->FindKeyFrame("a"), 0);
    EXPECT_EQ(timeline->FindKeyFrame("loop"), 2); // the first of two
    EXPECT_EQ(timeline->FindKeyFrame("Loop"), 3); // case-sensitive
    EXPECT_EQ(timeline->FindKeyFrame("LOOP"), -1);
    EXPECT_EQ(timeline->FindKeyFrame("loo"), -1); // no prefix match
    EXPECT_EQ(timeline->FindKeyFrame("loops"), -1);
    // An empty name is matched like any other and finds the unnamed frame at position 1.
    EXPECT_EQ(timeline->FindKeyFrame(""), 1);

    // A timeline with no keyframes answers -1 for every name.
    auto empty = TKeyFramedAnimation::Create("none", 0, 0);
    EXPECT_EQ(empty->FindKeyFrame("a"), -1);
}

TEST_F(TimelineFixture, ResolveJumpTargets)
{
    Add(KeyFrame("a"));
    Add(KeyFrame("b", kKeyFrameJump, "c"));           // forward jump
    Add(KeyFrame("c", kKeyFrameJump, "a"));           // backward jump
    Add(KeyFrame("c", kKeyFrameJump, "3"));           // numeric: unchanged
    Add(KeyFrame("d", kKeyFrameJump, "3x"));          // leading digit: unchanged
    Add(KeyFrame("e", kKeyFrameJump, "missing"));     // logged, to position 0
    Add(KeyFrame("f", kKeyFrameSwitchTimeline, "a")); // other actions untouched
    Add(KeyFrame("g", kKeyFrameLua, "print('a')"));
    Add(KeyFrame("h", kKeyFrameJump, "%s%d")); // a name is never a pattern
    // A jump argument whose first character is not a digit becomes "position;name": "c" is first
    // found at position 2 and becomes "2;c". An unfound name gets position 0 and logs one line.
    timeline->ResolveJumpTargets();

    const std::vector<std::string> expected{"",          "2;c", "0;a",        "3",     "3x",
                                            "0;missing", "a",   "print('a')", "0;%s%d"};
    EXPECT_EQ(Arguments(*timeline), expected);
    EXPECT_EQ(CountLogLines("Frame name not found: missing\n"), 1);
    EXPECT_EQ(CountLogLines("Frame name not found: %s%d\n"), 1);
    // The prefix count shows that no other frame, such as the switch or Lua one, logged a miss.
    EXPECT_EQ(CountLogLines("Frame name not found:"), 2);

    // A second run changes nothing and logs nothing more.
    timeline->ResolveJumpTargets();
    // Every resolved jump argument now starts with a digit, so it is left as it is.
    EXPECT_EQ(Arguments(*timeline), expected);
    EXPECT_EQ(CountLogLines("Frame name not found:"), 2);
}

TEST_F(TimelineFixture, KeptAsBuilt)
{
    EXPECT_EQ(timeline->GetName(), str("main"));
    EXPECT_FLOAT_EQ(timeline->GetDuration(), 1.5f);
    EXPECT_EQ(timeline->GetFrameTime(), 50);
    EXPECT_TRUE(timeline->GetKeyFrames()->IsEmpty());

    T2dKeyFrame pause = KeyFrame("hold", kKeyFrameJump, "loop");
    // The pause marker is stored as -1, as checked below.
    pause.time = kKeyFramePause;
    pause.frame = 2;
    Add(pause);
    Add(KeyFrame("loop"));
    timeline->ResolveJumpTargets();

    // Held through the base class: the same list, fields as given.
    std::shared_ptr<T2dAnimation> base = timeline;
    TQwVectorList<T2dKeyFrame>* frames = base->GetKeyFrames();
    ASSERT_EQ(frames->Size(), 2);
    const T2dKeyFrame& k = frames->Items()[0];
    EXPECT_EQ(k.time, -1);
    EXPECT_EQ(k.frame, 2);
    EXPECT_EQ(k.action, kKeyFrameJump);
    EXPECT_EQ(k.name, str("hold"));
    // The jump target follows the hold frame, so it resolves to position 1; ToInt then reads only
    // that leading number.
    EXPECT_EQ(k.argument, str("1;loop"));
    EXPECT_EQ(k.argument.ToInt(), 1);
    EXPECT_EQ(base->GetFrameTime(), 50);

    // The largest total the reader gives: about 2147483.6 seconds.
    auto endless = TKeyFramedAnimation::Create("run", 2147483647u, 0);
    // The duration is the first Create value divided by 1000, as 1500 giving 1.5 shows; a float
    // near 2147483 is spaced 0.25 apart, so the check allows 0.5.
    EXPECT_NEAR(endless->GetDuration(), 2147483.6f, 0.5f);
}

TEST(AnimationClassTokens, KindTests)
{
    std::shared_ptr<TKeyFramedAnimation> timeline = TKeyFramedAnimation::Create("main", 100, 50);
    std::shared_ptr<TAsset> asset = timeline;

    EXPECT_STREQ(asset->GetClassName(), "TKeyFramedAnimation");
    EXPECT_NE(TAnimation::ClassId(), T2dAnimation::ClassId());
    EXPECT_NE(T2dAnimation::ClassId(), TKeyFramedAnimation::ClassId());
    EXPECT_NE(TAnimation::ClassId(), TAsset::ClassId());

    struct TCase
    {
        const char* what;
        const void* token;
        bool expected;
    };
    // The own token and every base token count as a kind through the asset pointer and directly;
    // an unrelated class and nullptr do not.
    const TCase cases[] = {
        {"own", TKeyFramedAnimation::ClassId(), true},   {"2D base", T2dAnimation::ClassId(), true},
        {"animation base", TAnimation::ClassId(), true}, {"asset", TAsset::ClassId(), true},
        {"unrelated class", TClock::ClassId(), false},   {"null", nullptr, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(asset->IsKindOf(c.token), c.expected);
        EXPECT_EQ(asset->IsKindOfClass(c.token), c.expected);
        EXPECT_EQ(timeline->IsOwnKindOf(c.token), c.expected);
    }

    // AsKind returns the same object as the asked kind, or an empty pointer when the asset is not
    // of that kind.
    EXPECT_EQ(TAsset::AsKind<T2dAnimation>(asset), timeline);
    EXPECT_EQ(TAsset::AsKind<TAnimation>(asset), timeline);
    EXPECT_FALSE(TAsset::AsKind<TKeyFramedAnimation>(std::make_shared<TAsset>()));
    // A plain timeline has no target.
    EXPECT_FALSE(timeline->GetTarget());
}

// A 2D animation standing for another one, as 3D animation layers can.
class TProxyAnimation : public T2dAnimation
{
public:
    using TAnimation::GetTarget;

    TProxyAnimation(std::shared_ptr<TAnimation> target) : T2dAnimation("proxy"), mTarget(std::move(target)) {}
    // Hands back whatever target was given, which may be null or the proxy itself.
    void GetTarget(std::shared_ptr<TAnimation>& target) const override { target = mTarget; }
    float GetDuration() const override { return 0; }
    TQwVectorList<T2dKeyFrame>* GetKeyFrames() override { return &mFrames; }
    int32_t GetFrameTime() const override { return 0; }

    std::shared_ptr<TAnimation> mTarget;
    TQwVectorList<T2dKeyFrame> mFrames;
};

TEST(AnimationClassTokens, KindTestAsksTheTarget)
{
    auto timeline = TKeyFramedAnimation::Create("main", 100, 50);
    auto proxy = std::make_shared<TProxyAnimation>(timeline);
    // The proxy does not override GetClassName, so it reports its base class name.
    EXPECT_STREQ(proxy->GetClassName(), "T2dAnimation");
    EXPECT_EQ(proxy->GetTarget(), timeline);
    // IsKindOf also asks the target, so the proxy counts as a keyframed animation.
    EXPECT_TRUE(proxy->IsKindOf(TKeyFramedAnimation::ClassId()));
    EXPECT_FALSE(proxy->IsKindOf(TClock::ClassId()));
    // The own-kind test never asks the target.
    EXPECT_FALSE(proxy->IsOwnKindOf(TKeyFramedAnimation::ClassId()));
    // IsKindOfClass answers like the own-kind test here and ignores the target.
    EXPECT_FALSE(proxy->IsKindOfClass(TKeyFramedAnimation::ClassId()));
    EXPECT_TRUE(proxy->IsOwnKindOf(T2dAnimation::ClassId()));

    // An animation that names itself as its target answers for itself only.
    auto self = std::make_shared<TProxyAnimation>(nullptr);
    // The proxy now holds a shared pointer to itself; the kind test must still end, answering only
    // from its own class.
    self->mTarget = self;
    EXPECT_FALSE(self->IsKindOf(TKeyFramedAnimation::ClassId()));
    EXPECT_TRUE(self->IsKindOf(T2dAnimation::ClassId()));
    // Resetting breaks the self-reference, so the object can be freed when self goes out of scope.
    self->mTarget.reset();
}

} // namespace
} // namespace KV50
