#pragma once

// The television of the remote-control puzzle: off, on but not tuned, or tuned to the right channel.
// The remote-control screen drives its state; the TV shows "not_tuned" or "normal" accordingly.

#include "game/visual/type_info.h"
#include "game/world/game_object.h"

class GTV : public GGameObject
{
public:
    enum : int32_t
    {
        kOff = 0,
        kNotTuned = 1,
        kTuned = 2,
    };

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;

    // A click on the TV while it is off asks for the remote; on, it is an object's plain click.
    void OnClick() override;
    bool HitTest(KV50::TPoint point, bool click) override;
    bool LoadState(const TiXmlElement* element) override;
    // The TV's state instead of the start state.
    void ApplyStartState() override;
    void SaveState(TiXmlElement* element) override;
    virtual const char* GetClassName() const;

    void ApplyTvState();
    int32_t GetTvState() const { return mTvState; }
    void SetTvState(int32_t state) { mTvState = state; }

private:
    int32_t mTvState = kOff;
};
