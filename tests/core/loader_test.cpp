// The loader thread: queue order, the priority request, interruption, suspension, the done list
// emptied on the main thread, and waiting for an asset with the renderer mutex held.

#include "core/asset.h"
#include "core/asset_manager.h"
#include "core/file_table.h"
#include "core/loader.h"
#include "core/renderer_hooks.h"
#include "core/thread.h"
#include "core/time_source.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace KV50;

namespace
{

// What the loader did, in order, and the gates that hold chosen loads until the test lets them go.
class Probe
{
public:
    void Started(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLoads.push_back(name);
        mChanged.notify_all();
    }
    // Blocks the caller until the test allows one more load of the name (or opens every gate).
    void PassGate(const std::string& name)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mGated.count(name)) return;
        mChanged.wait(lock, [&] { return mOpen || mPermits[name] > 0; });
        if (!mOpen) --mPermits[name];
    }
    void Gate(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mGated.insert({name, true});
    }
    void Allow(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mPermits[name];
        mChanged.notify_all();
    }
    void OpenAll()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }
    // Waits until n loads have started; answers them.
    std::vector<std::string> WaitLoads(size_t n)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return mLoads.size() >= n; });
        return mLoads;
    }
    std::vector<std::string> Loads()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLoads;
    }
    void Destroyed(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mDestroyedOn[name] = std::this_thread::get_id();
    }
    std::map<std::string, std::thread::id> DestroyedOn()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mDestroyedOn;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::string> mLoads;
    std::map<std::string, bool> mGated;
    std::map<std::string, int> mPermits;
    std::map<std::string, std::thread::id> mDestroyedOn;
    bool mOpen = false;
};

class ProbeAsset : public TAsset
{
public:
    ProbeAsset(std::string name, Probe& probe, std::function<bool()> body = nullptr)
        : mName(std::move(name)), mProbe(probe), mBody(std::move(body))
    {
    }
    ~ProbeAsset() override { mProbe.Destroyed(mName); }
    bool Load() override
    {
        mProbe.Started(mName);
        mProbe.PassGate(mName);
        return mBody ? mBody() : true;
    }

private:
    std::string mName;
    Probe& mProbe;
    std::function<bool()> mBody;
};

class FakeRenderer : public TRendererHooks
{
public:
    TMutex* GetRendererMutex() override { return &mutex; }
    str GetInfo(const str& name) override { return name == str("gfxnull") && gfxNull ? "1" : "0"; }
    bool IsDeviceUsable() override { return usable; }

    TMutex mutex;
    std::atomic<bool> gfxNull{false};
    std::atomic<bool> usable{true};
};

class LoaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        previousHooks = SetRendererHooks(&renderer);
        manager = std::make_unique<TAssetManager>();
        manager->PumpLoader();
        loader = manager->GetLoader();
        ASSERT_NE(loader, nullptr);
        ASSERT_EQ(TLoader::Get(), loader);
    }
    void TearDown() override
    {
        // A failed expectation must not leave the loader blocked in a gate.
        probe.OpenAll();
        manager.reset();
        EXPECT_EQ(TLoader::Get(), nullptr);
        SetRendererHooks(previousHooks);
    }

    std::shared_ptr<ProbeAsset> Make(const std::string& name, std::function<bool()> body = nullptr)
    {
        return std::make_shared<ProbeAsset>(name, probe, std::move(body));
    }
    void Queue(std::initializer_list<std::shared_ptr<ProbeAsset>> assets, bool priority = false)
    {
        for (const auto& asset : assets)
            manager->QueueLoad(asset, priority);
    }
    std::vector<TAssetPtr> QueueSnapshot() const { return loader->GetQueue(); }

    TVirtualTimeSource time;
    TScopedTimeSource scopedTime{time};
    FakeRenderer renderer;
    TRendererHooks* previousHooks = nullptr;
    Probe probe;
    std::unique_ptr<TAssetManager> manager;
    TLoader* loader = nullptr;
};

using Loads = std::vector<std::string>;

// ---- Order ---------------------------------------------------------------------------------

