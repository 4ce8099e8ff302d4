#pragma once

// Carrying acid from a source to a receiver with a pipette. A source fills an empty pipette (and,
// with a recharge state, spends one of its portions; the last portion ends the pipette's multi-drag),
// any other acceptor takes a full pipette and empties it. A source starts empty and takes nothing
// until a message refills it.

#include "game/visual/type_info.h"
#include "game/world/game_object.h"

class GAcidPipette : public GGameObject
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;

    bool Load(GNameId id, GGameScreen* screen, KV50::TLuaTable* description) override;
    // The empty or the full state, as the inventory shows the pipette.
    KV50::str GetInventoryState() const override;
    bool LoadState(const TiXmlElement* element) override;
    // Dropped on an acceptor: a source fills it, any other acceptor empties it.
    void OnDroppedOn(GGameObject* target) override;
    // Its screen shown again: the empty or the full state, unless the level gave it a state to show.
    void ApplyStartState() override;
    void SaveState(TiXmlElement* element) override;
    virtual const char* GetClassName() const;

    void SetEmpty(bool empty);
    bool IsEmpty() const { return mEmpty; }

private:
    bool mEmpty = true;
    KV50::str mEmptyState;
    KV50::str mFullState;
};

class GAcceptorAcidPipette : public GGameObject
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;

    bool Load(GNameId id, GGameScreen* screen, KV50::TLuaTable* description) override;
    bool CanAccept(GNameId id) const override;
    // Any message refills a source; the number comes back unchanged.
    int32_t OnMessage(int32_t message) override;
    bool LoadState(const TiXmlElement* element) override;
    void Receive(GGameObject* dropped) override;
    // Its screen shown again: the state it holds (empty, full, or a source's recharge state once it
    // filled a pipette), unless the level gave it a state to show.
    void ApplyStartState() override;
    void SaveState(TiXmlElement* element) override;
    virtual const char* GetClassName() const;

    void SetEmpty(bool empty);
    bool IsEmpty() const { return mEmpty; }
    // The state its visual shows for what it holds.
    KV50::str GetHeldState() const;
    bool IsAcidSource() const { return mAcidSource; }
    int32_t GetPortions() const { return mPortions; }
    int32_t GetPortionsLeft() const { return mPortionsLeft; }

private:
    bool mEmpty = true;
    KV50::str mRechargeState;
    bool mAcidSource = false;
    KV50::str mEmptyState;
    KV50::str mFullState;
    int32_t mPortions = 0;
    int32_t mPortionsLeft = 0;
};
