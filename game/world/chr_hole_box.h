#pragma once

// A box with a key hole. It takes any of the keys "chr_key_1" .. "chr_key_10", one at a time: a
// wrong key stays in the hole (and blocks every other key) until the box is clicked, which gives it
// back; the right key opens the box for good and is used up.

#include "game/visual/type_info.h"
#include "game/world/game_object.h"

#include <set>

class GCHRHoleBox : public GGameObject
{
public:
    static constexpr int kKeyCount = 10;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;

    bool Attach(GNameId id, GVObject* visual) override;
    bool Load(GNameId id, GGameScreen* screen, KV50::TLuaTable* description) override;
    // Gives an inserted key back into the hand; with none inserted, an object's plain click.
    void OnClick() override;
    bool CanAccept(GNameId id) const override;
    bool LoadState(const TiXmlElement* element) override;
    void Receive(GGameObject* dropped) override;
    bool OnMouseLeave() override;
    void SaveState(TiXmlElement* element) override;
    virtual const char* GetClassName() const;

    const std::set<GNameId>& GetKeys() const { return mKeys; }
    GNameId GetInsertedKey() const { return mInsertedKey; }
    bool IsOpened() const { return mOpened; }
    GNameId GetRightKey() const { return mRightKey; }
    bool IsKeyJustTaken() const { return mKeyJustTaken; }

private:
    void FillKeys();
    // The right key: the box opens, the screen is told of its success and the key is used up.
    void Open(GGameObject* key);

    std::set<GNameId> mKeys;
    GNameId mInsertedKey;
    bool mOpened = false;
    GNameId mRightKey;
    bool mKeyJustTaken = false;
};
