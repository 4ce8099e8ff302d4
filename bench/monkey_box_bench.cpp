// One step of the monkey-box world: the puzzle's world (its fifteen fixed boxes and six crates, built by
// MonkeyBoxPhys through the rigid-body adapter) stepped as the screen steps it (16 ms, ten iterations,
// then the resting poses recorded), against the same bodies built and stepped with Box2D directly.
// Each run places the crates afresh on the shelf and steps 240 times while they fall, tumble and
// settle, so both sides do the same work. Goal: within 1.1x in processor time. The two sides
// alternate.

#include "game/minigames/monkey_box_phys.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <array>
#include <memory>

using namespace KV50;

namespace
{

constexpr int kSteps = 240;
constexpr float kStep = 0.016f;
constexpr float kRootX = 512.0f;
constexpr float kRootY = 384.0f;

// The fixed boxes on screen (centre x, centre y, half width, half height, friction), root at 512, 384.
constexpr float kFixed[15][5] = {
    {330, 588, 100, 10, 0.8f}, {489, 497, 7, 6, 0},         {484, 401, 12, 6, 0},     {498, 445, 6, 45, 0},
    {676, 445, 6, 45, 0},      {691, 401, 13, 6, 0},        {708, 445, 6, 45, 0},     {899, 445, 6, 45, 0},
    {905, 401, 10, 6, 0},      {703, 481, 200, 6.4f, 0.8f}, {880, 400, 10, 300, 0},   {146, 400, 10, 300, 0},
    {512, 125, 400, 10, 0},    {512, 637, 400, 10, 0.8f},   {489, 562, 20, 65, 0.8f},
};
constexpr float kStart[6][2] = {{330, 483}, {330, 513}, {330, 543}, {390, 483}, {390, 513}, {390, 543}};

// The same world in Box2D's own words.
class TBareWorld
{
public:
    TBareWorld() : mWorld(b2Vec2(0.0f, 12.0f))
    {
        mWorld.SetAllowSleeping(true);
        mWorld.SetWarmStarting(true);
        mWorld.SetContinuousPhysics(true);
        for (const auto& box : kFixed)
        {
            b2BodyDef def;
            def.position.Set(box[0] / 128.0f, box[1] / 128.0f);
            b2Body* body = mWorld.CreateBody(&def);
            b2PolygonShape shape;
            shape.SetAsBox(box[2] / 128.0f, box[3] / 128.0f);
            b2FixtureDef fixture;
            fixture.shape = &shape;
            fixture.friction = box[4];
            body->CreateFixture(&fixture);
        }
    }

    void PlaceAtStart()
    {
        for (size_t i = 0; i < mBoxes.size(); ++i)
        {
            if (mBoxes[i]) mWorld.DestroyBody(mBoxes[i]);
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(kStart[i][0] / 128.0f, kStart[i][1] / 128.0f);
            def.linearDamping = 1.2f;
            def.angularDamping = 1.2f;
            def.bullet = true;
            mBoxes[i] = mWorld.CreateBody(&def);
            b2PolygonShape shape;
            shape.SetAsBox(MonkeyBoxPhys::kBoxHalfWidth, MonkeyBoxPhys::kBoxHalfHeight);
            b2FixtureDef fixture;
            fixture.shape = &shape;
            fixture.density = 5.0f;
            fixture.friction = 0.5f;
            mBoxes[i]->CreateFixture(&fixture);
            mBoxes[i]->ResetMassData();
        }
    }

    // A step, then the poses of the crates that sleep, as the puzzle records them.
    void Step()
    {
        mWorld.Step(kStep, 10, 10);
        for (size_t i = 0; i < mBoxes.size(); ++i)
            if (!mBoxes[i]->IsAwake())
            {
                mPoses[i][0] = mBoxes[i]->GetPosition().x;
                mPoses[i][1] = mBoxes[i]->GetPosition().y;
                mPoses[i][2] = mBoxes[i]->GetAngle();
            }
        benchmark::DoNotOptimize(mPoses);
    }

private:
    b2World mWorld;
    std::array<b2Body*, 6> mBoxes{};
    float mPoses[6][3] = {};
};

void BM_AdapterStep(benchmark::State& state)
{
    MonkeyBoxPhys physics;
    physics.BuildWorld(kRootX, kRootY);
    for (auto _ : state)
    {
        physics.PlaceAtStart(kRootX, kRootY);
        for (int i = 0; i < kSteps; ++i)
            physics.Step(kStep);
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_AdapterStep)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(false);

void BM_Box2dStep(benchmark::State& state)
{
    TBareWorld world;
    for (auto _ : state)
    {
        world.PlaceAtStart();
        for (int i = 0; i < kSteps; ++i)
            world.Step();
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_Box2dStep)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(false);

} // namespace

int main(int argc, char** argv)
{
    bench::TMedianReporter reporter;
    if (!bench::RunInterleavedBenchmarks(argc, argv, reporter)) return 1;
    bench::PrintGoal(reporter, "Monkey-box world step, adapter / Box2D directly", "BM_AdapterStep",
                     "BM_Box2dStep", 1.1);
    return 0;
}
