#include "game/flow/scenes/scene.h"

GScene::~GScene()
{
    if (GIEndSceneListener* listener = mEndListener)
    {
        mEndListener = nullptr;
        listener->OnSceneDestroyed();
    }
}

void GScene::NotifyEnd()
{
    if (GIEndSceneListener* listener = mEndListener)
    {
        mEndListener = nullptr;
        listener->OnSceneEnd();
    }
}