TEST_F(LoaderTest, QueueIsFirstInFirstOut)
{
    auto a = Make("A"), b = Make("B"), c = Make("C");
    Queue({a, b, c});
    EXPECT_EQ(probe.WaitLoads(3), (Loads{"A", "B", "C"}));
    for (const auto& asset : {a, b, c})
    {
        asset->WaitUntilLoaded();
        EXPECT_TRUE(asset->IsLoaded());
    }
}

TEST_F(LoaderTest, PriorityRequestGoesNextAndLeavesTheQueue)
{
    auto a = Make("A"), b = Make("B"), c = Make("C"), d = Make("D");
    probe.Gate("A");
    Queue({a});
    probe.WaitLoads(1);
    Queue({b, c, d});
    Queue({d}, true);
    EXPECT_EQ(loader->GetCurrentAsset(), a);
    EXPECT_EQ(loader->GetPriorityRequest(), d);
    EXPECT_EQ(QueueSnapshot(), (std::vector<TAssetPtr>{b, c}));

    probe.Allow("A");
    EXPECT_EQ(probe.WaitLoads(4), (Loads{"A", "D", "B", "C"}));
}

TEST_F(LoaderTest, DisplacedPriorityRequestLoadsRightAfterTheNewOne)
{
    auto a = Make("A"), b = Make("B"), c = Make("C"), d = Make("D");
    probe.Gate("A");
    Queue({a});
    probe.WaitLoads(1);
    Queue({b});
    Queue({c}, true);
    Queue({d}, true);
    EXPECT_EQ(loader->GetPriorityRequest(), d);
    EXPECT_EQ(QueueSnapshot(), (std::vector<TAssetPtr>{c, b}));

    probe.Allow("A");
    EXPECT_EQ(probe.WaitLoads(4), (Loads{"A", "D", "C", "B"}));
    c->WaitUntilLoaded();
    EXPECT_TRUE(c->IsLoaded());
}

TEST_F(LoaderTest, PriorityForTheAssetInProgressChangesNothing)
{
    auto a = Make("A"), b = Make("B");
    probe.Gate("A");
    Queue({a});
    probe.WaitLoads(1);
    Queue({a}, true);
    EXPECT_FALSE(loader->GetPriorityRequest());
    EXPECT_TRUE(QueueSnapshot().empty());

    probe.Allow("A");
    Queue({b});
    // The extra wake-up was an empty pass: A loaded once.
    EXPECT_EQ(probe.WaitLoads(2), (Loads{"A", "B"}));
    b->WaitUntilLoaded();
    EXPECT_EQ(probe.Loads(), (Loads{"A", "B"}));
}

TEST_F(LoaderTest, AssetQueuedTwiceLoadsOnceAndComesBackTwice)
{
    auto a = Make("A"), b = Make("B");
    probe.Gate("B");
    Queue({a, a, b});
    EXPECT_EQ(probe.WaitLoads(2), (Loads{"A", "B"}));
    // B only started after both passes over A finished.
    EXPECT_EQ(loader->GetDoneCount(), 2u);
    EXPECT_TRUE(a->IsLoaded());
    probe.Allow("B");
}

TEST_F(LoaderTest, FailedLoadMarksFailedButNeverOverwritesLoaded)
{
    std::shared_ptr<ProbeAsset> self;
    auto failing = Make("F", [] { return false; });
    // A load that reports failure after its asset was already made available stays loaded.
    auto early = Make("E",
                      [&self]
                      {
                          self->SetLoadState(kAssetLoaded);
                          return false;
                      });
    self = early;
    Queue({failing, early});
    probe.WaitLoads(2);
    failing->WaitUntilLoaded();
    early->WaitUntilLoaded();
    EXPECT_TRUE(failing->IsFailed());
    EXPECT_TRUE(early->IsLoaded());
    self.reset();

    // Met again, a finished asset is not loaded again.
    Queue({failing});
    auto barrier = Make("Z");
    Queue({barrier});
    EXPECT_EQ(probe.WaitLoads(3), (Loads{"F", "E", "Z"}));
    EXPECT_TRUE(failing->IsFailed());
}

// ---- Interruption and suspension -----------------------------------------------------------

