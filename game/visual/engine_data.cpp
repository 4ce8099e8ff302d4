#include "game/visual/engine_data.h"

using namespace KV50;

TDrawSpec& GQWPObjectData::EnsureRequest()
{
    if (!mRequest)
    {
        mRequest = std::make_unique<TDrawSpec>(TVec2(), 1.0f, TVec2(1.0f, 1.0f));
    }
    return *mRequest;
}
