#pragma once

// A small rigid-body world in the words the monkey-box puzzle is written in: a world with bounds,
// gravity and sleeping, bodies with box shapes, a point query over shapes, a mouse joint, stepping with
// an iteration count and a debug-draw callback. Box2D does the work; nothing outside this pair sees
// it. Its solver, sleep timing and joint softness are Box2D's own, so callers rely on outcomes (rest,
// position inside an area, a joint that lets go), not on trajectories. Units are metres, seconds and
// radians; y grows downwards as on screen. Main thread only.

#include "core/color.h"
#include "core/vector.h"

#include <cstdint>
#include <memory>
#include <vector>

class b2Body;
class b2Fixture;
class b2MouseJoint;
class b2World;
class GPhysWorld;

struct GPhysBodyDef
{
    KV50::TVec2 position;
    float angle = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    bool isSleeping = false;
    bool fixedRotation = false;
    // Continuous collision against every other body, not only static ones.
    bool isBullet = false;
    // Static bodies never move; a dynamic body gets its mass from its shapes.
    bool isDynamic = false;
};

// An axis-aligned box about the body's origin, given by its half sizes.
struct GPhysBoxDef
{
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    float density = 0.0f;
    float friction = 0.2f;
    float restitution = 0.0f;
};

// A body of the world; the world owns it.
class GPhysBody
{
public:
    void CreateBoxShape(const GPhysBoxDef& def);
    // The mass and inertia from the shapes' densities.
    void SetMassFromShapes();
    // Moves the body (and wakes it).
    void SetXForm(KV50::TVec2 position, float angle);
    void WakeUp();
    KV50::TVec2 GetPosition() const;
    float GetAngle() const;
    KV50::TVec2 GetLinearVelocity() const;
    void SetLinearVelocity(KV50::TVec2 velocity);
    float GetAngularVelocity() const;
    void SetAngularVelocity(float velocity);
    float GetMass() const;
    bool IsSleeping() const;
    bool IsDynamic() const;

private:
    friend class GPhysWorld;
    friend class GPhysShape;
    friend class GPhysMouseJoint;
    explicit GPhysBody(b2Body* body) : mBody(body) {}
    b2Body* mBody;
};

// A shape a query found: valid until its body is destroyed.
class GPhysShape
{
public:
    GPhysBody* GetBody() const;
    // Whether the point (world metres) lies inside the shape where its body stands now.
    bool TestPoint(KV50::TVec2 point) const;

private:
    friend class GPhysWorld;
    explicit GPhysShape(b2Fixture* fixture) : mFixture(fixture) {}
    b2Fixture* mFixture;
};

// Pulls a point of a body towards a target like a spring.
class GPhysMouseJoint
{
public:
    void SetTarget(KV50::TVec2 target);
    // The target.
    KV50::TVec2 GetAnchor1() const;
    // The held point of the body, where it stands now.
    KV50::TVec2 GetAnchor2() const;
    GPhysBody* GetBody2() const;

private:
    friend class GPhysWorld;
    explicit GPhysMouseJoint(b2MouseJoint* joint) : mJoint(joint) {}
    b2MouseJoint* mJoint;
};

// What the world's debug drawing calls, in world units; colours are opaque (r, g, b).
class GIPhysDebugDraw
{
public:
    virtual ~GIPhysDebugDraw() = default;
    virtual void DrawPolygon(const KV50::TVec2* vertices, int32_t count, const KV50::TColor& colour) = 0;
    virtual void DrawSolidPolygon(const KV50::TVec2* vertices, int32_t count, const KV50::TColor& colour) = 0;
    virtual void DrawCircle(KV50::TVec2 centre, float radius, const KV50::TColor& colour) = 0;
    virtual void DrawSolidCircle(KV50::TVec2 centre, float radius, KV50::TVec2 axis,
                                 const KV50::TColor& colour) = 0;
    virtual void DrawSegment(KV50::TVec2 from, KV50::TVec2 to, const KV50::TColor& colour) = 0;
    // A frame: its position and its rotation's two columns.
    virtual void DrawXForm(KV50::TVec2 position, KV50::TVec2 column1, KV50::TVec2 column2) = 0;
};

class GPhysWorld
{
public:
    // Debug-draw flags.
    static constexpr uint32_t kDrawShapes = 1;

    // The bounds are kept for callers only: bodies are not stopped at them, so a world needs walls
    // of its own to keep its bodies in.
    GPhysWorld(KV50::TVec2 lowerBound, KV50::TVec2 upperBound, KV50::TVec2 gravity, bool doSleep);
    ~GPhysWorld();
    GPhysWorld(const GPhysWorld&) = delete;
    GPhysWorld& operator=(const GPhysWorld&) = delete;

    void SetWarmStarting(bool on);
    // Position correction is always on.
    void SetPositionCorrection(bool) {}
    void SetContinuousPhysics(bool on);

    GPhysBody* CreateBody(const GPhysBodyDef& def);
    // Destroys the body with its shapes and the joints attached to it (a mouse joint on it is gone).
    void DestroyBody(GPhysBody* body);
    // A static body at the origin, the first end of every mouse joint.
    GPhysBody* GetGroundBody();
    int32_t GetBodyCount() const;

    // The shapes whose boxes overlap the box, in the broad phase's order, at most `capacity`.
    std::vector<GPhysShape> Query(KV50::TVec2 lower, KV50::TVec2 upper, int32_t capacity);

    // A joint from the ground body to the body, holding the body's point under the target; the spring
    // has the frequency and damping ratio given and pulls with at most `maxForce`. Collisions between
    // the two bodies stay off. The step's own time replaces a fixed time step.
    GPhysMouseJoint* CreateMouseJoint(GPhysBody* body, KV50::TVec2 target, float maxForce, float frequencyHz,
                                      float dampingRatio);
    void DestroyJoint(GPhysMouseJoint* joint);

    // One step of `dt` seconds; `iterations` for both velocity and position. A step of 0 only
    // updates the contacts.
    void Step(float dt, int32_t iterations);
    // The world keeps itself consistent; nothing to check.
    void Validate() {}

    // The drawer (null: none) and what it draws.
    void SetDebugDraw(GIPhysDebugDraw* drawer, uint32_t flags = kDrawShapes);
    void DrawDebugData();

    KV50::TVec2 GetLowerBound() const { return mLower; }
    KV50::TVec2 GetUpperBound() const { return mUpper; }

private:
    class TDrawBridge;

    std::unique_ptr<b2World> mWorld;
    std::vector<std::unique_ptr<GPhysBody>> mBodies;
    std::vector<std::unique_ptr<GPhysMouseJoint>> mJoints;
    std::unique_ptr<TDrawBridge> mDraw;
    GPhysBody* mGround = nullptr;
    KV50::TVec2 mLower;
    KV50::TVec2 mUpper;
};