TEST_F(LoaderTest, LoadFinishingAfterInterruptIsQueuedAndLoadedAgain)
{
    auto a = Make("A"), b = Make("B");
    probe.Gate("A");
    Queue({a});
    probe.WaitLoads(1);
    loader->Interrupt();
    EXPECT_TRUE(loader->IsInterrupted());

    probe.Allow("A");
    // The first result was void: A is pending again and being loaded anew.
    EXPECT_EQ(probe.WaitLoads(2), (Loads{"A", "A"}));
    EXPECT_TRUE(a->IsPending());

    // The next request clears the mark; the second load counts.
    Queue({b});
    EXPECT_FALSE(loader->IsInterrupted());
    probe.Allow("A");
    EXPECT_EQ(probe.WaitLoads(3), (Loads{"A", "A", "B"}));
    a->WaitUntilLoaded();
    EXPECT_TRUE(a->IsLoaded());
}

TEST_F(LoaderTest, SuspendReturnsWorkInProgressAndHoldsEverythingUntilResume)
{
    std::atomic<int> calls{0};
    TLoader* seen = loader;
    // The first load lasts until the main thread has started suspending.
    auto a = Make("A",
                  [&calls, seen]
                  {
                      if (calls++ == 0)
                          while (seen->AcceptsResults())
                              std::this_thread::yield();
                      return true;
                  });
    auto b = Make("B");
    Queue({a});
    probe.WaitLoads(1);

    loader->Suspend();
    EXPECT_FALSE(loader->AcceptsResults());
    EXPECT_TRUE(a->IsPending());
    EXPECT_EQ(QueueSnapshot(), (std::vector<TAssetPtr>{a}));

    Queue({b});
    EXPECT_EQ(QueueSnapshot(), (std::vector<TAssetPtr>{a, b}));
    // Waiting while suspended gives up at once; the asset stays pending.
    b->WaitUntilLoaded();
    EXPECT_TRUE(b->IsPending());
    loader->Suspend();
    EXPECT_EQ(probe.Loads(), (Loads{"A"}));

    loader->Resume();
    EXPECT_TRUE(loader->AcceptsResults());
    // B was the priority request of the wait above.
    EXPECT_EQ(probe.WaitLoads(3), (Loads{"A", "B", "A"}));
    a->WaitUntilLoaded();
    b->WaitUntilLoaded();
    EXPECT_TRUE(a->IsLoaded());
    EXPECT_TRUE(b->IsLoaded());
    loader->Resume();
}

TEST_F(LoaderTest, StopEndsASuspendedLoaderWithWorkQueued)
{
    auto a = Make("A"), b = Make("B");
    loader->Suspend();
    Queue({a, b});
    loader->Stop();
    EXPECT_FALSE(loader->IsRunning());
    EXPECT_TRUE(probe.Loads().empty());
    EXPECT_TRUE(a->IsPending());
    EXPECT_TRUE(b->IsPending());

    // Shutdown pumps once more; the queued assets are simply released later.
    loader->RequestStop();
    loader->Pump();
}

TEST_F(LoaderTest, ManagerDestructionEndsASuspendedLoader)
{
    auto a = Make("A");
    loader->Suspend();
    Queue({a});
    manager.reset();
    EXPECT_EQ(TLoader::Get(), nullptr);
    EXPECT_TRUE(probe.Loads().empty());
}

// ---- Done list -----------------------------------------------------------------------------

TEST_F(LoaderTest, LastReferencesHeldByTheLoaderAreDroppedOnTheMainThread)
{
    auto x = Make("X");
    // The loader thread hands an object of its own to the main thread.
    auto y = Make("Y",
                  [this]
                  {
                      auto z = Make("Z");
                      manager->ReleaseOnMainThread(z);
                      manager->ReleaseOnMainThread(nullptr);
                      return true;
                  });
    auto barrier = Make("W");
    std::weak_ptr<TAsset> watchX = x;
    Queue({x, y, barrier});
    x.reset();
    probe.WaitLoads(3);

    // X and Z are kept by the done list until the main thread pumps.
    EXPECT_FALSE(watchX.expired());
    EXPECT_EQ(probe.DestroyedOn().count("X"), 0u);
    EXPECT_EQ(probe.DestroyedOn().count("Z"), 0u);

    barrier->WaitUntilLoaded();
    manager->PumpLoader();
    EXPECT_TRUE(watchX.expired());
    auto destroyed = probe.DestroyedOn();
    EXPECT_EQ(destroyed["X"], std::this_thread::get_id());
    EXPECT_EQ(destroyed["Z"], std::this_thread::get_id());
}

