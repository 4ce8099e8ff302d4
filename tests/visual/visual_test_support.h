#pragma once

// Stand-ins shared by the visual-object tests: an animator that finishes when told, textures of a
// given size, a hit tester that refuses to initialise, an effect that counts its updates, a
// recording renderer and command, and a factory fixture on a temporary asset folder that keeps
// every error report.

#include "core/file_table.h"
#include "game/visual/description_file.h"
#include "game/visual/effect_list.h"
#include "game/visual/hit_tester.h"
#include "game/visual/interpolator.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_classes.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_renderer.h"
#include "game/visual/visual_states.h"
#include "render/texture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KV50::test
{

// Runs its cycle until told to finish it: Finish() ends the cycle at the next update.
class TFakeAnimator : public GVInterpolator
{
public:
    static const GITypeInfo& StaticTypeInfo()
    {
        static const GClassTypeInfo<TFakeAnimator, GVInterpolator, GVInterpolator> info;
        return info;
    }
    const GITypeInfo& GetTypeInfo() const override { return StaticTypeInfo(); }

    // "visible", "repeat" (default 1), "label"; "fail" non-zero refuses to load.
    bool Load(GIVFactory&, const GIFileNode& node, GVStates&) override
    {
        SetVisible(node.GetInt("visible", 1) != 0);
        SetRepeat(node.GetInt("repeat", 1));
        SetLabel(node.GetString("label", str()));
        return node.GetInt("fail", 0) == 0;
    }
    void Update(int32_t elapsed) override
    {
        if (GetState() != kRunning)
        {
            return;
        }
        ++updates;
        elapsedTotal += elapsed;
        if (finishNow)
        {
            finishNow = false;
            OnCycleEnd();
        }
    }
    void Save(GIFileNode& node) const override
    {
        if (std::unique_ptr<GIFileNode> anim = node.AddChild("anim"))
        {
            anim->SetString("class", GetClassName());
            anim->SetInt("repeat", GetRepeat());
            anim->SetString("label", GetLabel());
            GVInterpolator::Save(*anim);
        }
    }
    std::unique_ptr<GVInterpolator> Clone(GVStates& target) const override
    {
        auto clone = std::make_unique<TFakeAnimator>();
        clone->CopyFrom(*this, target);
        clone->SetVisible(IsVisible());
        return clone;
    }
    void OnRestart(bool repeat) override { restarts.push_back(repeat); }
    const char* GetClassName() const override { return "TFakeAnimator"; }

    void Finish() { finishNow = true; }

    bool finishNow = false;
    int updates = 0;
    int elapsedTotal = 0;
    std::vector<bool> restarts;
};

// The running top-level animator of the object's current state, when it is a fake.
inline TFakeAnimator* RunningFake(GVObject& object)
{
    GVStateData* state = object.GetStates().GetCurrentState();
    return state != nullptr ? TypeCast<TFakeAnimator>(state->GetAnimator(state->GetRunningIndex())) : nullptr;
}

// Finishes the running animator of the current state and steps the object once.
inline void FinishRunning(GVObject& object)
{
    if (TFakeAnimator* animator = RunningFake(object))
    {
        animator->Finish();
    }
    object.Update(16);
}

// A command that runs a function.
class TFunctionCommand : public GIVONotificationCommand
{
public:
    explicit TFunctionCommand(std::function<bool()> run) : mRun(std::move(run)) {}
    bool Execute() override { return mRun(); }

private:
    std::function<bool()> mRun;
};

inline std::unique_ptr<GIVONotificationCommand> Command(std::function<bool()> run)
{
    return std::make_unique<TFunctionCommand>(std::move(run));
}

// A texture of a fixed size that draws nothing; while pending it reports no size.
class TSizedTexture : public TTexture
{
public:
    TSizedTexture(int32_t w, int32_t h) : mWidth(w), mHeight(h) {}
    bool Lock(TColor32**, int32_t*, int32_t) override { return false; }
    void Unlock() override {}
    int32_t GetWidth() override { return pending ? 0 : mWidth; }
    int32_t GetHeight() override { return pending ? 0 : mHeight; }
    bool IsRenderTarget() override { return false; }
    bool IsPending() override { return pending; }

    bool pending = false;

private:
    int32_t mWidth;
    int32_t mHeight;
};

// While it lives, TTexture::Get answers names from the map (and nothing for other names).
class TTextureMap
{
public:
    TTextureMap() : mSaved(GetTextureCreators())
    {
        TTextureCreators creators;
        creators.loadByName = [this](const str& name, bool) -> TTexturePtr
        {
            auto it = textures.find(name.CStr());
            return it != textures.end() ? it->second : nullptr;
        };
        SetTextureCreators(creators);
    }
    ~TTextureMap() { SetTextureCreators(mSaved); }
    TTextureMap(const TTextureMap&) = delete;
    TTextureMap& operator=(const TTextureMap&) = delete;

    std::map<std::string, TTexturePtr> textures;

private:
    TTextureCreators mSaved;
};

// A hit tester that refuses to initialise.
class TRefusingHitTester : public GHTEmpty
{
public:
    bool Init(GIVFactory&, GVObject&, const GIFileNode&) override { return false; }
};

// Counts its updates while active; "fail" non-zero refuses to initialise.
class TFakeEffect : public GIVEffect
{
public:
    static const GITypeInfo& StaticTypeInfo()
    {
        static const GBaseClassTypeInfo<TFakeEffect> info;
        return info;
    }
    const GITypeInfo& GetTypeInfo() const override { return StaticTypeInfo(); }
    bool Init(GIVFactory&, GVObject& owner, const GIFileNode& node) override
    {
        owner_ = &owner;
        name = node.GetString("name", str());
        active = node.GetInt("active", 0) != 0;
        return node.GetInt("fail", 0) == 0;
    }
    void Save(GIFileNode& node) const override
    {
        if (std::unique_ptr<GIFileNode> effect = node.AddChild("effect"))
        {
            effect->SetString("class", GetClassName());
            effect->SetString("name", name);
        }
    }
    std::unique_ptr<GIVEffect> Clone(GVObject& newOwner) const override
    {
        auto clone = std::make_unique<TFakeEffect>();
        clone->owner_ = &newOwner;
        clone->name = name;
        return clone;
    }
    bool Start() override { return active = true; }
    bool Stop() override { return !(active = false); }
    void DrawBefore() override {}
    void DrawAfter() override {}
    bool ReplacesOwnDraw() override { return false; }
    bool Update(int32_t) override
    {
        ++updates;
        return true;
    }
    bool IsActive() const override { return active; }
    bool IsDrawable() const override { return true; }
    const str& GetName() const override { return name; }
    const char* GetClassName() const override { return "TFakeEffect"; }

    GVObject* owner_ = nullptr;
    str name;
    bool active = false;
    int updates = 0;
};

// Remembers what it was asked to draw, by name.
class TRecordingRenderer : public GIRenderer
{
public:
    TRecordingRenderer() { mPrevious = SetDefaultVisualRenderer(this); }
    ~TRecordingRenderer() override { SetDefaultVisualRenderer(mPrevious); }
    void Draw(GVObject& object, void*) override
    {
        drawn.push_back(object.GetName().CStr());
        if (onDraw)
        {
            onDraw(object);
        }
    }

    std::vector<std::string> drawn;
    std::function<void(GVObject&)> onDraw;

private:
    GIRenderer* mPrevious = nullptr;
};

// A factory with the visual classes and the stand-ins registered, over a temporary asset folder.
// Descriptions are written below "assets/" and found after Mount().
class TVisualFactoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        tree.UseForFileLayer();
        RegisterVisualClasses(factory);
        factory.RegisterAnimatorClass("TFakeAnimator", [] { return std::make_unique<TFakeAnimator>(); });
        factory.RegisterHitTesterClass("TRefusingHitTester",
                                       [] { return std::make_unique<TRefusingHitTester>(); });
        factory.RegisterEffectClass("TFakeEffect", [] { return std::make_unique<TFakeEffect>(); });
        factory.SetErrorSink([this](const GVFactoryError& error) { errors.push_back(error); });
    }

    // Writes an asset file (the path below "assets/").
    void Asset(const std::string& path, const std::string& bytes) { tree.Write("assets/" + path, bytes); }
    // Copies a file of tests/data to an asset file.
    void Fixture(const std::string& dataPath, const std::string& assetPath)
    {
        std::ifstream in(std::string(KV_TEST_DATA_DIR) + "/" + dataPath, std::ios::binary);
        ASSERT_TRUE(in) << dataPath;
        Asset(assetPath, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // Scans the asset folder into the file table (after the files are written).
    void Mount()
    {
        ClearFileTable();
        MountAssetRoots();
    }
    // Writes one description below the factory's base path, mounts it and loads it.
    std::unique_ptr<GVObject> LoadText(const std::string& xml, const std::string& name = "test.xml")
    {
        Asset(factory.GetBasePath().CStr() + name, xml);
        Mount();
        return factory.Load(str(name.c_str()), false);
    }

    // The codes of the reports so far.
    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (const GVFactoryError& error : errors)
        {
            codes.push_back(error.code);
        }
        return codes;
    }
    bool Reported(const std::string& part) const
    {
        for (const GVFactoryError& error : errors)
        {
            if (std::string(error.message.CStr()).find(part) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }

    KV50::Test::TTempTree tree;
    GQWVFactory factory;
    std::vector<GVFactoryError> errors;
};

// A bare object with engine data, as the factory makes them.
inline std::unique_ptr<GVObject> MakeObject(const char* name, float x = 0, float y = 0, float z = 0)
{
    auto object = std::make_unique<GVObject>();
    object->SetName(name);
    object->GetLocal().delta_x = x;
    object->GetLocal().delta_y = y;
    object->GetLocal().delta_z = z;
    object->AttachTo(nullptr);
    return object;
}

// Makes a child under the parent and answers it.
inline GVObject* AddNamedChild(GVObject* parent, const char* name, float x = 0, float y = 0, float z = 0)
{
    auto child = std::make_unique<GVObject>();
    child->SetName(name);
    child->GetLocal().delta_x = x;
    child->GetLocal().delta_y = y;
    child->GetLocal().delta_z = z;
    GVObject* raw = child.get();
    GVObject::AddChild(parent, std::move(child));
    return raw;
}

// Adds a state named name to the object, with the given number of fake animators.
inline GVStateData* AddState(GVObject& object, const char* name, int animators = 0, bool relative = false)
{
    auto state = std::make_unique<GVStateData>();
    state->SetName(name);
    state->SetRelative(relative);
    for (int i = 0; i < animators; ++i)
    {
        auto animator = std::make_unique<TFakeAnimator>();
        animator->SetRepeat(1);
        animator->SetStates(&object.GetStates());
        state->AddAnimator(std::move(animator));
    }
    GVStateData* raw = state.get();
    return object.GetStates().AddState(std::move(state)) ? raw : nullptr;
}

} // namespace KV50::test
