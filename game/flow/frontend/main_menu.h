#pragma once

// The animated main menu, made by the window script from two window types. "GMainMenuContainer" is a
// plain window whose child layers "stl_1".."stl_9" hold background strips: each strip's object
// "mm_strip_<n>" plays its state "begin", waits 1-5 s, plays "end", waits 10-30 s and so on; the first
// "begin"s come 3 s, 11 s, 19 s, ... after the menu opens, in a shuffled order. "MainMenu" is an
// interface layer with the menu scene: two flocks ("crow_<n>", "birdy_<n>") that take turns, a flying
// glowworm, the welcome text for the current player, the hidden-object button "ho_play_btn" (enabled by
// the player's "enableOhMode") and a hint frame. The first menu of the run plays the pre-menu video on
// its first tick; later ticks run "NewUser();" while no player exists. Main thread only.

#include "core/str.h"
#include "game/visual/interface_layer.h"
#include "ui/window.h"

#include <cstdint>
#include <memory>
#include <vector>

class GVObject;
class GVITextObject;
class GFillTexture;

// The strips' random order: a draw as the C library's `rand` gives (0..RAND_MAX).
using GStripDraw = int (*)();
// Replaces the draw (null: `rand` again).
void SetStripDraw(GStripDraw draw);

class GMainMenuStrip
{
public:
    enum TState : int32_t
    {
        kWaitBegin = 0,
        kBegin = 1,
        kWaitEnd = 2,
        kEnd = 3,
    };
    static constexpr int32_t kFirstDelay = 3000;

    // Keeps the object, loads its manual textures and listens to the ends of "begin" and "end".
    void Init(GVObject* object);
    void Enter(int32_t state);

    int32_t countdown = kFirstDelay;
    GVObject* object = nullptr;
    int32_t state = kWaitBegin;
};

class GMainMenuContainer : public KV50::TWindow
{
public:
    static constexpr int kMaxStrips = 9;
    static constexpr int32_t kStripSpacing = 8000;

    // The strips' manual textures go.
    ~GMainMenuContainer() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    // Finds the strips, gives them their shuffled first countdowns and starts the timer ("timer").
    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    // Counts the waiting strips down; one that reaches 0 plays its next state.
    bool OnTimer() override;

    const std::vector<std::unique_ptr<GMainMenuStrip>>& GetStrips() const { return mStrips; }
    int32_t GetPeriod() const { return mPeriod; }

private:
    std::vector<std::unique_ptr<GMainMenuStrip>> mStrips;
    int32_t mPeriod = 16;
};

// The frame around the menu's hint text, laid out once around the text of the description.
class GMainMenuHintFrame
{
public:
    void Init(GVObject* root);
    void Layout();

    GVObject* root = nullptr;
    GVObject* top = nullptr;
    GVObject* topLeft = nullptr;
    GVObject* topRight = nullptr;
    GVObject* bottomLeft = nullptr;
    GVObject* bottomRight = nullptr;
    GVObject* bottom = nullptr;
    GVObject* tutLeft = nullptr;
    GVObject* tutRight = nullptr;
    GFillTexture* leftFill = nullptr;
    GFillTexture* rightFill = nullptr;
    GVITextObject* text = nullptr;
};

class GMainMenu : public GQWVInterfaceLayer
{
public:
    static constexpr const char* kMusic = "audio/music/mainmenumusic.ogg?group=1";
    static constexpr const char* kNewUserText = "NewUser();";
    static constexpr int kFlockSize = 6;
    static constexpr int kGlowwormFlights = 7;

    // A flock: its members fly from their home places. Crows: period 4000 ms.
    class GCrows
    {
    public:
        struct TMember
        {
            GVObject* object = nullptr;
            float homeX = 0.0f;
            float homeY = 0.0f;
        };

        GCrows() = default;
        GCrows(int32_t period, const char* pattern) : period(period), pattern(pattern) {}
        virtual ~GCrows() = default;

        void Load(GVObject* within);
        void Launch();
        virtual void LaunchMember(TMember& member);

        int32_t period = 4000;
        std::vector<TMember> members;
        KV50::str pattern = "crow_%d";
    };

    class GBirdies : public GCrows
    {
    public:
        GBirdies() : GCrows(3000, "birdy_%d") {}
        void LaunchMember(TMember& member) override;
    };

    // "SetWelcomeName" is bound to this menu.
    GMainMenu();
    // The scene's manual textures go; "SetWelcomeName" answers nothing from now on.
    ~GMainMenu() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    // "IsOhModeEnable".
    void OnLayerReady() override;
    bool OnTimer() override;

    // The welcome text for the current player (hidden without one), the hidden-object button and the
    // location times.
    void SetWelcomeName();
    // The developer key: the hidden-object button enabled for good for this player.
    void UnlockHoMode();

    // Whether the pre-menu video has started in this run (tests set it back).
    static bool IsVideoStarted();
    static void SetVideoStarted(bool started);

    GVObject* GetMainMenu() const { return mMainMenu; }
    const GCrows& GetCrows() const { return mCrows; }
    const GBirdies& GetBirdies() const { return mBirdies; }
    GVObject* GetGlowworm() const { return mGlowworm; }
    GVITextObject* GetWelcomeText() const { return mWelcomeText; }
    int32_t GetFlockTimer() const { return mFlockTimer; }
    int32_t GetGlowTimer() const { return mGlowTimer; }
    bool IsBirdiesNext() const { return mUseBirdies; }
    const GMainMenuHintFrame& GetHintFrame() const { return mHintFrame; }

private:
    GVObject* mMainMenu = nullptr;
    GCrows mCrows;
    GBirdies mBirdies;
    GVObject* mGlowworm = nullptr;
    int32_t mFlockTimer = 0;
    int32_t mGlowTimer = 0;
    bool mUseBirdies = false;
    int32_t mBirdiesLow = 2000;
    int32_t mBirdiesHigh = 8000;
    int32_t mFireflyLow = 5000;
    int32_t mFireflyHigh = 10000;
    GVITextObject* mWelcomeText = nullptr;
    GMainMenuHintFrame mHintFrame;
    uint32_t mHandle = 0;
};