TEST_F(LoaderTest, LoaderThreadNeitherPumpsNorWaitsForItself)
{
    auto d = Make("D");
    auto other = Make("O");
    bool pumpedNothing = false;
    bool waitReturned = false;
    auto x = Make("X",
                  [&]
                  {
                      size_t before = loader->GetDoneCount();
                      loader->Pump();
                      manager->PumpLoader();
                      pumpedNothing = before == 1 && loader->GetDoneCount() == before;
                      other->WaitUntilLoaded();
                      waitReturned = other->IsPending();
                      return loader->IsLoaderThread() && loader->GetThreadTag() >= 0;
                  });
    auto barrier = Make("W");
    Queue({d, x, barrier});
    // No pump on this thread before X is done: W starting means X has finished.
    probe.WaitLoads(3);
    EXPECT_TRUE(x->IsLoaded());
    EXPECT_TRUE(pumpedNothing);
    EXPECT_TRUE(waitReturned);
    EXPECT_FALSE(loader->IsLoaderThread());
}

// ---- Waiting -------------------------------------------------------------------------------

TEST_F(LoaderTest, WaitReleasesTheRendererMutexCompletelyAndTakesItBack)
{
    TLoader* seen = loader;
    // K is in progress until the wait below has made its priority request.
    auto k = Make("K",
                  [seen]
                  {
                      while (!seen->GetPriorityRequest())
                          std::this_thread::yield();
                      return true;
                  });
    auto q = Make("Q");
    // Like a texture upload, the awaited load needs the renderer mutex.
    auto a = Make("A",
                  [this]
                  {
                      TMutexLock lock(renderer.mutex);
                      return lock.IsLocked();
                  });
    Queue({k});
    probe.WaitLoads(1);
    Queue({q});

    renderer.mutex.Lock();
    renderer.mutex.Lock();
    a->WaitUntilLoaded();
    EXPECT_TRUE(a->IsLoaded());
    EXPECT_TRUE(renderer.mutex.IsHeldByCurrentThread());
    EXPECT_EQ(renderer.mutex.GetLockCount(), 2);
    renderer.mutex.Unlock();
    renderer.mutex.Unlock();

    EXPECT_EQ(probe.WaitLoads(3), (Loads{"K", "A", "Q"}));
}

TEST_F(LoaderTest, EveryFinishedRequestWakesAWaiterForProgress)
{
    // Loaded, failed or put back for a reset device: each ends a wait for progress. A lost wake-up
    // would hold a wait below until the test's time limit.
    struct Case
    {
        const char* what;
        std::function<bool()> body;
        bool interrupt;
    };
    const Case cases[] = {
        {"loaded", nullptr, false},
        {"failed", [] { return false; }, false},
        {"put back", nullptr, true}, // last: it opens every gate
    };
    size_t loads = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto asset = Make(c.what, c.body);
        probe.Gate(c.what);
        Queue({asset});
        probe.WaitLoads(++loads);
        const uint64_t seen = loader->GetFinishedCount();
        if (c.interrupt) loader->Interrupt();
        probe.Allow(c.what);
        loader->WaitForProgress(seen, 600000);
        EXPECT_EQ(loader->GetFinishedCount(), seen + 1);
        if (c.interrupt)
        {
            // Back in the queue (and put back again until the next request); waited for, it loads.
            EXPECT_TRUE(asset->IsPending());
            probe.OpenAll();
            asset->WaitUntilLoaded();
        }
        EXPECT_FALSE(asset->IsPending());
    }
}

