#pragma once

// Levels made while it lives get the test's own tutorial in place of the game's.

#include "game/flow/game_class_factory.h"
#include "game/flow/tutorial.h"

#include <utility>

namespace KV50::Test
{

class TTutorialSwap
{
public:
    explicit TTutorialSwap(GGameClassFactory::TCreator<GITutorial> creator)
        : mPrevious(GGameClassFactory::Instance().ReplaceTutorial(std::move(creator)))
    {
    }
    ~TTutorialSwap() { GGameClassFactory::Instance().ReplaceTutorial(std::move(mPrevious)); }
    TTutorialSwap(const TTutorialSwap&) = delete;
    TTutorialSwap& operator=(const TTutorialSwap&) = delete;

private:
    GGameClassFactory::TCreator<GITutorial> mPrevious;
};

} // namespace KV50::Test