TEST_F(LoaderTest, WaitGivesUpWhileNothingCouldLoadTheAsset)
{
    struct Case
    {
        const char* what;
        std::function<void()> set;
        std::function<void()> unset;
    };
    const Case cases[] = {
        {"device not usable", [this] { renderer.usable = false; }, [this] { renderer.usable = true; }},
        {"gfxnull", [this] { renderer.gfxNull = true; }, [this] { renderer.gfxNull = false; }},
        {"no renderer", [] { SetRendererHooks(nullptr); }, [this] { SetRendererHooks(&renderer); }},
    };
    size_t loads = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto k = Make("K");
        auto a = Make("A");
        probe.Gate("K");
        Queue({k});
        probe.WaitLoads(++loads);

        c.set();
        renderer.mutex.Lock();
        a->WaitUntilLoaded();
        EXPECT_TRUE(a->IsPending());
        EXPECT_EQ(renderer.mutex.GetLockCount(), 1);
        renderer.mutex.Unlock();
        c.unset();

        // It was still made the priority request, so it loads as soon as the loader is free.
        EXPECT_EQ(loader->GetPriorityRequest(), a);
        probe.Allow("K");
        probe.WaitLoads(++loads);
        a->WaitUntilLoaded();
        EXPECT_TRUE(a->IsLoaded());
    }
}

TEST_F(LoaderTest, LoadAssetWithWaitAnswersTheLoadedAsset)
{
    KV50::Test::TTempTree tree;
    tree.UseForFileLayer();
    tree.Write("assets/images/a.png", "png");
    MountAssetRoots();
    RegisterAssetCreator("png",
                         [this](const str& path, bool) -> TAssetPtr
                         {
                             auto asset = Make(path.CStr());
                             // Kinds queue their own load once they sit in a shared handle.
                             asset->Requeue(false);
                             return asset;
                         });

    TAssetPtr asset = manager->LoadAsset("images/a.png?alpha", true);
    ASSERT_TRUE(asset);
    EXPECT_TRUE(asset->IsLoaded());
    EXPECT_EQ(probe.Loads(), (Loads{"images/a.png?alpha"}));
    EXPECT_EQ(manager->LoadAsset("images/a", true), asset);

    // Requeue makes a loaded asset pending and loads it again.
    asset->Requeue(true);
    asset->WaitUntilLoaded();
    EXPECT_TRUE(asset->IsLoaded());
    EXPECT_EQ(probe.Loads().size(), 2u);
    UnregisterAssetCreator("png");
}

} // namespace

namespace
{

TEST(Jp2FormatTest, ExactlyTheFileFormatAndTheCodeStreamAreKnown)
{
    ASSERT_EQ(std::size(kJp2Formats), 2u);
    EXPECT_STREQ(kJp2Formats[0].name, "jp2");
    EXPECT_STREQ(kJp2Formats[0].extension, "jp2");
    EXPECT_STREQ(kJp2Formats[0].description, "JPEG-2000 JP2 File Format Syntax (ISO/IEC 15444-1)");
    EXPECT_STREQ(kJp2Formats[1].name, "jpc");
    EXPECT_STREQ(kJp2Formats[1].description, "JPEG-2000 Code Stream Syntax (ISO/IEC 15444-1)");
    EXPECT_EQ(FindJp2Format("jpc"), &kJp2Formats[1]);
    EXPECT_EQ(FindJp2Format("j2k"), nullptr);
    EXPECT_EQ(FindJp2Format(nullptr), nullptr);

    const uint8_t jp2[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A, 0x00};
    const uint8_t stream[] = {0xFF, 0x4F, 0xFF, 0x51, 0x00};
    EXPECT_EQ(DetectJp2Format(jp2, sizeof(jp2)), &kJp2Formats[0]);
    EXPECT_EQ(DetectJp2Format(stream, sizeof(stream)), &kJp2Formats[1]);
    // Too short or foreign data is no format.
    EXPECT_EQ(DetectJp2Format(jp2, 11), nullptr);
    EXPECT_EQ(DetectJp2Format(stream, 3), nullptr);
    EXPECT_EQ(DetectJp2Format(reinterpret_cast<const uint8_t*>("\x89PNG\r\n\x1a\n"), 8), nullptr);
    EXPECT_EQ(DetectJp2Format(nullptr, 12), nullptr);
}

} // namespace
